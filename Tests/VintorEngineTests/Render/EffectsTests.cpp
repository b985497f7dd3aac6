/*
 * Checks how a layer's pixels and its style become two lists of passes: `under`, beneath the
 * layer, and `over`, on top of it. Most tests change one setting and call the fixture's render(),
 * which builds straight from pixels and style, then compare exact pixels worked out by hand. The
 * cache tests go through Fx::of instead, which keeps its result on the layer and spots a settings
 * change by the style's version, so edits there are followed by touch(). Pattern lookup belongs to
 * Fx and not to a layer, so it outlives a test unless cleared.
 */
#include "VintorEngine/Render/Effects.hpp"

#include "VintorEngine/Pixels/Fills.hpp"
#include "VintorEngine/Pixels/Gradient.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace vintor;

namespace {

// The square every test draws on: 10 x 10 opaque pixels at (20, 20).
constexpr RectI square{20, 20, 10, 10};

// Takes document coordinates, which may lie outside the pass's bounds; such positions read as 0,
// and several tests rely on that to show where a pass ends.
int alphaAt(const FxPassPtr& p, int64_t x, int64_t y) { return Px::a(p->tiles->get(x, y)); }

// Holds one opaque layer and a style with no effects set. `layer->effects` and `style` point to
// the same object, so a test edits `style` and the layer sees the change.
class EffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        layer = std::make_shared<RasterLayer>();
        layer->pixels->fill(square, 0xFF3366CC);
        style = std::make_shared<LayerEffects>();
        layer->effects = style;
    }
    // The lookup is shared by all tests in the process. Left installed, it would still answer for
    // pattern names in the tests that run next.
    void TearDown() override { Fx::setPatterns(nullptr); }

    // Plain settings whose arithmetic gives exact pixels: no blur, no spread, full opacity.
    static std::shared_ptr<ShadowFx> hardShadow(double angle, double distance) {
        // A new object each time, so a test may change it further without affecting another
        // effect. With knock-out off, the shadow also stays readable beneath the opaque square.
        auto fx = std::make_shared<ShadowFx>();
        fx->angle = angle;
        fx->distance = distance;
        fx->size = 0;
        fx->opacity = 1;
        fx->blend = BlendMode::normal;
        fx->knockOut = false;
        return fx;
    }

    // Hands Fx::build the pixels and the style but not the layer, so the result can't come from
    // `layer->fxCache`. The touch() first gives the style a new version for whatever the test has
    // just edited.
    FxResultPtr render() {
        style->touch();
        return Fx::build(*layer->pixels, *style);
    }

    std::shared_ptr<RasterLayer> layer;
    std::shared_ptr<LayerEffects> style;
};

// Cache

TEST_F(EffectsTest, NoActiveStyleGivesNoResult) {
    // Four ways to have nothing to draw, each giving null: no style at all, a style with no
    // effects, an effect that is off, and an effect that is on inside a disabled style.
    layer->effects = nullptr;
    EXPECT_EQ(Fx::of(*layer), nullptr);
    layer->effects = style;
    EXPECT_EQ(Fx::of(*layer), nullptr);
    style->colorOverlay = std::make_shared<OverlayFx>();
    style->colorOverlay->on = false;
    style->touch();
    EXPECT_EQ(Fx::of(*layer), nullptr);
    style->colorOverlay->on = true;
    style->enabled = false;
    style->touch();
    EXPECT_EQ(Fx::of(*layer), nullptr);
}

TEST_F(EffectsTest, CacheIsKeptUntilPixelsOrStyleChange) {
    style->dropShadow = hardShadow(120, 8);
    style->touch();
    const FxResultPtr first = Fx::of(*layer);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pixelsVersion, layer->pixels->version());
    EXPECT_EQ(first->styleVersion, style->version);
    // Compares pointers, not contents: an unchanged layer must get the very same result object
    // back.
    EXPECT_EQ(Fx::of(*layer), first);
    EXPECT_EQ(layer->fxCache, first);

    // One pixel edited.
    layer->pixels->set(0, 0, 0xFF000000);
    // The edited pixel at (0, 0) lies outside the square, so the new result follows from the write
    // itself and not from a change to the square.
    const FxResultPtr afterEdit = Fx::of(*layer);
    EXPECT_NE(afterEdit, first);
    EXPECT_EQ(Fx::of(*layer), afterEdit);

    // Style changed and touched.
    style->dropShadow->distance = 2;
    style->touch();
    const FxResultPtr afterStyle = Fx::of(*layer);
    EXPECT_NE(afterStyle, afterEdit);
    EXPECT_EQ(Fx::of(*layer), afterStyle);

    // Another plane object, even one sharing every tile and the version.
    std::weak_ptr<Tiles> old = layer->pixels;
    // Comparing version numbers can't reveal this change, so the cache must also tell one plane
    // object from another. The assignment drops the layer's hold on the old plane and `old` is
    // weak, so the plane would survive only if something else, such as a cached result, owned it.
    layer->pixels = layer->pixels->snapshot();
    const FxResultPtr afterReplace = Fx::of(*layer);
    EXPECT_NE(afterReplace, afterStyle);
    EXPECT_EQ(Fx::of(*layer), afterReplace);
    // The cache does not keep the old plane alive.
    EXPECT_TRUE(old.expired());
}

