// The healing synthesis' own steps: the working region, the pyramid, the hole
// analysis, the onion-peel start and the composition.

#include "VintorEngine/Retouch/HealEngine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace vintor {

namespace {

using Heal::F4;
using Heal::Level;

// A w x h mask of zeros with the box b set to value.
std::vector<uint8_t> healBoxMask(int64_t w, int64_t h, RectI b, uint8_t value = 255) {
    std::vector<uint8_t> m(size_t(w * h), 0);
    for (int64_t y = b.y; y < b.bottom(); ++y)
        for (int64_t x = b.x; x < b.right(); ++x) m[size_t(y * w + x)] = value;
    return m;
}

// A level whose pixels are all allowed except the hole box; colours random.
std::unique_ptr<Level> healLevel(int64_t w, int64_t h, RectI hole, uint32_t seed) {
    auto l = std::make_unique<Level>(w, h);
    std::mt19937 random(seed);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const size_t i = size_t(y * w + x);
            l->hole[i] = hole.contains(x, y) ? 1 : 0;
            l->allowed[i] = l->hole[i] ? 0 : 1;
            if (!l->hole[i])
                l->img[i] = F4{float(random() % 256), float(random() % 256), float(random() % 256), 255.0f};
        }
    return l;
}

bool healValidByDefinition(const Level& l, int r, int64_t x, int64_t y) {
    if (x < r || y < r || x > l.w - 1 - r || y > l.h - 1 - r) return false;
    for (int64_t dy = -r; dy <= r; ++dy)
        for (int64_t dx = -r; dx <= r; ++dx)
            if (!l.allowed[size_t((y + dy) * l.w + x + dx)]) return false;
    return true;
}

const CancelToken healGo;

} // namespace

