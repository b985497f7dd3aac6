/*
 * Checks the byte reader and its failure type by writing known bytes with PsdBytes and reading
 * them back. A read moves the reader's position, so the reads in a test have to follow the order
 * in which the bytes were written. Reads that run out of bytes are judged by the kind of PsdFail
 * they throw, which failureOf turns into a value. The last two tests leave the reader aside and
 * check which failures count as soft and what sentence they carry.
 */
#include "PsdBytes.hpp"

#include "VintorEngine/Files/Psd/PsdReader.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vintor;
using psdtest::PsdBytes;

namespace {

PsdReader readerOf(const PsdBytes& bytes) { return PsdReader(bytes.b); }

// The failure a read raised, or none when it read.
std::optional<PsdFail::Case> failureOf(const std::function<void()>& read) {
    // Only PsdFail is caught, so another exception type escapes and fails the running test instead
    // of passing for a read that worked.
    try {
        read();
    } catch (const PsdFail& fail) {
        return fail.kind;
    }
    return std::nullopt;
}

} // namespace

TEST(PsdReader, TypedReadsAreBigEndianAndAdvance) {
    PsdBytes bytes;
    // The flag given to size picks the width: 8 bytes when true, 4 when false. 0x100000000 is one
    // more than 32 bits can hold, so it comes back whole only if the wide form reads all 8 bytes.
    bytes.u8(0xFE).u16(0xBEEF).u32(0xFFFFFFFF).i32(-2).f32(1.5f).size(true, 0x100000000ull).size(false, 0xFFFFFFFF);
    bytes.raw("8BPS").raw("Caf\xE9").i64(-5).f64(-0.25);
    PsdReader r = readerOf(bytes);
    EXPECT_EQ(r.u8(), 0xFE);
    EXPECT_EQ(r.u16(), 0xBEEF);
    EXPECT_EQ(r.u32(), 4'294'967'295);
    EXPECT_EQ(r.i32(), -2);
    EXPECT_EQ(r.f32(), 1.5f);
    EXPECT_EQ(r.size(true), 4'294'967'296);
    EXPECT_EQ(r.size(false), 4'294'967'295);
    // The sum is 27, one term for each read so far; a read that moved by the wrong width would
    // show here before the keys are compared.
    EXPECT_EQ(r.pos, 1 + 2 + 4 + 4 + 4 + 8 + 4);
    EXPECT_EQ(r.key(), "8BPS");
    // Each byte is its own code point, so 0xE9 is an e with an acute accent.
    EXPECT_EQ(r.ascii(4), "Caf\xC3\xA9");
    EXPECT_EQ(r.i64(), -5);
    EXPECT_EQ(r.f64(), -0.25);
    EXPECT_EQ(r.pos, r.len);
}

TEST(PsdReader, KeysKeepTheirTrailingBlank) {
    PsdBytes bytes;
    bytes.raw("hue ").raw("hue2");
    PsdReader r = readerOf(bytes);
    EXPECT_EQ(r.key(), "hue ");
    // The second key is "hue2". If the blank were trimmed or the fourth byte ignored, the two keys
    // could no longer be told apart.
    EXPECT_NE(r.key(), "hue ");
}

TEST(PsdReader, TextIsUtf16WithoutTrailingNuls) {
    struct Case {
        std::u16string units;
        std::string want;
    };
    // The strings with NULs inside are built with an explicit length, since a plain literal would
    // end at its first NUL. Trailing NULs are dropped from the result, while the one between A and
    // B stays.
    const std::vector<Case> cases = {
        {u"", ""},
        {std::u16string(u"AB\0\0", 4), "AB"},
        {std::u16string(u"A\0B", 3), std::string("A\0B", 3)},
        {u"\u00E9\u4E2D", "\xC3\xA9\xE4\xB8\xAD"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        // Surrogates out of their pairs are not text.
        {std::u16string(1, char16_t(0xD800)) + u"x", "\xEF\xBF\xBDx"},
        {std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        PsdBytes bytes;
        bytes.text(c.units).u8(7);
        PsdReader r = readerOf(bytes);
        EXPECT_EQ(r.text(), c.want);
        // The position counts the stored units, not the text returned: "AB" with two NULs moves by
        // 4 + 2 * 4 = 12 bytes although two characters come back. The byte 7 behind the text shows
        // that the next read starts at the right place.
        EXPECT_EQ(r.pos, 4 + 2 * int64_t(c.units.size()));
        EXPECT_EQ(r.u8(), 7);
    }
}

TEST(PsdReader, SkipMovesBothWaysWithinTheBytes) {
    PsdBytes bytes;
    bytes.u32(0x01020304).u32(9);
    PsdReader r = readerOf(bytes);
    EXPECT_EQ(r.u32(), 0x01020304);
    r.skip(-4);
    EXPECT_EQ(r.u32(), 0x01020304);
    r.skip(4);
    EXPECT_EQ(r.pos, 8);
    r.skip(0);
    r.skip(-8);
    EXPECT_EQ(r.pos, 0);
    // The reader stands at 0 here, so a single step back already leaves the bytes and must fail
    // like a read past the end.
    EXPECT_EQ(failureOf([&] { r.skip(-1); }), PsdFail::Case::end);

    // The bytes are 8 long, so 9 and -9 are the nearest misses. The smallest int64_t has no
    // positive counterpart, which a range check that negates the count would trip over.
    const std::vector<int64_t> outside = {9, -9, std::numeric_limits<int64_t>::max(),
                                          std::numeric_limits<int64_t>::min()};
    for (int64_t n : outside) {
        PsdReader fresh = readerOf(bytes);
        EXPECT_EQ(failureOf([&] { fresh.skip(n); }), PsdFail::Case::end) << n;
    }
}

TEST(PsdReader, EveryReadPastTheEndFails) {
    // Three bytes: enough for u8 and u16, never for the reads below.
    PsdBytes bytes;
    bytes.u8(0).u8(0).u8(1);
    const std::vector<std::pair<const char*, std::function<void(PsdReader&)>>> reads = {
        {"u32", [](PsdReader& r) { r.u32(); }},
        {"i32", [](PsdReader& r) { r.i32(); }},
        {"f32", [](PsdReader& r) { r.f32(); }},
        {"size", [](PsdReader& r) { r.size(false); }},
        {"big size", [](PsdReader& r) { r.size(true); }},
        {"f64", [](PsdReader& r) { r.f64(); }},
        {"key", [](PsdReader& r) { r.key(); }},
        {"ascii", [](PsdReader& r) { r.ascii(4); }},
        {"negative ascii", [](PsdReader& r) { r.ascii(-1); }},
        {"bytes", [](PsdReader& r) { r.bytes(4); }},
        {"negative bytes", [](PsdReader& r) { r.bytes(-1); }},
        {"huge bytes", [](PsdReader& r) { r.bytes(std::numeric_limits<int64_t>::max()); }},
        {"buffer", [](PsdReader& r) { r.buffer(4); }},
        {"negative buffer", [](PsdReader& r) { r.buffer(-1); }},
        {"text", [](PsdReader& r) { r.text(); }},
        {"skip", [](PsdReader& r) { r.skip(4); }},
        {"u16 after u16", [](PsdReader& r) { r.u16(), r.u16(); }},
    };
    for (const auto& entry : reads) {
        PsdReader r = readerOf(bytes);
        EXPECT_EQ(failureOf([&] { entry.second(r); }), PsdFail::Case::end) << entry.first;
    }
    // A text whose count promises more units than remain.
    PsdBytes shortText;
    // The count is 2^31 units, or 2^32 bytes. Worked out in 32 bits that byte length would wrap to
    // 0 and seem to fit, so the check needs wider arithmetic.
    shortText.u32(0x80000000).u16('A');
    PsdReader r = readerOf(shortText);
    EXPECT_EQ(failureOf([&] { r.text(); }), PsdFail::Case::end);
}

TEST(PsdReader, CopiesAreTheirOwn) {
    PsdBytes bytes;
    bytes.raw("abcdef");
    PsdReader r = readerOf(bytes);
    std::vector<uint8_t> two = r.bytes(2);
    EXPECT_EQ(two, (std::vector<uint8_t>{'a', 'b'}));
    auto buffer = r.buffer(3);
    ASSERT_EQ(buffer->count, 3);
    EXPECT_EQ(std::string(buffer->p, buffer->p + 3), "cde");
    EXPECT_EQ(r.pos, 5);
    // One byte is still left at position 5; a length of zero is a valid request and gives an empty
    // result, not a failure.
    EXPECT_EQ(r.bytes(0), std::vector<uint8_t>());
    EXPECT_EQ(r.buffer(0)->count, 0);
}

TEST(PsdReader, KeepsTheOwnerOfBorrowedBytes) {
    auto owner = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{0, 0, 0, 42});
    std::weak_ptr<std::vector<uint8_t>> watch = owner;
    PsdReader r(owner->data(), int64_t(owner->size()), owner);
    // With the test's own pointer gone, only the reader can still hold the vector, so the weak
    // pointer stays alive just as long as the reader keeps its owner.
    owner.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(r.u32(), 42);
    // A negative count reads as no bytes at all.
    PsdReader empty(nullptr, -5, nullptr);
    EXPECT_EQ(empty.len, 0);
    EXPECT_EQ(failureOf([&] { empty.u8(); }), PsdFail::Case::end);
}

TEST(PsdFail, SoftIsEveryReadingFailureButTooLarge) {
    struct Case {
        std::exception_ptr error;
        bool soft;
    };
    // Being a PsdFail is not enough to be soft, as tooLarge shows. Foreign exceptions, a thrown
    // int and an empty exception_ptr must all give false without anything escaping from soft.
    const std::vector<Case> cases = {
        {std::make_exception_ptr(PsdFail::broken("Some sentence.")), true},
        {std::make_exception_ptr(PsdFail::end()), true},
        {std::make_exception_ptr(PsdFail::tooBig()), true},
        {std::make_exception_ptr(PsdFail::tooLarge()), false},
        {std::make_exception_ptr(std::runtime_error("other")), false},
        {std::make_exception_ptr(42), false},
        {nullptr, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(PsdFail::soft(cases[i].error), cases[i].soft) << i;
}

TEST(PsdFail, CarriesTheSentenceTheUserReads) {
    EXPECT_STREQ(PsdFail::broken("This is not a Photoshop file.").what(), "This is not a Photoshop file.");
    // The kinds end and tooBig share one sentence, so code that has to tell them apart must look
    // at the kind and not at the text.
    EXPECT_STREQ(PsdFail::end().what(), "This Photoshop file is damaged and could not be read.");
    EXPECT_STREQ(PsdFail::tooBig().what(), "This Photoshop file is damaged and could not be read.");
    EXPECT_STREQ(PsdFail::tooLarge().what(), "This Photoshop file is too large to open.");
    EXPECT_EQ(PsdFail::broken("x").kind, PsdFail::Case::broken);
    EXPECT_EQ(PsdFail::tooLarge().kind, PsdFail::Case::tooLarge);
}
