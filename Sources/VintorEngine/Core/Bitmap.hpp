#pragma once

// Pixel words and the dense bitmap that holds them.

#include "VintorEngine/Core/Allocation.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace vintor {

// Pixels

// A pixel is 0xAARRGGBB with straight (not premultiplied) alpha.
namespace Px {

constexpr int a(uint32_t p) { return int(p >> 24); }
constexpr int r(uint32_t p) { return int((p >> 16) & 255); }
constexpr int g(uint32_t p) { return int((p >> 8) & 255); }
constexpr int b(uint32_t p) { return int(p & 255); }

// Arguments are channel values 0-255; callers clamp first.
constexpr uint32_t rgb(int r, int g, int b) {
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}
constexpr uint32_t pack(int a, int r, int g, int b) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}
constexpr uint32_t gray(int v) { return rgb(v, v, v); }

constexpr int lum(uint32_t p) { return (77 * r(p) + 150 * g(p) + 29 * b(p) + 128) >> 8; }

// Rounding division by 255; exact for 0 <= x <= 65025.
constexpr int div255(int x) { return ((x + 128) + ((x + 128) >> 8)) >> 8; }

constexpr int clamp(int64_t x) { return x <= 0 ? 0 : x >= 255 ? 255 : int(x); }
constexpr int clamp(int x) { return x <= 0 ? 0 : x >= 255 ? 255 : x; }
// NaN fails "x > 0" and so gives 0.
inline int clamp(double x) { return !(x > 0.0) ? 0 : x >= 255.0 ? 255 : int(x + 0.5); }
inline int clamp(float x) { return !(x > 0.0f) ? 0 : x >= 255.0f ? 255 : int(x + 0.5f); }

// Source-over of src onto dst with an extra opacity 0-255.
constexpr uint32_t over(uint32_t dst, uint32_t src, int opacity) {
    int sa = div255(opacity * a(src));
    if (sa == 0) return dst;
    int da = a(dst);
    if (da == 255) {
        int ia = 255 - sa;
        return pack(255, div255(sa * r(src) + ia * r(dst)), div255(sa * g(src) + ia * g(dst)),
                    div255(sa * b(src) + ia * b(dst)));
    }
    if (da == 0) return (src & 0x00FFFFFFu) | uint32_t(sa) << 24;
    int db = div255((255 - sa) * da);
    int oa = sa + db;
    int half = oa / 2;
    return pack(oa, (sa * r(src) + db * r(dst) + half) / oa, (sa * g(src) + db * g(dst) + half) / oa,
                (sa * b(src) + db * b(dst) + half) / oa);
}

// Alpha-weighted mix; t is the weight of b (0-255).
constexpr uint32_t mix(uint32_t pa, uint32_t pb, int t) {
    if (t <= 0) return pa;
    if (t >= 255) return pb;
    int wa = a(pa) * (255 - t);
    int wb = a(pb) * t;
    int s = wa + wb;
    if (s == 0) return 0;
    int half = s / 2;
    return pack(div255(s), (r(pa) * wa + r(pb) * wb + half) / s, (g(pa) * wa + g(pb) * wb + half) / s,
                (b(pa) * wa + b(pb) * wb + half) / s);
}

constexpr uint32_t premultiply(uint32_t p) {
    int al = a(p);
    if (al == 255) return p;
    if (al == 0) return 0;
    return pack(al, div255(r(p) * al), div255(g(p) * al), div255(b(p) * al));
}

constexpr uint32_t unpremultiply(uint32_t p) {
    int al = a(p);
    if (al == 255) return p;
    if (al == 0) return 0;
    auto un = [al](int c) { int v = (c * 255 + al / 2) / al; return v < 255 ? v : 255; };
    return pack(al, un(r(p)), un(g(p)), un(b(p)));
}

// premultiply over n words in place, several at a time where the processor has the lanes.
void premultiplyRun(uint32_t* words, int64_t n);

// Copies n words with stores that pass the caches, for output not read again soon:
// its lines are neither fetched first nor kept, crowding out what is. Others see the
// words after the writer's _mm_sfence.
void streamRun(uint32_t* to, const uint32_t* from, int64_t n);

// Copies n words with stores that pass the caches: for output that is not read
// again soon, which then neither fetches its lines first nor crowds out what is.
// Callers on other threads see the words after the writer's fence (a join does).
void streamRun(uint32_t* to, const uint32_t* from, int64_t n);

} // namespace Px

// Bitmaps

// A dense w x h block of straight-alpha pixels, row-major, zeroed when made.
// Shared by reference without copy-on-write: clone() makes an independent copy.
class Bitmap32 {
public:
    Bitmap32(int64_t w, int64_t h);
    Bitmap32(int64_t w, int64_t h, const std::vector<uint32_t>& pixels);
    // Its pixels left as they come: only for a maker that writes every one.
    struct Unfilled {};
    Bitmap32(int64_t w, int64_t h, Unfilled);

    int64_t w;
    int64_t h;
    uint32_t* px;

    int64_t count() const { return w * h; }
    uint32_t& operator()(int64_t x, int64_t y) { return px[y * w + x]; }
    uint32_t operator()(int64_t x, int64_t y) const { return px[y * w + x]; }
    uint32_t* row(int64_t y) { return px + y * w; }
    const uint32_t* row(int64_t y) const { return px + y * w; }
    // Edge pixels repeat outward; the bitmap is at least 1 x 1.
    uint32_t clamped(int64_t x, int64_t y) const {
        x = x < 0 ? 0 : x > w - 1 ? w - 1 : x;
        y = y < 0 ? 0 : y > h - 1 ? h - 1 : y;
        return px[y * w + x];
    }
    std::vector<uint32_t> pixels() const { return std::vector<uint32_t>(px, px + count()); }
    void fill(uint32_t c);
    std::shared_ptr<Bitmap32> clone() const;

private:
    std::unique_ptr<uint32_t, detail::FreeDeleter> block;
};

} // namespace vintor
