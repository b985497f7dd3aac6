// The healing engine's push-pull interpolation, multigrid Poisson solver and
// seamless blend.

#include "VintorEngine/Retouch/HealEngine.hpp"
#include "VintorEngine/Retouch/HealPoisson.hpp"
#include "HealSupport.hpp"

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>

namespace vintor {

namespace {

// Compares raw bytes, so a last-bit rounding difference fails, and so does 0.0 against -0.0. Tests
// that allow rounding compare the lanes with a tolerance instead.
bool blendTestSameLanes(Heal::F4 a, Heal::F4 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A w x h problem whose border cells are fixed at the ramp and whose inner cells
// are solved for; b carries the fixed neighbours, as the equation asks.
struct PoissonRampProblem {
    // Vectors are sized w * h before the loops fill them. Grids narrower or lower than 3 are all
    // border and leave nothing to solve for.
    PoissonRampProblem(int64_t w, int64_t h) : w(w), h(h), u(size_t(w * h), 0), b(size_t(w * h)), x(size_t(w * h)) {
        for (int64_t y = 0; y < h; ++y)
            for (int64_t c = 0; c < w; ++c) {
                // The outermost ring is fixed (u = 0), so each cell solved for has four neighbours
                // inside the grid and the loop that builds b needs no range checks.
                const bool border = c == 0 || y == 0 || c == w - 1 || y == h - 1;
                u[size_t(y * w + c)] = border ? 0 : 1;
                // Fixed cells already hold their answer. Inner cells start from one constant far
                // off the ramp, so a solver that does nothing leaves a large error.
                x[size_t(y * w + c)] = border ? ramp(c, y) : Heal::F4{7.0f, -3.0f, 100.0f, 0.5f};
            }
        for (int64_t y = 1; y < h - 1; ++y)
            for (int64_t c = 1; c < w - 1; ++c) {
                // Only cells next to the border collect anything here. Cell (1, 1) has the fixed
                // neighbours (0, 1) and (1, 0), whose first lanes are 2.0 and 1.5, so its b is
                // 3.5; a cell two or more steps inside keeps zero.
                Heal::F4 s = lanes::zero;
                const int64_t nx[4] = {c - 1, c + 1, c, c}, ny[4] = {y, y, y - 1, y + 1};
                for (int k = 0; k < 4; ++k)
                    if (!u[size_t(ny[k] * w + nx[k])]) s += ramp(nx[k], ny[k]);
                b[size_t(y * w + c)] = s;
            }
    }
    // Linear in both directions, so each inner value equals the mean of its four neighbours. That
    // makes the ramp the exact solution of the discrete equation, and the error can be measured
    // against it directly.
    static Heal::F4 ramp(int64_t c, int64_t y) {
        return Heal::F4{1.5f * float(c) + 2.0f * float(y), 200.0f - float(c), 0.5f * float(y), 255.0f};
    }
    // Takes the worst lane of the whole grid rather than an average, so one bad cell is enough to
    // show. Border cells add nothing as long as the solver leaves them alone.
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
    // Zero marks a fixed cell and nonzero a cell to solve for; the solver tests rely on this
    // reading throughout.
    std::vector<uint8_t> u;
    std::vector<Heal::F4> b, x;
};

// An opaque photo-like picture: two gradients and seeded noise, every channel
// within [lo, hi].
Bitmap32 blendTestPhoto(int64_t w, int64_t h, uint32_t seed, int lo = 0, int hi = 255) {
    Bitmap32 out(w, h);
    // The engine's sequence is fixed by its seed, but the distribution's mapping is left to the
    // standard library. Pixel values can differ between platforms, so tests compare pictures with
    // each other and not with literal colours.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-12, 12);
    // Clamping comes after the noise, so lo and hi hold strictly: with lo = 30 a base of 30 and
    // noise of -12 gives 30, not 18. Callers use this to keep headroom for a later offset.
    auto channel = [&](double base) { return std::clamp(int(base) + noise(random), lo, hi); };
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // The divisor is at least 1, so a picture one pixel wide gets fx = 0 instead of a
            // division by zero; otherwise the last column reaches exactly 1.
            const double fx = double(x) / double(std::max<int64_t>(w - 1, 1));
            const double fy = double(y) / double(std::max<int64_t>(h - 1, 1));
            // Red grows to the right, green grows downwards and blue peaks at the lower left, so
            // swapped axes or channels change the picture.
            out(x, y) = Px::pack(255, channel(lo + (hi - lo) * fx), channel(lo + (hi - lo) * fy),
                                 channel(lo + (hi - lo) * (1.0 - fx) * fy));
        }
    return out;
}

// A disc of value inside, centred at (cx, cy).
std::vector<uint8_t> blendTestDisc(int64_t w, int64_t h, double cx, double cy, double radius, uint8_t inside = 255) {
    std::vector<uint8_t> mask(size_t(w * h), 0);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // Distance is measured from the pixel's centre, half a pixel in from its corner. A
            // disc centred on whole coordinates therefore covers the pixels on both sides evenly.
            const double dx = double(x) + 0.5 - cx, dy = double(y) + 0.5 - cy;
            if (dx * dx + dy * dy <= radius * radius) mask[size_t(y * w + x)] = inside;
        }
    return mask;
}

// Every channel of a moved by (db, dg, dr).
Bitmap32 blendTestOffset(const Bitmap32& a, int db, int dg, int dr) {
    Bitmap32 out(a.w, a.h);
    for (int64_t i = 0; i < a.count(); ++i) {
        const uint32_t p = a.px[i];
        // No clamping happens here, so the caller must pick a picture whose channels stay within 0
        // to 255 after the shift. Alpha is carried over unchanged.
        out.px[i] = Px::pack(int(Px::a(p)), int(Px::r(p)) + dr, int(Px::g(p)) + dg, int(Px::b(p)) + db);
    }
    return out;
}

// Looks at all four bytes, so a wrong alpha counts as much as a wrong colour.
int blendTestChannelGap(uint32_t p, uint32_t q) {
    int gap = 0;
    for (int shift = 0; shift < 32; shift += 8)
        gap = std::max(gap, std::abs(int((p >> shift) & 255) - int((q >> shift) & 255)));
    return gap;
}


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
        // Unknown pixels start with values of their own. If a zero weight let them leak into the
        // means, the result would no longer match the known pixel bit for bit.
        std::vector<Heal::F4> values(size_t(n), Heal::F4{1.0f, 2.0f, 3.0f, 4.0f});
        std::vector<float> weights(size_t(n), 0.0f);
        // Small whole numbers keep the arithmetic exact. Pull weights of 9/16, 3/16, 3/16 and 1/16
        // turn 12 into 6.75 + 2.25 + 2.25 + 0.75, which is 12 again without rounding.
        const Heal::F4 known{12.0f, 200.0f, 7.0f, 255.0f};
        values[size_t(c.known)] = known;
        weights[size_t(c.known)] = 1.0f;
        Heal::pushPull(c.w, c.h, values.data(), weights.data(), CancelToken());
        for (int64_t i = 0; i < n; ++i) ASSERT_TRUE(blendTestSameLanes(values[size_t(i)], known)) << i;

