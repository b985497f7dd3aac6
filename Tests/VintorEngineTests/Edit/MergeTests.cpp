/*
 * Checks how layers are combined into one raster layer by mergeLayers, mergeDown, flatten and
 * rasterize, and how contentBounds measures what is drawn. The tests look both at the composited
 * pixels and at what the result inherits: id, name, place in the list, blend mode, opacity, mask
 * and effects. mergeLayers and flatten take a fresh id, while mergeDown and rasterize keep the id
 * of a layer they replace. The last tests hold the work to the painted tiles when content or
 * effects reach very far, and check that a picture composited in pieces comes out unchanged.
 */
#include "VintorEngine/Edit/Merge.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Render/Effects.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <gtest/gtest.h>

namespace vintor {
namespace {

// Alpha is the top byte, so both colours are opaque and a read of 0 means a fully transparent
// pixel.
constexpr uint32_t red = 0xFFFF0000u;
constexpr uint32_t blue = 0xFF0000FFu;

class MergeTest : public ::testing::Test {
protected:
    Document doc{64, 64};

    // The pixels are filled before the layer joins the document. The rectangle may reach past the
    // 64 x 64 canvas, and layers added later lie higher in these tests.
    template <class L = RasterLayer>
    std::shared_ptr<L> layer(const std::string& name, const RectI& r, uint32_t colour) {
        auto l = std::make_shared<L>();
        l->name = name;
        l->pixels->fill(r, colour);
        return doc.add(l);
    }
    int64_t indexOf(const LayerPtr& l) { return doc.locate(*l).index; }
};

// Merge a list

TEST_F(MergeTest, MergeLayersTakesTopPlaceAndNewId) {
    auto a = layer("A", {0, 0, 16, 16}, red);
    auto b = layer("B", {40, 40, 8, 8}, blue);
    auto c = layer("C", {8, 8, 16, 16}, blue);
    auto hidden = layer("H", {30, 0, 4, 4}, red);
    hidden->visible = false;
    // The picked list and mask editing are set beforehand so that the checks below can see the
    // merge clear them.
    doc.picked = {a->id};
    doc.editMask = true;
    const int64_t id = doc.nextId;

    // The hidden layer lies under C in the list order given.
    auto m = DocOps::mergeLayers(doc, {a, hidden, c});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->id, id);
    EXPECT_EQ(doc.nextId, id + 1);
    EXPECT_EQ(m->name, "C");
    // The hidden layer is removed with the others although it gives no pixels. B was not in the
    // list and stays, and the result takes C's place above it.
    ASSERT_EQ(doc.layers.size(), 2u);
    EXPECT_EQ(doc.layers[0], b);
    EXPECT_EQ(doc.layers[1], m);
    EXPECT_EQ(doc.active, m);
    EXPECT_TRUE(doc.picked.empty());
    EXPECT_FALSE(doc.editMask);
    EXPECT_EQ(m->pixels->get(2, 2), red);
    EXPECT_EQ(m->pixels->get(10, 10), blue);
    EXPECT_EQ(m->pixels->get(31, 1), 0u); // hidden layers add nothing
    // A ends at 16 and C at 24, so the union is 24 x 24; the hidden square at x = 30 would have
    // widened it.
    EXPECT_EQ(m->pixels->bounds(), RectI(0, 0, 24, 24));
}

TEST_F(MergeTest, MergeLayersEmptyAndAllHidden) {
    auto a = layer("A", {0, 0, 4, 4}, red);
    auto b = layer("B", {0, 0, 4, 4}, red);
    const int64_t id = doc.nextId;
    // An empty list is refused before an id is taken, so nextId must not move.
    EXPECT_EQ(DocOps::mergeLayers(doc, {}), nullptr);
    EXPECT_EQ(doc.nextId, id);
    EXPECT_EQ(doc.layers.size(), 2u);

    // With nothing visible to composite there is still a result: a visible, empty layer with the
    // name of the last one listed.
    a->visible = b->visible = false;
    auto m = DocOps::mergeLayers(doc, {a, b});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name, "B");
    EXPECT_TRUE(m->visible);
    EXPECT_EQ(m->pixels->count(), 0);
    ASSERT_EQ(doc.layers.size(), 1u);
}

