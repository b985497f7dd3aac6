// Bicubic transforms traced several pixels at a time against the plain form: every
// result pixel mapped back and sampled on its own.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Pixels/Ops.hpp"

#include "ProcessorCount.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace vintor;
using testpictures::Processors;

namespace {

// The plain form of a bicubic transform onto the bounds the result was given.
Bitmap32 cubicRowsReference(const Bitmap32& source, const Matrix4x4& m, double sx, double sy,
                            const Ops::Transformed& bounds) {
    // Only the size and position are taken from the given result; its pixels are not read here.
    const Bitmap32& shape = *bounds.bitmap;
    Bitmap32 out(shape.w, shape.h);
    const std::optional<Matrix4x4> inverse = m.inverted();
    if (!inverse) return out;
    const Matrix4x4& n = *inverse;
    const double W = double(source.w), H = double(source.h);
    const auto [ax, ay] = m.map(sx, sy);
    const auto [bx, by] = m.map(sx + W, sy);
    const auto [dx, dy] = m.map(sx, sy + H);
    // The smaller of the two stretches, top side and left side, decides how far the picture is
    // reduced beforehand.
    double estimate = std::min(std::hypot(bx - ax, by - ay) / std::max(1.0, W),
                               std::hypot(dx - ax, dy - ay) / std::max(1.0, H));
    std::shared_ptr<Bitmap32> halved = source.clone();
    // A stretch of 0.2 goes to 0.4 and then 0.8, so two halvings. Exactly 0.5 does not halve, and
    // a side under 3 pixels ends the loop. Odd sizes round up: 5 becomes 3.
    while (estimate < 0.5 && halved->w >= 3 && halved->h >= 3) {
        halved = Ops::resize(*halved, (halved->w + 1) / 2, (halved->h + 1) / 2, Resampling::bilinear);
        estimate *= 2;
    }
    const Bitmap32& working = *halved;
    // The ratio is rounded to single precision before it is widened. Pixels are compared for
    // equality, and a ratio such as 151 / 301 differs slightly between the two precisions, enough
    // to move a sample point.
    const double fx = double(float(working.w) / float(std::max<int64_t>(1, source.w)));
    const double fy = double(float(working.h) / float(std::max<int64_t>(1, source.h)));
    auto wOf = [&](double x, double y) { return x * m.m14 + y * m.m24 + m.m44; };
    // The sign of w at the picture's centre marks the visible side. A corner with the other sign,
    // or within 1e-6 of zero, means the horizon cuts or touches the picture.
    const double side = wOf(sx + W / 2, sy + H / 2) < 0 ? -1.0 : 1.0;
    bool crosses = false;
    for (auto [x, y] : {std::pair{sx, sy}, {sx + W, sy}, {sx + W, sy + H}, {sx, sy + H}})
        if (wOf(x, y) * side <= 1e-6) crosses = true;
    for (int64_t j = 0; j < out.h; ++j)
        for (int64_t i = 0; i < out.w; ++i) {
            const double X = double(bounds.x + i) + 0.5, Y = double(bounds.y + j) + 0.5;
            const double w = X * n.m14 + Y * n.m24 + n.m44;
            // Near w = 0 the division below would send the point towards infinity, so the pixel
            // stays transparent.
            if (std::fabs(w) < 1e-9) continue;
            const double px = (X * n.m11 + Y * n.m21 + n.m41) / w, py = (X * n.m12 + Y * n.m22 + n.m42) / w;
            // A point behind the horizon still maps back to finite coordinates, so it has to be
            // dropped by its sign.
            if (crosses && (px * m.m14 + py * m.m24 + m.m44) * side <= 0) continue;
            const double u = (px - sx) * fx, v = (py - sy) * fy;
            // The margin of one pixel keeps points whose filter still reaches the picture. The
            // test is a negated "inside", so a coordinate that is not a number is skipped too.
            if (!(u >= -1.0 && v >= -1.0 && u <= double(working.w) + 1.0 && v <= double(working.h) + 1.0)) continue;
            out(i, j) = Ops::sampleCubic(working, u, v);
        }
    return out;
}

// Opaque, translucent or transparent pixels of random colours; some pictures mix all three.
Bitmap32 cubicRowsPicture(std::mt19937& random, int64_t w, int64_t h) {
    Bitmap32 b(w, h);
    // Kind 0 is opaque, 1 has any alpha, 2 is wholly clear but keeps random colours, and 3 mixes
    // the extremes with 1 and 128.
    const int kind = int(random() % 4);
    for (int64_t k = 0; k < b.count(); ++k) {
        const uint32_t colour = random() & 0x00FFFFFFu;
        uint32_t alpha = 255;
        if (kind == 1) alpha = random() % 256;
        if (kind == 2) alpha = 0;
        if (kind == 3) alpha = std::array<uint32_t, 4>{0, 1, 128, 255}[random() % 4];
        b.px[k] = colour | alpha << 24;
    }
    return b;
}

double cubicRowsUniform(std::mt19937& random, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
}

// Rotation, scale and shear about the picture, moved; projective terms when asked.
Matrix4x4 cubicRowsMatrix(std::mt19937& random, int64_t w, int64_t h, bool projective) {
    Matrix4x4 m = Matrix4x4::rotationZ(cubicRowsUniform(random, -3.2, 3.2));
    const double scale = cubicRowsUniform(random, 0.3, 2.5);
    // Only the diagonal is scaled. The sines off the diagonal keep their size, so the result is
    // generally not a plain scaled rotation.
    m.m11 *= scale, m.m22 *= scale * cubicRowsUniform(random, 0.7, 1.4);
    m.m21 += cubicRowsUniform(random, -0.4, 0.4);
    m.m41 = cubicRowsUniform(random, -50, 50), m.m42 = cubicRowsUniform(random, -50, 50);
    if (projective) {
        // Dividing by the size lets w change by up to 1.5 across the picture. That is more than
        // the 1 in m44, so the horizon can run through the picture.
        m.m14 = cubicRowsUniform(random, -1.5, 1.5) / double(std::max<int64_t>(w, 4));
        m.m24 = cubicRowsUniform(random, -1.5, 1.5) / double(std::max<int64_t>(h, 4));
    }
    return m;
}

std::vector<Ops::CubicPath> cubicRowsPaths() {
    // SSE2 goes in unasked; DefaultIsTheWidestAvailable checks that it is available.
    std::vector<Ops::CubicPath> paths = {Ops::CubicPath::sse2};
    if (Ops::cubicPathAvailable(Ops::CubicPath::avx2)) paths.push_back(Ops::CubicPath::avx2);
    return paths;
}

// Restores the default path when a test ends.
struct CubicPathPinned {
    // The member is initialised before the body runs, so `before` holds the path in force until
    // now. Pins can therefore nest, as when checkCubicPath is called inside another pin, provided
    // they end in reverse order.
    explicit CubicPathPinned(Ops::CubicPath path) : before(Ops::cubicPath()) { Ops::setCubicPath(path); }
    ~CubicPathPinned() { Ops::setCubicPath(before); }
    Ops::CubicPath before;
};

// Compares whole 32-bit words, so colour left under zero alpha counts as a difference. A failed
// ASSERT leaves only this function; the caller carries on.
void expectSamePixels(const Bitmap32& want, const Bitmap32& got, const std::string& what) {
    ASSERT_EQ(want.w, got.w) << what;
    ASSERT_EQ(want.h, got.h) << what;
    int64_t differ = 0, first = -1;
    for (int64_t k = 0; k < want.count(); ++k)
        if (want.px[k] != got.px[k]) {
            if (first < 0) first = k;
            ++differ;
        }
    // The divisor is kept at 1 or more so that a bitmap without columns does not divide by zero.
    EXPECT_EQ(differ, 0) << what << ": first at " << first % std::max<int64_t>(1, want.w) << ", "
                         << first / std::max<int64_t>(1, want.w);
}

// One transform through the path against the plain form; says how many pixels were drawn.
int64_t checkCubicPath(Ops::CubicPath path, const Bitmap32& source, const Matrix4x4& m, double sx, double sy,
                       Resampling sampling, std::optional<RectI> within, const std::string& what) {
    // Two comparisons in a chain: the reference against the single path, then the single path
    // against the one under test. Which of them fails tells whether the shared mathematics or the
    // wide code is at fault.
    Ops::Transformed plain, traced;
    {
        CubicPathPinned pinned(Ops::CubicPath::single);
        plain = Ops::transform(source, m, sx, sy, sampling, within);
    }
    {
        CubicPathPinned pinned(path);
        traced = Ops::transform(source, m, sx, sy, sampling, within);
    }
    EXPECT_EQ(plain.x, traced.x) << what;
    EXPECT_EQ(plain.y, traced.y) << what;
    expectSamePixels(cubicRowsReference(source, m, sx, sy, plain), *plain.bitmap, what + " (one at a time)");
    expectSamePixels(*plain.bitmap, *traced.bitmap, what);
    int64_t drawn = 0;
    // Counts nonzero words, so callers can tell a real match from two blank pictures.
    for (int64_t k = 0; k < traced.bitmap->count(); ++k) drawn += traced.bitmap->px[k] != 0;
    return drawn;
}

// A fixed seed repeats the same runs each time. Adding, removing or reordering a draw from the
// generator changes the runs that follow it.
void randomCubicRuns(Ops::CubicPath path, uint32_t seed) {
    std::mt19937 random(seed);
    int64_t drawn = 0;
    for (int run = 0; run < 60; ++run) {
        // The first four runs force widths 1 to 4, sizes at which a filter four pixels wide hangs
        // over the edges.
        const int64_t w = run < 4 ? 1 + run : 1 + int64_t(random() % 300);
        const int64_t h = run < 4 ? 1 + int64_t(random() % 200) : 1 + int64_t(random() % 200);
        // Some runs use a strip 1 to 3 pixels wide and w high instead. From here on the size must
        // be read from source, not from w and h.
        const Bitmap32 source = run % 7 == 3 ? cubicRowsPicture(random, h % 3 + 1, w) : cubicRowsPicture(random, w, h);
        const bool projective = run % 2 == 1;
        const Matrix4x4 m = cubicRowsMatrix(random, source.w, source.h, projective);
        const double sx = cubicRowsUniform(random, -20, 20), sy = cubicRowsUniform(random, -20, 20);
        std::optional<RectI> within;
        // Braces evaluate the four draws from left to right, so a seed gives the same rectangle
        // with any compiler.
        if (run % 5 == 2) within = RectI{int64_t(random() % 60) - 30, int64_t(random() % 60) - 30, 1 + int64_t(random() % 200), 1 + int64_t(random() % 150)};
        if (!within) {
            // Near the horizon a result grows huge; such runs are clipped to keep the test quick.
            double least = 0, most = 0;
            for (auto [x, y] : {std::pair{sx, sy}, {sx + double(source.w), sy}, {sx, sy + double(source.h)},
                                {sx + double(source.w), sy + double(source.h)}}) {
                const auto [mx, my] = m.map(x, y);
                least = std::min({least, mx, my}), most = std::max({most, mx, my});
            }
            // An infinite corner, from a w of zero, also fails the less-than and gets the clip.
            if (!(most - least < 1200)) within = RectI{-200, -200, 600, 500};
        }
        // Both methods are held to the one cubic reference, so lanczos is expected to give the
        // bicubic pixels here.
        const Resampling sampling = run % 3 == 0 ? Resampling::lanczos : Resampling::bicubic;
        drawn += checkCubicPath(path, source, m, sx, sy, sampling, within,
                                "run " + std::to_string(run) + " " + std::to_string(source.w) + " x " +
                                    std::to_string(source.h) + (projective ? " projective" : " affine"));
    }
    // Without this, runs that drew nothing at all would pass as matching.
    EXPECT_GT(drawn, 0);
}

} // namespace

