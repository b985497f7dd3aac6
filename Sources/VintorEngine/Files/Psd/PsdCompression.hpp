#pragma once

// Channel data of PSD and PSB files: PackBits rows and zlib streams, the
// PackBits compressor for writing, and the splitting of long pixel loops.
// Everything works on the caller's memory and is safe to run concurrently on
// different buffers.

#include "VintorEngine/Core/Allocation.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vintor::Psd {

// Decodes one PackBits row of `count` source bytes into the n bytes at dst and
// gives the count it wrote. Never fails: what the row does not produce is left
// as it was, and nothing is read or written outside the given bounds.
int64_t unpackRow(const uint8_t* src, int64_t count, uint8_t* dst, int64_t n);

// Decodes every row of dst (rows x rowSize bytes, zero-filled) from a PackBits
// channel whose row lengths start at rowLengths[firstRow]. Rows past the end of
// the source, or past the end of the table, stay untouched. False when any row
// came out short, so that the picture is only read in part.
bool unpack(const SharedBuffer<uint8_t>& src, const std::vector<int64_t>& rowLengths, int64_t firstRow,
            SharedBuffer<uint8_t>& dst, int64_t rowSize);

// Inflates a zlib stream (header checked, checksum ignored) into at most
// `capacity` bytes at dst; gives the count written. A truncated or corrupt
// stream that produced something gives the shorter count; a bad header, or an
// error before any output, throws PsdFail::broken.
int64_t inflate(const uint8_t* src, int64_t count, uint8_t* dst, int64_t capacity);

// zlib counts in 32 bits; larger streams are handed to it in slices of this size.
constexpr int64_t inflateSlice = 2'147'483'647;

// Inflates one zlib stream a piece at a time into the caller's buffers, so a
// stream of several planes never needs room for all of them at once.
class Inflater {
public:
    // Checks the stream's header (PsdFail::broken for a bad one). At most
    // `slice` bytes are handed to zlib at a time on either side.
    Inflater(const uint8_t* src, int64_t count, int64_t slice = inflateSlice);
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Writes the stream's next bytes at dst, up to n; gives the count written,
    // short only where the stream ends or breaks off. A damaged stream that
    // never produced anything throws PsdFail::broken.
    int64_t next(uint8_t* dst, int64_t n);
    // Everything produced so far.
    int64_t produced() const { return total; }

private:
    struct Stream;
    std::unique_ptr<Stream> s;
    int64_t total = 0;
};

// PackBits-compresses `count` bytes into dst, which must hold
// packBound(count) bytes; gives the count written.
int64_t pack(const uint8_t* src, int64_t count, uint8_t* dst);
constexpr int64_t packBound(int64_t count) { return count + (count + 127) / 128; }

// Runs body over 0..<count: once on this thread for short ranges, otherwise in
// pieces of 65,536 spread over the processors. Bodies must touch disjoint data.
void span(int64_t count, const std::function<void(int64_t, int64_t)>& body);

// Below this many bytes or elements, work stays on the calling thread.
constexpr int64_t parallelThreshold = 262'144;
constexpr int64_t spanPiece = 65'536;

} // namespace vintor::Psd
