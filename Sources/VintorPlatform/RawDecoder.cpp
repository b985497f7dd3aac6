#include "VintorPlatform/RawDecoder.hpp"

#include "VintorPlatform/Memory.hpp"
#include "VintorPlatform/Processors.hpp"

#include <libraw.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif
#include <tbb/blocked_range.h>
#include <tbb/combinable.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// LibRaw develops in parallel through the GNU OpenMP library it links; only
// this one call of it is needed, so its header stays out.
extern "C" void omp_set_num_threads(int count);

namespace vintor {

namespace {

// LibRaw's input: the file read with pread through a small window, since
// LibRaw asks for a few bytes at a time. LibRaw's parallel loaders take the
// lock around their seek-and-read pairs.
class PreadStream final : public LibRaw_abstract_datastream {
public:
    explicit PreadStream(const std::filesystem::path& file) {
        do fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        while (fd < 0 && errno == EINTR);
        struct stat st;
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd);
            fd = -1;
        }
        if (fd >= 0) bytes = int64_t(st.st_size);
    }
    ~PreadStream() override {
        if (fd >= 0) ::close(fd);
    }
    PreadStream(const PreadStream&) = delete;
    PreadStream& operator=(const PreadStream&) = delete;

    int valid() override { return fd >= 0; }

    int read(void* into, size_t size, size_t count) override {
        if (size == 0 || count == 0) return 0;
        if (count > size_t(INT64_MAX) / size) return 0;
        const int64_t wanted = std::min<int64_t>(int64_t(size * count), std::max<int64_t>(bytes - at, 0));
        auto* out = static_cast<uint8_t*>(into);
        int64_t done = 0;
        while (done < wanted) {
            if (at >= windowAt && at < windowAt + int64_t(window.size())) {
                const int64_t n = std::min(wanted - done, windowAt + int64_t(window.size()) - at);
                std::memcpy(out + done, window.data() + (at - windowAt), size_t(n));
                done += n;
                at += n;
                continue;
            }
            if (wanted - done >= windowBytes) {
                const int64_t n = readAt(out + done, wanted - done, at);
                if (n <= 0) break;
                done += n;
                at += n;
                continue;
            }
            if (!fill(at)) break;
        }
        return int(std::min<int64_t>(done / int64_t(size), INT32_MAX));
    }

    // A place outside the file fails and leaves the stream at its end, so
    // a caller that does not look at the result reads nothing rather than
    // bytes from elsewhere in the file.
    int seek(INT64 offset, int whence) override {
        int64_t base = whence == SEEK_CUR ? at : whence == SEEK_END ? bytes : 0;
        if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
        // Saturating, so a hostile offset cannot overflow.
        int64_t to = offset > 0 && base > INT64_MAX - offset ? INT64_MAX
                     : offset < 0 && base < INT64_MIN - offset ? INT64_MIN
                                                               : base + offset;
        if (to < 0 || to > bytes) {
            at = bytes;
            return -1;
        }
        at = to;
        return 0;
    }
    INT64 tell() override { return at; }
    INT64 size() override { return bytes; }

    // Straight from the window: LibRaw's bit readers come here for most bytes.
    int get_char() override {
        if (at >= bytes) return -1;
        if ((at < windowAt || at >= windowAt + int64_t(window.size())) && !fill(at)) return -1;
        return window[size_t(at++ - windowAt)];
    }

    char* gets(char* into, int count) override {
        if (count <= 0) return nullptr;
        int n = 0;
        while (n < count - 1) {
            const int c = get_char();
            if (c < 0) break;
            into[n++] = char(c);
            if (c == '\n') break;
        }
        into[n] = 0;
        return n > 0 ? into : nullptr;
    }

