// What the codec adapters share (see CodecSupport.hpp): the canvas a decoder
// writes into, turned upright after, and the EXIF block's orientation and
// resolution.

#include "VintorPlatform/CodecSupport.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace vintor::ImageCodecs::detail {

namespace {

// Orientation

// Writes the stored w x h pixels upright for EXIF orientation o into out
// (h x w for orientations 5-8).
void orient(const uint32_t* src, int64_t w, int64_t h, int o, uint32_t* out) {
    // Walks the upright output in order and looks up each pixel's stored place; 5-8 exchange the
    // sides. With a 3 x 2 image and o = 6 the output is 2 wide and 3 high, and its pixel (0,0)
    // takes sx = 0, sy = 2 - 1 - 0 = 1: the stored bottom-left word, src[3].
    bool swap = o >= 5;
    int64_t ow = swap ? h : w;
    int64_t oh = swap ? w : h;
    for (int64_t y = 0; y < oh; ++y) {
        uint32_t* row = out + y * ow;
        for (int64_t x = 0; x < ow; ++x) {
            int64_t sx, sy;
            switch (o) {
            case 2: sx = w - 1 - x; sy = y; break;
            case 3: sx = w - 1 - x; sy = h - 1 - y; break;
            case 4: sx = x; sy = h - 1 - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = y; sy = h - 1 - x; break;
            case 7: sx = w - 1 - y; sy = h - 1 - x; break;
            case 8: sx = w - 1 - y; sy = x; break;
            default: sx = x; sy = y; break;
            }
            row[x] = src[sy * w + sx];
        }
    }
}

// Orientations 2-4 keep the size and are done in place.
void orientInPlace(uint32_t* px, int64_t w, int64_t h, int o) {
    if (o == 2 || o == 3)
        for (int64_t y = 0; y < h; ++y) std::reverse(px + y * w, px + y * w + w);
    // Orientation 3 has gone through both passes, which together make a half turn. For an odd h, h
    // / 2 leaves the middle row where it is.
    if (o == 3 || o == 4)
        for (int64_t y = 0; y < h / 2; ++y) std::swap_ranges(px + y * w, px + y * w + w, px + (h - 1 - y) * w);
}

} // namespace

bool Canvas::open(const Target& make, int64_t width, int64_t height, int o) {
    w = width;
    h = height;
    // Values outside 1-8 count as upright, including the 0 that readExif leaves when it finds no
    // orientation.
    orientation = o >= 1 && o <= 8 ? o : 1;
    bool swap = orientation >= 5;
    // The target is asked for at its upright size: 4000 x 3000 stored with orientation 6 asks for
    // 3000 x 4000. Either way the decoder writes w x h words in stored order through px.
    target = allocate(make, swap ? h : w, swap ? w : h);
    if (!target) return false;
    if (!swap) {
        px = target;
        return true;
    }
    try {
        stored.assign(size_t(w * h), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    px = stored.data();
    return true;
}

// Needs a successful open and a decoder that has filled px. It runs once per open, since it turns
// the pixels and may free the buffer px points into; width and height come back upright.
void Canvas::finish(int64_t& width, int64_t& height) {
    if (orientation >= 5) {
        orient(px, w, h, orientation, target);
        // Swapping with an empty vector gives the memory back now; clear() would keep the
        // capacity.
        std::vector<uint32_t>().swap(stored);
        width = h;
        height = w;
    } else {
        orientInPlace(px, w, h, orientation);
        width = w;
        height = h;
    }
}

// EXIF

Exif readExif(const uint8_t* p, size_t n) {
    Exif out;
    if (n >= 6 && std::memcmp(p, "Exif\0\0", 6) == 0) {
        // Offsets inside the block count from the TIFF header, so p moves past the prefix before
        // any is read.
        p += 6;
        n -= 6;
    }
    // The header takes 8 bytes. This also keeps n - 2 and n - 8 below from wrapping round.
    if (n < 8) return out;
    bool little = p[0] == 'I' && p[1] == 'I';
    if (!little && !(p[0] == 'M' && p[1] == 'M')) return out;
    // Neither reader checks bounds; each offset has to be checked before the call.
    auto u16 = [&](size_t at) -> uint32_t {
        return little ? uint32_t(p[at] | p[at + 1] << 8) : uint32_t(p[at] << 8 | p[at + 1]);
    };
    auto u32 = [&](size_t at) -> uint32_t {
        return little ? uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24
                      : uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | uint32_t(p[at + 3]);
    };
    if (u16(2) != 42) return out;
    size_t ifd = u32(4);
    if (ifd > n - 2) return out;
    size_t count = u16(ifd);
    // An entry takes 12 bytes after the 2-byte count. With n = 100 and ifd = 8 at most 90 / 12 = 7
    // entries fit, and a larger count rejects the whole directory.
    if (count > (n - ifd - 2) / 12) return out;
    double resolution = 0;
    int unit = 2;
    for (size_t i = 0; i < count; ++i) {
        size_t e = ifd + 2 + i * 12;
        uint32_t tag = u16(e), type = u16(e + 2);
        if (tag == 0x0112 && type == 3) {
            uint32_t v = u16(e + 8);
            if (v >= 1 && v <= 8) out.orientation = int(v);
        } else if (tag == 0x0128 && type == 3) {
            unit = int(u16(e + 8));
        } else if (tag == 0x011A && type == 5) {
            // A rational is 8 bytes, too long for the entry's 4-byte value field, which holds its
            // offset instead.
            size_t at = u32(e + 8);
            if (at <= n - 8 && n >= 8) {
                uint32_t num = u32(at), den = u32(at + 4);
                if (den != 0) resolution = double(num) / double(den);
            }
        }
    }
    // Worked out after the loop because the value needs both tags. Unit 3 is per centimetre, so
    // 100 becomes 254 dpi; units other than 2 and 3 leave dpi at 0.
    if (unit == 2) out.dpi = resolution;
    else if (unit == 3) out.dpi = resolution * 2.54;
    return out;
}

} // namespace vintor::ImageCodecs::detail