        // With no weight anywhere there is nothing to spread, and the plane must be overwritten
        // with zero rather than keep these nines.
        std::fill(values.begin(), values.end(), Heal::F4{9.0f, 9.0f, 9.0f, 9.0f});
        std::fill(weights.begin(), weights.end(), 0.0f);
        Heal::pushPull(c.w, c.h, values.data(), weights.data(), CancelToken());
        for (int64_t i = 0; i < n; ++i) ASSERT_TRUE(blendTestSameLanes(values[size_t(i)], lanes::zero)) << i;
    }
}

TEST(HealPushPull, PartialWeightsMixWithTheCoarseValueAndFullOnesStay) {
    // 2 x 1: one coarse cell holding the weighted mean of both.
    std::vector<Heal::F4> values{Heal::F4{10.0f, 20.0f, 30.0f, 255.0f}, Heal::F4{50.0f, 0.0f, 90.0f, 128.0f}};
    // Weight 1 pins the first pixel; weight 0.25 keeps a quarter of the second and takes the rest
    // from the coarse level.
    const std::vector<float> weights{1.0f, 0.25f};
    const Heal::F4 a = values[0], b = values[1];
    Heal::pushPull(2, 1, values.data(), weights.data(), CancelToken());
    // In the first lane this is (10 + 12.5) / 1.25 = 18. The quarter-weight pixel counts for a
    // quarter in the mean too.
    const Heal::F4 coarse = (1.0f * a + 0.25f * b) / 1.25f;
    // All four coarse neighbours are the same cell here, so c equals coarse in value. The sum is
    // still written out term by term, because the comparison is bitwise and a different order of
    // additions may round differently.
    const Heal::F4 c = 0.5625f * coarse + 0.1875f * coarse + 0.1875f * coarse + 0.0625f * coarse;
    EXPECT_TRUE(blendTestSameLanes(values[0], a));
    // First lane: 0.75 * 18 + 0.25 * 50 = 26.
    EXPECT_TRUE(blendTestSameLanes(values[1], 0.75f * c + 0.25f * b));
}

TEST(HealPushPull, PullWeighsTheNearerCoarseCells) {
    // 4 x 1, known at 0 and 3: the two coarse cells hold those values; a pixel takes
    // 9/16 and 3/16 of its own coarse cell and 3/16 and 1/16 of the nearer other one
    // (one coarse row, so the row neighbour is the same row).
    std::vector<Heal::F4> values(4, lanes::zero);
    // Each coarse cell covers two pixels of which one has weight, so its mean is that pixel's
    // value alone: p on the left, q on the right.
    const std::vector<float> weights{1.0f, 0.0f, 0.0f, 1.0f};
    const Heal::F4 p{16.0f, 32.0f, 48.0f, 64.0f}, q{160.0f, 0.0f, 80.0f, 240.0f};
    values[0] = p;
    values[3] = q;
    // In the first lane pixel 1 becomes 0.75 * 16 + 0.25 * 160 = 52 and pixel 2 becomes 0.75 * 160
    // + 0.25 * 16 = 124.
    Heal::pushPull(4, 1, values.data(), weights.data(), CancelToken());
    // Pixel 1: X0 = 0, X1 = 1; the row has one coarse row, so Y1 = Y0.
    EXPECT_TRUE(blendTestSameLanes(values[1], 0.5625f * p + 0.1875f * q + 0.1875f * p + 0.0625f * q));
    // Pixel 2: X0 = 1, X1 = 0.
    EXPECT_TRUE(blendTestSameLanes(values[2], 0.5625f * q + 0.1875f * p + 0.1875f * q + 0.0625f * p));
}

TEST(HealPushPull, OnePixelReturnsEvenCancelledAndLargerPlanesThrow) {
    CancelToken stopped;
    stopped.cancel();
    Heal::F4 one{1.0f, 2.0f, 3.0f, 4.0f};
    // A weight of zero would clear a larger plane, yet the single pixel keeps its value: there is
    // no coarser level to take anything from.
    const float weight = 0.0f;
    EXPECT_NO_THROW(Heal::pushPull(1, 1, &one, &weight, stopped));
    EXPECT_TRUE(blendTestSameLanes(one, Heal::F4{1.0f, 2.0f, 3.0f, 4.0f}));
    std::vector<Heal::F4> values(6, lanes::zero);
    std::vector<float> weights(6, 0.0f);
    // Anything larger than one pixel must notice the cancelled token and throw.
    EXPECT_THROW(Heal::pushPull(3, 2, values.data(), weights.data(), stopped), CancelledError);
}

// Poisson solver

