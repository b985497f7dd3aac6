/*
 * Checks how JSON values are written as text, parsed, put in key order, merged, and read through
 * JRead. Many tests walk a table of inputs and expected results, built with the short helpers obj,
 * arr, str and num. The JSONText tests run once for each locale setting, because a decimal comma
 * would spoil both writing and reading. Writer and parser also check each other: written text is
 * parsed again, and a parsed document must write back unchanged. The last tests push the parser to
 * where it must refuse: malformed text, too much nesting, and limits on what it builds.
 */
#include "VintorEngine/Core/JSON.hpp"

#include "CommaLocale.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <ostream>
#include <stdexcept>

namespace vintor {
// Failures show the text of the values.
void PrintTo(const JSON& value, std::ostream* os) { *os << value.text(); }
} // namespace vintor

using namespace vintor;

namespace {

// NaN is unequal even to itself, so the tables expect a text or an empty optional for it and do
// not compare it as a number.
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// The container helpers take their argument by value and move it on, so a braced list can be
// written in place. Pairs stay in the order given, repeats included, which the sorting and
// duplicate tests rely on.
JSON obj(JSON::Object pairs) { return JSON::object(std::move(pairs)); }
JSON arr(JSON::Array elements) { return JSON::array(std::move(elements)); }
JSON str(const char* s) { return JSON::string(s); }
JSON num(int64_t i) { return JSON::integer(i); }

// Lists the keys in stored order with repeats, so one comparison checks order, count and spelling
// together.
std::vector<std::string> keys(const JSON& value) {
    std::vector<std::string> out;
    for (const auto& pair : value.pairs()) out.push_back(pair.first);
    return out;
}

// Repeats the opening text, puts the inner text in the middle and closes as often: nested(2, "[",
// "]") gives "[[]]", and nested(2, "{\"a\":", "}", "1") gives {"a":{"a":1}}. The object form needs
// an inner value, since a key with nothing after it is malformed.
std::string nested(int depth, const char* open, const char* close, const char* inner = "") {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += inner;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}


// Text in and out must not depend on the locale: every test here runs
// under the C locale and again under a decimal-comma one.
class JSONText : public ::testing::TestWithParam<bool> {
protected:
    // The false parameter leaves the optional empty and the locale untouched. With true, a machine
    // that has no such locale skips the test instead of failing it. The last check makes sure the
    // comma is really in force, as otherwise the second run would only repeat the first.
    void SetUp() override {
        if (!GetParam()) return;
        locale.emplace();
        if (!locale->active) GTEST_SKIP() << "no decimal-comma locale is installed";
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    }
    // Runs after a skipped or failed test too, so the locale object never outlives the test that
    // made it. Resetting an empty optional does nothing.
    void TearDown() override { locale.reset(); }
    // Optional, so that it is constructed in SetUp and only for the comma run.
    std::optional<testlocale::CommaLocale> locale;
};

// The lambda names the two runs, so a failure report says which locale it happened under instead
// of giving an index.
INSTANTIATE_TEST_SUITE_P(Locales, JSONText, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CommaLocale" : "CLocale"; });

TEST_P(JSONText, NumberText) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {3.0, "3"},
        {-12.0, "-12"},
        {-0.0, "0"},
        {0.0, "0"},
        {0.5, "0.5"},
        {0.1, "0.1"},
        {12.25, "12.25"},
        {-2.5, "-2.5"},
        {123456.789, "123456.789"},
        {0.1 + 0.2, "0.30000000000000004"},
        // Whole values are integers only below 1e15.
        {999999999999999.0, "999999999999999"},
        {-999999999999999.0, "-999999999999999"},
        {999999999999999.5, "999999999999999.5"},
        {1e15, "1000000000000000.0"},
        {-1e15, "-1000000000000000.0"},
        {1e15 + 0.5, "1000000000000000.5"},
        {9007199254740991.0, "9007199254740991.0"},
        // Exponent form above 2^53 and below 1e-4.
        {9007199254740992.0, "9.007199254740992e+15"},
        {1e16, "1e+16"},
        {1e20, "1e+20"},
        {-1.5e300, "-1.5e+300"},
        {1e-4, "0.0001"},
        {9.5e-5, "9.5e-05"},
        {-2.5e-7, "-2.5e-07"},
        {DBL_MAX, "1.7976931348623157e+308"},
        {DBL_MIN, "2.2250738585072014e-308"},
        {5e-324, "5e-324"},
        {nan, "0"},
        {inf, "0"},
        {-inf, "0"},
    };
    // The static function and a real value's own text() are held to the same table, so the two
    // cannot drift apart.
    for (const auto& c : cases) {
        EXPECT_EQ(JSON::number(c.value), c.text) << c.value;
        EXPECT_EQ(JSON::real(c.value).text(), c.text) << c.value;
    }
}

