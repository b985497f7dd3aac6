/*
 * Builds the bytes of adjustment layer blocks by hand and checks what PsdLoader::adjust makes of
 * them. The builders at the top each return or extend a byte string. The fixture files it under a
 * block key in a fresh record and hands that record to the loader, and the tests then look at the
 * kind, the value list v, the curves, or the failure thrown. One loader serves a whole test, so
 * its warnings, its lost flag and its charge callback carry over from one read to the next, and
 * checks on them depend on the order of the reads.
 */
#include "PsdBlocks.hpp"
#include "PsdBytes.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Files/Psd/PsdColours.hpp"
#include "VintorEngine/Files/Psd/PsdLoader.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace vintor;
using psdtest::PsdBytes;

namespace {

using AdjBytes = std::vector<uint8_t>;

constexpr double adjNaN = std::numeric_limits<double>::quiet_NaN();

// A descriptor block: its version, then the descriptor the builder goes on with.
PsdBytes adjDescribed(std::string_view cls, uint32_t count) {
    PsdBytes b;
    // The count goes out before any item exists, so the caller must append exactly that many
    // items; nothing here checks it.
    b.u32(16).desc(cls, count);
    return b;
}

using AdjLevelsRecord = psdtest::LevelsRecord;
constexpr auto adjLevels = psdtest::levelsBlock;

// A point-list curve: the count, then each point output first.
void adjPointCurve(PsdBytes& b, const std::vector<std::pair<int, int>>& inputOutput) {
    b.u16(uint32_t(inputOutput.size()));
    // Pairs are given input first but written the other way round: {0, 20} becomes 20, then 0.
    for (auto [input, output] : inputOutput) b.u16(uint32_t(output)).u16(uint32_t(input));
}

// Hue/Saturation: colorize flag, colorize and master settings, then range records.
AdjBytes adjHue(bool colorize, std::array<int, 3> colour, std::array<int, 3> master,
                const std::vector<std::array<int, 3>>& ranges = {}) {
    PsdBytes b;
    b.u16(2).u8(colorize ? 1 : 0).u8(0);
    // Negative settings wrap to their 16-bit two's complement form, so -10 is written as 0xFFF6.
    for (int x : colour) b.u16(uint16_t(x));
    for (int x : master) b.u16(uint16_t(x));
    for (const auto& range : ranges) {
        // Eight zero bytes stand before the three settings, which makes a full range record 14
        // bytes long.
        b.zeros(8);
        for (int x : range) b.u16(uint16_t(x));
    }
    return b.b;
}

// Photo Filter with a colour structure.
AdjBytes adjPhoto(uint32_t space, std::array<uint32_t, 4> c, uint32_t density = 25, int preserve = 1) {
    PsdBytes b;
    b.u16(2).u16(space);
    // All four components are written whatever the colour space, so a three-part colour such as
    // RGB still needs a fourth filler value.
    for (uint32_t x : c) b.u16(x);
    b.u32(density).u8(uint32_t(preserve));
    return b.b;
}

// Photo Filter in the layout marked by a leading 3, with the colour as three signed 32-bit numbers
// where 32768 stands for 1.0. Density 25 and preserve 1 match the defaults of adjPhoto, so one
// loop can check both layouts.
AdjBytes adjPhotoXyz(int32_t x, int32_t y, int32_t z) {
    PsdBytes b;
    b.u16(3).i32(x).i32(y).i32(z).u32(25).u8(1);
    return b.b;
}

// The gamma given here is the one stored in the block. The loader keeps its reciprocal, so 2 is
// expected back as 0.5.
AdjBytes adjExposure(float exposure, float offset, float gamma) {
    PsdBytes b;
    b.u16(1).f32(exposure).f32(offset).f32(gamma);
    return b.b;
}

// Gives each test its own loader, since googletest builds a new fixture object per test. Within a
// test the loader keeps its state between calls to read.
class PsdAdjust : public ::testing::Test {
protected:
    // An empty reader is enough, because adjust takes its bytes from the record passed to it.
    PsdLoader loader{PsdReader(AdjBytes{})};

