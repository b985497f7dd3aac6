/*
 * Checks the bytes PsdSaver writes for adjustments and layer effects, in two ways. Some tests pass
 * the blocks back through a PsdLoader and compare model values; others compare raw bytes, offsets
 * or descriptor items, which pins down rounding and clamping in the stored form. The blk helpers
 * turn a kind and its value list into blocks or a single body, pick big-endian numbers out of it
 * and parse a descriptor inside it. The fixture puts a block into a record under its key, because
 * the loader looks blocks up that way. Tests share no state, since gtest builds a new fixture, and
 * with it a new loader, for each one.
 */
#include "PsdBytes.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Files/Psd/PsdDescriptor.hpp"
#include "VintorEngine/Files/Psd/PsdLoader.hpp"
#include "VintorEngine/Files/Psd/PsdReader.hpp"
#include "VintorEngine/Files/Psd/PsdWrite.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace vintor;
using psdtest::PsdBytes;

namespace {

constexpr double blkNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double blkInf = std::numeric_limits<double>::infinity();

using BlkPoints = std::vector<std::pair<int, int>>;

// A refused adjustment is recorded as a failure here, but the helper still returns an empty list,
// so callers go on without dereferencing an empty optional.
std::vector<PsdSaver::Block> blkBlocks(const std::string& kind, std::vector<double> v) {
    Adjustment a(kind);
    a.v = std::move(v);
    auto blocks = PsdSaver::adjustBlocks(a);
    EXPECT_TRUE(blocks) << kind;
    return blocks ? *blocks : std::vector<PsdSaver::Block>{};
}

// Only for kinds that write a single block. Brightness writes two, so its test calls blkBlocks
// instead. With no block at all the body comes back empty, and the callers' size checks then stop
// the test.
std::vector<uint8_t> blkBody(const std::string& kind, std::vector<double> v) {
    auto blocks = blkBlocks(kind, std::move(v));
    EXPECT_EQ(blocks.size(), 1u) << kind;
    return blocks.empty() ? std::vector<uint8_t>{} : blocks[0].second;
}

// The two bytes are joined as unsigned first and only then read as signed, so FF B0 gives 65456
// and then -80. at() throws on a body that is too short instead of reading past its end.
int blkI16(const std::vector<uint8_t>& b, size_t at) { return int(int16_t(uint16_t(b.at(at) << 8 | b.at(at + 1)))); }
int blkU16(const std::vector<uint8_t>& b, size_t at) { return b.at(at) << 8 | b.at(at + 1); }
float blkF32(const std::vector<uint8_t>& b, size_t at) {
    // Each high byte is widened to uint32_t before its shift; a plain int would have its sign bit
    // hit by a first byte of 0x80 or more. The bits are then taken over as a float unchanged.
    uint32_t u = uint32_t(b.at(at)) << 24 | uint32_t(b.at(at + 1)) << 16 | uint32_t(b.at(at + 2)) << 8 | b.at(at + 3);
    return std::bit_cast<float>(u);
}

// The descriptor after a block's version word.
std::shared_ptr<PsdDesc> blkDesc(const std::vector<uint8_t>& body, size_t versions) {
    PsdReader r(body);
    // Adjustment descriptors follow one 4-byte word and the effects block has two, so callers pass
    // 1 or 2.
    r.skip(int64_t(4 * versions));
    auto d = Psd::readDesc(r, 0);
    // The descriptor must reach exactly to the end of the body, so stray or missing bytes after it
    // fail here in each test that uses this helper.
    EXPECT_EQ(r.pos, int64_t(body.size()));
    return d;
}

class PsdWriteBlocks : public ::testing::Test {
protected:
    // The reader is empty because the tests hand over their blocks in a PsdRec; nothing is pulled
    // from a file stream.
    PsdLoader loader{PsdReader(std::vector<uint8_t>{})};