// A live edit of one effect draws that effect again and keeps the others' passes,
// giving the same pixels as a build from nothing.
TEST_F(EffectsTest, ARebuildOfTheSamePixelsKeepsThePassesOfUnchangedEffects) {
    style->dropShadow = std::make_shared<ShadowFx>();
    style->stroke = std::make_shared<StrokeFx>();
    style->touch();
    const FxResultPtr first = Fx::of(*layer);
    // The default shadow and default stroke give one pass each beneath the layer, shadow first.
    // The front() and back() checks below depend on that order.
    ASSERT_TRUE(first && first->under.size() == 2u);
    // Compares what is drawn and not which objects hold it, so a result with reused passes can be
    // matched against one built afresh.
    const auto samePixels = [](const FxResultPtr& a, const FxResultPtr& b) {
        if (a->under.size() != b->under.size() || a->over.size() != b->over.size()) return false;
        const auto same = [](const FxPassPtr& p, const FxPassPtr& q) {
            // The union of both bounds brings in pixels that only one of the passes draws. An
            // empty union counts as a mismatch, so two blank passes can't slip through as equal.
            const RectI r = p->tiles->bounds().unionWith(q->tiles->bounds());
            if (p->mode != q->mode || r.w < 1) return false;
            const auto x = p->tiles->readRect(r), y = q->tiles->readRect(r);
            return std::equal(x->px, x->px + r.w * r.h, y->px);
        };
        for (size_t i = 0; i < a->under.size(); ++i)
            if (!same(a->under[i], b->under[i])) return false;
        return true;
    };

    // The two flags say whether the pass object itself, compared by pointer, should carry over
    // from the result before the edit.
    struct Case {
        const char* what;
        std::function<void()> edit;
        bool shadowKept, strokeKept;
    };
    // The edits add up: each case starts from the style the previous one left. The stored position
    // comes last because it can take the stroke's pass out of the list, and the other cases need
    // both passes present.
    const std::vector<Case> cases = {
        {"the shadow's size", [&] { style->dropShadow->size = 14; }, false, true},
        {"the stroke's colour", [&] { style->stroke->color = 0xFF00FF00; }, true, false},
        {"nothing but the version", [] {}, true, true},
        {"the stroke's stored position", [&] { style->stroke->position = 7; }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FxResultPtr before = Fx::of(*layer);
        c.edit();
        style->touch();
        const FxResultPtr after = Fx::of(*layer);
        // Even when both passes are kept, a new style version gives a new result object around
        // them.
        ASSERT_NE(after, before);
        EXPECT_EQ(after->under.front() == before->under.front(), c.shadowKept);
        // The stroke is the second of two passes. With a single pass left, back() would be the
        // shadow, so the size is checked first.
        const bool strokeKept = after->under.size() == 2u && after->under.back() == before->under.back();
        EXPECT_EQ(strokeKept, c.strokeKept);
        // Reuse must not show in the output: the mix of kept and redrawn passes has to equal a
        // full build of the same style.
        EXPECT_TRUE(samePixels(after, Fx::build(*layer->pixels, *style)));
    }

    // Other pixels: everything is drawn again.
    const FxResultPtr before = Fx::of(*layer);
    // This pixel is inside the square and becomes half transparent. The style is untouched, yet
    // the shadow's pass must be a new object, since it was made from the old pixels.
    layer->pixels->set(21, 21, 0x80FFFFFF);
    const FxResultPtr after = Fx::of(*layer);
    EXPECT_NE(after->under.front(), before->under.front());
    EXPECT_TRUE(samePixels(after, Fx::build(*layer->pixels, *style)));
}

TEST_F(EffectsTest, ConcurrentCallersShareOneBuild) {
    style->dropShadow = std::make_shared<ShadowFx>();
    style->touch();
    // Sized before the threads start, so each thread writes only its own slot and nothing moves.
    // That makes a lock around `seen` unnecessary; the joins below come before the first read.
    std::vector<FxResultPtr> seen(8);
    std::vector<std::thread> threads;
    // `i` is captured by value because the loop goes on changing it while the threads run.
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = Fx::of(*layer); });
    for (auto& t : threads) t.join();
    ASSERT_NE(seen[0], nullptr);
    // No result exists when the threads start, so they compete for the first build. Equal pointers
    // show that all eight were given the same one.
    for (const FxResultPtr& r : seen) EXPECT_EQ(r, seen[0]);
}

// Unlike a layer without an active style, which gives null, an active style on an empty layer
// gives a result whose two lists are empty.
TEST_F(EffectsTest, EmptyLayerGivesEmptyLists) {
    layer->pixels = std::make_shared<Tiles>(0u);
    style->colorOverlay = std::make_shared<OverlayFx>();
    style->touch();
    const FxResultPtr r = Fx::of(*layer);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->under.empty());
    EXPECT_TRUE(r->over.empty());
}

// Region

