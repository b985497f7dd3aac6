/*
 * Runs the retouching kinds of Stroke, and the colour a paint dab takes, on small in-memory planes
 * and reads single pixels back. Most tests fill a plane, make one click through a helper that sets
 * the stroke up before its first dab, and compare the pixel with an exact ARGB value. Tests that
 * need several dabs drive a Stroke directly, because sampled colours, carried paint and coverage
 * belong to the stroke and last from one call to the next. A few call single steps such as the
 * tone curve, the blur or the next paint colour without painting.
 */
#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Brush/Brush.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace vintor;

namespace {

// A hard 20-pixel brush: one click at a pixel centre covers that pixel fully.
BrushSettings hard(double size = 20) {
    BrushSettings b;
    b.size = size;
    b.hardness = 1;
    // With pressure kept out of the size, the diameter is exactly the one given.
    b.pressureSize = false;
    return b;
}

struct Click {
    std::shared_ptr<Tiles> plane;
    RectI changed;
};

// One click at (x + 0.5, y + 0.5) with the given kind.
Click click(std::shared_ptr<Tiles> plane, StrokeKind kind, const BrushSettings& brush, int64_t x, int64_t y,
            const std::function<void(Stroke&)>& prepare = {}, uint32_t colour = 0xFF000000) {
    Stroke stroke(plane, brush, kind, colour, nullptr, false);
    // Source, offset and tolerance have to be in place before the first point, since that call
    // already paints.
    if (prepare) prepare(stroke);
    RectI r = stroke.to(double(x) + 0.5, double(y) + 0.5, 1);
    return {plane, r};
}

std::shared_ptr<Tiles> filled(uint32_t c, RectI area = {0, 0, 64, 64}, uint32_t background = 0) {
    auto t = std::make_shared<Tiles>(background);
    t->fill(area, c);
    return t;
}

} // namespace

TEST(RetouchClone, HistoryBrushRestoresTheSourceExactly) {
    auto source = filled(0x80336699);
    // This one hole in a half-transparent source shows whether transparency is copied or merely
    // composited.
    source->set(20, 20, 0x00000000);
    auto plane = filled(0xFFFF0000);
    auto history = [&](Stroke& s) {
        s.source = source->snapshot();
        // Compositing a transparent source would leave the opaque red as it was; with this flag
        // the source pixel takes its place, alpha included.
        s.cloneReplaces = true;
    };
    click(plane, StrokeKind::clone, hard(), 20, 20, history);
    EXPECT_EQ(plane->get(20, 20), 0x00000000u); // transparency comes back too
    click(plane, StrokeKind::clone, hard(), 30, 30, history);
    EXPECT_EQ(plane->get(30, 30), 0x80336699u);

    // Half coverage over a transparent pixel: the source colour at about half its alpha.
    auto empty = std::make_shared<Tiles>(0u);
    BrushSettings half = hard();
    half.opacity = 0.5;
    click(empty, StrokeKind::clone, half, 10, 10, history);
    uint32_t p = empty->get(10, 10);
    EXPECT_EQ(p & 0xFFFFFF, 0x336699u);
    // The source alpha 0x80 is 128, and half opacity leaves 64. The exact colour check above shows
    // that only the alpha is scaled, not the colour channels.
    EXPECT_NEAR(Px::a(p), 64, 1);
}

TEST(RetouchClone, StampLaysTheSourceWithItsAlphaAndPatternsTile) {
    auto source = filled(0x80336699);
    auto empty = std::make_shared<Tiles>(0u);
    click(empty, StrokeKind::clone, hard(), 10, 10, [&](Stroke& s) { s.source = source; });
    EXPECT_EQ(empty->get(10, 10), 0x80336699u);

    // A 10 x 10 pattern whose pixel holds its column; offset (3, 0).
    auto pattern = std::make_shared<Bitmap32>(10, 10);
    for (int64_t y = 0; y < 10; ++y)
        for (int64_t x = 0; x < 10; ++x) (*pattern)(x, y) = 0xFF000000u | uint32_t(x);
    auto plane = std::make_shared<Tiles>(0u);
    BrushSettings big = hard(40);
    // The two 40-pixel clicks overlap, and 15 is not a multiple of the pattern's width, so the
    // columns agree only if the pattern is anchored to the plane and not to the click.
    for (int64_t at : {0, -15})
        click(plane, StrokeKind::clone, big, at, 0, [&](Stroke& s) {
            s.pattern = pattern;
            s.sourceDx = 3;
        });
    // The expected column is x - 3 wrapped into 0 ... 9, also below zero: x = 0 gives -3, which
    // wraps to 7, and x = -17 gives -20, which wraps to 0.
    const struct {
        int64_t x;
        uint32_t column;
    } cases[] = {{0, 7}, {3, 0}, {12, 9}, {-1, 6}, {-7, 0}, {-17, 0}};
    for (const auto& c : cases) EXPECT_EQ(plane->get(c.x, 0), 0xFF000000u | c.column) << c.x;
}

