// PNG through libpng (reading, with libdeflate for the pixels of a sound 8-bit RGB or RGBA
// file) and zlib (writing, on all cores).

#include "VintorPlatform/ImageCodecs.hpp"

#include "VintorPlatform/CodecSupport.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

namespace vintor::ImageCodecs {

using namespace detail;

namespace {

// Reading

// Deflate cannot expand one input byte to more than 1032 output bytes, so a
// PNG whose pixels need more than that per remaining byte is damaged.
constexpr uint64_t deflateMaxRatio = 1032;
// Bytes of compressed PNG pixels libpng asks for at a time.
constexpr size_t pngReadPiece = 512;

struct PngState {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    int64_t maxPixels = 0;
    const Target* target = nullptr;
    bool decodePixels = false;
    Header header;
    Status status = Status::unreadable;
    Canvas canvas;
    std::vector<uint8_t> icc;
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Rows of every pass finished, and whether reading ran past the last byte.
    int64_t rows = 0;
    bool ranOut = false;
    // Whether the pixels may be left to the whole-stream reader; when they are,
    // the bytes a pixel it reads (else 0) and where the first IDAT's data starts.
    bool tryWhole = false;
    int wholeBytes = 0;
    size_t wholeAt = 0;

    ~PngState() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep out, png_size_t n) {
    auto* s = static_cast<PngState*>(png_get_io_ptr(png));
    if (n > s->size - s->at) {
        s->ranOut = true;
        png_error(png, "truncated");
    }
    std::memcpy(out, s->data + s->at, n);
    s->at += n;
}

// Runs under libpng's jump buffer: only the state record is changed.
void pngRun(PngState& s) {
    if (setjmp(png_jmpbuf(s.png))) {
        // Rows finished before libpng gave up (data cut short, a damaged
        // stream, a chunk failing its check) are the picture read in part.
        s.status = s.rows > 0 ? Status::ok : Status::unreadable;
        if (s.rows > 0) note(s.header.damage, s.ranOut ? Damage::endsEarly : Damage::damaged);
        return;
    }
    png_structp png = s.png;
    png_infop info = s.info;
    // Sizes are checked against the pixel limit below, so libpng's own limits
    // stay wide; chunks that are not about pixels are skipped unread.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_chunk_malloc_max(png, 8 << 20);
    png_set_chunk_cache_max(png, 128);
    static const png_byte skipped[] = "tEXt\0zTXt\0iTXt\0sPLT\0hIST\0tIME\0sCAL\0pCAL\0oFFs\0sBIT\0bKGD";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, skipped, int(sizeof skipped / 5));
    png_set_read_fn(png, &s, pngRead);
    // The compressed pixels are read in small pieces, so a file cut short
    // loses only the rows the missing piece held.
    png_set_compression_buffer_size(png, pngReadPiece);
    png_read_info(png, info);

    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
    Header& hd = s.header;
    hd.format = Format::png;
    hd.images = 1;
    hd.width = w;
    hd.height = h;
    hd.bits = depth > 8 ? 16 : 8;
    png_charp iccName = nullptr;
    int iccCompression = 0;
    png_bytep icc = nullptr;
    png_uint_32 iccSize = 0;
    if (png_get_iCCP(png, info, &iccName, &iccCompression, &icc, &iccSize) && icc && iccSize > 0) {
        hd.hadProfile = true;
        if (s.decodePixels) s.icc.assign(icc, icc + iccSize);
    }
    png_uint_32 xppu = 0, yppu = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &xppu, &yppu, &unit) && unit == PNG_RESOLUTION_METER) hd.dpi = double(xppu) * 0.0254;
#ifdef PNG_eXIf_SUPPORTED
    png_uint_32 exifSize = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &exifSize, &exif) && exif) {
        int o = readExif(exif, exifSize).orientation;
        if (o) hd.orientation = o;
    }
