/*
 * Follows the alignment steps in the order they feed each other: a picture becomes a grey plane,
 * the plane is blurred, corner features with 64-value descriptors are taken from it, and two
 * feature lists are matched. Generated scenes with fixed seeds supply the corners, while small
 * planes and hand-made descriptors pin single rules. NaN stands for a pixel without data
 * throughout, so comparisons need care. The AVX2 and plain paths, and runs on different numbers of
 * threads, are held to the same results.
 */
#include "VintorEngine/Align/Align.hpp"

#include "ProcessorCount.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vintor {
// Named so that the unity build keeps these helpers apart from other alignment tests'.
namespace alignFeaturesTests {
namespace {

using Plane = std::vector<float>;
// Marks a pixel without data. It is not equal to itself, so the checks look for it with isnan.
constexpr float hole = std::numeric_limits<float>::quiet_NaN();

// Rectangles of many greys on a mid-grey ground: corners everywhere, the same in every run.
Bitmap32 rectangleScene(int64_t w, int64_t h, uint32_t seed, int64_t count) {
    // The shifts and xors below can't leave the value 0, so the seed must not be 0.
    uint32_t state = seed;
    const auto next = [&](uint32_t below) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state % below;
    };
    Bitmap32 b(w, h);
    b.fill(Px::gray(128));
    for (int64_t n = 0; n < count; ++n) {
        // Sides are 4 to 31 pixels. A start may lie close to the right or bottom edge, so the
        // loops cut the rectangle off there.
        const int64_t rw = 4 + next(28), rh = 4 + next(28);
        const int64_t x0 = next(uint32_t(w)), y0 = next(uint32_t(h));
        const uint32_t colour = Px::rgb(int(next(256)), int(next(256)), int(next(256)));
        for (int64_t y = y0; y < std::min(h, y0 + rh); ++y)
            for (int64_t x = x0; x < std::min(w, x0 + rw); ++x) b(x, y) = colour;
    }
    return b;
}

// The rectangle must lie inside the source. Two crops of one scene share exact pixels, shifted by
// the difference of their starts.
Bitmap32 cropOf(const Bitmap32& from, int64_t x0, int64_t y0, int64_t w, int64_t h) {
    Bitmap32 b(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) b(x, y) = from(x0 + x, y0 + y);
    return b;
}

Plane scenePlane(int64_t w, int64_t h, uint32_t seed = 7) {
    // One rectangle for every 120 pixels, so 500 on a 300 x 200 plane. The limit of 100000 is far
    // above the sizes used, so the plane is not reduced and feature positions are scene positions.
    return Align::grey(rectangleScene(w, h, seed, w * h / 120), 100000).g;
}

// Squares of the given greys on black, one every 64 columns from (40, 40).
struct Squares {
    // These come before plane because members are set up in the order they are declared, and the
    // plane's size is worked out from w and h.
    int64_t w = 256, h = 128, side = 24;
    Plane plane;
    explicit Squares(const std::vector<float>& greys, float ground = 0) : plane(size_t(w * h), ground) {
        // Four squares fit at most: the fourth fills columns 232 to 255 of 256, and a fifth would
        // be written past its row.
        for (size_t k = 0; k < greys.size(); ++k)
            for (int64_t y = 40; y < 40 + side; ++y)
                for (int64_t x = left(k); x < left(k) + side; ++x) plane[size_t(y * w + x)] = greys[k];
    }
    static int64_t left(size_t k) { return 40 + 64 * int64_t(k); }
    // Which square's corner (within 3 pixels) a feature lies on, or -1.
    int64_t squareAt(const Align::Feature& f) const {
        // Squares are 24 wide with gaps of 40, so a tolerance of 3 can't make one feature fit two
        // squares.
        for (size_t k = 0; k < 5; ++k)
            for (const int64_t cx : {left(k), left(k) + side})
                for (const int64_t cy : {int64_t(40), 40 + side})
                    if (std::abs(f.x - float(cx)) <= 3 && std::abs(f.y - float(cy)) <= 3) return int64_t(k);
        return -1;
    }
};

// A plain comparison of the vectors would fail at every hole, because NaN differs from NaN. Holes
// have to be in the same places and other values equal.
bool samePlane(const Plane& a, const Plane& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::isnan(a[i]) != std::isnan(b[i])) return false;
        if (!std::isnan(a[i]) && a[i] != b[i]) return false;
    }
    return true;
}

bool hasFeatureAt(const std::vector<Align::Feature>& found, float x, float y) {
    return std::any_of(found.begin(), found.end(), [&](const Align::Feature& f) { return f.x == x && f.y == y; });
}