TEST(HealRegion, LocalMarginWholePictureAndSampleArea) {
    // One sample pixel inside the hole, which must not widen the area.
    auto sample = healBoxMask(200, 100, RectI(150, 10, 10, 10));
    sample[size_t(45 * 200 + 55)] = 255;
    const auto sampleHole = healBoxMask(200, 100, RectI(50, 40, 10, 10));
    const auto bigHole = healBoxMask(1000, 800, RectI(400, 300, 20, 10));
    const auto cornerHole = healBoxMask(1000, 800, RectI(5, 5, 10, 10));
    struct Case {
        int64_t w, h;
        RectI box;
        const std::vector<uint8_t>* sample;
        const std::vector<uint8_t>* hole;
        const Heal::Plan* plan;
        RectI region;
    } cases[] = {
        // 3 x 20 + 96 = 156 on every side.
        {1000, 800, RectI(400, 300, 20, 10), nullptr, &bigHole, &Heal::fillPlan, RectI(244, 144, 332, 322)},
        {1000, 800, RectI(5, 5, 10, 10), nullptr, &cornerHole, &Heal::fillPlan, RectI(0, 0, 141, 141)},
        {1000, 800, RectI(400, 300, 20, 10), nullptr, &bigHole, &Heal::spotPlan, RectI(0, 0, 1000, 800)},
        // Hole and sample boxes together, grown by 3.
        {200, 100, RectI(50, 40, 10, 10), &sample, &sampleHole, &Heal::fillPlan, RectI(47, 7, 116, 46)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Heal::chooseRegion(c.w, c.h, c.box, c.sample ? c.sample->data() : nullptr, c.hole->data(), *c.plan),
                  c.region)
            << c.region.description();
}

TEST(HealRegion, TheBudgetShrinksTheBandButNeverBelowEight) {
    const RectI box(40, 40, 20, 20);
    const auto hole = healBoxMask(100, 100, box);
    for (const int64_t budget : {int64_t(1), int64_t(100), int64_t(1296), int64_t(1600), int64_t(1601),
                                 int64_t(2500), int64_t(6399), int64_t(9999), int64_t(10000)}) {
        const Heal::Plan plan{1, 1, 1, 2, false, budget, false};
        // The widest band from 8 to 100 whose box fits, by trying every one.
        int64_t best = 8;
        for (int64_t g = 8; g <= 100; ++g)
            if (box.inflate(g).intersect(RectI(0, 0, 100, 100)).area() <= budget) best = g;
        const RectI expected = box.inflate(best).intersect(RectI(0, 0, 100, 100));
        EXPECT_EQ(Heal::chooseRegion(100, 100, box, nullptr, hole.data(), plan), expected) << budget;
    }
    // A 1600-pixel budget: 40 x 40, a band of 10.
    const Heal::Plan small{1, 1, 1, 2, false, 1600, false};
    EXPECT_EQ(Heal::chooseRegion(100, 100, box, nullptr, hole.data(), small), RectI(30, 30, 40, 40));
    const Heal::Plan tiny{1, 1, 1, 2, false, 10, false};
    EXPECT_EQ(Heal::chooseRegion(100, 100, box, nullptr, hole.data(), tiny), RectI(32, 32, 36, 36));
}

TEST(HealPyramid, TheFinestLevelTakesColoursHoleAndSampleFromThePicture) {
    Bitmap32 picture(4, 3);
    for (int64_t i = 0; i < 12; ++i) picture.px[i] = Px::rgb(int(i * 20), 7, 9);
    picture.px[5] = 0x80FF0000u;
    picture.px[10] = 0x00FFFFFFu;
    const auto hole = healBoxMask(4, 3, RectI(2, 1, 1, 1), 9);
    auto sample = std::vector<uint8_t>(12, 1);
    sample[9] = 0;
    const auto level = Heal::finestLevel(picture, RectI(1, 1, 3, 2), hole.data(), sample.data(), healGo);
    ASSERT_EQ(level->n, 6);
    EXPECT_EQ(level->hole, (Heal::Flags{0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(level->allowed, (Heal::Flags{1, 0, 1, 0, 1, 1}));
    const float k = 128.0f / 255.0f;
    const F4 half{0.0f, 0.0f, 255.0f * k, 128.0f};
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(level->img[0][lane], half[lane]);
        EXPECT_EQ(level->img[1][lane], 0.0f);                          // hole: zero
        EXPECT_EQ(level->img[3][lane], Heal::premultipliedLanes(picture.px[9])[lane]); // outside the sample
        EXPECT_EQ(level->img[4][lane], 0.0f);                          // fully transparent
    }
    const auto whole = Heal::finestLevel(picture, RectI(0, 0, 4, 3), hole.data(), nullptr, healGo);
    EXPECT_EQ(whole->allowed[9], 1);
    EXPECT_EQ(whole->allowed[6], 0);
    // Every pixel outside the hole, opaque or not, has the lanes of the one conversion.
    for (int64_t i = 0; i < 12; ++i) {
        if (whole->hole[size_t(i)]) continue;
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(whole->img[size_t(i)][lane], Heal::premultipliedLanes(picture.px[i])[lane]) << i;
    }
}

TEST(HealPyramid, TheFinestLevelGivesRunsOfOpaquePixelsWhatOnePixelAtATimeWould) {
    // Rows 37 wide with runs of opaque pixels (taken four at once) broken by hole
    // marks, clear and half-covered pixels, with and without a sample mask.
    struct Case {
        int seed;
        bool sampled;
        bool onlyOpaqueOrClear;
    };
    const Case cases[] = {{1, false, true}, {2, true, true}, {3, false, false}, {4, true, false}};
    for (const Case& c : cases) {
        std::mt19937 random(uint32_t(c.seed));
        const int64_t w = 37, h = 9;
        Bitmap32 picture(w, h);
        std::vector<uint8_t> hole(size_t(w * h), 0), sample(size_t(w * h), 1);
        for (int64_t i = 0; i < w * h; ++i) {
            const uint32_t colour = random() & 0x00FFFFFFu;
            const int kind = int(random() % 16);
            const uint32_t alpha = kind == 0 ? 0u : kind == 1 && !c.onlyOpaqueOrClear ? 0x7F000000u : 0xFF000000u;
            picture.px[i] = colour | alpha;
            if (random() % 11 == 0) hole[size_t(i)] = uint8_t(1 + random() % 255);
            if (c.sampled && random() % 7 == 0) sample[size_t(i)] = 0;
        }
        const RectI region(2, 1, 33, 7);
        // Every row with colours, some, rows past either end, and none: once completed
        // (colours from the bytes, or made whole where there are no bytes), the same.
        const std::array<std::array<int64_t, 2>, 5> coloured{
            {{0, INT64_MAX}, {2, 5}, {-4, 3}, {6, 99}, {4, 4}}};
        for (const auto& rows : coloured)
            for (const bool wide : {true, false}) {
                Heal::setPyramidWideForTesting(wide);
                const uint8_t* sampled = c.sampled ? sample.data() : nullptr;
                const auto level = Heal::finestLevel(picture, region, hole.data(), sampled, healGo, rows[0], rows[1]);
                Heal::setPyramidWideForTesting(true);
                Heal::completeColours(*level, healGo);
                EXPECT_EQ(level->bytes.empty(), !c.onlyOpaqueOrClear) << c.seed;
                for (int64_t y = 0; y < region.h; ++y)
                    for (int64_t x = 0; x < region.w; ++x) {
                        const int64_t i = y * region.w + x, from = (region.y + y) * w + region.x + x;
                        const uint32_t v = picture.px[from];
                        const bool inHole = hole[size_t(from)] != 0;
                        ASSERT_EQ(level->hole[size_t(i)], inHole ? 1 : 0) << c.seed << " " << i << " wide " << wide;
                        ASSERT_EQ(level->allowed[size_t(i)], !inHole && sample[size_t(from)] != 0 ? 1 : 0)
                            << c.seed << " " << i;
                        const F4 want = inHole ? F4{0, 0, 0, 0} : Heal::premultipliedLanes(v);
                        for (int lane = 0; lane < 4; ++lane)
                            ASSERT_EQ(level->img[size_t(i)][lane], want[lane]) << c.seed << " " << i;
                        if (!level->bytes.empty()) {
                            ASSERT_EQ(level->bytes[size_t(i)], inHole || v >> 24 == 0 ? 0u : v) << c.seed << " " << i;
                        }
                    }
            }
    }
}

TEST(HealPyramid, TheFinestLevelKeepsItsBytesOnlyWhereEveryPixelOutsideTheHoleIsOpaqueOrClear) {
    struct Case {
        uint32_t inHole, outside;
        bool kept;
    };
    const Case cases[] = {
        {0x80FF0000u, 0xFF102030u, true},  // half-transparent only inside the hole
        {0xFF405060u, 0x00FFFFFFu, true},  // a clear pixel outside, whatever its colour bytes
        {0xFF405060u, 0xFE102030u, false}, // one nearly opaque pixel outside
        {0xFF405060u, 0x01102030u, false}, // one nearly clear pixel outside
    };
    for (const Case& c : cases) {
        Bitmap32 picture(5, 4);
        for (int64_t i = 0; i < 20; ++i) picture.px[i] = Px::rgb(int(i * 11), int(255 - i), 9);
        picture.px[7] = c.inHole;
        picture.px[13] = c.outside;
        const auto hole = healBoxMask(5, 4, RectI(2, 1, 1, 1), 9);
        const auto level = Heal::finestLevel(picture, RectI(0, 0, 5, 4), hole.data(), nullptr, healGo);
        ASSERT_EQ(level->bytes.empty(), !c.kept) << std::hex << c.outside;
        if (!c.kept) continue;
        // Where they are kept, every pixel outside the hole has the lanes of its colours.
        for (int64_t i = 0; i < 20; ++i) {
            if (level->hole[size_t(i)]) continue;
            const F4 fromBytes = Heal::byteLanes(level->bytes[size_t(i)]);
            for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(fromBytes[lane], level->img[size_t(i)][lane]) << i;
        }
    }
}

// Frees a few dirty blocks of the given size, for the next planes of that size to reuse.
void healDirtyBlocks(int64_t bytes) {
    std::vector<std::vector<uint8_t>> blocks(4, std::vector<uint8_t>(size_t(bytes), 0xAB));
    EXPECT_EQ(blocks.back().back(), 0xAB);
}

TEST(HealPyramid, LevelsWriteEveryFlagThoughTheirBlocksComeUncleared) {
    struct Case {
        int64_t w, h;
        RectI hole, sample;
    };
    // Odd and even sizes, holes at an edge and a corner, a sample box or none.
    const Case cases[] = {{9, 7, RectI(3, 2, 2, 3), RectI()},
                          {16, 10, RectI(0, 4, 5, 6), RectI(2, 0, 14, 10)},
                          {13, 12, RectI(10, 0, 3, 3), RectI(0, 0, 12, 12)}};
    for (const Case& c : cases) {
        const int64_t n = c.w * c.h;
        Bitmap32 picture(c.w, c.h);
        for (int64_t i = 0; i < n; ++i) picture.px[i] = Px::rgb(int(i * 7), int(i * 3), 5);
        const auto hole = healBoxMask(c.w, c.h, c.hole);
        const auto sample = healBoxMask(c.w, c.h, c.sample, 1);
        const uint8_t* sampled = c.sample.isEmpty() ? nullptr : sample.data();
        healDirtyBlocks(n);
        const auto fine = Heal::finestLevel(picture, RectI(0, 0, c.w, c.h), hole.data(), sampled, healGo);
        for (int64_t i = 0; i < n; ++i) {
            const uint8_t inHole = hole[size_t(i)] != 0 ? 1 : 0;
            EXPECT_EQ(fine->hole[size_t(i)], inHole) << c.w << " at " << i;
            EXPECT_EQ(fine->allowed[size_t(i)], !inHole && (!sampled || sampled[i] != 0) ? 1 : 0) << c.w << " at " << i;
        }
        healDirtyBlocks(n / 4 + 1);
        const auto coarse = Heal::down(*fine, healGo);
        for (int64_t y = 0; y < coarse->h; ++y)
            for (int64_t x = 0; x < coarse->w; ++x) {
                uint8_t anyHole = 0, allAllowed = 1;
                for (int64_t fy = 2 * y; fy <= std::min(2 * y + 1, c.h - 1); ++fy)
                    for (int64_t fx = 2 * x; fx <= std::min(2 * x + 1, c.w - 1); ++fx) {
                        anyHole = anyHole | fine->hole[size_t(fy * c.w + fx)];
                        allAllowed = allAllowed & fine->allowed[size_t(fy * c.w + fx)];
                    }
                const size_t i = size_t(y * coarse->w + x);
                EXPECT_EQ(coarse->hole[i], anyHole) << c.w << " at " << i;
                EXPECT_EQ(coarse->allowed[i], anyHole ? 0 : allAllowed) << c.w << " at " << i;
            }
    }
}

TEST(HealPyramid, DownHalvesWithPartialEdgeBlocksAndHoleBlocks) {
    Level fine(5, 3);
    for (int64_t i = 0; i < 15; ++i) {
        fine.img[size_t(i)] = F4{float(i), float(2 * i), 1.0f, 255.0f};
        fine.allowed[size_t(i)] = 1;
    }
    // One hole pixel among the four of coarse pixel (0, 0).
    fine.hole[6] = 1;
    fine.allowed[6] = 0;
    fine.img[6] = lanes::zero;
    // A pixel outside the sample: its block is not allowed, but keeps its mean.
    fine.allowed[3] = 0;
    const auto coarse = Heal::down(fine, healGo);
    ASSERT_EQ(coarse->w, 3);
    ASSERT_EQ(coarse->h, 2);
    struct Case {
        int64_t index;
        uint8_t hole, allowed;
        F4 colour;
    } cases[] = {
        {0, 1, 0, lanes::zero},
        {1, 0, 0, F4{(2 + 3 + 7 + 8) / 4.0f, (4 + 6 + 14 + 16) / 4.0f, 1, 255}},
        {2, 0, 1, F4{(4 + 9) / 2.0f, (8 + 18) / 2.0f, 1, 255}},   // odd width: one column
        {3, 0, 1, F4{(10 + 11) / 2.0f, (20 + 22) / 2.0f, 1, 255}}, // odd height: one row
        {5, 0, 1, F4{14, 28, 1, 255}},                            // the corner: one pixel
    };
    for (const auto& c : cases) {
        EXPECT_EQ(coarse->hole[size_t(c.index)], c.hole) << c.index;
        EXPECT_EQ(coarse->allowed[size_t(c.index)], c.allowed) << c.index;
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_FLOAT_EQ(coarse->img[size_t(c.index)][lane], c.colour[lane]) << c.index;
    }
    CancelToken stopped;
    stopped.cancel();
    EXPECT_THROW(Heal::down(fine, stopped), CancelledError);
}

// A finest level with bytes halves from them; the same coarser level, to the bit, as
// from its colours, at even and odd sizes, with clear pixels and a hole at an edge.
TEST(HealPyramid, DownFromALevelsBytesGivesTheSameLevelAsFromItsColours) {
    for (const auto& [w, h] : {std::pair<int64_t, int64_t>{16, 12}, {17, 9}, {9, 14}}) {
        Bitmap32 picture(w, h);
        std::mt19937 random(uint32_t(w * 31 + h));
        for (int64_t i = 0; i < w * h; ++i)
            picture.px[i] = random() % 7 == 0 ? 0x00123456u : (0xFF000000u | (random() & 0xFFFFFFu));
        const auto hole = healBoxMask(w, h, RectI(w - 4, 2, 4, 5), 9);
        const auto level = Heal::finestLevel(picture, RectI(0, 0, w, h), hole.data(), nullptr, healGo);
        ASSERT_FALSE(level->bytes.empty()) << w << " " << h;
        Level colours = *level;
        decltype(colours.bytes)().swap(colours.bytes);
        const auto fromBytes = Heal::down(*level, healGo);
        const auto fromColours = Heal::down(colours, healGo);
        ASSERT_EQ(fromBytes->n, fromColours->n);
        EXPECT_EQ(fromBytes->hole, fromColours->hole) << w << " " << h;
        EXPECT_EQ(fromBytes->allowed, fromColours->allowed) << w << " " << h;
        for (int64_t i = 0; i < fromBytes->n; ++i)
            EXPECT_EQ(0, std::memcmp(&fromBytes->img[size_t(i)], &fromColours->img[size_t(i)], sizeof(F4)))
                << w << " " << h << " " << i;
    }
}

// The finest level's planes, to the bit; the colours of the rows that have them.
bool healSameFinest(const Level& a, const Level& b) {
    if (a.hole != b.hole || a.allowed != b.allowed || a.bytes != b.bytes || a.colouredFrom != b.colouredFrom ||
        a.colouredTo != b.colouredTo)
        return false;
    const int64_t from = std::clamp<int64_t>(a.colouredFrom, 0, a.h), to = std::clamp<int64_t>(a.colouredTo, from, a.h);
    const size_t first = size_t(from * a.w), count = size_t((to - from) * a.w);
    return std::memcmp(&a.img[first], &b.img[first], count * sizeof(F4)) == 0;
}

// Long runs of opaque pixels, taken sixteen or four at once by the wide rows, broken
// by hole marks, pixels outside the sample, clear ones and (in some cases)
// half-covered ones that fall off that path, at widths that leave every remainder.
TEST(HealPyramid, TheFinestLevelsWideAndPlainRowsGiveTheSamePlanes) {
    for (const int64_t w : {int64_t(13), int64_t(37), int64_t(70)})
        for (const int kind : {0, 1, 2}) {
            const bool sampled = kind != 0, translucent = kind == 2;
            const int64_t h = 11;
            std::mt19937 random(uint32_t(w * 3 + kind));
            Bitmap32 picture(w + 3, h);
            std::vector<uint8_t> hole(size_t(picture.count()), 0), sample(size_t(picture.count()), 1);
            for (int64_t i = 0; i < picture.count(); ++i) {
                const uint32_t odd = random() % 48;
                const uint32_t alpha = odd == 0 ? 0u : odd == 1 && translucent ? 0x7F000000u : 0xFF000000u;
                picture.px[i] = (random() & 0x00FFFFFFu) | alpha;
                if (random() % 61 == 0) hole[size_t(i)] = uint8_t(1 + random() % 255);
                if (sampled) sample[size_t(i)] = random() % 47 == 0 ? 0 : uint8_t(1 + random() % 255);
            }
            const RectI region(2, 1, w, h - 2);
            for (const auto& rows : {std::array<int64_t, 2>{0, INT64_MAX}, std::array<int64_t, 2>{3, 6}}) {
                std::unique_ptr<Level> made[2];
                for (const bool wide : {true, false}) {
                    Heal::setPyramidWideForTesting(wide);
                    made[wide] = Heal::finestLevel(picture, region, hole.data(), sampled ? sample.data() : nullptr,
                                                   healGo, rows[0], rows[1]);
                    Heal::setPyramidWideForTesting(true);
                }
                EXPECT_EQ(made[0]->bytes.empty(), translucent) << w << " " << kind;
                EXPECT_TRUE(healSameFinest(*made[0], *made[1])) << w << " " << kind << " rows " << rows[0];
            }
        }
}

// Halving four blocks at once gives the plain halving's level to the bit: from
// colours of every magnitude (so another order of the additions would round
// otherwise, and -0 lanes keep the first addition to zero) and from bytes, with
// scattered hole and sample flags, at sizes that leave whole and partial blocks over.
TEST(HealPyramid, DownsWideAndPlainRowsGiveTheSameLevel) {
    for (const auto& [w, h] : {std::pair<int64_t, int64_t>{8, 2}, {17, 7}, {26, 3}, {41, 6}, {64, 5}})
        for (const bool fromBytes : {false, true}) {
            Level fine(w, h);
            std::mt19937 random(uint32_t(w * 7 + h));
            for (int64_t i = 0; i < fine.n; ++i) {
                const size_t k = size_t(i);
                fine.hole[k] = random() % 61 == 0 ? 1 : 0;
                fine.allowed[k] = fine.hole[k] == 0 && random() % 17 != 0 ? 1 : 0;
                for (int lane = 0; lane < 4; ++lane)
                    fine.img[k][lane] =
                        random() % 13 == 0 ? -0.0f : std::ldexp(float(random() % 100000), -int(random() % 24));
            }
            // One block of -0 lanes alone: its mean is +0 only after the addition to zero.
            for (const int64_t i : {int64_t(0), int64_t(1), w, w + 1}) {
                fine.hole[size_t(i)] = 0;
                fine.img[size_t(i)] = F4{-0.0f, -0.0f, -0.0f, -0.0f};
            }
            if (fromBytes) {
                fine.bytes.resize(size_t(fine.n));
                for (auto& b : fine.bytes) b = uint32_t(random());
            }
            std::unique_ptr<Level> made[2];
            for (const bool wide : {true, false}) {
                Heal::setPyramidWideForTesting(wide);
                made[wide] = Heal::down(fine, healGo);
                Heal::setPyramidWideForTesting(true);
            }
            EXPECT_EQ(made[0]->hole, made[1]->hole) << w << " " << h;
            EXPECT_EQ(made[0]->allowed, made[1]->allowed) << w << " " << h;
            EXPECT_EQ(0, std::memcmp(made[0]->img.data(), made[1]->img.data(), made[0]->img.size() * sizeof(F4)))
                << w << " " << h << " bytes " << fromBytes;
        }
}

TEST(HealAnalysis, ValidCentresMatchTheirDefinition) {
    struct Case {
        int64_t w, h;
        int r;
        int blocked; // pixels left out of the sample
        uint32_t seed;
    } cases[] = {
        {6, 20, 3, 0, 1},   // narrower than 7: nothing
        {7, 20, 3, 0, 2},   // one column of centres
        {20, 20, 3, 0, 3},  // r - 1 from the edge is never valid
        {20, 20, 3, 1, 4},  // one excluded pixel removes a 7 x 7 block of centres
        {40, 31, 2, 12, 5},
        {300, 40, 1, 200, 6}, // wide: many row chunks
        {3, 3, 1, 0, 7},
        {64, 3, 1, 0, 8},   // whole words of bits
        {65, 9, 2, 30, 9},  // a last word partly used
    };
    for (const auto& c : cases) {
        auto l = healLevel(c.w, c.h, RectI(), c.seed);
        std::mt19937 random(c.seed);
        if (c.blocked == 1) l->allowed[size_t(10 * c.w + 10)] = 0;
        else
            for (int k = 0; k < c.blocked; ++k) l->allowed[random() % size_t(l->n)] = 0;
        Heal::findValid(*l, c.r, healGo);
        std::vector<int32_t> expected;
        for (int64_t y = 0; y < c.h; ++y)
            for (int64_t x = 0; x < c.w; ++x) {
                const bool v = healValidByDefinition(*l, c.r, x, y);
                ASSERT_EQ(l->valid[size_t(y * c.w + x)], v ? 1 : 0) << c.w << "x" << c.h << " at " << x << "," << y;
                if (v) expected.push_back(int32_t(y * c.w + x));
            }
        EXPECT_EQ(l->validList, expected);
        // The search's bits say the same, and nothing past the last pixel.
        ASSERT_EQ(l->validBits.size(), size_t((l->n + 63) / 64));
        for (int64_t i = 0; i < int64_t(l->validBits.size()) * 64; ++i)
            ASSERT_EQ(Heal::validAt(l->validBits.data(), i), i < l->n && l->valid[size_t(i)] != 0)
                << c.w << "x" << c.h << " bit " << i;
        if (c.w == 6) {
            EXPECT_TRUE(l->validList.empty());
        }
        if (c.w == 7) {
            EXPECT_EQ(l->validList.size(), size_t(14));
        }
        if (c.w == 20 && c.blocked == 0) {
            EXPECT_EQ(l->valid[size_t(10 * 20 + 2)], 0);
            EXPECT_EQ(l->valid[size_t(10 * 20 + 3)], 1);
        }
        if (c.blocked == 1) {
            EXPECT_EQ(l->validList.size(), size_t(14 * 14 - 49));
        }
    }
}

TEST(HealAnalysis, ListTrueIsARasterScan) {
    std::mt19937 random(11);
    const std::vector<std::pair<int64_t, int64_t>> sizes{{0, 0}, {1, 1}, {17, 3}, {300, 200}, {5000, 7}};
    for (const auto& [w, h] : sizes) {
        std::vector<uint8_t> flags(size_t(w * h));
        for (auto& f : flags) f = random() % 3 == 0 ? uint8_t(1 + random() % 255) : 0;
        std::vector<int32_t> scan;
        for (int64_t i = 0; i < w * h; ++i)
            if (flags[size_t(i)]) scan.push_back(int32_t(i));
        EXPECT_EQ(Heal::listTrue(flags.data(), w, h, healGo), scan) << w << "x" << h;
    }
}

TEST(HealAnalysis, HoleDepth) {
    struct Case {
        RectI hole;
        float maxInner;
        int64_t probeX, probeY;
        float probe;
    } cases[] = {
        {RectI(), 0.0f, 4, 4, 0.0f},
        {RectI(4, 5, 1, 1), 1.0f, 4, 5, 1.0f},
        {RectI(3, 3, 5, 5), 3.0f, 5, 5, 3.0f},
        {RectI(3, 3, 5, 5), 3.0f, 3, 3, 1.0f},
        {RectI(0, 0, 2, 12), 2.0f, 0, 7, 2.0f}, // the level's edge is not outside the hole
    };
    for (const auto& c : cases) {
        auto l = healLevel(12, 12, c.hole, 3);
        Heal::findInner(*l, healGo);
        EXPECT_EQ(l->maxInner, c.maxInner) << c.hole.description();
        EXPECT_EQ(l->inner[size_t(c.probeY * 12 + c.probeX)], c.probe) << c.hole.description();
        for (int64_t i = 0; i < l->n; ++i)
            if (!l->hole[size_t(i)]) {
                ASSERT_EQ(l->inner[size_t(i)], 0.0f);
            }
    }
}

TEST(HealAnalysis, TargetsAreThePixelsWhosePatchTouchesTheHole) {
    struct Case {
        int64_t w, h;
        std::vector<std::pair<int64_t, int64_t>> holes;
        int r;
    } cases[] = {
        {30, 20, {{10, 10}}, 3},
        {30, 20, {{1, 1}}, 3},
        {30, 20, {{29, 19}}, 3},
        {30, 20, {}, 3},
        {41, 23, {{3, 4}, {20, 10}, {21, 10}, {40, 22}, {7, 20}}, 2},
        {5000, 4, {{4000, 1}}, 1},
    };
    for (const auto& c : cases) {
        Level l(c.w, c.h);
        for (const auto& [x, y] : c.holes) l.hole[size_t(y * c.w + x)] = 1;
        Heal::findTargets(l, c.r, healGo);
        std::vector<int32_t> expected;
        std::vector<int32_t> rowStart{0};
        int64_t ty0 = 0, ty1 = -1, hy0 = 0, hy1 = -1;
        for (int64_t y = 0; y < c.h; ++y) {
            for (int64_t x = 0; x < c.w; ++x) {
                bool touches = false;
                for (const auto& [hx, hy] : c.holes)
                    touches = touches || (std::abs(hx - x) <= c.r && std::abs(hy - y) <= c.r);
                if (touches) {
                    expected.push_back(int32_t(y * c.w + x));
                    if (ty1 < 0) ty0 = y;
                    ty1 = y;
                }
            }
            rowStart.push_back(int32_t(expected.size()));
            for (const auto& [hx, hy] : c.holes)
                if (hy == y) {
                    if (hy1 < 0) hy0 = y;
                    hy1 = y;
                }
        }
        EXPECT_EQ(l.targets, expected);
        EXPECT_EQ(l.rowStart, rowStart);
        EXPECT_EQ(l.ty0, ty0);
        EXPECT_EQ(l.ty1, ty1);
        EXPECT_EQ(l.hy0, hy0);
        EXPECT_EQ(l.hy1, hy1);
    }
    // The single pixel at (10, 10) with r = 3: the 7 x 7 square; at (1, 1) it is clipped to 5 x 5.
    Level one(30, 20), corner(30, 20), none(30, 20);
    one.hole[10 * 30 + 10] = 1;
    corner.hole[1 * 30 + 1] = 1;
    Heal::findTargets(one, 3, healGo);
    Heal::findTargets(corner, 3, healGo);
    Heal::findTargets(none, 3, healGo);
    EXPECT_EQ(one.targets.size(), size_t(49));
    EXPECT_EQ(one.ty0, 7);
    EXPECT_EQ(one.ty1, 13);
    EXPECT_EQ(one.hy0, 10);
    EXPECT_EQ(one.hy1, 10);
    EXPECT_EQ(corner.targets.size(), size_t(25));
    EXPECT_EQ(corner.ty0, 0);
    EXPECT_EQ(corner.ty1, 4);
    EXPECT_TRUE(none.targets.empty());
    EXPECT_EQ(none.rowStart, std::vector<int32_t>(21, 0));
    EXPECT_EQ(none.ty0, 0);
    EXPECT_EQ(none.ty1, -1);
    EXPECT_EQ(none.hy0, 0);
    EXPECT_EQ(none.hy1, -1);
}

TEST(HealAnalysis, NearestValidCentre) {
    Level empty(9, 7);
    empty.valid.assign(63, 0);
    Heal::nearestValid(empty, healGo);
    EXPECT_EQ(std::vector<int32_t>(empty.near.begin(), empty.near.end()), std::vector<int32_t>(63, -1));

    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        const int64_t w = 23, h = 17;
        Level l(w, h);
        l.valid.assign(size_t(w * h), 0);
        std::mt19937 random(seed);
        for (int k = 0; k < 6; ++k) l.valid[random() % size_t(w * h)] = 1;
        Heal::nearestValid(l, healGo);
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                int64_t best = INT64_MAX;
                for (int64_t i = 0; i < w * h; ++i)
                    if (l.valid[size_t(i)]) {
                        const int64_t dx = i % w - x, dy = i / w - y;
                        best = std::min(best, dx * dx + dy * dy);
                    }
                const int32_t got = l.near[size_t(y * w + x)];
                ASSERT_GE(got, 0);
                ASSERT_EQ(l.valid[size_t(got)], 1);
                const int64_t dx = got % w - x, dy = got / w - y;
                EXPECT_EQ(dx * dx + dy * dy, best) << seed << " at " << x << "," << y;
                if (l.valid[size_t(y * w + x)]) {
                    EXPECT_EQ(got, y * w + x);
                }
            }
    }
}

TEST(HealOnion, ManyCentresAreSampledToExactly4096EvenlyWithASeededOffset) {
    // 80 x 80 with r = 1: 78 x 78 = 6,084 valid centres.
    auto l = healLevel(80, 80, RectI(), 5);
    Heal::findValid(*l, 1, healGo);
    ASSERT_EQ(l->validList.size(), size_t(6084));
    const double step = 6084.0 / 4096.0;
    std::vector<std::vector<int32_t>> lists;
    for (uint32_t seed : {1u, 2u, 3u, 99u}) {
        const auto list = Heal::onionCandidates(*l, seed);
        ASSERT_EQ(list.size(), size_t(4096));
        // Positions in the valid list: rising by one step each, starting within the first step.
        std::vector<int64_t> at;
        for (const int32_t c : list) {
            const auto it = std::lower_bound(l->validList.begin(), l->validList.end(), c);
            ASSERT_TRUE(it != l->validList.end() && *it == c);
            at.push_back(it - l->validList.begin());
        }
        EXPECT_LT(double(at.front()), step);
        for (size_t q = 1; q < at.size(); ++q) {
            EXPECT_GT(at[q], at[q - 1]);
            EXPECT_LE(double(at[q] - at[q - 1]), std::ceil(step));
        }
        EXPECT_GE(double(at.back()), 6084.0 - 1.0 - step);
        lists.push_back(list);
    }
    EXPECT_FALSE(lists[0] == lists[1] && lists[1] == lists[2] && lists[2] == lists[3]);
    // Few centres: all of them in order.
    auto few = healLevel(30, 30, RectI(), 6);
    Heal::findValid(*few, 3, healGo);
    EXPECT_EQ(Heal::onionCandidates(*few, 1), few->validList);
}

namespace {

// The onion peel's patch distance, written out plainly: the known pixels as they
// are, each unknown one as the nearest known one (the first in raster order among
// equals), against the source.
float healKnownDistance(const Level& l, const std::vector<uint8_t>& known, int r, int64_t p, int64_t s) {
    const int64_t x = p % l.w, y = p / l.w;
    auto inside = [&](int64_t dx, int64_t dy) { return x + dx >= 0 && x + dx < l.w && y + dy >= 0 && y + dy < l.h; };
    float sum = 0.0f;
    for (int64_t dy = -r; dy <= r; ++dy)
        for (int64_t dx = -r; dx <= r; ++dx) {
            if (!inside(dx, dy)) continue;
            int64_t from = -1, nearest = std::numeric_limits<int64_t>::max();
            for (int64_t ky = -r; ky <= r; ++ky)
                for (int64_t kx = -r; kx <= r; ++kx) {
                    const int64_t q = p + ky * l.w + kx, e = (ky - dy) * (ky - dy) + (kx - dx) * (kx - dx);
                    if (inside(kx, ky) && known[size_t(q)] && e < nearest) {
                        nearest = e;
                        from = q;
                    }
                }
            const F4 d = l.img[size_t(from)] - l.img[size_t(s + dy * l.w + dx)];
            const F4 e = d * d;
            sum += ((e[0] + e[1]) + e[2]) + e[3];
        }
    return sum;
}

} // namespace

TEST(HealOnion, EachRingTakesTheBestSourceGivenTheRingsBeforeIt) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        // A hole three wide: its border is the first ring, the two inner pixels the second.
        const RectI holeBox(9, 5, 3, 4);
        auto l = healLevel(21, 14, holeBox, seed);
        const int r = 2;
        Heal::findValid(*l, r, healGo);
        ASSERT_FALSE(l->validList.empty());
        l->nnf.assign(size_t(l->n), -1);
        const auto before = *l;
        Heal::onionPeel(*l, r, seed, healGo);

        std::vector<uint8_t> known(size_t(l->n));
        for (int64_t i = 0; i < l->n; ++i) known[size_t(i)] = l->hole[size_t(i)] ? 0 : 1;
        // First ring against the picture alone, with the colours from before.
        std::vector<int64_t> first, second;
        for (int64_t y = holeBox.y; y < holeBox.bottom(); ++y)
            for (int64_t x = holeBox.x; x < holeBox.right(); ++x)
                (x == 10 && y > holeBox.y && y < holeBox.bottom() - 1 ? second : first).push_back(y * 21 + x);
        auto checkRing = [&](const Level& state, const std::vector<int64_t>& ring) {
            for (const int64_t p : ring) {
                const int32_t s = l->nnf[size_t(p)];
                ASSERT_GE(s, 0);
                ASSERT_EQ(l->valid[size_t(s)], 1);
                for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(l->img[size_t(p)][lane], l->img[size_t(s)][lane]);
                float best = FLT_MAX;
                for (const int32_t c : l->validList) best = std::min(best, healKnownDistance(state, known, r, p, c));
                EXPECT_EQ(healKnownDistance(state, known, r, p, s), best) << "pixel " << p;
            }
        };
        checkRing(before, first);
        // Second ring: the first ring known, with its final colours.
        for (const int64_t p : first) known[size_t(p)] = 1;
        checkRing(*l, second);
    }
    // Cancelled: throws.
    auto l = healLevel(21, 14, RectI(9, 5, 3, 4), 1);
    Heal::findValid(*l, 2, healGo);
    l->nnf.assign(size_t(l->n), -1);
    CancelToken stopped;
    stopped.cancel();
    EXPECT_THROW(Heal::onionPeel(*l, 2, 1, stopped), CancelledError);
}