TEST(HealPoisson, NoCyclesLeaveXAndCyclesReachTheHarmonicRamp) {
    // Halving with rounding up takes 97 x 83 to 49 x 42 and then 25 x 21. One side is then below
    // 24, so the hierarchy ends at three levels. The odd sides also exercise the narrow last
    // column and row.
    PoissonRampProblem problem(97, 83);
    // Copied before any solve, since it serves both as the untouched start and as the reference
    // for the fixed cells at the end.
    const std::vector<Heal::F4> start = problem.x;
    Heal::Poisson::solve(problem.w, problem.h, problem.u.data(), problem.b.data(), problem.x.data(), 0, CancelToken());
    for (size_t i = 0; i < start.size(); ++i) ASSERT_TRUE(blendTestSameLanes(problem.x[i], start[i]));

    // Several levels, so the cycle's way down and up is exercised.
    EXPECT_GE(Heal::Poisson::hierarchy(problem.w, problem.h, problem.u.data(), problem.b.data(), problem.x.data(),
                                             CancelToken())
                  .size(),
              3u);
    // Measured before the one-cycle solve, because each solve works on x in place and continues
    // from what the previous call left there.
    const float before = problem.maxError();
    Heal::Poisson::solve(problem.w, problem.h, problem.u.data(), problem.b.data(), problem.x.data(), 1, CancelToken());
    const float afterOne = problem.maxError();
    // A single cycle must at least halve the worst error; plain sweeps on the finest grid alone
    // move values only slowly across a grid this wide.
    EXPECT_LT(afterOne, before * 0.5f);
    Heal::Poisson::solve(problem.w, problem.h, problem.u.data(), problem.b.data(), problem.x.data(), 12,
                         CancelToken());
    // By now thirteen cycles have run, one from the earlier call and twelve from the last.
    EXPECT_LT(problem.maxError(), 0.01f);
    // Fixed cells are never written.
    for (int64_t i = 0; i < problem.w * problem.h; ++i) {
        if (!problem.u[size_t(i)]) {
            ASSERT_TRUE(blendTestSameLanes(problem.x[size_t(i)], start[size_t(i)]));
        }
    }
}

TEST(HealPoisson, EdgesWithoutFluxKeepAConstantAndOnlyCountInGridNeighbours) {
    // Every cell solved for but one fixed in the middle: the solution is that cell's
    // value everywhere, reached only if the edges count 3 and the corners 2 neighbours.
    const int64_t w = 60, h = 50;
    // No border is fixed this time, so the grid's edge itself is the boundary and must act as if
    // nothing flows through it.
    std::vector<uint8_t> u(size_t(w * h), 1);
    const int64_t fixed = 25 * w + 30;
    u[size_t(fixed)] = 0;
    const Heal::F4 value{40.0f, 80.0f, 120.0f, 255.0f};
    std::vector<Heal::F4> x(size_t(w * h), lanes::zero), b(size_t(w * h), lanes::zero);
    x[size_t(fixed)] = value;
    // The fixed value enters the equation only through b of its four neighbours. Cell (30, 25) has
    // index 1530, so those are 1529, 1531, 1470 and 1590; b stays zero elsewhere.
    for (int64_t q : {fixed - 1, fixed + 1, fixed - w, fixed + w}) b[size_t(q)] = value;
    // One cell has to pull the whole grid up from zero, which takes more cycles than a fully fixed
    // border does.
    Heal::Poisson::solve(w, h, u.data(), b.data(), x.data(), 30, CancelToken());
    for (int64_t i = 0; i < w * h; ++i)
        for (int k = 0; k < 4; ++k) ASSERT_NEAR(x[size_t(i)][k], value[k], 0.05f) << i;
}

TEST(HealPoisson, CoarseLevelsKeepOnlyFullyInteriorCellsAndStopInTime) {
    // 51 x 30, interior everywhere but column 3: coarse column 1 covers it and is
    // not interior; the odd width leaves a last coarse column of one fine column.
    const int64_t w = 51, h = 30;
    std::vector<uint8_t> u(size_t(w * h), 1);
    // A single fixed fine cell is enough to rule out the coarse cell above it: columns 2 and 3
    // share coarse column 1, although column 2 is entirely solved for.
    for (int64_t y = 0; y < h; ++y) u[size_t(y * w + 3)] = 0;
    std::vector<Heal::F4> x(size_t(w * h), lanes::zero), b(size_t(w * h), lanes::zero);
    auto levels = Heal::Poisson::hierarchy(w, h, u.data(), b.data(), x.data(), CancelToken());
    ASSERT_EQ(levels.size(), 2u); // 26 x 15 is below 24 high
    const auto& coarse = levels[1];
    EXPECT_EQ(coarse.w, 26);
    EXPECT_EQ(coarse.h, 15);
    for (int64_t Y = 0; Y < coarse.h; ++Y)
        for (int64_t X = 0; X < coarse.w; ++X) ASSERT_EQ(coarse.u[Y * coarse.w + X] != 0, X != 1) << X << "," << Y;

    // No interior cell at all: no coarser level.
    std::fill(u.begin(), u.end(), 0);
    // A checkerboard puts a fixed cell in each 2 x 2 block. The narrow last coarse column covers
    // cells (50, y) and (50, y + 1), and one of those is fixed as well, so no coarse cell is
    // interior.
    for (int64_t y = 0; y < h; ++y)
        for (int64_t c = (y & 1); c < w; c += 2) u[size_t(y * w + c)] = 1;
    EXPECT_EQ(Heal::Poisson::hierarchy(w, h, u.data(), b.data(), x.data(), CancelToken()).size(), 1u);

    // A grid is coarsened only while both sides are at least 24.
    struct Size {
        int64_t w, h;
        size_t levels;
    };
    for (const Size s : {Size{24, 24, 2}, Size{23, 100, 1}, Size{100, 23, 1}, Size{200, 48, 3}, Size{47, 47, 3}}) {
        // With every cell interior only the size rule decides. 47 x 47 becomes 24 x 24, which is
        // still coarsened to 12 x 12 and gives three levels, while 23 x 100 stops at once.
        std::vector<uint8_t> all(size_t(s.w * s.h), 1);
        std::vector<Heal::F4> sx(all.size(), lanes::zero), sb(all.size(), lanes::zero);
        EXPECT_EQ(Heal::Poisson::hierarchy(s.w, s.h, all.data(), sb.data(), sx.data(), CancelToken()).size(), s.levels)
            << s.w << "x" << s.h;
    }
}

