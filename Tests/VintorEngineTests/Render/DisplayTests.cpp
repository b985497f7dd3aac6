/*
 * Checks the display cache, which composes a document in tiles of 256 pixels and stores them
 * premultiplied at halved scales. Four small levels are held for the whole picture; larger ones
 * are held in pieces of 1024 pixels that are made as views need them and dropped past a limit.
 * Control runs from invalidate, which marks tiles stale, through update, which composes the view's
 * tiles and some extra, to pixel and images, which read what is held. Expected values come from a
 * plain reference pyramid or from counts worked out by hand. Updates and drawn frames are numbered
 * separately, and the eviction tests depend on the exact sequence of both.
 */
#include "VintorEngine/Render/Display.hpp"

#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include "TestPictures.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

using namespace vintor;

namespace {

std::shared_ptr<RasterLayer> layerWith(const Bitmap32& b, int64_t x, int64_t y, double opacity = 1) {
    auto l = std::make_shared<RasterLayer>();
    l->pixels->writeRect(x, y, b);
    l->opacity = opacity;
    return l;
}

std::shared_ptr<RasterLayer> solidLayer(const RectI& r, uint32_t c) {
    auto l = std::make_shared<RasterLayer>();
    l->pixels->fill(r, c);
    return l;
}

// Composes everything the view at the level needs, and every whole-picture tile.
void settle(Display& d, const RectI& view, int64_t level) {
    // The limit stops the loop should update keep reporting work, so a fault shows as a failed
    // check and not as a hang.
    int guard = 0;
    while (d.update(view, level, 1'000'000) && ++guard < 100) {
    }
}

// The premultiplied composite, halved level by level as the cache does it: each
// level-L pixel averages a 2 x 2 block of level L - 1, pixels off the picture count as 0.
struct DisplayReference {
    int64_t w, h;
    std::vector<std::vector<uint32_t>> levels;
    std::vector<int64_t> widths, heights;

    DisplayReference(const std::vector<LayerPtr>& layers, int64_t w, int64_t h, int64_t count) : w(w), h(h) {
        auto flat = Compositor::render(layers, RectI(0, 0, w, h));
        std::vector<uint32_t> l0(size_t(w * h));
        // Premultiplied before halving, because averaging straight colours would give the colour
        // of transparent pixels the same weight as that of opaque ones.
        for (int64_t i = 0; i < w * h; ++i) l0[size_t(i)] = Px::premultiply(flat->px[i]);
        levels.push_back(std::move(l0));
        widths.push_back(w);
        heights.push_back(h);
        for (int64_t L = 1; L < count; ++L) {
            int64_t pw = widths.back(), ph = heights.back();
            // Rounded up, as in 2600, 1300, 650, 325, 163. The last column of an odd level then
            // has just one source column.
            int64_t nw = (pw + 1) / 2, nh = (ph + 1) / 2;
            const auto& prev = levels.back();
            // Zeros past the edge darken and thin the last column of an odd width: an opaque one
            // averages 255, 255, 0 and 0 to 128.
            auto at = [&](int64_t x, int64_t y) -> uint32_t { return x < pw && y < ph ? prev[size_t(y * pw + x)] : 0u; };
            std::vector<uint32_t> next(size_t(nw * nh));
            for (int64_t y = 0; y < nh; ++y)
                for (int64_t x = 0; x < nw; ++x) {
                    uint32_t q[4] = {at(2 * x, 2 * y), at(2 * x + 1, 2 * y), at(2 * x, 2 * y + 1), at(2 * x + 1, 2 * y + 1)};
                    uint32_t out = 0;
                    for (int s = 0; s < 32; s += 8) {
                        // Starting at 2 rounds to the nearest value when the sum is divided by 4:
                        // bytes 1, 1, 0, 0 give 1, and 1, 0, 0, 0 give 0. The largest sum, 1022,
                        // still gives 255, so nothing spills into the next byte.
                        uint32_t sum = 2;
                        for (uint32_t p : q) sum += (p >> s) & 255;
                        out |= (sum >> 2) << s;
                    }
                    next[size_t(y * nw + x)] = out;
                }
            // prev refers to an element of levels, and this push may move the elements, so it has
            // to follow the last read of prev.
            levels.push_back(std::move(next));
            widths.push_back(nw);
            heights.push_back(nh);
        }
    }
    // Takes document coordinates and checks no bounds: the point must lie in the picture and the
    // level below the count given to the constructor.
    uint32_t at(int64_t level, int64_t x, int64_t y) const {
        return levels[size_t(level)][size_t((y >> level) * widths[size_t(level)] + (x >> level))];
    }
};

// Levels

struct LevelCase {
    // top is the first level held whole; the arrays give the sizes of that level and the three
    // after it.
    int64_t w, h, top;
    int64_t fullW[4], fullH[4];
};

TEST(DisplayLevels, SizesOfWholePictureLevels) {
    // The top level is the first whose longer side is at most 2048. 2048 itself needs no halving
    // and 2049 needs one; 12000 needs three, as 3000 is still too large and 1500 fits. Sizes round
    // up, so 300 becomes 38 at level 3 and a height of 7 runs 4, 2, 1, 1.
    const LevelCase cases[] = {
        {2048, 1000, 0, {2048, 1024, 512, 256}, {1000, 500, 250, 125}},
        {4000, 3000, 1, {2000, 1000, 500, 250}, {1500, 750, 375, 188}},
        {2049, 7, 1, {1025, 513, 257, 129}, {4, 2, 1, 1}},
        {1, 1, 0, {1, 1, 1, 1}, {1, 1, 1, 1}},
        {300, 12000, 3, {38, 19, 10, 5}, {1500, 750, 375, 188}},
    };
    for (const auto& c : cases) {
        Document doc(c.w, c.h);
        Display d(doc);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(d.topLevel(), c.top);
        EXPECT_EQ(d.tileColumns(), (c.w + 255) / 256);
        EXPECT_EQ(d.tileRows(), (c.h + 255) / 256);
        EXPECT_EQ(d.overviewScale(), int64_t(1) << c.top);
        int64_t bytes = 0;
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(d.fullLevel(k).w, c.fullW[k]);
            EXPECT_EQ(d.fullLevel(k).h, c.fullH[k]);
            bytes += c.fullW[k] * c.fullH[k] * 4;
        }
        // Just the whole levels count here, at 4 bytes a pixel, since no piece exists before the
        // first update.
        EXPECT_EQ(d.bytes(), bytes);
        EXPECT_EQ(d.pieceCount(), 0);
        EXPECT_TRUE(d.hasDirty());
        // A new cache starts with all tiles stale.
        EXPECT_EQ(d.staleTiles(), d.tileColumns() * d.tileRows());
    }
}

