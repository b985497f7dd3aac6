/*
 * Checks the byte-mask selections and the operations that make and change them: shapes, set
 * operations, feathering, growing, borders, moving, reading from tiles, and picking by colour.
 * Helpers turn byte lists into masks and back, so results can be compared pixel by pixel with
 * hand-worked tables, formulas or a simple flood fill written here. Much of the checking concerns
 * the form of an empty result, since some operations return a null pointer and others a mask of
 * zeros. Pointer comparisons also settle whether an operation returned its input or a new object.
 */
#include "VintorEngine/Model/Selection.hpp"

#include "Numbers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <limits>
#include <new>
#include <thread>
#include <vector>

using namespace vintor;
using testpictures::inf_;
using testpictures::nan_;

namespace {


// The vector must hold w * h bytes in row order, because only its raw pointer is passed on.
// filled() hands over a temporary vector, so the mask cannot go on using that pointer afterwards.
SelectionPtr maskOf(int64_t w, int64_t h, const std::vector<uint8_t>& bytes) {
    return std::make_shared<Selection>(w, h, bytes.data());
}

SelectionPtr filled(int64_t w, int64_t h, uint8_t v) { return maskOf(w, h, std::vector<uint8_t>(size_t(w * h), v)); }

std::vector<uint8_t> bytesOf(const Selection& s) { return std::vector<uint8_t>(s.a, s.a + s.count()); }

// A null result reads as all zeros.
uint8_t byteAt(const SelectionPtr& s, int64_t x, int64_t y) { return s ? s->at(x, y) : 0; }

// Deterministic pseudo-random numbers for generated pictures.
struct Lcg {
    uint64_t state;
    // Multiplies and adds modulo 2^64, then returns the upper 31 bits, since the low bits of such
    // a generator repeat with short periods. The same starting state gives the same picture on
    // each run.
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    }
};

// The modes and the empty selection

TEST(SelectionMask, ModesKeepTheirOrder) {
    // The order is stored with tool options.
    EXPECT_EQ(int(SelectMode::new_), 0);
    EXPECT_EQ(int(SelectMode::add), 1);
    EXPECT_EQ(int(SelectMode::subtract), 2);
    EXPECT_EQ(int(SelectMode::intersect), 3);
    EXPECT_NE(SelectMode::new_, SelectMode::add);
}

TEST(SelectionMask, NullIfEmpty) {
    // Null stays null and a mask of zeros becomes null. Any other mask comes back as the same
    // object; a byte as low as 3 is enough.
    EXPECT_EQ(Select::nullIfEmpty(nullptr), nullptr);
    EXPECT_EQ(Select::nullIfEmpty(std::make_shared<Selection>(4, 4)), nullptr);
    auto s = filled(4, 4, 3);
    EXPECT_EQ(Select::nullIfEmpty(s), s);
}

// Shapes

TEST(SelectShapes, RectIsClippedToTheCanvas) {
    struct Case { RectI r, want; };
    // At (290, 150) a 50 by 50 rectangle keeps 10 by 10 pixels of the 300 by 160 canvas.
    // Rectangles that are wholly outside or have a negative width still give a mask, only an empty
    // one.
    const Case cases[] = {
        {RectI(10, 10, 20, 20), RectI(10, 10, 20, 20)},
        {RectI(-5, -5, 10, 10), RectI(0, 0, 5, 5)},
        {RectI(290, 150, 50, 50), RectI(290, 150, 10, 10)},
        {RectI(400, 0, 5, 5), RectI()},
        {RectI(10, 10, -5, 5), RectI()},
    };
    for (const Case& c : cases) {
        auto s = Select::rect(300, 160, c.r);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->w, 300);
        EXPECT_EQ(s->h, 160);
        EXPECT_EQ(s->bounds(), c.want) << c.r.description();
        auto bytes = bytesOf(*s);
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 255), c.want.area());
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), s->count() - c.want.area());
    }
}

TEST(SelectShapes, AllCoversTheCanvas) {
    auto s = Select::all(7, 5);
    EXPECT_EQ(bytesOf(*s), std::vector<uint8_t>(35, 255));
    auto none = Select::all(-1, 5);
    EXPECT_EQ(none->count(), 0);
    EXPECT_TRUE(none->isEmpty());
}

