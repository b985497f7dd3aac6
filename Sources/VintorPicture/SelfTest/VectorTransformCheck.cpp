// The vector and transform work of a picture window: a text typed, edited,
// cancelled and resized; a rectangle drawn and made a star; a closed Pen path
// made a selection, filled, stroked and made a shape; Free Transform by its
// handles and keys, its modes and the one-shot transforms, Transform
// Selection; the Layer Style dialog's Stroke, OK, Cancel and Clear; and all of
// it kept in a native file.

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Paths.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Vector/Text.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Dialogs/StyleDialog.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/StyleSession.hpp"
#include "VintorPicture/Shared/Tools/PenTool.hpp"
#include "VintorPicture/Shared/Tools/ShapeTool.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Tools/TypingBox.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QPointer>
#include <QString>

#include <cstdlib>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace vintor::SelfTest {

namespace {

// The step the Type tool records for a new text.
constexpr const char* vtNewTextStep = "Text";
// vtDrag passes this to drag, so the drags in this area are all made in the same number of steps.
constexpr int64_t vtSteps = 24;

// The shift binds tighter than the comparison, so this tests the alpha byte. A partly transparent
// pixel is neither opaque nor clear.
bool vtOpaque(uint32_t pixel) { return pixel >> 24 == 255; }
bool vtClear(uint32_t pixel) { return pixel >> 24 == 0; }
// The limit itself is included: with target 50 and by 1, the values 49, 50 and 51 pass and 52 does
// not.
bool vtNear(int64_t value, int64_t target, int64_t by) { return std::abs(value - target) <= by; }

// A layer's own pixel; 0 for none or a layer without pixels of its own.
uint32_t vtPixel(const LayerPtr& layer, int64_t x, int64_t y) {
    // Text and shape layers are read through here as well, in picture coordinates. A missing layer
    // gives 0, which vtClear accepts, so a check for a clear pixel is paired with one that needs
    // the layer to exist.
    const auto* raster = as<RasterLayer>(layer.get());
    return raster && raster->pixels ? raster->pixels->get(x, y) : 0;
}

RectI vtBounds(const LayerPtr& layer) {
    const auto* raster = as<RasterLayer>(layer.get());
    return raster && raster->pixels ? raster->pixels->bounds() : RectI::empty();
}

// The whole picture is flattened for a single pixel, so the value includes layer styles, which the
// layer's own pixels read by vtPixel may not show.
uint32_t vtFlatPixel(const Document& d, int64_t x, int64_t y) {
    const auto flat = d.flatten();
    return flat && x >= 0 && y >= 0 && x < flat->w && y < flat->h ? (*flat)(x, y) : 0;
}

void vtDrag(const CheckWindow& w, QPointF from, QPointF to) { drag(w, from, to, 1, vtSteps); }
void vtEscape(const CheckWindow& w) { keyDown(w, "\x1b", 53); }
void vtReturn(const CheckWindow& w) { keyDown(w, "\r", 36); }

// The box holds UTF-16 and the checks compare UTF-8, hence the conversion. No open box gives an
// empty string, which cannot pass for the expected text.
std::string vtTyped(const TypeTool& tool) {
    return tool.typingBox ? QString::fromStdU16String(tool.typingBox->text()).toStdString() : std::string();
}

// The centre of the text's box, where a click edits it.
QPointF vtTextCentre(const TextLayer& text) {
    const RectD box = Vector::textBox(*text.text);
    return {box.x + box.w / 2, box.y + box.h / 2};
}

// This leaves one text layer reading "Hello again" at its first size, which vtSaved later looks
// for in the reopened file. The steps recorded on the way are the new text and one edit; the
// cancelled edit adds none and the size change is undone.
void vtType(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    Document& d = c.doc();
    TypeTool& type = *c.typeTool;
    c.selectTool(&type);
    click(w, {60, 120});
    check(type.typingBox && type.editing && as<TextLayer>(d.active),
          "a click with the Type tool starts a new text with a typing box");

    if (type.typingBox) type.typingBox->setText(u"Hello");
    type.dress();
    // The window must have drawn the typing box before it is pictured.
    waitUntilDrawn(5, QtCheckDriver::widgets(w).window);
    shot(QtCheckDriver::widgets(w).window, "09 typing");
    type.commit();

    // The layer is taken from the document again after the commit, so the checks read what the
    // document holds then.
    std::shared_ptr<TextLayer> text = as<TextLayer>(d.active);
    if (!text) {
        check(false, "done typing: a text layer called Hello, one step");
        check(false, "the text is drawn");
        return;
    }
    check(text->text->text == "Hello" && text->name == "Hello" && d.history().undoTitle() == vtNewTextStep,
          "done typing: a text layer called Hello, one step");
    check(!vtBounds(text).isEmpty(), "the text is drawn");

    click(w, vtTextCentre(*text));
    // The edited layer must be the very same object, which tells editing the existing text from
    // starting a second one on top of it.
    check(type.editing == text && type.typingBox && vtTyped(type) == "Hello", "a click on the text edits it");

    if (type.typingBox) type.typingBox->setText(u"Hello again");
    type.commit();
    text = as<TextLayer>(d.active);
    if (!text) {
        check(false, "the edit is one step");
    } else {
        check(text->text->text == "Hello again" && d.history().undoTitle() == "Edit Type", "the edit is one step");

        click(w, vtTextCentre(*text));
        if (type.typingBox) type.typingBox->setText(u"gone");
        vtEscape(w);
        // Where the key did not end the editing, cancel does, so the steps below start without an
        // open typing box.
        if (type.editing) type.cancel();
        const std::shared_ptr<TextLayer> after = as<TextLayer>(d.active);
        // The undo title is still that of the edit before, so the abandoned text has left no step
        // in the history.
        check(after && !type.editing && after->text->text == "Hello again" && !vtBounds(after).isEmpty() &&
                  d.history().undoTitle() == "Edit Type",
              "Esc while typing puts the text back as it was");
    }

    type.change("Font Size", [](TextSpec& spec) { spec.size = 40; });
    // A commit that is still waiting is recorded now, so that the undo title read below belongs to
    // this change.
    c.flushCommit();
    const std::shared_ptr<TextLayer> sized = as<TextLayer>(d.active);
    check(sized && sized->text->size == 40 && d.history().undoTitle() == "Font Size",
          "the options bar changes the active text layer, as one step");
    // The size goes back, and the text keeps its earlier look for the areas that follow.
    d.history().undo();
}

void vtShape(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    section("Shape (1.05)");
    Document& d = c.doc();
    auto& shapeTool = c.toolField<ShapeTool>(Tools::shape);
    c.selectTool(&shapeTool);
    // The kind is set on the tool's own style before the drag and so applies to the next shape.
    // The later call to change() works on the active layer and makes a step.
    shapeTool.style.kind = ShapeKind::rectangle;
    vtDrag(w, {300, 60}, {400, 160});
    const std::shared_ptr<ShapeLayer> shape = as<ShapeLayer>(d.active);
    check(shape && d.history().undoTitle() == "Rectangle", "a drag draws a rectangle shape layer, one step");
    // The casts drop the fraction, so 100.4 passes as 100 and 99.9 does not. The two probes are
    // the centre of the box and a point 20 px beyond its right edge at 400.
    check(shape && int64_t(shape->shape->w) == 100 && int64_t(shape->shape->h) == 100 &&
              vtOpaque(vtPixel(shape, 350, 110)) && vtClear(vtPixel(shape, 420, 110)),
          "the rectangle fills the dragged box (" +
              (shape ? value(shape->shape->w) + " x " + value(shape->shape->h) : std::string("none")) + ")");

    shapeTool.change("Shape Kind", [](ShapeSpec& spec) { spec.kind = ShapeKind::star; });
    c.flushCommit();
    const std::shared_ptr<ShapeLayer> star = as<ShapeLayer>(d.active);
    // The point (302, 62) is just inside the corner that the rectangle filled. A star does not
    // reach into that corner, so a clear pixel there shows the layer was drawn again.
    check(star && star->shape->kind == ShapeKind::star && d.history().undoTitle() == "Shape Kind" &&
              vtClear(vtPixel(star, 302, 62)),
          "the options bar turns it into a star, as one step");

    // The point lies away from the star, and the title from the step before must remain, which
    // shows that a press without movement records nothing.
    click(w, {500, 300});
    check(d.history().undoTitle() == "Shape Kind", "a click without a drag makes no shape");
    shot(QtCheckDriver::widgets(w).window, "10 shape");
}

void vtPen(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    section("Pen (1.05)");
    Document& d = c.doc();
    auto& pen = c.toolField<PenTool>(Tools::pen);
    c.selectTool(&pen);
    // The four clicks are the corners of a square from (50, 250) to (150, 350). The probes for the
    // selection, fill and stroke below are all placed by these numbers.
    for (const QPointF p : {QPointF{50, 250}, QPointF{150, 250}, QPointF{150, 350}, QPointF{50, 350}}) click(w, p);
    check(d.workPath() && d.history().undoTitle() == "Add Point", "clicks with the Pen add points to the work path");

    click(w, {50, 250});
    // The list of figures is tested for being empty before its first one is read.
    check(d.history().undoTitle() == "Close Path" && !pen.path.figures.empty() && pen.path.figures.front()->closed,
          "a click on the first point closes the path");
    shot(QtCheckDriver::widgets(w).window, "11 pen path");

    pen.makeSelection();
    const RectI selected = d.selection ? d.selection->bounds() : RectI::empty();
    // The edges may be off by a pixel, which can widen the box by up to two, hence the larger
    // tolerance for width and height.
    check(d.history().undoTitle() == "Make Selection" && vtNear(selected.x, 50, 1) && vtNear(selected.w, 100, 2) &&
              vtNear(selected.h, 100, 2),
          "Make Selection selects inside the path (" + selected.description() + ")");

    // The selection just made has the same outline as the path. It is removed so that the path
    // alone limits the fill, and the new layer gives the clear pixels that the probes outside
    // depend on.
    QtCheckDriver::run(w, Cmd::deselect);
    QtCheckDriver::run(w, Cmd::newLayer);
    pen.fillPath();
    check(d.history().undoTitle() == "Fill Path" && vtPixel(d.active, 100, 300) == c.foreColour &&
              vtClear(vtPixel(d.active, 200, 300)),
          "Fill Path fills inside it");

    pen.strokePath();
    // The point (153, 300) lies 3 px outside the right edge at 150, where the fill did not reach,
    // so colour there comes from the stroke. The point (150, 220) is 30 px above the top edge and
    // must stay clear.
    check(d.history().undoTitle() == "Stroke Path" && !vtClear(vtPixel(d.active, 153, 300)) &&
              vtClear(vtPixel(d.active, 150, 220)),
          "Stroke Path draws along it");

    pen.makeShape();
    const std::shared_ptr<ShapeLayer> shape = as<ShapeLayer>(d.active);
    // Making the shape uses up the work path, so besides the new layer the check asks that no path
    // is left.
    check(d.history().undoTitle() == "Shape from Path" && shape && shape->shape->kind == ShapeKind::path &&
              !d.workPath(),
          "the path becomes a shape layer");
    check(vtOpaque(vtPixel(d.active, 100, 300)), "the path shape is drawn");
}

// False when there is no layer for the box, which ends the area.
bool vtTransform(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    section("Free Transform (1.05)");
    Document& d = c.doc();
    QtCheckDriver::run(w, Cmd::newLayer);
    auto* box = as<RasterLayer>(d.active.get());
    if (!box) {
        check(false, "a new layer");
        return false;
    }
    // The left half is red and the right half blue, so a flip or a turn shows as the colours
    // changing places even where the outline stays the same.
    box->pixels->fill(RectI{100, 100, 50, 100}, 0xFFFF0000u);
    box->pixels->fill(RectI{150, 100, 50, 100}, 0xFF0000FFu);
    // The pixels were written directly, so the redraw is asked for here, and the commit gives the
    // history a state with the box in it for later undos to return to.
    d.invalidateAll();
    c.commit("Test box");

    TransformTool& transform = *c.transformTool;
    const auto freeTransform = [&] { QtCheckDriver::run(w, Cmd::freeTransform); };
    const auto moving = [&] { return c.moveTool && c.tool == c.moveTool.get(); };
    const auto undoTitle = [&] { return d.history().undoTitle(); };
    // The active layer is looked up at each call, so the reading follows the document through undo
    // and transforms.
    const auto pixel = [&](int64_t x, int64_t y) { return vtPixel(d.active, x, y); };
    constexpr uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;

    // The Move tool is chosen first because moving() later asks whether the tool from before the
    // transform has come back.
    c.selectTool(c.moveTool.get());
    freeTransform();
    check(c.tool == &transform && transform.active, "Ctrl+T starts Free Transform on the layer");
    waitUntilDrawn(5, QtCheckDriver::widgets(w).window);
    shot(QtCheckDriver::widgets(w).window, "12 free transform");

    // The drag starts inside the box and goes 20 px right, so the box covers columns 120 to 219
    // afterwards. Column 110 becomes clear, 125 is red and 215 is blue.
    vtDrag(w, {150, 150}, {170, 150});
    vtReturn(w);
    // Return applies the transform; the tool is handed back on the next turn.
    wait(5, [&c, &transform] { return c.tool != &transform; });
    check(undoTitle() == "Free Transform" && vtClear(pixel(110, 150)) && pixel(125, 150) == red &&
              pixel(215, 150) == blue,
          "dragging inside moves it, and Return applies it as one step");
    check(moving(), "after applying, the tool from before comes back");

    freeTransform();
    // The bottom right corner is at (220, 200) after the move. Dragging it by 50 px both ways
    // takes the box from 100 x 100 to 150 x 150.
    vtDrag(w, {220, 200}, {270, 250});
    transform.apply();
    const RectI scaled = vtBounds(d.active);
    check(vtNear(scaled.w, 150, 2) && vtNear(scaled.h, 150, 2),
          "dragging a corner scales it, keeping its shape (" + scaled.description() + ")");
    // The scaling is undone, because the following checks expect the box at (120, 100) with sides
    // of 100.
    d.history().undo();

    freeTransform();
    vtEscape(w);
    const RectI kept = vtBounds(d.active);
    // The bounds must match exactly here, without the tolerance used after scaling, since a
    // cancelled transform leaves the pixels alone. The title is that of the move applied earlier.
    check(moving() && kept == RectI{120, 100, 100, 100} && undoTitle() == "Free Transform",
          "Esc cancels (" + kept.description() + ")");

    QtCheckDriver::run(w, Cmd::transformFlipH);
    check(undoTitle() == "Free Transform" && pixel(125, 150) == blue && pixel(215, 150) == red,
          "Edit > Transform > Flip Horizontal");
    QtCheckDriver::run(w, Cmd::transformRotate180);
    const RectI turned = vtBounds(d.active);
    // The box was flipped just before, so half a turn brings red back to the left side.
    check(pixel(125, 150) == red && vtNear(turned.x, 120, 1) && vtNear(turned.w, 100, 2),
          "Edit > Transform > Rotate 180° (" + turned.description() + ")");
    QtCheckDriver::run(w, Cmd::transformRotateCW);
    // A quarter turn clockwise carries the left side to the top. Around the centre (170, 150), red
    // is then found at y 110 and blue at y 190.
    check(pixel(170, 110) == red && pixel(170, 190) == blue, "Edit > Transform > Rotate 90° Clockwise");

    const std::pair<const char*, int64_t> modes[] = {{"Distort", 1}, {"Perspective", 2}, {"Warp", 3}};
    for (const auto& [name, mode] : modes) {
        // The undo title already reads "Free Transform" before each pass, so the title alone would
        // prove nothing; the position in the history must go up by exactly one.
        const int64_t position = d.history().position();
        freeTransform();
        transform.setMode(mode);
        // The handle is read after the mode is set, from the mesh for Warp and from the quad for
        // the other two, so the drag starts where the handle is at that moment.
        const ToolPoint handle = mode == 3 ? transform.mesh[5] : transform.quad[2];
        vtDrag(w, {handle.x, handle.y}, {handle.x + 30, handle.y + 20});
        waitUntilDrawn(5, QtCheckDriver::widgets(w).window);
        if (mode == 3) shot(QtCheckDriver::widgets(w).window, "13 warp");
        vtReturn(w);
        check(d.history().position() == position + 1 && undoTitle() == "Free Transform" && moving(),
              std::string(name) + " bends it and applies as one step");
        // The bend is taken back so that the next mode starts from the same unbent box.
        d.history().undo();
    }

    c.setSelection(Select::rect(d.width(), d.height(), RectI{10, 10, 40, 30}), "Test");
    QtCheckDriver::run(w, Cmd::transformSelection);
    // Two key presses with Shift must carry the selection from x 10 to x 30, which is 10 px for
    // each, while its width stays at 40.
    keyDown(w, "", 124, KeyCombo::shiftFlag);
    keyDown(w, "", 124, KeyCombo::shiftFlag);
    vtReturn(w);
    const RectI moved = d.selection ? d.selection->bounds() : RectI::empty();
    check(undoTitle() == "Transform Selection" && vtNear(moved.x, 30, 1) && vtNear(moved.w, 40, 2),
          "Transform Selection moves only the selection (" + moved.description() + ")");
    QtCheckDriver::run(w, Cmd::deselect);
    return true;
}

// The on-state of an effect record; none for no style or no record.
template <class Fx> std::optional<bool> vtOn(const LayerEffectsPtr& fx, std::shared_ptr<Fx> LayerEffects::*record) {
    // A missing record and one that is switched off give different answers. Compared with true, an
    // empty optional is simply not equal, so "== true" needs a record that is on, and "!= true"
    // accepts both no record and one that is off.
    if (!fx || !((*fx).*record)) return std::nullopt;
    return ((*fx).*record)->on;
}

// False when the dialog did not open, which ends the area.
bool vtStyle(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    section("Layer Style (1.05)");
    Document& d = c.doc();
    QtCheckDriver::openLayerStyle(w, std::nullopt);
    // A QPointer becomes null when the dialog is deleted, so the tests further down notice a
    // dialog that has gone in the meantime.
    QPointer<StyleDialog> dialog = QtCheckDriver::styleDialog(w);
    if (!dialog) {
        check(false, "Layer Style opens");
        return false;
    }
    // The box layer begins at column 120, so column 118 is 2 px outside it, where a stroke around
    // the layer shows. Row 190 is still within its height.
    const uint32_t before = vtFlatPixel(d, 118, 190);
    std::vector<std::string> there;
    for (const LayerPtr& layer : d.layers) there.push_back(layer->name + " " + hex(vtPixel(layer, 118, 190)));
    note("beside the layer before the style: " + hex(before) + "; layers there: " + list(there));
    const LayerEffectsPtr opened = dialog->session ? dialog->session->fx : nullptr;
    check(!opened || !opened->any(), "opening Layer Style switches nothing on");

    dialog->set(6, true);
    dialog->showPage(6, true);
    // The live stroke reaches the picture, and the dialog draws its page.
    wait(5, [&d, before] { return vtFlatPixel(d, 118, 190) != before; });
    waitUntilDrawn(5, dialog);
    if (dialog) shot(dialog, "14 layer style");
    const uint32_t stroked = vtFlatPixel(d, 118, 190);
    // Red and green must be dark, below 40 of 255, besides the pixel having changed at all.
    check(stroked != before && ((stroked >> 16) & 0xFF) < 40 && ((stroked >> 8) & 0xFF) < 40,
          "the stroke shows while the dialog is open (" + hex(stroked) + ")");

    if (dialog) dialog->ok();
    check(d.history().undoTitle() == "Layer Style" && as<RasterLayer>(d.active) &&
              vtOn(d.active->effects, &LayerEffects::stroke) == true,
          "OK keeps the style, as one step");

    // The first dialog has to be gone before the second is opened, so that the lookup below finds
    // the new one.
    waitUntilDeleted(5, dialog);
    QtCheckDriver::openLayerStyle(w, std::nullopt);
    dialog = QtCheckDriver::styleDialog(w);
    const StyleSession* session = dialog ? dialog->session.get() : nullptr;
    note("second dialog: " + value(bool(dialog)) + ", same layer: " + value(session && session->layer == d.active) +
         ", before stroke: " + optional(session ? vtOn(session->before, &LayerEffects::stroke) : std::nullopt) +
         ", same fx: " + value(session && d.active && session->fx == d.active->effects));
    if (dialog) {
        // The earlier style is copied out of the session before cancel, because the session
        // belongs to the dialog and may not be read after it closes.
        const LayerEffectsPtr kept = session ? session->before : nullptr;
        dialog->set(0, true);
        dialog->cancel();
        note("after cancel: same fx object as before: " + value(d.active && d.active->effects == kept));
    }
    const LayerEffectsPtr fx = d.active ? d.active->effects : nullptr;
    const std::optional<bool> shadow = vtOn(fx, &LayerEffects::dropShadow);
    const std::optional<bool> stroke = vtOn(fx, &LayerEffects::stroke);
    const std::string undo = d.history().undoTitle();
    // The title is still that of the OK before, so Cancel has added no step. The shadow switched
    // on in the dialog must not be on, while the stroke kept earlier must be.
    check(undo == "Layer Style" && as<RasterLayer>(d.active) && shadow != true && stroke == true,
          "Cancel puts the style back (" + undo + ", shadow " + optional(shadow) + ", stroke " + optional(stroke) +
              ")");

    QtCheckDriver::clearLayerStyle(w);
    // Clearing leaves no effects object at all, not one with its records switched off.
    check(d.history().undoTitle() == "Clear Layer Style" && d.active && !d.active->effects, "Clear Layer Style");
    return true;
}

void vtSaved(Document& d) {
    // The last step was clearing the style. Undoing it brings the stroke back, so that the saved
    // file has a style to keep.
    d.history().undo();
    try {
        const std::filesystem::path file = out / "vector and styles.vinpic";
        VintorFile::save(d, file);
        const std::shared_ptr<Document> back = VintorFile::load(file);
        bool text = false, shape = false;
        for (const LayerPtr& layer : back->layers) {
            text = text || as<TextLayer>(layer.get());
            shape = shape || as<ShapeLayer>(layer.get());
        }
        const auto a = back->flatten(), b = d.flatten();
        // Both flattened pictures are tested for null before they are compared. Equal pixels alone
        // could also come from flattened layers, so the text and the shape must still be there as
        // their own kinds.
        check(a && b && flatEqual(*a, *b) && text && shape,
              "text, shapes and styles are saved and reopened identically");
    } catch (const std::exception& e) {
        check(false, std::string("save and reopen: ") + e.what());
    }
}

} // namespace

void vectorAndTransform(CheckDriver& driver) {
    section("Type (1.05)");
    QPointer<PictureDocument> document = PictureDocumentController::shared().showNew(SharedChecks::whitePicture(600, 400));
    waitUntilDrawn(5, QtCheckDriver::widgets(QtCheckDriver::windowOf(document)).window);
    const CheckWindow window = QtCheckDriver::windowOf(document);
    PictureWindowModel* c = driver.model(window);
    if (!c) {
        check(false, "a window opens");
        return;
    }
    vtType(driver, window);
    vtShape(driver, window);
    vtPen(driver, window);
    // The order is fixed, as all parts work on one picture: the style goes on the box that
    // vtTransform made, and vtSaved undoes the clearing that vtStyle ends with. A part that
    // answers false stops the rest.
    if (vtTransform(driver, window) && vtStyle(driver, window)) vtSaved(c->doc());
    // The QPointer reads null if the document is already gone, and then there is nothing left to
    // close.
    if (document) {
        document->updateChangeCount(false);
        document->close();
        flushDeletions();
    }
}

} // namespace vintor::SelfTest