TEST(HealOnion, AnObjectBesideThePlainSkyDoesNotGrowIntoTheHole) {
    // A sky lightening downwards over a dark ground, and a grey wall standing in
    // it on the right. Sky patches of the hole's own rows are found only along the
    // wall's edge, whose left part matches the sky beside the hole exactly; the
    // patch's unknown part must decide, or the wall grows into the sky.
    const int64_t w = 40, h = 24;
    const RectI holeBox(4, 6, 20, 8);
    auto l = healLevel(w, h, holeBox, 1);
    const F4 wall{140, 150, 158, 255}, ground{40, 96, 58, 255};
    auto sky = [](int64_t y) { return F4{float(212 + y), float(146 + 3 * y), float(92 + 4 * y), 255}; };
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const size_t i = size_t(y * w + x);
            if (!l->hole[i]) l->img[i] = x >= 26 && y >= 4 ? wall : y >= 16 ? ground : sky(y);
        }
    const int r = 2;
    Heal::findValid(*l, r, healGo);
    l->nnf.assign(size_t(l->n), -1);
    Heal::onionPeel(*l, r, 1, healGo);
    int64_t walled = 0;
    for (int64_t y = holeBox.y; y < holeBox.bottom(); ++y)
        for (int64_t x = holeBox.x; x < holeBox.right(); ++x) {
            const F4 c = l->img[size_t(y * w + x)];
            walled += c[0] == wall[0] && c[1] == wall[1] && c[2] == wall[2];
        }
    EXPECT_EQ(walled, 0);
}

