/*
 * Checks the grid filters, the coarse grids that are read back at full size, and the parallel row
 * loop of Develop. Filters are compared with a direct version or with values worked out by hand,
 * and many comparisons are exact, so a change in the order of rounding can fail them. The loop is
 * tested for running each row once, for sizing its scratch and for stopping on a cancelled token.
 * The last test joins the two halves: it runs the filters, image scaling and a row loop on one and
 * on eight processors and expects the same bytes.
 */
#include "VintorEngine/Develop/Bands.hpp"
#include "VintorEngine/Develop/Estimates.hpp"
#include "VintorEngine/Develop/Grids.hpp"
#include "VintorEngine/Develop/Transfer.hpp"

#include "ProcessorCount.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace vintor {
namespace {

using Grid = std::vector<float>;

// Grid filters

// The box mean written out directly: 2r + 1 inputs with clamped indices per pass.
Grid boxByHand(const Grid& in, int64_t w, int64_t h, int64_t r) {
    // Each pass adds in double, narrows the sum to float once and multiplies by a float inverse.
    // The results are compared with ==, so dividing in double here instead could differ in the
    // last bit.
    const float inverse = float(1.0 / double(2 * r + 1));
    Grid across(in.size()), out(in.size());
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            double sum = 0;
            for (int64_t k = x - r; k <= x + r; ++k) sum += in[size_t(y * w + std::clamp<int64_t>(k, 0, w - 1))];
            across[size_t(y * w + x)] = float(sum) * inverse;
        }
    // The second pass reads the rounded results of the first, so across must be complete before
    // any column is summed.
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            double sum = 0;
            for (int64_t k = y - r; k <= y + r; ++k) sum += across[size_t(std::clamp<int64_t>(k, 0, h - 1) * w + x)];
            out[size_t(y * w + x)] = float(sum) * inverse;
        }
    return out;
}

// Values on a 1/1024 step, so every sum is exact and the running sum matches the direct one.
Grid steps(int64_t n, unsigned seed) {
    // The output of mt19937 for a given seed is fixed by the standard, so the same seed builds the
    // same grid on every platform.
    std::mt19937 random(seed);
    Grid g(static_cast<size_t>(n));
    for (float& v : g) v = float(random() % 1024) / 1024;
    return g;
}

TEST(DevelopGrids, BoxOfAConstantIsThatConstantEdgesIncluded) {
    struct Case {
        int64_t w, h, r;
        float value;
    };
    // Some radii exceed the grid, such as 8 on 5 x 4, so most of the window is repeated edge. The
    // value can be off by a rounding of 1 / (2r + 1), hence the float tolerance, but that error
    // has to be the same in every cell.
    const Case cases[] = {{9, 7, 1, 0.5f}, {9, 7, 3, 0.25f}, {5, 4, 8, 0.75f}, {1, 1, 2, 0.125f}, {12, 3, 4, 0.1f}};
    for (const Case& c : cases) {
        const Grid out = Develop::box(Grid(size_t(c.w * c.h), c.value), c.w, c.h, c.r);
        ASSERT_EQ(out.size(), size_t(c.w * c.h));
        for (float v : out) {
            EXPECT_FLOAT_EQ(v, c.value) << c.w << " x " << c.h << " radius " << c.r;
            EXPECT_EQ(v, out[0]) << "every cell alike, " << c.w << " x " << c.h << " radius " << c.r;
        }
    }
}

TEST(DevelopGrids, BoxMatchesTheMeanWrittenOut) {
    struct Case {
        int64_t w, h, r;
    };
    // The cases include a radius wider than the grid (9 on a width of 6), a single column, and
    // radius 0, where the window is the cell itself and the grid comes back unchanged.
    for (const Case& c : {Case{17, 11, 1}, Case{17, 11, 4}, Case{6, 20, 9}, Case{1, 9, 2}, Case{8, 8, 0}}) {
        const Grid in = steps(c.w * c.h, unsigned(c.w * 100 + c.r));
        EXPECT_EQ(Develop::box(in, c.w, c.h, c.r), boxByHand(in, c.w, c.h, c.r))
            << c.w << " x " << c.h << " radius " << c.r;
    }
}

