/*
 * Renders small layer stacks and compares the pixels with values reached by another route. Helpers
 * build flat or speckled layers, groups and adjustments, and single pixels are checked against
 * blendOne or the Px arithmetic, one blend per step. The tests of splits and parts compare two
 * renders of the same layers, while those of reduced pictures compare with block means taken from
 * the full composite. Processor count, averaging lanes and the relief in force are settings
 * outside the layers, so tests that change them set them back at their end.
 */
#include "VintorEngine/Render/Compositor.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Pixels/Blend.hpp"
#include "VintorEngine/Render/Effects.hpp"
#include "VintorEngine/Pixels/Impasto.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorPlatform/Processors.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace vintor;

namespace {

using Layers = std::vector<LayerPtr>;

// Colours are ARGB with alpha in the top byte, and pixels outside r stay unpainted. Lists share
// the layer by pointer, so a test may change the returned layer after listing it and the next
// render sees the change.
std::shared_ptr<RasterLayer> solid(const RectI& r, uint32_t c, BlendMode mode = BlendMode::normal) {
    auto l = std::make_shared<RasterLayer>();
    l->pixels->fill(r, c);
    l->blend = mode;
    return l;
}

// Sets the flag on the layer it is given and returns the same pointer with its own type, so a
// caller can still reach the fields of a raster layer or group.
template <class L>
std::shared_ptr<L> clipped(std::shared_ptr<L> l) {
    l->clip = true;
    return l;
}

// An adjustment that visibly changes colour: the identity adjustment in multiply mode
// multiplies what lies below by itself.
std::shared_ptr<AdjustmentLayer> squaring() {
    auto a = std::make_shared<AdjustmentLayer>(std::make_shared<Adjustment>());
    a->blend = BlendMode::multiply;
    return a;
}

// The default is pass-through, in which children blend straight onto what lies below the group.
// Any other mode makes the group isolated, which is why tests pass normal when they want that.
std::shared_ptr<GroupLayer> group(Layers children, BlendMode mode = BlendMode::passThrough) {
    auto g = std::make_shared<GroupLayer>();
    g->children = std::move(children);
    g->blend = mode;
    return g;
}

// x and y are canvas positions. The rectangle is one pixel, so the answer is always at (0, 0) of
// the bitmap that comes back.
uint32_t at(const Layers& layers, int64_t x, int64_t y) { return (*Compositor::render(layers, RectI(x, y, 1, 1)))(0, 0); }

// The oracle for one pixel: the run compositor on a single pixel.
uint32_t blendOne(uint32_t dst, uint32_t src, int mask, int opacity, BlendMode mode, bool keepAlpha) {
    // Mask and opacity both run from 0 to 255, so an opacity of 0.5 is passed as 128. dst is a
    // copy, which composite overwrites with the result. With keepAlpha the result keeps the alpha
    // of dst, as a clipped member or an adjustment must.
    uint8_t m = uint8_t(mask);
    Blend::composite(&dst, &src, &m, 1, opacity, mode, keepAlpha, 0, 0, 1);
    return dst;
}

// Puts hand-made passes in the layer's effect cache, as the effects renderer would.
void installFx(RasterLayer& l, std::vector<FxPassPtr> under, std::vector<FxPassPtr> over) {
    // Gives the layer a style to go with the cache. The colours the tests expect come from the
    // hand-made passes, not from this overlay.
    l.effects = std::make_shared<LayerEffects>();
    l.effects->colorOverlay = std::make_shared<OverlayFx>();
    l.effects->touch();
    auto fx = std::make_shared<FxResult>();
    fx->under = std::move(under);
    fx->over = std::move(over);
    // These three fields tie the result to the tiles, their version and the style version as they
    // stand now. They are read after touch(), and a test has to finish painting the layer before
    // it installs the passes.
    fx->forTiles = l.pixels;
    fx->pixelsVersion = l.pixels->version();
    fx->styleVersion = l.effects->version;
    l.fxCache = fx;
}

// A pass with outside set belongs beyond the layer's shape: at low fill it is cut away beneath the
// shape instead of showing through.
FxPassPtr pass(const RectI& r, uint32_t c, BlendMode mode = BlendMode::normal, bool outside = false) {
    auto p = std::make_shared<FxPass>(mode, outside);
    p->tiles->fill(r, c);
    return p;
}

constexpr uint32_t red = 0xFFFF0000, blue = 0xFF0000FF, green = 0xFF00FF00, grey = 0xFF808080;

} // namespace

// Rectangles

TEST(CompositorRender, EmptyListsAndEmptyRectangles) {
    // With no layers the bitmap still has the size asked for, and each of its pixels is
    // transparent black.
    auto empty = Compositor::render({}, RectI(-10, -10, 300, 20));
    ASSERT_EQ(empty->w, 300);
    for (int64_t i = 0; i < empty->count(); ++i) ASSERT_EQ(empty->px[i], 0u);
    Layers one = {solid(RectI(0, 0, 10, 10), red)};
    auto thin = Compositor::render(one, RectI(0, 0, 0, 5));
    EXPECT_EQ(thin->w, 0);
    EXPECT_EQ(thin->h, 5);
    // A negative width gives an empty bitmap of width 0, not a negative size.
    auto negative = Compositor::render(one, RectI(0, 0, -3, 5));
    EXPECT_EQ(negative->w, 0);
}

TEST(CompositorRender, NegativeTilesAndUncoveredAreas) {
    // The rectangle covers x -300 to -201 and y -280 to -221. Both ranges cross the tile edge at
    // -256, so four tiles with negative indices take part.
    Layers layers = {solid(RectI(-300, -280, 100, 60), red)};
    // The bitmap starts at canvas (-400, -400), so a bitmap position is the canvas position plus
    // 400: canvas -300 is read at 100.
    auto b = Compositor::render(layers, RectI(-400, -400, 600, 600));
    EXPECT_EQ((*b)(100, 120), red);        // (-300, -280)
    EXPECT_EQ((*b)(199, 179), red);        // (-201, -221)
    EXPECT_EQ((*b)(200, 180), 0u);         // (-200, -220)
    EXPECT_EQ((*b)(99, 120), 0u);
    EXPECT_EQ((*b)(500, 500), 0u);
}

// Clipping groups

