/*
 * Pins the layer tree: what a new layer of each class holds, how kind(), as and visit identify it,
 * what a clone shares with its source, and how bounds, frame masks, blend ranges, text and shape
 * geometry, moves and tree walks come out. The table in allKinds() drives the tests that must hold
 * for all the layer classes. decorate() and laden() fill a layer, then expectSameSettings() and
 * whereabouts() read it back after a clone or a move. Clones have to own their records, while
 * pixel planes may share tile buffers until one side writes.
 */
#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Raster.hpp"
#include "VintorEngine/Model/Vector.hpp"
#include "VintorEngine/Core/Numbers.hpp"

#include "Numbers.hpp"
#include "TestLayers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <set>
#include <typeinfo>
#include <utility>
#include <vector>

using namespace vintor;
using testpictures::inf_;
using testpictures::nan_;

namespace {

// The extremes of the id type. They are used for ids and links, and again as inputs far outside
// the byte range of BlendRanges::set.
constexpr int64_t maxId = std::numeric_limits<int64_t>::max();
constexpr int64_t minId = std::numeric_limits<int64_t>::min();

// One maker per concrete layer class, with the kind it answers.
struct Kind {
    const char* label;
    // Makes a new layer on each call, so tests that loop over the table cannot affect one another.
    std::function<LayerPtr()> make;
    LayerKind kind;
};

const std::vector<Kind>& allKinds() {
    // A new layer class has to be entered here: the tests for defaults, kinds, clones and moves
    // reach the classes through this table.
    static const std::vector<Kind> kinds = {
        {"raster", [] { return std::make_shared<RasterLayer>(); }, LayerKind::raster},
        {"text", [] { return std::make_shared<TextLayer>(); }, LayerKind::text},
        {"shape", [] { return std::make_shared<ShapeLayer>(); }, LayerKind::shape},
        {"smart", [] { return std::make_shared<SmartObjectLayer>(); }, LayerKind::smartObject},
        {"adjust", [] { return std::make_shared<AdjustmentLayer>(); }, LayerKind::adjustment},
        {"kept", [] { return std::make_shared<KeptLayer>(); }, LayerKind::kept},
        {"group", [] { return std::make_shared<GroupLayer>(); }, LayerKind::group},
    };
    return kinds;
}

// Every base setting away from its default.
void decorate(Layer& l) {
    l.id = 42;
    l.name = "Decorated";
    l.visible = false;
    l.opacity = 0.25;
    l.blend = BlendMode::screen;
    l.clip = true;
    l.lockAlpha = true;
    l.lockPixels = true;
    l.lockMove = true;
    l.reference = true;
    // A white mask with one grey pixel, so that comparing the contents checks both the background
    // and the stored pixels.
    l.mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    l.mask->set(3, 4, 0xFF808080u);
    l.maskEnabled = false;
    l.effects = std::make_shared<LayerEffects>();
    l.effects->dropShadow = std::make_shared<ShadowFx>();
    // Gives the style a version other than 0, which makes a lost version visible in the copy.
    l.effects->touch();
    l.fill = 0.75;
    l.blendIf = std::make_shared<BlendRanges>();
    // The four values already rise, so they are stored as given and the ranges are no longer the
    // open default.
    l.blendIf->set(2, true, 10, 20, 30, 40);
    l.link = 7;
    l.frame = std::make_shared<FrameSpec>();
    l.frame->x = 5;
    l.frame->artboard = true;
    l.frame->back = 0xFF112233u;
    // Unlike the records above, these JSON values are held directly, so they are compared by value
    // later and not by address.
    l.kept = JSON::object({{"custom", JSON::integer(9)}});
    l.keptIn["text"] = JSON::object({{"extra", JSON::string("kept")}});
}

void expectSameSettings(const Layer& a, const Layer& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.visible, b.visible);
    EXPECT_EQ(a.opacity, b.opacity);
    EXPECT_EQ(a.blend, b.blend);
    EXPECT_EQ(a.clip, b.clip);
    EXPECT_EQ(a.lockAlpha, b.lockAlpha);
    EXPECT_EQ(a.lockPixels, b.lockPixels);
    EXPECT_EQ(a.lockMove, b.lockMove);
    EXPECT_EQ(a.reference, b.reference);
    // Both sides must agree on whether there is a mask before either is dereferenced. A fatal
    // failure leaves only this helper; the calling test goes on.
    ASSERT_EQ(a.mask == nullptr, b.mask == nullptr);
    if (a.mask) {
        // The addresses must differ while the contents match, which together mean a copy. The
        // effects, blend ranges and frame below get the same pair of checks.
        EXPECT_NE(a.mask, b.mask);
        EXPECT_TRUE(a.mask->sameAs(*b.mask));
    }
    EXPECT_EQ(a.maskEnabled, b.maskEnabled);
    ASSERT_EQ(a.effects == nullptr, b.effects == nullptr);
    if (a.effects) {
        EXPECT_NE(a.effects, b.effects);
        // The version is carried over, not renewed, in line with what LayerEffects::clone() does.
        EXPECT_EQ(a.effects->version, b.effects->version);
        // Expects a drop shadow whenever there are effects, which holds for layers that went
        // through decorate().
        ASSERT_TRUE(b.effects->dropShadow);
        EXPECT_NE(a.effects->dropShadow, b.effects->dropShadow);
    }
    EXPECT_EQ(a.fill, b.fill);
    ASSERT_EQ(a.blendIf == nullptr, b.blendIf == nullptr);
    if (a.blendIf) {
        EXPECT_NE(a.blendIf, b.blendIf);
        EXPECT_EQ(a.blendIf->v, b.blendIf->v);
    }
    EXPECT_EQ(a.link, b.link);
    ASSERT_EQ(a.frame == nullptr, b.frame == nullptr);
    if (a.frame) {
        EXPECT_NE(a.frame, b.frame);
        EXPECT_EQ(a.frame->x, b.frame->x);
        EXPECT_EQ(a.frame->artboard, b.frame->artboard);
        EXPECT_EQ(a.frame->back, b.frame->back);
    }
    EXPECT_EQ(a.kept, b.kept);
    EXPECT_EQ(a.keptIn, b.keptIn);
}

// Every layer object of a subtree, the root included.
void collect(const LayerPtr& l, std::vector<const Layer*>& out) {
    // Parents come before their children and siblings stay in order, so the lists of a tree and of
    // its clone can be compared index by index. The pointers do not own anything: the caller has
    // to keep the root alive.
    out.push_back(l.get());
    if (auto g = std::dynamic_pointer_cast<GroupLayer>(l))
        for (const auto& c : g->children) collect(c, out);
}

uint32_t grey(int v) { return Px::gray(v); }

} // namespace

// Defaults and kind names

TEST(LayersDefaults, NewRasterLayer) {
    RasterLayer l;
    EXPECT_EQ(l.id, 0);
    EXPECT_EQ(l.name, "");
    EXPECT_TRUE(l.visible);
    EXPECT_EQ(l.opacity, 1.0);
    EXPECT_EQ(l.blend, BlendMode::normal);
    EXPECT_FALSE(l.clip);
    EXPECT_FALSE(l.lockAlpha);
    EXPECT_FALSE(l.lockPixels);
    EXPECT_FALSE(l.lockMove);
    EXPECT_FALSE(l.reference);
    EXPECT_EQ(l.mask, nullptr);
    EXPECT_TRUE(l.maskEnabled);
    EXPECT_EQ(l.effects, nullptr);
    EXPECT_EQ(l.fill, 1.0);
    EXPECT_EQ(l.blendIf, nullptr);
    EXPECT_EQ(l.link, 0);
    EXPECT_EQ(l.frame, nullptr);
    EXPECT_TRUE(l.kept.pairs().empty());
    EXPECT_TRUE(l.keptIn.empty());
    // A new raster layer already has a plane, empty and transparent, so its pixels can be used
    // without a null check. Depth, by contrast, stays null until it is given.
    ASSERT_NE(l.pixels, nullptr);
    EXPECT_EQ(l.pixels->background(), 0u);
    EXPECT_EQ(l.pixels->count(), 0);
    EXPECT_EQ(l.depth, nullptr);
    EXPECT_EQ(l.fxCache, nullptr);
    EXPECT_EQ(l.bounds(), RectI(0, 0, 0, 0));
    EXPECT_EQ(l.typeName(), "raster");
}

