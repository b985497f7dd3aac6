// The layer style session without its dialog: the fields each page lists, the
// records a switched-on effect starts from, what the edit mark counts, and what
// OK and Cancel leave on the layer.
#include "VintorPicture/Shared/StyleSession.hpp"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

using namespace vintor;

namespace {

// A field is a variant, so the visitor is built for each alternative. The constexpr branch keeps
// BlendIf away from v.label, which that type therefore need not have; it gets a fixed marker
// instead, so a whole page can be compared as one list of strings.
std::string fieldLabel(const StyleSession::Field& f) {
    return std::visit(
        [](const auto& v) -> std::string {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, StyleSession::BlendIf>) {
                return "(Blend If)";
            } else {
                return v.label;
            }
        },
        f);
}

std::vector<std::string> labels(const std::vector<StyleSession::Field>& fields) {
    std::vector<std::string> out;
    for (const auto& f : fields) out.push_back(fieldLabel(f));
    return out;
}

// Gives back a reference into the vector passed in, so the vector must outlive it. With a
// temporary, as in fieldAt<...>(s->fields(6), 0).set(40), it holds until the end of that
// statement; a reference kept longer needs the page in a local first. The expectations only
// report: a bad index or a wrong type still throws from at() or std::get and ends the test.
template <class T>
const T& fieldAt(const std::vector<StyleSession::Field>& fields, size_t i) {
    EXPECT_LT(i, fields.size());
    EXPECT_TRUE(std::holds_alternative<T>(fields.at(i))) << "field " << i;
    return std::get<T>(fields.at(i));
}

struct SessionFixture : ::testing::Test {
    std::shared_ptr<RasterLayer> layer = std::make_shared<RasterLayer>();
    // Counts the calls of the redraw callback handed to the session.
    int redraws = 0;
    std::unique_ptr<StyleSession> s;

    // Kept apart from the fixture's construction because the session takes its starting values
    // from the layer as it is made. Whatever a test gives the layer as its original state has to
    // be set before this call.
    void start() {
        s = std::make_unique<StyleSession>(layer, [this] { ++redraws; });
    }
};

TEST_F(SessionFixture, EachPageListsItsFieldsOnceItsRecordExists) {
    // The row number is the page number, so the order of the rows matters. Labels need not be
    // unique within a page: the bevel row has Highlight and Shadow twice each. That is why the
    // tests pick fields by position and not by label.
    const std::vector<std::vector<std::string>> want = {
        {"Blend mode", "Colour", "Opacity", "Angle", "Distance", "Spread", "Size"},
        {"Blend mode", "Colour", "Opacity", "Angle", "Distance", "Spread", "Size"},
        {"Blend mode", "Colour", "Opacity", "Spread", "Size"},
        {"Blend mode", "Colour", "Opacity", "Spread", "Size"},
        {"Style", "Direction", "Size", "Depth", "Soften", "Angle", "Altitude", "Highlight", "Highlight mode",
         "Highlight", "Shadow", "Shadow mode", "Shadow"},
        {"Blend mode", "Colour", "Opacity", "Angle", "Distance", "Size", "Invert"},
        {"Size", "Position", "Blend mode", "Opacity", "Colour"},
        {"Blend mode", "Colour", "Opacity"},
        {"Blend mode", "Opacity", "Gradient", "Style", "Angle", "Scale", "Reverse"},
        {"Blend mode", "Opacity", "Pattern", "Scale"},
    };
    start();
    // A page without a record lists nothing and reads as off. set(page, true) makes the record,
    // and only then are there values for the fields to work on.
    for (int64_t page = 0; page < StyleSession::pageCount; ++page) {
        EXPECT_TRUE(s->fields(page).empty()) << page;
        EXPECT_FALSE(s->on(page)) << page;
        s->set(page, true);
        EXPECT_TRUE(s->on(page)) << page;
        EXPECT_EQ(labels(s->fields(page)), want[size_t(page)]) << StyleSession::pageNames()[size_t(page)];
    }
    // One redraw for each of the ten set calls; asking fields() and on() adds none.
    EXPECT_EQ(redraws, 10);
}