TEST(CompositorClipping, RunsBasesAndMembers) {
    // Bases are small and members big, so (5, 5) lies in both while (15, 15) lies only in the
    // member. Colour at the second point means that the member was not clipped.
    const RectI small(0, 0, 10, 10), big(0, 0, 20, 20);
    struct Case {
        const char* name;
        std::function<Layers()> make;
        uint32_t inside;  // at (5, 5), within the base
        uint32_t outside; // at (15, 15)
    };
    // Each case builds its layers through a function, so the fields one case changes cannot reach
    // another.
    const std::vector<Case> cases = {
        {"bottom layer with clip is ordinary", [&] { return Layers{clipped(solid(big, blue))}; }, blue, blue},
        {"members recolour only the base", [&] { return Layers{solid(small, red), clipped(solid(big, blue))}; }, blue, 0},
        {"hidden base hides the group",
         [&] {
             // The blue member is visible itself but goes with its base, so the grey bottom layer
             // shows at both points.
             auto base = solid(small, red);
             base->visible = false;
             return Layers{solid(big, grey), base, clipped(solid(big, blue))};
         },
         grey, grey},
        {"hidden member keeps those above clipped",
         [&] {
             // A hidden member is skipped without ending the run: the blue layer above still
             // belongs to the red base and stays inside it.
             auto hidden = clipped(solid(big, green));
             hidden->visible = false;
             return Layers{solid(small, red), hidden, clipped(solid(big, blue))};
         },
         blue, 0},
        {"clip above an adjustment is unclipped",
         [&] { return Layers{solid(small, red), squaring(), clipped(solid(big, blue))}; }, blue, blue},
        {"and is the base for the clips above it",
         [&] {
             // An adjustment cannot be a base, so the red layer is drawn as an ordinary one
             // despite its clip flag. It then serves as base for the green layer, which is why
             // green stops at the edge of the small rectangle.
             return Layers{squaring(), clipped(solid(small, red)), clipped(solid(big, green))};
         },
         green, 0},
        {"hiding an adjustment does not hide the clips above it",
         [&] {
             // Hidden or not, the adjustment is no base, so the blue layer must not vanish as it
             // would above a hidden raster base.
             auto adj = squaring();
             adj->visible = false;
             return Layers{adj, clipped(solid(big, blue))};
         },
         blue, blue},
        {"group base is isolated and clips its members",
         [&] { return Layers{group({solid(small, red)}), clipped(solid(big, blue))}; }, blue, 0},
    };
    for (const Case& c : cases) {
        Layers layers = c.make();
        EXPECT_EQ(at(layers, 5, 5), c.inside) << c.name;
        EXPECT_EQ(at(layers, 15, 15), c.outside) << c.name;
    }
}

TEST(CompositorClipping, MemberOpacityAndGroupOpacity) {
    auto base = solid(RectI(0, 0, 10, 10), red);
    base->opacity = 0.5;
    auto member = clipped(solid(RectI(0, 0, 20, 20), blue));
    member->opacity = 0.5;
    Layers layers = {solid(RectI(0, 0, 20, 20), 0xFFFFFFFF), base, member};
    // The member is blended onto the base's full red first, keeping the base's alpha. The base's
    // opacity is then applied once, to the finished group. Applying it to the base before the
    // member would give another colour.
    uint32_t group = blendOne(red, blue, 255, 128, BlendMode::normal, true);
    EXPECT_EQ(at(layers, 5, 5), blendOne(0xFFFFFFFF, group, 255, 128, BlendMode::normal, false));
    // Only the member reaches this point, and without the base beneath it the white stays.
    EXPECT_EQ(at(layers, 15, 15), 0xFFFFFFFFu);
}

// Adjustment layers

TEST(CompositorAdjustment, ActsOnWhatLiesBelowInItsList) {
    const uint32_t light = 0xFFC8C8C8;
    // Multiplying 200 by itself gives 200 * 200 / 255, about 157, per channel. The assertion after
    // it makes sure that an adjustment which did nothing could not pass the checks below.
    const uint32_t squared = blendOne(light, light, 255, 255, BlendMode::multiply, true);
    ASSERT_NE(squared, light);
    const RectI big(0, 0, 20, 20), small(0, 0, 10, 10);

    // As a member of a clipping group: only the group's own pixels, only where the base is.
    Layers member = {solid(big, light), solid(small, light), clipped(squaring())};
    EXPECT_EQ(at(member, 5, 5), squared);
    EXPECT_EQ(at(member, 15, 15), light);

    // In an isolated group only the group's children change.
    Layers isolated = {solid(big, light), group({solid(small, light), squaring()}, BlendMode::normal)};
    EXPECT_EQ(at(isolated, 5, 5), squared);
    // The adjustment works on the group's own buffer, which is clear here, so the layer below the
    // group keeps its colour.
    EXPECT_EQ(at(isolated, 15, 15), light);

    // In a pass-through group at full opacity without a mask, everything below changes.
    Layers through = {solid(big, light), group({solid(small, light), squaring()})};
    EXPECT_EQ(at(through, 5, 5), squared);
    EXPECT_EQ(at(through, 15, 15), squared);

    // Over nothing it leaves the tile alone, and it never changes alpha.
    EXPECT_EQ(at(Layers{squaring()}, 5, 5), 0u);
    const uint32_t half = 0x80C8C8C8;
    // Colour does change here, so only the top byte is compared.
    EXPECT_EQ(at(Layers{solid(big, half), squaring()}, 5, 5) >> 24, 0x80u);
}

TEST(CompositorAdjustment, FillAndOpacityMultiply) {
    const uint32_t light = 0xFFC8C8C8;
    auto adj = squaring();
    adj->fill = 0.5;
    Layers layers = {solid(RectI(0, 0, 10, 10), light), adj};
    // A fill of 0.5 alone becomes the blend opacity 128, just as an opacity of 0.5 would.
    EXPECT_EQ(at(layers, 5, 5), blendOne(light, light, 255, 128, BlendMode::multiply, true));
    adj->opacity = 0.5;
    // Fill and opacity are each scaled to 128 and then multiplied: 128 * 128 / 255 rounds to 64,
    // about a quarter strength.
    EXPECT_EQ(at(layers, 5, 5), blendOne(light, light, 255, Px::div255(128 * 128), BlendMode::multiply, true));
}

// Groups

TEST(CompositorGroups, PassThroughAgainstIsolated) {
    const uint32_t back = 0xFF6080A0, top = 0xFFC04020;
    const RectI r(0, 0, 10, 10);
    // The colour to expect when the child's multiply really meets the layer below the group.
    const uint32_t multiplied = blendOne(back, top, 255, 255, BlendMode::multiply, false);
    // Pass-through: the child's multiply meets the backdrop.
    EXPECT_EQ(at(Layers{solid(r, back), group({solid(r, top, BlendMode::multiply)})}, 5, 5), multiplied);
    // Isolated: the child multiplies onto transparency, then the group lays its result down normally.
    EXPECT_EQ(at(Layers{solid(r, back), group({solid(r, top, BlendMode::multiply)}, BlendMode::normal)}, 5, 5), top);
    // Pass-through below full opacity mixes only what the children changed.
    auto g = group({solid(RectI(0, 0, 5, 10), top, BlendMode::multiply)});
    // The child covers columns 0 to 4 only. At x = 2 the result lies half way between the backdrop
    // and the multiplied colour, while at x = 7 no child changed anything, so the backdrop stays
    // exact.
    g->opacity = 0.5;
    Layers half = {solid(r, back), g};
    EXPECT_EQ(at(half, 2, 5), Px::mix(back, multiplied, 128));
    EXPECT_EQ(at(half, 7, 5), back);
    // A mask weighs the mix per pixel, times the opacity.
    g->opacity = 1;
    // The opacity is back at 1, so the mask alone sets the weight: 0x40 in columns 0 to 2 and the
    // white background, 255, elsewhere. Column 4 therefore shows the children's result in full.
    g->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    g->mask->fill(RectI(0, 0, 3, 10), 0xFF404040);
    EXPECT_EQ(at(half, 1, 5), Px::mix(back, multiplied, 0x40));
    EXPECT_EQ(at(half, 4, 5), multiplied);
    // A clipped pass-through group is isolated and keeps the base's alpha.
    auto member = group({solid(r, top)});
    // The group's child is ten pixels wide and the base five, so x = 7 stays clear although the
    // child has colour there.
    member->clip = true;
    Layers clipping = {solid(RectI(0, 0, 5, 10), back), member};
    EXPECT_EQ(at(clipping, 2, 5), top);
    EXPECT_EQ(at(clipping, 7, 5), 0u);
}