TEST(HealPoisson, RestrictionSumsTheResidualsAndProlongationInterpolates) {
    const int64_t w = 5, h = 3;
    std::vector<uint8_t> u(size_t(w * h), 1);
    std::vector<Heal::F4> x(size_t(w * h), lanes::zero), b(size_t(w * h), lanes::zero);
    // Built on the test's own arrays, so changes to u and the results in x are seen on both sides.
    // The argument order is u, x, b, whereas solve and hierarchy take b before x.
    Heal::Poisson::Grid fine(w, h, u.data(), x.data(), b.data());
    // Cell 1 of the 3 x 2 coarse grid is not interior, which lets the test see that it receives no
    // residual.
    std::vector<uint8_t> interior{1, 0, 1, 1, 1, 1};
    Heal::Poisson::Grid coarse(3, 2, interior);
    // The first lane carries the cell's index and so tells which fine cells were summed; the
    // second carries 1 and so counts them.
    for (int64_t i = 0; i < w * h; ++i) fine.rB[size_t(i)] = Heal::F4{float(i), 1.0f, 0.0f, -float(i)};
    // A leftover correction from earlier work. Restriction must clear x, because the coarse
    // problem starts from zero.
    coarse.ownedX[1] = Heal::F4{5.0f, 5.0f, 5.0f, 5.0f};
    Heal::Poisson::restrict(fine, coarse, CancelToken());
    auto lane0 = [&](int64_t i) { return coarse.b[i][0]; };
    // Coarse cell 0 covers fine cells 0, 1, 5 and 6, a plain sum of 12 and not their mean.
    EXPECT_EQ(lane0(0), 0.0f + 1.0f + 5.0f + 6.0f);
    EXPECT_EQ(coarse.b[0][1], 4.0f);
    // Its fine cells 2, 3, 7 and 8 would have summed to 20.
    EXPECT_EQ(lane0(1), 0.0f); // not interior
    EXPECT_EQ(lane0(2), 4.0f + 9.0f); // the last column covers one fine column
    EXPECT_EQ(coarse.b[2][1], 2.0f);
    // Odd width and odd height meet in this corner, so coarse cell 5 covers only fine cell 14.
    EXPECT_EQ(lane0(5), 14.0f); // one fine cell
    for (int64_t i = 0; i < 6; ++i) EXPECT_TRUE(blendTestSameLanes(coarse.x[i], lanes::zero));

    // Prolongation: fine (1, 1) takes 9/16 of coarse (0, 0), 3/16 of (1, 0) and of
    // (0, 1), 1/16 of (1, 1); fine (3, 2) takes coarse (1, 1), then (2, 1) and (1, 0);
    // fine cells that are not interior stay.
    for (int64_t i = 0; i < 6; ++i) coarse.ownedX[size_t(i)] = Heal::F4{float(1 << i), 0.0f, 0.0f, 0.0f};
    // Fixed only now, after restriction, to show that prolongation checks the fine grid's own u.
    u[size_t(2 * w + 2)] = 0;
    Heal::Poisson::prolong(coarse, fine, CancelToken());
    // The coarse values are the powers of two 1 to 32, so a wrong neighbour changes the sum. Here
    // 0.5625 + 0.375 + 1.5 + 1 = 3.4375; x was zero, so this is the interpolated amount itself.
    EXPECT_EQ(x[size_t(1 * w + 1)][0], 0.5625f * 1.0f + 0.1875f * 2.0f + 0.1875f * 8.0f + 0.0625f * 16.0f);
    EXPECT_EQ(x[size_t(2 * w + 2)][0], 0.0f);
    // An odd column leans right and an even row leans up, giving 9 + 6 + 0.375 + 0.25 = 15.625.
    EXPECT_EQ(x[size_t(2 * w + 3)][0], 0.5625f * 16.0f + 0.1875f * 32.0f + 0.1875f * 2.0f + 0.0625f * 4.0f);
    // At the corner the neighbours to the left and above would lie outside, so the cell's own
    // coarse value takes their shares and the result is 1.
    EXPECT_EQ(x[0][0], 0.5625f * 1.0f + 0.1875f * 1.0f + 0.1875f * 1.0f + 0.0625f * 1.0f);
}