TEST(TransformCubicRows, Sse2MatchesOneAtATimeOnRandomPictures) { randomCubicRuns(Ops::CubicPath::sse2, 11); }

TEST(TransformCubicRows, Avx2MatchesOneAtATimeOnRandomPictures) {
    if (!Ops::cubicPathAvailable(Ops::CubicPath::avx2)) GTEST_SKIP() << "no AVX2 on this processor";
    randomCubicRuns(Ops::CubicPath::avx2, 12);
}

TEST(TransformCubicRows, DefaultIsTheWidestAvailable) {
    EXPECT_TRUE(Ops::cubicPathAvailable(Ops::CubicPath::sse2));
    EXPECT_EQ(Ops::cubicPath(),
              Ops::cubicPathAvailable(Ops::CubicPath::avx2) ? Ops::CubicPath::avx2 : Ops::CubicPath::sse2);
}

TEST(TransformCubicRows, OnePixelWideOrHighPictures) {
    std::mt19937 random(5);
    for (const Ops::CubicPath path : cubicRowsPaths())
        for (const auto& [w, h] : {std::pair<int64_t, int64_t>{1, 1}, {1, 150}, {220, 1}, {2, 90}}) {
            const Bitmap32 source = cubicRowsPicture(random, w, h);
            Matrix4x4 m = Matrix4x4::rotationZ(0.4);
            // The sines of the rotation stay, so the thin picture is enlarged, sheared and put in
            // slight perspective at once.
            m.m11 = 3.0, m.m22 = 2.5, m.m14 = 0.0005;
            checkCubicPath(path, source, m, 2, 3, Resampling::bicubic, std::nullopt,
                           std::to_string(w) + " x " + std::to_string(h));
        }
}