TEST(DisplayLevels, LevelForZoom) {
    Document doc(4000, 3000);
    Display d(doc);
    // Level L serves zooms down to and including half its own scale: 0.5 still reads level 0, 0.49
    // reads level 1, and so does 0.25. With a top level of 1 the smallest level is 4, which also
    // takes zero and negative zooms, while a zoom that is not a number reads level 0.
    const std::pair<double, int64_t> cases[] = {
        {1.0, 0}, {0.5, 0}, {4.0, 0}, {0.49, 1}, {0.25, 1}, {0.24, 2}, {0.125, 2}, {0.0625, 3},
        {0.062, 4}, {1.0 / 32, 4}, {1e-9, 4}, {0.0, 4}, {-1.0, 4}, {std::nan(""), 0},
    };
    for (auto [zoom, level] : cases) EXPECT_EQ(d.level(zoom), level) << zoom;
}

// Composing and pixels

struct DisplayPicture : ::testing::Test {
    // Longer side above 2048: level 0 is chunked (3 x 2 pieces), levels 1-4 are whole.
    Document doc{2600, 1300};
    // The second picture spans 1500 to 2399 by 500 to 1199, so it crosses the piece borders at x =
    // 2048 and y = 1024 and leaves both plain and blended areas to compare.
    void SetUp() override {
        doc.layers.push_back(layerWith(vintor::testpictures::randomPicture(2600, 1300, 7), 0, 0));
        doc.layers.push_back(layerWith(vintor::testpictures::randomPicture(900, 700, 8), 1500, 500, 0.6));
    }
};

TEST_F(DisplayPicture, EveryLevelMatchesThePremultipliedComposite) {
    Display d(doc);
    settle(d, doc.canvas(), 0);
    EXPECT_FALSE(d.hasDirty());
    EXPECT_EQ(d.pieceCount(), 6);
    // Pieces at the right and lower edge are cut to the picture: 2600 - 2048 = 552 and 1300 - 1024
    // = 276.
    const int64_t chunkW[3] = {1024, 1024, 552}, chunkH[2] = {1024, 276};
    for (int64_t cy = 0; cy < 2; ++cy)
        for (int64_t cx = 0; cx < 3; ++cx) {
            const Display::Chunk* c = d.chunk({0, cx, cy});
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->ctx->w, chunkW[cx]);
            EXPECT_EQ(c->ctx->h, chunkH[cy]);
            EXPECT_EQ(c->pending, 0);
        }
    DisplayReference ref(doc.layers, 2600, 1300, 5);
    int64_t bad = 0;
    // Level 0 has 3,380,000 pixels, so it is read at every third row and fifth column. From level
    // 1 on the step is 1 << level, which visits each level pixel once.
    for (int64_t level = 0; level <= 4; ++level)
        for (int64_t y = 0; y < 1300; y += (level == 0 ? 3 : 1) << level)
            for (int64_t x = 0; x < 2600; x += (level == 0 ? 5 : 1) << level) {
                auto p = d.pixel(level, x, y);
                if (!p || *p != ref.at(level, x, y)) ++bad;
            }
    EXPECT_EQ(bad, 0);
    // Levels past the smallest read the smallest.
    EXPECT_EQ(d.pixel(9, 2599, 1299), std::optional<uint32_t>(ref.at(4, 2599, 1299)));
}