    // The record holds this one block and no other, so a block written as part of a pair has to
    // carry enough to be read by itself.
    std::shared_ptr<Adjustment> readBack(const PsdSaver::Block& block) {
        PsdRec rec;
        rec.name = "Layer 1";
        rec.blocks[block.first] = block.second;
        return loader.adjust(rec, block.first);
    }

    // Writes the effects and reads them in one step. The saver returns just the body, so the key
    // "lfx2" is supplied here.
    std::shared_ptr<LayerEffects> readEffects(const LayerEffects& fx) {
        PsdRec rec;
        rec.name = "Layer 1";
        rec.blocks["lfx2"] = PsdSaver::effectsBlock(fx);
        return loader.effects(rec);
    }
};

} // namespace

TEST_F(PsdWriteBlocks, EveryKindReadsBackAsWritten) {
    struct Case {
        std::string kind;
        std::vector<double> v;
        std::vector<std::string> keys;
        // Zero makes EXPECT_NEAR demand equality. Only exposure gets some room, because its values
        // pass through 32-bit floats and its gamma is stored as a reciprocal.
        double tolerance = 0;
    };
    std::vector<double> levels;
    // Builds four groups of input black, input white, gamma, output black and output white. Group
    // 0 is 10, 240, 1.5, 0, 250 and group 3 is 13, 237, 2.25, 15, 247, so swapped groups would
    // show. The gammas are whole hundredths, the unit of the file, and so come back exactly.
    for (int k = 0; k < 4; ++k) levels.insert(levels.end(), {double(10 + k), double(240 - k), 1.5 + k * 0.25, double(5 * k), double(250 - k)});
    const std::vector<Case> cases = {
        {"brightness", {-40, 35}, {"brit", "CgEd"}},
        {"levels", levels, {"levl"}},
        {"huesat", {-30, 45, -20, 0}, {"hue2"}},
        {"huesat", {120, 40, 10, 1}, {"hue2"}},
        {"invert", {}, {"nvrt"}},
        {"posterize", {7}, {"post"}},
        {"threshold", {90}, {"thrs"}},
        {"vibrance", {-25, 60}, {"vibA"}},
        {"exposure", {1.25, -0.125, 2.0}, {"expA"}, 1e-5},
        {"photofilter", {double(0xFF8000), 40, 0}, {"phfl"}},
        {"bw", {40, 60, 40, 60, 20, 80, 1, double(0x336699)}, {"blwh"}},
        {"colorbalance", {-10, 20, -30, 40, -50, 60, -70, 80, -90, 1}, {"blnc"}},
    };
    for (const Case& c : cases) {
        auto blocks = blkBlocks(c.kind, c.v);
        ASSERT_EQ(blocks.size(), c.keys.size()) << c.kind;
        for (size_t b = 0; b < blocks.size(); ++b) {
            EXPECT_EQ(blocks[b].first, c.keys[b]) << c.kind;
            // For brightness this runs twice, and "brit" and "CgEd" must each give both values
            // alone. That works because -40 and 35 fit the ranges of both blocks.
            auto read = readBack(blocks[b]);
            ASSERT_TRUE(read) << c.keys[b];
            EXPECT_EQ(read->kind, c.kind);
            // The reader may return more values than were written, but not fewer, since the loop
            // below indexes by the written count.
            ASSERT_GE(read->v.size(), c.v.size()) << c.keys[b];
            for (size_t i = 0; i < c.v.size(); ++i) EXPECT_NEAR(read->v[i], c.v[i], c.tolerance) << c.keys[b] << " " << i;
        }
    }
}

