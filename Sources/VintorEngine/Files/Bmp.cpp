// Our own reader of BMP files and of Windows icons, and the BMP writer.

#include "VintorEngine/Files/Bmp.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace vintor::Bmp {

using ImageCodecs::Damage;
using ImageCodecs::Format;
using ImageCodecs::Header;
using ImageCodecs::Status;
using ImageCodecs::Target;
using ImageCodecs::allocate;
using ImageCodecs::tooBig;

namespace {

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int64_t sle32(const uint8_t* p) { return int64_t(int32_t(le32(p))); }
uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

constexpr uint32_t biRGB = 0, biRLE8 = 1, biRLE4 = 2, biBitfields = 3, biAlphaBitfields = 6;
constexpr uint32_t embeddedProfile = 0x4D424544; // 'MBED'
constexpr uint32_t maxProfileBytes = 64u << 20;
// Run-length data cannot describe more pixels than this for each byte it has
// (a run of 255 in two bytes, with room for skips), so a header claiming more
// is refused before the picture's memory is taken.
constexpr uint64_t rleMaxPixelsPerByte = 256;
constexpr uint64_t rleSlackPixels = 65536;

// The bitmap headers there are, told apart by their size: the OS/2 1.x core
// header (16-bit sides, 3-byte palette entries); Windows' BITMAPINFOHEADER and
// its later versions; and OS/2 2.x's BITMAPINFOHEADER2, stored cut anywhere
// from 16 to 64 bytes, the fields left out being zero. Its first 40 bytes lay
// out as Windows' do, but compressions 3 and 4 mean other codings there.
enum class HeaderKind { none, core, os2, windows };

HeaderKind headerKind(uint32_t n) {
    if (n == 12) return HeaderKind::core;
    if (n == 40 || n == 52 || n == 56 || n == 108 || n == 124) return HeaderKind::windows;
    if (n >= 16 && n <= 64) return HeaderKind::os2;
    return HeaderKind::none;
}

// One colour of a bitfield pixel, scaled to 0-255.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint64_t max = 0;

    explicit Channel(uint32_t m = 0) : mask(m) {
        if (!m) return;
        shift = std::countr_zero(m);
        max = m >> shift;
    }
    uint32_t operator()(uint32_t v) const {
        if (!max) return 0;
        uint64_t c = (v & mask) >> shift;
        return uint32_t((c * 255 + max / 2) / max);
    }
};

// What a BITMAPINFOHEADER (or a later version of it) says.
struct Dib {
    int64_t w = 0;
    int64_t h = 0;
    bool topDown = false;
    int bits = 0;
    uint32_t compression = biRGB;
    uint32_t masks[4] = {};
    bool useAlpha = false;
    std::vector<uint32_t> palette;
    double dpi = 0;
    bool hadProfile = false;
    std::vector<uint8_t> icc;
    // Where the embedded profile lies from the header's start; size 0 for none.
    uint64_t profileAt = 0;
    uint64_t profileSize = 0;
    // Where the pixels start when nothing says otherwise: after the palette.
    size_t afterPalette = 0;
};

bool validDepth(int bits, uint32_t compression, bool topDown) {
    switch (compression) {
    case biRGB: return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case biRLE8: return bits == 8 && !topDown;
    case biRLE4: return bits == 4 && !topDown;
    case biBitfields:
    case biAlphaBitfields: return bits == 16 || bits == 32;
    default: return false;
    }
}