TEST_F(DisplayPicture, PixelGivesNoneWhereNothingIsHeld) {
    Display d(doc);
    EXPECT_EQ(d.pixel(0, 10, 10), std::nullopt); // chunk level, no chunk yet
    ASSERT_TRUE(d.pixel(1, 10, 10).has_value());  // whole level: held, though stale
    EXPECT_EQ(*d.pixel(1, 10, 10), 0u);
    settle(d, RectI(0, 0, 100, 100), 0);
    EXPECT_TRUE(d.pixel(0, 10, 10).has_value());
    EXPECT_EQ(d.pixel(0, 2000, 1200), std::nullopt); // piece (1, 1) is not held
    // The bounds are those of the document, not of the level. At level 4 the picture is 163 pixels
    // wide, and x = 2600 would fall in the last of them, 162, yet it must give none.
    const std::pair<int64_t, int64_t> outside[] = {{-1, 0}, {0, -1}, {2600, 0}, {0, 1300}, {5000, 5000}};
    for (auto [x, y] : outside)
        for (int64_t level : {0, 1, 4, 7}) EXPECT_EQ(d.pixel(level, x, y), std::nullopt) << x << "," << y << " " << level;
}

TEST_F(DisplayPicture, OverrideLayersAreComposedInstead) {
    Display d(doc);
    // Takes the place of the document's layers without changing them. The colour is half
    // transparent, so the expected value also shows that the result is premultiplied.
    d.override = std::vector<LayerPtr>{solidLayer(RectI(0, 0, 2600, 1300), 0x80FF0000u)};
    settle(d, RectI::empty(), 1);
    EXPECT_EQ(d.pixel(1, 100, 100), std::optional<uint32_t>(Px::premultiply(0x80FF0000u)));
    // Averaging equal pixels leaves them unchanged, so away from the edges the smallest level
    // shows the same value as level 1.
    EXPECT_EQ(d.pixel(4, 2400, 0), std::optional<uint32_t>(Px::premultiply(0x80FF0000u)));
}

// Extra work and marks

TEST(DisplayUpdate, EmptyViewComposesExtraTilesInIndexOrder) {
    Document doc(2048, 1000);
    doc.layers.push_back(solidLayer(RectI(0, 0, 2048, 1000), 0xFF336699u));
    Display d(doc);
    // 2048 x 1000 needs 8 columns and 4 rows. Its longer side fits the limit, so level 0 is held
    // whole and no pieces are made.
    const int64_t tiles = 8 * 4;
    int64_t calls = 0;
    while (true) {
        int64_t before = d.staleTiles();
        bool more = d.update(RectI::empty(), 0, 5);
        ++calls;
        // Each call takes exactly five stale tiles, or what is left of them.
        EXPECT_EQ(d.staleTiles(), std::max<int64_t>(before - 5, 0));
        // The tiles composed so far are the first ones in index order.
        int64_t done = tiles - d.staleTiles();
        for (int64_t i = 0; i < tiles; ++i) {
            int64_t tx = i % 8, ty = i / 8;
            // The first pixel of each tile tells whether it was composed, since a tile not yet
            // drawn reads 0.
            EXPECT_EQ(d.pixel(0, tx * 256, ty * 256), std::optional<uint32_t>(i < done ? 0xFF336699u : 0u)) << i;
        }
        if (!more) break;
        ASSERT_LT(calls, 20);
    }
    // Six calls compose 30 of the 32 tiles, and the seventh takes the last two and reports that
    // nothing is left.
    EXPECT_EQ(calls, 7);
    EXPECT_EQ(d.pieceCount(), 0);
    EXPECT_FALSE(d.update(RectI::empty(), 0, 5));
    // Fully drawn: one image at every zoom, no chunks.
    for (int64_t level = 0; level < 6; ++level) {
        auto images = d.images(RectI(0, 0, 2048, 1000), level);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].covers, RectI(0, 0, 2048, 1000));
        EXPECT_EQ(d.pieceCount(), 0);
    }
    EXPECT_EQ(d.overview()->w, 2048);
    EXPECT_EQ((*d.overview())(2047, 999), 0xFF336699u);
}

