// The release check-up, one report section in three parts, each on a picture
// window of its own: commands that come during Free Transform, typing kept
// through a menu command, what Free Transform carries along, the erasers on
// locked transparency and the Move tool's copy (checkUp113); Undo and Redo in
// the middle of a drag, the crop and flip, the step limit, merging, deleting,
// pasting and the file checks (checkUp113b); and Layer via Copy and Cut,
// Reselect, Merge Visible, Duplicate, Revert's key, a refused Save As,
// Delete during Free Transform and the History panel (checkUp113c).

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Paths.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Canvas/TypingView.hpp"
#include "VintorPicture/Dialogs/StyleDialog.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Tools/CropTool.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/Presets.hpp"
#include "VintorPicture/Shared/Tools/RetouchTools.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"
#include "VintorPicture/Shared/Tools/ShapeTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureClipboard.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vintor::SelfTest {

// Named, not anonymous: the unity build puts this file beside the other areas.
namespace checkUpParts {

namespace fs = std::filesystem;

// These flags go with a key press in shiftRight, where Shift makes the arrow's step larger, and
// with a drag in moveCopy, where option stands for the Alt key.
constexpr uint64_t shift = KeyCombo::shiftFlag;
constexpr uint64_t option = KeyCombo::optionFlag;

// Pixels are packed as alpha, red, green, blue from the top byte down: 0xFFE01010 gives alpha 255,
// red 224 and green 16.
uint32_t alphaOf(uint32_t p) { return p >> 24; }
uint32_t redOf(uint32_t p) { return (p >> 16) & 0xFF; }
uint32_t greenOf(uint32_t p) { return (p >> 8) & 0xFF; }

// W x H at 72 pixels per inch with one white "Background", active; step "New".
std::shared_ptr<Document> whiteStart(int64_t w, int64_t h) {
    auto doc = std::make_shared<Document>(w, h, 72.0);
    auto background = std::make_shared<RasterLayer>();
    background->id = doc->newId();
    background->name = "Background";
    background->pixels->fill(doc->canvas(), 0xFFFFFFFF);
    doc->layers = {background};
    doc->active = background;
    // The history is reset last, once the layer is in place and active, so that it starts from the
    // finished picture.
    doc->history().reset("New");
    return doc;
}

// Opens the picture in a window as the check driver does; null (and the
// failed check) when no window came. The history starts again at "Open".
PictureWindowModel* openUp(CheckDriver& driver, CheckWindow& handle, std::shared_ptr<Document> picture) {
    // The handle is filled in by showPicture and is what the caller uses and closes afterwards. On
    // null the caller returns at once, as the failed check has been recorded already.
    PictureWindowModel* c = showPicture(driver, handle, std::move(picture));
    if (c) c->doc().history().reset("Open");
    return c;
}

// A raster layer filled over the rectangle, added above the active layer,
// made active and committed under the title.
std::shared_ptr<RasterLayer> addRaster(const CheckWindow& w, PictureWindowModel& c, const std::string& name,
                                       const RectI& area, uint32_t colour, const std::string& title,
                                       bool visible = true) {
    // The layer is put in directly and not through a command, so the redraw, the step and the
    // panel's reload are all asked for here. The pointer returned can go stale after an undo;
    // live() finds the current layer by its id.
    Document& d = c.doc();
    auto layer = std::make_shared<RasterLayer>();
    layer->id = d.newId();
    layer->name = name;
    layer->visible = visible;
    layer->pixels->fill(area, colour);
    d.add(layer);
    d.active = layer;
    d.invalidateAll();
    c.commit(title);
    if (LayersPanel* panel = QtCheckDriver::widgets(w).layersPanel) panel->reload();
    return layer;
}

// The layer as the document holds it now (undo and redo restore copies),
// else the one that was made.
std::shared_ptr<RasterLayer> live(const Document& d, const std::shared_ptr<RasterLayer>& made) {
    // The lookup goes by id because that outlives the copies. If the document no longer has the
    // layer, or has it as another kind, the caller gets the old object, which no longer shows what
    // the picture holds.
    if (!made) return nullptr;
    if (auto now = as<RasterLayer>(d.find(made->id))) return now;
    return made;
}

// A missing layer reads as 0, fully transparent, so the checks that ask for an opaque pixel fail
// without a null test of their own.
uint32_t pixelOf(const std::shared_ptr<RasterLayer>& layer, int64_t x, int64_t y) {
    return layer && layer->pixels ? layer->pixels->get(x, y) : 0u;
}

RasterLayer* activeRaster(const Document& d) { return d.active ? as<RasterLayer>(d.active.get()) : nullptr; }

int64_t layerCount(const Document& d) { return int64_t(d.walk(true).size()); }

// The titles of the steps up to the current one, the last n of them.
std::string titles(Document& d, size_t n) {
    const History& history = d.history();
    const auto& states = history.stateList();
    // position() is the index of the current step, so one more is the end of the range, held
    // between 0 and the number of states. Steps that could still be redone are left out. With
    // Open, Square, Free Transform, Invert at position 3 and n = 2, the range is 2 to 4 and gives
    // "Free Transform, Invert".
    const size_t end = std::min(states.size(), size_t(std::max<int64_t>(0, history.position() + 1)));
    const size_t begin = end > n ? end - n : 0;
    std::string joined;
    for (size_t i = begin; i < end; ++i) joined += (joined.empty() ? "" : ", ") + states[i]->title;
    return joined;
}

// Both parts are needed: the tool can be the current one without a transform under way.
// transformLeft below asks just whether the tool was handed back, which can come a turn later than
// the end of the transform.
bool transformRunning(const PictureWindowModel& c) {
    return c.transformTool && c.tool == c.transformTool.get() && c.transformTool->active;
}

// Out of Free Transform: an applied one hands the tool back on the next turn of the loop.
bool transformLeft(const PictureWindowModel& c) { return c.tool != c.transformTool.get(); }

// Edit > Free Transform as its menu item runs it; nothing while no command answers it.
void freeTransform(const CheckWindow& w) {
    // With no command registered nothing happens here, so the callers note transformRunning()
    // afterwards and make it part of their check.
    if (Commands::registry().find(Cmd::freeTransform.action)) QtCheckDriver::run(w, Cmd::freeTransform);
}

// Drops a running transform as Esc does: the history back to the current step, the tool ended.
void cancelTransform(PictureWindowModel& c) {
    if (c.transformTool) c.transformTool->cancel();
}

// The warp grid's points in document pixels, row by row from the top left;
// none unless a warp is under way.
std::vector<ToolPoint> warpGrid(const TransformTool& tool) {
    // Mode 3 is the warp, the mode warpPoint switches to. The points are copied out, so a grid
    // read before a drag keeps its values for comparison with the one read after it.
    if (!tool.active || tool.mode != 3) return {};
    return {tool.mesh.begin(), tool.mesh.end()};
}

std::string pointText(const std::optional<ToolPoint>& p) { return p ? point(p->x, p->y) : std::string("-"); }

// The drag is sent in 24 steps, so the tools see a run of moves and not one jump from start to
// end.
void drag24(const CheckWindow& w, QPointF from, QPointF to, uint64_t flags = 0) {
    drag(w, from, to, 1, 24, flags);
}

// Each press moves a running transform 10 pixels to the right: the text check expects 20 after two
// presses, and the mask check counts on 50 after five.
void shiftRight(const CheckWindow& w, int times) {
    for (int i = 0; i < times; ++i) keyDown(w, "", 124, shift);
}

void pressReturn(const CheckWindow& w) { keyDown(w, "\r", 36); }

// One mouse event handed to the canvas, as a press, a move or a release.
void mouse(const CheckWindow& w, MouseType type, QPointF at) {
    CanvasView* canvas = QtCheckDriver::widgets(w).canvas;
    if (!canvas) return;
    // The release carries no pressure, the press and the moves full pressure. sendEvent delivers
    // the event before it returns, so a caller can put an Undo or Redo exactly between two events
    // of one drag.
    const std::unique_ptr<QMouseEvent> made = event(type, w, at, type == MouseType::up ? 0.0f : 1.0f);
    if (made) QCoreApplication::sendEvent(canvas, made.get());
}

// At most the first count bytes of the file; none when it cannot be read.
std::vector<uint8_t> fileStart(const fs::path& file, size_t count) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::vector<char> start(count);
    // A file shorter than count stops the read early, and gcount() then tells how many bytes are
    // real, so the padding zeros of the buffer are not returned.
    in.read(start.data(), std::streamsize(count));
    return std::vector<uint8_t>(start.begin(), start.begin() + std::max<std::streamsize>(0, in.gcount()));
}

