/*
 * Checks the JSON records of text, shapes and layer effects in both directions: the exact text the
 * writers give, and what the readers make of complete, partial, wrongly typed and out-of-range
 * input. Reading tests send a raw JSON literal through parsed() into readText, readShape or
 * readEffects and compare the fields; writing tests go from a spec or LayerEffects to a record and
 * its golden text. Those golden strings fix key order, number format and layout together.
 * effectsJSON also takes a map of kept records, keyed "effects" and "effects.<Name>", from which
 * it carries over keys it does not know.
 */
#include "VintorEngine/Files/Native/VintorFile.hpp"

#include "VintorBase/Ascii.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include "CommaLocale.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <functional>
#include <locale>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace vintor {
// Failures show the text of the values (defined with the JSON tests).
void PrintTo(const JSON& value, std::ostream* os);
} // namespace vintor

using namespace vintor;
using namespace vintor::VintorFile;

namespace {

// A literal that does not parse fails the test here, yet the caller still gets an empty object, so
// the test runs on with default values instead of dereferencing an empty optional.
JSON parsed(std::string_view text) {
    std::optional<JSON> value = JSON::parse(text);
    EXPECT_TRUE(value) << text;
    return value.value_or(JSON::object({}));
}

// Names come out in stored order with repeats kept, so comparing two lists checks order and
// doubled keys as well as presence.
std::vector<std::string> keys(const JSON& object) {
    std::vector<std::string> out;
    for (const auto& pair : object.pairs()) out.push_back(pair.first);
    return out;
}

// Every field, so that specs compare whole.
auto fieldsOf(const TextSpec& s) {
    // std::tie holds references, so the spec must outlive the tuple; a temporary lasts just long
    // enough inside one EXPECT_EQ. A field added to TextSpec must be added here too, or a
    // difference in it goes unnoticed.
    return std::tie(s.text, s.font, s.size, s.color, s.bold, s.italic, s.underline, s.strike, s.align, s.x, s.y,
                    s.leading, s.tracking, s.boxWidth, s.angle, s.mirror, s.baselineShift, s.caps, s.kerning,
                    s.indentLeft, s.indentRight, s.indentFirst, s.spaceBefore, s.spaceAfter, s.warp, s.warpBend,
                    s.warpH, s.warpV, s.warpVertical, s.onPath, s.pathStart, s.vertical);
}

// The shape counterpart works the same way and has the same duty to list new fields. Doubles are
// compared exactly, without a tolerance.
auto fieldsOf(const ShapeSpec& s) {
    return std::tie(s.kind, s.x, s.y, s.w, s.h, s.radius, s.sides, s.inset, s.hasFill, s.hasStroke, s.fill, s.stroke,
                    s.strokeWidth, s.angle, s.pathData, s.mirror);
}


// Runs body once under the C locale and once under a decimal-comma one.
void inBothLocales(const std::function<void()>& body) {
    {
        // The inner block ends this trace before the second run, so a failure there is not
        // labelled as a C locale one.
        SCOPED_TRACE("C locale");
        body();
    }
    // Number formatting that followed the locale would write 12.5 as 12,5, which is not a JSON
    // number. The object stays alive until the function returns, so it covers the whole second
    // run.
    testlocale::CommaLocale comma;
    // If active tests false the second run is skipped without a failure, and the result then rests
    // on the C locale run alone.
    if (!comma.active) return;
    SCOPED_TRACE(comma.active);
    body();
}

// Key lists

TEST(VintorFileKeys, NoListNamesAKeyTwiceIgnoringCase) {
    // The braced list deduces a single pointer type, so a list of another type cannot simply be
    // added to this loop.
    for (const auto* list : {&rootKeys, &layerKeys, &textKeys, &shapeKeys, &adjustKeys, &effectNames}) {
        std::set<std::string> seen;
        for (std::string_view key : *list) {
            // insert() reports false when the lowered key is already in the set. Readers fall back
            // to a match in any letter case, so two names differing only in case would compete for
            // the same member.
            EXPECT_TRUE(seen.insert(asciiLower(key)).second) << key;
        }
    }
    // The sizes are spelled out so that adding or removing a layer or root key fails here until
    // the number is changed on purpose.
    EXPECT_EQ(layerKeys.size(), 18u);
    EXPECT_EQ(rootKeys.size(), 15u);
}

// The managed sets must be exactly what the writers can emit, or kept keys
// would either double written ones or be dropped.
TEST(VintorFileKeys, ManagedSetsAreTheKeysTheWritersEmit) {
    TextSpec text;
    // OnPath is left out of the record when there is no path, so it needs a value here before the
    // full list of text keys appears.
    text.onPath = std::vector<double>{0, 0, 1, 1};
    // No sorting is done for text, so textKeys must also stand in the order in which textJSON
    // writes.
    EXPECT_EQ(keys(textJSON(text)), std::vector<std::string>(textKeys.begin(), textKeys.end()));

    ShapeSpec shape;
    // PathData is the optional key of a shape, left out while it has no value.
    shape.pathData = "M 0 0";
    std::vector<std::string> written = keys(shapeJSON(shape));
    std::vector<std::string> managed(shapeKeys.begin(), shapeKeys.end());
    // Both lists are sorted first, so for shapes only the set of names has to agree and shapeKeys
    // may be in another order than the writer's.
    std::sort(written.begin(), written.end());
    std::sort(managed.begin(), managed.end());
    EXPECT_EQ(written, managed);
}

// Text records

const char* const defaultTextRecord = R"({
  "Text": "",
  "Font": "Segoe UI",
  "Size": 48,
  "Color": 4278190080,
  "Bold": false,
  "Italic": false,
  "Underline": false,
  "Strike": false,
  "Align": 0,
  "X": 0,
  "Y": 0,
  "Leading": 1,
  "Tracking": 0,
  "BoxWidth": 0,
  "Angle": 0,
  "Mirror": false,
  "BaselineShift": 0,
  "Caps": 0,
  "Kerning": 0,
  "IndentLeft": 0,
  "IndentRight": 0,
  "IndentFirst": 0,
  "SpaceBefore": 0,
  "SpaceAfter": 0,
  "Warp": 0,
  "WarpBend": 0,
  "WarpH": 0,
  "WarpV": 0,
  "WarpVertical": false,
  "PathStart": 0,
  "Vertical": false
})";