TEST(RetouchTone, DodgeAndBurn) {
    // The weight is 1 at mid-grey and 0.2 at black and white.
    const struct {
        int channel;
        bool dodge;
        int want;
    } cases[] = {{128, true, 191}, {0, true, 26}, {255, false, 230}, {255, true, 255}, {0, false, 0}, {128, false, 64}};
    for (const auto& c : cases) EXPECT_EQ(Stroke::tone(c.channel, c.dodge, 0.5f), c.want) << c.channel;

    auto plane = filled(0xFF808080);
    click(plane, StrokeKind::dodge, hard(), 10, 10);
    // 0xBF is 191, the value the table gives for 128 at strength 0.5.
    EXPECT_EQ(plane->get(10, 10), 0xFFBFBFBFu);
    // Going over the spot again and again within one stroke lightens it only once.
    auto twice = filled(0xFF808080);
    Stroke again(twice, hard(), StrokeKind::dodge, 0, nullptr, false);
    // The points swing between 10.5 and 14.5, so pixel 10 stays under the 20-pixel dab throughout
    // and would brighten further if dabs added up.
    for (int i = 0; i < 4; ++i) again.to(i % 2 ? 14.5 : 10.5, 10.5, 1);
    EXPECT_EQ(twice->get(10, 10), 0xFFBFBFBFu);
    auto dark = filled(0x80000000);
    click(dark, StrokeKind::burn, hard(), 10, 10);
    EXPECT_EQ(dark->get(10, 10), 0x80000000u); // alpha kept
}

TEST(RetouchSoft, TapsSpreadWithTheDiameterUpToEightPixels) {
    auto plane = std::make_shared<Tiles>(0u);
    // The white pixels sit 3, 8 and 13 to the right of the sampled points, on rows too far apart
    // for one call to see two of them.
    plane->set(103, 100, 0xFFFFFFFF);
    plane->set(108, 200, 0xFFFFFFFF);
    plane->set(113, 300, 0xFFFFFFFF);
    Stroke stroke(plane, hard(), StrokeKind::blur, 0, nullptr, false);
    // Weight 6 x 4 = 24 of 256 for a tap one step right of the centre row.
    EXPECT_EQ(stroke.soft(100, 100, 100), 0x18FFFFFFu);
    // 255 x 24 / 256 is 23.9, which rounds to 0x18. The colour stays pure white because
    // transparent neighbours add no black to it.
    EXPECT_EQ(stroke.soft(100, 200, 400), 0x18FFFFFFu);
    EXPECT_EQ(stroke.soft(100, 300, 400), 0u); // 13 pixels away is not a tap at the cap of 8
    EXPECT_EQ(stroke.soft(500, 500, 30), 0u);  // a transparent neighbourhood
}

TEST(RetouchBlurSharpen, FlatColourIsAFixedPointAndTransparencyStays) {
    for (StrokeKind kind : {StrokeKind::blur, StrokeKind::sharpen}) {
        auto plane = filled(0xFF4080C0);
        click(plane, kind, hard(), 30, 30);
        // Rounding in the weighted average must not shift a flat colour even by one step.
        EXPECT_EQ(plane->get(30, 30), 0xFF4080C0u);
    }
    auto empty = std::make_shared<Tiles>(0u);
    click(empty, StrokeKind::blur, hard(), 30, 30);
    EXPECT_EQ(empty->get(30, 30), 0u);

    // Sharpen pushes a pixel away from its neighbourhood.
    auto plane = filled(0xFF404040);
    // The centre is brighter than its surroundings, so sharpening has to raise it above 0x80.
    plane->set(30, 30, 0xFF808080);
    click(plane, StrokeKind::sharpen, hard(), 30, 30);
    EXPECT_GT(Px::r(plane->get(30, 30)), 0x80);
}

