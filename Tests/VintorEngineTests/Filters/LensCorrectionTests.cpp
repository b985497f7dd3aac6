#include "../Support/FilterContexts.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Filters/LensCorrectionKernels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <vector>

using namespace vintor;

namespace {

// Remove Distortion, the three fringes, Amount, Midpoint, Vertical and
// Horizontal Perspective, Angle, Scale, Edge.
std::vector<double> lensValues(std::initializer_list<std::pair<int, double>> changed) {
    std::vector<double> values = {0, 0, 0, 0, 0, 50, 0, 0, 0, 100, 0};
    for (const auto& [index, value] : changed) values[size_t(index)] = value;
    return values;
}

enum { lensDistortion = 0, lensRed = 1, lensAmount = 4, lensMidpoint = 5, lensVertical = 6, lensHorizontal = 7,
       lensAngle = 8, lensScale = 9, lensEdge = 10 };

std::shared_ptr<Bitmap32> lensRun(const Bitmap32& bitmap, const std::vector<double>& values) {
    FilterContext context = TestSupport::quietContext();
    return TestSupport::runKernel("lenscorrection", bitmap, values, context);
}

uint32_t lensOpaque(int r, int g, int b) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// Every pixel different, opaque.
Bitmap32 lensPhoto(int64_t w, int64_t h) {
    Bitmap32 bitmap(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) bitmap(x, y) = lensOpaque(int(x * 29 % 256), int(y * 41 % 256), int((x * y + 7) % 256));
    return bitmap;
}

int lensChannel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }

} // namespace

TEST(LensCorrection, NeutralSettingsCopyThePictureExactly) {
    Bitmap32 photo = lensPhoto(9, 6);
    // Alpha 0 keeps its colour bytes and partial alpha its exact values: a copy, not a resampling.
    photo(0, 0) = 0x00ABCDEF;
    photo(3, 2) = 0x7F102030;
    photo(8, 5) = 0x01FFFFFF;
    const struct {
        const char* name;
        std::vector<double> values;
    } cases[] = {
        {"defaults", lensValues({})},
        {"edge extension", lensValues({{lensEdge, 1}})},
        {"edge black", lensValues({{lensEdge, 2}})},
        {"edge white", lensValues({{lensEdge, 3}})},
        {"midpoint alone", lensValues({{lensMidpoint, 0}, {lensEdge, 2}})},
        {"negative zero angle", lensValues({{lensAngle, -0.0}})},
    };
    const FilterKindPtr kind = Filters::get("lenscorrection");
    ASSERT_TRUE(kind);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lensRun(photo, c.values)->pixels(), photo.pixels());
        FilterContext context = TestSupport::quietContext();
        EXPECT_EQ(kind->run(photo, c.values, context)->pixels(), photo.pixels());
    }
}