int64_t cellOf(const Align::Feature& f, int64_t w, int64_t h) {
    // Cells form an 8 x 8 grid, keyed by column first. On a 256 x 256 plane, (168, 40) is column
    // 5, row 1 and key 321, while (40, 168) is column 1, row 5 and key 69.
    return (int64_t(f.x) * 8 / w) * 64 + int64_t(f.y) * 8 / h;
}

// Two features made here differ in their first two values alone, so the distance between them is
// that of two points in the plane.
Align::Feature withDescriptor(float first, float second) {
    Align::Feature f;
    f.d[0] = first;
    f.d[1] = second;
    return f;
}

// Grey plane

TEST(AlignGrey, AlphaOf250AndMoreCounts) {
    struct Case {
        int alpha;
        bool counted;
    };
    // 59.8 + 58.7 + 5.7 = 124.2, summed in double and rounded to float once, which allows an exact
    // comparison.
    const float expected = float(0.299 * 200 + 0.587 * 100 + 0.114 * 50);
    for (const Case c : {Case{0, false}, Case{249, false}, Case{250, true}, Case{255, true}}) {
        Bitmap32 b(2, 1);
        b(0, 0) = Px::pack(c.alpha, 200, 100, 50);
        b(1, 0) = Px::rgb(10, 20, 30);
        // The opaque second pixel shows that a hole beside it doesn't disturb its grey.
        const Align::Grey g = Align::grey(b, 900);
        ASSERT_EQ(g.g.size(), 2u);
        if (c.counted)
            EXPECT_EQ(g.g[0], expected) << c.alpha;
        else
            EXPECT_TRUE(std::isnan(g.g[0])) << c.alpha;
        EXPECT_EQ(g.g[1], float(0.299 * 10 + 0.587 * 20 + 0.114 * 30));
    }
}

TEST(AlignGrey, ReducesOnlyPicturesLongerThanAllowed) {
    struct Case {
        int64_t w, h, longest, expectW, expectH;
    };
    // 1001 x 0.5 is 500.5, which rounds away from zero; 105 x 0.9 and 10 x 0.45 stay at 8 or more.
    for (const Case c : {Case{1800, 1200, 900, 900, 600}, Case{600, 400, 900, 600, 400}, Case{900, 900, 900, 900, 900},
                         Case{1800, 1001, 900, 900, 501}, Case{1001, 1800, 900, 501, 900},
                         Case{2000, 10, 900, 900, 8}}) {
        Bitmap32 b(c.w, c.h);
        b.fill(Px::gray(100));
        const Align::Grey g = Align::grey(b, c.longest);
        EXPECT_EQ(g.w, c.expectW) << c.w << "x" << c.h;
        EXPECT_EQ(g.h, c.expectH) << c.w << "x" << c.h;
        // The scale comes from the rounded width and not from the limit: 1001 x 1800 becomes 501
        // wide, so the scale is 501 / 1001 and not 0.5. For 2000 x 10 the height would be 4.5 and
        // is raised to 8.
        EXPECT_DOUBLE_EQ(g.scale, double(c.expectW) / double(c.w));
        ASSERT_EQ(int64_t(g.g.size()), c.expectW * c.expectH);
        // Reducing averages pixels, and an average of equal greys must stay that grey, up to
        // rounding.
        EXPECT_TRUE(std::all_of(g.g.begin(), g.g.end(), [](float v) { return std::abs(v - 100.0f) < 1e-3f; }));
    }
}

TEST(AlignGrey, UnreducedPictureKeepsEveryPixel) {
    const Bitmap32 b = rectangleScene(120, 80, 3, 60);
    const Align::Grey g = Align::grey(b, 900);
    ASSERT_EQ(g.g.size(), size_t(120 * 80));
    EXPECT_EQ(g.scale, 1.0);
    // The first pixel, one inside the picture and the last, 120 x 80 - 1 = 9599.
    for (const int64_t i : {int64_t(0), int64_t(4321), int64_t(9599)}) {
        const uint32_t p = b.px[i];
        EXPECT_EQ(g.g[size_t(i)], float(0.299 * Px::r(p) + 0.587 * Px::g(p) + 0.114 * Px::b(p)));
    }
}

TEST(AlignGrey, EmptyPictureGivesAnEmptyPlane) {
    for (const auto& [w, h] : {std::pair<int64_t, int64_t>{0, 0}, {0, 40}, {40, 0}}) {
        const Align::Grey g = Align::grey(Bitmap32(w, h), 900);
        EXPECT_TRUE(g.g.empty());
        EXPECT_EQ(g.w * g.h, 0);
        // The scale stays 1, so there is no division by a width of 0.
        EXPECT_EQ(g.scale, 1.0) << w << "x" << h;
    }
}

