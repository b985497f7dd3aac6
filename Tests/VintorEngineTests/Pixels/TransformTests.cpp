/*
 * Pins down the matrix arithmetic, the point samplers and the picture transform that has to agree
 * with both. The matrix and sampler tests use values that can be worked out by hand. For the
 * transform, referenceTransform finds the bounds from the mapped corners, reduces the source if
 * needed, traces result pixels back through the inverse and samples them in double precision;
 * expectMatchesReference then compares the two pictures. Other tests check fixed pixels, or set a
 * run on one processor against a run on eight.
 */
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorPlatform/Processors.hpp"
#include "TestPictures.hpp"

#include "ProcessorCount.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace vintor;
using testpictures::Processors;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

constexpr std::array<Resampling, 4> transformMethods = {Resampling::nearest, Resampling::bilinear, Resampling::bicubic,
                                                  Resampling::lanczos};

// Points are row vectors multiplied from the left, so a shift sits in the fourth row, not the
// fourth column.
Matrix4x4 translation(double dx, double dy) {
    Matrix4x4 m = Matrix4x4::identity();
    m.m41 = dx, m.m42 = dy;
    return m;
}

// m33 and m44 stay 1, which is why the determinant cases further down set them separately.
Matrix4x4 scaling(double sx, double sy) {
    Matrix4x4 m = Matrix4x4::identity();
    m.m11 = sx, m.m22 = sy;
    return m;
}

using vintor::testpictures::randomPicture;

Bitmap32 opaque(int64_t w, int64_t h, uint32_t colour) {
    Bitmap32 b(w, h);
    b.fill(colour);
    return b;
}

// Compares exact words and stops at the first difference, so one broken transform does not flood
// the log.
void expectSameTransformPixels(const Bitmap32& expected, const Bitmap32& actual, const std::string& what) {
    ASSERT_EQ(expected.w, actual.w) << what;
    ASSERT_EQ(expected.h, actual.h) << what;
    for (int64_t i = 0; i < expected.count(); ++i)
        if (expected.px[i] != actual.px[i]) {
            ADD_FAILURE() << what << ": first difference at (" << i % expected.w << ", " << i / expected.w
                          << "): expected " << std::hex << expected.px[i] << ", got " << actual.px[i];
            return;
        }
}

// Matrix

TEST(Matrix4x4Ops, RotationTurnsTheXAxisTowardsTheYAxis) {
    // The cosine of the nearest double to pi / 2 is about 6e-17 rather than 0, hence the small
    // tolerance.
    const Matrix4x4 r = Matrix4x4::rotationZ(std::numbers::pi / 2);
    const auto [x, y] = r.map(1, 0);
    EXPECT_NEAR(x, 0, 1e-15);
    EXPECT_NEAR(y, 1, 1e-15);
    const Matrix4x4 q = Matrix4x4::rotationZ(0.3);
    // Exact equality works because the expected entries come from the same cos and sin calls. The
    // minus sign on m21 rather than m12 is what turns x towards y for row vectors.
    EXPECT_EQ(q.m11, std::cos(0.3));
    EXPECT_EQ(q.m12, std::sin(0.3));
    EXPECT_EQ(q.m21, -std::sin(0.3));
    EXPECT_EQ(q.m22, std::cos(0.3));
    EXPECT_EQ(q.m33, 1);
    EXPECT_EQ(q.m44, 1);
    EXPECT_EQ(q.m13 + q.m14 + q.m23 + q.m24 + q.m31 + q.m32 + q.m34 + q.m41 + q.m42 + q.m43, 0);
}

TEST(Matrix4x4Ops, ProductAppliesTheLeftMatrixFirst) {
    // Translate then scale: (1, 1) -> (4, 6) -> (8, 18).
    const Matrix4x4 m = translation(3, 5) * scaling(2, 3);
    const auto [x, y] = m.map(1, 1);
    EXPECT_EQ(x, 8);
    EXPECT_EQ(y, 18);
    // Scale then translate: (1, 1) -> (2, 3) -> (5, 8).
    const auto [u, v] = (scaling(2, 3) * translation(3, 5)).map(1, 1);
    EXPECT_EQ(u, 5);
    EXPECT_EQ(v, 8);
    // Multiplying by 1 and adding zeros rounds nothing, so these products can be compared exactly.
    EXPECT_EQ(Matrix4x4::identity() * m, m);
    EXPECT_EQ(m * Matrix4x4::identity(), m);
}

TEST(Matrix4x4Ops, ProductIsTheOrdinaryOneOnAllSixteenEntries) {
    Matrix4x4 a, b;
    // The pointers walk the entries as one array, which relies on the sixteen members being stored
    // row after row from m11. Reordering them would break this test and the random inverse test
    // below.
    double* pa = &a.m11;
    double* pb = &b.m11;
    // a holds 1 to 16 and b holds 16 down to 1, small whole numbers whose sums are exact. The
    // first entry is 1 x 16 + 2 x 12 + 3 x 8 + 4 x 4 = 80.
    for (int k = 0; k < 16; ++k) pa[k] = k + 1, pb[k] = 16 - k;
    const Matrix4x4 c = a * b;
    const double* pc = &c.m11;
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += pa[r * 4 + k] * pb[k * 4 + col];
            EXPECT_EQ(pc[r * 4 + col], sum) << r << " " << col;
        }
}

