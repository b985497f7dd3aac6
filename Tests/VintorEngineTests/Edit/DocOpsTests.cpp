/*
 * Checks the document-wide edits: quarter turns, flips, path mapping, canvas cuts, resizing and
 * free rotation. Many tests build a Loaded document, record it with stateOf, run DocOps calls and
 * compare through expectSame or against numbers worked out by hand. Turns, flips and resizes put
 * new planes in place of the old ones, so a test can hold the old shared pointer and compare
 * against it, while DocOps::keep edits in place. State carries no selection, so tests look at
 * doc.selection themselves. Tiled resampling and turning must match their whole-bitmap
 * counterparts pixel for pixel.
 */
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Edit/DocOps.hpp"

#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"
#include "TestPictures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace vintor;

namespace {

// Every pixel of the rectangle, so planes compare by content, not by how they store tiles.
std::vector<uint32_t> pixelsOf(const Tiles& t, const RectI& r) { return t.readRect(r)->pixels(); }

// The same rectangle and seed give the same pixels again, so tests rebuild an original plane from
// these arguments instead of copying it before the operation.
std::shared_ptr<Tiles> randomPlane(uint32_t background, const RectI& where, uint32_t seed) {
    auto t = std::make_shared<Tiles>(background);
    t->writeRect(where.x, where.y, vintor::testpictures::randomPicture(where.w, where.h, seed));
    return t;
}

// The coverage is 200 rather than full, so a test can tell a selection that was carried over from
// one that was filled anew. The box must lie inside w x h, because memset writes the rows
// unchecked.
SelectionPtr boxSelection(int64_t w, int64_t h, const RectI& box) {
    auto s = std::make_shared<Selection>(w, h);
    for (int64_t y = box.y; y < box.bottom(); ++y) std::memset(s->a + y * w + box.x, 200, size_t(box.w));
    return s;
}

// A 300 x 200 document carrying something of every kind the operations move.
struct Loaded {
    Document doc{300, 200};
    std::shared_ptr<RasterLayer> raster = std::make_shared<RasterLayer>();
    std::shared_ptr<TextLayer> text = std::make_shared<TextLayer>();
    std::shared_ptr<ShapeLayer> shape = std::make_shared<ShapeLayer>();
    std::shared_ptr<SmartObjectLayer> smart = std::make_shared<SmartObjectLayer>();
    std::shared_ptr<GroupLayer> group = std::make_shared<GroupLayer>();