// Masks

TEST(CompositorMasks, TilesAndBackgrounds) {
    const RectI r(0, 0, 10, 10);
    // Builds blue below a masked red layer, so red means shown, blue means hidden and a mixture
    // means a weight in between. The background is what the mask reads wherever nothing was
    // painted.
    auto masked = [&](uint32_t background, bool withTile, bool enabled) {
        auto l = solid(r, red);
        l->mask = std::make_shared<Tiles>(background);
        // Only the low byte counts: the other channels disagree on purpose.
        if (withTile) l->mask->fill(RectI(0, 0, 5, 10), 0xFF00FF80);
        l->maskEnabled = enabled;
        return Layers{solid(r, blue), l};
    };
    EXPECT_EQ(at(masked(0xFFFFFFFF, false, true), 5, 5), red);
    EXPECT_EQ(at(masked(0xFF000000, false, true), 5, 5), blue);
    // A disabled mask is ignored as a whole, its black background included.
    EXPECT_EQ(at(masked(0xFF000000, false, false), 5, 5), red);
    EXPECT_EQ(at(masked(0xFF000000, true, true), 2, 5), blendOne(blue, red, 0x80, 255, BlendMode::normal, false));
    // Within a mask tile, pixels the fill missed read the background.
    EXPECT_EQ(at(masked(0xFF000000, true, true), 7, 5), blue);
    // A grey background scales the opacity.
    EXPECT_EQ(at(masked(0xFF404040, false, true), 5, 5), blendOne(blue, red, 255, 0x40, BlendMode::normal, false));
}

// Fill opacity and effects

TEST(CompositorFill, InnerEffectsAndFill) {
    const RectI shape(0, 0, 10, 10);
    auto l = solid(shape, 0xFF204060);
    // The inner effect covers columns 0 to 4 and reaches down to row 19, beyond the ten-row shape.
    // That leaves three kinds of pixel to check: effect on shape, shape alone and effect outside
    // the shape.
    installFx(*l, {}, {pass(RectI(0, 0, 5, 20), green)});
    Compositor::Styled full = Compositor::styled(*l, l->fxCache.get(), 0, 0);
    // A buffer in owned was taken for this call and has to be given back to the pool by the
    // caller, as done below.
    ASSERT_NE(full.owned, nullptr);
    // The result is a whole tile stored row by row, 256 pixels to a row, so (2, 5) is at 5 * 256 +
    // 2.
    EXPECT_EQ(full.px[5 * 256 + 2], green);
    EXPECT_EQ(full.px[5 * 256 + 7], 0xFF204060u);
    EXPECT_EQ(full.px[15 * 256 + 2], 0u); // the effect never adds alpha
    Pool::give(full.owned);

    // Fill 0: only the inner effect remains, cut to the shape.
    l->fill = 0;
    Layers layers = {l};
    EXPECT_EQ(at(layers, 2, 5), green);
    EXPECT_EQ(at(layers, 7, 5), 0u);
    EXPECT_EQ(at(layers, 2, 15), 0u);
    // Fill 0.5: the styled layer and the effects alone mixed.
    l->fill = 0.5;
    EXPECT_EQ(at(layers, 2, 5), green);
    // At x = 7 the effects alone hold nothing, so half of the layer's colour is mixed with 0. At x
    // = 2 both sides of the mix are green, which is why that pixel does not fade.
    EXPECT_EQ(at(layers, 7, 5), Px::mix(0, 0xFF204060, 128));
}

TEST(CompositorFill, FillWithoutInnerEffectsKeepsEffectsBeneath) {
    const RectI shape(0, 0, 10, 10);
    auto l = solid(shape, red);
    // The pass beneath is larger than the layer, so it can be read both under the shape and beyond
    // it.
    installFx(*l, {pass(RectI(0, 0, 20, 20), 0x80000000)}, {});
    l->fill = 0;
    Layers layers = {l};
    // Fill fades the layer's own pixels only, so the half-transparent black beneath keeps its
    // strength even at fill 0.
    EXPECT_EQ(at(layers, 5, 5), 0x80000000u);
    EXPECT_EQ(at(layers, 15, 15), 0x80000000u);
    l->fill = 1;
    EXPECT_EQ(at(layers, 5, 5), red);
    // No effects: fill scales the layer's own alpha.
    auto plain = solid(shape, red);
    plain->fill = 0.5;
    // 0.5 of an alpha of 255 becomes 0x80, and the colour itself is untouched.
    EXPECT_EQ(at(Layers{plain}, 5, 5), 0x80FF0000u);
}

TEST(CompositorFill, OutsidePassesAreKnockedOutUnderLowFill) {
    const RectI shape(0, 0, 10, 10);
    auto l = solid(shape, red);
    // The last argument marks the pass as an outside one. That is the only difference in kind from
    // the pass in the test above, which did show under the shape at fill 0.
    installFx(*l, {pass(RectI(0, 0, 20, 20), 0xFF00FF00, BlendMode::normal, true)}, {});
    l->fill = 0;
    Layers layers = {l};
    EXPECT_EQ(at(layers, 5, 5), 0u);       // under the layer the glow is cut away
    EXPECT_EQ(at(layers, 15, 15), green);  // beyond the shape it stays
    l->fill = 1;
    EXPECT_EQ(at(layers, 5, 5), red);
}

TEST(CompositorFill, ClippingBaseAtFillZero) {
    auto base = solid(RectI(0, 0, 10, 10), red);
    // Clipping follows the base's pixels and not how strongly they are drawn, so a base at fill 0
    // still has a shape to clip to.
    base->fill = 0;
    Layers layers = {base, clipped(solid(RectI(0, 0, 5, 20), blue))};
    EXPECT_EQ(at(layers, 2, 5), blue); // members inside the base's shape
    EXPECT_EQ(at(layers, 7, 5), 0u);   // the base itself vanishes
    EXPECT_EQ(at(layers, 2, 15), 0u);  // nothing outside the base
    base->fill = 0.5;
    // The member stays at full strength: the base's fill fades only the base's own colour, seen
    // alone at x = 7.
    EXPECT_EQ(at(layers, 2, 5), blue);
    EXPECT_EQ(at(layers, 7, 5), 0x80FF0000u);

    // With an inner effect the members go over the styled base, cut to its shape.
    base->fill = 0;
    // A green inner effect now covers the whole base. It stays visible at fill 0 where no member
    // lies and is hidden by the blue member where one does.
    installFx(*base, {}, {pass(RectI(0, 0, 10, 10), green)});
    EXPECT_EQ(at(layers, 2, 5), blue);
    EXPECT_EQ(at(layers, 7, 5), green);
    EXPECT_EQ(at(layers, 2, 15), 0u);
}

// Blend-if