TEST(Matrix4x4Ops, InverseOfWholeNumberMatricesIsExact) {
    EXPECT_EQ(Matrix4x4::identity().inverted(), Matrix4x4::identity());
    EXPECT_EQ(translation(7, -3).inverted(), translation(-7, 3));
    // 4 and 0.5 are powers of two, so their reciprocals have no rounding error.
    EXPECT_EQ(scaling(4, 0.5).inverted(), scaling(0.25, 2));
}

TEST(Matrix4x4Ops, InverseTimesMatrixIsTheIdentity) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> value(-3, 3);
    for (int trial = 0; trial < 50; ++trial) {
        Matrix4x4 m;
        double* p = &m.m11;
        for (int k = 0; k < 16; ++k) p[k] = value(rng);
        const auto n = m.inverted();
        ASSERT_TRUE(n);
        const Matrix4x4 product = m * *n;
        const double* q = &product.m11;
        // In row order the diagonal entries are numbers 0, 5, 10 and 15, the multiples of 5.
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(q[k], k % 5 == 0 ? 1.0 : 0.0, 1e-9) << trial << " " << k;
    }
    // A typical placement: rotation, scale and a large translation.
    const Matrix4x4 placed = scaling(1.7, 1.7) * Matrix4x4::rotationZ(0.4) * translation(5123.25, -2048.5);
    const auto back = placed.inverted();
    ASSERT_TRUE(back);
    const auto [x, y] = placed.map(123.5, 77.25);
    const auto [u, v] = back->map(x, y);
    EXPECT_NEAR(u, 123.5, 1e-9);
    EXPECT_NEAR(v, 77.25, 1e-9);
}

TEST(Matrix4x4Ops, InverseIsNoneForSingularOrNonFiniteMatrices) {
    struct Case {
        const char* name;
        Matrix4x4 m;
    };
    Matrix4x4 equalRows = Matrix4x4::identity();
    // The first two rows become equal, which makes the determinant zero although no row is empty.
    equalRows.m21 = equalRows.m11, equalRows.m22 = equalRows.m12;
    Matrix4x4 flat = Matrix4x4::identity();
    flat.m22 = 0;
    Matrix4x4 withNaN = Matrix4x4::identity();
    withNaN.m42 = nan;
    Matrix4x4 withInfinity = Matrix4x4::identity();
    withInfinity.m41 = inf;
    // Determinant 1e400 overflows.
    Matrix4x4 huge = scaling(1e100, 1e100);
    huge.m33 = huge.m44 = 1e100;
    // Determinant 1e-280 is fine, but 1 / 1e-310 is not a finite number.
    Matrix4x4 tinyEntry = scaling(1e-310, 1e10);
    tinyEntry.m33 = tinyEntry.m44 = 1e10;
    // Determinant 1e-800 underflows to zero.
    Matrix4x4 tiny = scaling(1e-200, 1e-200);
    tiny.m33 = tiny.m44 = 1e-200;
    const Case cases[] = {{"zero", Matrix4x4()},
                          {"equal rows", equalRows},
                          {"flattened axis", flat},
                          {"not a number", withNaN},
                          {"infinite entry", withInfinity},
                          {"infinite determinant", huge},
                          {"infinite inverse entry", tinyEntry},
                          {"determinant underflow", tiny}};
    // An inverse that overflowed or held a NaN would spoil the pixels traced through it, so the
    // answer has to be "none" rather than a matrix of such numbers.
    for (const Case& c : cases) EXPECT_FALSE(c.m.inverted()) << c.name;
}

// Samplers

TEST(Sample, NearestReadsThePixelUnderThePoint) {
    Bitmap32 b(2, 2);
    b(0, 0) = 0xFF204080u, b(1, 1) = 0x11223344u;
    EXPECT_EQ(Ops::sample(b, 0.5, 0.5, false), 0xFF204080u);
    // Column and row are the whole parts: (1.99, 1.0) lies in pixel (1, 1).
    EXPECT_EQ(Ops::sample(b, 1.99, 1.0, false), 0x11223344u);
    // Cutting off the fraction would turn -0.01 into column 0; rounding down gives -1, which is
    // outside.
    EXPECT_EQ(Ops::sample(b, -0.01, 0.5, false), 0u);
    // The far edge belongs to the outside: y = 2.0 would be row 2 of a picture with rows 0 and 1.
    EXPECT_EQ(Ops::sample(b, 0.5, 2.0, false), 0u);
}

