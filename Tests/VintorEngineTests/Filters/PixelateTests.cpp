#include "../Support/FilterContexts.hpp"
#include "VintorEngine/Filters/PixelateKernels.hpp"

#include "TestPictures.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

using namespace vintor;

namespace {

using TestSupport::quietContext;

FilterContext pixelateContext(uint32_t background, int64_t seed) {
    return FilterContext(std::make_shared<CancelToken>(), 0xFF000000u, background, seed, nullptr);
}

Bitmap32 pixelateFilled(int64_t w, int64_t h, uint32_t c) { return Bitmap32(w, h, std::vector<uint32_t>(size_t(w * h), c)); }

int pixelChannel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }

// The two points of a grid nearest (x + 0.5, y + 0.5), searched over the whole
// grid in index order with the kernels' tie rule (the earlier point wins).
struct PixelateNearest {
    int64_t best = -1, second = -1;
    float d1 = FLT_MAX, d2 = FLT_MAX;
};

PixelateNearest pixelateNearest(const Filters::Scatter& grid, int64_t x, int64_t y) {
    PixelateNearest n;
    const float px = float(x) + 0.5f, py = float(y) + 0.5f;
    for (int64_t k = 0; k < grid.gw * grid.gh; ++k) {
        const float ex = grid.sx->p[k] - px, ey = grid.sy->p[k] - py;
        const float d = ex * ex + ey * ey;
        if (d < n.d1) {
            n.d2 = n.d1;
            n.second = n.best;
            n.d1 = d;
            n.best = k;
        } else if (d < n.d2) {
            n.d2 = d;
            n.second = k;
        }
    }
    return n;
}

// How far the pixel's centre lies from the bisector of its two nearest points.
float pixelateBorder(const Filters::Scatter& grid, const PixelateNearest& n) {
    const float bx = grid.sx->p[n.best] - grid.sx->p[n.second], by = grid.sy->p[n.best] - grid.sy->p[n.second];
    return (n.d2 - n.d1) / (2.0f * std::sqrt(bx * bx + by * by));
}

} // namespace

// Mosaic

TEST(Mosaic, CellsOfFourOnTenByTenAverageTheirCutCells) {
    // Blue counts the column and green the row, so each cell's mean is known.
    Bitmap32 source(10, 10);
    for (int64_t y = 0; y < 10; ++y)
        for (int64_t x = 0; x < 10; ++x) source(x, y) = 0xFF640000u | uint32_t(y) << 8 | uint32_t(x);
    FilterContext context = quietContext();
    const auto out = Filters::mosaic(source, 4, context);
    // Means 1.5, 5.5 and 8.5 (the last cells 2 pixels wide), rounded half up.
    const uint32_t mean[3] = {2, 6, 9};
    for (int64_t y = 0; y < 10; ++y)
        for (int64_t x = 0; x < 10; ++x) {
            SCOPED_TRACE(::testing::Message() << x << "," << y);
            EXPECT_EQ((*out)(x, y), 0xFF640000u | mean[y / 4] << 8 | mean[x / 4]);
        }
    EXPECT_EQ(source(9, 9), 0xFF640909u);
}

