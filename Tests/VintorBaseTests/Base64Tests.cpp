/*
 * Checks the Base64 writer and its two readers against fixed texts and against each other. The
 * plain reader takes empty text and ignores leftover bits in the last symbol; the canonical reader
 * refuses both.
 */
#include "VintorBase/Base64.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace vintor;

namespace {

std::vector<uint8_t> bytesOf(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

} // namespace

TEST(Base64, WritesTheStandardAlphabetPadded) {
    struct Case {
        const char* bytes;
        const char* text;
    };
    // RFC 4648's own examples.
    const Case cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},      {"foo", "Zm9v"},
                          {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const Case& c : cases) {
        EXPECT_EQ(base64(bytesOf(c.bytes)), c.text) << c.bytes;
        EXPECT_EQ(unbase64(c.text), bytesOf(c.bytes)) << c.text;
    }
    // These 24 bits split into the sextets 62, 63, 62, 63, so both symbols outside the letters and
    // digits appear.
    EXPECT_EQ(base64({0xFB, 0xFF, 0xBF}), "+/+/");
}

TEST(Base64, EveryByteValueComesBack) {
    for (size_t size = 0; size < 7; ++size) {
        std::vector<uint8_t> bytes;
        for (int v = 0; v < 256; ++v) {
            bytes.resize(size);
            // As 7 is odd, v * 7 modulo 256 takes each byte value once while v runs, and the shift
            // by k * 31 keeps that true at every position.
            for (size_t k = 0; k < size; ++k) bytes[k] = uint8_t(v * 7 + int(k) * 31);
            const std::string text = base64(bytes);
            EXPECT_EQ(unbase64(text), bytes) << text;
            // Size 0 encodes to empty text, which the canonical reader refuses.
            EXPECT_EQ(canonicalUnbase64(text), size ? std::optional(bytes) : std::nullopt) << text;
        }
    }
}

TEST(Base64, ReadingRefusesWhatIsNotWholeBase64) {
    for (const char* bad : {"aGVsbG8", "aGVs bG8=", "aGVsbG8*", "a===", "aGk=aGk=", "====", "aG\nk=", "aGk-", "aGk_"})
        EXPECT_FALSE(unbase64(bad)) << bad;
    // The dropped bits are not looked at by the plain reader.
    EXPECT_EQ(unbase64("aGl="), bytesOf("hi"));
    // B stands for 000001: its top two bits complete the h, and the low four, 0001, are dropped.
    EXPECT_EQ(unbase64("aB=="), bytesOf("h"));
    EXPECT_EQ(unbase64(""), std::vector<uint8_t>{});
}

TEST(Base64, CanonicalReadingIsStrict) {
    EXPECT_EQ(canonicalUnbase64("aGVsbG8="), (std::vector<unsigned char>{'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(canonicalUnbase64("aGk="), (std::vector<unsigned char>{'h', 'i'}));
    EXPECT_EQ(canonicalUnbase64("aA=="), (std::vector<unsigned char>{'h'}));
    // The last two fail only for their leftover bits; the plain reader takes them as "hi" and "h".
    for (const char* bad : {"", "aGVsbG8", "aGVs bG8=", "aGVsbG8*", "a===", "aGk=aGk=", "aGl=", "aB=="})
        EXPECT_FALSE(canonicalUnbase64(bad)) << bad;
}