TEST(HealPoisson, RelaxationMatchesPlainRedBlackSweeps) {
    // A cell by cell reference: first every cell with x + y even, then every odd
    // one, each from the in-grid neighbours solved for. The sizes give one row chunk,
    // chunks of one or two rows, and chunks tall enough for two, three or all six
    // passes at once.
    auto reference = [](int64_t w, int64_t h, const std::vector<uint8_t>& u, const std::vector<Heal::F4>& b,
                        std::vector<Heal::F4>& x, int sweeps, float omega) {
        // One sweep is two passes, one per colour, so three sweeps make the six passes that the
        // relaxation may run together.
        for (int sweep = 0; sweep < sweeps; ++sweep)
            for (int colour = 0; colour < 2; ++colour)
                for (int64_t y = 0; y < h; ++y)
                    for (int64_t c = 0; c < w; ++c) {
                        const int64_t i = y * w + c;
                        // The neighbours of a cell all have the other colour. Within one pass no
                        // cell reads what the pass writes, so the order of visits is free and the
                        // chunked version can match this one exactly.
                        if ((c + y) % 2 != colour || !u[size_t(i)]) continue;
                        // Starts from b and then adds left, right, up and down. The order matters
                        // because the final check allows no rounding difference.
                        Heal::F4 s = b[size_t(i)];
                        int n = 0;
                        const int64_t nx[4] = {c - 1, c + 1, c, c}, ny[4] = {y, y, y - 1, y + 1};
                        for (int k = 0; k < 4; ++k) {
                            if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
                            // Fixed neighbours are counted too, though their values are not added:
                            // b already stands for them.
                            ++n;
                            if (u[size_t(ny[k] * w + nx[k])]) s += x[size_t(ny[k] * w + nx[k])];
                        }
                        // Only the 1 x 1 grid gets here; its cell has no neighbours, keeps its
                        // value and avoids a division by zero.
                        if (n == 0) continue;
                        const Heal::F4 g = s / float(n);
                        // With omega 1 the mean is stored directly, since x + (g - x) can round to
                        // something other than g. Larger values step past the mean: x = 10, g = 14
                        // and omega 1.75 give 17.
                        x[size_t(i)] = omega == 1.0f ? g : x[size_t(i)] + omega * (g - x[size_t(i)]);
                    }
    };
    struct Size {
        int64_t w, h;
    };
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-50.0f, 50.0f);
    for (const Size size : {Size{1, 1}, Size{1, 9}, Size{2, 7}, Size{9, 2}, Size{31, 17}, Size{300, 61},
                            Size{4000, 9}, Size{9000, 3}, Size{2000, 40}, Size{1000, 100}, Size{1400, 30}}) {
        const int64_t w = size.w, h = size.h, n = w * h;
        std::vector<uint8_t> u(static_cast<size_t>(n));
        std::vector<Heal::F4> b(static_cast<size_t>(n)), x(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i) {
            // About one cell in five is fixed. The others get 1, 2 or 3, so code that tests for
            // exactly 1 instead of nonzero would fail.
            u[size_t(i)] = random() % 5 != 0 ? uint8_t(1 + random() % 3) : 0;
            b[size_t(i)] = Heal::F4{value(random), value(random), value(random), value(random)};
            x[size_t(i)] = Heal::F4{value(random), value(random), value(random), value(random)};
        }
        for (const float omega : {1.0f, 1.75f}) {
            // Both copies start from the same x and are made afresh for each omega, so the second
            // round does not begin from relaxed values.
            std::vector<Heal::F4> expected = x, got = x;
            reference(w, h, u, b, expected, 3, omega);
            Heal::Poisson::Grid grid(w, h, u.data(), got.data(), b.data());
            Heal::Poisson::relax(grid, 3, CancelToken(), omega);
            for (int64_t i = 0; i < n; ++i)
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(got[size_t(i)][k], expected[size_t(i)][k]) << w << "x" << h << " cell " << i;
        }
    }
}

TEST(HealPoisson, TheResidualCountsInGridNeighboursAndIsZeroOffTheInterior) {
    const int64_t w = 7, h = 5;
    std::mt19937 random(3);
    std::vector<uint8_t> u(static_cast<size_t>(w * h));
    std::vector<Heal::F4> b(static_cast<size_t>(w * h)), x(static_cast<size_t>(w * h));
    for (int64_t i = 0; i < w * h; ++i) {
        // About a quarter of the cells are fixed, scattered so that edges and corners meet them as
        // well.
        u[size_t(i)] = random() % 4 != 0;
        b[size_t(i)] = Heal::F4{float(random() % 50), 1.0f, -2.0f, 0.0f};
        // Whole numbers and halves this small are exact in float, so the equality check below does
        // not depend on the order in which neighbours are summed.
        x[size_t(i)] = Heal::F4{float(random() % 20), float(i), 3.0f, 0.5f};
    }
    Heal::Poisson::Grid grid(w, h, u.data(), x.data(), b.data());
    Heal::Poisson::residual(grid, CancelToken());
    for (int64_t y = 0; y < h; ++y)
        for (int64_t c = 0; c < w; ++c) {
            const int64_t i = y * w + c;
            // Fixed cells have no equation to miss, so their residual must be written as zero;
            // restriction would otherwise carry leftovers to the coarse grid.
            Heal::F4 expected = lanes::zero;
            if (u[size_t(i)]) {
                float n = 0.0f;
                Heal::F4 s = lanes::zero;
                const int64_t nx[4] = {c - 1, c + 1, c, c}, ny[4] = {y, y, y - 1, y + 1};
                for (int k = 0; k < 4; ++k) {
                    if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
                    n += 1.0f;
                    if (u[size_t(ny[k] * w + nx[k])]) s += x[size_t(ny[k] * w + nx[k])];
                }
                // The equation is n * x minus the unknown neighbours' sum = b, with n the number
                // of neighbours inside the grid: 4 inside, 3 on an edge, 2 in a corner.
                expected = b[size_t(i)] - (n * x[size_t(i)] - s);
            }
            for (int k = 0; k < 4; ++k) ASSERT_EQ(grid.rB[size_t(i)][k], expected[k]) << c << "," << y;
        }
}

TEST(HealPoisson, TheSameBitsOnOneThreadAndOnEight) {
    auto run = [](int threads) {
        PoissonRampProblem problem(301, 157);
        // The arena caps how many threads the parallel loops started inside execute may use,
        // without changing any global setting.
        tbb::task_arena arena(threads);
        arena.execute([&] {
            Heal::Poisson::solve(problem.w, problem.h, problem.u.data(), problem.b.data(), problem.x.data(), 2,
                                 CancelToken());
        });
        return problem.x;
    };
    const auto one = run(1), eight = run(8);
    ASSERT_EQ(one.size(), eight.size());
    // Exact bytes are compared, so the way rows are split among threads must not affect the order
    // of any addition that matters.
    EXPECT_EQ(std::memcmp(one.data(), eight.data(), one.size() * sizeof(Heal::F4)), 0);
}