TEST_F(PsdWriteBlocks, CurvesReadBack) {
    // Curve 1 is the straight line and curve 3 is empty, so both count as unchanged and are left
    // out of the block. The other two must keep their points in order.
    Adjustment a("curves");
    a.curves = std::vector<std::vector<double>>{
        {0, 10, 128, 140, 255, 240}, {0, 0, 255, 255}, {0, 0, 64, 80, 255, 255}, {}};
    auto blocks = PsdSaver::adjustBlocks(a);
    ASSERT_TRUE(blocks);
    ASSERT_EQ(blocks->size(), 1u);
    EXPECT_EQ((*blocks)[0].first, "curv");
    auto read = readBack((*blocks)[0]);
    ASSERT_TRUE(read && read->curves);
    EXPECT_EQ((*read->curves)[0], (std::vector<double>{0, 10, 128, 140, 255, 240}));
    EXPECT_EQ((*read->curves)[2], (std::vector<double>{0, 0, 64, 80, 255, 255}));
    // Only the composite and green were written: bits 0 and 2.
    const std::vector<uint8_t>& b = (*blocks)[0].second;
    // The 32-bit channel mask follows a single byte and a 16-bit word, so it fills bytes 3 to 6
    // and its low byte is byte 6. Bits 0 and 2 make 1 + 4 = 5.
    EXPECT_EQ(b[6], 5);
}

TEST_F(PsdWriteBlocks, IdentityCurvesWriteOnlyTheComposite) {
    Adjustment a("curves");
    // An empty curve and the line from 0,0 to 255,255 mean the same. The composite is written even
    // so, with the line's two end points filled in for its empty list, which keeps the block from
    // having no curve.
    a.curves = std::vector<std::vector<double>>{{}, {0, 0, 255, 255}, {}, {0, 0, 255, 255}};
    auto blocks = PsdSaver::adjustBlocks(a);
    ASSERT_TRUE(blocks);
    PsdBytes want;
    // The points appear twice: once after the channel mask, and again in the part that starts with
    // "Crv ". Both copies have to agree.
    want.u8(0).u16(1).u32(1).u16(2).u16(0).u16(0).u16(255).u16(255);
    want.raw("Crv ").u16(4).u32(1).u16(0).u16(2).u16(0).u16(0).u16(255).u16(255);
    EXPECT_EQ((*blocks)[0].second, want.b);
}

// curvePoints turns a flat list of input, output pairs into whole points from 0 to 255. Fewer than
// two values give the straight line, and a single point becomes a flat curve at its output. In the
// rounding case -3 and NaN both become 0, 99.5 becomes 100, 300 is held at 255 and 12.49 drops to
// 12. Of the two points at input 100, the earlier one wins, so its output is 2.
TEST(PsdWriteBlocksPoints, CurvePointsFollowTheStoredForm) {
    struct Case {
        const char* name;
        std::vector<double> curve;
        BlkPoints want;
    };
    const std::vector<Case> cases = {
        {"empty", {}, {{0, 0}, {255, 255}}},
        {"one value", {40}, {{0, 0}, {255, 255}}},
        {"one point", {10, 20}, {{0, 20}, {255, 20}}},
        {"odd last value ignored", {0, 5, 255, 250, 9}, {{0, 5}, {255, 250}}},
        {"rounded and clamped", {-3, blkNaN, 99.5, 300, 254.4, 12.49}, {{0, 0}, {100, 255}, {254, 12}}},
        {"sorted, first of equal inputs kept", {200, 1, 100, 2, 100, 3, 0, 4}, {{0, 4}, {100, 2}, {200, 1}}},
    };
    for (const Case& c : cases) EXPECT_EQ(PsdSaver::curvePoints(c.curve), c.want) << c.name;
}