TEST(SelectShapes, EllipseFollowsTheInscribedCircle) {
    // A circle of radius 124 centred on (240, 180); the 720-gon lies between radius 123.99 and 124.
    for (bool antialias : {false, true}) {
        SCOPED_TRACE(antialias);
        auto s = Select::ellipse(480, 360, 116, 56, 248, 248, antialias);
        // Pixels within the margin of the rim are not checked. With antialiasing it is 0.75, a
        // little over half a pixel's diagonal (0.707), so the pixels tested beyond it cannot be
        // cut by the outline.
        double margin = antialias ? 0.75 : 0.0;
        bool soft = false;
        for (int64_t y = 0; y < 360; ++y) {
            for (int64_t x = 0; x < 480; ++x) {
                double r = std::hypot(x + 0.5 - 240, y + 0.5 - 180);
                uint8_t v = s->at(x, y);
                if (r < 123.9 - margin) {
                    ASSERT_EQ(v, 255) << x << ", " << y;
                }
                if (r > 124.01 + margin) {
                    ASSERT_EQ(v, 0) << x << ", " << y;
                }
                soft = soft || (v != 0 && v != 255);
            }
        }
        // Partly covered bytes must occur with antialiasing and must not occur without it.
        EXPECT_EQ(soft, antialias);
        RectI b = s->bounds();
        EXPECT_EQ(b.intersect(RectI(116, 56, 248, 248)), b);
    }
}

TEST(SelectShapes, EllipseOfNaNSizeIsEmpty) {
    for (auto [ew, eh] : {std::pair{nan_, 20.0}, std::pair{20.0, nan_}}) {
        auto s = Select::ellipse(50, 40, 10, 10, ew, eh, true);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->w, 50);
        EXPECT_EQ(s->h, 40);
        EXPECT_TRUE(s->isEmpty());
    }
}

TEST(SelectShapes, PolygonFillsTheSquare) {
    // The sides lie on whole coordinates, so pixels 1 to 3 are fully covered and no pixel is cut.
    // Antialiasing must therefore give the same bytes of 0 and 255.
    const std::vector<Select::Point> square = {{1, 1}, {4, 1}, {4, 4}, {1, 4}};
    for (bool antialias : {false, true}) {
        auto s = Select::polygon(6, 6, square, antialias);
        for (int64_t y = 0; y < 6; ++y)
            for (int64_t x = 0; x < 6; ++x)
                EXPECT_EQ(s->at(x, y), (x >= 1 && x <= 3 && y >= 1 && y <= 3) ? 255 : 0) << x << ", " << y;
    }
}

TEST(SelectShapes, PolygonOfFewerThanThreePointsIsEmpty) {
    const std::vector<Select::Point> few[] = {{}, {{1, 1}}, {{0, 0}, {5, 5}}};
    for (const auto& points : few) {
        auto s = Select::polygon(6, 6, points, true);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->isEmpty());
    }
}

// Set operations

TEST(SelectInvert, WithoutSelectionSelectsEverything) {
    auto s = Select::invert(nullptr, 6, 4);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 6);
    EXPECT_EQ(s->h, 4);
    EXPECT_EQ(bytesOf(*s), std::vector<uint8_t>(24, 255));
}

TEST(SelectInvert, FlipsEveryByte) {
    auto full = Select::all(6, 4);
    // Inverting a full mask gives zeros in a real object, whereas combine() reports an empty
    // outcome as null.
    auto inverted = Select::invert(full, 6, 4);
    ASSERT_NE(inverted, nullptr); // empty, not absent
    EXPECT_TRUE(inverted->isEmpty());

    auto soft = maskOf(3, 1, {0, 100, 255});
    EXPECT_EQ(bytesOf(*Select::invert(soft, 3, 1)), (std::vector<uint8_t>{255, 155, 0}));
    EXPECT_EQ(bytesOf(*soft), (std::vector<uint8_t>{0, 100, 255}));
}

TEST(SelectCombine, ByteTable) {
    struct Case { uint8_t a, b; SelectMode mode; uint8_t want; };
    // Adding takes the larger byte and intersecting the smaller. Subtracting gives a * (255 - b) /
    // 255, rounded: 128 minus 128 is 128 * 127 / 255 = 63.75, so 64 and not 0. A wanted value of 0
    // stands for a null result, as the one-pixel mask is then empty.
    const Case cases[] = {
        {255, 128, SelectMode::subtract, 127},
        {200, 255, SelectMode::subtract, 0},
        {100, 30, SelectMode::add, 100},
        {100, 30, SelectMode::intersect, 30},
        {30, 100, SelectMode::add, 100},
        {30, 100, SelectMode::intersect, 30},
        {128, 128, SelectMode::subtract, 64},
        {255, 0, SelectMode::subtract, 255},
    };
    for (const Case& c : cases) {
        auto r = Select::combine(filled(1, 1, c.a), filled(1, 1, c.b), c.mode);
        SCOPED_TRACE(testing::Message() << int(c.a) << " with " << int(c.b) << " mode " << int(c.mode));
        if (c.want == 0) {
            EXPECT_EQ(r, nullptr);
        } else {
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->at(0, 0), c.want);
        }
    }
}