TEST(CompositorBlendIf, OwnAndUnderlyingRanges) {
    const RectI r(0, 0, 10, 10);
    auto l = solid(RectI(0, 0, 5, 10), 0xFFE0E0E0);
    // The layer has two halves, grey 224 on the left and 32 on the right, so a limit of 100 hides
    // one and keeps the other.
    l->pixels->fill(RectI(5, 0, 5, 10), 0xFF202020);
    l->blendIf = std::make_shared<BlendRanges>();
    // Grey of this layer: hide everything brighter than 100.
    l->blendIf->set(0, false, 0, 0, 100, 100);
    Layers layers = {solid(r, blue), l};
    EXPECT_EQ(at(layers, 2, 5), blue);
    EXPECT_EQ(at(layers, 7, 5), 0xFF202020u);
    // Ranges on what lies below: the blue backdrop is dark in grey, so hiding dark hides all.
    l->blendIf = std::make_shared<BlendRanges>();
    // The second argument chooses what lies below instead of the layer itself. The grey of pure
    // blue falls under 200, so even the dark half that showed before is hidden.
    l->blendIf->set(0, true, 200, 200, 255, 255);
    EXPECT_EQ(at(layers, 7, 5), blue);
    // Factor and mask multiply.
    l->blendIf = std::make_shared<BlendRanges>();
    // The upper limits are apart here, 0 and 255, which makes a slope instead of a hard edge. Grey
    // 32 falls part way along it and gets a factor between the two ends.
    l->blendIf->set(0, false, 0, 0, 0, 255);
    // Reading the factor from the ranges themselves leaves only its product with the mask under
    // test: f * 128 / 255 is used as the coverage of a single blend.
    const int f = l->blendIf->factor(0xFF202020, blue);
    l->mask = std::make_shared<Tiles>(0xFF808080);
    l->mask->fill(r, 0xFF808080);
    EXPECT_EQ(at(layers, 7, 5), blendOne(blue, 0xFF202020, Px::div255(f * 0x80), 255, BlendMode::normal, false));
}

// Tiling and processors

TEST(CompositorTiling, AnySplitEqualsTheWhole) {
    // Dissolve is in the stack because its pattern must depend on the canvas position. If it
    // followed the corner of the rectangle, the parts would not fit the whole.
    auto dissolve = solid(RectI(-200, -100, 700, 500), 0xFF3366CC, BlendMode::dissolve);
    dissolve->opacity = 0.6;
    auto masked = solid(RectI(100, 0, 300, 300), 0xC0E08040, BlendMode::overlay);
    masked->mask = std::make_shared<Tiles>(0xFF000000);
    masked->mask->fill(RectI(150, 50, 200, 300), 0xFFB0B0B0);
    auto base = solid(RectI(-50, 200, 400, 200), 0xFF808080);
    auto member = clipped(solid(RectI(-300, 250, 900, 40), 0xFF10F010, BlendMode::screen));
    auto g = group({solid(RectI(0, 0, 600, 600), 0x80FF00FF, BlendMode::difference), squaring()});
    g->opacity = 0.7;
    Layers layers = {solid(RectI(-300, -300, 1000, 1000), 0xFF406080), dissolve, masked, base, member, g};

    // Starting at (-130, -70) puts the borders of the picture inside tiles, and the tile edges at
    // 0, 256 and 512 fall within it.
    const RectI whole(-130, -70, 700, 600);
    for (int procs : {1, 8}) {
        platform::setActiveProcessorCountForTesting(procs);
        auto ref = Compositor::render(layers, whole);
        // {1, 1} and {699, 1} leave strips one pixel wide, and {0, 0} leaves three empty parts and
        // one equal to the whole. {126, 186} cuts at canvas x = -4, just short of a tile edge.
        const std::vector<std::pair<int64_t, int64_t>> splits = {{1, 1}, {0, 0}, {126, 186}, {200, 300}, {431, 599}, {699, 1}};
        for (auto [sx, sy] : splits) {
            // Four parts cut at (whole.x + sx, whole.y + sy).
            const int64_t cx = whole.x + sx, cy = whole.y + sy;
            const RectI parts[] = {RectI::ltrb(whole.x, whole.y, cx, cy), RectI::ltrb(cx, whole.y, whole.right(), cy),
                                   RectI::ltrb(whole.x, cy, cx, whole.bottom()),
                                   RectI::ltrb(cx, cy, whole.right(), whole.bottom())};
            for (const RectI& p : parts) {
                if (p.isEmpty()) continue;
                auto part = Compositor::render(layers, p);
                for (int64_t y = 0; y < p.h; ++y)
                    for (int64_t x = 0; x < p.w; ++x)
                        ASSERT_EQ((*part)(x, y), (*ref)(p.x - whole.x + x, p.y - whole.y + y))
                            << "procs " << procs << " split " << sx << "," << sy << " at " << x << "," << y;
            }
        }
        // The splits show only that renders at one processor count agree with each other. This
        // compares the picture made on eight processors with one made on a single processor.
        if (procs == 8) {
            platform::setActiveProcessorCountForTesting(1);
            auto serial = Compositor::render(layers, whole);
            platform::setActiveProcessorCountForTesting(8);
            ASSERT_EQ(serial->pixels(), ref->pixels());
        }
    }
    platform::setActiveProcessorCountForTesting(0);
}

// Parts of tiles

namespace {

// Colour and alpha change at every pixel (a few pixels are clear), so a pixel composed
// from the wrong place of a tile shows.
Bitmap32 speckled(const RectI& r, uint32_t seed) {
    Bitmap32 b(r.w, r.h);
    for (int64_t y = 0; y < r.h; ++y)
        for (int64_t x = 0; x < r.w; ++x) {
            // The hash takes canvas coordinates and the seed, so layers with different seeds get
            // different patterns over the same area.
            const uint32_t h = Blend::hash(r.x + x, r.y + y) ^ (seed * 0x9E3779B9u);
            // About one pixel in sixteen is clear. The others get 64 plus a remainder of 0 to 191,
            // so their alpha runs from 64 to 255 and is never faint.
            const int a = (h & 15u) == 0 ? 0 : int(64 + (h >> 24) % 192);
            // Blue is a ramp that grows by one with each step right or down and wraps at 256, so
            // the blue given to side-by-side pixels differs whatever the hash yields.
            b(x, y) = Px::pack(a, int(h & 255u), int((h >> 8) & 255u), int(x + y + seed) & 255);
        }
    return b;
}

std::shared_ptr<RasterLayer> speckledLayer(const RectI& r, uint32_t seed, BlendMode mode = BlendMode::normal,
                                           double opacity = 1) {
    auto l = std::make_shared<RasterLayer>();
    l->pixels->writeRect(r.x, r.y, speckled(r, seed));
    l->blend = mode;
    l->opacity = opacity;
    return l;
}

// A mask painted over r only: tiles outside it fall back to the grey background.
std::shared_ptr<Tiles> speckledMask(const RectI& r, uint32_t seed) {
    // A mask reads the low byte, which in speckled is the ramp of x + y + seed, so the weight
    // changes from pixel to pixel inside r. Outside, the weight is 0x60, or 96 of 255.
    auto m = std::make_shared<Tiles>(0xFF606060);
    m->writeRect(r.x, r.y, speckled(r, seed));
    return m;
}

// Rotates the colour channels: a per-pixel change that shows wherever it runs.
std::shared_ptr<AdjustmentLayer> rotating() {
    // A static local is initialised once, so the kind is added a single time however often the
    // cases ask for this layer.
    static const bool registered = [] {
        AdjustmentKind kind;
        kind.id = "test.compositor.rotate";
        kind.title = "Rotate Channels";
        kind.compile = [](const Adjustment&) -> PixelFunction {
            return [](uint32_t* p, int64_t n) {
                // Green moves to red, blue to green and red to blue, while alpha stays: 0xFF112233
                // becomes 0xFF223311. A run that is missed, or done twice, therefore leaves a
                // different colour.
                for (int64_t i = 0; i < n; ++i)
                    p[i] = (p[i] & 0xFF000000u) | (p[i] & 0x0000FFFFu) << 8 | (p[i] >> 16 & 0xFFu);
            };
        };
        Adjustments::add(kind);
        return true;
    }();
    (void)registered;
    return std::make_shared<AdjustmentLayer>(std::make_shared<Adjustment>("test.compositor.rotate"));
}

// Changes a layer in the middle of a list and passes it on. Callers spell out the layer type
// because it cannot be deduced from a lambda handed over as a std::function.
template <class L>
std::shared_ptr<L> with(std::shared_ptr<L> l, const std::function<void(L&)>& change) {
    change(*l);
    return l;
}

} // namespace

