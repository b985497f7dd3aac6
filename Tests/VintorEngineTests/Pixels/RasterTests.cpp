/*
 * Checks the blurs, squared distance transform and polygon fill of Raster on small planes built in
 * memory. For blur and distance, a seeded random plane or mask goes through Raster and through a
 * slow single-threaded reference written here, and the two results are mostly compared bit for
 * bit, so the references fix the order of additions and the points of rounding as well as the
 * result. Polygon fills are compared with masks written out by hand. Several tests repeat the work
 * with the processor count held at 1 and at 8, where the result has to stay the same.
 */
#include "VintorEngine/Pixels/Raster.hpp"
#include "VintorPlatform/Processors.hpp"

#include "ProcessorCount.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

using namespace vintor;
using testpictures::Processors;

namespace {

// Pins the processor count for one scope, so both the serial and the split paths run.
std::vector<float> randomPlane(int64_t w, int64_t h, uint32_t seed) {
    // The seed makes a failing case repeatable. Values run below 0 and above 255, so a blur that
    // clamped to the byte range would be caught.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-50.0f, 300.0f);
    std::vector<float> p(static_cast<size_t>(w * h));
    for (float& v : p) v = value(rng);
    return p;
}

std::vector<uint8_t> randomMask(int64_t w, int64_t h, int percentSelected, uint32_t seed) {
    // A first draw picks the side of the threshold and a second the byte on that side, 0 to 127 or
    // 128 to 255. So percentSelected 0 selects nothing, and the masks hold many values besides 0
    // and 255.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> low(0, 127), high(128, 255);
    std::vector<uint8_t> m(static_cast<size_t>(w * h));
    for (uint8_t& v : m) v = uint8_t(percent(rng) < percentSelected ? high(rng) : low(rng));
    return m;
}

// Floats compared bit for bit; reports the first pixel that differs.
void expectSameBits(const std::vector<float>& expected, const float* actual, int64_t w) {
    for (size_t i = 0; i < expected.size(); ++i) {
        // Comparing the bits tells 0 from -0 and lets equal NaN patterns match, which == on floats
        // would not do. The pointer must lead to at least expected.size() floats, as its length
        // isn't known here.
        if (std::bit_cast<uint32_t>(expected[i]) != std::bit_cast<uint32_t>(actual[i])) {
            ADD_FAILURE() << "first difference at (" << int64_t(i) % w << ", " << int64_t(i) / w
                          << "): expected " << expected[i] << ", got " << actual[i];
            // One report is enough: with running sums a single wrong bit tends to spread along the
            // rest of the line.
            return;
        }
    }
}

// Straightforward references, one line at a time with clamped indices

// value(i) reads position i of a line; write(i, v) stores the result.
template <class Read, class Write>
void referenceBoxLine(int64_t n, int64_t r, Read value, Write write) {
    // The sum is multiplied by this reciprocal and not divided by the width, since the two can
    // round differently. The line needs at least one value, because positions 0 and n - 1 are read
    // at once.
    const float m = 1.0f / float(2 * r + 1);
    const float first = value(0);
    const float last = value(n - 1);
    // The sum starts one value short of the window at x = 0: r copies of the first value for the
    // places left of the line, then positions 0 to r - 1. For 1 2 3 4 with r = 1 it starts at 2;
    // adding the 2 at position 1 gives 4, and 4/3 is written.
    float acc = float(r) * first;
    for (int64_t i = 0; i < r; ++i) acc += value(std::min(i, n - 1));
    for (int64_t x = 0; x < n; ++x) {
        acc += x + r >= n ? last : value(x + r);
        write(x, acc * m);
        acc -= x - r < 0 ? first : value(x - r);
    }
}

std::vector<float> referenceGaussian(std::vector<float> p, int64_t w, int64_t h, double sigma);

std::vector<float> referenceSmallGaussian(std::vector<float> p, int64_t w, int64_t h, double sigma) {
    // The radius is three sigma rounded up, and at least 1: sigma 1.9 gives 5.7 and so 6, a kernel
    // of 13 weights.
    const int64_t r = std::max<int64_t>(1, int64_t(std::ceil(3.0 * sigma)));
    std::vector<float> k;
    double sum = 0.0;
    for (int64_t i = -r; i <= r; ++i) {
        // Weights are rounded to float before they are added up in double, and the division below
        // rounds once more. Summing the unrounded values instead could change the last bit of a
        // weight.
        k.push_back(float(std::exp(-double(i * i) / (2.0 * sigma * sigma))));
        sum += double(k.back());
    }
    for (float& v : k) v = float(double(v) / sum);
    std::vector<float> s(p.size());
    // Rows go from p to s and columns from s back to p. The second buffer keeps neighbours that
    // are still to be read from being overwritten by blurred ones.
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // Adding in single precision from -r upwards is part of what is compared, as another
            // order of the same terms may round to other bits.
            float acc = 0.0f;
            for (int64_t i = -r; i <= r; ++i)
                acc += p[size_t(y * w + std::clamp<int64_t>(x + i, 0, w - 1))] * k[size_t(i + r)];
            s[size_t(y * w + x)] = acc;
        }
    for (int64_t x = 0; x < w; ++x)
        for (int64_t y = 0; y < h; ++y) {
            float acc = 0.0f;
            for (int64_t i = -r; i <= r; ++i)
                acc += s[size_t(std::clamp<int64_t>(y + i, 0, h - 1) * w + x)] * k[size_t(i + r)];
            p[size_t(y * w + x)] = acc;
        }
    return p;
}

