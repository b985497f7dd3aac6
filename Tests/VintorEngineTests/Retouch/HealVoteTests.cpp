// The vote: target weights from the level's errors and the weighted mean of the
// proposals every hole pixel receives.

#include "HealLevelFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tbb/task_arena.h>

namespace vintor {

namespace {

using Heal::F4;
using Heal::Level;

int64_t voteTestClipped(const Level& L, int r, int64_t p) {
    const int64_t x = p % L.w, y = p / L.w;
    return (std::min<int64_t>(x, r) + std::min<int64_t>(L.w - 1 - x, r) + 1) *
           (std::min<int64_t>(y, r) + std::min<int64_t>(L.h - 1 - y, r) + 1);
}

// Gives target q (at offset q - p of hole pixel p) a source centre s whose pixel at p's
// place holds colour c; every other pixel of s's patch keeps the background.
void voteTestPropose(Level& L, int64_t p, int64_t q, int64_t s, float c) {
    L.nnf[size_t(q)] = int32_t(s);
    L.img[size_t(s + (p - q))] = F4{c, c, c, c};
}

} // namespace

TEST(HealVote, UnmeasuredWeightsAreOneAndOnlyTheDepthFactorWeighsTheProposals) {
    constexpr int64_t w = 24, h = 20;
    auto level = healfixture::makeLevel(w, h, 1, healfixture::holeRect(w, h, 10, 8, 14, 12));
    Level& L = *level;
    for (auto& c : L.img) c = F4{10, 10, 10, 10};
    // Hole pixel P = (10, 8) at depth 1 is covered by the patches of targets at depth 0
    // (outside the hole) and of targets inside it; the others propose nothing.
    const int64_t P = 8 * w + 10;
    ASSERT_EQ(L.inner[size_t(P)], 1.0f);
    struct Proposal {
        int64_t q, s;
        float colour;
    } proposals[] = {
        {P - w - 1, 3 * w + 3, 40},  // depth 0
        {P - 1, 3 * w + 7, 80},      // depth 0
        {P, 16 * w + 3, 120},        // depth 1
        {P + w + 1, 16 * w + 20, 200}, // depth 2 (its nearest outside pixel is 2 away)
    };
    double sum = 0, weights = 0;
    for (const auto& pr : proposals) {
        voteTestPropose(L, P, pr.q, pr.s, pr.colour);
        const double v = std::pow(1.3, double(L.inner[size_t(P)]) - double(L.inner[size_t(pr.q)]));
        sum += v * pr.colour;
        weights += v;
    }
    ASSERT_EQ(L.inner[size_t(P + w + 1)], 2.0f);
    std::fill(L.wt.begin(), L.wt.end(), 0.5f);
    Heal::vote(L, 1, CancelToken(), false);
    for (int32_t q : L.targets) EXPECT_EQ(L.wt[size_t(q)], 1.0f) << q;
    for (int lane = 0; lane < 4; ++lane) EXPECT_NEAR(L.img[size_t(P)][lane], sum / weights, 1e-4);
}

TEST(HealVote, ADepthTwoProposalCountsOneOverOnePointSixNineOfADepthZeroOne) {
    constexpr int64_t w = 24, h = 20;
    auto level = healfixture::makeLevel(w, h, 1, healfixture::holeRect(w, h, 10, 8, 15, 13));
    Level& L = *level;
    // P at depth 1, one patch centre outside the hole (depth 0) and one at depth 2.
    const int64_t P = 8 * w + 10, outside = P - w - 1, deep = P + w + 1;
    ASSERT_EQ(L.inner[size_t(P)], 1.0f);
    ASSERT_EQ(L.inner[size_t(outside)], 0.0f);
    ASSERT_EQ(L.inner[size_t(deep)], 2.0f);
    voteTestPropose(L, P, outside, 3 * w + 3, 0);
    voteTestPropose(L, P, deep, 16 * w + 3, 100);
    Heal::vote(L, 1, CancelToken(), false);
    const float got = L.img[size_t(P)][0];
    // got = 100 v2 / (v1 + v2): the ratio v1 / v2 is (100 - got) / got.
    EXPECT_NEAR((100.0 - got) / got, 1.69, 1e-4);
}

TEST(HealVote, MeasuredWeightsFollowTheUpperQuartileOfTheMeanErrors) {
    constexpr int64_t w = 40, h = 36;
    struct Case {
        const char* name;
        int64_t holeX0, holeY0, holeX1, holeY1;
        // mean error per compared pixel of the i-th target of count
        float (*mean)(int64_t i, int64_t count);
        float sigma2;
    } cases[] = {
        {"quartile below 1", 10, 10, 30, 26, [](int64_t, int64_t) { return 0.25f; }, 1.0f},
        {"ranks", 10, 10, 30, 26, [](int64_t i, int64_t) { return float(i); }, 0.0f},
        {"one target", 0, 0, 0, 0, [](int64_t, int64_t) { return 10.0f; }, 10.0f},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> hole = healfixture::holeRect(w, h, c.holeX0, c.holeY0, c.holeX1, c.holeY1);
        auto level = healfixture::makeLevel(w, h, 2, hole);
        Level& L = *level;
        if (c.holeX1 == 0) {
            // A single target, hand-made.
            L.targets = {int32_t(5 * w + 7)};
        }
        const int64_t count = int64_t(L.targets.size());
        for (int64_t i = 0; i < count; ++i) {
            const int64_t p = L.targets[size_t(i)];
            L.err[size_t(p)] = c.mean(i, count) * float(voteTestClipped(L, 2, p));
        }
        // Ranks 0 .. count - 1: the quartile is the rank at 0.75 count.
        const float sigma2 = c.sigma2 > 0 ? c.sigma2 : std::floor(0.75f * float(count));
        const float k = 1.0f / (sigma2 + sigma2);
        Heal::vote(L, 2, CancelToken(), true);
        for (int64_t i = 0; i < count; ++i) {
            const int64_t p = L.targets[size_t(i)];
            const float expected = std::max(std::exp(-c.mean(i, count) * k), 1e-12f);
            EXPECT_FLOAT_EQ(L.wt[size_t(p)], expected) << c.name << " " << i;
        }
    }
}

TEST(HealVote, ManyTargetsAreSampledEveryFewEntries) {
    // 10 000 targets: every second one is sampled. The sampled (even) entries hold their
    // rank, the others a huge error that would set the quartile if they were sampled.
    constexpr int64_t w = 130, h = 100;
    auto level = healfixture::makeLevel(w, h, 1, healfixture::holeRect(w, h, 10, 0, 110, 100));
    Level& L = *level;
    const int64_t count = int64_t(L.targets.size());
    ASSERT_EQ(count, 102 * 100);
    auto mean = [](int64_t i) { return i % 2 == 0 ? float(i) : 1e6f; };
    for (int64_t i = 0; i < count; ++i) {
        const int64_t p = L.targets[size_t(i)];
        L.err[size_t(p)] = mean(i) * float(voteTestClipped(L, 1, p));
    }
    Heal::vote(L, 1, CancelToken(), true);
    // Step 2, 5 100 samples 0, 2, ..., 10 198: position 3 825 holds 7 650.
    const float k = 1.0f / (7650.0f + 7650.0f);
    for (int64_t i : {int64_t(0), int64_t(1), int64_t(500), int64_t(7650), int64_t(10199)})
        EXPECT_FLOAT_EQ(L.wt[size_t(L.targets[size_t(i)])], std::max(std::exp(-mean(i) * k), 1e-12f)) << i;
    EXPECT_EQ(L.wt[size_t(L.targets[1])], 1e-12f);
}

TEST(HealVote, PoorPatchesKeepATinyWeightAndUncoveredPixelsKeepTheirColour) {
    constexpr int64_t w = 24, h = 20;
    auto level = healfixture::makeLevel(w, h, 1, healfixture::holeRect(w, h, 8, 6, 16, 14));
    Level& L = *level;
    for (auto& c : L.img) c = F4{10, 10, 10, 10};
    const int64_t P = 6 * w + 8, lone = 10 * w + 12;
    L.img[size_t(lone)] = F4{1, 2, 3, 4};
    // Good matches everywhere keep the scale at the floor; P is covered only by two
    // patches with an enormous error, whose weight exp(-huge) is raised to 1e-12.
    for (int32_t q : L.targets) L.err[size_t(q)] = 0.0f;
    for (int64_t q : {P - w - 1, P - w}) L.err[size_t(q)] = 1e9f * float(voteTestClipped(L, 1, q));
    voteTestPropose(L, P, P - w - 1, 2 * w + 2, 20);
    voteTestPropose(L, P, P - w, 16 * w + 18, 60);
    const Heal::Colours before = L.img;
    Heal::vote(L, 1, CancelToken(), true);
    EXPECT_EQ(L.wt[size_t(P - w - 1)], 1e-12f);
    EXPECT_EQ(L.wt[size_t(P - w)], 1e-12f);
    for (int lane = 0; lane < 4; ++lane) EXPECT_NEAR(L.img[size_t(P)][lane], 40.0f, 1e-3);
    // No target around this one has a source: it keeps its colour, and nothing
    // outside the hole is written.
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(L.img[size_t(lone)][lane], float(lane + 1));
    for (int64_t p = 0; p < L.n; ++p) {
        if (L.hole[size_t(p)]) continue;
        for (int lane = 0; lane < 4; ++lane) ASSERT_EQ(L.img[size_t(p)][lane], before[size_t(p)][lane]) << p;
    }
}

TEST(HealVote, ALevelWithoutTargetsIsUnchangedAndResultsDoNotDependOnThreads) {
    auto empty = healfixture::makeLevel(20, 20, 2, std::vector<uint8_t>(400, 0));
    healfixture::paintTexture(*empty, 1);
    std::fill(empty->wt.begin(), empty->wt.end(), 3.0f);
    const Heal::Colours colours = empty->img;
    Heal::vote(*empty, 2, CancelToken(), true);
    EXPECT_TRUE(std::all_of(empty->wt.begin(), empty->wt.end(), [](float v) { return v == 3.0f; }));
    for (int64_t p = 0; p < empty->n; ++p) EXPECT_EQ(empty->img[size_t(p)][0], colours[size_t(p)][0]);

    auto start = healfixture::makeLevel(90, 80, 3, healfixture::holeRect(90, 80, 20, 15, 70, 65));
    healfixture::paintTexture(*start, 6);
    healfixture::seedField(*start, 7);
    Heal::measure(*start, 3, CancelToken());
    std::vector<Heal::Colours> results;
    for (int threads : {1, 8}) {
        Level level = *start;
        tbb::task_arena arena(threads);
        arena.execute([&] { Heal::vote(level, 3, CancelToken(), true); });
        results.push_back(level.img);
    }
    ASSERT_EQ(results[0].size(), results[1].size());
    for (size_t p = 0; p < results[0].size(); ++p)
        for (int lane = 0; lane < 4; ++lane) ASSERT_EQ(results[0][p][lane], results[1][p][lane]) << p;
    // The hole did take new colours.
    EXPECT_NE(results[0][size_t(40 * 90 + 45)][0], start->img[size_t(40 * 90 + 45)][0]);

    // A cancelled vote throws before it writes anything.
    Level stoppedLevel = *start;
    CancelToken stopped;
    stopped.cancel();
    EXPECT_THROW(Heal::vote(stoppedLevel, 3, stopped, true), CancelledError);
    EXPECT_TRUE(std::all_of(stoppedLevel.wt.begin(), stoppedLevel.wt.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(stoppedLevel.img[size_t(40 * 90 + 45)][0], start->img[size_t(40 * 90 + 45)][0]);
}

TEST(HealVote, DepthFactorsMadeOnceGiveTheSameBitsAsWorkingThemOutInEachVote) {
    struct Case {
        int64_t w, h;
        int r;
        RectI hole;
    };
    // A hole inside, one at the level's edge, and one at a corner, with each radius.
    const Case cases[] = {{60, 50, 3, RectI(20, 15, 18, 14)}, {40, 44, 2, RectI(0, 10, 9, 20)},
                          {36, 30, 1, RectI(27, 0, 9, 8)}};
    for (const Case& c : cases) {
        auto start = healfixture::makeLevel(c.w, c.h, c.r,
                                            healfixture::holeRect(c.w, c.h, c.hole.x, c.hole.y, c.hole.right(),
                                                                  c.hole.bottom()));
        healfixture::paintTexture(*start, 11);
        healfixture::seedField(*start, 12);
        Heal::measure(*start, c.r, CancelToken());
        for (bool measured : {false, true}) {
            Level worked = *start, made = *start, other = *start;
            Heal::depthFactors(made, c.r, CancelToken());
            ASSERT_FALSE(made.depth.empty());
            // Factors made for another radius are not used.
            Heal::depthFactors(other, c.r + 1, CancelToken());
            for (Level* level : {&worked, &made, &other}) {
                Heal::vote(*level, c.r, CancelToken(), measured);
                // A second vote reads the factors again.
                Heal::vote(*level, c.r, CancelToken(), measured);
            }
            for (int64_t p = 0; p < start->n; ++p)
                for (int lane = 0; lane < 4; ++lane) {
                    ASSERT_EQ(made.img[size_t(p)][lane], worked.img[size_t(p)][lane]) << c.w << " at " << p;
                    ASSERT_EQ(other.img[size_t(p)][lane], worked.img[size_t(p)][lane]) << c.w << " at " << p;
                }
            EXPECT_NE(worked.img[size_t((c.hole.y + 2) * c.w + c.hole.x + 2)][0],
                      start->img[size_t((c.hole.y + 2) * c.w + c.hole.x + 2)][0]);
        }
    }
}

TEST(HealVote, DepthFactorsMadeOnceAreTheSameBitsForARoundHoleOfManyDepths) {
    // A disc's depths are square roots of many sums of squares: the differences
    // between neighbours take hundreds of values, more than the factors kept at once.
    const int64_t w = 72, h = 70;
    std::vector<uint8_t> hole(size_t(w * h), 0);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const int64_t dx = x - 35, dy = y - 34;
            hole[size_t(y * w + x)] = dx * dx + 2 * dy * dy <= 23 * 23 ? 1 : 0;
        }
    auto start = healfixture::makeLevel(w, h, 3, hole);
    std::vector<float> depths;
    for (int64_t p = 0; p < start->n; ++p)
        if (start->hole[size_t(p)]) depths.push_back(start->inner[size_t(p)]);
    std::sort(depths.begin(), depths.end());
    ASSERT_GT(std::unique(depths.begin(), depths.end()) - depths.begin(), 40);
    healfixture::paintTexture(*start, 21);
    healfixture::seedField(*start, 22);
    Heal::measure(*start, 3, CancelToken());
    Level worked = *start, made = *start;
    Heal::depthFactors(made, 3, CancelToken());
    ASSERT_FALSE(made.depth.empty());
    Heal::vote(worked, 3, CancelToken(), true);
    Heal::vote(made, 3, CancelToken(), true);
    for (int64_t p = 0; p < start->n; ++p)
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_EQ(made.img[size_t(p)][lane], worked.img[size_t(p)][lane]) << p;
}

TEST(HealVote, ALevelsBytesGiveTheSameBitsAsItsColours) {
    // Whole colours outside the hole, as a picture's opaque and clear pixels give,
    // fractions inside it; a hole that reaches the level's edge, each radius, with
    // the depth factors made and without, weights measured and not.
    for (int r : {1, 2, 3})
        for (bool madeFactors : {false, true})
            for (bool measured : {false, true}) {
                auto start = healfixture::makeLevel(70, 64, r, healfixture::holeRect(70, 64, 0, 20, 40, 50));
                Level& L = *start;
                healfixture::paintTexture(L, 60u + uint32_t(r));
                healfixture::wholeOutsideWithBytes(L);
                healfixture::seedField(L, 61);
                if (madeFactors) Heal::depthFactors(L, r, CancelToken());
                Heal::measure(L, r, CancelToken());
                const Level before = L;
                Level colours = L;
                colours.bytes.clear();
                Heal::vote(L, r, CancelToken(), measured);
                Heal::vote(colours, r, CancelToken(), measured);
                int64_t changed = 0;
                for (int64_t p = 0; p < L.n; ++p) {
                    for (int lane = 0; lane < 4; ++lane)
                        ASSERT_EQ(L.img[size_t(p)][lane], colours.img[size_t(p)][lane]) << r << " at " << p;
                    changed += L.hole[size_t(p)] && L.img[size_t(p)][0] != before.img[size_t(p)][0] ? 1 : 0;
                }
                // The vote wrote the hole, so the proposals were read.
                EXPECT_GT(changed, 100) << r;
            }
}

TEST(HealVote, TheWideVoteOfTwoPixelsGivesTheSameBitsAsThePlainOne) {
    // Pixels clear of the edges go two at a time once the depth factors are made;
    // some covering patches have no source, so one side of a pair adds nothing.
    for (int r : {1, 2, 3})
        for (bool fromBytes : {true, false}) {
            auto start = healfixture::makeLevel(70, 64, r, healfixture::holeRect(70, 64, 9, 12, 50, 40));
            Level& L = *start;
            healfixture::paintTexture(L, 80u + uint32_t(r));
            healfixture::wholeOutsideWithBytes(L);
            if (!fromBytes) L.bytes.clear();
            healfixture::seedField(L, 81);
            Heal::depthFactors(L, r, CancelToken());
            Heal::measure(L, r, CancelToken());
            for (size_t i = 0; i < L.targets.size(); i += 7) L.nnf[size_t(L.targets[i])] = -1;
            Level plain = L;
            const Level before = L;
            Heal::vote(L, r, CancelToken(), true);
            Heal::setVoteWideForTesting(false);
            Heal::vote(plain, r, CancelToken(), true);
            Heal::setVoteWideForTesting(true);
            int64_t changed = 0;
            for (int64_t p = 0; p < L.n; ++p) {
                for (int lane = 0; lane < 4; ++lane)
                    ASSERT_EQ(L.img[size_t(p)][lane], plain.img[size_t(p)][lane]) << r << " " << fromBytes << " at " << p;
                changed += L.hole[size_t(p)] && L.img[size_t(p)][1] != before.img[size_t(p)][1] ? 1 : 0;
            }
            EXPECT_GT(changed, 500) << r;
        }
}

} // namespace vintor
