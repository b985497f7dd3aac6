// Histogram counting of a picture that is one plain layer: its tiles are read as
// they are, and the counts must be those of the compositor's picture; anything the
// compositor would change sends the count through compositing.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Pixels/Impasto.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Shared/Adjusting/HistogramData.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

using namespace vintor;

namespace {

using HistogramPlainCounts = std::vector<std::vector<int64_t>>;

// The noise depends on the coordinates alone, so the picture is the same in each run and however
// it is cut into tiles. The arithmetic is unsigned, where overflow wraps by definition.
uint32_t histogramPlainHash(int64_t x, int64_t y) {
    uint32_t v = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return v ^ (v >> 15);
}

// Noise with opaque squares, a white square (the largest sums a block can make),
// mixed squares where alpha runs from clear (colour bits still set) to opaque, and
// every third tile left out.
template <class L = RasterLayer>
std::shared_ptr<L> histogramPlainLayer(int64_t w, int64_t h) {
    auto layer = std::make_shared<L>();
    // v >> 29 leaves three bits, an index from 0 to 7. The entries 7 and 8 lie on either side of
    // the count's alpha limit, and half of the entries fall below it.
    static constexpr uint32_t alphas[8] = {0, 0, 3, 7, 8, 9, 130, 255};
    for (int64_t ty = 0; ty * 256 < h; ++ty)
        for (int64_t tx = 0; tx * 256 < w; ++tx) {
            // Tile (1, 0) is left out, since 1 % 3 = 1, and so is (0, 2), since 4 % 3 = 1; tile
            // (0, 0) is kept. The first test relies on (1, 0) being absent.
            if ((tx + 2 * ty) % 3 == 1) continue;
            Bitmap32 tile(256, 256);
            for (int64_t y = 0; y < 256; ++y)
                for (int64_t x = 0; x < 256; ++x) {
                    // The pattern follows canvas coordinates, not tile coordinates, so its
                    // 64-pixel squares differ from tile to tile.
                    const int64_t cx = tx * 256 + x, cy = ty * 256 + y;
                    const uint32_t v = histogramPlainHash(cx, cy);
                    uint32_t alpha = ((cx / 64 + cy / 64) % 2) ? 255u : alphas[v >> 29];
                    uint32_t colour = v & 0xFFFFFFu;
                    // This comes last and overrides the alpha chosen above. Square (0, 0) is one
                    // of the white ones, so the smallest picture has pure white as well.
                    if ((cx / 64) % 5 == 0 && (cy / 64) % 3 == 0) alpha = 255, colour = 0xFFFFFFu;
                    tile(x, y) = alpha << 24 | colour;
                }
            // Whole tiles are written even past the canvas edge. At 333 x 257, tile (1, 1) holds
            // 256 columns and rows of which 77 columns and one row are on the canvas, and the
            // count must leave out the rest.
            layer->pixels->writeRect(tx * 256, ty * 256, tile);
        }
    return layer;
}

// The job is built by hand, without a document, so a test can pass in a layer list of its own. At
// 2301 x 1753 the root of 4.03 megapixels is 2.008 and the step 2; at 333 x 257 the root rounds
// down to 0 and is raised to 1. Selection and own keep their defaults.
HistogramData::Job histogramPlainJob(std::vector<LayerPtr> layers, int64_t w, int64_t h) {
    HistogramData::Job job;
    job.layers = std::move(layers);
    job.canvas = RectI(0, 0, w, h);
    job.step = std::max<int64_t>(1, int64_t(std::floor(std::sqrt(double(w) * double(h) / 1'000'000.0))));
    return job;
}

// The counts of what the compositor makes of the job's layers: its reduced picture
// where the count reduces, the whole picture otherwise.
HistogramPlainCounts histogramPlainReference(const HistogramData::Job& job, int64_t& k) {
    const int64_t w = job.canvas.w, h = job.canvas.h;
    // Both conditions are needed: the step must ask for sampling, and one halving must still leave
    // the longer side at 1000 or more. 2301 / 2 = 1150 qualifies; 333 x 257 fails on both and is
    // rendered whole.
    const bool reduced = job.step > 1 && std::max(w, h) / 2 >= 1000;
    const auto picture = reduced ? Compositor::renderSmall(job.layers, w, h, 1000)
                                 : Compositor::render(job.layers, RectI(0, 0, w, h));
    // A picture rendered whole has the canvas width, so k comes out as 1 and the selection below
    // is read at the pixel itself, as k / 2 is 0.
    k = std::max<int64_t>(1, std::llround(double(w) / double(picture->w)));
    HistogramPlainCounts out(4, std::vector<int64_t>(256, 0));
    for (int64_t i = 0; i < picture->h; ++i)
        for (int64_t j = 0; j < picture->w; ++j) {
            const uint32_t p = (*picture)(j, i);
            // The alpha limit applies to the composited pixel, after any reduction, so faint
            // pixels still take part in forming their block.
            if (Px::a(p) < 8) continue;
            if (job.selection && job.selection->at(std::min(k / 2 + k * j, w - 1), std::min(k / 2 + k * i, h - 1)) < 128)
                continue;
            ++out[0][size_t(Px::lum(p))];
            ++out[1][size_t(Px::r(p))];
            ++out[2][size_t(Px::g(p))];
            ++out[3][size_t(Px::b(p))];
        }
    return out;
}

// Puts a relief in force for one scope and the earlier one back after.
struct HistogramPlainRelief {
    // Member initialisers run before the constructor's body, so this takes hold of the earlier
    // relief before set() replaces it, and the shared pointer keeps that relief alive until it is
    // restored.
    std::shared_ptr<const Impasto::Relief> before = Impasto::current();
    explicit HistogramPlainRelief(bool show) {
        Impasto::Relief relief;
        relief.show = show;
        Impasto::set(relief);
    }
    // A failed ASSERT leaves the test by returning, so restoring in the destructor keeps the
    // setting from leaking into later tests.
    ~HistogramPlainRelief() { Impasto::set(*before); }
};

} // namespace