std::vector<float> referenceGaussian(std::vector<float> p, int64_t w, int64_t h, double sigma) {
    if (sigma < 2.0) return referenceSmallGaussian(std::move(p), w, h, sigma);
    std::vector<float> s(p.size(), 0.0f);
    // Three box blurs in a row come close to a Gaussian. Each round runs rows into s and columns
    // back into p, so p holds the finished state before the next box starts. For sigma 2 the
    // widths 3, 3 and 5 give radii 1, 1 and 2.
    for (int64_t b : Raster::boxSizes(sigma, 3)) {
        // A box of width 1 averages a value with nothing else, so leaving it out keeps p as it is.
        if (b < 3) continue;
        const int64_t r = (b - 1) / 2;
        for (int64_t y = 0; y < h; ++y)
            referenceBoxLine(
                w, r, [&](int64_t i) { return p[size_t(y * w + i)]; },
                [&](int64_t i, float v) { s[size_t(y * w + i)] = v; });
        for (int64_t x = 0; x < w; ++x)
            referenceBoxLine(
                h, r, [&](int64_t i) { return s[size_t(i * w + x)]; },
                [&](int64_t i, float v) { p[size_t(i * w + x)] = v; });
    }
    return p;
}

// The lower envelope of parabolas over one whole line, with fresh arrays, exactly as described.
std::vector<float> referenceTransform1D(const std::vector<float>& f) {
    // v lists the positions whose parabolas make up the envelope, and parabola k is the lowest
    // from z[k] to z[k + 1]. That takes one more boundary than there are parabolas, hence n + 1
    // entries in z. The line must not be empty.
    const int64_t n = int64_t(f.size());
    std::vector<float> z(static_cast<size_t>(n + 1));
    std::vector<int64_t> v(static_cast<size_t>(n));
    std::vector<float> d(static_cast<size_t>(n));
    // The square is taken in single precision on purpose: above 4096² = 2^24 not every whole
    // number has a float, so 4097² already rounds.
    auto sq = [](int64_t q) { return float(q) * float(q); };
    int64_t k = 0;
    v[0] = 0;
    z[0] = -1e20f;
    z[1] = 1e20f;
    for (int64_t q = 1; q < n; ++q) {
        // Gives the place where the parabola at q crosses the last one kept. Two sites of height 0
        // at 0 and 4 cross at (16 - 0) / (8 - 0) = 2. It reads k when called, so it has to be
        // called again after k changes.
        auto boundary = [&] {
            return ((f[size_t(q)] + sq(q)) - (f[size_t(v[size_t(k)])] + sq(v[size_t(k)]))) /
                   float(2 * q - 2 * v[size_t(k)]);
        };
        float s = boundary();
        // A crossing at or before the start of the last parabola's stretch means that parabola is
        // nowhere the lowest, so it is dropped and q is tried against the one before. The test on
        // k keeps one parabola in the list and the index from going negative.
        while (k >= 1 && s <= z[size_t(k)]) {
            --k;
            s = boundary();
        }
        ++k;
        v[size_t(k)] = q;
        z[size_t(k)] = s;
        // The far boundary has to be set again after each push, as it ends the search in the loop
        // below at the last parabola.
        z[size_t(k + 1)] = 1e20f;
    }
    // The second sweep starts again from the first parabola. Since q only grows, k never has to
    // step back, and the whole readout takes linear time.
    k = 0;
    for (int64_t q = 0; q < n; ++q) {
        while (z[size_t(k + 1)] < float(q)) ++k;
        // With sites at 0 and 4, q = 3 lies past the boundary at 2 and gets (3 - 4)² = 1. The cap
        // keeps the result from rising above the 1e20 that stands for no site.
        d[size_t(q)] = std::min(sq(q - v[size_t(k)]) + f[size_t(v[size_t(k)])], 1e20f);
    }
    return d;
}

