#pragma once

// The pictures of the segmentation benchmarks, shared with their peer: the object
// picture (a busy ellipse on a calm ground), and the working image of the graph-cut
// benchmark with its box.

#include "BenchPatterns.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Segment/Segment.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace vintor::bench {

// Whether pixel (x, y) of a w x h object picture lies on the object.
inline bool onObject(int64_t x, int64_t y, int64_t w, int64_t h) {
    const double dx = (double(x) + 0.5 - 0.52 * double(w)) / (0.24 * double(w));
    const double dy = (double(y) + 0.5 - 0.5 * double(h)) / (0.34 * double(h));
    return dx * dx + dy * dy < 1;
}

// A busy, warm object (the photo-like picture, tinted) on a calm ground: a gentle
// gradient with a little grain, as in a portrait or a product shot.
inline std::vector<uint32_t> objectPicture(int64_t w, int64_t h) {
    std::vector<uint32_t> p = photoPicture(w, h, 1);
    auto clamp = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            uint32_t& px = p[size_t(y * w + x)];
            if (onObject(x, y, w, h)) {
                const int r = int(px >> 16 & 255), g = int(px >> 8 & 255), b = int(px & 255);
                px = 0xFF000000u | clamp(r + 70) << 16 | clamp(g - 10) << 8 | clamp(b - 50);
                continue;
            }
            const int grain = int(hashXY(uint32_t(x), uint32_t(y)) >> 28) - 8;
            const int r = 80 + int(60 * x / w) + grain, g = 120 + int(40 * y / h) + grain, b = 175 + grain;
            px = 0xFF000000u | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
        }
    return p;
}

// The graph cut's working image: the object picture of 1536 x 1024 reduced to 512 x 341
// cells, its colours rounded to bytes so that both sides cut exactly the same pixels.
constexpr int64_t grabcutWidth = 1536, grabcutHeight = 1024;

inline std::shared_ptr<Segment::Small> grabcutSmall() {
    const Bitmap32 picture(grabcutWidth, grabcutHeight, objectPicture(grabcutWidth, grabcutHeight));
    CancelToken cancel;
    auto small = Segment::reduce(picture, 512, cancel);
    for (Segment::Vec4& c : *small->rgb)
        for (size_t l = 0; l < 3; ++l) c[l] = std::nearbyint(c[l] * 255.0f) / 255.0f;
    return small;
}

// The box dragged around the object, in cells: its bounds grown by about 6 %.
inline RectI grabcutBox(const Segment::Small& small) {
    const double w = double(small.w), h = double(small.h);
    return RectI::ltrb(int64_t(0.25 * w), int64_t(0.13 * h), int64_t(0.79 * w), int64_t(0.87 * h));
}

} // namespace vintor::bench