// Reads the header that starts at p[at]. In an icon the height counts the
// transparency mask too, and 32-bit pixels carry their alpha. pixelsAt is
// where the file header says the pixels start (0: not said); a core header's
// palette stops there.
bool readDib(const uint8_t* p, size_t n, size_t at, bool icon, size_t pixelsAt, Dib& d) {
    if (at > n || n - at < 4) return false;
    const uint32_t hs = le32(p + at);
    const HeaderKind kind = headerKind(hs);
    // Icons hold Windows headers only.
    if (kind == HeaderKind::none || (icon && kind != HeaderKind::windows) || n - at < hs) return false;
    const uint8_t* h = p + at;
    int64_t w = 0, height = 0, ppm = 0;
    uint32_t used = 0;
    size_t entryBytes = 4;
    if (kind == HeaderKind::core) {
        w = le16(h + 4);
        height = le16(h + 6);
        d.bits = le16(h + 10);
        d.compression = biRGB;
        entryBytes = 3;
        if (d.bits != 1 && d.bits != 4 && d.bits != 8 && d.bits != 24) return false;
    } else {
        // The first 40 bytes, zero beyond a shorter header.
        uint8_t f[40] = {};
        std::memcpy(f, h, std::min<size_t>(hs, sizeof f));
        w = sle32(f + 4);
        height = sle32(f + 8);
        d.bits = le16(f + 14);
        d.compression = le32(f + 16);
        ppm = sle32(f + 24);
        used = le32(f + 32);
        if (kind == HeaderKind::os2 && d.compression != biRGB && d.compression != biRLE8 &&
            d.compression != biRLE4)
            return false;
    }
    if (w <= 0 || height == 0) return false;
    d.topDown = height < 0;
    height = std::abs(height);
    if (icon) {
        if (d.topDown) return false;
        height /= 2;
        if (height == 0) return false;
    }
    d.w = w;
    d.h = height;
    if (!validDepth(d.bits, d.compression, d.topDown)) return false;
    if (icon && d.compression != biRGB && d.compression != biBitfields) return false;
    if (ppm > 0) d.dpi = double(ppm) * 0.0254;

    size_t end = at + hs;
    const bool fields = d.compression == biBitfields || d.compression == biAlphaBitfields;
    if (fields) {
        if (hs >= 52) {
            for (int i = 0; i < 3; ++i) d.masks[i] = le32(h + 40 + 4 * i);
            if (hs >= 56) d.masks[3] = le32(h + 52);
        } else {
            // A plain header is followed by the masks.
            const size_t count = d.compression == biAlphaBitfields ? 4 : 3;
            if (n - end < count * 4) return false;
            for (size_t i = 0; i < count; ++i) d.masks[i] = le32(p + end + 4 * i);
            end += count * 4;
        }
        d.useAlpha = d.masks[3] != 0;
        if (d.bits == 16)
            for (uint32_t& m : d.masks) m &= 0xFFFF;
    } else if (d.bits == 16) {
        d.masks[0] = 0x7C00;
        d.masks[1] = 0x03E0;
        d.masks[2] = 0x001F;
    } else if (d.bits == 32) {
        d.masks[0] = 0x00FF0000;
        d.masks[1] = 0x0000FF00;
        d.masks[2] = 0x000000FF;
        if (icon) {
            d.masks[3] = 0xFF000000;
            d.useAlpha = true;
        }
    }

    if (d.bits <= 8) {
        const uint32_t most = 1u << d.bits;
        uint32_t count = used == 0 || used > most ? most : used;
        // A core header names no count: the palette fills the room before the pixels.
        if (kind == HeaderKind::core && pixelsAt > end)
            count = uint32_t(std::min<size_t>(count, (pixelsAt - end) / entryBytes));
        if ((n - end) / entryBytes < count) return false;
        d.palette.assign(most, 0xFF000000u);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = p + end + entryBytes * i;
            d.palette[i] = 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
        }
        end += size_t(count) * entryBytes;
    }
    d.afterPalette = end;

    if (hs == 124 && le32(h + 56) == embeddedProfile) {
        d.hadProfile = true;
        uint32_t offset = le32(h + 112), size = le32(h + 116);
        if (size > 0 && size <= maxProfileBytes && offset <= n - at && size <= n - at - offset) {
            d.icc.assign(h + offset, h + offset + size);
            d.profileAt = offset;
            d.profileSize = size;
        }
    }
    return true;
}

// Bytes of one stored row, padded to four bytes.
uint64_t strideOf(int64_t w, int bits) { return (uint64_t(w) * uint64_t(bits) + 31) / 32 * 4; }

// Whether rows of stride bytes (the last only rowBytes long) fit in avail.
bool rowsFit(uint64_t stride, uint64_t rowBytes, int64_t h, uint64_t avail) {
    if (rowBytes > avail) return false;
    return h <= 1 || uint64_t(h - 1) <= (avail - rowBytes) / stride;
}