// Every finite double reads back as itself; whole ones below 1e15 come back
// as integers, everything else as a real whose text has a point or exponent.
TEST_P(JSONText, NumberTextReadsBack) {
    // Hand-picked values near the changes of form: 1e15 - 1 is the largest whole value that reads
    // back as an integer, 1e15 is the first that does not, and 9.999999999999999e-5 lies just
    // under the start of the exponent form.
    std::vector<double> values = {0.1,    -0.1,    1.0 / 3.0, 2.0 / 3.0, 1e15,    1e15 - 1, 4503599627370496.5,
                                  1e-5,   1e-300,  5e-324,    DBL_MAX,   DBL_MIN, 1e22,     123456789.123456789,
                                  -1e-10, 0.0001, 9.999999999999999e-5};
    // A fixed seed gives the same values on each run, so a failure can be repeated. It must not be
    // zero: the xorshift steps below would then produce zero for ever.
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 3000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        double d;
        // Taking the random bits as a double spreads the values over the whole exponent range,
        // from subnormal to huge. About one pattern in 2048 is an infinity or NaN, which the next
        // line drops because those do not read back.
        std::memcpy(&d, &state, sizeof d);
        if (std::isfinite(d)) values.push_back(d);
        // Random bit patterns seldom land at everyday sizes, so this adds some. The 54 bits left
        // by the shift, divided by 1024, give at most 2^44 with up to ten binary places, which
        // stays under 1e15 and so uses the plain decimal form.
        values.push_back(double(int64_t(state >> 10)) / 1024.0);
    }
    for (double d : values) {
        std::string text = JSON::number(d);
        std::optional<JSON> back = JSON::parse(text);
        ASSERT_TRUE(back) << text;
        // This condition restates the writer's rule for leaving out the point. If the 1e15
        // threshold moves there, it has to move here and in the NumberText table as well.
        if (d == std::round(d) && std::fabs(d) < 1e15) {
            ASSERT_EQ(back->kind(), JSON::Kind::integer) << text;
            // Comparing as doubles loses nothing here, since whole numbers below 1e15 are under
            // 2^53 and convert exactly.
            EXPECT_EQ(double(back->intValue()), d) << text;
        } else {
            ASSERT_EQ(back->kind(), JSON::Kind::real) << text;
            EXPECT_EQ(back->doubleValue(), d) << text;
            // Without a point or an exponent the text would read back as an integer and the value
            // would change kind.
            EXPECT_NE(text.find_first_of(".e"), std::string::npos) << text;
            // A plain decimal must have a digit after its point, because the parser refuses a text
            // such as "1.".
            if (text.find('e') == std::string::npos) {
                EXPECT_NE(text.back(), '.') << text;
            }
        }
    }
}