// The settings that matter are all given explicitly, so the file checks that use this stroke do
// not depend on the defaults of StrokeFx.
std::shared_ptr<StrokeFx> blackStroke() {
    auto stroke = std::make_shared<StrokeFx>();
    stroke->on = true;
    stroke->color = 0xFF000000;
    stroke->opacity = 1;
    stroke->size = 2;
    stroke->position = 0;
    stroke->blend = BlendMode::normal;
    return stroke;
}

// Size and spread are 0, and the two callers choose angle and distance. mergeAndRasterize needs a
// shadow that is on, while styleTextQuit switches the whole style off around it.
std::shared_ptr<ShadowFx> blackShadow(double angle, double distance) {
    auto shadow = std::make_shared<ShadowFx>();
    shadow->on = true;
    shadow->color = 0xFF000000;
    shadow->opacity = 1;
    shadow->angle = angle;
    shadow->distance = distance;
    shadow->size = 0;
    shadow->spread = 0;
    shadow->blend = BlendMode::multiply;
    shadow->knockOut = true;
    return shadow;
}

// One raster layer of the size filled with the colour over the rectangle,
// appended and made active, on a picture that is never shown.
std::shared_ptr<Document> aside(int64_t size, const RectI& area, uint32_t colour, const std::string& name,
                                std::shared_ptr<LayerEffects> effects) {
    auto doc = std::make_shared<Document>(size, size, 72.0);
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc->newId();
    layer->name = name;
    layer->pixels->fill(area, colour);
    // The effects are shared and not cloned, so a caller that keeps its pointer still sees the
    // object the layer uses.
    layer->effects = std::move(effects);
    doc->layers.push_back(layer);
    doc->active = layer;
    return doc;
}

// Part one, steps 3 to 9: a command during Free Transform.
void commandDuringTransform(CheckDriver& driver, const CheckWindow& w, const std::shared_ptr<RasterLayer>& square) {
    // The square is red, 0xFFE01010, at x 100 to 199. Each half begins a transform, drags it, and
    // then runs a command without pressing Return, so the transform has to be applied by the
    // command's arrival. The square ends up moved and inverted, and the later parts work with it
    // in that state.
    PictureWindowModel& c = *driver.model(w);
    Document& d = c.doc();
    c.selectTool(c.moveTool.get());
    freeTransform(w);
    // Whether the transform began is noted before the drag. Without one the Move tool would take
    // the drag, and a later look at the tool could not tell the difference.
    const bool began = transformRunning(c);
    drag24(w, {150, 150}, {170, 150});
    // Nothing to wait for: the drag was handled as it was sent; this hands over what it posted.
    QCoreApplication::sendPostedEvents();
    driver.performItem(w, Cmd::runAdjustmentMenu, "invert");
    // The transform applied, the command done, and the tool handed back after it.
    wait(5, [&c, &d] { return titles(d, 2) == "Free Transform, Invert" && transformLeft(c); });
    // (185, 150) lies inside the square both before and after the move by 20. Inverting 0xFFE01010
    // gives 0xFF1FEFEF, red 31 and green 239, which is what the limits below 60 and above 200 ask
    // for.
    const uint32_t p = pixelOf(live(d, square), 185, 150);
    const std::string two = titles(d, 2);
    check(began && !transformRunning(c) && two == "Free Transform, Invert" && redOf(p) < 60 && greenOf(p) > 200,
          "a command during Free Transform first applies the transform, then does its work, which stays (" + two +
              ")");

    // This takes back the Invert alone, so the next title to undo has to be Free Transform. The
    // redo after the check puts the Invert back, and the second half starts from the complete
    // history.
    QtCheckDriver::undoStep(w);
    check(c.tool != c.transformTool.get() && d.history().undoTitle() == "Free Transform",
          "after that, Undo takes back the command and the transform is no longer stuck");
    QtCheckDriver::redoStep(w);

    freeTransform(w);
    drag24(w, {170, 150}, {160, 160});
    // Nothing to wait for: the drag was handled as it was sent; this hands over what it posted.
    QCoreApplication::sendPostedEvents();
    QtCheckDriver::run(w, Cmd::newLayer);
    // The wait asks for the titles and for the tool, because the transform's step can be recorded
    // before the Move tool is handed back.
    wait(5, [&c, &d] { return titles(d, 2) == "Free Transform, New Layer" && transformLeft(c); });
    const std::string after = titles(d, 2);
    check(c.tool != c.transformTool.get() && after == "Free Transform, New Layer",
          "Free Transform then New Layer: both recorded, and the app is out of Free Transform (" + after + ")");
}

// Part one, steps 10 and 11: typing kept through Select All.
void typingKept(CheckDriver& driver, const CheckWindow& w, const std::shared_ptr<RasterLayer>& square) {
    PictureWindowModel& c = *driver.model(w);
    Document& d = c.doc();
    // Takes back the New Layer step that commandDuringTransform ended with, so this part relies on
    // running right after it. The undo may have replaced the layers, hence live() on the next
    // line.
    QtCheckDriver::undoStep(w);
    d.active = live(d, square);
    TypeTool& type = *c.typeTool;
    c.selectTool(&type);
    // The click is at the lower left, away from the square and from other text, so it starts a new
    // text and does not pick up an existing one.
    click(w, {40, 250});
    if (type.typingBox && qobject_cast<TypingView*>(type.typingBox->view())) type.typingBox->setText(u"Audit");
    QtCheckDriver::run(w, Cmd::selectAll);
    wait(5, [&d] { return titles(d, 2) == "Text, Select All"; });
    const TextLayer* typed = nullptr;
    // The text is looked for by its words among all layers and not taken from the active one, so
    // the check holds whichever layer the command leaves active.
    for (const Document::WalkEntry& entry : d.walk(true)) {
        const auto* text = entry.layer ? as<TextLayer>(entry.layer.get()) : nullptr;
        if (text && text->text && text->text->text == "Audit") {
            typed = text;
            break;
        }
    }
    // The bounds of the drawn pixels are needed besides the words: a layer that kept its text but
    // was not rendered has an empty rectangle and fails.
    const RectI drawn = typed && typed->pixels ? typed->pixels->bounds() : RectI::empty();
    const std::string two = titles(d, 2);
    check(typed && !type.editing && drawn.w > 0 && drawn.h > 0 && two == "Text, Select All",
          "text being typed is kept when a menu command comes along (" + two + ")");
}

