// The badge words under a layer's name, and the layers panel's filter: which
// rows it gives for each criterion and when it is in effect at all.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Commands/LayerBadges.hpp"
#include "VintorPicture/Shared/Commands/LayersFilter.hpp"
#include "VintorPicture/Shared/Commands/SmartFilterLines.hpp"
#include "VintorPicture/Shared/StyleSession.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vintor;

namespace {

using Words = std::vector<std::string>;

// Sets nothing but the name, so whatever else a test sees is the layer class's own default. The id
// is not set here either; the filter fixture hands ids out once its tree stands.
template <class L>
std::shared_ptr<L> named(const std::string& name) {
    auto layer = std::make_shared<L>();
    layer->name = name;
    return layer;
}

// The 4 by 4 opaque patch is what keeps the layer out of the filter's Empty attribute. A raster
// layer made with named() alone has no paint and is listed there.
std::shared_ptr<RasterLayer> painted(const std::string& name) {
    auto layer = named<RasterLayer>(name);
    layer->pixels->fill({0, 0, 4, 4}, 0xFF112233);
    return layer;
}

// ---- Badges

TEST(LayerBadges, PlainLayerHasNoWordsAndNoTip) {
    const auto layer = painted("Layer 1");
    EXPECT_TRUE(LayerBadges::words(*layer).empty());
    EXPECT_FALSE(LayerBadges::tip(*layer).has_value());
    EXPECT_EQ(LayerBadges::joined(*layer), "");
}

// lockPixels is left off, so the lock word must close up to "alpha, position" with no gap for the
// missing one. The locks share one word behind a single padlock instead of giving a word apiece.
TEST(LayerBadges, ClippedTextInMultiplyHalfOpaqueWithLocksInOrderAndJoined) {
    auto layer = named<TextLayer>("T");
    layer->clip = true;
    layer->blend = BlendMode::multiply;
    layer->opacity = 0.5;
    layer->lockAlpha = true;
    layer->lockMove = true;
    const Words expected = {"clipped", "text", "Multiply", "50%", "\U0001F512 alpha, position"};
    EXPECT_EQ(LayerBadges::words(*layer), expected);
    EXPECT_EQ(LayerBadges::joined(*layer),
              "clipped \u00B7 text \u00B7 Multiply \u00B7 50% \u00B7 \U0001F512 alpha, position");
}

// Sets everything that earns a word on one layer, because the order can be checked only when the
// words stand side by side. A smart object is used so that the frame word and the kind word appear
// together.
TEST(LayerBadges, EveryWordInTableOrder) {
    auto layer = std::make_shared<SmartObjectLayer>();
    layer->frame = std::make_shared<FrameSpec>();
    layer->link = 7;
    layer->clip = true;
    layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    layer->effects = std::make_shared<LayerEffects>();
    // The style needs an effect in it: the fx word depends on an effect that is on, not on the
    // effects object alone.
    layer->effects->stroke = std::make_shared<StrokeFx>();
    layer->blend = BlendMode::linearDodge;
    layer->opacity = 0.25;
    layer->lockAlpha = layer->lockPixels = layer->lockMove = true;
    const Words expected = {"\u25A2 frame",   "\U0001F517 linked", "clipped", "mask", "fx", "smart object",
                            "Linear Dodge (Add)", "25%", "\U0001F512 alpha, pixels, position"};
    EXPECT_EQ(LayerBadges::words(*layer), expected);
}

// Raster, adjustment and kept layers must give an empty list rather than a word of their own. A
// new layer class that should show a kind word needs a row here.
TEST(LayerBadges, KindWordsByExactClass) {
    struct Case {
        LayerPtr layer;
        Words words;
    };
    const std::vector<Case> cases = {
        {named<TextLayer>("t"), {"text"}},
        {named<ShapeLayer>("s"), {"shape"}},
        {named<SmartObjectLayer>("o"), {"smart object"}},
        {named<RasterLayer>("p"), {}},
        {named<AdjustmentLayer>("a"), {}},
        {named<KeptLayer>("k"), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(LayerBadges::words(*c.layer), c.words) << c.layer->name;
}

// Groups are used because pass-through is a group's own mode: a group made without setting a mode
// is found under passThrough in the filter tests below. Both it and normal must stay silent, so a
// plain group shows no mode word.
TEST(LayerBadges, ModeWordLeavesOutNormalAndPassThrough) {
    struct Case {
        BlendMode mode;
        Words words;
    };
    for (const Case& c : std::vector<Case>{{BlendMode::passThrough, {}},
                                           {BlendMode::normal, {}},
                                           {BlendMode::screen, {"Screen"}},
                                           {BlendMode::colorBurn, {"Color Burn"}}}) {
        auto group = named<GroupLayer>("G");
        group->blend = c.mode;
        EXPECT_EQ(LayerBadges::words(*group), c.words) << rawValue(c.mode);
    }
}

TEST(LayerBadges, OpacityWordRoundsHalvesAwayFromZeroAndOnlyBelowOne) {
    struct Case {
        double opacity;
        Words words;
    };
    // The word is chosen by the stored value, not by the rounded one: 0.995 is below 1, so it
    // shows although 99.5 rounds to 100%. 0.125 is 12.5 and gives 13%, and 0.005 is 0.5 and gives
    // 1%; rounding halves to even would give 12% and 0%.
    for (const Case& c : std::vector<Case>{{1.0, {}},
                                           {0.995, {"100%"}},
                                           {0.004, {"0%"}},
                                           {0.005, {"1%"}},
                                           {0.125, {"13%"}},
                                           {0.0, {"0%"}}}) {
        auto layer = painted("L");
        layer->opacity = c.opacity;
        EXPECT_EQ(LayerBadges::words(*layer), c.words) << c.opacity;
    }
}

// The mask word follows from the mask being there, whatever maskEnabled says. The fx word needs
// both switches, the style's own and that of at least one effect, so each is turned off in turn
// with the other left on.
TEST(LayerBadges, DisabledMaskStillShowsAndStyleNeedsAnEffectOn) {
    auto layer = painted("L");
    layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    layer->maskEnabled = false;
    layer->effects = std::make_shared<LayerEffects>();
    layer->effects->dropShadow = std::make_shared<ShadowFx>();
    EXPECT_EQ(LayerBadges::words(*layer), (Words{"mask", "fx"}));
    layer->effects->enabled = false;
    EXPECT_EQ(LayerBadges::words(*layer), (Words{"mask"}));
    // The style is switched on again first, so that the missing word can come only from the
    // shadow's own switch.
    layer->effects->enabled = true;
    layer->effects->dropShadow->on = false;
    EXPECT_EQ(LayerBadges::words(*layer), (Words{"mask"}));
}

TEST(LayerBadges, ArtboardAndFrameTips) {
    auto board = named<GroupLayer>("Board");
    board->frame = std::make_shared<FrameSpec>();
    board->frame->artboard = true;
    // Both sizes are halves on purpose. The tip rounds them to the even neighbour, 2.5 to 2 and
    // 3.5 to 4, unlike the opacity word, which takes halves away from zero and would make the
    // first one 3.
    board->frame->w = 2.5;
    board->frame->h = 3.5;
    EXPECT_EQ(LayerBadges::words(*board), (Words{"\u25A3 artboard"}));
    EXPECT_EQ(LayerBadges::tip(*board),
              "An artboard, 2 \u00D7 4: what is in it is cut to it (File > Export > Artboards to Files)");

    auto framed = named<SmartObjectLayer>("Frame");
    framed->frame = std::make_shared<FrameSpec>();
    const Words words = LayerBadges::words(*framed);
    // An ASSERT, because front() and back() on an empty list would be undefined; the test has to
    // stop here if the words are missing.
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words.front(), "\u25A2 frame");
    EXPECT_EQ(words.back(), "smart object");
    EXPECT_EQ(LayerBadges::tip(*framed), "A frame: File > Place Embedded with it chosen puts a picture in it");
}

// ---- Filter

// Bottom to top: Background (pixels), Overlay (pixels, hidden, in multiply),
// Closed (collapsed group: Layer 1 under Words), Levels (adjustment), Shape,
// Smart. Names chosen so "lay" hits Layer 1 and Overlay only.
class LayersFilterTree : public ::testing::Test {
protected:
    // Children and layers are listed bottom first, the reverse of the order in which rows come
    // out. The group is both collapsed and hidden, so the tests can tell a filter that reaches
    // into it from the plain tree, which does not.
    void SetUp() override {
        background = painted("Background");
        overlay = painted("Overlay");
        overlay->visible = false;
        overlay->blend = BlendMode::multiply;
        group = named<GroupLayer>("Closed");
        group->expanded = false;
        group->visible = false;
        // Made with named() and never painted, unlike Background and Overlay, so the Empty
        // attribute has a raster layer to find.
        inner = named<RasterLayer>("Layer 1");
        text = named<TextLayer>("Words");
        group->children = {inner, text};
        adjustment = named<AdjustmentLayer>("Levels");
        shape = named<ShapeLayer>("Shape");
        smart = named<SmartObjectLayer>("Smart");
        doc.layers = {background, overlay, group, adjustment, shape, smart};
        // Ids come last because the walk starts from doc.layers and can reach only what already
        // hangs there. A layer added to the tree after this point would need an id of its own.
        for (const auto& e : doc.walk(true)) e.layer->id = doc.newId();
    }

    // Collects the names top row first. With a filter in effect the result is a flat list, so
    // every depth must be 0; without one the check compares a depth with itself and cannot fail.
    std::vector<std::string> rowNames(const LayersFilter& filter) const {
        std::vector<std::string> out;
        for (const auto& row : filter.rows(doc)) {
            EXPECT_EQ(row.depth, filter.inEffect() ? 0 : row.depth);
            out.push_back(row.layer->name);
        }
        return out;
    }
    // Gives a switched-on filter with every other field at its default. For criteria 0 and 1 that
    // is not yet enough to put it in effect, since no kind is set and the name is empty.
    static LayersFilter by(int64_t criterion) {
        LayersFilter f;
        f.on = true;
        f.by = criterion;
        return f;
    }

    Document doc{16, 16};
    std::shared_ptr<RasterLayer> background, overlay, inner;
    std::shared_ptr<GroupLayer> group;
    std::shared_ptr<TextLayer> text;
    std::shared_ptr<AdjustmentLayer> adjustment;
    std::shared_ptr<ShapeLayer> shape;
    std::shared_ptr<SmartObjectLayer> smart;
};

using Names = std::vector<std::string>;

// These defaults are what by() leaves in place, so the tests below lean on them: by(3) alone looks
// for multiply, and by(2) alone for the drop shadow, which is index 0 of the style names.
TEST_F(LayersFilterTree, DefaultsAreKindMultiplyVisibleAndOff) {
    const LayersFilter f;
    EXPECT_EQ(f.by, 0);
    EXPECT_EQ(f.kinds, (std::array<bool, 5>{}));
    EXPECT_EQ(f.name, "");
    EXPECT_EQ(f.effect, 0);
    EXPECT_EQ(f.mode, rawValue(BlendMode::multiply));
    EXPECT_EQ(f.attribute, 0);
    EXPECT_FALSE(f.on);
    EXPECT_EQ(StyleSession::names[f.effect], "Drop Shadow");
}

// Kind and name need something chosen before they filter, since otherwise turning the filter on
// would empty the panel. Effect, mode and attribute have a usable default and count at once, and
// so does an index past the last criterion.
TEST_F(LayersFilterTree, InEffectOnlyWhenOnAndTheCriterionHasSomethingToFilterBy) {
    struct Case {
        const char* what;
        LayersFilter filter;
        bool inEffect;
    };
    LayersFilter off = by(3);
    off.on = false;
    LayersFilter kindSet = by(0);
    kindSet.kinds[2] = true;
    LayersFilter named = by(1);
    named.name = "x";
    const std::vector<Case> cases = {
        {"off", off, false},           {"kind, none set", by(0), false}, {"kind, one set", kindSet, true},
        {"name, empty", by(1), false}, {"name, letters", named, true},  {"effect", by(2), true},
        {"mode", by(3), true},         {"attribute", by(4), true},      {"beyond attribute", by(9), true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.filter.inEffect(), c.inEffect) << c.what;
}

TEST_F(LayersFilterTree, NotInEffectGivesTheUsualTreeWithDepthsAndClosedGroupsClosed) {
    const Names tree = {"Smart", "Shape", "Levels", "Closed", "Overlay", "Background"};
    for (const LayersFilter& f : {LayersFilter{}, by(0), by(1)}) {
        const auto rows = f.rows(doc);
        Names names;
        for (const auto& r : rows) names.push_back(r.layer->name);
        EXPECT_EQ(names, tree);
    }
    // Opening the group adds its two children to the six rows. Words is the later child and so the
    // upper one: Smart, Shape, Levels and Closed take rows 0 to 3, and Words is row 4 at depth 1.
    group->expanded = true;
    const auto rows = by(1).rows(doc);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[4].layer, text);
    EXPECT_EQ(rows[4].depth, 1);
}

TEST_F(LayersFilterTree, ByNameIgnoresCaseAndReachesIntoCollapsedGroupsFlat) {
    LayersFilter f = by(1);
    f.name = "LAY";
    EXPECT_EQ(rowNames(f), (Names{"Layer 1", "Overlay"}));
    // A group is matched by its own name like any other layer, and its children do not come along
    // with it.
    f.name = "closed";
    EXPECT_EQ(rowNames(f), (Names{"Closed"}));
    f.name = "nothing like it";
    EXPECT_TRUE(f.rows(doc).empty());
}

// Folding case must work beyond ASCII, so "über" finds "Über", but it must not strip accents, so
// "uber" finds nothing.
TEST_F(LayersFilterTree, ByNameComparesAccentsAndNonAsciiCase) {
    overlay->name = "Über Ebene";
    LayersFilter f = by(1);
    f.name = "über";
    EXPECT_EQ(rowNames(f), (Names{"Über Ebene"}));
    f.name = "uber";
    EXPECT_TRUE(f.rows(doc).empty());
}

TEST_F(LayersFilterTree, ByKindEachKindAlone) {
    const std::vector<Names> expected = {
        {"Layer 1", "Overlay", "Background"}, {"Levels"}, {"Words"}, {"Shape"}, {"Smart"},
    };
    // The index is the position in the kinds array: 0 pixels, 1 adjustment, 2 text, 3 shape, 4
    // smart object. Reordering that array would change what a stored filter means.
    for (size_t k = 0; k < 5; ++k) {
        LayersFilter f = by(0);
        f.kinds[k] = true;
        EXPECT_EQ(rowNames(f), expected[k]) << k;
    }
    LayersFilter two = by(0);
    // Several kinds add up, and the rows keep the order of the tree rather than that of the kinds:
    // Smart has the higher index yet comes first because it lies on top.
    two.kinds[2] = two.kinds[4] = true;
    EXPECT_EQ(rowNames(two), (Names{"Smart", "Words"}));
}

TEST_F(LayersFilterTree, ByModeMatchesTheRawValue) {
    LayersFilter f = by(3);
    EXPECT_EQ(rowNames(f), (Names{"Overlay"}));
    // The fixture gives the group no mode, so this also shows that a new group starts as
    // pass-through.
    f.mode = rawValue(BlendMode::passThrough);
    EXPECT_EQ(rowNames(f), (Names{"Closed"}));
    overlay->blend = BlendMode::normal;
    f.mode = rawValue(BlendMode::multiply);
    EXPECT_TRUE(f.rows(doc).empty());
}

// Each layer stands for one case: Background has a bevel, Shape a shadow in a style that is off,
// Words a shadow that is itself off, and Smart a pattern overlay. Index 0 therefore finds nothing,
// 4 finds Background and 9 finds Smart.
TEST_F(LayersFilterTree, ByEffectFollowsTheDialogOrderAndNeedsTheStyleOn) {
    background->effects = std::make_shared<LayerEffects>();
    background->effects->bevel = std::make_shared<BevelFx>();
    shape->effects = std::make_shared<LayerEffects>();
    shape->effects->dropShadow = std::make_shared<ShadowFx>();
    shape->effects->enabled = false;
    text->effects = std::make_shared<LayerEffects>();
    text->effects->dropShadow = std::make_shared<ShadowFx>();
    text->effects->dropShadow->on = false;
    smart->effects = std::make_shared<LayerEffects>();
    smart->effects->patternOverlay = std::make_shared<PatternFx>();

    LayersFilter f = by(2);
    EXPECT_TRUE(rowNames(f).empty()) << "a switched-off style or effect is left out";
    f.effect = 4;
    EXPECT_EQ(rowNames(f), (Names{"Background"}));
    f.effect = 9;
    EXPECT_EQ(rowNames(f), (Names{"Smart"}));
    // An index past the end is brought back to the last effect, so 40 behaves as 9 does.
    f.effect = 40;
    EXPECT_EQ(rowNames(f), (Names{"Smart"})) << "beyond the list counts as the last effect";
}

// The lists below stand in the order of LayersFilter::attributes, and the loop index is the
// attribute itself. Each layer is given what just one or two of them look for.
TEST_F(LayersFilterTree, ByAttribute) {
    adjustment->lockMove = true;
    shape->link = 3;
    inner->clip = true;
    text->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    // A switched-off mask still counts as a mask here, as it does for the badge word.
    text->maskEnabled = false;
    smart->effects = std::make_shared<LayerEffects>();
    smart->effects->satin = std::make_shared<SatinFx>();
    background->fill = 0.5;
    // Fresh ranges hide nothing, so Shape must stay out of Advanced Blending until one of them is
    // narrowed further down.
    shape->blendIf = std::make_shared<BlendRanges>();
    // Shape and Smart get paint so that the Empty attribute leaves them out.
    shape->pixels->fill({0, 0, 2, 2}, 0xFF000000);
    smart->pixels->fill({0, 0, 2, 2}, 0xFF000000);

    const std::vector<Names> expected = {
        // Visible: a visible layer inside a hidden group counts.
        {"Smart", "Shape", "Levels", "Words", "Layer 1", "Background"},
        {"Closed", "Overlay"},
        {"Levels"},
        // Empty: never painted raster layers; not the adjustment or the group.
        {"Words", "Layer 1"},
        {"Shape"},
        {"Layer 1"},
        {"Words"},
        {"Smart"},
        // Advanced Blending: fill below 1; open blend-if ranges do not count.
        {"Background"},
    };
    for (size_t a = 0; a < expected.size(); ++a) {
        LayersFilter f = by(4);
        f.attribute = int64_t(a);
        EXPECT_EQ(rowNames(f), expected[a]) << LayersFilter::attributes[a];
    }
    // Narrowing a single range is enough to bring Shape in. Background stays in through its fill
    // of 0.5, so either condition does on its own.
    shape->blendIf->set(0, false, 10, 20, 200, 255);
    LayersFilter advanced = by(4);
    advanced.attribute = 8;
    EXPECT_EQ(rowNames(advanced), (Names{"Shape", "Background"}));
    advanced.attribute = 99;
    EXPECT_EQ(rowNames(advanced), (Names{"Shape", "Background"})) << "beyond the list counts as the last attribute";
}

// shows() judges one layer by the criterion and does not look at the switch, whereas rows() does
// and gives the six rows of the usual tree while the filter is off. Going to another criterion and
// back must not lose the typed name.
TEST_F(LayersFilterTree, ShowsIgnoresTheSwitchAndTheFieldsOfOtherCriteriaStay) {
    LayersFilter f = by(1);
    f.name = "smart";
    f.on = false;
    EXPECT_TRUE(f.shows(*smart));
    EXPECT_FALSE(f.shows(*shape));
    EXPECT_EQ(f.rows(doc).size(), 6u);
    f.by = 3;
    f.by = 1;
    f.on = true;
    EXPECT_EQ(rowNames(f), (Names{"Smart"}));
}

} // namespace