#endif
    if (!s.decodePixels) {
        s.status = Status::ok;
        return;
    }
    if (tooBig(hd.width, hd.height, s.maxPixels)) {
        s.status = Status::tooBig;
        return;
    }
    // Pixels the remaining bytes cannot hold even at deflate's best are never allocated.
    uint64_t needed = (uint64_t(png_get_rowbytes(png, info)) + 1) * uint64_t(h);
    if (needed / deflateMaxRatio > uint64_t(s.size - s.at)) return;

    // 8-bit RGB or RGBA with no transparent colour and no interlace: the
    // pixels need no libpng transform, and a sound stream is read whole after.
    if (s.tryWhole && depth == 8 && interlace == PNG_INTERLACE_NONE &&
        (colour == PNG_COLOR_TYPE_RGB || colour == PNG_COLOR_TYPE_RGB_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
        s.wholeBytes = colour == PNG_COLOR_TYPE_RGB ? 3 : 4;
        s.wholeAt = s.at;
        s.status = Status::ok;
        return;
    }

    png_set_expand(png);
    if (depth == 16) png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(w) * wordBytes) return;

    if (!s.canvas.open(*s.target, w, h, hd.orientation)) return;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < h; ++y) {
            png_read_row(png, reinterpret_cast<png_bytep>(s.canvas.px + int64_t(y) * w), nullptr);
            ++s.rows;
        }
    s.status = Status::ok;
}