// Part one, steps 12 and 13: the selection's shape through Free Transform.
void selectionShape(CheckDriver& driver, const CheckWindow& w, const std::shared_ptr<RasterLayer>& square) {
    PictureWindowModel& c = *driver.model(w);
    Document& d = c.doc();
    // Select All from the part before is still in force, and would otherwise be the selection
    // until the ellipse replaces it.
    QtCheckDriver::run(w, Cmd::deselect);
    c.selectTool(c.moveTool.get());
    d.active = live(d, square);
    // The ellipse fills the box from (120, 100) to (220, 200). Moved by 20 it spans 140 to 240, so
    // (143, 103) lies in the box's corner but outside the curve, and (190, 150) is the new middle.
    // A selection turned into a plain rectangle would cover the corner fully.
    d.selection = Select::ellipse(d.width(), d.height(), 120, 100, 100, 100, true);
    c.commit("Select");
    freeTransform(w);
    // Without a transform the Move tool would do the work and prove nothing.
    const bool began = transformRunning(c);
    drag24(w, {170, 150}, {190, 150});
    pressReturn(w);
    // Return applies the transform and ends it.
    wait(5, [&c] { return transformLeft(c); });
    // A missing selection gives -1, which would satisfy corner <= 39, so the check asks for has as
    // well.
    const bool has = d.selection != nullptr;
    const int64_t corner = has ? int64_t(d.selection->at(143, 103)) : -1;
    const int64_t middle = has ? int64_t(d.selection->at(190, 150)) : -1;
    check(began && has && corner <= 39 && middle > 200,
          "Free Transform of selected pixels keeps the selection's shape (corner " + value(corner) + ", middle " +
              value(middle) + ")");
    QtCheckDriver::run(w, Cmd::deselect);
}

// Part one, steps 14 to 16: the layer's mask through Free Transform.
void maskAlong(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    Document& d = c.doc();
    const auto blue = addRaster(w, c, "Blue", d.canvas(), 0xFF3060E0, "Blue");
    QtCheckDriver::run(w, Cmd::maskRevealAll);
    // Black hides the left half, x 0 to 199, of a layer as wide as the canvas. Five Shift+Right
    // presses carry that edge to 250, so 230 has to turn black where it was white before, and 270
    // has to stay white.
    if (auto now = live(d, blue); now && now->mask) now->mask->fill({0, 0, 200, 300}, 0xFF000000);
    // With mask editing off, the transform works on the layer itself, which is the case where the
    // mask has to follow.
    d.editMask = false;
    c.commit("Mask");
    freeTransform(w);
    const bool began = transformRunning(c);
    shiftRight(w, 5);
    pressReturn(w);
    // Return applies the transform and ends it.
    wait(5, [&c] { return transformLeft(c); });
    const auto now = live(d, blue);
    const bool masked = now && now->mask;
    const uint32_t left = masked ? now->mask->get(230, 150) & 0xFF : 0;
    const uint32_t right = masked ? now->mask->get(270, 150) & 0xFF : 0;
    check(began && masked && left < 60 && right > 200, "Free Transform takes the layer's mask along (" +
                                                  value(int64_t(left)) + " / " + value(int64_t(right)) + ")");
}

// Part one, steps 17 to 19: a warp grid point dragged.
void warpPoint(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    freeTransform(w);
    // A transform that has not begun has no grid to switch.
    if (transformRunning(c)) c.transformTool->setMode(3);
    // The grid is read before and after the drag. Point 8 opens the third row of four, two thirds
    // down the left edge, and point 0 is the top left corner. When the warp did not start, both
    // lists are empty, the optionals stay unset and the check fails without an index out of range.
    const std::vector<ToolPoint> before = c.transformTool ? warpGrid(*c.transformTool) : std::vector<ToolPoint>();
    const std::optional<ToolPoint> point8 = before.size() > 8 ? std::optional(before[8]) : std::nullopt;
    const std::optional<ToolPoint> point0 = before.empty() ? std::nullopt : std::optional(before[0]);
    if (point8) drag24(w, {point8->x, point8->y}, {point8->x - 30, point8->y});
    const std::vector<ToolPoint> after = c.transformTool ? warpGrid(*c.transformTool) : std::vector<ToolPoint>();
    const std::optional<ToolPoint> moved8 = after.size() > 8 ? std::optional(after[8]) : std::nullopt;
    const std::optional<ToolPoint> moved0 = after.empty() ? std::nullopt : std::optional(after[0]);
    // The dragged point may be off by up to 0.6 pixel, but the corner is compared exactly, since a
    // drag on another point must not touch it.
    const bool dragged = point8 && moved8 && std::abs(moved8->x - (point8->x - 30)) < 0.6;
    const bool cornerKept = point0 && moved0 && *point0 == *moved0;
    check(dragged && cornerKept, "Warp: the left-edge grid point two thirds down can be dragged (" +
                                     pointText(point8) + " -> " + pointText(moved8) + ", corner " +
                                     pointText(point0) + " -> " + pointText(moved0) + ")");
    // Cancelling leaves no step behind, so the history goes on from before the warp. The wait lets
    // the tool be handed back before the next part begins its own transform.
    cancelTransform(c);
    wait(5, [&c] { return transformLeft(c); });
}

// Part one, steps 20 to 23: a text moved keeps its drawing.
void textDrawingKept(CheckDriver& driver, const CheckWindow& w, const std::shared_ptr<RasterLayer>& square) {
    PictureWindowModel& c = *driver.model(w);
    Document& d = c.doc();
    // New layers go above the active one, so the square is made active first to fix where the text
    // lands.
    d.active = live(d, square);
    auto text = std::make_shared<TextLayer>();
    text->id = d.newId();
    text->name = "Moved";
    text->text->text = "Moved";
    text->text->size = 40;
    text->text->x = 40;
    text->text->y = 30;
    // The layer gets a drawing made by hand, a magenta patch at x 60 to 79 and y 40 to 59, that no
    // rendering of the word would give. If the transform drew the text again, the patch would be
    // gone.
    text->pixels = std::make_shared<Tiles>(0u);
    Bitmap32 patch(20, 20);
    patch.fill(0xFFFF00FF);
    text->pixels->writeRect(60, 40, patch);
    d.add(text);
    d.active = text;
    d.invalidateAll();
    c.commit("Photoshop's drawing");
    if (LayersPanel* panel = QtCheckDriver::widgets(w).layersPanel) panel->reload();
    const double keptX = text->text->x;

    freeTransform(w);
    const bool began = transformRunning(c);
    // Two presses are 20 pixels, so the patch moves to x 80 to 99 and (85, 50) falls inside it,
    // while the text's own x goes from 40 to 60. Both have to move, or a later edit of the text
    // would jump back.
    shiftRight(w, 2);
    pressReturn(w);
    // Return applies the transform and ends it.
    wait(5, [&c] { return transformLeft(c); });
    std::shared_ptr<TextLayer> now = as<TextLayer>(d.find(text->id));
    if (!now) now = text;
    const uint32_t p = now->pixels ? now->pixels->get(85, 50) : 0u;
    const double x = now->text ? now->text->x : 0.0;
    check(began && p == 0xFFFF00FF && x == keptX + 20,
          "Free Transform that only moves a text keeps its drawing (" + hex(p) + ", x " + value(x) + ")");
}

