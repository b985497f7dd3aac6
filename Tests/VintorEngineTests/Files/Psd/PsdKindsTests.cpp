/*
 * Turns single Photoshop layer records into layers or tiled pixels, with no whole file around
 * them, and checks the outcome. A KindsFile gathers the stored channels in one byte vector,
 * kindsRec builds a record whose channels point into that vector by offset and length, and
 * KindsFile::loader makes a loader over the same bytes. Tests then call make for the choice of
 * layer kind, or pixels for the decoded samples, and compare the result with the loader's warn,
 * notes and lost. Channels have to be added before the loader is made, because its reader is given
 * the bytes as they stand at that moment.
 */
#include "PsdBlocks.hpp"
#include "PsdBytes.hpp"
#include "PsdFile.hpp"

#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/Psd/PsdLoader.hpp"
#include "VintorEngine/Files/Psd/PsdReader.hpp"
#include "VintorEngine/Files/Psd/PsdRecords.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Blend.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vintor;
using psdtest::PsdBytes;

namespace {

using KindsBytes = std::vector<uint8_t>;

// Channel data laid one after another, with the records that point into it.
struct KindsFile {
    KindsBytes bytes;

    // The offset is the vector's size before the insert, so a first channel of 6 stored bytes gets
    // offset 0 and the next one offset 6. The length counts all that is stored, compression code
    // included, which is why empty() yields a channel of length 2.
    PsdChannel channel(int64_t id, const KindsBytes& stored) {
        PsdChannel c{id, int64_t(bytes.size()), int64_t(stored.size())};
        bytes.insert(bytes.end(), stored.begin(), stored.end());
        return c;
    }
    PsdChannel raw(int64_t id, const KindsBytes& samples) { return channel(id, psdtest::rawChannel(samples)); }
    PsdChannel solid(int64_t id, int64_t w, int64_t h, uint8_t v = 200) {
        return channel(id, psdtest::solidChannel(w, h, v));
    }
    // A channel of the compression code only.
    PsdChannel empty(int64_t id) { return channel(id, {0, 0}); }

    // Sets by hand the fields that a read of the header would fill, since these tests never call
    // run(). The size given here is the canvas; the record's rectangle is independent of it and
    // may be larger or lie partly outside.
    std::unique_ptr<PsdLoader> loader(int64_t mode = 3, int64_t w = 4, int64_t h = 4,
                                      std::function<void(int64_t)> charge = {}) const {
        auto l = std::make_unique<PsdLoader>(PsdReader(bytes), std::move(charge));
        l->doc = std::make_shared<Document>(w, h);
        l->mode = mode;
        l->depth = 8;
        l->w = w;
        l->h = h;
        return l;
    }
};

// Takes a size but stores edges, with right and bottom exclusive: (1, 1, 2, 2) gives right 3 and
// covers columns 1 and 2. The name "L" is what the expected warnings quote.
PsdRec kindsRec(int64_t left, int64_t top, int64_t width, int64_t height, std::vector<PsdChannel> ch = {}) {
    PsdRec r;
    r.name = "L";
    r.left = left, r.top = top, r.right = left + width, r.bottom = top + height;
    r.ch = std::move(ch);
    return r;
}

constexpr auto kindsSolidColour = psdtest::solidColourBlock;

// Only PsdFail is caught; another exception escapes and fails the test. When nothing is thrown the
// failure is already recorded, so the value returned last cannot make a comparison with
// Case::broken pass.
PsdFail::Case kindsFailure(const std::function<void()>& f) {
    try {
        f();
    } catch (const PsdFail& e) {
        return e.kind;
    }
    ADD_FAILURE() << "no failure";
    return PsdFail::Case::broken;
}

} // namespace

TEST(PsdKinds, ColourFillCoversTheCanvasWhateverTheRecordRectangle) {
    KindsFile file;
    // The rectangle covers 10 to 29 only, while the canvas is 300 x 300. Tiles are 256 wide, so
    // the fill has to reach into a second column and row of tiles.
    PsdRec rec = kindsRec(10, 10, 20, 20);
    rec.blocks["SoCo"] = kindsSolidColour(255, 0, 0);
    // A fill outranks an adjustment key and a gradient fill.
    rec.blocks["levl"] = {};
    rec.blocks["GdFl"] = {};
    auto loader = file.loader(3, 300, 300);
    std::shared_ptr<Layer> layer = loader->make(rec);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->kind(), LayerKind::raster);
    const Tiles& px = *layer->as<RasterLayer>()->pixels;
    EXPECT_EQ(px.get(0, 0), 0xFFFF0000u);
    EXPECT_EQ(px.get(299, 299), 0xFFFF0000u);
    // Column 300 lies in a tile that reaches on to column 511, so the fill must stop at the canvas
    // edge inside the tile.
    EXPECT_EQ(px.get(300, 0), 0u);
    EXPECT_EQ(px.bounds(), RectI(0, 0, 300, 300));
    EXPECT_EQ(loader->warn,
              (std::vector<std::string>{"Colour fill layer 'L' was opened as an ordinary layer filled with its colour."}));
    EXPECT_TRUE(loader->lost);
}

