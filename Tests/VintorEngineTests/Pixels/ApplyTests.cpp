/*
 * Checks how bitmaps, fills and clears are combined into sparse Tiles planes, and how whole
 * bitmaps are flattened and mirrored. Pixels hold alpha in the top byte and colour that is not
 * premultiplied. Most tests build a plane with a background value, run one operation with or
 * without a Selection, then read back pixels, tile counts, bounds or the version number. Expected
 * values are either worked constants or rebuilt pixel by pixel from Px and Blend, so a change in
 * rounding there shows up here too. Where the processor count is pinned to 1 and 8, the outcome
 * must not depend on it.
 */
#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorPlatform/Processors.hpp"

#include "ProcessorCount.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

using namespace vintor;
using testpictures::Processors;
using testpictures::covering;

namespace {

// Returning the bitmap by value lets a call stand directly as an argument of Ops::apply, where the
// temporary lives until that call has finished.
Bitmap32 solid(int64_t w, int64_t h, uint32_t c) {
    Bitmap32 b(w, h);
    b.fill(c);
    return b;
}

// A canvas-sized selection with one coverage value inside r.
// One pixel through apply: plane pixel d at (3, 4), source s, optional coverage there.
uint32_t applyOne(uint32_t d, uint32_t s, int opacity, BlendMode mode, bool lockAlpha, bool replace,
                  int coverage = -1) {
    // A negative coverage passes no selection, so the weight is the opacity alone. Coverage 0
    // passes a real selection that covers nothing, so the two must stay distinct. Values above 255
    // would wrap in the cast to uint8_t.
    Tiles plane(0);
    plane.set(3, 4, d);
    SelectionPtr sel = coverage < 0 ? nullptr : covering(8, 8, {3, 4, 1, 1}, uint8_t(coverage));
    Ops::apply(plane, 3, 4, solid(1, 1, s), sel, opacity, mode, lockAlpha, replace);
    return plane.get(3, 4);
}

struct PixelCase {
    const char* what;
    // d is the pixel already on the plane and s the one laid onto it, both as alpha, red, green,
    // blue from the top byte down.
    uint32_t d, s;
    int opacity;
    int coverage; // -1: no selection
    BlendMode mode;
    bool lockAlpha, replace;
    uint32_t expected;
};

// Replacing weighs each colour by its own alpha. In "replace half" the weights are 255 x 127 =
// 32385 for green and 128 x 128 = 16384 for red, 48769 together. Alpha becomes 48769 / 255 = 191
// (0xBF), red 86 (0x56) and green 169 (0xA9). When both alphas are 0 there is no weight to divide
// by, and the pixel becomes 0.
TEST(ApplyTest, PixelArithmetic) {
    // In "over partial" the source weighs 128 x 255 = 32640 and the destination 128 x 127 = 16256,
    // 48896 together. That gives alpha 192 (0xC0), blue 255 x 32640 / 48896 = 170 (0xAA) and red
    // 85 (0x55).
    const PixelCase cases[] = {
        // Source-over onto an opaque, a transparent and a half-transparent destination.
        {"over opaque", 0xFF646464, 0xFFC80000, 128, -1, BlendMode::normal, false, false, 0xFF963232},
        {"over transparent", 0x00000000, 0xFF102030, 128, -1, BlendMode::normal, false, false, 0x80102030},
        {"over partial", 0x80FF0000, 0xFF0000FF, 128, -1, BlendMode::normal, false, false, 0xC05500AA},
        {"transparent source", 0x80FF0000, 0x00FFFFFF, 255, -1, BlendMode::normal, false, false, 0x80FF0000},
        // Coverage weighs like opacity: m = div255(opacity x coverage).
        {"coverage 128", 0xFF646464, 0xFFC80000, 255, 128, BlendMode::normal, false, false, 0xFF963232},
        {"coverage 128 at 200", 0xFF646464, 0xFFC80000, 200, 128, BlendMode::normal, false, false, 0xFF8B3D3D},
        {"coverage 0", 0xFF646464, 0xFFC80000, 255, 0, BlendMode::normal, false, false, 0xFF646464},
        {"opacity 0", 0xFF646464, 0xFFC80000, 0, -1, BlendMode::normal, false, false, 0xFF646464},
        // Out-of-range opacities are held to 0-255 rather than overflowing the alpha byte.
        {"opacity above 255", 0xFF646464, 0x80C80000, 300, -1, BlendMode::normal, false, false, 0xFF963232},
        {"opacity below 0", 0xFF646464, 0xFFC80000, -40, 255, BlendMode::normal, false, false, 0xFF646464},
        // Replacing mixes both by weight and ignores mode and lockAlpha.
        {"replace half", 0xFF00FF00, 0x80FF0000, 128, -1, BlendMode::normal, false, true, 0xBF56A900},
        {"replace coverage 128", 0xFF00FF00, 0x80FF0000, 255, 128, BlendMode::multiply, true, true, 0xBF56A900},
        {"replace coverage 255", 0xFF00FF00, 0x00123456, 255, 255, BlendMode::normal, false, true, 0x00123456},
        {"replace nothing left", 0x00123456, 0x00ABCDEF, 100, -1, BlendMode::normal, false, true, 0x00000000},
        {"replace full", 0xFF00FF00, 0x00ABCDEF, 255, -1, BlendMode::screen, false, true, 0x00ABCDEF},
        // Locked transparency keeps the destination's alpha, also where it is 0.
        {"lock alpha", 0x80FF0000, 0xFF0000FF, 255, -1, BlendMode::normal, true, false, 0x800000FF},
        {"lock alpha transparent", 0x00123456, 0xFF0000FF, 255, -1, BlendMode::normal, true, false, 0x00123456},
        // Modes with values that do not depend on rounding details.
        {"multiply black", 0xFFC86432, 0xFF000000, 255, -1, BlendMode::multiply, false, false, 0xFF000000},
        {"screen white", 0xFFC86432, 0xFFFFFFFF, 255, -1, BlendMode::screen, false, false, 0xFFFFFFFF},
        {"difference", 0xFFC86432, 0xFF3264C8, 255, -1, BlendMode::difference, false, false, 0xFF960096},
        {"multiply onto transparent", 0x00000000, 0xFF3264C8, 128, -1, BlendMode::multiply, false, false, 0x803264C8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(applyOne(c.d, c.s, c.opacity, c.mode, c.lockAlpha, c.replace, c.coverage), c.expected) << c.what;
}

TEST(ApplyTest, BlendModesGetTheEffectiveAlpha) {
    // The source's alpha is folded into the weight once: Blend::pixel gets e = div255(m x alpha).
    struct Case {
        BlendMode mode;
        bool lockAlpha;
    };
    // Normal is listed only with lockAlpha, because unlocked normal is defined by Px::over and
    // does not go through Blend::pixel.
    const Case cases[] = {{BlendMode::multiply, false}, {BlendMode::screen, false}, {BlendMode::overlay, false},
                          {BlendMode::hue, false},      {BlendMode::normal, true},  {BlendMode::colorDodge, true}};
    const uint32_t d = 0xA0C86432, s = 0x903264C8;
    for (const auto& c : cases)
        for (int coverage : {-1, 77, 255}) {
            // With coverage 77, m is div255(200 x 77) = 60 and e is div255(60 x 144) = 34, where
            // 144 is the source's alpha 0x90. Coverage 255 gives the same m = 200 as no selection,
            // so both end at e = 113.
            int m = coverage < 0 ? 200 : Px::div255(200 * coverage);
            uint32_t expected = Blend::pixel(d, s, Px::div255(m * 0x90), c.mode, c.lockAlpha);
            EXPECT_EQ(applyOne(d, s, 200, c.mode, c.lockAlpha, false, coverage), expected)
                << fileName(c.mode) << " " << coverage;
        }
}

TEST(ApplyTest, ReplaceAtFullOpacityCopiesExactly) {
    Tiles plane(0);
    plane.fill({0, 0, 10, 10}, 0xFF808080);
    // Zero-alpha pixels with and without colour bits sit beside alphas 1, 0x7F and 0xFF. At full
    // weight a copy must keep even the hidden colour of 0x00ABCDEF, which mixing by alpha would
    // lose.
    Bitmap32 src(3, 2, {0x00000000, 0x7F123456, 0xFF00FF00, 0x01FFFFFF, 0x00ABCDEF, 0xFFFFFFFF});
    Ops::apply(plane, 2, 2, src, nullptr, 255, BlendMode::multiply, true, true);
    // Transparent source pixels erase; a zero-alpha colour is not created when it is all background.
    auto got = plane.readRect({2, 2, 3, 2});
    EXPECT_EQ(got->pixels(), src.pixels());
    // The column just left of the bitmap must keep the old fill.
    EXPECT_EQ(plane.get(1, 2), 0xFF808080u);
}

TEST(ApplyTest, WritesAtNegativeCoordinatesAndOutsideTheCanvas) {
    Tiles plane(0);
    // The 2 x 2 bitmap straddles the origin, where four tiles meet, so each of its pixels lands in
    // a different tile and the count is 4. Rounding negative coordinates towards zero instead of
    // down would put them in the wrong tile.
    Ops::apply(plane, -1, -1, solid(2, 2, 0xFF112233), nullptr, 255, BlendMode::normal, false, false);
    EXPECT_EQ(plane.get(-1, -1), 0xFF112233u);
    EXPECT_EQ(plane.get(0, 0), 0xFF112233u);
    EXPECT_EQ(plane.get(1, 1), 0u);
    EXPECT_EQ(plane.count(), 4);
}

TEST(ApplyTest, SelectionLimitsTheTilesTouched) {
    Tiles plane(0);
    // The bitmap is 600 x 600, but the coverage lies in a 20 x 20 square inside one tile. Tiles
    // outside the selection's bounds must not be created, even though the bitmap reaches them.
    auto sel = covering(600, 600, {10, 10, 20, 20}, 255);
    Ops::apply(plane, 0, 0, solid(600, 600, 0xFF0000FF), sel, 255, BlendMode::normal, false, false);
    EXPECT_EQ(plane.count(), 1);
    EXPECT_EQ(plane.bounds(), RectI(10, 10, 20, 20));
    EXPECT_EQ(plane.get(10, 10), 0xFF0000FFu);
    EXPECT_EQ(plane.get(9, 10), 0u);
}

TEST(ApplyTest, SelectionMissingTheBitmapLeavesThePlaneAlone) {
    Tiles plane(0);
    plane.fill({0, 0, 100, 100}, 0xFF808080);
    int64_t version = plane.version();
    // The selection starts at 50 while the bitmap ends at 20, so nothing overlaps. The version
    // must stay put, since a changed version would report an edit that did not happen. Compare the
    // opacity 0 test below, where the areas do overlap.
    auto sel = covering(100, 100, {50, 50, 10, 10}, 255);
    Ops::apply(plane, 0, 0, solid(20, 20, 0xFF0000FF), sel, 255, BlendMode::normal, false, true);
    EXPECT_EQ(plane.version(), version);
    EXPECT_EQ(plane.get(5, 5), 0xFF808080u);
}

TEST(ApplyTest, NothingVisibleCreatesNoTiles) {
    // Transparent pixels onto a layer, white onto a white mask, and opacity 0 make only background.
    Tiles layer(0);
    Ops::apply(layer, 0, 0, solid(300, 300, 0), nullptr, 255, BlendMode::normal, false, false);
    Ops::apply(layer, 0, 0, solid(300, 300, 0xFFFF0000), nullptr, 0, BlendMode::multiply, false, false);
    EXPECT_EQ(layer.count(), 0);
    // This plane's background is opaque white. White laid over white at opacity 200 is still
    // white, which equals the background, so no tile needs storing, even at negative coordinates.
    Tiles mask(0xFFFFFFFF);
    Ops::apply(mask, -10, -10, solid(300, 300, 0xFFFFFFFF), nullptr, 200, BlendMode::normal, false, false);
    EXPECT_EQ(mask.count(), 0);
}

TEST(ApplyTest, OpacityZeroStillWritesBack) {
    Tiles plane(0);
    plane.fill({0, 0, 300, 300}, 0xFF808080);
    auto before = plane.readRect({0, 0, 300, 300})->pixels();
    // Reading the version before the call matters: the pixels come out equal, so the version is
    // the one visible sign that apply wrote its result back.
    int64_t version = plane.version();
    Ops::apply(plane, 0, 0, solid(300, 300, 0xFFFF0000), nullptr, 0, BlendMode::normal, false, false);
    EXPECT_NE(plane.version(), version);
    EXPECT_EQ(plane.readRect({0, 0, 300, 300})->pixels(), before);
}

// Every path of apply against the per-pixel definitions, with 1 and 8 processors.
TEST(ApplyTest, LargeApplyMatchesPerPixelDefinitionOnAnyProcessorCount) {
    const int64_t cw = 400, ch = 400;
    std::mt19937 rng(7);
    auto randomPixel = [&] {
        uint32_t p = rng();
        // About a quarter of the pixels are opaque, a quarter transparent with colour bits left
        // in, and the rest have any alpha. The fixed seed makes a failure repeatable.
        switch (rng() % 4) {
        case 0: return p | 0xFF000000u;
        case 1: return p & 0x00FFFFFFu;
        default: return p;
        }
    };
    Bitmap32 src(300, 280);
    for (int64_t i = 0; i < src.count(); ++i) src.px[i] = randomPixel();
    Bitmap32 under(360, 360);
    for (int64_t i = 0; i < under.count(); ++i) under.px[i] = randomPixel();
    auto sel = std::make_shared<Selection>(cw, ch);
    // About a third of the coverage is forced to 255, because full coverage would otherwise turn
    // up in roughly one pixel out of 256.
    for (int64_t i = 0; i < sel->count(); ++i) sel->a[i] = uint8_t(rng() % 3 == 0 ? 255 : rng() % 256);
    sel->a[0] = 1; // bounds start at the canvas origin

    struct Case {
        BlendMode mode;
        bool lockAlpha, replace, selected;
        int opacity;
    };
    const Case cases[] = {
        {BlendMode::normal, false, false, false, 255}, {BlendMode::normal, false, false, true, 190},
        {BlendMode::normal, false, true, true, 255},   {BlendMode::normal, false, true, false, 130},
        {BlendMode::multiply, false, false, true, 255}, {BlendMode::softLight, true, false, false, 90},
    };
    // The bitmap spans x from -37 to 262 and y from 100 to 379. The pixels beneath span x from -50
    // to 309 and y from 20 to 379, so the left edge crosses x = 0. The region read back is wider
    // than both and also shows writes that stray outside.
    const int64_t ox = -37, oy = 100;
    const RectI region(-60, 0, 460, 420);
    for (const auto& c : cases) {
        std::vector<uint32_t> results[2];
        for (int k = 0; k < 2; ++k) {
            // The pin has to stay in scope while apply runs. It is made afresh in each pass, so
            // the first runs with 1 processor and the second with 8.
            Processors pin(k == 0 ? 1 : 8);
            Tiles plane(0);
            plane.writeRect(-50, 20, under);
            auto before = plane.readRect(region);
            Ops::apply(plane, ox, oy, src, c.selected ? sel : nullptr, c.opacity, c.mode, c.lockAlpha, c.replace);
            auto after = plane.readRect(region);
            results[k] = after->pixels();
            int failures = 0;
            // Both loops stop after five mismatches, so one broken path does not bury the log
            // under up to 460 x 420 messages.
            for (int64_t y = 0; y < region.h && failures < 5; ++y)
                for (int64_t x = 0; x < region.w && failures < 5; ++x) {
                    int64_t px = region.x + x, py = region.y + y;
                    uint32_t d = (*before)(x, y), want = d;
                    if (RectI(ox, oy, src.w, src.h).contains(px, py)) {
                        uint32_t s = src(px - ox, py - oy);
                        // px can be negative here while the selection starts at 0, so this relies
                        // on at() accepting positions outside the selection.
                        int m = c.selected ? Px::div255(c.opacity * sel->at(px, py)) : c.opacity;
                        // The order decides which definition holds: replace comes first and
                        // ignores mode and lockAlpha, then unlocked normal, then the other modes.
                        // In the last branch an effective alpha of 0 leaves want at d, so hidden
                        // colour bits survive.
                        if (c.replace)
                            want = Px::mix(d, s, m);
                        else if (c.mode == BlendMode::normal && !c.lockAlpha)
                            want = Px::over(d, s, m);
                        else if (int e = Px::div255(m * Px::a(s)); e > 0)
                            want = Blend::pixel(d, s, e, c.mode, c.lockAlpha);
                    }
                    if ((*after)(x, y) != want) {
                        ++failures;
                        ADD_FAILURE() << fileName(c.mode) << " replace " << c.replace << " at " << px << "," << py;
                    }
                }
        }
        EXPECT_EQ(results[0], results[1]) << fileName(c.mode);
    }
}

TEST(OpsFillTest, OpaqueFillWithoutSelectionSharesSolidTiles) {
    Tiles plane(0);
    RectI r = Ops::fill(plane, {0, 0, 512, 300}, 0xFF3366CC, nullptr, 255, BlendMode::normal, false);
    EXPECT_EQ(r, RectI(0, 0, 512, 300));
    // The comparison is of addresses, not pixels: tiles filled wholly with one opaque colour must
    // point at the shared solid buffer instead of holding their own copy.
    EXPECT_EQ(plane.stored(0, 0), TileBuffer::solid(0xFF3366CC).get());
    EXPECT_EQ(plane.stored(1, 0), TileBuffer::solid(0xFF3366CC).get());
    EXPECT_EQ(plane.get(511, 299), 0xFF3366CCu);
    EXPECT_EQ(plane.get(0, 300), 0u);
}

TEST(OpsFillTest, OtherFillsComposite) {
    struct Case {
        const char* what;
        uint32_t under, colour;
        int opacity;
        BlendMode mode;
        bool lockAlpha;
        uint32_t expected;
    };
    const Case cases[] = {
        {"translucent colour", 0xFF646464, 0x80C80000, 255, BlendMode::normal, false, 0xFF963232},
        {"opacity", 0xFF646464, 0xFFC80000, 128, BlendMode::normal, false, 0xFF963232},
        {"mode", 0xFFC86432, 0xFF000000, 255, BlendMode::multiply, false, 0xFF000000},
        {"lock alpha keeps transparency", 0x00000000, 0xFFC80000, 255, BlendMode::normal, true, 0x00000000},
        {"lock alpha recolours", 0x80646464, 0xFFC80000, 255, BlendMode::normal, true, 0x80C80000},
    };
    for (const auto& c : cases) {
        Tiles plane(0);
        plane.fill({0, 0, 20, 20}, c.under);
        // The rectangle sticks out of the painted 20 x 20 area on the left and below, and starts
        // at y = 2. The pixel at (3, 1) therefore lies one row above it and must keep its value.
        // The returned rectangle is the whole request, not cut to what was painted before.
        RectI r = Ops::fill(plane, {-5, 2, 30, 300}, c.colour, nullptr, c.opacity, c.mode, c.lockAlpha);
        EXPECT_EQ(r, RectI(-5, 2, 30, 300)) << c.what;
        EXPECT_EQ(plane.get(3, 5), c.expected) << c.what;
        EXPECT_EQ(plane.get(3, 1), c.under) << c.what;
    }
}

TEST(OpsFillTest, SelectionCutsTheRectangle) {
    Tiles plane(0);
    plane.fill({0, 0, 50, 50}, 0xFF646464);
    auto sel = covering(50, 50, {10, 10, 5, 5}, 128);
    // The rectangle ends at x = 12 and the selection covers 10 to 14 in both directions, so the
    // overlap is 2 wide and 5 high. The pixel (12, 12) is selected but lies outside the rectangle.
    RectI r = Ops::fill(plane, {0, 0, 12, 40}, 0xFFC80000, sel, 255, BlendMode::normal, false);
    EXPECT_EQ(r, RectI(10, 10, 2, 5));
    EXPECT_EQ(plane.get(11, 12), 0xFF963232u);
    EXPECT_EQ(plane.get(12, 12), 0xFF646464u);

    int64_t version = plane.version();
    EXPECT_EQ(Ops::fill(plane, {30, 30, 5, 5}, 0xFFC80000, sel, 255, BlendMode::normal, false), RectI());
    EXPECT_EQ(plane.version(), version);
}

TEST(OpsClearTest, WithoutSelectionFillsWithTheColour) {
    Tiles layer(0);
    layer.fill({0, 0, 600, 600}, 0xFF808080);
    EXPECT_EQ(Ops::clear(layer, {0, 0, 512, 512}, nullptr, 0), RectI(0, 0, 512, 512));
    // Clearing a whole tile to the background must drop it, so its stored pointer is null rather
    // than a tile full of zeros.
    EXPECT_EQ(layer.stored(0, 0), nullptr);
    EXPECT_EQ(layer.get(511, 511), 0u);
    EXPECT_EQ(layer.get(512, 100), 0xFF808080u);

    Tiles mask(0xFFFFFFFF);
    // The rectangle covers -3 to 2 in both directions, so (3, 3) is the first pixel beyond its
    // corner.
    EXPECT_EQ(Ops::clear(mask, {-3, -3, 6, 6}, nullptr, 0xFF000000), RectI(-3, -3, 6, 6));
    EXPECT_EQ(mask.get(-3, -3), 0xFF000000u);
    EXPECT_EQ(mask.get(3, 3), 0xFFFFFFFFu);
}

TEST(OpsClearTest, LayerLosesAlphaByCoverage) {
    Tiles layer(0);
    layer.set(1, 1, 0xFFABCDEF);
    layer.set(2, 1, 0x01ABCDEF);
    layer.set(3, 1, 0x80ABCDEF);
    layer.set(4, 1, 0xFF123456);
    auto sel = covering(10, 10, {1, 1, 3, 1}, 128);
    // Column 5 of row 1 is selected separately, which stretches the selection's bounds to x = 5
    // and leaves column 4 inside them with coverage 0. That is why the result is 5 wide while (4,
    // 1) keeps its pixel.
    sel->a[1 * 10 + 5] = 255;
    // The colour to clear to plays no part on a layer.
    RectI r = Ops::clear(layer, {0, 0, 10, 10}, sel, 0xFFFF0000);
    EXPECT_EQ(r, RectI(1, 1, 5, 1));
    // Coverage 128 leaves 127 parts of 255: alpha 255 becomes 127 (0x7F), and 128 becomes 63.75,
    // rounded to 64 (0x40). Alpha 1 becomes 0.498, rounded to 0, and then the colour bits go as
    // well.
    EXPECT_EQ(layer.get(1, 1), 0x7FABCDEFu);
    EXPECT_EQ(layer.get(2, 1), 0u);
    EXPECT_EQ(layer.get(3, 1), 0x40ABCDEFu);
    EXPECT_EQ(layer.get(4, 1), 0xFF123456u); // coverage 0
}

// Every alpha against every coverage, at an odd offset so rows start off any
// vector boundary and end in a tail: the rounding and the two zero rules hold for all.
TEST(OpsClearTest, LayerClearHoldsForEveryAlphaAndCoverage) {
    const int64_t ox = 3, w = 256 + 2 * ox;
    Tiles layer(0);
    Bitmap32 rows(256, 256);
    // The row number is the alpha and the column the coverage. Adding x changes the colour along
    // the row so that a shifted pixel shows; at most 255 is added, which carries into green but
    // does not reach the alpha.
    for (int64_t a = 0; a < 256; ++a)
        for (int64_t x = 0; x < 256; ++x) rows.row(a)[x] = uint32_t(a) << 24 | uint32_t(0x00A0B0C0 + x);
    layer.writeRect(ox, 0, rows);
    auto sel = std::make_shared<Selection>(w, 256);
    for (int64_t y = 0; y < 256; ++y)
        for (int64_t x = 0; x < 256; ++x) sel->a[y * w + ox + x] = uint8_t(x);
    Ops::clear(layer, {0, 0, w, 256}, sel, 0);
    for (int64_t a = 0; a < 256; ++a)
        for (int64_t c = 0; c < 256; ++c) {
            const uint32_t was = rows.row(a)[c];
            const int alpha = Px::div255(int(a) * (255 - int(c)));
            // Coverage 0 is tested first, so an untouched pixel keeps its colour bits even when
            // its alpha is 0. Otherwise an alpha that rounds to 0 wipes the whole pixel.
            const uint32_t want = c == 0 ? was : alpha == 0 ? 0u : (was & 0x00FFFFFFu) | uint32_t(alpha) << 24;
            ASSERT_EQ(layer.get(ox + c, a), want) << "alpha " << a << " coverage " << c;
        }
}

TEST(OpsClearTest, FilledPlaneMixesTowardsTheColour) {
    Tiles mask(0xFFFFFFFF);
    mask.set(2, 0, 0x00000000);
    auto sel = std::make_shared<Selection>(4, 1);
    const uint8_t coverage[] = {128, 255, 128, 0};
    std::copy(std::begin(coverage), std::end(coverage), sel->a);
    EXPECT_EQ(Ops::clear(mask, {0, 0, 4, 1}, sel, 0xFF000000), RectI(0, 0, 3, 1));
    // White mixed with black at coverage 128 leaves 255 x 127 / 255 = 127 (0x7F) in each channel,
    // and alpha stays 255 as both sides are opaque.
    EXPECT_EQ(mask.get(0, 0), 0xFF7F7F7Fu);
    EXPECT_EQ(mask.get(1, 0), 0xFF000000u);
    // wd = 0, wc = 128 x 255: the colour at alpha 128.
    EXPECT_EQ(mask.get(2, 0), 0x80000000u);
    EXPECT_EQ(mask.get(3, 0), 0xFFFFFFFFu);

    // Clearing to transparent where the plane is transparent gives W = 0.
    Tiles other(0xFFFFFFFF);
    other.set(0, 0, 0x00123456);
    Ops::clear(other, {0, 0, 4, 1}, sel, 0x00FFFFFF);
    EXPECT_EQ(other.get(0, 0), 0u);
}

TEST(OpsClearTest, SelectionMissingReturnsTheEmptyIntersection) {
    Tiles layer(0);
    layer.fill({0, 0, 10, 10}, 0xFF808080);
    int64_t version = layer.version();
    auto sel = covering(20, 20, {15, 15, 2, 2}, 255);
    EXPECT_EQ(Ops::clear(layer, {0, 0, 10, 10}, sel, 0), RectI());
    EXPECT_EQ(layer.version(), version);
}

TEST(OpsBitmapTest, FlattenOntoUsesTheColourOpaque) {
    for (int cores : {1, 8}) {
        // Forty rows give eight processors something to share out, and every row is checked.
        Processors pin(cores);
        Bitmap32 b(3, 40);
        for (int64_t y = 0; y < b.h; ++y) {
            b(0, y) = 0x00123456;
            b(1, y) = 0x80000000;
            b(2, y) = 0xFF010203;
        }
        // The colour is passed with alpha 0 but counts as opaque white. Black at alpha 128 then
        // leaves 255 x 127 / 255 = 127 (0x7F) of the white.
        Ops::flattenOnto(b, 0x00FFFFFF);
        for (int64_t y = 0; y < b.h; ++y) {
            ASSERT_EQ(b(0, y), 0xFFFFFFFFu) << y;
            ASSERT_EQ(b(1, y), 0xFF7F7F7Fu) << y;
            ASSERT_EQ(b(2, y), 0xFF010203u) << y;
        }
    }
}

TEST(OpsBitmapTest, Mirrors) {
    Bitmap32 b(3, 2, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(Ops::flipH(b)->pixels(), (std::vector<uint32_t>{3, 2, 1, 6, 5, 4}));
    EXPECT_EQ(Ops::flipV(b)->pixels(), (std::vector<uint32_t>{4, 5, 6, 1, 2, 3}));
    EXPECT_EQ(b.pixels(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));

    Bitmap32 column(1, 3, {7, 8, 9}), row(3, 1, {7, 8, 9});
    EXPECT_EQ(Ops::flipH(column)->pixels(), column.pixels());
    EXPECT_EQ(Ops::flipV(row)->pixels(), row.pixels());

    // A bitmap with one side of 0 must keep its other side through a flip, rather than collapse to
    // 0 x 0.
    for (auto [w, h] : {std::pair<int64_t, int64_t>{0, 5}, {5, 0}}) {
        Bitmap32 empty(w, h);
        for (const auto& flipped : {Ops::flipH(empty), Ops::flipV(empty)}) {
            EXPECT_EQ(flipped->w, w);
            EXPECT_EQ(flipped->h, h);
            EXPECT_EQ(flipped->count(), 0);
        }
    }
}

} // namespace

// A bitmap laid on a bare plane goes in unmixed when mixing would not change it; the
// plane must hold exactly what mixing every pixel onto the background gives.
TEST(ApplyTest, OnABarePlaneMatchesMixingEveryPixel) {
    std::mt19937 random(41);
    for (int run = 0; run < 24; ++run) {
        // Every fourth run has an opaque coloured background, where transparent source pixels must
        // let that colour through. Alpha follows run % 3, so the 24 runs meet each pairing of
        // alpha kind and run % 4 twice.
        const uint32_t bg = run % 4 == 3 ? 0xFF204060u : 0u;
        const int64_t w = 1 + int64_t(random() % 300), h = 1 + int64_t(random() % 200);
        Bitmap32 src(w, h);
        for (int64_t k = 0; k < src.count(); ++k) {
            const uint32_t colour = random() & 0x00FFFFFFu;
            const uint32_t alpha = run % 3 == 0 ? 255u : run % 3 == 1 ? random() % 256 : (random() % 2) * 255;
            // Some runs hold clear pixels with colour bits, which mixing turns into 0.
            src.px[k] = alpha == 0 && run % 2 == 0 ? 0u : colour | alpha << 24;
        }
        const int64_t x = int64_t(random() % 600) - 300, y = int64_t(random() % 600) - 300;
        Tiles plane(bg);
        Ops::apply(plane, x, y, src, nullptr, 255, BlendMode::normal, false, false);
        // Mixed by hand onto the background, then written as a whole.
        Bitmap32 mixed(w, h);
        for (int64_t k = 0; k < src.count(); ++k) mixed.px[k] = Px::over(bg, src.px[k], 255);
        Tiles want(bg);
        want.writeRect(x, y, mixed);
        EXPECT_EQ(plane.count(), want.count()) << "run " << run;
        EXPECT_EQ(plane.bounds(), want.bounds()) << "run " << run;
        // The margin of 70 pixels on each side catches anything written beyond the bitmap.
        const RectI around(x - 70, y - 70, w + 140, h + 140);
        EXPECT_EQ(plane.readRect(around)->pixels(), want.readRect(around)->pixels()) << "run " << run;
    }
}