TEST(SelectCombine, EveryBytePair) {
    // a = x, b = y, so a wrong pairing of bytes shows too.
    std::vector<uint8_t> av(65536), bv(65536);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            av[size_t(y * 256 + x)] = uint8_t(x);
            bv[size_t(y * 256 + x)] = uint8_t(y);
        }
    auto a = maskOf(256, 256, av), b = maskOf(256, 256, bv);
    auto sub = Select::combine(a, b, SelectMode::subtract);
    auto add = Select::combine(a, b, SelectMode::add);
    auto meet = Select::combine(a, b, SelectMode::intersect);
    ASSERT_TRUE(sub && add && meet);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // The expected value is rounded half up and computed apart from the tested code, over
            // the full range of both bytes.
            ASSERT_EQ(sub->at(x, y), int(std::floor(x * (255 - y) / 255.0 + 0.5))) << x << ", " << y;
            ASSERT_EQ(add->at(x, y), std::max(x, y));
            ASSERT_EQ(meet->at(x, y), std::min(x, y));
        }
    EXPECT_EQ(bytesOf(*a), av);
    EXPECT_EQ(bytesOf(*b), bv);
}

TEST(SelectCombine, WithoutCurrentSelection) {
    auto s = filled(3, 3, 255);
    // With no current selection there is nothing to subtract from or meet with. Adding and
    // replacing hand back s itself, or null when s is empty.
    EXPECT_EQ(Select::combine(nullptr, s, SelectMode::subtract), nullptr);
    EXPECT_EQ(Select::combine(nullptr, s, SelectMode::intersect), nullptr);
    EXPECT_EQ(Select::combine(nullptr, s, SelectMode::add), s);
    EXPECT_EQ(Select::combine(nullptr, s, SelectMode::new_), s);
    auto empty = std::make_shared<Selection>(3, 3);
    EXPECT_EQ(Select::combine(nullptr, empty, SelectMode::add), nullptr);
    EXPECT_EQ(Select::combine(nullptr, empty, SelectMode::new_), nullptr);
}

TEST(SelectCombine, NewModeReplaces) {
    auto current = filled(3, 3, 255), s = filled(3, 3, 7);
    EXPECT_EQ(Select::combine(current, s, SelectMode::new_), s);
    EXPECT_EQ(Select::combine(current, std::make_shared<Selection>(3, 3), SelectMode::new_), nullptr);
}

TEST(SelectCombine, SubtractingItself) {
    auto hard = Select::rect(8, 8, RectI(2, 2, 4, 4));
    EXPECT_EQ(Select::combine(hard, hard, SelectMode::subtract), nullptr);

    auto soft = maskOf(3, 1, {255, 128, 0});
    auto rest = Select::combine(soft, soft, SelectMode::subtract);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(bytesOf(*rest), (std::vector<uint8_t>{0, 64, 0}));
}

TEST(SelectCombine, DifferentSizesKeepTheCurrentSelection) {
    struct Case { int64_t cw, ch, sw, sh; };
    // The last case has equal byte counts but a different shape.
    const Case cases[] = {{4, 4, 2, 2}, {2, 2, 4, 4}, {4, 2, 2, 4}};
    for (const Case& c : cases) {
        auto current = Select::rect(c.cw, c.ch, RectI(0, 0, 1, 1));
        auto s = Select::all(c.sw, c.sh);
        auto before = bytesOf(*current);
        // A size mismatch leaves the current selection as the very same object in these three
        // modes. Replacing does not look at the old mask, so it accepts any size.
        for (SelectMode mode : {SelectMode::add, SelectMode::subtract, SelectMode::intersect})
            EXPECT_EQ(Select::combine(current, s, mode), current) << "mode " << int(mode);
        EXPECT_EQ(Select::combine(current, s, SelectMode::new_), s);
        EXPECT_EQ(bytesOf(*current), before);
    }
}

// Edge operations

TEST(SelectFeather, BelowThresholdReturnsTheSameSelection) {
    auto s = Select::rect(20, 20, RectI(0, 0, 10, 20));
    EXPECT_EQ(Select::feather(s, 0.29), s);
    EXPECT_EQ(Select::feather(s, 0.0), s);

    auto blurred = Select::feather(s, 0.3);
    ASSERT_NE(blurred, nullptr);
    EXPECT_NE(blurred, s);
    // Kernel of radius 1: side weight exp(-1 / 0.18) / (1 + 2 exp(-1 / 0.18)) = 0.00384.
    for (int64_t y = 0; y < 20; ++y) {
        // At x = 9 one neighbour is unselected, so the byte loses 0.00384 * 255 = 0.98 and rounds
        // to 254; x = 10 gains as much and becomes 1. Column 0 stays 255, so the blur does not
        // treat the area beyond the canvas as unselected.
        EXPECT_EQ(blurred->at(0, y), 255);
        EXPECT_EQ(blurred->at(9, y), 254);
        EXPECT_EQ(blurred->at(10, y), 1);
        EXPECT_EQ(blurred->at(19, y), 0);
    }
    EXPECT_EQ(s->at(10, 0), 0);
}