TEST(HealCompose, ColoursBackToPixelsMixedByTheHoleByte) {
    struct Case {
        uint32_t picture;
        F4 colour;
        uint8_t m;
        uint32_t result;
    } cases[] = {
        {Px::rgb(1, 2, 3), F4{10, 20, 30, 0.3f}, 255, 0x00000000u},
        {Px::rgb(1, 2, 3), F4{300, 20, -5, 400}, 255, Px::pack(255, 0, 20, 255)},
        // 127 : 128 between two opaque pixels, rounded.
        {Px::rgb(10, 100, 255), F4{31, 120, 200, 255}, 128,
         Px::rgb((10 * 127 + 200 * 128 + 127) / 255, (100 * 127 + 120 * 128 + 127) / 255,
                 (255 * 127 + 31 * 128 + 127) / 255)},
        {0x00000000u, F4{0, 0, 0, 0}, 128, 0x00000000u},
        {0x00FF00FFu, F4{10, 10, 10, 0.2f}, 128, 0x00000000u},
    };
    for (const auto& c : cases) {
        Bitmap32 picture(3, 1);
        picture.fill(c.picture);
        auto output = picture.clone();
        const std::vector<uint8_t> hole{0, c.m, 0};
        Level level(2, 1);
        level.img[0] = c.colour;
        level.img[1] = F4{1, 2, 3, 255};
        Heal::compose(*output, picture, hole.data(), RectI(1, 0, 2, 1), Heal::maskBounds(hole.data(), 3, 1), level, healGo);
        EXPECT_EQ(output->px[1], c.result) << std::hex << c.result;
        EXPECT_EQ(output->px[0], c.picture);
        EXPECT_EQ(output->px[2], c.picture);
    }
}

