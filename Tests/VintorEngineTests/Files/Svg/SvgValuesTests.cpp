/*
 * Runs tables of short texts through the SVG value readers and checks what each makes of them, bad
 * input included. The scanner number() is tested first, for its value and the index where it
 * stops; the later tests cover number lists, lengths, plain numbers, transforms, font names and
 * trimming. Text that can't be read has to give nothing, zero or a default Affine, depending on
 * the reader. The last test repeats some of these reads while a decimal-comma locale is in force.
 */
#include "VintorEngine/Files/Svg/SvgValues.hpp"

#include "CommaLocale.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace std::string_literals;

// Inside the reader's namespace, so its short names need no prefix and do not
// leak into the other tests compiled in the same batch.
namespace vintor::SvgReader {

namespace valuesTests {

// end is an index into the whole of bytes, one past the last character read, not a count from
// start: "x12" read from 1 ends at 3. It is compared only when a number was found, so rows without
// a value leave it out.
struct NumberCase {
    std::string bytes;
    size_t start;
    std::optional<double> value;
    size_t end = 0;
};

// An exponent belongs to the number only if digits follow it, so "1e+" is 1 and ends at 1. The
// scan doesn't search ahead: "12 34" from index 2 meets the space and finds nothing, and a start
// past the end finds nothing either.
const std::vector<NumberCase> numberCases = {
    {"-.5", 0, -0.5, 3},
    {".", 0, std::nullopt},
    {"-", 0, std::nullopt},
    {"+", 0, std::nullopt},
    {"5.", 0, 5, 2},
    {".5.", 0, 0.5, 2},
    {"1e", 0, 1, 1},
    {"1e+", 0, 1, 1},
    {"3e-x", 0, 3, 1},
    {"10e", 0, 10, 2},
    {"10ex", 0, 10, 2},
    {"2E-3", 0, 0.002, 4},
    {"1e5e5", 0, 1e5, 3},
    {"0.5.5", 0, 0.5, 3},
    {"+7", 0, 7, 2},
    {"+.5e1", 0, 5, 5},
    {"+-1", 0, std::nullopt},
    {"-x", 0, std::nullopt},
    {"x12", 0, std::nullopt},
    {"x12", 1, 12, 3},
    {"ab1.5cd", 2, 1.5, 5},
    {"12 34", 2, std::nullopt},
    {"12", 2, std::nullopt},
    {"12", 5, std::nullopt},
    {"", 0, std::nullopt},
    {"1e400", 0, std::nullopt},
    {"-1e400", 0, std::nullopt},
    {"1" + std::string(400, '0'), 0, std::nullopt},
    // Too small for a double is zero, not a failure.
    {"1e-400", 0, 0, 6},
    {"0." + std::string(400, '0') + "1", 0, 0, 403},
    // Long digits whose value is ordinary.
    {"1" + std::string(400, '0') + "e-399", 0, 10, 406},
    {"0." + std::string(400, '0') + "1e402", 0, 10, 407},
    // Digits of other scripts are not digits here.
    {"\u0661", 0, std::nullopt},
    {"\xFF" "1"s, 0, std::nullopt},
    {"\xFF" "1"s, 1, 1, 2},
};

struct ListCase {
    std::optional<std::string> text;
    std::vector<double> values;
};

// Each number starts where the one before it stopped, with no separator needed: "0.5.5" splits
// into 0.5 and .5, and the minus in "10-5" opens a new number. Units and letters in between are
// skipped.
const std::vector<ListCase> listCases = {
    {"M10-5L20,30", {10, -5, 20, 30}},
    {std::nullopt, {}},
    {"", {}},
    {"abc", {}},
    {"10,20 30", {10, 20, 30}},
    {"1-2", {1, -2}},
    {"0.5.5", {0.5, 0.5}},
    {"10px 20px", {10, 20}},
    {"+5+6", {5, 6}},
    {"1e5e5", {1e5, 5}},
    // An infinite number is none: its exponent's digits are read on their own.
    {"1e400 2", {400, 2}},
    {"\t\n1\u00A02", {1, 2}},
};

struct LengthCase {
    std::optional<std::string> text;
    double hundredPercent;
    double fontSize;
    double pixels;
};

// The first number counts wherever it stands, and the unit must be all that follows it once white
// space is trimmed. "12 pt" is 12 * 96 / 72 = 16, but "3 in x" has no known unit and stays 3. An
// ex is half the font size, so "2ex" at 16 is 16. Text without a number is 0.
const std::vector<LengthCase> lengthCases = {
    {"12PX", 0, 16, 12},
    {"2in", 0, 16, 192},
    {"-2in", 0, 16, -192},
    {"72pt", 0, 16, 96},
    {"1pc", 0, 16, 16},
    {"25.4mm", 0, 16, 96},
    {"2.54cm", 0, 16, 96},
    {"50%", 300, 16, 150},
    {"1.5em", 0, 16, 24},
    {"2ex", 0, 16, 16},
    {"12 pt", 0, 16, 16},
    {"12\u2028PT", 0, 16, 16},
    {"\u00A0 12pt\u3000", 0, 16, 16},
    {"auto", 0, 16, 0},
    {"abc12px", 0, 16, 12},
    {"5furlongs", 0, 16, 5},
    {"7", 0, 16, 7},
    {"3 in x", 0, 16, 3},
    {"", 0, 16, 0},
    {" \t\r\n", 0, 16, 0},
    {std::nullopt, 100, 16, 0},
};

struct PlainCase {
    std::string text;
    std::optional<double> value;
};

// Once trimmed, the whole text must be the number, so "1.5px" is nothing although number() would
// read its 1.5. A lone sign or point is 0 here, whereas number() finds nothing in it.
const std::vector<PlainCase> plainCases = {
    {" 2 ", 2},
    {"\t-1.5e2\n", -150},
    {"\u3000" "3\u2029", 3},
    {"1e", 1},
    {"-", 0},
    {".", 0},
    {"+", 0},
    {"+3", 3},
    {"5.", 5},
    {"1.5px", std::nullopt},
    {"1,5", std::nullopt},
    {"50%", std::nullopt},
    {"inf", std::nullopt},
    {"nan", std::nullopt},
    {"0x10", std::nullopt},
    {"e", std::nullopt},
    {"", std::nullopt},
    {"  ", std::nullopt},
    {"1e400", std::nullopt},
    {"--1", std::nullopt},
    {"+-1", std::nullopt},
    {"++", std::nullopt},
    {"1-2", std::nullopt},
    {"1.2.3", std::nullopt},
    {"1 2", std::nullopt},
};

// Sines and tangents of angles in degrees carry rounding errors, so fields are compared within
// 1e-12. The text and field index in the message tell which row of a table failed.
void expectNear(const Vector::Affine& t, const Vector::Affine& expected, const std::string& text) {
    const double got[] = {t.a, t.b, t.c, t.d, t.tx, t.ty};
    const double want[] = {expected.a, expected.b, expected.c, expected.d, expected.tx, expected.ty};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], want[k], 1e-12) << "'" << text << "' field " << k;
}

} // namespace valuesTests