TEST(DisplayUpdate, ViewTilesPlusAtMostExtra) {
    Document doc(2000, 2000);
    Display d(doc);
    // 2000 pixels need 8 tiles each way. The document has no layers, but its empty tiles count as
    // work all the same.
    const int64_t all = 8 * 8;
    // The view touches tiles (0..1) x (0..1): four tiles, plus three extra.
    d.update(RectI(100, 100, 300, 200), 0, 3);
    EXPECT_EQ(d.staleTiles(), all - 7);
    // A view of composed tiles with no extra does nothing.
    d.update(RectI(100, 100, 300, 200), 0, 0);
    EXPECT_EQ(d.staleTiles(), all - 7);
    // A view outside the document composes only extras.
    d.update(RectI(-500, -500, 100, 100), 0, 2);
    EXPECT_EQ(d.staleTiles(), all - 9);
}

TEST(DisplayUpdate, InvalidateMarksOnlyTouchedTiles) {
    Document doc(2000, 1500); // 8 x 6 tiles
    Display d(doc);
    struct Case {
        RectI r;
        int64_t stale;
    };
    const Case cases[] = {
        {RectI(300, 300, 10, 10), 1},
        {RectI(250, 250, 10, 10), 4},
        {RectI(0, 0, 1, 1), 1},
        {RectI(1999, 1499, 100, 100), 1},
        {RectI(2000, 0, 10, 10), 0},
        {RectI(-20, -20, 20, 20), 0},
        {RectI(0, 0, 0, 100), 0},
        {RectI(-(1 << 24), -(1 << 24), 1 << 25, 1 << 25), 48},
        {Document::wholePicture, 48},
    };
    // Marks are clipped to the picture and ends are exclusive. Pixels 250 to 259 cross the border
    // at 256 both ways and mark four tiles; the rectangle at (-20, -20) ends at 0 and marks none;
    // the one at (1999, 1499) keeps a single pixel and marks one.
    for (const auto& c : cases) {
        // Composing everything first makes the stale count that follows the work of this one
        // rectangle.
        settle(d, RectI::empty(), 0);
        ASSERT_EQ(d.staleTiles(), 0);
        d.invalidate(c.r);
        EXPECT_EQ(d.staleTiles(), c.stale) << c.r.description();
    }
    settle(d, RectI::empty(), 0);
    d.invalidateAll();
    EXPECT_EQ(d.staleTiles(), 48);
    EXPECT_TRUE(d.hasDirty());
}

TEST(DisplayUpdate, InvalidatedTilesAreComposedAgainAndOnlyThey) {
    Document doc(3000, 1000); // top 1: level 0 chunked
    auto layer = solidLayer(RectI(0, 0, 3000, 1000), 0xFF0000FFu);
    doc.layers.push_back(layer);
    Display d(doc);
    settle(d, doc.canvas(), 0);
    // The same piece is watched through the rest of the test, since its count of pending tiles
    // must change in place.
    const Display::Chunk* c = d.chunk({0, 0, 0});
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->pending, 0);

    // The picture changes everywhere, but only one rectangle is reported.
    layer->pixels->fill(RectI(0, 0, 3000, 1000), 0xFF00FF00u);
    d.invalidate(RectI(300, 300, 300, 10)); // tiles (1..2, 1)
    // Two separate records: this one is for the whole-picture levels, while pending belongs to the
    // piece. One invalidate has to mark both.
    EXPECT_EQ(d.staleTiles(), 2);
    EXPECT_EQ(c->pending, 2);
    EXPECT_TRUE(d.hasDirty());
    // Invalidating the same place again changes no count.
    d.invalidate(RectI(300, 300, 300, 10));
    EXPECT_EQ(c->pending, 2);

    // The view covers the piece, so its two stale tiles are composed without extra work, and false
    // says that nothing else waits.
    EXPECT_FALSE(d.update(RectI(0, 0, 1024, 1000), 0, 0));
    EXPECT_EQ(c->pending, 0);
    EXPECT_EQ(d.pixel(0, 300, 300), std::optional<uint32_t>(0xFF00FF00u));
    // The last pixel row of tile (2, 1), well below the reported rectangle: tiles are composed
    // whole, not just where they were marked.
    EXPECT_EQ(d.pixel(0, 599, 511), std::optional<uint32_t>(0xFF00FF00u));
    // Still the old blue. This part did change in the layer, but it was not reported, which proves
    // that its tile was left alone.
    EXPECT_EQ(d.pixel(0, 100, 300), std::optional<uint32_t>(0xFF0000FFu));
    // The smaller level follows from the same two tiles, while x = 800 lies in tile 3 and keeps
    // the old colour.
    EXPECT_EQ(d.pixel(1, 300, 300), std::optional<uint32_t>(0xFF00FF00u));
    EXPECT_EQ(d.pixel(1, 800, 300), std::optional<uint32_t>(0xFF0000FFu));
}