TEST(Mosaic, OneCellLargerThanThePictureIsThePremultipliedMean) {
    struct Case {
        const char* what;
        std::vector<uint32_t> pixels; // 2 x 2
        uint32_t expected;
    };
    const std::vector<Case> cases = {
        {"one colour", {0xFF336699, 0xFF336699, 0xFF336699, 0xFF336699}, 0xFF336699},
        {"opaque red beside half-clear blue", {0xFFFF0000, 0x800000FF, 0xFFFF0000, 0x800000FF}, 0xC0AA0055},
        {"one white pixel among clear ones", {0xFFFFFFFF, 0x00123456, 0x00654321, 0x00000000}, 0x40FFFFFF},
        {"mean alpha below a half", {0x01FFFFFF, 0x00000000, 0x00FFFFFF, 0x00000000}, 0x00000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FilterContext context = quietContext();
        const auto out = Filters::mosaic(Bitmap32(2, 2, c.pixels), 200, context);
        EXPECT_EQ(out->pixels(), std::vector<uint32_t>(4, c.expected));
    }
}

TEST(Mosaic, RowTruncatesTheCellSize) {
    const Bitmap32 source = testpictures::randomPicture(23, 17, 5);
    FilterContext context = quietContext();
    const auto fractional = TestSupport::runKernel("mosaic", source, {7.9}, context);
    EXPECT_EQ(fractional->pixels(), Filters::mosaic(source, 7, context)->pixels());
    EXPECT_NE(fractional->pixels(), Filters::mosaic(source, 8, context)->pixels());
}

// The jittered grid

TEST(Scatter, GridHasTwoCellsOfMarginAndEveryPointInItsSquare) {
    const auto grid = Filters::scatter(23, 10, 5, 77);
    EXPECT_EQ(grid.gw, 9); // 5 cells across plus 4
    EXPECT_EQ(grid.gh, 6);
    for (int64_t i = 0; i < grid.gh; ++i)
        for (int64_t j = 0; j < grid.gw; ++j) {
            const float x = grid.sx->p[i * grid.gw + j], y = grid.sy->p[i * grid.gw + j];
            EXPECT_GE(x, float(j - 2) * 5.0f);
            EXPECT_LT(x, float(j - 1) * 5.0f);
            EXPECT_GE(y, float(i - 2) * 5.0f);
            EXPECT_LT(y, float(i - 1) * 5.0f);
        }
    // A cell at least as large as the picture still gives 5 x 5 points.
    const auto big = Filters::scatter(10, 10, 10, 77);
    EXPECT_EQ(big.gw, 5);
    EXPECT_EQ(big.gh, 5);
    // The same seed and cell size lay the same points wherever the grids overlap.
    const auto other = Filters::scatter(60, 31, 5, 77);
    for (int64_t i = 0; i < grid.gh; ++i)
        for (int64_t j = 0; j < grid.gw; ++j) {
            EXPECT_EQ(grid.sx->p[i * grid.gw + j], other.sx->p[i * other.gw + j]);
            EXPECT_EQ(grid.sy->p[i * grid.gw + j], other.sy->p[i * other.gw + j]);
        }
}

// Crystallize

TEST(Crystallize, OneOpaqueColourComesBackUnchanged) {
    const Bitmap32 source = pixelateFilled(37, 23, 0xFF336699);
    FilterContext context = quietContext();
    EXPECT_EQ(Filters::crystallize(source, 10, context)->pixels(), source.pixels());
    // A cell larger than the picture: every pixel weighs all 25 points.
    EXPECT_EQ(Filters::crystallize(source, 300, context)->pixels(), source.pixels());
}

TEST(Crystallize, BorderPixelTakes127Of255OfTheSecondCell) {
    const int64_t w = 40, h = 40, cell = 10;
    // Seed 1 of the context gives the grid's seed 1 x 16 + 5.
    const auto grid = Filters::scatter(w, h, cell, 21);
    std::vector<PixelateNearest> nearest;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) nearest.push_back(pixelateNearest(grid, x, y));
    // The pixel closest to a border between two cells.
    size_t border = 0;
    for (size_t i = 0; i < nearest.size(); ++i)
        if (pixelateBorder(grid, nearest[i]) < pixelateBorder(grid, nearest[border])) border = i;
    ASSERT_LT(pixelateBorder(grid, nearest[border]), 0.5f / 255.0f);

    struct Case {
        const char* white; // which of the border pixel's two cells is white; every other cell is black
        uint32_t expected;
    };
    for (const Case c : {Case{"its own cell", 0xFF808080u}, Case{"the second cell", 0xFF7F7F7Fu}}) {
        SCOPED_TRACE(c.white);
        const int64_t whitePoint = c.expected == 0xFF808080u ? nearest[border].best : nearest[border].second;
        Bitmap32 source(w, h);
        for (size_t i = 0; i < nearest.size(); ++i)
            source.px[i] = nearest[i].best == whitePoint ? 0xFFFFFFFFu : 0xFF000000u;
        FilterContext context = pixelateContext(0xFFFFFFFF, 1);
        const auto out = Filters::crystallize(source, cell, context);
        EXPECT_EQ(out->px[border], c.expected);
        // Pixels half a pixel or more from every border keep their cell's colour.
        for (size_t i = 0; i < nearest.size(); ++i)
            if (pixelateBorder(grid, nearest[i]) >= 0.5f) {
                EXPECT_EQ(out->px[i], source.px[i]) << i;
            }
    }
}

// Pointillize