    Loaded() {
        // Content reaching beyond the canvas on the left and below.
        raster->pixels = randomPlane(0, {-40, 30, 120, 200}, 1);
        raster->depth = randomPlane(0, {10, 10, 50, 40}, 2);
        // The mask's background is opaque white and the layer planes' is transparent, so an
        // operation that fills uncovered area with the wrong background shows up in the
        // comparison.
        raster->mask = randomPlane(0xFFFFFFFF, {0, 0, 300, 200}, 3);
        raster->frame = std::make_shared<FrameSpec>();
        *raster->frame = FrameSpec{10, 20, 100, 50};
        text->text->x = 40, text->text->y = 60, text->text->angle = 30;
        // Two points and a fifth number that is no coordinate: moves and scales must change the
        // first four and leave the 5 alone.
        text->text->onPath = std::vector<double>{1, 2, 3, 4, 5};
        shape->shape->x = 100, shape->shape->y = 50, shape->shape->w = 60, shape->shape->h = 20;
        shape->shape->angle = 10;
        smart->corners = {10, 10, 110, 10, 110, 60, 10, 60};
        // The smart object is reachable only through the group, so its corners and frame change
        // only if an operation descends into children.
        group->children = {smart};
        smart->frame = std::make_shared<FrameSpec>();
        *smart->frame = FrameSpec{0, 0, 30, 30};
        for (LayerPtr l : std::vector<LayerPtr>{raster, text, shape, group}) doc.add(l);
        doc.quickMask = randomPlane(0xFF000000, {5, 5, 100, 100}, 4);
        doc.channels.push_back(std::make_shared<AlphaChannel>("Alpha 1", randomPlane(0xFF000000, {200, 100, 100, 100}, 5)));
        // A guide with true marks an x position, one with false a y position. The last one sits
        // exactly on the right edge of the 300 wide canvas, which still counts as inside.
        doc.guides = {{true, 10}, {false, 50}, {true, 300}};
        // The figure starts with a flag, then has two records of three x, y pairs and a flag, and
        // ends with an extra 99. Only the pairs are coordinates; the 1, the 0, the 1 and the 99
        // must come through mapping unchanged.
        doc.paths = {{"Path 1", {{1, 10, 20, 11, 21, 12, 22, 0, 30, 40, 31, 41, 32, 42, 1, 99}}}};
        doc.selection = boxSelection(300, 200, {10, 10, 50, 50});
    }
};

// What the identity checks compare: every plane's pixels over a generous rectangle and the records.
struct State {
    std::vector<std::vector<uint32_t>> planes;
    std::vector<double> numbers;
    std::vector<Guide> guides;
    std::vector<NamedPath> paths;
    int64_t w, h;
};

// Needs the raster's depth and mask, the quick mask, one channel and the text's onPath to be
// present, since they are dereferenced without a check. The selection is left out, so it has to be
// checked apart.
State stateOf(const Loaded& l) {
    // Spans -300 to 600 on both axes, which takes in the raster content that starts at x = -40 and
    // ends at y = 230, also after a quarter turn.
    const RectI area(-300, -300, 900, 900);
    State s;
    for (auto* t : {l.raster->pixels.get(), l.raster->depth.get(), l.raster->mask.get(), l.doc.quickMask.get(),
                    l.doc.channels[0]->pixels.get()})
        s.planes.push_back(pixelsOf(*t, area));
    const TextSpec& t = *l.text->text;
    const ShapeSpec& sh = *l.shape->shape;
    s.numbers = {t.x, t.y, t.angle, double(t.mirror), sh.x, sh.y, sh.w, sh.h, sh.angle, double(sh.mirror)};
    s.numbers.insert(s.numbers.end(), t.onPath->begin(), t.onPath->end());
    s.numbers.insert(s.numbers.end(), l.smart->corners.begin(), l.smart->corners.end());
    // Free rotation drops frames, so either may be null here. With both frames numbers has 10 + 5
    // + 8 + 8 = 31 entries, with none 23, and expectSame catches a lost frame by the differing
    // size.
    for (auto* f : {l.raster->frame.get(), l.smart->frame.get()})
        if (f) s.numbers.insert(s.numbers.end(), {f->x, f->y, f->w, f->h});
    s.guides = l.doc.guides;
    s.paths = l.doc.paths;
    s.w = l.doc.width(), s.h = l.doc.height();
    return s;
}

// Numbers get a tolerance of 1e-9 because turning and scaling work in doubles, while pixels and
// guides must match exactly. Of the paths, the first figure of the first one is compared number by
// number.
void expectSame(const State& a, const State& b) {
    EXPECT_EQ(a.w, b.w);
    EXPECT_EQ(a.h, b.h);
    // The index follows the order in stateOf: 0 pixels, 1 depth, 2 mask, 3 quick mask, 4 channel.
    for (size_t i = 0; i < a.planes.size(); ++i) EXPECT_TRUE(a.planes[i] == b.planes[i]) << "plane " << i;
    ASSERT_EQ(a.numbers.size(), b.numbers.size());
    for (size_t i = 0; i < a.numbers.size(); ++i) EXPECT_NEAR(a.numbers[i], b.numbers[i], 1e-9) << "number " << i;
    EXPECT_EQ(a.guides, b.guides);
    ASSERT_EQ(a.paths.size(), b.paths.size());
    for (size_t i = 0; i < a.paths[0].data[0].size(); ++i)
        EXPECT_NEAR(a.paths[0].data[0][i], b.paths[0].data[0][i], 1e-9);
}

} // namespace

// Quarter turns and flips

TEST(DocOpsQuarterTurns, RotateNinetyMovesPixelsOneByOne) {
    // Unequal sides make a mix-up of width and height visible. Source pixel (0, 0) must land at
    // (4, 0) and (6, 4) at (0, 6).
    Bitmap32 b = vintor::testpictures::randomPicture(7, 5, 9);
    auto r = Ops::rotate90(b);
    ASSERT_EQ(r->w, 5);
    ASSERT_EQ(r->h, 7);
    for (int64_t y = 0; y < 5; ++y)
        for (int64_t x = 0; x < 7; ++x) EXPECT_EQ((*r)(5 - 1 - y, x), b(x, y));
}