TEST_F(EffectsTest, RegionIsBoundsPaddedByReach) {
    // A colour overlay covers the whole working region, so its pass shows the region.
    style->colorOverlay = std::make_shared<OverlayFx>();
    // An overlay has no reach of its own, so only the fixed margin of 3 is left: the 10 pixel
    // square gives a region of 16, from 17 to 32.
    FxResultPtr r = render();
    ASSERT_EQ(r->over.size(), 1u);
    EXPECT_EQ(r->over[0]->tiles->bounds(), square.inflate(3));

    style->stroke = std::make_shared<StrokeFx>();
    style->stroke->size = 5; // reaches 7
    r = render();
    ASSERT_EQ(r->over.size(), 1u);
    // The reach of 7 plus the margin of 3 gives 10. All effects share one region, so the stroke
    // widens the overlay's pass as well; the stroke's own pass is in `under`.
    EXPECT_EQ(r->over[0]->tiles->bounds(), square.inflate(10));
}

TEST_F(EffectsTest, OversizedRegionDrawsNothing) {
    layer->pixels = std::make_shared<Tiles>(0u);
    layer->pixels->set(0, 0, 0xFFFFFFFF);
    // Two far corners are enough to make the bounds 12,000 x 12,500 without filling them. The
    // reach of 10 and the margin of 3 add 13 on each side, which gives the size noted below.
    layer->pixels->set(11'999, 12'499, 0xFFFFFFFF);
    style->stroke = std::make_shared<StrokeFx>();
    style->stroke->size = 8; // reach 10: 12,026 x 12,526 pixels
    style->colorOverlay = std::make_shared<OverlayFx>();
    FxResultPtr r = render();
    EXPECT_TRUE(r->under.empty());
    EXPECT_TRUE(r->over.empty());

    // Just under the limit the same style draws.
    layer->pixels = std::make_shared<Tiles>(0u);
    layer->pixels->set(0, 0, 0xFFFFFFFF);
    // Both pixels are in one row, so the bounds are 2,000 x 1 and the padded region is 2,026 x 27.
    layer->pixels->set(1999, 0, 0xFFFFFFFF);
    r = render();
    EXPECT_EQ(r->under.size(), 1u);
    EXPECT_EQ(r->over.size(), 1u);
}

// Shadows

TEST_F(EffectsTest, DropShadowOffsets) {
    struct Case {
        double angle, distance;
        // The shadow falls away from the light: dx = -cos(angle) x distance and dy = sin(angle) x
        // distance, each rounded. Y grows downwards, so light from above (90) moves the shadow
        // down, and light from the right (0) moves it left.
        int64_t dx, dy;
    };
    const Case cases[] = {
        {120, 8, 4, 7},   // -cos 120 x 8 = 4, sin 120 x 8 = 6.93
        {0, 5, -5, 0},    {90, 3, 0, 3},  {180, 2, 2, 0}, {-90, 4, 0, -4},
        {45, 2, -1, 1},   // 1.41 rounds to 1
        {0, 2.5, -2, 0},  // halves go to even
        {0, 3.5, -4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " distance " << c.distance);
        style->dropShadow = hardShadow(c.angle, c.distance);
        style->dropShadow->color = 0xFF102030;
        const FxResultPtr r = render();
        ASSERT_EQ(r->under.size(), 1u);
        EXPECT_TRUE(r->over.empty());
        const FxPassPtr& p = r->under[0];
        EXPECT_EQ(p->mode, BlendMode::normal);
        EXPECT_FALSE(p->outside);
        // Without blur the pass is the square itself, moved, so its bounds must match exactly with
        // no soft border.
        EXPECT_EQ(p->tiles->bounds(), square.offset(c.dx, c.dy));
        EXPECT_EQ(p->tiles->get(square.x + c.dx, square.y + c.dy), 0xFF102030u);
    }
}

TEST_F(EffectsTest, DropShadowKnockOut) {
    layer->pixels->fill(RectI(20, 20, 5, 10), 0x80FFFFFF); // left half half-transparent
    style->dropShadow = hardShadow(0, 2);                   // 2 pixels to the left
    FxResultPtr r = render();
    // Points into the list owned by `r`, so it has to be set again after `r` is given a new
    // result.
    const FxPassPtr* p = &r->under[0];
    // Each shadow pixel takes the alpha found 2 to its right: 23 reads column 25 and 27 reads 29,
    // both opaque, while 18 reads 20 in the half-transparent part.
    EXPECT_EQ(alphaAt(*p, 23, 25), 255);
    EXPECT_EQ(alphaAt(*p, 27, 25), 255);
    EXPECT_EQ(alphaAt(*p, 18, 25), 128);

    // Knock-out multiplies the shadow by one minus the layer's own alpha. Column 18 has no layer
    // pixel, so it keeps its 128.
    style->dropShadow->knockOut = true;
    r = render();
    p = &r->under[0];
    EXPECT_EQ(alphaAt(*p, 27, 25), 0);   // beneath opaque pixels
    EXPECT_EQ(alphaAt(*p, 23, 25), 127); // (1 - 128/255) x 255 = 127.0
    EXPECT_EQ(alphaAt(*p, 18, 25), 128); // beyond the layer
}

