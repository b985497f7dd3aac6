// The inspector's Color, Swatches, Navigator and Info pages, the History tab
// of the Layers panel, and the commands that act on several picked layers at
// once (align, distribute, move, duplicate, group, merge, delete), driven on
// one picture window that is closed at the end.

#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Panels/ColourPage.hpp"
#include "VintorPicture/Panels/HistoryTab.hpp"
#include "VintorPicture/Panels/InfoPage.hpp"
#include "VintorPicture/Panels/Inspector.hpp"
#include "VintorPicture/Panels/LayerRows.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/NavigatorPage.hpp"
#include "VintorPicture/Panels/SwatchesPage.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"

#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace vintor::SelfTest {

namespace {

// Drives the panels with presses, drags, selections and commands, then compares the window's
// model, the document and the history with fixed expected values. panelsAndLayers opens one
// picture and runs three stages on it in a fixed order. They share that document: the first paints
// a square, the second commits it and adds three layers with a box each, and the third expects
// exactly those layers and boxes. Most commands of the last stage are undone before the next one,
// so its layer counts start from four again.
constexpr uint32_t panelsBlue = 0xFF3366CCu;
// The three channels differ (12, 34, 56), so a mix-up of their order would show in the hex text
// that the Info check compares.
constexpr uint32_t panelsInfoColour = 0xFF123456u;
constexpr int64_t panelsDragSteps = 24;

// Shift 16 gives red, 8 green and 0 blue; for 0xFF3366CC, shift 8 gives 0x66, that is 102. The
// shift binds tighter than the mask, so no inner brackets are needed.
int panelsChannel(uint32_t colour, int shift) { return int(colour >> shift & 0xFF); }

// A frame in the window's coordinates, so frames of different parents compare.
QRect panelsFrameInWindow(const QWidget& view) {
    // Two frames compare properly when both widgets live in the same top-level window, as the
    // inspector and the Layers panel do here.
    const QWidget* window = view.window();
    return QRect(view.mapTo(window, QPoint(0, 0)), view.size());
}

// Rows of the Layers panel picked through its table's own selection, as a
// click that replaces the selection would; the panel reacts as to a click.
void panelsPickRows(LayersPanel& panel, const std::set<int64_t>& rows) {
    // An empty set has no first row to dereference below, so the selection is left as it is.
    if (rows.empty()) return;
    panel.table->selectRows(rows, *rows.begin());
    // The panel's handler is called directly once the rows are in place, so callers can read the
    // document's picked layers on the next line.
    if (panel.table->selectionChanged) panel.table->selectionChanged();
}

// A row of the History tab picked through its list's own selection.
void panelsPickHistoryRow(HistoryList& list, int64_t row) {
    // A row outside the list changes nothing; the caller's check of the history position then
    // fails instead of an invalid index being selected.
    if (row < 0 || row >= list.model()->rowCount()) return;
    list.selectionModel()->select(list.model()->index(int(row), 0), QItemSelectionModel::ClearAndSelect);
}

std::vector<std::string> panelsPickedNames(const Document& d) {
    std::vector<std::string> names;
    for (const LayerPtr& layer : d.pickedLayers()) names.push_back(layer->name);
    return names;
}

// The add argument shifts every left edge: with 30, half the width of a 60 pixel box, a left edge
// of 250 comes back as the centre 280.
std::vector<int64_t> panelsPickedLefts(const Document& d, int64_t add = 0) {
    std::vector<int64_t> lefts;
    for (const LayerPtr& layer : d.pickedLayers()) lefts.push_back(layer->bounds().x + add);
    return lefts;
}

// Called after each change of the pointer, because the checks read the Info page's labels straight
// away.
void panelsUpdateInfo(const CheckWindow& w) {
    QtCheckDriver::updateInfo(w);
    QtCheckDriver::widgets(w).inspector->refreshInfo();
}

void colourSwatchesNavigatorInfo(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    const WindowWidgets v = QtCheckDriver::widgets(w);
    Document& d = c.doc();
    InspectorPanel& inspector = *v.inspector;

    const QRect card = panelsFrameInWindow(inspector);
    const QRect layers = panelsFrameInWindow(*v.layersPanel);
    // The one extra pixel lets the two frames touch or overlap by a pixel: a card ending at 340
    // passes with the Layers panel starting at 339.
    check(!inspector.isHidden() && card.height() > 200 && card.y() + card.height() <= layers.y() + 1,
          "the colour card sits above the Layers panel");

    inspector.show(0);
    ColourTab& colour = *inspector.colour;
    c.setForeColour(panelsBlue);
    const std::string shownHex = colour.hex->text().toStdString();
    // For 33 66 CC blue is the largest channel, so the hue is (4 + (51 - 102) / 153) / 6 = 0.6111,
    // or 220 degrees.
    check(shownHex == "3366CC" && std::abs(colour.h - 0.6111) <= 0.01,
          "the Color panel follows the foreground colour (#" + shownHex + ")");

    colour.hex->setText("ff8000");
    // Setting a line edit's text from code does not count as finishing the edit, so the step that
    // reads the field is called by hand.
    colour.useHex();
    check(c.foreColour == 0xFFFF8000u, "typing a hex code sets the foreground colour");

    const double W = colour.width(), H = colour.height();
    // The side of the colour square follows the page's height within limits: a height of 150 gives
    // 90, a height of 200 gives 112 rather than 140.
    const double S = std::clamp(H - 60, 32.0, 112.0);
    // The point lies near the square's top right corner, where the colour is strongest. The hue is
    // still the orange of the hex step, so red must be high and blue low; green is not compared.
    press(&colour, {W - 11, 3});
    check(panelsChannel(c.foreColour, 16) >= 246 && panelsChannel(c.foreColour, 0) < 12,
          "a click in the square picks a colour of that hue (" + hex(c.foreColour) + ")");
    // The strip runs from 10 to W - 10, just below the square. A third of the way along is a hue
    // of 120 degrees, which is green.
    press(&colour, {10 + (W - 20) / 3, S + 16});
    check(panelsChannel(c.foreColour, 16) < 12 && panelsChannel(c.foreColour, 8) >= 246,
          "a click on the hue strip changes the hue (" + hex(c.foreColour) + ")");
    shot(v.window, "18 color panel");

    inspector.show(1);
    SwatchesTab& swatches = *inspector.swatches;
    press(&swatches, swatches.rect(10).center());
    check(c.foreColour == 0xFFFF0000u, "a click on a swatch sets the foreground colour");
    press(&swatches, swatches.rect(12).center(), KeyCombo::optionFlag);
    check(c.backColour == 0xFFFFFF00u, "Alt-click sets the background colour");
    const std::vector<uint32_t> ownBefore = SwatchesTab::own();
    // Swatches are numbered built-in first, then the user's own, so the index one past the last of
    // them is the + cell. With 20 built-in and 2 own it would be 22.
    press(&swatches, swatches.rect(int64_t(SwatchesTab::builtIn().size() + ownBefore.size())).center());
    const std::vector<uint32_t> ownAfter = SwatchesTab::own();
    // The red comes from the press on swatch 10; the Alt-click in between must have left the
    // foreground alone.
    check(ownAfter.size() == ownBefore.size() + 1 && ownAfter.back() == 0xFFFF0000u,
          "the + keeps the foreground colour as a swatch");
    shot(v.window, "19 swatches");

    inspector.show(2);
    NavigatorTab& navigator = *inspector.navigator;
    CanvasView& canvas = *v.canvas;
    wait(5, [&navigator] { return navigator.isVisible(); });
    navigator.refresh();
    canvas.setZoom(2);
    // The pan is read after the zoom is set, so a difference later comes from the click and not
    // from zooming.
    const QPointF panBefore = canvas.pan();
    const QRectF frame = navigator.shown();
    // A fifth of the way into the frame is document point (160, 100) on the 800 by 500 picture, so
    // the visible part must contain that pixel afterwards.
    press(&navigator, {frame.x() + frame.width() * 0.2, frame.y() + frame.height() * 0.2});
    const RectI visible = canvas.visibleDocRect();
    check(canvas.pan() != panBefore && visible.x <= 160 && visible.y <= 100 && visible.x + visible.w >= 161 &&
              visible.y + visible.h >= 101,
          "a click in the Navigator moves the view there");

    // The slider's knob stands where log2 of the zoom is -1.
    const double low = NavigatorTab::minimumLog();
    // The knob's position is the zoom's share of the logarithmic range. If the range ran from -5
    // to 5, -1 would be at 0.4; the expected zoom is 2 to the power -1, or 0.5.
    navigator.zoom->setPosition((-1 - low) / (NavigatorTab::maximumLog - low));
    if (navigator.zoom->moved) navigator.zoom->moved(navigator.zoom->position());
    check(std::abs(canvas.zoom() - 0.5) <= 0.001, "the Navigator's slider zooms");
    shot(v.window, "20 navigator");
    canvas.fitToView();

    inspector.show(3);
    InfoTab& info = *inspector.info;
    if (auto first = d.layers.empty() ? nullptr : as<RasterLayer>(d.layers.front()); first && first->pixels)
        first->pixels->fill(RectI{0, 0, 40, 40}, panelsInfoColour);
    // The square was written straight into the layer's pixels, so the document has to be told
    // before its colours are read again.
    d.invalidateAll();
    // The middle of pixel 10 in both directions, well inside the 40 by 40 square.
    c.pointer = std::pair<double, double>(10.5, 10.5);
    panelsUpdateInfo(w);
    check(info.under && *info.under == panelsInfoColour && info.hexLine->text() == "#123456" &&
              info.place->text().contains("X 10"),
          "Info shows the colour and place under the pointer");
    c.pointer.reset();
    panelsUpdateInfo(w);
}

void historyPanel(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    const WindowWidgets v = QtCheckDriver::widgets(w);
    Document& d = c.doc();
    History& history = d.history();
    LayersPanel& panel = *v.layersPanel;

    // Records the square that the Info check painted without a commit, so it is a step of its own
    // before the layers are added.
    c.commit("Test square");
    for (int64_t i = 1; i <= 3; ++i) {
        c.finishTool();
        auto layer = std::make_shared<RasterLayer>();
        layer->id = d.newId();
        layer->name = d.uniqueName("Layer");
        d.add(layer);
        c.commit("New Layer");
        panel.reload();
        // Relies on add() having made the new layer active. The boxes get left edges 100, 250 and
        // 400, tops 100, 140 and 180, and a brighter red each time; severalLayers counts on these
        // places.
        if (auto active = as<RasterLayer>(d.active); active && active->pixels)
            active->pixels->fill(RectI{100 + 150 * (i - 1), 100 + 40 * (i - 1), 60, 60},
                                 uint32_t(0xFF000000u + uint32_t(i) * 0x400000u));
        d.invalidateAll();
        c.commit("Box " + std::to_string(i));
    }

    panel.tabs->setCurrentIndex(2);
    panel.tabChanged();
    const int64_t snapshots = int64_t(history.snapshots().size());
    // Snapshots come first in the list, followed by one more row when there are any: two snapshots
    // put the first step in row 3, none put it in row 0.
    const int64_t offset = snapshots + (snapshots > 0 ? 1 : 0);
    HistoryList* list = panel.historyList();
    const auto selectedRow = [list]() -> int64_t {
        const QModelIndexList picked = list->selectionModel()->selectedRows();
        return picked.isEmpty() ? -1 : picked.front().row();
    };
    check(list && !list->isHidden() &&
              list->model()->rowCount() == int64_t(history.stateList().size()) + offset &&
              selectedRow() == history.position() + offset,
          "the History tab lists every step (after the snapshots), the current one picked");
    shot(v.window, "21 history");
    if (!list) return;

    const int64_t p = history.position();
    // The last three steps are Box 2, New Layer and Box 3. Two steps back is Box 2, where the
    // third layer does not exist yet, hence three layers with the bottom one.
    panelsPickHistoryRow(*list, p - 2 + offset);
    check(history.position() == p - 2 && d.layers.size() == 3,
          "a click on an earlier step goes back to it (" + history.undoTitle() + ")");
    panelsPickHistoryRow(*list, p + offset);
    check(history.position() == p && d.layers.size() == 4, "and a click on a later one comes forward again");

    panel.tabs->setCurrentIndex(0);
    panel.tabChanged();
}

void severalLayers(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    const WindowWidgets v = QtCheckDriver::widgets(w);
    Document& d = c.doc();
    History& history = d.history();
    LayersPanel& panel = *v.layersPanel;

    panel.reload();
    panelsPickRows(panel, {0});
    // The rows count from the top of the stack: row 0 is Layer 3, row 2 is Layer 1, and the bottom
    // layer would be row 3. Layer 3 was picked alone first and is expected to stay active.
    panelsPickRows(panel, {0, 1, 2});
    const std::vector<std::string> names = panelsPickedNames(d);
    check(names == std::vector<std::string>{"Layer 1", "Layer 2", "Layer 3"} && d.active &&
              d.active->name == "Layer 3",
          "picking rows in the Layers panel picks several layers (" + list(names) + ")");

    QtCheckDriver::run(w, Cmd::alignMenu, 0);
    const std::vector<int64_t> aligned = panelsPickedLefts(d);
    check(history.undoTitle() == "Align" && aligned == std::vector<int64_t>{100, 100, 100},
          "Align Left Edges lines them up with each other (" + list(aligned) + ")");
    // Brings the left edges back to 100, 250 and 400. The three layers are not picked again, so
    // Distribute below depends on the pick outlasting the undo.
    history.undo();
    panel.reload();

    // The middle box moves nearer the first, so spreading them has work to do.
    if (auto middle = d.layers.size() > 2 ? as<RasterLayer>(d.layers[2]) : nullptr) {
        // Fresh tiles drop the old box. Filling the existing ones would leave both, and the layer
        // would reach from 160 to 310.
        middle->pixels = std::make_shared<Tiles>(0u);
        middle->pixels->fill(RectI{160, 140, 60, 60}, 0xFF800000u);
    }
    d.invalidateAll();
    c.commit("Box 2 near");

    QtCheckDriver::run(w, Cmd::distributeMenu, 0);
    // The centres start at 130, 190 and 430. The outer two stay, and the middle one moves to (130
    // + 430) / 2 = 280.
    const std::vector<int64_t> centres = panelsPickedLefts(d, 30);
    check(history.undoTitle() == "Distribute" && centres == std::vector<int64_t>{130, 280, 430},
          "Distribute spreads their centres evenly (" + list(centres) + ")");

    c.selectTool(c.moveTool.get());
    const std::vector<int64_t> before = panelsPickedLefts(d);
    // The drag starts inside Layer 1's box, which spans 100 to 160 both ways, and goes 20 pixels
    // to the right.
    drag(w, {130, 130}, {150, 130}, 1, panelsDragSteps);
    const std::vector<int64_t> after = panelsPickedLefts(d);
    // Lists of different length, or empty ones, fail here, which also keeps the loop below from
    // reading past the end of the second list.
    bool movedTogether = before.size() == after.size() && !before.empty();
    for (size_t i = 0; movedTogether && i < before.size(); ++i) movedTogether = after[i] == before[i] + 20;
    check(history.undoTitle() == "Move" && movedTogether,
          "the Move tool moves them together (" + list(before) + " \u2192 " + list(after) + ")");

    QtCheckDriver::run(w, Cmd::duplicateLayer);
    // Four layers and three copies make seven, and three layers must be picked afterwards.
    check(history.undoTitle() == "Duplicate Layers" && d.layers.size() == 7 && d.pickedLayers().size() == 3,
          "Duplicate copies all of them");
    QtCheckDriver::undoStep(w);
    panel.reload();

    panelsPickRows(panel, {0, 1, 2});
    QtCheckDriver::run(w, Cmd::newGroup);
    const auto group = d.layers.empty() ? nullptr : as<GroupLayer>(d.layers.back());
    // The group replaces its three layers at the top, so the bottom layer and the group are left.
    check(history.undoTitle() == "Group Layers" && d.layers.size() == 2 && group && group->children.size() == 3,
          "Ctrl+G puts them in one group");
    QtCheckDriver::undoStep(w);
    panel.reload();
    check(d.layers.size() == 4, "undo takes the group away again");

    panelsPickRows(panel, {0, 1, 2});
    // The title is asked for while three layers are picked; an empty answer fails the check too.
    const std::optional<std::string> merge = driver.validate(w, std::string(Cmd::mergeDown.action), 0);
    check(merge && *merge == "Merge Layers", "Merge Down becomes Merge Layers");
    QtCheckDriver::run(w, Cmd::mergeDown);
    check(history.undoTitle() == "Merge Layers" && d.layers.size() == 2, "Ctrl+E merges them into one");
    QtCheckDriver::undoStep(w);
    panel.reload();

    panelsPickRows(panel, {0, 1});
    // Takes away Layer 3 and Layer 2 and is not undone, so row 1 in the last pick is the bottom
    // layer.
    QtCheckDriver::run(w, Cmd::deleteLayer);
    check(history.undoTitle() == "Delete Layers" && d.layers.size() == 2, "Delete removes all the picked layers");

    panelsPickRows(panel, {1});
    // A single pick is held by the active layer alone: the picked set is empty, and pickedLayers()
    // still returns that one layer.
    check(d.picked.empty() && d.pickedLayers().size() == 1 && d.pickedLayers().front() == d.active,
          "a plain click picks one layer again");
}

} // namespace

void panelsAndLayers(CheckDriver& driver) {
    section("Color, Swatches, Navigator, Info (1.07)");
    const CheckWindow window = driver.show(SharedChecks::whitePicture(800, 500));
    // Waits until the window is really on screen, since the stages press on its widgets and take
    // shots. A window that has gone ends the wait early, and the test below reports it.
    wait(5, [&window] {
        const QWidget* shown = QtCheckDriver::widgets(window).window;
        return !shown || (shown->windowHandle() && shown->windowHandle()->isExposed());
    });
    const WindowWidgets v = QtCheckDriver::widgets(window);
    // The stages dereference these pointers without testing them again, so all are tested here
    // first.
    if (!driver.model(window) || !v.window || !v.inspector || !v.layersPanel || !v.canvas) {
        check(false, "a window opens");
        return;
    }
    colourSwatchesNavigatorInfo(driver, window);
    section("History panel (1.07)");
    historyPanel(driver, window);
    section("Several layers at once (1.07)");
    severalLayers(driver, window);
    driver.close(window);
}

} // namespace vintor::SelfTest