TEST(RetouchSponge, DesaturatesTowardsLuminance) {
    // A grey already equals its own luminance, so it must come back unchanged.
    auto grey = filled(0xFF777777);
    click(grey, StrokeKind::sponge, hard(), 10, 10);
    EXPECT_EQ(grey->get(10, 10), 0xFF777777u);
    auto red = filled(0xFFFF0000);
    click(red, StrokeKind::sponge, hard(), 10, 10);
    // One click at full coverage removes the whole saturation: red keeps about 30 % of 255 in each
    // channel.
    EXPECT_EQ(red->get(10, 10), 0xFF4D4D4Du); // 77
}

TEST(RetouchBackgroundErase, ToleranceWithASoftEdge) {
    // The alpha rises from 0 at a difference of 40, the tolerance, to 255 at 64. The middle case
    // differs by 52, halfway, and keeps 128.
    const struct {
        uint32_t pixel;
        int alpha;
    } cases[] = {{0xFF284040, 0}, {0xFF344040, 128}, {0xFF404040, 255}};
    for (const auto& c : cases) {
        auto plane = filled(c.pixel);
        plane->set(0, 0, 0xFF004040); // the sampled colour: red differs by 40, 52 and 64
        Stroke s(plane, hard(40), StrokeKind::backgroundErase, 0, nullptr, false);
        s.eraseTolerance = 40;
        s.sampleContinuously = false;
        s.to(0.5, 0.5, 1); // samples (0, 0) and erases around it
        // The neighbour is read because (0, 0) itself holds the sampled colour and would match at
        // any tolerance.
        uint32_t p = plane->get(1, 0);
        EXPECT_EQ(Px::a(p), c.alpha) << std::hex << c.pixel;
        if (c.alpha == 0) {
            // A fully erased pixel loses its colour as well as its alpha.
            EXPECT_EQ(p, 0u);
        }
    }
}

TEST(RetouchColourReplace, KeepsAlphaAndSkipsTransparentPixels) {
    auto plane = filled(0x80808080);
    plane->set(10, 10, 0x80808080);
    plane->set(11, 10, 0);
    click(plane, StrokeKind::colorReplace, hard(), 10, 10, {}, 0xFFFF0000);
    uint32_t p = plane->get(10, 10);
    EXPECT_EQ(Px::a(p), 0x80);
    // Only the direction of the shift is checked: the grey had equal channels, and now red leads.
    EXPECT_GT(Px::r(p), Px::g(p));
    EXPECT_EQ(plane->get(11, 10), 0u);

    // Over transparent pixels it keeps sampling until it meets colour.
    auto empty = std::make_shared<Tiles>(0u);
    click(empty, StrokeKind::colorReplace, hard(), 10, 10, {}, 0xFFFF0000);
    EXPECT_EQ(empty->get(10, 10), 0u);
}

TEST(RetouchSmudge, FirstDabPicksUpAndLaterDabsDrag) {
    auto plane = std::make_shared<Tiles>(0xFFFFFFFF);
    plane->fill({0, 0, 10, 20}, 0xFF0000FF);
    BrushSettings brush = hard(20);
    Stroke stroke(plane, brush, StrokeKind::smudge, 0, nullptr, false);
    // The first dab only loads the brush, so it reports no change. It spans x = -5 ... 15, yet the
    // white at 12 below stays.
    EXPECT_TRUE(stroke.to(5, 10, 1).isEmpty());
    EXPECT_EQ(plane->get(12, 10), 0xFFFFFFFFu);
    RectI r;
    for (double x = 6; x <= 16; x += 1) r = r.unionWith(stroke.to(x, 10, 1));
    EXPECT_FALSE(r.isEmpty());
    uint32_t dragged = plane->get(14, 10);
    // White has full blue too, so it is the low red in the next check that proves blue paint
    // arrived.
    EXPECT_GT(Px::b(dragged), 0xC0);
    EXPECT_LT(Px::r(dragged), 0x40); // the blue was carried right

    // With the transparency locked, smudging into a transparent area leaves it transparent.
    auto layer = std::make_shared<Tiles>(0u);
    layer->fill({0, 0, 10, 20}, 0xFF0000FF);
    // The last argument locks the transparency.
    Stroke locked(layer, brush, StrokeKind::smudge, 0, nullptr, true);
    for (double x = 5; x <= 16; x += 1) locked.to(x, 10, 1);
    EXPECT_EQ(layer->get(14, 10), 0u);
}