TEST(Pointillize, OverlappingDotsLieInTheOrderOfTheirKeys) {
    const int64_t w = 60, h = 60, cell = 3;
    Bitmap32 source(w, h);
    for (int64_t i = 0; i < source.count(); ++i) source.px[i] = 0xFF000000u | (Filters::hash(99, uint32_t(i), 0) >> 8);
    // Seed 1 gives the grid's seed 1 x 16 + 9; the keys come from the next seed but one.
    const uint32_t seed = 25;
    const auto grid = Filters::scatter(w, h, cell, seed);
    const float radius = 2.0f;
    FilterContext context = pixelateContext(0xFFFFFFFF, 1);
    const auto out = Filters::pointillize(source, cell, context);
    int overlaps = 0;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // Every dot covering the pixel completely, and the one with the largest key reaching it at all.
            std::vector<uint32_t> full;
            uint32_t topKey = 0, topColour = 0;
            float topCover = 0;
            for (int64_t i = 0; i < grid.gh; ++i)
                for (int64_t j = 0; j < grid.gw; ++j) {
                    const int64_t k = i * grid.gw + j;
                    const float ex = grid.sx->p[k] - (float(x) + 0.5f), ey = grid.sy->p[k] - (float(y) + 0.5f);
                    const float t = radius - std::sqrt(ex * ex + ey * ey);
                    if (!(t > 0.0f)) continue;
                    const uint32_t colour =
                        source.clamped(int64_t(std::floor(grid.sx->p[k])), int64_t(std::floor(grid.sy->p[k])));
                    if (t >= 1.0f) full.push_back(colour);
                    const uint32_t key = Filters::hash(seed + 2, uint32_t(j), uint32_t(i));
                    if (topCover == 0 || key >= topKey) {
                        topKey = key;
                        topColour = colour;
                        topCover = t;
                    }
                }
            if (full.size() < 2 || topCover < 1.0f) continue;
            ++overlaps;
            EXPECT_EQ((*out)(x, y), topColour) << x << "," << y;
        }
    EXPECT_GT(overlaps, 20);
}

TEST(Pointillize, TransparentSamplesAreNeverDrawnAndUnreachedPixelsShowTheBackground) {
    const int64_t w = 50, h = 50, cell = 30;
    Bitmap32 source = pixelateFilled(w, h, 0x00ABCDEF);
    source(25, 25) = 0xFF00FF00;
    const auto grid = Filters::scatter(w, h, cell, 25);
    for (int64_t k = 0; k < grid.gw * grid.gh; ++k)
        ASSERT_FALSE(std::floor(grid.sx->p[k]) == 25.0f && std::floor(grid.sy->p[k]) == 25.0f);
    FilterContext context = pixelateContext(0xFF102030, 1);
    const auto out = Filters::pointillize(source, cell, context);
    for (int64_t i = 0; i < out->count(); ++i) EXPECT_EQ(out->px[i], i == 25 * w + 25 ? 0xFF102030u : 0x00ABCDEFu);
}

// Color Halftone

TEST(Halftone, WhiteStaysWhite) {
    FilterContext context = quietContext();
    EXPECT_EQ(Filters::halftone(pixelateFilled(40, 30, 0xFFFFFFFF), 4, context)->pixels(),
              std::vector<uint32_t>(1200, 0xFFFFFFFF));
}

TEST(Halftone, BlackInksEveryDotFullyAndKeepsAlpha) {
    const int64_t w = 64, h = 48;
    for (const uint32_t alpha : {0xFFu, 0x80u}) {
        SCOPED_TRACE(alpha);
        Bitmap32 source = pixelateFilled(w, h, alpha << 24);
        for (int64_t y = 0; y < h; ++y) source(0, y) = 0x00123456; // copied as it is
        FilterContext context = quietContext();
        const auto out = Filters::halftone(source, 4, context);
        int dark = 0;
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                const uint32_t p = (*out)(x, y);
                if (x == 0) {
                    EXPECT_EQ(p, 0x00123456u);
                    continue;
                }
                EXPECT_EQ(p >> 24, alpha);
                // Only the cells' corners lie outside every dot by more than half a pixel.
                for (int shift : {0, 8, 16}) EXPECT_LE(pixelChannel(p, shift), 128) << x << "," << y;
                dark += (p & 0xFFFFFF) == 0;
            }
        EXPECT_GT(dark, (w - 1) * h * 3 / 4);
        // The dots centred on the picture's middle cover its middle pixel in every screen.
        EXPECT_EQ((*out)(w / 2, h / 2), alpha << 24);
    }
}

TEST(Halftone, EachScreenInksOnlyItsOwnChannel) {
    for (const uint32_t colour : {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF00FFFFu}) {
        SCOPED_TRACE(colour);
        FilterContext context = quietContext();
        const auto out = Filters::halftone(pixelateFilled(64, 48, colour), 8, context);
        EXPECT_EQ((*out)(32, 24), colour);
        // A full channel has no ink, so it stays full everywhere.
        for (uint32_t p : out->pixels())
            for (int shift : {0, 8, 16})
                if (pixelChannel(colour, shift) == 255) {
                    EXPECT_EQ(pixelChannel(p, shift), 255);
                }
    }
}

// Fragment