// Each level is indented by two spaces, and an empty container stays on one line at any depth. The
// indent argument counts levels, not spaces: with indent 2 the elements stand at (2 + 1) * 2 = 6
// spaces and the closing bracket at 4. Repeated keys are both written, as the writer neither sorts
// nor merges.
TEST_P(JSONText, WriteLayout) {
    const struct {
        JSON value;
        int indent;
        const char* text;
    } cases[] = {
        {obj({{"name", str("Layer 1")}, {"kept", arr({JSON::real(0.5), JSON::null()})}}), 0,
         "{\n"
         "  \"name\": \"Layer 1\",\n"
         "  \"kept\": [\n"
         "    0.5,\n"
         "    null\n"
         "  ]\n"
         "}"},
        {obj({}), 0, "{}"},
        {arr({}), 0, "[]"},
        {obj({}), 3, "{}"},
        {obj({{"a", arr({})}, {"b", obj({})}}), 0, "{\n  \"a\": [],\n  \"b\": {}\n}"},
        {arr({obj({{"x", arr({num(1), JSON::boolean(true)})}}), str("s")}), 0,
         "[\n  {\n    \"x\": [\n      1,\n      true\n    ]\n  },\n  \"s\"\n]"},
        // The caller has placed the first line's indentation already.
        {arr({num(1), arr({num(2)})}), 2, "[\n      1,\n      [\n        2\n      ]\n    ]"},
        {obj({{"k", JSON::boolean(false)}, {"k", JSON::null()}}), 0, "{\n  \"k\": false,\n  \"k\": null\n}"},
        {num(INT64_MIN), 0, "-9223372036854775808"},
        {num(INT64_MAX), 0, "9223372036854775807"},
        {num(-7), 0, "-7"},
        {JSON::boolean(true), 0, "true"},
        {JSON::null(), 0, "null"},
        {JSON(), 0, "null"},
        {str("a\tb"), 0, "\"a\\tb\""},
        {obj({{"q\"", JSON::real(-0.0)}}), 0, "{\n  \"q\\\"\": 0\n}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.text(c.indent), c.text);
        // write() must append to the string it is given and keep what is there; the prefix would
        // be lost if it cleared or assigned.
        std::string out = "prefix";
        c.value.write(out, c.indent);
        EXPECT_EQ(out, std::string("prefix") + c.text);
    }
    // Leaving out the argument means indent 0.
    EXPECT_EQ(obj({{"a", num(1)}}).text(), obj({{"a", num(1)}}).text(0));
}

// The spelling decides the kind, not the value: a point or an exponent makes a real, so "1e2" is a
// real although it is whole. Plain digits make an integer as long as they fit in 64 bits;
// "9223372036854775808" is one too many and falls back to the nearest double instead of failing.
// Numbers too small for a double become zero and are accepted.
TEST_P(JSONText, ParseNumberKinds) {
    const struct {
        const char* text;
        JSON::Kind kind;
        double value;
    } cases[] = {
        {"1", JSON::Kind::integer, 1},
        {"-0", JSON::Kind::integer, 0},
        {"42", JSON::Kind::integer, 42},
        {"1.0", JSON::Kind::real, 1},
        {"0.5", JSON::Kind::real, 0.5},
        {"12.25", JSON::Kind::real, 12.25},
        {"1e2", JSON::Kind::real, 100},
        {"1E2", JSON::Kind::real, 100},
        {"-1.5e-3", JSON::Kind::real, -1.5e-3},
        {"2.5E+3", JSON::Kind::real, 2500},
        {"1.7976931348623157e308", JSON::Kind::real, DBL_MAX},
        {"5e-324", JSON::Kind::real, 5e-324},
        {"1e-400", JSON::Kind::real, 0},
        {"0.00000000000000000000000000000000000001e-300", JSON::Kind::real, 0},
        {"9223372036854775807", JSON::Kind::integer, 9223372036854775807.0},
        {"-9223372036854775808", JSON::Kind::integer, -9223372036854775808.0},
        {"9223372036854775808", JSON::Kind::real, 9223372036854775808.0},
        {"-9223372036854775809", JSON::Kind::real, -9223372036854775808.0},
        {"18446744073709551616", JSON::Kind::real, 18446744073709551616.0},
        {"123456789012345678901234567890", JSON::Kind::real, 123456789012345678901234567890.0},
    };
    for (const auto& c : cases) {
        std::optional<JSON> v = JSON::parse(c.text);
        ASSERT_TRUE(v) << c.text;
        ASSERT_EQ(v->kind(), c.kind) << c.text;
        // Integers are compared after conversion to double so that one column serves both kinds.
        // At the 64-bit ends this is too coarse, which the exact checks after the loop make up
        // for.
        if (c.kind == JSON::Kind::integer) EXPECT_EQ(double(v->intValue()), c.value) << c.text;
        else EXPECT_EQ(v->doubleValue(), c.value) << c.text;
    }
    // As a double, INT64_MAX rounds to 2^63, so the table could not tell it from its neighbours.
    // The two ends are compared here as integers.
    EXPECT_EQ(JSON::parse("9223372036854775807")->intValue(), INT64_MAX);
    EXPECT_EQ(JSON::parse("-9223372036854775808")->intValue(), INT64_MIN);
    // Zero equals negative zero, so only the sign bit shows that a negative number which
    // underflows keeps its sign.
    EXPECT_TRUE(std::signbit(JSON::parse("-1e-400")->doubleValue()));
    // Too large for a double: refused, as the parser refuses infinity.
    EXPECT_FALSE(JSON::parse("1e400"));
    // -0.5e309 is -5e308, beyond the largest double of about 1.8e308. One such number inside a
    // list refuses the whole document.
    EXPECT_FALSE(JSON::parse("[-0.5e309]"));
}

TEST_P(JSONText, ParseAndWriteBack) {
    // Keys in ascending order, so the parsed document writes back unchanged.
    const char* document = "{\n"
                           "  \"B\": \"form\\u000Cfeed \\\"q\\\" \\\\ \\t\\n\\r \\u0001 / \xC3\xA9\",\n"
                           "  \"a\": [\n"
                           "    0.5,\n"
                           "    -3,\n"
                           "    1e+20,\n"
                           "    2.5e-07,\n"
                           "    1000000000000000.0,\n"
                           "    true,\n"
                           "    false,\n"
                           "    null,\n"
                           "    [],\n"
                           "    {}\n"
                           "  ],\n"
                           "  \"b\": {\n"
                           "    \"x\": 12.25\n"
                           "  },\n"
                           "  \"\xC3\xA9\": 0\n"
                           "}";
    std::optional<JSON> v = JSON::parse(document);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->text(), document);
    // Byte order puts "B" first, then "a", "b" and the non-ASCII key, so index 0 is the string and
    // index 2 below is the object that holds "x".
    EXPECT_EQ(v->pairs()[0].second.stringValue(), "form\ffeed \"q\" \\ \t\n\r \x01 / \xC3\xA9");
    EXPECT_EQ(JRead::real(&v->pairs()[2].second.pairs()[0].second), 12.25);
}

