// The healing entry points and the synthesis driver: argument checks, early
// returns, fallbacks, the pyramid, progress, the same bits on any number of
// threads, cancellation and the memory allowance.

#include "VintorEngine/Retouch/HealEngine.hpp"

#include "Bench/BenchPatterns.hpp"
#include "HealSupport.hpp"
#include "HeapUse.hpp"

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace vintor {

namespace {

// A textured picture without red: blue and green stripes with noise.
Bitmap32 healTexture(int64_t w, int64_t h, uint32_t seed) {
    Bitmap32 b(w, h);
    std::mt19937 random(seed);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            b(x, y) = Px::rgb(0, int((x * 9 + y * 4) % 160 + random() % 40), int((y * 13) % 200 + random() % 30));
    return b;
}

// A mask with the box set; the picture's pixels there painted red so a fill shows.
std::vector<uint8_t> healHoleIn(Bitmap32& picture, RectI box, uint8_t value = 255) {
    std::vector<uint8_t> m(size_t(picture.count()), 0);
    for (int64_t y = box.y; y < box.bottom(); ++y)
        for (int64_t x = box.x; x < box.right(); ++x) {
            m[size_t(y * picture.w + x)] = value;
            picture(x, y) = Px::rgb(255, 0, 0);
        }
    return m;
}


// Progress values as they come.
struct HealProgress {
    std::vector<double> seen;
    std::function<void(double)> closure() {
        return [this](double f) { seen.push_back(f); };
    }
};

const CancelToken healRun;

} // namespace

TEST(HealEntry, ShortMasksAreRefusedBeforeAnyWorkLongerOnesAccepted) {
    Bitmap32 picture(6, 5);
    picture.fill(Px::rgb(9, 9, 9));
    const std::vector<uint8_t> fine(30, 0), shortMask(29, 0), longMask(31, 0);
    CancelToken stopped;
    stopped.cancel();
    const std::string holeSentence = "The hole mask needs one byte per pixel.";
    const std::string sampleSentence = "The sample mask needs one byte per pixel.";
    struct Case {
        const std::vector<uint8_t>* hole;
        const std::vector<uint8_t>* sample;
        const CancelToken* cancel;
        std::string said;
    } cases[] = {
        {&shortMask, nullptr, &healRun, holeSentence},
        {&shortMask, &shortMask, &healRun, holeSentence},
        {&fine, &shortMask, &healRun, sampleSentence},
        {&shortMask, nullptr, &stopped, holeSentence}, // checked before the token
        {&fine, &shortMask, &stopped, sampleSentence},
        {&longMask, &longMask, &healRun, ""},
    };
    for (const auto& c : cases) {
        HealProgress p;
        EXPECT_EQ(testheal::refusal([&] { Heal::fill(picture, *c.hole, c.sample, 1, *c.cancel, p.closure()); }), c.said);
        if (!c.said.empty()) {
            EXPECT_TRUE(p.seen.empty());
        }
        if (!c.sample) {
            EXPECT_EQ(testheal::refusal([&] { Heal::spot(picture, *c.hole, 1, *c.cancel); }), c.said);
        }
    }
}

TEST(HealEntry, CancelledEmptyAndTrivialCalls) {
    CancelToken stopped;
    stopped.cancel();
    Bitmap32 empty(0, 0);
    const std::vector<uint8_t> none;
    EXPECT_THROW(Heal::fill(empty, none, nullptr, 1, stopped, {}), CancelledError);
    EXPECT_THROW(Heal::spot(empty, none, 1, stopped), CancelledError);

    HealProgress p;
    const auto out = Heal::fill(empty, none, nullptr, 1, healRun, p.closure());
    EXPECT_EQ(out->count(), 0);
    EXPECT_EQ(p.seen, std::vector<double>{1.0});
    EXPECT_EQ(Heal::spot(empty, none, 1, healRun)->count(), 0);

    // All-zero and all-hole masks (bytes past the picture ignored) come back unchanged.
    const Bitmap32 picture = healTexture(20, 16, 1);
    std::vector<uint8_t> zero(320, 0), all(320, 200), allThenZero(330, 255);
    std::fill(allThenZero.begin() + 320, allThenZero.end(), 0);
    for (const auto* mask : {&zero, &all, &allThenZero}) {
        HealProgress q;
        const auto filled = Heal::fill(picture, *mask, nullptr, 1, healRun, q.closure());
        EXPECT_NE(filled.get(), &picture);
        EXPECT_EQ(filled->pixels(), picture.pixels());
        EXPECT_EQ(q.seen, std::vector<double>{1.0});
        EXPECT_EQ(Heal::spot(picture, *mask, 1, healRun)->pixels(), picture.pixels());
        // With a sample mask too: nothing to sample is no error.
        EXPECT_EQ(Heal::fill(picture, *mask, &zero, 1, healRun, {})->pixels(), picture.pixels());
    }
}

TEST(HealEntry, AUniformColourComesBackInTheHoleWithFillAndSpot) {
    for (const uint32_t colour : {Px::rgb(30, 140, 200), 0x80406080u}) {
        Bitmap32 picture(64, 48);
        picture.fill(colour);
        const auto hole = healHoleIn(picture, RectI(20, 15, 14, 12));
        const auto kept = picture.pixels();
        HealProgress p;
        const auto filled = Heal::fill(picture, hole, nullptr, 3, healRun, p.closure());
        const auto spotted = Heal::spot(picture, hole, 3, healRun);
        for (int64_t i = 0; i < picture.count(); ++i) {
            const uint32_t expected = hole[size_t(i)] ? colour : picture.px[i];
            ASSERT_EQ(filled->px[i], expected) << std::hex << colour << " fill at " << std::dec << i;
            ASSERT_EQ(spotted->px[i], expected) << std::hex << colour << " spot at " << std::dec << i;
        }
        EXPECT_EQ(picture.pixels(), kept);
        EXPECT_EQ(p.seen.back(), 1.0);
    }
}

// The result starts as a copy of the picture, made past the caches for a large one:
// on both sides of that size, every pixel away from the hole is the picture's.
TEST(HealEntry, TheResultKeepsThePictureAwayFromTheHole) {
    for (const int64_t w : {1024, 1100}) {
        SCOPED_TRACE(w);
        const int64_t h = 1000;
        Bitmap32 picture(w, h);
        for (int64_t i = 0; i < picture.count(); ++i) picture.px[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
        std::vector<uint8_t> hole(size_t(picture.count()), 0);
        for (int64_t y = 480; y < 520; ++y)
            for (int64_t x = 500; x < 540; ++x) hole[size_t(y * w + x)] = 255;
        const auto filled = Heal::fill(picture, hole, nullptr, 1, healRun, {});
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x)
                if (y < 440 || y >= 560 || x < 460 || x >= 580) {
                    ASSERT_EQ(filled->px[y * w + x], picture.px[y * w + x]) << x << ", " << y;
                }
    }
}

TEST(HealEntry, ADarkSquareOnGreyDisappearsIntoTheGrey) {
    Bitmap32 picture(80, 60);
    picture.fill(Px::gray(128));
    for (int64_t y = 25; y < 35; ++y)
        for (int64_t x = 35; x < 45; ++x) picture(x, y) = Px::gray(20);
    std::vector<uint8_t> hole(size_t(picture.count()), 0);
    for (int64_t y = 23; y < 37; ++y)
        for (int64_t x = 33; x < 47; ++x) hole[size_t(y * 80 + x)] = 255;
    const auto filled = Heal::fill(picture, hole, nullptr, 1, healRun, {});
    const auto spotted = Heal::spot(picture, hole, 1, healRun);
    for (const auto* out : {filled.get(), spotted.get()})
        for (int64_t i = 0; i < picture.count(); ++i) {
            const uint32_t p = out->px[i];
            ASSERT_EQ(Px::a(p), 255);
            ASSERT_LE(std::abs(Px::r(p) - 128), 1) << i;
            ASSERT_LE(std::abs(Px::g(p) - 128), 1) << i;
            ASSERT_LE(std::abs(Px::b(p) - 128), 1) << i;
        }
}

TEST(HealEntry, ASampleMaskOnHolePixelsOnlyIsNoSampleMask) {
    Bitmap32 picture = healTexture(70, 50, 4);
    const auto hole = healHoleIn(picture, RectI(25, 18, 16, 12));
    const auto sample = hole;
    HealProgress with, without;
    const auto a = Heal::fill(picture, hole, &sample, 9, healRun, with.closure());
    const auto b = Heal::fill(picture, hole, nullptr, 9, healRun, without.closure());
    EXPECT_EQ(a->pixels(), b->pixels());
    EXPECT_EQ(with.seen, without.seen);
}

TEST(HealSynthesis, TexturedHolesAreFilledFromThePictureAndTheRestKept) {
    Bitmap32 picture = healTexture(90, 70, 5);
    const auto hole = healHoleIn(picture, RectI(30, 25, 20, 16));
    // A sample area on the left only.
    std::vector<uint8_t> sample(size_t(picture.count()), 0);
    for (int64_t y = 0; y < 70; ++y)
        for (int64_t x = 0; x < 25; ++x) sample[size_t(y * 90 + x)] = 255;
    const auto kept = picture.pixels();
    const auto outputs = {Heal::fill(picture, hole, nullptr, 2, healRun, {}),
                          Heal::fill(picture, hole, &sample, 2, healRun, {}), Heal::spot(picture, hole, 2, healRun)};
    for (const auto& out : outputs)
        for (int64_t i = 0; i < picture.count(); ++i) {
            if (!hole[size_t(i)]) {
                ASSERT_EQ(out->px[i], picture.px[i]);
                continue;
            }
            // The sources hold no red, the hole did.
            ASSERT_LE(Px::r(out->px[i]), 2) << i;
            ASSERT_EQ(Px::a(out->px[i]), 255) << i;
        }
    EXPECT_EQ(picture.pixels(), kept);
}

TEST(HealSynthesis, SmallerPatchesThenInterpolationWhenNoPatchFits) {
    struct Case {
        int64_t w, h;
        RectI hole;
        int radius;
    } cases[] = {
        {30, 12, RectI(12, 3, 4, 4), 3},
        {30, 6, RectI(18, 0, 12, 6), 2}, // six rows: no 7 x 7 patch
        {30, 4, RectI(18, 0, 12, 4), 1},
        {30, 2, RectI(18, 0, 12, 2), 0}, // not even 3 x 3: push-pull
        {9, 9, RectI(2, 0, 5, 9), 0},    // every 3 x 3 window touches the hole
    };
    const uint32_t colour = Px::rgb(90, 20, 240);
    for (const auto& c : cases) {
        Bitmap32 picture(c.w, c.h);
        picture.fill(colour);
        const auto hole = healHoleIn(picture, c.hole);
        int radius = -1;
        int64_t levels = -1;
        const auto out = Heal::synthesize(picture, picture.clone(), hole.data(), nullptr, 1, healRun, {},
                                          Heal::spotPlan, [&](const Heal::LevelDone& d) {
                                              radius = d.radius;
                                              levels = d.count;
                                          });
        EXPECT_EQ(radius, c.radius) << c.w << "x" << c.h;
        if (c.radius == 0) {
            EXPECT_EQ(levels, 0);
        }
        const auto spotted = Heal::spot(picture, hole, 1, healRun);
        for (int64_t i = 0; i < picture.count(); ++i) {
            ASSERT_EQ(out->px[i], hole[size_t(i)] ? colour : picture.px[i]) << c.w << "x" << c.h << " at " << i;
            ASSERT_EQ(spotted->px[i], out->px[i]);
        }
    }
}

TEST(HealSynthesis, TheOutputTakesThePicturesPixelsWhateverItHeldBefore) {
    // The copy is made beside the search, and the returns before it make it too: a
    // texture larger than one piece of the copy, the push-pull fallback, a hole with
    // nothing else and an empty hole.
    struct Case {
        int64_t w, h;
        RectI hole;
    } cases[] = {
        {700, 420, RectI(300, 180, 40, 30)},
        {600, 2, RectI(18, 0, 12, 2)},
        {40, 30, RectI(0, 0, 40, 30)},
        {40, 30, RectI()},
    };
    for (const auto& c : cases) {
        Bitmap32 picture = healTexture(c.w, c.h, 5);
        const auto hole = healHoleIn(picture, c.hole);
        const auto plain = Heal::synthesize(picture, picture.clone(), hole.data(), nullptr, 3, healRun, {},
                                            Heal::fillPlan);
        auto stale = std::make_shared<Bitmap32>(c.w, c.h);
        stale->fill(0x5A5A5A5Au);
        const auto out =
            Heal::synthesize(picture, stale, hole.data(), nullptr, 3, healRun, {}, Heal::fillPlan);
        EXPECT_EQ(out, stale);
        ASSERT_EQ(out->pixels(), plain->pixels()) << c.w << "x" << c.h;
        // Outside the hole the picture itself.
        for (int64_t i = 0; i < picture.count(); ++i) {
            if (!hole[size_t(i)]) {
                ASSERT_EQ(out->px[i], picture.px[i]) << c.w << "x" << c.h << " at " << i;
            }
        }
    }
}

namespace {

struct HealPyramidSeen {
    int64_t count = 0;
    std::vector<int64_t> indices;
    std::vector<int64_t> held;
    std::vector<std::pair<int64_t, int64_t>> sizes;
};

HealPyramidSeen healPyramidOf(const Bitmap32& picture, const std::vector<uint8_t>& hole, HealProgress& p) {
    HealPyramidSeen seen;
    Heal::synthesize(picture, picture.clone(), hole.data(), nullptr, 1, healRun, p.closure(), Heal::fillPlan,
                     [&](const Heal::LevelDone& d) {
                         seen.count = d.count;
                         seen.indices.push_back(d.index);
                         seen.held.push_back(d.levelsHeld);
                         seen.sizes.emplace_back(d.level.w, d.level.h);
                     });
    return seen;
}

} // namespace

TEST(HealSynthesis, ThePyramidFollowsTheHoleDepthAndTheRegionSize) {
    struct Case {
        int64_t w, h;
        RectI hole;
        int64_t levels; // -1: at least 2
    } cases[] = {
        {100, 80, RectI(40, 10, 6, 60), 1},  // depth 3: one level
        {100, 80, RectI(40, 10, 8, 60), -1}, // depth 4: more
        {39, 200, RectI(14, 90, 12, 12), 1}, // 39 wide: never a second level
        {40, 200, RectI(14, 90, 12, 12), 2},
        {160, 120, RectI(50, 40, 40, 30), -1},
    };
    for (const auto& c : cases) {
        Bitmap32 picture = healTexture(c.w, c.h, 7);
        const auto hole = healHoleIn(picture, c.hole);
        HealProgress p;
        const auto seen = healPyramidOf(picture, hole, p);
        if (c.levels > 0) {
            EXPECT_EQ(seen.count, c.levels) << c.w << "x" << c.h;
        } else {
            EXPECT_GE(seen.count, 2);
        }
        ASSERT_EQ(seen.indices.size(), size_t(seen.count));
        // Coarsest first; each level sees the coarser ones released.
        for (int64_t k = 0; k < seen.count; ++k) {
            const int64_t L = seen.count - 1 - k;
            EXPECT_EQ(seen.indices[size_t(k)], L);
            EXPECT_EQ(seen.held[size_t(k)], L + 1);
            if (k > 0) {
                EXPECT_EQ(seen.sizes[size_t(k - 1)].first, (seen.sizes[size_t(k)].first + 1) / 2);
            }
        }
        // One report per level start and per iteration, then the final 1.0.
        const Heal::Plan& plan = Heal::fillPlan;
        int64_t reports = 1;
        for (int64_t L = 0; L < seen.count; ++L)
            reports += 1 + (L == seen.count - 1 ? plan.coarseIterations
                            : L == 0            ? plan.fineIterations
                                                : plan.middleIterations);
        EXPECT_EQ(int64_t(p.seen.size()), reports);
        // Never above 0.99 before the one 1.0 at the end, never going back.
        ASSERT_FALSE(p.seen.empty());
        EXPECT_EQ(p.seen.back(), 1.0);
        for (size_t i = 0; i + 1 < p.seen.size(); ++i) {
            EXPECT_LE(p.seen[i], 0.99);
            EXPECT_GT(p.seen[i], 0.0);
            if (i > 0) {
                EXPECT_GE(p.seen[i], p.seen[i - 1]);
            }
        }
    }
}

namespace {

// The pyramid made one level after another with the steps themselves: the patch
// radius, then each coarser level while the last is deeper than 3 and at least 40
// across, kept while it has 64 centres and a depth of 1.
std::vector<std::pair<int64_t, int64_t>> healLevelsOneByOne(const Bitmap32& picture, const std::vector<uint8_t>& hole,
                                                            const Heal::Plan& plan, int& radius) {
    const RectI box = Heal::maskBounds(hole.data(), picture.w, picture.h);
    const RectI region = Heal::chooseRegion(picture.w, picture.h, box, nullptr, hole.data(), plan);
    std::vector<std::unique_ptr<Heal::Level>> levels;
    levels.push_back(Heal::finestLevel(picture, region, hole.data(), nullptr, healRun));
    for (radius = 3; radius >= 1; --radius) {
        Heal::findValid(*levels[0], radius, healRun);
        if (!levels[0]->validList.empty()) break;
    }
    std::vector<std::pair<int64_t, int64_t>> sizes{{levels[0]->w, levels[0]->h}};
    if (radius == 0) return sizes;
    Heal::findInner(*levels[0], healRun);
    while (levels.back()->maxInner > 3.0f && std::min(levels.back()->w, levels.back()->h) >= 40 &&
           levels.size() <= 11) {
        auto next = Heal::down(*levels.back(), healRun);
        Heal::findValid(*next, radius, healRun);
        if (next->validList.size() < 64) break;
        Heal::findInner(*next, healRun);
        if (next->maxInner < 1.0f) break;
        sizes.emplace_back(next->w, next->h);
        levels.push_back(std::move(next));
    }
    return sizes;
}

} // namespace

TEST(HealSynthesis, ThePyramidMadeSideBySideHoldsTheLevelsMadeOneByOne) {
    struct Case {
        int64_t w, h;
        std::vector<RectI> holes;
        const char* what;
    } cases[] = {
        {300, 260, {RectI(120, 100, 61, 61)}, "a square in the middle"},
        {300, 260, {RectI(0, 100, 61, 61)}, "against the left edge"},
        {300, 260, {RectI(239, 199, 61, 61)}, "in the corner"},
        {300, 260, {RectI(100, 40, 7, 180)}, "a stripe three deep"},
        {300, 260, {RectI(100, 40, 8, 180)}, "a stripe four deep"},
        {40, 300, {RectI(10, 100, 20, 20)}, "40 across"},
        {300, 260, {RectI(20, 20, 260, 220)}, "most of the picture"},
    };
    // Lines every six pixels leave no 7 x 7 patch, only 5 x 5 ones: the radius drops
    // after the coarser levels' centres were found for the usual one.
    Case lined{200, 200, {RectI(60, 60, 40, 40)}, "lines and a square"};
    for (int64_t y = 0; y < 200; y += 6) lined.holes.push_back(RectI(0, y, 200, 1));
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back(lined);
    for (const auto& c : all) {
        Bitmap32 picture = healTexture(c.w, c.h, 5);
        std::vector<uint8_t> hole(size_t(picture.count()), 0);
        for (const RectI& r : c.holes)
            for (int64_t y = r.y; y < r.bottom(); ++y)
                for (int64_t x = r.x; x < r.right(); ++x) hole[size_t(y * c.w + x)] = 255;
        for (const Heal::Plan* plan : {&Heal::spotPlan, &Heal::fillPlan}) {
            int radius = -1;
            const auto expected = healLevelsOneByOne(picture, hole, *plan, radius);
            std::vector<std::pair<int64_t, int64_t>> seen;
            int seenRadius = -1;
            Heal::synthesize(picture, picture.clone(), hole.data(), nullptr, 1, healRun, {}, *plan,
                             [&](const Heal::LevelDone& d) {
                                 seen.emplace(seen.begin(), d.level.w, d.level.h);
                                 seenRadius = d.radius;
                             });
            EXPECT_EQ(seen, expected) << c.what;
            EXPECT_EQ(seenRadius, radius) << c.what;
        }
    }
}

TEST(HealSynthesis, ACoarserLevelWithFewerThan64ValidCentresIsNotUsed) {
    Bitmap32 picture = healTexture(120, 100, 6);
    const auto hole = healHoleIn(picture, RectI(60, 30, 30, 30));
    // A 16 x 16 sample square: 100 centres of 7 x 7 patches at full size, one once halved.
    std::vector<uint8_t> sample(size_t(picture.count()), 0);
    for (int64_t y = 10; y < 26; ++y)
        for (int64_t x = 10; x < 26; ++x) sample[size_t(y * 120 + x)] = 255;
    auto levelsOf = [&](const std::vector<uint8_t>* s) {
        int64_t count = 0;
        Heal::synthesize(picture, picture.clone(), hole.data(), s ? s->data() : nullptr, 1, healRun, {},
                         Heal::fillPlan, [&](const Heal::LevelDone& d) { count = d.count; });
        return count;
    };
    EXPECT_EQ(levelsOf(&sample), 1);
    EXPECT_GE(levelsOf(nullptr), 2);
}

namespace {

// Everything a run leaves, as bits: the output and every level's field, error and colours.
struct HealRunBits {
    std::vector<uint32_t> pixels;
    std::vector<std::vector<int32_t>> nnf;
    std::vector<std::vector<uint32_t>> err;
    std::vector<std::vector<uint32_t>> img;
    bool operator==(const HealRunBits&) const = default;
};

template <class Plane>
std::vector<uint32_t> healBitsOf(const Plane& v) {
    std::vector<uint32_t> bits(v.size() * sizeof(v[0]) / 4);
    if (!bits.empty()) std::memcpy(bits.data(), v.data(), bits.size() * 4);
    return bits;
}

HealRunBits healRunOn(int threads, const Bitmap32& picture, const std::vector<uint8_t>& hole, const Heal::Plan& plan) {
    HealRunBits bits;
    tbb::task_arena arena(threads);
    arena.execute([&] {
        const auto out = Heal::synthesize(picture, picture.clone(), hole.data(), nullptr, 12345, healRun, {}, plan,
                                          [&](const Heal::LevelDone& d) {
                                              bits.nnf.push_back(d.level.nnf);
                                              bits.err.push_back(healBitsOf(d.level.err));
                                              bits.img.push_back(healBitsOf(d.level.img));
                                          });
        bits.pixels = out->pixels();
    });
    return bits;
}

} // namespace

namespace {

// A heal of a crop of the benchmarks' photo-like scene, with the pixels today's
// engine gives it pinned by their hash: the faster steps must give the same.
struct HealPinCase {
    const char* name;
    bool spot;
    int64_t w, h, left, top;
    // Dabs: centre and radius in crop pixels, soft over their outer third.
    std::vector<std::array<double, 3>> dabs;
    // Fill only: the sample mask's box; empty for none.
    RectI sample;
    // The rows from this one down are half transparent.
    int64_t translucentFrom;
    uint64_t hash;
};

std::vector<uint8_t> healPinHole(const HealPinCase& c) {
    std::vector<uint8_t> hole(size_t(c.w * c.h), 0);
    for (const auto& d : c.dabs)
        for (int64_t y = 0; y < c.h; ++y)
            for (int64_t x = 0; x < c.w; ++x) {
                const double e = std::hypot(double(x) + 0.5 - d[0], double(y) + 0.5 - d[1]);
                const double inner = d[2] * 2.0 / 3.0;
                const double a = e <= inner ? 1.0 : e >= d[2] ? 0.0 : (d[2] - e) / (d[2] - inner);
                uint8_t& v = hole[size_t(y * c.w + x)];
                v = std::max(v, uint8_t(std::lround(a * 255.0)));
            }
    return hole;
}

Bitmap32 healPinPicture(const HealPinCase& c) {
    Bitmap32 b(c.w, c.h, bench::photoPicture(c.w, c.h, 1, c.left, c.top, 6000, 4000));
    for (int64_t y = c.translucentFrom; y < c.h; ++y)
        for (int64_t x = 0; x < c.w; ++x) b(x, y) = (b(x, y) & 0x00FFFFFFu) | 0x80000000u;
    return b;
}

uint64_t healPinHash(const Bitmap32& b) {
    uint64_t hash = 1469598103934665603ull;
    for (int64_t i = 0; i < b.count(); ++i) {
        hash ^= b.px[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

// The case's heal: a spot, or a fill from its sample box or without one.
std::shared_ptr<Bitmap32> healPinRun(const HealPinCase& c, const Bitmap32& picture) {
    const std::vector<uint8_t> hole = healPinHole(c);
    std::vector<uint8_t> sample(size_t(c.w * c.h), 0);
    for (int64_t y = c.sample.y; y < c.sample.bottom(); ++y)
        for (int64_t x = c.sample.x; x < c.sample.right(); ++x) sample[size_t(y * c.w + x)] = 255;
    return c.spot ? Heal::spot(picture, hole, 1, healRun)
                  : Heal::fill(picture, hole, c.sample.isEmpty() ? nullptr : &sample, 7, healRun, {});
}

} // namespace

TEST(HealSynthesis, CropsOfTheBenchmarkSceneHealToThePinnedPixels) {
    const HealPinCase cases[] = {
        {"spot in the middle", true, 160, 120, 1200, 900, {{80.5, 60.5, 14}}, {}, 1000, 0xb317ec5936ca2181ull},
        {"spot at the crop's left edge", true, 200, 150, 4100, 2700, {{9.5, 70.5, 18}}, {}, 1000,
         0xe5e00fe90660d006ull},
        {"spot in the picture's corner", true, 96, 96, 0, 0, {{5.5, 5.5, 10}}, {}, 1000, 0x6b1a7bb117bc7e9full},
        {"spot stroke of three dabs", true, 240, 110, 2500, 3100, {{90.5, 50.5, 12}, {110.5, 56.5, 12}, {130.5, 62.5, 12}},
         {}, 1000, 0x2100c1fb69e6d484ull},
        {"spot over translucent rows", true, 150, 150, 3333, 1777, {{75.5, 75.5, 16}}, {}, 70, 0x263b54c28fa79ae9ull},
        {"fill without a sample mask", false, 180, 140, 700, 2200, {{60.5, 70.5, 20}, {75.5, 70.5, 20}}, {}, 1000,
         0x4a36160930cb5efbull},
        {"fill from a sample box", false, 200, 160, 5200, 300, {{140.5, 80.5, 18}}, RectI(0, 0, 110, 160), 1000,
         0x771a6f2a4d2f1847ull},
    };
    // The pyramid's wide and plain rows alike.
    for (const bool wide : {true, false})
        for (const HealPinCase& c : cases) {
            const Bitmap32 picture = healPinPicture(c);
            Heal::setPyramidWideForTesting(wide);
            const auto out = healPinRun(c, picture);
            Heal::setPyramidWideForTesting(true);
            int64_t changed = 0;
            for (int64_t i = 0; i < out->count(); ++i) changed += out->px[i] != picture.px[i];
            // A heal that changed nothing would pin nothing.
            EXPECT_GT(changed, 100) << c.name;
            EXPECT_EQ(healPinHash(*out), c.hash) << c.name << " wide " << wide;
        }
}

TEST(HealSynthesis, AHoleOfTheLastShapeTakesOverItsAnalysisWithTheSameBits) {
    // In order: the same shape again elsewhere in the picture (taken over), the shape a
    // pixel and a fraction off in a region of the same size, a sampled fill between (which
    // keeps no memo), two dabs, the level's edge, translucent rows, a small region, no
    // patch at all, and fills. Opaque unless said; nothing pinned.
    const HealPinCase calls[] = {
        {"disc", true, 150, 130, 1200, 900, {{75.5, 65.5, 20}}, {}, 130, 0},
        {"disc again elsewhere", true, 150, 130, 3000, 2500, {{75.5, 65.5, 20}}, {}, 130, 0},
        {"disc once more", true, 150, 130, 400, 3100, {{75.5, 65.5, 20}}, {}, 130, 0},
        {"disc a pixel right", true, 150, 130, 400, 3100, {{76.5, 65.5, 20}}, {}, 130, 0},
        {"disc a fraction right", true, 150, 130, 400, 3100, {{76.75, 65.5, 20}}, {}, 130, 0},
        {"sampled fill between", false, 150, 130, 2000, 1000, {{76.75, 65.5, 20}}, RectI(0, 0, 75, 130), 130, 0},
        {"the fraction once more", true, 150, 130, 5000, 200, {{76.75, 65.5, 20}}, {}, 130, 0},
        {"two dabs", true, 150, 130, 5000, 200, {{50.5, 65.5, 14}, {90.5, 60.5, 14}}, {}, 130, 0},
        {"two dabs again", true, 150, 130, 2500, 1500, {{50.5, 65.5, 14}, {90.5, 60.5, 14}}, {}, 130, 0},
        {"at the left edge", true, 150, 130, 2500, 1500, {{6.5, 65.5, 16}}, {}, 130, 0},
        {"at the left edge again", true, 150, 130, 100, 100, {{6.5, 65.5, 16}}, {}, 130, 0},
        {"over translucent rows", true, 150, 130, 100, 100, {{75.5, 65.5, 20}}, {}, 60, 0},
        {"over translucent rows again", true, 150, 130, 2100, 2100, {{75.5, 65.5, 20}}, {}, 60, 0},
        {"small region", true, 12, 11, 800, 800, {{6.5, 5.5, 3}}, {}, 11, 0},
        {"small region again", true, 12, 11, 1800, 2800, {{6.5, 5.5, 3}}, {}, 11, 0},
        {"no patch fits", true, 12, 11, 1800, 2800, {{6.5, 5.5, 9}}, {}, 11, 0},
        {"no patch fits, a second time", true, 12, 11, 900, 700, {{6.5, 5.5, 9}}, {}, 11, 0},
        {"fill of the disc", false, 150, 130, 1200, 900, {{75.5, 65.5, 20}}, {}, 130, 0},
        {"fill of the disc again", false, 150, 130, 4200, 1900, {{75.5, 65.5, 20}}, {}, 130, 0},
    };
    std::vector<std::shared_ptr<Bitmap32>> fresh;
    Heal::setShapeMemoForTesting(false);
    for (const HealPinCase& c : calls) fresh.push_back(healPinRun(c, healPinPicture(c)));
    Heal::setShapeMemoForTesting(true);
    const int64_t takenBefore = Heal::shapeMemoTakenForTesting();
    for (size_t i = 0; i < std::size(calls); ++i) {
        const auto out = healPinRun(calls[i], healPinPicture(calls[i]));
        ASSERT_EQ(out->w, fresh[i]->w) << calls[i].name;
        ASSERT_EQ(out->h, fresh[i]->h) << calls[i].name;
        EXPECT_EQ(std::memcmp(out->px, fresh[i]->px, size_t(out->count()) * 4), 0) << calls[i].name;
    }
    // Each call named "again" or "once more" found the shape of the one before it; a
    // hole no patch fits keeps no memo.
    EXPECT_EQ(Heal::shapeMemoTakenForTesting() - takenBefore, 8);
}

TEST(HealSynthesis, OneSeedGivesTheSameBitsOnOneThreadAndOnEight) {
    Bitmap32 picture = healTexture(160, 120, 8);
    // Over 2,048 targets on the finest level, so its search runs in parallel bands.
    const auto hole = healHoleIn(picture, RectI(50, 40, 50, 40));
    for (const Heal::Plan* plan : {&Heal::fillPlan, &Heal::spotPlan}) {
        const HealRunBits one = healRunOn(1, picture, hole, *plan);
        const HealRunBits eight = healRunOn(8, picture, hole, *plan);
        ASSERT_GE(one.nnf.size(), size_t(2));
        EXPECT_EQ(one.nnf, eight.nnf);
        EXPECT_EQ(one.err, eight.err);
        EXPECT_EQ(one.img, eight.img);
        EXPECT_EQ(one.pixels, eight.pixels);
        EXPECT_NE(one.pixels, picture.pixels());
    }
}

namespace {

// The coarsest level's start as the driver makes it: onion peel, then a random valid
// centre for every target still without a source.
void healStartCoarsest(Heal::Level& l, int r, uint64_t seed, int64_t index) {
    l.nnf.assign(size_t(l.n), -1);
    Heal::onionPeel(l, r, Heal::seedMix(seed, 20973, uint64_t(index)), healRun);
    for (const int32_t p : l.targets)
        if (l.nnf[size_t(p)] < 0)
            l.nnf[size_t(p)] = l.validList[Heal::seedMix(seed, uint64_t(p), 659918) % l.validList.size()];
}

} // namespace

TEST(HealSynthesis, EveryStepTakesItsOwnStreamOfTheSeed) {
    const int64_t seed = 77;
    // One level (depth 3) with two iterations, done again step by step.
    {
        Bitmap32 picture = healTexture(60, 50, 10);
        const auto hole = healHoleIn(picture, RectI(25, 20, 6, 10));
        const Heal::Plan plan{2, 0, 0, 2, false, 4'500'000, true};
        std::vector<Heal::Level> seen;
        Heal::synthesize(picture, picture.clone(), hole.data(), nullptr, seed, healRun, {}, plan,
                         [&](const Heal::LevelDone& d) { seen.push_back(d.level); });
        ASSERT_EQ(seen.size(), size_t(1));
        const RectI region =
            Heal::chooseRegion(60, 50, Heal::maskBounds(hole.data(), 60, 50), nullptr, hole.data(), plan);
        auto l = Heal::finestLevel(picture, region, hole.data(), nullptr, healRun);
        Heal::findValid(*l, 3, healRun);
        Heal::findInner(*l, healRun);
        Heal::findTargets(*l, 3, healRun);
        Heal::nearestValid(*l, healRun);
        l->err.assign(size_t(l->n), 0.0f);
        l->wt.assign(size_t(l->n), 0.0f);
        healStartCoarsest(*l, 3, uint64_t(seed), 0);
        for (int k = 0; k < 2; ++k) {
            Heal::patchMatch(*l, 3, 2, Heal::seedMix(uint64_t(seed), 1, uint64_t(k)), healRun);
            Heal::vote(*l, 3, healRun, true);
        }
        EXPECT_EQ(seen[0].nnf, l->nnf);
        EXPECT_EQ(healBitsOf(seen[0].err), healBitsOf(l->err));
        EXPECT_EQ(healBitsOf(seen[0].img), healBitsOf(l->img));
        // Only the low 32 bits of the seed count.
        EXPECT_EQ(Heal::fill(picture, hole, nullptr, seed, healRun, {})->pixels(),
                  Heal::fill(picture, hole, nullptr, (int64_t(1) << 32) + seed, healRun, {})->pixels());
    }
    // Two levels without iterations: the coarse start by its level index, the fine field carried down.
    {
        // The hole halves to 7 x 6, at most 3 deep, so there is no third level; the second has
        // over 4,096 valid centres, so its onion peel samples them with the seed.
        Bitmap32 picture = healTexture(200, 160, 11);
        const auto hole = healHoleIn(picture, RectI(36, 30, 14, 12));
        const Heal::Plan plan{0, 0, 0, 2, false, 4'500'000, true};
        std::vector<Heal::Level> seen;
        Heal::synthesize(picture, picture.clone(), hole.data(), nullptr, seed, healRun, {}, plan,
                         [&](const Heal::LevelDone& d) { seen.push_back(d.level); });
        ASSERT_EQ(seen.size(), size_t(2));
        const Heal::Level& coarse = seen[0];
        const Heal::Level& fine = seen[1];
        ASSERT_GT(coarse.validList.size(), size_t(4096));
        Heal::Level again = coarse;
        healStartCoarsest(again, 3, uint64_t(seed), 1);
        EXPECT_EQ(again.nnf, coarse.nnf);
        Heal::Level carried = fine;
        carried.nnf.assign(size_t(carried.n), -1);
        Heal::upsample(coarse, carried, Heal::seedMix(uint64_t(seed), 2827, 0), healRun);
        EXPECT_EQ(carried.nnf, fine.nnf);
    }
}

TEST(HealSynthesis, CancellingLeavesThePictureAsItWasAndReportsNothingMore) {
    Bitmap32 picture = healTexture(100, 80, 9);
    const auto hole = healHoleIn(picture, RectI(35, 30, 30, 20));
    const auto kept = picture.pixels();
    for (const Heal::Plan* plan : {&Heal::fillPlan, &Heal::spotPlan}) {
        HealProgress whole;
        Heal::synthesize(picture, picture.clone(), hole.data(), nullptr, 1, healRun, whole.closure(), *plan);
        ASSERT_GE(whole.seen.size(), size_t(4));
        // Stopped after the first report, in the middle, and right before the finish.
        for (const size_t after : {size_t(1), whole.seen.size() / 2, whole.seen.size() - 1}) {
            CancelToken token;
            std::vector<double> seen;
            auto closure = [&](double f) {
                seen.push_back(f);
                if (seen.size() == after) token.cancel();
            };
            auto output = picture.clone();
            EXPECT_THROW(Heal::synthesize(picture, output, hole.data(), nullptr, 1, token, closure, *plan),
                         CancelledError);
            EXPECT_EQ(seen.size(), after);
            EXPECT_EQ(picture.pixels(), kept);
            EXPECT_EQ(output->pixels(), kept); // composed only at the very end
        }
    }
}

TEST(HealMemory, AnAreaTooLargeForThisComputerIsRefusedBeforeItsLevelsAreMade) {
    // The hole alone is over a million pixels; a level of that size needs some 60 MB.
    Bitmap32 big(1200, 1000);
    big.fill(Px::gray(100));
    std::vector<uint8_t> hole(size_t(big.count()), 0);
    for (int64_t y = 4; y < 996; ++y) std::fill_n(hole.begin() + y * 1200 + 4, 1192, uint8_t(255));
    Bitmap32 small = healTexture(64, 48, 3);
    const auto smallHole = healHoleIn(small, RectI(20, 15, 10, 10));
    const std::string sentence = "This area is too large for the memory this computer has.";
    {
        // 128 MiB of memory: 64 MiB for one call.
        testheal::MemoryPin memory(uint64_t(128) << 20);
        std::string said;
        const int64_t growth = heapuse::peakGrowthDuring(
            [&] { said = testheal::refusal([&] { Heal::fill(big, hole, nullptr, 1, healRun, {}); }); });
        EXPECT_EQ(said, sentence);
        if (heapuse::heapIsMeasurable) {
            // The output copy (4.8 MB) and no level.
            EXPECT_LT(growth, int64_t(16) << 20);
        }
        EXPECT_EQ(testheal::refusal([&] { Heal::spot(big, hole, 1, healRun); }), sentence);
        EXPECT_EQ(big(600, 500), Px::gray(100));
        // A small hole still fits.
        EXPECT_EQ(testheal::refusal([&] { Heal::fill(small, smallHole, nullptr, 1, healRun, {}); }), "");
        EXPECT_EQ(testheal::refusal([&] { Heal::spot(small, smallHole, 1, healRun); }), "");
    }
    // The estimate: a third more than the finest level's planes, and the output copy.
    const double one = Heal::synthesisBytes(RectI(0, 0, 100, 100), 0);
    EXPECT_GT(one, 10000.0 * (16 + 3 + 7 * 4));
    EXPECT_EQ(Heal::synthesisBytes(RectI(0, 0, 100, 100), 1000) - one, 4000.0);
    EXPECT_EQ(Heal::synthesisBytes(RectI(0, 0, 200, 100), 0), 2 * one);
}

} // namespace vintor