TEST(LayersDefaults, EveryKindStartsWithTheBaseDefaultsAndItsOwn) {
    GroupLayer g;
    // Groups are the exception among the layer classes tested here: they start with passThrough,
    // which is why the loop further down leaves the blend mode out.
    EXPECT_EQ(g.blend, BlendMode::passThrough);
    EXPECT_TRUE(g.expanded);
    EXPECT_TRUE(g.children.empty());

    AdjustmentLayer a;
    // Fatal, because the next line reads the kind through this pointer.
    ASSERT_NE(a.adjust, nullptr);
    EXPECT_EQ(a.adjust->kind, "brightness");
    EXPECT_EQ(a.blend, BlendMode::normal);

    auto given = std::make_shared<Adjustment>("levels");
    AdjustmentLayer holding(given);
    EXPECT_EQ(holding.adjust, given); // held, not copied

    KeptLayer k;
    EXPECT_EQ(k.type, "unknown");

    // Every subclass also carries the base defaults.
    for (const Kind& kind : allKinds()) {
        // Adds the label to any failure inside the loop, as the checks themselves do not say which
        // class they ran on.
        SCOPED_TRACE(kind.label);
        LayerPtr l = kind.make();
        EXPECT_EQ(l->id, 0);
        EXPECT_EQ(l->opacity, 1.0);
        EXPECT_EQ(l->fill, 1.0);
        EXPECT_TRUE(l->visible);
        EXPECT_TRUE(l->maskEnabled);
        EXPECT_EQ(l->link, 0);
        EXPECT_EQ(l->mask, nullptr);
        EXPECT_EQ(l->effects, nullptr);
        EXPECT_EQ(l->bounds(), RectI());
        // Also matches classes derived from RasterLayer, so the empty plane and the missing depth
        // are checked for those as well.
        if (auto r = std::dynamic_pointer_cast<RasterLayer>(l)) {
            EXPECT_EQ(r->pixels->count(), 0);
            EXPECT_EQ(r->depth, nullptr);
        }
    }
}

TEST(LayersDefaults, TypeNames) {
    auto kept = std::make_shared<KeptLayer>();
    // The type of a KeptLayer is free text and typeName() repeats it, so such a layer can answer
    // "adjust" without being an AdjustmentLayer. Together with the smart object, which answers
    // "raster", this shows that typeName() does not identify a class; kind() does.
    kept->type = "adjust";
    struct Case {
        LayerPtr layer;
        const char* want;
    };
    const Case cases[] = {
        {std::make_shared<RasterLayer>(), "raster"},
        {std::make_shared<SmartObjectLayer>(), "raster"},
        {std::make_shared<TextLayer>(), "text"},
        {std::make_shared<ShapeLayer>(), "shape"},
        {std::make_shared<AdjustmentLayer>(), "adjust"},
        {std::make_shared<GroupLayer>(), "group"},
        {std::make_shared<KeptLayer>(), "unknown"},
        {kept, "adjust"},
    };
    for (const Case& c : cases) {
        // typeid on a reference to a polymorphic object gives the class of the object itself, so a
        // failure names the real layer class.
        const Layer& l = *c.layer;
        EXPECT_EQ(l.typeName(), c.want) << typeid(l).name();
    }
}

TEST(LayersDefaults, Opacity255AndFill255RoundHalfToEven) {
    struct Case {
        double value;
        int want;
    };
    // 0.5 * 255 = 127.5 goes to the even 128, 0.002 * 255 = 0.51 to 1, and 0.001 * 255 = 0.255 to
    // 0. Values outside 0 to 1 stop at the ends. Infinity is treated as very large and gives 255,
    // unlike in LayerEffects::sane(), while NaN gives 0.
    const Case cases[] = {
        {0.5, 128}, {0.502, 128}, {0.002, 1}, {0.001, 0}, {1.7, 255}, {-0.3, 0},
        {nan_, 0},  {inf_, 255},  {-inf_, 0}, {1, 255},   {0, 0},
    };
    for (const Case& c : cases) {
        RasterLayer l;
        l.opacity = c.value;
        l.fill = c.value;
        EXPECT_EQ(l.opacity255(), c.want) << c.value;
        EXPECT_EQ(l.fill255(), c.want) << c.value;
    }
}

// Asking a layer's kind

TEST(LayerKinds, EachClassAnswersItsOwnKindAndItsClonesKeepIt) {
    std::set<LayerKind> seen;
    for (const Kind& kind : allKinds()) {
        SCOPED_TRACE(kind.label);
        LayerPtr l = kind.make();
        EXPECT_EQ(l->kind(), kind.kind);
        EXPECT_EQ(l->clone()->kind(), kind.kind);
        seen.insert(l->kind());
    }
    // The set drops repeats, so equal sizes mean that no two classes answer the same kind.
    EXPECT_EQ(seen.size(), allKinds().size());
}

namespace {

// as<T> in all its forms must give exactly what the class tree gives, which
// dynamic_cast reads independently of the kinds.
template <class T>
void expectAsFollowsTheClassTree(const LayerPtr& layer) {
    SCOPED_TRACE(typeid(T).name());
    Layer& l = *layer;
    // Null when the layer is not a T, and then all the forms below must give null as well.
    T* want = dynamic_cast<T*>(&l);
    EXPECT_EQ(l.as<T>(), want);
    // std::as_const selects the const form, which must find the same object as the other one.
    EXPECT_EQ(std::as_const(l).as<T>(), want);
    EXPECT_EQ(as<T>(&l), want);
    EXPECT_EQ(as<T>(static_cast<const Layer*>(&l)), want);
    const std::shared_ptr<T> shared = as<T>(layer);
    EXPECT_EQ(shared.get(), want);
    // Shares ownership with the layer rather than holding a copy or nothing.
    if (shared) {
        // owner_before being false in both directions means that the two pointers share one
        // control block. Equal addresses alone would not show that, since a pointer without
        // ownership could hold the same address and dangle later.
        EXPECT_FALSE(shared.owner_before(layer) || layer.owner_before(shared));
    }
    EXPECT_EQ(as<T>(std::shared_ptr<const Layer>(layer)).get(), want);
}

} // namespace

TEST(LayerKinds, AsAnswersForEveryKindAndTargetAsTheClassTreeDoes) {
    for (const Kind& kind : allKinds()) {
        SCOPED_TRACE(kind.label);
        const LayerPtr l = kind.make();
        expectAsFollowsTheClassTree<Layer>(l);
        expectAsFollowsTheClassTree<RasterLayer>(l);
        expectAsFollowsTheClassTree<GroupLayer>(l);
        expectAsFollowsTheClassTree<AdjustmentLayer>(l);
        expectAsFollowsTheClassTree<KeptLayer>(l);
        expectAsFollowsTheClassTree<TextLayer>(l);
        expectAsFollowsTheClassTree<ShapeLayer>(l);
        expectAsFollowsTheClassTree<SmartObjectLayer>(l);
    }
    // A null layer, whether shared or raw, gives null instead of being asked for its kind.
    EXPECT_EQ(as<RasterLayer>(LayerPtr()), nullptr);
    EXPECT_EQ(as<GroupLayer>(static_cast<Layer*>(nullptr)), nullptr);
}

TEST(LayerKinds, VisitCallsTheOverloadOfTheLayersOwnClass) {
    for (const Kind& kind : allKinds()) {
        SCOPED_TRACE(kind.label);
        const LayerPtr layer = kind.make();
        Layer& l = *layer;
        // Set by whichever overload runs, so the check below shows that it received this very
        // layer and not a copy.
        const Layer* given = nullptr;
        // One overload for each class. They must agree on a return type, as visit hands back a
        // single value whatever class the layer has.
        const LayerKind exact = visit(
            l,
            [&](RasterLayer& r) { given = &r; return LayerKind::raster; },
            [&](GroupLayer& g) { given = &g; return LayerKind::group; },
            [&](AdjustmentLayer& a) { given = &a; return LayerKind::adjustment; },
            [&](KeptLayer& k) { given = &k; return LayerKind::kept; },
            [&](TextLayer& t) { given = &t; return LayerKind::text; },
            [&](ShapeLayer& s) { given = &s; return LayerKind::shape; },
            [&](SmartObjectLayer& s) { given = &s; return LayerKind::smartObject; });
        EXPECT_EQ(exact, kind.kind);
        EXPECT_EQ(given, &l);

        // A base's overload serves the kinds no closer one takes.
        const char* served = visit(
            std::as_const(l), [](const RasterLayer&) { return "raster"; }, [](const Layer&) { return "rest"; });
        // dynamic_cast supplies the expected answer: a layer derived from RasterLayer goes to that
        // overload, and the others fall through to the one for Layer.
        EXPECT_STREQ(served, dynamic_cast<const RasterLayer*>(&l) ? "raster" : "rest");
    }
}

// Clones

TEST(LayersClone, EveryKindKeepsItsClassAndCopiesEveryBaseSetting) {
    for (const Kind& kind : allKinds()) {
        SCOPED_TRACE(kind.label);
        LayerPtr source = kind.make();
        decorate(*source);
        LayerPtr copy = source->clone();
        // Fatal, since everything below reads through the copy.
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, source);
        const Layer& a = *source;
        const Layer& b = *copy;
        // Compares the classes of the objects, not the LayerPtr type, so a clone cut down to a
        // base class would fail here.
        EXPECT_EQ(typeid(b), typeid(a));
        EXPECT_EQ(copy->typeName(), source->typeName());
        expectSameSettings(*source, *copy);
    }
}