    // Wraps the bytes in a record holding just this one block and returns what adjust gives, which
    // is null for a key it does not handle. The name matters only to tests that look at warning
    // text.
    std::shared_ptr<Adjustment> read(const std::string& key, const AdjBytes& bytes,
                                     const std::string& name = "Layer 1") {
        PsdRec rec;
        rec.name = name;
        rec.blocks[key] = bytes;
        return loader.adjust(rec, key);
    }

    // The failure reading the block gives, or none when it reads.
    std::optional<PsdFail::Case> failure(const std::string& key, const AdjBytes& bytes) {
        try {
            read(key, bytes);
        } catch (const PsdFail& fail) {
            // Only PsdFail is turned into a value; an exception outside that type still escapes
            // and fails the test. A block that reads gives nullopt, which equals no failure case.
            return fail.kind;
        }
        return std::nullopt;
    }
};

} // namespace

TEST_F(PsdAdjust, EachKindReadsItsBlock) {
    struct Case {
        std::string key;
        AdjBytes bytes;
        std::string kind;
        // Pairs of an index into v and the value expected there. Entries not listed are covered
        // only by the size check.
        std::vector<std::pair<size_t, double>> want;
    };
    PsdBytes cgEd = adjDescribed("null", 2);
    cgEd.item("Brgh", "long").i32(30).item("Cntr", "doub").f64(-20);
    PsdBytes vib = adjDescribed("null", 2);
    vib.item("vibrance", "long").i32(25).item("Strt", "UntF").raw("#Prc").f64(-10);
    PsdBytes bw = adjDescribed("null", 3);
    // The tint colour is a nested descriptor with its own count of three. Its "Rd  " is a colour
    // component, while the outer "Rd  " is the reds weight, so the inner 255 must not replace the
    // outer 10.
    bw.item("Rd  ", "doub").f64(10).item("useTint", "bool").u8(1).item("tintColor", "Objc").desc("RGBC", 3);
    bw.item("Rd  ", "doub").f64(255).item("Grn ", "doub").f64(0).item("Bl  ", "doub").f64(0);
    PsdBytes curves;
    curves.u8(0).u16(4).u32(1);
    adjPointCurve(curves, {{0, 20}, {128, 140}, {255, 235}});
    PsdBytes balance;
    // Writes 1, -2, 3, -4 and so on up to 9, so that a swapped, shifted or unsigned read shows up
    // in the values.
    for (int i = 1; i <= 9; ++i) balance.u16(uint16_t(i * (i % 2 ? 1 : -1)));
    balance.u8(1);

    // A levels record is written as two inputs, two outputs and gamma in hundredths, but v puts
    // gamma third: 150 arrives as 1.5 at index 2. The second record starts at index 5. Invert has
    // an empty block, whose presence alone counts. In the black and white row, indices 1 and 5 are
    // not in the block and show default weights.
    const Case cases[] = {
        {"CgEd", cgEd.b, "brightness", {{0, 30}, {1, -20}}},
        {"brit", PsdBytes().u16(uint16_t(-40)).u16(50).u16(0).b, "brightness", {{0, -40}, {1, 50}}},
        {"levl",
         adjLevels({{10, 240, 5, 250, 150}, {0, 255, 0, 255, 100}, {0, 255, 0, 255, 100}, {0, 255, 0, 255, 100}}),
         "levels",
         {{0, 10}, {1, 240}, {2, 1.5}, {3, 5}, {4, 250}, {5, 0}, {7, 1}}},
        {"curv", curves.b, "curves", {}},
        {"hue2", adjHue(false, {0, 0, 0}, {10, -20, 30}), "huesat", {{0, 10}, {1, -20}, {2, 30}, {3, 0}}},
        {"nvrt", {}, "invert", {}},
        {"post", PsdBytes().u16(8).u16(0).b, "posterize", {{0, 8}}},
        {"thrs", PsdBytes().u16(200).u16(0).b, "threshold", {{0, 200}}},
        {"vibA", vib.b, "vibrance", {{0, 25}, {1, -10}}},
        {"expA", adjExposure(1.5f, 0.25f, 2), "exposure", {{0, 1.5}, {1, 0.25}, {2, 0.5}}},
        {"phfl", adjPhoto(0, {0x1100, 0x2200, 0x3300, 0}, 60, 0), "photofilter", {{0, 0x112233}, {1, 60}, {2, 0}}},
        {"blwh", bw.b, "bw", {{0, 10}, {1, 60}, {5, 80}, {6, 1}, {7, 0xFF0000}}},
        {"blnc", balance.b, "colorbalance", {{0, 1}, {1, -2}, {4, 5}, {8, 9}, {9, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::shared_ptr<Adjustment> a = read(c.key, c.bytes);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->kind, c.kind);
        EXPECT_EQ(a->v.size(), Adjustments::defaultValues(c.kind).size());
        for (auto [k, want] : c.want) EXPECT_DOUBLE_EQ(a->v.at(k), want) << "v[" << k << "]";
    }
    // The loader is shared by all the rows, so a warning from any one of them is caught here.
    EXPECT_TRUE(loader.warn.empty());
    EXPECT_FALSE(loader.lost);
}

TEST_F(PsdAdjust, LevelsClampInputsAndGamma) {
    // Inputs and outputs clamp to 0..255 and gamma to 0.1..9.99: 5 means 0.05 and becomes 0.1,
    // 1500 means 15 and becomes 9.99. The fifth record must leave no trace, as v holds four
    // records of five values.
    const AdjBytes bytes =
        adjLevels({{-3, 300, 0, 255, 5}, {0, 255, -1, 256, 1500}, {20, 200, 30, 220, 100}, {0, 255, 0, 255, -40},
                   {1, 2, 3, 4, 5}});
    std::shared_ptr<Adjustment> a = read("levl", bytes);
    ASSERT_TRUE(a);
    const std::vector<double> want = {0, 255, 0.1, 0, 255, 0,   255, 9.99, 0, 255,
                                      20, 200, 1, 30, 220, 0, 255, 0.1, 0, 255};
    EXPECT_EQ(a->v, want);
}

TEST_F(PsdAdjust, CurvesPointListsAndMaps) {
    // Bitmap 0b10010: red, then channel 4 which has no place and is dropped.
    PsdBytes listed;
    // After a 1 the 32-bit field is a bitmap of channels; after a 4, as further down, it is a
    // plain count.
    listed.u8(0).u16(1).u32(0b10010);
    // Input 300 clamps to 255. Output 65535 has to be taken as unsigned, since as -1 it would
    // clamp to 0 instead of 255.
    adjPointCurve(listed, {{0, 10}, {300, 65535}});
    adjPointCurve(listed, {{0, 255}, {255, 0}});
    std::shared_ptr<Adjustment> a = read("curv", listed.b);
    ASSERT_TRUE(a && a->curves);
    ASSERT_EQ(a->curves->size(), 4u);
    EXPECT_EQ((*a->curves)[0], Adjustments::straightCurve());
    EXPECT_EQ((*a->curves)[1], (std::vector<double>{0, 10, 255, 255}));
    EXPECT_EQ((*a->curves)[2], Adjustments::straightCurve());
    EXPECT_EQ((*a->curves)[3], Adjustments::straightCurve());

    // A count of three: a single point leaves the composite alone.
    PsdBytes counted;
    // Taken as a bitmap, 3 would name channels 0 and 1 only; the curve expected at index 2 shows
    // that it is a count. The empty list for channel 1 leaves a straight curve, like the single
    // point.
    counted.u8(0).u16(4).u32(3);
    adjPointCurve(counted, {{100, 50}});
    adjPointCurve(counted, {});
    adjPointCurve(counted, {{0, 0}, {64, 128}, {255, 255}});
    a = read("curv", counted.b);
    ASSERT_TRUE(a && a->curves);
    EXPECT_EQ((*a->curves)[0], Adjustments::straightCurve());
    EXPECT_EQ((*a->curves)[1], Adjustments::straightCurve());
    EXPECT_EQ((*a->curves)[2], (std::vector<double>{0, 0, 64, 128, 255, 255}));

    // A map becomes every fifteenth entry, the last at input 255.
    PsdBytes mapped;
    mapped.u8(1).u16(4).u32(1);
    for (int i = 0; i < 256; ++i) mapped.u8(uint32_t(255 - i));
    a = read("curv", mapped.b);
    ASSERT_TRUE(a && a->curves);
    const std::vector<double>& points = (*a->curves)[0];
    // Inputs 0, 15, 30 up to 255 make 18 points, stored as 36 alternating inputs and outputs. The
    // map is inverted, so input 15 gives 240.
    ASSERT_EQ(points.size(), 36u);
    EXPECT_EQ(points[0], 0);
    EXPECT_EQ(points[1], 255);
    EXPECT_EQ(points[2], 15);
    EXPECT_EQ(points[3], 240);
    EXPECT_EQ(points[34], 255);
    EXPECT_EQ(points[35], 0);
}

TEST_F(PsdAdjust, CurvePointsAreChargedBeforeTheyAreBuilt) {
    PsdBytes b;
    b.u8(0).u16(4).u32(1);
    std::vector<std::pair<int, int>> many;
    for (int i = 0; i < 1000; ++i) many.emplace_back(i % 256, 255 - i % 256);
    adjPointCurve(b, many);
    int64_t charged = 0;
    // The callback adds up what the loader asks for and stays in place until it is replaced below,
    // so the total must be reset between reads.
    loader.charge = [&charged](int64_t bytes) { charged += bytes; };
    ASSERT_TRUE(read("curv", b.b));
    // A lower bound, as the loader may charge for more than the 1000 points of two doubles each.
    EXPECT_GE(charged, int64_t(1000 * 2 * sizeof(double)));

    // A count the block cannot hold fails before anything is charged.
    charged = 0;
    AdjBytes cut = b.b;
    // Removes exactly the last point, while the count still promises 1000.
    cut.resize(cut.size() - 4);
    EXPECT_THROW(read("curv", cut), PsdFail);
    EXPECT_EQ(charged, 0);

    // An exception thrown by the callback has to come out of adjust, which lets the callback stop
    // the read.
    loader.charge = [](int64_t) { throw PsdOverAllowance(); };
    EXPECT_THROW(read("curv", b.b), PsdOverAllowance);
}

TEST_F(PsdAdjust, HueSaturationColorizeAndMaster) {
    struct Case {
        const char* what;
        AdjBytes bytes;
        // Hue, saturation, lightness, then 1 when colorizing.
        std::vector<double> want;
    };
    // Colorize hue wraps into -180..180, with 540 landing on 180, whereas master hue clamps.
    // Colorize saturation is centred on 25: 10 gives (10 / 25 - 1) * 100 = -60, and 0 gives -100.
    // Each row also fills the group of settings that its flag rules out, where they are nonzero,
    // to show that they are ignored.
    const Case cases[] = {
        {"colorize hue 200 turns to -160", adjHue(true, {200, 25, -10}, {5, 5, 5}), {-160, 0, -10, 1}},
        {"colorize hue -90, saturation 0", adjHue(true, {-90, 0, 0}, {0, 0, 0}), {-90, -100, 0, 1}},
        {"colorize hue 540, saturation 100", adjHue(true, {540, 100, 0}, {0, 0, 0}), {180, 100, 0, 1}},
        {"colorize saturation 10", adjHue(true, {0, 10, 0}, {0, 0, 0}), {0, -60, 0, 1}},
        {"colorize lightness clamped", adjHue(true, {0, 25, -300}, {0, 0, 0}), {0, 0, -100, 1}},
        {"master clamped", adjHue(false, {90, 90, 90}, {200, -150, 101}), {180, -100, 100, 0}},
    };
    for (const Case& c : cases) {
        std::shared_ptr<Adjustment> a = read("hue2", c.bytes);
        ASSERT_TRUE(a) << c.what;
        ASSERT_EQ(a->v.size(), c.want.size()) << c.what;
        for (size_t k = 0; k < c.want.size(); ++k)
            EXPECT_NEAR(a->v[k], c.want[k], 1e-9) << c.what << " v[" << k << "]";
    }
    EXPECT_TRUE(loader.warn.empty());
    EXPECT_FALSE(loader.lost);
}

TEST_F(PsdAdjust, ChangedColourRangesWarnOnlyForMasterSettings) {
    // Ranges past the sixth are never read, so an unchanged sixth and a changed seventh say nothing.
    std::vector<std::array<int, 3>> quiet(6, {0, 0, 0});
    quiet.push_back({10, 0, 0});
    ASSERT_TRUE(read("hue2", adjHue(false, {0, 0, 0}, {10, 0, 0}, quiet)));
    // A colorizing layer ignores its ranges silently.
    ASSERT_TRUE(read("hue2", adjHue(true, {0, 25, 0}, {0, 0, 0}, {{0, 0, 0}, {0, 5, 0}})));
    // A record cut short is not a range.
    AdjBytes cut = adjHue(false, {0, 0, 0}, {0, 0, 0}, {{0, 0, 0}});
    // Adds 12 of the 14 bytes of a record, with a 7 in its second setting, so reading the fragment
    // as a range would find a change.
    cut.insert(cut.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7});
    ASSERT_TRUE(read("hue2", cut));
    EXPECT_TRUE(loader.warn.empty());
    EXPECT_FALSE(loader.lost);

    // The second range changes only lightness, by -4, which is enough to warn. No earlier read in
    // this test has warned, so the count of one below belongs to this layer.
    std::shared_ptr<Adjustment> a =
        read("hue2", adjHue(false, {0, 0, 0}, {15, 0, 0}, {{0, 0, 0}, {0, 0, -4}}), "Sky");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->v, (std::vector<double>{15, 0, 0, 0}));
    ASSERT_EQ(loader.warn.size(), 1u);
    EXPECT_EQ(loader.warn[0], "Hue/Saturation layer 'Sky' changes single colour ranges (reds, yellows ...), which is "
                              "not supported: only its master settings are used.");
    EXPECT_TRUE(loader.lost);
}

