// A blend's result written into layers: masks at each picture's place, clipped
// to the canvas and within its rectangle, old enabled masks kept, gains through
// their tables; and the see-through parts found, filled and added as a layer.

#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Pixels/LayerMasks.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Photomerge/BlendMasks.hpp"

#include <gtest/gtest.h>

using namespace vintor;

namespace {

// The colour is a whole packed pixel, so the caller sets the alpha too: Px::rgb gives an opaque
// picture, Px::pack one with an alpha of its own.
std::shared_ptr<Bitmap32> plainBitmap(int64_t w, int64_t h, uint32_t colour) {
    auto b = std::make_shared<Bitmap32>(w, h);
    b->fill(colour);
    return b;
}

// A layer holding the item's picture at its place, as Photomerge builds them.
std::shared_ptr<RasterLayer> layerHolding(const Align::Item& item) {
    // writeRect copies the pixels into the layer's own tiles, so a test can check afterwards that
    // the item's picture was not written to.
    auto layer = std::make_shared<RasterLayer>();
    layer->pixels->writeRect(item.x, item.y, *item.pic);
    return layer;
}

// Mask bytes counting up along each row: value x + 10 y.
std::vector<uint8_t> maskRamp(int64_t w, int64_t h) {
    // Row by row, w bytes a row, as the blend's masks are laid out. For the 8 x 4 ramp used below
    // the largest value is 7 + 30 = 37, so nothing wraps, and with x below 10 no two places share
    // a value: an offset mistake shows at once.
    std::vector<uint8_t> out(size_t(w * h));
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) out[size_t(y * w + x)] = uint8_t(x + 10 * y);
    return out;
}

// Mask pixels are grey, so one colour channel is enough to read the level.
int maskLevel(const Tiles& mask, int64_t x, int64_t y) { return Px::b(mask.get(x, y)); }

} // namespace

TEST(BlendGains, TablesRoundHalvesAwayAndClamp) {
    const auto up = BlendMasks::gainTable(1.25);
    EXPECT_EQ(up[200], 250);
    // 262.5 rounds to 263, then clamps.
    EXPECT_EQ(up[210], 255);
    EXPECT_EQ(up[0], 0);
    const auto half = BlendMasks::gainTable(0.5);
    // 0.5 must become 1. Rounding halves to the nearest even number would give 0 here, while 1.5
    // and 127.5 come out as 2 and 128 under either rule, so this entry is the one that tells the
    // rules apart.
    EXPECT_EQ(half[1], 1);
    EXPECT_EQ(half[3], 2);
    EXPECT_EQ(half[255], 128);
    const auto same = BlendMasks::gainTable(1);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(same[size_t(v)], v);
}

TEST(BlendGains, OnlyGainsBeyondATinyStepCorrect) {
    struct Case {
        std::array<double, 3> gains;
        bool corrects;
    };
    // One channel past the step is enough to correct the whole picture. The step lies between
    // 0.001, which is ignored, and 0.0025, which is not. NaN must count as no correction, or it
    // would reach the gain tables.
    for (const Case& c : std::vector<Case>{{{1, 1, 1}, false},
                                           {{1.001, 0.999, 1}, false},
                                           {{1, 1, 1.0025}, true},
                                           {{0.8, 1, 1}, true},
                                           {{std::nan(""), 1, 1}, false}}) {
        SCOPED_TRACE(c.gains[0]);
        EXPECT_EQ(BlendMasks::corrects(c.gains), c.corrects);
    }
}

TEST(BlendMasksApplied, GainsCorrectTheColoursAndKeepAlpha) {
    Document doc(20, 20);
    const Align::Item item{plainBitmap(4, 3, Px::pack(128, 200, 210, 40)), 5, 6};
    auto layer = layerHolding(item);
    // Red 200 x 1.25 = 250; green 210 x 1.25 = 262.5, held at 255; blue has gain 1 and stays 40.
    // The alpha of 128 takes no part, so colours are not scaled by it. Pixel (8, 8) checked below
    // is the picture's last, at 5 + 3 and 6 + 2.
    PhotomergeKit::blended(doc, {layer}, {item}, {std::vector<uint8_t>(12, 255)}, {{{1.25, 1.25, 1}}});
    EXPECT_EQ(layer->pixels->get(5, 6), Px::pack(128, 250, 255, 40));
    EXPECT_EQ(layer->pixels->get(8, 8), Px::pack(128, 250, 255, 40));
    EXPECT_EQ(layer->pixels->bounds(), RectI(5, 6, 4, 3));
    // The picture the blend was given is left alone.
    EXPECT_EQ((*item.pic)(0, 0), Px::pack(128, 200, 210, 40));
}