TEST(HealCompose, OnlyHolePixelsInsideTheRegionChange) {
    // Hole bytes all over the picture, or in one block across the region's corner:
    // only the hole's box is looked at, which must give the same.
    const RectI blocks[] = {RectI(0, 0, 40, 30), RectI(28, 18, 9, 8)};
    for (const RectI& block : blocks) {
        std::mt19937 random(8);
        Bitmap32 picture(40, 30);
        for (int64_t i = 0; i < picture.count(); ++i) picture.px[i] = random();
        std::vector<uint8_t> hole(size_t(picture.count()));
        for (int64_t y = block.y; y < block.bottom(); ++y)
            for (int64_t x = block.x; x < block.right(); ++x)
                hole[size_t(y * 40 + x)] = random() % 3 == 0 ? uint8_t(random()) : 0;
        const RectI box = Heal::maskBounds(hole.data(), 40, 30);
        const RectI region(5, 4, 30, 20);
        Level level(region.w, region.h);
        for (auto& c : level.img) c = F4{float(random() % 256), float(random() % 256), float(random() % 256), 255.0f};
        auto output = picture.clone();
        Heal::compose(*output, picture, hole.data(), region, box, level, healGo);
        for (int64_t y = 0; y < 30; ++y)
            for (int64_t x = 0; x < 40; ++x) {
                const int64_t q = y * 40 + x;
                const uint8_t m = hole[size_t(q)];
                if (m == 0 || !region.contains(x, y)) {
                    ASSERT_EQ(output->px[q], picture.px[q]);
                    continue;
                }
                const uint32_t made = Heal::straightPixel(level.img[size_t((y - region.y) * region.w + x - region.x)]);
                ASSERT_EQ(output->px[q], m == 255 ? made : Px::mix(picture.px[q], made, m));
            }
        CancelToken stopped;
        stopped.cancel();
        auto untouched = picture.clone();
        EXPECT_THROW(Heal::compose(*untouched, picture, hole.data(), region, box, level, stopped), CancelledError);
        EXPECT_EQ(untouched->pixels(), picture.pixels());
    }
}