TEST(LayersClone, CopySettingsReturnsTheLayerItWasGiven) {
    RasterLayer source;
    decorate(source);
    auto target = std::make_shared<GroupLayer>();
    // The result keeps the static type of the argument, a GroupLayer here, so a caller can go on
    // using its own fields without a cast.
    std::shared_ptr<GroupLayer> back = source.copySettings(target);
    EXPECT_EQ(back, target);
    expectSameSettings(source, *target);
    // Settings only: the group keeps its own fields.
    EXPECT_TRUE(back->expanded);
}

// Ids and links are copied as they are, whatever their value: nothing in the tree counts with them.
TEST(LayersClone, IdsAndLinksAtTheLimitsSurviveCopies) {
    // Id and link get opposite extremes, so swapping the two fields would be noticed. The negative
    // pair makes sure that -1 is not taken for a missing value.
    const std::pair<int64_t, int64_t> cases[] = {{maxId, minId}, {minId, maxId}, {-1, -1}};
    for (auto [id, link] : cases) {
        auto child = std::make_shared<RasterLayer>();
        child->id = id;
        child->link = link;
        auto group = std::make_shared<GroupLayer>();
        group->id = link;
        group->link = id;
        group->children = {child};

        auto groupCopy = cloned(*group);
        EXPECT_EQ(groupCopy->id, link);
        EXPECT_EQ(groupCopy->link, id);
        EXPECT_EQ(groupCopy->children[0]->id, id);
        EXPECT_EQ(groupCopy->children[0]->link, link);

        // A change of class also keeps both numbers, even with no source content and with corners
        // that are all zero.
        auto smart = child->toSmartObject(nullptr, Corners{});
        EXPECT_EQ(smart->id, id);
        EXPECT_EQ(smart->link, link);
    }
}

class RasterClone : public testing::Test {
protected:
    void SetUp() override {
        // Fills all the parts a raster layer can carry, so that each test below finds something in
        // the copy that sharing could spoil.
        source->id = 17;
        source->pixels->fill({0, 0, 300, 300}, 0xFF0000FFu);
        source->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
        source->mask->set(1, 1, 0xFF000000u);
        source->depth = std::make_shared<Tiles>(0u);
        source->depth->set(2, 2, 0x80000000u);
        source->effects = std::make_shared<LayerEffects>();
        source->effects->colorOverlay = std::make_shared<OverlayFx>();
        source->blendIf = std::make_shared<BlendRanges>();
        source->frame = std::make_shared<FrameSpec>();
        source->frame->w = 50;
        // The effects renderer owns FxResult; an owning handle without an object stands in for a cache.
        source->fxCache = std::shared_ptr<FxResult>(nullptr, [](FxResult*) {});
        // Has to come last: whatever was set on the source after this line would be missing from
        // the copy.
        copy = cloned(*source);
    }

    std::shared_ptr<RasterLayer> source = std::make_shared<RasterLayer>();
    std::shared_ptr<RasterLayer> copy;
};

TEST_F(RasterClone, SharesTilesUntilOneSideWrites) {
    EXPECT_EQ(copy->id, 17);
    EXPECT_NE(copy->pixels, source->pixels);
    EXPECT_TRUE(copy->pixels->sameAs(*source->pixels));
    // Shared tile buffers, not copies: clone costs nothing in proportion to the pixels.
    EXPECT_EQ(copy->pixels->stored(0, 0), source->pixels->stored(0, 0));
    ASSERT_NE(copy->depth, nullptr);
    // The depth plane is a separate object as well, with the same content.
    EXPECT_NE(copy->depth, source->depth);
    EXPECT_EQ(copy->depth->get(2, 2), 0x80000000u);
    EXPECT_EQ(copy->fxCache.use_count(), 0);
    EXPECT_EQ(source->fxCache.use_count(), 1);
}

TEST_F(RasterClone, WritesIntoTheClonesPlanesLeaveTheSourceAlone) {
    // The first write into a plane that shares its buffers. It has to separate the tile before
    // changing it, or the source would turn green at the same spot.
    copy->pixels->set(5, 5, 0xFF00FF00u);
    copy->mask->set(1, 1, 0xFFFFFFFFu);
    copy->depth->set(2, 2, 0u);
    EXPECT_EQ(source->pixels->get(5, 5), 0xFF0000FFu);
    EXPECT_EQ(source->mask->get(1, 1), 0xFF000000u);
    EXPECT_EQ(source->depth->get(2, 2), 0x80000000u);
    EXPECT_EQ(copy->pixels->get(5, 5), 0xFF00FF00u);

    // And the other way round.
    source->pixels->set(6, 6, 0u);
    EXPECT_EQ(copy->pixels->get(6, 6), 0xFF0000FFu);
}

TEST_F(RasterClone, RecordsAreNotShared) {
    copy->effects->colorOverlay->color = 0xFF123456u;
    copy->effects->enabled = false;
    copy->blendIf->set(0, false, 10, 20, 30, 40);
    copy->frame->w = 99;
    EXPECT_NE(source->effects->colorOverlay->color, 0xFF123456u);
    EXPECT_TRUE(source->effects->enabled);
    // Still open, because the change above went into the clone's own ranges.
    EXPECT_TRUE(source->blendIf->isOpen());
    EXPECT_EQ(source->frame->w, 50);
}

TEST(LayersClone, GroupOfGroupsCopiesTheWholeSubtree) {
    auto leaf = [](int64_t id) {
        auto l = std::make_shared<RasterLayer>();
        l->id = id;
        // Each leaf gets a pixel at its own position, so no two leaves have the same picture.
        l->pixels->set(id, id, 0xFFFFFFFFu);
        return l;
    };
    auto inner = std::make_shared<GroupLayer>();
    inner->id = 2;
    inner->expanded = false;
    inner->children = {leaf(3), leaf(4)};
    auto deeper = std::make_shared<GroupLayer>();
    deeper->id = 5;
    deeper->children = {leaf(6)};
    inner->children.push_back(deeper);
    auto top = std::make_shared<GroupLayer>();
    top->id = 1;
    // The tree is 1 { 2 { 3, 4, 5 { 6 } }, 7, adjustment }: eight layers in three levels of
    // groups, with the adjustment keeping id 0.
    top->children = {inner, leaf(7), std::make_shared<AdjustmentLayer>()};

    LayerPtr copy = top->clone();
    std::vector<const Layer*> before, after;
    collect(top, before);
    collect(copy, after);
    // Fatal, as the loop indexes both lists with the same counter.
    ASSERT_EQ(before.size(), after.size());
    std::set<const Layer*> originals(before.begin(), before.end());
    for (size_t i = 0; i < after.size(); ++i) {
        // Looks the copy up among all the originals, not just the one at the same index, so a
        // layer shared from anywhere in the source tree is caught.
        EXPECT_EQ(originals.count(after[i]), 0u) << "shared layer at " << i;
        EXPECT_EQ(after[i]->id, before[i]->id);
        const Layer& a = *before[i];
        const Layer& b = *after[i];
        EXPECT_EQ(typeid(b), typeid(a));
    }
    // The casts are unchecked, which is fine only because the loop above has already compared the
    // classes position by position.
    auto copiedInner = std::static_pointer_cast<GroupLayer>(std::static_pointer_cast<GroupLayer>(copy)->children[0]);
    EXPECT_FALSE(copiedInner->expanded);
    // The adjustment is cloned too, not shared.
    auto a0 = std::static_pointer_cast<AdjustmentLayer>(top->children[2]);
    auto a1 = std::static_pointer_cast<AdjustmentLayer>(std::static_pointer_cast<GroupLayer>(copy)->children[2]);
    EXPECT_NE(a0->adjust, a1->adjust);
    EXPECT_EQ(a1->adjust->kind, a0->adjust->kind);
}

TEST(LayersClone, AdjustmentCloneHasItsOwnValues) {
    AdjustmentLayer a(std::make_shared<Adjustment>("curves"));
    a.adjust->v = {1, 2, 3};
    auto copy = cloned(a);
    ASSERT_NE(copy->adjust, a.adjust);
    EXPECT_EQ(copy->adjust->kind, "curves");
    EXPECT_EQ(copy->adjust->v, a.adjust->v);
    // Writes into the copy's array. The source keeps its 1 only if the values were copied and not
    // just the pointer to them.
    copy->adjust->v[0] = 100;
    EXPECT_EQ(a.adjust->v[0], 1);
}

TEST(LayersClone, KeptLayerKeepsItsKind) {
    KeptLayer k;
    k.type = "video";
    EXPECT_EQ(cloned(k)->type, "video");
    EXPECT_EQ(cloned(k)->typeName(), "video");
}

// Bounds