TEST(HealPoisson, CancellationStopsTheSolveBeforeItWrites) {
    PoissonRampProblem problem(64, 64);
    // One cycle is requested on purpose: with zero cycles x stays the same anyway and the check
    // would prove nothing.
    const auto start = problem.x;
    CancelToken stopped;
    stopped.cancel();
    EXPECT_THROW(Heal::Poisson::solve(problem.w, problem.h, problem.u.data(), problem.b.data(), problem.x.data(), 1,
                                      stopped),
                 CancelledError);
    EXPECT_EQ(std::memcmp(start.data(), problem.x.data(), start.size() * sizeof(Heal::F4)), 0);
}

// Mask bounds

TEST(HealMaskBounds, MatchesAPlainScanOnSparseMasks) {
    struct Size {
        int64_t w, h;
        int marks;
    };
    std::mt19937 random(11);
    for (const Size size : {Size{1, 1, 1}, Size{1, 1, 0}, Size{8, 1, 1}, Size{7, 3, 2}, Size{9, 9, 1}, Size{33, 17, 3},
                            Size{100, 5, 2}, Size{64, 64, 0}, Size{257, 31, 5}, Size{16, 40, 1},
                            // Planes of several blocks of rows, scanned side by side.
                            Size{1024, 3000, 1}, Size{1024, 3000, 4}, Size{4000, 700, 3}}) {
        for (int round = 0; round < 20; ++round) {
            std::vector<uint8_t> mask(size_t(size.w * size.h), 0);
            for (int k = 0; k < size.marks; ++k) {
                // Short runs, far apart, so long zero runs lie between them.
                const int64_t at = int64_t(random() % uint32_t(size.w * size.h));
                // Runs are one to three bytes long and ignore row ends, so a run may continue at
                // the start of the next row. Runs may also overlap.
                const int64_t run = int64_t(random() % 3) + 1;
                // Clipped at the end of the plane, so a run starting on the last byte marks just
                // that byte.
                for (int64_t j = at; j < std::min(at + run, size.w * size.h); ++j)
                    mask[size_t(j)] = uint8_t(1 + random() % 255);
            }
            // The start values are reversed, so the first marked pixel replaces all four. A plane
            // without marks leaves maxX at -1, which the expected rectangle uses as its sign of
            // emptiness.
            int64_t minX = size.w, maxX = -1, minY = size.h, maxY = -1;
            for (int64_t y = 0; y < size.h; ++y)
                for (int64_t x = 0; x < size.w; ++x)
                    if (mask[size_t(y * size.w + x)]) {
                        minX = std::min(minX, x), maxX = std::max(maxX, x);
                        minY = std::min(minY, y), maxY = std::max(maxY, y);
                    }
            // Both ends are inclusive, hence the + 1: one mark at x = 5 gives a width of 1. An
            // empty mask gives the zero rectangle.
            const RectI expected = maxX < 0 ? RectI(0, 0, 0, 0) : RectI(minX, minY, maxX - minX + 1, maxY - minY + 1);
            ASSERT_EQ(Heal::maskBounds(mask.data(), size.w, size.h), expected)
                << size.w << "x" << size.h << " round " << round;
            // The same marks as the zeros of a plane of 0 and 1, as the analysis keeps its allowed pixels.
            std::vector<uint8_t> allowed(mask.size());
            for (size_t i = 0; i < mask.size(); ++i) allowed[i] = mask[i] ? 0 : 1;
            ASSERT_EQ(Heal::boundsOfBytesOtherThan(allowed.data(), size.w, size.h, 1), expected)
                << size.w << "x" << size.h << " round " << round << " (zeros of a plane of ones)";
        }
    }
}

// Blend

TEST(HealBlend, ChecksTheSizesThenTheMaskThenCancellation) {
    const Bitmap32 under = blendTestPhoto(20, 10, 1);
    const Bitmap32 narrow = blendTestPhoto(19, 10, 2), low = blendTestPhoto(20, 9, 3);
    const Bitmap32 copied = blendTestPhoto(20, 10, 4);
    CancelToken stopped;
    stopped.cancel();
    // A picture of 20 x 10 needs 200 bytes, so 199 is one short and 260 is more than enough.
    const std::vector<uint8_t> shortMask(199, 255), fullMask(200, 255), longMask(260, 255);
    const std::string size = "copied must be the same size as under.", perPixel = "The mask needs one byte per pixel.";
    struct Case {
        const Bitmap32* copied;
        const std::vector<uint8_t>* mask;
        bool cancelled;
        std::string expected;
    };
    // Most cases break several rules at once, and the message shows which check came first. The
    // first has a wrong size, a short mask and a cancelled token and must report the size; an
    // empty string stands for a call that goes through.
    for (const Case& c : {Case{&narrow, &shortMask, true, size}, Case{&low, &fullMask, false, size},
                          Case{&copied, &shortMask, true, perPixel}, Case{&copied, &fullMask, true, "cancelled"},
                          Case{&copied, &longMask, false, ""}}) {
        const CancelToken running;
        EXPECT_EQ(testheal::refusal([&] { Heal::blend(under, *c.copied, *c.mask, c.cancelled ? stopped : running); }),
                  c.expected);
    }
    // Bytes past the picture's count are ignored.
    std::vector<uint8_t> longer = blendTestDisc(20, 10, 10, 5, 4);
    const auto exact = Heal::blend(under, copied, longer, CancelToken());
    // Resizing appends only full bytes and leaves the first 200 as they were, so any influence
    // from the tail would show in the pixels.
    longer.resize(300, 255);
    EXPECT_EQ(Heal::blend(under, copied, longer, CancelToken())->pixels(), exact->pixels());
    // Empty pictures come back empty.
    const Bitmap32 none(0, 0);
    EXPECT_EQ(Heal::blend(none, none, {}, CancelToken())->count(), 0);
}