TEST(PsdWriteBlocksPoints, ThirtyPointsThinToNineteen) {
    std::vector<double> curve;
    // Each input is eight times its index, so a kept point tells which source index it came from:
    // 16 is index 2, 24 is index 3 and 112 is index 14.
    for (int i = 0; i < 30; ++i) curve.insert(curve.end(), {double(i * 8), double(255 - i * 8)});
    const BlkPoints points = PsdSaver::curvePoints(curve);
    ASSERT_EQ(points.size(), 19u);
    // Thinning must keep both ends, or the curve would change beyond its new first or last point.
    // The last is index 29: 29 × 8 = 232, with output 255 - 232 = 23.
    EXPECT_EQ(points.front(), std::make_pair(0, 255));
    EXPECT_EQ(points.back(), std::make_pair(232, 23));
    // Index 29 / 18 = 1.61 rounds to 2; 2 × 29 / 18 = 3.22 to 3; 9 × 29 / 18 = 14.5 to 14.
    EXPECT_EQ(points[1].first, 16);
    EXPECT_EQ(points[2].first, 24);
    EXPECT_EQ(points[9].first, 112);
}

// The two blocks hold the same setting under different limits. Brightness 200 is held at 150 in
// both, while contrast -80 stays as it is in "brit" and is held at -50 in the descriptor. One
// shared clamp would therefore lose contrast in the first block.
TEST_F(PsdWriteBlocks, BrightnessClampsEachFieldToItsOwnRange) {
    auto blocks = blkBlocks("brightness", {200, -80});
    ASSERT_EQ(blocks.size(), 2u);
    PsdBytes brit;
    brit.u16(150).u16(uint16_t(-80)).u16(127).u8(0).u8(0);
    EXPECT_EQ(blocks[0].second, brit.b);
    auto d = blkDesc(blocks[1].second, 1);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->num("Brgh"), 150);
    EXPECT_EQ(d->num("Cntr"), -50);
    EXPECT_EQ(d->num("means"), 127);
    EXPECT_EQ(d->num("Vrsn"), 1);
    EXPECT_EQ(d->boolean("useLegacy"), false);
}

TEST_F(PsdWriteBlocks, DefaultLevelsFillTheWholeRecordTable) {
    // The size is 2 bytes of version, 29 records of 10 bytes, 8 bytes for "Lvls" with its two
    // words, and 33 more records: 2 + 290 + 8 + 330 = 630.
    const std::vector<uint8_t> b = blkBody("levels", {0, 255, 1, 0, 255, 0, 255, 1, 0, 255, 0, 255, 1, 0, 255, 0, 255, 1, 0, 255});
    ASSERT_EQ(b.size(), 630u);
    EXPECT_EQ(blkU16(b, 0), 2);
    for (size_t rec = 0; rec < 27; ++rec) {
        const size_t at = 2 + rec * 10;
        // A record's order differs from the model's: gamma moves from third place to last and is
        // stored in hundredths, so 1 becomes 100.
        EXPECT_EQ((std::vector<int>{blkU16(b, at), blkU16(b, at + 2), blkU16(b, at + 4), blkU16(b, at + 6), blkU16(b, at + 8)}),
                  (std::vector<int>{0, 255, 0, 255, 100}))
            << rec;
    }
    // Records 27 and 28 are all zero, unlike the 27 before them: 2 + 27 × 10 = 272, and two
    // records of 10 bytes end at 292, where "Lvls" starts.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 272, b.begin() + 292), std::vector<uint8_t>(20, 0));
    EXPECT_EQ(std::string(b.begin() + 292, b.begin() + 296), "Lvls");
    EXPECT_EQ(blkU16(b, 296), 3);
    // 62 counts the records from both parts, 29 before "Lvls" and 33 after it. The last one
    // therefore starts at 620, with its gamma at 628.
    EXPECT_EQ(blkU16(b, 298), 62);
    EXPECT_EQ(blkU16(b, 620), 0);
    EXPECT_EQ(blkU16(b, 628), 100);
}

