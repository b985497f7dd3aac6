// History snapshots on a window: the first one taken as the picture opens,
// New Snapshot, showing one, Undo from it, a change made from it, the History
// Brush painting back from it, New Document from it, renaming and deleting.

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Window/Actions.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Panels/HistoryTab.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Tools/RetouchTools.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"

namespace vintor::SelfTest {

namespace {

// Each colour stands for one state of the history, so a single pixel tells which is shown: white
// as opened, red in Snapshot 1, blue in the step after it, green in the change made from the first
// snapshot.
constexpr uint32_t snapWhite = 0xFFFFFFFFu;
constexpr uint32_t snapRed = 0xFFE5484Du;
constexpr uint32_t snapBlue = 0xFF2050D0u;
constexpr uint32_t snapGreen = 0xFF30A060u;

// The document gets its name before its window opens, since the first snapshot is expected to be
// called "Snapshots.png" after it.
std::shared_ptr<Document> snapshotsReleasePicture() {
    auto doc = std::make_shared<Document>(200, 120);
    doc->name = "Snapshots.png";
    auto background = std::make_shared<RasterLayer>();
    background->id = doc->newId();
    background->name = "Background";
    background->pixels->fill(doc->canvas(), snapWhite);
    doc->layers = {background};
    doc->active = background;
    doc->history().reset("Open");
    return doc;
}

// A fresh composite of the picture at (x, y).
uint32_t snapPixel(const Document& doc, int64_t x, int64_t y) {
    // Composites the whole picture on each call, so the answer reflects the layers at that moment.
    // Only the upper limits are tested, so x and y must not be negative. A point outside gives 0,
    // which matches none of the four opaque colours.
    const auto picture = Compositor::render(doc.layers, doc.canvas());
    return picture && x < picture->w && y < picture->h ? (*picture)(x, y) : 0u;
}

// Paints the active layer directly and then commits, making one history step under the given
// title. The kind test is what makes the static cast valid; with another kind of layer nothing is
// painted but the step is still made.
void snapFill(PictureWindowModel& c, uint32_t colour, const std::string& title) {
    Document& doc = c.doc();
    if (doc.active && doc.active->kind() == LayerKind::raster)
        std::static_pointer_cast<RasterLayer>(doc.active)->pixels->fill(doc.canvas(), colour);
    doc.invalidateAll();
    c.commit(title);
}

std::string snapJoined(const std::vector<std::string>& parts, const std::string& between) {
    std::string out;
    // The separator goes in front of each part once there is some text, so none trails at the end:
    // "Snapshots.png" and "Fill Green" joined by " | " give "Snapshots.png | Fill Green".
    for (const std::string& part : parts) out += (out.empty() ? "" : between) + part;
    return out;
}

} // namespace

// Carries one history through every check, so each expected colour and count depends on the steps
// before it. Snapshot 0 stays the picture as opened, and Snapshot 1 is the red fill until it is
// deleted near the end. Shown states are judged by compositing the document afresh and reading a
// pixel, mostly the centre one.
void snapshots134(CheckDriver& driver) {
    section("History snapshots (" + VintorFile::appName + " 1.33)");
    const CheckWindow window = driver.show(snapshotsReleasePicture());
    PictureWindowModel* c = driver.model(window);
    LayersPanel* const layersPanel = QtCheckDriver::widgets(window).layersPanel;
    // Everything below uses these without testing them again. The window is closed here only if it
    // has a model.
    if (!c || !layersPanel || !layersPanel->historyList() || !c->historyHost) {
        check(false, "a picture for snapshots opens");
        if (c) driver.close(window);
        return;
    }
    // A reference to the document's own history, not a copy, so sizes and indexes read through it
    // follow every later change.
    const History& history = c->doc().history();
    HistoryPanelHost& historyPanel = *c->historyHost;
    const auto centre = [c] { return snapPixel(c->doc(), 100, 60); };
    const auto names = [&history] {
        std::vector<std::string> out;
        for (const SnapshotPtr& snap : history.snapshots()) out.push_back(snap->name);
        return out;
    };

    check(history.snapshots().size() == 1 && history.snapshots()[0]->name == "Snapshots.png",
          "the first snapshot is made as the picture opens, named after it (" + snapJoined(names(), ", ") + ")");

    // The steps become Open, Fill Red and Fill Blue, with the snapshot taken between the two
    // fills. It must therefore hold red although the picture has moved on to blue.
    snapFill(*c, snapRed, "Fill Red");
    driver.newSnapshot(window, false, std::nullopt);
    snapFill(*c, snapBlue, "Fill Blue");
    std::vector<std::string> described;
    for (const SnapshotPtr& snap : history.snapshots())
        described.push_back(snap->name + " (" + (snap->state ? snap->state->title : std::string()) + ")");
    check(history.snapshots().size() == 2 && history.snapshots()[1]->name == "Snapshot 1" &&
              history.snapshots()[1]->state && history.snapshots()[1]->state->title == "Fill Red",
          "New Snapshot keeps the state shown, as Snapshot 1 (" + snapJoined(described, ", ") + ")");

    historyPanel.showSnapshot(1);
    wait(5, [&history] { return history.shownSnapshot() == 1; });
    // Pixel and step count are taken before the panel is switched over for the screenshot, so they
    // describe the result of showing the snapshot alone.
    const uint32_t shownPixel = centre();
    const int64_t stepsShown = int64_t(history.stateList().size());
    // The history list has to be on screen before its rows are counted and the screenshot is
    // taken.
    driver.selectLayersSegment(window, 2);
    waitUntilShown(5, layersPanel->historyList());
    shot(QtCheckDriver::widgets(window).window, "18a snapshots");
    const int64_t rows = int64_t(layersPanel->historyList()->rows.size());
    // All three steps must remain although an earlier state is shown. Two snapshots and three
    // steps account for five of the six rows expected; the list holds one more.
    check(shownPixel == snapRed && stepsShown == 3 && history.shownSnapshot() == 1 && rows == 6,
          "clicking a snapshot shows the picture as it was then; the steps stay, greyed (" + SelfTest::hex8(centre()) +
              ", steps " + std::to_string(stepsShown) + ", rows " + std::to_string(rows) + ")");

    QtCheckDriver::undoStep(window);
    // An index of -1 means no snapshot is shown. Blue is the last step made, so showing the
    // snapshot has not moved the place in the steps.
    check(centre() == snapBlue && history.shownSnapshot() == -1,
          "Undo goes back to the step shown before the snapshot (" + SelfTest::hex8(centre()) + ")");

    // Changing the picture while snapshot 0 is shown drops the red and blue steps: the list is now
    // the snapshot's state, titled "Snapshots.png", followed by Fill Green.
    historyPanel.showSnapshot(0);
    snapFill(*c, snapGreen, "Fill Green");
    std::vector<std::string> titles;
    for (const DocStatePtr& state : history.stateList()) titles.push_back(state->title);
    // Joined before the undo, so the text shows the list as the change left it.
    const std::string kept = snapJoined(titles, " | ");
    QtCheckDriver::undoStep(window);
    const uint32_t afterUndo = centre();
    check(kept == "Snapshots.png | Fill Green" && afterUndo == snapWhite,
          "a change made from a snapshot starts the steps again from it; Undo goes back to the snapshot (steps " +
              kept + "; after undo " + SelfTest::hex8(afterUndo) + ")");

    // The History Brush paints back from Snapshot 1; its own brush is put back afterwards.
    QtCheckDriver::redoStep(window);
    auto& historyBrush = c->toolField<HistoryBrushTool>(Tools::historyBrush);
    // The tool belongs to the window's model, so the size, hardness and opacity set below would
    // otherwise stay changed.
    const BrushSettings keptBrush = historyBrush.brush;
    c->selectTool(&historyBrush);
    // Index 1 is Snapshot 1, the red state. It survived although the Fill Red step it was taken
    // from has gone from the list.
    historyBrush.fromSnapshot(history, 1);
    if (OptionsBar* optionsBar = QtCheckDriver::widgets(window).optionsBar) optionsBar->show(&historyBrush);
    historyBrush.brush.size = 30;
    historyBrush.brush.hardness = 1.0;
    historyBrush.brush.opacity = 1.0;
    // Half a pixel of movement leaves little more than one dab of size 30 at the centre. The
    // corner at (10, 10) lies far outside it and must stay green.
    SelfTest::drag(window, {100, 60}, {100.5, 60}, 1.0f, 2, 0);
    wait(5, [c] { return !c->busy; });
    const uint32_t corner = snapPixel(c->doc(), 10, 10);
    check(centre() == snapRed && corner == snapGreen,
          "the History Brush paints back from a snapshot (Snapshot 1's red over the green) (" + SelfTest::hex8(centre()) +
              ", corner " + SelfTest::hex8(corner) + ")");

    // Drops the brush's source before Snapshot 1 is deleted further down.
    historyBrush.from = nullptr;
    historyBrush.brush = keptBrush;
    c->selectTool(c->moveTool.get());
    historyPanel.showSnapshot(1);
    // The count is taken first, as both the wait and the check for exactly one new document
    // compare against it.
    const size_t documentsBefore = PictureDocumentController::shared().documents().size();
    driver.newDocumentFromState(window);
    wait(5, [documentsBefore] { return PictureDocumentController::shared().documents().size() > documentsBefore; });
    PictureDocument* made = nullptr;
    // Finds the new document by its name, leaving out this window's own, and keeps the first that
    // matches.
    for (PictureDocument* d : PictureDocumentController::shared().documents())
        if (!made && d != QtCheckDriver::document(window) && d->doc && d->doc->name == "Snapshot 1") made = d;
    const uint32_t madePixel = made ? snapPixel(*made->doc, 100, 60) : 0u;
    check(PictureDocumentController::shared().documents().size() == documentsBefore + 1 && made &&
              madePixel == snapRed,
          "New Document from the state shown: a new picture of the snapshot, named after it (" +
              (made ? made->doc->name : std::string("none")) + ", " + SelfTest::hex8(madePixel) + ")");
    const CheckWindow madeWindow = QtCheckDriver::windowOf(made);
    if (made && driver.model(madeWindow)) {
        driver.close(madeWindow);
        // Closing the new picture's window may leave another in front, so the tested window is
        // raised and made active for the steps that follow.
        if (PictureWindow* shown = QtCheckDriver::widgets(window).window) {
            bringToFront(shown);
            shown->activateWindow();
        }
    }

    c->doc().history().renameSnapshot(1, "Red");
    // With a snapshot shown, this deletes the snapshot and not a step. The red then seen at the
    // centre comes from the History Brush stroke, which is the step shown again.
    historyPanel.deleteHistoryItem();
    check(history.snapshots().size() == 1 && history.shownSnapshot() == -1 && centre() == snapRed,
          "a snapshot can be renamed, and deleted (the picture goes back to the step shown) (" +
              snapJoined(names(), ", ") + ", " + SelfTest::hex8(centre()) + ")");

    const int64_t stepsBefore = int64_t(history.stateList().size());
    // The same call now takes away a step, since no snapshot is shown. The brush stroke goes, the
    // steps drop by one, and the centre returns to the green beneath it.
    historyPanel.deleteHistoryItem();
    const int64_t stepsAfter = int64_t(history.stateList().size());
    check(stepsAfter == stepsBefore - 1 && centre() == snapGreen,
          "Delete with a step shown takes that step (and any after it) away (steps " + std::to_string(stepsBefore) +
              " to " + std::to_string(stepsAfter) + ", " + SelfTest::hex8(centre()) + ")");

    driver.selectLayersSegment(window, 0);
    driver.close(window);
}

} // namespace vintor::SelfTest