// Each field differs from its default, so a dropped key shows after reading back. The values also
// lie inside the ranges the reader clamps to; otherwise the round trip could not give an equal
// spec.
TextSpec fullText() {
    TextSpec s;
    s.text = "Hi \"there\"\nagain";
    s.font = "Serif Bold";
    s.size = 12.5;
    // Colours are written as unsigned decimals: 0x80FF0000 becomes 2164195328, which would come
    // out negative if it passed through a signed 32-bit integer.
    s.color = 0x80FF0000;
    s.bold = s.italic = s.underline = s.strike = true;
    s.align = 2;
    s.x = -10.25;
    s.y = 20;
    s.leading = 1.5;
    s.tracking = 50;
    s.boxWidth = 300;
    s.angle = -45;
    s.mirror = true;
    s.baselineShift = 3;
    s.caps = 1;
    s.kerning = 1;
    s.indentLeft = 4;
    s.indentRight = 5;
    s.indentFirst = 6;
    s.spaceBefore = 7;
    // 0.1 has no exact binary form, so the writer must print the short text 0.1 and the reader
    // must arrive at the same double again.
    s.spaceAfter = 0.1;
    s.warp = 3;
    s.warpBend = 50;
    s.warpH = -20;
    s.warpV = 10;
    s.warpVertical = true;
    // A path is one flat list of alternating x and y, here the points (0, -1) and (100, 50.5).
    s.onPath = std::vector<double>{0, -1, 100, 50.5};
    s.pathStart = 12;
    s.vertical = true;
    return s;
}

// In this raw string the backslashes are literal, so the record must contain the JSON escapes for
// the quotes and the newline. Whole doubles such as 300 appear without a decimal point, and OnPath
// stands between WarpVertical and PathStart.
const char* const fullTextRecord = R"({
  "Text": "Hi \"there\"\nagain",
  "Font": "Serif Bold",
  "Size": 12.5,
  "Color": 2164195328,
  "Bold": true,
  "Italic": true,
  "Underline": true,
  "Strike": true,
  "Align": 2,
  "X": -10.25,
  "Y": 20,
  "Leading": 1.5,
  "Tracking": 50,
  "BoxWidth": 300,
  "Angle": -45,
  "Mirror": true,
  "BaselineShift": 3,
  "Caps": 1,
  "Kerning": 1,
  "IndentLeft": 4,
  "IndentRight": 5,
  "IndentFirst": 6,
  "SpaceBefore": 7,
  "SpaceAfter": 0.1,
  "Warp": 3,
  "WarpBend": 50,
  "WarpH": -20,
  "WarpV": 10,
  "WarpVertical": true,
  "OnPath": [
    0,
    -1,
    100,
    50.5
  ],
  "PathStart": 12,
  "Vertical": true
})";

TEST(TextRecord, DefaultSpecWritesThirtyOneKeysWithoutAPath) {
    JSON record = textJSON(TextSpec{});
    // That is the 32 managed text keys less OnPath, which a spec without a path does not write.
    EXPECT_EQ(record.pairs().size(), 31u);
    EXPECT_EQ(record.text(), defaultTextRecord);
}

TEST(TextRecord, FullSpecWritesEveryKeyAndReadsBackEqual) {
    inBothLocales([] {
        TextSpec spec = fullText();
        // Formatting and parsing both happen inside the body, so each locale covers the writer and
        // the reader.
        std::string text = textJSON(spec).text();
        EXPECT_EQ(text, fullTextRecord);
        EXPECT_EQ(fieldsOf(*readText(parsed(text))), fieldsOf(spec));
    });
}