TEST(LayersBounds, GroupIsTheUnionOfItsChildren) {
    auto empty = std::make_shared<RasterLayer>();
    auto square = std::make_shared<RasterLayer>();
    square->pixels->fill({10, 10, 5, 5}, 0xFF000000u);
    GroupLayer g;
    // The empty layer must be skipped. Counted as a rectangle at the origin, it would stretch the
    // union to 15 x 15 from (0, 0).
    g.children = {empty, square};
    EXPECT_EQ(g.bounds(), RectI(10, 10, 5, 5));

    EXPECT_EQ(GroupLayer().bounds(), RectI(0, 0, 0, 0));

    auto far = std::make_shared<RasterLayer>();
    // An alpha of 1 is the weakest there is, and it still counts as content.
    far->pixels->set(-3, 40, 0x01000000u);
    auto nested = std::make_shared<GroupLayer>();
    nested->children = {far};
    g.children.push_back(nested);
    // From x = -3 to 15 and from y = 10 to 41, hence 18 wide and 31 high. The single far pixel
    // reaches the union through a nested group.
    EXPECT_EQ(g.bounds(), RectI(-3, 10, 18, 31));
}

TEST(LayersBounds, GroupsOwnMaskFrameAndStyleDoNotEnter) {
    auto square = std::make_shared<RasterLayer>();
    square->pixels->fill({10, 10, 5, 5}, 0xFF000000u);
    GroupLayer g;
    g.children = {square};
    // The mask has a pixel at (500, 500) and the frame is 1000 wide, so either of them entering
    // the union would be plain to see.
    g.mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    g.mask->set(500, 500, 0xFF000000u);
    g.frame = std::make_shared<FrameSpec>();
    g.frame->w = g.frame->h = 1000;
    EXPECT_EQ(g.bounds(), RectI(10, 10, 5, 5));
}

TEST(LayersBounds, AdjustmentAndKeptLayersCoverNothing) {
    AdjustmentLayer a;
    a.frame = std::make_shared<FrameSpec>();
    a.frame->w = a.frame->h = 10;
    KeptLayer k;
    EXPECT_EQ(a.bounds(), RectI());
    EXPECT_EQ(k.bounds(), RectI());
}

TEST(LayersBounds, RasterBoundsAreThePixelsContent) {
    TextLayer t;
    // A text layer answers with the pixels it holds and not with its text settings, which are
    // still empty here.
    t.pixels->fill({3, 4, 10, 2}, 0x80FFFFFFu);
    EXPECT_EQ(t.bounds(), RectI(3, 4, 10, 2));
}

// FrameSpec

TEST(FrameSpec, BoxRoundsOutward) {
    struct Case {
        double x, y, w, h;
        RectI want;
    };
    // The left and top edges are floored and the right and bottom ones raised, and the size is
    // their difference. For x = 10.5 and w = 99.9 the right edge is 110.4, raised to 111, so the
    // width is 111 - 10 = 101. Rounding the width by itself would give 100 and cut off the last
    // column. An empty frame stays empty.
    const Case cases[] = {
        {10.5, 20.25, 99.9, 50, {10, 20, 101, 51}},
        {0.2, 0.2, 10, 10, {0, 0, 11, 11}},
        {-0.5, -1.5, 1, 1, {-1, -2, 2, 2}},
        {3, 4, 0, 0, {3, 4, 0, 0}},
    };
    for (const Case& c : cases) {
        FrameSpec f{.x = c.x, .y = c.y, .w = c.w, .h = c.h};
        EXPECT_EQ(f.box(), c.want) << c.x << ", " << c.y << ", " << c.w << ", " << c.h;
    }
}

// Numbers read from files may be anything: the box saturates instead of overflowing.
TEST(FrameSpec, NonFiniteAndHugeFramesStayInRange) {
    // Used for both position and width, so the pairs include sums such as infinity plus minus
    // infinity, which is NaN.
    const double values[] = {nan_, inf_, -inf_, 1e300, -1e300};
    for (double a : values)
        for (double b : values) {
            FrameSpec f;
            f.x = a;
            f.w = b;
            f.y = 1;
            f.h = 2;
            RectI box = f.box();
            EXPECT_LE(std::abs(box.x), intLimit);
            // The width may be twice the limit, because the two edges can sit at opposite ends of
            // the range.
            EXPECT_LE(std::abs(box.w), 2 * intLimit);
            f.ellipse = true;
            // Must return in reasonable time and memory even for an endless frame, which works
            // because the mask is cut to the grown canvas: here 20 more pixels on each side.
            auto m = f.mask(20, 10);
            EXPECT_EQ(m->background(), 0xFF000000u);
            // The alpha is masked off, since hidden mask pixels are opaque black.
            EXPECT_EQ(m->get(-1000, 5) & 0xFFFFFFu, 0u); // beyond the grown canvas
        }
}

TEST(FrameSpec, MaskBeyondTheGrownCanvasIsBlackEverywhere) {
    // The canvas grows by 100 on each side and so ends at 200. The frame starts at 500, nothing of
    // it is left, and no tile is stored.
    auto m = FrameSpec{.x = 500, .y = 500, .w = 20, .h = 20}.mask(100, 100);
    EXPECT_EQ(m->background(), 0xFF000000u);
    EXPECT_EQ(m->count(), 0);
    EXPECT_EQ(m->get(505, 505), 0xFF000000u);
}

TEST(FrameSpec, RectangleMaskShowsTheInside) {
    auto m = FrameSpec{.x = 10, .y = 10, .w = 20, .h = 20}.mask(100, 100);
    struct Probe {
        int64_t x, y;
        uint32_t want;
    };
    // The frame covers 10 to 29 in both directions: the edge at 10 + 20 = 30 is already outside.
    // The probes sit on both sides of each edge.
    const Probe probes[] = {
        {10, 10, 0xFFFFFFFFu}, {29, 29, 0xFFFFFFFFu}, {20, 15, 0xFFFFFFFFu}, {9, 10, 0xFF000000u},
        {10, 9, 0xFF000000u},  {30, 29, 0xFF000000u}, {29, 30, 0xFF000000u}, {0, 0, 0xFF000000u},
        {99, 99, 0xFF000000u},
    };
    for (const Probe& p : probes) EXPECT_EQ(m->get(p.x, p.y), p.want) << p.x << ", " << p.y;
}

TEST(FrameSpec, MaskIsCutToTheCanvasGrownByItsLongerSide) {
    auto m = FrameSpec{.x = -100, .y = -100, .w = 300, .h = 300}.mask(10, 8); // grown by 10 on every side
    // A canvas of 10 x 8 grown by its longer side 10 runs from -10 to 19 across and from -10 to 17
    // down. The four checks after these two step just over each edge.
    EXPECT_EQ(m->get(-10, -10), 0xFFFFFFFFu);
    EXPECT_EQ(m->get(19, 17), 0xFFFFFFFFu);
    EXPECT_EQ(m->get(-11, 0), 0xFF000000u);
    EXPECT_EQ(m->get(0, -11), 0xFF000000u);
    EXPECT_EQ(m->get(20, 0), 0xFF000000u);
    EXPECT_EQ(m->get(0, 18), 0xFF000000u);
    // A canvas without size grows by nothing, so the mask stores nothing.
    EXPECT_EQ(FrameSpec().mask(0, 0)->count(), 0);
}

// The ellipse is an antialiased polygon of max(24, min(720, 2 (w + h))) points.
TEST(FrameSpec, EllipseMaskIsThePolygonOfItsPointCount) {
    struct Case {
        double x, y, w, h;
        int64_t points;
    };
    // The sums are 2 * (4 + 4) = 16, raised to 24; 2 * (40 + 20) = 120, used as it is; and 2 *
    // (300 + 500) = 1600, cut to 720.
    const Case cases[] = {
        {3.25, 2.5, 4, 4, 24},      // small frames still use 24 points
        {10, 6, 40, 20, 120},       // 2 (w + h)
        {-5.5, 1, 300, 500, 720},   // capped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        FrameSpec f{.x = c.x, .y = c.y, .w = c.w, .h = c.h, .ellipse = true};
        auto m = f.mask(60, 40);
        // The 60 x 40 canvas grown by its longer side 60 gives a start of -60 and a size of 180 x
        // 160. The mask is only filled where the frame's box meets that area.
        RectI r = f.box().intersect({-60, -60, 180, 160});
        Raster::Polygon poly;
        for (int64_t i = 0; i < c.points; ++i) {
            double t = 2 * std::numbers::pi * double(i) / double(c.points);
            // The points are relative to the corner of the cut box, because fillPolygon works on a
            // bitmap that starts at 0. The fraction of the frame's position has to stay in, or the
            // antialiased edge would come out differently.
            poly.emplace_back(c.x - double(r.x) + c.w / 2 + std::cos(t) * c.w / 2,
                              c.y - double(r.y) + c.h / 2 + std::sin(t) * c.h / 2);
        }
        std::vector<uint8_t> want = Raster::fillPolygon(r.w, r.h, poly, true);
        // Counted instead of checked one at a time, so that a wrong shape gives one failure and
        // not thousands.
        int64_t mismatches = 0;
        for (int64_t y = 0; y < r.h; ++y)
            for (int64_t x = 0; x < r.w; ++x)
                if (m->get(r.x + x, r.y + y) != 0xFF000000u + uint32_t(want[size_t(y * r.w + x)]) * 0x010101u)
                    ++mismatches;
        EXPECT_EQ(mismatches, 0);
        // Outside the box stays hidden.
        EXPECT_EQ(m->get(r.x - 1, r.y - 1), 0xFF000000u);
    }
    // A 4 x 4 ellipse fills its centre and leaves its box corners hidden.
    auto m = FrameSpec{.x = 10, .y = 10, .w = 4, .h = 4, .ellipse = true}.mask(50, 50);
    EXPECT_EQ(m->get(11, 11), 0xFFFFFFFFu);
    // A corner pixel is barely touched by the ellipse, so it may be partly lit but must stay below
    // half.
    EXPECT_LT(m->get(10, 10) & 0xFF, 128u);
}