TEST_F(PsdAdjust, PhotoFilterColours) {
    struct Case {
        const char* what;
        AdjBytes bytes;
        uint32_t want;
    };
    // HSB hue runs over the full 16 bits, so 21845 / 65535 is a third of the circle, green. CMYK
    // is stored inverted: 65535 is no ink and 0 is full ink. Lab is in hundredths, so 5000 is 50.
    // A colour space that is not read, or an XYZ component outside 0..2 such as 70000 / 32768,
    // gives the fallback 0xEC8A00.
    const Case cases[] = {
        {"RGB keeps the high bytes", adjPhoto(0, {0xAB00, 0x12FF, 0xFFFF, 0}), 0xAB12FF},
        {"HSB green", adjPhoto(1, {21845, 65535, 65535, 0}), 0x00FF00},
        {"CMYK without ink", adjPhoto(2, {65535, 65535, 65535, 65535}), 0xFFFFFF},
        {"CMYK full magenta", adjPhoto(2, {65535, 0, 65535, 65535}), 0xFF00FF},
        {"CMYK half black", adjPhoto(2, {65535, 0, 65535, 32768}), 0x800080},
        {"Lab reads a and b signed", adjPhoto(7, {5000, uint16_t(-4000), 3000, 0}),
         Psd::labToRgb(50, -40, 30) & 0xFFFFFF},
        {"colour space 4 is not read", adjPhoto(4, {1, 2, 3, 4}), 0xEC8A00},
        {"colour space 9 is not read", adjPhoto(9, {65535, 0, 0, 0}), 0xEC8A00},
        {"XYZ of the white point", adjPhotoXyz(31595, 32768, 27030),
         Psd::xyzToRgb(31595 / 32768.0, 1, 27030 / 32768.0) & 0xFFFFFF},
        {"XYZ above 2", adjPhotoXyz(70000, 100, 100), 0xEC8A00},
        {"XYZ below 0", adjPhotoXyz(100, -1, 100), 0xEC8A00},
    };
    for (const Case& c : cases) {
        std::shared_ptr<Adjustment> a = read("phfl", c.bytes);
        ASSERT_TRUE(a) << c.what;
        EXPECT_EQ(a->v[0], double(c.want)) << c.what;
        // Density and preserve must still come from the block when the colour falls back.
        EXPECT_EQ(a->v[1], 25) << c.what;
        EXPECT_EQ(a->v[2], 1) << c.what;
    }
    // Density is unsigned: read as signed, 4000000000 would be negative and could not clamp to
    // 100. Any nonzero preserve byte, here 7, becomes 1.
    std::shared_ptr<Adjustment> dense = read("phfl", adjPhoto(0, {0, 0, 0, 0}, 4000000000u, 7));
    ASSERT_TRUE(dense);
    EXPECT_EQ(dense->v, (std::vector<double>{0, 100, 1}));
}