TEST(BlendMasksApplied, GainsOfOneLeaveThePixelsAsTheyWere) {
    Document doc(20, 20);
    const Align::Item item{plainBitmap(4, 3, Px::rgb(200, 10, 10)), 0, 0};
    auto layer = layerHolding(item);
    // Keeps the pointer to the tiles, not a copy of them. Comparing it afterwards shows that gains
    // within the tiny step do not even put a new plane in place, while the mask is still added.
    const auto plane = layer->pixels;
    PhotomergeKit::blended(doc, {layer}, {item}, {std::vector<uint8_t>(12, 255)}, {{{1.001, 0.999, 1}}});
    EXPECT_EQ(layer->pixels, plane);
    ASSERT_TRUE(layer->mask);
    EXPECT_TRUE(layer->maskEnabled);
}

TEST(BlendMasksApplied, EachMaskLiesAtItsPictureClippedToTheCanvas) {
    Document doc(6, 5);
    // Reaching past the canvas on the left, top and right.
    const Align::Item item{plainBitmap(8, 4, Px::rgb(1, 2, 3)), -2, -1};
    auto layer = layerHolding(item);
    // Switched off beforehand, to show that blending turns the mask on and does not just leave the
    // flag as it found it.
    layer->maskEnabled = false;
    PhotomergeKit::blended(doc, {layer}, {item}, {maskRamp(8, 4)}, {{{1, 1, 1}}});
    ASSERT_TRUE(layer->mask);
    EXPECT_TRUE(layer->maskEnabled);
    const Tiles& mask = *layer->mask;
    // Canvas (0, 0) is the picture's (2, 1).
    EXPECT_EQ(maskLevel(mask, 0, 0), 2 + 10);
    // Canvas (5, 2) is the picture's (7, 3), the last byte of the ramp. The picture spans x from
    // -2 to 5 and y from -1 to 2, so six of its columns and three of its rows land on the canvas.
    EXPECT_EQ(maskLevel(mask, 5, 2), 7 + 30);
    EXPECT_EQ(mask.get(3, 1), LayerMasks::grey(5 + 20));
    // Nothing written outside the canvas, which reads as hidden.
    EXPECT_EQ(mask.get(-1, 0), LayerMasks::grey(0));
    EXPECT_EQ(mask.get(0, -1), LayerMasks::grey(0));
    // This place is on the canvas but below the picture's last row, so it reads the mask's
    // background, which has to be hidden.
    EXPECT_EQ(mask.get(0, 3), LayerMasks::grey(0));
    EXPECT_TRUE(RectI(0, 0, 6, 5).contains(mask.bounds().x, mask.bounds().y));
    // The union equals the larger rectangle only if the mask's bounds lie wholly inside it. This
    // allows tighter bounds but no level written past the six columns and three rows.
    EXPECT_EQ(mask.bounds().unionWith(RectI(0, 0, 6, 3)), RectI(0, 0, 6, 3));
}

