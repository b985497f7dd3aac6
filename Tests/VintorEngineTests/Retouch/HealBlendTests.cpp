// The healing engine's push-pull interpolation, multigrid Poisson solver and
// seamless blend.

#include "VintorEngine/Retouch/HealEngine.hpp"
#include "VintorEngine/Retouch/HealPoisson.hpp"

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <cmath>
#include <cstring>
#include <random>

namespace vintor {

namespace {

bool healTestSameLanes(Heal::F4 a, Heal::F4 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A w x h problem whose border cells are fixed at the ramp and whose inner cells
// are solved for; b carries the fixed neighbours, as the equation asks.
struct HealRampProblem {
    HealRampProblem(int64_t w, int64_t h) : w(w), h(h), u(size_t(w * h), 0), b(size_t(w * h)), x(size_t(w * h)) {
        for (int64_t y = 0; y < h; ++y)
            for (int64_t c = 0; c < w; ++c) {
                const bool border = c == 0 || y == 0 || c == w - 1 || y == h - 1;
                u[size_t(y * w + c)] = border ? 0 : 1;
                x[size_t(y * w + c)] = border ? ramp(c, y) : Heal::F4{7.0f, -3.0f, 100.0f, 0.5f};
            }
        for (int64_t y = 1; y < h - 1; ++y)
            for (int64_t c = 1; c < w - 1; ++c) {
                Heal::F4 s = lanes::zero;
                const int64_t nx[4] = {c - 1, c + 1, c, c}, ny[4] = {y, y, y - 1, y + 1};
                for (int k = 0; k < 4; ++k)
                    if (!u[size_t(ny[k] * w + nx[k])]) s += ramp(nx[k], ny[k]);
                b[size_t(y * w + c)] = s;
            }
    }
    static Heal::F4 ramp(int64_t c, int64_t y) {
        return Heal::F4{1.5f * float(c) + 2.0f * float(y), 200.0f - float(c), 0.5f * float(y), 255.0f};
    }
    float maxError() const {
        float worst = 0.0f;
        for (int64_t y = 0; y < h; ++y)
            for (int64_t c = 0; c < w; ++c) {
                const Heal::F4 e = x[size_t(y * w + c)] - ramp(c, y);
                for (int k = 0; k < 4; ++k) worst = std::max(worst, std::fabs(e[k]));
            }
        return worst;
    }
    int64_t w, h;
    std::vector<uint8_t> u;
    std::vector<Heal::F4> b, x;
};

} // namespace

// Push-pull

TEST(HealPushPull, OneKnownPixelFillsThePlaneAndNoneLeavesZero) {
    struct Case {
        int64_t w, h, known;
    };
    for (const Case c : {Case{37, 29, 0}, Case{37, 29, 37 * 29 - 1}, Case{64, 1, 40}, Case{1, 50, 17},
                         Case{100, 90, 45 * 100 + 51}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " known " << c.known);
        const int64_t n = c.w * c.h;
        std::vector<Heal::F4> values(size_t(n), Heal::F4{1.0f, 2.0f, 3.0f, 4.0f});
        std::vector<float> weights(size_t(n), 0.0f);
        const Heal::F4 known{12.0f, 200.0f, 7.0f, 255.0f};
        values[size_t(c.known)] = known;
        weights[size_t(c.known)] = 1.0f;
        Heal::pushPull(c.w, c.h, values.data(), weights.data(), CancelToken());
        for (int64_t i = 0; i < n; ++i) ASSERT_TRUE(healTestSameLanes(values[size_t(i)], known)) << i;

        std::fill(values.begin(), values.end(), Heal::F4{9.0f, 9.0f, 9.0f, 9.0f});
        std::fill(weights.begin(), weights.end(), 0.0f);
        Heal::pushPull(c.w, c.h, values.data(), weights.data(), CancelToken());
        for (int64_t i = 0; i < n; ++i) ASSERT_TRUE(healTestSameLanes(values[size_t(i)], lanes::zero)) << i;
    }
}

TEST(HealPushPull, PartialWeightsMixWithTheCoarseValueAndFullOnesStay) {
    // 2 x 1: one coarse cell holding the weighted mean of both.
    std::vector<Heal::F4> values{Heal::F4{10.0f, 20.0f, 30.0f, 255.0f}, Heal::F4{50.0f, 0.0f, 90.0f, 128.0f}};
    const std::vector<float> weights{1.0f, 0.25f};
    const Heal::F4 a = values[0], b = values[1];
    Heal::pushPull(2, 1, values.data(), weights.data(), CancelToken());
    const Heal::F4 coarse = (1.0f * a + 0.25f * b) / 1.25f;
    const Heal::F4 c = 0.5625f * coarse + 0.1875f * coarse + 0.1875f * coarse + 0.0625f * coarse;
    EXPECT_TRUE(healTestSameLanes(values[0], a));
    EXPECT_TRUE(healTestSameLanes(values[1], 0.75f * c + 0.25f * b));
}

TEST(HealPushPull, PullWeighsTheNearerCoarseCells) {
    // 4 x 1, known at 0 and 3: the two coarse cells hold those values; a pixel takes
    // 9/16 and 3/16 of its own coarse cell and 3/16 and 1/16 of the nearer other one
    // (one coarse row, so the row neighbour is the same row).
    std::vector<Heal::F4> values(4, lanes::zero);
    const std::vector<float> weights{1.0f, 0.0f, 0.0f, 1.0f};
    const Heal::F4 p{16.0f, 32.0f, 48.0f, 64.0f}, q{160.0f, 0.0f, 80.0f, 240.0f};
    values[0] = p;
    values[3] = q;
    Heal::pushPull(4, 1, values.data(), weights.data(), CancelToken());
    // Pixel 1: X0 = 0, X1 = 1; the row has one coarse row, so Y1 = Y0.
    EXPECT_TRUE(healTestSameLanes(values[1], 0.5625f * p + 0.1875f * q + 0.1875f * p + 0.0625f * q));
    // Pixel 2: X0 = 1, X1 = 0.
    EXPECT_TRUE(healTestSameLanes(values[2], 0.5625f * q + 0.1875f * p + 0.1875f * q + 0.0625f * p));
}

TEST(HealPushPull, OnePixelReturnsEvenCancelledAndLargerPlanesThrow) {
    CancelToken stopped;
    stopped.cancel();
    Heal::F4 one{1.0f, 2.0f, 3.0f, 4.0f};
    const float weight = 0.0f;
    EXPECT_NO_THROW(Heal::pushPull(1, 1, &one, &weight, stopped));
    EXPECT_TRUE(healTestSameLanes(one, Heal::F4{1.0f, 2.0f, 3.0f, 4.0f}));
    std::vector<Heal::F4> values(6, lanes::zero);
    std::vector<float> weights(6, 0.0f);
    EXPECT_THROW(Heal::pushPull(3, 2, values.data(), weights.data(), stopped), CancelledError);
}

// Poisson solver

TEST(HealPoisson, NoCyclesLeaveXAndCyclesReachTheHarmonicRamp) {
    HealRampProblem problem(97, 83);
    const std::vector<Heal::F4> start = problem.x;
    Heal::Poisson::solve(problem.w, problem.h, problem.u.data(), problem.b.data(), problem.x.data(), 0, CancelToken());
    for (size_t i = 0; i < start.size(); ++i) ASSERT_TRUE(healTestSameLanes(problem.x[i], start[i]));

    // Several levels, so the cycle's way down and up is exercised.
    EXPECT_GE(Heal::Poisson::hierarchy(problem.w, problem.h, problem.u.data(), problem.b.data(), problem.x.data())
                  .size(),
              3u);
    const float before = problem.maxError();
    Heal::Poisson::solve(problem.w, problem.h, problem.u.data(), problem.b.data(), problem.x.data(), 1, CancelToken());
    const float afterOne = problem.maxError();
    EXPECT_LT(afterOne, before * 0.5f);
    Heal::Poisson::solve(problem.w, problem.h, problem.u.data(), problem.b.data(), problem.x.data(), 12,
                         CancelToken());
    EXPECT_LT(problem.maxError(), 0.01f);
    // Fixed cells are never written.
    for (int64_t i = 0; i < problem.w * problem.h; ++i) {
        if (!problem.u[size_t(i)]) {
            ASSERT_TRUE(healTestSameLanes(problem.x[size_t(i)], start[size_t(i)]));
        }
    }
}

TEST(HealPoisson, EdgesWithoutFluxKeepAConstantAndOnlyCountInGridNeighbours) {
    // Every cell solved for but one fixed in the middle: the solution is that cell's
    // value everywhere, reached only if the edges count 3 and the corners 2 neighbours.
    const int64_t w = 60, h = 50;
    std::vector<uint8_t> u(size_t(w * h), 1);
    const int64_t fixed = 25 * w + 30;
    u[size_t(fixed)] = 0;
    const Heal::F4 value{40.0f, 80.0f, 120.0f, 255.0f};
    std::vector<Heal::F4> x(size_t(w * h), lanes::zero), b(size_t(w * h), lanes::zero);
    x[size_t(fixed)] = value;
    for (int64_t q : {fixed - 1, fixed + 1, fixed - w, fixed + w}) b[size_t(q)] = value;
    Heal::Poisson::solve(w, h, u.data(), b.data(), x.data(), 30, CancelToken());
    for (int64_t i = 0; i < w * h; ++i)
        for (int k = 0; k < 4; ++k) ASSERT_NEAR(x[size_t(i)][k], value[k], 0.05f) << i;
}

TEST(HealPoisson, CoarseLevelsKeepOnlyFullyInteriorCellsAndStopInTime) {
    // 51 x 30, interior everywhere but column 3: coarse column 1 covers it and is
    // not interior; the odd width leaves a last coarse column of one fine column.
    const int64_t w = 51, h = 30;
    std::vector<uint8_t> u(size_t(w * h), 1);
    for (int64_t y = 0; y < h; ++y) u[size_t(y * w + 3)] = 0;
    std::vector<Heal::F4> x(size_t(w * h), lanes::zero), b(size_t(w * h), lanes::zero);
    auto levels = Heal::Poisson::hierarchy(w, h, u.data(), b.data(), x.data());
    ASSERT_EQ(levels.size(), 2u); // 26 x 15 is below 24 high
    const auto& coarse = levels[1];
    EXPECT_EQ(coarse.w, 26);
    EXPECT_EQ(coarse.h, 15);
    for (int64_t Y = 0; Y < coarse.h; ++Y)
        for (int64_t X = 0; X < coarse.w; ++X) ASSERT_EQ(coarse.u[Y * coarse.w + X] != 0, X != 1) << X << "," << Y;

    // No interior cell at all: no coarser level.
    std::fill(u.begin(), u.end(), 0);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t c = (y & 1); c < w; c += 2) u[size_t(y * w + c)] = 1;
    EXPECT_EQ(Heal::Poisson::hierarchy(w, h, u.data(), b.data(), x.data()).size(), 1u);