TEST(JSONQuote, Escapes) {
    const struct {
        // A std::string and not a C string, because one input is a single zero byte that would
        // otherwise end the text.
        std::string in;
        const char* out;
    } cases[] = {
        {"", "\"\""},
        {"Layer 1", "\"Layer 1\""},
        {"\t", "\"\\t\""},
        {"\n", "\"\\n\""},
        {"\r", "\"\\r\""},
        {"\"", "\"\\\"\""},
        {"\\", "\"\\\\\""},
        {"\f", "\"\\u000C\""},
        {"\b", "\"\\u0008\""},
        {"\x1B", "\"\\u001B\""},
        {"\x01", "\"\\u0001\""},
        {"\x1F", "\"\\u001F\""},
        {std::string(1, '\0'), "\"\\u0000\""},
        {"/", "\"/\""},
        {"\x7F", "\"\x7F\""},
        {" ", "\" \""},
        {"\xC3\xA9", "\"\xC3\xA9\""},                 // é
        {"\xE2\x82\xAC", "\"\xE2\x82\xAC\""},         // €
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""}, // U+1F600
        {"\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""}, // U+10FFFF
        {"a\"b\\c\x1B\xC3\xA9z", "\"a\\\"b\\\\c\\u001B\xC3\xA9z\""},
    };
    for (const auto& c : cases) {
        // Starts non-empty to show that quote() adds to the string instead of replacing it.
        std::string out = "x";
        JSON::quote(c.in, out);
        EXPECT_EQ(out, std::string("x") + c.out);
        // The parser must undo each escape, so the expected texts are themselves proved to be
        // valid JSON for the input.
        std::optional<JSON> back = JSON::parse(c.out);
        ASSERT_TRUE(back) << c.out;
        EXPECT_EQ(back->stringValue(), c.in);
    }
}

// Ill-formed UTF-8 becomes U+FFFD, one for each maximal ill-formed run, so
// that whatever a string holds, the text written stays readable.
TEST(JSONQuote, IllFormedUTF8) {
// A macro, because only string literals can be joined to their neighbours at compile time. It is
// undefined right after the table to keep the short name from leaking further.
#define FFFD "\xEF\xBF\xBD"
    // The number of replacements follows how far the bytes form a possible start. E2 82 could
    // begin a three-byte character, so cut short it counts once. C0 can never start one, and after
    // E0, ED or F4 the second bytes 80, A0 and 90 are not allowed, so there each byte counts by
    // itself. A quote that follows a cut-off character must still be escaped and not swallowed, or
    // the string would end early.
    const struct {
        std::string in;
        const char* out;
    } cases[] = {
        {"\xFF", "\"" FFFD "\""},
        {"\x80", "\"" FFFD "\""},
        {"a\xC3", "\"a" FFFD "\""},
        {"\xE2\x82x", "\"" FFFD "x\""},
        {"\xE2\x82\"", "\"" FFFD "\\\"\""},
        {"\xF0\x9F\x98", "\"" FFFD "\""},
        {"\xC0\xAF", "\"" FFFD FFFD "\""},
        {"\xE0\x80\x80", "\"" FFFD FFFD FFFD "\""},
        {"\xED\xA0\x80", "\"" FFFD FFFD FFFD "\""},
        {"\xF4\x90\x80\x80", "\"" FFFD FFFD FFFD FFFD "\""},
        {"\xF5", "\"" FFFD "\""},
        {"ok\xC3\xA9\xFFok", "\"ok\xC3\xA9" FFFD "ok\""},
    };
#undef FFFD
    for (const auto& c : cases) {
        std::string out;
        JSON::quote(c.in, out);
        EXPECT_EQ(out, c.out);
        // The parser refuses ill-formed UTF-8, so its accepting the output shows that no bad byte
        // got through.
        EXPECT_TRUE(JSON::parse(out)) << out;
    }
}

