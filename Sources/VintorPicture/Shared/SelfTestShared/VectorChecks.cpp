// Type, shapes, the Pen and the three background commands on real windows,
// driven through the check driver: a text typed, committed, opened again and
// cancelled; a rectangle and a square drawn; four clicks with the Pen closed
// and made a selection; then Select Subject, Refine Edge's live preview and
// Cancel, and Remove Background on a disc.

#include "VintorPicture/Shared/SelfTestShared/VectorChecks.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Paths.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Vector/Text.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Tools/PenTool.hpp"
#include "VintorPicture/Shared/Tools/ShapeTool.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QString>

#include <cstdlib>
#include <string>

namespace vintor::SharedChecks {

// Gives "none" for a missing layer, so a message can be put together even when the drawing failed.
std::string shapeSize(const ShapeLayer* layer) {
    if (!layer) return "none";
    return decimal(toInt(layer->shape->w)) + " x " + decimal(toInt(layer->shape->h));
}

// Uses the same whole-number conversion as shapeSize, so the size printed is the size that was
// compared.
bool shapeSized(const ShapeLayer* layer, int64_t w, int64_t h) {
    return layer && toInt(layer->shape->w) == w && toInt(layer->shape->h) == h;
}

// Compares the four edges, each to within 8 px, with a box from (120, 60) to (360, 300). Testing
// the right and bottom edges rather than the width and height keeps errors from adding up: x 126
// with a width of 230 ends at 356 and passes.
bool nearDisc(const RectI& r) {
    return std::abs(r.x - 120) <= 8 && std::abs(r.y - 60) <= 8 && std::abs(r.x + r.w - 360) <= 8 &&
           std::abs(r.y + r.h - 300) <= 8;
}

namespace {

std::string vectorText(const TypingBox& box) { return QString::fromStdU16String(box.text()).toStdString(); }

// Empty bounds mean that nothing was painted, so a layer holding the right words but no pixels
// still fails.
bool vectorDrawn(const RasterLayer& layer) {
    const RectI b = layer.pixels->bounds();
    return b.w > 0 && b.h > 0;
}

// The step the type tool records for a new text.
constexpr const char* vectorNewTextStep = "Text";

// The text layer holds "Hello", is drawn, and the step is the typing's.
bool vectorHelloKept(const TextLayer* layer, const std::string& undoTitle) {
    return layer && layer->text->text == "Hello" && vectorDrawn(*layer) && undoTitle == vectorNewTextStep;
}

// Turns the event loop in 0.05 s slices while the window is busy, up to the seconds.
void vectorWhileBusy(CheckDriver& driver, const CheckWindow& window, double seconds) {
    // Comes back without a word when the time is up; callers find out from the result they check
    // next.
    wait(seconds, [&] { return !driver.busy(window); });
}

void vectorType(CheckDriver& driver, const CheckWindow& window) {
    PictureWindowModel* m = driver.model(window);
    if (!m || !m->typeTool) return;
    TypeTool& typeTool = *m->typeTool;
    Document& doc = m->doc();

    driver.selectTool(window, Tools::type);
    m->setForeColour(0xFF202020u);
    // Counted before the click, to show that the click itself adds the layer, before a word is
    // typed.
    const size_t starting = doc.layers.size();
    // A drag that ends where it starts, with no steps between, serves as a click here and below.
    driver.drag(window, {40, 200}, {40, 200}, 0);

    const std::string started = "a click with the Type tool starts a new text layer, with its typing box";
    double w1 = 0, w2 = 0;
    const bool boxed = typeTool.typingBox != nullptr;
    if (!boxed) {
        SelfTest::check(false, started);
        // Typed even without a box. The next check still fails, because boxed is false.
        driver.type(window, "Hello");
    } else {
        TypingBox& box = *typeTool.typingBox;
        SelfTest::check(typeTool.editing && as<TextLayer>(doc.active) && doc.layers.size() == starting + 1 &&
                            box.text().empty(),
                        started);
        w1 = box.width();
        driver.type(window, "Hello");
        // The box is looked up again after typing instead of being taken for granted, as it may
        // have closed meanwhile.
        w2 = typeTool.typingBox ? typeTool.typingBox->width() : 0;
    }
    const TypingBox* box = typeTool.typingBox.get();
    // Five letters put the caret at 5, and the length 0 means that nothing is selected.
    SelfTest::check(boxed && box && vectorText(*box) == "Hello" && box->selection() == TypingRange{5, 0} && w2 > w1,
                    "the words typed go into the box, the caret after them, and the box grows with them (" +
                        decimal(toInt(w1)) + " to " + decimal(toInt(w2)) + " points wide)");

    // Far from the text at (40, 200), so the click ends the typing instead of placing the caret.
    driver.drag(window, {380, 280}, {380, 280}, 0);
    const std::shared_ptr<TextLayer> text = as<TextLayer>(doc.active);
    const std::string undo = doc.history().undoTitle();
    SelfTest::check(!typeTool.editing && text && !typeTool.typingBox && vectorHelloKept(text.get(), undo) &&
                        text->name == "Hello",
                    "a click away is done: a text layer called Hello, drawn, one step (" + undo + ")");
    if (!text) return;

    // The middle of the measured text box is clicked, so the click lands on the text whatever size
    // the font gives it.
    const RectD frame = Vector::textBox(*text->text);
    driver.drag(window, {frame.x + frame.w / 2, frame.y + frame.h / 2}, {frame.x + frame.w / 2, frame.y + frame.h / 2},
                0);
    // It must be the very same layer that is being edited, not a new one started by the click.
    SelfTest::check(typeTool.editing == text && typeTool.typingBox && vectorText(*typeTool.typingBox) == "Hello",
                    "a click on the text edits it");

    // The words are changed in the box directly, so the two calls that follow bring the tool up to
    // date by hand. Without a real change, Esc would have nothing to put back.
    if (typeTool.typingBox) typeTool.typingBox->setText(u"gone");
    typeTool.refreshEditing();
    typeTool.dress();
    driver.press(window, "\x1b", 53, 0);
    // Read again from the document, and only its content is compared. The undo title must still be
    // that of the first typing, so the cancelled edit left no step on top.
    const std::shared_ptr<TextLayer> after = as<TextLayer>(doc.active);
    SelfTest::check(after && !typeTool.editing && vectorHelloKept(after.get(), doc.history().undoTitle()),
                    "Esc while typing puts the text back as it was");
}

void vectorShapes(CheckDriver& driver, const CheckWindow& window) {
    PictureWindowModel* m = driver.model(window);
    const std::shared_ptr<ShapeTool> shapeTool = m ? toolOf<ShapeTool>(*m, Tools::shape) : nullptr;
    if (!shapeTool) return;
    Document& doc = m->doc();
    shapeTool->style.kind = ShapeKind::rectangle;
    shapeTool->style.hasFill = true;
    shapeTool->style.hasStroke = false;
    // With no fill chosen for the tool, the rectangle is expected to take the foreground colour
    // set below.
    shapeTool->fillChosen = false;
    driver.selectTool(window, Tools::shape);
    m->setForeColour(0xFFE02020u);
    driver.drag(window, {250, 40}, {350, 110}, 0);

    const std::shared_ptr<ShapeLayer> first = as<ShapeLayer>(doc.active);
    // The drag runs from (250, 40) to (350, 110), which makes 100 x 70. (300, 75) is its middle
    // and (360, 75) lies 10 px beyond the right edge.
    const uint32_t inside = first ? first->pixels->get(300, 75) : 0;
    const uint32_t beside = first ? first->pixels->get(360, 75) : 0;
    const std::string undo = doc.history().undoTitle();
    // The colour may differ a little: red 0xE0 is 224 and must reach 209, green 0x20 is 32 and
    // must stay under 64. Beside the shape the alpha must be 0, whatever the colour bytes hold.
    SelfTest::check(first && shapeSized(first.get(), 100, 70) && inside >> 24 == 255 &&
                        ((inside >> 16) & 0xFF) >= 209 && ((inside >> 8) & 0xFF) < 64 && beside < 0x01000000u &&
                        undo == "Rectangle",
                    "a drag with the Shape tool draws a rectangle shape layer in the foreground colour, one step (" +
                        shapeSize(first.get()) + ", " + undo + ")");

    // The drag is 80 wide and 40 high; with Shift the longer side counts for both, giving 80 x 80.
    // It must also be a new layer, not the first one resized.
    driver.drag(window, {250, 150}, {330, 190}, KeyCombo::shiftFlag);
    const std::shared_ptr<ShapeLayer> square = as<ShapeLayer>(doc.active);
    SelfTest::check(square && square != first && shapeSized(square.get(), 80, 80),
                    "Shift: equal sides (" + shapeSize(square.get()) + ")");
}

void vectorPen(CheckDriver& driver, const CheckWindow& window) {
    PictureWindowModel* m = driver.model(window);
    const std::shared_ptr<PenTool> penTool = m ? toolOf<PenTool>(*m, Tools::pen) : nullptr;
    if (!penTool) return;
    Document& doc = m->doc();
    driver.selectTool(window, Tools::pen);
    // The four corners of a box from (40, 210) to (140, 280), clicked in turn.
    for (const ToolPoint p : {ToolPoint{40, 210}, ToolPoint{140, 210}, ToolPoint{140, 280}, ToolPoint{40, 280}})
        driver.drag(window, p, p, 0);
    // Looked up anew at each use, since a click may replace the figures; null while the path has
    // none.
    const auto firstFigure = [&]() -> const PathFigure* {
        return penTool->path.figures.empty() ? nullptr : penTool->path.figures.front().get();
    };
    SelfTest::check(doc.workPath() && doc.history().undoTitle() == "Add Point" && firstFigure() &&
                        firstFigure()->nodes.size() == 4,
                    "clicks with the Pen add points to a path");

    // The same place as the first click, so it has to close the figure.
    driver.drag(window, {40, 210}, {40, 210}, 0);
    SelfTest::check(doc.history().undoTitle() == "Close Path" && firstFigure() && firstFigure()->closed,
                    "a click on the first point closes it");

    penTool->makeSelection();
    const Selection* s = doc.selection.get();
    // (90, 245) is the middle of the box and must be fully selected; the other two lie 60 px to
    // its right and 20 px to its left.
    SelfTest::check(doc.history().undoTitle() == "Make Selection" && s && s->at(90, 245) == 255 &&
                        s->at(200, 245) == 0 && s->at(20, 245) == 0,
                    "Make Selection selects inside the path (" + (s ? s->bounds() : RectI::empty()).description() +
                        ")");
}

void vectorBackground(CheckDriver& driver, const CheckWindow& window) {
    PictureWindowModel* m = driver.model(window);
    if (!m) return;
    Document& doc = m->doc();

    driver.perform(window, Cmd::selectSubject);
    // Asked straight after the command, before the event loop is turned, so a command that did all
    // its work at once would fail here.
    SelfTest::check(driver.busy(window), "Select Subject works in the background");
    vectorWhileBusy(driver, window, 60);
    const RectI found = doc.selection ? doc.selection->bounds() : RectI::empty();
    SelfTest::check(doc.history().undoTitle() == "Select Subject" && doc.selection && nearDisc(found),
                    "Select › Subject finds the disc (" + found.description() + ")");

    // Replaced by an ellipse under a title of its own, "Test". If that is still the undo title at
    // the end, neither the preview nor Cancel recorded a step.
    doc.selection = nullptr;
    m->setSelection(Select::ellipse(480, 360, 116, 56, 248, 248, true), "Test");
    // Read before the command, so that only a preview shown by this sheet ends the wait below.
    const int64_t shown = m->previewsShown;
    driver.perform(window, Cmd::refineEdge);
    const bool sheet = driver.sheetShown(window);
    wait(30, [&] { return m->previewsShown > shown; });
    // Both answers are read while the sheet is open, because Cancel takes the sheet and its
    // preview away.
    const bool preview = driver.previewShown(window);
    if (driver.sheetShown(window)) driver.sheetCancel(window);
    // The condition is never true, so the event loop runs for the full 0.1 s and the window has
    // time to put the sheet and the preview away.
    driver.spinUntil(0.1, [] { return false; });
    SelfTest::check(sheet && preview && !driver.previewShown(window) && !driver.sheetShown(window) &&
                        doc.history().undoTitle() == "Test",
                    std::string("Refine Edge shows its result while its sheet is open, and Cancel leaves the "
                                "selection as it was (sheet ") +
                        (sheet ? "true" : "false") + ", preview " + (preview ? "true" : "false") + ")");

    // Removes the test ellipse, so that Remove Background starts without a selection.
    m->setSelection(nullptr, "Deselect");
    driver.perform(window, Cmd::removeBackground);
    vectorWhileBusy(driver, window, 60);
    const LayerPtr active = doc.active;
    // Only the lowest byte of a mask pixel is compared: 255 shows the layer at the disc's middle,
    // (240, 180), and 0 hides it near the corner.
    SelfTest::check(doc.history().undoTitle() == "Remove Background" && active && active->mask &&
                        (active->mask->get(240, 180) & 0xFF) == 255 && (active->mask->get(10, 10) & 0xFF) == 0,
                    "Layer › Remove Background hides the ground with a layer mask");
}

} // namespace

// Type, shapes and the Pen share one picture, each judging the newest step in its history. The
// background commands get a second window with a disc, opened after the first is closed, so the
// same variable serves both.
void vector(CheckDriver& driver) {
    SelfTest::section("Shared code: type, shapes, the Pen, Select Subject (the same checks on every edition)");

    CheckWindow window = driver.show(layered(400, 300));
    if (window.expired()) {
        SelfTest::check(false, "a picture opens in a window");
        return;
    }
    vectorType(driver, window);
    vectorShapes(driver, window);
    vectorPen(driver, window);
    driver.close(window);

    window = driver.show(disc(480, 360));
    if (window.expired()) {
        SelfTest::check(false, "a picture of a disc opens in a window");
        return;
    }
    vectorBackground(driver, window);
    driver.close(window);
}

} // namespace vintor::SharedChecks