TEST(Sample, BilinearAtACentreIsThatPixelAndAtACornerAQuarterOfIt) {
    Bitmap32 b(2, 2);
    b(0, 0) = 0xFF204080u;
    // Pixel (0, 0) has its centre at (0.5, 0.5), so there the whole weight falls on it.
    EXPECT_EQ(Ops::sample(b, 0.5, 0.5, true), 0xFF204080u);
    // Mixed with three transparent neighbours: the colour stays, alpha 63.75 rounds to 64.
    EXPECT_EQ(Ops::sample(b, 0.0, 0.0, true), 0x40204080u);
    // Half-way between the pixel and its right neighbour (transparent): half the alpha.
    EXPECT_EQ(Ops::sample(b, 1.0, 0.5, true), 0x80204080u);
    // Far outside: nothing.
    EXPECT_EQ(Ops::sample(b, -3.0, 0.5, true), 0u);
}

TEST(Sample, BilinearWeighsColourByAlpha) {
    // Opaque red beside nearly transparent blue, half-way: the red dominates the colour.
    Bitmap32 b(2, 1);
    b(0, 0) = 0xFFFF0000u, b(1, 0) = 0x0F0000FFu;
    const uint32_t p = Ops::sample(b, 1.0, 0.5, true);
    EXPECT_EQ(Px::a(p), 135); // (255 + 15) / 2
    EXPECT_EQ(Px::r(p), 241); // 255 * 255 / 270, rounded
    EXPECT_EQ(Px::b(p), 14);  // 255 * 15 / 270, rounded
}

TEST(SampleCubic, CentresGiveThePixelAndEdgesFadeOut) {
    Bitmap32 b = opaque(4, 4, 0xFF336699u);
    b(2, 1) = 0x80C0FFEEu;
    b(1, 2) = 0x00FFFFFFu;
    // The cubic weight is 0 at distances 1 and 2, so at a centre the neighbours, here two unlike
    // ones, add nothing.
    EXPECT_EQ(Ops::sampleCubic(b, 1.5, 1.5), 0xFF336699u);
    EXPECT_EQ(Ops::sampleCubic(b, 2.5, 1.5), 0x80C0FFEEu);
    // The pixel is white under zero alpha. The answer is 0 and not 0x00FFFFFF, because a filtered
    // pixel without alpha loses its colour.
    EXPECT_EQ(Ops::sampleCubic(b, 1.5, 2.5), 0u);
    // On the left edge, level with a row centre: weights 0.5625 and -0.0625 fall inside, so the
    // alpha sum is 0.5 of opaque: 127.5 rounds to 128, colour unchanged.
    EXPECT_EQ(Ops::sampleCubic(b, 0.0, 0.5), 0x80336699u);
    // Half a pixel beyond the edge only the outside column has weight.
    EXPECT_EQ(Ops::sampleCubic(b, -0.5, 0.5), 0u);
    // Farther out only a negative lobe reaches in: a negative alpha sum counts as nothing.
    EXPECT_EQ(Ops::sampleCubic(b, -0.75, 0.5), 0u);
    // Points far away or not numbers at all give nothing either.
    for (double x : {1e300, -1e300, inf, -inf, nan}) {
        // Values such as 1e300 do not fit a 64-bit integer, so they must be turned away before
        // being converted to a pixel index.
        EXPECT_EQ(Ops::sampleCubic(b, x, 1.5), 0u) << x;
        EXPECT_EQ(Ops::sampleCubic(b, 1.5, x), 0u) << x;
        EXPECT_EQ(Ops::sample(b, x, 1.5, true), 0u) << x;
    }
}

TEST(SampleCubic, RingingIsClampedPerChannel) {
    // Black columns 0-2, white 3-5. Beside the edge the far side comes in with a negative
    // weight: the dark side's colour sums go below 0 and the bright side's above the alpha sum.
    Bitmap32 b = opaque(6, 6, 0xFF000000u);
    for (int64_t y = 0; y < 6; ++y)
        for (int64_t x = 3; x < 6; ++x) b(x, y) = 0xFFFFFFFFu;
    // White column 3 has its centre 1.75 away, where the weight is -0.0234375. The colour sum is
    // therefore below zero and must stop at black.
    EXPECT_EQ(Ops::sampleCubic(b, 1.75, 2.5), 0xFF000000u);
    // The mirror case: black column 2 takes the negative weight, so the white columns sum to
    // 1.0234375 and must stop at 255.
    EXPECT_EQ(Ops::sampleCubic(b, 4.25, 2.5), 0xFFFFFFFFu);
    int previous = -1;
    // Steps of 0.125 are exact in binary, so the loop does reach 4.5. There the fourth column read
    // is 6, outside the picture, but at distance 2 its weight is 0 and alpha stays 255.
    for (double x = 1.5; x <= 4.5; x += 0.125) {
        const uint32_t p = Ops::sampleCubic(b, x, 2.5);
        EXPECT_EQ(Px::a(p), 255) << x;
        EXPECT_TRUE(Px::r(p) == Px::g(p) && Px::g(p) == Px::b(p)) << x;
        // Unclamped ringing would make the brightness dip before the edge and overshoot after it;
        // here it may only stay or rise.
        EXPECT_GE(Px::r(p), previous) << x;
        previous = Px::r(p);
    }
}

// Reference transform, in double precision