TEST(DevelopGrids, BoxOfAHugeRadiusIsTheMeanOfTheEnds) {
    // The repeated edge values outweigh the rest: the mean tends to that of the two ends, at no extra cost.
    const Grid in = {0.2f, 0.9f, 0.4f, 0.6f};
    // Here 2r + 1 is 8,000,000,000,000,001, still under 2^53 and so exact in a double. The ends
    // are 0.2 and 0.6, with a mean of 0.4; the 0.9 between them no longer shows. With one row, the
    // downward pass averages that row with itself.
    const Grid out = Develop::box(in, 4, 1, 4'000'000'000'000'000);
    for (float v : out) EXPECT_NEAR(v, 0.4f, 1e-6f);
}

TEST(DevelopGrids, ErodeSpreadsTheSmallestOverItsClippedSquare) {
    struct Case {
        int64_t w, h, r, x, y;
    };
    // One low cell is placed in the middle, in two corners, and under a radius that covers the
    // whole grid. With radius 2 at 0, 0 the square is cut to the 3 x 3 cells that exist; it must
    // not wrap round to the far side.
    for (const Case& c : {Case{9, 8, 2, 4, 4}, Case{9, 8, 2, 0, 0}, Case{9, 8, 1, 8, 7}, Case{5, 5, 10, 2, 1}}) {
        Grid g(size_t(c.w * c.h), 0.9f);
        g[size_t(c.y * c.w + c.x)] = 0.2f;
        const Grid out = Develop::erode(g, c.w, c.h, c.r);
        for (int64_t y = 0; y < c.h; ++y)
            for (int64_t x = 0; x < c.w; ++x) {
                const bool near = std::abs(x - c.x) <= c.r && std::abs(y - c.y) <= c.r;
                EXPECT_EQ(out[size_t(y * c.w + x)], near ? 0.2f : 0.9f) << x << ", " << y << " radius " << c.r;
            }
    }
}

TEST(DevelopGrids, ShrinkTakesBlockMeansAndCopiesAtFactorOne) {
    const int64_t w = 5, h = 3;
    const Grid plane = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // The last two arguments are the size of the result, rounded up: 5 x 3 in blocks of 2 gives 3
    // x 2.
    EXPECT_EQ(Develop::shrink(plane.data(), w, h, 1, w, h), plane);
    // Blocks of 2: the last column and row are partial blocks.
    const Grid want = {float((1 + 2 + 6 + 7) / 4.0),   float((3 + 4 + 8 + 9) / 4.0), float((5 + 10) / 2.0),
                       float((11 + 12) / 2.0), float((13 + 14) / 2.0), 15};
    EXPECT_EQ(Develop::shrink(plane.data(), w, h, 2, 3, 2), want);
    // A block larger than the height takes the rows there are: all 15 values, 120 / 15 = 8. Each
    // block is divided by the cells it really holds, not by the factor squared.
    EXPECT_EQ(Develop::shrink(plane.data(), w, h, 5, 1, 1), Grid{8});
}

TEST(DevelopGrids, GuidedFiltersOfFlatAndSelfGuidedInputs) {
    const int64_t w = 10, h = 6;
    const Grid flat(size_t(w * h), 0.4f);
    const Grid ramp = [&] {
        Grid g(size_t(w * h));
        for (int64_t i = 0; i < w * h; ++i) g[size_t(i)] = float(i % w) / 8;
        return g;
    }();
    // A flat input has nothing to follow: no slope, its own value as offset.
    const Develop::Coefficients f = Develop::guided(ramp, flat, w, h, 2, 0.001f);
    for (size_t i = 0; i < f.a.size(); ++i) {
        EXPECT_NEAR(f.a[i], 0, 1e-6);
        EXPECT_NEAR(f.b[i], 0.4f, 1e-6);
    }
    // An input guided by itself with little regularisation is nearly kept: slope near 1.
    const Develop::Coefficients same = Develop::guided(ramp, ramp, w, h, 1, 1e-6f);
    const Develop::Coefficients self = Develop::selfGuided(ramp, w, h, 1, 1e-6f);
    for (size_t i = 0; i < same.a.size(); ++i) {
        EXPECT_NEAR(same.a[i], 1, 1e-3) << i;
        EXPECT_NEAR(self.a[i], 1, 1e-3) << i;
        EXPECT_NEAR(same.b[i], 0, 1e-3) << i;
    }
    const Develop::Coefficients still = Develop::selfGuided(flat, w, h, 3, 0.004f);
    // The box means of 0.4 round a little, so the variance is not quite 0.
    for (size_t i = 0; i < still.a.size(); ++i) {
        EXPECT_NEAR(still.a[i], 0, 1e-5);
        EXPECT_NEAR(still.b[i], 0.4f, 1e-5);
    }
}

// Coarse grids

TEST(DevelopCoarse, AxisTables) {
    struct Case {
        const char* what;
        int64_t n, cells, step;
        std::vector<int64_t> first, second;
        std::vector<float> weight;
    };
    // Each pixel blends two cells, and weight is the share of the second. In blocks of 4, pixel 2
    // lies 0.5 past the first centre at 1.5, so its weight is 0.5 / 4 = 0.125; pixel 5 gets 3.5 /
    // 4 = 0.875. The second index stops at the last cell, so it stays in range even where its
    // weight is 0.
    const Case cases[] = {
        {"one cell", 5, 1, 8, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {"a cell per pixel", 4, 4, 1, {0, 1, 2, 3}, {1, 2, 3, 3}, {0, 0, 0, 0}},
        // Centres at 1.5, 5.5 and 9.5: the pixels before the first and after the last take the edge cell.
        {"blocks of 4",
         12,
         3,
         4,
         {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2},
         {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2},
         {0, 0, 0.125f, 0.375f, 0.625f, 0.875f, 0.125f, 0.375f, 0.625f, 0.875f, 0, 0}},
    };
    for (const Case& c : cases) {
        const Develop::Coarse::Axis axis = Develop::Coarse::axis(c.n, c.cells, c.step);
        EXPECT_EQ(axis.first, c.first) << c.what;
        EXPECT_EQ(axis.second, c.second) << c.what;
        EXPECT_EQ(axis.weight, c.weight) << c.what;
    }
}

TEST(DevelopCoarse, InterpolatesOffsetsAndSlopes) {
    // Two cells of 2 pixels across, one down: offsets 0 and 1, slopes 2 and 4.
    const Develop::Coarse grid({{2, 4}, {0, 1}}, 2, 1, Develop::Coarse::axis(4, 2, 2), Develop::Coarse::axis(3, 1, 2));
    // The centres lie at 0.5 and 2.5, so pixel 1 has weight 0.25: offset 0.25, slope 2.5, and for
    // an input of 0.5 the result is 0.25 + 0.5 x 2.5 = 1.5. The single cell down makes all three
    // rows alike.
    const float offsets[] = {0, 0.25f, 0.75f, 1};
    const float slopes[] = {2, 2.5f, 3.5f, 4};
    for (int64_t y = 0; y < 3; ++y)
        for (int64_t x = 0; x < 4; ++x) {
            EXPECT_EQ(grid.offset(x, y), offsets[x]) << x << ", " << y;
            EXPECT_EQ(grid.at(x, y, 0.5f), offsets[x] + 0.5f * slopes[x]) << x << ", " << y;
        }
}

TEST(DevelopCoarse, RowViewsGiveTheGridsOwnValues) {
    // A row looked up once reads every pixel as the grid does, bit for bit: blocks of 3, a cell a
    // pixel, and a cell a pixel with an offset too large to blend without overflowing.
    struct Case {
        const char* what;
        int64_t w, h, step;
        bool huge;
        bool unit;
    };
    std::mt19937 random(23);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    for (const Case& c : {Case{"blocks of 3", 20, 14, 3, false, false}, Case{"a cell a pixel", 9, 7, 1, false, true},
                          Case{"an infinite offset", 9, 7, 1, true, false}}) {
        // Cell counts round up so that a partial last block gets a cell: 20 pixels in blocks of 3
        // need 7.
        const int64_t ws = (c.w + c.step - 1) / c.step, hs = (c.h + c.step - 1) / c.step;
        Develop::Coefficients coefficients{std::vector<float>(size_t(ws * hs)), std::vector<float>(size_t(ws * hs))};
        for (size_t i = 0; i < coefficients.a.size(); ++i) {
            coefficients.a[i] = value(random);
            coefficients.b[i] = value(random);
        }
        // Infinity times a weight of 0 is NaN, so blending can give something other than the
        // cell's own value. Reading cells directly would then no longer match, and unit has to be
        // false although there is a cell for each pixel.
        if (c.huge) coefficients.b[5] = std::numeric_limits<float>::infinity();
        const Develop::Coarse grid(coefficients, ws, hs, Develop::Coarse::axis(c.w, ws, c.step),
                                   Develop::Coarse::axis(c.h, hs, c.step));
        EXPECT_EQ(grid.unit, c.unit) << c.what;
        for (int64_t y = 0; y < c.h; ++y) {
            const Develop::Coarse::RowView row(grid, y);
            // The direct pointer to a row of offsets exists only for a unit grid; in the other
            // cases it is null and a caller has to go through offset().
            EXPECT_EQ(row.unitOffsets() != nullptr, c.unit) << c.what;
            for (int64_t x = 0; x < c.w; ++x) {
                const float offset = grid.offset(x, y), at = grid.at(x, y, 0.3f);
                // NaN is not equal to itself, so a plain comparison would fail where both sides
                // are NaN; that pair is accepted separately.
                EXPECT_TRUE(row.offset(x) == offset || (std::isnan(offset) && std::isnan(row.offset(x))))
                    << c.what << " " << x << ", " << y;
                EXPECT_TRUE(row.at(x, 0.3f) == at || (std::isnan(at) && std::isnan(row.at(x, 0.3f))))
                    << c.what << " " << x << ", " << y;
            }
        }
    }
}

// Bands

TEST(DevelopBands, BandsPerProcessorAndEveryRowOnce) {
    // Two processors give at most 8 bands, four for each, and fewer rows than that give one band
    // per row. The object has a name so that it lasts for the whole test; a temporary would end at
    // the semicolon.
    const testpictures::Processors two(2);
    struct Case {
        int64_t count, bands;
    };
    for (const Case& c : {Case{0, 0}, Case{5, 5}, Case{8, 8}, Case{100, 8}}) {
        EXPECT_EQ(Develop::bandCount(c.count), c.bands) << c.count;
        // Rows of different bands can run at the same time, so the counts are atomic. A row counts
        // only if its scratch has the asked width of 3, so a wrong size shows up as a row not
        // seen.
        std::vector<std::atomic<int>> seen(size_t(c.count));
        Develop::rows(c.count, 3, CancelToken(), [&](int64_t y, Develop::Rows& scratch) {
            if (scratch.r.size() == 3 && scratch.a.size() == 3) ++seen[size_t(y)];
        });
        for (int64_t y = 0; y < c.count; ++y) EXPECT_EQ(seen[size_t(y)].load(), 1) << "row " << y << " of " << c.count;
    }
    // Rows of no pixels still get one element of scratch.
    Develop::rows(1, 0, CancelToken(), [](int64_t, Develop::Rows& scratch) { EXPECT_EQ(scratch.g.size(), 1u); });
}

TEST(DevelopBands, NoRowsThrowOnlyWhenCancelled) {
    int ran = 0;
    EXPECT_NO_THROW(Develop::rows(0, 4, CancelToken(), [&](int64_t, Develop::Rows&) { ++ran; }));
    // The token is looked at even when there is no row to run, so a cancelled caller learns of it
    // for an empty picture too.
    CancelToken cancelled;
    cancelled.cancel();
    EXPECT_THROW(Develop::rows(0, 4, cancelled, [&](int64_t, Develop::Rows&) { ++ran; }), CancelledError);
    EXPECT_THROW(Develop::rows(50, 4, cancelled, [&](int64_t, Develop::Rows&) { ++ran; }), CancelledError);
    EXPECT_EQ(ran, 0);
}

TEST(DevelopBands, CancelledMidBandStopsEveryBandAndThrowsOnce) {
    // One processor makes the order predictable, and eight lets several bands be under way when
    // the token is cancelled. The arena limits the threads to the same number.
    for (const int processors : {1, 8}) {
        const testpictures::Processors pinned(processors);
        tbb::task_arena arena(processors);
        CancelToken token;
        std::atomic<int64_t> ran{0}, late{0};
        int thrown = 0;
        arena.execute([&] {
            // The try block sits inside the arena, around the loop itself, so the error is caught
            // where the loop hands it to its caller.
            try {
                Develop::rows(1000, 2, token, [&](int64_t y, Develop::Rows&) {
                    // A row may only have passed its look at the token just before the cancel.
                    if (token.isCancelled()) ++late;
                    ++ran;
                    // Only this row cancels, so it is sure to run: with one band at a time, rows 0
                    // to 100 make 101.
                    if (y == 100) token.cancel();
                });
            } catch (const CancelledError&) {
                ++thrown;
            }
        });
        EXPECT_EQ(thrown, 1) << processors;
        EXPECT_GT(ran.load(), 0) << processors;
        EXPECT_LT(ran.load(), 1000) << processors;
        // The band that cancels stops by itself, so only the other processors - 1 bands can each
        // have a row that had already passed its check. With one processor that leaves none.
        EXPECT_LE(late.load(), processors - 1) << "at most one more row in each other running band";
        if (processors == 1) {
            EXPECT_EQ(ran.load(), 101) << "one band at a time, in order";
        }
    }
}

// Any core count

// Everything this area computes in parallel, as bytes.
std::vector<uint8_t> everyParallelResult() {
    // Odd sizes leave partial blocks and uneven bands. Both sources draw from one generator in a
    // fixed order, bitmap first, so each call builds the same input.
    const int64_t w = 61, h = 47;
    std::mt19937 random(7);
    auto bitmap = std::make_shared<Bitmap32>(w, h);
    for (int64_t i = 0; i < w * h; ++i) bitmap->px[i] = uint32_t(random());
    std::vector<uint16_t> samples(size_t(3 * w * h));
    for (uint16_t& s : samples) s = uint16_t(random());
    const DevelopSource layer(bitmap), raw(w, h, samples);
    const Grid grid = steps(w * h, 3);

    std::vector<uint8_t> bytes;
    auto add = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    auto addGrid = [&](const Grid& g) { add(g.data(), g.size() * sizeof(float)); };
    // The same steps run on a 32-bit bitmap and on 16-bit samples, three to a pixel, so both ways
    // of reading a source are covered.
    for (const DevelopSource* s : {&layer, &raw}) {
        const auto image = s->scaled(RectI(3, 2, 50, 40), 0.37);
        add(image->r.p, size_t(image->count()) * sizeof(float));
        add(image->a.p, size_t(image->count()));
        const auto haze = Develop::hazeOf(*image);
        add(haze.data(), sizeof(haze));
        // A pass through bands: each row's encoded luminance.
        const DevelopSource::View view = s->region(RectI(0, 0, w, h));
        Grid lum(size_t(w * h));
        // Each row writes only its own w cells of lum, so the bands need no lock. The scratch
        // belongs to the running band and has to be filled by read before its channels are used.
        Develop::rows(h, w, CancelToken(), [&](int64_t y, Develop::Rows& scratch) {
            scratch.read(view, y);
            for (size_t x = 0; x < size_t(w); ++x)
                lum[size_t(y * w) + x] =
                    Develop::enc(0.2126f * scratch.r[x] + 0.7152f * scratch.g[x] + 0.0722f * scratch.b[x]);
        });
        addGrid(lum);
    }
    addGrid(Develop::box(grid, w, h, 5));
    addGrid(Develop::erode(grid, w, h, 2));
    // 61 x 47 in blocks of 3 rounds up to 21 x 16.
    addGrid(Develop::shrink(grid.data(), w, h, 3, 21, 16));
    const Develop::Coefficients g = Develop::guided(grid, Develop::box(grid, w, h, 1), w, h, 4, 0.001f);
    addGrid(g.a);
    addGrid(g.b);
    return bytes;
}

TEST(DevelopBands, EqualBitsOnAnyCoreCount) {
    std::vector<uint8_t> one, eight;
    {
        // The inner blocks end the first processor setting and its arena before the second ones
        // begin.
        const testpictures::Processors processors(1);
        tbb::task_arena arena(1);
        arena.execute([&] { one = everyParallelResult(); });
    }
    {
        const testpictures::Processors processors(8);
        tbb::task_arena arena(8);
        arena.execute([&] { eight = everyParallelResult(); });
    }
    // Two empty results would compare equal and prove nothing, so this is checked first.
    ASSERT_FALSE(one.empty());
    // Raw bytes are stricter than float comparison: 0 and -0 would differ here. Any sum whose
    // order depended on the number of bands could fail this.
    EXPECT_TRUE(one == eight);
}

} // namespace
} // namespace vintor