TEST(SelectFeather, NeverGivesNone) {
    auto blurred = Select::feather(std::make_shared<Selection>(16, 16), 4);
    ASSERT_NE(blurred, nullptr);
    EXPECT_TRUE(blurred->isEmpty());
}

TEST(SelectGrow, ZeroReturnsTheSameSelection) {
    auto s = Select::rect(9, 9, RectI(2, 2, 3, 3));
    EXPECT_EQ(Select::grow(s, 0), s);
    EXPECT_EQ(Select::grow(s, nan_), s);
}

TEST(SelectGrow, ContractingTheWholeCanvas) {
    auto s = Select::grow(Select::all(9, 9), -2);
    ASSERT_NE(s, nullptr);
    // Indexed by distance from the canvas border, whose outside counts as unselected here. A pixel
    // in ring 2 is 3 away from the nearest outside centre, and the values fit 255 * clamp(d - 2.5,
    // 0, 1), so 3 gives 127.5, rounded to 128. Contracting by 5 wipes out even ring 4.
    const uint8_t byRing[] = {0, 0, 128, 255, 255};
    for (int64_t y = 0; y < 9; ++y)
        for (int64_t x = 0; x < 9; ++x) {
            int64_t ring = std::min({x, y, 8 - x, 8 - y});
            EXPECT_EQ(s->at(x, y), byRing[ring]) << x << ", " << y;
        }
    EXPECT_EQ(Select::grow(Select::all(9, 9), -5), nullptr);
}

TEST(SelectGrow, ExpandingOnePixel) {
    auto s = Select::grow(Select::rect(11, 11, RectI(5, 5, 1, 1)), 2);
    ASSERT_NE(s, nullptr);
    struct Case { int dx, dy; uint8_t want; };
    // The values fit 255 * clamp(2.5 - d, 0, 1), with d the distance to the selected pixel. For
    // (2, 1), d is 2.236 and 0.264 * 255 gives 67; for (2, 2), d is 2.828 and nothing is left.
    const Case cases[] = {{0, 0, 255}, {1, 0, 255}, {1, 1, 255}, {2, 0, 128}, {2, 1, 67}, {2, 2, 0}, {3, 0, 0}};
    for (const Case& c : cases)
        for (int sx : {-1, 1})
            for (int sy : {-1, 1})
                for (bool swap : {false, true}) {
                    // Mirroring and swapping the axes spreads a case over up to eight positions,
                    // so uneven growth in one direction would show.
                    int dx = sx * (swap ? c.dy : c.dx), dy = sy * (swap ? c.dx : c.dy);
                    EXPECT_EQ(s->at(5 + dx, 5 + dy), c.want) << dx << ", " << dy;
                }
}

TEST(SelectGrow, LowBytesAreNotSelected) {
    // Nothing reaches 128, so nothing grows; the bytes themselves stay.
    auto soft = filled(6, 6, 100);
    // Growing counts a pixel as selected from 128 on, so 100 starts nothing. The result still
    // keeps the original bytes instead of turning to zeros or null.
    auto grown = Select::grow(soft, 3);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(bytesOf(*grown), bytesOf(*soft));
    EXPECT_EQ(Select::border(soft, 4), nullptr);
}

TEST(SelectBorder, BandAroundTheEdge) {
    auto s = Select::border(Select::rect(20, 20, RectI(5, 5, 10, 10)), 2);
    ASSERT_NE(s, nullptr);
    struct Case { int64_t x, y; uint8_t want; };
    // The square covers pixels 5 to 14, so 4 and 5 lie on either side of its left edge, one pixel
    // from the other side. Width 2 reaches these but not pixels two away. At the corner, 2 - 1.414
    // = 0.586, and 0.586 * 255 gives 149.
    const Case cases[] = {
        {5, 10, 255}, {4, 10, 255}, {14, 10, 255}, {15, 10, 255}, // either side of the edge
        {6, 10, 0}, {3, 10, 0}, {10, 10, 0}, {0, 0, 0},
        {4, 4, 149}, // outside corner, distance sqrt(2)
    };
    for (const Case& c : cases) EXPECT_EQ(s->at(c.x, c.y), c.want) << c.x << ", " << c.y;
}

TEST(SelectBorder, CanvasEdgeIsNoEdge) {
    auto s = Select::border(Select::rect(20, 20, RectI(0, 0, 10, 20)), 2);
    ASSERT_NE(s, nullptr);
    for (int64_t y = 0; y < 20; ++y) {
        // Selected pixels at the canvas border have no unselected neighbour on the canvas, so no
        // band forms there. Contracting with grow() differs: it treats the outside as unselected.
        EXPECT_EQ(s->at(0, y), 0);
        EXPECT_EQ(s->at(9, y), 255);
        EXPECT_EQ(s->at(10, y), 255);
        EXPECT_EQ(s->at(12, y), 0);
    }
}

