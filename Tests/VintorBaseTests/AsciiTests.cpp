#include "VintorBase/Ascii.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vintor {
namespace {

TEST(AsciiLower, FoldsOnlyTheAsciiCapitals) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view text, lower;
    };
    const Case cases[] = {
        {"", ""},
        {"Hello World", "hello world"},
        {"sRGB IEC61966-2.1", "srgb iec61966-2.1"},
        {"AZaz@[`{09", "azaz@[`{09"},
        // UTF-8 capitals and Latin-1 bytes stay as they are, whatever the locale says.
        {"\xC3\x89t\xC3\xA9 \xC3\x84", "\xC3\x89t\xC3\xA9 \xC3\x84"},
        {"\xC0\xC9\xDE\xFF", "\xC0\xC9\xDE\xFF"},
        {"A\0B"sv, "a\0b"sv},
    };
    for (const Case& c : cases) EXPECT_EQ(asciiLower(c.text), std::string(c.lower)) << c.text;
}

TEST(AsciiEqualIgnoringCase, FoldsOnlyTheAsciiLetters) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view a, b;
        bool equal;
    };
    const Case cases[] = {
        {"", "", true},
        {"PassThrough", "passthrough", true},
        {"Ellipse", "ELLIPSE", true},
        {"@[`{", "@[`{", true},
        // Letters only: '@' and '`' sit beside 'A' and 'a' but are not one another's case.
        {"@", "`", false},
        {"[", "{", false},
        {"Arial", "Arial ", false},
        {"a\0b"sv, "A\0B"sv, true},
        // UTF-8 and Latin-1 capitals must match byte for byte, whatever the locale says.
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", false},
        {"\xC9", "\xE9", false},
        {"\xC3\x89T\xC3\xA9", "\xC3\x89t\xC3\xA9", true},
    };
    for (const Case& c : cases) EXPECT_EQ(asciiEqualIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

} // namespace
} // namespace vintor
