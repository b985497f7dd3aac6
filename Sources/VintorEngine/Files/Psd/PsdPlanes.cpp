/*
 * Turns stored channel data into pixels in two stages. `channel` checks the sizes, unpacks one
 * plane, undoes its prediction and brings it to one byte a sample, except for 16-bit Lab colour,
 * which keeps two. `toBgra` then combines up to four such planes and an optional alpha plane. The
 * merged-picture reader calls the same steps one by one, so each has to cope with a plane shorter
 * than expected. New planes start zeroed, which gives samples that are not reached a defined
 * value.
 */
#include "VintorEngine/Files/Psd/PsdPlanes.hpp"

#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Files/Psd/PsdColours.hpp"
#include "VintorEngine/Files/Psd/PsdCompression.hpp"
#include "VintorEngine/Files/Psd/PsdReader.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vintor::Psd {

namespace {

// The largest plane one channel may decode to.
constexpr int64_t planesMaxBytes = 2'147'483'591;

// Charges before allocating, so that a refusal costs no memory.
Plane planesMake(const PlaneFormat& format, int64_t bytes) {
    if (format.charge) format.charge(bytes);
    return std::make_shared<SharedBuffer<uint8_t>>(bytes, uint8_t(0));
}

uint8_t planesFloatByte(float f) {
    // Written as a negation so that NaN, for which every comparison is false, also gives 0 and
    // never reaches the cast.
    if (!(f > 0)) return 0;
    if (f >= 255) return 255;
    return uint8_t(std::floor(double(f) + 0.5));
}

// Divides by 255 rounding to the nearest.
uint32_t planesDiv255(uint32_t x) { return ((x + 128) + ((x + 128) >> 8)) >> 8; }

uint32_t planesOpaque(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }

// Puts the big-endian bytes together as an integer first, so the result does not depend on the
// machine's byte order. The memcpy reinterprets the bits without breaking aliasing rules.
float planesFloatAt(const uint8_t* b) {
    uint32_t v = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

} // namespace

int64_t rowBytes(int64_t width, int depth) {
    if (width < 0) throw PsdFail::broken(psdDamaged);
    switch (depth) {
    // One-bit rows are padded to whole bytes: 10 samples take 2 bytes.
    case 1: return (width + 7) / 8;
    case 8: case 16: case 32: return width * (depth / 8);
    default: throw PsdFail::broken(psdDamaged);
    }
}

std::vector<int64_t> rowLengths(PsdReader& reader, int64_t rows, bool psb) {
    if (rows < 0) throw PsdFail::broken(psdDamaged);
    // The table must be in the file before room is made for it.
    if (rows > reader.remaining() / (psb ? 4 : 2)) throw PsdFail::end();
    std::vector<int64_t> out(static_cast<size_t>(rows));
    for (int64_t& n : out) {
        if (psb) {
            n = reader.u32();
            // A count with the top bit set would be negative as a signed 32-bit number and is
            // refused, so the sums made from this table cannot shrink.
            if (n & 0x80000000) throw PsdFail::broken(psdDamaged);
        } else {
            n = reader.u16();
        }
    }
    return out;
}

// All size checks come before any plane is allocated. Damage found by them throws, while
// compressed data that merely ends early sets `inPart` and keeps what was decoded.
Plane channel(PsdReader& reader, const PlaneFormat& format, int64_t compression, int64_t length, int64_t width,
              int64_t height, bool colour, bool* inPart) {
    if (width < 0 || height < 0 || length < 0) throw PsdFail::broken(psdDamaged);
    // Widths come from 32-bit rectangles, so one row's bytes always fit.
    int64_t rowSize = rowBytes(width, format.depth);
    if (rowSize > 0 && height > planesMaxBytes / rowSize) throw PsdFail::tooLarge();
    int64_t n = rowSize * height;
    if (reader.remaining() < length) throw PsdFail::end();

    Plane plane;
    if (compression == 2 || compression == 3) {
        // Deflate cannot expand much more than a thousandfold: less data is damage.
        if ((length + 16) * 1'100 < n) throw PsdFail::broken(psdDamaged);
        plane = planesMake(format, n);
        // Inflating reads straight from the file's memory and does not move the cursor, hence the
        // separate skip over the full length.
        if (Psd::inflate(reader.p + reader.pos, length, plane->p, n) < n && inPart) *inPart = true;
        reader.skip(length);
        if (compression == 3) unpredict(*plane, format.depth, width, height);
    } else if (compression == 1) {
        // The table counts towards `length`, so the packed data can take only what is left after
        // it.
        int64_t table = height * (format.psb ? 4 : 2);
        if (length < table) throw PsdFail::end();
        std::vector<int64_t> rows = rowLengths(reader, height, format.psb);
        int64_t sum = 0;
        for (int64_t r : rows) sum += r;
        // The row counts may add up to more than the channel holds. With length 1,000, a table of
        // 200 and a sum of 900, only 800 bytes are read, which keeps the read out of the next
        // channel.
        int64_t packed = std::min(length - table, sum);
        // A PackBits byte pair gives at most 128 bytes.
        if ((packed + 2) * 130 < n) throw PsdFail::broken(psdDamaged);
        plane = planesMake(format, n);
        Plane source = reader.buffer(packed);
        if (!Psd::unpack(*source, rows, 0, *plane, rowSize) && inPart) *inPart = true;
    } else if (compression == 0) {
        if (length < n) throw PsdFail::end();
        if (format.charge) format.charge(n);
        plane = reader.buffer(n);
    } else {
        throw PsdFail::broken(psdDamaged);
    }
    // Lab needs the extra precision for its conversion, so toBgra reads these planes two bytes at
    // a time.
    if (colour && format.mode == modeLab && format.depth == 16) return plane;
    return to8(plane, format, width, height, colour);
}

void unpredict(SharedBuffer<uint8_t>& plane, int depth, int64_t width, int64_t height) {
    // Other depths are left as they are: one-bit samples are not predicted.
    if (depth != 8 && depth != 16 && depth != 32) return;
    int64_t rowSize = width * (depth / 8);
    if (rowSize <= 0 || height < 1) return;
    // Limits the work to rows that are fully in the plane, so a short buffer is never overrun.
    height = std::min(height, plane.count / rowSize);
    uint8_t* base = plane.p;
    // Each row starts its sums afresh, so the rows can be worked on in parallel.
    parallelFor(height, 8, [&](int64_t y) {
        uint8_t* row = base + y * rowSize;
        if (depth == 8) {
            // Each byte is stored as the difference from its left neighbour and the sum wraps at
            // 256: 250 followed by 10 gives 4.
            for (int64_t i = 1; i < rowSize; ++i) row[i] = uint8_t(row[i] + row[i - 1]);
        } else if (depth == 16) {
            uint32_t prev = uint32_t(row[0]) << 8 | row[1];
            for (int64_t i = 1; i < width; ++i) {
                uint8_t* s = row + 2 * i;
                // Whole 16-bit samples are summed, not single bytes, so the carry passes from the
                // low byte to the high one. The mask wraps the sum: 0xFFFE + 3 gives 1.
                uint32_t v = ((uint32_t(s[0]) << 8 | s[1]) + prev) & 0xFFFF;
                s[0] = uint8_t(v >> 8);
                s[1] = uint8_t(v);
                prev = v;
            }
        } else {
            // The byte sums run through the whole row, across the borders of the four byte planes,
            // and must be finished before the regrouping.
            for (int64_t i = 1; i < rowSize; ++i) row[i] = uint8_t(row[i] + row[i - 1]);
            // The row now holds four byte planes; regroup them into floats.
            std::vector<uint8_t> planes(row, row + rowSize);
            // For width 2 the bytes A0 A1 B0 B1 C0 C1 D0 D1 become A0 B0 C0 D0 A1 B1 C1 D1, two
            // big-endian floats.
            for (int64_t i = 0; i < width; ++i) {
                row[4 * i] = planes[size_t(i)];
                row[4 * i + 1] = planes[size_t(width + i)];
                row[4 * i + 2] = planes[size_t(2 * width + i)];
                row[4 * i + 3] = planes[size_t(3 * width + i)];
            }
        }
    });
}

Plane to8(const Plane& plane, const PlaneFormat& format, int64_t width, int64_t height, bool colour) {
    if (format.depth == 8) return plane;
    int64_t count = width * height;
    Plane out = planesMake(format, count);
    const uint8_t* in = plane->p;
    uint8_t* dst = out->p;
    int64_t have = plane->count;
    if (format.depth == 1) {
        int64_t rowSize = (width + 7) / 8;
        for (int64_t y = 0; y < height; ++y)
            for (int64_t x = 0; x < width; ++x) {
                int64_t at = y * rowSize + x / 8;
                // The leftmost pixel is the top bit and a set bit is black: 0xA0 starts 0, 255, 0,
                // 255. Bytes past the end of the plane count as unset and come out white.
                bool set = at < have && (in[at] >> (7 - x % 8) & 1);
                dst[y * width + x] = set ? 0 : 255;
            }
        return out;
    }
    if (format.depth == 16) {
        // Only samples that are in the plane are converted; the rest of the output keeps its
        // zeros.
        int64_t n = std::min(count, have / 2);
        Psd::span(n, [&](int64_t begin, int64_t end) {
            for (int64_t i = begin; i < end; ++i) {
                uint32_t v = uint32_t(in[2 * i]) << 8 | in[2 * i + 1];
                // Adding half the divisor rounds to the nearest: 32,768 gives 8,388,607 / 65,535 =
                // 128. The largest sum, 65,535 * 255 + 32,767, still fits 32 bits.
                dst[i] = uint8_t((v * 255 + 32'767) / 65'535);
            }
        });
        return out;
    }
    int64_t n = std::min(count, have / 4);
    // Grey and RGB floats are linear light; everything else is a plain fraction.
    bool linear = colour && (format.mode == modeGrey || format.mode == modeRGB);
    const auto& curve = Psd::gamma();
    Psd::span(n, [&](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i) {
            float f = planesFloatAt(in + 4 * i);
            if (linear) {
                // Limits the float to 0 to 1 and scales it to a table index from 0 to gammaSize -
                // 1. NaN fails f > 0 and takes index 0.
                int index = f > 0 ? int(std::floor(double(std::min(f, 1.0f)) * (gammaSize - 1) + 0.5)) : 0;
                dst[i] = curve[size_t(index)];
            } else {
                dst[i] = planesFloatByte(f * 255);
            }
        }
    });
    return out;
}

void toBgra(const std::array<Plane, 4>& planes, const Plane& alpha, int64_t count, uint32_t* out,
            const PlaneFormat& format) {
    if (count <= 0) return;
    bool lab16 = format.mode == modeLab && format.depth == 16;
    int64_t need = lab16 ? 2 * count : count;
    std::array<const uint8_t*, 4> slot{};
    // A plane too short for `count` pixels is treated as absent, so the loops below need no bounds
    // checks.
    for (size_t i = 0; i < 4; ++i)
        if (planes[i] && planes[i]->count >= need) slot[i] = planes[i]->p;
    auto at = [&](size_t s, int64_t i, uint32_t absent) -> uint32_t { return slot[s] ? slot[s][i] : absent; };
    auto at16 = [&](size_t s, int64_t i) -> uint32_t {
        return slot[s] ? uint32_t(slot[s][2 * i]) << 8 | slot[s][2 * i + 1] : 0;
    };
    // The palette holds 256 reds, then 256 greens, then 256 blues, so 768 bytes cover every byte
    // index. With fewer, the indexes are drawn as grey.
    bool indexed = format.mode == modeIndexed && format.palette.size() >= 768;
    const uint8_t* palette = format.palette.data();

    Psd::span(count, [&](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i) {
            uint32_t px;
            switch (format.mode) {
            case modeRGB:
            case modeMultichannel: px = planesOpaque(at(0, i, 0), at(1, i, 0), at(2, i, 0)); break;
            case modeCMYK: {
                // Samples count as light let through, 255 being no ink, so an absent black plane
                // leaves the colours as they are. A sample of 200 with k = 128 gives 100.
                uint32_t k = at(3, i, 255);
                px = planesOpaque(planesDiv255(at(0, i, 0) * k), planesDiv255(at(1, i, 0) * k),
                                  planesDiv255(at(2, i, 0) * k));
                break;
            }
            case modeLab:
                // Lightness is scaled to 0 to 100, and the two colour axes are centred: 32,768 in
                // 16 bits and 128 in 8 bits both mean 0.
                if (lab16)
                    px = Psd::labToRgb(at16(0, i) * 100.0 / 65'535, (double(at16(1, i)) - 32'768) / 256,
                                       (double(at16(2, i)) - 32'768) / 256);
                else
                    px = Psd::labToRgb(at(0, i, 0) * 100.0 / 255, double(at(1, i, 0)) - 128,
                                       double(at(2, i, 0)) - 128);
                break;
            default:
                if (indexed) {
                    uint32_t index = at(0, i, 0);
                    px = int(index) == format.transparentIndex
                             ? 0
                             : planesOpaque(palette[index], palette[256 + index], palette[512 + index]);
                } else {
                    uint32_t v = at(0, i, 0);
                    px = planesOpaque(v, v, v);
                }
            }
            out[i] = px;
        }
    });
    // Without a full alpha plane the pixels keep the alpha set above: opaque, or 0 at the
    // transparent palette index.
    if (!alpha || alpha->count < count) return;
    const uint8_t* a = alpha->p;
    // The plane's value replaces the alpha and the colours are not multiplied by it. Where it is 0
    // the colour is dropped too, so such pixels are all the same value.
    Psd::span(count, [&](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i)
            out[i] = a[i] == 0 ? 0 : (out[i] & 0x00FFFFFFu) | uint32_t(a[i]) << 24;
    });
}

} // namespace vintor::Psd
