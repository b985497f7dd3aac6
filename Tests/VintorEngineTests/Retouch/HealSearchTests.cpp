// The patch distance, the measuring of a field and the PatchMatch search.

#include "HealLevelFixture.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <tbb/task_arena.h>

namespace vintor {

namespace {

using Heal::F4;
using Heal::Level;

// The distance written out plainly over the clipped patch; a row of offsets
// dy only when onlyRow is set.
float searchTestPlainDistance(const Level& L, int r, int64_t p, int64_t s, int64_t onlyRow = INT64_MIN) {
    const int64_t w = L.w, h = L.h, x = p % w, y = p / w;
    float sum = 0.0f;
    for (int64_t dy = -r; dy <= r; ++dy) {
        if (y + dy < 0 || y + dy >= h) continue;
        if (onlyRow != INT64_MIN && dy != onlyRow) continue;
        for (int64_t dx = -r; dx <= r; ++dx) {
            if (x + dx < 0 || x + dx >= w) continue;
            const F4 a = L.img[size_t(p + dy * w + dx)], b = L.img[size_t(s + dy * w + dx)];
            float pixel = 0.0f;
            for (int lane = 0; lane < 4; ++lane) {
                const float d = a[lane] - b[lane];
                pixel += d * d;
            }
            sum += pixel;
        }
    }
    return sum;
}

// The same in double, to see that the float sum is the sum of the right pixels.
double searchTestExactDistance(const Level& L, int r, int64_t p, int64_t s) {
    const int64_t w = L.w, h = L.h, x = p % w, y = p / w;
    double sum = 0;
    for (int64_t dy = -r; dy <= r; ++dy)
        for (int64_t dx = -r; dx <= r; ++dx) {
            if (x + dx < 0 || x + dx >= w || y + dy < 0 || y + dy >= h) continue;
            for (int lane = 0; lane < 4; ++lane) {
                const double d =
                    double(L.img[size_t(p + dy * w + dx)][lane]) - double(L.img[size_t(s + dy * w + dx)][lane]);
                sum += d * d;
            }
        }
    return sum;
}

uint32_t searchTestBandState(uint32_t seed, int64_t sweep, int64_t band) {
    const uint32_t x = ((uint32_t(sweep) * 0x85EBCA77u + 0xC1CF3FC3u) ^ (seed * 0x9E3779B1u)) ^
                       (uint32_t(band) * 0xC2B2AE3Du + 0x4823032Du);
    return x == 0 ? 0x6D2B79F5u : Heal::mixBits(x);
}

uint32_t searchTestDraw(uint32_t& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// A serial search, every candidate measured in full. Bands run in ascending
// order and read the row beyond their border from the start-of-sweep copy,
// unless the sweep is made live: a live forward sweep reads that row as the band
// before left it; a live backward sweep runs its bands from the bottom up and
// reads the band below as that band left it.
enum class SearchTestBorder { snapshot, liveForward, liveBackward };

void searchTestReferenceMatch(Level& L, int r, int sweeps, uint32_t seed,
                              SearchTestBorder border = SearchTestBorder::snapshot) {
    const int64_t w = L.w, h = L.h;
    for (int32_t p : L.targets) L.err[size_t(p)] = searchTestPlainDistance(L, r, p, L.nnf[size_t(p)]);
    const int64_t bands = (L.ty1 - L.ty0 + 8) / 8;
    for (int sweep = 0; sweep < sweeps; ++sweep) {
        const std::vector<int32_t> start = L.nnf;
        const int64_t d = sweep % 2 == 0 ? 1 : -1;
        const bool live = (d > 0 && border == SearchTestBorder::liveForward) ||
                          (d < 0 && border == SearchTestBorder::liveBackward);
        for (int64_t k = 0; k < bands; ++k) {
            const int64_t band = (d < 0 && live) ? bands - 1 - k : k;
            uint32_t state = searchTestBandState(seed, sweep, band);
            const int64_t top = L.ty0 + 8 * band, bottom = std::min(top + 7, L.ty1);
            std::vector<int32_t> order;
            for (int64_t y = top; y <= bottom; ++y)
                for (int64_t i = L.rowStart[size_t(y)]; i < L.rowStart[size_t(y + 1)]; ++i)
                    order.push_back(L.targets[size_t(i)]);
            if (d < 0) std::reverse(order.begin(), order.end());
            for (int32_t p : order) {
                const int64_t x = p % w, y = p / w;
                int64_t best = L.nnf[size_t(p)];
                float bestErr = L.err[size_t(p)];
                auto tryIt = [&](int64_t c) {
                    if (c == best || c < 0 || c >= L.n || !L.valid[size_t(c)]) return false;
                    const float e = searchTestPlainDistance(L, r, p, c);
                    if (e < bestErr) {
                        best = c;
                        bestErr = e;
                        return true;
                    }
                    return false;
                };
                int64_t candidates[2] = {-1, -1};
                if (x - d >= 0 && x - d < w && L.nnf[size_t(p - d)] >= 0) candidates[0] = L.nnf[size_t(p - d)] + d;
                if (y - d >= L.ty0 && y - d <= L.ty1) {
                    const bool inside = y - d >= top && y - d <= bottom;
                    const int32_t c = (inside || live) ? L.nnf[size_t(p - d * w)] : start[size_t(p - d * w)];
                    if (c >= 0) candidates[1] = c + d * w;
                }
                for (int64_t c : candidates)
                    if (c >= 0) tryIt(c);
                int64_t bx = best % w, by = best / w;
                for (int64_t R = std::max(w, h);; R /= 2) {
                    const uint32_t window = uint32_t(2 * R + 1);
                    const int64_t ux = int64_t(searchTestDraw(state) % window);
                    const int64_t sx = std::clamp<int64_t>(bx + ux - R, r, w - 1 - r);
                    const int64_t uy = int64_t(searchTestDraw(state) % window);
                    const int64_t sy = std::clamp<int64_t>(by + uy - R, r, h - 1 - r);
                    int64_t c = sy * w + sx;
                    if (!L.valid[size_t(c)]) c = L.near[size_t(c)];
                    if (c >= 0 && tryIt(c)) {
                        bx = best % w;
                        by = best / w;
                    }
                    if (R == 1) break;
                }
                L.nnf[size_t(p)] = int32_t(best);
                L.err[size_t(p)] = bestErr;
            }
        }
    }
}

bool searchTestSameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

double searchTestTargetErrorSum(const Level& L) {
    double sum = 0;
    for (int32_t p : L.targets) sum += L.err[size_t(p)];
    return sum;
}

// A textured level with a hole in the middle and a repeatable starting field.
std::unique_ptr<Level> searchTestTexturedLevel(int64_t w, int64_t h, int r, int64_t x0, int64_t y0, int64_t x1,
                                               int64_t y1, uint32_t salt) {
    auto level = healfixture::makeLevel(w, h, r, healfixture::holeRect(w, h, x0, y0, x1, y1));
    healfixture::paintTexture(*level, salt);
    // Smooth the texture a little so that neighbouring sources resemble each other.
    Heal::Colours smooth = level->img;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            F4 sum = level->img[size_t(y * w + x)];
            if (x + 1 < w) sum += level->img[size_t(y * w + x + 1)];
            if (y + 1 < h) sum += level->img[size_t((y + 1) * w + x)];
            smooth[size_t(y * w + x)] = sum / 3.0f;
        }
    level->img = smooth;
    healfixture::seedField(*level, salt + 1);
    return level;
}

} // namespace

TEST(HealPatchDistance, EqualsThePlainSumOverTheClippedPatch) {
    auto level = healfixture::makeLevel(24, 20, 3, healfixture::holeRect(24, 20, 9, 8, 13, 12));
    healfixture::paintTexture(*level, 5);
    const Level& L = *level;
    const Heal::View view(L);
    struct Case {
        int r;
        int64_t x, y;
    } cases[] = {{3, 0, 0}, {3, 23, 19}, {3, 0, 10}, {3, 12, 0}, {3, 11, 10}, {3, 2, 1},
                 {2, 23, 0}, {2, 5, 19}, {1, 0, 0},  {1, 10, 9}, {1, 23, 19}, {2, 1, 18}};
    for (const auto& c : cases) {
        const int64_t p = c.y * L.w + c.x;
        for (int32_t s : {L.validList.front(), L.validList[L.validList.size() / 2], L.validList.back()}) {
            const float full = Heal::patchDistance(view, c.r, p, s, FLT_MAX);
            EXPECT_EQ(full, searchTestPlainDistance(L, c.r, p, s)) << c.r << " " << c.x << "," << c.y;
            EXPECT_NEAR(full, searchTestExactDistance(L, c.r, p, s), 1e-5 * searchTestExactDistance(L, c.r, p, s));
        }
        EXPECT_EQ(Heal::patchDistance(view, c.r, L.validList[3], L.validList[3], FLT_MAX), 0.0f);
    }
}

TEST(HealPatchDistance, TheBoundedFormAcceptsExactlyWhatTheFullSumAccepts) {
    auto level = healfixture::makeLevel(30, 26, 3, healfixture::holeRect(30, 26, 10, 9, 19, 17));
    healfixture::paintTexture(*level, 8);
    const Level& L = *level;
    const Heal::View view(L);
    int accepted = 0, refused = 0, abandoned = 0;
    for (size_t i = 0; i < L.targets.size(); i += 7) {
        const int64_t p = L.targets[i];
        const int64_t s = L.validList[Heal::seedMix(3, i, 0) % L.validList.size()];
        const float full = searchTestPlainDistance(L, 3, p, s);
        const int64_t firstRow = -std::min<int64_t>(3, p / L.w);
        const float rowSum = searchTestPlainDistance(L, 3, p, s, firstRow);
        for (float bound : {full, std::nextafter(full, FLT_MAX), std::nextafter(full, 0.0f), full * 0.5f,
                            rowSum, 0.0f, FLT_MAX, full * 2.0f}) {
            const float bounded = Heal::patchDistance(view, 3, p, s, bound);
            EXPECT_EQ(bounded < bound, full < bound) << i << " " << bound;
            if (full < bound) {
                EXPECT_EQ(bounded, full);
                ++accepted;
            } else {
                EXPECT_GE(bounded, bound);
                ++refused;
            }
            // A first row that already reaches the bound ends the sum right there.
            if (rowSum >= bound && rowSum < full) {
                EXPECT_EQ(bounded, rowSum);
                ++abandoned;
            }
        }
    }
    EXPECT_GT(accepted, 50);
    EXPECT_GT(refused, 50);
    EXPECT_GT(abandoned, 20);
}

// The quick refusal may never refuse a candidate the exact distance takes: with
// the bound just above the exact sum it must say no, whatever the magnitudes of
// the terms (the rounding of the two orders of additions differs most when they
// spread widely). Clearly farther candidates it refuses.
TEST(HealQuickRefusal, NeverRefusesWhatTheExactSumWouldTake) {
    constexpr int64_t stride = 9;
    F4 a[stride * 7], b[stride * 7];
    uint32_t state = 12345;
    auto next = [&] { return state = Heal::mixBits(state + 0x9E3779B9u); };
    auto value = [&](int spread) {
        const float unit = float(next() % 1000001) / 1000000.0f;
        return std::ldexp(unit, int(next() % uint32_t(spread + 1)) - spread + 8);
    };
    const bool avx2 = __builtin_cpu_supports("avx2");
    int refusedFar = 0, trials = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const int spread = trial % 4 == 0 ? 0 : trial % 4 == 1 ? 8 : trial % 4 == 2 ? 30 : 120;
        const int64_t rows = 1 + trial % 7, cols = 1 + (trial / 7) % 7;
        for (int64_t i = 0; i < stride * 7; ++i)
            for (int lane = 0; lane < 4; ++lane) {
                a[i][lane] = value(spread);
                // Now and then equal pixels, so some terms are exactly zero.
                b[i][lane] = next() % 5 == 0 ? a[i][lane] : value(spread);
            }
        float exact = 0.0f;
        for (int64_t y = 0; y < rows; ++y)
            for (int64_t x = 0; x < cols; ++x) {
                const F4 d = a[y * stride + x] - b[y * stride + x];
                const F4 q = d * d;
                exact += ((q[0] + q[1]) + q[2]) + q[3];
            }
        // With seven columns, the two-pixel form must answer as the four-lane one.
        const bool wide = cols == 7 && avx2 && trial % 2 == 0;
        auto reaches = [&](float bound) {
            if (wide) return Heal::surelyReachesSeven(a, stride, b, stride, rows, bound);
            return cols == 7 ? Heal::surelyReaches<7>(a, stride, b, stride, rows, cols, bound)
                             : Heal::surelyReaches(a, stride, b, stride, rows, cols, bound);
        };
        ASSERT_FALSE(reaches(std::nextafter(exact, FLT_MAX))) << trial;
        ASSERT_FALSE(reaches(exact * (1.0f + 0x1p-20f) + FLT_MIN)) << trial;
        ASSERT_FALSE(reaches(FLT_MAX)) << trial;
        if (exact > 0.0f) {
            ++trials;
            if (reaches(exact * 0.99f)) ++refusedFar;
        }
    }
    EXPECT_EQ(refusedFar, trials);
    EXPECT_GT(trials, 2900);
}