uint32_t be32At(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Undoes the filter of one row of n bytes in place, bpp bytes a pixel (3 or 4);
// prior is the row above, already unfiltered (all zeros for the first).
void unfilterRow(uint8_t type, uint8_t* row, const uint8_t* prior, size_t n, size_t bpp) {
    switch (type) {
    case 1:
        for (size_t i = bpp; i < n; ++i) row[i] = uint8_t(row[i] + row[i - bpp]);
        break;
    case 2:
        for (size_t i = 0; i < n; ++i) row[i] = uint8_t(row[i] + prior[i]);
        break;
    case 3:
        for (size_t i = 0; i < bpp && i < n; ++i) row[i] = uint8_t(row[i] + (prior[i] >> 1));
        for (size_t i = bpp; i < n; ++i) row[i] = uint8_t(row[i] + ((unsigned(row[i - bpp]) + prior[i]) >> 1));
        break;
    case 4: {
#if defined(__SSE2__)
        // A pixel at a time, its channels side by side in 16-bit lanes.
        const __m128i zero = _mm_setzero_si128();
        auto load = [&](const uint8_t* p) {
            int32_t v = 0;
            std::memcpy(&v, p, bpp);
            return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero);
        };
        auto magnitude = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
        __m128i a = zero, c = zero;
        for (size_t i = 0; i + bpp <= n; i += bpp) {
            const __m128i b = load(prior + i), x = load(row + i);
            // With p = a + b - c: |p - a|, |p - b| and |p - c|.
            const __m128i pa = magnitude(_mm_sub_epi16(b, c)), pb = magnitude(_mm_sub_epi16(a, c));
            const __m128i pc = magnitude(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
            // a where pa <= pb and pa <= pc, else b where pb <= pc, else c.
            const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
            const __m128i isC = _mm_and_si128(notA, _mm_cmpgt_epi16(pb, pc));
            __m128i predicted = _mm_or_si128(_mm_andnot_si128(notA, a), _mm_and_si128(notA, b));
            predicted = _mm_or_si128(_mm_andnot_si128(isC, predicted), _mm_and_si128(isC, c));
            a = _mm_and_si128(_mm_add_epi16(x, predicted), _mm_set1_epi16(0xFF));
            c = b;
            const int32_t out = _mm_cvtsi128_si32(_mm_packus_epi16(a, zero));
            std::memcpy(row + i, &out, bpp);
        }
#else
        for (size_t i = 0; i < n; ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0;
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            row[i] = uint8_t(row[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
        }
#endif
        break;
    }
    default:
        break;
    }
}

struct Inflater {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~Inflater() {
        if (d) libdeflate_free_decompressor(d);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    Inflater() = default;
};

enum class Whole { read, declined, noCanvas };

// The pixels of a file whose header libpng has read (see tryWhole), read from
// all its IDAT chunks at once. Declines, having asked for no pixel memory,
// whenever the file is not sound throughout (a chunk cut short or failing its
// check, a stream that fails its check or holds other than the rows, a filter
// PNG does not have): libpng then reads it again, so damage is told as before.
Whole readWhole(PngState& s) {
    constexpr Whole declined = Whole::declined;
    const uint8_t* data = s.data;
    const size_t size = s.size;
    if (s.wholeAt < 8 || s.wholeAt > size || std::memcmp(data + s.wholeAt - 4, "IDAT", 4) != 0) return declined;
    // The chunks in turn: each whole and passing its check, up to the first that is not IDAT.
    size_t at = s.wholeAt - 8, total = 0, count = 0;
    const uint8_t* only = nullptr;
    for (;;) {
        if (size - at < 12) return declined;
        const uint32_t length = be32At(data + at);
        if (length > PNG_UINT_31_MAX) return declined;
        if (std::memcmp(data + at + 4, "IDAT", 4) != 0) break;
        if (length > size - at - 12) return declined;
        if (libdeflate_crc32(0, data + at + 4, size_t(length) + 4) != be32At(data + at + 8 + length)) return declined;
        only = data + at + 8;
        total += length;
        ++count;
        at += 12 + size_t(length);
    }
    std::unique_ptr<uint8_t[]> joined;
    if (count > 1) {
        joined.reset(new (std::nothrow) uint8_t[total]);
        if (!joined) return declined;
        size_t made = 0;
        for (size_t c = s.wholeAt - 8; made < total;) {
            const uint32_t length = be32At(data + c);
            std::memcpy(joined.get() + made, data + c + 8, length);
            made += length;
            c += 12 + size_t(length);
        }
        only = joined.get();
    }
    // libpng inflates with the window the stream's header names, so a stream
    // reaching back further fails there: only one naming the full window is read here.
    if (total < 2 || only[0] != 0x78) return declined;
    const int64_t w = s.header.width, h = s.header.height;
    const size_t bpp = size_t(s.wholeBytes), n = size_t(w) * bpp, stride = n + 1;
    const size_t filteredSize = stride * size_t(h);
    std::unique_ptr<uint8_t[]> filtered(new (std::nothrow) uint8_t[filteredSize]);
    Inflater inflater;
    if (!filtered || !inflater.d) return declined;
    if (libdeflate_zlib_decompress(inflater.d, only, total, filtered.get(), filteredSize, nullptr) != LIBDEFLATE_SUCCESS)
        return declined;
    joined.reset();
    for (int64_t y = 0; y < h; ++y)
        if (filtered[size_t(y) * stride] > 4) return declined;

    if (!s.canvas.open(*s.target, w, h, s.header.orientation)) return Whole::noCanvas;
    std::vector<uint8_t> zeros(n, 0);
    const uint8_t* prior = zeros.data();
    for (int64_t y = 0; y < h; ++y) {
        uint8_t* row = filtered.get() + size_t(y) * stride;
        unfilterRow(row[0], row + 1, prior, n, bpp);
        prior = ++row;
        uint32_t* out = s.canvas.px + y * w;
        if (bpp == 4)
            for (int64_t x = 0; x < w; ++x, row += 4) out[x] = word(row[3], row[0], row[1], row[2]);
        else
            for (int64_t x = 0; x < w; ++x, row += 3) out[x] = word(255, row[0], row[1], row[2]);
    }
    s.rows = h;
    return Whole::read;
}

} // namespace

Status detail::decodePng(const uint8_t* data, size_t size, int64_t maxPixels, const Target* target, Header& header,
                         int64_t& width, int64_t& height) {
    auto start = [&](PngState& s, bool tryWhole) {
        s.data = data;
        s.size = size;
        s.maxPixels = maxPixels;
        s.target = target;
        s.decodePixels = target != nullptr;
        s.tryWhole = tryWhole && s.decodePixels;
        s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, pngError, pngWarning);
        if (!s.png) return false;
        s.info = png_create_info_struct(s.png);
        if (!s.info) return false;
        pngRun(s);
        return true;
    };
    PngState first;
    if (!start(first, true)) return Status::unreadable;
    std::unique_ptr<PngState> again;
    const Whole whole = first.wholeBytes ? readWhole(first) : Whole::read;
    if (whole == Whole::noCanvas) return Status::unreadable;
    if (whole == Whole::declined) {
        // Not sound throughout: libpng reads the pixels, keeping what it can.
        again = std::make_unique<PngState>();
        if (!start(*again, false)) return Status::unreadable;
    }
    PngState& s = again ? *again : first;
    header = s.header;
    if (s.status != Status::ok || !target) return s.status;
    if (!s.icc.empty()) matchToSRGB(s.icc, s.canvas.px, s.canvas.w * s.canvas.h);
    s.canvas.finish(width, height);
    return Status::ok;
}

// Writing

namespace {

// zlib's level 2 writes a 512 x 512 photograph about four times faster than
// the default level 6, for files some 30 per cent larger. Each row takes the
// filter whose bytes, read as signed, sum smallest in size (libpng's own
// per-row choice).
constexpr int pngWriteLevel = 2;
// Filtered bytes deflated as one band on one core; the bands are joined into
// one zlib stream, so the file is an ordinary PNG any reader takes.
constexpr size_t pngBandBytes = size_t(1) << 20;
// What deflate may look back over, and so what each band is primed with.
constexpr size_t deflateWindow = size_t(1) << 15;

uint8_t paeth(uint8_t a, uint8_t b, uint8_t c) {
    const int p = int(a) + int(b) - int(c);
    const int pa = std::abs(p - int(a)), pb = std::abs(p - int(b)), pc = std::abs(p - int(c));
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The filter byte and filtered bytes of a row of n bytes (4 a pixel) into out
// (n + 1 bytes); above is the row before, all zeros for the first.
void filterRow(const uint8_t* row, const uint8_t* above, size_t n, uint8_t* out, std::vector<uint8_t>& trial) {
    trial.resize(n);
    auto cost = [](const uint8_t* d, size_t count) {
        uint64_t sum = 0;
        for (size_t i = 0; i < count; ++i) sum += d[i] < 128 ? d[i] : 256 - d[i];
        return sum;
    };
    // One loop a filter, so each is a plain loop the compiler can vectorise; the first
    // pixel has nothing to its left.
    auto run = [&](int type, uint8_t* d) {
        const size_t left = std::min<size_t>(4, n);
        switch (type) {
        case 1:
            for (size_t i = 0; i < left; ++i) d[i] = row[i];
            for (size_t i = 4; i < n; ++i) d[i] = uint8_t(row[i] - row[i - 4]);
            break;
        case 2:
            for (size_t i = 0; i < n; ++i) d[i] = uint8_t(row[i] - above[i]);
            break;
        case 3:
            for (size_t i = 0; i < left; ++i) d[i] = uint8_t(row[i] - above[i] / 2);
            for (size_t i = 4; i < n; ++i) d[i] = uint8_t(row[i] - ((unsigned(row[i - 4]) + above[i]) >> 1));
            break;
        default:
            for (size_t i = 0; i < left; ++i) d[i] = uint8_t(row[i] - above[i]);
            for (size_t i = 4; i < n; ++i) d[i] = uint8_t(row[i] - paeth(row[i - 4], above[i], above[i - 4]));
            break;
        }
    };
    out[0] = 0;
    std::memcpy(out + 1, row, n);
    uint64_t best = cost(out + 1, n);
    for (int type = 1; type <= 4; ++type) {
        run(type, trial.data());
        const uint64_t c = cost(trial.data(), n);
        if (c < best) {
            best = c;
            out[0] = uint8_t(type);
            std::memcpy(out + 1, trial.data(), n);
        }
    }
}

// What one core reuses from band to band: fresh memory costs a page fault a page.
struct BandWork {
    z_stream z{};
    bool ready = false;
    std::vector<uint8_t> input, before, row, above, trial;
    BandWork() { ready = deflateInit2(&z, pngWriteLevel, Z_DEFLATED, -15, 8, Z_FILTERED) == Z_OK; }
    ~BandWork() {
        if (ready) deflateEnd(&z);
    }
    BandWork(const BandWork&) = delete;
    BandWork& operator=(const BandWork&) = delete;
};

// Filtered rows first ... last - 1 (with their filter bytes) into out.
void filterRows(const uint32_t* pixels, int64_t width, int64_t first, int64_t last, std::vector<uint8_t>& out,
                BandWork& work) {
    const size_t n = size_t(width) * 4;
    work.above.assign(n, 0);
    work.row.resize(n);
    if (first > 0) rgbaRow(pixels, width, first - 1, work.above.data());
    out.resize(size_t(last - first) * (n + 1));
    for (int64_t y = first; y < last; ++y) {
        rgbaRow(pixels, width, y, work.row.data());
        filterRow(work.row.data(), work.above.data(), n, out.data() + size_t(y - first) * (n + 1), work.trial);
        std::swap(work.row, work.above);
    }
}

struct Band {
    int64_t first = 0, last = 0;
    // Left uninitialised: only what deflate writes is ever touched.
    std::unique_ptr<uint8_t[]> out;
    size_t size = 0;
    uLong adler = 1;
    size_t inputBytes = 0;
    bool failed = false;
};

// Band b's rows filtered and deflated as raw deflate data that ends on a byte
// boundary (the last band ends the stream), primed with the filtered bytes
// just before it, so joining the bands in order gives one valid stream.
void deflateBand(const uint32_t* pixels, int64_t width, Band& band, bool lastBand, BandWork& work) {
    const size_t rowBytes = size_t(width) * 4 + 1;
    std::vector<uint8_t>& input = work.input;
    filterRows(pixels, width, band.first, band.last, input, work);
    band.inputBytes = input.size();
    band.adler = 1;
    for (size_t at = 0; at < input.size();) {
        const size_t step = std::min<size_t>(input.size() - at, size_t(1) << 30);
        band.adler = adler32(band.adler, input.data() + at, uInt(step));
        at += step;
    }
    z_stream& z = work.z;
    if (!work.ready || deflateReset(&z) != Z_OK) {
        band.failed = true;
        return;
    }
    if (band.first > 0) {
        // Filtering depends only on a row and the one above, so the rows
        // before the band are filtered again here rather than waited for.
        const int64_t rows = int64_t((deflateWindow + rowBytes - 1) / rowBytes);
        std::vector<uint8_t>& before = work.before;
        filterRows(pixels, width, std::max<int64_t>(band.first - rows, 0), band.first, before, work);
        const size_t keep = std::min(before.size(), deflateWindow);
        if (deflateSetDictionary(&z, before.data() + before.size() - keep, uInt(keep)) != Z_OK) {
            band.failed = true;
            return;
        }
    }
    const size_t capacity = size_t(deflateBound(&z, uLong(input.size()))) + 64;
    band.out.reset(new uint8_t[capacity]);
    // zlib counts in 32 bits: a very wide row goes in by pieces.
    constexpr size_t piece = size_t(1) << 30;
    size_t in = 0, made = 0;
    for (;;) {
        const size_t give = std::min(input.size() - in, piece), room = std::min(capacity - made, piece);
        const bool all = in + give == input.size();
        z.next_in = input.data() + in;
        z.avail_in = uInt(give);
        z.next_out = band.out.get() + made;
        z.avail_out = uInt(room);
        const int status = deflate(&z, all ? (lastBand ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH);
        in += give - z.avail_in;
        made += room - z.avail_out;
        if (status == Z_STREAM_END) break;
        if (status != Z_OK && status != Z_BUF_ERROR) {
            band.failed = true;
            return;
        }
        // A flush is complete when it left room unused.
        if (all && !lastBand && in == input.size() && z.avail_out > 0) break;
        if (made == capacity) {
            band.failed = true;
            return;
        }
    }
    band.size = made;
}

void be32(std::vector<uint8_t>& out, uint32_t v) {
    out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

struct Span {
    const uint8_t* data;
    size_t size;
};

// A chunk of type whose data is the spans in order, its length and CRC around it.
void pngChunk(std::vector<uint8_t>& out, const char* type, std::initializer_list<Span> spans) {
    size_t size = 0;
    for (const Span& span : spans) size += span.size;
    be32(out, uint32_t(size));
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    out.insert(out.end(), type, type + 4);
    for (const Span& span : spans) {
        if (!span.size) continue;
        out.insert(out.end(), span.data, span.data + span.size);
        crc = crc32_z(crc, span.data, span.size);
    }
    be32(out, uint32_t(crc));
}

// Pixels a metre for a resolution in dots per inch, within what pHYs holds;
// 0 (no chunk) for a resolution that is not a positive number.
uint32_t pixelsPerMetre(double dpi) {
    double ppm = std::round(dpi / 0.0254);
    if (!(ppm >= 1)) return 0;
    return ppm >= double(PNG_UINT_31_MAX) ? PNG_UINT_31_MAX : uint32_t(ppm);
}

} // namespace

std::vector<uint8_t> encodePng(const uint32_t* pixels, int64_t width, int64_t height, double dpi) {
    if (!pixels || width < 1 || height < 1 || width > int64_t(PNG_UINT_31_MAX) || height > int64_t(PNG_UINT_31_MAX))
        throw EncodeError("PNG cannot hold a picture of this size");
    const size_t rowBytes = size_t(width) * 4 + 1;
    const int64_t bandRows = int64_t(std::max<size_t>(1, pngBandBytes / rowBytes));
    std::vector<Band> bands(size_t((height + bandRows - 1) / bandRows));
    for (size_t i = 0; i < bands.size(); ++i) {
        bands[i].first = int64_t(i) * bandRows;
        bands[i].last = std::min<int64_t>(height, bands[i].first + bandRows);
    }
    tbb::enumerable_thread_specific<BandWork> work;
    tbb::parallel_for(size_t(0), bands.size(), [&](size_t i) {
        deflateBand(pixels, width, bands[i], i + 1 == bands.size(), work.local());
    });
    work.clear();
    size_t total = 0;
    uLong adler = 1;
    for (const Band& band : bands) {
        if (band.failed) throw EncodeError("zlib could not compress the picture");
        total += band.size + 12;
        adler = adler32_combine(adler, band.adler, z_off_t(band.inputBytes));
    }

    static constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> out;
    out.reserve(total + 128);
    out.assign(signature, signature + 8);
    std::vector<uint8_t> ihdr;
    be32(ihdr, uint32_t(width));
    be32(ihdr, uint32_t(height));
    // 8 bits a sample, RGBA, deflate, adaptive filtering, not interlaced.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    pngChunk(out, "IHDR", {{ihdr.data(), ihdr.size()}});
    const uint8_t perceptual = 0;
    pngChunk(out, "sRGB", {{&perceptual, 1}});
    if (const uint32_t ppm = pixelsPerMetre(dpi)) {
        std::vector<uint8_t> phys;
        be32(phys, ppm);
        be32(phys, ppm);
        phys.push_back(1); // the unit is the metre
        pngChunk(out, "pHYs", {{phys.data(), phys.size()}});
    }
    // One zlib stream over the IDAT chunks, a band a chunk: the header (deflate, 32 KiB window,
    // a fast level) before the first band, the Adler-32 of all the filtered bytes after the last.
    static constexpr uint8_t zlibHeader[2] = {0x78, 0x5E};
    const uint8_t trailer[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)};
    constexpr size_t chunkMost = size_t(1) << 30;
    for (size_t i = 0; i < bands.size(); ++i) {
        const uint8_t* data = bands[i].out.get();
        size_t left = bands[i].size;
        bool first = i == 0;
        do {
            const size_t step = std::min(left, chunkMost);
            const bool last = i + 1 == bands.size() && step == left;
            pngChunk(out, "IDAT", {{zlibHeader, first ? 2u : 0u}, {data, step}, {trailer, last ? 4u : 0u}});
            data += step;
            left -= step;
            first = false;
        } while (left > 0);
        bands[i].out.reset();
    }
    pngChunk(out, "IEND", {});
    return out;
}

std::vector<uint8_t> encodePng16(const uint16_t* samples, int64_t width, int64_t height) {
    // Small pictures only: the whole filtered image is compressed at once.
    constexpr int64_t most = int64_t(1) << 26;
    if (!samples || width < 1 || height < 1 || width > most || height > most || width * height > most / 8)
        throw EncodeError("PNG cannot hold a picture of this size here");
    const size_t rowBytes = size_t(width) * 8 + 1;
    std::vector<uint8_t> filtered(rowBytes * size_t(height));
    for (int64_t y = 0; y < height; ++y) {
        uint8_t* row = filtered.data() + size_t(y) * rowBytes;
        *row++ = 0; // no filter
        for (int64_t i = 0; i < width * 4; ++i) {
            const uint16_t v = samples[size_t(y * width * 4 + i)];
            *row++ = uint8_t(v >> 8);
            *row++ = uint8_t(v);
        }
    }
    uLongf packedSize = compressBound(uLong(filtered.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, filtered.data(), uLong(filtered.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw EncodeError("zlib could not compress the picture");
    static constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> out(signature, signature + 8);
    std::vector<uint8_t> ihdr;
    be32(ihdr, uint32_t(width));
    be32(ihdr, uint32_t(height));
    // 16 bits a sample, RGBA, deflate, adaptive filtering, not interlaced.
    ihdr.insert(ihdr.end(), {16, 6, 0, 0, 0});
    pngChunk(out, "IHDR", {{ihdr.data(), ihdr.size()}});
    pngChunk(out, "IDAT", {{packed.data(), size_t(packedSize)}});
    pngChunk(out, "IEND", {});
    return out;
}

} // namespace vintor::ImageCodecs