// Uncompressed pixels from p (avail bytes) into out, upright.
bool readRows(const uint8_t* p, uint64_t avail, const Dib& d, uint32_t* out) {
    const uint64_t stride = strideOf(d.w, d.bits);
    const uint64_t rowBytes = (uint64_t(d.w) * uint64_t(d.bits) + 7) / 8;
    if (!rowsFit(stride, rowBytes, d.h, avail)) return false;
    const Channel r(d.masks[0]), g(d.masks[1]), b(d.masks[2]), a(d.masks[3]);
    for (int64_t row = 0; row < d.h; ++row) {
        const uint8_t* in = p + uint64_t(row) * stride;
        uint32_t* o = out + (d.topDown ? row : d.h - 1 - row) * d.w;
        switch (d.bits) {
        case 1:
        case 4:
        case 8: {
            const int per = 8 / d.bits;
            const uint32_t low = (1u << d.bits) - 1;
            for (int64_t x = 0; x < d.w; ++x) {
                uint8_t byte = in[x / per];
                int shift = 8 - d.bits * int(x % per + 1);
                o[x] = d.palette[(byte >> shift) & low];
            }
            break;
        }
        case 24:
            for (int64_t x = 0; x < d.w; ++x, in += 3)
                o[x] = 0xFF000000u | uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0];
            break;
        case 16:
        case 32: {
            const int bytes = d.bits / 8;
            for (int64_t x = 0; x < d.w; ++x, in += bytes) {
                uint32_t v = bytes == 2 ? le16(in) : le32(in);
                uint32_t alpha = d.useAlpha ? a(v) : 255;
                o[x] = alpha << 24 | r(v) << 16 | g(v) << 8 | b(v);
            }
            break;
        }
        default: return false;
        }
    }
    return true;
}

// Run-length coded 8- or 4-bit pixels; what the runs do not reach stays clear.
// Whether the runs ended as they should: at the end-of-picture code or past
// the last row, not with the data or in the middle of a code.
bool readRuns(const uint8_t* p, size_t n, const Dib& d, uint32_t* out) {
    std::fill(out, out + d.w * d.h, 0u);
    const bool four = d.compression == biRLE4;
    int64_t x = 0, y = 0;
    auto put = [&](uint32_t index) {
        if (x < d.w && y < d.h) out[(d.h - 1 - y) * d.w + x] = d.palette[index & (four ? 15 : 255)];
        ++x;
    };
    size_t at = 0;
    while (at + 2 <= n && y < d.h) {
        const uint8_t count = p[at], value = p[at + 1];
        at += 2;
        if (count > 0) {
            for (int i = 0; i < count && x < d.w; ++i) put(four ? (i % 2 ? value & 15 : value >> 4) : value);
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            if (at + 2 > n) return false;
            x += p[at];
            y += p[at + 1];
            at += 2;
        } else {
            // Literal pixels, padded to a whole number of 16-bit words.
            const size_t bytes = four ? (size_t(value) + 1) / 2 : value;
            if (bytes > n - at) return false;
            for (int i = 0; i < value && x < d.w; ++i) {
                uint8_t byte = p[at + size_t(four ? i / 2 : i)];
                put(four ? (i % 2 ? byte & 15 : byte >> 4) : byte);
            }
            at += bytes + (bytes & 1);
        }
    }
    return y >= d.h;
}

Status decodeDib(const uint8_t* pixels, uint64_t avail, const Dib& d, int64_t maxPixels, const Target& target,
                 int64_t& width, int64_t& height, uint32_t*& out, Damage& damage) {
    if (tooBig(d.w, d.h, maxPixels)) return Status::tooBig;
    const bool runs = d.compression == biRLE8 || d.compression == biRLE4;
    if (runs) {
        if (uint64_t(d.w) * uint64_t(d.h) > avail * rleMaxPixelsPerByte + rleSlackPixels) return Status::unreadable;
    } else {
        const uint64_t stride = strideOf(d.w, d.bits);
        if (!rowsFit(stride, (uint64_t(d.w) * uint64_t(d.bits) + 7) / 8, d.h, avail)) return Status::unreadable;
    }
    out = allocate(target, d.w, d.h);
    if (!out) return Status::unreadable;
    if (runs) {
        if (!readRuns(pixels, size_t(avail), d, out)) ImageCodecs::note(damage, Damage::endsEarly);
    } else if (!readRows(pixels, avail, d, out)) return Status::unreadable;
    if (!d.icc.empty()) ImageCodecs::matchToSRGB(d.icc, out, d.w * d.h);
    width = d.w;
    height = d.h;
    return Status::ok;
}

// Icons

struct IconEntry {
    size_t offset = 0;
    size_t size = 0;
    bool png = false;
    int64_t w = 0;
    int64_t h = 0;
    // Bits a pixel as stored; among images of one size the deepest is shown.
    int64_t depth = 0;
};