TEST(SelectBorder, NoEdgeGivesNone) {
    EXPECT_EQ(Select::border(Select::all(12, 12), 4), nullptr);
    EXPECT_EQ(Select::border(std::make_shared<Selection>(12, 12), 4), nullptr);
}

// Moving and converting

TEST(SelectMoved, ByZeroCopies) {
    auto s = maskOf(3, 2, {1, 2, 3, 4, 5, 6});
    auto m = Select::moved(s, 0, 0);
    ASSERT_NE(m, nullptr);
    // Unlike grow() and feather() with nothing to do, a move by zero returns a new object with
    // equal bytes.
    EXPECT_NE(m, s);
    EXPECT_EQ(bytesOf(*m), bytesOf(*s));
}

TEST(SelectMoved, ShiftsAndDropsWhatLeaves) {
    std::vector<uint8_t> bytes(48);
    // Bytes run from 1 to 48, distinct and non-zero, so a misplaced or lost pixel shows. The
    // comparison relies on at() giving 0 outside the mask. For (-7, 5) a single pixel survives:
    // (7, 0) lands on (0, 5).
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i + 1);
    auto s = maskOf(8, 6, bytes);
    const std::pair<int64_t, int64_t> offsets[] = {{3, -2}, {-7, 5}, {2, 2}, {0, -5}};
    for (auto [dx, dy] : offsets) {
        auto m = Select::moved(s, dx, dy);
        ASSERT_NE(m, nullptr);
        for (int64_t y = 0; y < 6; ++y)
            for (int64_t x = 0; x < 8; ++x) EXPECT_EQ(m->at(x, y), s->at(x - dx, y - dy)) << dx << ", " << dy;
    }
}

TEST(SelectMoved, OffTheCanvasGivesNone) {
    auto s = Select::all(8, 6);
    // At the ends of the range, adding an offset to a coordinate or negating the smallest value
    // would overflow, so such moves have to be recognised without that arithmetic.
    constexpr int64_t big = std::numeric_limits<int64_t>::max(), small = std::numeric_limits<int64_t>::min();
    const std::pair<int64_t, int64_t> offsets[] = {{8, 0}, {-8, 0}, {0, 6}, {0, -6}, {big, 0}, {small, 0}, {0, small}, {3, big}};
    for (auto [dx, dy] : offsets) EXPECT_EQ(Select::moved(s, dx, dy), nullptr) << dx << ", " << dy;
}

TEST(SelectFromTiles, AlphaAndGray) {
    Tiles tiles(0);
    tiles.set(1, 1, 0x80123456);
    tiles.set(300, 5, 0xFF00007F);
    tiles.set(5, 260, 0x40000000);

    auto alpha = Select::fromAlpha(tiles, 320, 270);
    auto gray = Select::fromGray(tiles, 320, 270);
    ASSERT_TRUE(alpha && gray);
    EXPECT_EQ(alpha->w, 320);
    EXPECT_EQ(alpha->h, 270);
    EXPECT_EQ(alpha->at(1, 1), 0x80);
    EXPECT_EQ(alpha->at(300, 5), 0xFF);
    EXPECT_EQ(alpha->at(5, 260), 0x40);
    EXPECT_EQ(alpha->bounds(), RectI(1, 1, 300, 260));
    // Gray is read from the lowest colour byte, 0x56 in 0x80123456, whatever the alpha. The pixel
    // at (5, 260) has alpha but colour zero, so it widens the alpha bounds and not the gray ones.
    EXPECT_EQ(gray->at(1, 1), 0x56);
    EXPECT_EQ(gray->at(300, 5), 0x7F);
    EXPECT_EQ(gray->bounds(), RectI(1, 1, 300, 5));

    // Only the canvas is read.
    EXPECT_EQ(Select::fromAlpha(tiles, 200, 200)->bounds(), RectI(1, 1, 1, 1));
    EXPECT_EQ(Select::fromAlpha(Tiles(0x00FFFFFF), 50, 50), nullptr);
}

TEST(SelectFromTiles, AbsentTilesReadAsBackground) {
    // No pixel is set, so the bytes come from the background alone: its alpha selects the whole
    // canvas, while its black colour makes the gray mask empty and hence null.
    Tiles tiles(0xFF000000);
    auto alpha = Select::fromAlpha(tiles, 300, 20);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(bytesOf(*alpha), std::vector<uint8_t>(6000, 255));
    EXPECT_EQ(Select::fromGray(tiles, 300, 20), nullptr);
}

// Magic wand

TEST(SelectWand, ClickOutsideGivesNone) {
    Bitmap32 picture(5, 4);
    const std::pair<int64_t, int64_t> clicks[] = {{-1, 0}, {5, 0}, {0, 4}, {0, -1}};
    for (auto [x, y] : clicks)
        for (bool contiguous : {false, true})
            EXPECT_EQ(Select::magicWand(picture, x, y, 255, contiguous, true), nullptr) << x << ", " << y;
    EXPECT_EQ(Select::magicWand(Bitmap32(0, 0), 0, 0, 32, true, false), nullptr);
}