// Part one, steps 24 to 29: the erasers on locked transparency.
void lockedErasers(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    Document& d = c.doc();
    const auto red = addRaster(w, c, "Red", d.canvas(), 0xFFE01010, "Red");
    // The lock is set on the layer the document holds now, and recorded, so that both erasers
    // below meet it.
    if (auto now = live(d, red)) now->lockAlpha = true;
    c.commit("Lock");
    // The background colour is changed for the checks and put back at the end. The new one,
    // 0xFF20C040, has red 32 and green 192, well apart from the layer's 0xFFE01010, so a painted
    // pixel cannot be mistaken for one left alone.
    const uint32_t keptBack = c.backColour;
    c.setBackColour(0xFF20C040);
    c.setForeColour(c.foreColour);

    c.selectTool(c.eraserTool.get());
    // A brush of full hardness, opacity and flow leaves the plain background colour at the middle
    // of the stroke, which the check reads at (150, 150).
    c.eraserTool->brush.size = 30;
    c.eraserTool->brush.hardness = 1;
    c.eraserTool->brush.opacity = 1;
    c.eraserTool->brush.flow = 1;
    drag24(w, {100, 150}, {200, 150});
    const uint32_t erased = pixelOf(live(d, red), 150, 150);
    check(alphaOf(erased) == 255 && redOf(erased) < 80 && greenOf(erased) > 180,
          "the Eraser on a layer with locked transparency paints the background colour (" + hex(erased) + ")");

    if (const ToolPtr bgEraser = c.toolByField(Tools::bgEraser)) c.selectTool(bgEraser.get());
    // The second stroke runs at y = 200, clear of the first one's 30 pixel width, so the pixel
    // read below is one the Eraser has not painted.
    drag24(w, {100, 200}, {200, 200});
    const StatusBar* bar = QtCheckDriver::widgets(w).statusBar;
    // Both are required: the status bar has to say why nothing happens, and the pixel has to stay
    // opaque.
    const bool said = bar && bar->message().contains(QStringLiteral("transparency is locked"));
    check(said && alphaOf(pixelOf(live(d, red), 150, 200)) == 255,
          "the Background Eraser on a layer with locked transparency says it cannot rub anything out there");

    c.setBackColour(keptBack);
    c.setForeColour(c.foreColour);
    // Unlocking and recording it leaves the layer as an ordinary one for what follows.
    if (auto now = live(d, red)) now->lockAlpha = false;
    c.commit("Unlock");
}

// Part one, steps 30 to 32: Alt-drag with the Move tool.
void moveCopy(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    Document& d = c.doc();
    // Counted before the original is added, so the check expects two more: the original and its
    // copy.
    const int64_t before = layerCount(d);
    const auto original = addRaster(w, c, "To copy", {20, 20, 40, 40}, 0xFF1010E0, "To copy");
    c.selectTool(c.moveTool.get());
    // The square spans x 20 to 59 and is dragged by 100, so the copy covers (140, 40) while the
    // original still has to be opaque at (40, 40). A plain move would leave that first place
    // empty.
    drag24(w, {40, 40}, {140, 40}, option);
    const RasterLayer* active = activeRaster(d);
    const LayerPtr kept = d.find(original->id);
    const auto keptRaster = as<RasterLayer>(kept);
    const bool copied = active && layerCount(d) == before + 2 && d.active != kept &&
                        alphaOf(pixelOf(keptRaster, 40, 40)) == 255 && active->pixels &&
                        alphaOf(active->pixels->get(140, 40)) == 255;
    check(copied, "Move tool Alt-drag moves a copy, leaving the original");
    const std::string undo = d.history().undoTitle();
    check(undo == "Move Copy", "the copy's move is recorded as Move Copy (" + undo + ")");
}

// Part two, steps 2 to 5: Undo and Redo in the middle of a drag or a stroke, a crop wobble.
void inTheMiddle(CheckDriver& driver, const CheckWindow& w, const std::shared_ptr<RasterLayer>& square) {
    PictureWindowModel& c = *driver.model(w);
    Document& d = c.doc();
    History& history = d.history();
    c.selectTool(c.moveTool.get());
    const int64_t kept = history.position();
    // The drag is sent event by event so that the Undo falls between two moves. The move and the
    // release after it have to do nothing, as the button is still down when the drag is stopped.
    mouse(w, MouseType::down, {150, 150});
    for (double x = 153; x <= 168; x += 3) mouse(w, MouseType::dragged, {x, 150});
    QtCheckDriver::undoStep(w);
    mouse(w, MouseType::dragged, {220, 150});
    mouse(w, MouseType::up, {220, 150});
    // The same position as before, with a step left to redo, shows that the Undo took back the
    // drag itself and not the step before it.
    check(history.position() == kept && history.canRedo() && !c.moveTool->busy(),
          "Undo in the middle of a Move drag takes it back and the drag stops (position " + value(kept) + " -> " +
              value(history.position()) + ")");

    auto shapes = [&d] {
        int64_t n = 0;
        for (const Document::WalkEntry& entry : d.walk(true))
            if (entry.layer && entry.layer->kind() == LayerKind::shape) ++n;
        return n;
    };
    c.selectTool(&c.toolField<Tool>(Tools::shape));
    const int64_t shapePosition = history.position();
    const int64_t shapeCount = shapes();
    mouse(w, MouseType::down, {30, 30});
    mouse(w, MouseType::dragged, {90, 90});
    // The Undo comes while the button is down and the shape is unfinished. The release afterwards
    // must not finish it, so the number of shapes and the position are both compared.
    QtCheckDriver::undoStep(w);
    mouse(w, MouseType::up, {90, 90});
    check(history.position() == shapePosition && shapes() == shapeCount,
          "Undo while a shape is being drawn takes back just the shape (position " + value(shapePosition) + " -> " +
              value(history.position()) + ")");

    c.selectTool(c.brushTool.get());
    d.active = d.find(square->id);
    // This Undo makes sure there is a step to redo, which couldRedo confirms; without one the Redo
    // below would have nothing to do and the check would prove nothing.
    QtCheckDriver::undoStep(w);
    const bool couldRedo = history.canRedo();
    const int64_t strokePosition = history.position();
    mouse(w, MouseType::down, {50, 50});
    QtCheckDriver::redoStep(w);
    // Judged before the release: the position has not moved and the step can still be redone, so
    // the Redo neither ran nor was lost while the stroke was under way.
    const bool waited = history.position() == strokePosition && history.canRedo();
    mouse(w, MouseType::up, {60, 60});
    check(couldRedo && waited,
          "Redo in the middle of a stroke waits, rather than recording half the stroke and losing what it would bring "
          "back");

    c.selectTool(c.cropTool.get());
    mouse(w, MouseType::down, {-15, -15});
    // Half a pixel of movement, starting outside the picture at (-15, -15), counts as a click and
    // not as a new frame.
    mouse(w, MouseType::dragged, {-14.5, -14.5});
    mouse(w, MouseType::up, {-14.5, -14.5});
    check(!c.cropTool->touched, "Crop: a tiny wobble of a click outside the frame makes no new frame");
    c.cropTool->reset();
    c.selectTool(c.moveTool.get());
}