TEST_F(EffectsTest, DropShadowBlurAndSpread) {
    style->dropShadow = hardShadow(0, 0);
    style->dropShadow->size = 6;
    FxResultPtr r = render();
    // Column 19 is just outside the left edge. With no offset, only the blur can put shadow there.
    const int soft = alphaAt(r->under[0], 19, 25);
    EXPECT_GT(soft, 0);
    EXPECT_LT(soft, 255);
    EXPECT_GT(alphaAt(r->under[0], 25, 25), 200);
    // The blur makes the region 6 x 1.5 + 2 + 3 pixels wider on each side.
    EXPECT_TRUE(square.inflate(14).unionWith(r->under[0]->tiles->bounds()) == square.inflate(14));

    // The product is capped at full strength, so a blurred value of 1/50 or more becomes solid.
    // The soft pixel at column 19 therefore reaches 255.
    style->dropShadow->spread = 1; // multiplies by 50
    r = render();
    EXPECT_EQ(alphaAt(r->under[0], 19, 25), 255);
}

TEST_F(EffectsTest, InnerShadow) {
    auto fx = hardShadow(0, 3); // light on the right: the shadow lines the right inside edge
    fx->knockOut = true;        // plays no part
    style->innerShadow = fx;
    const FxResultPtr r = render();
    ASSERT_EQ(r->over.size(), 1u);
    EXPECT_TRUE(r->under.empty());
    const FxPassPtr& p = r->over[0];
    // Each pixel takes the outside-ness of the pixel 3 to its right.
    EXPECT_EQ(alphaAt(p, 26, 25), 0);
    // Column 27 reads column 30, the first one outside the square, while 26 reads 29, the last one
    // inside. That leaves a band 3 pixels wide, equal to the distance.
    EXPECT_EQ(alphaAt(p, 27, 25), 255);
    EXPECT_EQ(alphaAt(p, 29, 25), 255);
    EXPECT_EQ(alphaAt(p, 20, 25), 0);
    // Columns brought in from beyond the region count as outside.
    EXPECT_EQ(alphaAt(p, 32, 25), 255);
}

// Glows

TEST_F(EffectsTest, GlowsWithoutBlur) {
    // Makes a separate object for each glow, with blur off and range 1, so the pass shows the
    // layer's alpha unscaled.
    auto glow = [] {
        auto fx = std::make_shared<GlowFx>();
        fx->size = 0;
        fx->opacity = 1;
        fx->range = 1;
        fx->color = 0xFFFFFF00;
        return fx;
    };
    style->outerGlow = glow();
    style->innerGlow = glow();
    const FxResultPtr r = render();
    ASSERT_EQ(r->under.size(), 1u);
    ASSERT_EQ(r->over.size(), 1u);
    // The outer glow is marked `outside` and the inner one is not. The pass's own pixels are not
    // cut out for this: (25, 25) is still fully coloured beneath the layer.
    EXPECT_TRUE(r->under[0]->outside);
    EXPECT_FALSE(r->over[0]->outside);
    EXPECT_EQ(r->under[0]->mode, BlendMode::screen);
    EXPECT_EQ(r->under[0]->tiles->bounds(), square);
    EXPECT_EQ(r->under[0]->tiles->get(25, 25), 0xFFFFFF00u);
    // The inner glow starts from the reverse of the layer's alpha, so without blur it is empty
    // inside the square and full just outside it.
    EXPECT_EQ(alphaAt(r->over[0], 25, 25), 0);
    EXPECT_EQ(alphaAt(r->over[0], 19, 25), 255);
}

TEST_F(EffectsTest, SpreadAndRangeClamps) {
    // A faint layer shows the factors: alpha 1 is 1/255 of the plane.
    layer->pixels->fill(square, 0x01FFFFFF);
    style->outerGlow = std::make_shared<GlowFx>();
    style->outerGlow->size = 0;
    style->outerGlow->opacity = 1;
    struct Case {
        double spread, range;
        // The plane's value is 1/255, so the resulting alpha equals the factor itself. The factor
        // is 1 / range times 1 / (1 - spread), with the divisors held to at least 0.01 and 0.02.
        // The last row would be 100 x 50 = 5,000 and stops at 255.
        int alpha;
    };
    const Case cases[] = {
        {0, 1, 1},        //
        {0, 0.5, 2},      // / 0.5
        {0, 0, 100},      // range 0 acts as 0.01
        {0, 0.01, 100},   //
        {1, 1, 50},       // spread 1 multiplies by 50
        {0.99, 1, 50},    // 1 - s below 0.02
        {0.5, 1, 2},      // 1 / (1 - s)
        {0.001, 1, 1},    // at the threshold: no spread
        {1, 0, 255},      // both, capped at 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "spread " << c.spread << " range " << c.range);
        style->outerGlow->spread = c.spread;
        style->outerGlow->range = c.range;
        const FxResultPtr r = render();
        EXPECT_EQ(alphaAt(r->under[0], 25, 25), c.alpha);
    }
}

// Overlays