TEST(FrameSpec, CloneCopiesEveryField) {
    FrameSpec f{.x = 1, .y = 2, .w = 3, .h = 4, .ellipse = true, .artboard = true, .back = 0xFF00FF00u};
    auto c = f.clone();
    EXPECT_EQ(c->x, 1);
    EXPECT_EQ(c->y, 2);
    EXPECT_EQ(c->w, 3);
    EXPECT_EQ(c->h, 4);
    EXPECT_TRUE(c->ellipse);
    EXPECT_TRUE(c->artboard);
    EXPECT_EQ(c->back, 0xFF00FF00u);
    // The clone is an object of its own, so moving it leaves the source frame where it was.
    c->x = 100;
    EXPECT_EQ(f.x, 1);
}

// BlendRanges

TEST(BlendRanges, DefaultIsOpenEverywhere) {
    BlendRanges b;
    EXPECT_TRUE(b.isOpen());
    // Open means black points at 0 and white points at 255 in all eight groups, so that no
    // brightness is excluded.
    EXPECT_EQ(b.v, BlendRanges::open());
    for (int c = 0; c < 4; ++c)
        for (bool under : {false, true}) EXPECT_EQ(b.range(c, under), (BlendRanges::Range{0, 0, 255, 255}));
    // 255 is full weight: with open ranges the colours, and even full transparency on both sides,
    // make no difference.
    EXPECT_EQ(b.factor(0xFF123456u, 0xFF654321u), 255);
    EXPECT_EQ(b.factor(0u, 0u), 255);
}

TEST(BlendRanges, GroupIndexFollowsChannelThenLayer) {
    // Four bytes make a group and two groups a channel, this layer's first, so a group starts at
    // channel * 8 + under * 4. Channel 2 of the layer below therefore starts at 20.
    const size_t want[4][2] = {{0, 4}, {8, 12}, {16, 20}, {24, 28}};
    for (int c = 0; c < 4; ++c)
        for (int u = 0; u < 2; ++u) {
            BlendRanges b;
            b.set(c, u == 1, 1, 2, 3, 4);
            size_t i = want[c][u];
            EXPECT_EQ(b.v[i], 1);
            EXPECT_EQ(b.v[i + 3], 4);
            EXPECT_FALSE(b.isOpen());
            // Nothing else moved.
            BlendRanges::Bytes32 rest = b.v;
            // Puts the open values back over the four bytes that were set. If the whole array then
            // equals open(), no byte outside the group was touched.
            for (size_t k = 0; k < 4; ++k) rest[i + k] = BlendRanges::open()[i + k];
            EXPECT_EQ(rest, BlendRanges::open());
        }
}