TEST(HealQuickRefusal, TheRemainderWithoutADivisionIsTheRemainder) {
    for (uint32_t d : {1u, 2u, 3u, 7u, 945u, 65535u, 65536u, 2147483647u, 2147483648u, 2147483649u, 4294967295u}) {
        const uint64_t inverse = Heal::remainderInverse(d);
        for (uint32_t a : {0u, 1u, d - 1, d, d + 1, 2u * d + 1, 2147483648u, 4294967295u, 0x9E3779B9u, 123456789u})
            EXPECT_EQ(Heal::remainder32(a, d, inverse), a % d) << a << " % " << d;
    }
}

TEST(HealMeasure, ACornerTargetComparesOnlyTheFourByFourBlockInsideTheLevel) {
    auto level = healfixture::makeLevel(20, 20, 3, healfixture::holeRect(20, 20, 0, 0, 2, 2));
    Level& L = *level;
    const int64_t s = 10 * 20 + 10;
    ASSERT_TRUE(L.valid[size_t(s)]);
    // The target's block differs from the source by (1, 2, 3, 4) per pixel; the parts of
    // the source patch a whole patch would add are far off, so any extra pixel shows.
    for (int64_t y = 0; y < 4; ++y)
        for (int64_t x = 0; x < 4; ++x) L.img[size_t(y * 20 + x)] = F4{1, 2, 3, 4};
    for (int64_t y = 7; y <= 13; ++y)
        for (int64_t x = 7; x <= 13; ++x)
            if (x < 10 || y < 10) L.img[size_t(y * 20 + x)] = F4{100, 100, 100, 100};
    for (int32_t p : L.targets) L.nnf[size_t(p)] = int32_t(s);
    Heal::measure(L, 3, CancelToken());
    EXPECT_EQ(L.err[0], 16.0f * 30.0f);
    for (int32_t p : L.targets) EXPECT_EQ(L.err[size_t(p)], searchTestPlainDistance(L, 3, p, s)) << p;
}