std::optional<PathPoint> firstNode(const Document& d) {
    // The document keeps the path in saved form, so it is loaded again for each look, and the
    // point returned is what a later load would give. No path, no figure or no node gives nullopt,
    // which fails the comparisons in cropAndFlip.
    const std::shared_ptr<VectorPath> path = d.workPath() ? VectorPath::load(*d.workPath()) : nullptr;
    if (!path || path->figures.empty() || !path->figures[0] || path->figures[0]->nodes.empty() ||
        !path->figures[0]->nodes[0])
        return std::nullopt;
    return path->figures[0]->nodes[0]->p;
}

// Part two, step 6: the canvas changed and flipped with a quick mask and a work path.
void cropAndFlip(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    Document& d = c.doc();
    auto quick = std::make_shared<Tiles>(0xFF000000u);
    quick->fill({100, 100, 20, 20}, 0xFFFFFFFF);
    d.quickMask = quick;
    // Both handles on the point, not smooth.
    auto node = [](double x, double y) { return std::make_shared<PathNode>(PathPoint{x, y}); };
    VectorPath path({std::make_shared<PathFigure>(std::vector<PathNodePtr>{node(110, 110), node(130, 140)}, false)});
    d.setWorkPath(path.save());

    // The new canvas starts at (50, 50), so everything shifts by 50 to the left and up. The white
    // patch moves from 100 to 50, which makes (55, 55) white and (105, 105), inside its old place,
    // black; the node goes from (110, 110) to (60, 60).
    DocOps::setCanvas(d, {50, 50, 300, 200}, false);
    const bool maskMoved = d.quickMask && (d.quickMask->get(55, 55) & 0xFF) > 200 &&
                           (d.quickMask->get(105, 105) & 0xFF) < 50;
    const std::optional<PathPoint> cropped = firstNode(d);
    const bool pathMoved = cropped && cropped->x == 60 && cropped->y == 60;
    // The canvas is now 300 wide, so the mirrored node lies at 300 - 60 = 240, with y still 60.
    DocOps::flip(d, true);
    const std::optional<PathPoint> flipped = firstNode(d);
    const bool pathFlipped = flipped && flipped->x == 240 && flipped->y == 60;
    const std::string shown = flipped ? "Optional(" + point(flipped->x, flipped->y) + ")" : std::string("nil");
    check(maskMoved && pathMoved && pathFlipped,
          "Crop and flip take the Quick Mask and the Pen's path along (" + shown + ")");
    // Neither change was committed, so the history can put the picture back. The quick mask and
    // the work path, which were set by hand, are cleared by hand, and the window is told that the
    // size changed once more.
    d.history().revert();
    d.quickMask = nullptr;
    d.setWorkPath(std::nullopt);
    d.notifyResized();
    d.invalidateAll();
}

// Part two, steps 7 to 9: the step limit lowered under the History Brush.
void stepLimit(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    Document& d = c.doc();
    History& history = d.history();
    auto& brush = c.toolField<HistoryBrushTool>(Tools::historyBrush);
    c.selectTool(&brush);
    // The brush is given a step two before the current one, or the first when there are fewer, so
    // that it is among the older ones when the limit drops.
    brush.setStep(history, std::max<int64_t>(0, history.position() - 2));
    const DocStatePtr keptFrom = brush.from;
    const int64_t keptMax = history.maxSteps;
    history.maxSteps = 6;
    // The limit is put to work by the commits, so two are made before the states are counted; at
    // most six may be left.
    c.commit("Step A");
    c.commit("Step B");
    const int64_t steps = int64_t(history.stateList().size());
    check(steps < 7, "lowering the number of undo steps takes effect at once (" + value(steps) + " steps)");

    bool kept = brush.from == keptFrom;
    if (brush.from) {
        // Keeping the pointer is not enough: the step also has to be found in the shortened list,
        // at an index that leads to the same state.
        const int64_t at = brush.step(history);
        const auto& states = history.stateList();
        kept = kept && at >= 0 && at < int64_t(states.size()) && states[size_t(at)] == keptFrom;
    }
    check(kept, "the History Brush keeps to the step it was given as older steps go");
    // The old limit comes back before the next parts, which record many steps and undo some of
    // them.
    history.maxSteps = keptMax;
    c.selectTool(c.moveTool.get());
}

// Part two, steps 10 to 12: Merge Down and Rasterize.
void mergeAndRasterize(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    Document& d = c.doc();
    const auto lower = addRaster(w, c, "Lower", {20, 20, 60, 60}, 0xFF808080, "Lower");
    // Multiply is set on the lower layer and the upper one keeps the default, so the mode of the
    // merged layer tells which of the two it was taken from.
    if (auto now = live(d, lower)) now->blend = BlendMode::multiply;
    c.commit("Multiply");
    const auto upper = addRaster(w, c, "Upper", {40, 40, 60, 60}, 0xFF4080F0, "Upper");
    QtCheckDriver::run(w, Cmd::mergeDown);
    const std::string mode = d.active ? std::string(vintor::title(d.active->blend)) : std::string("-");
    check(d.active && d.active->blend == BlendMode::multiply && !d.find(upper->id),
          "Merge Down keeps the lower layer's blend mode (" + mode + ")");

    driver.performItem(w, Cmd::newAdjustmentLayerMenu, "brightness");
    // The adjustment layer was just added and is active, so "Over" lands directly on it. The count
    // is taken after that, and a refused merge leaves both the count and "Over" as they are.
    const auto over = addRaster(w, c, "Over", {10, 10, 20, 20}, 0xFF000000, "Over");
    const int64_t before = layerCount(d);
    QtCheckDriver::run(w, Cmd::mergeDown);
    check(layerCount(d) == before && d.find(over->id), "Merge Down onto an adjustment layer is refused");

    auto styled = std::make_shared<TextLayer>();
    styled->id = d.newId();
    styled->name = "Styled";
    styled->text->text = "Style";
    styled->text->size = 40;
    styled->text->x = 200;
    styled->text->y = 200;
    // A text layer made by hand has no pixels until it is rendered, and the document would
    // otherwise hold an empty drawing.
    Vector::render(*styled);
    auto effects = std::make_shared<LayerEffects>();
    effects->dropShadow = blackShadow(90, 10);
    styled->effects = effects;
    styled->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    d.add(styled);
    d.active = styled;
    c.commit("Styled");
    if (LayersPanel* panel = QtCheckDriver::widgets(w).layersPanel) panel->reload();
    QtCheckDriver::run(w, Cmd::rasterizeLayer);
    const Layer* active = d.active.get();
    // The layer has to become a raster while the shadow and the mask are still separate objects on
    // it. If they had been drawn into the pixels, these pointers would be null.
    check(active && active->kind() == LayerKind::raster && active->effects && active->effects->dropShadow &&
              active->mask,
          "Rasterize keeps the layer's style and mask apart, still editable");
}