// Box blur

TEST(AlignBlur, MeansOfTheSamplesThatHoldData) {
    struct Case {
        std::string name;
        Plane in;
        int64_t w, h, radius;
        Plane expected;
    };
    // The window repeats the edge sample: the first value is (0 + 0 + 3) / 3 = 1, where a
    // shortened window would give 1.5. Holes are left out of both sum and count, and stay holes.
    // With radius 2 on two samples the first mean is (0 + 0 + 0 + 10 + 10) / 5 = 4.
    const std::vector<Case> cases = {
        {"edges clamp", {0, 3, 6, 9}, 4, 1, 1, {1, 3, 6, 8}},
        {"columns clamp", {0, 3, 9}, 1, 3, 1, {1, 4, 7}},
        {"a hole keeps its shape", {1, hole, 4}, 3, 1, 1, {1, hole, 4}},
        {"all holes", {hole, hole, hole, hole}, 2, 2, 1, {hole, hole, hole, hole}},
        // The row pass fills the hole with 6, which the column pass then spreads.
        {"rows before columns", {0, 0, 0, 6, hole, 6, 0, 0, 0}, 3, 3, 1, {2, 2, 2, 2, hole, 2, 2, 2, 2}},
        {"radius 0", {5, hole, 7, 8}, 2, 2, 0, {5, hole, 7, 8}},
        {"radius 2 on a 2 x 1 row", {0, 10}, 2, 1, 2, {4, 6}},
    };
    for (const Case& c : cases) {
        const Plane out = Align::blur(c.in, c.w, c.h, c.radius);
        ASSERT_EQ(out.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < out.size(); ++i) {
            // A hole can't be compared for equality, so it is expected by isnan.
            if (std::isnan(c.expected[i]))
                EXPECT_TRUE(std::isnan(out[i])) << c.name << " at " << i;
            else
                EXPECT_FLOAT_EQ(out[i], c.expected[i]) << c.name << " at " << i;
        }
    }
}

TEST(AlignBlur, PlaneOfTheWrongSizeGivesNothing) {
    // Ten values can't fill a 4 x 4 plane. The size is checked before reading, and the answer is
    // an empty result and not an error.
    EXPECT_TRUE(Align::blur(Plane(10, 1.0f), 4, 4, 1).empty());
    EXPECT_TRUE(Align::blur(Plane(), 0, 0, 1).empty());
    EXPECT_TRUE(Align::features(Plane(10, 1.0f), 4, 4, 900).empty());
}

// Planes of random values with scattered holes, summed with and without AVX2: the same bits.
TEST(AlignBlur, WideAndPlainSumsGiveTheSameMeans) {
    uint32_t state = 7;
    const auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    struct Case {
        int64_t w, h, radius;
    };
    for (const Case c : {Case{1, 1, 1}, Case{1, 9, 2}, Case{3, 2, 0}, Case{5, 7, 1}, Case{13, 11, 2}, Case{37, 29, 5},
                         Case{901, 7, 2}}) {
        Plane in(size_t(c.w * c.h));
        // About one value in nine is a hole. The others are 24-bit numbers divided by 65536, which
        // a float holds without rounding, so the inputs are exact.
        for (float& v : in) v = next() % 9 == 0 ? hole : float(next() >> 8) / float(1 << 16);
        // The switch stays as set until it is set again, so it is set before each of the two
        // blurs. No width in the list is a multiple of 8, so rows don't divide evenly into vectors
        // of eight floats.
        Align::setBlurWideForTesting(false);
        const Plane plain = Align::blur(in, c.w, c.h, c.radius);
        Align::setBlurWideForTesting(true);
        const Plane wide = Align::blur(in, c.w, c.h, c.radius);
        ASSERT_EQ(plain.size(), in.size());
        ASSERT_EQ(wide.size(), in.size());
        int64_t differ = 0, holes = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            // Compares the bytes and not the values, so holes are compared too, and even 0 against
            // -0 would count as a difference.
            differ += std::memcmp(&plain[i], &wide[i], sizeof(float)) != 0;
            holes += std::isnan(plain[i]);
        }
        EXPECT_EQ(differ, 0) << c.w << " x " << c.h << " radius " << c.radius;
        // A plane made wholly of holes would agree without testing any sum.
        EXPECT_LT(holes, int64_t(in.size())) << c.w << " x " << c.h;
    }
}

// Corner features