std::vector<float> referenceDistance(const std::vector<uint8_t>& mask, int64_t w, int64_t h, bool toSelected,
                                     bool edgeCounts) {
    // The outside of the canvas counts as unselected, so it can be a site only when the distance
    // to unselected pixels is wanted.
    const bool border = edgeCounts && !toSelected;
    std::vector<float> d(mask.size());
    for (size_t i = 0; i < mask.size(); ++i) d[i] = (mask[i] >= 128) == toSelected ? 0.0f : 1e20f;
    // Each line is copied out, transformed and copied back, with a site of height 0 added at both
    // ends if the outside counts. Three selected pixels then become 0, 1e20, 1e20, 1e20, 0, which
    // gives 0 1 4 1 0; skipping the added end leaves 1 4 1.
    auto pass = [&](int64_t lines, int64_t n, auto index) {
        for (int64_t line = 0; line < lines; ++line) {
            std::vector<float> f;
            if (border) f.push_back(0.0f);
            for (int64_t i = 0; i < n; ++i) f.push_back(d[size_t(index(line, i))]);
            if (border) f.push_back(0.0f);
            const std::vector<float> t = referenceTransform1D(f);
            for (int64_t i = 0; i < n; ++i) d[size_t(index(line, i))] = t[size_t(i + (border ? 1 : 0))];
        }
    };
    // Columns go first, leaving squared vertical distances that the row pass takes as the heights
    // of its parabolas. Swapping the passes would give the same distances in exact arithmetic, but
    // possibly other bits on long lines.
    pass(w, h, [w](int64_t x, int64_t y) { return y * w + x; });
    pass(h, w, [w](int64_t y, int64_t x) { return y * w + x; });
    return d;
}

// Squared distance to the nearest site by trying every site (and, when the outside counts,
// the nearest pixel outside the canvas).
std::vector<float> bruteForceDistance(const std::vector<uint8_t>& mask, int64_t w, int64_t h, bool toSelected,
                                      bool edgeCounts) {
    const bool outside = edgeCounts && !toSelected;
    std::vector<float> d(mask.size());
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            int64_t best = std::numeric_limits<int64_t>::max();
            for (int64_t sy = 0; sy < h; ++sy)
                for (int64_t sx = 0; sx < w; ++sx)
                    if ((mask[size_t(sy * w + sx)] >= 128) == toSelected)
                        best = std::min(best, (sx - x) * (sx - x) + (sy - y) * (sy - y));
            if (outside) {
                // The nearest outside pixel lies straight across one of the four edges, since a
                // diagonal one is farther. At x = 0 it is one step away, and at x = w - 1 it is w
                // - x = 1.
                const int64_t edge = std::min({x + 1, w - x, y + 1, h - y});
                best = std::min(best, edge * edge);
            }
            // The search runs in whole numbers and is converted once at the end, so there is no
            // rounding to allow for on planes this small.
            d[size_t(y * w + x)] = best == std::numeric_limits<int64_t>::max() ? 1e20f : float(best);
        }
    return d;
}

} // namespace

// Box sizes

TEST(RasterBoxSizes, MatchTheTableForThreeBoxes) {
    struct Case {
        double sigma;
        std::vector<int64_t> widths;
    };
    // A box of width b has variance (b² - 1) / 12, and the three together should come near sigma².
    // For sigma 3 the widths 5, 5, 7 give (24 + 24 + 48) / 12 = 8 against 9; for 7.5, three boxes
    // of 15 give 56 against 56.25.
    const Case cases[] = {
        {2.0, {3, 3, 5}}, {2.5, {5, 5, 5}}, {3.0, {5, 5, 7}}, {10.0, {19, 19, 21}}, {7.5, {15, 15, 15}},
    };
    for (const Case& c : cases) EXPECT_EQ(Raster::boxSizes(c.sigma, 3), c.widths) << "sigma " << c.sigma;
}

TEST(RasterBoxSizes, GiveNEntriesOfTwoNeighbouringOddWidths) {
    for (double sigma : {0.5, 1.0, 4.0, 13.0, 40.0, 123.4}) {
        for (int64_t n : {1, 3, 5}) {
            const auto sizes = Raster::boxSizes(sigma, n);
            // Stops the test on a wrong count, because front() and back() below may not be called
            // on an empty vector.
            ASSERT_EQ(int64_t(sizes.size()), n);
            EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end()));
            EXPECT_EQ(sizes.front() % 2, 1) << sigma;
            EXPECT_LE(sizes.back() - sizes.front(), 2) << sigma;
        }
    }
    EXPECT_TRUE(Raster::boxSizes(3.0, 0).empty());
}

// Gaussian blur

TEST(RasterGaussian, MatchesStraightforwardPerLineReferenceBitForBit) {
    struct Case {
        int64_t w, h;
        double sigma;
    };
    // Planes narrower or shorter than the radius, thin lines, several column bands.
    const Case cases[] = {
        {1, 1, 3.0},   {1, 37, 2.0},  {41, 1, 2.5},   {7, 5, 40.0},  {33, 29, 0.4},  {33, 29, 1.0},
        {33, 29, 1.9}, {33, 29, 2.0}, {64, 48, 7.5},  {61, 70, 10.0}, {600, 12, 3.3}, {13, 300, 2.2},
        {90, 90, 25.0}, {5, 9, 1.2},
    };
    for (int processors : {1, 8}) {
        // Declared inside the loop, so each processor count lasts for one round over the cases.
        Processors pin(processors);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " sigma " << c.sigma << " on " << processors);
            // The seed depends on the size alone, so both processor counts blur the very same
            // plane. The blur works in place, and input is kept unchanged for the reference.
            const std::vector<float> input = randomPlane(c.w, c.h, uint32_t(c.w * 131 + c.h));
            std::vector<float> plane = input;
            Raster::gaussianBlur(plane.data(), c.w, c.h, c.sigma);
            expectSameBits(referenceGaussian(input, c.w, c.h, c.sigma), plane.data(), c.w);
        }
    }
}