// Most records must equal a default-constructed one. The literal values checked beside them pin
// the defaults themselves, since comparing with ShadowFx{} or GlowFx{} alone would still pass if a
// default changed.
TEST_F(SessionFixture, SwitchedOnEffectsStartFromTheirTabledValues) {
    start();
    for (int64_t page = 0; page < StyleSession::pageCount; ++page) s->set(page, true);
    const LayerEffects& fx = *layer->effects;
    EXPECT_EQ(*fx.dropShadow, ShadowFx{});
    // The inner shadow does not start from the plain ShadowFx defaults that the drop shadow uses:
    // its distance and size are both 5.
    ShadowFx inner;
    inner.distance = 5;
    inner.size = 5;
    EXPECT_EQ(*fx.innerShadow, inner);
    EXPECT_EQ(fx.innerShadow->color, 0xFF000000u);
    EXPECT_EQ(*fx.outerGlow, GlowFx{});
    EXPECT_EQ(*fx.innerGlow, GlowFx{});
    EXPECT_EQ(fx.outerGlow->color, 0xFFFFFFBEu);
    EXPECT_EQ(*fx.bevel, BevelFx{});
    EXPECT_EQ(*fx.satin, SatinFx{});
    EXPECT_EQ(fx.satin->angle, 19);
    EXPECT_EQ(*fx.stroke, StrokeFx{});
    EXPECT_EQ(fx.stroke->size, 3);
    EXPECT_EQ(*fx.colorOverlay, OverlayFx{});
    EXPECT_EQ(fx.colorOverlay->color, 0xFFFF0000u);
    EXPECT_EQ(*fx.gradientOverlay, GradientFx{});
    EXPECT_EQ(*fx.patternOverlay, PatternFx{});
    EXPECT_EQ(fx.patternOverlay->pattern, "Checkerboard");
}

// Setting a page to off when it has no record still makes one, with on false, so that the page has
// its five fields to show. This counts as an effect edit: the version moves, fxTouched is raised,
// and OK therefore keeps the style although nothing in it is switched on.
TEST_F(SessionFixture, ShowingAnOffPageMakesItsRecordSwitchedOff) {
    start();
    EXPECT_TRUE(s->fields(6).empty());
    const int64_t v0 = layer->effects->version;
    s->set(6, false);
    ASSERT_TRUE(layer->effects->stroke);
    EXPECT_FALSE(layer->effects->stroke->on);
    EXPECT_FALSE(s->on(6));
    EXPECT_EQ(s->fields(6).size(), 5u);
    EXPECT_TRUE(s->fxTouched);
    EXPECT_NE(layer->effects->version, v0);
    s->finishOK();
    ASSERT_TRUE(layer->effects);
    EXPECT_FALSE(layer->effects->stroke->on);
}

// A layer without effects is given an enabled, empty style for as long as the session runs, and
// before stays null to remember that there was none. Opening redraws nothing. As no effect was
// touched, OK takes the style off again and redraws once.
TEST_F(SessionFixture, LayerWithoutStyleGetsAnEnabledOneOnlyWhileOpen) {
    start();
    ASSERT_TRUE(layer->effects);
    EXPECT_EQ(layer->effects, s->fx);
    EXPECT_TRUE(layer->effects->enabled);
    EXPECT_FALSE(s->before);
    EXPECT_EQ(redraws, 0);
    s->finishOK();
    EXPECT_FALSE(layer->effects);
    EXPECT_EQ(redraws, 1);
}

// Switching off clears the record's on flag but does not remove the record, so its values survive.
// The pages never set, such as the inner shadow, get no record.
TEST_F(SessionFixture, OnAndOffAgainKeepsOneSwitchedOffRecordAfterOK) {
    start();
    s->set(0, true);
    s->set(0, false);
    s->finishOK();
    ASSERT_TRUE(layer->effects);
    ASSERT_TRUE(layer->effects->dropShadow);
    EXPECT_FALSE(layer->effects->dropShadow->on);
    EXPECT_FALSE(layer->effects->innerShadow);
}

// Switching the inner glow on counts as an effect edit, which OK would keep; Cancel goes by
// before, which is null here.
TEST_F(SessionFixture, CancelAlwaysLeavesAStylelessLayerWithout) {
    start();
    s->set(3, true);
    s->finishCancel();
    EXPECT_FALSE(layer->effects);
}