using namespace valuesTests;

TEST(SvgValues, NumbersScanToTheirValueAndEnd) {
    for (const NumberCase& c : numberCases) {
        const std::optional<ScannedNumber> got = number(c.bytes, c.start);
        // This has to be an ASSERT: the lines below dereference c.value whenever got holds a
        // number, which is undefined if the row expects none.
        ASSERT_EQ(got.has_value(), c.value.has_value()) << "'" << c.bytes << "' at " << c.start;
        if (!got) continue;
        // The comparison is exact, so "2E-3" must give the very double that the literal 0.002
        // gives.
        EXPECT_EQ(got->value, *c.value) << "'" << c.bytes << "' at " << c.start;
        EXPECT_EQ(got->end, c.end) << "'" << c.bytes << "' at " << c.start;
    }
}

TEST(SvgValues, NumbersTooSmallKeepTheirSign) {
    const std::optional<ScannedNumber> got = number("-1e-400", 0);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->value, 0);
    // Negative zero compares equal to zero, so the check above passes for either sign and only the
    // sign bit tells them apart.
    EXPECT_TRUE(std::signbit(got->value));
}

TEST(SvgValues, ListsReadEveryNumberInOrder) {
    for (const ListCase& c : listCases) {
        // A missing text stays distinct from an empty one on its way to the reader. The view
        // points into the table's own string, which outlives the call.
        const std::optional<std::string_view> text =
            c.text ? std::optional<std::string_view>(*c.text) : std::optional<std::string_view>();
        EXPECT_EQ(numbers(text), c.values) << "'" << c.text.value_or("(none)") << "'";
    }
}

TEST(SvgValues, LengthsConvertTheirUnitsToPixels) {
    for (const LengthCase& c : lengthCases) {
        const std::optional<std::string_view> text =
            c.text ? std::optional<std::string_view>(*c.text) : std::optional<std::string_view>();
        EXPECT_DOUBLE_EQ(length(text, c.hundredPercent, c.fontSize), c.pixels) << "'" << c.text.value_or("(none)") << "'";
    }
}

