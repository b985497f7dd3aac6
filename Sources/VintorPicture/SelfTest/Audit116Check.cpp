// The second audit's scenes: a layer click while the Type tool has an empty
// box open, text and shapes (one text from a Photoshop file) through turns and
// flips of the picture, exact quarter turns and flips of a layer, print
// fitting, Quick Selection's analysis kept between strokes, a Patch dragged off
// the canvas, a big Spot Healing stroke cancelled behind its progress sheet,
// the Quick Mask's red sheet at the screen's size on a huge picture, a tool
// letter keeping, stepping and recalling its tools, and the typing box matching
// the text it edits (line spacing, letter spacing, a turn).

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Files/Psd/PsdReader.hpp"
#include "VintorEngine/Files/Psd/PsdWriter.hpp"
#include "VintorEngine/Files/Psd/PsdText.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorEngine/Vector/Text.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Canvas/TypingView.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/ShortcutListWindow.hpp"
#include "VintorPicture/Panels/LayerRows.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/Toolbox.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/TypeChecks.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Files/PrintLayout.hpp"
#include "VintorPicture/Shared/Tools/HealingTools.hpp"
#include "VintorPicture/Shared/Tools/SmartTools.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/Actions.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Window/Printing.hpp"

#include <QAbstractTextDocumentLayout>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <thread>