TEST(TransformCubicRows, OpaqueTranslucentAndClearPicturesUnderPerspective) {
    for (const Ops::CubicPath path : cubicRowsPaths())
        for (uint32_t alpha : {255u, 180u, 1u, 0u}) {
            Bitmap32 source(240, 170);
            for (int64_t k = 0; k < source.count(); ++k)
                source.px[k] = (uint32_t(k * 2654435761u) & 0x00FFFFFFu) | alpha << 24;
            Matrix4x4 m = Matrix4x4::identity();
            m.m14 = 0.0012, m.m24 = -0.0007, m.m21 = 0.2;
            const int64_t drawn = checkCubicPath(path, source, m, -10, 4, Resampling::bicubic, std::nullopt,
                                                 "alpha " + std::to_string(alpha));
            // Alpha 1 gets no expected count: where the edge fades it below a half the pixel
            // becomes zero, so only the comparison is made.
            if (alpha > 1) {
                EXPECT_GT(drawn, 1000);
            } else if (alpha == 0) {
                EXPECT_EQ(drawn, 0);
            }
        }
}

TEST(TransformCubicRows, MatrixMappingFarOutside) {
    std::mt19937 random(9);
    const Bitmap32 source = cubicRowsPicture(random, 64, 48);
    for (const Ops::CubicPath path : cubicRowsPaths()) {
        Matrix4x4 far = Matrix4x4::identity();
        // Both shifts lie beyond 2^24 = 16777216, where single precision no longer holds every
        // whole number, so neighbouring pixels could fall together if positions were kept in it.
        far.m41 = 3e7, far.m42 = -2e7;
        checkCubicPath(path, source, far, 0, 0, Resampling::bicubic, std::nullopt, "moved far");
        // Clipped to a window the picture lies wholly outside: nothing is drawn.
        EXPECT_EQ(checkCubicPath(path, source, far, 0, 0, Resampling::bicubic, RectI{0, 0, 90, 70}, "far, clipped"), 0);
        // Across the horizon: only the clip bounds the result.
        Matrix4x4 horizon = Matrix4x4::identity();
        // w = 1 - 0.03 x reaches zero at x = 33.3, inside the 64 columns of the source.
        horizon.m14 = -0.03;
        checkCubicPath(path, source, horizon, 0, 0, Resampling::bicubic, RectI{-120, -80, 300, 260}, "horizon");
    }
}