// The session switches the layer's own style on while it is open and notes in wasEnabled that it
// was off. OK puts the flag back only if no effect was edited, so merely looking at the style does
// not switch it on for good.
TEST_F(SessionFixture, SwitchedOffStyleShowsWhileOpenAndGoesOffAgainUntouched) {
    layer->effects = std::make_shared<LayerEffects>();
    layer->effects->enabled = false;
    layer->effects->dropShadow = std::make_shared<ShadowFx>();
    const auto own = layer->effects;
    start();
    EXPECT_FALSE(s->wasEnabled);
    EXPECT_EQ(layer->effects, own); // edited in place, not a copy
    EXPECT_TRUE(own->enabled);
    // edited() looks at shown to decide which kind of edit to mark, so shown has to be set before
    // the call.
    s->shown = StyleSession::blendingPage;
    s->edited(); // a blending edit does not count as an effect edit
    s->finishOK();
    EXPECT_EQ(layer->effects, own);
    EXPECT_FALSE(own->enabled);
}

TEST_F(SessionFixture, SwitchedOffStyleStaysOnOnceAnEffectIsEdited) {
    layer->effects = std::make_shared<LayerEffects>();
    layer->effects->enabled = false;
    layer->effects->dropShadow = std::make_shared<ShadowFx>();
    start();
    s->shown = 0;
    // Field 4 of the drop shadow page is Distance, after Blend mode, Colour, Opacity and Angle.
    // The setter writes the record; the edited() call after it is what marks the style as changed,
    // so that OK leaves it enabled.
    fieldAt<StyleSession::Slider>(s->fields(0), 4).set(20);
    s->edited();
    s->finishOK();
    ASSERT_TRUE(layer->effects);
    EXPECT_TRUE(layer->effects->enabled);
    EXPECT_EQ(layer->effects->dropShadow->distance, 20);
}

// Blend, fill and blendIf start away from the layer's defaults (normal, 1 and none), so putting
// the values back cannot be mistaken for a reset to the defaults.
TEST_F(SessionFixture, CancelPutsBackEveryStartingValueAndTheCopiedStyle) {
    layer->blend = BlendMode::screen;
    layer->opacity = 0.8;
    layer->fill = 0.6;
    layer->blendIf = std::make_shared<BlendRanges>();
    layer->blendIf->set(1, false, 10, 20, 200, 230);
    // Held by value, because the ranges object on the layer is dropped further down and only its
    // contents can be compared after Cancel.
    const auto ranges = layer->blendIf->v;
    layer->effects = std::make_shared<LayerEffects>();
    layer->effects->stroke = std::make_shared<StrokeFx>();
    layer->effects->stroke->size = 7;
    // This second owner keeps the edited style alive after Cancel has taken it off the layer, so
    // that it can still be looked at.
    const auto own = layer->effects;
    start();

    s->shown = StyleSession::blendingPage;
    const auto page = s->fields(StyleSession::blendingPage);
    fieldAt<StyleSession::Blend>(page, 0).set(BlendMode::multiply);
    fieldAt<StyleSession::Slider>(page, 1).set(0.1);
    fieldAt<StyleSession::Slider>(page, 2).set(0.2);
    layer->blendIf = nullptr; // as the Blend If block does for open ranges
    s->edited();
    // From here on edited() marks an effect edit, so both marks end up raised.
    s->shown = 6;
    fieldAt<StyleSession::Slider>(s->fields(6), 0).set(40);
    s->edited();
    // Adds a drop shadow that the copy in before does not have; after Cancel it must be gone.
    s->set(0, true);
    EXPECT_TRUE(s->blendTouched);
    EXPECT_TRUE(s->fxTouched);

    s->finishCancel();
    EXPECT_EQ(layer->blend, BlendMode::screen);
    EXPECT_EQ(layer->opacity, 0.8);
    EXPECT_EQ(layer->fill, 0.6);
    ASSERT_TRUE(layer->blendIf);
    EXPECT_EQ(layer->blendIf->v, ranges);
    ASSERT_TRUE(layer->effects);
    // Cancel swaps the pointer to the copy made at the start instead of writing old values into
    // the edited object. The stroke size is therefore 7 on the layer and still 40 in own, and a
    // pointer taken while the session was open no longer belongs to the layer.
    EXPECT_NE(layer->effects, own);
    EXPECT_EQ(layer->effects, s->before);
    EXPECT_EQ(layer->effects->stroke->size, 7);
    EXPECT_FALSE(layer->effects->dropShadow);
    EXPECT_EQ(own->stroke->size, 40); // the edited object is dropped, not rewound
}

