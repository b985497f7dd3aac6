/*
 * Checks the quick sketch of a view, in which each level pixel takes the colour of one document
 * pixel, against the full composite and against a cache that was never sketched. Pictures are
 * built once by the layer helpers and shared together with their flat composite, so tests that
 * alter a document build their own. A table of sizes, levels and views drives the two main tests.
 * In each, sketch comes first on a fresh cache, while the view's tiles still wait, and update then
 * replaces rough tiles by full ones when it is given extra work. The last tests cover a change
 * under a sketch and the cases that sketch must decline.
 */
#include "VintorEngine/Render/Display.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Render/Sampling.hpp"

#include "Bench/BenchPatterns.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vintor {
namespace {

// Layer pattern k of the canvas benchmark over the rectangle.
std::shared_ptr<RasterLayer> patterned(const RectI& r, uint32_t k) {
    // Rows are asked for at document position r.y + y but stored at row y of the bitmap, so the
    // pattern is tied to the canvas and not to the rectangle's corner.
    auto layer = std::make_shared<RasterLayer>();
    Bitmap32 b(r.w, r.h);
    for (int64_t y = 0; y < r.h; ++y) bench::rgbaLayerRow(r.x, r.w, r.y + y, k, b.row(y));
    layer->pixels->writeRect(r.x, r.y, b);
    return layer;
}

// The canvas benchmark's picture at a reduced size: an opaque base, eight textured layers
// over parts of it (one in multiply, one in screen) and a levels adjustment among them.
std::vector<LayerPtr> benchLayers(int64_t w, int64_t h) {
    auto base = std::make_shared<RasterLayer>();
    base->pixels->fill(RectI(0, 0, w, h), 0xFFD8D2C8u);
    std::vector<LayerPtr> layers{base};
    for (uint32_t k = 0; k < 8; ++k) {
        // Offsets wrap so that each rectangle stays on the canvas. For 4400 x 900, x stays below
        // 1650 and the width is 2750, y below 300 and the height 600. Layer 4 starts at 1724 %
        // 1650 = 74 and 1108 % 300 = 208.
        const RectI r(int64_t(k) * 431 % (w * 3 / 8), int64_t(k) * 277 % (h / 3), w * 5 / 8, h * 2 / 3);
        auto layer = patterned(r, k);
        if (k == 2) layer->blend = BlendMode::multiply;
        if (k == 5) layer->blend = BlendMode::screen;
        layers.push_back(layer);
        // Placed after textured layers 0 to 3, so four of them come before the adjustment and four
        // after it.
        if (k == 3) layers.push_back(std::make_shared<AdjustmentLayer>(std::make_shared<Adjustment>("levels")));
    }
    return layers;
}

// Every way the compositor joins layers that works pixel by pixel: a mask with a grey
// background and tiles of its own, a clipped layer over a base at part fill, a group in
// overlay holding a blend-if layer, a hidden base with a layer clipped to it, an adjustment
// inside a mask.
std::vector<LayerPtr> mixedLayers(int64_t w, int64_t h) {
    std::vector<LayerPtr> layers = benchLayers(w, h);
    auto masked = patterned(RectI(w / 5, h / 7, w / 2, h / 2), 9);
    masked->mask = std::make_shared<Tiles>(0xFF808080u);
    masked->mask->fill(RectI(w / 4, h / 5, w / 3, h / 3), 0xFFFFFFFFu);
    // Lies inside the white rectangle, so it must be filled after it; the other order would paint
    // the black away. The mask then holds three values: grey outside, white, and black in the
    // middle.
    masked->mask->fill(RectI(w / 3, h / 4, w / 9, h / 9), 0xFF000000u);
    layers.push_back(masked);
    auto base = patterned(RectI(w / 2, 0, w / 2, h), 10);
    base->fill = 0.6;
    auto clipped = patterned(RectI(w / 3, h / 3, w / 2, h / 2), 11);
    clipped->clip = true;
    clipped->blend = BlendMode::difference;
    layers.push_back(base);
    // A clipped layer belongs to the one just before it in the list, so these two pushes must stay
    // together and in this order.
    layers.push_back(clipped);
    auto group = std::make_shared<GroupLayer>();
    group->blend = BlendMode::overlay;
    group->opacity = 0.8;
    auto ranged = patterned(RectI(0, h / 2, w, h / 2), 12);
    ranged->blendIf = std::make_shared<BlendRanges>();
    ranged->blendIf->set(0, true, 30, 90, 170, 230);
    group->children = {patterned(RectI(w / 8, h / 8, w / 2, h / 2), 13), ranged};
    layers.push_back(group);
    auto hidden = patterned(RectI(0, 0, w, h), 14);
    hidden->visible = false;
    // Both this layer and its hidden base span the canvas, so a sketch that joined them
    // differently from the full composite could show it in any tile.
    auto underHidden = patterned(RectI(0, 0, w, h), 15);
    underHidden->clip = true;
    layers.push_back(hidden);
    layers.push_back(underHidden);
    auto curve = std::make_shared<AdjustmentLayer>(std::make_shared<Adjustment>("invert"));
    // The mask is 0 outside the rectangle, which confines the inversion to that part, and there
    // the grey value applies it partly.
    curve->mask = std::make_shared<Tiles>(0u);
    curve->mask->fill(RectI(w / 2, h / 2, w / 3, h / 3), 0xFFC0C0C0u);
    layers.push_back(curve);
    return layers;
}

// The flat composite holds straight colours while the cache holds premultiplied ones, so a
// comparison has to premultiply first.
struct Picture {
    std::shared_ptr<Document> doc;
    std::shared_ptr<Bitmap32> flat;
};

// Each picture once: the composite to compare with costs more than the cache.
const Picture& picture(int64_t w, int64_t h, bool mixed) {
    // Lives until the program ends and serves all tests of this file. Adding an entry to a
    // std::map leaves references to the others valid, so callers may hold one picture while
    // another is made.
    static std::map<std::tuple<int64_t, int64_t, bool>, Picture> made;
    Picture& p = made[{w, h, mixed}];
    // A new entry has a null document, which marks it as still to be built.
    if (!p.doc) {
        p.doc = std::make_shared<Document>(w, h);
        p.doc->layers = mixed ? mixedLayers(w, h) : benchLayers(w, h);
        p.flat = Compositor::render(p.doc->layers, RectI(0, 0, w, h));
    }
    return p;
}

// update returns true while tiles are left. The limit of 100 rounds ends the loop if that never
// stops, and the checks that follow then report the unfinished state.
void settle(Display& d, const RectI& view, int64_t level) {
    int guard = 0;
    while (d.update(view, level, 1'000'000) && ++guard < 100) {
    }
}

// The view is in document pixels whatever the level. The level may lie past the smallest one held.
struct SketchCase {
    const char* name;
    int64_t w, h;
    bool mixed;
    int64_t level;
    RectI view;
};

// 4400 x 900 and 4401 x 903 are held as chunks at levels 0 and 1 and whole from level 2.
const SketchCase sketchCases[] = {
    {"the largest whole level", 4400, 900, false, 2, RectI(0, 0, 4400, 900)},
    {"the smallest whole level", 4400, 900, false, 5, RectI(0, 0, 4400, 900)},
    {"a level past the smallest", 4400, 900, true, 7, RectI(0, 0, 4400, 900)},
    {"a chunk level, part of the picture", 4400, 900, true, 1, RectI(700, 100, 2600, 700)},
    {"odd edges, a whole level", 4401, 903, true, 2, RectI(0, 0, 4401, 903)},
    {"odd edges, a chunk level", 4401, 903, false, 1, RectI(1000, 300, 3401, 603)},
    {"odd edges, part of a whole level", 4401, 903, true, 3, RectI(1300, 250, 1700, 500)},
};

// The tiles of the picture the view touches.
template <class Body>
void eachViewTile(const Display& d, const RectI& view, Body&& body) {
    // A shift by 8 divides by the tile size of 256, and right - 1 makes the last tile inclusive.
    // For RectI(700, 100, 2600, 700) that gives columns 2 to 12 and rows 0 to 3, 44 tiles.
    for (int64_t ty = view.y >> 8; ty <= (view.bottom() - 1) >> 8 && ty < d.tileRows(); ++ty)
        for (int64_t tx = view.x >> 8; tx <= (view.right() - 1) >> 8 && tx < d.tileColumns(); ++tx) body(tx, ty);
}

TEST(DisplaySketch, EachPixelIsTheFullCompositeAtItsSamplePoint) {
    for (const SketchCase& c : sketchCases) {
        SCOPED_TRACE(c.name);
        const Picture& p = picture(c.w, c.h, c.mixed);
        Display d(*p.doc);
        ASSERT_EQ(d.topLevel(), 2);
        ASSERT_TRUE(d.sketch(c.view, c.level));
        // Levels past the smallest read the smallest, so with a top level of 2 a request for level
        // 7 has the scale of level 5.
        const int64_t lv = std::min<int64_t>(c.level, d.topLevel() + 3);
        // Rounded up so that a partial last column or row still gets a pixel: 4401 x 903 at level
        // 2 is 1101 x 226.
        const int64_t levelW = (c.w + (int64_t(1) << lv) - 1) >> lv, levelH = (c.h + (int64_t(1) << lv) - 1) >> lv;
        int64_t tiles = 0, checked = 0, wrong = 0;
        eachViewTile(d, c.view, [&](int64_t tx, int64_t ty) {
            ++tiles;
            EXPECT_TRUE(d.isRough(c.level, tx, ty));
            // Turns the tile into level pixels. At level 2 tile 1 spans 64 to 127, and the last
            // tile of a 4401 wide picture starts at 1088 and is cut at 1101.
            for (int64_t j = (ty * 256) >> lv; j < std::min(((ty + 1) * 256) >> lv, levelH); ++j)
                for (int64_t i = (tx * 256) >> lv; i < std::min(((tx + 1) * 256) >> lv, levelW); ++i) {
                    const int64_t x = Sampling::sampleAt(i, lv, c.w), y = Sampling::sampleAt(j, lv, c.h);
                    // pixel takes document coordinates, hence the shift back up by the level.
                    const std::optional<uint32_t> shown = d.pixel(c.level, i << lv, j << lv);
                    ++checked;
                    // A pixel that is not held counts as wrong too.
                    if (!shown || *shown != Px::premultiply((*p.flat)(x, y))) ++wrong;
                }
        });
        // Equal counts prove that no tile outside the view was sketched.
        EXPECT_EQ(d.roughTiles(c.level), tiles);
        EXPECT_GT(checked, 0);
        EXPECT_EQ(wrong, 0) << "of " << checked;
    }
}

TEST(DisplaySketch, TheFullLevelThatFollowsEqualsTheCacheWithoutSketch) {
    for (const SketchCase& c : sketchCases) {
        SCOPED_TRACE(c.name);
        const Picture& p = picture(c.w, c.h, c.mixed);
        Display sketched(*p.doc), plain(*p.doc);
        ASSERT_TRUE(sketched.sketch(c.view, c.level));
        // Taken before any update, as the number the next two steps are measured against: no extra
        // work leaves it as it is, one extra tile lowers it by one.
        const int64_t rough = sketched.roughTiles(c.level);
        // The view's own update leaves the sketch for extra work.
        sketched.update(c.view, c.level, 0);
        EXPECT_EQ(sketched.roughTiles(c.level), rough);
        // Extra work replaces the view's sketch before anything else.
        sketched.update(c.view, c.level, 1);
        EXPECT_EQ(sketched.roughTiles(c.level), rough - 1);
        settle(sketched, c.view, c.level);
        settle(plain, c.view, c.level);
        EXPECT_EQ(sketched.roughTiles(c.level), 0);
        EXPECT_FALSE(sketched.hasDirty());
        // Covers the entire levels, not just the view, so it also shows that sketching left
        // nothing behind elsewhere.
        for (int64_t k = 0; k < Display::fullLevels; ++k) {
            const DisplayBitmap &a = sketched.fullLevel(k), &b = plain.fullLevel(k);
            ASSERT_EQ(a.w, b.w);
            ASSERT_EQ(a.h, b.h);
            EXPECT_TRUE(std::equal(a.px, a.px + a.count(), b.px)) << "whole level " << k;
        }
        // Chunk levels are not among the whole ones above, so the view is also read through pixel,
        // one document pixel for each level pixel.
        const int64_t lv = std::min<int64_t>(c.level, sketched.topLevel() + 3);
        int64_t wrong = 0;
        for (int64_t y = c.view.y; y < c.view.bottom(); y += int64_t(1) << lv)
            for (int64_t x = c.view.x; x < c.view.right(); x += int64_t(1) << lv)
                if (sketched.pixel(c.level, x, y) != plain.pixel(c.level, x, y)) ++wrong;
        EXPECT_EQ(wrong, 0);
    }
}

TEST(DisplaySketch, AChangeInASketchMakesThoseTilesWaitForTheFullRender) {
    const Picture& p = picture(4400, 900, false);
    for (const int64_t level : {int64_t(1), int64_t(2)}) {
        SCOPED_TRACE(level);
        Display d(*p.doc), plain(*p.doc);
        const RectI view(0, 0, 4400, 900);
        ASSERT_TRUE(d.sketch(view, level));
        const int64_t rough = d.roughTiles(level);
        // Pixels 600 to 609 by 300 to 309 lie in tile (2, 1) alone, so its neighbour (3, 1) must
        // stay rough.
        d.invalidate(RectI(600, 300, 10, 10));
        EXPECT_FALSE(d.isRough(level, 2, 1));
        EXPECT_TRUE(d.isRough(level, 3, 1));
        EXPECT_EQ(d.roughTiles(level), rough - 1);
        // Too few waiting to sketch again: the view's update composes the changed tile in full.
        EXPECT_FALSE(d.sketch(view, level, 2));
        d.update(view, level, 0);
        settle(plain, view, level);
        // First pixel, a middle one and the last pixel of tile (2, 1), which spans 512 to 767 by
        // 256 to 511.
        for (const auto& [x, y] : {std::pair<int64_t, int64_t>{512, 256}, {640, 400}, {767, 511}})
            EXPECT_EQ(d.pixel(level, x, y), plain.pixel(level, x, y)) << x << "," << y;
        // The update composed just the waiting tile; the other rough tiles are still there.
        EXPECT_EQ(d.roughTiles(level), rough - 1);
    }
}

TEST(DisplaySketch, DeclinesWhatASampleCannotShowAlone) {
    struct Decline {
        const char* name;
        int64_t level;
        std::function<void(Document&, Display&)> set;
    };
    const Decline cases[] = {
        {"level 0", 0, [](Document&, Display&) {}},
        {"a layer style", 2,
         [](Document& doc, Display&) {
             auto layer = doc.layers[3]->as<RasterLayer>();
             layer->effects = std::make_shared<LayerEffects>();
             layer->effects->dropShadow = std::make_shared<ShadowFx>();
         }},
        {"dissolve inside a group", 2,
         [](Document& doc, Display&) {
             // Dissolve sits on the child, not on the group, so the test for it has to look inside
             // groups.
             auto group = std::make_shared<GroupLayer>();
             auto scattered = std::make_shared<RasterLayer>();
             scattered->pixels->fill(RectI(0, 0, 300, 300), 0x80FF0000u);
             scattered->blend = BlendMode::dissolve;
             group->children = {scattered};
             doc.layers.push_back(group);
         }},
        {"a channel view", 2, [](Document&, Display& d) { d.viewColours = 1; }},
        {"a screen filter", 2, [](Document&, Display& d) { d.forScreen = [](uint32_t*, int64_t, int64_t) {}; }},
        {"an alpha channel alone", 2,
         [](Document&, Display& d) { d.showAlpha = [] { return std::make_shared<Tiles>(0xFFFFFFFFu); }; }},
        {"a stand-in", 1,
         [](Document&, Display& d) {
             auto layer = std::make_shared<RasterLayer>();
             d.standIn(2, {layer});
         }},
    };
    for (const Decline& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, since set changes the document or the display.
        Document doc(4400, 900);
        doc.layers = benchLayers(4400, 900);
        Display d(doc);
        c.set(doc, d);
        EXPECT_FALSE(d.sketch(doc.canvas(), c.level));
        // A refusal must leave no rough tile at any level, not just at the one asked for.
        for (int64_t level = 0; level <= d.topLevel() + 3; ++level) EXPECT_EQ(d.roughTiles(level), 0) << level;
    }
    // Fewer tiles waiting than asked for.
    Document doc(4400, 900);
    doc.layers = benchLayers(4400, 900);
    Display d(doc);
    // The view touches columns and rows 0 to 2, nine tiles. The third argument is the least number
    // that must be waiting, so 10 is refused, and as that leaves the tiles waiting, 9 is accepted
    // right after.
    EXPECT_FALSE(d.sketch(RectI(0, 0, 600, 600), 2, 10));
    EXPECT_TRUE(d.sketch(RectI(0, 0, 600, 600), 2, 9));
}

} // namespace
} // namespace vintor