TEST(HealPyramid, UpsampleKeepsThePlaceInTheBlockOrFallsBackToAValidCentre) {
    // Fine 20 x 16 all allowed except a hole; coarse 10 x 8 with a hand-made field.
    auto fine = healLevel(20, 16, RectI(8, 6, 4, 4), 2);
    Heal::findValid(*fine, 1, healGo);
    Heal::findTargets(*fine, 1, healGo);
    Heal::nearestValid(*fine, healGo);
    fine->nnf.assign(size_t(fine->n), -1);
    Level coarse(10, 8);
    coarse.nnf.assign(80, -1);
    // Parent (4, 3) points at (1, 1); parent (5, 4) has no match.
    coarse.nnf[3 * 10 + 4] = 1 * 10 + 1;
    const uint32_t seed = 77;
    Heal::upsample(coarse, *fine, seed, healGo);
    for (int64_t i = 0; i < fine->n; ++i) {
        const bool target = std::binary_search(fine->targets.begin(), fine->targets.end(), int32_t(i));
        if (!target) {
            ASSERT_EQ(fine->nnf[size_t(i)], -1);
            continue;
        }
        const int64_t fx = i % 20, fy = i / 20;
        const int32_t got = fine->nnf[size_t(i)];
        if (fx / 2 == 4 && fy / 2 == 3) {
            // (2 + (fx & 1), 2 + (fy & 1)): valid for r = 1, so taken as it is.
            EXPECT_EQ(got, (2 + (fy & 1)) * 20 + 2 + (fx & 1));
        } else {
            EXPECT_EQ(got, fine->validList[Heal::seedMix(seed, uint64_t(i), 5) % fine->validList.size()]);
        }
    }
    // A parent match on an invalid spot takes the nearest valid centre: (0, 0) maps to (0..1, 0..1).
    coarse.nnf[3 * 10 + 4] = 0;
    fine->nnf.assign(size_t(fine->n), -1);
    Heal::upsample(coarse, *fine, seed, healGo);
    EXPECT_EQ(fine->nnf[6 * 20 + 8], fine->near[0]);
    EXPECT_EQ(fine->near[0], 1 * 20 + 1);
}

} // namespace vintor