// Bits a pixel of a PNG: bit depth times the channels its colour type has.
int64_t pngDepth(const uint8_t* ihdr) {
    const int64_t bits = ihdr[0];
    switch (ihdr[1]) {
    case 0: return bits;
    case 2: return 3 * bits;
    case 3: return bits;
    case 4: return 2 * bits;
    case 6: return 4 * bits;
    default: return 0;
    }
}

bool isPng(const uint8_t* p, size_t n) { return n >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0; }

// The size an entry's own data declares; false when the entry cannot be an image.
bool readEntry(const uint8_t* data, size_t size, const uint8_t* e, IconEntry& entry) {
    entry.size = le32(e + 8);
    entry.offset = le32(e + 12);
    if (entry.offset >= size || entry.size < 16 || entry.size > size - entry.offset) return false;
    const uint8_t* sub = data + entry.offset;
    if (isPng(sub, entry.size)) {
        if (entry.size < 24) return false;
        entry.png = true;
        entry.w = be32(sub + 16);
        entry.h = be32(sub + 20);
        // PNG sides stop at 2^31 - 1, which also keeps their product in range.
        if (entry.w > INT32_MAX || entry.h > INT32_MAX) return false;
        if (entry.size >= 26) entry.depth = pngDepth(sub + 24);
    } else {
        if (headerKind(le32(sub)) != HeaderKind::windows) return false;
        entry.w = sle32(sub + 4);
        entry.h = sle32(sub + 8) / 2;
        entry.depth = le16(sub + 14);
    }
    return entry.w > 0 && entry.h > 0;
}

} // namespace

bool isBmp(const uint8_t* data, size_t size) {
    return data && size >= 18 && data[0] == 'B' && data[1] == 'M' && headerKind(le32(data + 14)) != HeaderKind::none;
}

bool isIco(const uint8_t* data, size_t size) {
    // Type 1 is an icon (2 a cursor); the first entry's reserved byte is 0.
    return data && size >= 22 && le16(data) == 0 && le16(data + 2) == 1 && le16(data + 4) >= 1 && data[9] == 0;
}

Status readBmp(const uint8_t* data, size_t size, int64_t maxPixels, const Target* target, Header& header,
               int64_t& width, int64_t& height) {
    if (!isBmp(data, size)) return Status::unreadable;
    Dib d;
    if (!readDib(data, size, 14, false, le32(data + 10), d)) return Status::unreadable;
    header.format = Format::bmp;
    header.images = 1;
    header.width = d.w;
    header.height = d.h;
    header.dpi = d.dpi;
    header.hadProfile = d.hadProfile;
    if (!target) return Status::ok;
    // The file header says where the pixels are; 0 means right after the palette.
    size_t start = le32(data + 10);
    if (start == 0) start = d.afterPalette;
    if (start >= size) return Status::unreadable;
    uint32_t* out = nullptr;
    return decodeDib(data + start, size - start, d, maxPixels, *target, width, height, out, header.damage);
}