    // LibRaw reads only whole numbers ("%d") and decimals ("%f") this way;
    // parsed without the C library's locale.
    int scanf_one(const char* format, void* value) override {
        int c = get_char();
        while (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = get_char();
        char text[64];
        int n = 0;
        while (c >= 0 && n < 63 && std::strchr("+-.0123456789eE", c)) {
            text[n++] = char(c);
            c = get_char();
        }
        if (c >= 0) seek(-1, SEEK_CUR);
        if (n == 0) return c < 0 ? -1 : 0;
        const char* from = text[0] == '+' ? text + 1 : text;
        if (std::strcmp(format, "%d") == 0) {
            int v = 0;
            if (std::from_chars(from, text + n, v).ec != std::errc()) return 0;
            *static_cast<int*>(value) = v;
            return 1;
        }
        if (std::strcmp(format, "%f") == 0) {
            float v = 0;
            if (std::from_chars(from, text + n, v).ec != std::errc()) return 0;
            *static_cast<float*>(value) = v;
            return 1;
        }
        return 0;
    }

    int eof() override { return at >= bytes; }
    void* make_jas_stream() override { return nullptr; }
    // count bytes from offset, read from any thread; false when the file ends first.
    bool readWhole(void* into, int64_t count, int64_t offset) const {
        auto* out = static_cast<uint8_t*>(into);
        while (count > 0) {
            const int64_t n = readAt(out, count, offset);
            if (n <= 0) return false;
            out += n;
            count -= n;
            offset += n;
        }
        return true;
    }
    int lock() override {
        guard.lock();
        return 1;
    }
    void unlock() override { guard.unlock(); }

private:
    static constexpr int64_t windowBytes = 65536;

    int64_t readAt(uint8_t* into, int64_t count, int64_t offset) const {
        for (;;) {
            const ssize_t n = ::pread(fd, into, size_t(count), off_t(offset));
            if (n < 0 && errno == EINTR) continue;
            return n < 0 ? -1 : int64_t(n);
        }
    }

    bool fill(int64_t offset) {
        window.resize(size_t(windowBytes));
        int64_t got = 0;
        while (got < windowBytes) {
            const int64_t n = readAt(window.data() + got, windowBytes - got, offset + got);
            if (n <= 0) break;
            got += n;
        }
        window.resize(size_t(got));
        windowAt = offset;
        return got > 0;
    }

    int fd = -1;
    int64_t bytes = 0;
    int64_t at = 0;
    std::vector<uint8_t> window;
    int64_t windowAt = 0;
    std::mutex guard;
};

std::string reasonOf(int code) {
    switch (code) {
    case LIBRAW_FILE_UNSUPPORTED: return "it is not a camera-raw file of a camera this computer knows";
    case LIBRAW_UNSUFFICIENT_MEMORY:
    case LIBRAW_TOO_BIG: return "there is not enough memory to open it";
    case LIBRAW_CANCELLED_BY_CALLBACK: return "the opening was stopped";
    case LIBRAW_IO_ERROR: return "the file ends before its picture does";
    default: return "the file is damaged";
    }
}

// Why LibRaw would not open the file, as far as its header told: a picture
// too large for it, too little memory, a file cut short after naming its
// camera, or no raw file of a camera it knows.
std::string openingReason(const LibRaw& raw, int code) {
    if (code == LIBRAW_FILE_UNSUPPORTED) {
        const libraw_image_sizes_t& sizes = raw.imgdata.sizes;
        // LibRaw takes no side longer than this.
        constexpr int longest = 64000;
        if (sizes.raw_width > longest || sizes.raw_height > longest)
            return "its picture (" + std::to_string(sizes.raw_width) + " \u00d7 " + std::to_string(sizes.raw_height) +
                   " pixels) is larger than this computer's camera-raw reader takes";
    }
    if (code == LIBRAW_UNSUFFICIENT_MEMORY || code == LIBRAW_TOO_BIG) return reasonOf(code);
    // Cut short once its header named a camera; before that, a header LibRaw
    // cannot follow to its end is no camera's it knows.
    const bool named = raw.imgdata.idata.make[0] != '\0' || raw.imgdata.idata.dng_version != 0;
    return reasonOf(code == LIBRAW_IO_ERROR && named ? code : LIBRAW_FILE_UNSUPPORTED);
}

// What the TIFF directories of the stored picture (those of its size) claim
// for its tables of strips and tiles: LibRaw follows tiles as far as the
// picture's size needs and skips a table it finds too long, reading the
// samples from the file's first bytes instead, so the claims are checked here.
struct TableClaims {
    // The most tile offsets any such directory claims.
    int64_t tiles = 0;
    // Where the furthest table ends.
    int64_t end = 0;
};

TableClaims tableClaims(PreadStream& in, int64_t rawWidth, int64_t rawHeight) {
    TableClaims claims;
    uint8_t head[8];
    if (in.seek(0, SEEK_SET) != 0 || in.read(head, 1, 8) != 8) return claims;
    const bool big = head[0] == 'M' && head[1] == 'M';
    if (!big && !(head[0] == 'I' && head[1] == 'I')) return claims;
    auto number = [big](const uint8_t* b, int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= uint64_t(b[big ? i : n - 1 - i]) << (8 * (n - 1 - i));
        return int64_t(v);
    };
    auto elementBytes = [](int64_t type) -> int64_t {
        switch (type) {
        case 1: case 2: case 6: case 7: return 1;
        case 3: case 8: return 2;
        case 4: case 9: case 11: case 13: return 4;
        case 5: case 10: case 12: return 8;
        default: return 0;
        }
    };
    // Directories met, so a loop of them ends; no raw file has many.
    constexpr size_t mostDirectories = 64;
    constexpr int64_t mostEntries = 4096;
    std::vector<int64_t> queue = {number(head + 4, 4)};
    std::vector<int64_t> seen;
    while (!queue.empty() && seen.size() < mostDirectories) {
        const int64_t at = queue.back();
        queue.pop_back();
        if (at < 8 || std::find(seen.begin(), seen.end(), at) != seen.end()) continue;
        seen.push_back(at);
        uint8_t count[2];
        if (in.seek(at, SEEK_SET) != 0 || in.read(count, 1, 2) != 2) continue;
        const int64_t entries = std::min(number(count, 2), mostEntries);
        std::vector<uint8_t> table(size_t(entries * 12 + 4));
        const int64_t got = in.read(table.data(), 1, table.size());
        const int64_t whole = std::min<int64_t>(got / 12, entries);
        int64_t width = -1, height = -1, tiles = 0, end = 0;
        for (int64_t i = 0; i < whole; ++i) {
            const uint8_t* e = table.data() + 12 * i;
            const int64_t tag = number(e, 2), type = number(e + 2, 2), n = number(e + 4, 4);
            const int64_t bytes = n * elementBytes(type);
            const int64_t place = bytes <= 4 ? at + 2 + 12 * i + 8 : number(e + 8, 4);
            const int64_t value = type == 3 ? number(e + 8, 2) : number(e + 8, 4);
            if (tag == 256 && n == 1) width = value;
            if (tag == 257 && n == 1) height = value;
            // Strip and tile offsets and byte counts.
            if (tag == 273 || tag == 279 || tag == 324 || tag == 325) end = std::max(end, place + bytes);
            if (tag == 324) tiles = n;
            if (tag == 330 && (type == 4 || type == 13)) {
                // Further directories (the full-size picture of a DNG lies in one).
                const int64_t subs = std::min<int64_t>(n, 16);
                std::vector<uint8_t> offsets(size_t(subs * 4));
                if (subs == 1)
                    queue.push_back(number(e + 8, 4));
                else if (in.seek(place, SEEK_SET) == 0 && in.read(offsets.data(), 4, size_t(subs)) == subs)
                    for (int64_t k = 0; k < subs; ++k) queue.push_back(number(offsets.data() + 4 * k, 4));
            }
        }
        if (whole == entries && got >= entries * 12 + 4) queue.push_back(number(table.data() + 12 * entries, 4));
        if (width == rawWidth && height == rawHeight) {
            claims.tiles = std::max(claims.tiles, tiles);
            claims.end = std::max(claims.end, end);
        }
    }
    return claims;
}

int askCancel(void* data, LibRaw_progress, int, int) {
    const auto* cancelled = static_cast<const RawDecoder::Cancelled*>(data);
    return (*cancelled && (*cancelled)()) ? 1 : 0;
}

// Where output pixel (row, col) of the upright picture lies in LibRaw's
// picture of iw x ih pixels, as LibRaw turns it when writing a picture.
inline int64_t sourceIndex(int flip, int64_t row, int64_t col, int64_t iw, int64_t ih) {
    if (flip & 4) std::swap(row, col);
    if (flip & 2) row = ih - 1 - row;
    if (flip & 1) col = iw - 1 - col;
    return row * iw + col;
}

#if defined(__SSE2__)
// As a scalar int(v) clamped to 0-65535, lane by lane: a value out of the
// integers' range truncates to the least of them, and so to 0.
inline __m128i clampedTruncation(__m128 v) {
    const __m128i top = _mm_set1_epi32(65535);
    __m128i t = _mm_cvttps_epi32(v);
    t = _mm_andnot_si128(_mm_cmplt_epi32(t, _mm_setzero_si128()), t);
    const __m128i over = _mm_cmpgt_epi32(t, top);
    return _mm_or_si128(_mm_and_si128(over, top), _mm_andnot_si128(over, t));
}

// Eight lanes of 0-65535 as 16 bits: signed saturation, exact once the range
// is moved down by 32768, then moved back up.
inline __m128i packClamped(__m128i low, __m128i high) {
    const __m128i half = _mm_set1_epi32(32768);
    return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(low, half), _mm_sub_epi32(high, half)),
                         _mm_set1_epi16(int16_t(0x8000)));
}
#endif