TEST(HealBlend, AnEmptyMaskOrTheSamePicturesGiveUnderAndOutsideTheMaskNothingMoves) {
    const int64_t w = 90, h = 70;
    const Bitmap32 under = blendTestPhoto(w, h, 5), copied = blendTestPhoto(w, h, 6);
    // Copies of both inputs, compared at the end to show that blend writes only to its result.
    const auto underBefore = under.pixels(), copiedBefore = copied.pixels();
    const std::vector<uint8_t> empty(size_t(w * h), 0);
    EXPECT_EQ(Heal::blend(under, copied, empty, CancelToken())->pixels(), underBefore);

    std::vector<uint8_t> mask = blendTestDisc(w, h, 40, 30, 22);
    for (int64_t i = 0; i < w * h; ++i)
        if (mask[size_t(i)] && i % 7 == 0) mask[size_t(i)] = uint8_t(1 + i % 254); // soft bytes too
    // The difference is zero around and inside the mask, so the correction is zero and mixing a
    // pixel with itself must give it back exactly, soft bytes included.
    EXPECT_EQ(Heal::blend(under, under, mask, CancelToken())->pixels(), underBefore);

    const auto out = Heal::blend(under, copied, mask, CancelToken());
    int changed = 0;
    for (int64_t i = 0; i < w * h; ++i) {
        if (!mask[size_t(i)]) {
            ASSERT_EQ(out->px[i], under.px[i]) << i;
        }
        changed += out->px[i] != under.px[i];
    }
    // The disc has about 1520 pixels. Without this check a blend that simply returned under would
    // pass.
    EXPECT_GT(changed, 1000);
    EXPECT_EQ(under.pixels(), underBefore);
    EXPECT_EQ(copied.pixels(), copiedBefore);
}

TEST(HealBlend, AConstantDifferenceIsTakenBackUpToThePicturesEdge) {
    const int64_t w = 120, h = 90;
    // The range 30 to 220 leaves room for the shifts: blue reaches 241 at most, green falls to 13
    // at least and red reaches 229. Nothing is cut off, so the difference stays constant.
    const Bitmap32 under = blendTestPhoto(w, h, 7, 30, 220);
    const Bitmap32 copied = blendTestOffset(under, 21, -17, 9);
    // x1 and y1 are exclusive, so passing w or h makes the box reach the picture's edge.
    auto box = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        std::vector<uint8_t> mask(size_t(w * h), 0);
        for (int64_t y = y0; y < y1; ++y)
            for (int64_t x = x0; x < x1; ++x) mask[size_t(y * w + x)] = 255;
        return mask;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> mask;
    };
    // Boxes on the edge have no known pixels beyond it, and the constant must still carry across.
    // In the last case only column 119 is outside the mask and fixes the correction for the other
    // 119 columns.
    const std::vector<Case> cases{{"disc", blendTestDisc(w, h, 60, 45, 30)},
                                  {"left edge", box(0, 20, 50, 70)},
                                  {"top right corner", box(70, 0, w, 40)},
                                  {"full width band", box(0, 30, w, 60)},
                                  {"all but one column", box(0, 0, w - 1, h)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = Heal::blend(under, copied, c.mask, CancelToken());
        // One step is allowed for rounding, alpha included.
        for (int64_t i = 0; i < w * h; ++i)
            ASSERT_LE(blendTestChannelGap(out->px[i], under.px[i]), 1) << i % w << "," << i / w;
    }
}

TEST(HealBlend, ALinearDifferenceIsTakenBackInside) {
    // copied is flat, under a ramp: the harmonic correction is the ramp itself.
    const int64_t w = 150, h = 110;
    Bitmap32 under(w, h), copied(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // Red stays within 40 to 189, green within 30 to 139 and blue within 126 to 200, so no
            // channel is cut off. Blue's whole-number division makes small steps instead of a true
            // ramp, which the tolerance of 1 covers.
            under(x, y) = Px::pack(255, int(40 + x), int(30 + y), int(200 - x / 2));
            copied(x, y) = Px::pack(255, 128, 128, 128);
        }
    const std::vector<uint8_t> mask = blendTestDisc(w, h, 70, 55, 45);
    const auto out = Heal::blend(under, copied, mask, CancelToken());
    for (int64_t i = 0; i < w * h; ++i) ASSERT_LE(blendTestChannelGap(out->px[i], under.px[i]), 1) << i;
}

TEST(HealBlend, SoftMaskBytesMixTheBlendedPixelWithUnder) {
    const int64_t w = 80, h = 60;
    const Bitmap32 under = blendTestPhoto(w, h, 8), copied = blendTestPhoto(w, h, 9);
    const std::vector<uint8_t> hard = blendTestDisc(w, h, 40, 30, 20);
    // The result with a hard mask is the reference, and each soft result below is derived from it.
    const auto full = Heal::blend(under, copied, hard, CancelToken());
    // The soft bytes keep the same pixels inside, so the correction is the same.
    for (const int weight : {1, 64, 128, 200, 254}) {
        std::vector<uint8_t> soft = hard;
        // Alternate rows become soft, so soft and hard pixels lie side by side. No byte becomes
        // zero, which would take its pixel out of the solved area.
        for (int64_t i = 0; i < w * h; ++i)
            if (soft[size_t(i)] && (i / w) % 2 == 0) soft[size_t(i)] = uint8_t(weight);
        const auto out = Heal::blend(under, copied, soft, CancelToken());
        for (int64_t i = 0; i < w * h; ++i) {
            const uint32_t expected =
                soft[size_t(i)] == uint8_t(weight) ? Px::mix(under.px[i], full->px[i], weight) : full->px[i];
            ASSERT_EQ(out->px[i], expected) << "weight " << weight << " at " << i;
        }
    }
}