TEST(RasterGaussian, SmallGaussianMatchesItsReference) {
    // Sigma 3 is included because this function is called directly here, without the switch to
    // boxes at 2. Its kernel then has radius 9.
    for (double sigma : {0.2, 1.9, 3.0}) {
        const std::vector<float> input = randomPlane(40, 31, 7);
        std::vector<float> plane = input;
        Raster::smallGaussian(plane.data(), 40, 31, sigma);
        expectSameBits(referenceSmallGaussian(input, 40, 31, sigma), plane.data(), 40);
    }
}

TEST(RasterGaussian, SigmaBelowTwoUsesTheDirectKernelAndTwoTheBoxes) {
    // A single 255 in a field of zeros shows each path's reach: the direct kernel of sigma 1.9
    // has radius 6; boxes of widths 3, 3 and 5 reach 1 + 1 + 2 = 4 pixels. Beyond the reach
    // only the running sums' rounding residue remains.
    struct Case {
        double sigma;
        int64_t reach;
    };
    for (const Case& c : {Case{1.9, 6}, Case{2.0, 4}}) {
        // Ten pixels on every side of the centre are more than the longest reach of 6. Nothing
        // gets to the border, where repeated edge values could change the total of 255.
        const int64_t n = 21, centre = 10;
        std::vector<float> plane(size_t(n * n), 0.0f);
        plane[size_t(centre * n + centre)] = 255.0f;
        Raster::gaussianBlur(plane.data(), n, n, c.sigma);
        double total = 0.0;
        for (int64_t y = 0; y < n; ++y)
            for (int64_t x = 0; x < n; ++x) {
                const float v = plane[size_t(y * n + x)];
                const bool within = std::abs(x - centre) <= c.reach && std::abs(y - centre) <= c.reach;
                // The weakest pixels within reach are the corners. The boxes leave 255 / (3 * 3 *
                // 5)² = 0.126 there and the direct kernel about 5e-4, both clear of the 1e-4
                // limit.
                if (within)
                    EXPECT_GT(v, 1e-4f) << "sigma " << c.sigma << " at " << x << ", " << y;
                else
                    EXPECT_LT(std::abs(v), 1e-5f) << "sigma " << c.sigma << " at " << x << ", " << y;
                total += v;
            }
        EXPECT_NEAR(total, 255.0, 1e-3) << "sigma " << c.sigma;
    }
}

TEST(RasterGaussian, ConstantPlaneStaysConstant) {
    struct Size {
        int64_t w, h;
    };
    for (double sigma : {0.5, 1.9, 2.0, 5.0, 40.0}) {
        for (Size s : {Size{1, 1}, Size{3, 2}, Size{50, 40}}) {
            std::vector<float> plane(size_t(s.w * s.h), 0.7f);
            Raster::gaussianBlur(plane.data(), s.w, s.h, sigma);
            // A blur that took the outside as zero would darken the borders here, most of all on
            // the 1 x 1 plane with sigma 40. The tolerance allows for rounding in the weights and
            // running sums.
            for (float v : plane) ASSERT_NEAR(v, 0.7f, 1e-5f) << "sigma " << sigma << ", " << s.w << " x " << s.h;
        }
    }
}

TEST(RasterGaussian, DegenerateSigmaOrSizeLeavesThePlaneAlone) {
    const std::vector<float> input = randomPlane(9, 7, 3);
    // NaN needs its own case because it compares false with everything, so a test for sigma <= 0
    // alone would let it through.
    for (double sigma : {0.0, -2.0, std::nan("")}) {
        std::vector<float> plane = input;
        Raster::gaussianBlur(plane.data(), 9, 7, sigma);
        expectSameBits(input, plane.data(), 9);
        Raster::smallGaussian(plane.data(), 9, 7, sigma);
        expectSameBits(input, plane.data(), 9);
    }
    std::vector<float> plane = input;
    Raster::gaussianBlur(plane.data(), 0, 7, 3.0);
    Raster::gaussianBlur(plane.data(), 9, 0, 3.0);
    Raster::smallGaussian(plane.data(), 0, 7, 1.0);
    expectSameBits(input, plane.data(), 9);
}