TEST(BlendMasksApplied, AnEnabledOldMaskKeepsHidingWhatItHid) {
    Document doc(4, 1);
    const Align::Item item{plainBitmap(4, 1, Px::rgb(9, 9, 9)), 0, 0};
    struct Case {
        bool enabled;
        std::vector<int> levels;
    };
    for (const Case& c : std::vector<Case>{{true, {0, 100, 128, 200}}, {false, {200, 200, 200, 200}}}) {
        SCOPED_TRACE(c.enabled);
        // Each case needs a fresh layer, since blending changes both the mask and its enabled
        // flag.
        auto layer = layerHolding(item);
        layer->mask = std::make_shared<Tiles>(LayerMasks::grey(255));
        layer->mask->set(0, 0, LayerMasks::grey(0));
        layer->mask->set(1, 0, LayerMasks::grey(128));
        layer->maskEnabled = c.enabled;
        // 200 x 128 / 255 = 100.4; 255 x 128 / 255 = 128.
        PhotomergeKit::blended(doc, {layer}, {item}, {{200, 200, 255, 200}}, {{{1, 1, 1}}});
        // Old and new levels are multiplied: 200 x 0 = 0, 200 x 128 / 255 = 100, then 255 and 200
        // where the old mask was white. Replacing the old mask would bring back what the user had
        // hidden.
        if (c.enabled) {
            EXPECT_EQ(maskLevel(*layer->mask, 0, 0), 0);
            EXPECT_EQ(maskLevel(*layer->mask, 1, 0), 100);
            EXPECT_EQ(maskLevel(*layer->mask, 2, 0), 255);
            EXPECT_EQ(maskLevel(*layer->mask, 3, 0), 200);
        } else {
            // A disabled mask hid nothing on screen, so its levels are dropped and the blend's own
            // 200, 200, 255, 200 stand.
            for (int x = 0; x < 4; ++x) EXPECT_EQ(maskLevel(*layer->mask, x, 0), x == 2 ? 255 : 200);
        }
        EXPECT_TRUE(layer->maskEnabled);
    }
}