// Reduced by 2, 4, 8 and 16 and not at all, odd edges, with and without a selection;
// a text layer draws its pixels as a raster layer does.
TEST(HistogramPlainLayer, CountsOfTheLayersTilesAreThoseOfTheComposite) {
    struct Case {
        int64_t w, h;
        bool text;
    };
    const HistogramPlainRelief relief(true);
    // The reductions come from halving the longer side, not from the step: 16001 x 300 has step 2
    // but is halved four times, giving k = 16. The case of 333 x 257 stays at full size.
    for (const Case c : {Case{333, 257, false}, Case{2301, 1753, false}, Case{4001, 1003, true},
                         Case{9000, 517, false}, Case{16001, 300, false}}) {
        const LayerPtr layer = c.text ? LayerPtr(histogramPlainLayer<TextLayer>(c.w, c.h))
                                      : LayerPtr(histogramPlainLayer(c.w, c.h));
        // The cast holds for both kinds, since a text layer is a raster layer too. Each case is
        // wider than 256 pixels, so tile (1, 0) lies on the canvas and the count meets a missing
        // tile.
        ASSERT_EQ(static_cast<RasterLayer&>(*layer).pixels->stored(1, 0), nullptr) << "a tile is missing";
        auto selection = std::make_shared<Selection>(c.w, c.h);
        for (int64_t i = 0; i < selection->count(); ++i) selection->a[i] = uint8_t((i * 13) % 256);
        for (const SelectionPtr& chosen : {SelectionPtr(), SelectionPtr(selection)}) {
            auto job = histogramPlainJob({layer}, c.w, c.h);
            job.selection = chosen;
            const std::string what = std::to_string(c.w) + " x " + std::to_string(c.h) + (chosen ? " selected" : "");
            // Without this check a job sent through compositing would pass too, and the comparison
            // would set the compositor against itself.
            ASSERT_EQ(HistogramCount::plainLayer(job.layers, *Impasto::current()), layer.get()) << what;
            int64_t k = 0;
            const auto expected = histogramPlainReference(job, k);
            const auto counted = HistogramCount::count(job);
            EXPECT_EQ(counted.k, k) << what;
            EXPECT_EQ(counted.counts, expected) << what;
            // The white squares must survive into the reference, as they bring the largest block
            // sums.
            EXPECT_GT(expected[0][255], 0) << what;
            // Counts that match because nearly everything was skipped would prove little, so more
            // than 1000 pixels must have been counted.
            EXPECT_GT(std::accumulate(expected[1].begin(), expected[1].end(), int64_t(0)), 1000) << what;
        }
    }
}

