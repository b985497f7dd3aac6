/*
 * Checks Warp::displace, which moves each output pixel's reading point by a coarse field of x and
 * y offsets, and Warp::sampleOrClear, which fades out past the picture's edge. Small hand-worked
 * cases pin the rules: where cell centres lie, what happens at the edges, which fields are refused
 * and that zero moves copy. Two larger tests then compare whole pictures bit for bit, one against
 * a reference written out in the test, the other between the plain and the wide drawing paths.
 * That last switch is state shared by the whole process, so the test that turns it off turns it
 * back on before it asserts.
 */
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Pixels/Warp.hpp"

#include "Bench/BenchPatterns.hpp"
#include "Bench/LiquifyBenchField.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace vintor;

namespace {

// Opaque, every pixel different, so a shift shows.
Bitmap32 displaceRamp(int64_t w, int64_t h) {
    // 13 and 29 are odd, so x * 13 % 256 and y * 29 % 256 repeat only after 256 columns or rows.
    // Pixels stay distinct in pictures up to 256 x 256; a larger one could hide a shift.
    Bitmap32 b(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) b(x, y) = Px::pack(255, int(x * 13 % 256), int(y * 29 % 256), int((x * y) % 256));
    return b;
}

// Fills a field of fw x fh cells with one offset, so interpolation between cells has nothing to
// change and a test sees the shift alone. The scale is output pixels per cell. The token is never
// cancelled here.
std::shared_ptr<Bitmap32> displaceUniform(const Bitmap32& src, float ux, float uy, int64_t fw, int64_t fh,
                                          double scale, bool clear) {
    const std::vector<float> dx(size_t(fw * fh), ux), dy(size_t(fw * fh), uy);
    CancelToken token;
    return Warp::displace(src, dx, dy, fw, fh, scale, token, clear);
}

TEST(WarpDisplace, ZeroFieldIsAnExactCopyAtAnyScale) {
    Bitmap32 src = displaceRamp(37, 23);
    src(3, 4) = 0x40102030; // a translucent pixel stays as it is, not resampled
    // The scale must not matter when nothing moves: at 0.3 the 5 cells span only 1.5 of the 37
    // columns, while at 40 the whole picture lies within the first cell.
    for (double scale : {1.0, 2.5, 0.3, 40.0}) {
        const auto out = displaceUniform(src, 0, 0, 5, 4, scale, false);
        EXPECT_EQ(out->pixels(), src.pixels()) << "scale " << scale;
        EXPECT_EQ(displaceUniform(src, 0, 0, 5, 4, scale, true)->pixels(), src.pixels()) << "scale " << scale;
    }
}

TEST(WarpDisplace, WholePixelShiftReadsTheNeighbourAndHoldsTheEdge) {
    // 4 x 2 cells at 5 pixels each cover the 20 x 10 picture exactly. A whole-pixel move lands on
    // a pixel centre, so the bilinear mix gives one source pixel unchanged and exact equality
    // holds. Column 18 asks for column 21 and gets 19.
    const Bitmap32 src = displaceRamp(20, 10);
    // Every output pixel reads the source 3 to the right and 1 up.
    const auto out = displaceUniform(src, 3, -1, 4, 2, 5.0, false);
    for (int64_t y = 0; y < src.h; ++y)
        for (int64_t x = 0; x < src.w; ++x)
            EXPECT_EQ((*out)(x, y), src.clamped(x + 3, y - 1)) << x << "," << y;
}

TEST(WarpDisplace, HalfPixelShiftMixesNeighbours) {
    Bitmap32 src(4, 1);
    src(0, 0) = 0xFF000000, src(1, 0) = 0xFFC8C8C8, src(2, 0) = 0xFF000000, src(3, 0) = 0xFFC8C8C8;
    // Pixel 0 has its centre at 0.5 and reads at 1.0, midway between the centres of pixels 0 and
    // 1: half of 0 and half of 200 is 100, or 0x64.
    const auto out = displaceUniform(src, 0.5f, 0, 1, 1, 4.0, false);
    EXPECT_EQ((*out)(0, 0), 0xFF646464u);
    EXPECT_EQ((*out)(1, 0), 0xFF646464u);
    // Beyond the last centre the edge pixel repeats.
    EXPECT_EQ((*out)(3, 0), 0xFFC8C8C8u);
}

TEST(WarpDisplace, FieldIsInterpolatedBetweenCellCentres) {
    // Two cells of 4 output pixels each: 0 on the left, 4 on the right.
    const Bitmap32 src = displaceRamp(8, 1);
    // With 4 pixels a cell the centres lie at x = 2 and x = 6. Column 3 has its centre at 3.5, so
    // its field position is 3.5 / 4 - 0.5 = 0.375, its offset 1.5 and its reading point 5.0.
    const std::vector<float> dx = {0, 4}, dy = {0, 0};
    CancelToken token;
    const auto out = Warp::displace(src, dx, dy, 2, 1, 4.0, token, false);
    // Columns 0 and 1 lie before the first centre: clamped, zero, copied.
    EXPECT_EQ((*out)(0, 0), src(0, 0));
    EXPECT_EQ((*out)(1, 0), src(1, 0));
    // Column 3 reads the field 0.375 of the way along: 1.5 pixels, halfway between 4 and 5.
    EXPECT_EQ((*out)(3, 0), Ops::sample(src, 5.0, 0.5, true));
    // Guards the fraction: a reading point cut down to a whole pixel would give column 4 alone.
    EXPECT_NE((*out)(3, 0), src(4, 0));
    // Past the last centre the field is 4: column 7 reads beyond the edge, held on it.
    EXPECT_EQ((*out)(7, 0), src(7, 0));
    EXPECT_EQ((*out)(6, 0), src(7, 0));
}

// Recomputes each pixel independently and asks for the same bits, so the reference has to follow
// the same float and double steps as the code under test. Changing precision or the order of
// mixing on either side can shift a rounding and fail this test.
TEST(WarpDisplace, EveryPixelIsTheSamplersMixAtItsHeldPoint) {
    // Translucent, uneven, with a field that swings well past every edge.
    Bitmap32 src(23, 17);
    for (int64_t y = 0; y < src.h; ++y)
        for (int64_t x = 0; x < src.w; ++x)
            src(x, y) = Px::pack(int((x * 37 + y * 11) % 256), int(x * 13 % 256), int(y * 29 % 256), int((x ^ y) * 9 % 256));
    const int64_t fw = 5, fh = 4;
    std::vector<float> dx(size_t(fw * fh)), dy(size_t(fw * fh));
    for (size_t i = 0; i < dx.size(); ++i) {
        // Offsets run from -12.9 to 12.9 across and from -10.2 to 10.2 down, over a picture of
        // only 23 x 17.
        dx[i] = float(int(i % 7) - 3) * 4.3f;
        dy[i] = float(int(i % 5) - 2) * 5.1f;
    }
    const double scale = 23.0 / 5.0;
    CancelToken token;
    const auto out = Warp::displace(src, dx, dy, fw, fh, scale, token, false);
    // Finds the two field cells around output pixel o and their weights. For o = 10 and s = 4.6, f
    // is 10.5 / 4.6 - 0.5 = 1.78, so cells 1 and 2 weigh about 0.22 and 0.78. Clamping f first
    // keeps the cut to an integer a true floor, and on the last centre i1 equals i0 with w1 at 0,
    // so nothing is read past the field.
    const auto tap = [](int64_t o, int64_t cells, double s, int64_t& i0, int64_t& i1, float& w0, float& w1) {
        double f = (double(o) + 0.5) / s - 0.5;
        f = std::min(std::max(f, 0.0), double(cells - 1));
        i0 = int64_t(f), i1 = std::min(i0 + 1, cells - 1);
        w0 = float(1.0 - (f - double(i0))), w1 = float(f - double(i0));
    };
    for (int64_t y = 0; y < src.h; ++y)
        for (int64_t x = 0; x < src.w; ++x) {
            int64_t i0, i1, j0, j1;
            float a0, a1, b0, b1;
            tap(x, fw, scale, i0, i1, a0, a1);
            tap(y, fh, scale, j0, j1, b0, b1);
            // Mixes across each row first, then down, all in float.
            const auto at = [&](const std::vector<float>& f) {
                return (a0 * f[size_t(j0 * fw + i0)] + a1 * f[size_t(j0 * fw + i1)]) * b0 +
                       (a0 * f[size_t(j1 * fw + i0)] + a1 * f[size_t(j1 * fw + i1)]) * b1;
            };
            const float ddx = at(dx), ddy = at(dy);
            // An unmoved pixel is copied, not sampled. Otherwise the point is held between the
            // first and last pixel centres, 0.5 to 22.5 across and 0.5 to 16.5 down.
            const uint32_t expected =
                ddx == 0 && ddy == 0
                    ? src(x, y)
                    : Ops::sample(src, std::min(std::max(double(x) + 0.5 + double(ddx), 0.5), 22.5),
                                  std::min(std::max(double(y) + 0.5 + double(ddy), 0.5), 16.5), true);
            ASSERT_EQ((*out)(x, y), expected) << x << "," << y;
        }
}

TEST(WarpDisplace, PointsBeyondTheEdgeClearOnlyWithTheFlag) {
    Bitmap32 src(6, 3);
    src.fill(0xFFFFFFFF);
    const auto held = displaceUniform(src, -3, 0, 1, 1, 6.0, false);
    const auto cleared = displaceUniform(src, -3, 0, 1, 1, 6.0, true);
    for (int64_t y = 0; y < 3; ++y) {
        EXPECT_EQ((*held)(0, y), 0xFFFFFFFFu);
        EXPECT_EQ((*cleared)(0, y), 0u);    // reads x = -2.5
        EXPECT_EQ((*cleared)(1, y), 0u);    // x = -1.5
        EXPECT_EQ((*cleared)(2, y), 0x80FFFFFFu); // x = -0.5: half the alpha, 127.5 away from zero
        EXPECT_EQ((*cleared)(3, y), 0xFFFFFFFFu); // x = 0.5
    }
}

// The fade lies wholly outside the picture: full alpha on the edge itself, none from one pixel
// out. At y = 3.75, 0.75 past the bottom edge, a quarter remains: 63.75 rounds to 64, or 0x40. The
// colour stays white while alpha falls, and a coordinate that is not a number gives a clear pixel.
TEST(WarpDisplace, SampleOrClearFadesOverOnePixel) {
    Bitmap32 src(3, 3);
    src.fill(0xFFFFFFFF);
    EXPECT_EQ(Warp::sampleOrClear(src, -0.5, 1.5), 0x80FFFFFFu);
    EXPECT_EQ(Warp::sampleOrClear(src, -1, 1.5), 0u);
    EXPECT_EQ(Warp::sampleOrClear(src, 0, 1.5), 0xFFFFFFFFu);
    EXPECT_EQ(Warp::sampleOrClear(src, 1.5, 3.75), 0x40FFFFFFu);
    EXPECT_EQ(Warp::sampleOrClear(src, std::nan(""), 1), 0u);
}

TEST(WarpDisplace, UnreadableFieldsGiveAPlainCopy) {
    const Bitmap32 src = displaceRamp(9, 7);
    const std::vector<float> full(6, 2.0f), short5(5, 2.0f);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        // Borrowed pointers to the vectors above, which outlive the table.
        const std::vector<float>* dx;
        const std::vector<float>* dy;
        int64_t fw, fh;
        double scale;
    };
    // Two cases slip past a check of the product alone: -3 x -2 is 6, just the vector's length,
    // and 2^62 x 4 is 2^64, which overflows 64 bits. The sizes need checking one by one and the
    // product without overflow.
    const Case cases[] = {
        {&full, &full, 0, 2, 1.0},  {&full, &full, 3, 0, 1.0},   {&full, &full, -3, -2, 1.0},
        {&short5, &full, 3, 2, 1.0}, {&full, &short5, 3, 2, 1.0}, {&full, &full, 3, 2, 0.0},
        {&full, &full, 3, 2, -1.0},  {&full, &full, 3, 2, nan},   {&full, &full, 3, 2, inf},
        {&full, &full, int64_t(1) << 62, 4, 1.0},
    };
    CancelToken token;
    for (const Case& c : cases) {
        const auto out = Warp::displace(src, *c.dx, *c.dy, c.fw, c.fh, c.scale, token, false);
        EXPECT_EQ(out->pixels(), src.pixels()) << c.fw << "x" << c.fh << " scale " << c.scale;
    }
    // The same field with sound sizes does move the picture.
    EXPECT_NE(Warp::displace(src, full, full, 3, 2, 3.0, token, false)->pixels(), src.pixels());
}