TEST_F(EffectsTest, ColourOverlay) {
    style->colorOverlay = std::make_shared<OverlayFx>();
    style->colorOverlay->color = 0x20FF8000; // its own alpha is ignored
    style->colorOverlay->opacity = 0.5;
    style->colorOverlay->blend = BlendMode::multiply;
    const FxResultPtr r = render();
    ASSERT_EQ(r->over.size(), 1u);
    EXPECT_EQ(r->over[0]->mode, BlendMode::multiply);
    EXPECT_EQ(r->over[0]->tiles->get(25, 25), 0x80FF8000u); // 127.5 rounds up
    // (17, 17) is the first pixel of the padded region and (16, 17) lies just before it. The
    // overlay fills the region evenly and does not follow the layer's shape.
    EXPECT_EQ(r->over[0]->tiles->get(17, 17), 0x80FF8000u);
    EXPECT_EQ(r->over[0]->tiles->get(16, 17), 0u);
}

TEST_F(EffectsTest, GradientOverlay) {
    const Gradient g({{0, 0xFF000000}, {1, 0xFFFFFFFF}});
    // The expected colours are read from the table at index t x 1023, rounded down, with t held
    // between 0 and 1.
    const auto table = g.table(1024, false);
    const auto reversed = g.table(1024, true);
    // The effect's own stops are left at their defaults, so these expectations hold only while the
    // defaults give the same table as `g`.
    style->gradientOverlay = std::make_shared<GradientFx>();
    auto& fx = *style->gradientOverlay;
    struct Case {
        double angle;
        // 0 is linear along the angle; 1 is radial, measured from the centre of the square with
        // half its width, 5, as the radius.
        int64_t style;
        bool reverse;
        int64_t x, y;
        uint32_t expected;
    };
    const Case cases[] = {
        // Linear at 0: t = 0.5 + (X + 0.5 - 25) / 10.
        {0, 0, false, 20, 25, table[51]},      // t = 0.05
        {0, 0, false, 17, 25, table[0]},       // before the start
        {0, 0, false, 32, 25, table[1023]},    // past the end
        {0, 0, true, 20, 25, reversed[51]},    //
        {90, 0, false, 25, 29, table[51]},     // at 90 the first colour is at the bottom
        {90, 0, false, 25, 20, table[971]},    // t = 0.95 (0.95 x 1023 = 971.85)
        {0, 1, false, 25, 25, table[144]},     // radial: sqrt(0.5) / 5 x 1023 = 144.7
        {0, 1, false, 20, 25, table[926]},     // sqrt(4.5² + 0.5²) / 5 = 0.9055
    };
    // Samples are taken at pixel centres. Column 20 gives 0.5 + (20.5 - 25) / 10 = 0.05, and 0.05
    // x 1023 = 51.15, hence entry 51. Column 17 gives -0.25 and column 32 gives 1.25, so they take
    // the first and last entries.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " at " << c.x << "," << c.y);
        fx.angle = c.angle;
        fx.style = c.style;
        fx.reverse = c.reverse;
        const FxResultPtr r = render();
        ASSERT_EQ(r->over.size(), 1u);
        EXPECT_EQ(r->over[0]->tiles->get(c.x, c.y), c.expected);
    }
}

TEST_F(EffectsTest, GradientOverlayPairsStopsAndScalesOpacity) {
    style->gradientOverlay = std::make_shared<GradientFx>();
    auto& fx = *style->gradientOverlay;
    fx.angle = 0;
    // Positions and colours are paired by index and a position left without a partner is dropped.
    // The last real stop is then the white one at 0.5, and everything beyond it stays white.
    fx.at = {0, 0.5, 1};
    fx.colors = {0xFF000000, 0xFFFFFFFF}; // the third position has no colour
    FxResultPtr r = render();
    EXPECT_EQ(r->over[0]->tiles->get(28, 25), 0xFFFFFFFFu); // t = 0.85, past the second stop

    // Two equal stops give the same blue at every position, so only the opacity can change the
    // result: 0.5 x 255 = 127.5, which rounds to 0x80.
    fx.colors = {0xFF0000FF, 0xFF0000FF};
    fx.opacity = 0.5;
    r = render();
    EXPECT_EQ(r->over[0]->tiles->get(25, 25), 0x800000FFu);
}

TEST_F(EffectsTest, PatternOverlayFromLookup) {
    // Two pixels in one row, opaque blue and then half-transparent green, so even columns show
    // blue and odd columns green at scale 100.
    auto pattern = std::make_shared<Bitmap32>(2, 1, std::vector<uint32_t>{0xFF0000FF, 0x8000FF00});
    Fx::setPatterns([pattern](const std::string& name) -> std::shared_ptr<const Bitmap32> {
        return name == "Two" ? pattern : nullptr;
    });
    style->patternOverlay = std::make_shared<PatternFx>();
    style->patternOverlay->pattern = "Two";
    style->patternOverlay->opacity = 0.5; // 128
    FxResultPtr r = render();
    ASSERT_EQ(r->over.size(), 1u);
    const FxPassPtr* p = &r->over[0];
    // Anchored at the document's origin, keeping the pattern's transparency.
    EXPECT_EQ((*p)->tiles->get(20, 25), 0x800000FFu);
    EXPECT_EQ((*p)->tiles->get(21, 25), 0x4000FF00u); // div255(128 x 128) = 64
    EXPECT_EQ((*p)->tiles->get(17, 25), 0x4000FF00u);

    // The scale is a percentage: at 200 each pattern pixel covers two document pixels, so 20 and
    // 21 share one colour and 22 starts the next.
    style->patternOverlay->scale = 200;
    style->patternOverlay->opacity = 1;
    r = render();
    p = &r->over[0];
    EXPECT_EQ((*p)->tiles->get(20, 25), 0xFF0000FFu); // floor(20 / 2) = 10, even
    EXPECT_EQ((*p)->tiles->get(21, 25), 0xFF0000FFu);
    EXPECT_EQ((*p)->tiles->get(22, 25), 0x8000FF00u);

    // Negative positions wrap upwards.
    layer->pixels = std::make_shared<Tiles>(0u);
    layer->pixels->fill(RectI(0, 0, 4, 4), 0xFFFFFFFF);
    style->patternOverlay->scale = 100;
    r = render();
    // A plain C++ remainder would give -1 for column -1. Wrapped upwards it is 1, the green pixel,
    // and column -2 becomes 0, the blue one.
    EXPECT_EQ(r->over[0]->tiles->get(-1, 0), 0x8000FF00u);
    EXPECT_EQ(r->over[0]->tiles->get(-2, 0), 0xFF0000FFu);
}