TEST(BlendRanges, SetLimitsAndOrders) {
    struct Case {
        int channel;
        bool under;
        int64_t b0, b1, w0, w1;
        BlendRanges::Range want;
    };
    // Values are limited to 0 to 255 first. Then b1 is raised to at least b0, w1 to at least b1,
    // and w0 is held between b1 and w1. So 20, 10, 200, 100 becomes 20, 20, 100, 100, while 10,
    // 50, 40, 30 becomes 10, 50, 50, 50: where the pairs conflict, the black one wins.
    const Case cases[] = {
        {0, false, 300, 10, 5, 400, {255, 255, 255, 255}},
        {1, true, 20, 10, 200, 100, {20, 20, 100, 100}},
        {2, false, -50, -10, -5, -1, {0, 0, 0, 0}},
        {3, true, 10, 50, 40, 30, {10, 50, 50, 50}},
        {0, true, 5, 10, 20, 30, {5, 10, 20, 30}},
        // Values from outside far beyond the byte range do not wrap.
        {1, false, int64_t(1) << 40, 0, 0, 0, {255, 255, 255, 255}},
        {2, true, minId, minId, maxId, maxId, {0, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        BlendRanges b;
        b.set(c.channel, c.under, c.b0, c.b1, c.w0, c.w1);
        EXPECT_EQ(b.range(c.channel, c.under), c.want) << c.b0 << " " << c.b1 << " " << c.w0 << " " << c.w1;
    }
}

TEST(BlendRanges, TidyPutsEveryGroupInOrder) {
    BlendRanges b;
    // Written straight into the bytes below, past the ordering that set() applies, as unordered
    // values read from elsewhere would be.
    const uint8_t stored[8][4] = {{100, 50, 20, 10}, {10, 20, 5, 200}, {0, 0, 255, 255}, {30, 40, 250, 20},
                                  {5, 6, 7, 8},      {255, 0, 0, 0},   {9, 9, 9, 9},     {1, 200, 100, 150}};
    // The same order as set() produces: in 30, 40, 250, 20 the last value rises to 40 and the
    // third then drops to 40. Groups that are already in order must not change.
    const uint8_t want[8][4] = {{100, 100, 100, 100}, {10, 20, 20, 200}, {0, 0, 255, 255}, {30, 40, 40, 40},
                                {5, 6, 7, 8},         {255, 255, 255, 255}, {9, 9, 9, 9}, {1, 200, 200, 200}};
    for (size_t g = 0; g < 8; ++g)
        for (size_t k = 0; k < 4; ++k) b.v[g * 4 + k] = stored[g][k];
    b.tidy();
    for (size_t g = 0; g < 8; ++g)
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(b.v[g * 4 + k], want[g][k]) << "group " << g << " value " << k;
}

TEST(BlendRanges, FactorOfThisLayersGreyRange) {
    BlendRanges b;
    // The layer fades in between 50 and 100, shows fully up to 200 and fades out until 250.
    b.set(0, false, 50, 100, 200, 250);
    struct Case {
        int lum;
        int want;
    };
    // Weights run to 256 and the result is one less, but not below 0. For 75 that is (75 - 50) *
    // 256 / 50 = 128, giving 127, and for 225 it is (250 - 225) * 256 / 50, the same. The outer
    // ends 50 and 250 already give 0.
    const Case cases[] = {{25, 0}, {75, 127}, {150, 255}, {225, 127}, {49, 0}, {50, 0}, {100, 255},
                          {200, 255}, {250, 0}, {251, 0}};
    for (const Case& c : cases) {
        // Checks the premise: a grey of this value must have exactly this brightness, or the
        // expected weights would belong to another input.
        ASSERT_EQ(Px::lum(grey(c.lum)), c.lum);
        // The pixel below is black, which does not matter because the underlying ranges are still
        // open.
        EXPECT_EQ(b.factor(grey(c.lum), 0xFF000000u), c.want) << c.lum;
    }
}

TEST(BlendRanges, FactorOfTheUnderlyingRange) {
    BlendRanges b;
    b.set(0, true, 50, 100, 200, 250);
    // Ignored over a fully transparent pixel, whatever its colour.
    EXPECT_EQ(b.factor(grey(0), 0x00000000u), 255);
    // With nothing below there is no colour to judge, so the weight stays full although white
    // would lie outside the range.
    EXPECT_EQ(b.factor(grey(0), 0x00FFFFFFu), 255);
    // Opaque below: the plain weight.
    EXPECT_EQ(b.factor(grey(0), grey(75)), 127);
    // In general the part missing from a full weight is scaled by the alpha below: 256 - (256 - k)
    // * alpha / 255. At full alpha that leaves k unchanged, which is 0 here.
    EXPECT_EQ(b.factor(grey(0), grey(25)), 0);
    // Half-transparent below eases the weight: 256 - (128 * 128) / 255 = 192.
    EXPECT_EQ(b.factor(grey(0), grey(75) & 0x80FFFFFFu), 191);
    // k = 0 under alpha 1: 256 - 256 / 255 = 255.
    EXPECT_EQ(b.factor(grey(0), grey(25) & 0x01FFFFFFu), 254);
}

TEST(BlendRanges, FactorCombinesTheChannelsInOrder) {
    BlendRanges b;
    b.set(1, false, 0, 0, 100, 200);   // red fades out above 100
    // The weights are multiplied: 128 * 128 / 256 = 64, and one less is the 63 expected below.
    b.set(3, true, 100, 200, 255, 255); // blue below fades in up to 200
    // Red 150: (50 * 256) / 100 = 128 -> 127; blue below 150: 128 -> 63.
    EXPECT_EQ(b.factor(Px::rgb(150, 0, 0), Px::rgb(0, 0, 150)), 63);
    // Red beyond its range hides the pixel whatever comes after.
    EXPECT_EQ(b.factor(Px::rgb(201, 0, 0), Px::rgb(0, 0, 255)), 0);
    // Red 10 lies below the fade and blue 255 above its own, so both weights are full.
    EXPECT_EQ(b.factor(Px::rgb(10, 0, 0), Px::rgb(0, 0, 255)), 255);
    // Green has its own channel.
    BlendRanges g;
    g.set(2, false, 0, 0, 10, 20);
    // Halfway between 10 and 20 gives (20 - 15) * 256 / 10 = 128, hence 127. Red and blue are at
    // 255 and would give a different result if they were read in place of green.
    EXPECT_EQ(g.factor(Px::rgb(255, 15, 255), 0xFF000000u), 127);
}

TEST(BlendRanges, CloneCopiesTheBytes) {
    BlendRanges b;
    b.set(0, false, 1, 2, 3, 4);
    auto c = b.clone();
    EXPECT_EQ(c->v, b.v);
    c->set(0, false, 9, 9, 9, 9);
    EXPECT_EQ(b.range(0, false), (BlendRanges::Range{1, 2, 3, 4}));
}

// Text and shape layers

TEST(TextLayer, Defaults) {
    TextLayer l;
    // Fatal, because the reference below is taken through this pointer.
    ASSERT_NE(l.text, nullptr);
    const TextSpec& t = *l.text;
    EXPECT_EQ(t.text, "");
    EXPECT_EQ(t.font, "Segoe UI");
    EXPECT_EQ(t.size, 48);
    EXPECT_EQ(t.color, 0xFF000000u);
    EXPECT_EQ(t.align, 0);
    EXPECT_EQ(t.leading, 1);
    // Zero means no extra tracking, while leading next to it is a factor whose neutral value is 1.
    EXPECT_EQ(t.tracking, 0);
    EXPECT_EQ(t.boxWidth, 0);
    EXPECT_EQ(t.warp, 0);
    EXPECT_FALSE(t.onPath.has_value());
    EXPECT_EQ(t.pathStart, 0);
    EXPECT_FALSE(t.bold || t.italic || t.underline || t.strike || t.mirror || t.vertical || t.warpVertical);
    EXPECT_EQ(l.photoshop, nullptr);
    EXPECT_EQ(l.photoshopRead, nullptr);
    EXPECT_FALSE(l.editNotes.has_value());
    EXPECT_EQ(l.depth, nullptr);
    EXPECT_EQ(textWarpNames[0], "None");
    // The first and the last checked name pin the order of the list, as a warp is stored as a
    // number and not as a name.
    EXPECT_EQ(textWarpNames[15], "Twist");
}

TEST(ShapeLayer, Defaults) {
    ShapeLayer l;
    ASSERT_NE(l.shape, nullptr);
    const ShapeSpec& s = *l.shape;
    EXPECT_EQ(s.kind, ShapeKind::rectangle);
    EXPECT_TRUE(s.hasFill);
    EXPECT_EQ(s.fill, 0xFF000000u);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.w, 0);
    EXPECT_EQ(s.h, 0);
    EXPECT_EQ(s.radius, 16);
    EXPECT_EQ(s.sides, 5);
    EXPECT_EQ(s.inset, 0.5);
    EXPECT_FALSE(s.hasStroke);
    EXPECT_EQ(s.stroke, 0xFF000000u);
    // The width is preset although the stroke is off, so switching hasStroke on is enough to get a
    // visible line.
    EXPECT_EQ(s.strokeWidth, 4);
    EXPECT_EQ(s.angle, 0);
    EXPECT_FALSE(s.pathData.has_value());
    EXPECT_FALSE(s.mirror);
}

TEST(ShapeKind, RawValuesMatchExactly) {
    const char* names[] = {"Rectangle", "RoundedRectangle", "Ellipse", "Line", "Polygon",
                           "Star",      "Triangle",         "Arrow",   "Heart", "Path"};
    // Fatal, since the loop uses one index for both lists; a longer enumeration would otherwise
    // read past the end of names.
    ASSERT_EQ(shapeKindAllCases.size(), std::size(names));
    for (size_t i = 0; i < shapeKindAllCases.size(); ++i) {
        EXPECT_EQ(rawValue(shapeKindAllCases[i]), names[i]);
        // Checks the way back as well, so that a name written out is read as the same kind.
        EXPECT_EQ(shapeKindFromRaw(names[i]), shapeKindAllCases[i]);
    }
    EXPECT_EQ(shapeKindFromRaw("RoundedRectangle"), ShapeKind::roundedRectangle);
    // The names must match in case and full length. The last one holds a zero character after
    // "Path": a comparison that stopped there, as C strings do, would accept it.
    const std::string_view wrong[] = {"roundedRectangle", "", "rectangle", "Rectangle ", std::string_view("Path\0x", 6)};
    for (std::string_view w : wrong) EXPECT_EQ(shapeKindFromRaw(w), std::nullopt) << w;
}

TEST(TextLayer, CloneHasItsOwnSettingsAndReadCopy) {
    TextLayer l;
    l.id = 3;
    l.text->text = "Hello";
    l.text->onPath = std::vector<double>{1, 2, 3, 4};
    l.photoshop = std::make_shared<const Bytes>(Bytes{1, 2, 3});
    // A separate copy of the settings as they are now, so that later edits of l.text do not reach
    // it.
    l.photoshopRead = l.text->clone();
    l.editNotes = std::vector<std::string>{"font substituted"};
    l.pixels->set(1, 1, 0xFF000000u);

    auto c = cloned(l);
    EXPECT_EQ(c->id, 3);
    ASSERT_NE(c->text, l.text);
    ASSERT_NE(c->photoshopRead, nullptr);
    // The second settings record must be cloned too. With a copied pointer, the edit through the
    // clone further down would appear in the source.
    EXPECT_NE(c->photoshopRead, l.photoshopRead);
    EXPECT_EQ(*c->photoshop, (Bytes{1, 2, 3}));
    EXPECT_EQ(c->editNotes, l.editNotes);
    EXPECT_EQ(c->pixels->get(1, 1), 0xFF000000u);
    EXPECT_EQ(c->depth, nullptr);

    // Changes the string, an element of the optional path and the read copy, so each level at
    // which the clone could still be sharing is tried.
    c->text->text = "Changed";
    (*c->text->onPath)[0] = 99;
    c->photoshopRead->text = "Changed too";
    EXPECT_EQ(l.text->text, "Hello");
    EXPECT_EQ((*l.text->onPath)[0], 1);
    EXPECT_EQ(l.photoshopRead->text, "Hello");
    c->pixels->set(1, 1, 0u);
    EXPECT_EQ(l.pixels->get(1, 1), 0xFF000000u);
}

TEST(ShapeLayer, CloneKeepsPathDataAndOwnsItsSettings) {
    ShapeLayer l;
    l.shape->kind = ShapeKind::path;
    l.shape->pathData = "M 0 0 L 10 0 L 10 10 Z";
    l.shape->fill = 0xFFFF0000u;
    auto c = cloned(l);
    ASSERT_NE(c->shape, l.shape);
    EXPECT_EQ(c->shape->kind, ShapeKind::path);
    // Compares two optionals, so both the presence of the path and its text have to match.
    EXPECT_EQ(c->shape->pathData, l.shape->pathData);
    c->shape->fill = 0xFF00FF00u;
    c->shape->pathData = "M 1 1";
    EXPECT_EQ(l.shape->fill, 0xFFFF0000u);
    EXPECT_EQ(l.shape->pathData, "M 0 0 L 10 0 L 10 10 Z");
}

// Vector geometry of the settings

namespace {

PointD quarterTurn(double x, double y) { return {-y, x}; } // clockwise on the y-down canvas
// A reflection about the line x = 100: 30 goes to 170, and 100 stays where it is.
PointD mirrorAt100(double x, double y) { return {200 - x, y}; }
PointD shiftBy(double x, double y) { return {x + 5, y - 7}; }

} // namespace

TEST(VectorGeometry, NormalisedAngles) {
    // Results lie above -180 and up to 180, so both -180 and -540 come out as 180. Tiny remainders
    // of either sign become exactly 0, which the comparison would notice, as it allows only a few
    // rounding steps.
    const std::pair<double, double> cases[] = {
        {540, 180}, {-540, 180}, {180, 180}, {-180, 180}, {190, -170}, {-190, 170},
        {360, 0},   {1e-10, 0},  {-1e-10, 0}, {720.5, 0.5}, {90, 90},   {-90, -90},
    };
    for (auto [in, want] : cases) EXPECT_DOUBLE_EQ(Vector::normalisedAngle(in), want) << in;
}

TEST(VectorGeometry, MovePathMovesCompletePairsOnly) {
    TextSpec t;
    // Coordinates come as x, y pairs. The fifth number has no partner and must stay 5 in both
    // moves.
    t.onPath = std::vector<double>{1, 2, 3, 4, 5};
    Vector::movePath(t, 0, 0);
    EXPECT_EQ(*t.onPath, (std::vector<double>{1, 2, 3, 4, 5}));
    Vector::movePath(t, 10, -1);
    EXPECT_EQ(*t.onPath, (std::vector<double>{11, 1, 13, 3, 5}));
    TextSpec none;
    Vector::movePath(none, 10, 10);
    EXPECT_FALSE(none.onPath.has_value());
    EXPECT_EQ(none.x, 0); // the anchor is the caller's to move
}

TEST(VectorGeometry, MapPathMapsEveryPair) {
    TextSpec t;
    // The pairs (1, 2) and (3, 4) become (-2, 1) and (-4, 3), and the unpaired 9 is left alone.
    t.onPath = std::vector<double>{1, 2, 3, 4, 9};
    Vector::mapPath(t, quarterTurn);
    EXPECT_EQ(*t.onPath, (std::vector<double>{-2, 1, -4, 3, 9}));
    TextSpec one;
    // A single number is no pair at all: nothing is mapped, and nothing is read past its end.
    one.onPath = std::vector<double>{7};
    Vector::mapPath(one, quarterTurn);
    EXPECT_EQ(*one.onPath, std::vector<double>{7});
}

TEST(VectorGeometry, TurningTextTurnsItsAngle) {
    struct Case {
        double angle, by, want;
    };
    // 170 + 20 = 190 wraps to -170, and -10 - 170 = -180 becomes 180.
    const Case cases[] = {{170, 20, -170}, {-10, -170, 180}, {0, 90, 90}, {90, 90, 180}};
    for (const Case& c : cases) {
        TextSpec t;
        t.x = 10;
        t.y = 20;
        t.angle = c.angle;
        t.onPath = std::vector<double>{1, 0};
        // The mapping moves the points and the angle is passed separately. Neither is derived from
        // the other, which is why one quarter turn can serve here for all the angles.
        Vector::turn(t, quarterTurn, c.by);
        EXPECT_DOUBLE_EQ(t.angle, c.want) << c.angle << " + " << c.by;
        EXPECT_EQ(t.x, -20);
        EXPECT_EQ(t.y, 10);
        // The mapped x is really -0.0, which compares equal to 0.
        EXPECT_EQ(*t.onPath, (std::vector<double>{0, 1}));
    }
}

TEST(VectorGeometry, FlippingTextMirrorsItsAngle) {
    TextSpec h;
    h.x = 30;
    h.angle = 30;
    // A flip across negates the angle and toggles the mirror flag; the anchor goes through the
    // mapping, from 30 to 170.
    Vector::flip(h, true, mirrorAt100);
    EXPECT_DOUBLE_EQ(h.angle, -30);
    EXPECT_TRUE(h.mirror);
    EXPECT_EQ(h.x, 170);

    TextSpec v;
    v.angle = 30;
    v.mirror = true;
    // A flip down equals a flip across plus a half turn, so the angle becomes 180 - 30 = 150. The
    // flag was set before, so toggling clears it.
    Vector::flip(v, false, mirrorAt100);
    EXPECT_DOUBLE_EQ(v.angle, 150);
    EXPECT_FALSE(v.mirror);
}

TEST(VectorGeometry, TurningBoxShapes) {
    // Turned by 90 degrees: an unturned box with width and height swapped about the same centre.
    for (ShapeKind k : {ShapeKind::rectangle, ShapeKind::roundedRectangle, ShapeKind::ellipse}) {
        ShapeSpec s;
        s.kind = k;
        s.x = 10;
        s.y = 20;
        s.w = 40;
        s.h = 10; // centre (30, 25), mapped to (-25, 30)
        // The centre is mapped and the box rebuilt around it with its sides swapped: x = -25 - 10
        // / 2 = -30 and y = 30 - 40 / 2 = 10. Mapping the corner (10, 20) instead would put the
        // box in the wrong place.
        Vector::turn(s, quarterTurn, 90);
        EXPECT_EQ(s.angle, 0);
        EXPECT_EQ(s.w, 10);
        EXPECT_EQ(s.h, 40);
        EXPECT_EQ(s.x + s.w / 2, -25);
        EXPECT_EQ(s.y + s.h / 2, 30);
    }
    ShapeSpec half;
    half.x = 10;
    half.y = 20;
    half.w = 40;
    half.h = 10;
    // A half turn needs no swap. The centre (30, 25) goes to (-30, -25), and half the size back
    // from there is (-50, -30).
    Vector::turn(half, [](double x, double y) { return PointD{-x, -y}; }, 180);
    EXPECT_EQ(half.angle, 0);
    EXPECT_EQ(half.w, 40);
    EXPECT_EQ(half.h, 10);
    EXPECT_EQ(half.x, -50);
    EXPECT_EQ(half.y, -30);

    // Other kinds keep their box and carry the turn in their angle.
    ShapeSpec star;
    star.kind = ShapeKind::star;
    star.w = 10;
    star.h = 20;
    star.angle = 100;
    // 100 + 90 = 190 wraps to -170. The mapping is a plain shift, so the box moves by (5, -7) and
    // keeps its size.
    Vector::turn(star, shiftBy, 90);
    EXPECT_EQ(star.angle, -170);
    EXPECT_EQ(star.w, 10);
    EXPECT_EQ(star.x, 5);
    EXPECT_EQ(star.y, -7);
}

TEST(VectorGeometry, LinesMapTheirEnds) {
    ShapeSpec line;
    line.kind = ShapeKind::line;
    line.x = 1;
    line.y = 2;
    line.w = 10;
    line.h = 0;
    line.angle = 30;
    // The ends (1, 2) and (11, 2) go to (-2, 1) and (-2, 11), which gives the start (-2, 1) with a
    // width of 0 and a height of 10. Adding 90 to the angle too would turn the line twice.
    Vector::turn(line, quarterTurn, 90);
    EXPECT_EQ(line.x, -2);
    EXPECT_EQ(line.y, 1);
    EXPECT_EQ(line.w, 0);
    EXPECT_EQ(line.h, 10);
    EXPECT_EQ(line.angle, 30); // the ends carry the turn

    // The ends are mirrored through the mapping, so no mirror flag is needed. The angle is only
    // negated, without the half turn that the other shapes get from a flip in this direction.
    Vector::flip(line, false, mirrorAt100);
    EXPECT_EQ(line.x, 202);
    EXPECT_EQ(line.w, 0);
    EXPECT_EQ(line.angle, -30);
    EXPECT_FALSE(line.mirror);
}

TEST(VectorGeometry, FlippingShapes) {
    ShapeSpec path;
    path.kind = ShapeKind::path;
    path.x = 0;
    path.w = 20;
    path.angle = 30;
    Vector::flip(path, true, mirrorAt100);
    EXPECT_TRUE(path.mirror); // a path is not symmetric: it keeps the mirror
    EXPECT_EQ(path.angle, -30);
    // The centre 10 goes to 190, and half of the width 20 back from there is 180.
    EXPECT_EQ(path.x, 180);

    ShapeSpec vertical;
    vertical.kind = ShapeKind::path;
    vertical.angle = 30;
    // The angle becomes 180 - 30 = 150 and the mirror is kept, because a flip in this direction is
    // also a reflection and not merely a turn.
    Vector::flip(vertical, false, [](double x, double y) { return PointD{x, -y}; });
    EXPECT_EQ(vertical.angle, 150);
    EXPECT_TRUE(vertical.mirror);
}

TEST(VectorGeometry, TidyResolvesMirrors) {
    struct Case {
        ShapeKind kind;
        double angle;
        bool wantMirror;
        double wantAngle;
    };
    // The star, heart, triangle and polygon lose the flag with no change of angle, while the arrow
    // needs a half turn, 30 + 180 = 210, wrapped to -150. Only the path has to go on carrying the
    // flag.
    const Case cases[] = {
        {ShapeKind::arrow, 30, false, -150}, // turned a half turn instead
        {ShapeKind::star, 30, false, 30},
        {ShapeKind::heart, 30, false, 30},
        {ShapeKind::triangle, 30, false, 30},
        {ShapeKind::polygon, 30, false, 30},
        {ShapeKind::path, 30, true, 30},
    };
    for (const Case& c : cases) {
        ShapeSpec s;
        s.kind = c.kind;
        s.angle = c.angle;
        s.mirror = true;
        Vector::tidy(s);
        EXPECT_EQ(s.mirror, c.wantMirror) << rawValue(c.kind);
        EXPECT_DOUBLE_EQ(s.angle, c.wantAngle) << rawValue(c.kind);
    }
    ShapeSpec line;
    line.kind = ShapeKind::line;
    line.x = 5;
    line.w = 10;
    line.mirror = true;
    // Mirroring swaps the two ends of the line: it ran from 5 to 15 and now starts at 15 with a
    // width of -10. The negative width is wanted, as it keeps the direction.
    Vector::tidy(line);
    EXPECT_FALSE(line.mirror);
    EXPECT_EQ(line.x, 15);
    EXPECT_EQ(line.w, -10);

    // A mirrored rectangle simply drops the flag; at -90 it turns upright.
    ShapeSpec rect;
    rect.mirror = true;
    rect.angle = -90;
    rect.w = 4;
    rect.h = 2;
    // The box 4 x 2 has its centre at (2, 1). Standing upright it is 2 x 4 about the same centre,
    // so its corner lies at (2 - 1, 1 - 2) = (1, -1).
    Vector::tidy(rect);
    EXPECT_FALSE(rect.mirror);
    EXPECT_EQ(rect.angle, 0);
    EXPECT_EQ(rect.w, 2);
    EXPECT_EQ(rect.h, 4);
    EXPECT_EQ(rect.x, 1);
    EXPECT_EQ(rect.y, -1);
}

// What a layer carries itself

namespace {

// Everything a move may change of one layer, comparable as a whole.
struct Whereabouts {
    // Planes are compared by address and not by content, so equality after a restore means that
    // the very same planes are back. The pointers own nothing and serve only for comparing.
    const Tiles* pixels = nullptr;
    const Tiles* depth = nullptr;
    const Tiles* mask = nullptr;
    // Holds x, y pairs, so even indices are x and odd ones y. The move test picks the expected
    // offset by that rule, and anything added has to keep it.
    std::vector<double> spots;
    bool operator==(const Whereabouts&) const = default;
};

Whereabouts whereabouts(const Layer& layer) {
    Whereabouts w;
    // Also covers layers derived from RasterLayer, whose planes move along with their own
    // settings.
    if (const auto* raster = layer.as<RasterLayer>()) w.pixels = raster->pixels.get(), w.depth = raster->depth.get();
    w.mask = layer.mask.get();
    if (const auto* text = layer.as<TextLayer>()) {
        w.spots = {text->text->x, text->text->y};
        if (text->text->onPath) w.spots.insert(w.spots.end(), text->text->onPath->begin(), text->text->onPath->end());
    }
    if (const auto* shape = layer.as<ShapeLayer>()) w.spots = {shape->shape->x, shape->shape->y};
    // The frame's corner is appended after this. Assigning at that point would drop it, so the
    // kind's own numbers have to be entered first.
    if (const auto* smart = layer.as<SmartObjectLayer>()) w.spots.assign(smart->corners.begin(), smart->corners.end());
    if (layer.frame) w.spots.insert(w.spots.end(), {layer.frame->x, layer.frame->y});
    return w;
}

// A layer of the kind carrying everything of its own a move changes.
LayerPtr laden(const Kind& k) {
    LayerPtr layer = k.make();
    layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    // One dark pixel off the origin gives the mask something whose new position can be checked.
    layer->mask->set(3, 3, 0xFF000000u);
    layer->frame = std::make_shared<FrameSpec>();
    layer->frame->x = 2, layer->frame->y = 3;
    if (auto* raster = layer->as<RasterLayer>()) {
        raster->pixels->set(1, 1, 0xFF102030u);
        raster->depth = std::make_shared<Tiles>(0u);
        raster->depth->set(1, 1, 0x80000000u);
    }
    if (auto* text = layer->as<TextLayer>()) text->text->x = 5, text->text->onPath = std::vector<double>{1, 2, 3, 4};
    if (auto* shape = layer->as<ShapeLayer>()) shape->shape->y = 6;
    // Four corners of a 10 x 10 square as x, y pairs, which are eight of the spots.
    if (auto* smart = layer->as<SmartObjectLayer>()) smart->corners = {0, 0, 10, 0, 10, 10, 0, 10};
    return layer;
}

} // namespace

TEST(LayerPlaces, EveryKindMovesAndIsPutBackExactly) {
    for (const Kind& k : allKinds()) {
        SCOPED_TRACE(k.label);
        const LayerPtr layer = laden(k);
        const Whereabouts before = whereabouts(*layer);
        // Has to be taken before the move, as restoring can only bring back what was recorded at
        // this moment.
        const OwnPlace place = OwnPlace::of(*layer);
        moveOwn(*layer, 7, -5);
        const Whereabouts moved = whereabouts(*layer);
        // A move puts a new mask plane in place and leaves the old one unchanged, which is what
        // allows the old one to be put back later.
        EXPECT_NE(moved.mask, before.mask);
        // The dark pixel went from (3, 3) to (3 + 7, 3 - 5) = (10, -2).
        EXPECT_EQ(layer->mask->get(10, -2), 0xFF000000u);
        EXPECT_EQ(moved.spots.size(), before.spots.size());
        for (size_t i = 0; i < before.spots.size(); ++i)
            EXPECT_EQ(moved.spots[i], before.spots[i] + (i % 2 ? -5 : 7)) << i;
        if (const auto* raster = layer->as<RasterLayer>()) {
            // The pixel at (1, 1) is now at (8, -4), and the depth plane must have moved by the
            // same amount to stay aligned with it.
            EXPECT_EQ(raster->pixels->get(8, -4), 0xFF102030u);
            EXPECT_EQ(raster->depth->get(8, -4), 0x80000000u);
        }
        place.restore(*layer);
        // Exact equality works for the coordinates too, because they are restored from the record
        // and not moved back by subtraction.
        EXPECT_EQ(whereabouts(*layer), before);
    }
}

TEST(LayerPlaces, AMoveOfNothingStillGivesEveryPlaneAfresh) {
    for (const Kind& k : allKinds()) {
        SCOPED_TRACE(k.label);
        const LayerPtr layer = laden(k);
        const Whereabouts before = whereabouts(*layer);
        // No shortcut for a zero offset: the planes still have to be replaced, while the
        // coordinates stay equal.
        moveOwn(*layer, 0, 0);
        const Whereabouts after = whereabouts(*layer);
        EXPECT_NE(after.mask, before.mask);
        if (before.pixels) {
            EXPECT_NE(after.pixels, before.pixels);
        }
        if (before.depth) {
            EXPECT_NE(after.depth, before.depth);
        }
        EXPECT_EQ(after.spots, before.spots);
    }
}

TEST(LayerTrees, WalksFollowSubtreeOrderAndStopAtTheFirstAnswer) {
    auto inner = std::make_shared<GroupLayer>();
    inner->id = 3;
    // Holds a null child between two layers, which the walks and the search have to pass over
    // without stopping.
    inner->children = {testpictures::raster("d", 4), nullptr, testpictures::raster("e", 5)};
    auto outer = std::make_shared<GroupLayer>();
    outer->id = 1;
    outer->children = {testpictures::raster("b", 2), inner, testpictures::raster("f", 6)};
    // Layer 7 stands beside the group and not in it, so walks that start at outer must not find it
    // while the search over the list does.
    const std::vector<LayerPtr> list = {testpictures::raster("a", 7), nullptr, outer};

    std::vector<int64_t> walked;
    // Numbers are visited in rising order only if a group comes before its children and an inner
    // group is finished before the next sibling.
    eachInTree(static_cast<const Layer&>(*outer), [&](const Layer& l) { walked.push_back(l.id); });
    EXPECT_EQ(walked, (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));

    std::vector<int64_t> asked;
    // Layer 4 gives the first true answer, so 5 and 6 must not be asked any more; the recorded ids
    // show where the walk ended.
    EXPECT_TRUE(anyInTree(*outer, [&](const Layer& l) {
        asked.push_back(l.id);
        return l.id == 4;
    }));
    EXPECT_EQ(asked, (std::vector<int64_t>{1, 2, 3, 4}));
    EXPECT_FALSE(anyInTree(*outer, [](const Layer& l) { return l.id == 7; }));

    // Covers the first entry of the list, both groups, leaves before and after the inner group,
    // and an id that nobody has, for which the result is null.
    const struct {
        int64_t id;
        const Layer* found;
    } cases[] = {{7, list[0].get()}, {1, outer.get()}, {3, inner.get()}, {5, inner->children[2].get()},
                 {6, outer->children[2].get()}, {8, nullptr}};
    for (const auto& c : cases) EXPECT_EQ(findById(list, c.id).get(), c.found) << c.id;
}
