/*
 * Checks how a PostScript font name becomes a family name with bold and italic flags, and how tall
 * a line of that family is and where its baseline sits. The matching tests hand PsdText::font a
 * lookup over small tables, so their results don't depend on the computer. The later tests leave
 * the lookup out or call PsdFonts directly, and so need the DejaVu and Liberation families
 * installed. The last test repeats those calls from several threads and expects identical numbers
 * from each.
 */
#include "VintorEngine/Files/Psd/PsdFonts.hpp"

#include "VintorEngine/Files/Psd/PsdText.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vintor {
namespace {

using PsdFonts::FamilyTable;

// A font table of our own: families under their keys and PostScript names.
struct FakeFonts {
    // Keys must already be in the form PsdFonts::key gives ("timesnewroman"); the values are the
    // names as shown ("Times New Roman").
    FamilyTable families;
    std::map<std::string, std::string> postScript;
    // Both lambdas hold this object's address, so it must outlive the Lookup. The explicit
    // reference return type matters: without it the first lambda would return a copy of the table.
    PsdFonts::Lookup lookup() const {
        return {[this]() -> const FamilyTable& { return families; },
                [this](const std::string& name) -> std::optional<std::string> {
                    // An exact, case-sensitive match, stricter than familyOfPostScriptName below,
                    // which also accepts "dejavusans-BOLD".
                    auto found = postScript.find(name);
                    if (found == postScript.end()) return std::nullopt;
                    return found->second;
                }};
    }
};

TEST(PsdFonts, KeysKeepLettersMarksAndNumbersLowerCased) {
    // Spaces and punctuation drop out, so "Times New Roman" and "TimesNewRoman" meet at one key.
    // Lower-casing goes beyond ASCII (Ü becomes ü, Α becomes α), and text without letters, marks
    // or numbers gives an empty key.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Times New Roman", "timesnewroman"},
        {"TimesNewRoman", "timesnewroman"},
        {"Helvetica-Bold_Oblique.2", "helveticaboldoblique2"},
        {"Straße Ünï", "straßeünï"},
        {"ΑΒΓ Δ", "αβγδ"},
        {"Cafe\xCC\x81", "cafe\xCC\x81"},   // a combining mark is kept
        {"Roman \xE2\x85\xAB", "roman\xE2\x85\xBB"}, // the numeral twelve, lower-cased
        {"!? -- ", ""},
        {"", ""},
    };
    for (const auto& [text, key] : cases) EXPECT_EQ(PsdFonts::key(text), key) << text;
}

