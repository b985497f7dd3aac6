/*
 * Decodes and encodes PackBits rows, inflates zlib streams in steps and splits long loops into
 * pieces. unpack turns the row lengths into offsets and runs unpackRow on each row; pack
 * alternates repeats with literals whose ends firstTriple finds. The one-shot inflate wraps an
 * Inflater, whose Stream carries zlib's state from one next call to the following one, so calls on
 * one object must not overlap. PackBits trouble shows as a short count or false, while a bad zlib
 * header throws.
 */
#include "VintorEngine/Files/Psd/PsdCompression.hpp"

#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Files/Psd/PsdReader.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <zlib.h>

namespace vintor::Psd {

// PackBits

int64_t unpackRow(const uint8_t* src, int64_t count, uint8_t* dst, int64_t n) {
    int64_t i = 0;
    int64_t o = 0;
    while (o < n && i < count) {
        // A header of 0...127 is followed by h + 1 literal bytes; 129...255 repeats the next byte
        // 257 - h times, so 254 means three copies; 128 does nothing.
        uint8_t h = src[i];
        if (h <= 127) {
            // Limited by the header, the room left and the source left. A header that is the last
            // source byte copies nothing and ends the loop.
            int64_t take = std::min({int64_t(h) + 1, n - o, count - i - 1});
            std::memcpy(dst + o, src + i + 1, size_t(take));
            i += 1 + take;
            o += take;
        } else if (h == 128) {
            i += 1;
        } else {
            // A repeat whose value byte is cut off ends the row.
            if (i + 1 >= count) break;
            int64_t take = std::min(int64_t(257 - h), n - o);
            std::memset(dst + o, src[i + 1], size_t(take));
            i += 2;
            o += take;
        }
    }
    return o;
}

bool unpack(const SharedBuffer<uint8_t>& src, const std::vector<int64_t>& rowLengths, int64_t firstRow,
            SharedBuffer<uint8_t>& dst, int64_t rowSize) {
    // Keeps the division below from seeing a zero row size; the answer is true only if there was
    // nothing to fill.
    if (rowSize < 1 || firstRow < 0) return dst.count < 1;
    int64_t tableRows = std::max<int64_t>(0, int64_t(rowLengths.size()) - firstRow);
    int64_t rows = std::min(dst.count / rowSize, tableRows);
    if (rows <= 0) return dst.count < rowSize;
    // Starts false when the table has fewer rows than dst needs.
    std::atomic<bool> whole{rows == dst.count / rowSize};
    // Each row's start is the sum of the lengths before it, so rows decode independently.
    // Sums saturate at the source's end: rows from there on are left untouched.
    std::vector<int64_t> offsets(size_t(rows) + 1, 0);
    for (int64_t r = 0; r < rows; ++r) {
        // A negative length counts as 0. Capping the length before adding keeps the sum from
        // overflowing: with 10 source bytes, lengths 4, 4, 5 give offsets 0, 4, 8, 10, and the
        // last row gets 2 bytes.
        int64_t length = std::max<int64_t>(0, rowLengths[size_t(firstRow + r)]);
        offsets[size_t(r) + 1] = std::min(src.count, offsets[size_t(r)] + std::min(length, src.count));
    }
    auto row = [&](int64_t r) {
        // Each call writes only its own row of dst, and the shared flag only ever goes to false,
        // so the order of rows does not matter.
        int64_t at = offsets[size_t(r)];
        int64_t length = std::min(std::max<int64_t>(0, rowLengths[size_t(firstRow + r)]), src.count - at);
        if (at >= src.count || unpackRow(src.p + at, length, dst.p + r * rowSize, rowSize) < rowSize)
            whole.store(false, std::memory_order_relaxed);
    };
    if (dst.count >= parallelThreshold) {
        parallelFor(rows, 16, row);
    } else {
        for (int64_t r = 0; r < rows; ++r) row(r);
    }
    return whole.load();
}

namespace {

// The first p in [from, end) that starts three equal bytes (p + 2 < count), or end. Sixteen
// places are tried at once while the three loads stay inside the row.
int64_t firstTriple(const uint8_t* src, int64_t from, int64_t end, int64_t count) {
    int64_t p = from;
#if defined(__SSE2__)
    // The third load reads up to src[p + 17], hence the 18 bytes required.
    for (; p < end && p + 18 <= count; p += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + p + 1));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + p + 2));
        // Bit i is set where bytes p + i, p + i + 1 and p + i + 2 are equal, so the lowest set bit
        // is the first triple. The block may reach past `end`, which the min corrects.
        const unsigned hits = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, b), _mm_cmpeq_epi8(b, c))));
        if (hits) return std::min(end, p + std::countr_zero(hits));
    }
#endif
    // Finishes the places too near the row's end for a full load, and does the whole search
    // without SSE2.
    for (; p < end; ++p)
        if (p + 2 < count && src[p] == src[p + 1] && src[p] == src[p + 2]) return p;
    return end;
}

} // namespace

