// Type on a path and vertical type: letters along an arc and cut at its end,
// columns of vertical text, a closed path, a path moving with its layer,
// spacing scaling with the text; the Type tool starting text on the work path
// in a window; and both kinds kept in the native file.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Paths.hpp"
#include "VintorEngine/Vector/Geometry.hpp"
#include "VintorEngine/Vector/PathText.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorPicture/Canvas/TypingView.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/TypeChecks.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <cmath>
#include <numbers>

namespace vintor::SelfTest {

namespace {

// 91 points on the upper half of a circle of radius 200 about (300, 300),
// from (100, 300) over (300, 100) to (500, 300).
std::vector<double> pathTypeArc() {
    // The points go in as one flat x, y, x, y list, so 91 of them make 182 numbers. The angle runs
    // from pi to two pi, where the sine is never positive; y grows down the page, so the arc
    // bulges upward. Step 45 gives 1.5 pi, the top of the arc.
    std::vector<double> points;
    for (int i = 0; i <= 90; ++i) {
        const double angle = std::numbers::pi + i * std::numbers::pi / 90;
        points.push_back(300 + 200 * std::cos(angle));
        points.push_back(300 + 200 * std::sin(angle));
    }
    return points;
}

// Copies the spec into a new layer's own text and renders it at once, so callers can read the
// layer's pixels straight away.
std::shared_ptr<TextLayer> pathTypeDrawn(const TextSpec& spec) {
    auto layer = std::make_shared<TextLayer>();
    *layer->text = spec;
    Vector::render(*layer);
    return layer;
}

// The start is a distance along the path, not an x position. The arc is about 628 long (200 times
// pi), so its top lies about 314 along.
std::shared_ptr<TextLayer> pathTypeOnArc(double start) {
    TextSpec spec;
    spec.text = "ALONG THE ARC";
    spec.font = "Segoe UI";
    spec.size = 40;
    spec.bold = true;
    spec.color = 0xFF202020u;
    spec.onPath = pathTypeArc();
    spec.pathStart = start;
    return pathTypeDrawn(spec);
}

// Only the bounds of the drawn letters come back; the layer itself is dropped on return.
RectI pathTypeVertical(const std::string& text) {
    TextSpec spec;
    spec.text = text;
    spec.font = "Segoe UI";
    spec.size = 40;
    spec.x = 200;
    spec.y = 40;
    spec.vertical = true;
    return pathTypeDrawn(spec)->pixels->bounds();
}

// True as soon as one pixel in the rectangle is more than half opaque; the top byte of a pixel is
// its alpha. An area that can't be read counts as having no ink.
bool pathTypeInked(const TextLayer& layer, const RectI& rect) {
    const std::shared_ptr<Bitmap32> read = layer.pixels->readRect(rect);
    if (!read) return false;
    for (int64_t y = 0; y < read->h; ++y)
        for (int64_t x = 0; x < read->w; ++x)
            if (((*read)(x, y) >> 24) > 128) return true;
    return false;
}

// Draws the same words twice. From 164 they have about 464 of the arc left and pass over its top;
// from 560 only about 68 is left, so most of the letters have no room.
void pathTypeArcCheck() {
    const auto early = pathTypeOnArc(164);
    const RectI b1 = early->pixels->bounds();
    const RectI b2 = pathTypeOnArc(560)->pixels->bounds();
    // The rectangle spans x 285 to 316 and y 55 to 101, just above the arc's top point at (300,
    // 100), so ink there means letters stand on the curve. The second drawing must still show
    // something, yet be under half as wide as the first.
    check(pathTypeInked(*early, RectI{285, 55, 31, 46}) && b1.w >= 221 && b1.h >= 61 && b2.w >= 1 && b2.h >= 1 &&
              b2.w < b1.w / 2,
          "type on a path: the letters stand along it (over the top of an arc), and those past its end are not "
          "shown (along the arc " +
              decimal(b1.x) + "," + decimal(b1.y) + " " + decimal(b1.w) + " x " + decimal(b1.h) + "; near its end " +
              decimal(b2.w) + " wide)");
}

// Compares one column with two. The right edges must agree within 3, which shows that the first
// column stays put, while the left edge must move out by more than 20 to make room for the second
// line.
void pathTypeVerticalCheck() {
    const RectI a = pathTypeVertical("ABC"), b = pathTypeVertical("ABC\nDEF");
    check(a.h >= 101 && a.w < 52 && b.w >= 71 && b.x < a.x - 20 && std::abs(b.right() - a.right()) < 3,
          "vertical type stacks the letters down the page, and its next line stands to the left (one column " +
              decimal(a.w) + " x " + decimal(a.h) + "; two " + decimal(b.x) + ".." + decimal(b.right()) + ")");
}

// The path is a square with sides of 200 whose last point repeats the first, which closes it. The
// question is put to the spec directly, without drawing a layer.
void pathTypeClosedCheck() {
    TextSpec spec;
    spec.text = "ABCDEFGHIJ";
    spec.font = "Segoe UI";
    spec.size = 20;
    spec.onPath = std::vector<double>{0, 0, 200, 0, 200, 200, 0, 200, 0, 0};
    // The way round is 800, so 780 lies on the left side at (0, 20), with 20 to go before the
    // first point. The tested point (60, -7) is just above the top side, 60 past that corner or 80
    // into the text, and is reached only if the letters carry on round.
    spec.pathStart = 780;
    check(Vector::nearPathText(spec, PathPoint{60, -7}),
          "minor 121: text on a closed path goes on round past its first point (it stopped there)");
}

// Offsets a layer that has not been rendered, so only the stored path is tested: its first point
// (10, 50) must become (20, 55). These whole numbers are exact in a double, so plain equality will
// do.
void pathTypeMovedCheck() {
    TextLayer layer;
    layer.text->text = "Hi";
    layer.text->size = 20;
    layer.text->onPath = std::vector<double>{10, 50, 60, 30, 110, 50};
    DocOps::offset(layer, 10, 5);
    const std::optional<std::vector<double>>& path = layer.text->onPath;
    std::string shown = "none";
    // The report shows at most four numbers, the first two points, and stays "none" if the path
    // has been lost.
    if (path) {
        shown.clear();
        for (size_t i = 0; i < std::min<size_t>(4, path->size()); ++i)
            shown += (i ? ", " : "") + decimal(toInt((*path)[i]));
    }
    check(path && path->size() >= 2 && (*path)[0] == 20 && (*path)[1] == 55,
          "major 30: type on a path moves its path with the layer (" + shown + ")");
}

// The two factors differ so that a mix-up of the directions shows. The indent follows the
// horizontal one (20 times 2 is 40); baseline shift and paragraph spacing follow the vertical one
// (10 times 3 is 30, 6 times 3 is 18).
void pathTypeSpacingCheck() {
    TextSpec spec;
    spec.baselineShift = 10;
    spec.indentLeft = 20;
    spec.spaceAfter = 6;
    Vector::scaleSpacing(spec, 2, 3);
    check(spec.baselineShift == 30 && spec.indentLeft == 40 && spec.spaceAfter == 18,
          "major 30: baseline shift, indents and paragraph spacing scale with the text");
}

// The work path is a straight line rising from (50, 250) to (450, 150). The history is reset after
// the path is set, so the path is part of the starting state.
std::shared_ptr<Document> pathTypePicture() {
    auto doc = SharedChecks::filledPicture(500, 320, "Path type", 0xFFFFFFFFu);
    const std::vector<PathNodePtr> nodes = {std::make_shared<PathNode>(PathPoint{50, 250}),
                                            std::make_shared<PathNode>(PathPoint{450, 150})};
    doc->setWorkPath(VectorPath({std::make_shared<PathFigure>(nodes, false)}).save());
    doc->history().reset("New");
    return doc;
}

// Returns null while the document holds no text layer, which is a normal answer for the wait in
// the tool check.
std::shared_ptr<TextLayer> pathTypeFirstText(const Document& doc) {
    for (const Document::WalkEntry& entry : doc.walk(true))
        if (auto text = as<TextLayer>(entry.layer)) return text;
    return nullptr;
}

// The Type tool's click on the work path, with the text it types there.
std::shared_ptr<TextLayer> pathTypeToolCheck(const CheckWindow& window, PictureWindowModel& c) {
    TypeTool& tool = *c.typeTool;
    c.selectTool(&tool);
    // This is the middle of the work path, 200 across and 50 up from its start, so the text should
    // begin about 206 along it (the root of 42500).
    click(window, QPointF(250, 200));
    // The wait can run out, so the same condition is tested again before the box is used. Without
    // a box nothing is typed, and the check below fails instead of a null pointer being followed.
    wait(5, [&tool] { return tool.typingBox && qobject_cast<TypingView*>(tool.typingBox->view()); });
    if (tool.typingBox && qobject_cast<TypingView*>(tool.typingBox->view())) tool.typingBox->setText(u"Along the line");
    const bool button = !tool.verticalButton.isNull();
    c.selectTool(c.moveTool.get());
    // Leaving the Type tool sets the text down as a layer.
    wait(5, [&c] {
        const std::shared_ptr<TextLayer> typed = pathTypeFirstText(c.doc());
        return !c.busy && typed && typed->text && typed->text->text == "Along the line";
    });

    const std::shared_ptr<TextLayer> p = pathTypeFirstText(c.doc());
    // The report text is built even when no layer came, so each value taken from the layer needs a
    // fallback.
    const RectI b = p ? p->pixels->bounds() : RectI{};
    const bool onPath = p && p->text->onPath.has_value();
    const double start = p ? p->text->pathStart : 0.0;
    check(p && onPath && std::abs(start - 206) < 8 && p->text->text == "Along the line" && b.h >= 51 && button &&
              b.x >= 191,
          "the Type tool on a path starts text there that runs along it; the options bar has the Vertical type "
          "button (on a path " +
              value(onPath) + ", starts " + decimal(toInt(start)) + ", drawn " + decimal(b.x) + "," + decimal(b.y) +
              " " + decimal(b.w) + " x " + decimal(b.h) + ", vertical button " + value(button) + ")");
    shot(QtCheckDriver::widgets(window).window, "12b type on path");
    return p;
}

// Adds a vertical layer beside the one the Type tool made, then saves and reloads the document, so
// that one file has to carry both kinds.
void pathTypeFileCheck(Document& doc, const std::shared_ptr<TextLayer>& p) {
    auto down = std::make_shared<TextLayer>();
    down->id = doc.newId();
    down->name = "Down";
    down->text->text = "UP";
    down->text->size = 30;
    down->text->x = 470;
    down->text->y = 20;
    down->text->vertical = true;
    Vector::render(*down);
    doc.layers.push_back(down);
    doc.notifyLayers();

    const std::filesystem::path file = out / "path-type.vinpic";
    try {
        VintorFile::save(doc, file);
    } catch (const std::exception&) {
    }
    // The shared pointers keep the specs alive after the loaded document goes out of scope. If
    // loading throws before any spec is read, the list stays empty and both flags below stay
    // false.
    std::vector<std::shared_ptr<TextSpec>> read;
    try {
        if (const std::shared_ptr<Document> loaded = VintorFile::load(file))
            for (const Document::WalkEntry& entry : loaded->walk(true))
                if (const auto* text = as<TextLayer>(entry.layer.get())) read.push_back(text->text);
    } catch (const std::exception&) {
    }
    const std::optional<std::vector<double>> path = p ? p->text->onPath : std::nullopt;
    const double start = p ? p->text->pathStart : -1.0;
    bool matches = false, vertical = false;
    for (const std::shared_ptr<TextSpec>& text : read) {
        // Comparing has_value first means both paths exist by the time their sizes are read. The
        // number of points is compared, not their coordinates.
        const bool samePath = text->onPath.has_value() == path.has_value() &&
                              (!path || text->onPath->size() == path->size());
        // The two flags are gathered over all the texts, because different layers satisfy them.
        matches = matches || (samePath && std::abs(text->pathStart - start) < 0.000001);
        vertical = vertical || text->vertical;
    }
    check(matches && vertical, "text on a path and vertical text are kept in a " + VintorFile::appName + " file");
}

} // namespace

// The first five checks work on specs and layers alone and need no window. The file check comes
// after the tool check because it saves the same document and compares against the layer made
// there; the window closes last, since both use its document.
void pathType124With(CheckDriver& driver) {
    section("Type on a path, vertical type (" + VintorFile::appName + " 1.23)");
    pathTypeArcCheck();
    pathTypeVerticalCheck();
    pathTypeClosedCheck();
    pathTypeMovedCheck();
    pathTypeSpacingCheck();

    const CheckWindow window = driver.show(pathTypePicture());
    PictureWindowModel* c = driver.model(window);
    if (!c || !c->typeTool) {
        check(false, "a picture for path type opens");
        return;
    }
    const std::shared_ptr<TextLayer> p = pathTypeToolCheck(window, *c);
    pathTypeFileCheck(c->doc(), p);
    driver.close(window);
}

void pathType124(CheckDriver& driver) {
    pathType124With(driver);
}

} // namespace vintor::SelfTest