Status readIco(const uint8_t* data, size_t size, int64_t maxPixels, const Target* target, Header& header,
               int64_t& width, int64_t& height) {
    if (!isIco(data, size)) return Status::unreadable;
    header.format = Format::ico;
    // Only the entries the file has room for count.
    const size_t count = std::min<size_t>(le16(data + 4), (size - 6) / 16);
    header.images = int64_t(count);
    IconEntry best;
    int64_t bestArea = -1;
    // An image that runs past the file's end is lost: the file was cut.
    bool cut = false;
    for (size_t i = 0; i < count; ++i) {
        IconEntry entry;
        if (!readEntry(data, size, data + 6 + 16 * i, entry)) {
            const uint8_t* e = data + 6 + 16 * i;
            cut |= le32(e + 12) >= size || le32(e + 8) > size - le32(e + 12);
            continue;
        }
        const int64_t area = entry.w * entry.h;
        if (area > bestArea || (area == bestArea && entry.depth > best.depth)) {
            bestArea = area;
            best = entry;
            header.chosen = int64_t(i);
        }
    }
    if (bestArea < 0) return Status::unreadable;
    header.width = best.w;
    header.height = best.h;
    if (cut && target) header.damage = Damage::endsEarly;
    const uint8_t* sub = data + best.offset;
    if (best.png) {
        Header inner;
        Status s = target ? ImageCodecs::decodeInto(sub, best.size, maxPixels, inner, *target, width, height)
                          : ImageCodecs::probe(sub, best.size, inner);
        header.bits = inner.bits;
        header.hadProfile = inner.hadProfile;
        header.dpi = inner.dpi;
        ImageCodecs::note(header.damage, inner.damage);
        return s;
    }
    Dib d;
    if (!readDib(sub, best.size, 0, true, 0, d)) return Status::unreadable;
    header.width = d.w;
    header.height = d.h;
    header.hadProfile = d.hadProfile;
    if (!target) return Status::ok;
    const uint64_t avail = best.size - d.afterPalette;
    uint32_t* out = nullptr;
    Status s = decodeDib(sub + d.afterPalette, avail, d, maxPixels, *target, width, height, out, header.damage);
    if (s != Status::ok) return s;

    // The mask (1 = clear) follows the colours, and an embedded profile
    // stored there; 32-bit images carry their own alpha, unless it is zero
    // throughout, as in icons written for old Windows.
    const uint64_t colours = strideOf(d.w, d.bits) * uint64_t(d.h);
    bool maskIt = d.bits < 32 || std::all_of(out, out + d.w * d.h, [](uint32_t p) { return p >> 24 == 0; });
    const uint64_t maskStride = strideOf(d.w, 1);
    const uint64_t maskRow = (uint64_t(d.w) + 7) / 8;
    uint64_t maskAt = d.afterPalette + colours;
    if (d.profileSize > 0 && d.profileAt >= maskAt && d.profileAt - maskAt < maskStride * uint64_t(d.h))
        maskAt = d.profileAt + d.profileSize;
    if (!maskIt || maskAt > best.size || !rowsFit(maskStride, maskRow, d.h, best.size - maskAt)) {
        // A mask the image needs but has no room for was cut off: shown opaque.
        if (maskIt) ImageCodecs::note(header.damage, Damage::endsEarly);
        if (maskIt && d.bits == 32)
            for (int64_t i = 0; i < d.w * d.h; ++i) out[i] |= 0xFF000000u;
        return Status::ok;
    }
    const uint8_t* mask = sub + maskAt;
    for (int64_t row = 0; row < d.h; ++row) {
        const uint8_t* in = mask + uint64_t(row) * maskStride;
        uint32_t* o = out + (d.h - 1 - row) * d.w;
        for (int64_t x = 0; x < d.w; ++x) {
            bool clear = (in[x / 8] >> (7 - x % 8)) & 1;
            o[x] = clear ? 0 : o[x] | 0xFF000000u;
        }
    }
    return Status::ok;
}

std::vector<uint8_t> encode(const uint32_t* pixels, int64_t width, int64_t height, double dpi) {
    using ImageCodecs::EncodeError;
    if (!pixels || width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX)
        throw EncodeError("BMP cannot hold a picture of this size");
    const uint64_t stride = (uint64_t(width) * 3 + 3) / 4 * 4;
    const uint64_t headers = 54;
    if (uint64_t(height) > (uint64_t(UINT32_MAX) - headers) / stride)
        throw EncodeError("BMP cannot hold a picture of this size");
    const uint64_t total = headers + stride * uint64_t(height);
    std::vector<uint8_t> out(size_t(total), 0);
    auto put16 = [&out](size_t at, uint32_t v) {
        out[at] = uint8_t(v);
        out[at + 1] = uint8_t(v >> 8);
    };
    auto put32 = [&out](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, uint32_t(total));
    put32(10, uint32_t(headers));
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    put16(26, 1);
    put16(28, 24);
    put32(30, 0);
    put32(34, uint32_t(stride * uint64_t(height)));
    // Pixels a metre, within what the signed field holds; none for no resolution.
    double ppm = std::round(dpi / 0.0254);
    uint32_t resolution = !(ppm >= 1) ? 0 : ppm >= double(INT32_MAX) ? uint32_t(INT32_MAX) : uint32_t(ppm);
    put32(38, resolution);
    put32(42, resolution);
    for (int64_t y = 0; y < height; ++y) {
        const uint32_t* in = pixels + (height - 1 - y) * width;
        uint8_t* o = out.data() + headers + uint64_t(y) * stride;
        for (int64_t x = 0; x < width; ++x, o += 3) {
            uint32_t p = in[x];
            o[0] = uint8_t(p);
            o[1] = uint8_t(p >> 8);
            o[2] = uint8_t(p >> 16);
        }
    }
    return out;
}

} // namespace vintor::Bmp