TEST_F(PsdWriteBlocks, HueSaturationColorize) {
    struct Case {
        double hue, saturation, lightness;
        int wantHue, wantSaturation, wantLightness;
    };
    // Hue wraps by whole turns: 270 - 360 = -90 and -450 + 360 = -90. Saturation is moved to a
    // scale from 0 to 100 that is not linear, where -100 gives 0, 0 gives 25 and 100 stays 100. A
    // NaN saturation ends at 0, not at the 25 that a plain 0 gives. Lightness is only clamped, so
    // 150 becomes 100.
    const Case cases[] = {
        {270, 0, 0, -90, 25, 0}, {-450, -100, -30, -90, 0, -30}, {30, 100, 150, 30, 100, 100}, {blkNaN, blkNaN, blkNaN, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> b = blkBody("huesat", {c.hue, c.saturation, c.lightness, 1});
        // A 4-byte head, two triples of 16-bit values (12 bytes) and six colour ranges of 14
        // bytes.
        ASSERT_EQ(b.size(), 4u + 12 + 6 * 14);
        EXPECT_EQ(b[2], 1);
        EXPECT_EQ(blkI16(b, 4), c.wantHue) << c.hue;
        EXPECT_EQ(blkI16(b, 6), c.wantSaturation) << c.saturation;
        EXPECT_EQ(blkI16(b, 8), c.wantLightness);
        // The second triple stays zero when colorizing. Joining its values with a bitwise or gives
        // 0 only if all three are 0.
        EXPECT_EQ(blkI16(b, 10) | blkI16(b, 12) | blkI16(b, 14), 0);
        // The reds' range, then the magentas'.
        EXPECT_EQ(blkU16(b, 16), 315);
        EXPECT_EQ(blkU16(b, 16 + 5 * 14 + 6), 345);
    }
}

TEST_F(PsdWriteBlocks, ExposureGammaIsTheReciprocalAndNothingNonFiniteIsWritten) {
    struct Case {
        std::vector<double> v;
        float exposure, offset, gamma;
    };
    // Gamma 0.5 is written as 2. For 200 the reciprocal 0.005 is raised to 0.01, and for 0 it is
    // held at 9.99. Infinity is treated like NaN and gives the neutral value, 0 for exposure and
    // not the upper limit of 20.
    const Case cases[] = {
        {{1, 0.1, 0.5}, 1, 0.1f, 2},
        {{30, -2, 200}, 20, -0.5f, 0.01f},
        {{0, 0, 0}, 0, 0, 9.99f},
        {{blkNaN, blkNaN, blkNaN}, 0, 0, 1},
        {{blkInf, -blkInf, blkInf}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> b = blkBody("exposure", c.v);
        ASSERT_EQ(b.size(), 14u);
        EXPECT_EQ(blkU16(b, 0), 1);
        EXPECT_EQ(blkF32(b, 2), c.exposure);
        EXPECT_EQ(blkF32(b, 6), c.offset);
        // Gamma comes out of a division, so it is compared within a few float steps, while the
        // other two must match exactly.
        EXPECT_FLOAT_EQ(blkF32(b, 10), c.gamma);
    }
}

TEST_F(PsdWriteBlocks, FixedFormBodies) {
    struct Case {
        std::string kind;
        std::vector<double> v;
        std::vector<uint8_t> want;
    };
    // Colour bytes are widened by 257, so 0xFF becomes 65535 and 0x80 becomes 32896. Values
    // without a number fall to the lowest the field takes: density 1, two posterize levels. Halves
    // round to the even neighbour, so 2.5 gives 2, 3.5 gives 4 and 127.5 gives 128. Invert has an
    // empty body, yet blkBody still expects its block to be there.
    const std::vector<Case> cases = {
        {"photofilter", {double(0xFF8000), 25.4, 0.7},
         PsdBytes().u16(2).u16(0).u16(65535).u16(32896).u16(0).u16(0).u32(25).u8(1).b},
        {"photofilter", {blkNaN, blkNaN, blkNaN}, PsdBytes().u16(2).u16(0).zeros(8).u32(1).u8(0).b},
        {"posterize", {1}, PsdBytes().u16(2).u16(0).b},
        {"posterize", {blkNaN}, PsdBytes().u16(2).u16(0).b},
        {"threshold", {300}, PsdBytes().u16(255).u16(0).b},
        {"threshold", {127.5}, PsdBytes().u16(128).u16(0).b},
        {"colorbalance", {-200, 2.5, 3.5, 0, 0, 0, 0, 0, 150, 0.4},
         PsdBytes().u16(uint16_t(-100)).u16(2).u16(4).zeros(10).u16(100).u8(0).b},
        {"invert", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(blkBody(c.kind, c.v), c.want) << c.kind;
}

TEST_F(PsdWriteBlocks, BlackAndWhiteDescriptor) {
    // The first mix value is held at -200 and the second at 300. The tint has 0xAB above its
    // colour, and that byte must not leak into red, green or blue.
    auto d = blkDesc(blkBody("bw", {-300, 400, 10, 20, 30, 40, 1, double(0xAB336699)}), 1);
    ASSERT_TRUE(d);
    // Six mix values, the tint switch, the tint colour and the two preset items.
    EXPECT_EQ(d->items.size(), 10u);
    EXPECT_EQ(d->num("Rd  "), -200);
    EXPECT_EQ(d->num("Yllw"), 300);
    EXPECT_EQ(d->num("Mgnt"), 40);
    EXPECT_EQ(d->boolean("useTint"), true);
    auto tint = d->obj("tintColor");
    ASSERT_TRUE(tint);
    EXPECT_EQ(tint->num("Rd  "), 0x33);
    EXPECT_EQ(tint->num("Grn "), 0x66);
    EXPECT_EQ(tint->num("Bl  "), 0x99);
    EXPECT_EQ(d->num("bwPresetKind"), 1);
    EXPECT_EQ(d->str("blackAndWhitePresetFileName"), "");
}

TEST_F(PsdWriteBlocks, KindsWithoutAFormOrValuesGiveNone) {
    struct Case {
        std::string kind;
        std::vector<double> v;
    };
    // Too few values give no block at all; the saver doesn't fill the rest with defaults. Levels
    // is refused with one group of five, and colorbalance with nine values where ten are needed. A
    // curves adjustment likewise needs more than three curves, as checked below.
    const Case cases[] = {{"temperature", {0, 0}}, {"levels", {0, 255, 1, 0, 255}}, {"brightness", {1}},
                          {"colorbalance", std::vector<double>(9, 0)}, {"gradientmap", {}}};
    for (const Case& c : cases) {
        Adjustment a(c.kind);
        a.v = c.v;
        EXPECT_FALSE(PsdSaver::adjustBlocks(a)) << c.kind;
    }
    Adjustment curves("curves");
    curves.curves = std::vector<std::vector<double>>(3);
    EXPECT_FALSE(PsdSaver::adjustBlocks(curves));
}

TEST_F(PsdWriteBlocks, EffectsReadBack) {
    LayerEffects fx;
    // The master switch is off, and the individual effects still have to be written and read back
    // in full.
    fx.enabled = false;
    fx.dropShadow = std::make_shared<ShadowFx>();
    *fx.dropShadow = {true, 0xFF102030, 0.4, 45, 12, 7, 0.2, BlendMode::multiply, false};
    fx.innerShadow = std::make_shared<ShadowFx>();
    *fx.innerShadow = {false, 0xFF405060, 0.75, -90, 3, 9, 0.5, BlendMode::normal, true};
    fx.outerGlow = std::make_shared<GlowFx>();
    *fx.outerGlow = {true, 0xFFFFFF00, 0.6, 14, 0.1, BlendMode::screen, 0.5};
    fx.innerGlow = std::make_shared<GlowFx>();
    *fx.innerGlow = {true, 0xFF00FF00, 0.3, 5, 0, BlendMode::normal, 0.25};
    fx.colorOverlay = std::make_shared<OverlayFx>();
    *fx.colorOverlay = {true, 0xFF808080, 0.9, BlendMode::multiply};
    fx.stroke = std::make_shared<StrokeFx>();
    *fx.stroke = {true, 0xFFAA0000, 1, 4, 2, BlendMode::normal};

    auto read = readEffects(fx);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->enabled);
    ASSERT_TRUE(read->dropShadow && read->innerShadow && read->outerGlow && read->innerGlow && read->colorOverlay &&
                read->stroke);
    // Effects are compared whole, so a fraction such as 0.4 has to return from its percent form as
    // the very same double. All the values lie within the file's ranges, so no clamping gets in
    // the way.
    EXPECT_EQ(*read->dropShadow, *fx.dropShadow);
    EXPECT_EQ(*read->innerShadow, *fx.innerShadow);
    EXPECT_EQ(*read->outerGlow, *fx.outerGlow);
    EXPECT_EQ(*read->innerGlow, *fx.innerGlow);
    EXPECT_EQ(*read->colorOverlay, *fx.colorOverlay);
    EXPECT_EQ(*read->stroke, *fx.stroke);
    EXPECT_TRUE(loader.warn.empty());
}

TEST_F(PsdWriteBlocks, EffectsConvertToFileUnits) {
    LayerEffects fx;
    fx.dropShadow = std::make_shared<ShadowFx>();
    // These values sit outside the file's ranges or between its steps. An angle of 200 becomes 200
    // - 360 = -160, the distance stops at 30000 and the size at 250, and the fractions turn into
    // percent from 0 to 100.
    fx.dropShadow->angle = 200;
    fx.dropShadow->distance = 40000;
    fx.dropShadow->size = 300;
    fx.dropShadow->opacity = 1.2;
    fx.dropShadow->spread = -0.1;
    fx.outerGlow = std::make_shared<GlowFx>();
    // 0.4 percent would round to 0, but a glow's range is at least 1 percent.
    fx.outerGlow->range = 0.004;
    fx.innerGlow = std::make_shared<GlowFx>();
    fx.innerGlow->range = 1.5;
    fx.stroke = std::make_shared<StrokeFx>();
    fx.stroke->size = 2.5;
    fx.stroke->position = 0;

    const std::vector<uint8_t> b = PsdSaver::effectsBlock(fx);
    // The block opens with two 32-bit words, 0 and 16, which is why the descriptor is read after
    // skipping two.
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 8), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 16}));
    auto root = blkDesc(b, 2);
    ASSERT_TRUE(root);
    // Two items belong to the head, the scale and the master switch, and four to the effects that
    // are set. An effect with a null pointer adds no item.
    EXPECT_EQ(root->items.size(), 6u);
    EXPECT_EQ(root->num("Scl "), 100);
    auto shadow = root->obj("DrSh");
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->cls, "DrSh");
    EXPECT_EQ(shadow->num("lagl"), -160);
    EXPECT_EQ(shadow->num("Dstn"), 30000);
    EXPECT_EQ(shadow->num("blur"), 250);
    EXPECT_EQ(shadow->num("Opct"), 100);
    EXPECT_EQ(shadow->num("Ckmt"), 0);
    EXPECT_EQ(shadow->boolean("uglg"), false);
    auto contour = shadow->obj("TrnS");
    ASSERT_TRUE(contour);
    EXPECT_EQ(contour->cls, "ShpC");
    EXPECT_EQ(contour->str("Nm  "), "Linear");
    EXPECT_EQ(root->obj("OrGl")->num("Inpr"), 1);
    // Only the inner glow names its source, so the key must be missing here.
    EXPECT_FALSE(root->obj("OrGl")->item("glwS"));
    EXPECT_EQ(root->obj("IrGl")->num("Inpr"), 100);
    EXPECT_EQ(root->obj("IrGl")->str("glwS"), "SrcE");
    EXPECT_EQ(root->obj("FrFX")->num("Sz  "), 2);
    EXPECT_EQ(root->obj("FrFX")->str("Styl"), "OutF");
}

