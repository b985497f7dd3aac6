/*
 * Checks the reader that turns the text of Photoshop's engine data into trees of EValue, and the
 * helpers that normalise strings and write style signatures. The parsing tests hand a string to an
 * EngineReader, take one value() from it and compare that tree, and in places the reader's
 * position i or its depth, with what is expected. Malformed or cut input has to give a partial
 * value or none, while input over an EngineLimits bound or nested past 64 levels has to throw
 * TooDeep. The reader sees the bytes through a view, so the string must stay alive for as long as
 * it reads.
 */
#include "VintorEngine/Files/Psd/PsdEngineData.hpp"
#include "VintorEngine/Files/Psd/PsdText.hpp"

#include "CommaLocale.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

using namespace vintor;
using namespace vintor::PsdText;
using namespace std::string_literals;

namespace {

// D and L name the kind of a braced group, so that expected trees can be written as nested braces;
// the plain numbers, booleans and strings inside convert to EValue implicitly.
EValue D(EValue::Dict d) { return EValue(std::move(d)); }
EValue L(EValue::List l) { return EValue(std::move(l)); }

// A view of s, which must outlive it.
std::span<const uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Declared ahead because the overload for optionals calls it. Without this line shown(*v) would
// find only the optional overload, wrap the value in a new optional and call itself without end.
std::string shown(const EValue& v);

std::string shown(const std::optional<EValue>& v) { return v ? shown(*v) : "none"; }

// Walks the tree recursively and serves the failure messages only. Numbers go through
// std::to_string with its six decimals, so two doubles that differ further down print alike even
// though the comparison failed.
std::string shown(const EValue& v) {
    switch (v.kind()) {
    case EValue::Case::dict: {
        std::string out = "{";
        for (const auto& [key, value] : *v.dict()) out += key + ": " + shown(value) + ", ";
        return out + "}";
    }
    case EValue::Case::list: {
        std::string out = "[";
        for (const EValue& element : *v.list()) out += shown(element) + ", ";
        return out + "]";
    }
    case EValue::Case::str: return "'" + *v.str() + "'";
    case EValue::Case::num: return std::to_string(*v.num());
    case EValue::Case::boolean: return *v.boolean() ? "true" : "false";
    }
    // Reached only if kind() is none of the cases above; the switch has no default.
    return "?";
}

struct ReadCase {
    std::string data;
    // Empty when the reader is to give no value, as for a null, a stray closing byte or an empty
    // input.
    std::optional<EValue> expected;
    // Where the reader stands after the value.
    size_t at;
};

const std::vector<ReadCase>& readCases() {
    // Strings holding a zero byte carry the s suffix, since a plain literal would end at the first
    // zero. A zero byte is blank space between values but part of a name: "/a\0b)c[" gives all
    // five characters up to the bracket. A key whose value is missing or null is dropped, and a
    // null does not erase an earlier value. A number that cannot be read as a whole gives 0, as
    // "1-2" does, yet "12+3" gives 12 and stops at 2. An unclosed string ends one past the data:
    // "(abc" has 4 bytes and leaves the reader at 5.
    static const std::vector<ReadCase> cases = {
        {"<< /A 1 /A 2 >>", D({{"A", 2.0}}), 15},
        {"<< /A >>", D({}), 8},
        {"<< /A null >>", D({}), 13},
        {"<< /A ) >>", D({}), 10},
        {"<< /A 1 /A null >>", D({{"A", 1.0}}), 18},
        {"<< /A /B 1 >>", D({{"A", "B"}}), 13},
        {"<< /A <x> /B 1 >>", D({{"B", 1.0}}), 17},
        {"<< /A 1 > /B 2 >>", D({{"A", 1.0}, {"B", 2.0}}), 17},
        {"<<>>", D({}), 4},
        {"<< /K (x) >> (after)", D({{"K", "x"}}), 12},
        {"[1 , 2]", L({1.0, 2.0}), 7},
        {"[1,2]", L({1.0}), 5},
        {"<< /L [null] /K 1 >>", D({{"L", L({"K", 1.0})}}), 20},
        {"[<< /A [2] >> true false]", L({D({{"A", L({2.0})}}), true, false}), 25},
        {"<< /A [1 2", D({{"A", L({1.0, 2.0})}}), 10},
        {"(abc\\)d)", "abc)d", 8},
        {"(a\\\\b)", "a\\b", 6},
        {"(\\n)", "n", 4},
        {"(a(b)", "a(b", 5},
        {"(\xFE\xFF\x00\x41\x00\x42)"s, "AB", 8},
        {"(\xFE\xFF\x00\x41\x00)"s, "A", 7},
        {"(\xFE)", "\u00FE", 3},
        {"(\xE9)", "\u00E9", 3},
        {"()", "", 2},
        {"(abc", "abc", 5},
        {"(ab\\", "ab\\", 5},
        {"/\xE9t\xE9 ", "?t?", 4},
        {"/a\0b)c["s, "a\0b)c"s, 6},
        {"/ 1", "", 1},
        {"-.5", -0.5, 3},
        {"1e", 0.0, 2},
        {"-", 0.0, 1},
        {"1E2", 100.0, 3},
        {"1.", 1.0, 2},
        {"12.5e-1", 1.25, 7},
        {"1-2", 0.0, 3},
        {"1.2.3", 0.0, 5},
        {"12+3", 12.0, 2},
        {"1e999", std::numeric_limits<double>::infinity(), 5},
        {"-1e999", -std::numeric_limits<double>::infinity(), 6},
        {"1e-999", 0.0, 6},
        {"truex", true, 4},
        {"false", false, 5},
        {"fals", std::nullopt, 1},
        {"nullx", std::nullopt, 4},
        {">", std::nullopt, 0},
        {"]", std::nullopt, 0},
        {"<x", std::nullopt, 1},
        {"x", std::nullopt, 1},
        {"", std::nullopt, 0},
        {" \t\r\n\0"s, std::nullopt, 5},
    };
    return cases;
}

// The reader and its view end with this call, so the returned value must stand without them. That
// also lets callers pass a temporary string, which lives until the full expression is over.
std::optional<EValue> parsed(const std::string& data, EngineLimits limits = {}) {
    EngineReader reader(bytesOf(data), limits);
    return reader.value();
}

// nested(2, "[", "]") gives "[[]]". With "<< /A " as the opening, the innermost key has no value,
// so the deepest dictionary comes out empty but is still a level.
std::string nested(int levels, const char* open, const char* close) {
    std::string s;
    for (int k = 0; k < levels; ++k) s += open;
    for (int k = 0; k < levels; ++k) s += close;
    return s;
}

// A list of n numbers: n + 1 values.
std::string numbers(int64_t n) {
    std::string s = "[";
    for (int64_t k = 0; k < n; ++k) s += "1 ";
    return s + "]";
}

} // namespace