TEST_F(PsdAdjust, BlackAndWhiteKeepsDefaultsForMissingItems) {
    PsdBytes b = adjDescribed("null", 5);
    // Items are found by key, so their order differs from that of v. Out of range weights clamp,
    // 500 to 300 and -250 to -200, and text is not parsed even when it holds digits.
    b.item("Rd  ", "doub").f64(adjNaN).item("Yllw", "long").i32(500).item("Grn ", "TEXT").text(u"12");
    b.item("Bl  ", "long").i32(-250).item("Mgnt", "doub").f64(75);
    std::shared_ptr<Adjustment> a = read("blwh", b.b);
    ASSERT_TRUE(a);
    const std::vector<double> defaults = Adjustments::defaultValues("bw");
    // Reds NaN, greens not a number and cyans missing keep their defaults; tint off; tint colour kept.
    EXPECT_EQ(a->v, (std::vector<double>{40, 300, 40, 60, -200, 75, 0, defaults[7]}));

    PsdBytes hsb = adjDescribed("null", 2);
    hsb.item("useTint", "bool").u8(0).item("tintColor", "Objc").desc("HSBC", 3);
    // Within an HSB colour "Strt" and "Brgh" are saturation and brightness. Hue 240 at full
    // strength is blue, and it is kept although the tint is switched off.
    hsb.item("H   ", "UntF").raw("#Ang").f64(240).item("Strt", "doub").f64(100).item("Brgh", "doub").f64(100);
    a = read("blwh", hsb.b);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->v[6], 0);
    EXPECT_EQ(a->v[7], double(0x0000FF));
}

