// The Perspective Crop tool on a picture of a sign seen at an angle: a frame
// drawn and its corners dragged onto the sign, Return, the text layer carried
// along as pixels, Undo; then corners clicked in an odd order, a size given,
// and a frame whose sides cross.

#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Warp.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Tools/CropTool.hpp"
#include "VintorPicture/Shared/Tools/PerspectiveCrop.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <array>
#include <cstdlib>

namespace vintor::SelfTest {

namespace {

// Clockwise from the top left of the sign, the order in which perspectiveCrop131 pairs them with
// (0, 0), (1, 0), (1, 1) and (0, 1). signDrawn and signMatches go by the same index, so reordering
// this list alone breaks both.
const std::vector<ToolPoint> signCorners{{90, 50}, {320, 80}, {300, 250}, {110, 235}};
// The upright rectangle first drawn. Its entry k is the corner later dragged onto signCorners[k].
const std::vector<ToolPoint> signDrawn{{150, 120}, {250, 120}, {250, 200}, {150, 200}};
// Indexes into signCorners: (300, 250), (320, 80), (90, 50), (110, 235). The round starts at the
// bottom right and runs anticlockwise, but neighbours stay neighbours, so the sides do not cross.
const std::array<size_t, 4> signClickOrder{2, 1, 0, 3};
// Sides 0 to 1 and 2 to 3 are the two diagonals of one rectangle, so they cross at (200, 175).
const std::vector<ToolPoint> signCrossing{{100, 100}, {300, 250}, {300, 100}, {100, 250}};

std::vector<Warp::Point> signPoints(const std::vector<ToolPoint>& points) {
    std::vector<Warp::Point> out;
    for (const ToolPoint& p : points) out.emplace_back(p.x, p.y);
    return out;
}

// 400 x 300 of grey with the sign, blue in its left half and orange in its
// right, under a text layer "Words"; the background active, one step "New".
std::shared_ptr<Document> signScene(const std::string& name, const Matrix4x4& m) {
    Bitmap32 bitmap(400, 300);
    for (int64_t y = 0; y < 300; ++y)
        for (int64_t x = 0; x < 400; ++x) {
            // m leads from the picture to the unit square, so each pixel asks where its centre
            // falls on the sign. u runs along the sign's width, which makes u = 0.5 the upright
            // line that must end up in the middle after the crop.
            const auto [u, v] = m.map(double(x) + 0.5, double(y) + 0.5);
            const bool on = u >= 0 && u <= 1 && v >= 0 && v <= 1;
            bitmap(x, y) = !on ? 0xFF808080u : u < 0.5 ? 0xFF2050D0u : 0xFFF0C020u;
        }
    auto doc = SharedChecks::newDocument(400, 300, name);
    auto background = SharedChecks::newLayer(*doc, "Background");
    background->pixels->writeRect(0, 0, bitmap);
    // Placed well inside the sign, so the crop has to carry it along although another layer is
    // active.
    auto words = SharedChecks::newTextLayer(*doc, "Words", "SIGN", 30, 150, 120,
        [](TextSpec& t) { t.color = 0xFF101010u; });
    SharedChecks::finish(*doc, {background, words}, background);
    return doc;
}

// The first x from 1 in the row that is orange; -1 for none.
int64_t signEdge(const Bitmap32& b, int64_t row) {
    // signFlat and signIsFlat pass b.h - 7, which is negative for a picture under 7 rows high.
    if (row < 0 || row >= b.h) return -1;
    // The grey around the sign is 128 in each channel and the blue half has red 32, so both stay
    // under the red limit of 151; the orange, red 240 and green 192, passes.
    for (int64_t x = 1; x < b.w; ++x)
        if (Px::r(b(x, row)) >= 151 && Px::g(b(x, row)) >= 121) return x;
    return -1;
}

// A place outside the picture gives 0, which is neither blue nor orange to signIsFlat, so a result
// that is too small fails there instead of reading out of bounds.
uint32_t signPixel(const Bitmap32& b, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < b.w && y < b.h ? b(x, y) : 0u;
}

std::string signFlat(const Bitmap32& b) {
    return value(b.w) + " x " + value(b.h) + ", halves meet at " + value(signEdge(b, 6)) + " (top) and " +
           value(signEdge(b, b.h - 7)) + " (bottom), corners " + hex8(signPixel(b, 2, 2)) + " and " +
           hex8(signPixel(b, b.w - 3, b.h - 3));
}

// Blue must be on the left and orange on the right in all four corners, which a mirrored or
// half-turned result fails. A quarter turn fails too, as the halves would then meet along a row.
// The samples lie 2 pixels in from the edges, where blending with the surroundings matters less,
// and the meeting line may be 2 columns off the middle. A missing edge counts as -1, far from the
// middle of any picture of useful width.
bool signIsFlat(const Bitmap32& b) {
    const auto blue = [&](int64_t x, int64_t y) {
        const uint32_t p = signPixel(b, x, y);
        return Px::r(p) < 90 && Px::b(p) >= 151;
    };
    const auto orange = [&](int64_t x, int64_t y) {
        const uint32_t p = signPixel(b, x, y);
        return Px::r(p) >= 181 && Px::b(p) < 90;
    };
    const int64_t middle = b.w / 2;
    return std::llabs(signEdge(b, 6) - middle) <= 2 && std::llabs(signEdge(b, b.h - 7) - middle) <= 2 &&
           blue(2, 2) && blue(2, b.h - 3) && orange(b.w - 3, b.h - 3) && orange(b.w - 3, 2);
}

// Compares corner by corner in the order of signCorners, so the right places in another order
// fail. The negated test also turns down a coordinate that is not a number.
bool signMatches(const std::array<ToolPoint, 4>& q) {
    for (size_t k = 0; k < 4; ++k)
        if (!(std::abs(q[k].x - signCorners[k].x) < 0.6 && std::abs(q[k].y - signCorners[k].y) < 0.6)) return false;
    return true;
}

std::shared_ptr<Bitmap32> signComposite(const Document& d) {
    return Compositor::render(d.layers, RectI(0, 0, d.width(), d.height()));
}

ToolKey signReturn() {
    ToolKey key;
    key.code = ToolKey::Code::returnKey;
    key.text = "\r";
    return key;
}

// The class a layer is made as, by its kind.
std::string signClassName(const Layer& layer) {
    switch (layer.kind()) {
    case LayerKind::raster: return "RasterLayer";
    case LayerKind::text: return "TextLayer";
    case LayerKind::shape: return "ShapeLayer";
    case LayerKind::smartObject: return "SmartObjectLayer";
    case LayerKind::group: return "GroupLayer";
    case LayerKind::adjustment: return "AdjustmentLayer";
    case LayerKind::kept: return "KeptLayer";
    }
    return "Layer";
}

// Searches by name because the crop turns the text into pixels: the name is what the checks can
// follow across the crop and the undo. Null when no layer has it.
LayerPtr signLayerNamed(const Document& d, const std::string& name) {
    for (const auto& entry : d.walk(true))
        if (entry.layer->name == name) return entry.layer;
    return nullptr;
}

// The frame drawn and its corners dragged onto the sign, Return, the text, Undo.
void signDrawnFrame(CheckDriver& driver, const Matrix4x4& m, int64_t W, int64_t H) {
    const CheckWindow window = driver.show(signScene("Perspective Crop", m));
    PictureWindowModel* c = driver.model(window);
    if (!c) return;
    auto& tool = c->toolField<PerspectiveCropTool>(Tools::perspectiveCrop);
    const auto at = [&](ToolPoint p) { return toolPointer(window, p); };

    // The shortcut is looked up while the Crop tool is selected, as the check's words claim; its
    // answer is only compared further down.
    c->selectTool(c->cropTool.get());
    Tool* shiftC = c->toolForKey("C", true);
    c->selectTool(&tool);
    // One drag from (150, 120) to the opposite corner (250, 200) sets all four corners of
    // signDrawn.
    tool.down(at(signDrawn[0]));
    tool.move(at({200, 160}), true);
    tool.move(at(signDrawn[2]), true);
    tool.up(at(signDrawn[2]));
    // Each press must land where that corner still stands. Only one corner moves per round, so
    // signDrawn[k] still holds when its turn comes. Corner 0 goes from (150, 120) by way of (120,
    // 85) to (90, 50).
    for (size_t k = 0; k < 4; ++k) {
        const ToolPoint from = signDrawn[k], to = signCorners[k];
        tool.down(at(from));
        tool.move(at({(from.x + to.x) / 2, (from.y + to.y) / 2}), true);
        tool.move(at(to), true);
        tool.up(at(to));
    }
    // The tool takes each corner as its events arrive: only its posted repaints are left.
    deliverPosted();
    std::string corners;
    // The cast drops the fraction, so a corner at 89.7 is reported as 89 although signMatches
    // accepts it for 90.
    for (const ToolPoint& p : tool.q)
        corners += (corners.empty() ? "" : "  ") + value(int64_t(p.x)) + "," + value(int64_t(p.y));
    check(tool.has && signMatches(tool.q) && tool.sound() && shiftC == &tool,
          "Perspective Crop (Shift-C from the Crop tool): a frame is drawn, and each corner dragged onto a corner of "
          "a sign seen at an angle (" +
              corners + ")");

    // Taken before Return, while the frame is still on the picture.
    shot(QtCheckDriver::widgets(window).window, "17b perspective crop");
    tool.keyDown(signReturn());
    Document& d = c->doc();
    // The undo title tells that the crop has landed. If the wait gives up, the check below fails
    // on that same title.
    wait(5, [&d] { return d.history().undoTitle() == "Perspective Crop"; });
    const auto flat = signComposite(d);
    const std::string title = d.history().undoTitle();
    check(d.width() == W && d.height() == H && flat && signIsFlat(*flat) && title == "Perspective Crop",
          "Return makes the sign flat and upright: the canvas is its size, its halves meet straight down the middle, "
          "nothing from outside it (" +
              (flat ? signFlat(*flat) : std::string("no picture")) + ", expected " + value(W) + " x " +
              value(H) + ", step " + title + ")");

    const LayerPtr words = signLayerNamed(d, "Words");
    int64_t dark = 0;
    // With no layer of that name, or none that holds pixels, the count stays 0 and the check fails
    // without touching a null pointer.
    if (const RasterLayer* raster = words ? words->as<RasterLayer>() : nullptr) {
        const auto pixels = raster->pixels->readRect(RectI(0, 0, d.width(), d.height()));
        // The text colour is 16 in each channel, far below the limit of 59. Thin, half-transparent
        // edge pixels are left out by the alpha limit.
        for (int64_t i = 0; pixels && i < pixels->count(); ++i)
            if (Px::a(pixels->px[i]) >= 201 && Px::lum(pixels->px[i]) <= 59) ++dark;
    }
    check(words && dark > 100 && words->kind() != LayerKind::text && words->as<RasterLayer>(),
          "its text comes along as pixels (a perspective cannot stay text), the layer kept by its name (" +
              (words ? signClassName(*words) : std::string("none")) + ", " + value(dark) + " dark pixels)");

    QtCheckDriver::undoStep(window);
    // The title has to change before the size and the layer are read, or the check could still see
    // the cropped picture.
    wait(5, [c] { return c->doc().history().undoTitle() != "Perspective Crop"; });
    const Document& back = c->doc();
    const LayerPtr text = signLayerNamed(back, "Words");
    check(back.width() == 400 && back.height() == 300 && text && text->kind() == LayerKind::text,
          "one undo brings the picture back as it was, the text editable again (" + value(back.width()) + " x " +
              value(back.height()) + ")");
    // Comes last because c, the tool and the documents read above belong to this window.
    driver.close(window);
    flushDeletions();
}

// Corners clicked in an odd order, a size given, a frame whose sides cross.
void signClickedFrame(CheckDriver& driver, const Matrix4x4& m, int64_t W, int64_t H) {
    const CheckWindow window = driver.show(signScene("Perspective Crop, clicked", m));
    PictureWindowModel* c = driver.model(window);
    if (!c) return;
    auto& tool = c->toolField<PerspectiveCropTool>(Tools::perspectiveCrop);
    c->selectTool(&tool);
    for (const size_t k : signClickOrder) {
        const PointerInfo p = toolPointer(window, signCorners[k]);
        // A press and release at one point with no move between them is a click, where the other
        // check drags.
        tool.down(p);
        tool.up(p);
    }
    // The tool takes each corner as its events arrive: only its posted repaints are left.
    deliverPosted();
    // Read before apply, so the check judges what the clicks made, whatever the crop does to the
    // frame afterwards.
    const bool framed = tool.has;
    tool.apply();
    wait(5, [c] { return c->doc().history().undoTitle() == "Perspective Crop"; });
    auto flat = signComposite(c->doc());
    // W and H were worked out from the corners in their clockwise order, so a tool that kept the
    // clicked order could give another size or a turned sign.
    check(framed && c->doc().width() == W && c->doc().height() == H && flat && signIsFlat(*flat),
          "or click its four corners, in any order round: the result still comes out upright, never turned or "
          "mirrored (" +
              (flat ? signFlat(*flat) : std::string("no picture")) + ")");

    QtCheckDriver::undoStep(window);
    wait(5, [c] { return c->doc().history().undoTitle() != "Perspective Crop"; });
    // The sign must fill 300 x 150 whatever its own proportions, and signIsFlat measures from the
    // result's width, so the halves should meet near column 150.
    tool.outW = 300;
    tool.outH = 150;
    c->selectTool(&tool);
    tool.setFrame(signCorners);
    tool.apply();
    wait(5, [c] { return c->doc().history().undoTitle() == "Perspective Crop"; });
    flat = signComposite(c->doc());
    check(c->doc().width() == 300 && c->doc().height() == 150 && flat && signIsFlat(*flat),
          "with W and H given, the result is that size (" + (flat ? signFlat(*flat) : std::string("no picture")) +
              ")");
    // Back to 0, the value for no given size, so that 300 x 150 does not carry over into the
    // crossing frame.
    tool.outW = 0;
    tool.outH = 0;
    QtCheckDriver::undoStep(window);
    // The refusal below is proved by the title not being "Perspective Crop", so the title of the
    // crop just undone must be gone first.
    wait(5, [c] { return c->doc().history().undoTitle() != "Perspective Crop"; });

    tool.setFrame(signCrossing);
    tool.apply();
    // Nothing to wait for: this proves the crossing frame is refused.
    spin(0.05);
    Document& d = c->doc();
    const std::string title = d.history().undoTitle();
    check(!tool.sound() && d.width() == 400 && d.height() == 300 && title != "Perspective Crop",
          "a frame whose sides cross is refused, the picture left as it was (" + value(d.width()) + " x " +
              value(d.height()) + ", step " + title + ")");
    // The refused frame is dropped before its window closes.
    tool.clear();
    driver.close(window);
    flushDeletions();
}

} // namespace

// Works out the sign's mapping and expected size once and hands them to both checks, so the
// painted scene and the measured result rest on the same four corners. Each check opens and closes
// its own window, so neither needs the other to have run.
void perspectiveCrop131(CheckDriver& driver) {
    section("Perspective Crop (" + VintorFile::appName + " 1.30)");
    const auto m = Warp::homography(signPoints(signCorners), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // Corners that allow no mapping leave m empty. The section then reports one failure and stops,
    // as both checks dereference it.
    if (!m) {
        check(false, "the sign's perspective can be worked out");
        return;
    }
    std::vector<DocOps::CropPoint> corners;
    for (const ToolPoint& p : signCorners) corners.emplace_back(p.x, p.y);
    // The size the engine itself gives for these corners, so the checks compare the tool's canvas
    // with that and not with fixed numbers.
    const auto [W, H] = DocOps::perspectiveSize(corners);
    signDrawnFrame(driver, *m, W, H);
    signClickedFrame(driver, *m, W, H);
}

} // namespace vintor::SelfTest