TEST(PsdEngineData, ReadsEachCaseToItsValueAndPosition) {
    for (const ReadCase& c : readCases()) {
        EngineReader reader(bytesOf(c.data));
        const std::optional<EValue> v = reader.value();
        // Presence is compared first, so two absent values pass and the dereferences below happen
        // only when both sides hold one. The position is checked in either case.
        EXPECT_EQ(v.has_value(), c.expected.has_value()) << c.data << " gave " << shown(v);
        if (v && c.expected) {
            EXPECT_EQ(*v, *c.expected) << c.data << " gave " << shown(v);
        }
        EXPECT_EQ(reader.i, c.at) << c.data;
    }
}

// Long dictionaries sort otherwise than short ones; a repeated key keeps its
// last value either way, and every key is found.
TEST(PsdEngineData, LongDictionariesKeepTheLastOfARepeatedKey) {
    // The sizes take in a very short dictionary, a long one and the neighbours 24 and 25, so that
    // either way of sorting is used.
    for (int count : {3, 24, 25, 300}) {
        std::string data = "<<";
        // Keys are written from the highest down, so the input is not already in order. For a
        // count of 3 the text is "<< /K2 2 /K1 1 /K0 0 /K1 (again) /K0 null >>": K1 must end as
        // "again", K0 must keep its 0, and the size must stay 3.
        for (int k = count - 1; k >= 0; --k) data += " /K" + std::to_string(k) + " " + std::to_string(k);
        data += " /K1 (again) /K0 null >>";
        EngineReader reader(bytesOf(data));
        const std::optional<EValue> v = reader.value();
        ASSERT_TRUE(v && v->dict()) << count;
        const EValue::Dict& d = *v->dict();
        EXPECT_EQ(d.size(), size_t(count)) << count;
        for (int k = 0; k < count; ++k) {
            const auto found = d.find("K" + std::to_string(k));
            ASSERT_NE(found, d.end()) << count << " K" << k;
            if (k == 1)
                EXPECT_EQ(found->second, EValue("again")) << count;
            else
                EXPECT_EQ(found->second, EValue(double(k))) << count << " K" << k;
        }
        // "K" is a prefix of each key but no key itself, so a lookup that compared only the
        // beginning would be caught here.
        EXPECT_EQ(d.find("K"), d.end());
    }
}