// Only the opacity goes from 0.5 to 0.9 and back. Cancel must not disturb the values that were
// never edited, nor leave behind ranges or a style that the layer did not have.
TEST_F(SessionFixture, CancelAfterOneEditRestoresTheOthersUnchanged) {
    layer->opacity = 0.5;
    start();
    s->shown = StyleSession::blendingPage;
    fieldAt<StyleSession::Slider>(s->fields(StyleSession::blendingPage), 1).set(0.9);
    s->edited();
    s->finishCancel();
    EXPECT_EQ(layer->opacity, 0.5);
    EXPECT_EQ(layer->fill, 1);
    EXPECT_EQ(layer->blend, BlendMode::normal);
    EXPECT_FALSE(layer->blendIf);
    EXPECT_FALSE(layer->effects);
}

// blendIf0 has to be an object of its own. The ranges can be changed in place, as done here after
// the start, and a shared pointer to the same object would change with them and leave Cancel
// nothing to restore.
TEST_F(SessionFixture, BlendIfCopyIsTakenAtTheStart) {
    layer->blendIf = std::make_shared<BlendRanges>();
    layer->blendIf->set(0, true, 5, 5, 250, 250);
    const auto v = layer->blendIf->v;
    start();
    ASSERT_TRUE(s->blendIf0);
    EXPECT_NE(s->blendIf0, layer->blendIf);
    layer->blendIf->set(0, true, 0, 0, 255, 255);
    EXPECT_EQ(s->blendIf0->v, v);
}

TEST_F(SessionFixture, EditMarkCountsByTheShownPage) {
    start();
    s->set(0, true);
    // Lowered by hand, since switching the drop shadow on has already counted as an effect edit.
    s->fxTouched = false;
    const int64_t v0 = layer->effects->version;
    // The switch above has redrawn too, so the count is taken relative to this point.
    const int r0 = redraws;
    s->shown = StyleSession::blendingPage;
    s->edited();
    EXPECT_TRUE(s->blendTouched);
    EXPECT_FALSE(s->fxTouched);
    EXPECT_EQ(layer->effects->version, v0);
    s->shown = 0;
    s->edited();
    EXPECT_TRUE(s->fxTouched);
    EXPECT_NE(layer->effects->version, v0);
    // Both kinds of edit redraw, although only the one on an effect page moves the style's
    // version.
    EXPECT_EQ(redraws, r0 + 2);
}

// A group offers opacity alone, so the same slider is field 1 for a raster layer and field 0 for a
// group. Code that picks by position has to know the kind of layer.
TEST_F(SessionFixture, BlendingPageOfARasterAndOfAGroupLayer) {
    start();
    const auto page = s->fields(StyleSession::blendingPage);
    EXPECT_EQ(labels(page), (std::vector<std::string>{"Blend Mode", "Opacity", "Fill Opacity", "(Blend If)"}));
    const auto& fill = fieldAt<StyleSession::Slider>(page, 2);
    EXPECT_EQ(fill.hint, "Fades the layer's own pixels but not its style");
    EXPECT_EQ(fieldAt<StyleSession::Slider>(page, 1).hint, "");
    s->finishCancel();

    auto group = std::make_shared<GroupLayer>();
    StyleSession g(group, {});
    const auto groupPage = g.fields(StyleSession::blendingPage);
    EXPECT_EQ(labels(groupPage), std::vector<std::string>{"Opacity"});
    fieldAt<StyleSession::Slider>(groupPage, 0).set(0.25);
    EXPECT_EQ(group->opacity, 0.25);
}

// get() and set() speak in stored units and scale turns these into what is shown: 0.37 * 100 shows
// 37, and a typed 62 is stored as 62 / 100 = 0.62. The comparisons allow for rounding in that
// product and quotient.
TEST_F(SessionFixture, SlidersShowStoredTimesScale) {
    layer->opacity = 0.37;
    start();
    s->set(8, true);
    const auto blending = s->fields(StyleSession::blendingPage);
    const auto gradient = s->fields(8);
    const auto& opacity = fieldAt<StyleSession::Slider>(blending, 1);
    EXPECT_EQ(opacity.scale, 100);
    EXPECT_EQ(opacity.minimum, 0);
    EXPECT_EQ(opacity.maximum, 100);
    EXPECT_EQ(opacity.unit, "%");
    EXPECT_NEAR(opacity.get() * opacity.scale, 37, 1e-9);
    opacity.set(62 / opacity.scale);
    EXPECT_NEAR(layer->opacity, 0.62, 1e-12);

    // Percent scales are stored in percent: scale 1.
    const auto& scale = fieldAt<StyleSession::Slider>(gradient, 5);
    EXPECT_EQ(scale.label, "Scale");
    EXPECT_EQ(scale.scale, 1);
    EXPECT_EQ(scale.minimum, 10);
    EXPECT_EQ(scale.maximum, 150);
    scale.set(120);
    EXPECT_EQ(layer->effects->gradientOverlay->scale, 120);

    const auto& angle = fieldAt<StyleSession::Slider>(gradient, 4);
    EXPECT_EQ(angle.minimum, -180);
    EXPECT_EQ(angle.unit, "°");
}