TEST(DocOpsQuarterTurns, FourTurnsAndTwoFlipsAreTheIdentity) {
    const struct {
        const char* name;
        std::function<void(Document&)> op;
        int times;
    } cases[] = {
        {"90", [](Document& d) { DocOps::rotate(d, 90); }, 4},
        {"270", [](Document& d) { DocOps::rotate(d, 270); }, 4},
        {"180", [](Document& d) { DocOps::rotate(d, 180); }, 2},
        {"flipH", [](Document& d) { DocOps::flip(d, true); }, 2},
        {"flipV", [](Document& d) { DocOps::flip(d, false); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded l;
        const State before = stateOf(l);
        // Holding the old plane keeps it alive, so its address cannot be reused and the pointer
        // comparison below is reliable.
        auto oldPixels = l.raster->pixels;
        // The first application stands apart from the loop so that the plane swap and the dropped
        // selection can be checked after a single step; the loop then starts at 1 to reach c.times
        // in total.
        c.op(l.doc);
        EXPECT_NE(l.raster->pixels, oldPixels) << "planes are replaced, not edited";
        EXPECT_EQ(l.doc.selection, nullptr);
        for (int i = 1; i < c.times; ++i) c.op(l.doc);
        expectSame(before, stateOf(l));
    }
}

TEST(DocOpsQuarterTurns, NinetyDegreesClockwise) {
    Loaded l;
    const State before = stateOf(l);
    DocOps::rotate(l.doc, 90);
    EXPECT_EQ(l.doc.width(), 200);
    EXPECT_EQ(l.doc.height(), 300);
    // (x, y) goes to (H - 1 - y, x), content outside the canvas included.
    for (auto [x, y] : std::vector<std::pair<int64_t, int64_t>>{{-40, 30}, {79, 229}, {0, 100}, {-1, 31}})
        EXPECT_EQ(l.raster->pixels->get(200 - 1 - y, x), randomPlane(0, {-40, 30, 120, 200}, 1)->get(x, y));
    ASSERT_EQ(l.doc.guides.size(), 3u);
    // The guide at x = 10 becomes one at y = 10, and the one at y = 50 becomes one at x = 200 - 50
    // = 150.
    EXPECT_EQ(l.doc.guides[0], (Guide{false, 10}));
    EXPECT_EQ(l.doc.guides[1], (Guide{true, 150}));
    // Records are continuous coordinates, so they turn with H - y and lack the extra -1 that pixel
    // indices need: 200 - 60 = 140.
    EXPECT_DOUBLE_EQ(l.text->text->x, 200 - 60.0);
    EXPECT_DOUBLE_EQ(l.text->text->y, 40);
    // Raster frame (10, 20, 100, 50) turns to (130, 10, 50, 100).
    EXPECT_DOUBLE_EQ(l.raster->frame->x, 130);
    // The frame's old bottom edge becomes its left edge, 200 - 20 - 50 = 130, its old x becomes y,
    // and width and height swap.
    EXPECT_DOUBLE_EQ(l.raster->frame->y, 10);
    EXPECT_DOUBLE_EQ(l.raster->frame->w, 50);
    EXPECT_DOUBLE_EQ(l.raster->frame->h, 100);
    (void)before;
}

TEST(DocOpsQuarterTurns, AnglesReduceModuloFullTurns) {
    // Each call works on a fresh document, so the two results compared differ in nothing but the
    // angle given.
    auto after = [](int64_t degrees) {
        Loaded l;
        DocOps::rotate(l.doc, degrees);
        return stateOf(l);
    };
    expectSame(after(270), after(-90));
    expectSame(after(90), after(450));
    Loaded l;
    const State before = stateOf(l);
    // Full turns and angles that are no multiple of 90 are ignored rather than rounded, so 45 and
    // -30 must leave the document alone too.
    for (int64_t d : {0, 45, 360, -30}) DocOps::rotate(l.doc, d);
    expectSame(before, stateOf(l));
    // A real quarter turn drops the selection; an ignored one must keep it.
    EXPECT_NE(l.doc.selection, nullptr);
}

// Angles wrap at half a turn: 170 + 90 = 260 is stored as -100. A vertical flip equals a
// horizontal flip plus half a turn, hence the mirror flag together with 180 degrees.
TEST(DocOpsQuarterTurns, TextAnglesAfterTurnsAndFlips) {
    const struct {
        double angle;
        std::function<void(Document&)> op;
        double expected;
        bool mirrored;
    } cases[] = {
        {170, [](Document& d) { DocOps::rotate(d, 90); }, -100, false},
        {0, [](Document& d) { DocOps::flip(d, true); }, 0, true},
        {0, [](Document& d) { DocOps::flip(d, false); }, 180, true},
    };
    for (const auto& c : cases) {
        Loaded l;
        l.text->text->angle = c.angle;
        c.op(l.doc);
        EXPECT_DOUBLE_EQ(l.text->text->angle, c.expected);
        EXPECT_EQ(l.text->text->mirror, c.mirrored);
    }
}

TEST(DocOpsQuarterTurns, FlipMirrorsOnlyTheGuidesAcrossItsAxis) {
    Loaded l;
    DocOps::flip(l.doc, true);
    EXPECT_EQ(l.doc.guides[0], (Guide{true, 290}));
    EXPECT_EQ(l.doc.guides[1], (Guide{false, 50}));
    // The frame's right edge at 110 becomes its left edge, 300 - 110 = 190.
    EXPECT_DOUBLE_EQ(l.raster->frame->x, 300 - 10 - 100);
    // Runs on the document already flipped sideways. Now the guide at y = 50 moves to 200 - 50 =
    // 150.
    DocOps::flip(l.doc, false);
    EXPECT_EQ(l.doc.guides[1], (Guide{false, 150}));
}

// Paths

TEST(DocOpsPaths, WorkPathShowingASavedPathIsMappedOnce) {
    Loaded l;
    // The work path now shows saved path 0. Mapping both independently could shift the same figure
    // twice, giving 12 for the first x instead of 11.
    l.doc.showPath(0);
    DocOps::mapPath(l.doc, [](double x, double y) -> PointD { return {x + 1, y + 2}; });
    EXPECT_EQ(l.doc.activePath, 0);
    const std::vector<double>& f = l.doc.paths[0].data[0];
    EXPECT_EQ(f, (std::vector<double>{1, 11, 22, 12, 23, 13, 24, 0, 31, 42, 32, 43, 33, 44, 1, 99}));
    ASSERT_TRUE(l.doc.workPath());
    EXPECT_EQ((*l.doc.workPath())[0], f);
}

TEST(DocOpsPaths, StaleActivePathMapsTheWorkPathItself) {
    Loaded l;
    l.doc.setWorkPath(PathData{{0, 1, 1, 1, 1, 1, 1, 0}, {0, 5, 5}});
    // There is one saved path, so index 7 points at nothing. The work path is then mapped on its
    // own and the index is reset to -1.
    l.doc.activePath = 7;
    DocOps::mapPath(l.doc, [](double x, double y) -> PointD { return {2 * x, 2 * y}; });
    EXPECT_EQ(l.doc.activePath, -1);
    // The short figure stays as it was.
    EXPECT_EQ(*l.doc.workPath(), (PathData{{0, 2, 2, 2, 2, 2, 2, 0}, {0, 5, 5}}));
}

// Canvas size

TEST(DocOpsCanvas, GuidesOnTheNewEdgeStayAndOnesBeyondGo) {
    Loaded l;
    // The cut starts at (10, 20) and is 100 x 50. Guides at x = 110 and y = 70 land on 100 and 50,
    // exactly the new far edges, and stay; 9.5 becomes -0.5, 70.5 becomes 50.5 and 110.5 becomes
    // 100.5, so these go.
    l.doc.guides = {{true, 110}, {true, 10}, {true, 9.5}, {false, 70}, {false, 70.5}, {true, 110.5}};
    DocOps::setCanvas(l.doc, {10, 20, 100, 50}, false);
    EXPECT_EQ(l.doc.guides, (std::vector<Guide>{{true, 100}, {true, 0}, {false, 50}}));
    EXPECT_EQ(l.doc.width(), 100);
    EXPECT_EQ(l.doc.height(), 50);
}

TEST(DocOpsCanvas, SelectionIsCutAndShiftedOrDropped) {
    Loaded l; // selection covers (10, 10, 50, 50)
    DocOps::setCanvas(l.doc, {40, 30, 100, 100}, false);
    ASSERT_NE(l.doc.selection, nullptr);
    EXPECT_EQ(l.doc.selection->w, 100);
    // The selection ran from 10 to 60 both ways. From (40, 30) on, 20 columns and 30 rows of it
    // remain, shifted to the new origin.
    EXPECT_EQ(l.doc.selection->bounds(), RectI(0, 0, 20, 30));
    EXPECT_EQ(l.doc.selection->at(5, 5), 200);

    Loaded far;
    DocOps::setCanvas(far.doc, {100, 100, 50, 50}, false);
    // The new canvas begins at (100, 100), past the selection's end at 60, and an empty remainder
    // becomes null rather than an empty selection.
    EXPECT_EQ(far.doc.selection, nullptr);
}

TEST(DocOpsCanvas, WhatIsCutAndWhatIsKept) {
    for (bool deleteOutside : {false, true}) {
        SCOPED_TRACE(deleteOutside);
        Loaded l;
        // Loaded gives the smart object no drawn content, so it gets some here to show that its
        // pixels are moved and not cut.
        l.smart->pixels = randomPlane(0, {0, 0, 300, 200}, 8);
        const auto raster = randomPlane(0, {-40, 30, 120, 200}, 1);
        const auto mask = randomPlane(0xFFFFFFFF, {0, 0, 300, 200}, 3);
        const auto channel = randomPlane(0xFF000000, {200, 100, 100, 100}, 5);
        const auto smart = randomPlane(0, {0, 0, 300, 200}, 8);
        DocOps::setCanvas(l.doc, {100, 50, 150, 100}, deleteOutside);
        const RectI all(-300, -300, 900, 900);
        // Masks and smart-object pixels are only moved.
        EXPECT_EQ(pixelsOf(*l.raster->mask, all), pixelsOf(*mask->moved(-100, -50), all));
        EXPECT_EQ(pixelsOf(*l.smart->pixels, all), pixelsOf(*smart->moved(-100, -50), all));
        // Channels are always cut to the new canvas.
        auto cutChannel = channel->moved(-100, -50);
        // keep edits its argument, so it is applied to the shifted plane and channel stays as the
        // reference for the checks below.
        DocOps::keep(*cutChannel, {0, 0, 150, 100});
        EXPECT_EQ(pixelsOf(*l.doc.channels[0]->pixels, all), pixelsOf(*cutChannel, all));
        // Column 150 is the first one past the new canvas. It comes from (250, 100), inside the
        // channel's random area, so finding background there proves the cut; (149, 99) just inside
        // still has its old pixel.
        EXPECT_EQ(l.doc.channels[0]->pixels->get(150, 50), 0xFF000000u);
        EXPECT_EQ(l.doc.channels[0]->pixels->get(149, 99), channel->get(249, 149));
        // Layer pixels outside survive only without deleteOutside.
        EXPECT_EQ(l.raster->pixels->get(-1, 0), deleteOutside ? 0u : raster->get(99, 50));
        EXPECT_EQ(l.raster->pixels->get(0, 0), raster->get(100, 50));
        EXPECT_DOUBLE_EQ(l.text->text->x, -60);
        EXPECT_DOUBLE_EQ(l.smart->corners[0], -90);
        // Both points shift by (-100, -50), as (1, 2) to (-99, -48), and the fifth number stays 5.
        EXPECT_EQ((*l.text->text->onPath), (std::vector<double>{-99, -48, -97, -46, 5}));
    }
}

TEST(DocOpsCanvas, KeepClearsAroundTheRectangle) {
    auto t = randomPlane(0xFF000000, {0, 0, 600, 600}, 11);
    // Taken before the call because keep changes the plane itself.
    const auto before = t->snapshot();
    DocOps::keep(*t, {256, 256, 256, 10});
    // The kept strip fits in one tile, and tiles cleared to the background must be dropped rather
    // than stored.
    EXPECT_EQ(t->count(), 1);
    // One point on each side: left, above, the first column past 256 + 256 = 512, and the first
    // row past 256 + 10 = 266. The last shares the tile that is kept, so that tile must be cleared
    // in part.
    for (auto [x, y] : std::vector<std::pair<int64_t, int64_t>>{{255, 256}, {256, 255}, {512, 260}, {300, 266}})
        EXPECT_EQ(t->get(x, y), 0xFF000000u);
    EXPECT_EQ(t->get(300, 260), before->get(300, 260));
}

TEST(DocOpsCanvas, AnEmptyRectangleLeavesAOneByOneCanvas) {
    Loaded l;
    // Width 0 and height -3 are both raised to 1, so a document never ends up without pixels.
    DocOps::setCanvas(l.doc, {5, 5, 0, -3}, true);
    EXPECT_EQ(l.doc.width(), 1);
    EXPECT_EQ(l.doc.height(), 1);
}

TEST(DocOpsCanvas, OffsetMovesAGroupAndEverythingItCarries) {
    Loaded l;
    DocOps::offset(*l.group, 5, -3);
    EXPECT_DOUBLE_EQ(l.smart->corners[0], 15);
    EXPECT_DOUBLE_EQ(l.smart->corners[1], 7);
    EXPECT_DOUBLE_EQ(l.smart->frame->x, 5);
    auto p = l.raster->pixels;
    // A zero offset must keep the very same plane object, while a real one puts a new plane in the
    // layer and leaves p with the old pixels: column -40 is found again at 216.
    DocOps::offset(*l.raster, 0, 0);
    EXPECT_EQ(l.raster->pixels, p);
    DocOps::offset(*l.raster, 256, 0);
    EXPECT_EQ(l.raster->pixels->get(216, 30), p->get(-40, 30));
}

// Image size

TEST(DocOpsImageSize, SameSizeChangesNothing) {
    Loaded l;
    auto p = l.raster->pixels;
    // Pointers are compared, not contents: resizing to the present size must return before it
    // replaces planes or drops the selection.
    auto sel = l.doc.selection;
    DocOps::resize(l.doc, 300, 200, Resampling::bicubic);
    EXPECT_EQ(l.raster->pixels, p);
    EXPECT_EQ(l.doc.selection, sel);
}

TEST(DocOpsImageSize, SizesBelowOneGiveAOneByOneDocument) {
    Loaded l;
    DocOps::resize(l.doc, 0, -5, Resampling::bilinear);
    EXPECT_EQ(l.doc.width(), 1);
    EXPECT_EQ(l.doc.height(), 1);
    // Scaled by 1/300 and 1/200, not by zero or a negative factor.
    EXPECT_DOUBLE_EQ(l.doc.guides[0].at, 10.0 / 300);
    EXPECT_DOUBLE_EQ(l.doc.guides[1].at, 50.0 / 200);
    // Even a reduction to one pixel must leave some layer content, not an empty plane.
    EXPECT_FALSE(l.raster->pixels->bounds().isEmpty());
}

// Width doubles and height stays, so the factors are 2 and 1. Lengths without a direction use
// their mean of 1.5: radius 10 becomes 15 and stroke 4 becomes 6. Text size follows the vertical
// factor and stays 20.
TEST(DocOpsImageSize, RecordsScale) {
    Loaded l;
    l.shape->shape->radius = 10, l.shape->shape->strokeWidth = 4;
    l.text->text->size = 20;
    l.text->photoshop = std::make_shared<const Bytes>(Bytes{1, 2});
    DocOps::resize(l.doc, 600, 200, Resampling::bilinear);
    EXPECT_EQ(l.doc.width(), 600);
    EXPECT_EQ(l.doc.selection, nullptr);
    const ShapeSpec& s = *l.shape->shape;
    EXPECT_DOUBLE_EQ(s.x, 200);
    EXPECT_DOUBLE_EQ(s.w, 120);
    EXPECT_DOUBLE_EQ(s.y, 50);
    EXPECT_DOUBLE_EQ(s.h, 20);
    EXPECT_DOUBLE_EQ(s.radius, 15);
    EXPECT_DOUBLE_EQ(s.strokeWidth, 6);
    EXPECT_DOUBLE_EQ(l.text->text->x, 80);
    EXPECT_DOUBLE_EQ(l.text->text->size, 20);
    EXPECT_EQ(*l.text->text->onPath, (std::vector<double>{2, 2, 6, 4, 5}));
    // The stored bytes belong to the text before scaling, so a resize discards them.
    EXPECT_EQ(l.text->photoshop, nullptr);
    EXPECT_EQ(l.doc.guides[0], (Guide{true, 20}));
    EXPECT_EQ(l.doc.guides[1], (Guide{false, 50}));
    EXPECT_DOUBLE_EQ(l.raster->frame->w, 200);
    EXPECT_DOUBLE_EQ(l.smart->corners[2], 220);
    EXPECT_DOUBLE_EQ(l.doc.paths[0].data[0][1], 20);
}

TEST(DocOpsImageSize, PlanesAreTheWorkingRectangleResampled) {
    Loaded l;
    // Working rectangle: canvas with the raster content at x = -40 and down to y = 230.
    const RectI U(-40, 0, 340, 230);
    // The old planes are held here because resize gives the layer new ones, and the expected
    // pixels are computed from the old.
    const auto pixels = l.raster->pixels;
    const auto mask = l.raster->mask;
    DocOps::resize(l.doc, 150, 100, Resampling::bicubic);
    // Half of the working rectangle: 340 x 230 gives 170 x 115, and its left edge at -40 goes to
    // -20.
    const int64_t nw = 170, nh = 115, nx = -20, ny = 0;
    auto expected = Ops::resize(*pixels->readRect(U), nw, nh, Resampling::bicubic);
    EXPECT_EQ(pixelsOf(*l.raster->pixels, {nx, ny, nw, nh}), expected->pixels());
    // A mask loses what lay outside the working rectangle.
    auto expectedMask = Ops::resize(*mask->readRect(U), nw, nh, Resampling::bicubic);
    EXPECT_EQ(pixelsOf(*l.raster->mask, {nx, ny, nw, nh}), expectedMask->pixels());
}

TEST(DocOpsImageSize, TiledResamplingMatchesTheWholeBitmap) {
    const Resampling kernels[] = {Resampling::nearest, Resampling::bilinear, Resampling::bicubic, Resampling::lanczos};
    const struct {
        // U is the source rectangle, nw x nh the size it is resampled to, and (nx, ny) the place
        // where the result goes.
        RectI U;
        int64_t nw, nh, nx, ny;
    } sizes[] = {
        {{0, 0, 700, 300}, 1500, 610, 0, 0},  // up
        {{0, 0, 700, 600}, 233, 170, 0, 0},   // down
        {{-50, 20, 600, 500}, 301, 999, -25, 40},
        {{0, 0, 520, 520}, 520, 520, 7, 3},   // same size: a copy
    };
    // Sparse content: two islands and a transparent gap, on a transparent and an opaque background.
    for (uint32_t bg : {0u, 0xFFFFFFFFu}) {
        Tiles plane(bg);
        // Some source rectangles cut through these islands: 700 x 300 ends inside the second one,
        // which covers rows 250 to 449, and the one starting at y = 20 drops the top ten rows of
        // the first.
        plane.writeRect(10, 10, vintor::testpictures::randomPicture(200, 150, 21));
        plane.writeRect(400, 250, vintor::testpictures::randomPicture(120, 200, 22));
        for (const auto& s : sizes)
            for (Resampling k : kernels) {
                SCOPED_TRACE(::testing::Message() << int(k) << " " << s.nw << " bg " << bg);
                auto whole = DocOps::detail::resizedWhole(plane, s.U, s.nw, s.nh, s.nx, s.ny, k);
                auto tiled = DocOps::detail::resizedTiled(plane, s.U, s.nw, s.nh, s.nx, s.ny, k);
                // The margin of 300 also compares what lies around the target, so a stray tile
                // written outside it by either version is found.
                const RectI area = RectI(s.nx, s.ny, s.nw, s.nh).inflate(300);
                EXPECT_TRUE(pixelsOf(*whole, area) == pixelsOf(*tiled, area));
            }
    }
}

// Rotation by any angle

TEST(DocOpsRotateAny, GrownCanvasSizes) {
    // At 45 degrees both sides are (400 + 300) * 0.7071 = 494.97, rounded up to 495. The 4 x 1
    // case guards the rounding: the cosine of 90 degrees is about 6e-17 in doubles, and a bare
    // ceiling of 1 + 4 * 6e-17 would give 2.
    const struct {
        int64_t w, h;
        double degrees;
        int64_t ew, eh;
    } cases[] = {{400, 300, 90, 300, 400}, {400, 300, 45, 495, 495}, {4, 1, 90, 1, 4}, {400, 300, -270, 300, 400}};
    for (const auto& c : cases) {
        Document d(c.w, c.h);
        DocOps::rotateAny(d, c.degrees, true);
        EXPECT_EQ(d.width(), c.ew) << c.degrees;
        EXPECT_EQ(d.height(), c.eh) << c.degrees;
    }
}

TEST(DocOpsRotateAny, AnglesReduceToTheNearestTurn) {
    auto after = [](double degrees) {
        Loaded l;
        DocOps::rotateAny(l.doc, degrees, true);
        return stateOf(l);
    };
    // 370 reduces to 10 and 190 to -170; 720 reduces to 0, which must change nothing and keep the
    // selection.
    expectSame(after(10), after(370));
    expectSame(after(-170), after(190));
    Loaded l;
    const State before = stateOf(l);
    DocOps::rotateAny(l.doc, 720, true);
    expectSame(before, stateOf(l));
    EXPECT_NE(l.doc.selection, nullptr);
}

TEST(DocOpsRotateAny, WithoutGrowCornersTakeTheBackground) {
    Document d(100, 100);
    auto layer = std::make_shared<RasterLayer>();
    layer->pixels->fill({0, 0, 100, 100}, 0xFF336699);
    layer->mask = std::make_shared<Tiles>(0xFFFFFFFF);
    layer->mask->fill({0, 0, 100, 100}, 0xFF000000);
    layer->frame = std::make_shared<FrameSpec>();
    d.add(layer);
    d.channels.push_back(std::make_shared<AlphaChannel>("A", std::make_shared<Tiles>(0xFF000000)));
    d.channels[0]->pixels->fill({0, 0, 100, 100}, 0xFFFFFFFF);
    // Without growing the guides keep their places although the pixels turn under them, whereas
    // the layer's frame is dropped.
    d.guides = {{true, 33}};
    DocOps::rotateAny(d, 45, false);
    EXPECT_EQ(d.width(), 100);
    EXPECT_EQ(layer->frame, nullptr);
    EXPECT_EQ(d.guides, (std::vector<Guide>{{true, 33}}));
    EXPECT_EQ(layer->pixels->get(50, 50), 0xFF336699u);
    // The turned square is a diamond reaching 70.7 from the centre, measured as the sum of both
    // distances. Pixel (1, 1) has 48.5 + 48.5 = 97 and is uncovered, so each plane shows its own
    // background there: transparent for the layer, white for the mask, black for the channel.
    EXPECT_EQ(layer->pixels->get(1, 1), 0u);
    EXPECT_EQ(layer->mask->get(50, 50), 0xFF000000u);
    EXPECT_EQ(layer->mask->get(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(d.channels[0]->pixels->get(1, 1), 0xFF000000u);
    EXPECT_EQ(d.channels[0]->pixels->get(50, 50), 0xFFFFFFFFu);
}

TEST(DocOpsRotateAny, RecordsTurnAboutTheCentre) {
    Loaded l;
    DocOps::rotateAny(l.doc, 90, true); // 300 x 200 becomes 200 x 300
    ASSERT_EQ(l.doc.width(), 200);
    // (40, 60) about (150, 100) onto (100, 150): (100 + 40, 150 - 110).
    EXPECT_NEAR(l.text->text->x, 140, 1e-9);
    EXPECT_NEAR(l.text->text->y, 40, 1e-9);
    // The text's own 30 degrees plus 90. The frame goes even at exactly 90 degrees, where
    // DocOps::rotate would have turned it.
    EXPECT_DOUBLE_EQ(l.text->text->angle, 120);
    EXPECT_EQ(l.raster->frame, nullptr);
    EXPECT_EQ(l.doc.selection, nullptr);
    EXPECT_NEAR(l.doc.paths[0].data[0][1], 100 - (20 - 100), 1e-9);
}

TEST(DocOpsRotateAny, TiledTurningMatchesTheWholeBitmap) {
    // Layer planes: transparent background, not flattened; masks and channels: opaque, flattened.
    for (auto [bg, flatten] : {std::pair{0u, false}, std::pair{0xFF000000u, true}, std::pair{0xFFFFFFFFu, true}})
            for (double degrees : {30.0, -100.0, 7.5}) {
                SCOPED_TRACE(::testing::Message() << degrees << " bg " << bg << " flatten " << flatten);
                Tiles plane(bg);
                plane.writeRect(5, 5, vintor::testpictures::randomPicture(300, 200, 31));
                plane.writeRect(500, 400, vintor::testpictures::randomPicture(60, 90, 32));
                const RectI U(0, 0, 600, 500);
                // (300, 250) is the centre of U. The second pair differs from it, so the
                // comparison covers a shift together with the turn.
                const Matrix4x4 m = DocOps::rotation(degrees, 300, 250, 350, 280);
                auto whole = DocOps::detail::turnedWhole(plane, U, m, flatten);
                auto tiled = DocOps::detail::turnedTiled(plane, U, m, flatten);
                const RectI area(-400, -400, 1500, 1500);
                EXPECT_TRUE(pixelsOf(*whole, area) == pixelsOf(*tiled, area));
            }
}

TEST(DocOpsRotateAny, TurnLayerTurnsAGroupAboutTheCanvasCentre) {
    Document d(200, 100);
    auto group = std::make_shared<GroupLayer>();
    auto inner = std::make_shared<RasterLayer>();
    inner->pixels->set(150, 50, 0xFFFF0000);
    auto text = std::make_shared<TextLayer>();
    text->text->x = 150, text->text->y = 50;
    group->children = {inner, text};
    d.add(group);
    DocOps::turnLayer(d, *group, 180);
    // (150, 50) turns half a turn about (100, 50): pixel 150 goes to 49.
    EXPECT_EQ(inner->pixels->get(49, 49), 0xFFFF0000u);
    // A bound of a single pixel shows that half a turn does not smear into neighbours. The text
    // has no pixel width to account for, so its x goes from 150 to exactly 50.
    EXPECT_EQ(inner->pixels->bounds(), RectI(49, 49, 1, 1));
    EXPECT_NEAR(text->text->x, 50, 1e-9);
    EXPECT_NEAR(text->text->angle, 180, 1e-9);
    EXPECT_EQ(d.width(), 200);
}

TEST(DocOpsRotateAny, LargestUprightRectangle) {
    EXPECT_EQ(DocOps::inscribed(400, 300, 0), RectI(0, 0, 400, 300));
    EXPECT_EQ(DocOps::inscribed(400, 300, 180), RectI(0, 0, 400, 300));
    // Square at 45 degrees: 50 / sin 45 = 70.7.
    EXPECT_EQ(DocOps::inscribed(100, 100, 45), RectI(15, 15, 70, 70));
    // A small tilt of a wide picture: the second formula.
    const RectI r = DocOps::inscribed(400, 300, 5);
    // With these values the unrounded size is about 378.07 x 268.07, so the rectangle is 378 x 268
    // and x is (400 - 378 + 1) / 2 = 11 in whole numbers.
    const double sa = std::sin(5 * M_PI / 180), ca = std::cos(5 * M_PI / 180), c2 = ca * ca - sa * sa;
    EXPECT_EQ(r.w, int64_t(std::floor((400 * ca - 300 * sa) / c2)));
    EXPECT_EQ(r.h, int64_t(std::floor((300 * ca - 400 * sa) / c2)));
    EXPECT_EQ(r.x, (400 - r.w + 1) / 2);
}

// A stray pixel far away

// One pixel a billion pixels right of a 100 x 100 canvas makes the working rectangle about
// 2^30 wide; the operations must touch only the tiles near content.
TEST(DocOpsStrayPixel, TurnsResizesAndFlipsStayBounded) {
    constexpr int64_t far = int64_t(1) << 30;
    auto make = [](int64_t at) {
        auto d = std::make_unique<Document>(100, 100);
        auto layer = std::make_shared<RasterLayer>();
        layer->pixels->fill({10, 10, 20, 20}, 0xFF00FF00);
        layer->pixels->set(at, 5, 0xFFFF0000);
        layer->mask = std::make_shared<Tiles>(0xFFFFFFFF);
        layer->mask->set(50, 50, 0xFF000000);
        d->add(layer);
        return std::make_pair(std::move(d), layer);
    };
    {
        auto [d, layer] = make(far);
        DocOps::rotateAny(*d, 30, false);
        // Where a point lands after 30 degrees about (50, 50). The canvas does not grow, so the
        // centre is the same before and after.
        const auto f = [](double x, double y) {
            const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
            return std::make_pair(c * (x - 50) - s * (y - 50) + 50, s * (x - 50) + c * (y - 50) + 50);
        };
        // The pixel's middle is mapped, not its corner, and a 7 x 7 box around the result leaves
        // room for rounding at this distance.
        const auto [px, py] = f(double(far) + 0.5, 5.5);
        const RectI near = RectI(floorInt(px) - 3, floorInt(py) - 3, 7, 7);
        EXPECT_FALSE(layer->pixels->bounds().intersect(near).isEmpty());
        // (20, 20) is the middle of the green square and lands near (39.02, 9.02), well away from
        // the blended edges.
        const auto [cx, cy] = f(20, 20);
        EXPECT_EQ(layer->pixels->get(floorInt(cx), floorInt(cy)), 0xFF00FF00u);
        EXPECT_LE(layer->pixels->count(), 8);
    }
    {
        // Starts at half the distance because doubling the size moves the pixel to 2^30. Green at
        // (20, 20) goes to (40, 40) in the same way.
        auto [d, layer] = make(far / 2);
        DocOps::resize(*d, 200, 200, Resampling::lanczos);
        EXPECT_EQ(d->width(), 200);
        EXPECT_FALSE(layer->pixels->bounds().intersect(RectI(far - 8, 0, 16, 20)).isEmpty());
        EXPECT_EQ(layer->pixels->get(40, 40), 0xFF00FF00u);
        EXPECT_LE(layer->pixels->count(), 8);
    }
    {
        auto [d, layer] = make(far);
        DocOps::rotate(*d, 90);
        EXPECT_EQ(layer->pixels->get(100 - 1 - 5, far), 0xFFFF0000u);
        // The turn put the red pixel at x = 94, and the flip takes it to 99 - 94 = 5. The mask's
        // pixel goes from (50, 50) to (49, 50) and back.
        DocOps::flip(*d, true);
        EXPECT_EQ(layer->pixels->get(5, far), 0xFFFF0000u);
        EXPECT_EQ(layer->mask->get(50, 50), 0xFF000000u);
    }
}