TEST(PsdFonts, MatchingPostScriptNames) {
    struct Case {
        std::string name;
        FamilyTable families;
        std::map<std::string, std::string> postScript;
        std::string font;
        bool bold;
        bool italic;
        bool missing;
    };
    const FamilyTable arial = {{"arial", "Arial"}};
    // The Roboto-Black rows show when a weight turns into bold. If the match is "Roboto Black",
    // the family already carries the weight and bold stays off; if only "Roboto" is found, bold is
    // set. A missing name is split into words at its capitals, a run of capitals staying together:
    // ITCAvantGarde gives "ITC Avant Garde".
    const std::vector<Case> cases = {
        {"Arial-BoldItalicMT", arial, {}, "Arial", true, true, false},
        {"ArialMT", {}, {{"ArialMT", "Arial Nova"}}, "Arial Nova", false, false, false},
        {"  ArialMT\n", arial, {}, "Arial", false, false, false},
        // "Semibold" is no bold; "It" ends the style; the weight word is SemiBold.
        {"Myriad-SemiboldIt", {}, {{"Myriad-SemiboldIt", "Myriad Pro"}}, "Myriad Pro", false, true, false},
        {"Myriad-SemiboldIt", {{"myriadsemibold", "Myriad Semibold"}, {"myriad", "Myriad"}}, {}, "Myriad Semibold",
         false, true, false},
        {"Roboto-Black", {}, {{"Roboto-Black", "Roboto"}}, "Roboto", true, false, false},
        {"Roboto-Black", {}, {{"Roboto-Black", "Roboto Black"}}, "Roboto Black", false, false, false},
        {"Roboto-Black", {{"robotoblack", "Roboto Black"}, {"roboto", "Roboto"}}, {}, "Roboto Black", false, false,
         false},
        {"Roboto-Black", {{"roboto", "Roboto"}}, {}, "Roboto", true, false, false},
        {"Foo-Bar", arial, {}, "Foo", false, false, true},
        // A leading '-' does not split the name.
        {"-Foo-Bar", {{"foobar", "Foo Bar"}}, {}, "Foo Bar", false, false, false},
        {"-Zed-Bold", {}, {}, "- Zed- Bold", false, false, true},
        // SemiLight holds Light, which the list has first; ExtraLight comes before Light.
        {"Foo-SemiLight", {{"foolight", "Foo Light"}, {"foosemilight", "Foo SemiLight"}}, {}, "Foo Light", false,
         false, false},
        {"Foo-ExtraLight", {{"foolight", "Foo Light"}, {"fooextralight", "Foo ExtraLight"}}, {}, "Foo ExtraLight",
         false, false, false},
        // A suffix goes only from a family part longer than it by more than two.
        {"XPS", {{"xps", "XPS"}, {"x", "X"}}, {}, "XPS", false, false, false},
        {"ArialPS", arial, {}, "Arial", false, false, false},
        {"ArialPS", {}, {}, "Arial", false, false, true},
        {"TimesNewRomanPSMT", {}, {}, "Times New Roman", false, false, true},
        {"TimesNewRomanPS-BoldItalicMT", {{"timesnewroman", "Times New Roman"}}, {}, "Times New Roman", true, true,
         false},
        {"ITCAvantGarde-Demi", {}, {}, "ITC Avant Garde", false, false, true},
        {"Helvetica-Oblique", {{"helvetica", "Helvetica"}}, {}, "Helvetica", false, true, false},
        {"Futura-HeavyOblique", {{"futura", "Futura"}}, {}, "Futura", true, true, false},
        {"Futura-DemiBold", {{"futura", "Futura"}}, {}, "Futura", false, false, false},
        {"", arial, {}, "", false, false, true},
    };
    for (const Case& c : cases) {
        FakeFonts fonts{c.families, c.postScript};
        TextSpec spec;
        // The list starts with an entry so that the comparison below also proves that font()
        // appends its note and leaves earlier warnings in place.
        std::vector<std::string> warnings{"earlier"};
        PsdText::font(c.name, spec, warnings, fonts.lookup());
        EXPECT_EQ(spec.font, c.font) << c.name;
        EXPECT_EQ(spec.bold, c.bold) << c.name;
        EXPECT_EQ(spec.italic, c.italic) << c.name;
        std::vector<std::string> expected{"earlier"};
        if (c.missing) expected.push_back(PsdText::missingFont(c.font));
        EXPECT_EQ(warnings, expected) << c.name;
    }
}

// A name without a style, such as ArialMT, may only leave the flags as they were; matching sets
// them but doesn't reset them.
TEST(PsdFonts, MatchingNeverClearsBoldOrItalic) {
    FakeFonts fonts{{{"arial", "Arial"}}, {}};
    TextSpec spec;
    spec.bold = true;
    spec.italic = true;
    std::vector<std::string> warnings;
    PsdText::font("ArialMT", spec, warnings, fonts.lookup());
    EXPECT_EQ(spec.font, "Arial");
    EXPECT_TRUE(spec.bold);
    EXPECT_TRUE(spec.italic);
    EXPECT_TRUE(warnings.empty());
}

TEST(PsdFonts, TheMissingFontNoteNamesWhatIsDrawnInstead) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Foo", "Foo isn't on this computer, so DejaVu Sans stands in for it while you edit this text."},
        {"Consolas", "Consolas isn't on this computer, so Liberation Mono stands in for it while you edit this text."},
        {"Arial", "Arial isn't on this computer, so Liberation Sans stands in for it while you edit this text."},
        {"", " isn't on this computer, so DejaVu Sans stands in for it while you edit this text."},
    };
    for (const auto& [font, note] : cases) EXPECT_EQ(PsdText::missingFont(font), note) << font;
}