// LibRaw's turn of a pixel's camera colours (three, or four) into sRGB: the
// same float operations in the same order, so the same values. out may be in.
struct CameraToRgb {
    float m[3][4];
    int colours = 3;
    void apply(const ushort* in, uint16_t* out) const {
        const float v0 = in[0], v1 = in[1], v2 = in[2], v3 = in[3];
        float o[3];
        for (int k = 0; k < 3; ++k) {
            o[k] = m[k][0] * v0 + m[k][1] * v1 + m[k][2] * v2;
            if (colours == 4) o[k] = o[k] + m[k][3] * v3;
        }
        for (int k = 0; k < 3; ++k) out[k] = uint16_t(std::clamp(int(o[k]), 0, 65535));
    }
    // n pixels side by side, into three values each; four at a time where SSE2 is.
    void applyRow(const ushort (*in)[4], uint16_t* out, int64_t n) const {
        int64_t x = 0;
#if defined(__SSE2__)
        __m128 w[3][4];
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 4; ++c) w[k][c] = _mm_set1_ps(m[k][c]);
        const __m128i zero = _mm_setzero_si128();
        for (; x + 4 <= n; x += 4) {
            const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in[x]));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in[x + 2]));
            __m128 v0 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(two, zero)), v1 = _mm_cvtepi32_ps(_mm_unpackhi_epi16(two, zero));
            __m128 v2 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(next, zero)), v3 = _mm_cvtepi32_ps(_mm_unpackhi_epi16(next, zero));
            // Pixels to channels: v0 now holds the first colour of all four.
            _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
            alignas(16) int32_t lanes[3][4];
            for (int k = 0; k < 3; ++k) {
                __m128 o = _mm_add_ps(_mm_add_ps(_mm_mul_ps(w[k][0], v0), _mm_mul_ps(w[k][1], v1)), _mm_mul_ps(w[k][2], v2));
                if (colours == 4) o = _mm_add_ps(o, _mm_mul_ps(w[k][3], v3));
                _mm_store_si128(reinterpret_cast<__m128i*>(lanes[k]), clampedTruncation(o));
            }
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 3; ++k) out[(x + j) * 3 + k] = uint16_t(lanes[k][j]);
        }