TEST(HealMeasure, TheWideAndThePlainMeasureGiveThePlainDistanceFromColoursAndFromBytes) {
    // Fractions on both sides where a level has no bytes, as a coarser level's
    // averages are; whole colours outside the hole where it has. Targets reach the
    // level's edges, so clipped patches are measured too.
    for (int r : {1, 2, 3})
        for (bool fromBytes : {true, false}) {
            auto level = healfixture::makeLevel(96, 90, r, healfixture::holeRect(96, 90, 2, 30, 70, 88));
            Level& L = *level;
            healfixture::paintTexture(L, 60u + uint32_t(r));
            healfixture::wholeOutsideWithBytes(L);
            if (!fromBytes) {
                L.bytes.clear();
                for (int64_t p = 0; p < L.n; ++p)
                    if (!L.hole[size_t(p)]) L.img[size_t(p)] = L.img[size_t(p)] / 3.0f;
            }
            healfixture::seedField(L, 13);
            for (bool wide : {true, false}) {
                std::fill(L.err.begin(), L.err.end(), -1.0f);
                Heal::setSearchWideForTesting(wide);
                Heal::measure(L, r, CancelToken());
                Heal::setSearchWideForTesting(true);
                for (int32_t p : L.targets)
                    ASSERT_EQ(L.err[size_t(p)], searchTestPlainDistance(L, r, p, L.nnf[size_t(p)]))
                        << "r " << r << " bytes " << fromBytes << " wide " << wide << " target " << p;
            }
        }
}