TEST(TextRecord, EmptyOrWronglyTypedRecordsGiveTheDefaultSpec) {
    TextSpec fresh;
    EXPECT_EQ(fieldsOf(*readText(JSON::object({}))), fieldsOf(fresh));
    // A record that is not an object at all is treated like an empty one rather than as an error.
    EXPECT_EQ(fieldsOf(*readText(JSON::integer(3))), fieldsOf(fresh));
    // Every key present with a kind it cannot be read as.
    JSON::Object wrong;
    // The keys come from textKeys, so a newly managed key is covered here without an edit.
    for (std::string_view key : textKeys) wrong.emplace_back(std::string(key), JSON::null());
    EXPECT_EQ(fieldsOf(*readText(JSON::object(wrong))), fieldsOf(fresh));
    // These values are near misses: a number in quotes, 1 or "true" for a boolean, and a fraction
    // for an integer field. None is converted, and each field keeps its default.
    EXPECT_EQ(fieldsOf(*readText(parsed(R"({"Text": 5, "Font": true, "Size": "12", "Bold": 1, "Color": "red",
                                           "Align": 1.5, "Warp": [1], "Vertical": "true"})"))),
              fieldsOf(fresh));
}

TEST(TextRecord, NumbersAreBroughtIntoTheirRanges) {
    struct Case {
        const char* record;
        // A pointer to member lets one table cover different fields; the loop applies it with .*
        // to the spec that was read.
        double TextSpec::*field;
        double want;
    };
    // A number out of range goes to the nearest bound, not to the default: Size 9000 gives 5000
    // and Size 0.5 gives 1. A value of the wrong kind gives the default instead, so Size "12"
    // reads as 48. In-range fractions are kept, as 2999999.5 shows.
    const Case cases[] = {
        {R"({"Size": 0.5})", &TextSpec::size, 1},
        {R"({"Size": 9000})", &TextSpec::size, 5'000},
        {R"({"Size": "12"})", &TextSpec::size, 48},
        {R"({"Size": 36})", &TextSpec::size, 36},
        {R"({"size": 36})", &TextSpec::size, 36},
        {R"({"X": -1e6})", &TextSpec::x, -300'000},
        {R"({"Y": 300001})", &TextSpec::y, 300'000},
        {R"({"Leading": 0})", &TextSpec::leading, 0.1},
        {R"({"Leading": 21})", &TextSpec::leading, 20},
        {R"({"Tracking": -5000})", &TextSpec::tracking, -1'000},
        {R"({"Tracking": 20000})", &TextSpec::tracking, 10'000},
        {R"({"BoxWidth": -1})", &TextSpec::boxWidth, 0},
        {R"({"Angle": 4000})", &TextSpec::angle, 3'600},
        {R"({"Angle": -4000})", &TextSpec::angle, -3'600},
        {R"({"BaselineShift": 4e5})", &TextSpec::baselineShift, 300'000},
        {R"({"IndentLeft": -4e5})", &TextSpec::indentLeft, -300'000},
        {R"({"IndentRight": 4e5})", &TextSpec::indentRight, 300'000},
        {R"({"IndentFirst": -4e5})", &TextSpec::indentFirst, -300'000},
        {R"({"SpaceBefore": 4e5})", &TextSpec::spaceBefore, 300'000},
        {R"({"SpaceAfter": -4e5})", &TextSpec::spaceAfter, -300'000},
        {R"({"WarpBend": -250})", &TextSpec::warpBend, -100},
        {R"({"WarpH": 101})", &TextSpec::warpH, 100},
        {R"({"WarpV": -101})", &TextSpec::warpV, -100},
        {R"({"PathStart": -4e6})", &TextSpec::pathStart, -3'000'000},
        {R"({"PathStart": 2999999.5})", &TextSpec::pathStart, 2'999'999.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ((*readText(parsed(c.record))).*c.field, c.want);
    }
}

TEST(TextRecord, IntegersAndColoursReadByTheirRules) {
    struct Case {
        const char* record;
        // Each row states all five results, so a key that disturbed another field would be caught
        // too.
        int64_t align, caps, kerning, warp;
        uint32_t color;
    };
    // Caps, Align and Kerning clamp to 0..2, 0..4 and 0..1, while Warp passes -77 through
    // unchanged. A whole real such as 3.0 counts as an integer, but 1.5 does not and leaves the
    // default. Colours are not clamped: -1 and 4294967296 fall outside 32 unsigned bits and give
    // the default 0xFF000000, while both ends of the range, 0 and 4294967295, are accepted.
    const Case cases[] = {
        {R"({"Kerning": 5})", 0, 0, 1, 0, 0xFF000000},
        {R"({"Kerning": -3})", 0, 0, 0, 0, 0xFF000000},
        {R"({"Caps": 7, "Align": -1})", 0, 2, 0, 0, 0xFF000000},
        {R"({"Caps": -2, "Align": 9})", 4, 0, 0, 0, 0xFF000000},
        {R"({"Caps": 1.5, "Align": 3.0})", 3, 0, 0, 0, 0xFF000000},
        {R"({"Warp": -77})", 0, 0, 0, -77, 0xFF000000},
        {R"({"Color": -1})", 0, 0, 0, 0, 0xFF000000},
        {R"({"Color": 4294967296})", 0, 0, 0, 0, 0xFF000000},
        {R"({"Color": 12.5})", 0, 0, 0, 0, 0xFF000000},
        {R"({"Color": true})", 0, 0, 0, 0, 0xFF000000},
        {R"({"Color": 4294967295})", 0, 0, 0, 0, 0xFFFFFFFF},
        {R"({"Color": 0})", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        auto spec = readText(parsed(c.record));
        EXPECT_EQ(spec->align, c.align);
        EXPECT_EQ(spec->caps, c.caps);
        EXPECT_EQ(spec->kerning, c.kerning);
        EXPECT_EQ(spec->warp, c.warp);
        EXPECT_EQ(spec->color, c.color);
    }
}

TEST(TextRecord, KeysFallBackToAnyLetterCaseButPreferTheExactOne) {
    auto spec = readText(parsed(R"({"text": "lower", "BOLD": true, "fOnT": "Mono"})"));
    EXPECT_EQ(spec->text, "lower");
    EXPECT_TRUE(spec->bold);
    EXPECT_EQ(spec->font, "Mono");
    // The exact name wins even though the other spelling comes first in the record, so the lookup
    // cannot simply stop at the first match in any case.
    EXPECT_EQ(readText(parsed(R"({"text": "lower", "Text": "exact"})"))->text, "exact");
    EXPECT_FALSE(readText(parsed(R"({"Bold": 1})"))->bold);
}

TEST(TextRecord, APathNeedsTwoPointsAndKeepsItsPairsInStep) {
    struct Case {
        const char* record;
        std::optional<std::vector<double>> want;
    };
    // Two points need four numbers, so three give no path, and of five the unpaired last one is
    // dropped. An element that is not a number becomes 0 instead of being removed: [true, 2, "a",
    // 4] gives 0, 2, 0, 4, whereas removal would turn the two y values into one point. Coordinates
    // clamp to 3000000 either side of zero.
    const Case cases[] = {
        {R"({"OnPath": [1, 2, 3]})", std::nullopt},
        {R"({"OnPath": []})", std::nullopt},
        {R"({"OnPath": "1 2 3 4"})", std::nullopt},
        {R"({"OnPath": {"a": 1}})", std::nullopt},
        {R"({"OnPath": [1, 2, 3, 4, 5]})", std::vector<double>{1, 2, 3, 4}},
        {R"({"OnPath": [true, 2, "a", 4]})", std::vector<double>{0, 2, 0, 4}},
        {R"({"OnPath": [5000000, -5000000, null, 0.5]})", std::vector<double>{3'000'000, -3'000'000, 0, 0.5}},
        {R"({"onpath": [1, 2, 3, 4]})", std::vector<double>{1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(readText(parsed(c.record))->onPath, c.want);
    }
}

TEST(TextRecord, APathIsReadFromItsFirstTwoHundredThousandNumbersOnly) {
    JSON::Array numbers;
    // This is three more than the limit. The i % 7 pattern makes the last value tell which end was
    // cut: index 199999 holds 2, while the final index 200002 holds 5.
    for (int i = 0; i < 200'003; ++i) numbers.push_back(JSON::integer(i % 7));
    auto spec = readText(JSON::object({{"OnPath", JSON::array(std::move(numbers))}}));
    // The assertion stops the test before the size and last element are read through an empty
    // optional.
    ASSERT_TRUE(spec->onPath);
    ASSERT_EQ(spec->onPath->size(), 200'000u);
    EXPECT_EQ(spec->onPath->back(), double(199'999 % 7));
}

// Shape records

const char* const defaultShapeRecord = R"({
  "Kind": "Rectangle",
  "X": 0,
  "Y": 0,
  "W": 0,
  "H": 0,
  "Radius": 16,
  "Sides": 5,
  "Inset": 0.5,
  "HasFill": true,
  "HasStroke": false,
  "Fill": 4278190080,
  "Stroke": 4278190080,
  "StrokeWidth": 4,
  "Angle": 0,
  "Mirror": false
})";

// Fill is 0xFF00FF00 and Stroke is 0x7F0000FF, both as unsigned decimals. PathData comes last,
// after the fifteen keys a default shape writes.
const char* const fullShapeRecord = R"({
  "Kind": "Star",
  "X": 1.5,
  "Y": -2,
  "W": 300,
  "H": -40,
  "Radius": 8,
  "Sides": 7,
  "Inset": 0.25,
  "HasFill": false,
  "HasStroke": true,
  "Fill": 4278255360,
  "Stroke": 2130706687,
  "StrokeWidth": 2.5,
  "Angle": 90,
  "Mirror": true,
  "PathData": "M 0 0 L 10 10 Z"
})";

TEST(ShapeRecord, DefaultSpecWritesFifteenKeys) {
    JSON record = shapeJSON(ShapeSpec{});
    EXPECT_EQ(record.pairs().size(), 15u);
    EXPECT_EQ(record.text(), defaultShapeRecord);
    // The record goes straight back into the reader without becoming text, so this checks key
    // names and value kinds apart from formatting and parsing.
    EXPECT_EQ(fieldsOf(*readShape(record)), fieldsOf(ShapeSpec{}));
}

TEST(ShapeRecord, FullSpecWritesEveryKeyAndReadsBackEqual) {
    inBothLocales([] {
        ShapeSpec spec;
        spec.kind = ShapeKind::star;
        spec.x = 1.5;
        spec.y = -2;
        spec.w = 300;
        // A negative size must survive as it is; neither writer nor reader may turn it into a
        // positive one or move the origin.
        spec.h = -40;
        spec.radius = 8;
        spec.sides = 7;
        spec.inset = 0.25;
        spec.hasFill = false;
        spec.hasStroke = true;
        spec.fill = 0xFF00FF00;
        spec.stroke = 0x7F0000FF;
        spec.strokeWidth = 2.5;
        spec.angle = 90;
        spec.mirror = true;
        spec.pathData = "M 0 0 L 10 10 Z";
        std::string text = shapeJSON(spec).text();
        EXPECT_EQ(text, fullShapeRecord);
        EXPECT_EQ(fieldsOf(*readShape(parsed(text))), fieldsOf(spec));
    });
}

TEST(ShapeRecord, EveryKindRoundTripsByName) {
    // The loop runs over the enum's own list of cases, so a kind added there is tested without a
    // change here.
    for (ShapeKind kind : shapeKindAllCases) {
        ShapeSpec spec;
        spec.kind = kind;
        EXPECT_EQ(readShape(shapeJSON(spec))->kind, kind) << rawValue(kind);
    }
}

TEST(ShapeRecord, KindIsANameInAnyLetterCaseOrANumber) {
    struct Case {
        const char* record;
        ShapeKind want;
    };
    // A number must be whole and within 0..9, so 8 gives heart, while 10, -1 and 2.5 give the
    // default rectangle. Digits in quotes are not taken as a number here, unlike blend modes,
    // where the text "8" does name a mode.
    const Case cases[] = {
        {R"({"Kind": "roundedrectangle"})", ShapeKind::roundedRectangle},
        {R"({"Kind": "ROUNDEDRECTANGLE"})", ShapeKind::roundedRectangle},
        {R"({"kind": "Path"})", ShapeKind::path},
        {R"({"Kind": 8})", ShapeKind::heart},
        {R"({"Kind": 0})", ShapeKind::rectangle},
        {R"({"Kind": 9})", ShapeKind::path},
        {R"({"Kind": "Hexagon"})", ShapeKind::rectangle},
        {R"({"Kind": 10})", ShapeKind::rectangle},
        {R"({"Kind": -1})", ShapeKind::rectangle},
        {R"({"Kind": 2.5})", ShapeKind::rectangle},
        {R"({"Kind": "8"})", ShapeKind::rectangle},
        {R"({"Kind": true})", ShapeKind::rectangle},
        {R"({"Kind": ""})", ShapeKind::rectangle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(readShape(parsed(c.record))->kind, c.want);
    }
}

TEST(ShapeRecord, NumbersAreBroughtIntoTheirRanges) {
    struct Case {
        const char* record;
        double ShapeSpec::*field;
        double want;
    };
    // W and H clamp on both sides of zero, so -500 stays as it is, whereas Radius and StrokeWidth
    // stop at 0. Inset is held to 0..1. Radius "4" is text, so the default 16 remains.
    const Case cases[] = {
        {R"({"Inset": 1.5})", &ShapeSpec::inset, 1},
        {R"({"Inset": -0.5})", &ShapeSpec::inset, 0},
        {R"({"Radius": -4})", &ShapeSpec::radius, 0},
        {R"({"Radius": 4e5})", &ShapeSpec::radius, 300'000},
        {R"({"W": -500})", &ShapeSpec::w, -500},
        {R"({"W": -4e5})", &ShapeSpec::w, -300'000},
        {R"({"H": 4e5})", &ShapeSpec::h, 300'000},
        {R"({"X": -1e9})", &ShapeSpec::x, -300'000},
        {R"({"Y": 1e9})", &ShapeSpec::y, 300'000},
        {R"({"StrokeWidth": -1})", &ShapeSpec::strokeWidth, 0},
        {R"({"StrokeWidth": 20000})", &ShapeSpec::strokeWidth, 10'000},
        {R"({"Angle": 7200})", &ShapeSpec::angle, 3'600},
        {R"({"Angle": -7200})", &ShapeSpec::angle, -3'600},
        {R"({"Radius": "4"})", &ShapeSpec::radius, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ((*readShape(parsed(c.record))).*c.field, c.want);
    }
}

TEST(ShapeRecord, SidesBelowFourBecomeThreeAndStopAtAThousand) {
    struct Case {
        const char* record;
        int64_t want;
    };
    // Clamping applies to whole numbers: 2 and -7 become 3, and 5000 becomes 1000. The fraction
    // 4.5 and the text "9" are not integers, so they give the default 5 rather than a rounded or
    // converted value.
    const Case cases[] = {
        {R"({"Sides": 2})", 3},    {R"({"Sides": 3})", 3},      {R"({"Sides": -7})", 3},
        {R"({"Sides": 4})", 4},    {R"({"Sides": 1000})", 1000}, {R"({"Sides": 5000})", 1000},
        {R"({"Sides": 4.5})", 5},  {R"({"Sides": "9"})", 5},    {R"({"sides": 12})", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(readShape(parsed(c.record))->sides, c.want);
    }
}

TEST(ShapeRecord, ColoursAndSwitchesAcceptOnlyTheirOwnKinds) {
    // The inputs are chosen so that a loose conversion would show: 4294967296 cut to 32 bits would
    // be 0, -1 would wrap to 0xFFFFFFFF, 0 would turn the fill off and "yes" would turn the stroke
    // on. Each field must keep its default instead.
    auto spec = readShape(parsed(R"({"Fill": 4294967296, "Stroke": -1, "HasFill": 0, "HasStroke": "yes"})"));
    EXPECT_EQ(spec->fill, 0xFF000000u);
    EXPECT_EQ(spec->stroke, 0xFF000000u);
    EXPECT_TRUE(spec->hasFill);
    EXPECT_FALSE(spec->hasStroke);

    // The second record holds valid values at both ends of the colour range and switches opposite
    // to their defaults, so ignoring the keys would fail.
    spec = readShape(parsed(R"({"Fill": 0, "Stroke": 4294967295, "HasFill": false, "HasStroke": true})"));
    EXPECT_EQ(spec->fill, 0u);
    EXPECT_EQ(spec->stroke, 0xFFFFFFFFu);
    EXPECT_FALSE(spec->hasFill);
    EXPECT_TRUE(spec->hasStroke);
}

TEST(ShapeRecord, EmptyPathDataIsKeptAndWrittenBack) {
    // A missing key and a value of the wrong kind both mean no path data, even when the kind is
    // Path. An empty string is a third state, present but empty, and must not be folded into the
    // other two.
    EXPECT_FALSE(readShape(parsed(R"({"Kind": "Path"})"))->pathData);
    EXPECT_FALSE(readShape(parsed(R"({"PathData": 3})"))->pathData);
    auto spec = readShape(parsed(R"({"PathData": ""})"));
    ASSERT_TRUE(spec->pathData);
    EXPECT_EQ(*spec->pathData, "");
    JSON written = shapeJSON(*spec);
    // Sixteen is the default fifteen plus PathData. The assertion comes first so that the next
    // line looks at the last member of a record of the right length.
    ASSERT_EQ(written.pairs().size(), 16u);
    EXPECT_EQ(written.pairs().back(), JSON::Member("PathData", JSON::string("")));
}

// Blend modes of effects

TEST(EffectMode, NamesNumbersAndDecimalTextNameAMode) {
    struct Case {
        JSON value;
        BlendMode want;
    };
    // The fallback passed in is hue, which no input here names, so an expected hue means the value
    // was rejected. Names match in any letter case, and numbers may be whole reals or decimal
    // text, from 0 to 27. Thus 8, 8.0 and "8" all give screen, while 8.5, 28 and "28" are refused.
    const Case cases[] = {
        {JSON::string("Screen"), BlendMode::screen},
        {JSON::string("screen"), BlendMode::screen},
        {JSON::string("SCREEN"), BlendMode::screen},
        {JSON::string("8"), BlendMode::screen},
        {JSON::integer(8), BlendMode::screen},
        {JSON::real(8.0), BlendMode::screen},
        {JSON::integer(27), BlendMode::passThrough},
        {JSON::string("PassThrough"), BlendMode::passThrough},
        {JSON::integer(0), BlendMode::normal},
        {JSON::integer(28), BlendMode::hue},
        {JSON::integer(-1), BlendMode::hue},
        {JSON::real(8.5), BlendMode::hue},
        {JSON::string(""), BlendMode::hue},
        {JSON::string("Nope"), BlendMode::hue},
        {JSON::string("28"), BlendMode::hue},
        {JSON::boolean(true), BlendMode::hue},
        {JSON::null(), BlendMode::hue},
        {JSON::array({JSON::integer(8)}), BlendMode::hue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.text());
        EXPECT_EQ(mode(&c.value, BlendMode::hue), c.want);
    }
    // A null pointer stands for a missing member, so the result of a failed field lookup can be
    // passed on directly.
    EXPECT_EQ(mode(nullptr, BlendMode::overlay), BlendMode::overlay);
}

// Effects records

// Every effect present with its defaults.
std::shared_ptr<LayerEffects> allEffects() {
    // Each call builds new objects, so changedEffects can overwrite them without altering what
    // another test sees.
    auto e = std::make_shared<LayerEffects>();
    e->dropShadow = std::make_shared<ShadowFx>();
    e->innerShadow = std::make_shared<ShadowFx>();
    e->outerGlow = std::make_shared<GlowFx>();
    e->innerGlow = std::make_shared<GlowFx>();
    e->stroke = std::make_shared<StrokeFx>();
    e->colorOverlay = std::make_shared<OverlayFx>();
    e->bevel = std::make_shared<BevelFx>();
    e->satin = std::make_shared<SatinFx>();
    e->gradientOverlay = std::make_shared<GradientFx>();
    e->patternOverlay = std::make_shared<PatternFx>();
    return e;
}

// How many effects are present; with their names in writing order.
std::vector<std::string> presentEffects(const LayerEffects& e) {
    // The names are taken from the writer's output, not from the pointers. The kept map must be
    // empty, or carried-over unknown keys would be listed as effects.
    std::vector<std::string> out = keys(effectsJSON(e, {}));
    // The first three keys are the header Any, Enabled and Version, which the writer puts before
    // the effects.
    out.erase(out.begin(), out.begin() + 3);
    return out;
}

// Two absent effects are equal and two present ones compare by value. If just one is set, the
// condition fails and !a && !b is false, so the pair counts as different without a null
// dereference.
template <class T>
bool same(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
    return a && b ? *a == *b : !a && !b;
}

// The version is left out on purpose: each read assigns a new one, so a round trip cannot preserve
// it.
void expectSameEffects(const LayerEffects& a, const LayerEffects& b) {
    EXPECT_EQ(a.enabled, b.enabled);
    EXPECT_TRUE(same(a.dropShadow, b.dropShadow));
    EXPECT_TRUE(same(a.innerShadow, b.innerShadow));
    EXPECT_TRUE(same(a.outerGlow, b.outerGlow));
    EXPECT_TRUE(same(a.innerGlow, b.innerGlow));
    EXPECT_TRUE(same(a.stroke, b.stroke));
    EXPECT_TRUE(same(a.colorOverlay, b.colorOverlay));
    EXPECT_TRUE(same(a.bevel, b.bevel));
    EXPECT_TRUE(same(a.satin, b.satin));
    EXPECT_TRUE(same(a.gradientOverlay, b.gradientOverlay));
    EXPECT_TRUE(same(a.patternOverlay, b.patternOverlay));
}

// Version is 0 because these effects were built in memory and never touched or read. The effects
// stand in effectNames order, and blend modes are written by name although the reader also takes
// numbers.
const char* const defaultEffectsRecord = R"({
  "Any": true,
  "Enabled": true,
  "Version": 0,
  "DropShadow": {
    "On": true,
    "Color": 4278190080,
    "Opacity": 0.5,
    "Angle": 120,
    "Distance": 8,
    "Size": 10,
    "Spread": 0,
    "Blend": "Multiply",
    "KnockOut": true
  },
  "InnerShadow": {
    "On": true,
    "Color": 4278190080,
    "Opacity": 0.5,
    "Angle": 120,
    "Distance": 8,
    "Size": 10,
    "Spread": 0,
    "Blend": "Multiply",
    "KnockOut": true
  },
  "OuterGlow": {
    "On": true,
    "Color": 4294967230,
    "Opacity": 0.6,
    "Size": 12,
    "Spread": 0,
    "Blend": "Screen",
    "Range": 0.5
  },
  "InnerGlow": {
    "On": true,
    "Color": 4294967230,
    "Opacity": 0.6,
    "Size": 12,
    "Spread": 0,
    "Blend": "Screen",
    "Range": 0.5
  },
  "Stroke": {
    "On": true,
    "Color": 4278190080,
    "Opacity": 1,
    "Size": 3,
    "Position": 0,
    "Blend": "Normal"
  },
  "ColorOverlay": {
    "On": true,
    "Color": 4294901760,
    "Opacity": 1,
    "Blend": "Normal"
  },
  "Bevel": {
    "On": true,
    "Size": 8,
    "Depth": 3,
    "Soften": 0,
    "Angle": 120,
    "Altitude": 30,
    "Up": true,
    "Emboss": false,
    "HighlightColor": 4294967295,
    "ShadowColor": 4278190080,
    "HighlightOpacity": 0.75,
    "ShadowOpacity": 0.75,
    "HighlightMode": "Screen",
    "ShadowMode": "Multiply"
  },
  "Satin": {
    "On": true,
    "Color": 4278190080,
    "Opacity": 0.5,
    "Angle": 19,
    "Distance": 11,
    "Size": 14,
    "Invert": false,
    "Blend": "Multiply"
  },
  "GradientOverlay": {
    "On": true,
    "At": [
      0,
      1
    ],
    "Colors": [
      4278190080,
      4294967295
    ],
    "Opacity": 1,
    "Angle": 90,
    "Scale": 100,
    "Style": 0,
    "Reverse": false,
    "Blend": "Normal"
  },
  "PatternOverlay": {
    "On": true,
    "Pattern": "Checkerboard",
    "Opacity": 1,
    "Scale": 100,
    "Blend": "Normal"
  }
})";

TEST(EffectsRecord, EveryEffectWithItsDefaultsWritesTheGoldenRecord) {
    JSON record = effectsJSON(*allEffects(), {});
    EXPECT_EQ(record.text(), defaultEffectsRecord);
    std::vector<std::string> names(effectNames.begin(), effectNames.end());
    // Both sides keep their order, so effectNames must list the effects in the order they are
    // written, not just contain them.
    EXPECT_EQ(presentEffects(*allEffects()), names);
}

// Every field away from its default, so a swapped or dropped key shows.
std::shared_ptr<LayerEffects> changedEffects() {
    // The braces below assign by position, so they depend on the order in which each effect struct
    // declares its members. Reordering members of the same type there would silently move values
    // to other fields. Opacity 2 and distance -3 on the inner shadow also require that effect
    // numbers are not clamped.
    auto e = allEffects();
    // The inner shadow and inner glow stay on below, so with this switch off the round-trip test
    // can show that Any is false because of the switch alone.
    e->enabled = false;
    *e->dropShadow = {false, 0x11223344, 0.25, -30, 4.5, 2, 0.125, BlendMode::darken, false};
    *e->innerShadow = {true, 0x00000001, 2, 45, -3, 0, 1, BlendMode::colorBurn, false};
    *e->outerGlow = {false, 0x80808080, 0.3, 7.25, 0.5, BlendMode::lighten, 0.9};
    *e->innerGlow = {true, 0xFF0000FF, 0.4, 1, 0.2, BlendMode::overlay, 0.1};
    *e->stroke = {false, 0xFFFF00FF, 0.7, 12.5, 2, BlendMode::difference};
    *e->colorOverlay = {false, 0x7F00FF00, 0.35, BlendMode::luminosity};
    *e->bevel = {false, 20, 1.5, 2, -60, 75, false, true, 0xFFEEDDCC, 0xFF102030, 0.2, 0.9, BlendMode::linearDodge,
                 BlendMode::linearBurn};
    *e->satin = {false, 0xFF123456, 0.8, 200, 3.5, 7, true, BlendMode::hardMix};
    *e->gradientOverlay = {false, {0, 0.25, 1}, {0xFF000000, 0x00FFFFFF, 0xFFFF0000}, 0.6, -15, 150, 1, true,
                           BlendMode::subtract};
    *e->patternOverlay = {false, "Diagonal Lines", 0.45, 250, BlendMode::exclusion};
    return e;
}

TEST(EffectsRecord, EveryFieldRoundTrips) {
    inBothLocales([] {
        auto effects = changedEffects();
        std::string text = effectsJSON(*effects, {}).text();
        auto read = readEffects(parsed(text));
        expectSameEffects(*read, *effects);
        // Any is worked out when writing and is not a stored field, which is why expectSameEffects
        // cannot cover it.
        EXPECT_EQ(effectsJSON(*read, {}).pairs()[0], JSON::Member("Any", JSON::boolean(false)));
    });
}

TEST(EffectsRecord, AnyTellsWhetherSomethingDraws) {
    LayerEffects e;
    EXPECT_EQ(effectsJSON(e, {}).pairs()[0].second, JSON::boolean(false));
    e.stroke = std::make_shared<StrokeFx>();
    EXPECT_EQ(effectsJSON(e, {}).pairs()[0].second, JSON::boolean(true));
    // A stroke that is present but off does not count as drawing, so Any goes from false to true
    // when it is added and back to false here.
    e.stroke->on = false;
    EXPECT_EQ(effectsJSON(e, {}).pairs()[0].second, JSON::boolean(false));
}

TEST(EffectsRecord, AnEmptyRecordReadsAsEnabledWithNothingAndWritesOnlyTheHeader) {
    auto effects = readEffects(parsed("{}"));
    EXPECT_TRUE(effects->enabled);
    EXPECT_TRUE(presentEffects(*effects).empty());
    // The version cannot be known beforehand, so the expected record takes it from the object that
    // was read.
    JSON want = JSON::object({{"Any", JSON::boolean(false)},
                              {"Enabled", JSON::boolean(true)},
                              {"Version", JSON::integer(effects->version)}});
    EXPECT_EQ(effectsJSON(*effects, {{"effects", parsed("{}")}}), want);
}

TEST(EffectsRecord, EachEmptyEffectObjectIsThatEffectOnWithItsDefaults) {
    // This record serves as the reference for each effect in turn, which saves keeping a separate
    // expected text per effect.
    JSON defaults = effectsJSON(*allEffects(), {});
    for (std::string_view name : effectNames) {
        SCOPED_TRACE(name);
        auto read = readEffects(JSON::object({{std::string(name), JSON::object({})}}));
        EXPECT_EQ(presentEffects(*read), std::vector<std::string>{std::string(name)});
        // Only the one effect is present, so its record must match the default one's.
        JSON written = effectsJSON(*read, {});
        JSON want = *JRead::field(&defaults, name);
        // With a single effect present and nothing kept, its record is the last member, right
        // after the three header keys.
        EXPECT_EQ(written.pairs().back().second, want);
    }
    // The loop compares written records only; this checks the struct itself against a
    // default-constructed one.
    auto shadow = readEffects(parsed(R"({"DropShadow": {}})"))->dropShadow;
    ASSERT_TRUE(shadow);
    EXPECT_EQ(*shadow, ShadowFx{});
    EXPECT_TRUE(shadow->on);
    EXPECT_EQ(shadow->blend, BlendMode::multiply);
}

TEST(EffectsRecord, MembersThatAreNotObjectsLeaveTheEffectAbsent) {
    for (const char* record : {R"({"DropShadow": true})", R"({"DropShadow": []})", R"({"DropShadow": null})",
                               R"({"DropShadow": "on"})"}) {
        SCOPED_TRACE(record);
        JSON parsedRecord = parsed(record);
        auto effects = readEffects(parsedRecord);
        EXPECT_FALSE(effects->dropShadow);
        // The kept effects record still holds the member, but it is not written back.
        JSON written = effectsJSON(*effects, {{"effects", parsedRecord}});
        // DropShadow is a name the writer manages, so the kept value is not treated as an unknown
        // key to carry over.
        EXPECT_EQ(keys(written), (std::vector<std::string>{"Any", "Enabled", "Version"}));
    }
}

TEST(EffectsRecord, EnabledIsReadOnlyAsABoolean) {
    EXPECT_FALSE(readEffects(parsed(R"({"Enabled": false})"))->enabled);
    EXPECT_FALSE(readEffects(parsed(R"({"enabled": false})"))->enabled);
    // Neither 0 nor the text "false" counts as a boolean, so the default of true stays.
    EXPECT_TRUE(readEffects(parsed(R"({"Enabled": 0})"))->enabled);
    EXPECT_TRUE(readEffects(parsed(R"({"Enabled": "false"})"))->enabled);
}

TEST(EffectsRecord, EveryReadGetsAFreshVersionWhateverTheRecordSays) {
    JSON record = parsed(R"({"Version": 5, "Any": true, "Stroke": {}})");
    auto first = readEffects(record);
    auto second = readEffects(record);
    // The bound lies far above the 5 in the record, so a reader that took over the stored number
    // would fail.
    EXPECT_GT(first->version, 1'000'000);
    EXPECT_GT(second->version, 1'000'000);
    EXPECT_NE(first->version, second->version);
    // A touch after the read must not give the read's version again.
    LayerEffects touched;
    touched.touch();
    EXPECT_NE(touched.version, second->version);
    // The third member is the version in memory, so the stored 5 is not written out again either.
    EXPECT_EQ(effectsJSON(*second, {}).pairs()[2].second, JSON::integer(second->version));
}

TEST(EffectsRecord, AMemberInAnotherLetterCaseIsReadAndWrittenUnderItsOwnName) {
    JSON record = parsed(R"({"dropshadow": {"opacity": 0.25, "Extra": 1}})");
    auto effects = readEffects(record);
    ASSERT_TRUE(effects->dropShadow);
    EXPECT_EQ(effects->dropShadow->opacity, 0.25);
    // Kept records are filed under the effect's proper name whatever the spelling in the source;
    // the field lookup finds "dropshadow" for "DropShadow".
    std::map<std::string, JSON> keptIn = {{"effects", record},
                                          {"effects.DropShadow", *JRead::field(&record, "DropShadow")}};
    JSON written = effectsJSON(*effects, keptIn);
    EXPECT_EQ(keys(written), (std::vector<std::string>{"Any", "Enabled", "Version", "DropShadow"}));
    // The effect's unknown key comes back; its known key in another case does not double.
    std::vector<std::string> shadowKeys = keys(written.pairs().back().second);
    std::vector<std::string> want = {"On", "Color", "Opacity", "Angle", "Distance", "Size",
                                     "Spread", "Blend", "KnockOut", "Extra"};
    EXPECT_EQ(shadowKeys, want);
    // Index 2 is Opacity, after On and Color. The value comes from the lowercase "opacity", so it
    // was read and then written under the proper name.
    EXPECT_EQ(written.pairs().back().second.pairs()[2].second, JSON::real(0.25));
}

TEST(EffectsRecord, BlendModesFallBackToTheEffectsOwnDefault) {
    struct Case {
        const char* record;
        BlendMode want;
    };
    // OuterGlow defaults to screen, so the rejected values 28, "" and "Nope" end there. The rows
    // with 3, "colorburn" and "Darken" expect other modes and so prove that a valid value replaces
    // the default.
    const Case cases[] = {
        {R"({"OuterGlow": {"Blend": "SCREEN"}})", BlendMode::screen},
        {R"({"OuterGlow": {"Blend": "8"}})", BlendMode::screen},
        {R"({"OuterGlow": {"Blend": 3}})", BlendMode::multiply},
        {R"({"OuterGlow": {"Blend": "colorburn"}})", BlendMode::colorBurn},
        {R"({"OuterGlow": {"Blend": 28}})", BlendMode::screen},
        {R"({"OuterGlow": {"Blend": ""}})", BlendMode::screen},
        {R"({"OuterGlow": {"Blend": "Nope"}})", BlendMode::screen},
        {R"({"OuterGlow": {"blend": "Darken"}})", BlendMode::darken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        auto effects = readEffects(parsed(c.record));
        ASSERT_TRUE(effects->outerGlow);
        EXPECT_EQ(effects->outerGlow->blend, c.want);
    }
    // The two bevel modes have different defaults, screen for highlights and multiply for shadows,
    // so the rejected 99 shows that the fallback is chosen per field.
    auto bevel = readEffects(parsed(R"({"Bevel": {"HighlightMode": 99, "ShadowMode": "Overlay"}})"))->bevel;
    ASSERT_TRUE(bevel);
    EXPECT_EQ(bevel->highlightMode, BlendMode::screen);
    EXPECT_EQ(bevel->shadowMode, BlendMode::overlay);
}

TEST(EffectsRecord, GradientStopsKeepTheirUsableElementsUnpaired) {
    struct Case {
        const char* record;
        std::vector<double> at;
        std::vector<uint32_t> colors;
    };
    const std::vector<double> defaultAt{0, 1};
    const std::vector<uint32_t> defaultColors{0xFF000000, 0xFFFFFFFF};
    // At and Colors are filtered separately, so their lengths may differ, as with one position and
    // three colours; code using them cannot assume pairs. Unusable elements are dropped, not
    // zeroed as in a text path: [0, true, 0.5] gives 0 and 0.5. An array with nothing usable gives
    // an empty list, while a value that is not an array keeps the default stops.
    const Case cases[] = {
        {R"({"Colors": [4278190080, -1, 16777215, 2.5]})", defaultAt, {0xFF000000, 0x00FFFFFF}},
        {R"({"At": [0, true, 0.5]})", {0, 0.5}, defaultColors},
        {R"({"At": [], "Colors": []})", {}, {}},
        {R"({"At": [0.5], "Colors": [1, 2, 3]})", {0.5}, {1, 2, 3}},
        {R"({"At": "0 1", "Colors": {"0": 1}})", defaultAt, defaultColors},
        {R"({"Colors": [true, 4294967296, "1"]})", defaultAt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        // Each row holds just the gradient's own members, and the wrapping object is added here.
        auto effects = readEffects(JSON::object({{"GradientOverlay", parsed(c.record)}}));
        ASSERT_TRUE(effects->gradientOverlay);
        EXPECT_EQ(effects->gradientOverlay->at, c.at);
        EXPECT_EQ(effects->gradientOverlay->colors, c.colors);
    }
}

TEST(EffectsRecord, NumbersAreTakenAsTheyComeAndOtherKindsKeepDefaults) {
    // Effect numbers are not clamped, unlike those of text and shapes: opacity 3, size -2 and
    // style -4 come through unchanged. Colours are still limited to 32 unsigned bits, so
    // 4294967296 gives the default.
    auto effects = readEffects(parsed(R"({
        "Stroke": {"Opacity": 3, "Size": -2, "Position": 7, "Color": 4294967296, "On": 0},
        "Satin": {"Color": 255, "Invert": true, "Angle": "19"},
        "PatternOverlay": {"Pattern": "", "Scale": true},
        "GradientOverlay": {"Style": -4, "Reverse": 1}
    })"));
    ASSERT_TRUE(effects->stroke && effects->satin && effects->patternOverlay && effects->gradientOverlay);
    EXPECT_EQ(effects->stroke->opacity, 3);
    EXPECT_EQ(effects->stroke->size, -2);
    EXPECT_EQ(effects->stroke->position, 7);
    EXPECT_EQ(effects->stroke->color, 0xFF000000u);
    EXPECT_TRUE(effects->stroke->on);
    EXPECT_EQ(effects->satin->color, 0x000000FFu);
    EXPECT_TRUE(effects->satin->invert);
    EXPECT_EQ(effects->satin->angle, 19);
    // An empty string is a valid pattern name and replaces the default "Checkerboard".
    EXPECT_EQ(effects->patternOverlay->pattern, "");
    EXPECT_EQ(effects->patternOverlay->scale, 100);
    EXPECT_EQ(effects->gradientOverlay->style, -4);
    EXPECT_FALSE(effects->gradientOverlay->reverse);

    // An opacity of 3 is written back as 3.
    JSON written = effectsJSON(*effects, {});
    JSON stroke = *JRead::field(&written, "Stroke");
    EXPECT_EQ(*JRead::field(&stroke, "Opacity"), JSON::real(3));
    // A whole real prints without a decimal point, as 3 and not 3.0.
    EXPECT_EQ(JRead::field(&stroke, "Opacity")->text(), "3");
}

TEST(EffectsRecord, UnknownKeysComeBackAfterTheWritersOwn) {
    // The record mixes managed names in other letter cases with unknown names, and lists "zeta"
    // before "Alpha" and "Zed" before "Comment" so that the order of the carried-over keys can be
    // seen.
    JSON record = parsed(R"({
        "Any": false, "ENABLED": false, "version": 3, "zeta": [1], "Alpha": "a", "bevel": {},
        "Stroke": {"Size": 5, "Zed": true, "Comment": "x", "blend": "Screen", "SIZE": 9}
    })");
    auto effects = readEffects(record);
    ASSERT_TRUE(effects->stroke);
    // "Size" is 5 and "SIZE" is 9; the exact spelling decides.
    EXPECT_EQ(effects->stroke->size, 5);
    EXPECT_EQ(effects->stroke->blend, BlendMode::screen);
    ASSERT_TRUE(effects->bevel);
    effects->bevel.reset(); // deleted since it was read

    // The bevel's record is still in the map although the effect is gone, so the writer has to go
    // by the effects present and not by what was kept.
    std::map<std::string, JSON> keptIn = {{"effects", record},
                                          {"effects.Stroke", *JRead::field(&record, "Stroke")},
                                          {"effects.Bevel", *JRead::field(&record, "Bevel")}};
    JSON written = effectsJSON(*effects, keptIn);
    // The unknown keys follow the effects in alphabetical order, not in the order of the record.
    // "ENABLED", "version" and "bevel" match managed names when case is ignored, so they are not
    // carried over as unknown.
    EXPECT_EQ(keys(written), (std::vector<std::string>{"Any", "Enabled", "Version", "Stroke", "Alpha", "zeta"}));
    // "ENABLED" was read as the switch, so the written one says false.
    EXPECT_EQ(written.pairs()[1].second, JSON::boolean(false));
    // The stored version 3 is replaced by the one assigned on reading.
    EXPECT_EQ(written.pairs()[2].second, JSON::integer(effects->version));
    EXPECT_EQ(written.pairs()[4].second, JSON::string("a"));
    std::vector<std::string> strokeKeys = keys(written.pairs()[3].second);
    // The same rules hold inside an effect: "blend" and "SIZE" do not come back as extra keys, and
    // the unknown ones are sorted after the effect's own.
    EXPECT_EQ(strokeKeys, (std::vector<std::string>{"On", "Color", "Opacity", "Size", "Position", "Blend", "Comment",
                                                    "Zed"}));
    EXPECT_EQ(*JRead::field(&written.pairs()[3].second, "Size"), JSON::real(5));
}

TEST(EffectsRecord, AnEffectDeletedSinceReadingIsNotWrittenFromTheKeptRecord) {
    JSON record = parsed(R"({"DropShadow": {"Opacity": 0.9}, "Satin": {}})");
    auto effects = readEffects(record);
    effects->dropShadow.reset();
    effects->satin.reset();
    // Both deleted effects are still in the whole record and under their own entries. If either
    // source were used to fill gaps, a deleted effect would return on the next save.
    std::map<std::string, JSON> keptIn = {{"effects", record},
                                          {"effects.DropShadow", *JRead::field(&record, "DropShadow")},
                                          {"effects.Satin", *JRead::field(&record, "Satin")}};
    EXPECT_EQ(keys(effectsJSON(*effects, keptIn)), (std::vector<std::string>{"Any", "Enabled", "Version"}));
}

TEST(EffectsRecord, KeptRecordsThatAreNotObjectsAreIgnored) {
    LayerEffects effects;
    effects.colorOverlay = std::make_shared<OverlayFx>();
    // The baseline and the later record come from the same object, so their versions agree and the
    // records can be compared whole.
    JSON plain = effectsJSON(effects, {});
    // An integer and an array have no named members to carry over, so writing must go on as if
    // nothing had been kept.
    std::map<std::string, JSON> keptIn = {{"effects", JSON::integer(3)},
                                          {"effects.ColorOverlay", JSON::array({JSON::integer(1)})}};
    EXPECT_EQ(effectsJSON(effects, keptIn), plain);
}

} // namespace