    // A grid is coarsened only while both sides are at least 24.
    struct Size {
        int64_t w, h;
        size_t levels;
    };
    for (const Size s : {Size{24, 24, 2}, Size{23, 100, 1}, Size{100, 23, 1}, Size{200, 48, 3}, Size{47, 47, 3}}) {
        std::vector<uint8_t> all(size_t(s.w * s.h), 1);
        std::vector<Heal::F4> sx(all.size(), lanes::zero), sb(all.size(), lanes::zero);
        EXPECT_EQ(Heal::Poisson::hierarchy(s.w, s.h, all.data(), sb.data(), sx.data()).size(), s.levels)
            << s.w << "x" << s.h;
    }
}

TEST(HealPoisson, RestrictionSumsTheResidualsAndProlongationInterpolates) {
    const int64_t w = 5, h = 3;
    std::vector<uint8_t> u(size_t(w * h), 1);
    std::vector<Heal::F4> x(size_t(w * h), lanes::zero), b(size_t(w * h), lanes::zero);
    Heal::Poisson::Grid fine(w, h, u.data(), x.data(), b.data());
    std::vector<uint8_t> interior{1, 0, 1, 1, 1, 1};
    Heal::Poisson::Grid coarse(3, 2, interior);
    for (int64_t i = 0; i < w * h; ++i) fine.rB[size_t(i)] = Heal::F4{float(i), 1.0f, 0.0f, -float(i)};
    coarse.ownedX[1] = Heal::F4{5.0f, 5.0f, 5.0f, 5.0f};
    Heal::Poisson::restrict(fine, coarse, CancelToken());
    auto lane0 = [&](int64_t i) { return coarse.b[i][0]; };
    EXPECT_EQ(lane0(0), 0.0f + 1.0f + 5.0f + 6.0f);
    EXPECT_EQ(coarse.b[0][1], 4.0f);
    EXPECT_EQ(lane0(1), 0.0f); // not interior
    EXPECT_EQ(lane0(2), 4.0f + 9.0f); // the last column covers one fine column
    EXPECT_EQ(coarse.b[2][1], 2.0f);
    EXPECT_EQ(lane0(5), 14.0f); // one fine cell
    for (int64_t i = 0; i < 6; ++i) EXPECT_TRUE(healTestSameLanes(coarse.x[i], lanes::zero));

    // Prolongation: fine (1, 1) takes 9/16 of coarse (0, 0), 3/16 of (1, 0) and of
    // (0, 1), 1/16 of (1, 1); fine (3, 2) takes coarse (1, 1), then (2, 1) and (1, 0);
    // fine cells that are not interior stay.
    for (int64_t i = 0; i < 6; ++i) coarse.ownedX[size_t(i)] = Heal::F4{float(1 << i), 0.0f, 0.0f, 0.0f};
    u[size_t(2 * w + 2)] = 0;
    Heal::Poisson::prolong(coarse, fine, CancelToken());
    EXPECT_EQ(x[size_t(1 * w + 1)][0], 0.5625f * 1.0f + 0.1875f * 2.0f + 0.1875f * 8.0f + 0.0625f * 16.0f);
    EXPECT_EQ(x[size_t(2 * w + 2)][0], 0.0f);
    EXPECT_EQ(x[size_t(2 * w + 3)][0], 0.5625f * 16.0f + 0.1875f * 32.0f + 0.1875f * 2.0f + 0.0625f * 4.0f);
    EXPECT_EQ(x[0][0], 0.5625f * 1.0f + 0.1875f * 1.0f + 0.1875f * 1.0f + 0.0625f * 1.0f);
}

TEST(HealPoisson, TheSameBitsOnOneThreadAndOnEight) {
    auto run = [](int threads) {
        HealRampProblem problem(301, 157);
        tbb::task_arena arena(threads);
        arena.execute([&] {
            Heal::Poisson::solve(problem.w, problem.h, problem.u.data(), problem.b.data(), problem.x.data(), 2,
                                 CancelToken());
        });
        return problem.x;
    };
    const auto one = run(1), eight = run(8);
    ASSERT_EQ(one.size(), eight.size());
    EXPECT_EQ(std::memcmp(one.data(), eight.data(), one.size() * sizeof(Heal::F4)), 0);
}

TEST(HealPoisson, CancellationStopsTheSolveBeforeItWrites) {
    HealRampProblem problem(64, 64);
    const auto start = problem.x;
    CancelToken stopped;
    stopped.cancel();
    EXPECT_THROW(Heal::Poisson::solve(problem.w, problem.h, problem.u.data(), problem.b.data(), problem.x.data(), 1,
                                      stopped),
                 CancelledError);
    EXPECT_EQ(std::memcmp(start.data(), problem.x.data(), start.size() * sizeof(Heal::F4)), 0);
}

} // namespace vintor
