/*
 * Checks the motion, radial and lens blurs on small pictures whose results can be worked out by
 * hand, and checks radial blur against a plain scalar version as well. Many tests go through
 * runDirectional, which picks a kernel by its id and passes the settings by position: angle and
 * distance for motion; amount, method and the two centre percentages for radial; radius,
 * brightness and threshold for lens. Others call functions in Filters directly to look at the
 * pyramid, the lens disc or the progress reports. The instruction path is shared state outside the
 * context, so the test that switches it also puts it back.
 */
#include "../Support/FilterContexts.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Filters/DirectionalBlurKernels.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace vintor;

namespace {

// The default argument is evaluated at every call, so each context gets a token of its own and a
// test that cancels one cannot stop another test's run.
FilterContext dirblurContext(std::shared_ptr<CancelToken> token = std::make_shared<CancelToken>()) {
    return TestSupport::quietContext(std::move(token));
}

std::shared_ptr<Bitmap32> runDirectional(const char* id, const Bitmap32& bitmap, std::vector<double> values) {
    FilterContext context = dirblurContext();
    return TestSupport::runKernel(id, bitmap, values, context);
}

// Grey levels 0, 30, 60, 90, 120 laid along x (or along y when vertical).
Bitmap32 greyRamp(bool vertical) {
    // Five pixels along the ramp and two across it. The two lines across are equal, so a blur at
    // right angles to the ramp averages equal greys and must change nothing.
    const int64_t w = vertical ? 2 : 5, h = vertical ? 5 : 2;
    Bitmap32 bitmap(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) bitmap(x, y) = Px::gray(int(30 * (vertical ? y : x)));
    return bitmap;
}

// A black opaque square of side n with one pixel of colour dot at its centre.
Bitmap32 dotPicture(int64_t n, uint32_t dot) {
    // Use an odd n: n / 2 is then the true middle, 3 for a side of 7 and 5 for a side of 11, and
    // the tests count their offsets from there.
    Bitmap32 bitmap(n, n, std::vector<uint32_t>(size_t(n * n), 0xFF000000u));
    bitmap(n / 2, n / 2) = dot;
    return bitmap;
}

// Depends on i alone, so every run builds the same picture. Alpha comes from the hash too; a
// caller that needs an opaque picture has to set the top byte itself.
uint32_t dirblurNoise(uint32_t i) { return Filters::hash(9, i, i / 7); }

} // namespace