#endif
        for (; x < n; ++x) apply(in[x], out + x * 3);
    }
};

// LibRaw with its serial passes over the whole picture (reading plain 16-bit
// samples, copying the mosaic in, scaling by the white balance, turning camera
// colours into sRGB) run over bands of rows in parallel. Each gives exactly
// LibRaw's values: the same float operations in the same order. Cases LibRaw's
// own loops treat specially are left to them; plainLoops leaves all to them.
class ParallelLibRaw final : public LibRaw {
public:
    bool plainLoops = false;
    PreadStream* stream = nullptr;

    // LibRaw's unpack, with the plain run of 16-bit samples LibRaw would read
    // a row and a site at a time read in bands of rows in parallel instead.
    int unpackSamples() {
        const libraw_internal_data_t& inside = libraw_internal_data;
        const unpacker_data_t& u = inside.unpacker_data;
        libraw_decoder_info_t info;
        const bool plain = !plainLoops && stream && LibRaw::get_decoder_info(&info) == LIBRAW_SUCCESS &&
                           std::strcmp(info.decoder_name, "packed_dng_load_raw()") == 0 && u.tiff_bps == 16 &&
                           u.tiff_samples == 1 && u.tile_length == INT_MAX && u.order == 0x4949 &&
                           std::endian::native == std::endian::little && imgdata.idata.filters &&
                           !inside.internal_output_params.fuji_width;
        if (!plain) return unpack();
        libRawLoad = load_raw;
        load_raw = static_cast<void (LibRaw::*)()>(&ParallelLibRaw::loadPlainSamples);
        const int code = unpack();
        load_raw = libRawLoad;
        return code;
    }

    // While our reader stands in for LibRaw's, LibRaw is told of its own.
    int get_decoder_info(libraw_decoder_info_t* info) override {
        if (load_raw != static_cast<void (LibRaw::*)()>(&ParallelLibRaw::loadPlainSamples))
            return LibRaw::get_decoder_info(info);
        const auto ours = load_raw;
        load_raw = libRawLoad;
        const int code = LibRaw::get_decoder_info(info);
        load_raw = ours;
        return code;
    }
    // The histogram of the converted picture, which only LibRaw's own
    // brightening reads.
    bool histogram = true;
    // Leaves the picture in camera colours and keeps the conversion in
    // deferred, for a copy out that converts as it goes (saving a pass).
    bool deferConversion = false;
    std::optional<CameraToRgb> deferred;

protected:
    void (LibRaw::*libRawLoad)() = nullptr;