struct Reference {
    int64_t x = 0, y = 0;
    Bitmap32 bitmap{1, 1};
    // Alpha before rounding, per pixel, for telling apart the pixels on the 0.5 threshold.
    std::vector<double> alpha;
};

// Expects a distance of zero or more, so callers pass absolute values. It gives 1 at 0, 0.5625 at
// 0.5, 0 at 1, -0.0625 at 1.5 and 0 from 2 on.
double cubicWeight(double x) {
    return x < 1 ? 1.5 * x * x * x - 2.5 * x * x + 1 : x < 2 ? -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2 : 0;
}

// Returns blue, green and red times alpha, then 255 times alpha, so the four share the range 0 to
// 65025 and no colour exceeds the last entry. Outside the picture it returns zeros, which is what
// makes edges fade out.
std::array<double, 4> premultiplied(const Bitmap32& b, int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= b.w || y >= b.h) return {0, 0, 0, 0};
    const uint32_t p = b(x, y);
    const double a = Px::a(p);
    return {Px::b(p) * a, Px::g(p) * a, Px::r(p) * a, 255 * a};
}

// Undoes premultiplied: the last sum over 255 is alpha, and a colour sum over alpha is the plain
// colour. The unrounded alpha is handed back even when the pixel is dropped, since the comparison
// needs it near the threshold.
uint32_t pixelOf(const std::array<double, 4>& s, double& alpha) {
    alpha = s[3] / 255;
    // Returning here also keeps the divisions below away from a zero alpha.
    if (alpha < 0.5) return 0;
    auto channel = [&](double v) { return v <= 0 ? 0 : v >= 255 ? 255 : int(std::floor(v + 0.5)); };
    return Px::pack(channel(alpha), channel(s[2] / alpha), channel(s[1] / alpha), channel(s[0] / alpha));
}

uint32_t bilinearReference(const Bitmap32& b, double x, double y, double& alpha) {
    // Half is taken off because centres lie at .5: x = 1.0 gives left pixel 0 and a fraction of
    // 0.5, an even mix of pixels 0 and 1.
    const double gx = std::floor(x - 0.5), gy = std::floor(y - 0.5);
    const double fx = x - 0.5 - gx, fy = y - 0.5 - gy;
    const auto ix = int64_t(gx), iy = int64_t(gy);
    std::array<double, 4> s;
    for (size_t k = 0; k < 4; ++k) {
        const double top = premultiplied(b, ix, iy)[k] * (1 - fx) + premultiplied(b, ix + 1, iy)[k] * fx;
        const double bottom = premultiplied(b, ix, iy + 1)[k] * (1 - fx) + premultiplied(b, ix + 1, iy + 1)[k] * fx;
        s[k] = top * (1 - fy) + bottom * fy;
    }
    return pixelOf(s, alpha);
}

uint32_t cubicReference(const Bitmap32& b, double x, double y, double& alpha) {
    const auto gx = int64_t(std::floor(x - 0.5)), gy = int64_t(std::floor(y - 0.5));
    std::array<double, 4> s = {0, 0, 0, 0};
    // Four rows by four columns, from one before the pixel at or left of the point to two after
    // it; beyond that the weight is 0.
    for (int64_t r = gy - 1; r <= gy + 2; ++r)
        for (int64_t c = gx - 1; c <= gx + 2; ++c) {
            const double w = cubicWeight(std::fabs(double(r) - (y - 0.5))) * cubicWeight(std::fabs(double(c) - (x - 0.5)));
            const auto p = premultiplied(b, c, r);
            for (size_t k = 0; k < 4; ++k) s[k] += w * p[k];
        }
    // The order matters: negative sums go to 0, colours are held to the alpha sum, and only then
    // is alpha capped at 255 x 255 = 65025. A colour still above that cap is stopped at 255 by
    // pixelOf.
    for (double& v : s) v = std::max(v, 0.0);
    for (size_t k = 0; k < 3; ++k) s[k] = std::min(s[k], s[3]);
    s[3] = std::min(s[3], 65025.0);
    return pixelOf(s, alpha);
}