TEST(TransformCubicRows, ClipRectangleCutsTheResult) {
    std::mt19937 random(21);
    const Bitmap32 source = cubicRowsPicture(random, 200, 150);
    for (const Ops::CubicPath path : cubicRowsPaths()) {
        Matrix4x4 m = Matrix4x4::rotationZ(-0.7);
        m.m24 = 0.001;
        const int64_t drawn =
            checkCubicPath(path, source, m, 5, 5, Resampling::bicubic, RectI{13, 27, 97, 61}, "clipped");
        EXPECT_GT(drawn, 0);
    }
}

TEST(TransformCubicRows, SameOnOneAndManyProcessors) {
    std::mt19937 random(33);
    const Bitmap32 source = cubicRowsPicture(random, 300, 200);
    Matrix4x4 m = Matrix4x4::rotationZ(0.2);
    m.m14 = 0.0008;
    for (const Ops::CubicPath path : cubicRowsPaths()) {
        // One path serves both transforms, so the processor count is the only thing that changes
        // between them.
        CubicPathPinned pinned(path);
        Ops::Transformed one, many;
        {
            Processors p(1);
            one = Ops::transform(source, m, 0, 0, Resampling::bicubic);
        }
        {
            Processors p(8);
            many = Ops::transform(source, m, 0, 0, Resampling::bicubic);
        }
        expectSamePixels(*one.bitmap, *many.bitmap, "one and eight processors");
    }
}

// Each row asks for the source rows a couple of rows below it ahead of time; near the
// source's top and bottom, and on a single processor's one tall band, those rows lie
// outside the picture or past the band's end.
TEST(TransformCubicRows, ReadingAheadChangesNoPixel) {
    std::mt19937 random(41);
    const Bitmap32 source = cubicRowsPicture(random, 520, 90);
    // Over 520 columns a turn of 0.035 drifts by about 18 rows, so one result row reads from many
    // source rows and leaves the 90 rows of the picture at different places.
    Matrix4x4 m = Matrix4x4::rotationZ(0.035);
    m.m41 = 17.25, m.m42 = -6.5;
    for (const Ops::CubicPath path : cubicRowsPaths())
        for (const int processors : {1, 4}) {
            Processors p(processors);
            for (const bool projective : {false, true}) {
                Matrix4x4 n = m;
                if (projective) n.m14 = 0.0002, n.m24 = -0.0009;
                const std::string what = std::to_string(processors) + " processors" + (projective ? " projective" : "");
                EXPECT_GT(checkCubicPath(path, source, n, 3, -2, Resampling::bicubic, std::nullopt, what), 0) << what;
            }
        }
}