TEST_F(MergeTest, MergeLayersUnclipsLowestLayer) {
    layer("Base", {0, 0, 4, 4}, blue);
    auto clipped = layer("Clipped", {0, 0, 32, 32}, red);
    // Base is not part of the merge. If the clip still applied, red would end at Base's 4 x 4
    // square, so red at (20, 20) shows that the lowest merged layer is unclipped.
    clipped->clip = true;
    auto top = layer("Top", {60, 60, 2, 2}, blue);
    auto m = DocOps::mergeLayers(doc, {clipped, top});
    EXPECT_EQ(m->pixels->get(20, 20), red);
    EXPECT_EQ(m->pixels->bounds(), RectI(0, 0, 62, 62));
}

TEST_F(MergeTest, MergeLayersInsideGroup) {
    auto group = doc.add(std::make_shared<GroupLayer>());
    // Built by hand because the fixture's helper would add them to the document itself. The merged
    // layer must end up in the group's list, not at the top level.
    auto a = std::make_shared<RasterLayer>();
    auto b = std::make_shared<RasterLayer>();
    a->pixels->fill({0, 0, 2, 2}, red);
    b->name = "Inner";
    b->pixels->fill({1, 1, 2, 2}, blue);
    doc.setList(group.get(), {a, b});
    auto m = DocOps::mergeLayers(doc, {a, b});
    ASSERT_EQ(group->children.size(), 1u);
    EXPECT_EQ(group->children[0], m);
    EXPECT_EQ(m->pixels->get(0, 0), red);
    EXPECT_EQ(m->pixels->get(2, 2), blue);
}

// Merge down

TEST_F(MergeTest, MergeDownKeepsLowerSettings) {
    auto lower = layer("Lower", {0, 0, 8, 8}, red);
    lower->opacity = 0.5;
    lower->blend = BlendMode::multiply;
    // lockPixels is left unset, so the checks below show that each lock is carried over as it was
    // and not switched on as a whole.
    lower->lockAlpha = lower->lockMove = lower->reference = true;
    lower->effects = std::make_shared<LayerEffects>();
    auto upper = layer("Upper", {4, 4, 8, 8}, blue);
    doc.editMask = true;
    const int64_t lowerId = lower->id, next = doc.nextId;

    auto m = DocOps::mergeDown(doc, upper);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->id, lowerId);
    EXPECT_EQ(doc.nextId, next);
    EXPECT_EQ(m->name, "Lower");
    EXPECT_EQ(m->blend, BlendMode::multiply);
    EXPECT_TRUE(m->lockAlpha && m->lockMove && m->reference);
    EXPECT_FALSE(m->lockPixels);
    // Opacity and effects go into the composite, so the result must start at 1.0 and without
    // effects; otherwise they would apply twice. Half of 255 is 127.5, which gives alpha 128.
    EXPECT_EQ(m->opacity, 1.0);
    EXPECT_EQ(m->effects, nullptr);
    ASSERT_EQ(doc.layers.size(), 1u);
    EXPECT_EQ(doc.layers[0], m);
    EXPECT_EQ(doc.active, m);
    EXPECT_FALSE(doc.editMask);
    // The former opacity lives in the pixels now.
    EXPECT_EQ(Px::a(m->pixels->get(1, 1)), 128);
    EXPECT_EQ(m->pixels->get(10, 10), blue);
}

TEST_F(MergeTest, MergeDownHiddenAndClipped) {
    auto lower = layer("Lower", {0, 0, 8, 8}, red);
    auto upper = layer("Upper", {0, 0, 16, 16}, blue);
    // Both layers are hidden, and merging down must still composite them, unlike mergeLayers,
    // which skips hidden ones. The clip still counts, so blue ends at the lower layer's 8 x 8
    // edge.
    lower->visible = upper->visible = false;
    upper->clip = true;
    auto m = DocOps::mergeDown(doc, upper);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->visible);
    EXPECT_EQ(m->pixels->get(2, 2), blue);
    EXPECT_EQ(m->pixels->get(12, 12), 0u); // clipped to the lower layer
}