// A read tree lives in memory its root holds; what is copied out of it, or
// moved with the root, must stay whole once the reader and root are gone.
TEST(PsdEngineData, ValuesTakenFromATreeOutliveIt) {
    // Declared outside the block so that they are still there when the text, the reader and the
    // root have been destroyed.
    std::optional<EValue> copied, moved;
    {
        // The long string has 32 characters, more than common string classes keep inside the
        // object itself, so its bytes need memory of their own that must survive too.
        const std::string data = "<< /Long (a string longer than a short one) /L [1 << /D (deep) >>] >>";
        std::optional<EValue> root;
        {
            EngineReader reader(bytesOf(data));
            root = reader.value();
        }
        ASSERT_TRUE(root && root->dict());
        copied.emplace(root->dict()->find("L")->second);
        // The copy has to be taken before this move, which empties the root. Resetting the root
        // afterwards destroys the object the tree was moved out of.
        moved.emplace(std::move(*root));
        root.reset();
    }
    ASSERT_TRUE(copied->list());
    EXPECT_EQ(*copied, L({1.0, D({{"D", "deep"}})}));
    ASSERT_TRUE(moved->dict());
    EXPECT_EQ(*moved->dict()->find("Long")->second.str(), "a string longer than a short one");
    // A copy of the dictionary is overwritten by a list moved in from another value, and then the
    // copy's source is destroyed. The result must depend on neither its old content nor the
    // source.
    EValue reassigned = *moved;
    reassigned = std::move(*copied);
    moved.reset();
    EXPECT_EQ(reassigned, L({1.0, D({{"D", "deep"}})}));
}

// Short decimals take a quicker road than the full reader; both must agree
// to the last bit.
TEST(PsdEngineData, ShortDecimalsReadAsTheFullReaderReadsThem) {
    std::vector<std::string> tokens = {"0.1", "-0.0", "123456789012345", "1234567890.12345", "9.99999999999999",
                                       "0.000000000000001", ".000000000000005", "4503599627370497", "1.7976931348623"};
    // A fixed seed gives the same 20,000 tokens on each run, so a failing one can be reproduced.
    uint64_t seed = 12345;
    for (int k = 0; k < 20000; ++k) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // The top four bits give 1 to 16 digits. The point falls at 0 to digits: with 3 digits, 0
        // gives a form like ".123" and 3 gives "123", because the loop ends before a point at the
        // last place is written. A point that is written always has a digit after it.
        const int digits = int(seed >> 60) + 1;
        const int point = int((seed >> 52) & 0xF) % (digits + 1);
        std::string token = (seed >> 40) & 1 ? "-" : "";
        uint64_t r = seed;
        for (int d = 0; d < digits; ++d) {
            if (d == point) token += '.';
            token += char('0' + (r % 10));
            r /= 10;
            // Refills the digits when the number has run out, so that a long token does not end in
            // a row of zeros.
            if (r == 0) r = seed >> 7;
        }
        tokens.push_back(token);
    }
    for (const std::string& token : tokens) {
        double expected = 0;
        std::from_chars(token.data(), token.data() + token.size(), expected);
        const auto v = parsed(token);
        ASSERT_TRUE(v && v->num()) << token;
        // The bits are compared because == would take -0.0 for 0.0 and so miss a lost sign.
        EXPECT_EQ(std::bit_cast<uint64_t>(*v->num()), std::bit_cast<uint64_t>(expected)) << token;
    }
}

TEST(PsdEngineData, NegativeZeroReadsAsNegativeZero) {
    const auto v = parsed("-0");
    ASSERT_TRUE(v && v->num());
    // An equality check would pass for plain zero as well, so the sign bit is asked for directly.
    EXPECT_TRUE(std::signbit(*v->num()));
}