TEST(RasterGaussian, RadiusFarBeyondThePlaneKeepsTheExactArithmetic) {
    // Past the plane's end the running sum only adds the end value again and again; stopping
    // once that changes nothing must not change a bit.
    for (double sigma : {3e4, 1e5}) {
        const std::vector<float> input = {0.0f, 1e-3f, 7.0f, 0.0f, 250.0f, 3.0f};
        std::vector<float> plane = input;
        Raster::gaussianBlur(plane.data(), 3, 2, sigma);
        // The box widths are near twice sigma, so the reference really adds some 30000 to 100000
        // end values per line. That is still quick, while at the 1e12 below it would not finish in
        // useful time.
        expectSameBits(referenceGaussian(input, 3, 2, sigma), plane.data(), 3);
    }
    // A radius of about 1e12 pixels must finish too; a constant plane stays uniform.
    std::vector<float> plane(6, 10.0f);
    Raster::gaussianBlur(plane.data(), 3, 2, 1e12);
    // Only finite and equal values are asked for, not 10. The sum begins near 1e13, where
    // neighbouring floats are about a million apart, so adding another 10 no longer changes it.
    for (float v : plane) {
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_EQ(v, plane[0]);
    }
}

// Distance transform

TEST(RasterDistance, SingleSelectedPixelGivesExactSquaredDistances) {
    const int64_t w = 37, h = 23, x0 = 5, y0 = 17;
    std::vector<uint8_t> mask(size_t(w * h), 0);
    mask[size_t(y0 * w + x0)] = 255;
    const auto d = Raster::distance(mask.data(), w, h, true, false);
    // The count is checked before the elements are read, so a wrong size ends the test instead of
    // reading past the end.
    ASSERT_EQ(d->count, w * h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            ASSERT_EQ((*d)[y * w + x], float((x - x0) * (x - x0) + (y - y0) * (y - y0))) << x << ", " << y;
}

TEST(RasterDistance, FullySelectedSquareCountsTheOutsideOnlyWhenAsked) {
    const std::vector<uint8_t> mask(25, 255);
    const auto rings = Raster::distance(mask.data(), 5, 5, false, true);
    // With every pixel selected, only the outside can be a site. The centre is three steps from
    // it, which gives 9, and the ring next to the border is one step away.
    const float expected[25] = {
        1, 1, 1, 1, 1, //
        1, 4, 4, 4, 1, //
        1, 4, 9, 4, 1, //
        1, 4, 4, 4, 1, //
        1, 1, 1, 1, 1,
    };
    for (int i = 0; i < 25; ++i) EXPECT_EQ((*rings)[i], expected[i]) << i;

    const auto none = Raster::distance(mask.data(), 5, 5, false, false);
    for (int i = 0; i < 25; ++i) EXPECT_EQ((*none)[i], Raster::infinity) << i;
}

TEST(RasterDistance, ByteThresholdIs128) {
    // Pixels 1 and 3 are selected, and 127 and 128 sit on either side of the limit. A limit one
    // higher or lower would change both results.
    const std::vector<uint8_t> mask = {127, 128, 0, 255};
    const auto toSelected = Raster::distance(mask.data(), 4, 1, true, false);
    const auto toUnselected = Raster::distance(mask.data(), 4, 1, false, false);
    const float selectedExpected[] = {1, 0, 1, 0};
    const float unselectedExpected[] = {0, 1, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ((*toSelected)[i], selectedExpected[i]) << i;
        EXPECT_EQ((*toUnselected)[i], unselectedExpected[i]) << i;
    }
}

TEST(RasterDistance, NoSiteLeavesInfinityEverywhere) {
    const std::vector<uint8_t> mask(12 * 7, 0);
    // edgeCounts is set on purpose: the outside is never a selected pixel, so it must not give a
    // distance here either.
    const auto d = Raster::distance(mask.data(), 12, 7, true, true);
    for (int64_t i = 0; i < d->count; ++i) EXPECT_EQ((*d)[i], 1e20f);
    // An empty canvas still returns an object that can be asked for its count.
    EXPECT_EQ(Raster::distance(mask.data(), 0, 7, true, false)->count, 0);
    EXPECT_EQ(Raster::distance(mask.data(), 12, 0, true, false)->count, 0);
}

TEST(RasterDistance, MatchesBruteForceOnRandomMasks) {
    struct Case {
        int64_t w, h;
        int percentSelected;
    };
    const Case cases[] = {
        {1, 1, 50}, {1, 17, 20}, {19, 1, 20}, {13, 29, 3}, {40, 24, 1}, {33, 33, 50}, {31, 9, 97}, {24, 40, 0},
    };
    for (const Case& c : cases)
        for (bool toSelected : {true, false})
            for (bool edgeCounts : {true, false}) {
                SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " " << c.percentSelected << "% toSelected "
                                                << toSelected << " edgeCounts " << edgeCounts);
                const auto mask = randomMask(c.w, c.h, c.percentSelected, uint32_t(c.w * 7 + c.h));
                const auto d = Raster::distance(mask.data(), c.w, c.h, toSelected, edgeCounts);
                ASSERT_EQ(d->count, c.w * c.h);
                // Exact equality is fair here because the largest squared distance is 39² + 23² =
                // 2050, far below 2^24, up to which a float holds every whole number.
                expectSameBits(bruteForceDistance(mask, c.w, c.h, toSelected, edgeCounts), d->p, c.w);
            }
}