TEST(HealPatchMatch, NoSweepsOnlyMeasuresAndALevelWithoutTargetsIsUntouched) {
    auto level = searchTestTexturedLevel(40, 36, 2, 14, 12, 25, 22, 11);
    Level& L = *level;
    std::fill(L.err.begin(), L.err.end(), 12345.0f);
    const std::vector<int32_t> field = L.nnf;
    Heal::patchMatch(L, 2, 0, 77, CancelToken());
    EXPECT_EQ(L.nnf, field);
    std::vector<uint8_t> isTarget(size_t(L.n), 0);
    for (int32_t p : L.targets) isTarget[size_t(p)] = 1;
    for (int64_t p = 0; p < L.n; ++p) {
        if (isTarget[size_t(p)])
            EXPECT_EQ(L.err[size_t(p)], searchTestPlainDistance(L, 2, p, L.nnf[size_t(p)])) << p;
        else
            EXPECT_EQ(L.err[size_t(p)], 12345.0f) << p;
    }

    auto empty = healfixture::makeLevel(30, 30, 3, std::vector<uint8_t>(900, 0));
    healfixture::paintTexture(*empty, 2);
    ASSERT_TRUE(empty->targets.empty());
    std::fill(empty->err.begin(), empty->err.end(), 7.0f);
    Heal::patchMatch(*empty, 3, 2, 1, CancelToken());
    Heal::measure(*empty, 3, CancelToken());
    EXPECT_TRUE(std::all_of(empty->err.begin(), empty->err.end(), [](float e) { return e == 7.0f; }));
    EXPECT_TRUE(std::all_of(empty->nnf.begin(), empty->nnf.end(), [](int32_t s) { return s == -1; }));
}