int64_t pack(const uint8_t* src, int64_t count, uint8_t* dst) {
    int64_t j = 0;
    int64_t o = 0;
    while (j < count) {
        // One header can describe at most 128 bytes.
        const int64_t most = std::min<int64_t>(128, count - j);
        int64_t run = 1;
        while (run < most && src[j + run] == src[j]) ++run;
        // Two equal bytes stay in a literal. A repeat stores three or more bytes as two, which
        // pays for the header of a literal before it; that keeps the output within packBound.
        if (run >= 3) {
            // Runs of 3...128 give 254...129, never the idle 128. The bytes 7 7 7 7 1 2 pack to
            // 253 7, then 1 1 2.
            dst[o++] = uint8_t(257 - run);
            dst[o++] = src[j];
            j += run;
            continue;
        }
        // A literal stops before three equal bytes, which pack better as a repeat.
        const int64_t length = firstTriple(src, j + run, j + most, count) - j;
        // The search began after the run of one or two bytes, so length is 1...128 and the header
        // 0...127.
        dst[o++] = uint8_t(length - 1);
        std::memcpy(dst + o, src + j, size_t(length));
        o += length;
        j += length;
    }
    return o;
}

// Zip

namespace {

[[noreturn]] void damagedStream() { throw PsdFail::broken(psdDamaged); }

} // namespace

int64_t inflate(const uint8_t* src, int64_t count, uint8_t* dst, int64_t capacity) {
    // A lone byte is a stream cut inside its header, but nothing is asked of it.
    if (count == 1 && capacity < 1) return 0;
    // Built even when capacity is 0, so a bad header still throws.
    Inflater stream(src, count);
    return capacity <= 0 ? 0 : stream.next(dst, capacity);
}

// Holds the zlib state and the input not yet handed over. `open` is set only once inflateInit2 has
// succeeded, so the destructor never ends a stream that was not started.
struct Inflater::Stream {
    z_stream z{};
    const uint8_t* in = nullptr;
    int64_t inLeft = 0;
    int64_t slice = inflateSlice;
    bool open = false;
    bool done = false;

    ~Stream() {
        if (open) inflateEnd(&z);
    }
};

Inflater::Inflater(const uint8_t* src, int64_t count, int64_t slice) : s(std::make_unique<Stream>()) {
    // A slice of 0 would never make progress, and a larger one might not fit zlib's uInt counters.
    s->slice = std::clamp<int64_t>(slice, 1, int64_t(UINT_MAX / 2));
    if (count < 2) {
        // One byte cannot even hold the header; nothing at all is an empty stream.
        if (count == 1) damagedStream();
        s->done = true;
        return;
    }
    unsigned first = src[0];
    unsigned second = src[1];
    bool deflate = (first & 0x0F) == 8;
    bool presetDictionary = (second & 0x20) != 0;
    // The two header bytes, read as one big-endian number, must divide by 31: 0x78 0x9C is 30,876
    // = 31 * 996.
    if (!deflate || presetDictionary || (first * 256 + second) % 31 != 0) damagedStream();
    // Negative window bits mean raw deflate. The header was checked above and is stepped over
    // below, and zlib does not look for the checksum at the end.
    if (inflateInit2(&s->z, -15) != Z_OK) damagedStream();
    s->open = true;
    s->in = src + 2;
    s->inLeft = count - 2;
}

// Defined here because unique_ptr needs the complete Stream to delete it.
Inflater::~Inflater() = default;

int64_t Inflater::next(uint8_t* dst, int64_t n) {
    Stream& st = *s;
    z_stream& z = st.z;
    int64_t written = 0;
    bool failed = false;
    while (written < n && !st.done) {
        // Refilled only once zlib has used up the previous slice; leftover input stays in z for
        // the next call.
        if (z.avail_in == 0 && st.inLeft > 0) {
            int64_t take = std::min(st.inLeft, st.slice);
            z.next_in = const_cast<Bytef*>(st.in);
            z.avail_in = uInt(take);
            st.in += take;
            st.inLeft -= take;
        }
        int64_t room = std::min(n - written, st.slice);
        z.next_out = dst + written;
        z.avail_out = uInt(room);
        uInt inBefore = z.avail_in;
        int status = ::inflate(&z, Z_NO_FLUSH);
        int64_t produced = room - int64_t(z.avail_out);
        written += produced;
        total += produced;
        if (status == Z_STREAM_END) {
            st.done = true;
        } else if (status != Z_OK && status != Z_BUF_ERROR) {
            st.done = true;
            // `total` spans all calls, so an error after earlier output just ends the stream; only
            // one before the first byte throws.
            failed = total == 0;
        } else if (z.avail_in == inBefore && produced == 0 && (z.avail_in > 0 || st.inLeft == 0)) {
            // Neither side moved: the input is spent or zlib is stuck.
            st.done = true;
        }
    }
    if (failed) damagedStream();
    return written;
}

// Loops

void span(int64_t count, const std::function<void(int64_t, int64_t)>& body) {
    if (count < parallelThreshold) {
        // An empty or negative count still calls body once, with the range 0...0.
        body(0, std::max<int64_t>(count, 0));
        return;
    }
    // Rounded up: 300,000 elements make 5 pieces, the last running from 262,144 to 300,000.
    int64_t pieces = (count + spanPiece - 1) / spanPiece;
    parallelFor(pieces, 1, [&](int64_t p) { body(p * spanPiece, std::min((p + 1) * spanPiece, count)); });
}

} // namespace vintor::Psd