TEST(CompositorParts, AnyRectangleMatchesTheWholeTiles) {
    // Content spreads over tiles -1...2 by -1...1, so probes cross the tile edges at 0, 256 and 512.
    const RectI area(-200, -150, 800, 600), inner(-40, -20, 560, 330), band(-256, 240, 1024, 40);
    // Sets up real effects, both around the shape and inside it, instead of hand-made passes.
    // touch() comes last so that it follows every change to the style.
    auto effects = [](RasterLayer& l) {
        l.effects = std::make_shared<LayerEffects>();
        l.effects->dropShadow = std::make_shared<ShadowFx>();
        l.effects->outerGlow = std::make_shared<GlowFx>();
        l.effects->stroke = std::make_shared<StrokeFx>();
        l.effects->innerGlow = std::make_shared<GlowFx>();
        l.effects->colorOverlay = std::make_shared<OverlayFx>();
        l.effects->colorOverlay->opacity = 0.4;
        l.effects->touch();
    };
    // Both ranges have slopes, so many pixels get a factor between hidden and shown. A factor read
    // from the wrong pixel then changes the colour.
    auto ranges = [](Layer& l) {
        l.blendIf = std::make_shared<BlendRanges>();
        l.blendIf->set(0, false, 0, 40, 180, 240);
        l.blendIf->set(0, true, 20, 90, 255, 255);
    };
    auto base = [&] { return speckledLayer(area, 1); };
    struct Case {
        const char* name;
        std::function<Layers()> make;
    };
    const std::vector<Case> cases = {
        {"blend modes at part opacity",
         [&] {
             Layers ls = {base()};
             const BlendMode modes[] = {BlendMode::multiply, BlendMode::screen,    BlendMode::darken,
                                        BlendMode::overlay,  BlendMode::dissolve,  BlendMode::difference,
                                        BlendMode::hue,      BlendMode::colorBurn};
             uint32_t seed = 2;
             for (BlendMode m : modes) {
                 // The opacity grows with the seed: the first layer, with seed 2, gets 0.46 and
                 // each later one 0.08 more.
                 ls.push_back(speckledLayer(inner, seed, m, 0.3 + 0.08 * seed));
                 ++seed;
             }
             return ls;
         }},
        {"fill with and without inner effects",
         [&] {
             // Low fill without inner effects fades the layer's own alpha, whereas with them two
             // pictures are mixed. Both ways are placed over the same base.
             return Layers{base(), with<RasterLayer>(speckledLayer(inner, 3), [](RasterLayer& l) { l.fill = 0.45; }),
                           with<RasterLayer>(speckledLayer(band, 4, BlendMode::multiply), [&](RasterLayer& l) {
                               l.fill = 0.3;
                               effects(l);
                           })};
         }},
        {"layer masks, painted and background, and a disabled one",
         [&] {
             return Layers{base(), with<RasterLayer>(speckledLayer(area, 5, BlendMode::overlay, 0.8),
                                                     [&](RasterLayer& l) { l.mask = speckledMask(inner, 6); }),
                           with<RasterLayer>(speckledLayer(inner, 7), [&](RasterLayer& l) {
                               l.mask = speckledMask(inner, 8);
                               l.maskEnabled = false;
                           })};
         }},
        {"clipping group with masked, hidden and blend-if parts",
         [&] {
             // The base brings its own ranges and opacity, which act on the group as a whole,
             // while each member brings a different reason to treat its pixels separately.
             return Layers{base(), with<RasterLayer>(speckledLayer(inner, 9), [&](RasterLayer& l) {
                               ranges(l);
                               l.opacity = 0.85;
                           }),
                           clipped(speckledLayer(area, 10, BlendMode::multiply)),
                           clipped(with<RasterLayer>(speckledLayer(band, 11, BlendMode::dissolve, 0.6),
                                                     [&](RasterLayer& l) { l.mask = speckledMask(inner, 12); })),
                           clipped(with<RasterLayer>(speckledLayer(area, 13), [](RasterLayer& l) { l.visible = false; })),
                           clipped(rotating())};
         }},
        {"clipping bases at low fill, with and without inner effects",
         [&] {
             // The first base has to be styled before its members go over it, and the second only
             // lends its shape at a fill of 0.2.
             return Layers{base(), with<RasterLayer>(speckledLayer(inner, 14), [&](RasterLayer& l) {
                               l.fill = 0.4;
                               effects(l);
                           }),
                           clipped(speckledLayer(area, 15, BlendMode::screen, 0.7)),
                           with<RasterLayer>(speckledLayer(band, 16), [](RasterLayer& l) { l.fill = 0.2; }),
                           clipped(speckledLayer(area, 17, BlendMode::linearBurn))};
         }},
        {"groups: pass-through masked, isolated, clipped and as a clipping base",
         [&] {
             // With a mask and an opacity of 0.6 the children's result has to be mixed back into
             // the backdrop as it was before the group. The adjustment inside also changes pixels
             // that no other child covers.
             auto through = group({speckledLayer(inner, 18, BlendMode::multiply), rotating()});
             through->opacity = 0.6;
             through->mask = speckledMask(band, 19);
             auto isolated = group({speckledLayer(band, 20), speckledLayer(inner, 21, BlendMode::screen)},
                                   BlendMode::softLight);
             auto clippedGroup = clipped(group({speckledLayer(area, 22, BlendMode::normal, 0.5)}, BlendMode::normal));
             auto asBase = group({speckledLayer(band, 23)});
             return Layers{base(),   through, isolated, speckledLayer(inner, 24), clippedGroup,
                           asBase,   clipped(speckledLayer(area, 25, BlendMode::color)),
                           group({rotating()})};
         }},
        {"adjustments at full strength, part strength and masked",
         [&] {
             // At part strength, in another mode and under a mask, the adjusted colours have to be
             // blended back, unlike those of the plain rotating() layer below it.
             auto part = rotating();
             part->opacity = 0.5;
             part->blend = BlendMode::overlay;
             part->mask = speckledMask(inner, 26);
             return Layers{base(), rotating(), speckledLayer(band, 27, BlendMode::normal, 0.7), part};
         }},
        {"layer effects", [&] { return Layers{base(), with<RasterLayer>(speckledLayer(inner, 28), effects)}; }},
        {"blend-if on a plain layer",
         [&] {
             return Layers{base(), with<RasterLayer>(speckledLayer(inner, 29, BlendMode::hardLight), [&](RasterLayer& l) {
                               ranges(l);
                               l.mask = speckledMask(band, 30);
                           })};
         }},
        {"hidden and locked layers",
         [&] {
             // The last two layers of this list are a hidden base and its clipped member, so a
             // rectangle of any size has to leave both out.
             auto hiddenAdjust = rotating();
             hiddenAdjust->visible = false;
             return Layers{base(),
                           with<RasterLayer>(speckledLayer(inner, 31), [](RasterLayer& l) { l.visible = false; }),
                           with<RasterLayer>(speckledLayer(band, 32, BlendMode::multiply, 0.9), [](RasterLayer& l) {
                               l.lockPixels = true;
                               l.lockAlpha = true;
                               l.lockMove = true;
                           }),
                           hiddenAdjust,
                           with<RasterLayer>(speckledLayer(inner, 33), [](RasterLayer& l) { l.visible = false; }),
                           clipped(speckledLayer(area, 34))};
         }},
        {"thick paint",
         [&] {
             // The depth is painted in the narrow band only, so the layer has lit tiles beside
             // tiles without relief, and the band crosses a tile edge.
             return Layers{base(), with<RasterLayer>(speckledLayer(inner, 35), [&](RasterLayer& l) {
                               l.depth = std::make_shared<Tiles>(0u);
                               l.depth->writeRect(band.x, band.y, speckled(band, 36));
                           })};
         }},
    };
    // Tile-aligned, so every tile of the reference is composed whole.
    const RectI whole(-256, -256, 1024, 768);
    // Single pixels sit on both sides of tile edges and at the far corners. The thin strips run
    // through several tiles, and the 13 x 9 rectangle touches four tiles around (256, 256).
    const RectI probes[] = {
        RectI(0, 0, 1, 1),      RectI(255, 255, 1, 1),  RectI(256, 0, 1, 1),    RectI(-1, -1, 1, 1),
        RectI(300, 17, 1, 1),   RectI(511, 256, 1, 1),  RectI(-256, -256, 1, 1), RectI(767, 511, 1, 1),
        RectI(255, -40, 1, 333), RectI(-30, 256, 600, 1), RectI(250, 250, 13, 9), RectI(-7, 100, 270, 161),
        RectI(3, -5, 509, 300), RectI(-256, 131, 1024, 3),
    };
    // One relief is passed to each render below, so the light in force elsewhere has no say in the
    // comparison.
    const Impasto::Relief relief;
    for (int procs : {1, 8}) {
        platform::setActiveProcessorCountForTesting(procs);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const Layers layers = c.make();
            const auto ref = Compositor::render(layers, whole, relief);
            // The first layer is the base that the cases share. If the whole stack looked the same
            // as that base alone, the layers of the case would have no effect and matching parts
            // would prove nothing.
            ASSERT_NE(ref->pixels(), Compositor::render({layers[0]}, whole, relief)->pixels()) << "the case shows";
            for (const RectI& p : probes) {
                const auto part = Compositor::render(layers, p, relief);
                for (int64_t y = 0; y < p.h; ++y)
                    for (int64_t x = 0; x < p.w; ++x)
                        ASSERT_EQ((*part)(x, y), (*ref)(p.x - whole.x + x, p.y - whole.y + y))
                            << "procs " << procs << ", rectangle " << p.x << "," << p.y << " " << p.w << "x" << p.h
                            << " at " << x << "," << y;
            }
        }
    }
    platform::setActiveProcessorCountForTesting(0);
}