TEST(PsdEngineData, TruncatedStructuresKeepTheirDepth) {
    const std::string cut = "<< /A [1 2", whole = "<< /A [1 2] >>";
    EngineReader reader(bytesOf(cut));
    ASSERT_TRUE(reader.value());
    // Two structures, the dictionary and the list in it, are still open where the data ends; the
    // depth stays at 2 although a value was returned.
    EXPECT_EQ(reader.depth, 2);
    EngineReader closed(bytesOf(whole));
    ASSERT_TRUE(closed.value());
    EXPECT_EQ(closed.depth, 0);
}

TEST(PsdEngineData, SixtyFourLevelsReadAndTheSixtyFifthThrows) {
    for (auto [open, close] : {std::pair{"[", "]"}, std::pair{"<< /A ", " >>"}}) {
        const auto v = parsed(nested(64, open, close));
        ASSERT_TRUE(v) << open;
        int levels = 0;
        // Steps into the first element or the value of A until there is none. The innermost list
        // or dictionary is empty but is counted before the step, so 64 openings give 64 levels.
        for (const EValue* at = &*v; at;) {
            ++levels;
            if (const auto* l = at->list())
                at = l->empty() ? nullptr : &l->front();
            else if (const auto* d = at->dict())
                at = d->count("A") ? &d->find("A")->second : nullptr;
            else
                at = nullptr;
        }
        EXPECT_EQ(levels, 64) << open;
        EXPECT_THROW(parsed(nested(65, open, close)), TooDeep) << open;
        // Cut off before any closing byte, the 65th level still throws.
        std::string cut;
        for (int k = 0; k < 65; ++k) cut += open;
        EXPECT_THROW(parsed(cut), TooDeep) << open;
        // Dropping one opening leaves 64 of them, which is allowed even though none is closed.
        EXPECT_NO_THROW(parsed(cut.substr(std::string(open).size()))) << open;
    }
}

TEST(PsdEngineData, NumbersReadAlikeUnderADecimalCommaLocale) {
    testlocale::CommaLocale comma;
    // Such a locale may not be installed, and without it the checks would prove nothing, so the
    // test is skipped and does not pass silently.
    if (!comma.active) GTEST_SKIP() << "no decimal-comma locale on this machine";
    EXPECT_EQ(parsed("-3.5"), EValue(-3.5)) << comma.active;
    EXPECT_EQ(parsed(".5"), EValue(0.5)) << comma.active;
    EXPECT_EQ(parsed("1.5e2"), EValue(150.0)) << comma.active;
    // A comma is no decimal point here: the number ends before it.
    EXPECT_EQ(parsed("[1,5]"), L({1.0})) << comma.active;
    const EValue::Dict style = {{"FontSize", 12.5}, {"Font", -0.0}};
    // The writer must keep the point too: a number formatted by the locale would come out as
    // "12,5".
    EXPECT_EQ(signature(&style), "-0.0|12.5|||") << comma.active;
}

TEST(PsdEngineData, DataOverTheSizeLimitReadsAsTooDeep) {
    // Leading whitespace up to the limit is still read.
    std::string atLimit(EngineLimits().bytes - 3, ' ');
    // The blanks are 3 bytes short of the limit and "[1]" fills them, so the data is exactly at
    // the limit; the one blank inserted next takes it over.
    atLimit += "[1]";
    EXPECT_EQ(parsed(atLimit), L({1.0}));
    atLimit.insert(atLimit.begin(), ' ');
    EXPECT_THROW(parsed(atLimit), TooDeep);
    // Even when the value would end at once.
    EXPECT_THROW(parsed(std::string(EngineLimits().bytes + 1, ']')), TooDeep);
}