// Nothing is converted between kinds except numbers: the strings "true" and "1" read neither as a
// boolean nor as a number, and booleans are not numbers. A whole real reads as an integer, a
// fractional one does not and is not rounded. Integers are read only when strictly between -9e15
// and 9e15, so 8999999999999999 is given and 9000000000000000 is not, though it still reads as a
// real. NaN and infinities read as nothing.
TEST(JRead, ScalarReads) {
    const struct {
        const char* name;
        JSON value;
        // An empty optional in these four columns means that the read must give nothing, not zero
        // or false.
        std::optional<bool> boolean;
        std::optional<double> real;
        std::optional<int64_t> integer;
        std::optional<uint32_t> uint32;
    } cases[] = {
        {"true", JSON::boolean(true), true, {}, {}, {}},
        {"false", JSON::boolean(false), false, {}, {}, {}},
        {"int 1", num(1), {}, 1.0, 1, 1},
        {"int 0", num(0), {}, 0.0, 0, 0},
        {"int -1", num(-1), {}, -1.0, -1, {}},
        {"int 4294967295", num(4294967295), {}, 4294967295.0, 4294967295, 4294967295u},
        {"int 4294967296", num(4294967296), {}, 4294967296.0, 4294967296, {}},
        {"int 8999999999999999", num(8999999999999999), {}, 8999999999999999.0, 8999999999999999, {}},
        {"int -8999999999999999", num(-8999999999999999), {}, -8999999999999999.0, -8999999999999999, {}},
        {"int 9000000000000000", num(9000000000000000), {}, 9e15, {}, {}},
        {"int max", num(INT64_MAX), {}, 9223372036854775807.0, {}, {}},
        {"real 3.0", JSON::real(3.0), {}, 3.0, 3, 3},
        {"real -0.0", JSON::real(-0.0), {}, -0.0, 0, 0},
        {"real 2.5", JSON::real(2.5), {}, 2.5, {}, {}},
        {"real 0.5", JSON::real(0.5), {}, 0.5, {}, {}},
        {"real -2.5", JSON::real(-2.5), {}, -2.5, {}, {}},
        {"real 1e16", JSON::real(1e16), {}, 1e16, {}, {}},
        {"real 9e15", JSON::real(9e15), {}, 9e15, {}, {}},
        {"real -9e15", JSON::real(-9e15), {}, -9e15, {}, {}},
        {"real 8999999999999998", JSON::real(8999999999999998.0), {}, 8999999999999998.0, 8999999999999998, {}},
        {"real 4294967295", JSON::real(4294967295.0), {}, 4294967295.0, 4294967295, 4294967295u},
        {"real NaN", JSON::real(nan), {}, {}, {}, {}},
        {"real inf", JSON::real(inf), {}, {}, {}, {}},
        {"real -inf", JSON::real(-inf), {}, {}, {}, {}},
        {"string true", str("true"), {}, {}, {}, {}},
        {"string 1", str("1"), {}, {}, {}, {}},
        {"null", JSON::null(), {}, {}, {}, {}},
        {"array", arr({num(1)}), {}, {}, {}, {}},
        {"object", obj({{"a", num(1)}}), {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JRead::boolean(&c.value), c.boolean) << c.name;
        EXPECT_EQ(JRead::real(&c.value), c.real) << c.name;
        EXPECT_EQ(JRead::integer(&c.value), c.integer) << c.name;
        EXPECT_EQ(JRead::uint32(&c.value), c.uint32) << c.name;
        // These four reads must succeed for their own kind and for no other kind in the table, so
        // the expectation comes from kind() and needs no column.
        EXPECT_EQ(JRead::string(&c.value).has_value(), c.value.kind() == JSON::Kind::string) << c.name;
        EXPECT_EQ(JRead::array(&c.value) != nullptr, c.value.kind() == JSON::Kind::array) << c.name;
        EXPECT_EQ(JRead::object(&c.value) != nullptr, c.value.kind() == JSON::Kind::object) << c.name;
        EXPECT_EQ(JRead::doubles(&c.value).has_value(), c.value.kind() == JSON::Kind::array) << c.name;
    }
    // The loop only checks that a string was returned; this checks its text.
    JSON text = str("true");
    EXPECT_EQ(JRead::string(&text), "true");
}

// Each read takes a null pointer as an absent value and answers with nothing. That is what lets
// lookups be chained without a check after each step.
TEST(JRead, AbsentValues) {
    EXPECT_FALSE(JRead::array(nullptr));
    EXPECT_FALSE(JRead::object(nullptr));
    EXPECT_FALSE(JRead::string(nullptr));
    EXPECT_FALSE(JRead::boolean(nullptr));
    EXPECT_FALSE(JRead::real(nullptr));
    EXPECT_FALSE(JRead::integer(nullptr));
    EXPECT_FALSE(JRead::uint32(nullptr));
    EXPECT_FALSE(JRead::doubles(nullptr));
    EXPECT_FALSE(JRead::field(nullptr, "a"));
}

// doubles() leaves out whatever is not a finite number: strings, booleans, nulls, nested lists,
// NaN and infinities. [1, "x", true, 2.5] gives {1, 2.5}, so a position in the result is not the
// position in the list.
TEST(JRead, Containers) {
    JSON list = arr({num(1), str("x"), JSON::boolean(true), JSON::real(2.5)});
    EXPECT_EQ(JRead::doubles(&list), (std::vector<double>{1.0, 2.5}));
    JSON odd = arr({JSON::real(nan), JSON::real(inf), JSON::null(), arr({num(4)}), JSON::real(-inf), num(3)});
    EXPECT_EQ(JRead::doubles(&odd), (std::vector<double>{3.0}));
    // An empty list gives an empty result, which differs from no result at all, the answer for a
    // value that is not a list.
    JSON empty = arr({});
    ASSERT_TRUE(JRead::doubles(&empty));
    EXPECT_TRUE(JRead::doubles(&empty)->empty());

    // array() gives access to the elements themselves, so unlike doubles() it still counts all
    // four and keeps their positions.
    const JSON::Array* elements = JRead::array(&list);
    ASSERT_TRUE(elements);
    EXPECT_EQ(elements->size(), 4u);
    EXPECT_EQ(JRead::string(&(*elements)[1]), "x");

    JSON dict = obj({{"a", num(1)}});
    const JSON::Object* pairs = JRead::object(&dict);
    ASSERT_TRUE(pairs);
    EXPECT_EQ(pairs->size(), 1u);
}

// An exact key wins wherever it is stored, and among repeats of it the last one counts. Only when
// there is no exact match is case ignored, and then the first stored match is taken: asking
// {"OPACITY": 1, "Opacity": 2} for "opacity" gives 1. The two rules run in opposite directions, so
// a search that stops at its first hit would fail some of these cases.
TEST(JRead, Field) {
    const struct {
        const char* name;
        JSON dict;
        const char* key;
        std::optional<int64_t> found;
    } cases[] = {
        {"case-insensitive fallback", obj({{"Opacity", num(1)}}), "opacity", 1},
        {"asked in capitals", obj({{"opacity", num(1)}}), "OPACITY", 1},
        {"exact wins, stored first", obj({{"opacity", num(2)}, {"Opacity", num(1)}}), "opacity", 2},
        {"exact wins, stored last", obj({{"Opacity", num(1)}, {"opacity", num(2)}}), "opacity", 2},
        {"fallback takes the first stored", obj({{"OPACITY", num(1)}, {"Opacity", num(2)}}), "opacity", 1},
        {"repeated key gives the last", obj({{"a", num(1)}, {"a", num(2)}}), "a", 2},
        {"missing", obj({{"opacity", num(1)}}), "opacit", {}},
        {"longer key", obj({{"opacity", num(1)}}), "opacityy", {}},
        {"empty key", obj({{"", num(5)}}), "", 5},
        {"empty object", obj({}), "a", {}},
        {"not an object", arr({num(1)}), "0", {}},
        // Only ASCII letters fold.
        {"non-ASCII", obj({{"\xC3\x84", num(1)}}), "\xC3\xA4", {}},
    };
    for (const auto& c : cases) {
        const JSON* value = JRead::field(&c.dict, c.key);
        // Presence is compared first, so that a null result is reported as a failure and not read
        // further.
        EXPECT_EQ(value != nullptr, c.found.has_value()) << c.name;
        if (value && c.found) {
            EXPECT_EQ(JRead::integer(value), c.found) << c.name;
        }
    }
    // Chained reads over a parsed document.
    std::optional<JSON> doc = JSON::parse(R"({"Layer": {"Opacity": 0.5, "size": [3, "x", 4]}})");
    ASSERT_TRUE(doc);
    const JSON* layer = JRead::field(&*doc, "layer");
    EXPECT_EQ(JRead::real(JRead::field(layer, "opacity")), 0.5);
    EXPECT_EQ(JRead::doubles(JRead::field(layer, "Size")), (std::vector<double>{3, 4}));
    // The missing key gives null, which passes through the outer lookup and the integer read
    // without a crash.
    EXPECT_FALSE(JRead::integer(JRead::field(JRead::field(layer, "missing"), "x")));
}

// Keys that differ only in case are separate keys, so "B" and "b" are both kept and "B" still
// finds its own value after sorting.
TEST(JSONFrom, SortsKeys) {
    JSON v = JSON::from(obj({{"b", num(1)}, {"B", num(2)}, {"a", num(3)}}));
    EXPECT_EQ(keys(v), (std::vector<std::string>{"B", "a", "b"}));
    EXPECT_EQ(JRead::integer(JRead::field(&v, "B")), 2);

    // Byte order: "Z" before "a", non-ASCII after ASCII.
    JSON w = JSON::from(obj({{"\xC3\xA9", num(1)}, {"a", num(2)}, {"Z", num(3)}, {"aa", num(4)}}));
    // A key sorts before a longer one that begins with it, and the byte C3 counts as 195, not as a
    // negative char, so it comes after the ASCII letters.
    EXPECT_EQ(keys(w), (std::vector<std::string>{"Z", "a", "aa", "\xC3\xA9"}));
}

// Sorting reaches objects inside objects and lists, while list order stays. Of the repeated key
// "a" the last value, 3, is kept.
TEST(JSONFrom, NestedAndDuplicates) {
    JSON built = arr({obj({{"y", num(1)}, {"x", obj({{"q", num(1)}, {"p", num(2)}})}}),
                      obj({{"a", num(1)}, {"b", num(2)}, {"a", num(3)}}), JSON::real(3.0), num(3), str("s")});
    JSON v = JSON::from(built);
    EXPECT_EQ(v.text(), "[\n"
                        "  {\n"
                        "    \"x\": {\n"
                        "      \"p\": 2,\n"
                        "      \"q\": 1\n"
                        "    },\n"
                        "    \"y\": 1\n"
                        "  },\n"
                        "  {\n"
                        "    \"a\": 3,\n"
                        "    \"b\": 2\n"
                        "  },\n"
                        "  3,\n"
                        "  3,\n"
                        "  \"s\"\n"
                        "]");
    // The real 3.0 and the integer 3 are both written as "3", so the text above cannot show that
    // the kinds were kept.
    EXPECT_EQ(v.elements()[2].kind(), JSON::Kind::real);
    EXPECT_EQ(v.elements()[3].kind(), JSON::Kind::integer);
    // The value given is not changed.
    EXPECT_EQ(keys(built.elements()[0]), (std::vector<std::string>{"y", "x"}));
    // NaN stays a real here; it turns into 0 only when it is written.
    EXPECT_EQ(JSON::from(JSON::real(nan)).kind(), JSON::Kind::real);
}

// The parser already delivers sorted keys without repeats, so from() has nothing to change and
// hands back the same storage. Equality alone would also hold for a copy; the comparison of
// addresses shows that none was made.
TEST(JSONFrom, ParsedValuesComeBackShared) {
    std::optional<JSON> parsed = JSON::parse(R"({"b": [1, {"d": 2, "c": 3}], "a": null})");
    ASSERT_TRUE(parsed);
    JSON v = JSON::from(*parsed);
    EXPECT_EQ(v, *parsed);
    EXPECT_EQ(&v.pairs(), &parsed->pairs());
    EXPECT_EQ(keys(v), (std::vector<std::string>{"a", "b"}));
}

// The receiver's entries come first in their own order, followed by the kept ones in sorted order.
// A kept entry is dropped when its key, ignoring case, is in the skip list or already in the
// result, including entries appended just before: {"foo", "Foo"} sorts to "Foo", "foo", so "Foo"
// goes in and "foo" is dropped.
TEST(JSONAdding, KeptEntries) {
    JSON base = obj({{"name", str("x")}, {"kept", num(1)}});
    const std::string before = base.text();
    const struct {
        const char* name;
        JSON kept;
        // The views refer to string literals, which live as long as the program.
        std::vector<std::string_view> skip;
        std::vector<std::string> keys;
    } cases[] = {
        {"key already present in another case", obj({{"Name", str("y")}}), {}, {"name", "kept"}},
        {"skip set in any case", obj({{"OPACITY", num(1)}, {"Extra", num(2)}}), {"opacity"}, {"name", "kept", "Extra"}},
        {"skip set given in capitals", obj({{"opacity", num(1)}}), {"OPACITY"}, {"name", "kept"}},
        {"appended in sorted order", obj({{"zeta", num(1)}, {"alpha", num(2)}, {"Mid", num(3)}}), {},
         {"name", "kept", "Mid", "alpha", "zeta"}},
        {"first of a case pair in sorted order", obj({{"foo", num(1)}, {"Foo", num(2)}}), {}, {"name", "kept", "Foo"}},
        {"empty kept", obj({}), {}, {"name", "kept"}},
        {"kept not an object", arr({num(1)}), {}, {"name", "kept"}},
    };
    for (const auto& c : cases) {
        JSON v = base.adding(&c.kept, c.skip);
        EXPECT_EQ(keys(v), c.keys) << c.name;
    }
    EXPECT_EQ(keys(base.adding(nullptr, {})), (std::vector<std::string>{"name", "kept"}));
    // All the calls above returned new values; the receiver must still write the same text.
    EXPECT_EQ(base.text(), before);

    // The value has to come along with the key that won: 2 belongs to "Foo", although "foo" was
    // listed first.
    JSON caseTwins = obj({{"foo", num(1)}, {"Foo", num(2)}});
    JSON withTwin = base.adding(&caseTwins, {});
    EXPECT_EQ(JRead::integer(JRead::field(&withTwin, "Foo")), 2);

    // Kept values go through from; the receiver's own order stays.
    JSON kept = obj({{"inner", obj({{"b", num(1)}, {"a", num(2)}})}, {"dup", num(1)}, {"dup", num(2)}});
    JSON unsorted = obj({{"z", num(0)}, {"y", num(0)}});
    JSON v = unsorted.adding(&kept, {});
    EXPECT_EQ(keys(v), (std::vector<std::string>{"z", "y", "dup", "inner"}));
    // Index 3 is "inner", whose own keys were sorted as well; index 2 is "dup", with its last
    // value.
    EXPECT_EQ(keys(v.pairs()[3].second), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(JRead::integer(&v.pairs()[2].second), 2);

    JSON list = arr({num(1)});
    // A receiver that is not an object has nowhere to put entries and comes back equal to itself.
    EXPECT_EQ(list.adding(&kept, {}), list);
}

TEST(JSONParse, Objects) {
    std::optional<JSON> v = JSON::parse(R"({"b": 1, "B": 2, "a": 3, "\u00e9": 4})");
    ASSERT_TRUE(v);
    EXPECT_EQ(keys(*v), (std::vector<std::string>{"B", "a", "b", "\xC3\xA9"}));

    // The later value replaces the earlier one even when it is of another kind, here an object in
    // place of a number.
    std::optional<JSON> dup = JSON::parse(R"({"a": 1, "b": 2, "a": {"x": 3}})");
    ASSERT_TRUE(dup);
    EXPECT_EQ(keys(*dup), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(JRead::integer(JRead::field(JRead::field(&*dup, "a"), "x")), 3);

    std::optional<JSON> s = JSON::parse(R"("a\u00e9\ud83d\ude00\u0000\/")");
    ASSERT_TRUE(s);
    // The length is given because the text contains a zero byte: 1 for "a", 2 for é, 4 for the
    // surrogate pair, 1 for the zero and 1 for the slash make 9.
    EXPECT_EQ(s->stringValue(), std::string("a\xC3\xA9\xF0\x9F\x98\x80\0/", 9));

    const struct {
        const char* text;
        JSON value;
    } scalars[] = {
        {"true", JSON::boolean(true)}, {" false ", JSON::boolean(false)}, {"null", JSON::null()},
        {"\"\"", str("")},             {"[1, [2]]", arr({num(1), arr({num(2)})})},
    };
    for (const auto& c : scalars) EXPECT_EQ(JSON::parse(c.text), c.value) << c.text;
}

// The parser takes strict JSON only: no comments, trailing commas, single quotes, leading zeros or
// plus signs, and nothing after the first value. Raw control characters, lone surrogates and
// ill-formed UTF-8 are refused inside strings. The entries with a zero byte need explicit lengths,
// or they would be cut off at it.
TEST(JSONParse, RefusesMalformed) {
    const std::string cases[] = {
        "",         " ",        "[",          "]",           "[1,]",        "[1 2]",      "{\"a\" 1}",     "{\"a\":}",
        "{'a':1}",  "{a:1}",    "{\"a\":1,}", "01",          "1.",          ".5",         "+1",            "-",
        "1e",       "0x10",     "NaN",        "Infinity",    "-Infinity",   "tru",        "nul",           "[1] x",
        "{} {}",    "\"abc",    "\"\\x\"",    "\"\\u12\"",   "\"\\uD800\"", "\"\\uDC00\"", "/* c */ 1",    "1 // c",
        "\"\x01\"", "\"\t\"",   "\"\xFF\"",   "\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "1e400", "-1e400",     "[1e999]",
        std::string("[1,\0 2]", 7), std::string("\0", 1),
    };
    for (const std::string& c : cases) EXPECT_FALSE(JSON::parse(c)) << c;
}

// Lists and objects count alike towards the cap, and the scalar at the centre adds no level. A
// mixed "[{" pair uses two levels, so maxDepth / 2 pairs still fit and one pair more does not.
TEST(JSONParse, DepthCap) {
    std::optional<JSON> deepest = JSON::parse(nested(JSON::maxDepth, "[", "]"));
    ASSERT_TRUE(deepest);
    int depth = 0;
    // Follows the first element inwards and counts the lists; the innermost is empty and ends the
    // walk.
    for (const JSON* v = &*deepest; v && v->kind() == JSON::Kind::array; ++depth)
        v = v->elements().empty() ? nullptr : &v->elements()[0];
    EXPECT_EQ(depth, JSON::maxDepth);

    EXPECT_FALSE(JSON::parse(nested(JSON::maxDepth + 1, "[", "]")));
    EXPECT_TRUE(JSON::parse(nested(JSON::maxDepth, "{\"a\":", "}", "1")));
    EXPECT_FALSE(JSON::parse(nested(JSON::maxDepth + 1, "{\"a\":", "}", "1")));
    EXPECT_TRUE(JSON::parse(nested(JSON::maxDepth / 2, "[{\"k\":", "}]", "0")));
    EXPECT_FALSE(JSON::parse(nested(JSON::maxDepth / 2 + 1, "[{\"k\":", "}]", "0")));
    // Far too deep, finished or not: refused without running out of stack.
    EXPECT_FALSE(JSON::parse(nested(100000, "[", "]")));
    EXPECT_FALSE(JSON::parse(std::string(100000, '[')));
    EXPECT_FALSE(JSON::parse(nested(100000, "{\"a\":", "}", "1")));
}

} // namespace

// Each limit is tried at exactly the amount a text needs and just below it, so an error of one in
// the counting shows up. The byte limit does not measure the text: ["a long text"] has 15
// characters and is still refused at 100 bytes.
TEST(JSONParse, StopsAtItsLimitsWhileBuilding) {
    struct Case {
        const char* text;
        int64_t bytes, values, elements;
        bool parses;
    };
    // The largest value stands for no limit, so that a case tests one limit at a time.
    constexpr int64_t any = INT64_MAX;
    const Case cases[] = {
        {"[1, 2, 3]", any, 4, any, true},       // three numbers and the list
        {"[1, 2, 3]", any, 3, any, false},
        {"[1, 2, 3]", any, any, 3, true},
        {"[1, 2, 3]", any, any, 2, false},
        {R"({"a": 1, "b": 2})", any, any, 2, true},
        {R"({"a": 1, "b": 2})", any, any, 1, false},
        {"[[1], [2]]", any, any, 1, false},     // the outer list holds two
        {R"(["a long text"])", 1000, any, any, true},
        {R"(["a long text"])", 100, any, any, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new object for each case, since parse() records into it what was used and whether a
        // limit was passed.
        JSON::Limits limits;
        limits.bytes = c.bytes;
        limits.values = c.values;
        limits.elements = c.elements;
        auto parsed = JSON::parse(c.text, limits);
        EXPECT_EQ(parsed.has_value(), c.parses);
        // An empty result alone does not say why parsing stopped; this flag sets "too big" apart
        // from "malformed".
        EXPECT_EQ(limits.exceeded, !c.parses);
        if (c.parses) {
            // Limits may stop the parser but must not alter what it builds.
            EXPECT_EQ(*parsed, *JSON::parse(c.text));
            EXPECT_GT(limits.used, 0);
        }
    }
    // Malformed text gives nothing without being counted as too big.
    JSON::Limits limits;
    EXPECT_FALSE(JSON::parse("[1, 2", limits));
    EXPECT_FALSE(limits.exceeded);
}