TEST(HealPatchMatch, EqualDistancesKeepTheCurrentMatch) {
    // Every source patch is the same flat colour, so every candidate ties with the current match.
    auto level = healfixture::makeLevel(30, 30, 2, healfixture::holeRect(30, 30, 11, 11, 19, 19));
    Level& L = *level;
    healfixture::paintTexture(L, 4);
    for (int64_t p = 0; p < L.n; ++p)
        if (!L.hole[size_t(p)]) L.img[size_t(p)] = F4{50, 60, 70, 255};
    healfixture::seedField(L, 9);
    const std::vector<int32_t> field = L.nnf;
    Heal::patchMatch(L, 2, 3, 5, CancelToken());
    EXPECT_EQ(L.nnf, field);

    // The errors stay the distances of the kept matches.
    for (int32_t p : L.targets) EXPECT_EQ(L.err[size_t(p)], searchTestPlainDistance(L, 2, p, L.nnf[size_t(p)])) << p;
    EXPECT_GT(L.err[15 * 30 + 15], 0.0f);
}

TEST(HealPatchMatch, RandomPositionsAreClampedAndAnInvalidOneTriesItsNearestCentreOrNothing) {
    // r = 1 on 6 x 6: random positions are clamped to columns and rows 1..4. Valid centres
    // are only A = (1, 1), the current match, and B = (4, 4), a perfect one.
    constexpr int64_t w = 6, A = 1 * w + 1, B = 4 * w + 4, T = 5 * w + 0;
    auto make = [&](bool nearB) {
        auto level = std::make_unique<Level>(w, w);
        Level& L = *level;
        L.valid.assign(size_t(L.n), 0);
        L.valid[A] = L.valid[B] = 1;
        L.validList = {int32_t(A), int32_t(B)};
        L.near.assign(size_t(L.n), nearB ? int32_t(B) : -1);
        L.near[A] = int32_t(A);
        L.near[B] = int32_t(B);
        L.targets = {int32_t(T)};
        L.rowStart.assign(size_t(w + 1), 0);
        L.rowStart[w] = 1;
        L.ty0 = L.ty1 = 5;
        L.nnf.assign(size_t(L.n), -1);
        L.nnf[T] = int32_t(A);
        L.err.assign(size_t(L.n), 0.0f);
        // The target's clipped patch is black like B's; A's differs.
        for (int64_t p : {int64_t(0), int64_t(1), int64_t(w), int64_t(w + 1)})
            L.img[size_t(A - w + p)] = F4{50, 0, 0, 0};
        return level;
    };
    // The positions tried while the centre stays at A: radii 6, 3, 1.
    auto positions = [&](uint32_t seed) {
        uint32_t state = searchTestBandState(seed, 0, 0);
        std::vector<int64_t> tried;
        for (int64_t R : {6, 3, 1}) {
            const int64_t sx = std::clamp<int64_t>(1 + int64_t(searchTestDraw(state) % uint32_t(2 * R + 1)) - R, 1, 4);
            const int64_t sy = std::clamp<int64_t>(1 + int64_t(searchTestDraw(state) % uint32_t(2 * R + 1)) - R, 1, 4);
            tried.push_back(sy * w + sx);
        }
        return tried;
    };
    uint32_t missSeed = 0, hitSeed = 0;
    for (uint32_t seed = 1; seed < 2000 && (missSeed == 0 || hitSeed == 0); ++seed) {
        const auto tried = positions(seed);
        const bool hitsB = std::find(tried.begin(), tried.end(), B) != tried.end();
        const bool offA = std::any_of(tried.begin(), tried.end(), [&](int64_t c) { return c != A && c != B; });
        if (!hitsB && offA && missSeed == 0) missSeed = seed;
        if (hitsB && hitSeed == 0) hitSeed = seed;
    }
    ASSERT_NE(missSeed, 0u);
    ASSERT_NE(hitSeed, 0u);

    struct Case {
        uint32_t seed;
        bool nearB;
        int64_t match;
    } cases[] = {
        {missSeed, false, A}, // invalid positions whose near is -1: no candidate at all
        {missSeed, true, B},  // the same positions now lead to B through near
        {hitSeed, false, B},  // a position landing on B itself
    };
    for (const auto& c : cases) {
        auto level = make(c.nearB);
        Heal::patchMatch(*level, 1, 1, c.seed, CancelToken());
        EXPECT_EQ(level->nnf[T], c.match) << c.seed << " " << c.nearB;
        EXPECT_EQ(level->err[T], searchTestPlainDistance(*level, 1, T, c.match));
    }
}