TEST_F(PsdWriteBlocks, ShadowAnglesFoldIntoHalfTurns) {
    // Whole turns are added or removed until the angle fits in half a turn either way: -200 + 360
    // = 160 and -720 + 720 = 0. 540 - 360 = 180 stays positive and isn't turned into -180.
    const std::pair<double, double> cases[] = {{200, -160}, {-200, 160}, {540, 180}, {120, 120}, {-720, 0}};
    for (auto [angle, want] : cases) {
        LayerEffects fx;
        fx.innerShadow = std::make_shared<ShadowFx>();
        fx.innerShadow->angle = angle;
        auto root = blkDesc(PsdSaver::effectsBlock(fx), 2);
        ASSERT_TRUE(root && root->obj("IrSh"));
        EXPECT_EQ(root->obj("IrSh")->num("lagl"), want) << angle;
        // This item does not belong to an inner shadow and must not be written for one.
        EXPECT_FALSE(root->obj("IrSh")->item("layerConceals"));
    }
}

TEST_F(PsdWriteBlocks, EffectValuesThatAreNotFiniteAreWrittenAsZero) {
    LayerEffects fx;
    fx.dropShadow = std::make_shared<ShadowFx>();
    *fx.dropShadow = {true, 0, blkNaN, blkInf, blkNaN, -blkInf, blkNaN, BlendMode::multiply, true};
    fx.outerGlow = std::make_shared<GlowFx>();
    *fx.outerGlow = {true, 0, blkInf, blkNaN, blkNaN, BlendMode::screen, blkNaN};
    fx.stroke = std::make_shared<StrokeFx>();
    *fx.stroke = {true, 0, blkNaN, blkNaN, 1, BlendMode::normal};
    auto root = blkDesc(PsdSaver::effectsBlock(fx), 2);
    ASSERT_TRUE(root);
    for (const char* key : {"Opct", "lagl", "Dstn", "blur", "Ckmt"}) EXPECT_EQ(root->obj("DrSh")->num(key), 0) << key;
    for (const char* key : {"Opct", "blur", "Ckmt"}) EXPECT_EQ(root->obj("OrGl")->num(key), 0) << key;
    // Glow range and stroke size have a lower limit of 1, so the zero that replaces NaN is raised
    // to it.
    EXPECT_EQ(root->obj("OrGl")->num("Inpr"), 1);
    EXPECT_EQ(root->obj("FrFX")->num("Opct"), 0);
    EXPECT_EQ(root->obj("FrFX")->num("Sz  "), 1);
    EXPECT_EQ(root->obj("FrFX")->str("Styl"), "InsF");
}