TEST_F(EffectsTest, PatternOverlayFallsBackToBuiltIns) {
    const Fills::Pattern& builtIn = Fills::builtIn().front();
    // This lookup is installed but finds nothing, so the name has to be searched among the
    // built-in patterns next.
    Fx::setPatterns([](const std::string&) -> std::shared_ptr<const Bitmap32> { return nullptr; });
    style->patternOverlay = std::make_shared<PatternFx>();
    style->patternOverlay->pattern = builtIn.name;
    FxResultPtr r = render();
    ASSERT_EQ(r->over.size(), 1u);
    const Bitmap32& b = *builtIn.pattern;
    // The square doesn't start at a multiple of the pattern's size by design of the test, so the
    // remainder of the document position is what picks the pattern pixel.
    EXPECT_EQ(r->over[0]->tiles->get(21, 22), b(21 % b.w, 22 % b.h));
    // No lookup at all: the same.
    Fx::setPatterns(nullptr);
    EXPECT_EQ(Fx::patterns(), nullptr);
    r = render();
    ASSERT_EQ(r->over.size(), 1u);
    EXPECT_EQ(r->over[0]->tiles->get(21, 22), b(21 % b.w, 22 % b.h));

    // An unknown name draws no overlay; the other effects still draw.
    style->patternOverlay->pattern = "No Such Pattern";
    style->colorOverlay = std::make_shared<OverlayFx>();
    r = render();
    // One pass and not two: the missing pattern leaves no blank pass behind. The one present shows
    // the colour overlay's default, opaque red.
    ASSERT_EQ(r->over.size(), 1u);
    EXPECT_EQ(r->over[0]->tiles->get(25, 25), 0xFFFF0000u);
}

// Satin

TEST_F(EffectsTest, Satin) {
    style->satin = std::make_shared<SatinFx>();
    auto& fx = *style->satin;
    fx.angle = 0;
    fx.distance = 4; // copies 2 pixels either way
    fx.size = 0;
    fx.opacity = 1;
    FxResultPtr r = render();
    ASSERT_EQ(r->over.size(), 1u);
    EXPECT_EQ(r->over[0]->mode, BlendMode::multiply);
    // The copies moved by 2 cover columns 18 to 27 and 22 to 31, and satin keeps their difference.
    // Where just one copy is present, 18 to 21 and 28 to 31, it is full; where they overlap, 22 to
    // 27, it is empty. Inverting swaps the two.
    const int64_t edges[] = {18, 21, 28, 31};
    const int64_t middle[] = {22, 27};
    for (int64_t x : edges) EXPECT_EQ(alphaAt(r->over[0], x, 25), 255) << x;
    for (int64_t x : middle) EXPECT_EQ(alphaAt(r->over[0], x, 25), 0) << x;

    fx.invert = true;
    r = render();
    for (int64_t x : edges) EXPECT_EQ(alphaAt(r->over[0], x, 25), 0) << x;
    for (int64_t x : middle) EXPECT_EQ(alphaAt(r->over[0], x, 25), 255) << x;
}

// Stroke

