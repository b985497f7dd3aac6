// Selections, Edit and Move, and layers on one picture of their own: the
// marquees, the lassos and the wand by real pointer events, the Select menu,
// painting, clearing, filling, copying and moving inside a selection, the
// Move tool's nudge, the locks, the Eyedropper, and the basic Layer commands;
// last, that the run added no keys to the settings.

#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Tools/WandTool.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Tools/SelectionTools.hpp"
#include "VintorPicture/Window/PictureClipboard.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainterPath>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>

namespace vintor::SelfTest {

namespace {

// Drives one picture window with pointer events, key presses and menu commands, and checks the
// document after the steps. The entry function at the end opens a white 800 by 600 picture, adds a
// layer holding a red square, and hands the window and that layer's id to three parts. They share
// one document and its tools, so their order counts: each starts from the selection, pixels and
// brush the last one left. The small helpers read back the selection, one layer's pixel or the
// composited picture.
constexpr uint32_t selRed = 0xFFFF0000u;
constexpr uint32_t selBlue = 0xFF0000FFu;
constexpr uint32_t selWhite = 0xFFFFFFFFu;
constexpr uint32_t selBlack = 0xFF000000u;
constexpr int64_t selSteps = 24;
constexpr uint64_t selShift = KeyCombo::shiftFlag;
constexpr uint64_t selOption = KeyCombo::optionFlag;

// The selection's bounds as the checks print them; "none" without one.
std::string selBoundsText(const Document& d) {
    return d.selection ? d.selection->bounds().description() : std::string("none");
}

// False without a selection, so a lost one fails the check. Only the extent is compared: separate
// pieces pass if their outer box fits.
bool selBoundsAre(const Document& d, const RectI& r) { return d.selection && d.selection->bounds() == r; }

// Without a selection this reads 0, the same as an unselected pixel, so a check for 0 has to test
// d.selection as well.
uint8_t selCoverage(const Document& d, int64_t x, int64_t y) { return d.selection ? d.selection->at(x, y) : 0; }

// Every coverage byte summed, over 255.
int64_t selArea(const Document& d) {
    if (!d.selection) return 0;
    int64_t sum = 0;
    const Selection& s = *d.selection;
    // A fully selected pixel adds 255 and a soft edge pixel less, so the division gives an area in
    // pixels: a plain 200 by 150 rectangle sums to 7,650,000 and returns 30000.
    for (int64_t i = 0; i < s.count(); ++i) sum += s.a[i];
    return sum / 255;
}

// A raster layer's pixel (text layers too); 0 for none or any other kind.
uint32_t selPixel(const LayerPtr& layer, int64_t x, int64_t y) {
    auto raster = as<RasterLayer>(layer);
    // A cleared pixel reads 0 too. Coordinates are used as picture coordinates, and neither mask
    // nor clipping is applied here; selPicture shows their effect.
    return raster && raster->pixels ? raster->pixels->get(x, y) : 0;
}

uint32_t selPicture(const Document& d, int64_t x, int64_t y) {
    // Renders a one-pixel rectangle at x, y, so its pixel is found at 0, 0 of the result.
    return (*Compositor::render(d.layers, RectI(x, y, 1, 1)))(0, 0);
}

// A set keeps the keys sorted, which std::set_difference needs in the comparison at the end.
std::set<std::string> selSettingsKeys() {
    const std::vector<std::string> keys = UserDefaults::standard().keys();
    return {keys.begin(), keys.end()};
}

// A raw mouse event through the canvas's own handling.
void selSend(const CheckWindow& w, MouseType type, QPointF at) {
    // Used where a path has bends, since drag takes just a start and an end. Nothing is sent if
    // the event or the canvas is missing.
    CanvasView* canvas = QtCheckDriver::widgets(w).canvas;
    if (auto made = event(type, w, at, 1); made && canvas) QCoreApplication::sendEvent(canvas, made.get());
}

void selPick(PictureWindowModel& c, ToolId tool) {
    if (const ToolPtr chosen = c.toolByField(tool)) c.selectTool(chosen.get());
}

bool selToolIs(const PictureWindowModel& c, ToolId tool) {
    const ToolPtr held = c.toolByField(tool);
    return held && c.tool == held.get();
}

// Sets the selection directly, with no pointer involved, so later checks do not depend on the
// marquee tool.
void selRect(PictureWindowModel& c, const RectI& r, const std::string& title) {
    Document& d = c.doc();
    c.setSelection(Select::rect(d.width(), d.height(), r), title);
}

void selectionsPart(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    Document& d = c.doc();
    keyDown(w, "m", 46);
    check(selToolIs(c, Tools::marquee), "M picks the Rectangular Marquee");
    keyDown(w, "m", 46);
    check(selToolIs(c, Tools::marquee), "M again keeps the Rectangular Marquee (" + VintorFile::appName + " 1.13)");
    keyDown(w, "M", 46, selShift);
    check(selToolIs(c, Tools::ellipse), "Shift-M steps to the Elliptical Marquee");

    // Shift-M left the ellipse active, so the rectangle has to be picked again.
    selPick(c, Tools::marquee);
    drag(w, {100, 100}, {300, 250}, 1, selSteps);
    check(selBoundsAre(d, {100, 100, 200, 150}),
          "dragging the marquee selects that rectangle (" + selBoundsText(d) + ")");
    check(d.history().undoTitle() == "Rectangular Marquee", "and records it");
    const QPainterPath ants = d.selection ? CanvasView::outline(*d.selection) : QPainterPath();
    check(!ants.isEmpty() && ants.boundingRect() == QRectF(100, 100, 200, 150), "the marching ants go round it");

    // The new piece spans x 400 to 500, apart from the first at 100 to 300. The bounds cover both
    // and the gap: 500 - 100 = 400 wide, still 150 high.
    drag(w, {400, 100}, {500, 200}, 1, selSteps, selShift);
    check(selBoundsAre(d, {100, 100, 400, 150}), "Shift-drag adds to it");
    // This rectangle covers the first piece's full height up to x 210, so the left edge goes from
    // 100 to 210 and the width becomes 500 - 210 = 290.
    drag(w, {90, 90}, {210, 260}, 1, selSteps, selOption);
    check(selBoundsAre(d, {210, 100, 290, 150}), "Alt-drag takes away from it");
    // The press at 250, 150 falls in what remains of the first piece. The drag goes 30 right and
    // 40 down, so the origin 210, 100 becomes 240, 140 and the size stays.
    drag(w, {250, 150}, {280, 190}, 1, selSteps);
    check(selBoundsAre(d, {240, 140, 290, 150}), "dragging inside a selection moves it");
    click(w, {700, 500});
    check(!d.selection, "a click outside lets go of it");

    selPick(c, Tools::ellipse);
    drag(w, {100, 100}, {300, 300}, 1, selSteps);
    const int64_t area = selArea(d);
    // The circle has radius 100, so its area is pi times 10000. The margin of 400, a little over
    // one percent, leaves room for how the edge pixels are covered.
    check(std::abs(double(area) - 31415.926535897932) < 400,
          "the Elliptical Marquee selects a circle (" + std::to_string(area) + " px)");

    selPick(c, Tools::lasso);
    selSend(w, MouseType::down, {100, 100});
    for (const QPointF at : {QPointF(300, 100), QPointF(300, 300), QPointF(100, 300)})
        selSend(w, MouseType::dragged, at);
    // The pointer goes up at 100, 300 and never returns to the start, so the tool has to close the
    // last side itself.
    selSend(w, MouseType::up, {100, 300});
    check(selBoundsAre(d, {100, 100, 200, 200}), "the Lasso selects what it is drawn round");

    // The polygonal lasso is busy exactly while it holds corners.
    selPick(c, Tools::polyLasso);
    const ToolPtr polyLasso = c.toolByField(Tools::polyLasso);
    for (const QPointF at : {QPointF(50, 50), QPointF(150, 50), QPointF(150, 150)}) click(w, at);
    check(polyLasso && polyLasso->busy(), "the Polygonal Lasso collects corners");
    keyDown(w, "\r", 36);
    check(selBoundsAre(d, {50, 50, 100, 100}) && polyLasso && !polyLasso->busy(),
          "Return closes it into a triangle");

    selPick(c, Tools::wand);
    // Set outright, so the result does not rest on what the tool held before.
    if (const auto wand = toolOf<WandTool>(c, Tools::wand)) wand->allLayers = false;
    click(w, {300, 200});
    check(selBoundsAre(d, {200, 150, 200, 150}), "the Magic Wand selects the red square");

    c.setSelection(Select::invert(d.selection, d.width(), d.height()), "Inverse");
    // Inverts the wand's result: 10, 10 lies outside the red square and is now fully covered, 300,
    // 200 lies inside it and is not.
    check(d.selection && selCoverage(d, 10, 10) == 255 && selCoverage(d, 300, 200) == 0,
          "Inverse selects everything else");
    c.setSelection(nullptr, "Deselect");
    check(!d.selection, "Deselect");
    QtCheckDriver::run(w, Cmd::reselect);
    // Coverage at 10, 10 tells the inverted selection from the wand's own, which did not reach
    // there.
    check(d.selection && selCoverage(d, 10, 10) == 255, "Reselect brings the last one back");
    c.setSelection(Select::all(d.width(), d.height()), "Select All");
    check(selBoundsAre(d, {0, 0, d.width(), d.height()}), "Select All");
    // Ten pixels on each side: the origin goes from 200, 150 to 190, 140 and the size from 200 by
    // 150 to 220 by 170.
    c.setSelection(Select::grow(Select::rect(d.width(), d.height(), {200, 150, 200, 150}), 10), "Expand");
    check(selBoundsAre(d, {190, 140, 220, 170}), "Modify > Expand grows it");
}

void editAndMovePart(CheckDriver& driver, const CheckWindow& w, int64_t layerId) {
    PictureWindowModel& c = *driver.model(w);
    section("Edit and Move (1.01)");
    Document& d = c.doc();
    // Looked up by id on each call, so reads follow the layer the document holds now and not a
    // pointer taken before an undo.
    const auto layer1 = [&] { return d.find(layerId); };
    const auto at = [&](int64_t x, int64_t y) { return selPixel(layer1(), x, y); };

    // The left half of the red square, which spans x 200 to 400; the right half stays red as a
    // control for the checks below.
    selRect(c, {200, 150, 100, 150}, "Test");
    selPick(c, Tools::brush);
    c.brushTool->brush.size = 30;
    c.brushTool->brush.hardness = 1;
    c.setForeColour(selBlue);
    // The stroke runs from below the selection to above it. Both 250, 200 and 250, 110 lie on its
    // path, but just the first is inside the selected y range of 150 to 300.
    drag(w, {250, 400}, {250, 100}, 1, selSteps);
    check(at(250, 200) == selBlue && at(250, 110) == 0, "the brush paints only inside the selection");

    QtCheckDriver::run(w, Cmd::clearPixels);
    check(at(250, 200) == 0 && at(350, 200) == selRed, "Delete clears the selected part only");
    QtCheckDriver::run(w, Cmd::fillForeground);
    // The 30 pixel wide stroke reached only x 235 to 265, so blue at 220, 160 must come from the
    // fill.
    check(at(220, 160) == selBlue, "Fill with the foreground colour");

    c.finishTool();
    if (auto copied = QtCheckDriver::copyPixels(w, false); copied && copied->first)
        PictureClipboard::putOnClipboard(copied->first, copied->second);
    QtCheckDriver::run(w, Cmd::paste);
    // Three layers are the Background, the square's layer and the pasted one. The pasted layer is
    // empty at 350, 200, where the source is red, because that half was not selected.
    check(d.active && d.active->kind() == LayerKind::raster && d.layers.size() == 3 &&
              selPixel(d.active, 250, 200) == selBlue && selPixel(d.active, 350, 200) == 0,
          "Copy then Paste makes a layer of the copied part, in place");

    // Takes the pasted layer away again, so that the count of three after Layer via Copy means a
    // new layer.
    QtCheckDriver::run(w, Cmd::deleteLayer);
    if (LayerPtr layer = layer1()) c.activate(layer);
    selRect(c, {200, 150, 100, 150}, "Test");
    QtCheckDriver::run(w, Cmd::layerViaCopy);
    check(d.layers.size() == 3 && d.history().undoTitle() == "Layer via Copy", "Layer via Copy");

    QtCheckDriver::undoStep(w);
    // The undo removed the copied layer; index 1 is the square's layer, just above the Background
    // at index 0.
    if (d.layers.size() > 1) c.activate(d.layers[1]);
    // With a selection the Move tool would take just the selected part, as checked further down.
    c.setSelection(nullptr, "Deselect");
    selPick(c, Tools::move);
    c.moveTool->autoSelect = false;
    drag(w, {360, 200}, {410, 230}, 1, selSteps);
    // Moved by 50, 30, the square spans x 250 to 450 and y 180 to 330. The point 440, 320 was
    // empty before, and 210, 160 was blue. Later coordinates count on this place.
    check(at(440, 320) == selRed && at(210, 160) == 0, "the Move tool moves the layer");
    check(d.history().undoTitle() == "Move", "as one step called Move");

    selRect(c, {300, 200, 50, 50}, "Test");
    // Read before the drag, in the half that was filled blue. Requiring full opacity below keeps
    // an empty pixel from matching another empty one.
    const uint32_t p = at(320, 220);
    drag(w, {320, 220}, {320, 120}, 1, selSteps);
    check(p >= 0xFF000000u && at(320, 120) == p && at(320, 220) == 0,
          "with a selection it moves just the selected part");
    check(selBoundsAre(d, {300, 100, 50, 50}), "and the selection goes with it");
    keyDown(w, "", 124);
    // The moved part begins at x 300, so a nudge to the right leaves that column empty.
    check(at(351, 110) == selRed || at(300, 110) == 0, "an arrow key nudges it");

    c.setSelection(nullptr, "Deselect");
    const auto raster1 = as<RasterLayer>(layer1());
    if (raster1) raster1->lockMove = true;
    // The version serves as a change mark, which saves comparing pixels. The -1 cannot pass as
    // unchanged, since the check also requires the pixels to exist.
    const int64_t version = raster1 && raster1->pixels ? raster1->pixels->version() : -1;
    drag(w, {400, 300}, {500, 300}, 1, selSteps);
    check(raster1 && raster1->pixels && raster1->pixels->version() == version, "a locked position does not move");

    if (raster1) {
        raster1->lockMove = false;
        raster1->lockPixels = true;
    }
    selPick(c, Tools::brush);
    // Nothing is selected and the layer is empty here, so paint that got past the lock would show
    // at 650, 500.
    drag(w, {600, 500}, {700, 500}, 1, selSteps);
    check(at(650, 500) == 0, "locked pixels are not painted");
    // The lock was set straight on the layer, so it is taken off by hand; the next part paints on
    // this layer's mask and applies it.
    if (raster1) raster1->lockPixels = false;

    selPick(c, Tools::eyedropper);
    // A point in the red half of the moved square. The foreground was blue until now, so the
    // change is visible.
    click(w, {420, 300});
    check(c.foreColour == selRed, "the Eyedropper takes the colour");
    click(w, {20, 20}, selOption);
    // The layer is clear at 20, 20, so the white comes from the Background below it.
    check(c.backColour == selWhite, "Alt-click takes it as the background colour");
}

void layersPart(CheckDriver& driver, const CheckWindow& w, int64_t layerId) {
    PictureWindowModel& c = *driver.model(w);
    section("Layers (1.01)");
    Document& d = c.doc();
    const auto layer1 = [&] { return d.find(layerId); };
    const auto at = [&](int64_t x, int64_t y) { return selPixel(layer1(), x, y); };
    if (LayerPtr layer = layer1()) c.activate(layer);
    c.finishTool();

    QtCheckDriver::run(w, Cmd::toggleClip);
    check(layer1() && layer1()->clip && selPicture(d, 5, 5) == selWhite,
          "Create Clipping Mask (clipped to the white Background)");

    c.finishTool();
    // The same command a second time releases the clip, so the mask checks start from an unclipped
    // layer.
    QtCheckDriver::run(w, Cmd::toggleClip);
    // Overlaps the moved square only at x 400 to 450 and y 250 to 330.
    selRect(c, {400, 250, 200, 200}, "Test");
    c.finishTool();
    QtCheckDriver::run(w, Cmd::maskRevealSelection);
    check(layer1() && layer1()->mask && d.editMask && !d.selection,
          "Layer Mask > Reveal Selection adds a mask and paints on it");
    // The square covers both points, but 330, 300 is outside the revealed area, so the white
    // Background shows there.
    check(selPicture(d, 420, 300) == selRed && selPicture(d, 330, 300) == selWhite,
          "the mask hides what was outside the selection");

    selPick(c, Tools::brush);
    c.setForeColour(selBlack);
    // The brush still has size 30 from the part before. The stroke reaches up to about y 285,
    // which leaves 420, 260 untouched for the Apply Layer Mask check.
    drag(w, {430, 300}, {430, 320}, 1, selSteps);
    check(selPicture(d, 430, 310) == selWhite && at(430, 310) == selRed,
          "painting black on the mask hides, the pixels stay");

    c.finishTool();
    QtCheckDriver::run(w, Cmd::applyMask);
    // A value below 0x01000000 has an alpha byte of 0, whatever its colour bytes hold.
    check(layer1() && !layer1()->mask && at(430, 310) < 0x01000000u && at(420, 260) == selRed, "Apply Layer Mask");

    auto words = std::make_shared<TextLayer>();
    words->name = "Words";
    // Pixels are filled in by hand, so the check needs no font; Rasterize has to keep them while
    // the layer's kind changes.
    words->pixels->fill({10, 10, 50, 20}, selBlack);
    d.add(words);
    c.commit("Test text");
    c.finishTool();
    QtCheckDriver::run(w, Cmd::rasterizeLayer);
    check(d.active && d.active->kind() == LayerKind::raster && selPixel(d.active, 20, 20) == selBlack,
          "Rasterize turns a text layer into pixels");

    const size_t n = d.layers.size();
    QtCheckDriver::run(w, Cmd::mergeDown);
    check(d.layers.size() == n - 1, "Merge Down");
    c.finishTool();
    QtCheckDriver::run(w, Cmd::flattenImage);
    check(d.layers.size() == 1 && d.layers.front()->name == "Background", "Flatten Image");
    QtCheckDriver::undoStep(w);
    // One undo takes back the flattening alone. The merge before it stands, hence n - 1 and not n.
    check(d.layers.size() == n - 1, "Undo brings the layers back");
}

} // namespace

void selectionsAndLayers(CheckDriver& driver) {
    section("Selections (1.01)");
    const CheckWindow window = driver.show(SharedChecks::whitePicture(800, 600));
    wait(5, [&window] {
        const QWidget* shown = QtCheckDriver::widgets(window).window;
        // A window that is already gone ends the wait too; the model test below then reports the
        // failure.
        return !shown || (shown->windowHandle() && shown->windowHandle()->isExposed());
    });
    PictureWindowModel* c = driver.model(window);
    if (!c) {
        check(false, "a second window opens");
        return;
    }
    // Taken once the window is open, so keys written while opening it do not count as added by the
    // checks.
    const std::set<std::string> keysBefore = selSettingsKeys();
    // The user's last copy stays theirs: the checks copy and paste their own.
    const std::optional<PictureClipboard::Picture> keptClip = PictureClipboard::heldCopy();

    c->finishTool();
    Document& d = c->doc();
    auto layer = std::make_shared<RasterLayer>();
    layer->name = d.uniqueName("Layer");
    d.add(layer);
    c->commit("New Layer");
    c->reloadLayers();
    // Filled straight into the pixels, without a tool, so the commit and the invalidation below
    // are made by hand.
    if (auto active = as<RasterLayer>(d.active)) active->pixels->fill({200, 150, 200, 150}, selRed);
    c->commit("Test square");
    d.invalidateAll();
    const int64_t layerId = layer->id;

    selectionsPart(driver, window);
    // Has to run before layersPart, whose sample points rely on the square's moved position and on
    // the brush size set here.
    editAndMovePart(driver, window, layerId);
    layersPart(driver, window, layerId);

    // The parts' steps are done as they return: only their posted repaints are left.
    deliverPosted();
    shot(QtCheckDriver::widgets(window).window, "03 selections and layers");

    std::vector<std::string> added;
    const std::set<std::string> keysAfter = selSettingsKeys();
    // Keeps the keys present now but not before; a changed value under an old key is not listed.
    std::set_difference(keysAfter.begin(), keysAfter.end(), keysBefore.begin(), keysBefore.end(),
                        std::back_inserter(added));
    std::string text = "the self-test leaves the user's settings alone";
    if (!added.empty()) {
        text += " (added: ";
        for (size_t i = 0; i < added.size(); ++i) text += (i ? ", " : "") + added[i];
        text += ")";
    }
    check(added.empty(), text);

    // The early return above comes before the copy is taken, so it has nothing to put back.
    PictureClipboard::setHeldCopy(keptClip);
    driver.close(window);
}

} // namespace vintor::SelfTest