TEST(PsdFonts, InstalledFontsOnThisComputer) {
    EXPECT_EQ(PsdFonts::installed().at("dejavusans"), "DejaVu Sans");
    EXPECT_EQ(PsdFonts::installed().at("liberationserif"), "Liberation Serif");
    // Names made only of punctuation have an empty key, so an entry under it would match all of
    // them.
    EXPECT_EQ(PsdFonts::installed().count(""), 0u);

    EXPECT_EQ(PsdFonts::familyOfPostScriptName("DejaVuSans-Bold"), "DejaVu Sans");
    EXPECT_EQ(PsdFonts::familyOfPostScriptName("dejavusans-BOLD"), "DejaVu Sans");
    EXPECT_EQ(PsdFonts::familyOfPostScriptName("LiberationSerif-Italic"), "Liberation Serif");
    // Only an exact PostScript name answers: no best match, no full names.
    EXPECT_EQ(PsdFonts::familyOfPostScriptName("DejaVu Sans Bold"), std::nullopt);
    EXPECT_EQ(PsdFonts::familyOfPostScriptName("NoSuchFont-Regular"), std::nullopt);
    EXPECT_EQ(PsdFonts::familyOfPostScriptName(""), std::nullopt);

    struct Case {
        std::string name;
        std::string font;
        bool bold;
        bool italic;
        bool missing;
    };
    // NoSuchFamily-Bold expects bold to stay false: the style is not taken over when the family is
    // missing.
    for (const Case& c : std::vector<Case>{{"DejaVuSans-Bold", "DejaVu Sans", true, false, false},
                                           {"LiberationSerif-Italic", "Liberation Serif", false, true, false},
                                           {"LiberationSans-BoldItalic", "Liberation Sans", true, true, false},
                                           {"DejaVuSerif-Bold", "DejaVu Serif", true, false, false},
                                           {"NoSuchFamily-Bold", "No Such Family", false, false, true}}) {
        TextSpec spec;
        std::vector<std::string> warnings;
        // Without a lookup argument the name is matched against the fonts of this computer.
        PsdText::font(c.name, spec, warnings);
        EXPECT_EQ(spec.font, c.font) << c.name;
        EXPECT_EQ(spec.bold, c.bold) << c.name;
        EXPECT_EQ(spec.italic, c.italic) << c.name;
        EXPECT_EQ(warnings.size(), c.missing ? 1u : 0u) << c.name;
    }

    // Case, spacing and hyphens don't matter here: "LIBERATION-MONO" and "Liberation  Serif" with
    // two spaces both count as installed.
    for (const char* name : {"DejaVu Sans", "dejavusans", "Liberation  Serif", "LIBERATION-MONO", "Segoe UI"})
        EXPECT_TRUE(PsdText::fontInstalled(name)) << name;
    for (const char* name : {"No Such Family Anywhere", "Consolas", "Foo"})
        EXPECT_FALSE(PsdText::fontInstalled(name)) << name;
}