TEST(SelectWand, Difference) {
    struct Case { uint32_t seed, p; int d; };
    // The difference is the larger of the alpha difference and the colour difference, the latter
    // scaled by the larger alpha. For 0x10000000 against 0x20FF0000, colour gives 255 * 32 / 255 =
    // 32 and alpha only 16. A tolerance of d must select the pixel and d - 1 must not.
    const Case cases[] = {
        {0xFF000000, 0xFF0A0000, 10},
        {0x7F000000, 0x7F0B0000, 5},   // 11 x 127 / 255
        {0x80000000, 0x80FF0000, 128}, // 255 x 128 / 255
        {0x10000000, 0x20FF0000, 32},  // colour outweighs alpha 16
        {0xC0102030, 0x40102030, 128},
        {0xFF000000, 0x00000000, 255},
        {0x00000000, 0x00FFFFFF, 0},   // two transparent pixels
    };
    for (const Case& c : cases) {
        Bitmap32 picture(2, 1, {c.seed, c.p});
        SCOPED_TRACE(testing::Message() << std::hex << c.seed << " " << c.p);
        EXPECT_EQ(byteAt(Select::magicWand(picture, 0, 0, c.d, false, false), 1, 0), 255);
        if (c.d > 0) {
            EXPECT_EQ(byteAt(Select::magicWand(picture, 0, 0, c.d - 1, false, false), 1, 0), 0);
        }
    }
}

TEST(SelectWand, SoftBand) {
    // Red differences from the seed, tolerance 32: band 8 with antialias.
    const int diffs[] = {0, 32, 33, 36, 40, 41};
    // Beyond the tolerance the byte falls as 255 * (41 - d) / 9 with the fraction dropped: 33
    // gives 226.67, so 226, and 36 gives 141.67, so 141. At 41 it reaches 0.
    const uint8_t soft[] = {255, 255, 226, 141, 28, 0};
    const uint8_t hard[] = {255, 255, 0, 0, 0, 0};
    Bitmap32 picture(6, 1);
    for (int i = 0; i < 6; ++i) picture(i, 0) = Px::rgb(diffs[i], 0, 0);
    auto a = Select::magicWand(picture, 0, 0, 32, false, true);
    auto b = Select::magicWand(picture, 0, 0, 32, false, false);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(byteAt(a, i, 0), soft[i]) << diffs[i];
        EXPECT_EQ(byteAt(b, i, 0), hard[i]) << diffs[i];
    }
}

TEST(SelectWand, ContiguousFringe) {
    // Black | one column 36 away | black again beyond it.
    Bitmap32 picture(6, 3);
    picture.fill(0xFF000000);
    for (int y = 0; y < 3; ++y) picture(3, y) = Px::rgb(36, 0, 0);
    auto s = Select::magicWand(picture, 0, 1, 32, true, true);
    ASSERT_NE(s, nullptr);
    // The pixel in column 3 gets its soft byte but does not carry the fill onward. Columns 4 and 5
    // match the seed exactly and still stay 0.
    const uint8_t row[] = {255, 255, 255, 141, 0, 0};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(s->at(x, y), row[x]) << x << ", " << y;
}

TEST(SelectWand, TransparentPixelsJoinWhateverTheTolerance) {
    // Transparent pixels with assorted colour bits, cut in two by an opaque wall at x = 4.
    Bitmap32 picture(9, 5);
    Lcg rng{7};
    for (int64_t y = 0; y < 5; ++y)
        for (int64_t x = 0; x < 9; ++x) picture(x, y) = x == 4 ? 0xFF00FF00 : (rng.next() & 0x00FFFFFF);
    // Two fully transparent pixels differ by 0 whatever their colour bits, so even tolerance 0
    // fills up to the wall. The opaque wall differs by 255 and stops both runs.
    for (int64_t tolerance : {0, 40}) {
        auto s = Select::magicWand(picture, 1, 2, tolerance, true, false);
        ASSERT_NE(s, nullptr);
        for (int64_t y = 0; y < 5; ++y)
            for (int64_t x = 0; x < 9; ++x) EXPECT_EQ(s->at(x, y), x < 4 ? 255 : 0) << x << ", " << y;
    }
}