TEST(PsdEngineData, ParsesMakingTooManyValuesReadAsTooDeep) {
    EngineLimits few;
    few.values = 10;
    // Nine numbers and their list: ten values.
    EXPECT_NO_THROW(parsed(numbers(9), few));
    // Ten numbers and their list make eleven values, one over the limit. The repeated key below
    // makes eleven as well, though its dictionary would end with a single entry.
    EXPECT_THROW(parsed(numbers(10), few), TooDeep);
    // Values that are dropped again still count.
    EXPECT_THROW(parsed("<< /A 1 /A 1 /A 1 /A 1 /A 1 /A 1 /A 1 /A 1 /A 1 /A 1 >>", few), TooDeep);
    // The keys themselves are not values.
    EXPECT_NO_THROW(parsed("<< /A /B /C /D /E /F /G /H /I >>", few));

    // 999,999 numbers and their list come to exactly 1,000,000 values, which the default limits
    // still allow; one number more must throw.
    const auto full = parsed(numbers(999'999));
    ASSERT_TRUE(full && full->list());
    EXPECT_EQ(full->list()->size(), 999'999u);
    EXPECT_THROW(parsed(numbers(1'000'000)), TooDeep);
}

TEST(PsdEngineData, NameAndTextLeaveThePositionAsTheirCallersNeed) {
    const std::string data = "/Key(v\\)al) /N";
    EngineReader reader(bytesOf(data));
    // name() starts on the slash and stops on the byte that ends the name, here the bracket at 4,
    // without taking it. text() starts on that bracket and stops just past the closing one, at 11,
    // having dropped the backslash.
    EXPECT_EQ(reader.name(), "Key");
    EXPECT_EQ(reader.i, 4u);
    EXPECT_EQ(reader.text(), "v)al");
    EXPECT_EQ(reader.i, 11u);
    reader.i = 12;
    EXPECT_EQ(reader.name(), "N");
    EXPECT_EQ(reader.i, data.size());
    // At or past the end a read is the end.
    reader.i = data.size() + 1;
    EXPECT_FALSE(reader.value());
}

TEST(PsdEngineData, ValuesCompareAndHashByContent) {
    const EValue a = D({{"A", 1.0}, {"B", L({"x", true})}, {"C", D({{"Z", 0.0}})}});
    EValue::Dict reordered;
    // The same content as a, put in by another order, with one value replaced and with -0.0 for
    // 0.0. Since the two zeros compare equal they must hash alike, or equal trees would land in
    // different places of a hash table.
    reordered.insert_or_assign("C", D({{"Z", -0.0}}));
    reordered.insert_or_assign("B", 2.0);
    reordered.insert_or_assign("B", L({"x", true}));
    reordered.insert_or_assign("A", 1.0);
    const EValue b(std::move(reordered));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(EValue(0.0).hash(), EValue(-0.0).hash());
    // Not a number differs from itself, as it does for plain doubles, so a tree holding one is not
    // equal to its own copy.
    EXPECT_FALSE(EValue(std::nan("")) == EValue(std::nan("")));
    EXPECT_FALSE(EValue(1.0) == EValue(true));
    EXPECT_FALSE(EValue("1") == EValue(1.0));
    EXPECT_FALSE(L({1.0, 2.0}) == L({2.0, 1.0}));
    EXPECT_FALSE(D({{"A", 1.0}}) == D({{"A", 1.0}, {"B", 1.0}}));
    EXPECT_FALSE(D({{"A", 1.0}}) == D({{"B", 1.0}}));
}

TEST(PsdEngineData, TypedLookupsGiveOnlyTheirCase) {
    const EValue::Dict d = {{"D", D({{"X", 1.0}})}, {"L", L({1.0})}, {"N", 1.0}};
    ASSERT_TRUE(dict(&d, "D"));
    EXPECT_EQ(dict(&d, "D")->size(), 1u);
    ASSERT_TRUE(list(&d, "L"));
    EXPECT_EQ(list(&d, "L")->size(), 1u);
    // A key of another kind, a missing key and a null dictionary give the same null answer, so
    // lookups can be chained without a check between them.
    EXPECT_FALSE(dict(&d, "L"));
    EXPECT_FALSE(list(&d, "D"));
    EXPECT_FALSE(dict(&d, "N"));
    EXPECT_FALSE(list(&d, "Missing"));
    EXPECT_FALSE(dict(nullptr, "D"));
    EXPECT_FALSE(list(nullptr, "L"));
    const EValue::Dict empty;
    EXPECT_FALSE(dict(&empty, "D"));
}

TEST(PsdEngineData, StringFunctionsNormaliseAsTypeTextNeeds) {
    struct Case {
        std::string in, out;
    };
    // Line ends at the very end are dropped however many there are, but \x03 becomes a line break
    // that stays: "a\x03\n" loses its last byte and gives "a\n".
    const Case lineCases[] = {
        {"a\r\nb\r", "a\nb"},
        {"a\rb\r\r", "a\nb"},
        {"a\x03", "a\n"},
        {"a\x03\n", "a\n"},
        {"a\n\nb", "a\n\nb"},
        {"\r\n", ""},
        {"", ""},
    };
    for (const Case& c : lineCases) EXPECT_EQ(lines(c.in), c.out) << c.in;
    // Zero bytes go from the end only; one in the middle is content.
    const Case nulCases[] = {
        {"ab\0\0"s, "ab"},
        {"a\0b"s, "a\0b"s},
        {"\0"s, ""},
        {"", ""},
    };
    for (const Case& c : nulCases) EXPECT_EQ(trimNul(c.in), c.out) << c.in;
    // Half of a surrogate pair becomes U+FFFD and the byte pair after it is still read on its own.
    // D83D DE00 is a whole pair: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An odd last byte is
    // dropped.
    const struct {
        std::vector<uint8_t> in;
        std::string out;
    } utf16Cases[] = {
        {{0x00, 0x41, 0xD8, 0x00}, "A\uFFFD"},
        {{0xDC, 0x00, 0x00, 0x41}, "\uFFFDA"},
        {{0xD8, 0x00, 0xD8, 0x00}, "\uFFFD\uFFFD"},
        {{0xD8, 0x3D, 0xDE, 0x00}, "\U0001F600"},
        {{0x00, 0xE9, 0x00}, "\u00E9"},
        {{0x00}, ""},
        {{}, ""},
    };
    for (const auto& c : utf16Cases) EXPECT_EQ(utf16BE(c.in.data(), c.in.size()), c.out) << c.in.size();
}

TEST(PsdEngineData, SignaturesWriteShortestNumbersAndTellStylesApart) {
    // The parts are Font, FontSize, the fill's Values, FauxBold and FauxItalic, with a bar between
    // them. A missing number is written -1.0, while one of the wrong kind counts as true 1.0 and
    // otherwise 0.0, so "big" gives 0.0. Whole numbers keep a ".0", and 0.30000000000000004 needs
    // its 17 digits to differ from 0.3.
    const struct {
        EValue::Dict style;
        std::string expected;
    } cases[] = {
        {{}, "-1.0|-1.0|||"},
        {{{"Font", 0.0}, {"FontSize", 12.0}, {"FauxBold", true}, {"FauxItalic", false}}, "0.0|12.0||True|False"},
        {{{"Font", -0.0}, {"FontSize", 0.1}}, "-0.0|0.1|||"},
        {{{"Font", true}, {"FontSize", "big"}}, "1.0|0.0|||"},
        {{{"FontSize", 0.30000000000000004}}, "-1.0|0.30000000000000004|||"},
        {{{"FontSize", 1e21}}, "-1.0|1e+21|||"},
        {{{"FillColor", D({{"Values", L({1.0, 0.5, false, "x"})}})}}, "-1.0|-1.0|1.0,0.5,0.0,0.0||"},
        {{{"FillColor", L({1.0})}}, "-1.0|-1.0|||"},
        {{{"FillColor", D({{"Values", 1.0}})}}, "-1.0|-1.0|||"},
        {{{"FauxBold", "yes"}, {"FauxItalic", 2.0}}, "-1.0|-1.0||yes|2.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(signature(&c.style), c.expected) << c.expected;
    // No style at all gives an empty signature, which differs from the "-1.0|-1.0|||" of an empty
    // style.
    EXPECT_EQ(signature(nullptr), "");

    // Nested values stand for their whole content.
    const EValue::Dict listA = {{"FauxBold", L({1.0, "a"})}};
    const EValue::Dict listB = {{"FauxBold", L({1.0, "b"})}};
    const EValue::Dict dictA = {{"FauxItalic", D({{"X", 1.0}, {"Y", L({})}})}};
    const EValue::Dict dictB = {{"FauxItalic", D({{"X", 1.0}, {"Y", D({})}})}};
    // A string spelled like a written-out dictionary; its signature must still differ from that of
    // the real dictionary.
    const EValue::Dict textB = {{"FauxItalic", "<< (X) 1.0 (Y) [ ] >>"}};
    EXPECT_NE(signature(&listA), signature(&listB));
    EXPECT_NE(signature(&dictA), signature(&dictB));
    EXPECT_NE(signature(&dictA), signature(&textB));
    const EValue::Dict none;
    EXPECT_NE(signature(&dictA), signature(&none));
}