TEST(DisplayUpdate, RebuildStartsOverAtTheNewSize) {
    Document doc(3000, 1000);
    Display d(doc);
    settle(d, doc.canvas(), 0);
    EXPECT_GT(d.pieceCount(), 0);
    doc.setSize(500, 300);
    // Sizes, pieces and marks are worked out anew from the document. 500 x 300 fits level 0 whole,
    // so the old pieces are gone and 2 x 2 tiles are stale.
    d.rebuild();
    EXPECT_EQ(d.topLevel(), 0);
    EXPECT_EQ(d.pieceCount(), 0);
    EXPECT_EQ(d.staleTiles(), 2 * 2);
    EXPECT_EQ(d.fullLevel(0).w, 500);
    EXPECT_EQ(d.fullLevel(0).h, 300);
}

// Images for drawing

TEST(DisplayImages, NewlyVisiblePieceShowsOverviewThenChunk) {
    Document doc(4000, 3000); // top 1; level 0 pieces 4 x 3
    doc.layers.push_back(solidLayer(RectI(0, 0, 4000, 3000), 0xFFFF8000u));
    Display d(doc);
    // A small view in piece (0, 0) whose near area reaches piece (1, 0).
    d.update(RectI(900, 100, 100, 100), 0, 0);
    EXPECT_EQ(d.pieceCount(), 2);
    const Display::Chunk* right = d.chunk({0, 1, 0});
    ASSERT_NE(right, nullptr);
    // A piece has 4 x 4 tiles. This one was made because it is near the view, so none of its tiles
    // has been composed.
    EXPECT_EQ(right->pending, 16);
    // In view holds the number of the last update that looked at the piece. -100 lies far below
    // any such number, so a piece that was merely near doesn't pass for one in view.
    EXPECT_EQ(right->inView, -100);

    auto images = d.images(RectI(1100, 100, 100, 100), 0);
    // The overview comes first and the unfinished piece is drawn over it, so areas without
    // composed tiles still show the coarse picture.
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].image, d.overview());
    // The source is in overview pixels, which are 2 document pixels wide here: 1024 becomes 512.
    // The covered area is in document pixels.
    EXPECT_EQ(images[0].source, RectI(512, 0, 512, 512));
    EXPECT_EQ(images[0].covers, RectI(1024, 0, 1024, 1024));
    EXPECT_EQ(images[1].covers, RectI(1024, 0, 1024, 1024));
    // The number of the frame that last drew the piece; this was the first call to images.
    EXPECT_EQ(right->seen, 1);

    d.update(RectI(1100, 100, 100, 100), 0, 0);
    EXPECT_EQ(right->pending, 16 - 1); // only the tile in view
    settle(d, RectI(1024, 0, 1024, 1024), 0);
    EXPECT_EQ(right->pending, 0);
    images = d.images(RectI(1100, 100, 100, 100), 0);
    // With no tile pending the piece hides the overview completely, so the overview is left out.
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].image.get(), right->ctx.get());
    EXPECT_EQ(images[0].covers, RectI(1024, 0, 1024, 1024));
    EXPECT_EQ((*images[0].image)(0, 0), 0xFFFF8000u);

    // The right-most piece is narrower; a piece never made shows only the overview.
    images = d.images(RectI(3900, 2900, 50, 50), 0);
    ASSERT_EQ(images.size(), 1u);
    // Piece (3, 2) starts at (3072, 2048) and measures 928 x 952 up to the picture's edge, which
    // halves to 464 x 476 in the overview.
    EXPECT_EQ(images[0].source, RectI(1536, 1024, 464, 476));
    EXPECT_EQ(images[0].covers, RectI(3072, 2048, 928, 952));
    // images never made any: the six held come from the last view and its near area.
    EXPECT_EQ(d.pieceCount(), 6);
    EXPECT_EQ(d.chunk({0, 3, 2}), nullptr);
    EXPECT_TRUE(d.images(RectI(4000, 0, 10, 10), 0).empty());
}