// Reference 4-neighbour breadth-first fill.
template <class Open>
std::vector<uint8_t> referenceFill(int64_t w, int64_t h, std::vector<std::pair<int64_t, int64_t>> seeds, Open open,
                                   std::vector<uint8_t> visited) {
    // Seeds must already be marked in visited, which doubles as the result. They spread without
    // being tested by open, so a seed may itself be a closed pixel. Marking on entry to the queue
    // keeps a pixel from being queued twice.
    std::deque<std::pair<int64_t, int64_t>> queue(seeds.begin(), seeds.end());
    while (!queue.empty()) {
        auto [x, y] = queue.front();
        queue.pop_front();
        const std::pair<int64_t, int64_t> next[] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (auto [nx, ny] : next) {
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || visited[size_t(ny * w + nx)] || !open(nx, ny)) continue;
            visited[size_t(ny * w + nx)] = 1;
            queue.emplace_back(nx, ny);
        }
    }
    return visited;
}

TEST(SelectWand, ContiguousMatchesReferenceFill) {
    constexpr int64_t w = 61, h = 47;
    const uint32_t seedColour = 0xFF336699, other = 0xFFFF0000;
    for (uint64_t round = 1; round <= 6; ++round) {
        Lcg rng{round};
        Bitmap32 picture(w, h);
        // With 58 in 100 pixels passable, the regions are ragged and full of dead ends, which
        // tests the fill harder than plain shapes. The clicked pixel is set to the seed colour
        // afterwards, since the draw may have blocked it.
        for (int64_t i = 0; i < w * h; ++i) picture.px[i] = rng.next() % 100 < 58 ? seedColour : other;
        int64_t cx = rng.next() % w, cy = rng.next() % h;
        picture(cx, cy) = seedColour;
        auto s = Select::magicWand(picture, cx, cy, 10, true, false);
        ASSERT_NE(s, nullptr);
        std::vector<uint8_t> start(size_t(w * h), 0);
        start[size_t(cy * w + cx)] = 1;
        auto want = referenceFill(w, h, {{cx, cy}}, [&](int64_t x, int64_t y) { return picture(x, y) == seedColour; }, start);
        for (int64_t i = 0; i < w * h; ++i) ASSERT_EQ(s->a[i], want[size_t(i)] ? 255 : 0) << "round " << round << " at " << i;
    }
}

// Grow and similar

TEST(SelectSimilar, ReachInColourCells) {
    // Seed cell (2, 2, 2); then the same cell, one cell away, two cells away, one away in red only,
    // the far corner and a transparent pixel of the seed's colour.
    const uint32_t colours[] = {0xFF101010, 0xFF171717, 0xFF181818, 0xFF202020, 0xFF081010, 0xFFFFFFFF, 0x00101010};
    struct Case { int64_t tolerance; std::vector<uint8_t> want; };
    // A cell spans eight levels per channel, so 0x10 to 0x17 is cell 2 and 0x18 cell 3. The reach
    // is the tolerance over 8, rounded up, with negatives as 0: 1 to 8 reach one cell and 9
    // reaches two. The transparent pixel is not picked even at 255.
    const Case cases[] = {
        {0, {255, 255, 0, 0, 0, 0, 0}},
        {-7, {255, 255, 0, 0, 0, 0, 0}},
        {1, {255, 255, 255, 0, 255, 0, 0}},
        {8, {255, 255, 255, 0, 255, 0, 0}},
        {9, {255, 255, 255, 255, 255, 0, 0}},
        {255, {255, 255, 255, 255, 255, 255, 0}},
    };
    Bitmap32 picture(7, 1, std::vector<uint32_t>(std::begin(colours), std::end(colours)));
    auto s = Select::rect(7, 1, RectI(0, 0, 1, 1));
    for (const Case& c : cases) {
        auto r = Select::similar(picture, s, c.tolerance, false);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(bytesOf(*r), c.want) << "tolerance " << c.tolerance;
    }
    EXPECT_EQ(bytesOf(*s), (std::vector<uint8_t>{255, 0, 0, 0, 0, 0, 0}));
}

TEST(SelectSimilar, ContiguousStopsAtOtherColours) {
    Bitmap32 picture(5, 1, {0xFF101010, 0xFF101010, 0xFF808080, 0xFF101010, 0x00101010});
    auto s = Select::rect(5, 1, RectI(0, 0, 1, 1));
    EXPECT_EQ(bytesOf(*Select::similar(picture, s, 0, true)), (std::vector<uint8_t>{255, 255, 0, 0, 0}));
    EXPECT_EQ(bytesOf(*Select::similar(picture, s, 0, false)), (std::vector<uint8_t>{255, 255, 0, 255, 0}));
}

