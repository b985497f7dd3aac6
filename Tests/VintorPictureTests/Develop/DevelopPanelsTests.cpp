/*
 * Pins down the table that lays out the develop column, and the helpers that work from it. The
 * first tests fix the table's shape and the link from each key to its setting. Later ones depend
 * on that: rounding uses a slider's range and decimals, and the text outline prints the rows in
 * their order. Settings are also taken to JSON and back, where sameSettings decides whether
 * anything was lost. None of the tests alters the table, so what one finds in it holds for the
 * others.
 */
#include "VintorPicture/Shared/Develop/DevelopPanels.hpp"

#include "CommaLocale.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace vintor {
namespace {

// Compares exactly, with no tolerance: the 23 keyed values through get, then the three band
// arrays, which the keys do not cover. A NaN in either one makes the answer false, even for a set
// compared with itself.
bool sameSettings(const DevelopSettings& a, const DevelopSettings& b) {
    for (const std::string& key : DevelopPanels::keys())
        if (DevelopPanels::get(a, key) != DevelopPanels::get(b, key)) return false;
    return a.hue == b.hue && a.sat == b.sat && a.lum == b.lum;
}

// Lets the tests write an object as a braced list of pairs.
JSON object(JSON::Object pairs) { return JSON::object(std::move(pairs)); }

TEST(DevelopPanels, TheTableHoldsFourPanelsOf39RowsWith31SlidersAnd23Keys) {
    const auto& panels = DevelopPanels::panels();
    ASSERT_EQ(panels.size(), 4u);
    EXPECT_EQ(panels[0].name, "Basic");
    EXPECT_EQ(panels[1].name, "Tone Curve");
    EXPECT_EQ(panels[2].name, "Detail");
    EXPECT_EQ(panels[3].name, "Color Mixer");
    size_t rows = 0;
    // A multiset keeps repeats, so an id used twice can be counted. Separator lines share the id
    // "line"; the others must be unique, because sliders are looked up by id.
    std::multiset<std::string> ids;
    for (const DevelopPanel& panel : panels)
        for (const DevelopRow& row : panel.rows) {
            ++rows;
            ids.insert(row.id);
            // Only the two white balance sliders have a coloured bar.
            if (!row.bar.empty()) {
                EXPECT_TRUE(row.id == "Temperature" || row.id == "Tint") << row.id;
            }
        }
    EXPECT_EQ(rows, 39u);
    EXPECT_EQ(ids.count("line"), 4u);
    for (const std::string& id : ids) {
        if (id != "line") {
            EXPECT_EQ(ids.count(id), 1u) << id;
        }
    }
    // The 23 keyed sliders and the eight of the colour mixer. The mixer's sliders, Mix0 to Mix7,
    // have no key of their own, as their values live in the band arrays.
    EXPECT_EQ(DevelopPanels::sliders().size(), 31u);
    ASSERT_EQ(DevelopPanels::keys().size(), 23u);
    EXPECT_EQ(DevelopPanels::paths().size(), 23u);
    for (const std::string& key : DevelopPanels::keys()) EXPECT_EQ(DevelopPanels::sliders().count(key), 1u) << key;
    for (int band = 0; band < 8; ++band) {
        const auto found = DevelopPanels::sliders().find("Mix" + std::to_string(band));
        ASSERT_NE(found, DevelopPanels::sliders().end());
        // The number in the id is the index of the band. If titles and bands fell out of step, a
        // slider would change another colour than the one it names.
        EXPECT_EQ(found->second.title, DevelopSettings::mixColours[size_t(band)]);
    }
    EXPECT_FALSE(panels[0].folds);
    EXPECT_TRUE(panels[1].folds && panels[2].folds && panels[3].folds);
    ASSERT_EQ(panels[0].buttons.size(), 2u);
    EXPECT_EQ(panels[0].buttons[0].id, "auto");
    EXPECT_EQ(panels[0].buttons[1].tip, "Every setting back to how the picture was");
    const DevelopRow& temperature = DevelopPanels::sliders().at("Temperature");
    EXPECT_EQ(temperature.bar, (std::vector<uint32_t>{0xFF4D8DF0, 0xFFF0C840}));
    const DevelopRow& radius = DevelopPanels::sliders().at("SharpenRadius");
    // The title is shorter than the id and need not be unique in general, so code should look a
    // slider up by id.
    EXPECT_EQ(radius.title, "Radius");
    EXPECT_EQ(radius.min, 0.5);
    EXPECT_EQ(radius.max, 3);
    EXPECT_EQ(radius.decimals, 1);
}

TEST(DevelopPanels, PathsNameTheSettingOfEachKey) {
    // Each setting gets a number of its own, so a key tied to the wrong setting returns a value
    // that gives it away.
    DevelopSettings s;
    s.temperature = 11;
    s.curveHighlights = 22;
    s.noiseColor = 33;
    s.sharpenRadius = 2.5;
    EXPECT_EQ(DevelopPanels::get(s, "Temperature"), 11);
    EXPECT_EQ(DevelopPanels::get(s, "CurveHighlights"), 22);
    EXPECT_EQ(DevelopPanels::get(s, "NoiseColor"), 33);
    EXPECT_EQ(DevelopPanels::get(s, "SharpenRadius"), 2.5);
    // Not set above: 25 is the default.
    EXPECT_EQ(DevelopPanels::get(s, "SharpenDetail"), 25);
    // Every key names a setting of its own.
    for (const auto& [key, path] : DevelopPanels::paths())
        for (const auto& [other, otherPath] : DevelopPanels::paths())
            if (key != other) {
                // Two keys with one path would make two sliders move the same setting, and one of
                // the JSON entries would overwrite the other on reading.
                EXPECT_NE(path, otherPath) << key << " " << other;
            }
}

struct RoundCase {
    const char* id;
    double in;
    // The value expected after rounding and then holding to the slider's range.
    double out;
};

TEST(DevelopPanels, RoundRoundsToTheSlidersDecimalsAndClampsToItsRange) {
    // Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3. SharpenRadius has one decimal
    // and turns 1.26 into 1.3, while 0.1 is lifted to its lowest value of 0.5. The id "wb" belongs
    // to no slider and its number comes back unchanged.
    const RoundCase cases[] = {
        {"SharpenRadius", 1.26, 1.3}, {"Temperature", 150, 100}, {"wb", 7, 7},        {"Exposure", 1.234, 1.23},
        {"Exposure", 9, 5},           {"Exposure", -9, -5},      {"Contrast", 2.5, 3}, {"Contrast", -2.5, -3},
        {"SharpenRadius", 0.1, 0.5},  {"Sharpening", 151, 150},  {"Mix3", 40.4, 40},  {"NoiseColor", -1, 0},
    };
    for (const RoundCase& c : cases) EXPECT_DOUBLE_EQ(DevelopPanels::round(c.id, c.in), c.out) << c.id << " " << c.in;
}

struct SayCase {
    double value;
    // The most decimals to write, not a fixed count: 3 with one decimal is still "3".
    int decimals;
    const char* text;
};

// Zeros are dropped only after the point. So 1.2 with two decimals is "1.2", while 40 and 100 keep
// theirs, and 1.05 keeps the zero in its middle.
const SayCase sayCases[] = {
    {2.5, 0, "3"},   {-2.5, 0, "-3"}, {0.5, 1, "0.5"}, {3, 1, "3"},       {-5, 2, "-5"},  {1.2, 2, "1.2"},
    {-100, 0, "-100"}, {40, 0, "40"}, {100, 1, "100"}, {0.25, 2, "0.25"}, {1.05, 2, "1.05"}, {0, 2, "0"},
};

TEST(DevelopPanels, SayWritesAsFewDecimalsAsTheNumberNeeds) {
    for (const SayCase& c : sayCases)
        EXPECT_EQ(DevelopPanels::say(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
}

TEST(DevelopPanels, SayWritesAPointUnderADecimalCommaLocale) {
    // Taken before the locale changes, to be compared with the same outline written under it.
    const std::vector<std::string> plain = DevelopPanels::lines();
    testlocale::CommaLocale comma;
    // The test needs such a locale on the machine. Without one it is skipped, as passing would
    // prove nothing.
    if (!comma.active) GTEST_SKIP() << "no locale with a decimal comma";
    // The C library's number formatting follows the locale and would write "0,5" here, so the same
    // cases are run again.
    for (const SayCase& c : sayCases)
        EXPECT_EQ(DevelopPanels::say(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
    EXPECT_EQ(DevelopPanels::lines(), plain);
    EXPECT_EQ(DevelopPanels::line(DevelopPanels::sliders().at("SharpenRadius")), "slider Radius 0.5...3");
}

TEST(DevelopPanels, CurvePointsOfTheDefaultsRunAlongTheDiagonal) {
    const auto points = DevelopPanels::curvePoints(DevelopSettings());
    // 64 equal steps, counting both ends.
    ASSERT_EQ(points.size(), 65u);
    for (size_t i = 0; i < points.size(); ++i) {
        // Dividing by 64 is exact in a float, so widening to double adds no error: point 16 lies
        // at 0.25 precisely.
        EXPECT_DOUBLE_EQ(points[i].x(), double(float(i) / 64.0f));
        EXPECT_DOUBLE_EQ(points[i].y(), points[i].x());
    }
}

TEST(DevelopPanels, CurvePointsRiseAroundTheLightsCentreWithTheEndsInPlace) {
    DevelopSettings s;
    s.curveLights = 100;
    const auto points = DevelopPanels::curvePoints(s);
    ASSERT_EQ(points.size(), 65u);
    // Raising a region must not move black or white.
    EXPECT_EQ(points.front(), QPointF(0, 0));
    EXPECT_EQ(points.back(), QPointF(1, 1));
    // Point 40 is 40 / 64 = 0.625, the centre of the region this setting lifts.
    EXPECT_DOUBLE_EQ(points[40].x(), 0.625);
    EXPECT_GT(points[40].y(), 0.625 + 0.05);
    // The rise is greatest at the region's centre.
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_LE(points[i].y() - points[i].x(), points[40].y() - points[40].x() + 1e-12) << i;
    // Strongly lowered shadows never go below 0.
    s = DevelopSettings();
    // Settings read from JSON are not held to a slider's range, so the curve has to cope with
    // values like this and stop at 0 by itself.
    s.curveShadows = -1000;
    for (const QPointF& p : DevelopPanels::curvePoints(s)) EXPECT_GE(p.y(), 0.0);
}

TEST(DevelopPanels, JsonHolds26EntriesAndGivesBackEveryValue) {
    auto raw = DevelopSettings::start(true);
    const JSON form = DevelopPanels::json(*raw);
    ASSERT_EQ(form.kind(), JSON::Kind::object);
    // The 23 keys and the three arrays Hue, Sat and Lum.
    EXPECT_EQ(form.pairs().size(), 26u);
    const JSON* sharpening = JRead::field(&form, "Sharpening");
    ASSERT_TRUE(sharpening);
    // A raw file starts with sharpening and colour noise reduction already on; plain settings
    // start with sharpening at 0.
    EXPECT_EQ(JRead::real(sharpening), 40.0);
    EXPECT_EQ(JRead::real(JRead::field(&form, "NoiseColor")), 25.0);
    EXPECT_EQ(JRead::real(JRead::field(&form, "SharpenDetail")), 25.0);
    EXPECT_EQ(JRead::real(JRead::field(&form, "SharpenRadius")), 1.0);
    EXPECT_EQ(JRead::doubles(JRead::field(&form, "Lum")), std::vector<double>(8, 0.0));
    EXPECT_TRUE(sameSettings(*DevelopPanels::settings(&form), *raw));

    // Unrounded values and every band survive, through text too.
    DevelopSettings s;
    // More decimals than the slider's two, and the temperature on the next line is below its
    // slider's -100. Both must come through, as neither writing nor reading rounds or clamps.
    s.exposure = 1.234567;
    s.temperature = -250;
    s.noiseLuminance = 12.5;
    for (size_t i = 0; i < 8; ++i) {
        // The three arrays get different numbers and each band its own, so swapped arrays or
        // shifted bands are noticed.
        s.hue[i] = double(i) - 3.5;
        s.sat[i] = double(i) * 10;
        s.lum[i] = -double(i);
    }
    const JSON written = DevelopPanels::json(s);
    EXPECT_EQ(JRead::real(JRead::field(&written, "Exposure")), 1.234567);
    EXPECT_TRUE(sameSettings(*DevelopPanels::settings(&written), s));
    const auto parsed = JSON::parse(written.text());
    ASSERT_TRUE(parsed);
    // The comparison is exact, so the text has to carry enough digits to give back the very same
    // doubles.
    EXPECT_TRUE(sameSettings(*DevelopPanels::settings(&*parsed), s));
}

TEST(DevelopPanels, ReadingKeepsWhatReadsAsASettingAndIgnoresTheRest) {
    const DevelopSettings plain;
    EXPECT_TRUE(sameSettings(*DevelopPanels::settings(nullptr), plain));
    const JSON empty = object({});
    EXPECT_TRUE(sameSettings(*DevelopPanels::settings(&empty), plain));
    // Valid JSON, but not an object, so it reads like having no settings.
    const JSON notObject = JSON::array({JSON::real(1)});
    EXPECT_TRUE(sameSettings(*DevelopPanels::settings(&notObject), plain));

    JSON::Array eight, threeNumbers, eightAndText;
    for (int i = 0; i < 8; ++i) eight.push_back(JSON::integer(i + 1));
    for (int i = 0; i < 3; ++i) threeNumbers.push_back(JSON::real(5));
    eightAndText = eight;
    // Nine elements now: 1, 2, "x", 3 and on to 8. The text is passed over and eight numbers
    // remain, which is the count a band array needs.
    eightAndText.insert(eightAndText.begin() + 2, JSON::string("x"));
    // A number given as text is ignored, while true reads as 1. Hue has three numbers instead of
    // eight and Lum is no array, so both keep their defaults. A key that is not known is passed
    // over.
    const JSON form = object({{"Exposure", JSON::real(12)},
                              {"Contrast", JSON::string("1")},
                              {"Tint", JSON::boolean(true)},
                              {"Whites", JSON::integer(-30)},
                              {"Blacks", JSON::null()},
                              {"Hue", JSON::array(threeNumbers)},
                              {"Sat", JSON::array(eightAndText)},
                              {"Lum", JSON::real(3)},
                              {"Other", JSON::real(7)}});
    const auto s = DevelopPanels::settings(&form);
    EXPECT_EQ(s->exposure, 12); // not clamped on reading
    EXPECT_EQ(s->contrast, 0);
    EXPECT_EQ(s->tint, 1);
    EXPECT_EQ(s->whites, -30);
    EXPECT_EQ(s->blacks, 0);
    EXPECT_EQ(s->hue, plain.hue);
    EXPECT_EQ(s->sat, (DevelopSettings::Bands{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(s->lum, plain.lum);
    // Plain defaults, not a raw file's starting values.
    EXPECT_EQ(s->sharpening, 0);
    EXPECT_EQ(s->sharpenDetail, 25);
}

TEST(DevelopPanels, ANonFiniteNumberLeavesTheDefault) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    JSON::Array bands;
    // Seven finite numbers, with an infinity as the eighth.
    for (int i = 0; i < 7; ++i) bands.push_back(JSON::real(1));
    bands.push_back(JSON::real(inf));
    // The same array with only the infinity replaced, showing that it alone makes the other one
    // unusable.
    JSON::Array finite = bands;
    finite.back() = JSON::real(2);
    const JSON form = object({{"Exposure", JSON::real(inf)},
                              {"Contrast", JSON::real(-inf)},
                              {"SharpenRadius", JSON::real(nan)},
                              {"Shadows", JSON::real(1e300)},
                              {"Hue", JSON::array(bands)},
                              {"Sat", JSON::array(finite)}});
    const auto s = DevelopPanels::settings(&form);
    EXPECT_EQ(s->exposure, 0);
    EXPECT_EQ(s->contrast, 0);
    EXPECT_EQ(s->sharpenRadius, 1);
    EXPECT_EQ(s->shadows, 1e300); // large but finite: kept
    // The infinite element is no number, leaving seven: the bands stay.
    EXPECT_EQ(s->hue, DevelopSettings().hue);
    EXPECT_EQ(s->sat, (DevelopSettings::Bands{1, 1, 1, 1, 1, 1, 1, 2}));

    // Text with 1e400 never becomes settings with an infinity in them.
    const auto parsed = JSON::parse(R"({"Exposure": 1e400, "Tint": 4})");
    // A parser may refuse 1e400 or read it as something else. Both are accepted here, since a
    // failed parse gives the defaults, and for that reason Tint is not checked.
    const auto fromText = DevelopPanels::settings(parsed ? &*parsed : nullptr);
    EXPECT_TRUE(std::isfinite(fromText->exposure));
    EXPECT_EQ(fromText->exposure, 0);
}

TEST(DevelopPanels, TheOutlineHas45LinesInTableOrder) {
    const auto lines = DevelopPanels::lines();
    // The places are fixed, so a row added or removed shifts the later indexes. Headings at 1, 19,
    // 25 and 34 leave 17 lines under Basic, five under Tone Curve and eight under Detail.
    ASSERT_EQ(lines.size(), 45u);
    EXPECT_EQ(lines[0], "histogram");
    EXPECT_EQ(lines[1], "heading Basic: Auto, Default");
    // The heading lists the panel's buttons after a colon; panels that can be folded say so in
    // brackets.
    EXPECT_EQ(lines[2], "white balance White balance: As Shot / Auto / Custom");
    EXPECT_EQ(lines[3], "slider Temperature -100...100 bar");
    EXPECT_EQ(lines[4], "slider Tint -100...100 bar");
    EXPECT_EQ(lines[5], "line");
    EXPECT_EQ(lines[6], "slider Exposure -5...5");
    // The same range that Exposure is held to when rounded, where 9 becomes 5.
    EXPECT_EQ(lines[19], "heading Tone Curve (folded)");
    EXPECT_EQ(lines[20], "curve");
    EXPECT_EQ(lines[21], "slider Highlights -100...100");
    EXPECT_EQ(lines[25], "heading Detail (folded)");
    EXPECT_EQ(lines[27], "slider Radius 0.5...3");
    EXPECT_EQ(lines[33], "note Zoom to 100% or more to judge sharpening and noise reduction.");
    EXPECT_EQ(lines[34], "heading Color Mixer (folded)");
    EXPECT_EQ(lines[35], "choice Hue / Saturation / Luminance");
    EXPECT_EQ(lines[36], "slider Red -100...100");
    EXPECT_EQ(lines[43], "slider Magenta -100...100");
    // The window test finds this note by its first sentence, so a change to that wording has to be
    // made there too.
    EXPECT_EQ(lines[44], "note Double-click a slider to set it back. Drag the picture to look round it, scroll or "
                         "pinch to zoom; P shows the picture before, Q steps through before and after.");
}

} // namespace
} // namespace vintor