TEST(HealPatchMatch, FollowsTheSerialBandOrderWithTheBorderSnapshotOnOneAndEightThreads) {
    // 56 x 56 targets: above the size that runs the bands in parallel.
    auto start = searchTestTexturedLevel(110, 100, 3, 30, 25, 80, 75, 21);
    ASSERT_GE(start->targets.size(), 2048u);
    Heal::measure(*start, 3, CancelToken());
    const double measured = searchTestTargetErrorSum(*start);
    for (int sweeps : {1, 2, 3}) {
        Level expected = *start;
        searchTestReferenceMatch(expected, 3, sweeps, 0xBEEF);
        EXPECT_LT(searchTestTargetErrorSum(expected), measured);
        // The AVX2 search (where the processor has it) and the plain one find the same field.
        for (bool wide : {true, false})
            for (int threads : {1, 8}) {
                Level level = *start;
                Heal::setSearchWideForTesting(wide);
                tbb::task_arena arena(threads);
                arena.execute([&] { Heal::patchMatch(level, 3, sweeps, 0xBEEF, CancelToken()); });
                Heal::setSearchWideForTesting(true);
                EXPECT_EQ(level.nnf, expected.nnf) << sweeps << " sweeps, " << threads << " threads, wide " << wide;
                EXPECT_TRUE(searchTestSameBits(level.err, expected.err))
                    << sweeps << " sweeps, " << threads << " threads, wide " << wide;
            }
    }
    // Reading the neighbouring band's improved row instead of its start-of-sweep copy
    // gives another field on this level, in a forward sweep (the band above) and in a
    // backward one (the band below), so the rule is what the result follows.
    Level engine = *start;
    Heal::patchMatch(engine, 3, 2, 0xBEEF, CancelToken());
    for (auto border : {SearchTestBorder::liveForward, SearchTestBorder::liveBackward}) {
        Level live = *start;
        searchTestReferenceMatch(live, 3, 2, 0xBEEF, border);
        EXPECT_NE(live.nnf, engine.nnf) << int(border);
    }
}

