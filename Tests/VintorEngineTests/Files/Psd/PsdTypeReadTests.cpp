// Type layers read into text settings: the engine data's style runs,
// paragraph and shapes, the transform's place, turn and mirror, the notes in
// their order, and damaged numbers held to their limits.

#include "PsdBlocks.hpp"
#include "PsdBytes.hpp"
#include "CommaLocale.hpp"
#include "PsdFile.hpp"
#include "TempFolder.hpp"

#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Files/Psd/PsdFonts.hpp"
#include "VintorEngine/Files/Psd/PsdLoader.hpp"
#include "VintorEngine/Files/Psd/PsdText.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace vintor;
namespace fs = std::filesystem;

namespace {

// Both notes are compared whole and in order, so their wording must match the reader's exactly.
const std::string typeReadStretched =
    "Photoshop stretched some of these letters; edited here, they are set unstretched.";
const std::string typeReadMixed =
    "This text mixes several fonts, sizes or colours; edited here, it takes the style of most of it.";

// Fonts of a made-up computer: Arial installed, ArialMT its face.
struct TypeReadFonts {
    // The key is the lower-case name and the value the family's name as it is set in the spec.
    PsdFonts::FamilyTable families = {{"arial", "Arial"}};
    // The first function captures this and returns a reference to families, so the object must
    // outlive the lookup. The second knows one face name only; a name such as Foo-Bar finds
    // nothing and leads to the missing-font note.
    PsdFonts::Lookup lookup() const {
        return {[this]() -> const PsdFonts::FamilyTable& { return families; },
                [](const std::string& name) -> std::optional<std::string> {
                    if (name == "ArialMT") return "Arial";
                    return std::nullopt;
                }};
    }
};

// Engine data with the given style runs (each the inside of a StyleSheetData),
// their lengths, and whatever else goes into the EngineDict and the root.
std::string typeReadEngine(const std::vector<std::string>& styles, const std::vector<std::string>& lengths,
                           const std::string& engineMore = "", const std::string& rootMore = "") {
    // Styles and lengths are pasted in as they stand, with spaces between them to keep the tokens
    // apart. Nothing makes the two lists equally long, so a case may give odd lengths on purpose.
    std::string runs, lens;
    for (const std::string& s : styles) runs += "<< /StyleSheet << /StyleSheetData << " + s + " >> >> >> ";
    for (const std::string& l : lengths) lens += l + " ";
    // engineMore lands inside the EngineDict, after the StyleRun, and rootMore after the
    // EngineDict has closed. Font sets therefore go into rootMore, and paragraphs, shapes and the
    // editor's text into engineMore.
    return "<< /EngineDict << /StyleRun << /RunArray [ " + runs + "] /RunLengthArray [ " + lens + "] >> " +
           engineMore + " >> " + rootMore + " >>";
}

// One row of the table: the arguments for PsdText::read and a check that gets the spec and the
// notes in the order they were added.
struct TypeReadCase {
    std::string what;
    std::vector<double> transform;
    std::string engine; // empty: the layer has none
    std::string text;
    std::function<void(const TextSpec&, const std::vector<std::string>&)> check;
};

const double typeReadNaN = std::numeric_limits<double>::quiet_NaN();
const double typeReadPi = 3.14159265358979323846;

// A table of transforms and engine data, each read once under the usual locale and, where
// possible, again under one with a decimal comma.
TEST(PsdTypeRead, EveryCaseReadsItsSettingsNotesAndLimits) {
    // The message is built only when the expectation fails, so front() is never called on an empty
    // list.
    const auto noNotes = [](const std::vector<std::string>& n) { EXPECT_TRUE(n.empty()) << n.front(); };
    const std::string worked =
        "<< /EngineDict << /StyleRun << /RunArray [ << /StyleSheet << /StyleSheetData << /FontSize 24.0 /FontCaps 2 "
        ">> >> >> ] /RunLengthArray [ 5 ] >> /ParagraphRun << /RunArray [ << /ParagraphSheet << /Properties << "
        "/Justification 6 /StartIndent 10.0 /SpaceBefore 4.0 >> >> >> ] >> >> >>";
    // Both angles are in radians: one too small to count as a turn, the other plain enough to
    // check by hand.
    const double turn = 0.004 * typeReadPi / 180, thirty = 30 * typeReadPi / 180;
    // The font size of 30 is a marker: were this data read, the size would be 30 and not the
    // default 12.
    std::string deep = "<< /EngineDict << /StyleRun << /RunArray [ << /StyleSheet << /StyleSheetData << /FontSize "
                       "30.0 >> >> >> ] >> >> /Deep ";
    // The root dictionary is one level and the 64 nested arrays bring it to 65. The brackets are
    // balanced, so depth is the thing being tried and not a missing end.
    deep += std::string(64, '[') + std::string(64, ']') + " >>";

    // The checks capture by reference and run inside this test, while noNotes and the other locals
    // are still alive.
    const std::vector<TypeReadCase> cases = {
        {"a scale of 2 doubles size and shift", {2, 0, 0, 2, 20, 40},
         typeReadEngine({"/FontSize 20.0 /BaselineShift 3.0"}, {"4"}), "Hi",
         [&](const TextSpec& s, const std::vector<std::string>& n) {
             // The scale applies to lengths inside the type as well: 20 * 2 = 40 for the size and
             // 3 * 2 = 6 for the shift.
             EXPECT_EQ(s.size, 40);
             EXPECT_EQ(s.baselineShift, 6);
             EXPECT_EQ(s.x, 20);
             EXPECT_DOUBLE_EQ(s.y, 40 - PsdFonts::baseline(s)); // the first baseline moved up to the top
             noNotes(n);
         }},
        {"the worked engine data", {1, 0, 0, 1, 20, 40}, worked, "Hi",
         [&](const TextSpec& s, const std::vector<std::string>& n) {
             EXPECT_EQ(s.size, 24);
             // The numbering differs between the two sides: /FontCaps 2 is read as caps 1, and
             // /Justification 6 below as align 4.
             EXPECT_EQ(s.caps, 1);
             EXPECT_EQ(s.align, 4);
             EXPECT_EQ(s.indentLeft, 10);
             EXPECT_EQ(s.spaceBefore, 4);
             EXPECT_EQ(s.font, TextSpec().font);
             noNotes(n);
         }},
        {"writing direction 2 is vertical", {1, 0, 0, 1, 0, 0},
         typeReadEngine({"/FontSize 12.0"}, {"2"}, "/Rendered << /Shapes << /WritingDirection 2 >> >>"), "Hi",
         [&](const TextSpec& s, const std::vector<std::string>& n) {
             EXPECT_TRUE(s.vertical);
             // The shapes hold no box here, so the direction alone must not make this box text.
             EXPECT_EQ(s.boxWidth, 0);
             noNotes(n);
         }},
        {"runs 3 and 9 take the second", {1, 0, 0, 1, 0, 0},
         typeReadEngine({"/FontSize 10.0", "/FontSize 30.0"}, {"3", "9"}), "Hi",
         [&](const TextSpec& s, const std::vector<std::string>& n) {
             // Run lengths are the weights: 9 of 12 characters have size 30. They come from the
             // engine data and needn't add up to the length of "Hi". In the next case 5 and 5 tie,
             // and the earlier run is taken.
             EXPECT_EQ(s.size, 30);
             EXPECT_EQ(n, std::vector<std::string>{typeReadMixed});
         }},
        {"runs 5 and 5 take the first", {1, 0, 0, 1, 0, 0},
         typeReadEngine({"/FontSize 10.0", "/FontSize 30.0"}, {"5", "5"}), "Hi",
         [&](const TextSpec& s, const std::vector<std::string>&) { EXPECT_EQ(s.size, 10); }},
        {"faux italic alone mixes the styles", {1, 0, 0, 1, 0, 0},
         typeReadEngine({"/FontSize 10.0 /FauxItalic true", "/FontSize 10.0"}, {"5", "1"}), "Hi",
         [&](const TextSpec& s, const std::vector<std::string>& n) {
             // The italic run has 5 of 6 characters, so its style is taken. Size and weight agree,
             // which leaves the italic as the one difference behind the note.
             EXPECT_TRUE(s.italic);
             EXPECT_EQ(n, std::vector<std::string>{typeReadMixed});
         }},
        {"two runs of one style are not mixed", {1, 0, 0, 1, 0, 0},
         typeReadEngine({"/FontSize 10.0 /FauxBold true", "/FontSize 10.0 /FauxBold true"}, {"1", "1"}), "Hi",
         [&](const TextSpec& s, const std::vector<std::string>& n) {
             // The runs are compared by their style and not counted, so two equal ones leave no
             // note.
             EXPECT_TRUE(s.bold);
             noNotes(n);
         }},
        {"a run without a style beside one with it is mixed", {1, 0, 0, 1, 0, 0},
         "<< /EngineDict << /StyleRun << /RunArray [ << >> << /StyleSheet << /StyleSheetData << /FontSize 30.0 >> "
         ">> >> ] /RunLengthArray [ 1 2 ] >> >> >>",
         "Hi",
         [&](const TextSpec& s, const std::vector<std::string>& n) {
             // The run with a style covers 2 of 3 characters and wins. The empty run still counts
             // as a different style, hence the note.
             EXPECT_EQ(s.size, 30);
             EXPECT_EQ(n, std::vector<std::string>{typeReadMixed});
         }},
        {"a scale of 1.005 is not stretched", {1, 0, 0, 1, 0, 0},
         typeReadEngine({"/HorizontalScale 1.005 /VerticalScale 0.995"}, {"1"}), "Hi",
         [&](const TextSpec&, const std::vector<std::string>& n) { noNotes(n); }},
        {"a scale of 1.02 is stretched", {1, 0, 0, 1, 0, 0}, typeReadEngine({"/HorizontalScale 1.02"}, {"1"}), "Hi",
         [&](const TextSpec&, const std::vector<std::string>& n) {
             // Small departures from 1 are let through: 0.005 either way in the case above gives
             // no note, while 0.02 does.
             EXPECT_EQ(n, std::vector<std::string>{typeReadStretched});
         }},
        {"fill 1 1 0 0 is opaque red", {1, 0, 0, 1, 0, 0},
         typeReadEngine({"/FillColor << /Type 1 /Values [ 1.0 1.0 0.0 0.0 ] >>"}, {"1"}), "Hi",
         [&](const TextSpec& s, const std::vector<std::string>&) { EXPECT_EQ(s.color, 0xFFFF0000u); }},
        {"fill alpha 0.5 rounds to 128", {1, 0, 0, 1, 0, 0},
         typeReadEngine({"/FillColor << /Values [ 0.5 0.0 0.0 0.0 ] >>"}, {"1"}), "Hi",
         [&](const TextSpec& s, const std::vector<std::string>&) { EXPECT_EQ(s.color, 0x80000000u); }},
        {"NaN axes read as the identity", {typeReadNaN, typeReadNaN, typeReadNaN, typeReadNaN, 7, 8},
         typeReadEngine({"/FontSize 20.0"}, {"1"}), "Hi",
         [&](const TextSpec& s, const std::vector<std::string>&) {
             // With the axes replaced by the identity the size stays 20 * 1. The shift is judged
             // apart from the axes, so x keeps its 7.
             EXPECT_EQ(s.size, 20);
             EXPECT_EQ(s.angle, 0);
             EXPECT_FALSE(s.mirror);
             EXPECT_EQ(s.x, 7);
         }},
        {"a tx of 1e8 reads as 0", {1, 0, 0, 1, 1e8, 8}, "", "Hi",
         [&](const TextSpec& s, const std::vector<std::string>& n) {
             // A shift out of range becomes 0; it isn't held to the nearest limit. The row has no
             // engine data, so the size is the default 12.
             EXPECT_EQ(s.x, 0);
             EXPECT_EQ(s.size, 12);
             noNotes(n);
         }},
        {"a mirrored transform", {-1, 0, 0, 1, 5, 6}, "", "Hi",
         [&](const TextSpec& s, const std::vector<std::string>&) {
             // The axes (-1, 0) and (0, 1) have a negative determinant, which is read as a mirror
             // and not as a half turn.
             EXPECT_TRUE(s.mirror);
             EXPECT_EQ(s.angle, 0);
         }},
        {"0.004 degrees reads as no turn", {std::cos(turn), std::sin(turn), -std::sin(turn), std::cos(turn), 5, 6},
         "", "Hi", [&](const TextSpec& s, const std::vector<std::string>&) { EXPECT_EQ(s.angle, 0); }},
        {"30 degrees turns the baseline's offset too",
         {std::cos(thirty), std::sin(thirty), -std::sin(thirty), std::cos(thirty), 50, 60}, "", "Hi",
         [&](const TextSpec& s, const std::vector<std::string>&) {
             EXPECT_NEAR(s.angle, 30, 1e-9);
             // The text's top lies b above the baseline, and that offset (0, -b) turns with the
             // text. At 30 degrees it becomes (b * 0.5, -b * 0.866), which is added to the place
             // (50, 60).
             const double b = PsdFonts::baseline(s);
             EXPECT_NEAR(s.x, 50 + b * 0.5, 1e-9);
             EXPECT_NEAR(s.y, 60 - b * std::sqrt(3) / 2, 1e-9);
         }},
        {"one line keeps leading 1", {1, 0, 0, 1, 0, 0},
         typeReadEngine({"/FontSize 20.0 /AutoLeading false /Leading 50.0"}, {"1"}), "Hi",
         [&](const TextSpec& s, const std::vector<std::string>&) { EXPECT_EQ(s.leading, 1); }},
        {"two lines with automatic leading", {1, 0, 0, 1, 0, 0}, typeReadEngine({"/FontSize 20.0"}, {"1"}),
         "One\rTwo",
         [&](const TextSpec& s, const std::vector<std::string>&) {
             // Photoshop's carriage return becomes a newline, and with two lines the leading
             // matters.
             EXPECT_EQ(s.text, "One\nTwo");
             // A font whose line spacing isn't known reports nothing above 0, and 1.2 then stands
             // in for it.
             const double f = PsdFonts::lineSpacing(s.font) > 0 ? PsdFonts::lineSpacing(s.font) : 1.2;
             // Leading is a factor on the font's own spacing, and automatic leading is 1.2 times
             // the size. A font with spacing 1.2 gets 1; one with 1.15 gets 1.2 / 1.15 = 1.0435,
             // kept as 1.043.
             EXPECT_EQ(s.leading, std::nearbyint(1.2 / f * 1000) / 1000);
             EXPECT_EQ(std::round(s.leading * 1000), s.leading * 1000) << "three decimals";
         }},
        {"two lines with a set leading", {2, 0, 0, 2, 0, 0},
         typeReadEngine({"/FontSize 20.0 /AutoLeading false /Leading 30.0"}, {"1"}), "One\nTwo",
         [&](const TextSpec& s, const std::vector<std::string>&) {
             const double f = PsdFonts::lineSpacing(s.font) > 0 ? PsdFonts::lineSpacing(s.font) : 1.2;
             // Both lengths go through the scale of 2: leading 30 * 2 = 60 and size 20 * 2 = 40.
             // With a spacing of 1.2 that is 60 / 48 = 1.25.
             EXPECT_EQ(s.leading, std::nearbyint(60 / (f * 40) * 1000) / 1000);
         }},
        {"65 levels read as no engine data", {1, 0, 0, 1, 0, 0}, deep, "Hi",
         [&](const TextSpec& s, const std::vector<std::string>& n) {
             // Data nested too deeply is dropped as a whole, even the font size that stands before
             // the deep part, and it leaves no note.
             EXPECT_EQ(s.size, 12);
             noNotes(n);
         }},
        {"a root that is no dictionary", {1, 0, 0, 1, 0, 0}, "[ << /EngineDict << >> >> ]", "Hi",
         [&](const TextSpec& s, const std::vector<std::string>& n) {
             // The EngineDict inside the array isn't searched for; the read goes on as if there
             // were no engine data.
             EXPECT_EQ(s.size, 12);
             noNotes(n);
         }},
        {"font -1 keeps the default", {1, 0, 0, 1, 0, 0},
         typeReadEngine({"/Font -1"}, {"1"}, "", "/ResourceDict << /FontSet [ << /Name (Foo-Bar) >> ] >>"), "Hi",
         [&](const TextSpec& s, const std::vector<std::string>& n) {
             // An index outside the font set names no font, so nothing can be reported missing.
             // The default stays and there is no note.
             EXPECT_EQ(s.font, TextSpec().font);
             noNotes(n);
         }},
        {"a font past the end keeps the default", {1, 0, 0, 1, 0, 0},
         typeReadEngine({"/Font 1"}, {"1"}, "", "/ResourceDict << /FontSet [ << /Name (Foo-Bar) >> ] >>"), "Hi",
         [&](const TextSpec& s, const std::vector<std::string>& n) {
             // The set holds one font, at index 0, so index 1 is just past its end.
             EXPECT_EQ(s.font, TextSpec().font);
             noNotes(n);
         }},
        {"the font set's name is matched", {1, 0, 0, 1, 0, 0},
         typeReadEngine({"/Font 1"}, {"1"}, "",
                        "/DocumentResources << /FontSet [ 7 << /Name (Foo-Bar) >> << /Name (ArialMT) >> ] >>"),
         "Hi",
         [&](const TextSpec& s, const std::vector<std::string>& n) {
             // With the 7 skipped, Foo-Bar is index 0 and ArialMT index 1, which the face lookup
             // turns into Arial. This set also sits under DocumentResources, where the other cases
             // use ResourceDict.
             EXPECT_EQ(s.font, "Arial") << "the stray 7 takes no index";
             noNotes(n);
         }},
        {"notes come stretched, mixed, missing", {1, 0, 0, 1, 0, 0},
         typeReadEngine({"/Font 0 /VerticalScale 0.5", "/Font 0 /FontSize 3.0"}, {"9", "1"}, "",
                        "/ResourceDict << /FontSet [ << /Name (Foo-Bar) >> ] >>"),
         "Hi",
         [&](const TextSpec&, const std::vector<std::string>& n) {
             // An assertion, because the lines below index the list. /VerticalScale 0.5 gives the
             // first note, the differing styles the second and the unmatched Foo-Bar the third.
             ASSERT_EQ(n.size(), 3u);
             EXPECT_EQ(n[0], typeReadStretched);
             EXPECT_EQ(n[1], typeReadMixed);
             // Only the beginning is compared; it names the family Foo, the part of the name
             // before the hyphen.
             EXPECT_EQ(n[2].rfind("Foo isn't on this computer", 0), 0u) << n[2];
         }},
        {"box text", {2, 0, 0, 2, 100, 200},
         typeReadEngine({"/FontSize 10.0"}, {"1"},
                        "/Rendered << /Shapes << /Children [ << /ShapeType 1 /Cookie << /Photoshop << /BoxBounds [ "
                        "10.0 5.0 110.0 50.0 ] >> >> >> ] >> >>"),
         "Hi",
         [&](const TextSpec& s, const std::vector<std::string>&) {
             // The bounds are left, top, right and bottom before the transform, so the width is
             // (110 - 10) * 2 = 200.
             EXPECT_EQ(s.boxWidth, 200);
             // The box's corner goes through the transform: 100 + 10 * 2 = 120 and 200 + 5 * 2 =
             // 210. A box is placed by its top, so no baseline is taken off y as it is for point
             // text.
             EXPECT_EQ(s.x, 120);
             EXPECT_EQ(s.y, 210);
             EXPECT_FALSE(s.vertical);
         }},
        {"box bounds of 3 are point text", {1, 0, 0, 1, 100, 200},
         typeReadEngine({"/FontSize 10.0"}, {"1"},
                        "/Rendered << /Shapes << /Children [ << /ShapeType true /Cookie << /Photoshop << /BoxBounds [ "
                        "10.0 5.0 110.0 ] >> >> >> ] >> >>"),
         "Hi", [&](const TextSpec& s, const std::vector<std::string>&) { EXPECT_EQ(s.boxWidth, 0); }},
        {"the editor's text and the paragraph's alignment", {1, 0, 0, 1, 0, 0},
         "<< /EngineDict << /Editor << /Text (Engine\rtext\r) >> /ParagraphRun << /RunArray [ 3 << /ParagraphSheet << "
         "/Properties << /Justification 1 /EndIndent 2.0 /FirstLineIndent -3.0 /SpaceAfter 1.5 >> >> >> ] >> >> >>",
         "Plain",
         [&](const TextSpec& s, const std::vector<std::string>&) {
             // The engine's text is preferred to the "Plain" passed in. Its closing carriage
             // return is dropped and the one inside becomes a newline.
             EXPECT_EQ(s.text, "Engine\ntext");
             // /Justification 1 is read as align 2. The stray 3 in the run array is passed over
             // and doesn't hide the paragraph after it.
             EXPECT_EQ(s.align, 2);
             EXPECT_EQ(s.indentRight, 2);
             // A first-line indent may be negative, and the sign is kept.
             EXPECT_EQ(s.indentFirst, -3);
             EXPECT_EQ(s.spaceAfter, 1.5);
             EXPECT_EQ(s.size, 12) << "no style runs";
         }},
        {"huge numbers stay in their limits", {1, 0, 0, 1, 9e6, -9e6},
         typeReadEngine({"/FontSize 1e300 /BaselineShift -1e300 /Tracking 1e300 /FontCaps 1"}, {"1"},
                        "/ParagraphRun << /RunArray [ << /ParagraphSheet << /Properties << /StartIndent 1e300 "
                        "/Justification 9 >> >> >> ] >>"),
         "Hi",
         [&](const TextSpec& s, const std::vector<std::string>&) {
             // Lengths too large are held to the limit with their sign, unlike a shift out of
             // range, which is read as 0.
             EXPECT_EQ(s.size, 100'000);
             EXPECT_EQ(s.baselineShift, -100'000);
             EXPECT_EQ(s.tracking, 100'000);
             EXPECT_EQ(s.indentLeft, 100'000);
             // /FontCaps 1 is read as caps 2, the reverse of the worked case, where 2 is read as
             // 1.
             EXPECT_EQ(s.caps, 2);
             // /Justification 9 isn't a known value and falls back to align 0.
             EXPECT_EQ(s.align, 0);
             EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y));
         }},
    };

    // Must outlive each call of run, since the lookup refers to its table.
    const TypeReadFonts fonts;
    // The suffix goes into the trace beside the case's name, so a failure tells which locale it
    // came from.
    const auto run = [&](const std::string& where) {
        for (const TypeReadCase& c : cases) {
            SCOPED_TRACE(c.what + where);
            // A row with an empty string passes a null pointer below and not an empty vector, as
            // for a layer without engine data.
            const std::vector<uint8_t> engine(c.engine.begin(), c.engine.end());
            std::vector<std::string> notes;
            const std::shared_ptr<TextSpec> spec =
                PsdText::read(c.transform, c.text, c.engine.empty() ? nullptr : &engine, "L", notes, fonts.lookup());
            ASSERT_TRUE(spec);
            c.check(*spec, notes);
        }
    };
    run("");
    // Numbers in the engine data never go through the locale.
    testlocale::CommaLocale comma;
    // Where no such locale could be set, active is null and the second pass is left out.
    if (comma.active) run(std::string(" under ") + comma.active);
}

TEST(PsdTypeRead, FuzzSeedWithEngineDataReadsWhole) {
    // The type-block fuzz target reads after the pick byte 2; VINTOR_WRITE_FUZZ_SEEDS=1 writes the
    // seed afresh from the builder.
    psdtest::TypeBlock block;
    // The axes (2, 0.5) and (-0.5, 2) give a turn of about 14 degrees and a scale of about 2.06,
    // so the seed also exercises a transform that isn't upright.
    block.transform = {2, 0.5, -0.5, 2, 10, 20};
    // Built to set off three notes at once: a horizontal scale of 1.5, runs of size 20 and 9, and
    // a font name that is made up.
    block.engine = typeReadEngine(
        {"/Font 0 /FontSize 20.0 /HorizontalScale 1.5 /FillColor << /Values [ 1.0 0.0 1.0 0.0 ] >>",
         "/Font 0 /FontSize 9.0"},
        {"3", "1"},
        "/Editor << /Text (Two\rlines) >> /ParagraphRun << /RunArray [ << /ParagraphSheet << /Properties << "
        "/Justification 3 /StartIndent 4.0 >> >> >> ] >> /Rendered << /Shapes << /WritingDirection 2 /Children [ << "
        "/ShapeType 1 /Cookie << /Photoshop << /BoxBounds [ 0.0 0.0 100.0 40.0 ] >> >> >> ] >> >>",
        "/ResourceDict << /FontSet [ << /Name (Foo-Bar) >> ] >>");
    std::vector<uint8_t> built{2};
    const std::vector<uint8_t> bytes = block.bytes();
    built.insert(built.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(psdtest::fuzzSeed("PsdSmart", "type-engine", built), built);

    // This read takes the loader's own way to the fonts and not the made-up table, which is why
    // the name must be one that no computer is likely to have.
    PsdLoader loader{PsdReader(std::vector<uint8_t>{})};
    std::vector<std::string> notes;
    const std::shared_ptr<TextSpec> spec = loader.text(bytes, "Fuzz", notes);
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->text, "Two\nlines");
    // The builder's vertical flag isn't set here, so the value comes from /WritingDirection 2 in
    // the engine data.
    EXPECT_TRUE(spec->vertical);
    EXPECT_EQ(spec->align, 3);
    EXPECT_EQ(notes.size(), 3u) << "stretched, mixed and missing font";
}

// The text-reading fuzz target takes a shape byte, six big-endian transform
// numbers, a text length byte, the text and the engine data; its seeds come
// from the builder here (VINTOR_WRITE_FUZZ_SEEDS=1 writes them afresh) and
// read as the target reads them.
TEST(PsdTypeRead, TextReadFuzzSeedsReadWhole) {
    // The seeds differ on purpose: vertical box text with several styles, and point text turned by
    // 90 degrees.
    const struct {
        const char* name;
        std::vector<double> transform;
        std::string text, engine;
        bool vertical;
    } seeds[] = {
        {"box-vertical", {2, 0.5, -0.5, 2, 10, 20}, "Two\rlines",
         typeReadEngine({"/Font 0 /FontSize 20.0 /HorizontalScale 1.5", "/Font 0 /FontSize 9.0"}, {"3", "1"},
                        "/ParagraphRun << /RunArray [ << /ParagraphSheet << /Properties << /Justification 3 >> >> "
                        ">> ] >> /Rendered << /Shapes << /WritingDirection 2 /Children [ << /ShapeType 1 /Cookie << "
                        "/Photoshop << /BoxBounds [ 0.0 0.0 100.0 40.0 ] >> >> >> ] >> >>",
                        "/ResourceDict << /FontSet [ << /Name (Foo-Bar) >> ] >>"),
         true},
        {"point-turned", {0, 1, -1, 0, 100, 50}, "Hi",
         typeReadEngine({"/Font 0 /FontSize 12.0 /FauxItalic true"}, {"2"}, "",
                        "/ResourceDict << /FontSet [ << /Name (DejaVuSans-Bold) >> ] >>"),
         false},
    };
    for (const auto& seed : seeds) {
        std::vector<uint8_t> built{8};
        for (double v : seed.transform) {
            // The number's bits are taken unchanged and written highest byte first. 2.0 is
            // 0x4000000000000000, so it gives 0x40 and then seven zero bytes.
            const uint64_t bits = std::bit_cast<uint64_t>(v);
            for (int k = 7; k >= 0; --k) built.push_back(uint8_t(bits >> (8 * k)));
        }
        // One byte holds the length, so a seed's text can't be longer than 255 bytes; "Two\rlines"
        // takes 9. The engine data needs no length because it runs to the end.
        built.push_back(uint8_t(seed.text.size()));
        built.insert(built.end(), seed.text.begin(), seed.text.end());
        built.insert(built.end(), seed.engine.begin(), seed.engine.end());
        EXPECT_EQ(psdtest::fuzzSeed("PsdTextRead", seed.name, built), built) << seed.name;

        const std::vector<uint8_t> engine(seed.engine.begin(), seed.engine.end());
        std::vector<std::string> notes;
        // Reads the parts the seed was put together from, and not the built bytes, so the layout
        // above is checked by the comparison alone.
        const auto spec = PsdText::read(seed.transform, seed.text, &engine, "Seed", notes);
        ASSERT_TRUE(spec) << seed.name;
        // A quarter turn in the transform is an angle and doesn't make the text vertical; the
        // second seed guards that.
        EXPECT_EQ(spec->vertical, seed.vertical) << seed.name;
    }
}

// Wraps one type block in a whole file. block() gives the same bytes at each call, so the test can
// load one copy and compare the saved file with another.
class PsdTypeReadFile : public testfiles::TempFolderTest {
protected:
    // A type block in 24 point Arial, red, centred, whose block is a whole number of words long.
    Bytes block() const {
        psdtest::TypeBlock type;
        type.transform = {1, 0, 0, 1, 20, 30};
        type.engine = typeReadEngine(
            {"/Font 0 /FontSize 24.0 /FauxBold true /FillColor << /Values [ 1.0 1.0 0.0 0.0 ] >>"}, {"6"},
            "/ParagraphRun << /RunArray [ << /ParagraphSheet << /Properties << /Justification 2 >> >> >> ] >>",
            "/ResourceDict << /FontSet [ << /Name (Foo-Bar) >> ] >>");
        // The warp part is present but sets no warp, so the missing font stays the only reason for
        // an edit note.
        type.after = psdtest::typeWarp("warpNone");
        return psdtest::wordPadded(type);
    }
    Bytes file() const { return psdtest::titleFile(block()); }
};

// Checks the whole way from file to document and back: settings are read from the block, and a
// layer nobody has edited must be saved with that block unchanged.
TEST_F(PsdTypeReadFile, ATypeLayerOpensWithItsSettingsAndUntouchedSavesItsBlock) {
    Psd::Said said;
    std::shared_ptr<Document> doc = Psd::load(file(), said);
    ASSERT_TRUE(doc);
    // Asserted before the index below; the type layer is the second of the two.
    ASSERT_EQ(doc->layers.size(), 2u);
    TextLayer* layer = doc->layers[1]->as<TextLayer>();
    // The cast gives null for another kind of layer, so it is tested first. The rest are the
    // settings, the Photoshop data kept with the layer and the settings as they were first read.
    ASSERT_TRUE(layer && layer->text && layer->photoshop && layer->photoshopRead);
    const TextSpec& s = *layer->text;
    EXPECT_EQ(s.text, "Hello");
    EXPECT_EQ(s.size, 24);
    EXPECT_TRUE(s.bold);
    // The fill's values are alpha, red, green and blue from 0 to 1, packed as 0xAARRGGBB: 1 1 0 0
    // becomes FF FF 00 00.
    EXPECT_EQ(s.color, 0xFFFF0000u);
    // /Justification 2 is centred and is read as align 1.
    EXPECT_EQ(s.align, 1);
    // Right after loading, the settings must equal those first read; this is the state of an
    // untouched layer.
    EXPECT_TRUE(PsdText::sameText(*layer->photoshopRead, s));
    // The missing font is the layer's one edit note, kept for the type tool.
    ASSERT_TRUE(layer->editNotes);
    ASSERT_EQ(layer->editNotes->size(), 1u);
    EXPECT_EQ(layer->editNotes->front().rfind("Foo isn't on this computer", 0), 0u);

    std::vector<std::string> warnings;
    const fs::path p = dir / "saved.psd";
    Psd::save(*doc, p, warnings);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    const std::string written = testfiles::readText(p);
    // Compared byte for byte, so a block rebuilt from the settings with even a small difference
    // would fail here.
    EXPECT_EQ(psdtest::typeBlockOf(Bytes(written.begin(), written.end())), block());
}

} // namespace