TEST(DisplayImages, WholePictureLevelGivesOnePart) {
    Document doc(4000, 3000);
    Display d(doc);
    auto images = d.images(RectI(101, 33, 10, 10), 2); // level 2 = full[1], 4 pixels per pixel
    ASSERT_EQ(images.size(), 1u);
    // The area is widened to whole level pixels. 101 to 111 at 4 to a pixel runs from 25 to 28,
    // and 33 to 43 from 8 to 11; multiplied by 4 that covers a little more than was asked for.
    EXPECT_EQ(images[0].source, RectI(25, 8, 3, 3));
    EXPECT_EQ(images[0].covers, RectI(100, 32, 12, 12));
    images = d.images(RectI(3990, 2990, 100, 100), 20); // clamped to full[3], 16 per pixel
    ASSERT_EQ(images.size(), 1u);
    // Cut to the level's size of 250 x 188, which leaves one column and two rows. Those rows cover
    // 2976 to 3008, past the document's height of 3000, because the last level row is only partly
    // filled.
    EXPECT_EQ(images[0].source, RectI(249, 186, 1, 2));
    EXPECT_EQ(images[0].covers, RectI(3984, 2976, 16, 32));
}

// Eviction

struct DisplayEviction : ::testing::Test {
    // top 3: level 0 has 12 x 12 pieces of 1024.
    Document doc{12000, 12000};
    // Declared after doc because members are initialised in that order and the display is built
    // from the document.
    Display d{doc};
    // A small view in the middle of piece (cx, cy) whose near area stays inside it.
    static RectI inside(int64_t cx, int64_t cy) { return RectI(cx * 1024 + 500, cy * 1024 + 500, 20, 20); }
};

TEST_F(DisplayEviction, LeastRecentlyUsedGoFirst) {
    // Six full rows of pieces, one for each update, reach the limit of 72 exactly. No frame is
    // drawn in this test, so use alone decides what goes.
    for (int64_t i = 0; i < 72; ++i) d.update(inside(i % 12, i / 12), 0, 0);
    EXPECT_EQ(d.pieceCount(), 72);
    d.update(inside(0, 6), 0, 0);
    EXPECT_EQ(d.pieceCount(), 72);
    // The 73rd piece pushes out the one used longest ago and no other.
    EXPECT_EQ(d.chunk({0, 0, 0}), nullptr);
    EXPECT_NE(d.chunk({0, 1, 0}), nullptr);
    // Using piece (1, 0) again makes (2, 0) the oldest.
    d.update(inside(1, 0), 0, 0);
    d.update(inside(1, 6), 0, 0);
    EXPECT_NE(d.chunk({0, 1, 0}), nullptr);
    EXPECT_EQ(d.chunk({0, 2, 0}), nullptr);
    EXPECT_EQ(d.pieceCount(), 72);
    // A dropped piece comes back fully stale.
    d.update(inside(0, 0), 0, 0);
    const Display::Chunk* back = d.chunk({0, 0, 0});
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pending, 16 - 4); // the view straddles four tiles
}

TEST_F(DisplayEviction, PiecesInViewStayBeyondTheLimit) {
    // A view over 9 x 9 pieces at level 0 holds 81 at once.
    d.update(RectI(0, 0, 9 * 1024, 9 * 1024), 0, 0);
    // The limit gives way to the view: pieces it looks at are not dropped while it does.
    EXPECT_EQ(d.pieceCount(), 81);
    // The next view drops down to the limit, keeping the pieces it looks at.
    d.update(inside(11, 11), 0, 0);
    EXPECT_EQ(d.pieceCount(), 72);
    EXPECT_NE(d.chunk({0, 11, 11}), nullptr);
}

TEST_F(DisplayEviction, PiecesDrawnInTheLastFourFramesStay) {
    d.update(inside(0, 0), 0, 0);
    // Draws frame 1, which contains just this piece. update doesn't move the frame number on, so
    // the piece counts as recently drawn through the 80 updates that follow.
    d.images(inside(0, 0), 0);
    for (int64_t i = 1; i <= 80; ++i) d.update(inside(i % 12, i / 12), 0, 0);
    EXPECT_NE(d.chunk({0, 0, 0}), nullptr);
    EXPECT_EQ(d.pieceCount(), 72);
    EXPECT_EQ(d.chunk({0, 1, 0}), nullptr); // older than (0, 0) by use, but not drawn
    // Frames 2 to 5 draw nothing. The piece was drawn in frame 1, and 5 - 1 = 4 is the largest
    // distance that still protects it.
    for (int i = 0; i < 4; ++i) d.images(RectI::empty(), 0);
    d.update(inside(9, 6), 0, 0);
    EXPECT_NE(d.chunk({0, 0, 0}), nullptr); // drawn four frames ago: still kept
    d.images(RectI::empty(), 0);
    // Now it may go, but pieces not drawn for 60 frames go before it whatever their use.
    d.update(inside(10, 6), 0, 0);
    EXPECT_NE(d.chunk({0, 0, 0}), nullptr);
    // The order of dropping can be counted: 81 pieces were used, so (1, 0) to (9, 0) went during
    // the loop, (10, 0) with the update at (9, 6), and (11, 0) now. Piece (0, 0) was used before
    // them all and still outlasts them.
    EXPECT_EQ(d.chunk({0, 11, 0}), nullptr);
    // Brings the frame number to 66, so the drawing in frame 1 is more than 60 frames back and no
    // longer counts. Use decides again, and (0, 0) is the oldest.
    for (int i = 0; i < 60; ++i) d.images(RectI::empty(), 0);
    d.update(inside(11, 6), 0, 0);
    EXPECT_EQ(d.chunk({0, 0, 0}), nullptr);
    EXPECT_NE(d.chunk({0, 0, 1}), nullptr);
    EXPECT_EQ(d.pieceCount(), 72);
}

