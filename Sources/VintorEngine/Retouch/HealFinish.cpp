// The gradient finish of a spot heal: the hole is solved again from the
// pixel-to-pixel differences of its source patches, with the picture round the
// hole as the boundary, so seams and a brightness step between source and
// surroundings disappear while the texture stays.

#include "VintorEngine/Retouch/HealEngine.hpp"

#include <algorithm>

namespace vintor::Heal {

void gradientFinish(Level& level, const CancelToken& cancel) {
    if (level.hy1 < level.hy0) return;
    const int64_t w = level.w, h = level.h;
    const uint8_t* hole = level.hole.data();

    int64_t left = w, right = -1;
    for (int64_t y = level.hy0; y <= level.hy1; ++y) {
        const uint8_t* row = hole + y * w;
        for (int64_t x = 0; x < w; ++x) {
            if (!row[x]) continue;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    if (right < left) return;
    // The box plus one pixel holds every hole pixel's four neighbours inside the level.
    const int64_t rx = std::max<int64_t>(0, left - 1), ry = std::max<int64_t>(0, level.hy0 - 1);
    const int64_t rw = std::min(w - 1, right + 1) - rx + 1, rh = std::min(h - 1, level.hy1 + 1) - ry + 1;

    const size_t cells = size_t(rw * rh);
    std::vector<uint8_t> mask(cells, 0);
    std::vector<F4> b(cells, lanes::zero);
    std::vector<F4> x(cells, lanes::zero);
    F4* img = level.img.data();
    // Sources and their neighbours lie outside the hole: where the level has bytes
    // they give those colours, also in rows the level holds no colours for.
    const uint32_t* bytes = level.bytes.empty() ? nullptr : level.bytes.data();
    auto source = [img, bytes](int64_t i) { return bytes ? byteLanes(bytes[i]) : img[i]; };
    const int32_t* nnf = level.nnf.data();
    const int64_t minChunk = rowChunk(rw);

    par(rh, cancel, minChunk, [&](int64_t j) {
        const int64_t Y = ry + j;
        for (int64_t i = 0; i < rw; ++i) {
            const int64_t X = rx + i;
            const int64_t p = Y * w + X;
            const size_t e = size_t(j * rw + i);
            x[e] = img[p];
            const int64_t s = nnf[p];
            // Every hole pixel is a target with a source; one without keeps its colour.
            if (!hole[p] || s < 0) continue;
            mask[e] = 1;
            const F4 c = source(s);
            F4 guide = lanes::zero;
            auto edge = [&](int64_t delta) {
                const int64_t q = p + delta;
                const int64_t t = nnf[q];
                if (hole[q] && t >= 0) {
                    guide += 0.5f * ((c - source(s + delta)) + (source(t - delta) - source(t)));
                } else {
                    guide += (c - source(s + delta)) + img[q];
                }
            };
            if (X >= 1) edge(-1);
            if (X <= w - 2) edge(1);
            if (Y >= 1) edge(-w);
            if (Y <= h - 2) edge(w);
            b[e] = guide;
        }
    });

    Poisson::solve(rw, rh, mask.data(), b.data(), x.data(), 3, cancel);

    par(rh, cancel, minChunk, [&](int64_t j) {
        const int64_t Y = ry + j;
        for (int64_t i = 0; i < rw; ++i) {
            const size_t e = size_t(j * rw + i);
            if (mask[e]) img[Y * w + rx + i] = x[e];
        }
    });
}

} // namespace vintor::Heal