TEST(PsdKinds, ShapeLayerOpensAsPixelsWithTheOutlineWarning) {
    // Either outline key, next to a colour fill, has to give the same single warning. The whole
    // list is compared, so the colour fill's own warning must not appear as well.
    for (const char* key : {"vmsk", "vsms"}) {
        KindsFile file;
        PsdRec rec = kindsRec(0, 0, 2, 2);
        rec.blocks["SoCo"] = kindsSolidColour(0, 0, 255);
        // An outline block of its version and flags alone: a path with no figures.
        rec.blocks[key] = {0, 0, 0, 3, 0, 0, 0, 0};
        rec.blocks["vstk"] = {};
        auto loader = file.loader();
        ASSERT_NE(loader->make(rec), nullptr);
        EXPECT_EQ(loader->warn, (std::vector<std::string>{
                                    "Shape layer 'L' was opened as pixels with a mask for its outline: the outline "
                                    "can no longer be edited as a path."}));
    }
}

TEST(PsdKinds, ColourFillFailures) {
    KindsFile file;
    PsdRec shortBlock = kindsRec(0, 0, 1, 1);
    // The block ends before a colour can be read. That is reported as a failure of kind end, not
    // as a layer left out with a warning.
    shortBlock.blocks["SoCo"] = {0, 0, 16};
    EXPECT_EQ(kindsFailure([&] { file.loader()->make(shortBlock); }), PsdFail::Case::end);

    PsdRec fill = kindsRec(0, 0, 1, 1);
    fill.blocks["SoCo"] = kindsSolidColour(1, 2, 3);
    // The record is 1 x 1, so the refusal comes from the canvas: a fill covers all of it, here 1.6
    // billion pixels. No charge function is set, so the limit does not depend on an allowance.
    EXPECT_EQ(kindsFailure([&] { file.loader(3, 40'000, 40'000)->make(fill); }), PsdFail::Case::tooLarge);
}

TEST(PsdKinds, GradientAndPatternFillsAreLeftOutOnce) {
    struct Case {
        std::vector<std::string> keys;
        std::string warning;
    };
    // The blocks are empty, so the key alone decides. A gradient outranks a pattern, a pattern
    // outranks an adjustment key, and the record gets one warning even when two keys match.
    const Case cases[] = {
        {{"GdFl", "PtFl"}, "Gradient fill layer 'L' is not supported and was left out."},
        {{"PtFl", "curv"}, "Pattern fill layer 'L' is not supported and was left out."},
    };
    for (const Case& c : cases) {
        KindsFile file;
        PsdRec rec = kindsRec(0, 0, 1, 1);
        for (const auto& k : c.keys) rec.blocks[k] = {};
        auto loader = file.loader();
        EXPECT_EQ(loader->make(rec), nullptr);
        EXPECT_EQ(loader->warn, std::vector<std::string>{c.warning});
        EXPECT_TRUE(loader->lost);
    }
}

TEST(PsdKinds, AdjustmentLayersThatCannotBeReadAreLeftOutByKind) {
    struct Case {
        std::vector<std::string> keys;
        std::string kind;
    };
    // With two adjustment keys, one of them names the layer: brit wins over levl although it is
    // listed second, mixr over clrL although it is listed first. The space in "hue " belongs to
    // the key, which is four characters long.
    const Case cases[] = {
        {{"levl", "brit"}, "Brightness/Contrast"},
        {{"selc"}, "Selective Color"},
        {{"mixr", "clrL"}, "Channel Mixer"},
        {{"hue "}, "Hue/Saturation of an old kind"},
    };
    for (const Case& c : cases) {
        KindsFile file;
        PsdRec rec = kindsRec(0, 0, 1, 1);
        rec.name = "Adj";
        for (const auto& k : c.keys) rec.blocks[k] = {};
        auto loader = file.loader();
        EXPECT_EQ(loader->make(rec), nullptr);
        EXPECT_EQ(loader->warn, std::vector<std::string>{"Adjustment layer 'Adj' (" + c.kind +
                                                         ") is not supported and was left out."});
        EXPECT_TRUE(loader->lost);
    }
}