    // Each site's 16 bits through the file's linearisation curve, as LibRaw
    // reads them, from where LibRaw's reader would start.
    void loadPlainSamples() {
        const libraw_image_sizes_t& s = imgdata.sizes;
        ushort* raw = imgdata.rawdata.raw_image;
        if (!raw || s.raw_pitch != s.raw_width * 2u) {
            (this->*libRawLoad)();
            return;
        }
        const int64_t w = s.raw_width, from = stream->tell();
        const ushort* curve = imgdata.color.curve;
        std::atomic<bool> cut{false};
        tbb::parallel_for(tbb::blocked_range<int64_t>(0, s.raw_height, 64), [&](const tbb::blocked_range<int64_t>& band) {
            ushort* rows = raw + band.begin() * w;
            const int64_t count = int64_t(band.size()) * w;
            if (!stream->readWhole(rows, count * 2, from + band.begin() * w * 2)) {
                cut = true;
                return;
            }
            for (int64_t i = 0; i < count; ++i) rows[i] = curve[rows[i]];
        });
        if (cut) throw LIBRAW_EXCEPTION_IO_EOF;
    }

    void copy_bayer(unsigned short cblack[4], unsigned short* dmaxp) override {
        const unsigned filters = imgdata.idata.filters;
        const libraw_image_sizes_t& s = imgdata.sizes;
        if (plainLoops || filters == 1 || filters == 9 || libraw_internal_data.internal_output_params.shrink) {
            LibRaw::copy_bayer(cblack, dmaxp);
            return;
        }
        const int rows = std::min(int(s.height), int(s.raw_height) - int(s.top_margin));
        const int cols = std::min(int(s.width), int(s.raw_width) - int(s.left_margin));
        if (rows <= 0) return;
        const ushort* raw = imgdata.rawdata.raw_image;
        ushort(*image)[4] = imgdata.image;
        // The picture LibRaw has just made is first touched here.
        platform::adviseHugePages(image, size_t(s.iheight) * s.iwidth * sizeof *image);
        const unsigned black[4] = {cblack[0], cblack[1], cblack[2], cblack[3]};
        tbb::combinable<ushort> highest([] { return ushort(0); });
        tbb::parallel_for(tbb::blocked_range<int>(0, rows, 64), [&](const tbb::blocked_range<int>& band) {
            ushort top = 0;
            for (int row = band.begin(); row < band.end(); ++row) {
                const ushort* in = raw + (unsigned(row + s.top_margin) * s.raw_pitch >> 1) + s.left_margin;
                ushort(*out)[4] = image + int64_t(row) * s.iwidth;
                // The colour of a site: LibRaw's two-row, two-column pattern of filters.
                const int shift = (row << 1 & 14) << 1;
                const unsigned colour[2] = {filters >> shift & 3, filters >> (shift + 2) & 3};
                for (int col = 0; col < cols; ++col) {
                    const unsigned c = colour[col & 1];
                    const unsigned v = in[col];
                    const ushort kept = v > black[c] ? ushort(v - black[c]) : ushort(0);
                    top = std::max(top, kept);
                    out[col][c] = kept;
                }
            }
            ushort& mine = highest.local();
            mine = std::max(mine, top);
        });
        highest.combine_each([dmaxp](ushort v) { *dmaxp = std::max(*dmaxp, v); });
    }