TEST_F(DisplayEviction, DrawnInTheLastFourFramesBeatsLeastRecentlyUsed) {
    for (int64_t i = 0; i < 72; ++i) d.update(inside(i % 12, i / 12), 0, 0);
    d.images(doc.canvas(), 0); // every held piece drawn in frame 1
    for (int i = 0; i < 5; ++i) d.images(RectI::empty(), 0);
    // images marks a piece as drawn but doesn't count as use, so (0, 0) remains the least recently
    // used. The others were last drawn six frames ago and have lost their protection, so (1, 0)
    // goes in its place.
    d.images(inside(0, 0), 0); // frame 7: only (0, 0), the least recently used
    d.update(inside(0, 6), 0, 0);
    EXPECT_NE(d.chunk({0, 0, 0}), nullptr);
    EXPECT_EQ(d.chunk({0, 1, 0}), nullptr);
    EXPECT_EQ(d.pieceCount(), 72);
}

TEST_F(DisplayEviction, WanderingKeepsTheLimitPlusViewAndDrawn) {
    int64_t x = 0, y = 0, most = 0;
    for (int64_t step = 0; step < 150; ++step) {
        // Fixed steps with remainders scatter the views over the picture in the same way on each
        // run. Some reach past the edge at 12000.
        x = (x + 1531) % 11000;
        y = (y + 977 + step * 13) % 11000;
        RectI view(x, y, 1200, 700);
        // Every third step works at level 1, so pieces of two levels share the one limit.
        int64_t level = step % 3 == 2 ? 1 : 0;
        d.update(view, level, 0);
        // Updates so far: step + 1; frames drawn so far: step.
        int64_t kept = 0;
        // Counts the pieces that may not be dropped now: those in view of this update and those
        // drawn in the last four frames. Level 1 has just 6 x 6 pieces, so the rest of the 12 x 12
        // grid gives null and is passed over.
        for (int64_t lv = 0; lv < 2; ++lv)
            for (int64_t cy = 0; cy < 12; ++cy)
                for (int64_t cx = 0; cx < 12; ++cx)
                    if (const Display::Chunk* c = d.chunk({lv, cx, cy}); c && (c->inView == step + 1 || c->seen >= step - 4))
                        ++kept;
        EXPECT_LE(d.pieceCount(), std::max<int64_t>(72, kept)) << step;
        most = std::max(most, d.pieceCount());
        d.images(view, level);
    }
    // Shows that the walk did fill the cache, as the bound above would hold trivially for a
    // handful of pieces.
    EXPECT_GE(most, 72);
}

// Tiny levels, channel view, hooks

TEST(DisplayLevels, LevelsFromNineOnReceiveNothing) {
    Document doc(65568, 300); // top 6: whole levels 6 to 9
    doc.layers.push_back(solidLayer(RectI(0, 0, 65568, 300), 0xFFFFFFFFu));
    Display d(doc);
    ASSERT_EQ(d.topLevel(), 6);
    settle(d, RectI::empty(), 6);
    EXPECT_EQ(d.pixel(8, 0, 0), std::optional<uint32_t>(0xFFFFFFFFu));
    // Tile 255 is the last full one and ends at 65535. A tile is exactly one pixel at level 8, and
    // a full opaque one averages to the same white.
    EXPECT_EQ(d.pixel(8, 65535, 0), std::optional<uint32_t>(0xFFFFFFFFu));
    const DisplayBitmap& nine = d.fullLevel(3);
    EXPECT_EQ(nine.w, 129);
    // At level 9 a tile would be half a pixel wide, so composing it writes nothing there and the
    // level keeps its zeros, although the picture is opaque.
    for (int64_t i = 0; i < nine.count(); ++i) ASSERT_EQ(nine.px[i], 0u) << i;
}