Reference referenceTransform(const Bitmap32& src, const Matrix4x4& m, double sx, double sy, Resampling sampling,
                             std::optional<RectI> within) {
    const double W = double(src.w), H = double(src.h);
    // Corners go round the picture: top left, top right, bottom right, bottom left. The size
    // estimate below relies on 0 to 1 being the top side and 0 to 3 the left side.
    const double cx[4] = {sx, sx + W, sx + W, sx}, cy[4] = {sy, sy, sy + H, sy + H};
    double X[4], Y[4], w[4];
    for (int k = 0; k < 4; ++k) {
        w[k] = cx[k] * m.m14 + cy[k] * m.m24 + m.m44;
        X[k] = (cx[k] * m.m11 + cy[k] * m.m21 + m.m41) / w[k];
        Y[k] = (cx[k] * m.m12 + cy[k] * m.m22 + m.m42) / w[k];
    }
    // s is the sign of w at the source's centre, the side that counts as in front.
    const double s = (sx + W / 2) * m.m14 + (sy + H / 2) * m.m24 + m.m44 < 0 ? -1 : 1;
    const bool crosses = std::any_of(w, w + 4, [s](double v) { return v * s <= 1e-6; });
    double minX = *std::min_element(X, X + 4), maxX = *std::max_element(X, X + 4);
    double minY = *std::min_element(Y, Y + 4), maxY = *std::max_element(Y, Y + 4);
    // When the horizon cuts the source, the mapped corners no longer enclose the result, so the
    // clip rectangle alone sets the bounds. Otherwise the box is the overlap of the two.
    if (crosses || !std::isfinite(minX + minY + maxX + maxY)) {
        if (within) minX = double(within->x), minY = double(within->y), maxX = double(within->right()), maxY = double(within->bottom());
    } else if (within) {
        minX = std::max(minX, double(within->x)), minY = std::max(minY, double(within->y));
        maxX = std::min(maxX, double(within->right())), maxY = std::min(maxY, double(within->bottom()));
    }
    Reference ref;
    ref.x = int64_t(std::floor(minX)), ref.y = int64_t(std::floor(minY));
    // At least one pixel remains even if the clip misses the picture or the box has no height;
    // 32000 is the upper limit on a side.
    const int64_t width = std::clamp<int64_t>(int64_t(std::ceil(maxX)) - ref.x, 1, 32000);
    const int64_t height = std::clamp<int64_t>(int64_t(std::ceil(maxY)) - ref.y, 1, 32000);
    ref.bitmap = Bitmap32(width, height);
    ref.alpha.assign(size_t(width * height), 0);
    const auto n = m.inverted();
    // Tested after the position is set, so a singular matrix gives one clear pixel that still sits
    // at the corner of the bounds.
    if (!n) {
        ref.bitmap = Bitmap32(1, 1);
        ref.alpha.assign(1, 0);
        return ref;
    }
    std::shared_ptr<Bitmap32> reduced;
    const Bitmap32* from = &src;
    double estimate = std::min(std::hypot(X[1] - X[0], Y[1] - Y[0]) / std::max(1.0, W),
                               std::hypot(X[3] - X[0], Y[3] - Y[0]) / std::max(1.0, H));
    // Nearest is left out because it copies pixels as they are and must not see averaged ones.
    while (estimate < 0.5 && from->w >= 3 && from->h >= 3 && sampling != Resampling::nearest) {
        // `from` may point into the bitmap that `reduced` owns. The new picture is finished before
        // the assignment lets the old one go, and `from` is moved on straight after.
        reduced = Ops::resize(*from, (from->w + 1) / 2, (from->h + 1) / 2, Resampling::bilinear);
        from = reduced.get();
        estimate *= 2;
    }
    // Sizes round up when halved, so the factor is taken from the real sizes: 13 columns become 7,
    // a factor of 7 / 13 and not 1 / 2.
    const double fx = double(from->w) / std::max(1.0, W), fy = double(from->h) / std::max(1.0, H);
    for (int64_t j = 0; j < height; ++j)
        for (int64_t i = 0; i < width; ++i) {
            const double PX = double(ref.x + i) + 0.5, PY = double(ref.y + j) + 0.5;
            const double pw = PX * n->m14 + PY * n->m24 + n->m44;
            if (std::fabs(pw) < 1e-9) continue;
            const double px = (PX * n->m11 + PY * n->m21 + n->m41) / pw, py = (PX * n->m12 + PY * n->m22 + n->m42) / pw;
            if (crosses && (px * m.m14 + py * m.m24 + m.m44) * s <= 0) continue;
            const double u = (px - sx) * fx, v = (py - sy) * fy;
            // Up to one pixel outside is still sampled, as the smooth filters reach that far; the
            // samplers decide what is left there.
            if (u < -1 || v < -1 || u > double(from->w) + 1 || v > double(from->h) + 1) continue;
            double& a = ref.alpha[size_t(j * width + i)];
            uint32_t& out = ref.bitmap(i, j);
            // Bicubic and lanczos share the default branch, so both are checked against the cubic
            // weights.
            switch (sampling) {
            case Resampling::nearest: {
                const auto ix = int64_t(std::floor(u)), iy = int64_t(std::floor(v));
                out = ix >= 0 && iy >= 0 && ix < from->w && iy < from->h ? (*from)(ix, iy) : 0;
                break;
            }
            case Resampling::bilinear: out = bilinearReference(*from, u, v, a); break;
            default: out = cubicReference(*from, u, v, a); break;
            }
        }
    return ref;
}

