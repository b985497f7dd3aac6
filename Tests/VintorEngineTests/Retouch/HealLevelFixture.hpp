#pragma once

// Small synthesis levels built by brute force from a hole plane, for the tests
// of the steps that work on a level (search, vote, finish): every analysis is
// done the slow obvious way, so the steps under test get exact inputs.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/PixelLanes.hpp"
#include "VintorEngine/Retouch/HealEngine.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace vintor::healfixture {

// A hole plane with the rectangle [x0, x1) x [y0, y1) set.
inline std::vector<uint8_t> holeRect(int64_t w, int64_t h, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    std::vector<uint8_t> hole(size_t(w * h), 0);
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x) hole[size_t(y * w + x)] = 1;
    return hole;
}

// A level with hole, allowed (everything outside the hole), valid, validList,
// near, inner, targets, rowStart and the row ranges set; nnf -1, err and wt 0,
// img zero.
inline std::unique_ptr<Heal::Level> makeLevel(int64_t w, int64_t h, int r, const std::vector<uint8_t>& hole) {
    auto level = std::make_unique<Heal::Level>(w, h);
    Heal::Level& L = *level;
    const int64_t n = L.n;
    for (int64_t p = 0; p < n; ++p) {
        L.hole[size_t(p)] = hole[size_t(p)] ? 1 : 0;
        L.allowed[size_t(p)] = hole[size_t(p)] ? 0 : 1;
    }
    L.valid.assign(size_t(n), 0);
    for (int64_t y = r; y < h - r; ++y)
        for (int64_t x = r; x < w - r; ++x) {
            bool ok = true;
            for (int64_t dy = -r; dy <= r && ok; ++dy)
                for (int64_t dx = -r; dx <= r && ok; ++dx) ok = L.allowed[size_t((y + dy) * w + x + dx)] != 0;
            L.valid[size_t(y * w + x)] = ok ? 1 : 0;
        }
    L.validList.clear();
    for (int64_t p = 0; p < n; ++p)
        if (L.valid[size_t(p)]) L.validList.push_back(int32_t(p));

    // Nearest valid centre, the first in raster order among equals.
    L.near.assign(size_t(n), -1);
    for (int64_t p = 0; p < n; ++p) {
        if (L.valid[size_t(p)]) {
            L.near[size_t(p)] = int32_t(p);
            continue;
        }
        int64_t best = -1, bestD = std::numeric_limits<int64_t>::max();
        for (int32_t c : L.validList) {
            const int64_t dx = c % w - p % w, dy = c / w - p / w;
            if (dx * dx + dy * dy < bestD) {
                bestD = dx * dx + dy * dy;
                best = c;
            }
        }
        L.near[size_t(p)] = int32_t(best);
    }

    // Depth: distance to the nearest pixel outside the hole.
    L.inner.assign(size_t(n), 0.0f);
    L.maxInner = 0;
    for (int64_t p = 0; p < n; ++p) {
        if (!L.hole[size_t(p)]) continue;
        int64_t bestD = std::numeric_limits<int64_t>::max();
        for (int64_t q = 0; q < n; ++q) {
            if (L.hole[size_t(q)]) continue;
            const int64_t dx = q % w - p % w, dy = q / w - p / w;
            bestD = std::min(bestD, dx * dx + dy * dy);
        }
        const float d = bestD == std::numeric_limits<int64_t>::max() ? 1e6f : std::sqrt(float(bestD));
        L.inner[size_t(p)] = d;
        L.maxInner = std::max(L.maxInner, d);
    }

    // Targets: pixels whose patch, clipped to the level, overlaps the hole.
    L.targets.clear();
    L.rowStart.assign(size_t(h + 1), 0);
    L.ty0 = 0;
    L.ty1 = -1;
    L.hy0 = 0;
    L.hy1 = -1;
    bool anyTarget = false, anyHole = false;
    for (int64_t y = 0; y < h; ++y) {
        L.rowStart[size_t(y)] = int32_t(L.targets.size());
        for (int64_t x = 0; x < w; ++x) {
            bool touches = false;
            for (int64_t dy = -r; dy <= r && !touches; ++dy)
                for (int64_t dx = -r; dx <= r && !touches; ++dx) {
                    const int64_t qx = x + dx, qy = y + dy;
                    touches = qx >= 0 && qx < w && qy >= 0 && qy < h && L.hole[size_t(qy * w + qx)];
                }
            if (touches) {
                L.targets.push_back(int32_t(y * w + x));
                if (!anyTarget) L.ty0 = y;
                anyTarget = true;
                L.ty1 = y;
            }
            if (L.hole[size_t(y * w + x)]) {
                if (!anyHole) L.hy0 = y;
                anyHole = true;
                L.hy1 = y;
            }
        }
    }
    L.rowStart[size_t(h)] = int32_t(L.targets.size());
    L.nnf.assign(size_t(n), -1);
    L.err.assign(size_t(n), 0.0f);
    L.wt.assign(size_t(n), 0.0f);
    return level;
}

// Repeatable colours in 0-255 for every pixel, hole pixels included.
inline void paintTexture(Heal::Level& L, uint32_t salt) {
    for (int64_t p = 0; p < L.n; ++p) {
        const uint32_t a = Heal::seedMix(salt, uint64_t(p), 1), b = Heal::seedMix(salt, uint64_t(p), 2);
        L.img[size_t(p)] = Heal::F4{float(a & 255), float((a >> 8) & 255), float((a >> 16) & 255),
                                    float(128 + (b & 127))};
    }
}

// Whole colours outside the hole, as a picture's opaque and clear pixels give
// (every fifth clear), with the level's bytes of them; the hole's colours made
// fractions, as the votes leave them.
inline void wholeOutsideWithBytes(Heal::Level& L) {
    L.bytes.resize(size_t(L.n));
    for (int64_t p = 0; p < L.n; ++p) {
        Heal::F4& c = L.img[size_t(p)];
        if (L.hole[size_t(p)]) {
            c = c / 7.0f;
            L.bytes[size_t(p)] = 0xDEADBEEFu; // never read: no source patch reaches the hole
            continue;
        }
        if (p % 5 == 0) c = lanes::zero;
        else c[3] = 255.0f;
        L.bytes[size_t(p)] = Px::pack(int(c[3]), int(c[2]), int(c[1]), int(c[0]));
    }
}

// Every target gets a repeatable valid centre.
inline void seedField(Heal::Level& L, uint32_t salt) {
    const uint64_t count = L.validList.size();
    for (int32_t p : L.targets) L.nnf[size_t(p)] = L.validList[Heal::seedMix(salt, uint64_t(p), 3) % count];
}

} // namespace vintor::healfixture