// Each thing the compositor applies takes the count through compositing; the ones that
// leave the picture as it is keep the direct reading. Where the composite differs from
// the layer's pixels, reading them straight would have given other counts.
TEST(HistogramPlainLayer, WhatTheCompositorChangesIsComposited) {
    // The two flags are not opposites: direct says whether plainLayer accepts the job, differs
    // whether the composite's counts move away from those of the untouched layer. A group around
    // the layer is neither direct nor different.
    struct Case {
        std::string name;
        // Receives the job's list, bottom layer first, and the layer under test. It may change
        // either, or replace the list altogether.
        std::function<void(std::vector<LayerPtr>&, RasterLayer&)> change;
        bool direct;
        bool differs;
        // Whether the relief is shown while the case runs; thick paint matters to the compositor
        // only when it is.
        bool shown = true;
    };
    // Pushing to the back of the list puts the layer on top. Its rectangle ends at (210, 160),
    // inside the smaller picture as well, so a visible one changes both sizes.
    auto layerOver = [](std::vector<LayerPtr>& list, bool visible, bool clip) {
        auto other = std::make_shared<RasterLayer>();
        other->pixels->fill(RectI(10, 10, 200, 150), 0xFF2040C0u);
        other->visible = visible;
        other->clip = clip;
        list.push_back(other);
    };
    auto brighter = [](bool visible) {
        auto adjust = std::make_shared<Adjustment>("brightness");
        // The defaults are cleared first, so the 80 in v[0] is the one setting that is not zero;
        // changed() follows the direct write to v.
        adjust->v.assign(adjust->v.size(), 0);
        adjust->v[0] = 80;
        adjust->changed();
        auto layer = std::make_shared<AdjustmentLayer>(adjust);
        layer->visible = visible;
        return layer;
    };
    // The untouched layer has to stay first, because the loop below takes its counts as the
    // measure for the other cases.
    const std::vector<Case> cases = {
        {"as it is", [](auto&, auto&) {}, true, false},
        {"a hidden layer and a hidden clipped one above",
         [&](auto& list, auto&) {
             layerOver(list, false, false);
             layerOver(list, false, true);
         },
         true, false},
        {"a hidden adjustment above", [&](auto& list, auto&) { list.push_back(brighter(false)); }, true, false},
        {"mask switched off",
         [](auto&, RasterLayer& l) {
             // A mask holding zero throughout, yet switched off: the mere presence of a mask must
             // not send the count through compositing.
             l.mask = std::make_shared<Tiles>(0u);
             l.maskEnabled = false;
         },
         true, false},
        {"effects switched off",
         [](auto&, RasterLayer& l) {
             // An overlay is really set here, so it is the enabled flag that keeps the layer plain
             // and not an empty set of effects.
             l.effects = std::make_shared<LayerEffects>();
             l.effects->colorOverlay = std::make_shared<OverlayFx>();
             l.effects->enabled = false;
             l.effects->touch();
         },
         true, false},
        {"open blend-if ranges", [](auto&, RasterLayer& l) { l.blendIf = std::make_shared<BlendRanges>(); }, true,
         false},
        {"thick paint, relief hidden",
         [](auto&, RasterLayer& l) {
             l.depth = std::make_shared<Tiles>(0u);
             l.depth->fill(RectI(0, 0, 300, 300), 0xFF000000u);
         },
         true, false, false},
        {"a second layer shown", [&](auto& list, auto&) { layerOver(list, true, false); }, false, true},
        {"an adjustment above", [&](auto& list, auto&) { list.push_back(brighter(true)); }, false, true},
        {"clipped to a hidden layer",
         [](auto& list, RasterLayer& l) {
             // Inserted at the front, the hidden layer lies below and becomes the clipping base.
             // The layer keeps its own pixels and stays visible, but the composite no longer shows
             // them as they are, so the clip flag alone must rule out direct reading.
             auto base = std::make_shared<RasterLayer>();
             base->visible = false;
             list.insert(list.begin(), base);
             l.clip = true;
         },
         false, true},
        {"half opacity", [](auto&, RasterLayer& l) { l.opacity = 0.5; }, false, true},
        {"half fill", [](auto&, RasterLayer& l) { l.fill = 0.5; }, false, true},
        {"dissolve", [](auto&, RasterLayer& l) { l.blend = BlendMode::dissolve; }, false, true},
        {"a mask",
         [](auto&, RasterLayer& l) {
             l.mask = std::make_shared<Tiles>(0xFFFFFFFFu);
             // The lowered value covers part of the larger picture and the whole of the smaller
             // one, so both a partial and a complete change are met.
             l.mask->fill(RectI(0, 0, 1200, 900), 0xFF000040u);
         },
         false, true},
        {"a colour overlay",
         [](auto&, RasterLayer& l) {
             l.effects = std::make_shared<LayerEffects>();
             l.effects->colorOverlay = std::make_shared<OverlayFx>();
             l.effects->touch();
         },
         false, true},
        {"blend-if hiding the darks",
         [](auto&, RasterLayer& l) {
             // The ranges are narrowed after creation; freshly made ones hide nothing and leave
             // the layer plain, as the open case above expects.
             l.blendIf = std::make_shared<BlendRanges>();
             l.blendIf->set(0, false, 100, 120, 255, 255);
         },
         false, true},
        {"thick paint, lit",
         [](auto&, RasterLayer& l) {
             l.depth = std::make_shared<Tiles>(0u);
             l.depth->fill(RectI(0, 0, 300, 300), 0xFF000000u);
             // Each third column drops from 0xFF to 0x20, so the thickness keeps changing across
             // the square and the light has slopes to act on.
             for (int64_t i = 0; i < 300; i += 3) l.depth->fill(RectI(i, 0, 1, 300), 0x20000000u);
         },
         false, true},
        {"inside a group",
         [](auto& list, auto&) {
             auto group = std::make_shared<GroupLayer>();
             // The children take the old list before the list is replaced by the group alone. The
             // picture stays the same, but the job's one layer is now a group and is not read
             // directly.
             group->children = list;
             list = {group};
         },
         false, false},
    };
    // The first size is counted from a reduced picture and the second at full size, so each case
    // goes through both.
    for (const auto& size : {std::pair<int64_t, int64_t>{2301, 1753}, std::pair<int64_t, int64_t>{333, 257}}) {
        const int64_t w = size.first, h = size.second;
        HistogramPlainCounts plainCounts;
        for (const Case& c : cases) {
            // Lives to the end of the pass, so the check, the reference and the count all run
            // under the same relief.
            const HistogramPlainRelief relief(c.shown);
            // A new layer for each case, since the change edits it in place and would otherwise
            // carry over into the next one.
            auto layer = histogramPlainLayer(w, h);
            std::vector<LayerPtr> list{layer};
            c.change(list, *layer);
            const auto job = histogramPlainJob(list, w, h);
            const std::string what = c.name + " at " + std::to_string(w) + " x " + std::to_string(h);
            EXPECT_EQ(HistogramCount::plainLayer(job.layers, *Impasto::current()) != nullptr, c.direct) << what;
            int64_t k = 0;
            const auto expected = histogramPlainReference(job, k);
            const auto counted = HistogramCount::count(job);
            EXPECT_EQ(counted.k, k) << what;
            // This must hold whichever way the count went; the choice of path may affect speed but
            // not the result.
            EXPECT_EQ(counted.counts, expected) << what;
            if (plainCounts.empty()) plainCounts = expected;
            if (c.direct) {
                EXPECT_EQ(expected, plainCounts) << what;
            }
            // Shows that the case has an effect: if its counts equalled the plain ones, a wrongly
            // direct reading would go unnoticed.
            if (c.differs) {
                EXPECT_NE(expected, plainCounts) << what << " should change the picture";
            }
        }
    }
}