TEST_F(MergeTest, MergeDownOntoGroupIsNormal) {
    auto group = doc.add(std::make_shared<GroupLayer>());
    auto child = std::make_shared<RasterLayer>();
    child->pixels->fill({0, 0, 4, 4}, red);
    group->children.push_back(child);
    doc.active = group;
    auto upper = layer("Upper", {2, 2, 4, 4}, blue);
    auto m = DocOps::mergeDown(doc, upper);
    ASSERT_TRUE(m);
    // The group's children are composited into a plain raster layer, which takes normal blending.
    EXPECT_EQ(m->blend, BlendMode::normal);
    EXPECT_EQ(m->pixels->get(0, 0), red);
    EXPECT_EQ(m->pixels->get(3, 3), blue);
}

TEST_F(MergeTest, MergeDownRefusals) {
    auto lowest = layer("Lowest", {0, 0, 4, 4}, red);
    auto adjust = doc.add(std::make_shared<AdjustmentLayer>(std::make_shared<Adjustment>()));
    auto above = layer("Above", {0, 0, 4, 4}, red);
    auto outside = std::make_shared<RasterLayer>();
    // Four reasons to refuse: nothing lies below, the layer below is an adjustment with no pixels
    // of its own, the layer is not in the document, and null. None may change the list.
    for (const auto& l : std::vector<LayerPtr>{lowest, above, outside, nullptr}) {
        EXPECT_EQ(DocOps::mergeDown(doc, l), nullptr);
        EXPECT_EQ(doc.layers.size(), 3u);
    }
    (void)adjust;
}

// Flatten

TEST_F(MergeTest, FlattenKeepsTransparencyAndOffCanvasContent) {
    auto a = layer("A", {-10, -10, 20, 20}, red);
    auto hidden = layer("Hidden", {30, 30, 4, 4}, blue);
    hidden->visible = false;
    const int64_t id = doc.nextId;
    auto f = DocOps::flatten(doc);
    EXPECT_EQ(f->id, id);
    EXPECT_EQ(doc.nextId, id + 1);
    EXPECT_EQ(f->name, "Background");
    ASSERT_EQ(doc.layers.size(), 1u);
    EXPECT_EQ(doc.active, f);
    EXPECT_EQ(f->pixels->get(-10, -10), red);
    // Uncovered canvas stays transparent instead of being filled with a colour. The hidden layer's
    // pixels are lost, as (31, 31) shows, while content off the canvas survives.
    EXPECT_EQ(f->pixels->get(40, 40), 0u);
    EXPECT_EQ(f->pixels->get(31, 31), 0u);
    EXPECT_EQ(f->pixels->bounds(), RectI(-10, -10, 20, 20));
}

// Rasterize

TEST_F(MergeTest, RasterizeTextKeepsStyleMaskAndId) {
    auto text = layer<TextLayer>("Words", {10, 10, 8, 8}, red);
    text->effects = std::make_shared<LayerEffects>();
    text->effects->dropShadow = std::make_shared<ShadowFx>();
    // A shadow 5 pixels away would widen the bounds if it were drawn into the pixels, so the 8 x 8
    // bounds checked below prove that it stays a live effect.
    text->effects->dropShadow->distance = 5;
    text->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    text->mask->fill({10, 10, 2, 2}, 0xFF000000u);
    text->opacity = 0.75;
    text->link = 3;
    // Two kept entries with different fates: the one for effects still fits a raster layer, while
    // the one for text no longer describes anything.
    text->keptIn["effectsExtra"] = JSON();
    text->keptIn["text"] = JSON();
    auto other = layer("Other", {0, 0, 2, 2}, blue);
    const int64_t id = text->id;

    auto r = DocOps::rasterize(doc, text);
    // typeid reads the dynamic type through this reference, so the check demands exactly
    // RasterLayer and a derived class would fail.
    const Layer& made = *r;
    EXPECT_EQ(typeid(made), typeid(RasterLayer));
    EXPECT_EQ(r->id, id);
    EXPECT_EQ(r->name, "Words");
    EXPECT_EQ(r->opacity, 0.75);
    EXPECT_EQ(r->link, 3);
    ASSERT_TRUE(r->effects && r->effects->dropShadow);
    // The effects must be a copy with equal values. A shared object would let an edit of one layer
    // change the other.
    EXPECT_NE(r->effects, text->effects);
    EXPECT_EQ(*r->effects->dropShadow, *text->effects->dropShadow);
    ASSERT_TRUE(r->mask);
    EXPECT_TRUE(r->mask->sameAs(*text->mask));
    EXPECT_EQ(r->keptIn.count("effectsExtra"), 1u);
    EXPECT_EQ(r->keptIn.count("text"), 0u);
    // The text alone: no shadow, mask not applied.
    EXPECT_EQ(r->pixels->bounds(), RectI(10, 10, 8, 8));
    EXPECT_EQ(r->pixels->get(10, 10), red);
    EXPECT_EQ(doc.layers[0], r);
    EXPECT_EQ(doc.active, other); // another layer stays active
}

