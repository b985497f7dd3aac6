// A frame made ready away from the document (its layers copied and moved, its
// picture composed whole) against the same frame shown and composed directly.

#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Display.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vintor {
namespace {

// An opaque background, a half see-through pattern with a mask, a multiplied
// layer and a brightness adjustment; four frames moving them by whole tiles
// and by odd amounts, hiding and fading some.
std::shared_ptr<Document> preparedPicture(int64_t width, int64_t height) {
    // Two calls with the same size give separate documents with equal pixels, so a test can take
    // them through different routes and compare the results.
    auto doc = std::make_shared<Document>(width, height);
    // Writes a w by h block at (x0, y0). Its colours depend on the position inside the block and
    // on the seed, so a block moved by a wrong amount reads differently.
    auto paint = [&](const std::string& name, int64_t x0, int64_t y0, int64_t w, int64_t h, uint32_t seed) {
        auto layer = std::make_shared<RasterLayer>();
        layer->name = name;
        Bitmap32 b(w, h);
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                // Seed 0 is the opaque case. Otherwise alpha runs through the byte range: with
                // seed 3 the pixel (10, 20) gets 70 + 60 + 120 = 250. The remainder by 256 keeps
                // each part inside its own byte of the packed colour.
                const uint32_t a = seed == 0 ? 255u : uint32_t((x * 7 + y * 3 + seed * 40) % 256);
                b(x, y) = a << 24 | uint32_t((x * seed + 31) % 256) << 16 | uint32_t((y + seed * 17) % 256) << 8 |
                          uint32_t((x + y) % 256);
            }
        layer->pixels->writeRect(x0, y0, b);
        doc->add(layer);
        return layer;
    };
    paint("back", 0, 0, width, height, 0);
    auto pattern = paint("pattern", 40, 30, 300, 200, 3);
    // The mask reads 255 wherever nothing is set. Over the 90 by 60 block it climbs from 0 to 178
    // in steps of 2, so its right side jumps to 255, a sharp edge that betrays a wrong shift.
    pattern->mask = std::make_shared<Tiles>(255u);
    for (int64_t y = 0; y < 60; ++y)
        for (int64_t x = 0; x < 90; ++x) pattern->mask->set(100 + x, 80 + y, uint32_t(x * 2));
    auto multiplied = paint("multiplied", 200, 120, 260, 180, 5);
    multiplied->blend = BlendMode::multiply;
    doc->add(std::make_shared<AdjustmentLayer>());

    auto animation = Animation::start(*doc);
    for (int f = 1; f < 4; ++f) animation->duplicate();
    const std::vector<LayerPtr> layers = doc->layers;
    // Rows are frames, columns follow doc->layers. A shift of 256 is exactly one tile, while 257
    // and 255 land one pixel to either side of that. From the third row to the fourth the
    // multiplied layer keeps its place and changes in opacity alone.
    const LayerLook looks[4][4] = {
        {{}, {}, {}, {}},
        {{}, {true, 0.7, 13, -7}, {false, 1, 0, 0}, {true, 0.5, 0, 0}},
        {{}, {true, 1, 256, 0}, {true, 0.4, -31, 45}, {false, 1, 0, 0}},
        {{}, {true, 0.2, 257, 255}, {true, 1, -31, 45}, {true, 1, 0, 0}},
    };
    for (int f = 0; f < 4; ++f)
        for (size_t k = 0; k < layers.size(); ++k) animation->frames[size_t(f)].edit().looks[layers[k]->id] = looks[f][k];
    doc->animation = animation;
    // Shown only after the looks are filled in, so the document starts out matching frame 0.
    animation->show(*doc, 0);
    return doc;
}

// Gives the colour pixels followed by the mask pixels. A part the layer lacks adds nothing, so two
// layers also differ when just one of them has a mask.
std::vector<uint32_t> planePixels(const Layer& layer, const RectI& area) {
    const auto* raster = layer.as<RasterLayer>();
    std::vector<uint32_t> out = raster ? raster->pixels->readRect(area)->pixels() : std::vector<uint32_t>{};
    if (layer.mask) {
        const std::vector<uint32_t> mask = layer.mask->readRect(area)->pixels();
        out.insert(out.end(), mask.begin(), mask.end());
    }
    return out;
}