// Part two, steps 13 and 14: deleting a group, and picked layers after Undo.
void groupsAndPicks(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    Document& d = c.doc();
    auto group = std::make_shared<GroupLayer>();
    group->id = d.newId();
    group->name = "Group";
    auto child = std::make_shared<RasterLayer>();
    child->id = d.newId();
    child->name = "Child";
    child->pixels->fill({0, 0, 10, 10}, 0xFF000000);
    group->children = {child};
    d.layers.push_back(group);
    // The active layer is the child, but the group is the one picked, so the delete removes the
    // active layer along with its parent. The document then has to choose another active layer,
    // and locate() confirms that it is really in the picture and not a leftover pointer.
    d.active = child;
    d.picked.insert(group->id);
    c.commit("Group");
    if (LayersPanel* panel = QtCheckDriver::widgets(w).layersPanel) panel->reload();
    QtCheckDriver::run(w, Cmd::deleteLayer);
    const std::string name = d.active ? d.active->name : std::string("-");
    check(d.active && d.locate(*d.active).index >= 0 && !d.find(child->id),
          "deleting a group that holds the active layer leaves a layer of the picture active (" + name + ")");

    QtCheckDriver::run(w, Cmd::newLayer);
    // The id is kept because the layer itself goes with the undo. Another layer is made active
    // first, so the new one is held by the set of picked layers alone.
    const int64_t fresh = d.active ? d.active->id : 0;
    if (!d.layers.empty()) d.active = d.layers.front();
    d.picked.insert(fresh);
    QtCheckDriver::undoStep(w);
    check(!d.picked.contains(fresh), "layers picked with Ctrl-click that an undo took away are no longer picked");
    // The picks are cleared so that the commands of the next parts work on the active layer.
    d.picked.clear();
}

// Part two, step 15: a piece from far out pasted.
void pasteFromFar(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    Document& d = c.doc();
    auto piece = std::make_shared<Bitmap32>(200, 150);
    piece->fill(0xFF102030);
    // The piece claims a place at (1800, 1000), far outside a canvas of 400 x 300. Pasted there it
    // would not be seen, so its bounds have to lie fully within the canvas, which a piece of 200 x
    // 150 can do.
    PictureClipboard::setHeldCopy(PictureClipboard::Picture{piece, 1800, 1000, true});
    QtCheckDriver::run(w, Cmd::paste);
    const RasterLayer* active = activeRaster(d);
    const RectI b = active && active->pixels ? active->pixels->bounds() : RectI::empty();
    check(b.w >= 1 && b.h >= 1 && b.x >= 0 && b.y >= 0 && b.x + b.w <= d.width() && b.y + b.h <= d.height(),
          "a piece copied from far out in a bigger picture is pasted onto this one (" + b.description() + ")");
    // The held copy is let go, so that a later paste does not bring this piece back.
    PictureClipboard::setHeldCopy(std::nullopt);
}

// Part two, steps 16 to 20: the files.
void fileChecks(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    auto flatEffects = std::make_shared<LayerEffects>();
    flatEffects->stroke = blackStroke();
    const std::shared_ptr<Document> flat = aside(50, {0, 0, 50, 50}, 0xFF808080, "Only", flatEffects);
    // One layer alone would count as flat; it is the stroke that makes the picture layered, and
    // saving it as a PNG would lose it as something to edit.
    check(flat->isLayered(), "a single layer with a style is not saved flat over a PNG without asking");

    const fs::path psb = out / "audit.psb";
    try {
        std::vector<std::string> warnings;
        Psd::save(c.doc(), psb, warnings);
    } catch (const std::exception&) {
        // The check judges the file.
    }
    // The file starts with "8BPS" and a version of two bytes, high byte first: 1 for PSD and 2 for
    // PSB, so the sixth byte tells the formats apart. A save that failed leaves too few bytes, and
    // the size is tested before any is read.
    const std::vector<uint8_t> bytes = fileStart(psb, 6);
    check(bytes.size() >= 6 && bytes[0] == '8' && bytes[1] == 'B' && bytes[2] == 'P' && bytes[3] == 'S' &&
              bytes[5] == 2,
          "saving as .psb writes Photoshop's big format");

    auto styleEffects = std::make_shared<LayerEffects>();
    styleEffects->stroke = blackStroke();
    styleEffects->touch();
    // The stamp is taken after touch() and before saving. A style that came back with the same
    // number could pass for one already drawn.
    const int64_t savedStamp = styleEffects->version;
    const std::shared_ptr<Document> styled = aside(60, {10, 10, 20, 20}, 0xFF000000, "", styleEffects);
    std::shared_ptr<Document> reopened;
    try {
        VintorFile::save(*styled, out / "audit-style.vinpic");
        reopened = VintorFile::load(out / "audit-style.vinpic");
    } catch (const std::exception&) {
        reopened = nullptr;
    }
    const Layer* first = reopened && !reopened->layers.empty() ? reopened->layers.front().get() : nullptr;
    check(first && first->effects && first->effects->version != savedStamp,
          "a layer style opened from a file gets a fresh stamp, so a later change always shows");

    const fs::path blocked = out / "audit-blocked.vinpic";
    std::error_code ignored;
    // A folder with something in it takes the place of the file, so the save cannot replace it and
    // has to fail. The error code keeps a folder left by an earlier run from throwing.
    fs::create_directories(blocked / "inside", ignored);
    bool failed = false;
    try {
        VintorFile::save(*styled, blocked);
    } catch (const std::exception&) {
        failed = true;
    }
    fs::path leftover = blocked;
    // += joins the text without a separator, which gives "audit-blocked.vinpic.saving", a name
    // beside the target and not inside it.
    leftover += ".saving";
    check(failed && !fs::exists(leftover, ignored), "a save that fails leaves no half-written file beside it");

    // One preset in the stored list, written as the brush settings store theirs; the list is put back after.
    UserDefaults& defaults = UserDefaults::standard();
    // The stored list belongs to the user, so it is read first and written back as soon as the
    // test list has been read, before the check. If there was none, the key is removed and not
    // left with an empty list.
    const std::optional<std::vector<uint8_t>> keptBrushes = defaults.data(BrushPresets::storeKey);
    BrushPresets::Preset saved = BrushPresets::builtIn().front();
    saved.name = "Check-up brush";
    if (const std::optional<std::string> text = BrushPresets::encode({saved}))
        defaults.setData(BrushPresets::storeKey, std::vector<uint8_t>(text->begin(), text->end()));
    const std::vector<BrushPresets::Preset> user = BrushPresets::user();
    if (keptBrushes)
        defaults.setData(BrushPresets::storeKey, *keptBrushes);
    else
        defaults.remove(BrushPresets::storeKey);
    check(user.size() == 1 && user.front().name == saved.name &&
              std::all_of(user.begin(), user.end(), [](const BrushPresets::Preset& p) { return p.mine; }),
          "saved brushes read as the user's own (a damaged list is kept aside as brushes.damaged before anything is "
          "written)");
}

