/*
 * Checks how single code points are written as UTF-8 and how ill-formed text is repaired. Both put
 * U+FFFD, the bytes EF BF BD, where no character can stand, so whatever appendUTF8 writes must
 * pass through validUTF8 unchanged.
 */
#include "VintorBase/UTF8.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace vintor;

TEST(TextTest, AppendUTF8EncodesEachRangeAndRefusesNonCharacters) {
    const std::vector<std::pair<char32_t, std::string>> cases = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        // Surrogates and values past the last code point are not characters.
        {0xD800, "\xEF\xBF\xBD"},
        {0xDFFF, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},
        {0xFFFFFFFF, "\xEF\xBF\xBD"},
    };
    for (const auto& [c, want] : cases) {
        // The leading x shows that the encoder appends and keeps what the string already held.
        std::string out = "x";
        appendUTF8(out, c);
        EXPECT_EQ(out, "x" + want) << std::hex << uint32_t(c);
        EXPECT_EQ(validUTF8(out), out);
    }
}

TEST(TextTest, RepairReplacesEachIllFormedPartOnce) {
    // C3 needs a continuation byte and the bracket is not one, so only C3 is replaced and the
    // bracket stays.
    EXPECT_EQ(validUTF8("a\xC3(b\xFF"), "a\xEF\xBF\xBD(b\xEF\xBF\xBD");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"plain", "plain"},
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},
        // A cut sequence is one replacement, each stray byte one of its own.
        {"\xE2\x82", "\xEF\xBF\xBD"},
        {"\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        // Overlong forms, surrogates and values past U+10FFFF.
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF0\x9F\x98", "\xEF\xBF\xBD"},
    };
    // ED A0 80 gives three replacements because A0 may not follow ED, while F0 9F 98 is a valid
    // start cut short and gives one.
    for (const auto& [text, want] : cases) EXPECT_EQ(validUTF8(text), want) << text;
}
