// History snapshots on a real window: the first snapshot, New Snapshot with
// and without a name, the History list's rows and clicks on them, New
// Document from the state shown, renaming, and Delete of a snapshot and of a
// step.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Snapshots/HistoryPanelData.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"

namespace vintor::SharedChecks {

namespace {

// White, this red and the blue below are opaque and differ, so one pixel tells which state is
// shown. The readings compare exactly.
constexpr uint32_t snapshotsRed = 0xFFE5484Du;
constexpr uint32_t snapshotsBlue = 0xFF2050D0u;

// 200 x 120 "Snapshots 199": one white "Background", a history of one step "Open".
std::shared_ptr<Document> snapshotsPicture() {
    // The history is reset last, when the layer is filled and active, so its first step "Open"
    // belongs to the finished picture.
    auto doc = newDocument(200, 120, "Snapshots 199");
    auto background = newLayer(*doc, "Background");
    background->pixels->fill(doc->canvas(), 0xFFFFFFFFu);
    doc->layers = {background};
    doc->active = background;
    doc->history().reset("Open");
    return doc;
}

// The composited picture at (x, y); 0 when the window has gone.
uint32_t snapshotsProbe(const Document* doc, int64_t x = 100, int64_t y = 60) {
    // Only the upper bounds are tested, so callers pass coordinates of 0 or more. The 0 returned
    // has no alpha and cannot equal any of the opaque colours the checks look for.
    if (!doc || x >= doc->width() || y >= doc->height()) return 0;
    const auto picture = Compositor::render(doc->layers, doc->canvas());
    return picture ? (*picture)(x, y) : 0u;
}

std::vector<std::string> snapshotNames(const History& history) {
    std::vector<std::string> names;
    for (const SnapshotPtr& snap : history.snapshots()) names.push_back(snap->name);
    return names;
}

} // namespace

// One window goes through the whole run, and each part starts from the snapshots, steps and shown
// state the part before has left. Moving or adding a step shifts the row numbers and positions
// used further down.
void snapshots(CheckDriver& driver) {
    SelfTest::section("Shared code: History snapshots and the History panel's rows (the same checks on every edition)");
    const CheckWindow window = driver.show(snapshotsPicture());
    if (window.expired()) {
        SelfTest::check(false, "a picture for snapshots opens");
        return;
    }
    // Every reading goes through the window; one gone half way reads as nothing.
    const auto doc = [&]() -> Document* {
        PictureWindowModel* m = driver.model(window);
        return m ? &m->doc() : nullptr;
    };
    // An empty history to refer to when the window has gone; it has to outlive the call because
    // the helper below returns a reference.
    static const History noHistory(nullptr);
    const auto history = [&]() -> const History& { return doc() ? doc()->history() : noHistory; };
    const auto probe = [&] { return snapshotsProbe(doc()); };
    // Paints straight into the active layer's pixels, then marks the document as changed and
    // commits one step under the title. The kind is tested first because the static cast does no
    // check of its own.
    const auto fill = [&](uint32_t colour, const std::string& title) {
        PictureWindowModel* m = driver.model(window);
        if (!m || !m->doc().active || m->doc().active->kind() != LayerKind::raster) return;
        std::static_pointer_cast<RasterLayer>(m->doc().active)->pixels->fill(m->doc().canvas(), colour);
        m->doc().invalidateAll();
        m->commit(title);
    };
    // Null when the window or its panel is missing, so each caller tests it. A skipped action then
    // shows as a failed check and not as a crash.
    const auto panel = [&]() -> HistoryPanelHost* {
        PictureWindowModel* m = driver.model(window);
        return m ? m->historyHost : nullptr;
    };
    const auto steps = [&] { return int64_t(history().stateList().size()); };

    // The first snapshot, and once only.
    driver.firstSnapshot(window);
    const bool first = snapshotNames(history()) == std::vector<std::string>{"Snapshots 199"};
    // The second call must add nothing.
    driver.firstSnapshot(window);
    const bool once = history().snapshots().size() == 1;

    fill(snapshotsRed, "Fill Red");
    // Taken between the two fills, so the snapshot has to hold red while the history goes on to
    // blue.
    driver.newSnapshot(window, false, std::nullopt);
    fill(snapshotsBlue, "Fill Blue");
    const auto& snaps = history().snapshots();
    // The size is tested before the second snapshot is read.
    const bool moved = snaps.size() == 2 && snaps[1]->name == "Snapshot 1" && snaps[1]->state &&
                       snaps[1]->state->title == "Fill Red" && probe() == snapshotsBlue;

    const std::vector<HistoryRow> rows = HistoryPanelData::rows(history());
    // Rows 0 and 1 are the snapshots, row 2 is the line, and step n is at row 3 + n. The steps are
    // Open, Fill Red and Fill Blue, so position 2 is row 5. The clicks below use these row
    // numbers.
    const std::vector<HistoryRow> expectedRows = {HistoryRow::snapshot(0), HistoryRow::snapshot(1), HistoryRow::line(),
                                                  HistoryRow::step(0),     HistoryRow::step(1),     HistoryRow::step(2)};
    const bool rowsRight = rows == expectedRows && HistoryPanelData::shownRow(history()) == 5 &&
                           history().shownSnapshot() < 0 && history().position() == 2;
    SelfTest::check(first && once && moved && rowsRight,
                    "the first snapshot is the picture as it came, named after it (once); New Snapshot keeps the state "
                    "shown as Snapshot 1, the history moves on; the rows as data: the snapshots, a line, the steps, the "
                    "step shown marked (" +
                        SelfTest::list(std::vector<bool>{first, once, moved, rowsRight}) + ", " +
                        std::to_string(rows.size()) + " rows)");

    // Clicks on the rows: snapshot 1, the line, step 2, step 1.
    driver.clickHistoryRow(window, 1);
    const bool greyed = history().shownSnapshot() >= 0 || history().position() < 0;
    // Still three steps: showing a snapshot must not drop any of the history.
    const bool shown = probe() == snapshotsRed && history().shownSnapshot() == 1 && steps() == 3 &&
                       HistoryPanelData::shownRow(history()) == 1 && greyed;
    driver.clickHistoryRow(window, 2);
    // The snapshot clicked before stays shown, which proves that the line's row changed nothing.
    const bool line = history().shownSnapshot() == 1 && probe() == snapshotsRed;
    driver.clickHistoryRow(window, 5);
    const bool stepRow =
        probe() == snapshotsBlue && history().shownSnapshot() == -1 && HistoryPanelData::shownRow(history()) == 5;
    // Row 4 is step 1, Fill Red. The same red was shown for snapshot 1, so the position is read as
    // well.
    driver.clickHistoryRow(window, 4);
    const bool step1 = probe() == snapshotsRed && history().position() == 1;

    // Takes a step's index and not a row: 2 is Fill Blue. Without it the new snapshot would be
    // taken of the red step.
    if (HistoryPanelHost* host = panel()) host->goToHistory(2);
    driver.newSnapshot(window, true, "  Blue one ");
    // The names are compared first; only when all three are there is the snapshot at index 2 read.
    const bool named =
        snapshotNames(history()) == std::vector<std::string>{"Snapshots 199", "Snapshot 1", "Blue one"} &&
        history().snapshots()[2]->state && history().snapshots()[2]->state->title == "Fill Blue";

    std::vector<std::string> symbols;
    bool tips = true;
    for (const HistoryButton& button : HistoryPanelData::buttons()) {
        symbols.push_back(button.symbol);
        tips = tips && !button.tip.empty();
    }
    // The order of the buttons counts too, and each must have a tip.
    const bool buttons = symbols == std::vector<std::string>{"plus.square.on.square", "camera", "trash"} && tips;
    SelfTest::check(shown && line && stepRow && step1 && named && buttons,
                    "a click on a snapshot's row shows the picture as it was then (every step greyed), the line does "
                    "nothing, a step's row goes to that step; New Snapshot by a name given (trimmed); the footer's "
                    "buttons as data (" +
                        SelfTest::list(std::vector<bool>{shown, line, stepRow, step1, named, buttons}) + ")");

    // New Document from the state shown.
    if (HistoryPanelHost* host = panel()) host->showSnapshot(1);
    const CheckWindow made = driver.newDocumentFromState(window);
    driver.spinUntil(0.2, [] { return false; });
    bool fresh = false;
    // A window of its own is needed: the model must differ from the first one, and the first must
    // still show its red snapshot.
    if (PictureWindowModel* m = driver.model(made))
        fresh = m != driver.model(window) && m->doc().name == "Snapshot 1" && snapshotsProbe(&m->doc()) == snapshotsRed &&
                probe() == snapshotsRed;
    if (!made.expired()) driver.close(made);

    // Renaming: trimmed, a blank name and a snapshot that is not there change nothing.
    for (const auto& [index, name] : {std::pair<int64_t, const char*>{1, " Red "}, {1, "   "}, {5, "Nothing"}})
        if (HistoryPanelHost* host = panel(); host && int64_t(history().snapshots().size()) > index)
            host->renameSnapshot(index, std::string(name));
    const bool names = snapshotNames(history()) == std::vector<std::string>{"Snapshots 199", "Red", "Blue one"};

    // Delete: the snapshot shown, then the step shown.
    if (HistoryPanelHost* host = panel()) host->deleteHistoryItem();
    const bool snapshotDeleted = snapshotNames(history()) == std::vector<std::string>{"Snapshots 199", "Blue one"} &&
                                 history().shownSnapshot() == -1 && probe() == snapshotsBlue;
    const int64_t before = steps();
    // No snapshot is shown any more, so this call takes the step Fill Blue: three steps become two
    // and Fill Red is the one to undo.
    if (HistoryPanelHost* host = panel()) host->deleteHistoryItem();
    const bool stepDeleted = steps() == before - 1 && probe() == snapshotsRed && history().undoTitle() == "Fill Red";
    SelfTest::check(fresh && names && snapshotDeleted && stepDeleted,
                    "New Document from the state shown: a picture of its own, named after the snapshot, as it was "
                    "then; a snapshot renamed (an empty name or no such snapshot changes nothing); Delete takes the "
                    "snapshot shown (the picture back to the step shown), then the step shown (" +
                        SelfTest::list(std::vector<bool>{fresh, names, snapshotDeleted, stepDeleted}) + ")");

    driver.close(window);
}

} // namespace vintor::SharedChecks