// Part two, steps 21 to 23: Layer Style on a style that is off, turned text, quitting.
void styleTextQuit(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    Document& d = c.doc();
    const auto off = addRaster(w, c, "Off style", {300, 20, 40, 40}, 0xFF000000, "Off style");
    if (auto now = live(d, off)) {
        auto effects = std::make_shared<LayerEffects>();
        effects->dropShadow = blackShadow(120, 5);
        // The shadow itself is on while the style as a whole is off, so a dialog that switched the
        // style back on would be caught by the check.
        effects->enabled = false;
        now->effects = effects;
    }
    c.commit("Style off");
    QtCheckDriver::openLayerStyle(w, std::nullopt);
    wait(5, [&w] { return QtCheckDriver::styleDialog(w) != nullptr; });
    // The dialog is cancelled and then waited for until it is deleted, so that it is gone before
    // the layer is examined and before the next part runs.
    if (const QPointer<StyleDialog> dialog = QtCheckDriver::styleDialog(w)) {
        dialog->cancel();
        waitUntilDeleted(5, dialog);
    }
    const LayerPtr now = d.find(off->id);
    check(now && now->effects && !now->effects->enabled,
          "Layer Style opened and closed on a style that was switched off leaves it off");

    TextSpec turned;
    turned.text = "Turned text";
    turned.size = 40;
    turned.x = 100;
    turned.y = 100;
    turned.angle = 90;
    // The text starts at (100, 100) and is turned by 90 degrees. A point 60 along and 20 down in
    // the unturned text goes to 20 left and 60 down, which is (80, 160). (160, 115) would lie on
    // the text if it were not turned, and must miss.
    check(TypeTool::hits(turned, {80, 160}) && !TypeTool::hits(turned, {160, 115}),
          "the Type tool finds text that is turned");

    // Quit, its question about the unsaved picture answered Cancel; the run's loop must go on.
    const QPointer<PictureDocument> shown = QtCheckDriver::document(w);
    // The queued answers, the questions asked and the quit function are shared by the whole run,
    // so each is saved here and put back right after the command. The replacement refers to the
    // local loopEnded, so it must not outlive this function.
    const std::deque<int64_t> keptAnswers = UIAnswers::queued;
    const std::vector<std::string> keptAsked = UIAnswers::asked;
    const std::function<void()> keptQuit = PictureDocumentController::quitLoop;
    bool loopEnded = false;
    PictureDocumentController::quitLoop = [&loopEnded] { loopEnded = true; };
    // Cancel, the question's third answer.
    UIAnswers::queued = {2};
    UIAnswers::asked.clear();
    driver.perform(w, Cmd::terminate);
    const std::vector<std::string> asked = UIAnswers::asked;
    PictureDocumentController::quitLoop = keptQuit;
    UIAnswers::queued = keptAnswers;
    UIAnswers::asked = keptAsked;
    // Exactly one question, naming this picture, is expected: Cancel has to stop the quit there,
    // without going on to ask about other pictures.
    const bool askedAboutIt = shown && asked.size() == 1 && asked.front().find(shown->title()) != std::string::npos;
    const auto& documents = PictureDocumentController::shared().documents();
    const bool anyEdited =
        std::any_of(documents.begin(), documents.end(), [](const PictureDocument* p) { return p && p->edited(); });
    // Besides the loop still running, the controller must no longer think it is quitting, and the
    // picture must still count as unsaved; a cancelled quit has to leave both as before.
    check(!loopEnded && askedAboutIt && !PictureDocumentController::shared().quitting() && anyEdited && shown &&
              shown->edited(),
          "quitting with unsaved changes is held up so they can be saved (this computer asks for each document)");
}

// Whether the duplicate shows the window's picture, as a picture not yet saved.
bool matches(const PictureDocument& copy, const Document& original) {
    // A copy without a window, or one that counts as saved, fails before anything is compared. The
    // number of layers is compared first and then the flattened pixels, so a copy flattened to one
    // layer is told from a true one even if it looks the same.
    PictureWindowModel* model = copy.windowModel();
    if (!model || !copy.edited()) return false;
    const Document& dup = model->doc();
    if (dup.walk(true).size() != original.walk(true).size()) return false;
    const auto a = Compositor::render(dup.layers, dup.canvas());
    const auto b = Compositor::render(original.layers, original.canvas());
    return a && b && flatEqual(*a, *b);
}

void selectRect(PictureWindowModel& c, const RectI& r) {
    c.setSelection(Select::rect(c.doc().width(), c.doc().height(), r), "Select");
}

// Part three, steps 2 to 5: Layer via Copy and Cut, Reselect, Merge Visible.
void copyCutMerge(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    Document& d = c.doc();
    const auto spot = addRaster(w, c, "Spot", {50, 50, 100, 100}, 0xFF2050D0, "Spot");
    // The selection takes a corner of 40 x 40 out of the 100 x 100 square. The new layer has to
    // have exactly those bounds, and the square has to stay opaque at (60, 60), inside the corner,
    // as this is a copy and not a cut.
    selectRect(c, {50, 50, 40, 40});
    QtCheckDriver::run(w, Cmd::layerViaCopy);
    const RasterLayer* copied = activeRaster(d);
    const auto spotNow = as<RasterLayer>(d.find(spot->id));
    check(copied && copied->id != spot->id && copied->pixels->bounds() == RectI{50, 50, 40, 40} && !d.selection &&
              spotNow && alphaOf(spotNow->pixels->get(60, 60)) == 255,
          "Ctrl+J with a selection puts just the selected part on a new layer (Layer via Copy)");

    // Layer via Copy made the new layer active, so the square is made active again for the cut.
    // The second selection lies elsewhere in it, and (110, 110) should become transparent.
    d.active = d.find(spot->id);
    selectRect(c, {100, 100, 20, 20});
    QtCheckDriver::run(w, Cmd::layerViaCut);
    const auto cutFrom = as<RasterLayer>(d.find(spot->id));
    const bool hole = !(cutFrom && alphaOf(cutFrom->pixels->get(110, 110)) > 0);
    check(hole && d.history().undoTitle() == "Layer via Cut",
          "Ctrl+Shift+J moves the selected part to a new layer (Layer via Cut)");

    // The selection is set and dropped in direct succession, so the one Reselect brings back can
    // be recognised by its bounds.
    selectRect(c, {10, 10, 30, 30});
    c.setSelection(nullptr, "Deselect");
    QtCheckDriver::run(w, Cmd::reselect);
    check(d.selection && d.selection->bounds() == RectI{10, 10, 30, 30},
          "Select > Reselect (Ctrl+Shift+D) brings back the selection Deselect took away");
    // Dropped again, so that the merge below runs without a selection.
    c.setSelection(nullptr, "Deselect");

    // The hidden layer is black and covers the canvas, so merging it in by mistake would turn the
    // whole picture black. Of five layers, two should be left: the merged one and this one.
    const auto hidden = addRaster(w, c, "Hidden", d.canvas(), 0xFF000000, "Hide", false);
    const auto before = Compositor::render(d.layers, d.canvas());
    QtCheckDriver::run(w, Cmd::mergeVisible);
    const auto after = Compositor::render(d.layers, d.canvas());
    const int64_t top = int64_t(d.layers.size());
    check(top == 2 && d.find(hidden->id) && before && after && flatEqual(*before, *after),
          "Layer > Merge Visible makes what shows one layer, keeping hidden ones and the look (" + value(top) +
              " layers)");
}

