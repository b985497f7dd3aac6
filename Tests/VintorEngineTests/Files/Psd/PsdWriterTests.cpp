/*
 * Checks PsdWriter byte by byte, both with no file behind it and on a descriptor opened by the
 * PsdWriterFile fixture. The tests work through two public members: flushed, the number of bytes
 * handed to the file, and buf, the bytes that come after them. Setting flushed by hand lets a test
 * pretend to gigabytes of output without writing them.
 */
#include <gtest/gtest.h>

#include "TempFolder.hpp"
#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Files/Psd/PsdReader.hpp"
#include "VintorEngine/Files/Psd/PsdWriter.hpp"

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vintor;

namespace {

using WriterBytes = std::vector<uint8_t>;

class PsdWriterFile : public testfiles::TempFolderTest {
protected:
    int open(const std::string& name, int flags = O_RDWR | O_CREAT | O_TRUNC) {
        // Overwrites fd without closing what it held, so a test that opens twice must close the
        // first descriptor itself.
        fd = ::open((dir / name).c_str(), flags, 0644);
        return fd;
    }
    void TearDown() override {
        if (fd >= 0) ::close(fd);
        testfiles::TempFolderTest::TearDown();
    }
    WriterBytes read(const std::string& name) {
        const std::string s = testfiles::readText(dir / name);
        return WriterBytes(s.begin(), s.end());
    }
    int fd = -1;
};

} // namespace

TEST(PsdWriter, FieldsAreBigEndianAndWrap) {
    // The wrapping cases keep the low bits: 70,000 is 0x11170, so its u16 is 0x1170. Text starts
    // with a four-byte count of UTF-16 units that includes the closing zero, so two characters
    // give 3.
    const struct {
        const char* what;
        void (*write)(PsdWriter&);
        WriterBytes bytes;
    } cases[] = {
        {"u16 of -1", [](PsdWriter& w) { w.u16(-1); }, {0xFF, 0xFF}},
        {"u16 of 70,000", [](PsdWriter& w) { w.u16(70'000); }, {0x11, 0x70}},
        {"u32 of -2", [](PsdWriter& w) { w.u32(-2); }, {0xFF, 0xFF, 0xFF, 0xFE}},
        {"i64 of 1", [](PsdWriter& w) { w.i64(1); }, {0, 0, 0, 0, 0, 0, 0, 1}},
        {"f64 of 1", [](PsdWriter& w) { w.f64(1.0); }, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"empty text", [](PsdWriter& w) { w.text(""); }, {0, 0, 0, 1, 0, 0}},
        {"text beyond Latin-1", [](PsdWriter& w) { w.text("\xC3\xA9\xE2\x82\xAC"); }, {0, 0, 0, 3, 0, 0xE9, 0x20, 0xAC, 0, 0}},
        {"latin1 with a character beyond", [](PsdWriter& w) { w.latin1("a\xE2\x82\xAC"); }, {'a', '?'}},
    };
    for (const auto& c : cases) {
        PsdWriter w;
        c.write(w);
        EXPECT_EQ(w.buf, c.bytes) << c.what;
    }
}

TEST(PsdWriter, AnInMemoryWriterKeepsEverythingAndPatchesInPlace) {
    PsdWriter w;
    const WriterBytes big(size_t(5) << 20, 7);
    w.bytes(big);
    w.flush();
    EXPECT_EQ(w.flushed, 0);
    EXPECT_EQ(w.position(), int64_t(big.size()));
    w.zeros(4);
    w.u16(9);
    // The length runs from behind the four-byte field to the current position: the two bytes of
    // u16(9), hence 2.
    w.end(int64_t(big.size()), false);
    EXPECT_EQ(WriterBytes(w.buf.end() - 6, w.buf.end()), (WriterBytes{0, 0, 0, 2, 0, 9}));
}

TEST_F(PsdWriterFile, PatchesReachTheFileTheBufferOrBoth) {
    ASSERT_GE(open("p.bin"), 0);
    PsdWriter w(fd);
    w.zeros(8);
    w.flush();
    EXPECT_EQ(w.flushed, 8);
    EXPECT_TRUE(w.buf.empty());
    // Bytes 8 to 15 stay in the buffer, so the boundary falls inside the patch at 6: 3 and 4 go to
    // the file, 5 and 6 to the buffer.
    w.zeros(8);
    w.patch(1, {1, 2});             // in the file
    w.patch(6, {3, 4, 5, 6});       // straddling
    w.patch(12, {7, 8, 9});         // in the buffer
    w.flush();
    w.flush(); // nothing left: nothing happens
    EXPECT_EQ(read("p.bin"), (WriterBytes{0, 1, 2, 0, 0, 0, 3, 4, 5, 6, 0, 0, 7, 8, 9, 0}));
}

TEST_F(PsdWriterFile, ABulkAppendOfFourMebibytesFlushes) {
    ASSERT_GE(open("b.bin"), 0);
    PsdWriter w(fd);
    w.zeros(10);
    EXPECT_EQ(w.flushed, 0);
    // With the ten zeros this makes exactly 4 MiB: reaching the limit is enough to flush.
    w.bytes(WriterBytes((size_t(4) << 20) - 10, 1));
    EXPECT_EQ(w.flushed, int64_t(4) << 20);
    EXPECT_TRUE(w.buf.empty());
}

TEST_F(PsdWriterFile, AFourByteLengthHoldsUpTo2147483647) {
    ASSERT_GE(open("l.bin"), 0);
    PsdWriter w(fd);
    w.zeros(4);
    w.flush();
    // As if 2,147,483,647 bytes had followed the field.
    w.flushed = 4 + 2'147'483'647LL;
    // The field at 0 is already flushed, so end() patches the file itself and read() sees it
    // without another flush.
    w.end(0, false);
    EXPECT_EQ(read("l.bin"), (WriterBytes{0x7F, 0xFF, 0xFF, 0xFF}));
    w.flushed += 1;
    try {
        w.end(0, false);
        ADD_FAILURE() << "a length of 2^31 fitted";
    } catch (const PsdFail& fail) {
        EXPECT_EQ(fail.kind, PsdFail::Case::tooBig);
    }
    // An 8-byte field takes it.
    w.flushed = 8 + (int64_t(1) << 33);
    EXPECT_NO_THROW(w.end(0, true));
}

TEST_F(PsdWriterFile, AFailedWriteIsTheUsersSentenceAndKeepsTheBuffer) {
    {
        const int made = open("r.bin");
        ASSERT_GE(made, 0);
        ::close(made);
    }
    ASSERT_GE(open("r.bin", O_RDONLY), 0);
    PsdWriter w(fd);
    w.u32(5);
    try {
        w.flush();
        ADD_FAILURE() << "a read-only descriptor took the bytes";
    } catch (const PsdError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("The Photoshop file could not be written: ", 0), 0u) << e.what();
        EXPECT_EQ(std::string(e.what()).back(), '.');
    }
    EXPECT_EQ(w.flushed, 0);
    EXPECT_EQ(w.buf.size(), 4u);
    // Counts the four bytes as flushed, so the patch at 0 must go to the descriptor instead of the
    // buffer, and fails there.
    w.flushed = 4;
    EXPECT_THROW(w.patch(0, {1}), PsdError);
}