TEST(PsdKinds, TypeLayerWithoutItsTextOpensAsItsPixels) {
    KindsFile file;
    // Channels 0, 1 and 2 are red, green and blue. With no channel -1 the pixel is opaque, so 9, 8
    // and 7 become 0xFF090807.
    PsdRec rec = kindsRec(1, 1, 1, 1, {file.raw(0, {9}), file.raw(1, {8}), file.raw(2, {7})});
    rec.blocks["TySh"] = {0, 2};
    rec.blocks["PlLd"] = {};
    auto loader = file.loader();
    std::shared_ptr<Layer> layer = loader->make(rec);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->kind(), LayerKind::raster);
    EXPECT_EQ(layer->as<RasterLayer>()->pixels->get(1, 1), 0xFF090807u);
    EXPECT_EQ(loader->warn,
              (std::vector<std::string>{"Text layer 'L' was opened as pixels: its text can no longer be edited."}));
    // The record has a PlLd block too, but text outranks it, so the smart object note must not be
    // added.
    EXPECT_TRUE(loader->notes.empty());
}

TEST(PsdKinds, UnembeddedSmartObjectOpensAsPixelsWithANote) {
    KindsFile file;
    PsdRec rec = kindsRec(0, 0, 1, 1, {file.raw(0, {1}), file.raw(1, {2}), file.raw(2, {3})});
    rec.blocks["PlLd"] = {};
    auto loader = file.loader();
    std::shared_ptr<Layer> layer = loader->make(rec);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->as<RasterLayer>()->pixels->get(0, 0), 0xFF010203u);
    EXPECT_TRUE(loader->warn.empty());
    // Nothing visible changes, so this goes to notes instead of warn, and lost stays false.
    EXPECT_EQ(loader->notes, (std::vector<std::string>{"Smart object 'L' links to a file that is not inside the "
                                                       "picture, so it was opened as pixels (it looks the same)."}));
    EXPECT_FALSE(loader->lost);
}

TEST(PsdKinds, BlendModeOfALayer) {
    struct Case {
        std::string key;
        BlendMode mode;
        bool warned;
    };
    // The key "pass" becomes Normal silently, while an unknown key becomes Normal with a warning.
    const Case cases[] = {
        {"pass", BlendMode::normal, false},
        {"mul ", BlendMode::multiply, false},
        {"zzzz", BlendMode::normal, true},
    };
    for (const Case& c : cases) {
        KindsFile file;
        // The record has no channels, and make still has to return a layer that carries the blend
        // mode.
        PsdRec rec = kindsRec(0, 0, 1, 1);
        rec.blendKey = c.key;
        auto loader = file.loader();
        std::shared_ptr<Layer> layer = loader->make(rec);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->blend, c.mode) << c.key;
        std::vector<std::string> want;
        if (c.warned) want.push_back("Layer 'L' uses a blend mode this program does not have; Normal was used.");
        EXPECT_EQ(loader->warn, want);
    }
}

TEST(PsdKinds, PixelsOfAnRgbLayerWithTransparency) {
    KindsFile file;
    // Samples run row by row from the record's corner (1, 1), so the third of each channel belongs
    // to pixel (1, 2).
    PsdRec rec = kindsRec(1, 1, 2, 2,
                          {file.raw(-1, {255, 0, 128, 255}), file.raw(0, {10, 20, 30, 40}), file.raw(1, {1, 2, 3, 4}),
                           file.raw(2, {5, 6, 7, 8})});
    auto loader = file.loader();
    std::shared_ptr<Tiles> px = loader->pixels(rec);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px->get(1, 1), 0xFF0A0105u);
    // The colour samples here are 20, 2 and 6, but alpha 0 makes the whole stored value 0.
    EXPECT_EQ(px->get(2, 1), 0u);
    // Alpha 128 is 0x80 and red 30 stays 0x1E: colours are kept as stored, not multiplied by
    // alpha.
    EXPECT_EQ(px->get(1, 2), 0x801E0307u);
    EXPECT_EQ(px->get(2, 2), 0xFF280408u);
    EXPECT_EQ(px->get(0, 0), 0u);
    EXPECT_EQ(px->get(3, 3), 0u);
}