// Nearest is compared exactly. The smooth samplers are compared with a tolerance of one per
// channel: they weigh and sum in single precision (the double reference does not), so a
// channel that lands near a rounding boundary may round the other way; pixels whose alpha
// lies on the 0.5 visibility threshold itself are left out for the same reason.
void expectMatchesReference(const Ops::Transformed& t, const Reference& ref, Resampling sampling, const std::string& what) {
    ASSERT_EQ(t.x, ref.x) << what;
    ASSERT_EQ(t.y, ref.y) << what;
    ASSERT_EQ(t.bitmap->w, ref.bitmap.w) << what;
    ASSERT_EQ(t.bitmap->h, ref.bitmap.h) << what;
    int mismatches = 0;
    // Gives up after five mismatches, enough to show a pattern without printing a whole picture.
    for (int64_t i = 0; i < ref.bitmap.count() && mismatches < 5; ++i) {
        const uint32_t e = ref.bitmap.px[i], a = t.bitmap->px[i];
        bool same = e == a;
        if (!same && sampling != Resampling::nearest) {
            if (std::fabs(ref.alpha[size_t(i)] - 0.5) < 1e-3) continue;
            // Visible and invisible must agree first. Otherwise 0x01000000 against 0 would pass,
            // being within one in each channel.
            same = (e == 0) == (a == 0);
            for (int shift = 0; shift < 32 && same; shift += 8)
                same = std::abs(int((e >> shift) & 255) - int((a >> shift) & 255)) <= 1;
        }
        if (!same) {
            ++mismatches;
            ADD_FAILURE() << what << ": at (" << i % ref.bitmap.w << ", " << i / ref.bitmap.w << ") expected "
                          << std::hex << e << ", got " << a;
        }
    }
}

// Transform

TEST(Transform, IdentityAtAWholePositionReturnsTheSourcePixels) {
    const Bitmap32 source = randomPicture(9, 6, 11);
    for (Resampling m : transformMethods) {
        // The position goes in as the source's corner and the matrix is the identity, so whole
        // numbers must come out unchanged as the result's place, negative ones included.
        const Ops::Transformed t = Ops::transform(source, Matrix4x4::identity(), 4, -2, m);
        EXPECT_EQ(t.x, 4);
        EXPECT_EQ(t.y, -2);
        ASSERT_EQ(t.bitmap->w, 9);
        ASSERT_EQ(t.bitmap->h, 6);
        for (int64_t i = 0; i < source.count(); ++i) {
            const uint32_t p = source.px[i];
            // Nearest copies every word; the filters drop the colour of transparent pixels.
            const uint32_t expected = m == Resampling::nearest || Px::a(p) > 0 ? p : 0u;
            EXPECT_EQ(t.bitmap->px[i], expected) << int(m) << " at " << i;
        }
    }
}

TEST(Transform, HalfPixelShiftWidensByOneWithHalfTransparentEdges) {
    const Bitmap32 source = opaque(5, 3, 0xFF10A0F0u);
    // The box runs from 0.5 to 5.5 and is widened to whole pixels, 0 to 6. The first column's
    // centre traces back to u = 0, half on the source, so alpha 127.5 rounds to 128, 0x80.
    const Ops::Transformed t = Ops::transform(source, translation(0.5, 0), 0, 0, Resampling::bilinear);
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.y, 0);
    ASSERT_EQ(t.bitmap->w, 6);
    ASSERT_EQ(t.bitmap->h, 3);
    for (int64_t y = 0; y < 3; ++y) {
        EXPECT_EQ((*t.bitmap)(0, y), 0x8010A0F0u);
        EXPECT_EQ((*t.bitmap)(5, y), 0x8010A0F0u);
        for (int64_t x = 1; x < 5; ++x) EXPECT_EQ((*t.bitmap)(x, y), 0xFF10A0F0u);
    }
}

TEST(Transform, StrongReductionsHalveTheSourceFirst) {
    const Bitmap32 source = randomPicture(40, 40, 12);
    struct Case {
        double scale;
        Resampling sampling;
        int halvings;
    };
    // Scale 0.25 doubles to 0.5 and stops, one halving; 0.2 goes to 0.4 and 0.8, two. Nearest is
    // not reduced, and 0.6 is large enough already.
    const Case cases[] = {{0.25, Resampling::bicubic, 1}, {0.2, Resampling::bicubic, 2}, {0.2, Resampling::bilinear, 2},
                          {0.2, Resampling::nearest, 0},  {0.6, Resampling::bicubic, 0}};
    for (const Case& c : cases) {
        const Matrix4x4 m = scaling(c.scale, c.scale);
        const Ops::Transformed t = Ops::transform(source, m, 0, 0, c.sampling);
        const Matrix4x4 n = *m.inverted();
        // The same pixels sampled from sources halved 0, 1 and 2 times: exactly one must match.
        std::vector<std::shared_ptr<Bitmap32>> halved = {source.clone()};
        for (int k = 0; k < 2; ++k)
            halved.push_back(Ops::resize(*halved.back(), (halved.back()->w + 1) / 2, (halved.back()->h + 1) / 2,
                                         Resampling::bilinear));
        for (int k = 0; k < 3; ++k) {
            const Bitmap32& from = *halved[size_t(k)];
            const double f = double(float(from.w) / 40.0f);
            Bitmap32 expected(t.bitmap->w, t.bitmap->h);
            for (int64_t j = 0; j < expected.h; ++j)
                for (int64_t i = 0; i < expected.w; ++i) {
                    const auto [px, py] = n.map(double(i) + 0.5, double(j) + 0.5);
                    const double u = px * f, v = py * f;
                    expected(i, j) = c.sampling == Resampling::nearest  ? Ops::sample(from, u, v, false)
                                     : c.sampling == Resampling::bilinear ? Ops::sample(from, u, v, true)
                                                                          : Ops::sampleCubic(from, u, v);
                }
            // The wrong numbers of halvings must differ as well, which is why the source is
            // random: a plain picture could match at more than one.
            EXPECT_EQ(expected.pixels() == t.bitmap->pixels(), k == c.halvings) << c.scale << " " << int(c.sampling) << " " << k;
        }
    }
}