TEST(SvgValues, LengthsMultiplyBeforeTheyDivide) {
    // The order changes the last bit for some values; it is kept so lengths
    // read the same everywhere.
    for (double v : {0.1, 0.7, 1.3, 25.4, 33.3}) {
        const std::string mm = std::to_string(v) + "mm";
        // to_string writes six decimals, as in "0.100000mm". Reading that text back gives the
        // expected value the same starting double that the length is made from.
        const double read = number(mm, 0)->value;
        // EXPECT_EQ is needed because EXPECT_DOUBLE_EQ tolerates a few last-place units, which
        // would hide a changed order of operations.
        EXPECT_EQ(length(mm, 0, 16), read * 96 / 25.4) << mm;
    }
}

TEST(SvgValues, PlainNumbersAreNothingButADecimal) {
    for (const PlainCase& c : plainCases) {
        const std::optional<double> got = plain(c.text);
        ASSERT_EQ(got.has_value(), c.value.has_value()) << "'" << c.text << "'";
        if (got) {
            EXPECT_EQ(*got, *c.value) << "'" << c.text << "'";
        }
    }
}

TEST(SvgValues, TransformItemsMakeTheirTransforms) {
    using Vector::Affine;
    const double s45 = std::tan(45 * 3.141592653589793 / 180);
    // Fields run a, b, c, d, tx, ty. Surplus numbers are ignored by translate and by rotate(90,
    // 5), which still turns about the origin, but matrix needs exactly six and the skews exactly
    // one, or the item has no effect. A single scale value serves both axes. Names are
    // case-sensitive, and white space may stand before the parenthesis.
    const struct {
        std::string text;
        Affine expected;
    } cases[] = {
        {"translate(10)", {1, 0, 0, 1, 10, 0}},
        {"translate(10 20 30)", {1, 0, 0, 1, 10, 20}},
        {"scale(2)", {2, 0, 0, 2, 0, 0}},
        {"scale(2,3)", {2, 0, 0, 3, 0, 0}},
        {"matrix(1,2,3,4,5,6)", {1, 2, 3, 4, 5, 6}},
        {"matrix(1 2 3)", {}},
        {"matrix(1 2 3 4 5 6 7)", {}},
        {"rotate(90)", {0, 1, -1, 0, 0, 0}},
        {"rotate(90, 5)", {0, 1, -1, 0, 0, 0}},
        {"skewX(45)", {1, 0, s45, 1, 0, 0}},
        {"skewY(45)", {1, s45, 0, 1, 0, 0}},
        {"skewX(1 2)", {}},
        {"skewY()", {}},
        {"rotate(nonsense)", {}},
        {"skew(5)", {}},
        {"Translate(4)", {}},
        {"translate(3", {}},
        {"", {}},
        {"translate (4)", {1, 0, 0, 1, 4, 0}},
        {"translate\u3000\t(4)", {1, 0, 0, 1, 4, 0}},
        {"translate-(4)", {}},
        // The items are found anywhere, also inside other words.
        {"mytranslate(3)", {1, 0, 0, 1, 3, 0}},
        // What lies between the parentheses runs to the first ')'.
        {"translate(1(2)", {1, 0, 0, 1, 1, 2}},
        {"rotate(rotate(90)", {0, 1, -1, 0, 0, 0}},
        {"scale(2) translate(3", {2, 0, 0, 2, 0, 0}},
        {"translate(1))", {1, 0, 0, 1, 1, 0}},
    };
    for (const auto& c : cases) expectNear(transform(c.text), c.expected, c.text);
}

TEST(SvgValues, TransformListsApplyTheirLastItemFirst) {
    // For "translate(5,0) scale(2)" the point (1, 0) is first doubled to 2, then moved to 7; the
    // other order moves it to 6 and doubles it to 12. With a centre, rotate(90 10 10) sees (10, 0)
    // as (0, -10) from the centre, turns that to (10, 0) and lands on (20, 10).
    const struct {
        std::string text;
        double x, y, toX, toY;
    } cases[] = {
        {"rotate(90 10 10)", 10, 0, 20, 10},
        {"translate(5,0) scale(2)", 1, 0, 7, 0},
        {"scale(2) translate(5,0)", 1, 0, 12, 0},
        {"translate(10,0) bogus scale(2)", 1, 0, 12, 0},
        {"translate(1,2),rotate(90)", 1, 0, 1, 3},
    };
    for (const auto& c : cases) {
        const PathPoint p = transform(c.text).apply(c.x, c.y);
        EXPECT_NEAR(p.x, c.toX, 1e-12) << c.text;
        EXPECT_NEAR(p.y, c.toY, 1e-12) << c.text;
    }
}