// Reduced pictures

TEST(CompositorSmall, SizesAndAveraging) {
    Layers layers = {solid(RectI(0, 0, 1000, 600), 0xFF102030)};
    // The factor doubles while the longer side, once divided, is still at least the target: 1000 /
    // 8 = 125 will do for 64, but 1000 / 16 = 62.5 would not.
    auto r8 = Compositor::renderSmall(layers, 1000, 600, 64);
    EXPECT_EQ(r8->w, 125);
    EXPECT_EQ(r8->h, 75);
    EXPECT_EQ((*r8)(124, 74), 0xFF102030u);
    // Halving would give 500, less than the 600 asked for, so the picture keeps its full size.
    auto full = Compositor::renderSmall(layers, 1000, 600, 600);
    EXPECT_EQ(full->w, 1000);
    EXPECT_EQ(full->h, 600);

    // Two opaque red pixels and two transparent ones: alpha is the plain mean, colour stays red.
    Layers half = {solid(RectI(0, 0, 2, 1), red)};
    auto one = Compositor::renderSmall(half, 2, 2, 1);
    ASSERT_EQ(one->w, 1);
    // The alpha is 2 * 255 / 4 = 127.5, cut down to 127 or 0x7F. Clear pixels carry no weight in
    // the colour, so the red does not darken.
    EXPECT_EQ((*one)(0, 0), 0x7FFF0000u);

    // Blocks cut by the picture's edge average only the pixels inside it.
    Layers edge = {solid(RectI(0, 0, 2, 4), 0xFF000000), solid(RectI(2, 0, 10, 4), 0xFFFFFFFF)};
    auto cut = Compositor::renderSmall(edge, 3, 4, 1);
    ASSERT_EQ(cut->w, 1);
    EXPECT_EQ(cut->h, 1);
    // The canvas is three columns wide although the layers go further: (0 + 0 + 255) / 3 = 85, or
    // 0x55.
    EXPECT_EQ((*cut)(0, 0), 0xFF555555u); // one white column of three
    // 6 x 4 by 4: the second block holds only two columns of the picture.
    auto blocks = Compositor::renderSmall(edge, 6, 4, 1);
    ASSERT_EQ(blocks->w, 2);
    EXPECT_EQ(blocks->h, 1);
    // Two black and two white columns give 127.5, again cut down to 0x7F. The second block holds
    // columns 4 and 5, both white.
    EXPECT_EQ((*blocks)(0, 0), 0xFF7F7F7Fu);
    EXPECT_EQ((*blocks)(1, 0), 0xFFFFFFFFu);
}