    void scale_colors_loop(float scale_mul[4]) override {
        const unsigned* black = imgdata.color.cblack;
        // A black level of its own for each place of a repeating pattern.
        if (plainLoops || (black[4] && black[5])) {
            LibRaw::scale_colors_loop(scale_mul);
            return;
        }
        // LibRaw keeps a zero as it is where it subtracts a black level; where
        // it does not, a zero scales to zero anyway: one formula serves both.
        const std::array<int, 4> minus = {int(black[0]), int(black[1]), int(black[2]), int(black[3])};
        const std::array<float, 4> mul = {scale_mul[0], scale_mul[1], scale_mul[2], scale_mul[3]};
        ushort* values = imgdata.image[0];
        const int64_t pixels = int64_t(imgdata.sizes.iheight) * imgdata.sizes.iwidth;
        tbb::parallel_for(tbb::blocked_range<int64_t>(0, pixels, 16384), [&](const tbb::blocked_range<int64_t>& band) {
            int64_t i = band.begin() * 4;
            const int64_t end = band.end() * 4;
#if defined(__SSE2__)
            // Two pixels at a time.
            const __m128i zero = _mm_setzero_si128(), below = _mm_setr_epi32(minus[0], minus[1], minus[2], minus[3]);
            const __m128 by = _mm_setr_ps(mul[0], mul[1], mul[2], mul[3]);
            for (; i + 8 <= end; i += 8) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
                const __m128i first = _mm_sub_epi32(_mm_unpacklo_epi16(v, zero), below);
                const __m128i second = _mm_sub_epi32(_mm_unpackhi_epi16(v, zero), below);
                const __m128i scaled = packClamped(clampedTruncation(_mm_mul_ps(_mm_cvtepi32_ps(first), by)),
                                                   clampedTruncation(_mm_mul_ps(_mm_cvtepi32_ps(second), by)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i), _mm_andnot_si128(_mm_cmpeq_epi16(v, zero), scaled));
            }
#endif
            for (; i < end; ++i) {
                const int v = values[i];
                const int scaled = int(float(v - minus[size_t(i & 3)]) * mul[size_t(i & 3)]);
                values[i] = v == 0 ? ushort(0) : ushort(std::clamp(scaled, 0, 65535));
            }
        });
    }

    void convert_to_rgb_loop(float out_cam[3][4]) override {
        const int colours = imgdata.idata.colors;
        if (plainLoops || libraw_internal_data.internal_output_params.raw_color || (colours != 3 && colours != 4)) {
            LibRaw::convert_to_rgb_loop(out_cam);
            return;
        }
        int(*counts)[LIBRAW_HISTOGRAM_SIZE] = libraw_internal_data.output_data.histogram;
        std::memset(counts, 0, sizeof(int) * LIBRAW_HISTOGRAM_SIZE * 4);
        CameraToRgb convert;
        std::memcpy(convert.m, out_cam, sizeof convert.m);
        convert.colours = colours;
        // Only LibRaw's stretching of pixels that are not square would come
        // after this and read the picture.
        if (deferConversion && imgdata.sizes.pixel_aspect == 1) {
            deferred = convert;
            return;
        }
        using Counts = std::vector<int>;
        tbb::combinable<Counts> local([] { return Counts(size_t(4 * LIBRAW_HISTOGRAM_SIZE), 0); });
        ushort(*image)[4] = imgdata.image;
        const int64_t pixels = int64_t(imgdata.sizes.height) * imgdata.sizes.width;
        const bool counted = histogram;
        tbb::parallel_for(tbb::blocked_range<int64_t>(0, pixels, 16384), [&](const tbb::blocked_range<int64_t>& band) {
            int* count = counted ? local.local().data() : nullptr;
            for (int64_t i = band.begin(); i < band.end(); ++i) {
                ushort* px = image[i];
                convert.apply(px, px);
                if (!count) continue;
                for (int k = 0; k < colours; ++k) ++count[k * LIBRAW_HISTOGRAM_SIZE + (px[k] >> 3)];
            }
        });
        if (counted)
            local.combine_each([counts](const Counts& c) {
                for (size_t i = 0; i < c.size(); ++i) counts[i / LIBRAW_HISTOGRAM_SIZE][i % LIBRAW_HISTOGRAM_SIZE] += c[i];
            });
    }
};

} // namespace

struct RawDecoder::State {
    ParallelLibRaw processor;
    std::unique_ptr<PreadStream> stream;
};

RawDecoder::RawDecoder() : state(std::make_unique<State>()) {}
RawDecoder::~RawDecoder() = default;

int64_t RawDecoder::bandRows(int64_t width, int64_t height, int64_t pixels) {
    const int64_t quotient = width > pixels || width < 1 ? 0 : pixels / width;
    return std::max<int64_t>(std::min(quotient, height), 16);
}

void RawDecoder::limitMemory(int64_t bytes) {
    const int64_t mib = std::clamp<int64_t>(bytes >> 20, 1, INT32_MAX);
    state->processor.imgdata.params.max_raw_memory_mb = unsigned(mib);
}