TEST(DisplayChannels, ChannelViewAndAlphaView) {
    Document doc(300, 10);
    doc.layers.push_back(solidLayer(RectI(0, 0, 100, 10), 0xFFFF0000u)); // opaque red; the rest transparent
    doc.layers.push_back(solidLayer(RectI(200, 0, 100, 10), 0x80204060u));
    Display d(doc);
    // One colour part laid over white with alpha a. For 128 and 0x40 that is 127 + 32 = 159.
    auto overWhite = [](int a, int c) { return (255 - a) + Px::div255(a * c); };
    // colours is a set of bits: 1 for red, 2 for green, 4 for blue. The other fields are the
    // values expected in the opaque red, the empty and the half transparent third of the picture.
    struct Case {
        int64_t colours;
        uint32_t red, clear, half;
    };
    const int g2 = overWhite(128, 0x40), r2 = overWhite(128, 0x20), b2 = overWhite(128, 0x60);
    // All three bits keep transparency. Any smaller set gives opaque pixels: one channel shows as
    // grey over white, two keep their own colours with the third at 0, and none is black. Opaque
    // red is thus white under 1 and black under 2, and the empty third under 6 is 0xFF00FFFF.
    const Case cases[] = {
        {7, 0xFFFF0000u, 0u, Px::premultiply(0x80204060u)},
        {1, 0xFFFFFFFFu, 0xFFFFFFFFu, Px::gray(r2)},
        {2, 0xFF000000u, 0xFFFFFFFFu, Px::gray(g2)},
        {4, 0xFF000000u, 0xFFFFFFFFu, Px::gray(b2)},
        {6, 0xFF000000u, 0xFF00FFFFu, Px::rgb(0, g2, b2)},
        {3, 0xFFFF0000u, 0xFFFFFF00u, Px::rgb(r2, g2, 0)},
        {0, 0xFF000000u, 0xFF000000u, 0xFF000000u},
    };
    for (const auto& c : cases) {
        d.viewColours = c.colours;
        // Tiles composed for the former channels stay in the cache, so changing the view has to
        // mark them all.
        d.invalidateAll();
        settle(d, RectI::empty(), 0);
        EXPECT_EQ(d.pixel(0, 50, 5), std::optional<uint32_t>(c.red)) << c.colours;
        EXPECT_EQ(d.pixel(0, 150, 5), std::optional<uint32_t>(c.clear)) << c.colours;
        EXPECT_EQ(d.pixel(0, 250, 5), std::optional<uint32_t>(c.half)) << c.colours;
    }

    // Just the lowest byte counts: 0xC8 in the filled part and 0x40 beyond it. The other bytes
    // differ on purpose to show that they are ignored.
    auto alpha = std::make_shared<Tiles>(0xFF000040u);
    alpha->fill(RectI(0, 0, 256, 256), 0x123456C8u);
    d.viewColours = 7;
    d.showAlpha = [alpha] { return alpha; };
    d.invalidateAll();
    settle(d, RectI::empty(), 0);
    EXPECT_EQ(d.pixel(0, 10, 5), std::optional<uint32_t>(Px::gray(0xC8)));
    EXPECT_EQ(d.pixel(0, 290, 5), std::optional<uint32_t>(Px::gray(0x40)));

    // showAlpha giving no plane shows the picture; forScreen sees straight pixels per tile.
    std::atomic<int> calls{0};
    d.showAlpha = [] { return std::shared_ptr<Tiles>(); };
    d.forScreen = [&calls](uint32_t* px, int64_t tx, int64_t) {
        ++calls;
        if (tx == 0) px[0] = 0x80FFFFFFu;
    };
    d.invalidateAll();
    settle(d, RectI::empty(), 0);
    // 300 x 10 is two tiles, and the filter runs once for each.
    EXPECT_EQ(calls.load(), 2);
    // The filter wrote a straight colour and the cache holds it premultiplied, so it runs before
    // that conversion. It changed one pixel; the rest of the tile keeps its red.
    EXPECT_EQ(d.pixel(0, 0, 0), std::optional<uint32_t>(Px::premultiply(0x80FFFFFFu)));
    EXPECT_EQ(d.pixel(0, 50, 5), std::optional<uint32_t>(0xFFFF0000u));
}

TEST(DisplayUpdate, NegativeLevelsReadAsLevelZero) {
    Document doc(3000, 1000);
    doc.layers.push_back(solidLayer(RectI(0, 0, 3000, 1000), 0xFF0000FFu));
    Display d(doc);
    // At this width level 0 is held in pieces, so finding piece (0, 0) afterwards shows which
    // level was used. Reading and drawing must clamp in the same way, or they would look for
    // levels that do not exist.
    d.update(RectI(0, 0, 100, 100), -3, 0);
    EXPECT_NE(d.chunk({0, 0, 0}), nullptr);
    EXPECT_EQ(d.pixel(-1, 10, 10), std::optional<uint32_t>(0xFF0000FFu));
    EXPECT_FALSE(d.images(RectI(0, 0, 100, 100), -5).empty());
}

} // namespace