TEST(Transform, ZeroMatrixGivesOneTransparentPixelAtTheOrigin) {
    const Bitmap32 source = opaque(8, 8, 0xFFFFFFFFu);
    for (Resampling m : transformMethods) {
        // With a zero matrix w is 0 at the corners, so there are no usable bounds and the given
        // position (3.5, 7.25) cannot show in the result.
        const Ops::Transformed t = Ops::transform(source, Matrix4x4(), 3.5, 7.25, m);
        EXPECT_EQ(t.x, 0);
        EXPECT_EQ(t.y, 0);
        EXPECT_EQ(t.bitmap->pixels(), std::vector<uint32_t>{0u});
    }
}

TEST(Transform, SingularMatrixGivesOneTransparentPixelAtTheBoundsCorner) {
    // Flattened onto the line y = 0 from x = 6: the bounds are 6 ... 16 by 0 ... 0.
    Matrix4x4 m = scaling(1, 0);
    m.m41 = 6;
    const Ops::Transformed t = Ops::transform(opaque(10, 4, 0xFF000000u), m, 0, 0, Resampling::bicubic);
    EXPECT_EQ(t.x, 6);
    EXPECT_EQ(t.y, 0);
    EXPECT_EQ(t.bitmap->pixels(), std::vector<uint32_t>{0u});
}

TEST(Transform, NonFiniteBoundsStaySmall) {
    const Bitmap32 source = opaque(4, 4, 0xFFFFFFFFu);
    Matrix4x4 m = Matrix4x4::identity();
    m.m41 = inf;
    const Ops::Transformed t = Ops::transform(source, m, 0, 0, Resampling::bilinear);
    EXPECT_EQ(t.bitmap->w, 1);
    EXPECT_EQ(t.bitmap->h, 1);
    // With a clipping rectangle the result is that rectangle (and empty: no inverse).
    const Ops::Transformed c = Ops::transform(source, m, 0, 0, Resampling::bilinear, RectI(-3, 2, 10, 5));
    EXPECT_EQ(c.x, -3);
    EXPECT_EQ(c.y, 2);
    EXPECT_EQ(c.bitmap->w, 1);
    // An enormous scale is cut to the clipping rectangle.
    const Ops::Transformed big = Ops::transform(source, scaling(1e12, 1e12), 0, 0, Resampling::bicubic, RectI(10, 20, 30, 40));
    EXPECT_EQ(big.x, 10);
    EXPECT_EQ(big.y, 20);
    EXPECT_EQ(big.bitmap->w, 30);
    EXPECT_EQ(big.bitmap->h, 40);
    // Every result pixel traces back to within 1e-10 of the source's corner: a quarter of it
    // (0.5 x 0.5 of the cubic weights) falls inside.
    EXPECT_EQ(big.bitmap->px[0], 0x40FFFFFFu);
    // 0.25 x 255 = 63.75 rounds to 64, 0x40, at the last pixel as at the first.
    EXPECT_EQ(big.bitmap->px[big.bitmap->count() - 1], 0x40FFFFFFu);
}

TEST(Transform, HorizonThroughTheSourceFillsWithinAndHidesWhatLiesBehind) {
    // w = 1 + 0.1 x is zero at x = -10, inside the source's span -20 ... 20.
    Matrix4x4 m = Matrix4x4::identity();
    m.m14 = 0.1;
    const Bitmap32 source = opaque(40, 10, 0xFF8040C0u);
    const RectI within(-50, -30, 100, 80);
    for (Resampling sampling : transformMethods) {
        const Ops::Transformed t = Ops::transform(source, m, -20, -5, sampling, within);
        EXPECT_EQ(t.x, -50);
        EXPECT_EQ(t.y, -30);
        ASSERT_EQ(t.bitmap->w, 100);
        ASSERT_EQ(t.bitmap->h, 80);
        const Matrix4x4 n = *m.inverted();
        int visible = 0;
        for (int64_t j = 0; j < 80; ++j)
            for (int64_t i = 0; i < 100; ++i) {
                const uint32_t p = (*t.bitmap)(i, j);
                const auto [px, py] = n.map(double(i - 50) + 0.5, double(j - 30) + 0.5);
                // The source centre (0, 0) lies where w > 0: every visible point must too.
                if (p != 0) {
                    ++visible;
                    EXPECT_GT(1 + 0.1 * px, 0) << i << " " << j;
                    // The traced point is in the source's placed coordinates, -20 to 20 by -5 to
                    // 5, and one pixel is allowed on each side for the filters' reach.
                    EXPECT_TRUE(px >= -21 && px <= 21 && py >= -6 && py <= 6) << i << " " << j;
                }
            }
        // The checks above run only for visible pixels, so an empty result would pass them
        // unnoticed.
        EXPECT_GT(visible, 100) << int(sampling);
        expectMatchesReference(t, referenceTransform(source, m, -20, -5, sampling, within), sampling,
                               "horizon " + std::to_string(int(sampling)));
    }
}