TEST(BlendMasksApplied, AMaskTakesMemoryForItsPictureNotForTheCanvas) {
    // A canvas of 900 megapixels: a mask as large would take 900 MB.
    Document doc(30'000, 30'000);
    // The second picture ends at 29,900 + 300 = 30,200, so 200 of its 300 columns lie past the
    // canvas and only 100 get a mask.
    std::vector<Align::Item> items = {{plainBitmap(10, 10, Px::rgb(1, 1, 1)), 15'000, 15'000},
                                      {plainBitmap(300, 2, Px::rgb(2, 2, 2)), 29'900, 0}};
    std::vector<std::shared_ptr<RasterLayer>> layers = {layerHolding(items[0]), layerHolding(items[1])};
    PhotomergeKit::blended(doc, layers, items, {std::vector<uint8_t>(100, 255), std::vector<uint8_t>(600, 255)},
                           {{{1, 1, 1}}, {{1, 1, 1}}});
    // The limit is 262,144 bytes for a picture of 100 pixels, however large the canvas is.
    EXPECT_LE(layers[0]->mask->bytes(), 256 * 256 * 4);
    EXPECT_EQ(layers[0]->mask->bounds(), RectI(15'000, 15'000, 10, 10));
    // Clipped at the canvas's right edge.
    EXPECT_EQ(layers[1]->mask->bounds(), RectI(29'900, 0, 100, 2));
}

// Filling the see-through parts

TEST(SeeThroughFill, HolesAreWhereverTheCompositeIsNotOpaque) {
    Bitmap32 composite(3, 1);
    composite.px[0] = Px::pack(255, 1, 2, 3);
    composite.px[1] = Px::pack(254, 1, 2, 3);
    composite.px[2] = 0;
    // One byte a pixel, 255 for a hole. An alpha of 254 already counts, as the fill has to leave
    // every pixel fully opaque.
    EXPECT_EQ(BlendMasks::holes(composite), (std::vector<uint8_t>{0, 255, 255}));
    EXPECT_TRUE(BlendMasks::anyHole(BlendMasks::holes(composite)));
    composite.px[1] = composite.px[2] = Px::rgb(0, 0, 0);
    EXPECT_FALSE(BlendMasks::anyHole(BlendMasks::holes(composite)));
}

TEST(SeeThroughFill, LayersCoveringTheCanvasNeedNoFill) {
    std::vector<Align::Item> items = {{plainBitmap(20, 40, Px::rgb(200, 0, 0)), 0, 0},
                                      {plainBitmap(20, 40, Px::rgb(0, 200, 0)), 20, 0}};
    const std::vector<std::shared_ptr<RasterLayer>> layers = {layerHolding(items[0]), layerHolding(items[1])};
    // The two halves meet at x = 20 without a gap, so there is nothing to fill, and a null result
    // says so.
    EXPECT_EQ(BlendMasks::fillSeeThrough(BlendMasks::copies(layers), 40, 40, CancelToken()), nullptr);
}

TEST(SeeThroughFill, TheFilledPictureIsOpaqueEverywhereAndKeepsWhatWasThere) {
    auto picture = std::make_shared<Bitmap32>(48, 48);
    for (int64_t y = 0; y < 48; ++y)
        for (int64_t x = 0; x < 48; ++x) (*picture)(x, y) = Px::rgb(int(x * 5), int(y * 5), 90);
    // A clear block of 10 x 12 pixels inside the gradient, and below it a single pixel of alpha
    // 100, so that both an empty and a partly see-through place have to be filled.
    for (int64_t y = 16; y < 28; ++y)
        for (int64_t x = 20; x < 30; ++x) (*picture)(x, y) = 0;
    (*picture)(2, 2) = Px::pack(100, 10, 10, 10);
    const std::vector<std::shared_ptr<RasterLayer>> layers = {layerHolding({picture, 0, 0})};
    const auto copies = BlendMasks::copies(layers);
    // The copies are what the job composes; changing the layer afterwards does not reach them.
    layers[0]->pixels = std::make_shared<Tiles>(0u);
    const auto filled = BlendMasks::fillSeeThrough(copies, 48, 48, CancelToken());
    ASSERT_TRUE(filled);
    ASSERT_EQ(filled->w, 48);
    ASSERT_EQ(filled->h, 48);
    int64_t seeThrough = 0;
    for (int64_t i = 0; i < filled->count(); ++i) seeThrough += Px::a(filled->px[i]) != 255;
    EXPECT_EQ(seeThrough, 0);
    // Both checked pixels lie well away from the holes and must keep the gradient exactly: 40 x 5
    // = 200 and 5 x 5 = 25 here, 47 x 5 = 235 in the next line.
    EXPECT_EQ((*filled)(40, 5), Px::rgb(200, 25, 90));
    EXPECT_EQ((*filled)(0, 47), Px::rgb(0, 235, 90));

    CancelToken stopped;
    stopped.cancel();
    // Stopping throws rather than returning null, since null already means that nothing needed
    // filling.
    EXPECT_THROW(BlendMasks::fillSeeThrough(copies, 48, 48, stopped), CancelledError);
}

TEST(SeeThroughFill, TheFilledLayerGoesDirectlyAboveTheLastLayerGiven) {
    Document doc(8, 8);
    auto group = std::make_shared<GroupLayer>();
    auto a = std::make_shared<RasterLayer>(), b = std::make_shared<RasterLayer>(), c = std::make_shared<RasterLayer>();
    auto top = std::make_shared<RasterLayer>();
    group->children = {a, b, c};
    doc.layers = {group, top};
    // The ids are handed out by hand, top last, so the later check that the filled layer's id is
    // above top's shows that it took a new one.
    for (const LayerPtr& l : std::vector<LayerPtr>{group, a, b, c, top}) l->id = doc.newId();
    const auto solidPicture = plainBitmap(8, 8, Px::rgb(5, 6, 7));
    const Bitmap32& picture = *solidPicture;

    // Panel order, top first, as Auto-Blend hands them: above the lowest one chosen.
    const auto filled = BlendMasks::addFilled(doc, {c, a}, picture);
    EXPECT_EQ(filled->name, "Merged (filled)");
    EXPECT_EQ(group->children, (std::vector<LayerPtr>{a, filled, b, c}));
    EXPECT_EQ(doc.active, filled);
    EXPECT_EQ(filled->pixels->get(7, 7), Px::rgb(5, 6, 7));
    EXPECT_EQ(filled->pixels->bounds(), RectI(0, 0, 8, 8));
    EXPECT_GT(filled->id, top->id);

    // Bottom first, as Photomerge hands them: on top of them all.
    const auto again = BlendMasks::addFilled(doc, {c, top}, picture);
    EXPECT_EQ(doc.layers, (std::vector<LayerPtr>{group, top, again}));
    // With no layers given there is no place to follow, so the new layer goes on top of the whole
    // document.
    const auto none = BlendMasks::addFilled(doc, {}, picture);
    EXPECT_EQ(doc.layers.back(), none);
}