namespace {

// The f x f block means of the full composite: alpha the plain mean, colour weighted
// by alpha, blocks cut at the picture's edge.
std::vector<uint32_t> blockMeans(const Layers& layers, int64_t w, int64_t h, int64_t f, const Impasto::Relief& relief) {
    // This is the slow and plain route that renderSmall has to match bit for bit. Blocks are taken
    // row by row, the same order as the pixels of the small bitmap.
    const auto full = Compositor::render(layers, RectI(0, 0, w, h), relief);
    std::vector<uint32_t> out;
    for (int64_t by = 0; by < h; by += f)
        for (int64_t bx = 0; bx < w; bx += f) {
            // Sums are 64 bits wide because the weighted colour of a large block does not fit a
            // signed 32-bit number.
            int64_t n = 0, sa = 0, sr = 0, sg = 0, sb = 0;
            for (int64_t y = by; y < std::min(by + f, h); ++y)
                for (int64_t x = bx; x < std::min(bx + f, w); ++x) {
                    const uint32_t p = (*full)(x, y);
                    ++n;
                    sa += Px::a(p);
                    sr += Px::r(p) * Px::a(p);
                    sg += Px::g(p) * Px::a(p);
                    sb += Px::b(p) * Px::a(p);
                }
            // Alpha is divided by the pixel count and colour by the alpha sum, both rounding down.
            // Reds of 200 at alpha 255 and 40 at alpha 85 give (51000 + 3400) / 340 = 160 with
            // alpha 170. A block with no alpha at all becomes 0, which also avoids dividing by
            // zero.
            out.push_back(sa ? Px::pack(int(sa / n), int(sr / sa), int(sg / sa), int(sb / sa)) : 0u);
        }
    return out;
}

// Pixels of every alpha, transparent ones with stray colour too, over the rectangle.
std::shared_ptr<RasterLayer> noisy(const RectI& r, uint32_t seed) {
    Bitmap32 b(r.w, r.h);
    uint32_t v = seed;
    for (int64_t i = 0; i < b.count(); ++i) {
        // Unsigned arithmetic wraps at 32 bits, so a seed gives the same pixels on each run and
        // machine.
        v = v * 1664525u + 1013904223u;
        // The top byte decides the alpha: below 40 it becomes 0, above 200 it becomes 255, and
        // from 40 to 200 it is used as it is. That yields clear, opaque and partly clear pixels in
        // one picture.
        const uint32_t a = (v >> 24) < 40 ? 0u : (v >> 24) > 200 ? 255u : v >> 24;
        // Colour bits are stored whatever the alpha, so clear pixels carry colour that would show
        // in the mean if it were not weighted.
        b.px[i] = a << 24 | (v >> 3 & 0xFFFFFFu);
    }
    auto l = std::make_shared<RasterLayer>();
    l->pixels->writeRect(r.x, r.y, b);
    return l;
}

// The averaging paths this processor runs: the plain loop, and eight lanes where it can.
std::vector<int> smallLanes() {
    std::vector<int> lanes = {1};
    // The call answers whether this processor can run eight lanes. Where it cannot, only the plain
    // loop is tested, and the 0 below ends the forced choice.
    if (Compositor::setSmallLanesForTesting(8)) lanes.push_back(8);
    Compositor::setSmallLanesForTesting(0);
    return lanes;
}

void expectBlockMeans(const Layers& layers, int64_t w, int64_t h, int64_t target, int64_t f,
                      const Impasto::Relief& relief, const std::string& name) {
    const auto want = blockMeans(layers, w, h, f, relief);
    for (int lanes : smallLanes()) {
        ASSERT_TRUE(Compositor::setSmallLanesForTesting(lanes));
        const auto small = Compositor::renderSmall(layers, w, h, target, relief);
        // The forced choice is dropped before the assertions, because a failing ASSERT leaves the
        // function at once and would otherwise carry it into later tests.
        Compositor::setSmallLanesForTesting(0);
        // Sizes round up so that a cut block still gets a pixel: a width of 517 by 8 gives (517 +
        // 7) / 8 = 65.
        ASSERT_EQ(small->w, (w + f - 1) / f) << name;
        ASSERT_EQ(small->h, (h + f - 1) / f) << name;
        EXPECT_EQ(small->pixels(), want) << name << ", " << lanes << " lanes";
    }
}

} // namespace

TEST(CompositorSmall, EqualsTheBlockMeansOfTheComposite) {
    const Impasto::Relief lit;
    const RectI wide(0, 0, 600, 520);
    auto masked = noisy(wide, 7);
    masked->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    // The painted part ends at column 300, inside the second tile, so that tile holds weights of
    // both 0x40 and 255. Its low byte is the one that counts.
    masked->mask->fill(RectI(0, 0, 300, 520), 0xFF000040u);
    auto half = noisy(wide, 8);
    half->opacity = 0.5;
    auto thin = noisy(wide, 9);
    thin->fill = 0.6;
    auto shadowed = noisy(wide, 10);
    installFx(*shadowed, {pass(RectI(0, 0, 600, 520), 0x80203040u)}, {});
    auto painted = noisy(wide, 11);
    painted->depth = std::make_shared<Tiles>(0u);
    painted->depth->fill(RectI(100, 0, 60, 520), 0xFF000000u);
    auto hiddenBase = noisy(wide, 12);
    hiddenBase->visible = false;
    auto hidden = noisy(wide, 13);
    hidden->visible = false;
    // Pixels in two tiles of the six; the rest hold nothing.
    auto sparse = noisy(RectI(0, 0, 256, 256), 14);
    sparse->pixels->writeRect(512, 256, *noisy(RectI(0, 0, 88, 264), 15)->pixels->readRect(RectI(0, 0, 88, 264)));
    // With blocks of 256 this gives the largest colour sum in the test: 65,536 * 255 * 255 =
    // 4,261,478,400, just below the limit of an unsigned 32-bit number.
    auto white = solid(RectI(0, 0, 512, 512), 0xFFFFFFFFu);

    // target is what renderSmall is asked for and f the factor it should settle on. A wrong choice
    // of factor shows first as a wrong size.
    struct Case {
        std::string name;
        Layers layers;
        int64_t w, h, target, f;
    };
    // The list goes from one plain layer to stacks that need masks, effects, relief or blending.
    // All are held to the same means, so any shortcut for simple pictures has to give exactly what
    // a full composite gives.
    const std::vector<Case> cases = {
        {"plain, by 2", {noisy(wide, 1)}, 600, 520, 200, 2},
        {"plain, by 4", {noisy(wide, 1)}, 600, 520, 100, 4},
        {"plain, by 8", {noisy(wide, 1)}, 600, 520, 40, 8},
        {"plain, by 16", {noisy(wide, 1)}, 600, 520, 20, 16},
        {"plain, by 32", {noisy(wide, 1)}, 600, 520, 10, 32},
        {"plain, by 64", {noisy(wide, 1)}, 600, 520, 5, 64},
        {"plain, by 128", {noisy(wide, 1)}, 600, 520, 3, 128},
        {"plain, by 256", {noisy(wide, 1)}, 600, 520, 2, 256},
        {"odd size", {noisy(RectI(-20, -9, 600, 300), 2)}, 517, 263, 40, 8},
        {"layer beyond the canvas", {noisy(RectI(-300, -300, 1200, 900), 3)}, 333, 301, 60, 4},
        {"tiles missing", {sparse}, 600, 520, 40, 8},
        {"opaque white, whole tiles", {white}, 512, 512, 2, 256},
        {"beside hidden layers", {hidden, noisy(wide, 4), hidden}, 600, 520, 40, 8},
        {"clipped at the bottom", {clipped(noisy(wide, 5))}, 600, 520, 40, 8},
        {"clipped to a hidden base", {hiddenBase, clipped(noisy(wide, 6))}, 600, 520, 40, 8},
        {"half opacity", {half}, 600, 520, 40, 8},
        {"masked", {masked}, 600, 520, 40, 8},
        {"fill below full", {thin}, 600, 520, 40, 8},
        {"effect beneath", {shadowed}, 600, 520, 40, 8},
        {"thick paint", {painted}, 600, 520, 40, 8},
        {"two layers", {noisy(wide, 16), noisy(RectI(100, 50, 400, 400), 17)}, 600, 520, 40, 8},
        {"multiply", {solid(wide, grey), solid(RectI(50, 50, 300, 300), red, BlendMode::multiply)}, 600, 520, 40, 8},
        {"in a group", {group({noisy(wide, 18)}, BlendMode::normal)}, 600, 520, 40, 8},
    };
    for (const Case& c : cases) expectBlockMeans(c.layers, c.w, c.h, c.target, c.f, lit, c.name);
}

// Every length of the last columns' run that the eight-lane path leaves to the plain loop,
// after none, one and two runs of eight.
TEST(CompositorSmall, EveryTailLength) {
    const Impasto::Relief lit;
    for (int64_t extra = 1; extra <= 24; ++extra) {
        // The first tile supplies 256 full columns and the second only the 1 to 24 extra ones,
        // which form the short run at the end of each row.
        const int64_t w = 256 + extra;
        const Layers layers = {noisy(RectI(0, 0, 300, 40), uint32_t(extra))};
        // Dividing the width by the factor rounds down, so the longer side still reaches the
        // target and the factor comes out as wanted: 257 / 2 gives a target of 128, which 128.5
        // meets.
        expectBlockMeans(layers, w, 40, w / 2, 2, lit, "width " + std::to_string(w) + " by 2");
        expectBlockMeans(layers, w, 40, w / 8, 8, lit, "width " + std::to_string(w) + " by 8");
    }
}

