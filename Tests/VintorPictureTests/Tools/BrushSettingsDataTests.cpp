// The Brush Settings model: rows bound to the brush, sections on and off with
// their kept values, the preview stroke and the texture and dual grains.
#include "VintorPicture/Shared/Tools/BrushSettingsData.hpp"
#include "ToolIdPrint.hpp"

#include "VintorPicture/Shared/Tools/Presets.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Tools/RetouchTools.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace vintor {
namespace {

using Model = BrushSettingsModel;

uint64_t bsdHash(const void* data, size_t bytes) {
    // Each byte is mixed in by xor and then a multiply that wraps at 64 bits, so both the values
    // and their order count. The golden hashes below depend on these two constants; changing
    // either one means reckoning them all again.
    uint64_t h = 1469598103934665603ull;
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}
// Four bytes to a pixel, taken in memory order, so the hash of a picture depends on the byte order
// of the machine.
uint64_t bsdHash(const Bitmap32& b) { return bsdHash(b.px, size_t(b.count()) * 4); }
// Hashes the raw bits of the float samples. A difference in the last bit of one sample gives
// another hash, so the grain goldens allow no rounding slack.
uint64_t bsdHash(const BrushGrain& g) { return bsdHash(g.a.data(), g.a.size() * 4); }

Fills::Pattern bsdPattern(const std::string& name, uint32_t colour) {
    auto bitmap = std::make_shared<Bitmap32>(4, 4);
    // With a width of 4, odd indices fall in columns 1 and 3, so the picture is upright stripes of
    // opaque black and the given colour.
    for (int64_t i = 0; i < bitmap->count(); ++i) bitmap->px[i] = i % 2 ? colour : 0xFF000000u;
    return {name, bitmap};
}

std::shared_ptr<PaintTool> bsdBrush() { return std::make_shared<PaintTool>(false); }

Model bsdModel(std::shared_ptr<PaintTool> tool, std::vector<Fills::Pattern> patterns = {}) {
    // The colour is the one the model writes to the brush's backColour, which later tests look
    // for.
    return Model(std::move(tool), 0xFF336699, std::move(patterns));
}

// Returns a reference into the list it is given. When that list is a temporary, the row has to be
// used within the same expression or copied, as the tests that keep a row do.
const BrushSettingItem& bsdRow(const std::vector<BrushSettingItem>& rows, const std::string& id) {
    for (const BrushSettingItem& row : rows)
        if (row.id == id) return row;
    // Throws on an unknown id, so a renamed row fails the test by name instead of handing back
    // some other row.
    throw std::logic_error("no row " + id);
}

// Goes through the row's own setter, as the sheet would, so percentages and rounding are applied.
// Writing to m.b directly skips that.
void bsdSet(Model& m, int page, const std::string& id, double v) { bsdRow(m.items(page), id).set(v); }

// Every value the rows show, the dual text and the grains: what an edit may change.
struct BsdState {
    std::vector<double> values;
    std::string dualSettings;
    std::string textureName;
    // The grains compare as pointers. A grain built again with the same samples still counts as a
    // change, which is stricter than comparing what they hold.
    BrushGrainPtr grain;
    BrushGrainPtr dual;
    bool operator==(const BsdState&) const = default;
};
BsdState bsdState(Model& m) {
    BsdState s{{}, m.b.dualSettings, m.b.textureName, m.b.grain, m.b.dual};
    // Rows are asked for again on each call, so the values are those of the brush now and not
    // those of an earlier list.
    for (int page = 0; page < 7; ++page)
        for (const BrushSettingItem& row : m.items(page)) s.values.push_back(row.value);
    return s;
}

TEST(BrushSettingsModelTest, RowsOfEverySection) {
    struct Case {
        int page;
        std::vector<std::string> ids;
    };
    const std::vector<Case> cases = {
        {0, {"tip.size", "tip.hardness", "tip.angle", "tip.roundness", "tip.spacing"}},
        {1, {"shape.sizeJitter", "shape.minSize", "shape.angleJitter", "shape.pressureSize"}},
        {2, {"scatter.scatter", "scatter.bothAxes", "scatter.count"}},
        {3, {"texture.pattern", "texture.scale", "texture.depth"}},
        {4, {"dual.size", "dual.count", "dual.note"}},
        {5, {"colour.foreBack", "colour.hue", "colour.saturation", "colour.brightness"}},
        {6, {"transfer.opacity"}},
    };
    Model m = bsdModel(bsdBrush());
    ASSERT_EQ(Model::sections().size(), 7u);
    EXPECT_EQ(Model::sections()[5], "Color Dynamics");
    for (const Case& c : cases) {
        std::vector<std::string> ids;
        for (const BrushSettingItem& row : m.items(c.page)) ids.push_back(row.id);
        EXPECT_EQ(ids, c.ids) << c.page;
    }
    // Pages outside 0 to 6 give an empty list rather than an error.
    EXPECT_TRUE(m.items(7).empty());
    EXPECT_TRUE(m.items(-1).empty());

    struct Slider {
        int page;
        const char* id;
        double min, max;
        const char* unit;
    };
    for (const Slider& s : std::vector<Slider>{{0, "tip.size", 1, 2000, " px"},
                                               {0, "tip.angle", -180, 180, "°"},
                                               {0, "tip.roundness", 5, 100, "%"},
                                               {0, "tip.spacing", 1, 300, "%"},
                                               {2, "scatter.count", 1, 16, ""},
                                               {3, "texture.scale", 10, 400, "%"},
                                               {4, "dual.size", 1, 120, " px"},
                                               {4, "dual.count", 1, 100, "%"}}) {
        // A copy, because the list made by items() is gone by the next line.
        const BrushSettingItem row = bsdRow(m.items(s.page), s.id);
        EXPECT_EQ(row.kind, BrushSettingItem::Kind::slider) << s.id;
        EXPECT_EQ(row.min, s.min) << s.id;
        EXPECT_EQ(row.max, s.max) << s.id;
        EXPECT_EQ(row.unit, s.unit) << s.id;
    }
    // Fractions show as percentages and go back as fractions.
    m.b.hardness = 0.125;
    EXPECT_DOUBLE_EQ(bsdRow(m.items(0), "tip.hardness").value, 12.5);
    // The row speaks in percent and the brush in fractions: 250 is stored as 2.5, just as a
    // hardness of 0.125 was shown as 12.5.
    bsdSet(m, 0, "tip.spacing", 250);
    EXPECT_DOUBLE_EQ(m.b.spacing, 2.5);
    // Switches take a number too, and 0.5 is the first value that means on.
    bsdSet(m, 1, "shape.pressureSize", 0.49);
    EXPECT_FALSE(m.b.pressureSize);
    bsdSet(m, 1, "shape.pressureSize", 0.5);
    EXPECT_TRUE(m.b.pressureSize);
    // The model does not clamp: the sheet's controls do.
    bsdSet(m, 0, "tip.size", 5000);
    EXPECT_EQ(m.b.size, 5000);
}

TEST(BrushSettingsModelTest, MadeOverTheToolsOwnBrush) {
    auto tool = bsdBrush();
    // White is set first so that the check below proves the model overwrote it with the colour it
    // was given.
    tool->brush.backColour = 0xFFFFFFFF;
    Model m = bsdModel(tool);
    // The same address, not an equal copy: edits reach the tool at once, and before is what keeps
    // the old values for restore().
    EXPECT_EQ(&m.b, &tool->brush);
    EXPECT_EQ(tool->brush.backColour, 0xFF336699u);
    bsdSet(m, 0, "tip.size", 77);
    EXPECT_EQ(tool->brush.size, 77);
    EXPECT_EQ(m.before->size, 30);
}

TEST(BrushSettingsModelTest, DualTextReading) {
    struct Case {
        const char* text;
        double size, count;
    };
    // Empty pieces between semicolons are dropped, and then exactly two must remain: ";30;;40;"
    // reads as 30 and 40, while "30" and "30;40;50" give the defaults 20 and 40. A piece that is
    // no finite number falls back alone, so "x;55" is 20 and 55. No range is applied here: -5
    // passes through and dualGrain limits it later.
    const std::vector<Case> cases = {
        {"", 20, 40},          {"30;40", 30, 40},     {"30.0;40.0", 30, 40}, {"abc", 20, 40},
        {"30;x", 30, 40},      {"x;55", 20, 55},      {"30;40;50", 20, 40},  {";30;;40;", 30, 40},
        {";;30;40", 30, 40},   {"30;40;", 30, 40},    {"12.5;7", 12.5, 7},   {"30", 20, 40},
        {"30 ;40", 20, 40},    {"nan;inf", 20, 40},   {"+30;-5", 30, -5},    {"1e1;2", 10, 2},
    };
    for (const Case& c : cases) {
        const auto [size, count] = Model::parseDual(c.text);
        EXPECT_EQ(size, c.size) << c.text;
        EXPECT_EQ(count, c.count) << c.text;
    }
    // Whole numbers are written with ".0", so text written by a row differs from the "20;40" a
    // first switch-on leaves. Both forms read back alike.
    EXPECT_EQ(Model::dualText(30, 40), "30.0;40.0");
    EXPECT_EQ(Model::dualText(12.5, 0.1), "12.5;0.1");
}

TEST(BrushSettingsModelTest, DualRowsShareOnePair) {
    Model m = bsdModel(bsdBrush());
    ASSERT_TRUE(m.b.dualSettings.empty());
    EXPECT_FALSE(m.on(Model::dualBrush));
    // Both rows are made before the first edit, and yet setting the count later keeps the new size
    // of 30. A row must therefore take the other half of the pair as it is now, not as it was when
    // the row was made.
    std::vector<BrushSettingItem> rows = m.items(Model::dualBrush);
    rows[0].set(30);
    // The text was empty, so the size row fills in the default count of 40.
    EXPECT_EQ(m.b.dualSettings, "30.0;40.0");
    ASSERT_TRUE(m.b.dual);
    EXPECT_EQ(m.b.dual->name, "Dual 30 px");
    // Setting a value is enough to switch the section on, since the edit also builds the grain.
    EXPECT_TRUE(m.on(Model::dualBrush));
    rows[1].set(55);
    EXPECT_EQ(m.b.dualSettings, "30.0;55.0");
    EXPECT_EQ(bsdHash(*m.b.dual), bsdHash(*Model::dualGrain(30, 55)));
    // Rows made afresh read the text back.
    EXPECT_EQ(bsdRow(m.items(Model::dualBrush), "dual.size").value, 30);
    EXPECT_EQ(bsdRow(m.items(Model::dualBrush), "dual.count").value, 55);
    const BrushSettingItem note = bsdRow(m.items(Model::dualBrush), "dual.note");
    EXPECT_EQ(note.kind, BrushSettingItem::Kind::note);
    EXPECT_EQ(note.value, 0);
}

TEST(BrushSettingsModelTest, DualGrainRadiusAndCountClamps) {
    struct Same {
        double sizeA, countA, sizeB, countB;
    };
    // Sizes at or below 1 take radius 0.5, above 120 radius 60; counts at or
    // below 1 count as 1, above 100 as 100.
    for (const Same& s : std::vector<Same>{{0, 40, 1, 40},
                                           {-3, 40, 0.5, 40},
                                           {500, 40, 121, 40},
                                           {20, 0, 20, 1},
                                           {20, -7, 20, 0.5},
                                           {20, 150, 20, 100}}) {
        // Compares the samples and not the whole grain, because the names differ: they carry the
        // size as it was given, before the limits.
        EXPECT_EQ(Model::dualGrain(s.sizeA, s.countA)->a, Model::dualGrain(s.sizeB, s.countB)->a)
            << s.sizeA << " " << s.countA;
    }
    // Radius 59.5 against the limit of 60, so sizes just below the top still make a difference.
    EXPECT_NE(Model::dualGrain(119, 40)->a, Model::dualGrain(121, 40)->a);
    EXPECT_NE(Model::dualGrain(20, 40)->a, Model::dualGrain(20, 41)->a);

    struct Named {
        double size;
        const char* name;
    };
    // The name rounds the size with halves going away from zero: 2.5 gives 3, -2.5 gives -3, and
    // 30.49 gives 30. It is not limited, so 500 stays 500 although the marks are drawn as for 120.
    for (const Named& n : std::vector<Named>{{20, "Dual 20 px"}, {500, "Dual 500 px"}, {0, "Dual 0 px"},
                                             {2.5, "Dual 3 px"}, {-2.5, "Dual -3 px"}, {30.49, "Dual 30 px"}})
        EXPECT_EQ(Model::dualGrain(n.size, 40)->name, n.name);

    const BrushGrainPtr g = Model::dualGrain(20, 40);
    EXPECT_EQ(g->n, 256);
    ASSERT_EQ(g->a.size(), 65536u);
    // A NaN sample fails this as well, because it compares false on both sides. The assert stops
    // at the first bad sample instead of reporting thousands.
    for (float v : g->a) ASSERT_TRUE(v >= 0 && v <= 1);
    // Two calls with the same pair must give the same samples, so the placing of the marks may not
    // depend on earlier calls.
    EXPECT_EQ(g->a, Model::dualGrain(20, 40)->a);
}

TEST(BrushSettingsModelTest, DualGrainGoldens) {
    struct Golden {
        double size, count;
        uint64_t hash;
    };
    // The grain of (20, 40) was checked against a separate reckoning of the same marks.
    const std::vector<Golden> goldens = {
        {20, 40, 12895990938175339342ull},
        {1, 1, 13883943893418032976ull},
        {120, 100, 3159577280015932198ull},
        {7.5, 63, 14147183456547518102ull},
    };
    for (const Golden& g : goldens)
        EXPECT_EQ(bsdHash(*Model::dualGrain(g.size, g.count)), g.hash) << g.size << " " << g.count;
}

TEST(BrushSettingsModelTest, ScatteringKeepsItsValuesWhileOff) {
    Model m = bsdModel(bsdBrush());
    int calls = 0;
    // Counts the model's notices. The three setOn calls up to the check make 3; the direct writes
    // to m.b in between send none.
    m.changed = [&] { ++calls; };
    m.setOn(Model::scattering, true);
    EXPECT_EQ(m.b.scatter, 0.5);
    EXPECT_EQ(m.b.scatterCount, 1);
    m.b.scatter = 0.3;
    m.b.scatterCount = 5;
    m.b.scatterBothAxes = false;
    m.setOn(Model::scattering, false);
    EXPECT_EQ(m.b.scatter, 0);
    EXPECT_EQ(m.b.scatterCount, 1);
    // Off sets scatter to 0 and the count to 1 but leaves the axes switch alone, as it has no
    // effect without scatter.
    EXPECT_FALSE(m.b.scatterBothAxes);
    EXPECT_FALSE(m.on(Model::scattering));
    // Changed while the section is off, so that switching on again shows the kept copy winning
    // over the brush's present value.
    m.b.scatterBothAxes = true;
    m.setOn(Model::scattering, true);
    EXPECT_EQ(m.b.scatter, 0.3);
    EXPECT_EQ(m.b.scatterCount, 5);
    EXPECT_FALSE(m.b.scatterBothAxes);
    EXPECT_EQ(calls, 3);
    // Off twice keeps a copy in which it is off: on again gives the defaults.
    m.setOn(Model::scattering, false);
    m.setOn(Model::scattering, false);
    m.setOn(Model::scattering, true);
    EXPECT_EQ(m.b.scatter, 0.5);
    EXPECT_EQ(m.b.scatterCount, 1);
}

TEST(BrushSettingsModelTest, ScatterCountIsTruncated) {
    Model m = bsdModel(bsdBrush());
    // The fraction is cut off, not rounded: 3.9 stores 3 and 7.5 stores 7.
    for (auto [v, stored] : std::vector<std::pair<double, int64_t>>{{3.9, 3}, {16, 16}, {1.01, 1}, {7.5, 7}}) {
        bsdSet(m, Model::scattering, "scatter.count", v);
        EXPECT_EQ(m.b.scatterCount, stored) << v;
    }
    // Only the count was edited here, and with 7 marks the section already reads as on.
    EXPECT_TRUE(m.on(Model::scattering));
}

TEST(BrushSettingsModelTest, SectionsTurnedOnForTheFirstTime) {
    Model m = bsdModel(bsdBrush());
    m.setOn(Model::colourDynamics, true);
    // A first switch-on raises one value to 0.5 so that the section does something visible, and
    // leaves its other jitters at 0.
    EXPECT_EQ(m.b.foreBackJitter, 0.5);
    EXPECT_EQ(m.b.hueJitter, 0);
    EXPECT_EQ(m.b.saturationJitter, 0);
    EXPECT_EQ(m.b.brightnessJitter, 0);
    EXPECT_TRUE(m.on(Model::colourDynamics));

    m.setOn(Model::shapeDynamics, true);
    EXPECT_EQ(m.b.sizeJitter, 0.5);
    EXPECT_EQ(m.b.angleJitter, 0);
    m.setOn(Model::transfer, true);
    EXPECT_EQ(m.b.opacityJitter, 0.5);
    m.setOn(Model::dualBrush, true);
    ASSERT_TRUE(m.b.dual);
    EXPECT_EQ(m.b.dual->a, Model::dualGrain(20, 40)->a);
    EXPECT_EQ(m.b.dualSettings, "20;40");

    // Off then on brings back the kept values and the very same grain.
    m.b.hueJitter = 0.25;
    m.b.opacityJitter = 0.7;
    // Holds the grain so that the last check can compare pointers: switching on again returns the
    // kept grain and does not build an equal one.
    const BrushGrainPtr dual = m.b.dual;
    for (int page : {Model::colourDynamics, Model::transfer, Model::dualBrush}) m.setOn(page, false);
    EXPECT_EQ(m.b.hueJitter, 0);
    EXPECT_EQ(m.b.opacityJitter, 0);
    EXPECT_FALSE(m.b.dual);
    // The text stays while the section is off. It is the missing grain that makes it read as off,
    // so the rows can still show the pair.
    EXPECT_EQ(m.b.dualSettings, "20;40");
    for (int page : {Model::colourDynamics, Model::transfer, Model::dualBrush}) m.setOn(page, true);
    EXPECT_EQ(m.b.hueJitter, 0.25);
    EXPECT_EQ(m.b.foreBackJitter, 0.5);
    EXPECT_EQ(m.b.opacityJitter, 0.7);
    EXPECT_EQ(m.b.dual, dual);
}

TEST(BrushSettingsModelTest, TipShapeSectionChangesNothing) {
    Model m = bsdModel(bsdBrush());
    const BsdState was = bsdState(m);
    // The tip has no off state: both calls are ignored and the section goes on reading as on.
    m.setOn(Model::tipShape, false);
    m.setOn(Model::tipShape, true);
    EXPECT_TRUE(m.on(Model::tipShape));
    EXPECT_EQ(bsdState(m), was);
}

TEST(BrushSettingsModelTest, Texture) {
    // No patterns: nothing changes and the section stays off.
    Model none = bsdModel(bsdBrush());
    none.setOn(Model::texture, true);
    EXPECT_FALSE(none.on(Model::texture));

    auto tool = bsdBrush();
    tool->brush.textureName = "Missing";
    Model m = bsdModel(tool, {bsdPattern("Grid", 0xFFFFFFFF), bsdPattern("Dots", 0xFF808080)});
    // This one row is used through all the edits below, so its setter has to work on the model as
    // it stands at each call.
    const BrushSettingItem choice = bsdRow(m.items(Model::texture), "texture.pattern");
    EXPECT_EQ(choice.names, (std::vector<std::string>{"Grid", "Dots"}));
    // A name that is not in the list shows as the first entry, but the brush's own textureName is
    // left as it was.
    EXPECT_EQ(choice.value, 0);
    // Two patterns make 0 and 1 the valid choices. An index outside them changes neither the name
    // nor the grain.
    for (double index : {-1.0, 2.0, 99.0}) {
        choice.set(index);
        EXPECT_EQ(m.b.textureName, "Missing");
        EXPECT_FALSE(m.b.grain);
    }
    // On with an unknown name: the first pattern's picture under the brush's own name.
    m.setOn(Model::texture, true);
    ASSERT_TRUE(m.b.grain);
    EXPECT_EQ(m.b.grain->name, "Missing");
    EXPECT_EQ(m.b.textureName, "Missing");
    m.setOn(Model::texture, false);
    // The index is cut to a whole number, so 1.7 picks entry 1, "Dots". Choosing a pattern also
    // switches the section on again.
    choice.set(1.7);
    EXPECT_EQ(m.b.textureName, "Dots");
    ASSERT_TRUE(m.b.grain);
    EXPECT_EQ(m.b.grain->name, "Dots");
    EXPECT_TRUE(m.on(Model::texture));
    EXPECT_EQ(bsdRow(m.items(Model::texture), "texture.pattern").value, 1);
}

TEST(BrushSettingsModelTest, GrainFromSamplesNearestLuminance) {
    // Two pixels spread over 128 columns: column 63 falls at 63 * 2 / 128 = 0.98, in the first
    // pixel, and column 64 at exactly 1, in the second. Nearest sampling gives a hard edge there,
    // with no blend between them.
    const Bitmap32 b(2, 1, {0x00FFFFFF, 0xFF000000});
    const BrushGrainPtr g = Model::grainFrom("Half", b);
    EXPECT_EQ(g->name, "Half");
    EXPECT_EQ(g->n, 128);
    ASSERT_EQ(g->a.size(), 16384u);
    // Alpha is ignored: the clear white pixel reads 1.
    EXPECT_EQ(g->a[0], 1.0f);
    EXPECT_EQ(g->a[63], 1.0f);
    EXPECT_EQ(g->a[64], 0.0f);
    EXPECT_EQ(g->a[127 * 128 + 127], 0.0f);
    // A picture with no pixels must still give a grain of full size, without a read from the empty
    // bitmap.
    EXPECT_EQ(Model::grainFrom("Empty", Bitmap32(0, 0))->a.size(), 16384u);
}

TEST(BrushSettingsModelTest, OfferedSectionsFollowTheStrokeKind) {
    struct Case {
        ToolId tool;
        bool all;
    };
    for (const Case& c : std::vector<Case>{{Tools::brush, true},
                                           {Tools::eraser, true},
                                           {Tools::pencil, true},
                                           {Tools::dodge, false},
                                           {Tools::burn, false},
                                           {Tools::blur, false},
                                           {Tools::sharpen, false}}) {
        const ToolEntry& row = toolRow(c.tool);
        // The table's make gives a general tool. The cast yields null for one that is not a
        // PaintTool, which the assert below catches before the model is made.
        auto tool = std::dynamic_pointer_cast<PaintTool>(row.make(row));
        ASSERT_TRUE(tool) << c.tool;
        Model m = bsdModel(tool);
        for (int page = 0; page < 7; ++page) {
            // The four retouching tools leave out texture and dual brush and offer the other five
            // sections.
            const bool expected = c.all || (page != Model::texture && page != Model::dualBrush);
            EXPECT_EQ(m.offered(page), expected) << c.tool << " " << page;
        }
    }
}

TEST(BrushSettingsModelTest, ValuesThatAreNotNumbersChangeNothing) {
    Model m = bsdModel(bsdBrush(), {bsdPattern("Grid", 0xFFFFFFFF)});
    // Gives the dual rows real text to protect. A setter that merely wrote the pair again would
    // turn it into "30.0;40.0" and fail the comparison.
    m.b.dualSettings = "30;40";
    const BsdState was = bsdState(m);
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        for (int page = 0; page < 7; ++page)
            for (const BrushSettingItem& row : m.items(page)) {
                // Each row gets the bad value, switches, lists and the note included, so each one
                // needs a setter that can be called.
                row.set(bad);
                ASSERT_EQ(bsdState(m), was) << row.id << " " << bad;
            }
}

TEST(BrushSettingsModelTest, RestoreGivesBackEveryValue) {
    auto tool = bsdBrush();
    Model m = bsdModel(tool, {bsdPattern("Grid", 0xFFFFFFFF)});
    const BsdState was = bsdState(m);
    // Read after the model was made, so it holds the colour the model put there and not the tool's
    // earlier one.
    const uint32_t back = tool->brush.backColour;
    bsdSet(m, 0, "tip.size", 300);
    m.setOn(Model::scattering, true);
    m.setOn(Model::texture, true);
    bsdSet(m, Model::dualBrush, "dual.size", 9);
    // The edits above touch plain numbers, two sections and both grains. The state compares grains
    // by pointer, so restore() must put back the same null pointers as well as the values.
    m.restore();
    EXPECT_EQ(bsdState(m), was);
    EXPECT_EQ(tool->brush.backColour, m.before->backColour);
    EXPECT_EQ(back, 0xFF336699u);
}

TEST(BrushSettingsModelTest, PreviewCapsTheBrushAt26) {
    auto tool = bsdBrush();
    tool->brush.size = 500;
    const Bitmap32 big = std::move(*Model::previewStroke(tool->brush, 0xFF202020));
    // The preview limits the size on a copy of its own; the user's brush must keep its 500.
    EXPECT_EQ(tool->brush.size, 500);
    BrushSettings small = tool->brush;
    small.size = 26;
    EXPECT_EQ(bsdHash(big), bsdHash(*Model::previewStroke(small, 0xFF202020)));
    ASSERT_EQ(big.w, 320);
    ASSERT_EQ(big.h, 80);
    // Opaque over white, painted along the curve and white in the corners.
    for (uint32_t p : big.pixels()) ASSERT_EQ(p >> 24, 0xFFu);
    EXPECT_EQ(big.px[0], 0xFFFFFFFFu);
    // Row 40, column 20 of a picture 320 wide, a point near the left end of the stroke. It shows
    // that something was painted, as an all-white picture would pass the other checks.
    EXPECT_NE(big.px[40 * 320 + 20], 0xFFFFFFFFu);
    // Smoothing does not reach the preview.
    small.smoothing = 0.9;
    EXPECT_EQ(bsdHash(big), bsdHash(*Model::previewStroke(small, 0xFF202020)));
}

TEST(BrushSettingsModelTest, PreviewGoldens) {
    BrushSettings round = bsdBrush()->brush;
    BrushSettings scattered = round;
    scattered.scatter = 0.5;
    scattered.scatterCount = 3;
    scattered.sizeJitter = 0.4;
    BrushSettings foliage = round;
    // Looks the preset up by name, so the golden does not depend on its place in the list. If the
    // name were missing, the brush would stay round and the hash would fail.
    for (const BrushPresets::Preset& p : BrushPresets::builtIn())
        if (p.name == "Foliage") BrushPresets::apply(p, foliage);
    BrushSettings dual = round;
    dual.dual = Model::dualGrain(20, 40);
    struct Golden {
        const char* name;
        // Points at the brushes declared above, which live until the end of the test.
        const BrushSettings* brush;
        uint32_t colour;
        uint64_t hash;
    };
    const std::vector<Golden> goldens = {
        {"round", &round, 0xFF202020, 14664585503995476503ull},
        {"scattered", &scattered, 0xFFC03030, 10124596183376030754ull},
        {"foliage", &foliage, 0xFF202020, 10739318635206637154ull},
        {"dual", &dual, 0xFF202020, 7322580629684688049ull},
    };
    // The strokes use jitter and scatter and must still hash the same on each run, so the preview
    // may not draw on a changing random seed.
    for (const Golden& g : goldens) EXPECT_EQ(bsdHash(*Model::previewStroke(*g.brush, g.colour)), g.hash) << g.name;
}

} // namespace
} // namespace vintor
