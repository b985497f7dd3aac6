// The gradient finish: the hole solved again from its sources' differences with
// the surroundings as the boundary.

#include "HealLevelFixture.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vintor {

namespace {

using Heal::F4;
using Heal::Level;

// Every hole pixel takes the source shifted by (sx, sy) and starts with its colour.
void finishTestShiftedSources(Level& L, int64_t sx, int64_t sy) {
    for (int64_t p = 0; p < L.n; ++p) {
        if (!L.hole[size_t(p)]) continue;
        const int64_t s = p + sy * L.w + sx;
        ASSERT_TRUE(L.valid[size_t(s)]) << p;
        L.nnf[size_t(p)] = int32_t(s);
        L.img[size_t(p)] = L.img[size_t(s)];
    }
}

} // namespace

TEST(HealGradientFinish, AHoleAtTheLevelsEdgeUsesOnlyTheNeighboursInsideIt) {
    // A linear ramp: the differences are the same everywhere, so the ramp itself solves
    // the equation, and a source further right starts the hole 60 units too bright.
    // A left neighbour taken across the edge would be the far end of the row above.
    constexpr int64_t w = 48, h = 36;
    struct Case {
        const char* name;
        int64_t x0, y0, x1, y1, sx, sy;
    } cases[] = {
        {"left edge", 0, 12, 8, 22, 20, 0},
        {"top-left corner", 0, 0, 8, 10, 20, 6},
    };
    auto ramp = [](int64_t x, int64_t y, int lane) { return float(20 + 3 * x + 2 * y + 5 * lane); };
    for (const auto& c : cases) {
        auto level = healfixture::makeLevel(w, h, 2, healfixture::holeRect(w, h, c.x0, c.y0, c.x1, c.y1));
        Level& L = *level;
        for (int64_t p = 0; p < L.n; ++p)
            L.img[size_t(p)] = F4{ramp(p % w, p / w, 0), ramp(p % w, p / w, 1), ramp(p % w, p / w, 2), 255};
        finishTestShiftedSources(L, c.sx, c.sy);
        const Heal::Colours before = L.img;
        Heal::gradientFinish(L, CancelToken());
        double worst = 0;
        for (int64_t p = 0; p < L.n; ++p) {
            if (!L.hole[size_t(p)]) {
                for (int lane = 0; lane < 4; ++lane) ASSERT_EQ(L.img[size_t(p)][lane], before[size_t(p)][lane]);
                continue;
            }
            for (int lane = 0; lane < 3; ++lane)
                worst = std::max(worst, std::abs(double(L.img[size_t(p)][lane]) - ramp(p % w, p / w, lane)));
            EXPECT_NEAR(L.img[size_t(p)][3], 255.0f, 0.01f);
        }
        EXPECT_LT(worst, 0.05) << c.name;
    }
}

TEST(HealGradientFinish, ABrighterSourceTakesTheLevelOfTheSurroundingsAndKeepsItsTexture) {
    constexpr int64_t w = 64, h = 56;
    auto level = healfixture::makeLevel(w, h, 3, healfixture::holeRect(w, h, 36, 18, 56, 38));
    Level& L = *level;
    // A fine texture over grey 100; the rectangle the sources come from is 40 brighter.
    auto texture = [](int64_t x, int64_t y) { return float((x * 7 + y * 13) % 5) * 6.0f; };
    for (int64_t p = 0; p < L.n; ++p) {
        const int64_t x = p % w, y = p / w;
        const float bright = (x >= 2 && x < 30 && y >= 10 && y < 46) ? 40.0f : 0.0f;
        const float v = 100.0f + texture(x, y) + bright;
        L.img[size_t(p)] = F4{v, v, v, 255};
    }
    // Sources shifted by (-30, 0) keep the texture's phase: (x * 7) % 5 repeats every 5 columns.
    finishTestShiftedSources(L, -30, 0);
    double stepBefore = 0, worst = 0, meanAfter = 0;
    int64_t count = 0;
    for (int64_t p = 0; p < L.n; ++p)
        if (L.hole[size_t(p)]) stepBefore += double(L.img[size_t(p)][0]) - (100.0 + texture(p % w, p / w));
    Heal::gradientFinish(L, CancelToken());
    for (int64_t p = 0; p < L.n; ++p) {
        if (!L.hole[size_t(p)]) continue;
        const double d = double(L.img[size_t(p)][1]) - (100.0 + texture(p % w, p / w));
        worst = std::max(worst, std::abs(d));
        meanAfter += d;
        ++count;
    }
    EXPECT_NEAR(stepBefore / double(count), 40.0, 1e-9);
    EXPECT_LT(std::abs(meanAfter / double(count)), 0.05);
    // The texture (steps of 6 between neighbours) is there, not smoothed away.
    EXPECT_LT(worst, 0.05);
}

TEST(HealGradientFinish, NoHoleChangesNothingAndACancelledTokenThrows) {
    auto empty = healfixture::makeLevel(20, 20, 2, std::vector<uint8_t>(400, 0));
    healfixture::paintTexture(*empty, 3);
    const Heal::Colours colours = empty->img;
    Heal::gradientFinish(*empty, CancelToken());
    for (int64_t p = 0; p < empty->n; ++p) EXPECT_EQ(empty->img[size_t(p)][2], colours[size_t(p)][2]);

    auto level = healfixture::makeLevel(30, 30, 2, healfixture::holeRect(30, 30, 10, 10, 16, 16));
    healfixture::paintTexture(*level, 4);
    finishTestShiftedSources(*level, 10, 0);
    CancelToken stopped;
    stopped.cancel();
    EXPECT_THROW(Heal::gradientFinish(*level, stopped), CancelledError);
}

TEST(HealGradientFinish, ALevelsBytesGiveTheSameBitsAsItsColours) {
    // Whole colours outside the hole, fractions inside it; holes inside the level and
    // at its edges, with each radius of the centres.
    struct Case {
        int r;
        RectI hole;
    };
    const Case cases[] = {{1, RectI(20, 15, 14, 12)}, {2, RectI(0, 10, 12, 20)}, {3, RectI(40, 0, 16, 11)},
                          {3, RectI(18, 20, 20, 16)}};
    constexpr int64_t w = 56, h = 44;
    for (const Case& c : cases) {
        auto level = healfixture::makeLevel(w, h, c.r,
                                            healfixture::holeRect(w, h, c.hole.x, c.hole.y, c.hole.right(),
                                                                  c.hole.bottom()));
        Level& L = *level;
        healfixture::paintTexture(L, 70u + uint32_t(c.r));
        healfixture::wholeOutsideWithBytes(L);
        healfixture::seedField(L, 71);
        Level colours = L;
        colours.bytes.clear();
        const Heal::Colours before = L.img;
        Heal::gradientFinish(L, CancelToken());
        Heal::gradientFinish(colours, CancelToken());
        int64_t changed = 0;
        for (int64_t p = 0; p < L.n; ++p) {
            for (int lane = 0; lane < 4; ++lane)
                ASSERT_EQ(L.img[size_t(p)][lane], colours.img[size_t(p)][lane]) << c.r << " at " << p;
            changed += L.img[size_t(p)][0] != before[size_t(p)][0] ? 1 : 0;
        }
        // The finish moved the hole, so the sources were read.
        EXPECT_GT(changed, 50) << c.r;
    }
}

} // namespace vintor