TEST_F(PsdWriteBlocks, StyleWithoutWrittenEffectsHasOnlyTheHead) {
    LayerEffects fx;
    // A bevel has no written form here, so it leaves no trace: just the scale and the master
    // switch remain, the latter on by default.
    fx.bevel = std::make_shared<BevelFx>();
    auto root = blkDesc(PsdSaver::effectsBlock(fx), 2);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->items.size(), 2u);
    EXPECT_EQ(root->boolean("masterFXSwitch"), true);
}

TEST_F(PsdWriteBlocks, LevelsValuesThatAreNotNumbersStayInTheirFields) {
    // Twenty values are the full four groups, so the adjustment is accepted and each bad number
    // has to be settled field by field.
    std::vector<double> v(20, blkNaN);
    const std::vector<uint8_t> b = blkBody("levels", v);
    ASSERT_EQ(b.size(), 630u);
    // Input white's field starts at 2; gamma becomes the neutral 1.
    EXPECT_EQ((std::vector<int>{blkU16(b, 2), blkU16(b, 4), blkU16(b, 6), blkU16(b, 8), blkU16(b, 10)}),
              (std::vector<int>{0, 2, 0, 0, 100}));
    // The substituted values must also be readable: the stored 100 comes back as gamma 1.
    auto read = readBack({"levl", b});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->v[2], 1);
}