// Part three, steps 6 to 8: Duplicate, Revert's key and a refused Save As.
void duplicateRevertSave(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    PictureDocument* const shown = QtCheckDriver::document(w);
    Document& d = c.doc();
    PictureDocumentController& documents = PictureDocumentController::shared();
    // The number of open pictures is taken first, because the duplicate is recognised as the one
    // added at the end of the list.
    const size_t count = documents.documents().size();
    QtCheckDriver::run(w, Cmd::duplicateImage);
    wait(5, [&documents, count] { return documents.documents().size() > count; });
    if (documents.documents().size() > count)
        waitUntilDrawn(5, QtCheckDriver::widgets(QtCheckDriver::windowOf(documents.documents().back())).window);
    PictureDocument* copy = documents.documents().empty() ? nullptr : documents.documents().back();
    const size_t countNow = documents.documents().size();
    const std::string name = copy && !copy->title().empty() ? copy->title() : std::string("-");
    const bool endsWithCopy = name.size() >= 4 && name.compare(name.size() - 4, 4, "copy") == 0;
    check(copy && countNow == count + 1 && copy != shown && matches(*copy, d) && endsWithCopy,
          "Image > Duplicate opens a copy of the whole picture in a window of its own, not yet saved (" + name + ")");
    // The duplicate is closed only if it really is another picture, so a failed command does not
    // close the window the later steps need. Marking it unchanged first keeps the close from
    // asking about saving.
    if (copy && copy != shown) {
        const QPointer<PictureDocument> closing = copy;
        copy->updateChangeCount(false);
        copy->close();
        flushDeletions();
        waitUntilDeleted(5, closing);
    }

    QAction* revert = menuItem(QtCheckDriver::widgets(w).window, {"File", "Revert to Saved"});
    check(revert && keyTextOf(revert) == "F12",
          "File > Revert to Saved is on F12, as " + VintorFile::appName + "'s File > Revert");

    // The window's picture is 300 wide and the second one 50. After the refused save the file is
    // read again, and a width of 300 shows that the first picture was not overwritten.
    const fs::path file = out / "audit-open-elsewhere.vinpic";
    if (shown) saveAs(*shown, file, VintorFile::vinpicType);
    auto second = std::make_unique<PictureDocument>(whiteStart(50, 50));
    // The raw pointer is taken before the list takes over ownership, since second is empty after
    // the move.
    PictureDocument* other = second.get();
    documents.addDocument(std::move(second));
    const bool secondSaved = saveAs(*other, file, VintorFile::vinpicType);
    int64_t width = -1;
    try {
        if (const auto read = VintorFile::load(file)) width = read->width();
    } catch (const std::exception&) {
        width = -1;
    }
    const std::string first =
        shown && shown->fileURL ? shown->fileURL->filename().string() : "-";
    check(!secondSaved && width == 300, "Save As over a picture open in another window is refused (refused " +
                                            value(!secondSaved) + ", first at " + first + ", file width " +
                                            value(width) + ")");
    // Marked unchanged, the second picture closes without a question, and the deletion is carried
    // out before the next part looks at the window.
    other->updateChangeCount(false);
    other->close();
    flushDeletions();
}

// Part three, steps 9 to 11: Delete during Free Transform, the History panel.
void deleteAndHistory(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    Document& d = c.doc();
    addRaster(w, c, "Sq", {10, 10, 50, 50}, 0xFF008000, "Sq");
    freeTransform(w);
    // The key is sent while the transform is under way. The transform has to stay active and the
    // square opaque at (30, 30), which lies in its middle.
    keyDown(w, "\x7F", 51);
    // Nothing to wait for: this proves Delete clears nothing, not even a turn later.
    spin(0.1);
    const RasterLayer* active = activeRaster(d);
    check(c.transformTool && c.transformTool->active && active && alphaOf(active->pixels->get(30, 30)) == 255,
          "Delete does nothing during Free Transform");
    cancelTransform(c);
    wait(5, [&c] { return transformLeft(c); });

    const History& history = d.history();
    // The title is read from the list before the jump, so the check compares the step arrived at
    // with what stood there, whatever earlier parts recorded.
    const std::string second = history.stateList().size() > 1 ? history.stateList()[1]->title : std::string();
    QtCheckDriver::goToHistory(w, 1);
    check(history.position() == 1 && history.current() && history.current()->title == second,
          "the History panel goes to the step clicked");
}

} // namespace checkUpParts

// Runs part one and then calls part two, which calls part three, so one section heading covers
// them all, and a window that does not open ends the chain there. The order matters: typingKept
// begins by undoing the step that commandDuringTransform left, and the later parts use the moved
// square. Each window is closed before the next part opens its own.
void checkUp113(CheckDriver& driver) {
    using namespace checkUpParts;
    section("The release check-up (" + VintorFile::appName + " 1.10)");
    CheckWindow handle;
    PictureWindowModel* c = openUp(driver, handle, whiteStart(400, 300));
    if (!c) return;
    const auto square = addRaster(handle, *c, "Square", {100, 100, 100, 100}, 0xFFE01010, "Square");
    commandDuringTransform(driver, handle, square);
    typingKept(driver, handle, square);
    selectionShape(driver, handle, square);
    maskAlong(driver, handle);
    warpPoint(driver, handle);
    textDrawingKept(driver, handle, square);
    lockedErasers(driver, handle);
    moveCopy(driver, handle);
    driver.close(handle);
    checkUp113b(driver);
}

// Starts from a fresh picture with the same square, so nothing from part one's history comes into
// the undo checks. inTheMiddle goes first, while the history is short and its positions are easy
// to follow.
void checkUp113b(CheckDriver& driver) {
    using namespace checkUpParts;
    CheckWindow handle;
    PictureWindowModel* c = openUp(driver, handle, whiteStart(400, 300));
    if (!c) return;
    const auto square = addRaster(handle, *c, "Square", {100, 100, 100, 100}, 0xFFE01010, "Square");
    inTheMiddle(driver, handle, square);
    cropAndFlip(driver, handle);
    stepLimit(driver, handle);
    mergeAndRasterize(driver, handle);
    groupsAndPicks(driver, handle);
    pasteFromFar(driver, handle);
    fileChecks(driver, handle);
    styleTextQuit(driver, handle);
    driver.close(handle);
    checkUp113c(driver);
}

// The picture is 300 x 200 and has just its background at the start, and the merge check counts on
// that when it expects two layers at the end. The 300 is also the width that the refused Save As
// is tested by.
void checkUp113c(CheckDriver& driver) {
    using namespace checkUpParts;
    CheckWindow handle;
    PictureWindowModel* c = openUp(driver, handle, whiteStart(300, 200));
    if (!c) return;
    copyCutMerge(driver, handle);
    duplicateRevertSave(driver, handle);
    deleteAndHistory(driver, handle);
    driver.close(handle);
}

} // namespace vintor::SelfTest
