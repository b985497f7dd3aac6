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

} // namespace
} // namespace vintor