bool RawDecoder::open(const std::filesystem::path& file, std::string& reason) {
    state->stream = std::make_unique<PreadStream>(file);
    if (!state->stream->valid()) {
        reason = "it is missing or is not a file";
        return false;
    }
    ParallelLibRaw& raw = state->processor;
    raw.stream = state->stream.get();
    const int code = raw.open_datastream(state->stream.get());
    if (code != LIBRAW_SUCCESS) {
        reason = openingReason(raw, code);
        return false;
    }
    const libraw_image_sizes_t& sizes = raw.imgdata.sizes;
    const libraw_internal_data_t* inside = raw.get_internal_data_pointer();
    Facts f;
    f.flip = sizes.flip;
    f.width = (f.flip & 4) ? sizes.height : sizes.width;
    f.height = (f.flip & 4) ? sizes.width : sizes.height;
    f.rawWidth = sizes.raw_width;
    f.rawHeight = sizes.raw_height;
    f.rawColours = raw.imgdata.idata.filters ? 1 : 4;
    f.fileBytes = state->stream->size();
    const unpacker_data_t& unpacker = inside->unpacker_data;
    const int64_t sites = f.rawWidth * f.rawHeight;
    const int64_t samples = std::max<int64_t>(unpacker.tiff_samples, 1);
    // Uncompressed samples take their whole size; no compression packs a
    // mosaic below one byte per 64 samples.
    const int64_t stored = unpacker.tiff_compress == 1 && unpacker.tiff_bps > 0
                               ? sites * samples * int64_t(unpacker.tiff_bps) / 8
                               : sites * samples / 64;
    // A tiled picture's data offset is its table of tile offsets, four bytes
    // a tile, which LibRaw follows tile by tile.
    const int64_t tileW = unpacker.tile_width, tileH = unpacker.tile_length;
    // The file's directories may claim more tiles than the size needs, or
    // tables longer than the file.
    const TableClaims claims = tableClaims(*state->stream, f.rawWidth, f.rawHeight);
    if (tileW > 0 && tileH > 0 && tileW < INT_MAX && tileH < INT_MAX)
        f.tiles = std::max(((f.rawWidth + tileW - 1) / tileW) * ((f.rawHeight + tileH - 1) / tileH), claims.tiles);
    const int64_t offset = unpacker.data_offset;
    f.samplesEnd = offset < 0 ? INT64_MAX
                   : f.tiles > 0 ? std::max(offset, stored) + 4 * f.tiles
                                 : offset + stored;
    f.samplesEnd = std::max(f.samplesEnd, claims.end);
    // The stored samples, LibRaw's four values a pixel (twice for a picture
    // turned by 45 degrees) and the demosaicing tile of every thread at work:
    // AHD takes 26 bytes a pixel of a 512-pixel tile, tiles 496 apart.
    const int64_t pixels = int64_t(sizes.width) * sizes.height * (inside->internal_output_params.fuji_width ? 2 : 1);
    const int64_t tiles = (int64_t(sizes.width) / 496 + 1) * (int64_t(sizes.height) / 496 + 1);
    const int64_t threads = std::min<int64_t>(std::max(platform::activeProcessorCount(), 1), tiles);
    f.decoderBytes = sites * f.rawColours * 2 + pixels * 8 + threads * 26 * 512 * 512;
    f.camera = std::string(raw.imgdata.idata.make) + " " + raw.imgdata.idata.model;
    known = f;
    return true;
}

namespace {

// What both roads share: camera white balance, AHD and nothing LibRaw would
// add of its own look; the road sets the curve, brightness and depth.
void commonSettings(libraw_output_params_t& p) {
    p.use_camera_wb = 1;
    p.use_auto_wb = 0;
    p.output_color = 1;
    p.user_qual = 3;
    p.half_size = 0;
    p.threshold = 0;
    p.med_passes = 0;
    p.fbdd_noiserd = 0;
    p.exp_correc = 0;
    p.highlight = 0;
    p.user_flip = -1;
}

// Unpacks and demosaics on at most this computer's cores, asking the token in
// LibRaw's progress callback; unpacked is told between the two, whatever came of
// the first.
int unpackAndProcess(ParallelLibRaw& raw, RawDecoder::Cancelled& ask, const std::function<void()>& unpacked = {}) {
    raw.set_progress_handler(askCancel, &ask);
    omp_set_num_threads(std::max(platform::activeProcessorCount(), 1));
    int code = raw.unpackSamples();
    if (unpacked) unpacked();
    if (code == LIBRAW_SUCCESS) code = raw.dcraw_process();
    raw.set_progress_handler(nullptr, nullptr);
    return code;
}

} // namespace