TEST(RasterDistance, MatchesTheLineByLineTransformBitForBit) {
    // Long lines make q² round in single precision, where only the very same arithmetic agrees;
    // wide planes run several column bands, and one processor runs them all in one chunk.
    // Rows go eight at a time where the processor can, the rest one by one.
    struct Case {
        int64_t w, h;
        int percentSelected;
    };
    // Lengths 9001 and 4100 both go past 4096, where squares begin to round. For the groups of
    // eight, 2 rows make none, 11 make one with three left over, 40 come out even and 41 leave
    // one.
    const Case cases[] = {{3, 9001, 1},  {9001, 2, 1},  {9001, 11, 1}, {600, 40, 10},
                          {600, 41, 1},  {70, 65, 60},  {5, 4100, 40}, {17, 24, 95}};
    for (int processors : {1, 8}) {
        Processors pin(processors);
        for (const Case& c : cases)
            for (bool toSelected : {true, false})
                for (bool edgeCounts : {true, false}) {
                    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " toSelected " << toSelected
                                                    << " edgeCounts " << edgeCounts << " on " << processors);
                    const auto mask = randomMask(c.w, c.h, c.percentSelected, uint32_t(c.w + c.h * 3));
                    const auto d = Raster::distance(mask.data(), c.w, c.h, toSelected, edgeCounts);
                    expectSameBits(referenceDistance(mask, c.w, c.h, toSelected, edgeCounts), d->p, c.w);
                }
    }
}

TEST(RasterDistance, MasksEitherSideOfTheSparseSiteLimitMatchTheLineByLineTransform) {
    // Up to one site in eight pixels, every column's envelope is built before the rows are
    // made; more sites take the column pass over the plane. Both give the same bits.
    const int64_t w = 67, h = 48;
    // The plane has 3216 pixels, so an eighth is 402 and the counts are 401, 402, 403 and 804.
    for (int64_t sites : {w * h / 8 - 1, w * h / 8, w * h / 8 + 1, w * h / 4}) {
        std::vector<uint8_t> mask(size_t(w * h), 0);
        std::mt19937 rng{uint32_t(sites)};
        // Taking the first entries of a shuffled index list gives exactly the wanted number of
        // different pixels. Drawing positions one by one could hit a pixel twice and end up on the
        // wrong side of the limit.
        std::vector<size_t> order(mask.size());
        std::iota(order.begin(), order.end(), size_t(0));
        std::shuffle(order.begin(), order.end(), rng);
        for (int64_t i = 0; i < sites; ++i) mask[order[size_t(i)]] = 255;
        for (bool edgeCounts : {true, false}) {
            SCOPED_TRACE(testing::Message() << sites << " sites, edgeCounts " << edgeCounts);
            // The sites are the selected pixels, or the unselected ones of the inverted mask.
            std::vector<uint8_t> inverted(mask.size());
            // The masks hold only 0 and 255, so this swaps selected and unselected and keeps the
            // sites in the same places for the other direction.
            for (size_t i = 0; i < mask.size(); ++i) inverted[i] = uint8_t(255 - mask[i]);
            const auto toSelected = Raster::distance(mask.data(), w, h, true, edgeCounts);
            expectSameBits(referenceDistance(mask, w, h, true, edgeCounts), toSelected->p, w);
            const auto toUnselected = Raster::distance(inverted.data(), w, h, false, edgeCounts);
            expectSameBits(referenceDistance(inverted, w, h, false, edgeCounts), toUnselected->p, w);
        }
    }
}

TEST(RasterDistance, ColumnsLongerThanAMillionPixelsMatchTheLineByLineTransform) {
    const int64_t h = (int64_t(1) << 20) + 5;
    std::vector<uint8_t> mask(size_t(h), 0);
    // The sites include two neighbours in the middle and one just before the end, with gaps of
    // hundreds of thousands of pixels between the others. In the second round all but these four
    // pixels are sites.
    for (int64_t y : {int64_t(3), int64_t(400000), int64_t(400001), h - 2}) mask[size_t(y)] = 255;
    for (bool toSelected : {true, false}) {
        const auto d = Raster::distance(mask.data(), 1, h, toSelected, true);
        expectSameBits(referenceDistance(mask, 1, h, toSelected, true), d->p, 1);
    }
}

// Polygon filling

namespace {

// Lists the rows one after another, the same layout the masks use. Row lengths aren't checked, but
// a wrong total shows up as a size difference when the vectors are compared.
std::vector<uint8_t> rows(std::initializer_list<std::initializer_list<int>> values) {
    std::vector<uint8_t> out;
    for (auto row : values)
        for (int v : row) out.push_back(uint8_t(v));
    return out;
}

// Covers pixels 1 to 3 in both directions; the sides at 4 are the far edges of pixel 3, so pixel 4
// stays out.
const Raster::Polygon unitSquare = {{1, 1}, {4, 1}, {4, 4}, {1, 4}};

} // namespace