TEST_F(EffectsTest, StrokePositions) {
    style->stroke = std::make_shared<StrokeFx>();
    // Position 0 draws outside the edge, 1 inside and 2 on both sides, which takes one pass in
    // each list. The value 5, tried below, draws nothing.
    auto& fx = *style->stroke;
    fx.color = 0xFF112233;
    fx.size = 3;

    // Centred: 1.5 pixels each way; alpha 0.5 x 255 = 127.5 rounds to 128.
    fx.position = 2;
    FxResultPtr r = render();
    ASSERT_EQ(r->under.size(), 1u);
    ASSERT_EQ(r->over.size(), 1u);
    EXPECT_TRUE(r->under[0]->outside);
    EXPECT_FALSE(r->over[0]->outside);
    // A band 1.5 pixels wide covers the column next to the edge fully, half of the second and none
    // of the third. The inner side mirrors this.
    const int outside[] = {255, 128, 0}; // x = 19, 18, 17
    const int inside[] = {255, 128, 0};  // x = 20, 21, 22
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(alphaAt(r->under[0], 19 - k, 25), outside[k]) << k;
        EXPECT_EQ(alphaAt(r->over[0], 20 + k, 25), inside[k]) << k;
    }
    EXPECT_EQ(r->under[0]->tiles->get(19, 25), 0xFF112233u);
    // The outer part lies beneath the layer too.
    EXPECT_EQ(alphaAt(r->under[0], 25, 25), 255);

    fx.position = 0;
    r = render();
    ASSERT_EQ(r->under.size(), 1u);
    EXPECT_TRUE(r->over.empty());
    // All 3 pixels now lie outside the edge, in columns 17 to 19. With position 1 they are columns
    // 20 to 22 instead.
    EXPECT_EQ(alphaAt(r->under[0], 17, 25), 255);
    EXPECT_EQ(alphaAt(r->under[0], 16, 25), 0);
    EXPECT_EQ(r->under[0]->tiles->bounds(), square.inflate(3));

    fx.position = 1;
    r = render();
    EXPECT_TRUE(r->under.empty());
    ASSERT_EQ(r->over.size(), 1u);
    EXPECT_EQ(alphaAt(r->over[0], 22, 25), 255);
    EXPECT_EQ(alphaAt(r->over[0], 23, 25), 0);

    fx.position = 5;
    r = render();
    EXPECT_TRUE(r->under.empty());
    EXPECT_TRUE(r->over.empty());

    fx.position = 0;
    // A stroke of size 0 adds no pass at all, even at a position that normally draws.
    fx.size = 0;
    r = render();
    EXPECT_TRUE(r->under.empty());
}

TEST_F(EffectsTest, StrokeOnShapeWithoutInside) {
    // No pixel reaches alpha 128: nothing counts as inside the layer.
    layer->pixels->fill(square, 0x7FFFFFFF);
    style->stroke = std::make_shared<StrokeFx>();
    style->stroke->position = 0;
    const FxResultPtr r = render();
    ASSERT_EQ(r->under.size(), 1u);
    // The stroke still has its pass in the list, but the pass holds no tiles, because there is no
    // edge to measure from. Code that walks the list must accept such a blank pass.
    EXPECT_EQ(r->under[0]->tiles->count(), 0);
}

// Bevel

class EffectsBevelTest : public EffectsTest {
protected:
    // The base SetUp has to run first, since it creates the layer and style used here. The plane
    // is then replaced by one with a larger square.
    void SetUp() override {
        EffectsTest::SetUp();
        layer->pixels = std::make_shared<Tiles>(0u);
        layer->pixels->fill(big, 0xFFFFFFFF);
        style->bevel = std::make_shared<BevelFx>();
        style->bevel->size = 4;
        style->bevel->angle = 90; // light from above
    }
    // With a bevel of size 4, a side of 30 leaves a wide flat area in the middle. Column 35 runs
    // through it, far from the left and right edges.
    static constexpr RectI big{20, 20, 30, 30};
};

TEST_F(EffectsBevelTest, LitAndShadedSides) {
    FxResultPtr r = render();
    ASSERT_EQ(r->over.size(), 2u);
    EXPECT_TRUE(r->under.empty());
    // Shading comes first and highlight second. These references point into the first result's
    // list, so after `r` is replaced the checks index `r->over` again.
    const FxPassPtr& shadow = r->over[0];
    const FxPassPtr& light = r->over[1];
    EXPECT_EQ(shadow->mode, BlendMode::multiply);
    EXPECT_EQ(light->mode, BlendMode::screen);
    EXPECT_GT(alphaAt(light, 35, 21), 0);
    EXPECT_EQ(alphaAt(shadow, 35, 21), 0);
    EXPECT_GT(alphaAt(shadow, 35, 48), 0);
    EXPECT_EQ(alphaAt(light, 35, 48), 0);
    // The flat top gets neither.
    EXPECT_EQ(alphaAt(light, 35, 35), 0);
    EXPECT_EQ(alphaAt(shadow, 35, 35), 0);

    // Turning the bevel down swaps the sides, not the passes: `over[0]` is still the shading, but
    // now lies along the top edge, and the highlight along the bottom.
    style->bevel->up = false;
    r = render();
    EXPECT_GT(alphaAt(r->over[0], 35, 21), 0);
    EXPECT_EQ(alphaAt(r->over[1], 35, 21), 0);
    EXPECT_GT(alphaAt(r->over[1], 35, 48), 0);
}

TEST_F(EffectsBevelTest, EmbossAddsOuterShadingBeneath) {
    style->bevel->emboss = true;
    const FxResultPtr r = render();
    ASSERT_EQ(r->over.size(), 2u);
    ASSERT_EQ(r->under.size(), 2u);
    EXPECT_FALSE(r->under[0]->outside);
    EXPECT_EQ(r->under[0]->mode, BlendMode::multiply);
    EXPECT_EQ(r->under[1]->mode, BlendMode::screen);
    // The surface rises from outside to the top edge too: lit there, shaded below.
    EXPECT_GT(alphaAt(r->under[1], 35, 18), 0);
    EXPECT_EQ(alphaAt(r->under[0], 35, 18), 0);
    EXPECT_GT(alphaAt(r->under[0], 35, 51), 0);
    EXPECT_EQ(alphaAt(r->under[1], 35, 51), 0);
    // Nothing beneath the opaque pixels.
    for (const FxPassPtr& p : r->under) {
        EXPECT_EQ(alphaAt(p, 35, 21), 0);
        EXPECT_EQ(alphaAt(p, 35, 48), 0);
    }
}