TEST(DisplayPreparedFrame, SwappedFramesEqualFramesShownAndComposedDirectly) {
    // One picture held whole from level 0, one whose levels held whole start at 1.
    for (const auto& [width, height] : {std::pair<int64_t, int64_t>{600, 420}, {2300, 400}}) {
        auto prepared = preparedPicture(width, height), direct = preparedPicture(width, height);
        Display swapped(*prepared);
        // 1 << 20 is far more than the tiles there are, so the whole levels are complete before
        // the first exchange.
        swapped.update(prepared->canvas(), swapped.topLevel(), 1 << 20);
        // Carries level storage between rounds: what adopt leaves in whole is handed to the next
        // composeWhole. The first round has none to hand over.
        Display::Whole given;
        // Reaches 300 pixels past each side, so pixels moved off the canvas are compared as well.
        const RectI area(-300, -300, width + 600, height + 600);
        // Steps forward, returns to frame 0, jumps ahead and goes back, so each frame is applied
        // on top of differing earlier ones.
        for (int64_t f : {1, 2, 3, 0, 3, 1}) {
            std::shared_ptr<PreparedFrame> frame = prepared->animation->prepare(*prepared, f);
            ASSERT_TRUE(frame) << f;
            frame->finish();
            std::shared_ptr<Display::Whole> whole =
                Display::composeWhole(frame->layers, width, height, std::move(given.levels));
            ASSERT_TRUE(prepared->animation->showPrepared(*prepared, *frame)) << f;
            ASSERT_TRUE(swapped.adopt(*whole)) << f;
            given = std::move(*whole);
            EXPECT_EQ(swapped.staleTiles(), 0) << f;

            direct->animation->show(*direct, f);
            Display composed(*direct);
            composed.update(direct->canvas(), composed.topLevel(), 1 << 20);
            ASSERT_EQ(composed.staleTiles(), 0);

            EXPECT_EQ(prepared->animation->current, direct->animation->current);
            EXPECT_EQ(prepared->animation->applied, direct->animation->applied) << f;
            for (size_t k = 0; k < direct->layers.size(); ++k) {
                const Layer& a = *prepared->layers[k];
                const Layer& b = *direct->layers[k];
                EXPECT_EQ(a.visible, b.visible) << f << " layer " << k;
                EXPECT_EQ(a.opacity, b.opacity) << f << " layer " << k;
                EXPECT_EQ(planePixels(a, area), planePixels(b, area)) << f << " layer " << k;
            }
            // Compares the levels held whole, which for the 2300 wide picture begin at level 1.
            for (int64_t k = 0; k < Display::fullLevels; ++k)
                EXPECT_EQ(swapped.fullLevel(k).pixels(), composed.fullLevel(k).pixels())
                    << width << " frame " << f << " level " << k;
        }
    }
}

TEST(DisplayPreparedFrame, AFrameMadeReadyIsRefusedOnceThePictureChanged) {
    auto doc = preparedPicture(600, 420);
    auto layer = std::static_pointer_cast<RasterLayer>(doc->layers[1]);
    struct Case {
        const char* what;
        void (*change)(Document&, RasterLayer&);
    };
    const Case cases[] = {
        {"new pixels", [](Document&, RasterLayer& l) { l.pixels = std::make_shared<Tiles>(0u); }},
        {"another blend", [](Document&, RasterLayer& l) { l.blend = BlendMode::screen; }},
        {"a frame edited", [](Document& d, RasterLayer&) { d.animation->frames[2].edit().delay = 1; }},
        {"a layer added", [](Document& d, RasterLayer&) { d.add(std::make_shared<RasterLayer>()); }},
        {"another frame shown", [](Document& d, RasterLayer&) { d.animation->show(d, 3); }},
    };
    // A fresh picture for each case keeps one change from causing the refusal of the next.
    for (const Case& c : cases) {
        auto changed = preparedPicture(600, 420);
        auto target = std::static_pointer_cast<RasterLayer>(changed->layers[1]);
        std::shared_ptr<PreparedFrame> frame = changed->animation->prepare(*changed, 2);
        ASSERT_TRUE(frame);
        // Finished before the change, so the refusal can't come from an unfinished frame.
        frame->finish();
        c.change(*changed, *target);
        // Read after the change, because one case itself moves the current frame to 3. The refusal
        // must leave that value alone.
        const int64_t shown = changed->animation->current;
        EXPECT_FALSE(changed->animation->showPrepared(*changed, *frame)) << c.what;
        EXPECT_EQ(changed->animation->current, shown) << c.what;
    }
    // Unchanged, the same frame is taken.
    std::shared_ptr<PreparedFrame> frame = doc->animation->prepare(*doc, 2);
    ASSERT_TRUE(frame);
    // This refusal must not use the frame up: the same object is finished and accepted right
    // after.
    EXPECT_FALSE(doc->animation->showPrepared(*doc, *frame)) << "not finished yet";
    frame->finish();
    EXPECT_TRUE(doc->animation->showPrepared(*doc, *frame));
    EXPECT_EQ(doc->animation->current, 2);
    EXPECT_NE(layer->pixels, nullptr);
}

TEST(DisplayPreparedFrame, APictureWithGroupsIsNotPrepared) {
    auto doc = preparedPicture(600, 420);
    doc->add(std::make_shared<GroupLayer>());
    // The group is empty and still enough: prepare gives a null pointer, and callers must check
    // for it.
    EXPECT_FALSE(doc->animation->prepare(*doc, 1));
}

} // namespace
} // namespace vintor
