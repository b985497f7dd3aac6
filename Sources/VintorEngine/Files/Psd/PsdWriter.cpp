/*
 * Collects big-endian values in a buffer that either stays in memory or is emptied into a file
 * descriptor in large pieces. The count in flushed records how much has left the buffer, which
 * lets patch reach a position on either side of that border. Length fields rely on this: the
 * caller notes the position, reserves zeros, writes the content and then calls end with the noted
 * position.
 */
#include "VintorEngine/Files/Psd/PsdWriter.hpp"

#include "VintorBase/UTF8.hpp"
#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Files/Psd/PsdReader.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vintor {

PsdWriter::PsdWriter() { buf.reserve(256); }

PsdWriter::PsdWriter(int fd) : fd(fd) { buf.reserve(size_t(4) << 20); }

void PsdWriter::u8(int64_t v) { buf.push_back(uint8_t(v)); }

// Keeps the low 16 bits, so a negative number comes out in two's complement: -1 is FF FF.
void PsdWriter::u16(int64_t v) {
    buf.push_back(uint8_t(uint64_t(v) >> 8));
    buf.push_back(uint8_t(v));
}

void PsdWriter::u32(int64_t v) {
    for (int s = 24; s >= 0; s -= 8) buf.push_back(uint8_t(uint64_t(v) >> s));
}

void PsdWriter::i64(int64_t v) {
    for (int s = 56; s >= 0; s -= 8) buf.push_back(uint8_t(uint64_t(v) >> s));
}

void PsdWriter::f64(double v) { i64(int64_t(std::bit_cast<uint64_t>(v))); }

void PsdWriter::text(const std::string& utf8) {
    const std::u16string units = utf16Of(utf8);
    // The count includes the terminating zero: "ab" is written as 3, then a, b and 0, and an empty
    // string as 1 and 0.
    u32(int64_t(units.size()) + 1);
    for (char16_t c : units) u16(c);
    u16(0);
}

void PsdWriter::latin1(const std::string& utf8) {
    // One byte for each character; those above 255 become a question mark, code 63.
    for (char32_t c : scalarsOf(utf8)) u8(c < 256 ? int64_t(c) : 63);
}

void PsdWriter::bytes(const uint8_t* p, size_t n) {
    buf.insert(buf.end(), p, p + n);
    // The other put methods only grow the buffer, so it can pass 4 MiB until the next call here.
    if (fd >= 0 && buf.size() >= (size_t(4) << 20)) flush();
}

void PsdWriter::zeros(int64_t count) {
    if (count > 0) buf.insert(buf.end(), size_t(count), uint8_t(0));
}

std::vector<uint8_t> PsdWriter::be64(int64_t v) {
    std::vector<uint8_t> out(8);
    for (int i = 0; i < 8; ++i) out[size_t(i)] = uint8_t(uint64_t(v) >> (56 - 8 * i));
    return out;
}

namespace {

[[noreturn]] void psdWriterFailed(int code) {
    throw PsdError(std::string("The Photoshop file could not be written: ") + std::strerror(code) + ".");
}

} // namespace

void PsdWriter::flush() {
    if (fd < 0 || buf.empty()) return;
    size_t done = 0;
    while (done < buf.size()) {
        const ssize_t n = ::write(fd, buf.data() + done, buf.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A failed write leaves the count and the buffer as they were; the file is abandoned.
        if (n < 0) psdWriterFailed(errno);
        // A write that makes no progress would loop forever, so it is reported as a full disk.
        if (n == 0) psdWriterFailed(ENOSPC);
        done += size_t(n);
    }
    flushed += int64_t(buf.size());
    buf.clear();
}

void PsdWriter::patch(int64_t at, const std::vector<uint8_t>& b) {
    const int64_t count = int64_t(b.size());
    // The part already in the file goes there with one positioned write.
    const int64_t inFile = std::clamp<int64_t>(flushed - at, 0, count);
    // A patch can straddle the border. With 100 bytes flushed, eight bytes at position 96 put four
    // in the file and four at the start of the buffer.
    if (inFile > 0) {
        ssize_t n;
        do n = ::pwrite(fd, b.data(), size_t(inFile), off_t(at));
        while (n < 0 && errno == EINTR);
        if (n != ssize_t(inFile)) psdWriterFailed(n < 0 ? errno : EIO);
    }
    const int64_t rest = count - inFile;
    if (rest <= 0) return;
    const int64_t into = at + inFile - flushed;
    // A patch never extends what has been written.
    if (into < 0 || into + rest > int64_t(buf.size())) return;
    std::memcpy(buf.data() + into, b.data() + inFile, size_t(rest));
}

void PsdWriter::end(int64_t at, bool wide) {
    // The length excludes the field itself: a four-byte field at 100 with the position now at 154
    // gives 50.
    const int64_t length = position() - at - (wide ? 8 : 4);
    if (wide) {
        patch(at, be64(length));
        return;
    }
    // A four-byte length above 2147483647 is refused before the field is touched.
    if (length > 0x7FFFFFFFLL) throw PsdFail::tooBig();
    std::vector<uint8_t> b = be64(length);
    patch(at, {b.begin() + 4, b.end()});
}

} // namespace vintor
