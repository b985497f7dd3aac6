#pragma once

// The one stream every byte of a written PSD or PSB file goes through:
// big-endian fields appended to a buffer, handed to the file in large pieces,
// and length fields filled in after the data they measure. Without a file it
// is the in-memory builder of blocks and descriptors.

#include <cstdint>
#include <string>
#include <vector>

namespace vintor {

class PsdWriter {
public:
    // An in-memory writer.
    PsdWriter();
    // A writer into an open file descriptor it does not own (a SafeFile's).
    explicit PsdWriter(int fd);
    PsdWriter(const PsdWriter&) = delete;
    PsdWriter& operator=(const PsdWriter&) = delete;

    std::vector<uint8_t> buf;
    int64_t flushed = 0;
    int fd = -1;

    // The file offset of the next byte.
    int64_t position() const { return flushed + int64_t(buf.size()); }

    void u8(int64_t v);
    void u16(int64_t v);
    void u32(int64_t v);
    void i64(int64_t v);
    void f64(double v);
    // The PSD Unicode string: count of UTF-16 units plus one, the units, a 0.
    void text(const std::string& utf8);
    // One byte a character: signatures, keys and Pascal strings.
    void latin1(const std::string& utf8);
    // A file-backed writer flushes once its buffer holds 4 MiB or more.
    void bytes(const uint8_t* p, size_t n);
    void bytes(const std::vector<uint8_t>& b) { bytes(b.data(), b.size()); }
    void zeros(int64_t count);
    void flush();
    // Overwrites bytes already written, in the buffer or in the file.
    void patch(int64_t at, const std::vector<uint8_t>& b);
    // Fills the length field at `at` (8 bytes when wide, else 4) with the
    // count of bytes written after it; PsdFail::tooBig when a 4-byte field
    // cannot hold it.
    void end(int64_t at, bool wide);
    static std::vector<uint8_t> be64(int64_t v);
};

} // namespace vintor