TEST(Transform, PointsJustOutsideAreSampledExceptByNearest) {
    const Bitmap32 source = opaque(4, 4, 0xFFFFFFFFu);
    // Shifted by 0.75: the first result column traces back to u = -0.25.
    const Ops::Transformed cubic = Ops::transform(source, translation(0.75, 0), 0, 0, Resampling::bicubic);
    const Ops::Transformed nearest = Ops::transform(source, translation(0.75, 0), 0, 0, Resampling::nearest);
    ASSERT_EQ(cubic.bitmap->w, 5);
    // Weights 0.2265625 and -0.0234375 fall inside: alpha 255 x 0.203125 = 51.8.
    EXPECT_EQ((*cubic.bitmap)(0, 1), 0x34FFFFFFu);
    // u = -0.25 rounds down to column -1, outside. The next result column traces to 0.75, which is
    // pixel 0.
    EXPECT_EQ((*nearest.bitmap)(0, 1), 0u);
    EXPECT_EQ((*nearest.bitmap)(1, 1), 0xFFFFFFFFu);
    // Turned by 45 degrees the corners of the bounding box trace back far outside the source.
    const Ops::Transformed turned = Ops::transform(opaque(8, 8, 0xFFFFFFFFu), Matrix4x4::rotationZ(std::numbers::pi / 4), 0, 0,
                                                   Resampling::bicubic);
    EXPECT_EQ(turned.bitmap->px[0], 0u);
    EXPECT_EQ((*turned.bitmap)(turned.bitmap->w / 2, turned.bitmap->h / 2), 0xFFFFFFFFu);
}

TEST(Transform, MatchesTheDoublePrecisionReference) {
    // A small source puts many of the result pixels near an edge, where the filters mix in the
    // outside.
    const Bitmap32 source = randomPicture(13, 11, 13);
    Matrix4x4 perspective = Matrix4x4::identity();
    perspective.m14 = 0.004, perspective.m24 = -0.003;
    Matrix4x4 skew = Matrix4x4::identity();
    skew.m21 = 0.35;
    struct Case {
        const char* name;
        Matrix4x4 m;
        double x, y;
        std::optional<RectI> within;
    };
    // "reduction" has a smaller stretch of 0.3, so the smooth methods halve once, from 13 x 11 to
    // 7 x 6, and the uneven size factors are tested too.
    const Case cases[] = {
        {"rotation", Matrix4x4::rotationZ(17 * std::numbers::pi / 180) * translation(3.25, -1.5), 0, 0, std::nullopt},
        {"enlarging rotation", scaling(2.3, 1.7) * Matrix4x4::rotationZ(-0.6), 2.25, -3.5, std::nullopt},
        {"reduction", scaling(0.3, 0.45) * Matrix4x4::rotationZ(0.2), 1, 1, std::nullopt},
        {"skew clipped", skew * translation(0.3, 0.6), -2, 4, RectI(-1, 5, 8, 6)},
        {"perspective", perspective * scaling(1.5, 1.5), 0.5, 0.5, std::nullopt},
        {"perspective reduction", scaling(0.2, 0.2) * perspective, 30, 40, std::nullopt},
    };
    for (const Case& c : cases)
        for (Resampling sampling : transformMethods) {
            const std::string what = std::string(c.name) + " " + std::to_string(int(sampling));
            expectMatchesReference(Ops::transform(source, c.m, c.x, c.y, sampling, c.within),
                                   referenceTransform(source, c.m, c.x, c.y, sampling, c.within), sampling, what);
        }
}

TEST(Transform, SameResultOnOneAndEightProcessors) {
    const Bitmap32 source = randomPicture(160, 110, 14);
    Matrix4x4 perspective = Matrix4x4::rotationZ(0.3);
    perspective.m14 = 0.001;
    // The last matrix reduces enough to halve the source for the smooth methods, so that step is
    // compared across processor counts as well.
    for (const Matrix4x4& m : {Matrix4x4::rotationZ(17 * std::numbers::pi / 180), perspective, scaling(0.3, 0.3)})
        for (Resampling sampling : transformMethods) {
            Ops::Transformed one, eight;
            {
                // The inner braces end one pin before the next begins, so the two counts do not
                // overlap.
                Processors pinned(1);
                one = Ops::transform(source, m, 5, -7, sampling);
            }
            {
                Processors pinned(8);
                eight = Ops::transform(source, m, 5, -7, sampling);
            }
            EXPECT_EQ(one.x, eight.x);
            EXPECT_EQ(one.y, eight.y);
            expectSameTransformPixels(*one.bitmap, *eight.bitmap, std::to_string(int(sampling)));
        }
}

} // namespace
