/*
 * Shrinks pixels by a power of two, turning each square block of 1 << level pixels a side into one
 * averaged pixel. plane() cuts a tiled plane to the canvas, widens that area to whole blocks, has
 * bitmap() reduce it and writes the result at the divided position.
 */
#include "VintorPicture/Shared/Tools/ReducedPlanes.hpp"

#include "VintorEngine/Core/Parallel.hpp"

#include <algorithm>

namespace vintor::Reduced {

std::shared_ptr<Bitmap32> bitmap(const Bitmap32& b, int64_t level) {
    const int64_t s = int64_t(1) << level;
    // Rounds up so that a partial block at the edge keeps a pixel: 10 wide at level 2 gives 3, the
    // last covering two columns.
    const int64_t w = (b.w + s - 1) >> level, h = (b.h + s - 1) >> level;
    auto out = std::make_shared<Bitmap32>(std::max<int64_t>(w, 1), std::max<int64_t>(h, 1));
    parallelFor(h, 4, [&](int64_t j) {
        uint32_t* row = out->row(j);
        const int64_t y0 = j * s, y1 = std::min(y0 + s, b.h);
        for (int64_t i = 0; i < w; ++i) {
            const int64_t x0 = i * s, x1 = std::min(x0 + s, b.w);
            int64_t sa = 0, sr = 0, sg = 0, sb = 0;
            for (int64_t y = y0; y < y1; ++y) {
                const uint32_t* in = b.row(y);
                for (int64_t x = x0; x < x1; ++x) {
                    const uint32_t p = in[x];
                    const int64_t a = p >> 24;
                    sa += a;
                    // Weighting by alpha keeps the colour of clear pixels from bleeding into the
                    // average.
                    sr += a * ((p >> 16) & 255);
                    sg += a * ((p >> 8) & 255);
                    sb += a * (p & 255);
                }
            }
            // Counts only the pixels really present, so partial edge blocks do not come out too
            // transparent.
            const int64_t n = (y1 - y0) * (x1 - x0);
            if (sa == 0 || n == 0) {
                row[i] = 0;
                continue;
            }
            const uint32_t a = uint32_t((sa + n / 2) / n);
            auto c = [&](int64_t v) { return uint32_t(std::min<int64_t>((v + sa / 2) / sa, 255)); };
            row[i] = a << 24 | c(sr) << 16 | c(sg) << 8 | c(sb);
        }
    });
    return out;
}

std::shared_ptr<Tiles> plane(const Tiles& plane, const RectI& canvas, int64_t level) {
    auto out = std::make_shared<Tiles>(plane.background());
    const RectI r = plane.bounds().intersect(canvas);
    if (r.isEmpty()) return out;
    const int64_t s = int64_t(1) << level;
    // Block edges must fall on multiples of s in the document: at level 2, a left edge of 5 moves
    // out to 4.
    const int64_t x0 = (r.x >> level) << level, y0 = (r.y >> level) << level;
    const int64_t x1 = ((r.right() + s - 1) >> level) << level, y1 = ((r.bottom() + s - 1) >> level) << level;
    const std::shared_ptr<Bitmap32> pixels = plane.readRect(RectI(x0, y0, x1 - x0, y1 - y0));
    out->writeRect(x0 >> level, y0 >> level, *bitmap(*pixels, level));
    return out;
}

} // namespace vintor::Reduced