TEST_F(MergeTest, RasterizeGroupCompositesItsMask) {
    auto group = doc.add(std::make_shared<GroupLayer>());
    auto child = std::make_shared<RasterLayer>();
    child->pixels->fill({20, 20, 8, 8}, red);
    group->children.push_back(child);
    group->opacity = 0.5;
    group->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    // Black hides the left half of the child, columns 20 to 23, so what remains starts at x = 24
    // and is 4 wide.
    group->mask->fill({20, 20, 4, 8}, 0xFF000000u);
    group->effects = std::make_shared<LayerEffects>();
    group->effects->dropShadow = std::make_shared<ShadowFx>();
    doc.active = group;

    auto r = DocOps::rasterize(doc, group);
    EXPECT_EQ(r->id, group->id);
    EXPECT_EQ(r->blend, BlendMode::normal);
    EXPECT_EQ(r->opacity, 0.5); // kept live, not composited
    // The group's shadow is neither kept nor drawn: the bounds below hold just the visible half of
    // the child.
    EXPECT_EQ(r->effects, nullptr);
    EXPECT_EQ(r->mask, nullptr);
    EXPECT_EQ(doc.active, r);
    EXPECT_EQ(r->pixels->get(22, 22), 0u); // hidden by the group's mask
    EXPECT_EQ(r->pixels->get(25, 22), red);
    EXPECT_EQ(r->pixels->bounds(), RectI(24, 20, 4, 8));
}

// Content bounds

TEST_F(MergeTest, ContentBounds) {
    EXPECT_EQ(DocOps::contentBounds(doc), RectI());
    auto a = layer("A", {10, 20, 1, 1}, red);
    a->pixels->set(-5, -5, red); // outside the canvas: not counted
    EXPECT_EQ(DocOps::contentBounds(doc), RectI(10, 20, 1, 1));
}

// Bounded work