TEST(PsdKinds, PixelsArePlacedAcrossTiles) {
    struct Case {
        int64_t left, top, w, h;
    };
    // The first rectangle crosses the tile edge at 256, the second crosses 0 into negative
    // coordinates, and the third spans four tiles.
    for (const Case& c : {Case{250, 250, 10, 10}, Case{-5, -5, 10, 10}, Case{0, 0, 300, 260}}) {
        KindsFile file;
        PsdRec rec = kindsRec(c.left, c.top, c.w, c.h);
        for (int16_t id = 0; id < 3; ++id) {
            KindsBytes samples(size_t(c.w * c.h));
            // Adding the id makes the three planes differ, so swapped channels would show. Values
            // wrap at 256: in the first case, the start of the second row is sample 10 and reads
            // 0xFF0A0B0C.
            for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i + id);
            rec.ch.push_back(file.raw(id, samples));
        }
        std::shared_ptr<Tiles> px = file.loader()->pixels(rec);
        ASSERT_NE(px, nullptr);
        EXPECT_EQ(px->bounds(), RectI(c.left, c.top, c.w, c.h));
        for (int64_t y = 0; y < c.h; ++y)
            for (int64_t x = 0; x < c.w; ++x) {
                uint32_t v = uint32_t(y * c.w + x);
                ASSERT_EQ(px->get(c.left + x, c.top + y),
                          0xFF000000u | (v & 255) << 16 | ((v + 1) & 255) << 8 | ((v + 2) & 255));
            }
    }
}

TEST(PsdKinds, TilesThatShowNothingAreNotKept) {
    // Transparent over the whole first tile, opaque in the column beyond it.
    KindsFile file;
    KindsBytes alpha(300 * 256, 0);
    for (size_t y = 0; y < 256; ++y)
        for (size_t x = 256; x < 300; ++x) alpha[y * 300 + x] = 255;
    // Only red is present; the missing green and blue read as 0, which gives 0xFF070000 where
    // alpha is 255.
    PsdRec rec = kindsRec(0, 0, 300, 256, {file.raw(-1, alpha), file.solid(0, 300, 256, 7)});
    std::shared_ptr<Tiles> px = file.loader()->pixels(rec);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px->count(), 1);
    EXPECT_EQ(px->stored(0, 0), nullptr);
    EXPECT_EQ(px->get(256, 0), 0xFF070000u);
    // The bounds shrink to what shows: 300 - 256 = 44 columns starting at 256, not the record's
    // full width.
    EXPECT_EQ(px->bounds(), RectI(256, 0, 44, 256));
}

TEST(PsdKinds, CmykPixels) {
    struct Case {
        std::vector<uint8_t> values;
        uint32_t want;
    };
    // CMYK samples are stored inverted, 255 for no ink and 0 for full ink. The last case has no
    // black channel at all, which counts as no black ink, so 255, 128, 0 pass straight through as
    // red, green and blue.
    const Case cases[] = {
        {{255, 255, 255, 255}, 0xFFFFFFFFu},
        {{255, 255, 255, 0}, 0xFF000000u},
        {{255, 128, 0}, 0xFFFF8000u},
    };
    for (const Case& c : cases) {
        KindsFile file;
        PsdRec rec = kindsRec(0, 0, 1, 1);
        for (size_t i = 0; i < c.values.size(); ++i) rec.ch.push_back(file.raw(int64_t(i), {c.values[i]}));
        std::shared_ptr<Tiles> px = file.loader(4)->pixels(rec);
        ASSERT_NE(px, nullptr);
        EXPECT_EQ(px->get(0, 0), c.want);
    }
}

TEST(PsdKinds, ChannelsOfTwoBytesAreZeros) {
    // A colour channel: zero where the other planes show the pixel.
    KindsFile colour;
    PsdRec rec = kindsRec(0, 0, 2, 1,
                          {colour.raw(-1, {255, 0}), colour.raw(0, {200, 200}), colour.empty(1), colour.raw(2, {9, 9})});
    std::shared_ptr<Tiles> px = colour.loader()->pixels(rec);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px->get(0, 0), 0xFFC80009u);
    EXPECT_EQ(px->get(1, 0), 0u);

    // The black ink of CMYK: a zero plane is full ink, not a missing one.
    KindsFile ink;
    PsdRec cmyk = kindsRec(0, 0, 1, 1, {ink.raw(0, {255}), ink.raw(1, {255}), ink.raw(2, {255}), ink.empty(3)});
    EXPECT_EQ(ink.loader(4)->pixels(cmyk)->get(0, 0), 0xFF000000u);

    // A transparency channel: nothing shows, so no tile is made.
    KindsFile hidden;
    PsdRec clear = kindsRec(0, 0, 300, 300, {hidden.empty(-1), hidden.solid(0, 300, 300)});
    std::shared_ptr<Tiles> none = hidden.loader()->pixels(clear);
    // A store without tiles is still a store; null is kept for records that have no colour or no
    // area.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->count(), 0);
}