TEST(SvgValues, LongTransformListsReadWithoutDeepRecursion) {
    // A million characters of items, one item without its ')' and one item with
    // half a million numbers: each read in one pass.
    std::string items;
    int count = 0;
    while (items.size() < 1'000'000) {
        items += "translate(1)";
        ++count;
    }
    // The moves add up to one per item. Whole numbers of this size are exact in a double, so no
    // tolerance is needed.
    EXPECT_EQ(transform(items).tx, count);

    // Searching for a ')' afresh from each of the roughly 143,000 openings would run to the end of
    // the text every time and take quadratic time.
    std::string unclosed;
    while (unclosed.size() < 1'000'000) unclosed += "rotate(";
    expectNear(transform(unclosed), {}, "a million unclosed items");

    std::string longItem = "translate(2 ";
    while (longItem.size() < 1'000'000) longItem += "1 ";
    longItem += ")";
    // Only the first two numbers, 2 and 1, become the move; the rest must be read past without
    // changing it.
    expectNear(transform(longItem), {1, 0, 0, 1, 2, 1}, "an item with half a million numbers");

    std::string spaced = "scale" + std::string(1'000'000, ' ') + "(3)";
    expectNear(transform(spaced), {3, 0, 0, 3, 0, 0}, "a million spaces before the parenthesis");
}

TEST(SvgValues, FontNamesThatLookLikePathsAreReplaced) {
    const std::string eAcute = "\u00E9";
    // In UTF-8 this letter takes two bytes, so wide64 is 128 bytes long and would be replaced if
    // the limit of 64 were applied to bytes.
    std::string wide64, wide65;
    for (int k = 0; k < 64; ++k) wide64 += eAcute;
    wide65 = wide64 + eAcute;
    // One colon, slash, percent sign or hash anywhere is enough to have the name replaced, while
    // spaces are fine. An empty name passes through unchanged.
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {"Georgia", "Georgia"},
        {"Times New Roman", "Times New Roman"},
        {"C:Fonts", "Segoe UI"},
        {"\\\\server\\share#Font", "Segoe UI"},
        {"fonts/Georgia", "Segoe UI"},
        {"50%", "Segoe UI"},
        {"#Font", "Segoe UI"},
        {std::string(64, 'a'), std::string(64, 'a')},
        {std::string(65, 'a'), "Segoe UI"},
        // Characters are counted, not bytes.
        {wide64, wide64},
        {wide65, "Segoe UI"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(plainFont(c.name), c.expected) << c.name;
}

TEST(SvgValues, TrimmingRemovesUnicodeWhiteSpaceAndLineBreaks) {
    EXPECT_EQ(trimmed(" \t\r\n\v\f\u0085\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000x y\u3000"), "x y");
    EXPECT_EQ(trimmed("\u200Bx"), "\u200Bx"); // a zero-width space is not white space
    // A byte that is not valid UTF-8 is kept as it stands and doesn't stop the trimming at the
    // other end.
    EXPECT_EQ(trimmed("\xFFx "s), "\xFFx"s);
    EXPECT_EQ(trimmed("  "), "");
}

TEST(SvgValues, NumbersReadAlikeUnderADecimalCommaLocale) {
    testlocale::CommaLocale comma;
    // A machine without such a locale skips the test instead of failing it.
    if (!comma.active) GTEST_SKIP() << "no decimal-comma locale on this machine";
    const std::optional<ScannedNumber> scanned = number("-1.25e1", 0);
    ASSERT_TRUE(scanned) << comma.active;
    EXPECT_EQ(scanned->value, -12.5) << comma.active;
    // All seven characters must be read. A parser that follows the locale would stop at the point,
    // giving -1 and end 2.
    EXPECT_EQ(scanned->end, 7u) << comma.active;
    // The comma still separates numbers here, even though the locale would take "1,5" for one and
    // a half.
    EXPECT_EQ(numbers("1,5 .5"), (std::vector<double>{1, 5, 0.5})) << comma.active;
    EXPECT_EQ(plain(" 2.5 "), 2.5) << comma.active;
    EXPECT_EQ(plain("2,5"), std::nullopt) << comma.active;
    EXPECT_DOUBLE_EQ(length("2.5in", 0, 16), 240) << comma.active;
    expectNear(transform("translate(1.5,2.5)"), {1, 0, 0, 1, 1.5, 2.5}, "under a comma locale");
}

} // namespace vintor::SvgReader