TEST(LensCorrection, HalfScaleShrinksIntoTheMiddleAndFillsTheBorderByEdgeMode) {
    // 8 x 8: result column i reads source column 2i - 3.5, so columns 2-5
    // fall inside (each the mean of two source columns) and 0, 1, 6, 7 past
    // the half-pixel margin.
    const Bitmap32 photo = lensPhoto(8, 8);
    auto mean = [&](int64_t i, int64_t j) {
        const int64_t x = 2 * i - 4, y = 2 * j - 4;
        uint32_t out = 0xFF000000;
        for (int shift : {0, 8, 16}) {
            const int sum = lensChannel(photo(x, y), shift) + lensChannel(photo(x + 1, y), shift) +
                            lensChannel(photo(x, y + 1), shift) + lensChannel(photo(x + 1, y + 1), shift);
            out |= uint32_t((sum + 2) / 4) << shift;
        }
        return out;
    };
    const struct {
        const char* name;
        double edge;
        uint32_t border;  // 1 for the nearest edge pixel
    } cases[] = {
        {"transparency", 0, 0x00000000}, {"edge extension", 1, 1},         {"black", 2, 0xFF000000},
        {"white", 3, 0xFFFFFFFF},        {"unknown is transparency", 7, 0x00000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = lensRun(photo, lensValues({{lensScale, 50}, {lensEdge, c.edge}}));
        for (int64_t j = 0; j < 8; ++j)
            for (int64_t i = 0; i < 8; ++i) {
                const bool inside = i >= 2 && i <= 5 && j >= 2 && j <= 5;
                uint32_t want = c.border;
                if (inside) want = mean(i, j);
                else if (c.border == 1) want = photo(i < 4 ? 0 : 7, j < 4 ? 0 : 7);
                // Along the border's middle stretch extension repeats the mean of the nearest two edge pixels.
                if (!inside && c.border == 1 && ((i >= 2 && i <= 5) || (j >= 2 && j <= 5))) continue;
                EXPECT_EQ((*out)(i, j), want) << i << "," << j;
            }
    }
}

TEST(LensCorrection, EdgeExtensionRepeatsTheEdgeAlongTheBorder) {
    // One source row: the border rows above and below repeat the shrunk middle row exactly.
    const Bitmap32 photo = lensPhoto(8, 8);
    auto out = lensRun(photo, lensValues({{lensScale, 50}, {lensEdge, 1}}));
    for (int64_t i = 0; i < 8; ++i) {
        EXPECT_EQ((*out)(i, 0), (*out)(i, 1)) << i;
        EXPECT_EQ((*out)(i, 7), (*out)(i, 6)) << i;
        EXPECT_EQ((*out)(0, i), (*out)(1, i)) << i;
    }
    EXPECT_EQ((*out)(0, 0), photo(0, 0));
    EXPECT_EQ((*out)(7, 7), photo(7, 7));
}

TEST(LensCorrection, AngleNinetyTurnsClockwise) {
    const Bitmap32 photo = lensPhoto(5, 5);
    for (double edge : {0.0, 2.0}) {
        auto out = lensRun(photo, lensValues({{lensAngle, 90}, {lensEdge, edge}}));
        // The pixel right of the centre shows below it.
        EXPECT_EQ((*out)(2, 3), photo(3, 2));
        for (int64_t j = 0; j < 5; ++j)
            for (int64_t i = 0; i < 5; ++i) EXPECT_EQ((*out)(i, j), photo(j, 4 - i)) << i << "," << j;
    }
    auto back = lensRun(photo, lensValues({{lensAngle, -90}}));
    EXPECT_EQ((*back)(2, 1), photo(3, 2));
}

TEST(LensCorrection, RedFringeEnlargesOnlyRed) {
    // 101 x 1, red 255 at the ends (x <= 10 and x >= 90): red grows outward
    // by 0.4 % of the distance from the centre, so the two pixels inside each
    // red end take 0.8406 of it; green, blue and alpha stay.
    Bitmap32 photo(101, 1);
    for (int x = 0; x < 101; ++x) photo(x, 0) = lensOpaque(x <= 10 || x >= 90 ? 255 : 0, x * 2, 100 - x);
    auto out = lensRun(photo, lensValues({{lensRed, 100}}));
    for (int x = 0; x < 101; ++x) {
        uint32_t want = photo(x, 0);
        if (x == 10 || x == 90) want = (want & 0xFF00FFFF) | 214u << 16;
        EXPECT_EQ((*out)(x, 0), want) << x;
    }
    // Alpha follows the green sample: with half alpha between opaque ends only
    // the red lane beside each end changes, mixed premultiplied.
    Bitmap32 clear(101, 1);
    for (int x = 0; x < 101; ++x) clear(x, 0) = (x <= 10 || x >= 90 ? 0xFF000000u : 0x80000000u) | 0xC83264u;
    auto mixed = lensRun(clear, lensValues({{lensRed, 100}}));
    for (int x = 0; x < 101; ++x) {
        uint32_t want = clear(x, 0);
        if (x == 10 || x == 90) want = (want & 0xFF00FFFF) | 184u << 16;
        EXPECT_EQ((*mixed)(x, 0), want) << x;
    }
    // The other two fringes leave red alone and move their own lane.
    auto green = lensRun(photo, lensValues({{2, 100}}));
    auto blue = lensRun(photo, lensValues({{3, -100}}));
    for (int x = 0; x < 101; ++x) {
        EXPECT_EQ(lensChannel((*green)(x, 0), 16), lensChannel(photo(x, 0), 16)) << x;
        EXPECT_EQ(lensChannel((*blue)(x, 0), 16), lensChannel(photo(x, 0), 16)) << x;
        EXPECT_EQ(lensChannel((*blue)(x, 0), 8), lensChannel(photo(x, 0), 8)) << x;
    }
}

TEST(LensCorrection, VignetteStartsAtMidpointAndPeaksAtTheCorners) {
    // 40 x 30, half diagonal 25; Midpoint 50 starts at 0.45 of it.
    Bitmap32 grey(40, 30);
    grey.fill(lensOpaque(200, 200, 200));
    grey(1, 1) = 0x80808080;  // half alpha, straight 128 grey
    const struct {
        const char* name;
        double amount;
        uint32_t corner, halfAlpha;
    } cases[] = {
        {"darken", -100, lensOpaque(71, 71, 71), 0x80303030},
        {"brighten clamps to alpha", 100, 0xFFFFFFFF, 0x80FFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = lensRun(grey, lensValues({{lensAmount, c.amount}, {lensMidpoint, 50}}));
        EXPECT_EQ((*out)(0, 0), c.corner);
        EXPECT_EQ((*out)(39, 29), c.corner);
        EXPECT_EQ((*out)(1, 1), c.halfAlpha);
        for (int64_t j = 0; j < 30; ++j)
            for (int64_t i = 0; i < 40; ++i) {
                const double dx = double(i) + 0.5 - 20, dy = double(j) + 0.5 - 15;
                if (std::sqrt(dx * dx + dy * dy) <= 0.45 * 25) {
                    EXPECT_EQ((*out)(i, j), grey(i, j)) << i << "," << j;
                }
            }
        // Strength grows outward along the diagonal.
        int last = lensChannel((*out)(20, 15), 0);
        for (int64_t s = 1; s < 15; ++s) {
            const int now = lensChannel((*out)(20 + s, 15 + s), 0);
            if (c.amount < 0) {
                EXPECT_LE(now, last) << s;
            } else {
                EXPECT_GE(now, last) << s;
            }
            last = now;
        }
    }
}

TEST(LensCorrection, PerspectiveNarrowsOneEdgeToHalf) {
    // 41 x 20 opaque: at +100 the top edge (or left edge) shows at half its
    // length, centred, and the opposite edge at 1.5 times, cut by the frame.
    // The odd width keeps every pixel centre clear of the shape's sides.
    const Bitmap32 photo = lensPhoto(41, 20);
    auto opaqueRun = [](const Bitmap32& out, bool alongRow, int64_t fixed, int64_t n) {
        std::vector<int64_t> at;
        for (int64_t k = 0; k < n; ++k)
            if ((alongRow ? out(k, fixed) : out(fixed, k)) >> 24 != 0) at.push_back(k);
        return at;
    };
    auto range = [](int64_t from, int64_t to) {
        std::vector<int64_t> r;
        for (int64_t k = from; k <= to; ++k) r.push_back(k);
        return r;
    };
    const struct {
        const char* name;
        int index;
        bool alongRow;
        int64_t near, far, n;
        std::vector<int64_t> nearRun;
    } cases[] = {
        // Row 0's centres lie 0.5 below the top edge, where the shape is 21.5 wide.
        {"vertical", lensVertical, true, 0, 19, 41, range(10, 30)},
        // Column 0's lie 0.5 right of the left edge, where it is 10.24 high.
        {"horizontal", lensHorizontal, false, 0, 40, 20, range(5, 14)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = lensRun(photo, lensValues({{c.index, 100}}));
        EXPECT_EQ(opaqueRun(*out, c.alongRow, c.near, c.n), c.nearRun);
        EXPECT_EQ(opaqueRun(*out, c.alongRow, c.far, c.n), range(0, c.n - 1));
        // Negative strength narrows the opposite edge instead.
        auto flipped = lensRun(photo, lensValues({{c.index, -100}}));
        EXPECT_EQ(opaqueRun(*flipped, c.alongRow, c.far, c.n), c.nearRun);
    }
}

TEST(LensCorrection, RemoveDistortionPullsCornersInAndLeavesTheCentre) {
    const Bitmap32 photo = lensPhoto(21, 21);
    auto barrel = lensRun(photo, lensValues({{lensDistortion, 100}}));
    auto pincushion = lensRun(photo, lensValues({{lensDistortion, -100}}));
    EXPECT_EQ((*barrel)(10, 10), photo(10, 10));
    // Positive samples nearer the centre, so nothing falls outside; negative
    // reaches past the corners, which become transparent.
    for (int64_t i = 0; i < photo.count(); ++i) EXPECT_EQ(barrel->px[i] >> 24, 0xFFu) << i;
    EXPECT_EQ((*pincushion)(0, 0), 0u);
    EXPECT_EQ((*pincushion)(10, 10), photo(10, 10));
}

TEST(LensCorrection, MixesPremultipliedBesideTransparency) {
    // Columns 0-2 opaque red, 3-7 clear white: half scale mixes columns 2 and 3
    // into result column 3, which stays pure red at half alpha.
    Bitmap32 picture(8, 8);
    for (int64_t y = 0; y < 8; ++y)
        for (int64_t x = 0; x < 8; ++x) picture(x, y) = x <= 2 ? 0xFFFF0000 : 0x00FFFFFF;
    auto out = lensRun(picture, lensValues({{lensScale, 50}}));
    for (int64_t j = 2; j <= 5; ++j) {
        EXPECT_EQ((*out)(2, j), 0xFFFF0000) << j;
        EXPECT_EQ((*out)(3, j), 0x80FF0000) << j;
        EXPECT_EQ((*out)(4, j), 0x00000000) << j;
    }
}

TEST(LensCorrection, ConvexQuadrilaterals) {
    using Q = std::array<std::pair<double, double>, 4>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A corner turned by a degrees off straight: (0,0), (10,0), (20, 10 tan a), back down.
    auto bent = [](double degrees) {
        const double t = std::tan(degrees * std::numbers::pi / 180);
        return Q{{{0, 0}, {10, 0}, {20, 10 * t}, {0, 10}}};
    };
    const struct {
        const char* name;
        Q quad;
        bool convex;
    } cases[] = {
        {"square", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, true},
        {"square the other way round", {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}, true},
        {"trapezoid", {{{-5, -10}, {5, -10}, {30, 10}, {-30, 10}}}, true},
        {"bow tie", {{{0, 0}, {1, 1}, {1, 0}, {0, 1}}}, false},
        {"dart", {{{0, 0}, {4, 0}, {1, 1}, {0, 4}}}, false},
        {"repeated corner", {{{0, 0}, {1, 0}, {1, 0}, {0, 1}}}, false},
        {"all one point", {{{2, 2}, {2, 2}, {2, 2}, {2, 2}}}, false},
        {"corner 2 degrees off straight", bent(2), false},
        {"corner 4 degrees off straight", bent(4), true},
        {"not a number", {{{0, 0}, {1, 0}, {1, nan}, {0, 1}}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Filters::convex(c.quad), c.convex) << c.name;
}

TEST(LensCorrection, CancellationThrowsAndReportsStayInRange) {
    const Bitmap32 photo = lensPhoto(30, 200);
    const std::vector<std::vector<double>> settings = {
        lensValues({{lensScale, 50}}), lensValues({{lensVertical, 40}}), lensValues({{lensRed, 30}}),
        lensValues({{lensAmount, -60}}), lensValues({{lensDistortion, 20}, {lensAngle, 10}}),
    };
    for (const auto& values : settings) {
        auto token = std::make_shared<CancelToken>();
        token->cancel();
        FilterContext before = TestSupport::quietContext(token);
        EXPECT_THROW(TestSupport::runKernel("lenscorrection", photo, values, before), CancelledError);
        // Cancelled from the first progress report: the pass stops and throws.
        auto later = std::make_shared<CancelToken>();
        FilterContext during(later, 0xFF000000u, 0xFFFFFFFFu, 1, [&](double) { later->cancel(); });
        EXPECT_THROW(TestSupport::runKernel("lenscorrection", photo, values, during), CancelledError);
        // A whole run reports within its range, from any worker.
        std::mutex lock;
        std::vector<double> all;
        FilterContext whole(std::make_shared<CancelToken>(), 0, 0, 1, [&](double p) {
            std::lock_guard<std::mutex> hold(lock);
            all.push_back(p);
        });
        TestSupport::runKernel("lenscorrection", photo, values, whole);
        ASSERT_FALSE(all.empty());
        for (double p : all) {
            EXPECT_GT(p, 0.05);
            EXPECT_LE(p, 1.0);
        }
    }
    // Through the table a cancelled token throws even at neutral settings.
    auto token = std::make_shared<CancelToken>();
    token->cancel();
    FilterContext context = TestSupport::quietContext(token);
    EXPECT_THROW(Filters::get("lenscorrection")->run(photo, lensValues({}), context), CancelledError);
}