TEST_F(EffectsBevelTest, ClampedSettingsMatchTheirLimits) {
    // Sets both values on every call, so the result doesn't depend on which argument of a
    // comparison is evaluated first. The fixed rectangle gives every list the same length,
    // whatever the bounds of the passes.
    auto pixelsOf = [&](double altitude, double depth) {
        style->bevel->altitude = altitude;
        style->bevel->depth = depth;
        const FxResultPtr r = render();
        std::vector<uint32_t> all;
        for (const FxPassPtr& p : r->over) {
            const auto px = p->tiles->readRect(big.inflate(3))->pixels();
            all.insert(all.end(), px.begin(), px.end());
        }
        return all;
    };
    EXPECT_EQ(pixelsOf(0, 3), pixelsOf(1, 3));
    EXPECT_EQ(pixelsOf(0.8, 3), pixelsOf(1, 3));
    EXPECT_EQ(pixelsOf(90, 3), pixelsOf(89, 3));
    EXPECT_EQ(pixelsOf(89.5, 3), pixelsOf(89, 3));
    // The unequal pairs show that altitude and depth do change the pixels. Without them, the equal
    // pairs would also pass if the settings were ignored.
    EXPECT_NE(pixelsOf(1.5, 3), pixelsOf(1, 3));
    EXPECT_EQ(pixelsOf(30, 0), pixelsOf(30, 0.1));
    EXPECT_NE(pixelsOf(30, 3), pixelsOf(30, 0.1));
}

// All effects

TEST_F(EffectsTest, PassOrderAndTinyShape) {
    // One pixel: every effect must stay finite and in order.
    layer->pixels = std::make_shared<Tiles>(0u);
    layer->pixels->set(5, 5, 0xFFFFFFFF);
    style->dropShadow = std::make_shared<ShadowFx>();
    // Every effect gets its own blend mode as a label, so the order of the lists can be read from
    // the modes alone.
    style->dropShadow->blend = BlendMode::darken;
    style->outerGlow = std::make_shared<GlowFx>();
    style->outerGlow->blend = BlendMode::lighten;
    style->patternOverlay = std::make_shared<PatternFx>();
    style->patternOverlay->blend = BlendMode::overlay;
    style->gradientOverlay = std::make_shared<GradientFx>();
    style->gradientOverlay->blend = BlendMode::softLight;
    style->colorOverlay = std::make_shared<OverlayFx>();
    style->colorOverlay->blend = BlendMode::hardLight;
    style->satin = std::make_shared<SatinFx>();
    style->satin->blend = BlendMode::difference;
    style->innerGlow = std::make_shared<GlowFx>();
    style->innerGlow->blend = BlendMode::exclusion;
    style->innerShadow = std::make_shared<ShadowFx>();
    style->innerShadow->blend = BlendMode::subtract;
    style->stroke = std::make_shared<StrokeFx>();
    // Centred, so the stroke's mode must turn up in both lists. Emboss does the same for the two
    // bevel modes.
    style->stroke->position = 2;
    style->stroke->blend = BlendMode::divide;
    style->bevel = std::make_shared<BevelFx>();
    style->bevel->emboss = true;
    style->bevel->shadowMode = BlendMode::hue;
    style->bevel->highlightMode = BlendMode::color;
    const FxResultPtr r = render();

    const BlendMode under[] = {BlendMode::darken, BlendMode::lighten, BlendMode::divide, BlendMode::hue,
                               BlendMode::color};
    const BlendMode over[] = {BlendMode::overlay,  BlendMode::softLight, BlendMode::hardLight,
                              BlendMode::difference, BlendMode::exclusion, BlendMode::subtract,
                              BlendMode::divide,   BlendMode::hue,       BlendMode::color};
    // The sizes are asserted first because the loops below index the result by the expected
    // lengths.
    ASSERT_EQ(r->under.size(), std::size(under));
    ASSERT_EQ(r->over.size(), std::size(over));
    for (size_t i = 0; i < std::size(under); ++i) EXPECT_EQ(r->under[i]->mode, under[i]) << i;
    for (size_t i = 0; i < std::size(over); ++i) EXPECT_EQ(r->over[i]->mode, over[i]) << i;
    // Drop shadow, glow, stroke and the emboss's outer shading all reach beyond the pixel.
    const RectI pixel(5, 5, 1, 1);
    // A pass that was blank or held only the pixel itself would leave the union equal to `pixel`,
    // so inequality proves that something was drawn around it.
    for (size_t i = 0; i < std::size(under); ++i)
        EXPECT_NE(r->under[i]->tiles->bounds().unionWith(pixel), pixel) << i;
    EXPECT_GT(alphaAt(r->over[2], 5, 5), 0); // the colour overlay covers the pixel
}

} // namespace