TEST(RasterPolygon, SquareOnPixelEdgesFillsItsBlockWithOrWithoutAntialias) {
    const auto expected = rows({
        {0, 0, 0, 0, 0, 0},
        {0, 255, 255, 255, 0, 0},
        {0, 255, 255, 255, 0, 0},
        {0, 255, 255, 255, 0, 0},
        {0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0},
    });
    for (bool antialias : {false, true})
        EXPECT_EQ(Raster::fillPolygon(6, 6, unitSquare, antialias), expected) << antialias;
}

TEST(RasterPolygon, HalfPixelEdgesGiveHalfCoverageOrFollowPixelCentres) {
    const Raster::Polygon rect = {{0.5, 0}, {2.5, 0}, {2.5, 1}, {0.5, 1}};
    // Half of 255 is 127.5, which rounds up to 128. Without antialiasing the centre at 0.5 lies on
    // the left side and counts as inside, while the one at 2.5 on the right side doesn't, so
    // shapes that share an edge don't both claim a pixel.
    EXPECT_EQ(Raster::fillPolygon(4, 2, rect, true), rows({{128, 255, 128, 0}, {0, 0, 0, 0}}));
    EXPECT_EQ(Raster::fillPolygon(4, 2, rect, false), rows({{255, 255, 0, 0}, {0, 0, 0, 0}}));
}

TEST(RasterPolygon, AntialiasedCoverageSumsTheSampleLines) {
    // A wedge over two pixels: the sample lines at 0.1, 0.3 ... 0.9 are inside up to x = 2 sy,
    // so pixel 0 gets 0.2 + 0.6 + 1 + 1 + 1 and pixel 1 gets 0 + 0.4 + 0.8 (times 255 / 5).
    const Raster::Polygon wedge = {{0, 0}, {2, 1}, {0, 1}};
    // The sums are 3.8 and 1.2 with 51 for each full sample line: 193.8 rounds to 194 and 61.2 to
    // 61. Without antialiasing the line at 0.5 ends at x = 1, which takes in the centre at 0.5 but
    // not the one at 1.5.
    EXPECT_EQ(Raster::fillPolygon(2, 1, wedge, true), rows({{194, 61}}));
    EXPECT_EQ(Raster::fillPolygon(2, 1, wedge, false), rows({{255, 0}}));
}

TEST(RasterPolygon, OverlapsFollowTheNonZeroRule) {
    const Raster::Polygon a = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    const Raster::Polygon b = {{2, 2}, {6, 2}, {6, 6}, {2, 6}};
    const Raster::Polygon bReversed(b.rbegin(), b.rend());
    for (bool antialias : {false, true}) {
        std::vector<uint8_t> same(36, 0), opposite(36, 0);
        Raster::fillPolygons(6, 6, {a, b}, antialias, same.data());
        Raster::fillPolygons(6, 6, {a, bReversed}, antialias, opposite.data());
        for (int64_t y = 0; y < 6; ++y)
            for (int64_t x = 0; x < 6; ++x) {
                const bool inA = x < 4 && y < 4, inB = x >= 2 && y >= 2;
                // Turning the same way, the squares give the overlap a winding of 2, which is
                // filled. With b reversed, 1 - 1 = 0 leaves a hole. An even-odd rule would leave
                // the hole in both masks.
                EXPECT_EQ(same[size_t(y * 6 + x)], inA || inB ? 255 : 0) << x << ", " << y;
                EXPECT_EQ(opposite[size_t(y * 6 + x)], inA != inB ? 255 : 0) << x << ", " << y;
            }
    }
}

TEST(RasterPolygon, FigureEightFillsBothLobes) {
    // The lobes wind in opposite directions; the non-zero rule fills both.
    const Raster::Polygon bowtie = {{0, 0}, {4, 4}, {4, 0}, {0, 4}};
    // In the top row, at y = 0.5, the spans run from 0 to 0.5 and from 3.5 to 4. The centre at 0.5
    // is on the end of its span and stays empty, the one at 3.5 is on the start and is filled, so
    // the picture is not symmetric.
    EXPECT_EQ(Raster::fillPolygon(4, 4, bowtie, false), rows({
                                                            {0, 0, 0, 255},
                                                            {255, 0, 255, 255},
                                                            {255, 0, 255, 255},
                                                            {0, 0, 0, 255},
                                                        }));
}