// A stray pixel far from the canvas spans a working rectangle of about 10^18
// pixels; merging must keep it without a bitmap of that span.
TEST_F(MergeTest, StrayPixelKeptWithBoundedWork) {
    // The content runs from -far to far, about 4e9 columns, which no longer fits in 32 bits.
    constexpr int64_t far = 2'000'000'000;
    struct Case {
        const char* name;
        std::function<std::shared_ptr<RasterLayer>(Document&, const LayerPtr&, const LayerPtr&)> run;
    };
    const Case cases[] = {
        {"flatten", [](Document& d, const LayerPtr&, const LayerPtr&) { return DocOps::flatten(d); }},
        {"merge", [](Document& d, const LayerPtr& a, const LayerPtr& b) { return DocOps::mergeLayers(d, {a, b}); }},
        {"mergeDown", [](Document& d, const LayerPtr&, const LayerPtr& b) { return DocOps::mergeDown(d, b); }},
        {"rasterize", [](Document& d, const LayerPtr& a, const LayerPtr&) { return DocOps::rasterize(d, a); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document d(64, 64);
        // A text layer at the bottom gives rasterize something to convert, and the other three
        // operations composite the same content.
        auto a = std::make_shared<TextLayer>();
        a->pixels->fill({0, 0, 4, 4}, red);
        a->pixels->set(far, far, blue);
        a->pixels->set(-far, 3, blue);
        d.add(a);
        auto b = std::make_shared<RasterLayer>();
        b->pixels->fill({8, 8, 4, 4}, red);
        d.add(b);
        auto out = c.run(d, a, b);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->pixels->get(far, far), blue);
        EXPECT_EQ(out->pixels->get(-far, 3), blue);
        EXPECT_EQ(out->pixels->get(1, 1), red);
        // The content forms three islands: one around the origin, which also holds b's square, and
        // two far pixels. That needs three tiles, so the limit leaves one to spare.
        EXPECT_LE(out->pixels->count(), 4);
    }
}

// An area larger than one composite piece comes out whole and unchanged.
TEST(MergeBands, FlattenAcrossPieces) {
    // A small band, so a small picture is cut into pieces both ways.
    struct SmallBand {
        SmallBand() { DocOps::setMergeBandPixelsForTesting(int64_t(1) << 18); }
        // Runs on each way out, also when the ASSERT below returns early, so the small band does
        // not leak into later tests.
        ~SmallBand() { DocOps::setMergeBandPixelsForTesting(0); }
    } band;
    Document d(1500, 1100);
    // 1500 x 1100 is 1,650,000 pixels against 4 * 262,144 = 1,048,576, so the picture surely spans
    // more than four bands.
    ASSERT_GT(d.width() * d.height(), 4 * DocOps::mergeBandPixels());
    Bitmap32 picture(d.width(), d.height());
    // Neighbours differ by 7 across and 13 down, so a piece placed one pixel off would break the
    // comparison.
    for (int64_t y = 0; y < picture.h; ++y)
        for (int64_t x = 0; x < picture.w; ++x) picture(x, y) = 0xFF000000u | (uint32_t(x * 7 + y * 13) & 0xFFFFFFu);
    auto a = std::make_shared<RasterLayer>();
    a->pixels->writeRect(0, 0, picture);
    d.add(a);
    auto f = DocOps::flatten(d);
    EXPECT_EQ(f->pixels->bounds(), d.canvas());
    auto out = f->pixels->readRect(d.canvas());
    EXPECT_EQ(std::memcmp(out->px, picture.px, size_t(picture.count()) * 4), 0);
}

// A style whose file gives a reach of tens of thousands of pixels costs the tiles
// its passes paint, not the square of that reach.
TEST_F(MergeTest, WideEffectReachCompositesWherePassesPaint) {
    struct Case {
        double distance, size;
    };
    for (const Case c : {Case{1e9, 1e9}, Case{20'000, 0}, Case{3, 0}}) {
        Document d(64, 64);
        auto a = std::make_shared<RasterLayer>();
        a->pixels->fill({0, 0, 4, 4}, red);
        a->effects = std::make_shared<LayerEffects>();
        a->effects->dropShadow = std::make_shared<ShadowFx>();
        a->effects->dropShadow->distance = c.distance;
        a->effects->dropShadow->size = c.size;
        a->effects->dropShadow->angle = 180; // the light from the left: the shadow falls right
        a->effects->dropShadow->opacity = 1;
        a->effects->dropShadow->blend = BlendMode::normal;
        d.add(a);
        // The reach is the full distance for the two smaller cases, while for 1e9 at least 30,000
        // is asked, as the extent need not follow such a value all the way.
        ASSERT_GE(d.extentOf(*a).w, int64_t(c.distance < 1e6 ? c.distance : 30'000));
        auto m = DocOps::mergeLayers(d, {a});
        EXPECT_EQ(m->pixels->get(1, 1), red);
        // Exactly what one composite of the painted area gives.
        auto fx = Fx::of(*a);
        ASSERT_TRUE(fx);
        // The passes under the layer give the shadow's real tiles. Their union with the layer's
        // own bounds is what the merge must cover, no more and no less.
        RectI painted = a->pixels->bounds();
        for (const auto& p : fx->under) painted = painted.unionWith(p->tiles->bounds());
        EXPECT_EQ(m->pixels->bounds(), painted);
        if (c.distance == 3) {
            // The shadow of columns 0 to 3 falls on columns 3 to 6, so (5, 1) lies outside the
            // layer and is opaque through the shadow alone.
            EXPECT_EQ(Px::a(m->pixels->get(5, 1)), 255);
        }
    }
}

} // namespace
} // namespace vintor