// Pool

TEST(CompositorPool, KeepsAtMostTheLimit) {
    std::vector<uint32_t*> px;
    std::vector<uint8_t*> masks;
    // All buffers are taken before any goes back. Giving each one back at once would let the pool
    // hand out the same buffer again and never fill up.
    for (int i = 0; i < 150; ++i) {
        px.push_back(Pool::takePixels());
        masks.push_back(Pool::takeMask());
    }
    for (auto* p : px) Pool::give(p);
    for (auto* m : masks) Pool::give(m);
    // Equality shows two things: the pool does keep returned buffers, and it stops at its limit
    // although 150 of each kind came back.
    EXPECT_EQ(Pool::freePixels(), Pool::limit);
    EXPECT_EQ(Pool::freeMasks(), Pool::limit);

    platform::setActiveProcessorCountForTesting(8);
    // The area covers 16 by 16 tiles, and the isolated group composes its child apart from the
    // backdrop, so eight processors take and return buffers at the same time.
    Layers layers = {solid(RectI(0, 0, 4000, 4000), red), group({solid(RectI(0, 0, 4000, 4000), blue)}, BlendMode::normal)};
    auto b = Compositor::render(layers, RectI(0, 0, 4000, 4000));
    platform::setActiveProcessorCountForTesting(0);
    EXPECT_EQ((*b)(3999, 3999), blue);
    EXPECT_LE(Pool::freePixels(), Pool::limit);
}

// The layer's own tile

TEST(CompositorStyled, PlainTilesAreNotCopiedAndReliefLights) {
    auto l = solid(RectI(0, 0, 200, 200), grey);
    const uint32_t* own = l->pixels->stored(0, 0)->p;
    ASSERT_NE(own, nullptr);
    Compositor::Styled plain = Compositor::styled(*l, nullptr, 0, 0);
    // The same pointer means that no pixel was copied, and with owned null the caller has nothing
    // to give back.
    EXPECT_EQ(plain.px, own);
    EXPECT_EQ(plain.owned, nullptr);
    // Tile 1 starts at x = 256, beyond the layer's 200 columns, so there are no pixels to point
    // at.
    EXPECT_EQ(Compositor::styled(*l, nullptr, 1, 0).px, nullptr);

    l->depth = std::make_shared<Tiles>(0u);
    l->depth->fill(RectI(0, 0, 10, 20), 0xFF000000);
    Impasto::Relief relief;
    std::vector<uint32_t> expected(65536);
    // Lights the tile directly, as the reference for the call below. The true result is asserted
    // because the comparison needs a tile that was really shaded.
    ASSERT_TRUE(Impasto::shade(own, *l->depth, 0, 0, expected.data(), relief));
    Compositor::Styled lit = Compositor::styled(*l, nullptr, 0, 0, relief);
    ASSERT_NE(lit.owned, nullptr);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), lit.px));
    // Makes sure that the light changed something, since an unlit copy could otherwise pass as
    // correct.
    EXPECT_NE(std::vector<uint32_t>(lit.px, lit.px + 65536), std::vector<uint32_t>(own, own + 65536));
    Pool::give(lit.owned);
    relief.show = false;
    // With the relief switched off the depth no longer matters, and the layer's own tile comes
    // back uncopied.
    EXPECT_EQ(Compositor::styled(*l, nullptr, 0, 0, relief).px, own);

    // Without a relief of its own the call takes the one in force.
    const Impasto::Relief before = *Impasto::current();
    Impasto::set(relief);
    EXPECT_EQ(Compositor::styled(*l, nullptr, 0, 0).px, own);
    Impasto::set(before);
}

TEST(CompositorPrepare, BuildsCachesOfVisibleLayersOnly) {
    auto styledLayer = [] {
        auto l = solid(RectI(0, 0, 10, 10), grey);
        l->effects = std::make_shared<LayerEffects>();
        l->effects->colorOverlay = std::make_shared<OverlayFx>();
        l->effects->touch();
        return l;
    };
    auto top = styledLayer(), nested = styledLayer(), hidden = styledLayer(), inHidden = styledLayer();
    hidden->visible = false;
    // The layer inside is itself visible. Only its group is hidden, which must be enough to spare
    // the work for all it contains.
    auto hiddenGroup = group({inHidden});
    hiddenGroup->visible = false;
    Compositor::prepare({top, group({nested}), hidden, hiddenGroup});
    // Prepared layers have a cache even inside a visible group, while the hidden ones were never
    // given one.
    EXPECT_NE(top->fxCache, nullptr);
    EXPECT_NE(nested->fxCache, nullptr);
    EXPECT_EQ(hidden->fxCache, nullptr);
    EXPECT_EQ(inHidden->fxCache, nullptr);
}

TEST(CompositorRelief, ARenderKeepsTheLightItStartedWith) {
    // A grey picture over two tiles with a ridge of paint in each; between them an
    // adjustment that, in every tile before the ridge is lit, switches the relief off
    // as the Settings window might while a render runs.
    const Impasto::Relief before = *Impasto::current();
    Impasto::Relief on;
    Impasto::Relief off;
    off.show = false;
    AdjustmentKind kind;
    kind.id = "test.compositor.reliefswitch";
    kind.title = "Relief Switch";
    kind.compile = [off](const Adjustment&) -> PixelFunction {
        // Leaves the pixels as they are and only switches the relief in force, from within the
        // render. The settings are captured by value, so they last as long as the function does.
        return [off](uint32_t*, int64_t) { Impasto::set(off); };
    };
    Adjustments::add(kind);

    auto painted = solid(RectI(0, 0, 512, 256), grey);
    painted->depth = std::make_shared<Tiles>(0u);
    // One ridge lies in columns 100 to 139 of the first tile, the other in 356 to 395 of the
    // second, so each tile has something to light after the switch.
    for (int64_t x0 : {100, 356}) painted->depth->fill(RectI(x0, 0, 40, 256), 0xFF000000u);
    const Layers layers = {solid(RectI(0, 0, 512, 256), grey),
                           std::make_shared<AdjustmentLayer>(std::make_shared<Adjustment>(kind.id)), painted};
    const RectI all(0, 0, 512, 256);
    // These two are given their relief outright, so the switch inside cannot affect them. They
    // show what a fully lit and a fully flat picture look like.
    const auto lit = Compositor::render(layers, all, on);
    const auto flat = Compositor::render(layers, all, off);
    ASSERT_NE(lit->pixels(), flat->pixels()) << "the relief shows in this picture";

    // The renders above ran the switch too and left the relief off, so it has to be turned on
    // again before the render under test.
    Impasto::set(on);
    const auto started = Compositor::render(layers, all);
    EXPECT_FALSE(Impasto::current()->show) << "the switch ran during the render";
    // A render that read the relief anew for each tile would come out flat, wholly or in part, and
    // differ from the lit picture.
    EXPECT_EQ(started->pixels(), lit->pixels());
    Impasto::set(on);
    // A target of 1000 is more than the width of 512, so nothing is reduced and the result can be
    // compared pixel by pixel with the full render.
    const auto small = Compositor::renderSmall(layers, 512, 256, 1000);
    EXPECT_EQ(small->pixels(), lit->pixels());
    Impasto::set(before);
}