TEST(RasterPolygon, DegeneratePolygonsChangeNothing) {
    // All values differ and none is 0, so clearing the mask first or writing a zero coverage would
    // show as well.
    const std::vector<uint8_t> before = rows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
    const std::vector<Raster::Polygon> cases[] = {
        {},
        {{{0, 0}, {4, 3}}},                                   // two points
        {{{0, -9}, {4, -9}, {4, -5}, {0, -5}}},               // above the canvas
        {{{0, 3}, {4, 3}, {4, 8}, {0, 8}}},                   // below it, starting on its bottom edge
        {{{0, 0}, {4, 2}}, {{1, 1}, {2, 2}}},                 // too few points each
        {{{0, 1}, {4, 1}, {2, 1}}},                           // flat
        {{{NAN, NAN}, {NAN, 1}, {2, NAN}}},                   // nothing finite
    };
    for (const auto& polygons : cases) {
        std::vector<uint8_t> mask = before;
        Raster::fillPolygons(4, 3, polygons, true, mask.data());
        EXPECT_EQ(mask, before);
    }
    EXPECT_TRUE(Raster::fillPolygon(0, 5, unitSquare, false).empty());
    EXPECT_TRUE(Raster::fillPolygon(5, -1, unitSquare, false).empty());
}

TEST(RasterPolygon, PolygonsReachingPastTheCanvasAreClipped) {
    const Raster::Polygon big = {{-3, -3}, {1.5, -3}, {1.5, 2}, {-3, 2}};
    const Raster::Polygon right = {{3, 2}, {100, 2}, {100, 50}, {3, 50}};
    for (bool antialias : {false, true}) {
        std::vector<uint8_t> mask(16, 0);
        Raster::fillPolygons(4, 4, {big, right}, antialias, mask.data());
        // The right side at 1.5 cuts pixel 1 in half, which is 128 with antialiasing. Without it
        // the centre lies on the side where the span ends, so the pixel stays 0.
        const int half = antialias ? 128 : 0;
        EXPECT_EQ(mask, rows({{255, half, 0, 0}, {255, half, 0, 0}, {0, 0, 0, 255}, {0, 0, 0, 255}})) << antialias;
    }
}

TEST(RasterPolygon, FillingOverwritesCoveredPixelsAndKeepsTheRest) {
    std::vector<uint8_t> mask(36, 200);
    const Raster::Polygon rect = {{1.5, 1}, {3, 1}, {3, 2}, {1.5, 2}};
    Raster::fillPolygons(6, 6, {rect}, true, mask.data());
    for (int64_t i = 0; i < 36; ++i) {
        // Pixel 1 of row 1 is half covered and drops from 200 to 128. Keeping the larger value
        // would leave 200, and blending 255 over the old value would raise it.
        const int expected = i == 6 + 1 ? 128 : i == 6 + 2 ? 255 : 200;
        EXPECT_EQ(mask[size_t(i)], expected) << i;
    }
}

TEST(RasterPolygon, EdgesWithNonFiniteEndsAreIgnored) {
    // The two edges to the broken point go; the square's own sides still close the fill.
    const Raster::Polygon broken = {{1, 1}, {4, 1}, {4, 4}, {NAN, 2.5}, {1, 4}};
    // The side lost with the broken point is the level one at y = 4. A level edge crosses no
    // sample line, so the spans between the left and right sides are the same as for the whole
    // square.
    EXPECT_EQ(Raster::fillPolygon(6, 6, broken, false), Raster::fillPolygon(6, 6, unitSquare, false));
}

TEST(RasterPolygon, HugeCoordinatesStillClipToTheCanvas) {
    // Differences of these ends overflow to infinity; the spans still run across the whole row.
    const Raster::Polygon huge = {{-1e308, 0}, {1e308, 0.5}, {1e308, 3}, {-1e308, 2}};
    const auto mask = Raster::fillPolygon(6, 6, huge, false);
    ASSERT_EQ(mask.size(), 36u);
    // The first 18 pixels are rows 0 to 2. The lower edge passes y = 2.5 at x = 0, so on the
    // centres of row 2 the inside still begins at the left end of the canvas.
    for (int64_t i = 0; i < 36; ++i) EXPECT_EQ(mask[size_t(i)], i < 18 ? 255 : 0) << i;
}

TEST(RasterPolygon, SplitRowsGiveTheSameMaskAsOneThread) {
    // The points alternate between radius 95 and 30 around (100, 90). Two tips reach y = 180.35
    // and -0.35, so clipping at the top and bottom takes part too.
    Raster::Polygon star;
    for (int i = 0; i < 10; ++i) {
        const double angle = i * 3.14159265358979 / 5.0, radius = i % 2 ? 30.0 : 95.0;
        star.push_back({100 + radius * std::cos(angle), 90 + radius * std::sin(angle)});
    }
    for (bool antialias : {false, true}) {
        std::vector<uint8_t> serial;
        {
            // The inner block ends this pin before the one for 8 processors is set.
            Processors pin(1);
            serial = Raster::fillPolygon(200, 180, star, antialias);
        }
        Processors pin(8);
        EXPECT_EQ(Raster::fillPolygon(200, 180, star, antialias), serial);
        // The star covers about 8400 pixels, so this keeps two equal but nearly empty masks from
        // passing.
        EXPECT_GT(std::count(serial.begin(), serial.end(), 255), 5000);
    }
}
