#pragma once

// Pictures the segmentation tests cut: discs on grounds, with a little grain so the
// colour models see more than one colour.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Model/Selection.hpp"

#include <cstdint>

namespace vintor::segmentpictures {

struct Disc {
    double cx, cy, r;
    bool contains(int64_t x, int64_t y) const {
        const double dx = double(x) + 0.5 - cx, dy = double(y) + 0.5 - cy;
        return dx * dx + dy * dy < r * r;
    }
};

// An opaque w x h picture: colour inside the disc, ground outside, both grained by up to +-6.
inline Bitmap32 discPicture(int64_t w, int64_t h, const Disc& disc, uint32_t colour, uint32_t ground) {
    Bitmap32 b(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t c = disc.contains(x, y) ? colour : ground;
            const int grain = int((uint32_t(x * 73856093 ^ y * 19349663) * 2654435761u) >> 28) - 8;
            b(x, y) = Px::rgb(Px::clamp(Px::r(c) + grain), Px::clamp(Px::g(c) + grain), Px::clamp(Px::b(c) + grain));
        }
    return b;
}

// Intersection over union of the pixels with coverage at least 128 and those inside.
template <class Inside>
double iou(const Selection& s, Inside&& inside) {
    int64_t both = 0, either = 0;
    for (int64_t y = 0; y < s.h; ++y)
        for (int64_t x = 0; x < s.w; ++x) {
            const bool a = s.a[y * s.w + x] >= 128, b = inside(x, y);
            both += a && b ? 1 : 0;
            either += a || b ? 1 : 0;
        }
    return either == 0 ? 1.0 : double(both) / double(either);
}

} // namespace vintor::segmentpictures