TEST(PsdFonts, LineSpacingAndBaseline) {
    // DejaVu Sans: ascender 1901, descender 483, no line gap, 2048 units an em.
    const double dejavu = PsdFonts::lineSpacing("DejaVu Sans");
    // The spacing is a factor of the font size, not pixels: 2384 / 2048 is about 1.164.
    EXPECT_NEAR(dejavu, (1901.0 + 483.0) / 2048.0, 0.005);
    EXPECT_DOUBLE_EQ(PsdFonts::lineSpacing("dejavu sans"), dejavu);
    // A family not installed is measured as Helvetica is drawn.
    const double liberation = PsdFonts::lineSpacing("Liberation Sans");
    EXPECT_GT(liberation, 1.0);
    // The two families must differ, or the fallback checks below could not tell which one was
    // measured.
    EXPECT_NE(liberation, dejavu);
    EXPECT_DOUBLE_EQ(PsdFonts::lineSpacing("Helvetica"), liberation);
    EXPECT_DOUBLE_EQ(PsdFonts::lineSpacing("No Such Family"), liberation);

    TextSpec spec;
    spec.font = "DejaVu Sans";
    spec.size = 100;
    spec.leading = 1;
    const double plain = PsdFonts::baseline(spec);
    // The baseline is in pixels from the top of the line: 100 * 1901 / 2048 is about 92.82.
    EXPECT_NEAR(plain, 100 * 1901.0 / 2048.0, 0.5);
    spec.leading = 1.0005;
    // A leading this close to 1 counts as exactly 1; scaled by 1.0005 the baseline would be about
    // 92.87 and the comparison would fail.
    EXPECT_DOUBLE_EQ(PsdFonts::baseline(spec), plain);
    // The ascent's share of a line one and a half times the natural one.
    spec.leading = 1.5;
    EXPECT_NEAR(PsdFonts::baseline(spec), plain * 1.5, 1e-9);
    // A line below a pixel counts as a pixel.
    spec.leading = 0.001;
    // The line would be 100 * 1.164 * 0.001, about 0.12 pixels, and is raised to 1. The ascent's
    // share of that pixel is 92.82 / 116.4, about 0.8.
    EXPECT_NEAR(PsdFonts::baseline(spec), plain / (100 * dejavu), 1e-9);
    spec.leading = std::nan("");
    EXPECT_TRUE(std::isfinite(PsdFonts::baseline(spec)));

    // Sizes below 1 and not numbers count as 1.
    spec.leading = 1;
    spec.size = 0.25;
    TextSpec one = spec;
    one.size = 1;
    EXPECT_DOUBLE_EQ(PsdFonts::baseline(spec), PsdFonts::baseline(one));
    spec.size = std::nan("");
    // NaN equals nothing, so this also fails if the size's NaN reaches the result.
    EXPECT_DOUBLE_EQ(PsdFonts::baseline(spec), PsdFonts::baseline(one));

    TextSpec missing;
    missing.font = "No Such Family";
    missing.size = 40;
    TextSpec helvetica = missing;
    helvetica.font = "Liberation Sans";
    // Only the font name differs between the two specs, so equal baselines show that the missing
    // family is measured with Liberation Sans.
    EXPECT_DOUBLE_EQ(PsdFonts::baseline(missing), PsdFonts::baseline(helvetica));
    EXPECT_GT(PsdFonts::baseline(missing), 0);
}

TEST(PsdFonts, MeasuringFromManyThreadsAtOnce) {
    const std::vector<std::string> families = {"DejaVu Serif", "Liberation Mono", "DejaVu Sans Mono",
                                               "Nowhere Sans",  "Liberation Serif", "DejaVu Sans"};
    // Returns its numbers in a fixed order, so that the lists of different threads can be compared
    // entry by entry.
    auto work = [&] {
        std::vector<double> out;
        for (int round = 0; round < 3; ++round)
            for (const std::string& family : families)
                for (int style = 0; style < 4; ++style) {
                    TextSpec spec;
                    spec.font = family;
                    spec.size = 10 + style * 7;
                    // The low bit of style is bold and the next is italic, so 0 to 3 covers the
                    // four combinations; style 3 is bold italic at size 31 with leading 1.25.
                    spec.bold = style & 1;
                    spec.italic = style & 2;
                    spec.leading = style == 3 ? 1.25 : 1;
                    out.push_back(PsdFonts::baseline(spec));
                    out.push_back(PsdFonts::lineSpacing(family));
                    TextSpec matched;
                    std::vector<std::string> warnings;
                    PsdText::font(PsdFonts::key(family) + "-BoldItalic", matched, warnings);
                    // Packs the match into one number: 2 + 4 = 6 for an installed family, and 1
                    // for "Nowhere Sans", which adds a warning and sets no flags. Neither is 0,
                    // which the check for positive values below relies on.
                    out.push_back(double(warnings.size()) + (matched.bold ? 2 : 0) + (matched.italic ? 4 : 0));
                }
        return out;
    };
    constexpr int threads = 8;
    std::vector<std::vector<double>> results(threads);
    std::vector<std::thread> running;
    // Each thread writes only its own slot, and the outer vector is sized beforehand and doesn't
    // grow, so no lock is needed. The index is captured by value because the loop goes on changing
    // it.
    for (int i = 0; i < threads; ++i) running.emplace_back([&, i] { results[size_t(i)] = work(); });
    for (std::thread& t : running) t.join();
    // Empty lists would be equal and pass the checks below without testing anything.
    ASSERT_FALSE(results[0].empty());
    for (double v : results[0]) EXPECT_TRUE(std::isfinite(v) && v > 0);
    // The doubles are compared exactly, without a tolerance: the same input must give the same
    // value whichever thread asks first.
    for (int i = 1; i < threads; ++i) EXPECT_EQ(results[size_t(i)], results[0]) << i;
}

} // namespace
} // namespace vintor
