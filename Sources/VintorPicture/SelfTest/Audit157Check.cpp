// The third audit's majors 10, 11, 18 to 21 and 23. All but the Straighten
// checks work on documents and bitmaps in memory; Straighten runs on a window.

#include "VintorPicture/SelfTest/Audit157Check.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Edit/Merge.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Vector/PathTrace.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QLocale>

#include <chrono>

namespace vintor::SelfTest {

namespace Audit157 {

// Runs seven checks one after another, each building its own document, bitmap or selection, so
// none depends on what an earlier one left behind. They share one path: set up a small input with
// known numbers, call the operation under test, read back a pixel, size or count, and hand the
// verdict to check with the measured values in its message. Where a result may be missing, a
// fallback value makes the check fail instead of crashing the run. The window check also waits for
// its step to be recorded before it reads the document.
std::unique_ptr<Selection> speckles(int64_t w, int64_t h, uint64_t seed) {
    // The loop below writes every byte, 0 as well as 255, so nothing depends on what the new
    // selection held.
    auto selection = std::make_unique<Selection>(w, h, Selection::Unfilled{});
    uint64_t state = seed;
    for (int64_t i = 0; i < selection->count(); ++i) {
        // Unsigned arithmetic wraps at 64 bits by definition, so the same seed gives the same
        // specks on every platform.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        selection->a[i] = ((state >> 33) & 3) == 0 ? 255 : 0;
    }
    return selection;
}

// A result without a bitmap counts as 0, the same as one with nothing drawn there. A caller that
// wants 0 must therefore also prove that something was drawn elsewhere.
int64_t drawnLeftOf(const Ops::Transformed& result, int64_t limit) {
    if (!result.bitmap) return 0;
    const Bitmap32& b = *result.bitmap;
    int64_t count = 0;
    for (int64_t y = 0; y < b.h; ++y)
        for (int64_t x = 0; x < b.w && result.x + x < limit; ++x)
            if (Px::a(b(x, y)) != 0) ++count;
    return count;
}

// The 0 for a point outside the result equals a fully transparent pixel, so callers test the alpha
// to know that something was drawn.
uint32_t pixelAt(const Ops::Transformed& result, int64_t x, int64_t y) {
    if (!result.bitmap) return 0;
    const int64_t col = x - result.x, row = y - result.y;
    if (col < 0 || row < 0 || col >= result.bitmap->w || row >= result.bitmap->h) return 0;
    return (*result.bitmap)(col, row);
}

// The lowest byte of a mask pixel is taken as its grey: 0xFF000000 gives 0 and counts as hidden,
// 0xFFFFFFFF gives 255 and does not. Without a mask the -1 falls below any range a caller accepts.
int64_t hiddenPixels(const Layer& layer, int64_t w, int64_t h) {
    if (!layer.mask) return -1;
    int64_t count = 0;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            if ((layer.mask->get(x, y) & 0xFF) < 128) ++count;
    return count;
}

} // namespace Audit157

namespace {

// Takes an id from the document but does not add the layer to it; the caller does that once the
// layer is set up.
std::shared_ptr<RasterLayer> audit157Layer(Document& doc, const std::string& name) {
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc.newId();
    layer->name = name;
    return layer;
}

void audit157Only(Document& doc, const LayerPtr& layer) {
    doc.layers = {layer};
    doc.active = layer;
}

void rasterizeKeepsSettings() {
    Document doc(100, 80, 72.0);
    auto half = audit157Layer(doc, "Half");
    half->fill = 0.5;
    half->link = 3;
    half->pixels->fill(RectI(10, 10, 30, 30), 0xFF2050D0);
    half->blendIf = std::make_shared<BlendRanges>();
    // The range starts at 10 and 20 instead of 0, so it is not open, and the check can tell a kept
    // Blend If from a fresh one.
    half->blendIf->set(0, false, 10, 20, 255, 255);
    audit157Only(doc, half);
    const auto raster = DocOps::rasterize(doc, half);
    // If rasterizing gives nothing, these zeros fail the check below.
    const double fill = raster ? raster->fill : 0;
    const int64_t link = raster ? raster->link : 0;
    const bool kept = raster && raster->blendIf && !raster->blendIf->isOpen();
    const uint32_t pixel = raster ? raster->pixels->get(20, 20) : 0;
    // The pixel must come back with its full alpha of 255. Had the Fill of 0.5 been worked into
    // the pixels as well, the alpha would be about 128 and the layer would be faded twice when
    // drawn.
    check(fill == 0.5 && link == 3 && kept && pixel == 0xFF2050D0,
          "major 10: Rasterize keeps Fill, Blend If and the link as the layer's settings; its pixels are not faded by "
          "them (fill " +
              value(fill) + ", link " + decimal(link) + ", Blend If " + (kept ? "kept" : "lost") + ", pixel " +
              hex8(pixel) + ")");
}

void clippedToLowFill() {
    Document doc(40, 40, 72.0);
    auto photo = audit157Layer(doc, "Photo");
    // Only just under 100%, so the base stays almost opaque and the inverted result can still be
    // nearly white.
    photo->fill = 0.99;
    photo->pixels->fill(RectI(0, 0, 40, 40), 0xFF000000);
    auto invert = std::make_shared<AdjustmentLayer>(std::make_shared<Adjustment>("invert"));
    invert->id = doc.newId();
    invert->name = "Invert";
    invert->clip = true;
    doc.layers = {photo, invert};
    doc.active = invert;
    const auto picture = Compositor::render(doc.layers, RectI(0, 0, 40, 40));
    const uint32_t pixel = picture && picture->w > 20 && picture->h > 20 ? (*picture)(20, 20) : 0u;
    // Black has a luminance of 0 and its inverse 255. The limit of 240 leaves room for the 1% the
    // Fill takes away, while a skipped adjustment stays far below it.
    check(Px::lum(pixel) > 240, "major 11: an adjustment clipped to a base whose Fill is under 100% still adjusts it "
                                "(Invert turns black white) (" +
                                    hex8(pixel) + ")");
}

void perspectiveCropConverging() {
    Document doc(1000, 500, 72.0);
    auto sign = audit157Layer(doc, "Sign");
    sign->pixels->fill(RectI(0, 0, 1000, 500), 0xFF808080);
    audit157Only(doc, sign);
    // The left side runs from y 150 to 350, 200 tall, and the right side from 50 to 450, 400 tall.
    // The slanted sides close by 200 over 300 pixels and so meet at x = 300, inside the picture;
    // whatever lies left of that line is beyond the horizon.
    const bool cropped = DocOps::perspectiveCrop(doc, {{600, 150}, {900, 50}, {900, 450}, {600, 350}}, 300, 300);
    check(cropped && doc.width() == 300,
          "major 18: Perspective Crop takes a frame whose far side is half as tall (its horizon between it and the "
          "corner) (cropped " +
              value(cropped) + ", " + decimal(doc.width()) + " x " + decimal(doc.height()) + ")");
}

void projectiveTransforms() {
    Bitmap32 picture(100, 100);
    picture.fill(0xFFE5484D);

    Matrix4x4 far;
    // At 400 times its size the 100 x 100 picture would be 40,000 pixels a side, or 1.6 billion
    // pixels. The 500 x 500 area passed to the transform is what keeps the result small.
    far.m11 = 400;
    far.m22 = 400;
    far.m33 = 1;
    far.m44 = 1;
    const Ops::Transformed big = Ops::transform(picture, far, 0, 0, Resampling::bilinear, RectI(0, 0, 500, 500));
    const int64_t w = big.bitmap ? big.bitmap->w : 0, h = big.bitmap ? big.bitmap->h : 0;
    // The size is tested first because reading column and row 480 needs at least 481 of each.
    const uint32_t corner = w >= 481 && h >= 481 ? (*big.bitmap)(480, 480) : 0u;
    check(w >= 481 && w <= 500 && h >= 481 && h <= 500 && corner == 0xFFE5484D,
          "major 19: Ops.transform draws only the area asked for (a perspective reaching far no longer makes a huge "
          "result) (" +
              decimal(w) + " x " + decimal(h) + ", " + hex8(corner) + ")");

    // Its horizon is the line x = 70.
    Matrix4x4 horizon;
    // A point is divided by 1 - x / 70. At x = 35 that is 0.5, so it lands at 70; at x = 100 it is
    // about -0.43, so it lands near -233. Everything in front of the horizon thus lands at 0 or
    // more, and everything beyond it far to the left.
    horizon.m11 = 1;
    horizon.m14 = -1.0 / 70.0;
    horizon.m22 = 1;
    horizon.m33 = 1;
    horizon.m44 = 1;
    // The area reaches to -400 so that a mirrored part, which would start near -233, would show up
    // in the count.
    const Ops::Transformed cut =
        Ops::transform(picture, horizon, 0, 0, Resampling::bilinear, RectI(-400, -400, 800, 800));
    // The limit of -2 instead of 0 tolerates a soft edge where the picture's left side is drawn.
    const int64_t beyond = Audit157::drawnLeftOf(cut, -2);
    // This point comes from about (23.3, 23.3) in the picture, where the divisor is two thirds, so
    // it must be drawn in the picture's colour.
    const uint32_t front = Audit157::pixelAt(cut, 35, 35);
    check(beyond == 0 && front >= 0xFF000000u && Px::r(front) >= 201,
          "major 19: what a perspective puts beyond its horizon is not drawn mirrored on the far side; what is in "
          "front of it is drawn (" +
              decimal(beyond) + " pixels drawn beyond it; in front " + hex8(front) + ")");
}

void straightenLayerMask() {
    Document doc(200, 200, 72.0);
    auto masked = audit157Layer(doc, "Masked");
    masked->pixels->fill(RectI(0, 0, 200, 200), 0xFF336699);
    // The mask is white wherever nothing is written, so only the black square filled next hides
    // anything.
    masked->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    masked->mask->fill(RectI(40, 40, 40, 40), 0xFF000000);
    audit157Only(doc, masked);
    DocOps::turnLayer(doc, *masked, 20);
    const int64_t hidden = Audit157::hiddenPixels(*masked, 200, 200);
    // Turning keeps the square's area near 40 x 40 = 1600, and the range allows for its stepped
    // edge. For a 200 x 200 mask turned by 20 degrees about its middle, black wedges at the
    // corners would add roughly 4900 more.
    check(hidden >= 1301 && hidden <= 1899, "major 20: Straighten Layer on a layer with a white (Reveal All) mask "
                                            "hides only the turned black square, no wedges round it (" +
                                                decimal(hidden) + " hidden pixels; the square is 1600)");
}

// 160 x 120 of a red ramp across and a green ramp down, with a see-through
// 20 x 20 window in the middle; one "Background", one step "Open".
std::shared_ptr<Document> audit157Tilted() {
    auto doc = std::make_shared<Document>(160, 120, 72.0);
    doc->name = "Tilted.png";
    auto background = audit157Layer(*doc, "Background");
    Bitmap32 bitmap(160, 120);
    // Red reaches 253 at x = 159 and green 238 at y = 119, so neither sum carries into the next
    // channel.
    for (int64_t y = 0; y < 120; ++y)
        for (int64_t x = 0; x < 160; ++x)
            bitmap(x, y) = 0xFF000000u + (uint32_t(255 * x / 160) << 16) + (uint32_t(2 * y) << 8) + 0x5Au;
    background->pixels->writeRect(0, 0, bitmap);
    background->pixels->fill(RectI(70, 50, 20, 20), 0x00000000);
    audit157Only(*doc, background);
    doc->history().reset("Open");
    return doc;
}

const RasterLayer* audit157FirstRaster(const Document& doc) {
    if (doc.layers.empty() || doc.layers.front()->kind() != LayerKind::raster) return nullptr;
    return doc.layers.front()->as<RasterLayer>();
}

void straightenWindow(CheckDriver& driver) {
    const CheckWindow window = driver.show(audit157Tilted());
    PictureWindowModel* c = driver.model(window);
    if (!c) {
        check(false, "major 21: a picture to straighten opens");
        return;
    }
    Document& doc = c->doc();
    const History& history = doc.history();

    c->straighten(4, true, true);
    // The corners are filled in a job; its outcome records the step and frees the window.
    wait(20, [&history, c] { return history.undoTitle() == "Straighten" && !c->busy; });
    const std::string title = history.undoTitle();
    const RasterLayer* layer = audit157FirstRaster(doc);
    // The fallbacks differ on purpose: 99 fails where 0 is wanted, and the 0 for the corner fails
    // where 255 is wanted.
    const int windowAlpha = layer ? Px::a(layer->pixels->get(80, 60)) : 99;
    const int cornerAlpha = layer ? Px::a(layer->pixels->get(1, 1)) : 0;
    check(title == "Straighten" && windowAlpha == 0 && cornerAlpha == 255 && doc.width() == 160,
          "major 21: Straighten with Content-Aware fills the empty corners but leaves a see-through window inside "
          "the picture as it was (step " +
              title + ", window alpha " + decimal(windowAlpha) + ", corner alpha " + decimal(cornerAlpha) + ", " +
              decimal(doc.width()) + " wide)");

    // After the first run the undo title already reads "Straighten", so waiting for that title
    // would end at once. The history position shows that a second step has arrived.
    const int64_t stepBefore = history.position();
    c->straighten(4, false, false);
    wait(5, [&history, stepBefore] { return history.position() != stepBefore; });
    const RasterLayer* turned = audit157FirstRaster(doc);
    const RectI bounds = turned ? turned->pixels->bounds() : RectI();
    const int64_t W = doc.width();
    // The picture must have become narrower than 160 while the layer still sticks out past its
    // left or right edge. A layer trimmed to the crop would fit within 0 to W.
    check(W <= 159 && bounds.w >= 1 && bounds.h >= 1 && (bounds.x < 0 || bounds.x + bounds.w > W),
          "major 21: Straighten without Content-Aware follows the bar's \"Delete what is cropped away\": off, the "
          "layer keeps what the crop leaves out (" +
              decimal(W) + " x " + decimal(doc.height()) + "; layer " + decimal(bounds.x) + ", " + decimal(bounds.y) +
              ", " + decimal(bounds.w) + " x " + decimal(bounds.h) + ")");
    driver.close(window);
}

void workPathOfSpecks() {
    // About a quarter of the 240,000 pixels are selected, some 60,000, which is far more specks
    // than the figures allowed below.
    const auto selection = Audit157::speckles(600, 400, 3);
    const auto start = std::chrono::steady_clock::now();
    VectorPathPtr path;
    try {
        path = PathTrace::trace(*selection, 1.0, *CancelToken::none());
    } catch (...) {
        // An error counts as no path.
        path = nullptr;
    }
    // The clock is read before the figures are counted, so the time covers the tracing alone.
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const int64_t ms = toInt(took.count() * 1000);
    const int64_t figures = path ? int64_t(path->figures.size()) : 0;
    constexpr int64_t most = 20000;
    check(path && ms <= 7999 && figures <= most,
          "major 23: Make Work Path on a speckled 600 x 400 selection finishes in seconds, with at most " +
              QLocale().toString(qlonglong(most)).toStdString() + " figures (" + decimal(figures) + " figures in " +
              decimal(ms) + " ms)");
}

} // namespace

void audit157With(CheckDriver& driver) {
    section("Third audit: majors 10, 11, 18, 19, 20, 21, 23 (" + VintorFile::appName + " 1.56)");
    rasterizeKeepsSettings();
    clippedToLowFill();
    perspectiveCropConverging();
    projectiveTransforms();
    straightenLayerMask();
    straightenWindow(driver);
    workPathOfSpecks();
}

void audit157(CheckDriver& driver) {
    audit157With(driver);
}

} // namespace vintor::SelfTest