TEST(HealBlend, AMaskOverEverythingShiftsByTheMeanDifference) {
    const int64_t w = 40, h = 30;
    const Bitmap32 under = blendTestPhoto(w, h, 10);
    // The alphas written over this picture step by 37, which is odd, so each run of 256 pixels
    // goes through all 256 alpha values.
    Bitmap32 copied = blendTestPhoto(w, h, 11, 40, 200);
    // Every alpha, so the premultiplied lanes of translucent pixels count too.
    for (int64_t i = 0; i < w * h; ++i) copied.px[i] = (copied.px[i] & 0x00FFFFFFu) | uint32_t(i * 37 % 256) << 24;
    std::vector<uint8_t> mask(size_t(w * h), 255);
    // Soft bytes still belong to the solved area, so these two pixels count fully in the mean;
    // their weight matters only in the final mix.
    mask[17] = 90;
    mask[300] = 1;
    // No pixel lies outside the mask to fix the level, so the mean of under minus copied fixes it.
    // Summing in double keeps rounding over 1200 pixels out of the reference.
    double sum[4] = {0, 0, 0, 0};
    for (int64_t i = 0; i < w * h; ++i) {
        const Heal::F4 e = Heal::premultipliedLanes(under.px[i]) - Heal::premultipliedLanes(copied.px[i]);
        for (int k = 0; k < 4; ++k) sum[k] += double(e[k]);
    }
    const double n = double(w * h);
    const Heal::F4 mean{float(sum[0] / n), float(sum[1] / n), float(sum[2] / n), float(sum[3] / n)};
    // Makes sure the shift is large enough to see; with a mean near zero, an unshifted copy could
    // pass.
    EXPECT_GT(std::fabs(mean[0]) + std::fabs(mean[1]) + std::fabs(mean[2]), 3.0f);
    const auto out = Heal::blend(under, copied, mask, CancelToken());
    for (int64_t i = 0; i < w * h; ++i) {
        const uint32_t shifted = Heal::straightPixel(Heal::premultipliedLanes(copied.px[i]) + mean);
        const uint32_t expected = mask[size_t(i)] == 255 ? shifted : Px::mix(under.px[i], shifted, mask[size_t(i)]);
        ASSERT_EQ(out->px[i], expected) << i;
    }
}

TEST(HealBlend, TranslucentPixelsBlendInPremultipliedLanes) {
    // Half-transparent pictures: a constant premultiplied difference is taken back too.
    const int64_t w = 60, h = 50;
    Bitmap32 under(w, h), copied(w, h);
    for (int64_t i = 0; i < w * h; ++i) {
        under.px[i] = Px::pack(128, 100, 50 + int(i % 7), 200);
        copied.px[i] = Px::pack(128, 100, 50 + int(i % 7), 200);
    }
    const std::vector<uint8_t> mask = blendTestDisc(w, h, 30, 25, 15);
    // Identical pictures must survive the trip through premultiplied lanes and back without a
    // change in any bit.
    EXPECT_EQ(Heal::blend(under, copied, mask, CancelToken())->pixels(), under.pixels());
    for (int64_t i = 0; i < w * h; ++i) copied.px[i] = Px::pack(60, 10, 20, 30);
    // Now colour and alpha both differ, 60 against 128 for alpha, and the correction has to bring
    // the alpha back as well.
    const auto out = Heal::blend(under, copied, mask, CancelToken());
    // The alpha lane is solved like the colours: under's alpha all round gives it inside.
    for (int64_t i = 0; i < w * h; ++i) ASSERT_LE(std::abs(int(Px::a(out->px[i])) - 128), 1) << i;
}

TEST(HealBlend, TheSameBitsOnOneThreadAndOnEight) {
    const int64_t w = 400, h = 300;
    const Bitmap32 under = blendTestPhoto(w, h, 12), copied = blendTestPhoto(w, h, 13);
    const std::vector<uint8_t> mask = blendTestDisc(w, h, 190, 160, 120);
    auto run = [&](int threads) {
        std::vector<uint32_t> pixels;
        tbb::task_arena arena(threads);
        // The pixels are copied out within this statement, while the picture that blend returned
        // is still alive.
        arena.execute([&] { pixels = Heal::blend(under, copied, mask, CancelToken())->pixels(); });
        return pixels;
    };
    EXPECT_EQ(run(1), run(8));
}

TEST(HealBlend, CancellingWhileItRunsThrowsAndLeavesTheInputs) {
    const int64_t w = 2000, h = 1200;
    const Bitmap32 under = blendTestPhoto(w, h, 16), copied = blendTestPhoto(w, h, 17);
    const std::vector<uint8_t> mask = blendTestDisc(w, h, 1000, 600, 580);
    const auto underBefore = under.pixels();
    CancelToken token;
    // The thread uses token by reference, so it has to be joined before token goes out of scope.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        token.cancel();
    });
    // On one thread the blend runs for far longer than a busy machine can keep the
    // canceller waiting.
    tbb::task_arena single(1);
    // The exception is caught inside the arena, so join below is reached whatever blend throws;
    // destroying a thread that is still joinable would end the process. If the cancel comes before
    // blend starts, blend still throws.
    single.execute([&] { EXPECT_THROW(Heal::blend(under, copied, mask, token), CancelledError); });
    canceller.join();
    EXPECT_EQ(under.pixels(), underBefore);
}

TEST(HealBlend, RefusesAnAreaPastTheMemoryAllowance) {
    // 128 MB of memory: an allowance of 64 MB for one call.
    testheal::MemoryPin memory(uint64_t(128) << 20);
    const Bitmap32 under = blendTestPhoto(1000, 1000, 14), copied = blendTestPhoto(1000, 1000, 15);
    // The pictures are the same in both calls, so the disc decides: radius 460 covers about
    // 665,000 pixels and is refused, radius 150 about 71,000 and passes.
    const std::string big = testheal::refusal(
        [&] { Heal::blend(under, copied, blendTestDisc(1000, 1000, 500, 500, 460), CancelToken()); });
    const std::string small = testheal::refusal(
        [&] { Heal::blend(under, copied, blendTestDisc(1000, 1000, 500, 500, 150), CancelToken()); });
    EXPECT_EQ(big, "This area is too large for the memory this computer has.");
    EXPECT_EQ(small, "");
}

} // namespace vintor