RawDecoder::Outcome RawDecoder::decodeLinear(const Cancelled& cancelled, const Target16& target, std::string& reason,
                                             const std::function<void(int64_t rows)>& done) {
    ParallelLibRaw& raw = state->processor;
    libraw_output_params_t& p = raw.imgdata.params;
    commonSettings(p);
    p.gamm[0] = 1;
    p.gamm[1] = 1;
    p.no_auto_bright = 1;
    p.output_bps = 16;
    raw.plainLoops = libRawLoops;
    raw.histogram = false;
    raw.deferConversion = true;
    raw.deferred.reset();
    // Unless LibRaw turns the picture by 45 degrees or stretches its pixels,
    // the header gave its size: the place for it is made while the file is
    // unpacked, which takes one core.
    const bool sized = !raw.get_internal_data_pointer()->internal_output_params.fuji_width &&
                       raw.imgdata.sizes.pixel_aspect == 1 && known.width > 0 && known.height > 0;
    uint16_t* out = nullptr;
    tbb::task_group making;
    if (sized) making.run([&] { out = target(known.width, known.height); });
    Cancelled ask = cancelled;
    const int code = unpackAndProcess(raw, ask, [&making] { making.wait(); });
    if (code == LIBRAW_CANCELLED_BY_CALLBACK || (ask && ask())) return Outcome::cancelled;
    if (code != LIBRAW_SUCCESS || !raw.imgdata.image) {
        reason = reasonOf(code == LIBRAW_SUCCESS ? LIBRAW_DATA_ERROR : code);
        return Outcome::failed;
    }
    const int flip = raw.imgdata.sizes.flip;
    const int64_t iw = raw.imgdata.sizes.iwidth, ih = raw.imgdata.sizes.iheight;
    const int64_t w = (flip & 4) ? ih : iw, h = (flip & 4) ? iw : ih;
    if (!sized || w != known.width || h != known.height) out = w > 0 && h > 0 ? target(w, h) : nullptr;
    if (!out) {
        reason = "there is not enough memory to open it";
        return Outcome::failed;
    }
    const ushort(*image)[4] = raw.imgdata.image;
    const std::optional<CameraToRgb>& convert = raw.deferred;
    const int64_t rows = bandRows(w, h, bandPixels);
    for (int64_t y0 = 0; y0 < h; y0 += rows) {
        if (ask && ask()) return Outcome::cancelled;
        const int64_t end = std::min(h, y0 + rows);
        tbb::parallel_for(tbb::blocked_range<int64_t>(y0, end, 16), [&](const tbb::blocked_range<int64_t>& band) {
            for (int64_t y = band.begin(); y < band.end(); ++y) {
                uint16_t* row = out + y * w * 3;
                if (convert && flip == 0) {
                    convert->applyRow(image + y * iw, row, w);
                    continue;
                }
                if (convert) {
                    for (int64_t x = 0; x < w; ++x) convert->apply(image[sourceIndex(flip, y, x, iw, ih)], row + x * 3);
                    continue;
                }
                for (int64_t x = 0; x < w; ++x) {
                    const ushort* px = image[sourceIndex(flip, y, x, iw, ih)];
                    row[x * 3] = px[0];
                    row[x * 3 + 1] = px[1];
                    row[x * 3 + 2] = px[2];
                }
            }
        });
        if (done) done(end);
    }
    return Outcome::done;
}

RawDecoder::Outcome RawDecoder::render(const Cancelled& cancelled, const Target32& target, std::string& reason) {
    ParallelLibRaw& raw = state->processor;
    libraw_output_params_t& p = raw.imgdata.params;
    commonSettings(p);
    // The sRGB curve: a power of 1/2.4 with a linear toe of slope 12.92.
    p.gamm[0] = 1 / 2.4;
    p.gamm[1] = 12.92;
    p.no_auto_bright = 0;
    p.output_bps = 8;
    raw.plainLoops = libRawLoops;
    raw.histogram = true;
    raw.deferConversion = false;
    Cancelled ask = cancelled;
    int code = unpackAndProcess(raw, ask);
    libraw_processed_image_t* picture = nullptr;
    if (code == LIBRAW_SUCCESS) picture = raw.dcraw_make_mem_image(&code);
    struct Freed {
        libraw_processed_image_t* p;
        ~Freed() { LibRaw::dcraw_clear_mem(p); }
    } freed{picture};
    if (code == LIBRAW_CANCELLED_BY_CALLBACK || (ask && ask())) return Outcome::cancelled;
    if (code != LIBRAW_SUCCESS || !picture || picture->type != LIBRAW_IMAGE_BITMAP || picture->bits != 8 ||
        (picture->colors != 3 && picture->colors != 1)) {
        reason = reasonOf(code == LIBRAW_SUCCESS ? LIBRAW_DATA_ERROR : code);
        return Outcome::failed;
    }
    const int64_t w = picture->width, h = picture->height, colours = picture->colors;
    if (int64_t(picture->data_size) < w * h * colours) {
        reason = reasonOf(LIBRAW_DATA_ERROR);
        return Outcome::failed;
    }
    uint32_t* out = w > 0 && h > 0 ? target(w, h) : nullptr;
    if (!out) {
        reason = "there is not enough memory to open it";
        return Outcome::failed;
    }
    const uint8_t* in = picture->data;
    const int64_t rows = bandRows(w, h, bandPixels);
    for (int64_t y0 = 0; y0 < h; y0 += rows) {
        if (ask && ask()) return Outcome::cancelled;
        const int64_t end = std::min(h, y0 + rows);
        for (int64_t i = y0 * w; i < end * w; ++i) {
            const uint8_t* s = in + i * colours;
            const uint32_t r = s[0], g = s[colours == 3 ? 1 : 0], b = s[colours == 3 ? 2 : 0];
            out[i] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    return Outcome::done;
}

} // namespace vintor