TEST(MotionBlur, WorkedRampsAlongRowsAndColumns) {
    struct Case {
        const char* name;
        double angle, distance;
        bool vertical;
        std::vector<int> want;  // grey level at positions 0...4 along the ramp
    };
    // Positions beyond the ends repeat the end pixel. Distance 3 at position 0 is (0 + 0 + 30) / 3
    // = 10. Distance 4 takes three whole pixels and half of one more at each end: at position 0
    // that is (0 / 2 + 0 + 0 + 30 + 60 / 2) / 4 = 15, at position 1 it is 135 / 4 = 33.75, rounded
    // to 34.
    const Case cases[] = {
        {"distance 1 is a copy", 0, 1, false, {0, 30, 60, 90, 120}},
        {"distance 3 is the three-pixel mean", 0, 3, false, {10, 30, 60, 90, 110}},
        {"180 degrees is the same line", 180, 3, false, {10, 30, 60, 90, 110}},
        {"distance 4 adds half-weight ends", 0, 4, false, {15, 34, 60, 86, 105}},
        {"-180 with half-weight ends", -180, 4, false, {15, 34, 60, 86, 105}},
        {"90 degrees runs along columns", 90, 3, true, {10, 30, 60, 90, 110}},
        {"-90 with half-weight ends", -90, 4, true, {15, 34, 60, 86, 105}},
        {"across the ramp nothing changes", 90, 4, false, {0, 30, 60, 90, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap32 input = greyRamp(c.vertical);
        auto out = runDirectional("motion", input, {c.angle, c.distance});
        for (int64_t y = 0; y < input.h; ++y)
            for (int64_t x = 0; x < input.w; ++x)
                EXPECT_EQ((*out)(x, y), Px::gray(c.want[size_t(c.vertical ? y : x)])) << x << "," << y;
        // The kernel must write to a new picture, so the source is compared with a freshly built
        // ramp.
        EXPECT_EQ(input.pixels(), greyRamp(c.vertical).pixels());
    }
}

TEST(MotionBlur, DotSpreadsAlongTheAngle) {
    // One diagonal step is sqrt(2) long, so distance 3 sqrt(2) at 45 degrees covers three diagonal
    // pixels with equal weight, just as distance 3 does along a row or column.
    struct Case {
        double angle, distance;
        std::vector<std::pair<int, int>> lit;  // offsets from the dot that get 255 / 3
    };
    // y grows downward: a positive angle tilts the line up to the right.
    const Case cases[] = {
        {0, 3, {{-1, 0}, {0, 0}, {1, 0}}},
        {90, 3, {{0, -1}, {0, 0}, {0, 1}}},
        {45, 3 * std::sqrt(2.0), {{-1, 1}, {0, 0}, {1, -1}}},
        {-45, 3 * std::sqrt(2.0), {{-1, -1}, {0, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        auto out = runDirectional("motion", dotPicture(7, 0xFFFFFFFF), {c.angle, c.distance});
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                // Offsets from -3 to 3 cover the whole 7 x 7 picture, so light leaking to a pixel
                // off the line fails as surely as a wrong level on it.
                const bool lit = std::find(c.lit.begin(), c.lit.end(), std::make_pair(dx, dy)) != c.lit.end();
                EXPECT_EQ((*out)(3 + dx, 3 + dy), Px::gray(lit ? 85 : 0)) << dx << "," << dy;
            }
    }
}

TEST(MotionBlur, ShortLengthsCopyAndLongOnesStayNormalised) {
    Bitmap32 clear(6, 4);
    // Alpha 0 with colour bytes tells a copy from a blur: a copy keeps the bytes, while a blurred
    // pixel comes out as 0.
    for (int64_t i = 0; i < clear.count(); ++i) clear.px[i] = 0x00ABCDEF;
    // Distance 1 at any angle, or a little more on a slant, stays at most one pixel long.
    for (double angle : {0.0, 37.0, -120.0})
        EXPECT_EQ(runDirectional("motion", clear, {angle, 1})->pixels(), clear.pixels()) << angle;
    // 1.414 x cos 45 = 0.9998, so the line still spans just under one pixel in x and in y.
    EXPECT_EQ(runDirectional("motion", clear, {45, 1.414})->pixels(), clear.pixels());
    // Longer: the spread weights of every pixel add up to one, at every slant.
    const Bitmap32 flat(40, 30, std::vector<uint32_t>(1200, 0xFF336699));
    // At each of these angles a line of length 50 is wider than 40 pixels or taller than 30, so
    // the samples beyond the picture must count with their full weight too.
    for (double angle : {30.0, 45.0, -60.0, 100.0, 179.0}) {
        SCOPED_TRACE(angle);
        EXPECT_EQ(runDirectional("motion", flat, {angle, 50})->pixels(), flat.pixels());
        EXPECT_EQ(runDirectional("motion", clear, {angle, 50})->pixels(), std::vector<uint32_t>(24, 0u));
    }
}

TEST(RadialBlur, PixelsWithinTheRadiusAreLeftAsTheyWere) {
    // Alpha 0 with colour bytes: unchanged where the blur length is at most
    // 1.25, cleared wherever it was blurred.
    struct Case {
        const char* name;
        int64_t size;
        double amount, centre;
        bool zoom;
        int64_t x, y;
        bool kept;
    };
    // With size 301 and centre 50 the centre is 301 / 2 - 0.5 = 150. Amount 1 makes the blur
    // length a hundredth of the distance: 125 pixels give 1.25, which is kept, and 126 give 1.26.
    // On the diagonal, 88 pixels each way are 124.5 away and 89 are 125.9. With centre 0 the
    // centre lies at -0.5, so pixel (0, 0) is 0.71 away and (1, 0) is 1.58 away.
    const Case cases[] = {
        {"amount 1, 125 px right", 301, 1, 50, false, 275, 150, true},
        {"amount 1, 126 px right", 301, 1, 50, false, 276, 150, false},
        {"amount 1, 125 px up", 301, 1, 50, true, 150, 25, true},
        {"amount 1, 126 px up", 301, 1, 50, true, 150, 24, false},
        {"amount 1, diagonal inside", 301, 1, 50, false, 238, 238, true},
        {"amount 1, diagonal outside", 301, 1, 50, false, 239, 239, false},
        {"centre 0 is half a pixel outside", 8, 100, 0, false, 0, 0, true},
        {"beside the corner", 8, 100, 0, false, 1, 0, false},
        {"amount 100, zoom, one pixel off", 9, 100, 50, true, 4, 5, true},
        {"amount 100, zoom, two pixels off", 9, 100, 50, true, 4, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap32 clear(c.size, c.size, std::vector<uint32_t>(size_t(c.size * c.size), 0x00ABCDEF));
        auto out = runDirectional("radial", clear, {c.amount, c.zoom ? 1.0 : 0.0, c.centre, c.centre});
        EXPECT_EQ((*out)(c.x, c.y), c.kept ? 0x00ABCDEFu : 0u);
    }
}

TEST(RadialBlur, FlatPicturesStayFlat) {
    // Spin at amount 100 sweeps one radian, half of it to either side. Around a corner centre some
    // samples therefore leave the picture and must repeat its edge, or the flat colour would
    // change.
    const Bitmap32 flat(64, 48, std::vector<uint32_t>(64 * 48, 0xFF336699));
    for (double amount : {10.0, 100.0})
        for (double method : {0.0, 1.0})
            for (double centre : {0.0, 50.0, 100.0}) {
                SCOPED_TRACE(testing::Message() << amount << " " << method << " " << centre);
                EXPECT_EQ(runDirectional("radial", flat, {amount, method, centre, centre})->pixels(), flat.pixels());
            }
}

TEST(RadialBlur, ZoomKeepsRaysSpinCrossesThem) {
    // Black left of the centre column, white right of it: constant along every
    // ray from the centre, so Zoom leaves pixels away from the seam alone.
    const int64_t n = 65;
    Bitmap32 split(n, n);
    for (int64_t y = 0; y < n; ++y)
        for (int64_t x = 0; x < n; ++x) split(x, y) = x < 32 ? 0xFF000000u : x > 32 ? 0xFFFFFFFFu : 0xFF808080u;
    auto zoomed = runDirectional("radial", split, {100, 1, 50, 50});
    for (int64_t y = 0; y < n; ++y)
        for (int64_t x = 0; x < n; ++x) {
            // Zoom at amount 100 samples between about half and one and a half times a pixel's
            // offset. Four columns out, the nearest sample is still two columns from the seam,
            // where a bilinear read cannot touch the grey column.
            if (std::abs(x - 32) >= 4) {
                EXPECT_EQ((*zoomed)(x, y), split(x, y)) << x << "," << y;
            }
        }
    // Spin turns the top of the seam's white side into grey.
    auto spun = runDirectional("radial", split, {100, 0, 50, 50});
    // Pixel (40, 0) is 8 right of and 32 above the centre, about 0.24 radians from the seam. A
    // spin of 0.5 radians to either side crosses it, so black and white both enter the mean.
    const uint32_t top = (*spun)(40, 0);
    EXPECT_GT(Px::r(top), 0);
    EXPECT_LT(Px::r(top), 255);
}

namespace {

// Radial Blur written out plainly, one pixel, one sample and one lane at a
// time, with the bilinear read's shortcuts where a fraction is 0.
std::vector<uint32_t> plainRadial(const Bitmap32& bitmap, double amount, bool zoom, double centerX, double centerY) {
    const int64_t w = bitmap.w, h = bitmap.h;
    FilterContext context = dirblurContext();
    // The conversion to floats, the pyramid and the conversion back are taken from Filters, so
    // this version checks only the choice, reading and weighting of samples. The pyramid has a
    // test of its own.
    auto buf = Filters::pre(bitmap, context);
    const double a = amount / 100;
    // Centres are percentages of the size, moved by half a pixel because whole coordinates stand
    // for pixel centres. Values outside 0 to 100 put the centre outside the picture.
    const double cx = double(w) * centerX / 100 - 0.5, cy = double(h) * centerY / 100 - 0.5;
    const double mx = std::max(cx, double(w - 1) - cx), my = std::max(cy, double(h - 1) - cy);
    // The longest blur belongs to the corner farthest from the centre, and its sample spacing
    // decides how many levels are useful. For 300 x 200 at amount 100 and centre 50 that corner is
    // 179.6 away: 179.6 / 64 / 1.25 = 2.24, log2 gives 1.17, rounded up to 2, plus 2 makes 4
    // levels. The inner max keeps the logarithm from going below 0.
    const int64_t wanted = ceilInt(std::log2(std::max(std::sqrt(mx * mx + my * my) * a / 64 / 1.25, 1.0))) + 2;
    const auto levels = Filters::pyramid(buf, w, h, wanted, context);
    const int64_t n = int64_t(levels.size());
    auto read = [&](int64_t L, float px, float py, int lane) {
        const Filters::PyramidLevel& level = levels[size_t(L)];
        const float s = std::ldexp(1.0f, int(-L));
        // px and py count from the picture's edge, with pixel centres at halves, so they can be
        // scaled before the half is taken off again. On level 1, px = 2 becomes 2 x 0.5 - 0.5 =
        // 0.5, midway between the first two pixels of that level.
        float x = px * s - 0.5f, y = py * s - 0.5f;
        // Clamping comes before the floor: a sample outside the picture then repeats the edge, and
        // x0 and y0 are valid indices.
        x = std::min(std::max(x, 0.0f), float(level.w - 1));
        y = std::min(std::max(y, 0.0f), float(level.h - 1));
        const int64_t x0 = int64_t(std::floor(x)), y0 = int64_t(std::floor(y));
        // On the last column or row the clamped fraction is 0, so the neighbour has no weight.
        // Falling back to x0 or y0 only keeps the index in range.
        const int64_t x1 = x0 + 1 < level.w ? x0 + 1 : x0, y1 = y0 + 1 < level.h ? y0 + 1 : y0;
        const float fx = x - float(x0), fy = y - float(y0);
        auto p = [&](int64_t u, int64_t v) {
            const Filters::Float4& q = level.p->p[v * level.w + u];
            return lane == 0 ? q.b : lane == 1 ? q.g : lane == 2 ? q.r : q.a;
        };
        if (fx == 0 && fy == 0) return p(x0, y0);
        const float top = (1 - fx) * p(x0, y0) + fx * p(x1, y0);
        if (fy == 0) return top;
        return (1 - fy) * top + fy * ((1 - fx) * p(x0, y1) + fx * p(x1, y1));
    };
    std::vector<uint32_t> out(size_t(w * h));
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // The casts fix where values are rounded to float. The test compares whole pixels for
            // equality, so moving a cast or regrouping a sum can turn a correct kernel into a
            // failing one.
            const float dx = float(double(x) - cx), dy = float(double(y) - cy);
            const double len = std::sqrt(double(dx * dx + dy * dy)) * a;
            // One sample for every 1.25 pixels of blur, at most 64. A length of 50 takes 40
            // samples; a length of 160 would need 128, so it takes 64 that lie 2.5 apart.
            int64_t C = ceilInt(len / 1.25);
            C = C > 1 ? std::min<int64_t>(C, 64) : 1;
            if (C == 1) {
                // Copied from the source and not from the float buffer, so colour under alpha 0
                // survives.
                out[size_t(y * w + x)] = bitmap(x, y);
                continue;
            }
            const double sp = len / double(C);
            const double E = sp <= 1.25 ? 0.0 : std::log2(sp / 1.25);
            // Spacing above 1.25 moves the reads to coarser levels, one level per doubling, with t
            // blending two neighbours. A length of 226 over 64 samples is spaced 3.53, so E is
            // about 1.5 and levels 1 and 2 count about half each. When both indices are capped at
            // the last level, t stays 0 and the second read is skipped.
            const int64_t L0 = std::min(n - 1, toInt(E)), L1 = std::min(n - 1, L0 + 1);
            const float t = L1 != L0 ? float(E - double(L0)) : 0.0f;
            // The sweep a is cut into C equal slices and sampled at their middles, evenly about
            // the pixel. With a = 1 and C = 4, Q is 0.25 and the angles are -0.375, -0.125, 0.125
            // and 0.375.
            const double Q = a / double(C), S = Q / 2 - a / 2;
            const float cosS = float(std::cos(S)), sinS = float(std::sin(S));
            const float cosQ = float(std::cos(Q)), sinQ = float(std::sin(Q));
            float ox, oy, stepX = 0, stepY = 0;
            if (zoom) {
                // The same slice middles as a scale on the offset: a = 1 and C = 4 start at 1 / 8
                // + 1 - 1 / 2 = 0.625 and go on to 0.875, 1.125 and 1.375.
                const float first = float(a / double(2 * C) + 1 - a / 2);
                ox = first * dx;
                oy = first * dy;
                stepX = float(double(dx) * a / double(C));
                stepY = float(double(dy) * a / double(C));
            } else {
                ox = dx * cosS - dy * sinS;
                oy = dx * sinS + dy * cosS;
            }
            float M[4] = {0, 0, 0, 0}, N[4] = {0, 0, 0, 0};
            for (int64_t i = 0; i < C; ++i) {
                const float px = ox + float(cx) + 0.5f, py = oy + float(cy) + 0.5f;
                for (int lane = 0; lane < 4; ++lane) {
                    M[lane] = M[lane] + read(L0, px, py, lane);
                    if (t > 0) N[lane] = N[lane] + read(L1, px, py, lane);
                }
                if (zoom) {
                    ox = ox + stepX;
                    oy = oy + stepY;
                } else {
                    // Both new coordinates need the old pair, hence the temporaries. The offset is
                    // turned step by step; working out each angle from i would round differently
                    // and could change a pixel.
                    const float nx = ox * cosQ - oy * sinQ, ny = ox * sinQ + oy * cosQ;
                    ox = nx;
                    oy = ny;
                }
            }
            Filters::Float4 sum;
            // The lane numbers here must mean the same as in read: b, g, r, a.
            float* lanes = &sum.b;
            for (int lane = 0; lane < 4; ++lane)
                lanes[lane] = (t > 0 ? (1 - t) * M[lane] + t * N[lane] : M[lane]) / float(C);
            out[size_t(y * w + x)] = Filters::post(sum);
        }
    return out;
}

// sse2 is listed without asking, avx2 only where the machine reports it, so the comparison also
// runs on processors without avx2.
std::vector<Filters::BlurPath> radialPaths() {
    std::vector<Filters::BlurPath> paths = {Filters::BlurPath::sse2};
    if (Filters::blurPathAvailable(Filters::BlurPath::avx2)) paths.push_back(Filters::BlurPath::avx2);
    return paths;
}

} // namespace

TEST(RadialBlur, EveryPathAndThreadCountGivesThePlainSamplesSums) {
    // The path outlives this test, so the one in force is remembered and set again once all cases
    // have passed.
    const Filters::BlurPath saved = Filters::blurPath();
    struct Case {
        int64_t w, h;
        double amount;
        bool zoom;
        double cx, cy;
        int kind; // 0 opaque, 1 mixed alpha, 2 fully transparent
    };
    // Includes pictures one pixel wide or high and centres far outside. 97 x 203 at amount 1 has a
    // longest blur of 1.12, so the whole picture must be a copy. 150 x 100 with its centre at 500
    // per cent has blurs of several hundred pixels, which reach the 64-sample cap and the coarser
    // levels.
    const Case cases[] = {
        {1, 1, 100, false, 50, 50, 0},      {1, 200, 60, false, 50, 50, 1},   {300, 1, 60, true, 50, 50, 1},
        {300, 200, 10, false, 50, 50, 0},   {300, 200, 100, false, 30, 70, 1}, {300, 200, 100, true, 50, 50, 1},
        {257, 131, 37, true, -40, 170, 0},  {257, 131, 23, false, 160, -60, 1}, {64, 48, 100, false, 0, 100, 2},
        {97, 203, 1, false, 50, 50, 1},     {5, 7, 100, true, 100, 0, 0},      {150, 100, 75, false, 500, 50, 1},
    };
    uint32_t seed = 0;
    for (const Case& c : cases) {
        Bitmap32 bitmap(c.w, c.h);
        ++seed;
        for (int64_t i = 0; i < bitmap.count(); ++i) {
            const uint32_t z = Filters::hash(seed, uint32_t(i), uint32_t(i / 11));
            bitmap.px[i] = c.kind == 0 ? z | 0xFF000000u : c.kind == 2 ? z & 0x00FFFFFFu : z;
        }
        const std::vector<uint32_t> want = plainRadial(bitmap, c.amount, c.zoom, c.cx, c.cy);
        for (Filters::BlurPath path : radialPaths()) {
            Filters::setBlurPath(path);
            for (int threads : {1, 5}) {
                SCOPED_TRACE(testing::Message() << "path " << int(path) << " threads " << threads << " " << c.w << " x "
                                                << c.h << " amount " << c.amount << " zoom " << c.zoom << " centre "
                                                << c.cx << ", " << c.cy << " kind " << c.kind);
                // The arena limits how many threads the parallel work started inside execute may
                // use, so one thread and five must agree.
                tbb::task_arena arena(threads);
                std::vector<uint32_t> got;
                arena.execute([&] {
                    FilterContext context = dirblurContext();
                    // Only the result leaves the lambda. ASSERT_EQ returns from the function it
                    // stands in, so inside the lambda it would not end the test.
                    got = Filters::radial(bitmap, c.amount, c.zoom, c.cx, c.cy, context)->pixels();
                });
                ASSERT_EQ(got, want);
            }
        }
    }
    Filters::setBlurPath(saved);
}

TEST(RadialBlur, PyramidLevels) {
    // Pixel (x, y) of level 0 holds x + 10 y in every lane.
    auto plane = std::make_shared<Filters::Buf<Filters::Float4>>(15);
    for (int64_t y = 0; y < 3; ++y)
        for (int64_t x = 0; x < 5; ++x) {
            const float v = float(x + 10 * y);
            plane->p[y * 5 + x] = Filters::Float4{v, v, v, v};
        }
    FilterContext context = dirblurContext();
    struct Case {
        int64_t wanted;
        std::vector<std::pair<int64_t, int64_t>> sizes;
    };
    // Sizes are halved and rounded up: 5 x 3, then 3 x 2, then 2 x 1. Asking for 0 levels still
    // gives level 0.
    const Case cases[] = {
        {1, {{5, 3}}},
        {0, {{5, 3}}},
        {2, {{5, 3}, {3, 2}}},
        {10, {{5, 3}, {3, 2}, {2, 1}}},  // a level 1 high stops it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        auto levels = Filters::pyramid(plane, 5, 3, c.wanted, context);
        ASSERT_EQ(levels.size(), c.sizes.size());
        // Level 0 is the caller's buffer itself, not a copy of it.
        EXPECT_EQ(levels[0].p, plane);
        for (size_t i = 0; i < levels.size(); ++i) {
            EXPECT_EQ(levels[i].w, c.sizes[i].first);
            EXPECT_EQ(levels[i].h, c.sizes[i].second);
        }
    }
    auto levels = Filters::pyramid(plane, 5, 3, 3, context);
    // All four lanes of the plane hold the same number, so reading one is enough.
    auto at = [&](size_t level, int64_t x, int64_t y) { return levels[level].p->p[y * levels[level].w + x].g; };
    EXPECT_EQ(at(1, 0, 0), 5.5f);   // 0, 1, 10, 11
    EXPECT_EQ(at(1, 2, 0), 9.0f);   // odd last column paired with itself: 4, 4, 14, 14
    EXPECT_EQ(at(1, 1, 1), 22.5f);  // odd last row paired with itself: 22, 23, 22, 23
    EXPECT_EQ(at(1, 2, 1), 24.0f);
    EXPECT_EQ(at(2, 0, 0), 14.0f);  // 5.5, 7.5, 20.5, 22.5 of level 1
    EXPECT_EQ(at(2, 1, 0), 16.5f);  // 9, 9, 24, 24
}

TEST(LensBlur, DiscHalfWidths) {
    struct Case {
        int64_t radius;
        std::vector<int64_t> widths;
        int64_t n;
    };
    // One half-width per row, from the top of the disc to the bottom. A row holds 2 x half + 1
    // pixels, so radius 2 has 3 + 5 + 5 + 5 + 3 = 21.
    const Case cases[] = {
        {0, {0}, 1},
        {1, {1, 1, 1}, 9},
        {2, {1, 2, 2, 2, 1}, 21},
        {3, {1, 2, 3, 3, 3, 2, 1}, 37},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        const auto widths = Filters::lensDisc(c.radius);
        EXPECT_EQ(widths, c.widths);
        int64_t n = 0;
        for (int64_t half : widths) n += 2 * half + 1;
        EXPECT_EQ(n, c.n);
    }
}

TEST(LensBlur, DotBecomesADisc) {
    struct Case {
        const char* name;
        double radius, brightness, threshold;
        uint32_t dot;
        int level;  // grey level of every pixel of the disc
    };
    // The dot is the only lit pixel, so each disc pixel gets the dot's level divided by N. In the
    // bloom cases with N = 9 the dot counts as 9 pixels at brightness 100 and as 5 at brightness
    // 50, which fits 1 + brightness / 100 x (N - 1), while the divisor stays N.
    const Case cases[] = {
        {"radius 1, N = 9", 1, 0, 255, 0xFFFFFFFF, 28},    // 255 / 9 = 28.3
        {"radius 2, N = 21", 2, 0, 255, 0xFFFFFFFF, 12},   // 255 / 21 = 12.1
        {"radius 3, N = 37", 3, 0, 255, 0xFFFFFFFF, 7},    // 255 / 37 = 6.9
        {"white blooms at threshold 255", 1, 100, 255, 0xFFFFFFFF, 255},  // 255 x 9 / 9
        {"luminance 254 is below it", 1, 100, 255, 0xFFFEFEFE, 28},       // 254 / 9 = 28.2
        {"half brightness, threshold 128", 1, 50, 128, 0xFFFFFFFF, 142},  // 255 x 5 / 9 = 141.7
        {"brightness 0 does nothing", 3, 0, 0, 0xFFFFFFFF, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap32 input = dotPicture(11, c.dot);
        auto out = runDirectional("lens", input, {c.radius, c.brightness, c.threshold});
        const auto widths = Filters::lensDisc(int64_t(c.radius));
        const int r = int(c.radius);
        for (int dy = -5; dy <= 5; ++dy)
            for (int dx = -5; dx <= 5; ++dx) {
                // The row test has to come first: it keeps dy + r inside widths for rows above and
                // below the disc.
                const bool inside = std::abs(dy) <= r && std::abs(dx) <= widths[size_t(dy + r)];
                EXPECT_EQ((*out)(5 + dx, 5 + dy), Px::gray(inside ? c.level : 0)) << dx << "," << dy;
            }
        EXPECT_EQ(input.pixels(), dotPicture(11, c.dot).pixels());
    }
}

TEST(LensBlur, RadiusZeroCopiesAndEdgesRepeat) {
    Bitmap32 noise(9, 7);
    for (int64_t i = 0; i < noise.count(); ++i) noise.px[i] = dirblurNoise(uint32_t(i));
    // A transparent pixel with colour bytes would be lost in a blur, so it shows that radius 0
    // copies, even with full brightness and threshold 0.
    noise.px[3] = 0x00ABCDEF;
    EXPECT_EQ(runDirectional("lens", noise, {0, 100, 0})->pixels(), noise.pixels());
    // One pixel repeated outward: every disc sample is that pixel.
    const Bitmap32 one(1, 1, {0x80402010});
    EXPECT_EQ(runDirectional("lens", one, {5, 0, 255})->pixels(), one.pixels());
    // A two-column picture: the disc's repeated edge columns weigh it.
    const Bitmap32 pair(2, 1, {0xFF000000, 0xFF5A5A5A});
    // Radius 1 at x = 0: columns 0, 0, 1 over three rows: 90 / 3 = 30.
    EXPECT_EQ(runDirectional("lens", pair, {1, 0, 255})->pixels(), (std::vector<uint32_t>{0xFF1E1E1E, 0xFF3C3C3C}));
}

TEST(DirectionalBlur, CancellationBeforeAndDuringARun) {
    Bitmap32 noise(64, 64);
    for (int64_t i = 0; i < noise.count(); ++i) noise.px[i] = dirblurNoise(uint32_t(i)) | 0xFF000000;
    struct Case {
        const char* id;
        std::vector<double> values;
    };
    const Case cases[] = {
        {"motion", {0, 10}},
        {"motion", {70, 30}},
        {"radial", {50, 0, 50, 50}},
        {"radial", {50, 1, 20, 80}},
        {"lens", {4, 50, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        auto kind = Filters::get(c.id);
        ASSERT_TRUE(kind);
        auto cancelled = std::make_shared<CancelToken>();
        cancelled->cancel();
        FilterContext before = dirblurContext(cancelled);
        // A token cancelled beforehand must end the run with an exception, not with a picture.
        EXPECT_THROW(TestSupport::runKernel(c.id, noise, c.values, before), CancelledError);
        // Cancelled at the first progress report, part-way through a pass.
        // Reports come from the workers, several at once.
        auto token = std::make_shared<CancelToken>();
        std::atomic<int> reports{0};
        FilterContext during(token, 0xFF000000u, 0xFFFFFFFFu, 1, [&](double) {
            ++reports;
            token->cancel();
        });
        EXPECT_THROW(kind->run(noise, c.values, during), CancelledError);
        // Shows that the callback really ran, so the exception came from a cancellation made
        // during the work.
        EXPECT_GE(reports.load(), 1);
        // Uncancelled, the table's row gives a picture of the same size.
        std::mutex lock;
        // The callback may run on several workers at once, and push_back on a shared vector needs
        // the lock.
        std::vector<double> seen;
        FilterContext live(std::make_shared<CancelToken>(), 0xFF000000u, 0xFFFFFFFFu, 1, [&](double p) {
            std::lock_guard<std::mutex> hold(lock);
            seen.push_back(p);
        });
        auto out = kind->run(noise, c.values, live);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->w, 64);
        EXPECT_EQ(out->h, 64);
        ASSERT_FALSE(seen.empty());
        // A run through the table ends by reporting exactly 1.0, after whatever the workers have
        // reported.
        EXPECT_EQ(seen.back(), 1.0);
    }
}

TEST(RadialBlur, ProgressComesPerRowWithinItsRange) {
    // Every 32nd finished row of 100: three reports, whatever order the rows finish in.
    const Bitmap32 bitmap(37, 100, std::vector<uint32_t>(37 * 100, 0xFF204060u));
    std::mutex lock;
    std::vector<double> seen;
    FilterContext context(std::make_shared<CancelToken>(), 0, 0, 1, [&](double p) {
        std::lock_guard<std::mutex> hold(lock);
        seen.push_back(p);
    });
    // Called directly and not through the table, so no closing 1.0 is expected, and rows 97 to 100
    // bring no report.
    Filters::radial(bitmap, 40, false, 50, 50, context);
    std::sort(seen.begin(), seen.end());
    // Rows fill the range from 0.1 to 1, so the reports are about 0.388, 0.676 and 0.964. The
    // comparison is exact, which is why the values are written as the sums that produce them and
    // not as rounded decimals.
    EXPECT_EQ(seen, (std::vector<double>{0.1 + 32.0 * 0.9 / 100.0, 0.1 + 64.0 * 0.9 / 100.0, 0.1 + 96.0 * 0.9 / 100.0}));
}