TEST(WarpDisplace, NotANumberCountsAsAChange) {
    const Bitmap32 src = displaceRamp(4, 4);
    const std::vector<float> dx = {std::numeric_limits<float>::quiet_NaN()}, dy = {0};
    CancelToken token;
    const auto out = Warp::displace(src, dx, dy, 1, 1, 4.0, token, false);
    // NaN compares unequal to 0, so the pixels must not take the unmoved path. Only a difference
    // from the source is pinned, not the resulting colours.
    EXPECT_NE(out->pixels(), src.pixels());
}

TEST(WarpDisplace, EightColumnsAtATimeGiveThePlainPixels) {
    struct Case {
        const char* name;
        int64_t w, h, fw, fh;
        // Translucent pixels here and there, or opaque all over as a photograph.
        bool translucent;
        // Added to the waves at every field cell (i, j), after scaling them to full-size
        // pixels, or in their place with alone.
        float (*x)(int64_t i, int64_t j);
        float (*y)(int64_t i, int64_t j);
        bool alone = false;
    };
    const auto none = [](int64_t, int64_t) { return 0.0f; };
    const Case cases[] = {
        // The Liquify benchmark's picture and field at a fifth of its size.
        {"photo", 1200, 800, 240, 160, false, none, none},
        {"photo, width not a multiple of 8", 1203, 802, 241, 160, false, none, none},
        {"translucent", 611, 403, 122, 81, true, none, none},
        // Far past every edge, so rows and columns are held on the last centres.
        {"beyond the edges", 301, 203, 60, 41, false, [](int64_t i, int64_t) { return float(i % 3) * 400 - 400; },
         [](int64_t, int64_t j) { return float(j % 3) * 300 - 300; }},
        // Cells that cancel the waves leave runs of pixels unmoved.
        {"still patches", 240, 160, 48, 32, true, [](int64_t i, int64_t j) { return (i / 5 + j / 5) % 2 ? 0.0f : 1e9f; },
         none},
        {"not a number", 97, 64, 20, 13, false,
         [](int64_t i, int64_t j) { return i == 7 && j == 5 ? std::numeric_limits<float>::quiet_NaN() : 0.0f; },
         [](int64_t i, int64_t j) { return i == 11 && j == 2 ? std::numeric_limits<float>::infinity() : 0.0f; }},
        {"field finer than the picture", 64, 37, 150, 90, false, none, none},
        {"one group wide", 8, 21, 3, 5, true, none, none},
        {"nine wide, one high", 9, 1, 2, 1, false, none, none},
        {"two high", 333, 2, 67, 1, false, none, none},
        // Moves too small or too large for single precision to give the fraction.
        {"tiny and huge moves", 203, 61, 41, 13, true,
         [](int64_t i, int64_t j) {
             // Seven values here and six below share no factor, so moves across and down keep
             // meeting in new pairs, zero beside non-zero among them.
             const float v[] = {0, 1e-6f, -3e-3f, 1.0f / 256, -1e-30f, 2e6f, 0.5f};
             return v[(i * 3 + j) % 7];
         },
         [](int64_t i, int64_t j) {
             const float v[] = {0, -1e-7f, 2e-3f, -1.0f / 256, 3e6f, 1e-20f};
             return v[(i + j * 2) % 6];
         },
         true},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> photo = bench::photoPicture(c.w, c.h, 1);
        Bitmap32 src(c.w, c.h);
        for (int64_t y = 0; y < c.h; ++y)
            for (int64_t x = 0; x < c.w; ++x) {
                uint32_t p = photo[size_t(y * c.w + x)];
                // Gives 4 pixels of every 11 along a row a new alpha, so opaque and translucent
                // pixels mix within a group of eight.
                if (c.translucent && (x * 7 + y * 3) % 11 < 4) p = (p & 0x00FFFFFFu) | uint32_t((x * 31 + y) % 256) << 24;
                src(x, y) = p;
            }
        std::vector<float> dx, dy;
        bench::liquifyWaves(c.fw, c.fh, dx, dy);
        // The waves are scaled by the pixels per cell, 5 for 1200 columns over 240 cells. The
        // width's ratio serves both directions, as displace takes a single scale.
        const float up = float(double(c.w) / double(c.fw));
        for (int64_t j = 0; j < c.fh; ++j)
            for (int64_t i = 0; i < c.fw; ++i) {
                const size_t k = size_t(j * c.fw + i);
                // 1e9f from x is a marker, not a move: it zeroes both offsets of the cell,
                // whatever y returns.
                const float ax = c.x(i, j), ay = c.y(i, j);
                // The still patches' cells are exactly 0.
                dx[k] = ax == 1e9f ? 0.0f : c.alone ? ax : dx[k] * up + ax;
                dy[k] = ax == 1e9f ? 0.0f : c.alone ? ay : dy[k] * up + ay;
            }
        CancelToken token;
        // Both paths get the same input, and the switch is on again before the assertion, which
        // would leave the test early on a failure.
        Warp::setDisplaceWideForTesting(false);
        const auto plain = Warp::displace(src, dx, dy, c.fw, c.fh, double(c.w) / double(c.fw), token, false);
        Warp::setDisplaceWideForTesting(true);
        const auto wide = Warp::displace(src, dx, dy, c.fw, c.fh, double(c.w) / double(c.fw), token, false);
        ASSERT_EQ(wide->pixels(), plain->pixels()) << c.name;
        // Without this, two paths that both merely copied the source would pass.
        EXPECT_NE(plain->pixels(), src.pixels()) << c.name;
    }
}

// Cancelling before the call must raise the error with either edge rule, not return a picture.
TEST(WarpDisplace, CancelledTokenThrows) {
    const Bitmap32 src = displaceRamp(64, 64);
    const std::vector<float> d(16, 1.5f);
    for (bool clear : {false, true}) {
        CancelToken token;
        token.cancel();
        EXPECT_THROW(Warp::displace(src, d, d, 4, 4, 16.0, token, clear), CancelledError);
    }
}

} // namespace