TEST_F(SessionFixture, BevelStyleAndDirectionIndices) {
    start();
    s->set(4, true);
    // The page's fields edit this same record in place, so the reference sees each change made
    // through them.
    auto& bevel = *layer->effects->bevel;
    const auto page = s->fields(4);
    const auto& style = fieldAt<StyleSession::Options>(page, 0);
    const auto& direction = fieldAt<StyleSession::Options>(page, 1);
    EXPECT_EQ(style.choices, (std::vector<std::string>{"Inner Bevel", "Emboss"}));
    EXPECT_EQ(direction.choices, (std::vector<std::string>{"Up", "Down"}));
    EXPECT_EQ(style.get(), 0);
    EXPECT_EQ(direction.get(), 0); // up is set
    // Direction runs against its flag: index 0 is up = true and index 1 is up = false. Style runs
    // with its flag, index 1 being emboss = true.
    direction.set(1);
    EXPECT_FALSE(bevel.up);
    EXPECT_EQ(direction.get(), 1);
    direction.set(0);
    EXPECT_TRUE(bevel.up);
    style.set(1);
    EXPECT_TRUE(bevel.emboss);
    EXPECT_EQ(style.get(), 1);
    style.set(0);
    EXPECT_FALSE(bevel.emboss);
    EXPECT_EQ(fieldAt<StyleSession::Slider>(page, 3).unit, "");
}

TEST_F(SessionFixture, GradientPairsPositionsWithColours) {
    layer->effects = std::make_shared<LayerEffects>();
    layer->effects->gradientOverlay = std::make_shared<GradientFx>();
    auto& g = *layer->effects->gradientOverlay;
    // Three positions but only two colours: the lists are paired up to the shorter one, so 0 and
    // 0.4 get a colour and the position 1 is dropped.
    g.at = {0, 0.4, 1};
    g.colors = {0xFF112233, 0xFF445566};
    start();
    const auto page = s->fields(8);
    const auto& field = fieldAt<StyleSession::GradientChoice>(page, 2);
    EXPECT_EQ(field.get().stops,
              (std::vector<GradientStop>{{0, 0xFF112233}, {0.4, 0xFF445566}}));
    // Setting writes both lists anew, so they come out equally long whatever they held before.
    field.set(Gradient({{0.1, 0xFFAA0000}, {0.5, 0x80BB0000}, {0.9, 0xFFCC0000}}));
    EXPECT_EQ(g.at, (std::vector<double>{0.1, 0.5, 0.9}));
    EXPECT_EQ(g.colors, (std::vector<uint32_t>{0xFFAA0000, 0x80BB0000, 0xFFCC0000}));
}

TEST_F(SessionFixture, StrokePositionAndPatternAreStoredAsGiven) {
    start();
    s->set(6, true);
    s->set(9, true);
    const auto stroke = s->fields(6);
    const auto overlay = s->fields(9);
    const auto& position = fieldAt<StyleSession::Options>(stroke, 1);
    EXPECT_EQ(position.choices, (std::vector<std::string>{"Outside", "Inside", "Centre"}));
    // The choice's index is stored as it is, 2 standing for Centre; reordering the choices would
    // change the meaning of stored positions.
    position.set(2);
    EXPECT_EQ(layer->effects->stroke->position, 2);
    const auto& pattern = fieldAt<StyleSession::Pattern>(overlay, 2);
    EXPECT_EQ(pattern.get(), "Checkerboard");
    pattern.set("Stripes");
    EXPECT_EQ(layer->effects->patternOverlay->pattern, "Stripes");
    const auto& colour = fieldAt<StyleSession::Colour>(stroke, 4);
    colour.set(0xFF00FF00);
    EXPECT_EQ(layer->effects->stroke->color, 0xFF00FF00u);
}

} // namespace