TEST(SelectSimilar, UnselectedAndTransparentPixelsMarkNothing) {
    // Bytes below 128 and transparent selected pixels add no colour; the result keeps s's bytes.
    Bitmap32 picture(4, 1, {0x00FF0000, 0xFF00FF00, 0xFFFF0000, 0xFF00FF00});
    // The first pixel is selected but transparent and the second is opaque but only 127, so
    // neither adds its colour. Were either counted, the red or green pixel further on would turn
    // 255.
    auto s = maskOf(4, 1, {255, 127, 0, 0});
    auto r = Select::similar(picture, s, 0, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(bytesOf(*r), bytesOf(*s));
}

TEST(SelectSimilar, MatchesReferenceFill) {
    constexpr int64_t w = 53, h = 41;
    const uint32_t near = 0xFF204060, far = 0xFFE0C0A0, clear = 0x00204060;
    for (uint64_t round = 1; round <= 6; ++round) {
        Lcg rng{round * 977};
        Bitmap32 picture(w, h);
        std::vector<uint8_t> bytes(size_t(w * h), 0);
        for (int64_t i = 0; i < w * h; ++i) {
            uint32_t roll = rng.next() % 100;
            picture.px[i] = roll < 55 ? near : roll < 92 ? far : clear;
            // Two draws in a hundred make a seed, and the next four a soft byte of 60. On the far
            // colour a seed draw falls through to 60 as well, because a seed there would add that
            // colour to the search and break the expectations below.
            uint32_t pick = rng.next() % 100;
            // Seeds only on the near colour or on transparent pixels; soft bytes anywhere.
            if (pick < 2 && picture.px[i] != far) bytes[size_t(i)] = pick == 0 ? 255 : 200;
            else if (pick < 6) bytes[size_t(i)] = 60;
        }
        // Pixel (1, 1) is forced to be a seed on the near colour, so that colour is collected in
        // each round whatever the random draw gave.
        bytes[size_t(w + 1)] = 255;
        picture.px[w + 1] = near;
        auto s = maskOf(w, h, bytes);
        auto open = [&](int64_t x, int64_t y) { return picture(x, y) == near; };

        std::vector<std::pair<int64_t, int64_t>> seeds;
        std::vector<uint8_t> visited(size_t(w * h), 0);
        for (int64_t i = 0; i < w * h; ++i)
            if (bytes[size_t(i)] >= 128) {
                seeds.emplace_back(i % w, i / w);
                visited[size_t(i)] = 1;
            }
        auto reached = referenceFill(w, h, seeds, open, visited);

        auto grown = Select::similar(picture, s, 4, true);
        auto anywhere = Select::similar(picture, s, 4, false);
        ASSERT_TRUE(grown && anywhere);
        for (int64_t i = 0; i < w * h; ++i) {
            uint8_t b = bytes[size_t(i)];
            // The connected search keeps bytes of 128 or more as they were, so a seed of 200 stays
            // 200. Newly reached pixels become 255 and the others keep their soft byte.
            ASSERT_EQ(grown->a[i], b >= 128 ? b : reached[size_t(i)] ? 255 : b) << "round " << round << " at " << i;
            // Searching the whole picture turns each pixel of the near colour to 255, even one
            // whose byte was 200, and leaves the rest as in s.
            ASSERT_EQ(anywhere->a[i], picture.px[i] == near ? 255 : b) << "round " << round << " at " << i;
        }
    }
}

TEST(SelectSimilar, PictureOfAnotherSizeChangesNothing) {
    auto s = Select::rect(4, 4, RectI(0, 0, 2, 2));
    EXPECT_EQ(Select::similar(Bitmap32(5, 4), s, 255, true), s);
    EXPECT_EQ(Select::similar(Bitmap32(4, 3), s, 255, false), s);
}

// Colour range

TEST(SelectColorRange, CoverageFallsWithDistance) {
    const uint32_t pixels[] = {0xFF808080, 0xFF818080, 0x80808080, 0xFF828080, 0x00808080, 0xFF9E9E9E, 0x809E9E9E};
    struct Case { uint32_t colour; int64_t fuzziness; std::vector<uint8_t> want; };
    // Coverage falls linearly with distance in colour space and ends at fuzziness * sqrt(3), with
    // fuzziness at least 1. A step of 1 in red gives 1 - 1 / 1.732 = 0.423, so 108. At 40 the
    // limit is 69.28; 0x9E is 30 away per channel, a distance of 51.96, leaving a quarter, or 64.
    // The pixel's alpha then scales that: 128 / 255 of it is 32.
    const Case cases[] = {
        {0xFF808080, 0, {255, 108, 128, 0, 0, 0, 0}},
        {0xFF808080, 1, {255, 108, 128, 0, 0, 0, 0}},
        {0x00808080, -3, {255, 108, 128, 0, 0, 0, 0}}, // the colour's alpha plays no part
        {0xFF808080, 40, {255, 251, 128, 248, 0, 64, 32}},
    };
    Bitmap32 picture(7, 1, std::vector<uint32_t>(std::begin(pixels), std::end(pixels)));
    for (const Case& c : cases) {
        auto s = Select::colorRange(picture, c.colour, c.fuzziness);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(bytesOf(*s), c.want) << "fuzziness " << c.fuzziness;
    }
    EXPECT_EQ(Select::colorRange(picture, 0xFF000000, 10), nullptr);
}

} // namespace
