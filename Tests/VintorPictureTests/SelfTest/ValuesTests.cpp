/*
 * Pins the exact text that the self-test's value formatters give for lists, optionals, hexadecimal
 * numbers and geometry, since report lines are compared character by character.
 */
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"

#include <gtest/gtest.h>

using namespace vintor;

TEST(SelfTestValues, ListsOptionalsAndGeometry) {
    EXPECT_EQ(SelfTest::list(std::vector<bool>{true, false}), "[true, false]");
    EXPECT_EQ(SelfTest::list(std::vector<bool>{}), "[]");
    EXPECT_EQ(SelfTest::list(std::vector<std::string>{"a", "Say \"hi\"", "back\\slash", "two\nlines", "\x01"}),
              "[\"a\", \"Say \\\"hi\\\"\", \"back\\\\slash\", \"two\\nlines\", \"\\u{1}\"]");
    EXPECT_EQ(SelfTest::list(std::vector<double>{1, 0.5}), "[1.0, 0.5]");
    EXPECT_EQ(SelfTest::hex(0xFFE02020), "FFE02020");
    // hex drops leading zeros and hex8 pads to eight digits, so 0x00ABCDEF differs between them.
    EXPECT_EQ(SelfTest::hex(0x00ABCDEF), "ABCDEF");
    EXPECT_EQ(SelfTest::hex(0), "0");
    EXPECT_EQ(SelfTest::hex8(0x00ABCDEF), "00ABCDEF");
    EXPECT_EQ(SelfTest::hex8(0), "00000000");
    EXPECT_EQ(SelfTest::hex8(0xFFE02020), "FFE02020");
    EXPECT_EQ(SelfTest::hexLower(0xFF3060C0), "ff3060c0");
    EXPECT_EQ(SelfTest::hexLower(0x00ABCDEF), "abcdef");
    EXPECT_EQ(SelfTest::list(std::vector<int64_t>{3, -4}), "[3, -4]");
    EXPECT_EQ(SelfTest::optional(std::optional<double>(2)), "Optional(2.0)");
    EXPECT_EQ(SelfTest::optional(std::optional<std::string>("png")), "Optional(\"png\")");
    EXPECT_EQ(SelfTest::optional(std::optional<int64_t>(7)), "Optional(7)");
    EXPECT_EQ(SelfTest::optional(std::optional<bool>(false)), "Optional(false)");
    EXPECT_EQ(SelfTest::optional(std::optional<std::string>()), "nil");
    EXPECT_EQ(SelfTest::point(10, 20.5), "(10.0, 20.5)");
    EXPECT_EQ(SelfTest::size(30, 40), "(30.0, 40.0)");
    EXPECT_EQ(SelfTest::rect(0, -1.25, 30, 40), "(0.0, -1.25, 30.0, 40.0)");
    // This is -(2^53 + 1), which a double can't hold; a detour through one would change the last
    // digit.
    EXPECT_EQ(SelfTest::value(int64_t(-9007199254740993)), "-9007199254740993");
}