namespace vintor::SelfTest {

namespace {

// A test window together with its model. The model pointer is borrowed and stays null when the
// driver has none for the window, so a scene tests it before it touches the document.
struct AuditWindow {
    CheckWindow window;
    PictureWindowModel* c = nullptr;
};

// One layer: "Background" filled with the colour, or a clear "Layer 1" for 0;
// the window's history starts again at "Open".
AuditWindow auditNewWindow(CheckDriver& driver, int64_t width, int64_t height, uint32_t fill) {
    auto doc = std::make_shared<Document>(width, height, 72.0);
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc->newId();
    layer->name = fill != 0 ? "Background" : "Layer 1";
    // A fill of 0 writes no pixels at all, so the scene starts from an empty layer rather than
    // from one painted with clear pixels.
    if (fill != 0) layer->pixels->fill(RectI{0, 0, width, height}, fill);
    doc->layers = {layer};
    doc->active = layer;
    doc->history().reset("New");
    AuditWindow w;
    w.window = driver.show(doc);
    w.c = driver.model(w.window);
    // The history is reset a second time once the window is up, so the positions and undo titles a
    // scene reads later count only its own steps.
    if (w.c) w.c->doc().history().reset("Open");
    return w;
}

// Device pixels per widget unit for the window. With no window to ask it falls back to 2.0.
double auditBacking(const CheckWindow& window) {
    const PictureWindow* shown = QtCheckDriver::widgets(window).window;
    return shown ? shown->devicePixelRatioF() : 2.0;
}

// The typing box's text view, when it is the canvas's.
TypingView* auditTypingView(const TypeTool& tool) {
    return tool.typingBox ? qobject_cast<TypingView*>(tool.typingBox->view()) : nullptr;
}

// The top of the laid-out line that holds a character of the view's text.
std::optional<double> auditLineTop(QTextEdit& view, int position) {
    QTextDocument* document = view.document();
    if (!document || !document->documentLayout()) return std::nullopt;
    const QTextBlock block = document->findBlock(position);
    if (!block.isValid() || !block.layout()) return std::nullopt;
    // The block's layout counts from its own first character, so the block's start is taken off.
    // With "One" and "Two" as two blocks, document position 4 becomes 0 in the second block.
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    if (!line.isValid()) return std::nullopt;
    // The line's rectangle is relative to its block, so the block's top is added. Only then can
    // lines from different blocks be compared.
    return document->documentLayout()->blockBoundingRect(block).top() + line.rect().top();
}

// The colour the view's letters are drawn in: their own, else the view's.
QColor auditLetterColour(QTextEdit& view) {
    QTextCursor cursor(view.document());
    // A cursor reports the format of the character before it, so position 1 reads the first
    // letter. An empty document still counts one character, its closing paragraph mark, which
    // makes the limit 0 and keeps the cursor in range.
    cursor.setPosition(std::min(1, std::max(0, view.document()->characterCount() - 1)));
    const QBrush brush = cursor.charFormat().foreground();
    if (brush.style() != Qt::NoBrush) return brush.color();
    return view.palette().color(QPalette::Text);
}

// Builds a text layer at a fixed size and colour that is already drawn but belongs to no document.
// It has no id yet: the caller must give it one from its document before adding it.
std::shared_ptr<TextLayer> auditText(const std::string& text, double x, double y, double leading, double tracking,
                                     double angle) {
    auto layer = std::make_shared<TextLayer>();
    layer->name = text;
    layer->text->text = text;
    layer->text->size = 40;
    layer->text->x = x;
    layer->text->y = y;
    layer->text->leading = leading;
    layer->text->tracking = tracking;
    layer->text->angle = angle;
    layer->text->color = 0xFF101010u;
    Vector::render(*layer);
    return layer;
}

// Finds a text by id rather than through a kept pointer, because after an edit the document may
// hold another layer object under the same id.
std::shared_ptr<TextLayer> auditFindText(const Document& doc, int64_t id) {
    return as<TextLayer>(doc.find(id));
}

// Gives null for a missing layer or one without pixels. auditSame counts null as different, so a
// lost layer fails its check instead of passing unnoticed.
std::shared_ptr<Bitmap32> auditRead(const TextLayer* layer, const RectI& rect) {
    return layer && layer->pixels ? layer->pixels->readRect(rect) : nullptr;
}

// Two nulls are deliberately not the same: a comparison passes only when both reads gave pixels.
bool auditSame(const std::shared_ptr<Bitmap32>& a, const std::shared_ptr<Bitmap32>& b) {
    return a && b && flatEqual(*a, *b);
}

// Eight bytes of a big-endian double in a kept block, most significant first.
void auditPut(Bytes& bytes, size_t at, double v) {
    // The double's bits are taken over unchanged as a 64-bit integer, since converting the value
    // would lose its fraction. The block must already reach 8 bytes past the offset, because the
    // copy does not make it longer.
    const std::vector<uint8_t> put = PsdWriter::be64(std::bit_cast<int64_t>(v));
    std::copy(put.begin(), put.end(), bytes.begin() + std::ptrdiff_t(at));
}

// The counterpart of auditPut: reads the 8 bytes at the offset back as a double. The block must
// hold all 8 of them.
double auditGet(const Bytes& bytes, size_t at) { return PsdReader(bytes.data() + at, 8, nullptr).f64(); }

// Opens an empty typing box above a new layer, then picks the Background row in the Layers panel.
// Selecting the row makes the program deal with the unfinished box and change the active layer in
// one go, and the active layer must still be one the document holds.
void auditEmptyBoxScene(CheckDriver& driver) {
    const AuditWindow w = auditNewWindow(driver, 300, 200, 0xFFFFFFFFu);
    if (!w.c || !w.c->typeTool) return;
    PictureWindowModel& c = *w.c;
    Document& d = c.doc();
    // The id is noted while Background is the only layer. It is what finds the right row later,
    // whatever rows the new layer and the typing box add.
    const int64_t background = d.layers.empty() ? 0 : d.layers.front()->id;
    QtCheckDriver::run(w.window, Cmd::newLayer);
    c.selectTool(c.typeTool.get());
    click(w.window, QPointF(150, 120));
    wait(5, [&c] { return c.typeTool && c.typeTool->editing; });
    LayersPanel& panel = *QtCheckDriver::widgets(w.window).layersPanel;
    for (size_t row = 0; row < panel.rows.size(); ++row)
        if (panel.rows[row].layer && panel.rows[row].layer->id == background) {
            panel.table->selectRows({int64_t(row)}, int64_t(row));
            // The scene selects the row in code and not with a mouse click, so it calls the
            // table's callback itself to make the panel act on the new selection.
            if (panel.table->selectionChanged) panel.table->selectionChanged();
            break;
        }
    wait(5, [&d, background] { return d.active && d.active->id == background; });
    bool inPicture = false;
    if (d.active)
        for (const auto& entry : d.walk(true)) inPicture = inPicture || entry.layer == d.active;
    // inPicture is true only when there is an active layer, so the id after it is read only when
    // one exists.
    check(inPicture && d.active->id == background,
          "clicking a layer while the Type tool has an empty box open makes the layer that is in the picture active");
    c.selectTool(c.moveTool.get());
    driver.close(w.window);
}

// Turns and flips the whole picture with a text and a shape in it, and checks three things: the
// layers keep their kind, the opposite steps bring back the same picture, and a text with a kept
// Photoshop block has that block placed anew by the turn.
void auditTurnsScene(CheckDriver& driver) {
    const AuditWindow w = auditNewWindow(driver, 400, 300, 0xFFFFFFFFu);
    if (!w.c) return;
    PictureWindowModel& c = *w.c;
    Document& d = c.doc();

    auto words = std::make_shared<TextLayer>();
    words->id = d.newId();
    words->name = "Words";
    words->text->text = "Turn me";
    words->text->size = 36;
    words->text->x = 40;
    words->text->y = 40;
    words->text->color = 0xFF101010u;
    Vector::render(*words);
    auto arrow = std::make_shared<ShapeLayer>();
    arrow->id = d.newId();
    arrow->name = "Arrow";
    arrow->shape->kind = ShapeKind::arrow;
    arrow->shape->x = 200;
    arrow->shape->y = 150;
    arrow->shape->w = 120;
    arrow->shape->h = 60;
    arrow->shape->hasFill = true;
    arrow->shape->fill = 0xFF2060E0u;
    Vector::render(*arrow);
    const int64_t textId = words->id, shapeId = arrow->id;
    d.layers.push_back(words);
    d.layers.push_back(arrow);
    d.active = arrow;
    c.commit("Drawn");
    // The reference for the round trip, taken before the first turn while the canvas is still 400
    // × 300.
    const std::shared_ptr<Bitmap32> before = Compositor::render(d.layers, RectI(0, 0, 400, 300));

    auto textOf = [&]() -> std::shared_ptr<TextLayer> {
        const LayerPtr layer = d.find(textId);
        // Looked up again at each call, and null unless the layer is still of the text kind. A
        // command that turned it into plain pixels would therefore fail the checks that use it.
        return layer && layer->kind() == LayerKind::text ? as<TextLayer>(layer) : nullptr;
    };
    auto shapeOf = [&]() -> std::shared_ptr<ShapeLayer> {
        const LayerPtr layer = d.find(shapeId);
        return layer && layer->kind() == LayerKind::shape ? as<ShapeLayer>(layer) : nullptr;
    };

    // A quarter turn swaps the sides, so the 400 × 300 picture must come out 300 wide, and the
    // text's own angle must go from 0 to 90.
    QtCheckDriver::run(w.window, Cmd::rotate90CW);
    std::shared_ptr<TextLayer> text = textOf();
    check(text && shapeOf() && std::abs(text->text->angle - 90) <= 0.001 && d.width() == 300,
          "Image > Rotate 90° keeps text as text and shapes as shapes, turned with the picture");
    if (text) {
        const RectI r1 = text->pixels->bounds();
        const std::shared_ptr<Bitmap32> shown = text->pixels->readRect(r1);
        // A copy is drawn again, not the layer itself, so the layer keeps the pixels the turn gave
        // it for the exact comparison further down.
        const std::shared_ptr<TextLayer> again = cloned(*text);
        Vector::render(*again);
        const RectI r2 = again->pixels->bounds();
        // Letters drawn at an angle need not cover quite the same pixels as letters turned after
        // drawing, so the two boxes may differ by 2 pixels in place and 3 in size.
        check(std::abs(r1.x - r2.x) <= 2 && std::abs(r1.y - r2.y) <= 2 && std::abs(r1.w - r2.w) <= 3 &&
                  std::abs(r1.h - r2.h) <= 3 && shown && shown->w >= 1,
              "each is drawn again from what it now says just where it shows (" + r1.description() + " and " +
                  r2.description() + ")");
    }

    QtCheckDriver::run(w.window, Cmd::flipCanvasH);
    text = textOf();
    check(text && text->text->mirror && shapeOf(), "Flip Canvas mirrors text and shapes and keeps them editable");
    QtCheckDriver::run(w.window, Cmd::flipCanvasH);
    // The steps are taken back in reverse order, the flip first and then the turn. In the other
    // order the picture would end up turned by 180°.
    QtCheckDriver::run(w.window, Cmd::rotate90CCW);
    check(flatEqual(*Compositor::render(d.layers, RectI(0, 0, 400, 300)), *before),
          "turned and flipped back, the picture is exactly as it was");

    // Text from a Photoshop file: a kept block whose transform places the
    // text unturned at its anchor.
    text = textOf();
    if (text) {
        // The six doubles take 8 bytes each from byte 2 to byte 49. The first four, 1, 0, 0, 1,
        // are a matrix that turns nothing, and the last two are the text's x and y. The remaining
        // bytes stay zero.
        Bytes block(60, 0);
        block[1] = 1;
        for (const auto& [at, v] : {std::pair{2, 1.0}, {10, 0.0}, {18, 0.0}, {26, 1.0}, {34, text->text->x},
                                    {42, text->text->y}})
            auditPut(block, size_t(at), v);
        text->photoshop = std::make_shared<const Bytes>(std::move(block));
        // The second spec is a copy of its own that records the text as it was when the block was
        // made. The turn below changes only the layer's text, and the block is placed anew from
        // both, so sharing one object would hide the turn.
        text->photoshopRead = std::make_shared<TextSpec>(*text->text);
        c.commit("From Photoshop");
    }
    QtCheckDriver::run(w.window, Cmd::rotate90CW);
    text = textOf();
    if (text && text->photoshop && text->photoshopRead) {
        const Bytes placed = PsdText::placed(*text->photoshop, *text->photoshopRead, *text->text);
        // A quarter turn changes the matrix 1, 0, 0, 1 into 0, 1, -1, 0, so the entry at byte 10
        // must go from 0 to 1. The entries at 34 and 42 must follow the text to its new x and y.
        const double turn = auditGet(placed, 10), x = auditGet(placed, 34), y = auditGet(placed, 42);
        check(PsdText::sameWords(*text->text, *text->photoshopRead) && std::abs(turn - 1.0) <= 1e-9 &&
                  std::abs(x - text->text->x) <= 1e-6 && std::abs(y - text->text->y) <= 1e-6,
              "Photoshop text turned with the picture keeps its own text block, placed as it now is (xy " +
                  value(turn) + ", at " + value(x) + ", " + value(y) + ")");
    } else {
        // A text that lost its block, or its kind, is reported as a failure here, so the check is
        // never silently left out.
        check(false, "Photoshop text keeps its block through a turn");
    }
    driver.close(w.window);
}

// A seeded grey noise, opaque, whose three channels differ, so a pixel moved
// by one place or turned the wrong way shows.
Bitmap32 auditNoise(int64_t width, int64_t height, uint32_t seed) {
    Bitmap32 out(width, height);
    uint32_t state = seed;
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps at 32 bits, so the same seed gives the same picture on
            // every run. The state carries on from pixel to pixel, so the order of the loops is
            // part of the result.
            state = state * 1103515245u + 12345u;
            // Takes the value from bits 16 to 23, because the lowest bits of a generator of this
            // kind repeat after very few steps.
            const uint32_t g = (state >> 16) & 0xFFu;
            // The grey is repeated in the three colour bytes, then each is changed in its own way:
            // one is kept, one is mixed with 5A and one is inverted, while the top byte becomes
            // FF. A grey of 10 hex gives FF104AEF.
            out(x, y) = (g * 0x010101u) ^ 0xFF005AFFu;
        }
    return out;
}

// A borrowed pointer to the active layer, asked for again at each use because a command may put
// another object in its place. The callers below test it for null.
RasterLayer* auditActive(Document& d) { return as<RasterLayer>(d.active.get()); }

std::shared_ptr<Bitmap32> auditActiveRect(Document& d, const RectI& r) {
    const RasterLayer* layer = auditActive(d);
    return layer ? layer->pixels->readRect(r) : nullptr;
}

// An empty rectangle stands for no active layer, so a comparison with the expected bounds fails
// instead of reading through null.
RectI auditActiveBounds(Document& d) {
    const RasterLayer* layer = auditActive(d);
    return layer ? layer->pixels->bounds() : RectI();
}

// The active layer's pixels written at (x, y) and kept as one step.
void auditWrite(PictureWindowModel& c, int64_t x, int64_t y, const Bitmap32& pixels, const std::string& title) {
    if (RasterLayer* layer = auditActive(c.doc())) layer->pixels->writeRect(x, y, pixels);
    // The pixels were written straight into the layer without a tool, so the whole document is
    // marked as changed before the step is kept.
    c.doc().invalidateAll();
    c.commit(title);
}

void auditFill(PictureWindowModel& c, const RectI& r, uint32_t colour, const std::string& title) {
    if (RasterLayer* layer = auditActive(c.doc())) layer->pixels->fill(r, colour);
    c.doc().invalidateAll();
    c.commit(title);
}

// The layer added above the active one, made active and kept as one step.
template <class T>
void auditAdd(PictureWindowModel& c, const std::shared_ptr<T>& layer, const std::string& title) {
    Document& d = c.doc();
    layer->id = d.newId();
    // The layer is drawn before it joins the document, so it already has its pixels when it is
    // added, made active and recorded.
    Vector::render(*layer);
    d.add(layer);
    d.active = layer;
    c.commit(title);
}

// Jobs under the busy sheet, at most 20 s.
void auditWaitJobs() {
    // Returns at once when no job is running, so it has to come after the action that starts the
    // job.
    wait(20, [] { return BusySheet::running == 0; });
}

// Turns and flips single layers through the Transform tool. Raster pixels must match the plain
// rotate and flip operations bit for bit, while text and shapes must stay editable and carry the
// flip in their own settings.
void auditQuarterTurnsScene(CheckDriver& driver) {
    const AuditWindow w = auditNewWindow(driver, 200, 200, 0);
    if (!w.c || !w.c->transformTool) return;
    PictureWindowModel& c = *w.c;
    Document& d = c.doc();
    TransformTool& transform = *c.transformTool;
    // One side is odd and the other even on purpose. The block's centre is (50.5, 50), so turned
    // about it, its 20 × 41 box would start at (40.5, 29.5). Those halves must be rounded so that
    // four turns do not drift.
    const RectI home(30, 40, 41, 20);
    auditWrite(c, home.x, home.y, auditNoise(home.w, home.h, 7), "Noise");
    const std::shared_ptr<Bitmap32> block = auditActiveRect(d, home);
    if (!block) return;
    // Noted after the noise is written, so the count below covers the turns alone.
    const int64_t noiseStep = d.history().position();

    // This call takes its angle in degrees, while the tool's angle field set further down is in
    // radians.
    transform.quick(1, 1, 90);
    const RectI b = auditActiveBounds(d);
    check(b.w == 20 && b.h == 41 && auditSame(auditActiveRect(d, RectI(b.x, b.y, 20, 41)), Ops::rotate90(*block)),
          "Rotate 90° on a 41 × 20 layer moves its pixels exactly (" + b.description() + ")");

    for (int turn = 0; turn < 3; ++turn) {
        if (!transform.begin(c.tool)) continue;
        transform.angle = std::numbers::pi / 2;
        // No handle was dragged, so the scene itself marks the transform as changed before
        // applying it.
        transform.changed = true;
        transform.apply();
    }
    // Each turn is a step of its own: a layer never turned is not back by chance.
    check(d.history().position() == noiseStep + 4 && auditActiveBounds(d) == home &&
              auditSame(auditActiveRect(d, home), block),
          "four quarter turns put the layer back exactly where and as it was");

    transform.quick(-1, 1, 0);
    check(auditActiveBounds(d) == home && auditSame(auditActiveRect(d, home), Ops::flipH(*block)),
          "Flip Horizontal moves the pixels exactly too");

    auto words = std::make_shared<TextLayer>();
    words->name = "Flip";
    words->text->text = "Flip";
    words->text->size = 40;
    words->text->x = 40;
    words->text->y = 30;
    auditAdd(c, words, "Text");
    const RectI textBefore = auditActiveBounds(d);
    transform.quick(-1, 1, 0);
    const auto* text = d.active && d.active->kind() == LayerKind::text ? as<TextLayer>(d.active.get()) : nullptr;
    const RectI textAfter = auditActiveBounds(d);
    // The flip happens within the text's own box, so its width must not change and its left edge
    // may move by a pixel at most.
    check(text && text->text->mirror && std::abs(textAfter.x - textBefore.x) <= 1 && textAfter.w == textBefore.w &&
              d.history().undoTitle() == "Free Transform",
          "Edit > Transform > Flip Horizontal on text mirrors it and keeps it text");

    auto arrow = std::make_shared<ShapeLayer>();
    arrow->name = "Arrow";
    arrow->shape->kind = ShapeKind::arrow;
    arrow->shape->x = 20;
    arrow->shape->y = 120;
    arrow->shape->w = 100;
    arrow->shape->h = 40;
    arrow->shape->hasFill = true;
    arrow->shape->fill = 0xFF000000u;
    auditAdd(c, arrow, "Arrow");
    transform.quick(-1, 1, 0);
    const auto* shape = d.active && d.active->kind() == LayerKind::shape ? as<ShapeLayer>(d.active.get()) : nullptr;
    // An arrow looks the same above and below its own line, so pointing it the other way is the
    // same as a half turn. The flip is therefore expected as an angle of 180, of either sign, with
    // the mirror flag left off.
    check(shape && std::abs(std::abs(shape->shape->angle) - 180) <= 0.001 && !shape->shape->mirror,
          "flipping a shape keeps it a shape, mirrored (an arrow now points the other way)");
    driver.close(w.window);
}

// Tests the layout arithmetic alone, with no window and no printer. The picture measures 600 × 400
// points, wider than the 540-point sheet, so it must shrink to 0.9 or less. At exactly 0.9 it is
// 540 × 360 and, centred, starts at (0, 180).
void auditPrintScene() {
    // The printable part of a sheet, in points.
    const QSizeF sheet(540, 720);
    PrintPage page(imageOf(Bitmap32(600, 400), false), QSizeF(600.0 / 72, 400.0 / 72), sheet, true);
    page.fit = true;
    const QRectF r = PrintLayout::placement(page.inches, sheet, page.fit).rect;
    check(r.left() >= -0.5 && r.top() >= -0.5 && r.right() <= sheet.width() + 0.5 &&
              r.bottom() <= sheet.height() + 0.5 && std::abs(r.center().x() - sheet.width() / 2) <= 1 &&
              std::abs(r.center().y() - sheet.height() / 2) <= 1,
          "Print fits and centres the picture in the part of the sheet the printer can reach (" +
              rect(r.x(), r.y(), r.width(), r.height()) + ")");
}

// Compares the key that stands for the picture's pixels before a stroke, after it, and after
// painting. A stroke changes only the selection, so the key must hold, while a change of pixels
// must give a new one.
void auditQuickSelectScene(CheckDriver& driver) {
    const AuditWindow w = auditNewWindow(driver, 500, 300, 0xFFFFFFFFu);
    if (!w.c) return;
    PictureWindowModel& c = *w.c;
    Document& d = c.doc();
    auditFill(c, RectI(100, 80, 200, 140), 0xFF2050D0u, "Square");
    auto& quick = c.toolField<QuickSelectTool>(Tools::quickSelect);
    c.selectTool(&quick);
    const std::string k1 = QuickSelectTool::pictureKey(d, true);
    drag(w.window, {150, 120}, {200, 130}, 1, 24);
    const std::string k2 = QuickSelectTool::pictureKey(d, true);
    // The paint lies in the corner, well away from the square and the stroke: a change anywhere in
    // the picture has to make the kept analysis out of date.
    auditFill(c, RectI(0, 0, 20, 20), 0xFF000000u, "Paint");
    const std::string k3 = QuickSelectTool::pictureKey(d, true);
    // The tool keeps what it studied under the key a next stroke asks with.
    check(k1 == k2 && quick.engine && quick.engineKey == k2 && k3 != k2 && d.selection,
          "Quick Selection looks at the picture once, not again for every stroke, and again once pixels change");
    c.selectTool(c.moveTool.get());
    driver.close(w.window);
}

// Drags a selected patch far past the canvas edge and checks where its source ends up. The noise
// fills the whole canvas, so a clear pixel in the result would mean something was taken from
// outside it.
void auditPatchScene(CheckDriver& driver) {
    const AuditWindow w = auditNewWindow(driver, 300, 200, 0xFFFFFFFFu);
    if (!w.c) return;
    PictureWindowModel& c = *w.c;
    Document& d = c.doc();
    auditWrite(c, 0, 0, auditNoise(300, 200, 3), "Noise");
    const RectI flaw(40, 60, 50, 40);
    c.setSelection(Select::rect(300, 200, flaw), "Select");
    auto& patch = c.toolField<PatchTool>(Tools::patch);
    c.selectTool(&patch);
    // 200 left and 300 down: far off the canvas, so the source is held inside it.
    drag(w.window, {60, 80}, {-140, 380}, 1, 24);
    auditWaitJobs();
    const std::shared_ptr<Bitmap32> patched = auditActiveRect(d, flaw);
    bool opaque = patched != nullptr;
    if (patched)
        for (int64_t y = 0; y < patched->h; ++y)
            for (int64_t x = 0; x < patched->w; ++x) opaque = opaque && ((*patched)(x, y) >> 24) == 255;
    // The drag asks for (-200, 300) but is held to (-38, 98). The source's left edge is then at 40
    // - 38 = 2 and its bottom at 60 + 98 + 40 = 198, which is 2 pixels inside the 300 × 200 canvas
    // on both sides.
    check(opaque && patch.dx == -38 && patch.dy == 98 && d.history().undoTitle() == "Patch",
          "Patch dragged partly off the canvas copies from the canvas only (kept to (" + value(patch.dx) + ", " +
              value(patch.dy) + "))");
    c.selectTool(c.moveTool.get());
    driver.close(w.window);
}

// Starts a heal large enough to run as a job, holds that job back until the progress sheet is up,
// presses Cancel, and then lets it go. Neither the history nor the layer's pixels may have moved.
void auditSpotHealScene(CheckDriver& driver) {
    const AuditWindow w = auditNewWindow(driver, 2400, 1600, 0);
    if (!w.c) return;
    PictureWindowModel& c = *w.c;
    Document& d = c.doc();
    auditWrite(c, 0, 0, auditNoise(2400, 1600, 5), "Noise");
    auto& spot = c.toolField<SpotHealTool>(Tools::spotHeal);
    c.selectTool(&spot);
    // The tool's own brush is changed for this scene, so its size is noted here and put back once
    // the job has ended.
    const double size = spot.brush.size;
    spot.brush.size = 900;
    const History& history = d.history();
    const int64_t p0 = history.position();
    const auto version = [&d] {
        const RasterLayer* layer = auditActive(d);
        // The version tells whether the pixels were written to, which a look at the history alone
        // would miss. Without a layer it is -1.
        return layer ? layer->pixels->version() : int64_t(-1);
    };
    const int64_t before = version();
    // The heal waits until its panel is up (or 10 s), so many fast processors cannot finish it first.
    auto panelUp = std::make_shared<std::atomic<bool>>(false);
    // The hook holds its own share of the flag, so the flag lives as long as a job may still read
    // it. It is atomic because the job may read it on another thread while this one sets it.
    BusySheet::beforeJob = [panelUp](const CancelToken& cancel) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The hold also ends on a cancel, so pressing Cancel does not have to sit out the 10
        // seconds.
        while (!panelUp->load() && !cancel.isCancelled() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    drag(w.window, {1200, 800}, {1300, 820}, 1, 24);
    QWidget* window = QtCheckDriver::widgets(w.window).window;
    // Also ends when no job is running, so a heal that never showed its sheet does not cost the
    // full 5 seconds.
    wait(5, [window] { return attachedSheet(window) || BusySheet::running == 0; });
    // Noted before Cancel is pressed, because the sheet may be gone afterwards.
    const bool sheetShown = attachedSheet(window) != nullptr;
    if (BusySheet::current && BusySheet::running > 0) BusySheet::current->stopClicked();
    // Released only after Cancel. The other way round, the heal could finish first and there would
    // be nothing left to cancel.
    panelUp->store(true);
    // The hook is shared by all jobs, so it is removed at once to keep later scenes from being
    // held up by it.
    BusySheet::beforeJob = nullptr;
    auditWaitJobs();
    // A result that came late would land now.
    spin(0.2);
    spot.brush.size = size;
    const bool same = version() == before;
    check(sheetShown && history.position() == p0 && same,
          "a big Spot Healing stroke is healed behind a progress sheet whose Cancel leaves the picture as it was "
          "(sheet shown " +
              value(sheetShown) + ", steps " + value(p0) + " -> " + value(history.position()) + " " +
              history.undoTitle() + ", version same " + value(same) + ")");
    c.selectTool(c.moveTool.get());
    driver.close(w.window);
}

// Shows a picture of 48 million pixels in full and checks how large a sheet the Quick Mask made
// for it. At 4 bytes a pixel, a sheet for the whole picture would take 192 MB.
void auditQuickMaskScene(CheckDriver& driver) {
    const AuditWindow w = auditNewWindow(driver, 8000, 6000, 0);
    CanvasView* canvas = QtCheckDriver::widgets(w.window).canvas;
    if (!w.c || !canvas) return;
    QtCheckDriver::performCommand(Cmd::toggleQuickMask, w.window);
    canvas->fitToView();
    // repaint draws at once instead of waiting for the event loop, so the sheet's size read next
    // belongs to the fitted view.
    canvas->repaint();
    const auto [sw, sh] = canvas->quickMaskSheet;
    const double s = auditBacking(w.window);
    // The canvas area in device pixels, with room to spare. A canvas of 1000 × 700 at a scale of 2
    // allows 7 million pixels, still far below the picture's 48 million.
    const double view = double(canvas->width()) * double(canvas->height()) * s * s * 2.5;
    check(sw > 0 && sh > 0 && double(sw) * double(sh) <= view,
          "the Quick Mask's red sheet covers what is in view, at the screen's own size (" + value(sw) + " × " +
              value(sh) + "; 192 MB for the whole picture)");
    QtCheckDriver::performCommand(Cmd::toggleQuickMask, w.window);
    driver.close(w.window);
}

// Checks the three things a tool letter does, each from its own starting point: with a tool of
// that letter active, with Shift, and coming from a tool on another letter. The texts that explain
// this to the user are checked as well.
void auditToolKeysScene(CheckDriver& driver) {
    const AuditWindow w = auditNewWindow(driver, 200, 150, 0xFFFFFFFFu);
    if (!w.c) return;
    PictureWindowModel& c = *w.c;
    Tool* eraser = c.eraserTool.get();
    Tool* bgEraser = c.toolByField(Tools::bgEraser).get();

    c.selectTool(eraser);
    keyDown(w.window, "e", 14);
    const bool kept = eraser && c.tool == eraser;
    // Only asks which tool Shift would lead to and selects nothing, so the Eraser is still active
    // after it.
    const bool stepped = bgEraser && c.toolForKey("e", true) == bgEraser;
    c.selectTool(bgEraser);
    // The Brush is put in between so that E has to remember: the Background Eraser was the last of
    // its group in use and must come back, not the Eraser.
    c.selectTool(c.brushTool.get());
    keyDown(w.window, "e", 14);
    const bool recalled = bgEraser && c.tool == bgEraser;

    c.selectTool(eraser);
    std::string tip;
    if (ToolboxView* toolbox = QtCheckDriver::widgets(w.window).toolbox) {
        const std::vector<std::vector<ToolPtr>>& slots = toolbox->toolSlots();
        for (size_t i = 0; i < slots.size(); ++i) {
            // The Eraser shares its slot with other tools, so the slot is found by what it holds
            // and not by a fixed place in the toolbox.
            const bool holds = std::ranges::any_of(slots[i], [eraser](const ToolPtr& t) { return t.get() == eraser; });
            if (!holds) continue;
            if (ToolSlotButton* button = toolbox->slotButton(i)) tip = button->toolTip().toStdString();
            break;
        }
    }
    std::string shownTip;
    // Line breaks in the tip become " / ", so the result stays on one line of the report.
    for (const char ch : tip) shownTip += ch == '\n' ? std::string(" / ") : std::string(1, ch);
    check(kept && stepped && recalled && tip.find("Shift+E") != std::string::npos,
          "E on the Eraser keeps the Eraser, Shift-E steps to the next, and E elsewhere picks the one last used "
          "(tip: " +
              shownTip + ")");

    ShortcutListWindow::show(&c);
    std::string words;
    if (QPointer<ShortcutListWindow> list = ShortcutListWindow::shown) {
        // The words are copied before the window is closed, because the window may be deleted on
        // closing.
        words = list->words;
        list->close();
    }
    check(words.find("Shift with the letter") != std::string::npos,
          "Keyboard Shortcuts says how Shift steps through the tools on a letter");
    c.selectTool(c.moveTool.get());
    driver.close(w.window);
}

// Opens the typing box on three existing texts, each with one setting out of the ordinary: double
// line spacing, wide letter spacing, and a turn of -90°. In each case the box must match what the
// layer shows.
void auditTypingScene(CheckDriver& driver) {
    const AuditWindow w = auditNewWindow(driver, 600, 400, 0xFFFFFFFFu);
    if (!w.c || !w.c->typeTool) return;
    PictureWindowModel& c = *w.c;
    Document& doc = c.doc();
    const std::vector<std::shared_ptr<TextLayer>> texts = {auditText("One\nTwo", 60, 40, 2, 0, 0),
                                                           auditText("Wide", 60, 250, 1, 400, 0),
                                                           auditText("Up", 450, 300, 1, 0, -90)};
    for (const std::shared_ptr<TextLayer>& text : texts) {
        text->id = doc.newId();
        doc.add(text);
    }
    c.commit("Text");
    TypeTool& tool = *c.typeTool;
    c.selectTool(&tool);

    // Line spacing.
    const std::shared_ptr<TextLayer> two = auditFindText(doc, texts[0]->id);
    if (two) {
        // Tells the tool that the text already exists. It is set before begin, as it is again for
        // the two texts that follow.
        tool.isNew = false;
        tool.begin(two);
    }
    TypingView* view = auditTypingView(tool);
    const std::optional<double> top0 = view ? auditLineTop(*view, 0) : std::nullopt;
    // Position 4 is the T of "Two": O, n and e are 0 to 2 and the line break is 3.
    const std::optional<double> top4 = view ? auditLineTop(*view, 4) : std::nullopt;
    CanvasView* canvas = QtCheckDriver::widgets(w.window).canvas;
    if (two && top0 && top4 && canvas) {
        const double apart = *top4 - *top0;
        // The layout measures in picture pixels and the box in those of the view, so the line
        // height is multiplied by the zoom before the two are compared.
        const double want = canvas->viewState().scale() * Vector::layout(*two->text).lineHeight;
        check(std::abs(apart - want) < 1.5, "the typing box sets lines as far apart as the text will be (" +
                                                value(toInt(apart)) + " apart, want " + value(toInt(want)) + ")");
    } else {
        check(false, "the typing box opens");
    }
    tool.cancel();

    // Letter spacing.
    const RectI band{0, 200, 600, 120};
    const int64_t wideId = texts[1]->id;
    std::shared_ptr<TextLayer> wide = auditFindText(doc, wideId);
    const std::shared_ptr<Bitmap32> before = auditRead(wide.get(), band);
    if (wide) {
        tool.isNew = false;
        tool.begin(wide);
    }
    TypingView* wideView = auditTypingView(tool);
    // Fully clear letters mean that the box does not draw the words itself: what shows while
    // typing is the layer's own drawing, with its letter spacing.
    const bool clear = wideView && auditLetterColour(*wideView).alpha() == 0;
    const bool ok = clear && auditSame(before, auditRead(wide.get(), band));
    if (tool.typingBox) tool.typingBox->setText(u"Wider");
    // The words were put in by code and not by keystrokes, so the scene asks the tool itself to
    // draw the layer again and restyle the box.
    tool.refreshEditing();
    tool.dress();
    const std::shared_ptr<Bitmap32> during = auditRead(wide.get(), band);
    tool.commit();
    // Looked up again after the commit, so the check reads the layer the document now holds and
    // not the one typing began with.
    wide = auditFindText(doc, wideId);
    check(ok && wide && wide->text->text == "Wider" && auditSame(during, auditRead(wide.get(), band)),
          "text with letter spacing is shown spaced while it is typed, and nothing jumps when it is done");

    // A turned text.
    if (auto up = auditFindText(doc, texts[2]->id)) {
        tool.isNew = false;
        tool.begin(up);
    }
    // Without a typing box the angle stays 0, which fails the check below, so a box that never
    // opened cannot pass as a turned one.
    const double rot = auditTypingView(tool) ? tool.typingBox->rotation() : 0.0;
    shot(QtCheckDriver::widgets(w.window).window, "45 typing turned text");
    check(std::abs(rot) > 1, "turned text is typed turned, as it shows (" + value(rot) + "°)");
    tool.cancel();
    c.selectTool(c.moveTool.get());
    driver.close(w.window);
}

} // namespace

// Runs the scenes one after another with the same driver. They share no document, since each scene
// that needs a window makes its own, and a scene that cannot get what it needs returns early
// without holding up the next.
void audit116With(CheckDriver& driver) {
    section("The second audit's fixes (" + VintorFile::appName + " 1.13)");
    auditEmptyBoxScene(driver);
    auditTurnsScene(driver);
    auditQuarterTurnsScene(driver);
    auditPrintScene();
    auditQuickSelectScene(driver);
    auditPatchScene(driver);
    auditSpotHealScene(driver);
    auditQuickMaskScene(driver);
    auditToolKeysScene(driver);
    auditTypingScene(driver);
}

void audit116(CheckDriver& driver) {
    audit116With(driver);
}

} // namespace vintor::SelfTest