TEST(Fragment, AveragesFourDiagonalCopiesWithEdgesRepeated) {
    // Blue ten times the column, green ten times the row: the four copies at
    // +-4 give 20 + 5x and 20 + 5y on a 9 x 9 picture.
    Bitmap32 source(9, 9);
    for (int64_t y = 0; y < 9; ++y)
        for (int64_t x = 0; x < 9; ++x) source(x, y) = 0xFF000000u | uint32_t(10 * y) << 8 | uint32_t(10 * x);
    FilterContext context = quietContext();
    const auto out = Filters::fragment(source, context);
    for (int64_t y = 0; y < 9; ++y)
        for (int64_t x = 0; x < 9; ++x)
            EXPECT_EQ((*out)(x, y), 0xFF000000u | uint32_t(20 + 5 * y) << 8 | uint32_t(20 + 5 * x)) << x << "," << y;
}

TEST(Fragment, WorkedPictures) {
    struct Case {
        const char* what;
        int64_t w, h;
        std::vector<uint32_t> source;
        std::vector<uint32_t> expected;
    };
    std::vector<uint32_t> corner(25, 0x00123456);
    corner[0] = 0xFFFFFFFF;
    const std::vector<Case> cases = {
        {"one colour", 13, 11, std::vector<uint32_t>(143, 0xFF336699), std::vector<uint32_t>(143, 0xFF336699)},
        // Every shifted copy of every pixel lands on the corner or on clear pixels.
        {"an opaque corner among clear pixels", 5, 5, corner, std::vector<uint32_t>(25, 0x40FFFFFF)},
        {"a single pixel", 1, 1, {0x7F102030}, {0x7F102030}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FilterContext context = quietContext();
        EXPECT_EQ(Filters::fragment(Bitmap32(c.w, c.h, c.source), context)->pixels(), c.expected);
    }
}

// Seeds, rows and cancellation

TEST(PixelateRows, SeededFiltersRepeatForEqualSeedsOnly) {
    const Bitmap32 source = testpictures::randomPicture(48, 40, 3);
    for (const char* id : {"crystallize", "pointillize"}) {
        SCOPED_TRACE(id);
        auto kind = Filters::get(id);
        ASSERT_TRUE(kind);
        auto run = [&](int64_t seed) {
            FilterContext context = pixelateContext(0xFF204060, seed);
            return kind->run(source, {4}, context)->pixels();
        };
        const auto first = run(1);
        EXPECT_EQ(run(1), first);
        // Only the seed times 16, modulo 2^32, enters.
        EXPECT_EQ(run(1 + (int64_t(1) << 28)), first);
        EXPECT_EQ(run(1 + (int64_t(1) << 32)), first);
        EXPECT_NE(run(2), first);
        EXPECT_EQ(source.pixels(), testpictures::randomPicture(48, 40, 3).pixels());
    }
}

TEST(PixelateRows, CancelledTokenThrowsBeforeAndDuringTheRun) {
    const Bitmap32 source = testpictures::randomPicture(100, 100, 9);
    const struct {
        const char* id;
        std::vector<double> values;
    } rows[] = {{"mosaic", {2}}, {"crystallize", {3}}, {"pointillize", {3}}, {"halftone", {4}}, {"fragment", {}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        auto kind = Filters::get(row.id);
        ASSERT_TRUE(kind);
        auto before = std::make_shared<CancelToken>();
        before->cancel();
        FilterContext cancelled = quietContext(before);
        EXPECT_THROW(kind->run(source, row.values, cancelled), CancelledError);

        // Cancelled from the first progress report on a worker: no bitmap, no final 1.0.
        auto later = std::make_shared<CancelToken>();
        std::atomic<bool> finished{false};
        FilterContext during(later, 0xFF000000u, 0xFFFFFFFFu, 1, [&](double p) {
            if (p >= 1.0) finished = true;
            later->cancel();
        });
        EXPECT_THROW(kind->run(source, row.values, during), CancelledError);
        EXPECT_TRUE(later->isCancelled());
        EXPECT_FALSE(finished);
        EXPECT_EQ(source.pixels(), testpictures::randomPicture(100, 100, 9).pixels());
    }
}

TEST(PixelateRows, EveryRowKeepsTheSizeAndEndsWithProgressOne) {
    const Bitmap32 source = testpictures::randomPicture(7, 5, 4);
    for (const char* id : {"mosaic", "crystallize", "pointillize", "halftone", "fragment"}) {
        SCOPED_TRACE(id);
        auto kind = Filters::get(id);
        ASSERT_TRUE(kind);
        std::vector<double> reports;
        FilterContext context(std::make_shared<CancelToken>(), 0xFF000000u, 0xFFFFFFFFu, 1,
                              [&](double p) { reports.push_back(p); });
        const auto out = kind->run(source, Filters::defaults(*kind), context);
        EXPECT_EQ(out->w, 7);
        EXPECT_EQ(out->h, 5);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), 1.0);
    }
}
