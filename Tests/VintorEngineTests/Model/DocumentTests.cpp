/*
 * Exercises the picture model one rule at a time: size limits, ids, placing and removing layers,
 * tree walks, links, paths, the painting target, callbacks, channels, the source record and
 * flattening. Each test builds its own document, so no state passes from one to another. Many
 * tests assign doc.layers directly, which skips the numbering and the change of active layer that
 * doc.add performs; where ids matter they are then given by hand. Layer lists run from bottom to
 * top while walk runs from top to bottom, and many expected orders hinge on that difference. Table
 * tests name their row in SCOPED_TRACE, so a failure points at the case.
 */
#include "VintorEngine/Model/Document.hpp"

#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include "TestLayers.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace vintor;
using testpictures::raster;

namespace {

// The far end of the range, used to probe ids, link numbers and path indices for overflow.
constexpr int64_t int64Max = std::numeric_limits<int64_t>::max();

// Children are passed bottom first, as GroupLayer keeps them. No document has numbered the group
// yet, so a test that depends on its id sets it or calls renumber.
std::shared_ptr<GroupLayer> group(const std::string& name, std::vector<LayerPtr> children, bool expanded = true) {
    auto g = std::make_shared<GroupLayer>();
    g->name = name;
    g->children = std::move(children);
    g->expanded = expanded;
    return g;
}

// Reduces a list to its names in list order, so one comparison checks both which layers are
// present and how they are stacked.
std::vector<std::string> namesOf(const std::vector<LayerPtr>& list) {
    std::vector<std::string> out;
    for (const auto& l : list) out.push_back(l->name);
    return out;
}

using Names = std::vector<std::string>;

// A document holding A (bottom), B, C, added in that order.
struct ThreeLayers : testing::Test {
    Document doc{100, 80};
    // The fixture holds its own pointers, so a layer that a test removes stays alive and can be
    // put back with doc.layers = {a, b, c}.
    std::shared_ptr<RasterLayer> a = raster("A"), b = raster("B"), c = raster("C");
    // Each add places the layer above the active one and makes it active, so the three calls stack
    // up in order and leave C active.
    void SetUp() override {
        doc.add(a);
        doc.add(b);
        doc.add(c);
    }
};

// Creation and size

TEST(DocumentCreation, SizesBelowOneBecomeOneAndEveryFieldHasItsDefault) {
    // The two sides are raised to 1 separately, from 0 and from -5, while the third argument
    // reaches dpi unchanged.
    Document doc(0, -5, 300);
    EXPECT_EQ(doc.width(), 1);
    EXPECT_EQ(doc.height(), 1);
    EXPECT_EQ(doc.dpi, 300);
    EXPECT_EQ(doc.canvas(), RectI(0, 0, 1, 1));
    EXPECT_TRUE(doc.layers.empty());
    EXPECT_EQ(doc.selection, nullptr);
    // Both indices use -1 for "none", because 0 already means the first path or channel.
    EXPECT_EQ(doc.activePath, -1);
    EXPECT_EQ(doc.editChannel, -1);
    EXPECT_EQ(doc.colourChannels, 7);
    EXPECT_EQ(doc.name, "Untitled");
    // Numbering starts at 1, which leaves 0 free to mark a layer that has no number yet.
    EXPECT_EQ(doc.nextId, 1);
    EXPECT_EQ(doc.active, nullptr);
    EXPECT_FALSE(doc.editMask);
    EXPECT_FALSE(doc.workPath().has_value());
    EXPECT_EQ(doc.animation, nullptr);
    EXPECT_EQ(doc.source, nullptr);
    EXPECT_FALSE(doc.lostOnOpening.has_value());
    EXPECT_TRUE(doc.picked.empty());
}

TEST(DocumentCreation, EverySizeSetterKeepsAtLeastOnePixel) {
    struct Case { int64_t w, h, wantW, wantH; };
    // Each side is raised to 1 on its own: {-1, 5} becomes 1 x 5, and the smallest int64_t becomes
    // 1 without disturbing the 7 beside it.
    const Case cases[] = {{0, 0, 1, 1}, {-1, 5, 1, 5}, {7, std::numeric_limits<int64_t>::min(), 7, 1}, {3000, 2000, 3000, 2000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        Document made(c.w, c.h);
        EXPECT_EQ(made.width(), c.wantW);
        EXPECT_EQ(made.height(), c.wantH);
        // None of the cases expects 10 on either side, so a setter that did nothing would fail
        // here.
        Document doc(10, 10);
        doc.setSize(c.w, c.h);
        EXPECT_EQ(doc.width(), c.wantW);
        EXPECT_EQ(doc.height(), c.wantH);
        // Going back to 10 x 10 stops the single-side setters from passing on values that setSize
        // left behind.
        doc.setSize(10, 10);
        doc.setWidth(c.w);
        doc.setHeight(c.h);
        EXPECT_EQ(doc.canvas(), RectI(0, 0, c.wantW, c.wantH));
    }
}

// Ids

TEST(DocumentIds, AddNumbersUnnumberedLayersAndMovesTheCounterPastKeptIds) {
    struct Case { int64_t nextId, id, wantId, wantNext; };
    // In {3, 7, 7, 8} the layer keeps its 7 and the counter jumps to 8, one past it. In {8, 2, 2,
    // 8} the counter is already past 2 and stays. A layer with id 0, or with one above maxId,
    // takes the counter's value instead, as in {1, 0, 1, 2}, and the counter then advances by one.
    const Case cases[] = {
        {1, 0, 1, 2},
        {3, 7, 7, 8},
        {8, 2, 2, 8},
        {5, -4, -4, 5},                                       // kept, the counter does not move back
        {5, Document::maxId, Document::maxId, Document::maxId + 1},
        {5, Document::maxId + 1, 5, 6},                       // too large to count past: renumbered
        {5, int64Max, 5, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "nextId " << c.nextId << " id " << c.id);
        Document doc(10, 10);
        // The counter has to be set before add, which reads it to number the layer.
        doc.nextId = c.nextId;
        auto l = doc.add(raster("L", c.id));
        EXPECT_EQ(l->id, c.wantId);
        EXPECT_EQ(doc.nextId, c.wantNext);
    }
}

// newId hands out the counter's value and then advances it. At the top of the range it stops
// advancing, since one more step would overflow a signed integer, and from there on callers get
// the same number again.
TEST(DocumentIds, NewIdCountsUpAndSaturatesInsteadOfWrapping) {
    Document doc(10, 10);
    EXPECT_EQ(doc.newId(), 1);
    EXPECT_EQ(doc.newId(), 2);
    EXPECT_EQ(doc.nextId, 3);
    doc.nextId = int64Max - 1;
    // This call returns the last number but one and leaves the counter at the maximum; the next
    // two both return that maximum.
    EXPECT_EQ(doc.newId(), int64Max - 1);
    EXPECT_EQ(doc.newId(), int64Max);
    EXPECT_EQ(doc.newId(), int64Max);
    EXPECT_EQ(doc.nextId, int64Max);
}

// Numbers are handed out parent first, then child by child from the bottom, with each subtree
// finished before its next sibling: g 20, first 21, inner 22, x 23, last 24. The counter ends at
// 25.
TEST(DocumentIds, RenumberGivesTheWholeSubtreeFreshIdsFromTheFirstChild) {
    Document doc(10, 10);
    doc.nextId = 20;
    auto inner = group("inner", {raster("x", 3)});
    auto g = group("g", {raster("first", 1), inner, raster("last", 2)});
    // The group already has a valid id, so the test shows that renumber replaces ids in use and
    // does not merely fill in zeros.
    g->id = 9;
    doc.renumber(*g);
    EXPECT_EQ(g->id, 20);
    EXPECT_EQ(g->children[0]->id, 21);
    EXPECT_EQ(inner->id, 22);
    EXPECT_EQ(inner->children[0]->id, 23);
    EXPECT_EQ(g->children[2]->id, 24);
    EXPECT_EQ(doc.nextId, 25);
}

// Placement of new layers

TEST_F(ThreeLayers, AddingPutsTheLayerDirectlyAboveTheActiveOne) {
    // C is active after SetUp, so B is chosen to tell "above the active layer" apart from "at the
    // top". The flag and the picked set are filled because adding has to clear both.
    doc.active = b;
    doc.editMask = true;
    doc.picked = {1, 3};
    auto d = doc.add(raster("D"));
    EXPECT_EQ(namesOf(doc.layers), (Names{"A", "B", "D", "C"}));
    EXPECT_EQ(doc.active, d);
    EXPECT_FALSE(doc.editMask);
    EXPECT_TRUE(doc.picked.empty());
}

// An expanded active group takes the new layer as its topmost child. A collapsed group gets it as
// the next sibling above, because inside it the layer would be missing from walk(false).
TEST(DocumentAdd, AddingGoesIntoAnExpandedActiveGroupButAboveACollapsedOne) {
    for (bool expanded : {true, false}) {
        SCOPED_TRACE(expanded ? "expanded" : "collapsed");
        Document doc(10, 10);
        auto g = group("G", {raster("inside")}, expanded);
        // The group sits between two layers, so landing directly above it differs from landing at
        // the top.
        doc.layers = {raster("A"), g, raster("top")};
        doc.active = g;
        auto d = doc.add(raster("D"));
        if (expanded) {
            EXPECT_EQ(namesOf(doc.layers), (Names{"A", "G", "top"}));
            EXPECT_EQ(namesOf(g->children), (Names{"inside", "D"}));
        } else {
            EXPECT_EQ(namesOf(doc.layers), (Names{"A", "G", "D", "top"}));
            EXPECT_EQ(namesOf(g->children), (Names{"inside"}));
        }
        EXPECT_EQ(doc.active, d);
    }
}

TEST_F(ThreeLayers, AddingInsideAGroupGoesAboveTheActiveChild) {
    auto low = raster("low"), high = raster("high");
    auto g = group("G", {low, high});
    doc.add(g);
    // Adding the group made it active. With low active instead, the position is worked out in the
    // list that holds low, which is g->children and not doc.layers.
    doc.active = low;
    doc.add(raster("D"));
    EXPECT_EQ(namesOf(g->children), (Names{"low", "D", "high"}));
}

TEST_F(ThreeLayers, AddingWithoutAnActiveLayerInTheTreeGoesToTheTop) {
    // A null active layer and one that is not in the tree are treated alike: there is no position
    // to measure from, so the new layer goes at the end of the top-level list.
    for (LayerPtr active : {LayerPtr(), LayerPtr(raster("stray"))}) {
        // The list is rebuilt each round because the round before left its D in it.
        doc.layers = {a, b, c};
        doc.active = active;
        doc.add(raster("D"));
        EXPECT_EQ(namesOf(doc.layers), (Names{"A", "B", "C", "D"}));
    }
}

// Removal

TEST_F(ThreeLayers, RemovingTheActiveLayerPicksTheOneBelowOrTheNewBottom) {
    struct Case { char removed; std::string wantActive; Names wantLayers; };
    // Lists are bottom first. Removing B from index 1 activates A at index 0, and removing C from
    // index 2 activates B at index 1. A has nothing below it, so the layer that slides into index
    // 0, B, becomes active.
    const Case cases[] = {{'A', "B", {"B", "C"}}, {'B', "A", {"A", "C"}}, {'C', "B", {"A", "B"}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.removed);
        doc.layers = {a, b, c};
        LayerPtr gone = k.removed == 'A' ? LayerPtr(a) : k.removed == 'B' ? LayerPtr(b) : LayerPtr(c);
        doc.active = gone;
        doc.editMask = true;
        doc.remove(*gone);
        EXPECT_EQ(namesOf(doc.layers), k.wantLayers);
        ASSERT_NE(doc.active, nullptr);
        EXPECT_EQ(doc.active->name, k.wantActive);
        EXPECT_FALSE(doc.editMask);
    }
}

// The picked set is not filtered on removal: the removed layer's id stays in it, and so does 99,
// which no layer has. Code that reads the set must therefore cope with ids that lead nowhere. The
// mask flag goes off even though the active layer did not change.
TEST_F(ThreeLayers, RemovingAnotherLayerKeepsTheActiveOneAndThePickedSet) {
    doc.active = c;
    doc.picked = {a->id, 99};
    doc.editMask = true;
    doc.remove(*a);
    EXPECT_EQ(doc.active, c);
    EXPECT_EQ(doc.picked, (std::set<int64_t>{a->id, 99}));
    EXPECT_FALSE(doc.editMask);
}

// With no sibling left to choose, the group that held the layer becomes active. At the top level
// there is no such group, so active becomes null.
TEST(DocumentRemove, TheOnlyChildLeavesItsGroupActiveAndTheLastLayerLeavesNone) {
    Document doc(10, 10);
    auto only = raster("only");
    auto g = doc.add(group("G", {only}));
    doc.active = only;
    doc.remove(*only);
    EXPECT_EQ(doc.active, g);
    EXPECT_TRUE(g->children.empty());
    doc.remove(*g);
    EXPECT_EQ(doc.active, nullptr);
    EXPECT_TRUE(doc.layers.empty());
}

// The active layer disappears along with its group, so the replacement comes from the list the
// group stood in. The group was at index 1, which makes the layer at index 0 active, not the one
// above.
TEST(DocumentRemove, RemovingAGroupHoldingTheActiveLayerChoosesFromTheGroupsList) {
    Document doc(10, 10);
    auto below = raster("below");
    auto inside = raster("inside");
    auto g = group("G", {inside});
    doc.layers = {below, g, raster("above")};
    doc.active = inside;
    doc.remove(*g);
    EXPECT_EQ(doc.active, below);
    EXPECT_EQ(namesOf(doc.layers), (Names{"below", "above"}));
}

// The layer is looked up before anything is altered, so a stray one leaves even editMask on,
// although a successful removal would have cleared it.
TEST_F(ThreeLayers, RemovingALayerNotInTheTreeChangesNothing) {
    doc.active = b;
    doc.editMask = true;
    auto stray = raster("stray");
    doc.remove(*stray);
    EXPECT_EQ(namesOf(doc.layers), (Names{"A", "B", "C"}));
    EXPECT_EQ(doc.active, b);
    EXPECT_TRUE(doc.editMask);
}

// Walking and finding

TEST(DocumentTree, WalkListsTopFirstWithGroupsBeforeTheirChildren) {
    Document doc(10, 10);
    auto x = raster("x"), y = raster("y"), z = raster("z");
    auto shut = group("shut", {z}, false);
    auto open = group("open", {x, y});
    doc.layers = {raster("bottom"), open, shut, raster("top")};

    std::vector<std::pair<std::string, int64_t>> all, shown;
    // walk(true) enters collapsed groups and walk(false) lists them without their children, so z
    // is the one entry that differs. Depth counts the enclosing groups, starting from 0 at the top
    // level.
    for (const auto& e : doc.walk(true)) all.push_back({e.layer->name, e.depth});
    for (const auto& e : doc.walk(false)) shown.push_back({e.layer->name, e.depth});
    using Walk = std::vector<std::pair<std::string, int64_t>>;
    EXPECT_EQ(all, (Walk{{"top", 0}, {"shut", 0}, {"z", 1}, {"open", 0}, {"y", 1}, {"x", 1}, {"bottom", 0}}));
    EXPECT_EQ(shown, (Walk{{"top", 0}, {"shut", 0}, {"open", 0}, {"y", 1}, {"x", 1}, {"bottom", 0}}));
}

// Two layers share id 5. The walk runs from the top and enters collapsed groups, so it meets deep
// inside g before low at the bottom, and find returns deep.
TEST(DocumentTree, FindTakesTheFirstLayerOfTheFullWalk) {
    Document doc(10, 10);
    auto deep = raster("deep", 5);
    auto low = raster("low", 5);
    doc.layers = {low, group("g", {deep}, false)};
    EXPECT_EQ(doc.find(5), deep);
    EXPECT_EQ(doc.find(6), nullptr);
}

// locate compares objects, not ids. It gives the holding group, or null for the top level, with
// the index counted from the bottom; index -1 is what tells "not found" apart from "at the top
// level", since the parent is null in both cases.
TEST(DocumentTree, LocateFindsTheParentAndIndexByIdentity) {
    Document doc(10, 10);
    auto x = raster("x", 1), y = raster("y", 2);
    auto inner = group("inner", {y});
    auto g = group("g", {x, inner});
    doc.layers = {raster("a", 3), g};
    auto at = doc.locate(*y);
    EXPECT_EQ(at.parent, inner);
    EXPECT_EQ(at.index, 0);
    at = doc.locate(*g);
    EXPECT_EQ(at.parent, nullptr);
    EXPECT_EQ(at.index, 1);
    auto twin = raster("x", 1); // same id, another object
    at = doc.locate(*twin);
    EXPECT_EQ(at.parent, nullptr);
    EXPECT_EQ(at.index, -1);

    // list and setList take the same parent that locate returns, with null for the top level.
    // Comparing addresses proves that list hands out the stored vector itself, so changes made
    // through it reach the tree.
    EXPECT_EQ(&doc.list(inner.get()), &inner->children);
    EXPECT_EQ(&doc.list(nullptr), &doc.layers);
    doc.setList(inner.get(), {});
    EXPECT_TRUE(inner->children.empty());
    doc.setList(nullptr, {g});
    EXPECT_EQ(doc.layers.size(), 1u);
}

// A layer shows only if its own flag and those of its enclosing groups are on. A layer outside the
// tree has no groups, so its own flag decides alone.
TEST(DocumentTree, IsShownNeedsEveryEnclosingGroupVisible) {
    Document doc(10, 10);
    auto x = raster("x");
    auto inner = group("inner", {x});
    auto outer = group("outer", {inner});
    doc.layers = {outer};
    EXPECT_TRUE(doc.isShown(*x));
    outer->visible = false;
    EXPECT_FALSE(doc.isShown(*x));
    outer->visible = true;
    x->visible = false;
    EXPECT_FALSE(doc.isShown(*x));
    auto stray = raster("stray");
    EXPECT_TRUE(doc.isShown(*stray));
    stray->visible = false;
    EXPECT_FALSE(doc.isShown(*stray));
}

// A number is appended even when the bare name is free. "Layer 1" is taken inside g and "Layer 2"
// one level deeper, so the first free name is "Layer 3".
TEST(DocumentTree, UniqueNameCountsFromOneAndLooksInsideCollapsedGroups) {
    Document doc(10, 10);
    EXPECT_EQ(doc.uniqueName("Layer"), "Layer 1");
    doc.layers = {raster("Layer"), group("g", {raster("Layer 1"), group("h", {raster("Layer 2")}, false)}, false)};
    EXPECT_EQ(doc.uniqueName("Layer"), "Layer 3");
    // A number already at the end of the given name is not counted up; the name is used whole and
    // gets a number of its own.
    EXPECT_EQ(doc.uniqueName("Layer 1"), "Layer 1 1");
    EXPECT_EQ(doc.uniqueName(""), " 1");
}

TEST(DocumentTree, ExtentGrowsByTheStyleReachAndAdjustmentsCoverTheCanvas) {
    Document doc(300, 200);
    auto l = raster("l");
    l->pixels->fill({10, 20, 30, 40}, 0xFF00FF00u);
    EXPECT_EQ(doc.extentOf(*l), RectI(10, 20, 30, 40));

    l->effects = std::make_shared<LayerEffects>();
    l->effects->stroke = std::make_shared<StrokeFx>();
    l->effects->stroke->size = 6;
    // The reach is asked of the effects instead of being written out. The assertion makes sure it
    // is above 0, because otherwise the grown rectangle would equal the bare one and the next
    // check would prove nothing.
    int64_t reach = l->effects->reach();
    ASSERT_GT(reach, 0);
    // The rectangle grows on all four sides, so the width and height gain twice the reach. A reach
    // of 6, for example, would turn (10, 20, 30, 40) into (4, 14, 42, 52).
    EXPECT_EQ(doc.extentOf(*l), RectI(10 - reach, 20 - reach, 30 + 2 * reach, 40 + 2 * reach));
    l->effects->stroke->on = false; // present but off
    EXPECT_EQ(doc.extentOf(*l), RectI(10, 20, 30, 40));
    l->effects->stroke->on = true;
    // Without pixels there is nothing for the stroke to surround, so the empty rectangle is
    // returned as it is and not grown.
    auto empty = raster("empty");
    empty->effects = l->effects;
    EXPECT_EQ(doc.extentOf(*empty), RectI());

    // An adjustment layer reports the whole canvas, so once it joins the group below, the union of
    // (10, 20, 30, 40) and (0, 0, 300, 200) is the canvas too.
    auto adjust = std::make_shared<AdjustmentLayer>();
    EXPECT_EQ(doc.extentOf(*adjust), RectI(0, 0, 300, 200));
    auto g = group("g", {l});
    l->effects.reset();
    EXPECT_EQ(doc.extentOf(*g), RectI(10, 20, 30, 40));
    g->children.push_back(adjust);
    EXPECT_EQ(doc.extentOf(*g), RectI(0, 0, 300, 200));
    auto deeper = group("outer", {group("inner", {adjust})});
    EXPECT_EQ(doc.extentOf(*deeper), RectI()); // only direct children count
}

// Flat-file check

TEST(DocumentLayered, OnePlainRasterLayerIsFlatAndAnythingMoreIsLayered) {
    struct Case {
        const char* what;
        std::function<void(Document&, RasterLayer&)> change;
        bool want;
    };
    // Each row changes a document that holds one untouched raster layer. For the mask, effects,
    // blend ranges and animation it is enough that the object is present, whatever its settings
    // say. The state set in the second row does not make a picture layered.
    const Case cases[] = {
        {"plain", [](Document&, RasterLayer&) {}, false},
        {"guides, selection, quick mask and metadata do not count",
         [](Document& d, RasterLayer&) {
             d.guides.push_back({true, 4});
             d.selection = Select::all(10, 10);
             d.quickMask = std::make_shared<Tiles>(0u);
             d.meta["a"] = "b";
         },
         false},
        {"opacity 0.99", [](Document&, RasterLayer& l) { l.opacity = 0.99; }, true},
        {"fill 0.5", [](Document&, RasterLayer& l) { l.fill = 0.5; }, true},
        {"hidden", [](Document&, RasterLayer& l) { l.visible = false; }, true},
        {"multiply", [](Document&, RasterLayer& l) { l.blend = BlendMode::multiply; }, true},
        {"mask", [](Document&, RasterLayer& l) { l.mask = std::make_shared<Tiles>(0xFFFFFFFFu); }, true},
        {"effects", [](Document&, RasterLayer& l) { l.effects = std::make_shared<LayerEffects>(); }, true},
        {"blend-if", [](Document&, RasterLayer& l) { l.blendIf = std::make_shared<BlendRanges>(); }, true},
        {"second layer", [](Document& d, RasterLayer&) { d.layers.push_back(raster("two")); }, true},
        {"alpha channel", [](Document& d, RasterLayer&) { d.channels.push_back(AlphaChannel::of(nullptr, "c")); }, true},
        {"saved path", [](Document& d, RasterLayer&) { d.paths.push_back({"p", {}}); }, true},
        {"animation", [](Document& d, RasterLayer&) { d.animation = std::make_shared<Animation>(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document doc(10, 10);
        auto l = doc.add(raster("one"));
        c.change(doc, *l);
        EXPECT_EQ(doc.isLayered(), c.want);
    }
}

TEST(DocumentLayered, OtherKindsOfSingleLayerAndAnEmptyPictureAreLayered) {
    // These layers carry their default settings, so what counts is the kind of layer. A group
    // counts even when it holds a single plain raster layer.
    std::vector<LayerPtr> kinds = {std::make_shared<TextLayer>(), std::make_shared<ShapeLayer>(),
                                   std::make_shared<SmartObjectLayer>(), std::make_shared<AdjustmentLayer>(),
                                   std::make_shared<KeptLayer>(), group("g", {raster("in")})};
    for (const auto& l : kinds) {
        SCOPED_TRACE(l->typeName());
        Document doc(10, 10);
        doc.add(l);
        EXPECT_TRUE(doc.isLayered());
    }
    // Being flat takes exactly one plain raster layer, so a document with none is layered as well.
    Document empty(10, 10);
    EXPECT_TRUE(empty.isLayered());
}

// Picking and linking

TEST(DocumentPicking, APickedGroupStandsForItsChildrenAndTheResultIsBottomFirst) {
    Document doc(10, 10);
    auto child = raster("child", 1), other = raster("other", 2), low = raster("low", 3), top = raster("top", 5);
    auto g = group("g", {child, other});
    g->id = 4;
    doc.layers = {low, g, top};
    // The ids were given by hand, so the counter is moved past the highest of them, 5, as add
    // would have done.
    doc.nextId = 6;

    // The active layer counts as picked, but its group is picked too and already stands for it, so
    // child is not listed a second time.
    doc.active = child;
    doc.picked = {4};
    EXPECT_EQ(namesOf(doc.pickedLayers()), (Names{"g"}));

    doc.active = top;
    // The set holds its ids sorted as 1, 3, yet the result follows the tree from the bottom, with
    // the active layer joined in: low, child, top.
    doc.picked = {3, 1};
    EXPECT_EQ(namesOf(doc.pickedLayers()), (Names{"low", "child", "top"}));

    // An id that no layer has is passed over, and with no active layer to join in, nothing is
    // left.
    doc.active = nullptr;
    doc.picked = {99};
    EXPECT_TRUE(doc.pickedLayers().empty());
}

// Link 0 means "not linked", so two layers that both have 0 are no partners and linkedTo returns
// just the layer asked about. newLink gives one more than the highest number in use: 1 while no
// layer is linked, 8 once d holds 7.
TEST(DocumentLinks, LinkedToWithLinkedAndNewLink) {
    Document doc(10, 10);
    auto a = raster("a"), b = raster("b"), c = raster("c"), d = raster("d");
    doc.layers = {a, group("g", {b}), c, d};
    EXPECT_EQ(namesOf(doc.linkedTo(a)), (Names{"a"}));
    EXPECT_EQ(doc.newLink(), 1);
    EXPECT_EQ(namesOf(doc.withLinked({a, c})), (Names{"a", "c"}));

    a->link = 2;
    b->link = 2;
    d->link = 7;
    EXPECT_EQ(namesOf(doc.linkedTo(a)), (Names{"b", "a"})); // walk order: top first
    // withLinked keeps the order it was given and appends missing partners at the end, so b
    // follows c and a. In the next call b is already there and is not repeated.
    EXPECT_EQ(namesOf(doc.withLinked({c, a})), (Names{"c", "a", "b"}));
    EXPECT_EQ(namesOf(doc.withLinked({d, b, a})), (Names{"d", "b", "a"}));
    EXPECT_EQ(doc.newLink(), 8);
}

// A negative link does not count as the highest, so the answer is still 1. With the largest number
// in use, adding one would overflow, so the lowest free positive number is taken: 1 and 3 are in
// use, which gives 2.
TEST(DocumentLinks, NewLinkNeverWrapsNorGivesZero) {
    Document doc(10, 10);
    auto a = raster("a"), b = raster("b"), c = raster("c");
    doc.layers = {a, b, c};
    a->link = -1;
    EXPECT_EQ(doc.newLink(), 1);
    a->link = int64Max;
    b->link = 1;
    c->link = 3;
    EXPECT_EQ(doc.newLink(), 2);
}

// A link needs at least two holders. Number 4 is held by a and by b inside a group, so holders are
// counted across the whole tree; 9 and 5 have one holder each and go back to 0.
TEST(DocumentLinks, TidyLinksClearsNumbersHeldByOneLayer) {
    Document doc(10, 10);
    auto a = raster("a"), b = raster("b"), c = raster("c"), d = raster("d");
    doc.layers = {a, group("g", {b}), c, d};
    a->link = 4;
    b->link = 4;
    c->link = 9;
    d->link = 5;
    doc.tidyLinks();
    EXPECT_EQ(a->link, 4);
    EXPECT_EQ(b->link, 4);
    EXPECT_EQ(c->link, 0);
    EXPECT_EQ(d->link, 0);
}

// Paths

struct DocumentPaths : testing::Test {
    Document doc{10, 10};
    // Three paths of one entry with different numbers, so a comparison shows which of them was
    // written where. The third is not saved in the document.
    PathData one{{1, 0, 0, 0, 0, 0, 0, 0}};
    PathData two{{0, 5, 5, 5, 5, 5, 5, 1}};
    PathData three{{1, 9, 9, 9, 9, 9, 9, 0}};
    void SetUp() override { doc.paths = {{"one", one}, {"two", two}}; }
};

// Showing a saved path copies it into the work path and records its index. An index outside the
// list means "show none".
TEST_F(DocumentPaths, ShowPathShowsAValidIndexAndHidesForAnyOther) {
    doc.showPath(1);
    EXPECT_EQ(doc.activePath, 1);
    EXPECT_EQ(doc.workPath(), two);
    EXPECT_EQ(doc.paths[1].data, two);
    // With two saved paths, 2 is the first index past the end and -1 the value for "none"; the
    // largest integer checks that the range test does not overflow.
    for (int64_t bad : {int64_t(3), int64_t(2), int64_t(-1), int64Max}) {
        // A path has to be on show first, or hiding would have nothing to undo.
        doc.showPath(1);
        doc.showPath(bad);
        EXPECT_EQ(doc.activePath, -1);
        EXPECT_FALSE(doc.workPath().has_value());
        // Hiding empties the work path, and that must not be written through, or the saved path
        // would be lost.
        EXPECT_EQ(doc.paths[1].data, two);
    }
}

// While a saved path is shown, the work path and paths[activePath] have to hold the same data, so
// each assignment is stored in both.
TEST_F(DocumentPaths, AssigningTheWorkPathWritesThroughToTheShownSavedPath) {
    doc.showPath(1);
    doc.setWorkPath(three);
    EXPECT_EQ(doc.paths[1].data, three);
    EXPECT_EQ(doc.paths[0].data, one);
    EXPECT_EQ(doc.activePath, 1);

    // An edit made in place through the callback has to reach the saved path too, just as an
    // assignment does.
    doc.modifyWorkPath([](std::optional<PathData>& p) { p->push_back({0, 1, 2, 3, 4, 5, 6, 0}); });
    EXPECT_EQ(doc.paths[1].data.size(), 2u);
    EXPECT_EQ(doc.paths[1].data, *doc.workPath());

    // Clearing the work path hides the saved one instead of emptying it: its two entries remain.
    doc.setWorkPath(std::nullopt);
    EXPECT_EQ(doc.activePath, -1);
    EXPECT_EQ(doc.paths[1].data.size(), 2u);
}

// activePath can be set from outside, so it may point past the list. A write then touches no saved
// path, and clearing the work path leaves the stale 5 alone; hidePath resets it whatever its
// value.
TEST_F(DocumentPaths, WithoutAShownPathOrWithAStaleIndexNothingIsWrittenThrough) {
    doc.setWorkPath(three);
    EXPECT_EQ(doc.paths[0].data, one);
    EXPECT_EQ(doc.paths[1].data, two);
    doc.activePath = 5;
    doc.setWorkPath(std::nullopt);
    EXPECT_EQ(doc.activePath, 5);
    doc.hidePath();
    EXPECT_EQ(doc.activePath, -1);
}

// Painting target

TEST(DocumentTarget, TheFirstRuleThatAppliesDecides) {
    // The order of precedence is quick mask, then alpha channel, then the active layer's mask
    // while editMask is on, then that layer's pixels. The test switches the rules on from weakest
    // to strongest, so each new one has to override the one before.
    Document doc(10, 10);
    auto l = doc.add(raster("l"));
    auto quick = std::make_shared<Tiles>(0u);
    auto channelPlane = std::make_shared<Tiles>(0xFF000000u);
    doc.channels = {std::make_shared<AlphaChannel>("c0", channelPlane), AlphaChannel::of(nullptr, "c1")};
    auto mask = std::make_shared<Tiles>(0xFFFFFFFFu);

    EXPECT_EQ(doc.target(), l->pixels);
    doc.editMask = true;
    EXPECT_EQ(doc.target(), l->pixels); // no mask: falls through
    l->mask = mask;
    EXPECT_EQ(doc.target(), mask);
    doc.editChannel = 0;
    EXPECT_EQ(doc.target(), channelPlane);
    doc.quickMask = quick;
    EXPECT_EQ(doc.target(), quick);
    doc.quickMask.reset();
    doc.editChannel = 5; // out of range: passed over
    doc.editMask = false;
    EXPECT_EQ(doc.target(), l->pixels);

    // These kinds offer no plane to paint on, so callers have to handle a null target.
    for (LayerPtr other : {LayerPtr(std::make_shared<AdjustmentLayer>()), LayerPtr(group("g", {})),
                           LayerPtr(std::make_shared<KeptLayer>())}) {
        doc.active = other;
        EXPECT_EQ(doc.target(), nullptr) << other->typeName();
    }
    auto text = std::make_shared<TextLayer>();
    doc.active = text;
    EXPECT_EQ(doc.target(), text->pixels);
    doc.active = nullptr;
    EXPECT_EQ(doc.target(), nullptr);
}

// Callbacks

TEST(DocumentCallbacks, InvalidateSkipsEmptyRectanglesAndCallbacksRunInOrder) {
    Document doc(10, 10);
    std::vector<std::pair<int, RectI>> calls;
    doc.onInvalidated.push_back([&](const RectI& r) { calls.push_back({1, r}); });
    doc.onInvalidated.push_back([&](const RectI& r) { calls.push_back({2, r}); });

    // A width of 0 and a height of -1 both count as empty, and no listener is called for them.
    doc.invalidate({5, 5, 0, 10});
    doc.invalidate({5, 5, 10, -1});
    EXPECT_TRUE(calls.empty());
    doc.invalidate({5, 6, 7, 8});
    // invalidateAll does not use the canvas size. It reports a fixed square from -2^24 to 2^24 on
    // both axes, which also covers layer pixels lying outside the canvas.
    doc.invalidateAll();
    std::vector<std::pair<int, RectI>> want = {{1, {5, 6, 7, 8}},
                                               {2, {5, 6, 7, 8}},
                                               {1, {-16'777'216, -16'777'216, 33'554'432, 33'554'432}},
                                               {2, {-16'777'216, -16'777'216, 33'554'432, 33'554'432}}};
    EXPECT_EQ(calls, want);

    std::string order;
    // Each notify function runs its own list, in the order of registration, and leaves the others
    // alone.
    doc.onLayersChanged = {[&] { order += "L1"; }, [&] { order += "L2"; }};
    doc.onSelectionChanged = {[&] { order += "S"; }};
    doc.onResized = {[&] { order += "R"; }};
    doc.notifyLayers();
    doc.notifySelection();
    doc.notifyResized();
    EXPECT_EQ(order, "L1L2SR");
}

// The model does not announce its own changes, so code that edits a document has to call
// invalidate or the notify functions itself.
TEST(DocumentCallbacks, ModelOperationsCallNoCallback) {
    Document doc(10, 10);
    int calls = 0;
    doc.onInvalidated.push_back([&](const RectI&) { ++calls; });
    doc.onLayersChanged.push_back([&] { ++calls; });
    doc.onSelectionChanged.push_back([&] { ++calls; });
    doc.onResized.push_back([&] { ++calls; });
    auto l = doc.add(raster("l"));
    doc.setWorkPath(PathData{});
    doc.tidyLinks();
    doc.remove(*l);
    EXPECT_EQ(calls, 0);
}

// Alpha channels

TEST(DocumentChannels, ChannelFromNoSelectionIsBlackAndFromASelectionGreyInsideItsBounds) {
    // A null selection and one with nothing selected both give a plane that is black by its
    // background alone and stores no tiles.
    auto none = AlphaChannel::of(nullptr, "none");
    EXPECT_EQ(none->name, "none");
    EXPECT_EQ(none->pixels->background(), 0xFF000000u);
    EXPECT_EQ(none->pixels->count(), 0);
    auto empty = AlphaChannel::of(std::make_shared<Selection>(20, 20), "empty");
    EXPECT_EQ(empty->pixels->count(), 0);

    // One byte a pixel in rows of 40, so pixel (x, y) is at y * 40 + x. The value 128 is 0x80,
    // which becomes the opaque grey 0xFF808080.
    std::vector<uint8_t> bytes(40 * 30, 0);
    for (int y = 10; y < 15; ++y)
        for (int x = 10; x < 15; ++x) bytes[size_t(y * 40 + x)] = 128;
    auto sel = std::make_shared<Selection>(40, 30, bytes.data());
    ASSERT_EQ(sel->bounds(), RectI(10, 10, 5, 5));
    auto c = AlphaChannel::of(sel, "sel");
    // Pixels outside the selection are checked as well, because a stored tile is larger than the 5
    // x 5 square and its remainder has to be black.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            bool inside = x >= 10 && x < 15 && y >= 10 && y < 15;
            ASSERT_EQ(c->pixels->get(x, y), inside ? 0xFF808080u : 0xFF000000u) << x << "," << y;
        }
}

// The constructor keeps the plane it is given, while clone makes a plane of its own over the same
// tiles. Writing to either side then copies the tile first, so the clone still reads white after
// the source has changed.
TEST(DocumentChannels, CloneSharesTilesUntilOneSideIsWritten) {
    auto plane = std::make_shared<Tiles>(0xFF000000u);
    plane->set(3, 3, 0xFFFFFFFFu);
    AlphaChannel original("a", plane);
    EXPECT_EQ(original.pixels, plane);
    auto copy = original.clone();
    EXPECT_EQ(copy->name, "a");
    EXPECT_NE(copy->pixels, plane);
    EXPECT_TRUE(copy->pixels->sameAs(*plane));
    plane->set(3, 3, 0xFF101010u);
    EXPECT_EQ(copy->pixels->get(3, 3), 0xFFFFFFFFu);
}

// The picture source

TEST(PictureSourceRecord, LossNamesTheFirstThingEditingHereDoesNotKeep) {
    struct Case {
        const char* what;
        std::function<void(PictureSource&)> set;
        std::optional<std::string> want;
    };
    // The reasons are tried in the order note, frames, bits, CMYK, and the first that applies is
    // returned: three pages at 16 bits report the pages, and 16 bits with CMYK report the bits. A
    // note comes back with its first letter in lower case. Even an empty note counts as a loss,
    // because what matters is that the optional holds a value.
    const Case cases[] = {
        {"nothing", [](PictureSource&) {}, std::nullopt},
        {"note", [](PictureSource& p) { p.note = "Smart filters were dropped"; p.bits = 16; },
         "smart filters were dropped"},
        {"empty note", [](PictureSource& p) { p.note = ""; p.cmyk = true; }, ""},
        {"animated GIF", [](PictureSource& p) { p.kind = "com.compuserve.gif"; p.frames = 12; },
         "the original is animated (12 frames) and one frame is kept here"},
        {"pages", [](PictureSource& p) { p.kind = "public.tiff"; p.frames = 3; p.bits = 16; },
         "the original has 3 pages and one page is kept here"},
        {"16 bits and CMYK", [](PictureSource& p) { p.bits = 16; p.cmyk = true; },
         "the original has 16 bits a colour and pictures are edited at 8 here"},
        {"32 bits", [](PictureSource& p) { p.bits = 32; },
         "the original has 32 bits a colour and pictures are edited at 8 here"},
        {"CMYK", [](PictureSource& p) { p.cmyk = true; },
         "the original is in CMYK and pictures are edited in RGB here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureSource p;
        c.set(p);
        EXPECT_EQ(p.loss(), c.want);
    }
}

// Saving makes the document's own content the file's content, so the frames, bits, CMYK flag and
// note go back to "nothing lost". The kind, metadata and profile flag still describe the file and
// stay.
TEST(PictureSourceRecord, SavedForgetsTheLossButKeepsWhatDescribesTheFile) {
    PictureSource p;
    EXPECT_EQ(p.kind, "");
    EXPECT_EQ(p.frames, 1);
    EXPECT_EQ(p.bits, 8);
    p.kind = "com.compuserve.gif";
    p.metadata = std::make_shared<int>(5);
    p.hadProfile = true;
    p.frames = 4;
    p.bits = 16;
    p.cmyk = true;
    p.note = "Something";
    p.saved();
    EXPECT_EQ(p.loss(), std::nullopt);
    EXPECT_EQ(p.kind, "com.compuserve.gif");
    EXPECT_NE(p.metadata, nullptr);
    EXPECT_TRUE(p.hadProfile);
    EXPECT_EQ(p.frames, 1);
    EXPECT_EQ(p.bits, 8);
    EXPECT_FALSE(p.cmyk);
    EXPECT_FALSE(p.note.has_value());
}

TEST(DocumentFlatten, CompositesTheWholeCanvasOrARectangle) {
    Document doc(4, 3, 72);
    auto bottom = std::make_shared<RasterLayer>();
    bottom->pixels->fill(RectI(0, 0, 4, 3), 0xFF0000FF);
    doc.add(bottom);
    auto top = std::make_shared<RasterLayer>();
    top->pixels->set(1, 1, 0xFFFF0000);
    top->pixels->set(9, 9, 0xFF00FF00); // outside the canvas: not in the picture
    doc.add(top);

    auto whole = doc.flatten();
    ASSERT_EQ(whole->w, 4);
    ASSERT_EQ(whole->h, 3);
    for (int64_t y = 0; y < 3; ++y)
        for (int64_t x = 0; x < 4; ++x)
            EXPECT_EQ((*whole)(x, y), x == 1 && y == 1 ? 0xFFFF0000u : 0xFF0000FFu) << x << "," << y;

    // The rectangle's corner becomes (0, 0) of the result, so document pixel (1, 1) is read at (0,
    // 0) and (9, 9) at (8, 8). Pixels outside the canvas do appear when the rectangle reaches
    // them, and the result keeps the full 9 x 9 size.
    auto part = doc.flatten(RectI(1, 1, 9, 9));
    EXPECT_EQ(part->w, 9);
    EXPECT_EQ((*part)(0, 0), 0xFFFF0000u);
    EXPECT_EQ((*part)(8, 8), 0xFF00FF00u);
    EXPECT_EQ((*part)(4, 0), 0u); // beyond every layer's pixels
}

} // namespace