TEST(PsdKinds, HugeRecordsOfEmptyChannelsCostNothing) {
    int64_t charged = 0;
    auto count = [&](int64_t bytes) { charged += bytes; };
    KindsFile file;
    // 900 million pixels described by four channels of 2 bytes each. The empty channel -1 hides
    // them all, so neither planes nor tiles may be charged for.
    PsdRec big = kindsRec(0, 0, 30'000, 30'000, {file.empty(-1), file.empty(0), file.empty(1), file.empty(2)});
    std::shared_ptr<Tiles> px = file.loader(3, 4, 4, count)->pixels(big);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px->count(), 0);
    EXPECT_EQ(charged, 0);

    // The channels of the first record can be reused because the file's bytes have not changed. At
    // 90 billion pixels the size itself is refused, before the charge function is called.
    PsdRec huge = kindsRec(0, 0, 300'000, 300'000, big.ch);
    EXPECT_EQ(kindsFailure([&] { file.loader(3, 4, 4, count)->pixels(huge); }), PsdFail::Case::tooLarge);
    EXPECT_EQ(charged, 0);
}

TEST(PsdKinds, ChargeRefusesBeforeTilesAreBuilt) {
    // Opaque black everywhere: the tiles are real, and refused band by band.
    int64_t charged = 0;
    // The amount is added before the check, so charged also includes the request that was refused.
    auto limited = [&](int64_t bytes) {
        charged += bytes;
        if (charged > 16'000'000) throw PsdOverAllowance();
    };
    KindsFile file;
    // Without a channel -1 the layer is opaque, so unlike the record in the test above its tiles
    // cannot be skipped.
    PsdRec big = kindsRec(0, 0, 30'000, 30'000, {file.empty(0), file.empty(1), file.empty(2)});
    EXPECT_THROW(file.loader(3, 4, 4, limited)->pixels(big), PsdOverAllowance);
    // Refused long before the layer's own size was ever asked for.
    EXPECT_LT(charged, int64_t(30'000) * 30'000);

    // Planes and tiles of a small layer are charged too, and the refusal is no damage.
    charged = 0;
    int64_t total = 0;
    KindsFile small;
    PsdRec rec = kindsRec(0, 0, 300, 2, {small.solid(0, 300, 2), small.solid(-1, 300, 2)});
    std::shared_ptr<Tiles> px = small.loader(3, 4, 4, [&](int64_t b) { total += b; })->pixels(rec);
    ASSERT_NE(px, nullptr);
    // Two planes of 300 x 2 = 600 bytes, plus the finished tiles, are the least that must be
    // charged.
    EXPECT_GE(total, px->bytes() + 2 * 600);

    auto refusing = small.loader(3, 4, 4, [](int64_t) { throw PsdOverAllowance(); });
    // buildTree works from recs. The refusal has to pass through it unchanged, and not be turned
    // into a warning about a damaged layer.
    refusing->recs = {rec};
    EXPECT_THROW(refusing->buildTree(), PsdOverAllowance);
    EXPECT_TRUE(refusing->warn.empty());
}

TEST(PsdKinds, RecordsWithoutColourGiveNoPixels) {
    KindsFile file;
    PsdRec alphaOnly = kindsRec(0, 0, 2, 2, {file.raw(-1, {1, 2, 3, 4})});
    // Red is present here, so it is the zero width alone that leads to null.
    PsdRec noWidth = kindsRec(0, 0, 0, 2, {file.raw(0, {})});
    PsdRec masksOnly = kindsRec(0, 0, 1, 1, {file.raw(-2, {1}), file.raw(-1, {255})});
    EXPECT_EQ(file.loader()->pixels(alphaOnly), nullptr);
    EXPECT_EQ(file.loader()->pixels(noWidth), nullptr);
    EXPECT_EQ(file.loader()->pixels(masksOnly), nullptr);

    // Channel data past the end of the file is damage.
    PsdRec past = kindsRec(0, 0, 1, 1, {{0, int64_t(file.bytes.size()) - 1, 3}});
    EXPECT_EQ(kindsFailure([&] { file.loader()->pixels(past); }), PsdFail::Case::end);
}