TEST(RetouchSmudge, APressureChangeResizesTheCarriedPaint) {
    auto plane = std::make_shared<Tiles>(0xFFFFFFFF);
    plane->fill({0, 0, 30, 30}, 0xFF00FF00);
    BrushSettings brush = hard(20);
    brush.pressureSize = true;
    Stroke stroke(plane, brush, StrokeKind::smudge, 0, nullptr, false);
    stroke.to(10, 15, 1);
    // The paint was picked up at the full diameter and has to be fitted to the smaller dab before
    // it is laid down.
    stroke.to(20, 15, 0.3);
    RectI r = stroke.to(25, 15, 0.3);
    EXPECT_FALSE(r.isEmpty());
    EXPECT_LT(r.w, 23); // windows of the smaller dab only
}

TEST(PaintColour, WetPaintPicksUpAndRefillFlowsBack) {
    auto white = std::make_shared<Tiles>(0xFFFFFFFF);
    BrushSettings wet = hard();
    wet.wet = 1;
    // Refill is off, so only pickup can change the paint. Nothing is painted either, so each call
    // meets the same white.
    wet.refill = -1;
    Stroke drift(white, wet, StrokeKind::paint, 0xFFFF0000, nullptr, false);
    uint32_t first = drift.nextColour(50, 50, 20);
    uint32_t later = first;
    for (int i = 0; i < 10; ++i) later = drift.nextColour(50, 50, 20);
    // Red has no green and white has 255, so the green channel measures the drift.
    EXPECT_GT(Px::g(later), Px::g(first)); // towards white
    EXPECT_EQ(Px::a(later), 255);

    // Refill 1 alone moves the paint 80 of 255 towards the stroke colour each dab.
    BrushSettings refill = hard();
    refill.refill = 1;
    Stroke back(std::make_shared<Tiles>(0u), refill, StrokeKind::paint, 0xFFFF0000, nullptr, false);
    // Puts blue on the brush while the stroke colour stays red, which makes the flow back visible.
    back.carry(0xFF0000FF);
    uint32_t c = back.nextColour(0, 0, 20);
    EXPECT_EQ(c, 0xFF5000AFu); // (0 x 175 + 255 x 80 + 127) / 255 = 80; (255 x 175 + 127) / 255 = 175

    // Refill 0 still moves 4 of 255; refill off moves nothing.
    BrushSettings slow = hard();
    slow.refill = 0;
    Stroke four(std::make_shared<Tiles>(0u), slow, StrokeKind::paint, 0xFFFF0000, nullptr, false);
    four.carry(0xFF0000FF);
    // Red becomes 4 and blue 255 - 4 = 251, or 0xFB.
    EXPECT_EQ(four.nextColour(0, 0, 20), 0xFF0400FBu);
    Stroke none(std::make_shared<Tiles>(0u), hard(), StrokeKind::paint, 0xFFFF0000, nullptr, false);
    none.carry(0xFF0000FF);
    EXPECT_EQ(none.nextColour(0, 0, 20), 0xFF0000FFu);
}

TEST(PaintColour, JitterStaysInItsRangeAndMasksStayGrey) {
    BrushSettings jitter = hard();
    jitter.colourJitter = 1;
    Stroke s(std::make_shared<Tiles>(0u), jitter, StrokeKind::paint, 0xFFFF0000, nullptr, false);
    for (int i = 0; i < 200; ++i) {
        uint32_t c = s.nextColour(0, 0, 20);
        auto hsv = Adjustments::rgbToHsv(Px::r(c), Px::g(c), Px::b(c));
        // Red lies at hue 0, so the distance goes round the circle: a hue of 350 is 10 away, not
        // 350.
        double distance = std::min(hsv.h, 360 - hsv.h);
        // Close to grey the hue is mostly rounding noise, so those colours are skipped.
        if (hsv.s > 0.05) {
            EXPECT_LE(distance, 30.0) << std::hex << c;
        }
    }
    BrushSettings hue = hard();
    hue.hueJitter = 1;
    // On this opaque white plane the jittered colours come out grey, although the stroke colour is
    // red.
    Stroke mask(std::make_shared<Tiles>(0xFFFFFFFF), hue, StrokeKind::paint, 0xFFFF0000, nullptr, false);
    bool varied = false;
    uint32_t firstGrey = mask.nextColour(0, 0, 20);
    for (int i = 0; i < 50; ++i) {
        uint32_t c = mask.nextColour(0, 0, 20);
        EXPECT_TRUE(Px::r(c) == Px::g(c) && Px::g(c) == Px::b(c)) << std::hex << c;
        varied = varied || c != firstGrey;
    }
    // Without this check a jitter that did nothing would pass as well, since a constant grey also
    // has equal channels.
    EXPECT_TRUE(varied);
}
