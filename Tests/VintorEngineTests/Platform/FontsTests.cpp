#include "VintorPlatform/Fonts.hpp"
#include "VintorPlatform/Shaping.hpp"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace vintor::platform {
namespace {

namespace Sh = Shaping;

FontRef regular(const std::string& family) {
    auto face = Fonts::regularFace(family);
    return face ? Fonts::load(*face) : nullptr;
}

TEST(PlatformFonts, FamiliesAreListedOnceByTheirEnglishName) {
    const auto& families = Fonts::familyNames();
    for (const char* family : {"DejaVu Sans", "DejaVu Sans Mono", "Liberation Sans", "Liberation Serif",
                               "Liberation Mono", "Noto Color Emoji", "Noto Sans Hebrew"})
        EXPECT_EQ(std::count(families.begin(), families.end(), family), 1) << family;
    // Condensed faces list a second family name; it is not a family of its own.
    EXPECT_EQ(std::count(families.begin(), families.end(), "DejaVu Sans Condensed"), 0);
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
}

TEST(PlatformFonts, FacesAreFoundByPostScriptAndFullNameIgnoringCase) {
    for (const char* name : {"DejaVuSans-Bold", "dejavusans-bold", "DejaVu Sans Bold", "DEJAVU SANS BOLD"}) {
        auto face = Fonts::faceNamed(name);
        ASSERT_TRUE(face) << name;
        EXPECT_EQ(face->postscript, "DejaVuSans-Bold");
        EXPECT_EQ(face->fullName, "DejaVu Sans Bold");
        EXPECT_TRUE(face->bold());
        EXPECT_FALSE(face->italic());
    }
    // Never a best match: an unknown name finds nothing.
    EXPECT_FALSE(Fonts::faceNamed("Nonexistent Sans Bold"));
    EXPECT_FALSE(Fonts::faceNamed(""));
}

TEST(PlatformFonts, RegularFacesAndVariants) {
    auto base = Fonts::regularFace("DejaVu Sans");
    ASSERT_TRUE(base);
    EXPECT_EQ(base->postscript, "DejaVuSans");
    auto boldItalic = Fonts::variant(*base, true, true);
    ASSERT_TRUE(boldItalic);
    EXPECT_EQ(boldItalic->postscript, "DejaVuSans-BoldOblique");
    // A variant keeps the traits it is not asked to change.
    auto italic = Fonts::variant(*base, false, true);
    ASSERT_TRUE(italic);
    auto boldOfItalic = Fonts::variant(*italic, true, false);
    ASSERT_TRUE(boldOfItalic);
    EXPECT_EQ(boldOfItalic->postscript, "DejaVuSans-BoldOblique");
    // A family of one face has no variants.
    auto math = Fonts::regularFace("DejaVu Math TeX Gyre");
    ASSERT_TRUE(math);
    EXPECT_FALSE(Fonts::variant(*math, true, false));
    EXPECT_FALSE(Fonts::variant(*math, false, true));
}

TEST(PlatformFonts, MetricsComeFromTheFacesTables) {
    FontRef sans = regular("DejaVu Sans");
    ASSERT_TRUE(sans);
    // DejaVu Sans: 2048 units per em, ascender 1901, descender -483.
    EXPECT_NEAR(sans->metrics().ascent, 1901.0 / 2048, 1e-9);
    EXPECT_NEAR(sans->metrics().descent, 483.0 / 2048, 1e-9);
    EXPECT_TRUE(sans->metrics().hasStrikeout);
    EXPECT_GT(sans->metrics().strikeoutSize, 0);
    EXPECT_TRUE(sans->covers(U'A'));
    EXPECT_FALSE(sans->covers(U'\u0915')); // Devanagari
    // The same file and index load once.
    EXPECT_EQ(regular("DejaVu Sans").get(), sans.get());
}

TEST(PlatformShaping, AdvancesScaleWithTheSize) {
    FontRef mono = regular("DejaVu Sans Mono");
    ASSERT_TRUE(mono);
    std::u16string text = u"abcd";
    Sh::Line at10 = Sh::shape(text, 0, text.size(), mono, 10, false);
    Sh::Line at40 = Sh::shape(text, 0, text.size(), mono, 40, false);
    // DejaVu Sans Mono advances 1233 units of 2048 per character.
    EXPECT_NEAR(at10.width, 4 * 10 * 1233.0 / 2048, 1e-6);
    EXPECT_NEAR(at40.width, 4 * at10.width, 1e-6);
    ASSERT_EQ(at10.advances.size(), 4u);
    for (double a : at10.advances) EXPECT_NEAR(a, 10 * 1233.0 / 2048, 1e-6);
}

TEST(PlatformShaping, HebrewRunsRightToLeft) {
    FontRef sans = regular("DejaVu Sans");
    ASSERT_TRUE(sans);
    std::u16string text = u"\u05E9\u05DC\u05D5\u05DD"; // shalom
    EXPECT_TRUE(Sh::rightToLeft(text));
    EXPECT_FALSE(Sh::rightToLeft(u"abc \u05E9"));
    Sh::Line line = Sh::shape(text, 0, text.size(), sans, 48, true);
    double first = -1, rightmost = -1;
    for (const auto& run : line.runs)
        for (size_t i = 0; i < run.glyphs.size(); ++i) {
            rightmost = std::max(rightmost, run.x[i]);
            if (run.clusters[i] == 0) first = run.x[i];
        }
    EXPECT_GE(first, 0);
    EXPECT_DOUBLE_EQ(first, rightmost);
}

TEST(PlatformShaping, CharactersTheFontLacksComeFromAFallback) {
    FontRef latin = regular("Liberation Sans");
    ASSERT_TRUE(latin);
    ASSERT_FALSE(latin->covers(U'\u0915'));
    std::u16string text = u"ab \u0915\u093F"; // Devanagari ki
    Sh::Line line = Sh::shape(text, 0, text.size(), latin, 20, false);
    bool fallbackUsed = false;
    for (const auto& run : line.runs) {
        for (size_t i = 0; i < run.glyphs.size(); ++i) {
            EXPECT_NE(run.glyphs[i], 0u) << "a missing-glyph box at " << run.clusters[i];
            if (run.clusters[i] >= 3) fallbackUsed = run.font != latin && run.font->covers(U'\u0915');
        }
    }
    EXPECT_TRUE(fallbackUsed);
}

TEST(PlatformShaping, BreaksClustersAndCaseInUtf16Units) {
    // "a😀b": the emoji takes two code units; a flag is one cluster of four.
    std::u16string text = u"a\U0001F600b \U0001F1E9\U0001F1EA";
    EXPECT_EQ(Sh::graphemeEnds(text), (std::vector<size_t>{1, 3, 4, 5, 9}));
    EXPECT_EQ(Sh::lineBreaks(u"one two  three"), (std::vector<size_t>{4, 9, 14}));
    EXPECT_TRUE(Sh::lineBreaks(u"").empty());

    Sh::Mapped upper = Sh::upperCase(u"stra\u00DFe");
    EXPECT_EQ(upper.text, u"STRASSE");
    EXPECT_EQ(upper.sources, (std::vector<size_t>{0, 1, 2, 3, 4, 4, 5}));

    EXPECT_EQ(Sh::utf16("a\xC3\xA9\xF0\x9F\x98\x80"), u"a\u00E9\U0001F600");
    // Malformed bytes become replacement characters, never a failure.
    EXPECT_EQ(Sh::utf16("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(Sh::utf8(u"a\u00E9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
}

// ASCII text is cut into clusters without ICU: every pair of ASCII units, and
// a few runs of them, are cut as ICU cuts them once an "é" after them makes the
// text more than ASCII (it is a cluster of its own after any of them).
TEST(PlatformShaping, AsciiClustersMatchIcu) {
    EXPECT_EQ(Sh::graphemeEnds(u"a\r\nb\r\r\n\n\r"), (std::vector<size_t>{1, 3, 4, 5, 7, 8, 9}));
    EXPECT_TRUE(Sh::graphemeEnds(u"").empty());
    std::vector<std::u16string> texts = {u"a\r\n\r\n", u"\r\r\n\n", u"\t \x1B[0m\x7F", u"Tab\tand\x01\x02 \r\n"};
    for (char16_t a = 0; a < 0x80; ++a)
        for (char16_t b = 0; b < 0x80; ++b) texts.push_back({a, b});
    for (const std::u16string& text : texts) {
        std::vector<size_t> icu = Sh::graphemeEnds(text + u"\u00E9");
        ASSERT_FALSE(icu.empty());
        icu.pop_back();
        ASSERT_EQ(Sh::graphemeEnds(text), icu) << int(text[0]) << " " << int(text[1]);
    }
}

TEST(PlatformShaping, ShapingFromSeveralThreadsGivesOneAnswer) {
    FontRef serif = regular("Liberation Serif");
    ASSERT_TRUE(serif);
    std::u16string text = u"AVATAR Wave \u05E9\u05DC\u05D5\u05DD \U0001F600 done";
    double expected = Sh::shape(text, 0, text.size(), serif, 30, false).width;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                if (Sh::shape(text, 0, text.size(), serif, 30, false).width != expected) ++wrong;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace vintor::platform