TEST_F(PsdAdjust, NumbersOutOfRangeAndNaN) {
    struct Case {
        const char* what;
        std::string key;
        AdjBytes bytes;
        std::vector<double> want;
    };
    PsdBytes cgEd = adjDescribed("null", 2);
    cgEd.item("Brgh", "doub").f64(adjNaN).item("Cntr", "long").i32(-400);
    PsdBytes cgEdText = adjDescribed("null", 1);
    cgEdText.item("Brgh", "TEXT").text(u"99");
    PsdBytes vib = adjDescribed("null", 2);
    vib.item("vibrance", "doub").f64(adjNaN).item("Strt", "doub").f64(1e9);
    PsdBytes balance;
    // Nine 16-bit values fill 18 bytes, leaving no byte for the preserve flag, which then reads as
    // 0.
    balance.u16(150).u16(uint16_t(-150)).zeros(14);
    // NaN falls back to a neutral value while finite numbers clamp. Gamma is inverted and held to
    // 0.1..4: 0.2 would give 5 and becomes 4, 100 would give 0.01 and becomes 0.1. Gamma 0 has no
    // reciprocal and gives 1.
    const Case cases[] = {
        {"brightness NaN, contrast too low", "CgEd", cgEd.b, {0, -100}},
        {"brightness not a number, contrast missing", "CgEd", cgEdText.b, {0, 0}},
        {"plain brightness clamped", "brit", PsdBytes().u16(uint16_t(-32768)).u16(32767).b, {-150, 100}},
        {"posterize below 2", "post", PsdBytes().u16(1).b, {2}},
        {"posterize above 64", "post", PsdBytes().u16(65535).b, {64}},
        {"threshold 0", "thrs", PsdBytes().u16(0).b, {1}},
        {"threshold above 255", "thrs", PsdBytes().u16(256).b, {255}},
        {"vibrance NaN, saturation huge", "vibA", vib.b, {0, 100}},
        {"exposure NaN, gamma 0", "expA", adjExposure(float(adjNaN), 0, 0), {0, 0, 1}},
        {"exposure clamped, gamma 0.2 gives 4", "expA", adjExposure(9, -3, 0.2f), {5, -0.5, 4}},
        {"gamma NaN", "expA", adjExposure(-9, 0.75f, float(adjNaN)), {-5, 0.5, 1}},
        {"gamma 100 gives 0.1", "expA", adjExposure(0, 0, 100), {0, 0, 0.1}},
        {"balance clamped, 18 bytes give no preserve", "blnc", balance.b, {100, -100, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::shared_ptr<Adjustment> a = read(c.key, c.bytes);
        ASSERT_TRUE(a) << c.what;
        ASSERT_EQ(a->v.size(), c.want.size()) << c.what;
        for (size_t k = 0; k < c.want.size(); ++k)
            EXPECT_NEAR(a->v[k], c.want[k], 1e-6) << c.what << " v[" << k << "]";
    }
}

TEST_F(PsdAdjust, ShortBlocksFailAsEnded) {
    PsdBytes shortCurve;
    // Promises three points but holds one.
    shortCurve.u8(0).u16(4).u32(1).u16(3).u16(0).u16(0);
    PsdBytes droppedShort;
    // Channel 9 has no place in the result, yet its points must still be read through, so a
    // missing second point fails all the same.
    droppedShort.u8(0).u16(1).u32(1u << 9).u16(2).u16(0).u16(0);
    PsdBytes shortMap;
    shortMap.u8(1).u16(4).u32(1).zeros(255);
    // Several blocks stop just short of what is needed: three levels records of four, 14 hue bytes
    // with the master lightness absent, a photo filter without its preserve byte, and 17 balance
    // bytes where 18 read.
    const std::pair<std::string, AdjBytes> cases[] = {
        {"brit", {0, 1, 0}},
        {"CgEd", {0, 0, 0}},
        {"vibA", PsdBytes().u32(16).b},
        {"blwh", {}},
        {"levl", {0}},
        {"levl", adjLevels({{0, 255, 0, 255, 100}, {0, 255, 0, 255, 100}, {0, 255, 0, 255, 100}})},
        {"curv", shortCurve.b},
        {"curv", droppedShort.b},
        {"curv", shortMap.b},
        {"hue2", {0}},
        {"hue2", PsdBytes().u16(2).u8(0).u8(0).zeros(10).b},
        {"post", {4}},
        {"thrs", {}},
        {"expA", PsdBytes().u16(1).f32(0).f32(0).b},
        {"phfl", PsdBytes().u16(3).i32(0).i32(0).i32(0).u32(25).b},
        {"phfl", PsdBytes().u16(2).u16(0).zeros(6).b},
        {"blnc", PsdBytes().zeros(17).b},
    };
    for (const auto& [key, bytes] : cases)
        EXPECT_EQ(failure(key, bytes), PsdFail::Case::end) << key << " of " << bytes.size() << " bytes";
}

TEST_F(PsdAdjust, DamagedDescriptorFails) {
    PsdBytes deep = adjDescribed("null", 1);
    deep.item("Brgh", "Objc");
    // Nests 70 more descriptors. The empty one after the loop closes the chain, so the bytes are
    // complete and the depth is what must be refused.
    for (int i = 0; i < 70; ++i) deep.desc("null", 1).item("x   ", "Objc");
    deep.desc("null", 0);
    EXPECT_THROW(read("CgEd", deep.b), PsdFail);
    EXPECT_TRUE(loader.warn.empty());
}

TEST_F(PsdAdjust, OtherKeysAndMissingBlocksGiveNone) {
    // Keys match exactly, including case and padding: "hue " is not "hue2" and "Blwh" is not
    // "blwh". An unhandled key gives null rather than a failure.
    for (const char* key : {"selc", "mixr", "grdm", "clrL", "hue ", "Blwh"})
        EXPECT_FALSE(read(key, PsdBytes().u16(1).zeros(64).b)) << key;
    PsdRec rec;
    rec.blocks["brit"] = PsdBytes().u16(10).u16(10).b;
    EXPECT_FALSE(loader.adjust(rec, "levl"));
    // Invert needs no data, but its block must still be present in the record.
    EXPECT_FALSE(loader.adjust(rec, "nvrt"));
    EXPECT_TRUE(loader.adjust(rec, "brit"));
    EXPECT_TRUE(loader.warn.empty());
}