TEST(HealPatchMatch, BandsOfTwoOrThreeTargetsFollowThePlainSearch) {
    // A column of hole seven rows tall at radius 1: the targets' ninth row is a band
    // of its own, two targets against the level's left edge and three away from it,
    // so a band ends before the target whose draws are taken two targets ahead.
    for (const int64_t x : {int64_t(0), int64_t(20)}) {
        auto start = healfixture::makeLevel(40, 30, 1, healfixture::holeRect(40, 30, x, 5, x + 1, 12));
        healfixture::paintTexture(*start, 9);
        healfixture::seedField(*start, 10);
        ASSERT_EQ(start->ty1 - start->ty0, 8);
        ASSERT_EQ(start->rowStart[size_t(start->ty1) + 1] - start->rowStart[size_t(start->ty1)], x == 0 ? 2 : 3);
        Level expected = *start;
        searchTestReferenceMatch(expected, 1, 2, 0xABCD);
        for (bool wide : {true, false}) {
            Level level = *start;
            Heal::setSearchWideForTesting(wide);
            Heal::patchMatch(level, 1, 2, 0xABCD, CancelToken());
            Heal::setSearchWideForTesting(true);
            EXPECT_EQ(level.nnf, expected.nnf) << x << " wide " << wide;
            EXPECT_TRUE(searchTestSameBits(level.err, expected.err)) << x << " wide " << wide;
        }
    }
}

TEST(HealPatchMatch, ALevelsBytesGiveTheSameFieldAsItsColours) {
    // Whole colours outside the hole, as a picture's opaque and clear pixels give,
    // and fractions inside it, as the votes leave; radii 1 to 3 on a level whose
    // targets reach its edges, so clipped patch rows are compared too.
    for (int r : {1, 2, 3}) {
        auto start = healfixture::makeLevel(96, 90, r, healfixture::holeRect(96, 90, 2, 30, 70, 88));
        Level& L = *start;
        healfixture::paintTexture(L, 40u + uint32_t(r));
        healfixture::wholeOutsideWithBytes(L);
        healfixture::seedField(L, 9);
        Level colours = L;
        colours.bytes.clear();
        Heal::measure(colours, r, CancelToken());
        Heal::measure(L, r, CancelToken());
        ASSERT_TRUE(searchTestSameBits(L.err, colours.err)) << r;
        for (bool wide : {true, false}) {
            Level fromBytes = L, fromColours = colours;
            Heal::setSearchWideForTesting(wide);
            Heal::patchMatch(fromBytes, r, 2, 0xC0FFEE, CancelToken());
            Heal::patchMatch(fromColours, r, 2, 0xC0FFEE, CancelToken());
            Heal::setSearchWideForTesting(true);
            EXPECT_NE(fromColours.nnf, L.nnf) << r;
            EXPECT_EQ(fromBytes.nnf, fromColours.nnf) << r << " wide " << wide;
            EXPECT_TRUE(searchTestSameBits(fromBytes.err, fromColours.err)) << r << " wide " << wide;
        }
    }
}

TEST(HealPatchMatch, ASmallLevelRunsInBandOrderWithTheSameBorderRule) {
    auto start = searchTestTexturedLevel(48, 44, 2, 16, 14, 32, 30, 31);
    ASSERT_LT(start->targets.size(), 2048u);
    ASSERT_GT((start->ty1 - start->ty0 + 8) / 8, 2);
    for (uint32_t seed : {1u, 977u, 0xFFFFFFFFu}) {
        Level expected = *start, level = *start;
        searchTestReferenceMatch(expected, 2, 3, seed);
        tbb::task_arena arena(8);
        arena.execute([&] { Heal::patchMatch(level, 2, 3, seed, CancelToken()); });
        EXPECT_EQ(level.nnf, expected.nnf) << seed;
        EXPECT_TRUE(searchTestSameBits(level.err, expected.err)) << seed;
    }
}

TEST(HealPatchMatch, ACancelledSearchThrowsAndKeepsAConsistentField) {
    auto level = searchTestTexturedLevel(40, 36, 2, 14, 12, 25, 22, 3);
    const std::vector<int32_t> field = level->nnf;
    CancelToken stopped;
    stopped.cancel();
    EXPECT_THROW(Heal::patchMatch(*level, 2, 2, 1, stopped), CancelledError);
    EXPECT_EQ(level->nnf, field);
    EXPECT_THROW(Heal::measure(*level, 2, stopped), CancelledError);
}

} // namespace vintor