TEST(AlignFeatures, NothingToFind) {
    struct Case {
        std::string name;
        Plane plane;
        int64_t w, h;
        bool expectSome;
    };
    Bitmap32 clear(200, 200);
    clear.fill(0);
    // The first case shows that the same kind of scene does give features when it is large enough.
    // A side of 24 leaves no room, because a feature must be at least 12 pixels from the left and
    // 13 from the right: 12 to 24 - 13 = 11 is empty.
    const std::vector<Case> cases = {
        {"textured", scenePlane(200, 200), 200, 200, true},
        {"fully transparent", Align::grey(clear, 900).g, 200, 200, false},
        {"24 wide", scenePlane(24, 200), 24, 200, false},
        {"24 high", scenePlane(200, 24), 200, 24, false},
        {"flat", Plane(200 * 200, 128.0f), 200, 200, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!Align::features(c.plane, c.w, c.h, 900).empty(), c.expectSome) << c.name;
}

TEST(AlignFeatures, DescriptorsAreNormalised) {
    const Plane plane = scenePlane(300, 200);
    const auto found = Align::features(plane, 300, 200, 900);
    ASSERT_GT(found.size(), 50u);
    for (const Align::Feature& f : found) {
        EXPECT_EQ(f.x, std::floor(f.x));
        EXPECT_EQ(f.y, std::floor(f.y));
        // The margin keeps the sample pattern around a feature, from 8 before it to 6 after it,
        // inside the plane.
        EXPECT_TRUE(f.x >= 12 && f.x <= 300 - 13 && f.y >= 12 && f.y <= 200 - 13);
        double sum = 0, squares = 0;
        for (const float v : f.d) sum += v;
        for (const float v : f.d) squares += double(v) * v;
        // The descriptor is shifted to mean 0 and scaled to a standard deviation of 1, taken over
        // 64 and not 63. This makes it independent of brightness and contrast.
        EXPECT_NEAR(sum / 64, 0.0, 1e-5);
        EXPECT_NEAR(std::sqrt(squares / 64), 1.0, 1e-5);
    }
}

TEST(AlignFeatures, StrongestCornersFirst) {
    // Responses grow with the fourth power of the contrast; the order of the squares is mixed.
    const Squares squares({180, 240, 120});
    const auto found = Align::features(squares.plane, squares.w, squares.h, 900);
    ASSERT_FALSE(found.empty());
    std::vector<int64_t> order;
    for (const Align::Feature& f : found) {
        const int64_t k = squares.squareAt(f);
        ASSERT_GE(k, 0) << "a feature off every corner at " << f.x << ", " << f.y;
        // A square is noted when it differs from the one before. The list is then 1, 0, 2 only if
        // all corners of grey 240 come before those of 180, and those before 120. A mixed order
        // would repeat a number.
        if (order.empty() || order.back() != k) order.push_back(k);
    }
    EXPECT_EQ(order, (std::vector<int64_t>{1, 0, 2}));
}

TEST(AlignFeatures, EqualResponsesKeepTheOrderOfTheirCells) {
    // Two equal squares: the upper right one is met first row by row, though its cells have the higher keys.
    const int64_t w = 256, h = 256, side = 24, ax = 168, ay = 40, bx = 40, by = 168;
    Plane plane(size_t(w * h), 0.0f);
    for (const auto& [left, top] : {std::pair{ax, ay}, std::pair{bx, by}})
        for (int64_t y = top; y < top + side; ++y)
            for (int64_t x = left; x < left + side; ++x) plane[size_t(y * w + x)] = 200;
    const auto found = Align::features(plane, w, h, 900);
    size_t twins = 0;
    for (size_t i = 0; i < found.size(); ++i) {
        // Looks only at the lower left square. Features from column 164 on belong to the upper
        // right one and serve as twins.
        if (found[i].x >= float(ax - 4)) continue;
        // The squares are 128 columns and 128 rows apart, so a twin lies at x + 128, y - 128.
        const float tx = found[i].x + float(ax - bx), ty = found[i].y + float(ay - by);
        const auto twin = std::find_if(found.begin(), found.end(),
                                       [&](const Align::Feature& f) { return f.x == tx && f.y == ty; });
        ASSERT_NE(twin, found.end()) << found[i].x << ", " << found[i].y;
        EXPECT_EQ(twin->d, found[i].d);
        // The upper right corners have higher cell keys, such as 321 against 69, but must come
        // first. Sorting by key among equal responses would fail here.
        EXPECT_LT(size_t(twin - found.begin()), i) << "the upper twin comes first";
        ++twins;
    }
    EXPECT_GE(twins, 4u);
}

TEST(AlignFeatures, DescriptorIsTheWiderBlurSampledEverySecondPixel) {
    const int64_t w = 300, h = 200;
    const Plane plane = scenePlane(w, h);
    const Plane b2 = Align::blur(plane, w, h, 2);
    const auto found = Align::features(plane, w, h, 900);
    ASSERT_GT(found.size(), 10u);
    for (size_t n = 0; n < 10; ++n) {
        const Align::Feature& f = found[n];
        std::array<double, 64> samples{};
        double mean = 0, squares = 0;
        for (int64_t j = 0; j < 8; ++j)
            for (int64_t i = 0; i < 8; ++i) {
                // Sample (i, j) sits at -8 + 2i and -8 + 2j from the feature, taken from the blur
                // of radius 2. The descriptor is worked out again here from the public blur, so a
                // change of pattern or radius shows up.
                samples[size_t(j * 8 + i)] = b2[size_t((int64_t(f.y) - 8 + 2 * j) * w + int64_t(f.x) - 8 + 2 * i)];
                mean += samples[size_t(j * 8 + i)] / 64;
            }
        for (const double v : samples) squares += (v - mean) * (v - mean);
        const double sd = std::sqrt(squares / 64);
        // The tolerance covers the difference between sums in double here and the float values of
        // the descriptor.
        for (size_t k = 0; k < 64; ++k) EXPECT_NEAR(f.d[k], (samples[k] - mean) / sd, 1e-4) << n << " at " << k;
    }
}

TEST(AlignFeatures, CapOfFourteenForNineHundredAndFourForAHundred) {
    const int64_t w = 512, h = 512;
    const Plane plane = scenePlane(w, h, 11);
    struct Case {
        int64_t limit, cap;
    };
    std::map<int64_t, std::vector<Align::Feature>> byLimit;
    // 900 spread over 64 cells is 14 and a remainder. For 100 the share would be 1, but up to 4
    // are allowed, so crowded cells can make up for empty ones.
    for (const Case c : {Case{900, 14}, Case{100, 4}}) {
        const auto found = Align::features(plane, w, h, c.limit);
        std::map<int64_t, int64_t> perCell;
        for (const Align::Feature& f : found) ++perCell[cellOf(f, w, h)];
        int64_t fullest = 0;
        for (const auto& [cell, n] : perCell) fullest = std::max(fullest, n);
        // Equality, not just a limit: the scene is dense enough for at least one cell to reach its
        // cap. If the scene is thinned out, this fails first.
        EXPECT_EQ(fullest, c.cap) << c.limit;
        EXPECT_LE(int64_t(found.size()), std::min<int64_t>(c.limit, 64 * c.cap)) << c.limit;
        byLimit[c.limit] = found;
    }
    // 64 x 4 picks are more than 100, so the cut to the limit applies.
    EXPECT_EQ(byLimit[100].size(), 100u);
    // The hundred are the strongest four of each cell, in the order of the full list.
    std::map<int64_t, int64_t> seen;
    std::vector<Align::Feature> expected;
    // The long list runs from strong to weak, so the first four met in a cell are its strongest.
    // Taking them in that order and stopping at 100 rebuilds the short list.
    for (const Align::Feature& f : byLimit[900])
        if (seen[cellOf(f, w, h)]++ < 4 && expected.size() < 100) expected.push_back(f);
    ASSERT_EQ(expected.size(), byLimit[100].size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(byLimit[100][i].x, expected[i].x) << i;
        EXPECT_EQ(byLimit[100][i].y, expected[i].y) << i;
        EXPECT_EQ(byLimit[100][i].d, expected[i].d) << i;
    }
}

TEST(AlignFeatures, EqualMaximaBothFail) {
    struct Case {
        std::string name;
        int64_t side;
        float brighterCorner;
        std::vector<std::pair<float, float>> expected;
    };
    // A 2 x 2 dot has four equal responses at its pixels; a brighter pixel or an odd side leaves one peak.
    const std::vector<Case> cases = {
        {"2 x 2 dot", 2, 200, {}},
        {"2 x 2 dot, one pixel brighter", 2, 240, {{40, 40}}},
        {"3 x 3 dot", 3, 200, {{41, 41}}},
    };
    for (const Case& c : cases) {
        const int64_t w = 80, h = 80;
        Plane plane(size_t(w * h), 0.0f);
        for (int64_t y = 40; y < 40 + c.side; ++y)
            for (int64_t x = 40; x < 40 + c.side; ++x) plane[size_t(y * w + x)] = 200;
        // In the cases with 200 this writes the value that is already there. With 240 it makes the
        // top left pixel the single peak.
        plane[size_t(40 * w + 40)] = c.brighterCorner;
        std::vector<std::pair<float, float>> found;
        for (const Align::Feature& f : Align::features(plane, w, h, 900)) found.emplace_back(f.x, f.y);
        // A peak must be greater than its neighbours, not merely equal. Four equal responses
        // therefore rule each other out, and the plain 2 x 2 dot gives nothing.
        EXPECT_EQ(found, c.expected) << c.name;
    }
}

TEST(AlignFeatures, HoleUnderTheSamplePatternDropsThePick) {
    const Squares squares({200});
    const auto clean = Align::features(squares.plane, squares.w, squares.h, 900);
    ASSERT_FALSE(clean.empty());
    // The strongest corner of the clean plane is the one whose surroundings are then damaged, one
    // pixel at a time.
    const Align::Feature f = clean.front();
    struct Case {
        int64_t dx, dy;
        bool kept;
    };
    // The pattern samples at -8, -6, ..., +6 on each axis.
    for (const Case c : {Case{-8, -8, false}, Case{6, 6, false}, Case{-8, 6, false}, Case{-2, 4, false},
                         Case{7, 7, true}, Case{8, 8, true}, Case{-9, -9, true}, Case{-7, -7, true}}) {
        Plane plane = squares.plane;
        plane[size_t((int64_t(f.y) + c.dy) * squares.w + int64_t(f.x) + c.dx)] = hole;
        const auto found = Align::features(plane, squares.w, squares.h, 900);
        EXPECT_EQ(hasFeatureAt(found, f.x, f.y), c.kept) << c.dx << ", " << c.dy;
    }
}

TEST(AlignFeatures, FlatPatchIsDropped) {
    struct Case {
        float contrast;
        bool expectSome;
    };
    // The corners of a faint square are still the strongest there are, but their patches are too flat.
    for (const Case c : {Case{1, false}, Case{20, true}}) {
        // One square slightly brighter than a ground of 100. A step of 1 is refused and a step of
        // 20 is kept, so the limit on flatness lies between them. Without it, scaling to unit
        // deviation would blow up faint noise.
        const Squares squares({100 + c.contrast}, 100);
        EXPECT_EQ(!Align::features(squares.plane, squares.w, squares.h, 900).empty(), c.expectSome) << c.contrast;
    }
}

TEST(AlignFeatures, NoLimitNoFeatures) {
    const Plane plane = scenePlane(200, 200);
    // Zero and negative limits give an empty list, and a small one is met exactly, although the
    // scene offers far more corners.
    EXPECT_TRUE(Align::features(plane, 200, 200, 0).empty());
    EXPECT_TRUE(Align::features(plane, 200, 200, -5).empty());
    EXPECT_EQ(Align::features(plane, 200, 200, 3).size(), 3u);
}

// Matching

TEST(AlignMatch, ExactTieLeavesTheFeatureUnmatched) {
    const std::vector<Align::Feature> a = {withDescriptor(0, 0)};
    // Two candidates at the same distance 1 leave no clear winner, whether they differ or are
    // duplicates. With distances 1 and 2 the nearer one is clear.
    EXPECT_TRUE(Align::match(a, {withDescriptor(1, 0), withDescriptor(0, 1)}).empty());
    EXPECT_TRUE(Align::match(a, {withDescriptor(1, 0), withDescriptor(1, 0)}).empty());
    EXPECT_EQ(Align::match(a, {withDescriptor(1, 0), withDescriptor(0, 2)}), (std::vector<Align::Match>{{0, 0}}));
}

TEST(AlignMatch, RatioOfEightTenthsIsRefused) {
    struct Case {
        float nearer, farther;
        bool matched;
    };
    for (const Case c : {Case{4, 5, false}, Case{3.9f, 5, true}, Case{3, 5, true}, Case{5, 5, false}}) {
        // The nearer candidate is second in the list, so a match must name index 1 and can't pass
        // by falling back on the first.
        const std::vector<Align::Feature> b = {withDescriptor(0, c.farther), withDescriptor(c.nearer, 0)};
        const auto pairs = Align::match({withDescriptor(0, 0)}, b);
        // The limit itself is refused: 4 / 5 is exactly 0.8, while 3.9 / 5 = 0.78 passes.
        EXPECT_EQ(pairs == (std::vector<Align::Match>{{0, 1}}), c.matched) << c.nearer << " / " << c.farther;
        EXPECT_EQ(pairs.empty(), !c.matched) << c.nearer << " / " << c.farther;
    }
}

TEST(AlignMatch, OnlyMutualBestPairs) {
    // Both features of a find b0 best; b0 finds a1 best, so a0's pair is one-way.
    const std::vector<Align::Feature> a = {withDescriptor(0, 0), withDescriptor(1, 0)};
    const std::vector<Align::Feature> b = {withDescriptor(1.2f, 0)};
    // a1 is 0.2 from b0 and a0 is 1.2 from it. With one candidate in b there is no second best, so
    // the ratio test doesn't stop either of them, and the way back decides.
    EXPECT_EQ(Align::match(a, b), (std::vector<Align::Match>{{1, 0}}));
    // The way back takes the nearest without the ratio test.
    const std::vector<Align::Feature> close = {withDescriptor(0, 0), withDescriptor(0.1f, 0)};
    // Seen from b the distances are 1 and 1.1, a ratio of about 0.91, which the ratio test would
    // refuse. The pair must still be found.
    EXPECT_EQ(Align::match(close, {withDescriptor(-1, 0)}), (std::vector<Align::Match>{{0, 0}}));
}

TEST(AlignMatch, EmptyListsGiveNoPairs) {
    const std::vector<Align::Feature> some = {withDescriptor(0, 0), withDescriptor(3, 0)};
    EXPECT_TRUE(Align::match(some, {}).empty());
    EXPECT_TRUE(Align::match({}, some).empty());
    EXPECT_TRUE(Align::match({}, {}).empty());
}

TEST(AlignMatch, PairsInOrderOfTheFirstList) {
    std::vector<Align::Feature> b;
    for (int k = 0; k < 5; ++k) b.push_back(withDescriptor(float(10 * k), float(k % 2)));
    // The second list in mixed order, so each feature has an exact copy at distance 0. The pairs
    // must follow the index in a, whatever the order of the indices in b.
    const std::vector<Align::Feature> a = {b[3], b[0], b[4], b[1], b[2]};
    EXPECT_EQ(Align::match(a, b), (std::vector<Align::Match>{{0, 3}, {1, 0}, {2, 4}, {3, 1}, {4, 2}}));
}

TEST(AlignMatch, ShiftedCropsMatchAtTheShift) {
    const Bitmap32 scene = rectangleScene(640, 480, 5, 2500);
    // The second crop starts at (60, 25), so a scene point at x in the first is at x - 60 in the
    // second. Both crops are smaller than the limit of 900 and stay unreduced, so the shift is
    // whole and can be compared exactly.
    const int64_t dx = 60, dy = 25;
    const Align::Grey first = Align::grey(cropOf(scene, 0, 0, 420, 320), 900);
    const Align::Grey second = Align::grey(cropOf(scene, dx, dy, 420, 320), 900);
    const auto fa = Align::features(first.g, first.w, first.h, 900);
    const auto fb = Align::features(second.g, second.w, second.h, 900);
    const auto pairs = Align::match(fa, fb);
    ASSERT_GT(pairs.size(), 40u);
    size_t atShift = 0;
    for (const Align::Match& m : pairs)
        if (fa[size_t(m.a)].x - fb[size_t(m.b)].x == float(dx) && fa[size_t(m.a)].y - fb[size_t(m.b)].y == float(dy))
            ++atShift;
    // A tenth may be wrong, since random rectangles can have corners that look alike.
    EXPECT_GE(double(atShift), 0.9 * double(pairs.size()));
}

// Whole-number descriptors keep every distance exact, whatever order it is summed in:
// the pairs are those of the rule itself. Ties are many, so the first of equals counts.
std::vector<Align::Match> mutualPairs(const std::vector<Align::Feature>& a, const std::vector<Align::Feature>& b) {
    auto distance = [](const Align::Feature& p, const Align::Feature& q) {
        float sum = 0;
        // Squared distances. Whole descriptors run from -3 to 4, so a sum is at most 64 x 49 =
        // 3136, which a float holds exactly.
        for (size_t k = 0; k < 64; ++k) sum += (p.d[k] - q.d[k]) * (p.d[k] - q.d[k]);
        return sum;
    };
    std::vector<Align::Match> pairs;
    for (size_t i = 0; i < a.size(); ++i) {
        size_t best = 0;
        float first = std::numeric_limits<float>::max(), second = first;
        for (size_t j = 0; j < b.size(); ++j) {
            const float d = distance(a[i], b[j]);
            // The old best moves down to second before it is replaced. An equal distance doesn't
            // replace the best but does become the second, so a tie then fails the ratio.
            if (d < first) second = first, first = d, best = j;
            else if (d < second) second = d;
        }
        // 0.64 is 0.8 squared, because the distances are not rooted. With a single candidate,
        // second is still the largest float and the test passes. Two distances of 0 fail it, as 0
        // is not below 0.
        if (b.empty() || !(first < 0.64f * second)) continue;
        // Searches back from the chosen b over all of a. The lower index wins among equals, since
        // only a smaller distance moves it.
        size_t back = 0;
        for (size_t k = 1; k < a.size(); ++k)
            if (distance(a[k], b[best]) < distance(a[back], b[best])) back = k;
        if (back == i) pairs.push_back({int64_t(i), int64_t(best)});
    }
    return pairs;
}

std::vector<Align::Feature> descriptors(size_t count, uint32_t seed, bool whole) {
    uint32_t state = seed;
    std::vector<Align::Feature> out(count);
    for (Align::Feature& f : out)
        for (float& v : f.d) {
            state = state * 1664525u + 1013904223u;
            // Whole values run from -3 to 4. The others lie between -4 and just under 4 with fine
            // fractions, so their sums round and the order of adding can matter.
            v = whole ? float(int(state >> 29) - 3) : float(int(state >> 8) - (1 << 23)) / float(1 << 21);
        }
    // Repeats, so that equal distances come up in both directions.
    for (size_t k = 3; k < count; k += 5) out[k] = out[k / 2];
    return out;
}

TEST(AlignMatch, WideAndPlainMeasuresGiveTheSamePairs) {
    struct Case {
        size_t a, b;
    };
    // Sizes from 1 to 130, many odd, so work done in groups leaves remainders of different lengths
    // in both lists.
    for (const Case c : {Case{1, 1}, Case{1, 6}, Case{3, 4}, Case{5, 3}, Case{7, 9}, Case{64, 65}, Case{130, 67}})
        for (const bool whole : {true, false}) {
            const auto a = descriptors(c.a, uint32_t(c.a * 31 + c.b), whole);
            const auto b = descriptors(c.b, uint32_t(c.b * 17 + c.a), whole);
            // Set before each call, first plain and then wide, since the choice holds until it is
            // changed.
            Align::setMatchWideForTesting(false);
            const auto plain = Align::match(a, b);
            Align::setMatchWideForTesting(true);
            const auto wide = Align::match(a, b);
            EXPECT_EQ(wide, plain) << c.a << " x " << c.b << " whole " << whole;
            // Only whole descriptors have exact sums, so only for them can the pairs be held
            // against the rule written out above. The fractional ones are compared between the two
            // paths.
            if (whole) {
                EXPECT_EQ(plain, mutualPairs(a, b)) << c.a << " x " << c.b;
            }
        }
}

// Threads

struct Found {
    // What one run yields, kept so that runs can be compared after their thread settings are gone.
    // The second feature list enters the comparison through the pairs.
    std::vector<Align::Feature> a, b;
    std::vector<Align::Match> pairs;
    Align::Grey grey;
};

Found findAndMatch() {
    const Bitmap32 scene = rectangleScene(1600, 1000, 9, 12000);
    Found out;
    // 1200 x 900 is reduced by 0.75 to 900 x 675, so the reducing step is covered too. The other
    // crop is shifted by (300, 80), which becomes (225, 60) after reduction.
    out.grey = Align::grey(cropOf(scene, 0, 0, 1200, 900), 900);
    const Align::Grey other = Align::grey(cropOf(scene, 300, 80, 1200, 900), 900);
    out.a = Align::features(out.grey.g, out.grey.w, out.grey.h, 900);
    out.b = Align::features(other.g, other.w, other.h, 900);
    out.pairs = Align::match(out.a, out.b);
    return out;
}

TEST(AlignMatch, SameResultOnAnyNumberOfThreads) {
    std::vector<Found> runs;
    for (const int processors : {1, 2, 8}) {
        // Both the processor count and the arena are set, and both must outlive the run below.
        const testpictures::Processors pinned(processors);
        tbb::task_arena arena(processors);
        // The call returns when the work is done, so the runs are added one after another and the
        // list needs no lock.
        arena.execute([&] { runs.push_back(findAndMatch()); });
    }
    // Makes sure there are pairs to compare, since empty results would agree on any number of
    // threads.
    ASSERT_GT(runs[0].pairs.size(), 20u);
    for (size_t r = 1; r < runs.size(); ++r) {
        // Compared with the first run, which has one processor. The helper is needed because
        // planes may hold NaN.
        EXPECT_TRUE(samePlane(runs[r].grey.g, runs[0].grey.g)) << r;
        ASSERT_EQ(runs[r].a.size(), runs[0].a.size()) << r;
        for (size_t i = 0; i < runs[0].a.size(); ++i) {
            EXPECT_EQ(runs[r].a[i].x, runs[0].a[i].x);
            EXPECT_EQ(runs[r].a[i].y, runs[0].a[i].y);
            EXPECT_EQ(runs[r].a[i].d, runs[0].a[i].d);
        }
        EXPECT_EQ(runs[r].pairs, runs[0].pairs) << r;
    }
}

} // namespace
} // namespace alignFeaturesTests
} // namespace vintor
