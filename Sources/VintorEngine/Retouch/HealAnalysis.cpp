// What a pyramid level needs before its search: the valid source centres, the
// hole's depth, the target pixels, the nearest valid centre of every pixel, and
// the coarsest level's first field, grown ring by ring from the hole's border.

#include "VintorEngine/Retouch/HealEngine.hpp"

#include "VintorEngine/Pixels/Raster.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vintor::Heal {

namespace {

// For the n columns from x0 of a row w wide: how many pixels within r columns
// of each are hits, given to emit(i, count) for the i-th.
template <class Hit, class Emit>
void windowCounts(const uint8_t* row, int64_t w, int64_t r, int64_t x0, int64_t n, Hit hit, Emit emit) {
    // The window of the column before x0.
    int64_t run = 0;
    for (int64_t x = std::max<int64_t>(0, x0 - r - 1); x < std::min<int64_t>(x0 + r, w); ++x) run += hit(row[x]);
    for (int64_t i = 0; i < n; ++i) {
        const int64_t x = x0 + i;
        if (x + r < w) run += hit(row[x + r]);
        if (x - r - 1 >= 0) run -= hit(row[x - r - 1]);
        emit(i, run);
    }
}

} // namespace

void findValid(Level& level, int r, const CancelToken& cancel) {
    cancel.check();
    const int64_t w = level.w, h = level.h;
    level.valid.assign(size_t(level.n), 0);
    if (2 * r >= w || 2 * r >= h) {
        level.validList.clear();
        level.validBits.assign(size_t((level.n + 63) / 64), 0);
        return;
    }
    // Only centres within r of a pixel that may not be sampled need their window
    // counted; every other centre clear of the edges is valid.
    // The allowed plane holds 0 and 1: the banned pixels are the bytes other than 1.
    const RectI banned = boundsOfBytesOtherThan(level.allowed.data(), w, h, 1);
    const RectI near = banned.isEmpty() ? RectI() : banned.inflate(r).intersect(RectI(0, 0, w, h));
    par(h - 2 * r, cancel, rowChunk(w), [&](int64_t k) {
        const int64_t y = k + r;
        uint8_t* valid = level.valid.data() + y * w;
        if (y < near.y || y >= near.y + near.h) {
            std::fill(valid + r, valid + w - r, uint8_t(1));
            return;
        }
        std::fill(valid + r, valid + std::max<int64_t>(r, near.x), uint8_t(1));
        std::fill(valid + std::min<int64_t>(w - r, near.x + near.w), valid + w - r, uint8_t(1));
    });
    if (!near.isEmpty()) {
        // Per pixel of the box: how many pixels of its row within r columns may not be sampled.
        const int64_t bw = near.w, bh = near.h;
        std::vector<uint8_t> blocked(size_t(bw * bh));
        par(bh, cancel, rowChunk(bw), [&](int64_t j) {
            uint8_t* out = blocked.data() + j * bw;
            windowCounts(
                level.allowed.data() + (near.y + j) * w, w, r, near.x, bw, [](uint8_t a) { return a == 0; },
                [out](int64_t i, int64_t run) { out[i] = uint8_t(run); });
        });
        const int64_t y0 = std::max<int64_t>(near.y, r), y1 = std::min<int64_t>(near.y + bh, h - r);
        const int64_t x0 = std::max<int64_t>(near.x, r), x1 = std::min<int64_t>(near.x + bw, w - r);
        par(y1 - y0, cancel, rowChunk(bw), [&](int64_t k) {
            const int64_t y = y0 + k;
            uint8_t* valid = level.valid.data() + y * w;
            for (int64_t x = x0; x < x1; ++x) {
                int sum = 0;
                // Rows of the window outside the box hold no pixel that may not be sampled.
                for (int64_t yy = std::max(y - r, near.y); yy <= std::min(y + r, near.y + bh - 1); ++yy)
                    sum += blocked[size_t((yy - near.y) * bw + x - near.x)];
                valid[x] = sum == 0 ? 1 : 0;
            }
        });
    }
    level.validList = listTrue(level.valid.data(), w, h, cancel);
    packValid(level, cancel);
}

void packValid(Level& level, const CancelToken& cancel) {
    const int64_t words = (level.n + 63) / 64;
    level.validBits.resize(size_t(words));
    par(words, cancel, 256, [&](int64_t k) {
        const uint8_t* v = level.valid.data() + 64 * k;
        const int64_t count = std::min<int64_t>(64, level.n - 64 * k);
        uint64_t word = 0;
        for (int64_t i = 0; i < count; ++i) word |= uint64_t(v[i] != 0) << i;
        level.validBits[size_t(k)] = word;
    });
}

std::vector<int32_t> listTrue(const uint8_t* flags, int64_t w, int64_t h, const CancelToken& cancel) {
    std::vector<int64_t> start(size_t(std::max<int64_t>(h, 0)) + 1, 0);
    par(h, cancel, rowChunk(w), [&](int64_t y) {
        const uint8_t* row = flags + y * w;
        int64_t count = 0;
        for (int64_t x = 0; x < w; ++x) count += row[x] != 0;
        start[size_t(y) + 1] = count;
    });
    for (int64_t y = 0; y < h; ++y) start[size_t(y) + 1] += start[size_t(y)];
    auto list = std::vector<int32_t>(size_t(start[size_t(std::max<int64_t>(h, 0))]));
    par(h, cancel, rowChunk(w), [&](int64_t y) {
        const uint8_t* row = flags + y * w;
        int32_t* out = list.data() + start[size_t(y)];
        for (int64_t x = 0; x < w; ++x)
            if (row[x] != 0) *out++ = int32_t(y * w + x);
    });
    return list;
}

void findInner(Level& level, const CancelToken& cancel) {
    cancel.check();
    const int64_t w = level.w, h = level.h;
    level.inner.assign(size_t(level.n), 0.0f);
    level.maxInner = 0;
    if (level.n == 0) return;
    const RectI box = maskBounds(level.hole.data(), w, h);
    if (box.isEmpty()) return;
    // The nearest pixel outside the hole lies within the hole's box grown by one
    // (or nowhere), so the transform of that box gives every hole pixel its depth.
    const RectI area = box.inflate(1).intersect(RectI(0, 0, w, h));
    const int64_t aw = area.w, ah = area.h;
    std::vector<uint8_t> outside(size_t(aw * ah));
    par(ah, cancel, rowChunk(aw), [&](int64_t j) {
        const uint8_t* hole = level.hole.data() + (area.y + j) * w + area.x;
        uint8_t* out = outside.data() + j * aw;
        for (int64_t i = 0; i < aw; ++i) out[i] = hole[i] ? 0 : 255;
    });
    const auto squared = Raster::distance(outside.data(), aw, ah, true, false);
    cancel.check();
    std::vector<float> rowMax(size_t(ah), 0.0f);
    par(ah, cancel, rowChunk(aw), [&](int64_t j) {
        float most = 0.0f;
        const int64_t y = area.y + j;
        for (int64_t i = 0; i < aw; ++i) {
            const int64_t p = y * w + area.x + i;
            if (!level.hole[size_t(p)]) continue;
            const float d = std::sqrt(std::min(squared->p[j * aw + i], 1e12f));
            level.inner[size_t(p)] = d;
            most = std::max(most, d);
        }
        rowMax[size_t(j)] = most;
    });
    level.maxInner = *std::max_element(rowMax.begin(), rowMax.end());
}

void findTargets(Level& level, int r, const CancelToken& cancel) {
    cancel.check();
    const int64_t w = level.w, h = level.h;
    level.rowStart.assign(size_t(h) + 1, 0);
    level.targets.clear();
    level.ty0 = 0;
    level.ty1 = -1;
    level.hy0 = 0;
    level.hy1 = -1;
    const RectI holes = maskBounds(level.hole.data(), w, h);
    if (holes.isEmpty()) return;
    // Every target lies within r of the hole's box.
    const RectI box = holes.inflate(r).intersect(RectI(0, 0, w, h));
    const int64_t bw = box.w, bh = box.h;
    // touched: a hole pixel lies in the same row within r columns.
    std::vector<uint8_t> touched(size_t(bw * bh)), target(size_t(bw * bh));
    std::vector<int64_t> counts(size_t(bh) + 1, 0);
    par(bh, cancel, rowChunk(bw), [&](int64_t j) {
        uint8_t* out = touched.data() + j * bw;
        windowCounts(
            level.hole.data() + (box.y + j) * w, w, r, box.x, bw, [](uint8_t b) { return b != 0; },
            [out](int64_t i, int64_t run) { out[i] = run > 0 ? 1 : 0; });
    });
    par(bh, cancel, rowChunk(bw), [&](int64_t j) {
        const int64_t j0 = std::max<int64_t>(0, j - r), j1 = std::min<int64_t>(bh - 1, j + r);
        int64_t count = 0;
        for (int64_t i = 0; i < bw; ++i) {
            uint8_t hit = 0;
            for (int64_t jj = j0; jj <= j1 && !hit; ++jj) hit = touched[size_t(jj * bw + i)];
            target[size_t(j * bw + i)] = hit;
            count += hit;
        }
        counts[size_t(j) + 1] = count;
    });
    for (int64_t j = 0; j < bh; ++j) counts[size_t(j) + 1] += counts[size_t(j)];
    for (int64_t y = 0; y < h; ++y) {
        const int64_t j = std::clamp<int64_t>(y + 1 - box.y, 0, bh);
        level.rowStart[size_t(y) + 1] = int32_t(counts[size_t(j)]);
    }
    level.targets.assign(size_t(counts[size_t(bh)]), 0);
    par(bh, cancel, rowChunk(bw), [&](int64_t j) {
        int32_t* out = level.targets.data() + counts[size_t(j)];
        const int64_t y = box.y + j;
        for (int64_t i = 0; i < bw; ++i)
            if (target[size_t(j * bw + i)]) *out++ = int32_t(y * w + box.x + i);
    });
    for (int64_t j = 0; j < bh; ++j)
        if (counts[size_t(j) + 1] > counts[size_t(j)]) {
            if (level.ty1 < 0) level.ty0 = box.y + j;
            level.ty1 = box.y + j;
        }
    level.hy0 = holes.y;
    level.hy1 = holes.y + holes.h - 1;
}

void nearestValid(Level& level, const CancelToken& cancel) {
    cancel.check();
    const int64_t w = level.w, h = level.h;
    const uint8_t* valid = level.valid.data();
    // A valid pixel is its own nearest centre and never changes, so only the
    // invalid pixels are visited, in the same raster orders. Until the end, near
    // holds each invalid pixel's place in that list.
    std::vector<int64_t> start(size_t(std::max<int64_t>(h, 0)) + 1, 0);
    par(h, cancel, rowChunk(w), [&](int64_t y) {
        const uint8_t* row = valid + y * w;
        int64_t count = 0;
        for (int64_t x = 0; x < w; ++x) count += row[x] == 0;
        start[size_t(y) + 1] = count;
    });
    for (int64_t y = 0; y < h; ++y) start[size_t(y) + 1] += start[size_t(y)];
    const int64_t count = start[size_t(std::max<int64_t>(h, 0))];
    level.near.resize(size_t(level.n));
    int32_t* near = level.near.data();
    auto list = std::vector<int32_t>(size_t(count));
    // Each listed pixel's column and row, so the visits below divide nothing.
    auto lx = std::vector<int32_t>(size_t(count)), ly = std::vector<int32_t>(size_t(count));
    auto cx = std::vector<int32_t>(size_t(count), -1), cy = std::vector<int32_t>(size_t(count), -1);
    par(h, cancel, rowChunk(w), [&](int64_t y) {
        const uint8_t* row = valid + y * w;
        int32_t* out = near + y * w;
        int64_t k = start[size_t(y)];
        // Every pixel its own place first (a loop without branches), then the invalid ones theirs.
        for (int64_t x = 0; x < w; ++x) out[x] = int32_t(y * w + x);
        if (k == start[size_t(y) + 1]) return;
        for (int64_t x = 0; x < w; ++x) {
            if (row[x]) continue;
            out[x] = int32_t(k);
            list[size_t(k)] = int32_t(y * w + x);
            lx[size_t(k)] = int32_t(x);
            ly[size_t(k)] = int32_t(y);
            ++k;
        }
    });
    constexpr int64_t none = std::numeric_limits<int64_t>::max();
    auto squared = [&](int64_t j, int64_t nx, int64_t ny, int64_t x, int64_t y) {
        if (valid[j]) return (nx - x) * (nx - x) + (ny - y) * (ny - y);
        const size_t k = size_t(near[j]);
        if (cx[k] < 0) return none;
        const int64_t dx = cx[k] - x, dy = cy[k] - y;
        return dx * dx + dy * dy;
    };
    // Ties keep the earlier candidate: only a strictly nearer one is taken.
    auto visit = [&](int64_t k, const int64_t (&offsets)[4][2]) {
        const int64_t i = list[size_t(k)], x = lx[size_t(k)], y = ly[size_t(k)];
        int64_t d = squared(i, x, y, x, y);
        for (const auto& o : offsets) {
            const int64_t nx = x + o[0], ny = y + o[1];
            if (nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
            const int64_t j = ny * w + nx;
            const int64_t e = squared(j, nx, ny, x, y);
            if (e < d) {
                if (valid[j]) {
                    cx[size_t(k)] = int32_t(nx);
                    cy[size_t(k)] = int32_t(ny);
                } else {
                    cx[size_t(k)] = cx[size_t(near[j])];
                    cy[size_t(k)] = cy[size_t(near[j])];
                }
                d = e;
            }
        }
    };
    static constexpr int64_t forward[4][2] = {{-1, 0}, {0, -1}, {-1, -1}, {1, -1}};
    static constexpr int64_t backward[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
    for (int64_t k = 0; k < count; ++k) {
        if (k % 4096 == 0) cancel.check();
        visit(k, forward);
    }
    for (int64_t k = count - 1; k >= 0; --k) {
        if (k % 4096 == 0) cancel.check();
        visit(k, backward);
    }
    par((count + 4095) / 4096, cancel, 1, [&](int64_t b) {
        for (int64_t k = b * 4096; k < std::min(count, (b + 1) * 4096); ++k)
            near[list[size_t(k)]] = cx[size_t(k)] < 0 ? -1 : int32_t(int64_t(cy[size_t(k)]) * w + cx[size_t(k)]);
    });
}

std::vector<int32_t> onionCandidates(const Level& level, uint32_t seed) {
    constexpr int64_t most = 4096;
    const int64_t count = int64_t(level.validList.size());
    if (count <= most) return level.validList;
    // Evenly spread over the list, shifted by a seed-dependent part of one step.
    const double step = double(count) / double(most);
    const double offset = double(seedMix(seed, 7, 7) & 0x3FFu) / 1024.0 * step;
    auto list = std::vector<int32_t>(size_t(most));
    for (int64_t q = 0; q < most; ++q) {
        const int64_t at = std::min<int64_t>(count - 1, int64_t(std::floor(double(q) * step + offset)));
        list[size_t(q)] = level.validList[size_t(at)];
    }
    return list;
}

namespace {

// The best source of ring pixel p, judged on its patch as the known part would go on.
int32_t onionBestSource(const Level& l, const uint8_t* known, int r, int64_t p,
                        const std::vector<int32_t>& candidates) {
    const int64_t w = l.w, h = l.h, x = p % w, y = p / w;
    const int64_t dy0 = std::max<int64_t>(-r, -y), dy1 = std::min<int64_t>(r, h - 1 - y);
    const int64_t dx0 = std::max<int64_t>(-r, -x), dx1 = std::min<int64_t>(r, w - 1 - x);
    const F4* img = l.img.data();
    // The patch as the known part would go on: each unknown pixel takes the colour
    // of the nearest known pixel of the patch (the first in raster order among
    // equals). Sources are judged on the whole of it: otherwise one that matches
    // the known part but then starts an object (a wall's edge beside the sky) is as
    // good as one that goes on with the sky, and the object grows into the hole.
    constexpr int most = 2 * 3 + 1; // the largest patch radius is 3
    F4 guess[most * most];
    for (int64_t dy = dy0; dy <= dy1; ++dy)
        for (int64_t dx = dx0; dx <= dx1; ++dx) {
            F4& g = guess[(dy + r) * most + dx + r];
            if (known[p + dy * w + dx]) {
                g = img[p + dy * w + dx];
                continue;
            }
            int64_t nearest = -1, d2 = std::numeric_limits<int64_t>::max();
            for (int64_t ky = dy0; ky <= dy1; ++ky)
                for (int64_t kx = dx0; kx <= dx1; ++kx) {
                    const int64_t q = p + ky * w + kx;
                    const int64_t e = (ky - dy) * (ky - dy) + (kx - dx) * (kx - dx);
                    if (known[q] && e < d2) {
                        d2 = e;
                        nearest = q;
                    }
                }
            g = nearest >= 0 ? img[nearest] : lanes::zero;
        }
    float best = FLT_MAX;
    int64_t source = -1;
    const int64_t rows = dy1 - dy0 + 1, cols = dx1 - dx0 + 1;
    const F4* first = guess + (dy0 + r) * most + dx0 + r;
    auto tryOne = [&](int64_t s) {
        if (s == source) return;
        // Most sources are far off; the quick look refuses only what the sum below would.
        const F4* other = img + s + dy0 * w + dx0;
        if (cols == 7 ? surelyReaches<7>(first, most, other, w, rows, cols, best)
                      : surelyReaches(first, most, other, w, rows, cols, best))
            return;
        float sum = 0.0f;
        for (int64_t dy = dy0; dy <= dy1; ++dy) {
            const int64_t row = dy * w;
            for (int64_t dx = dx0; dx <= dx1; ++dx) {
                const F4 d = guess[(dy + r) * most + dx + r] - img[s + row + dx];
                const F4 e = d * d;
                sum += ((e[0] + e[1]) + e[2]) + e[3];
            }
            if (sum >= best) return;
        }
        best = sum;
        source = s;
    };
    auto validAt = [&](int64_t sx, int64_t sy) {
        return sx >= 0 && sx < w && sy >= 0 && sy < h && l.valid[size_t(sy * w + sx)] != 0;
    };
    for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dx = -1; dx <= 1; ++dx) {
            const int64_t nx = x + dx, ny = y + dy;
            if (nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
            const int64_t q = ny * w + nx;
            if (!known[q] || !l.hole[size_t(q)] || l.nnf[size_t(q)] < 0) continue;
            const int64_t sx = l.nnf[size_t(q)] % w - dx, sy = l.nnf[size_t(q)] / w - dy;
            if (validAt(sx, sy)) tryOne(sy * w + sx);
        }
    for (const int32_t c : candidates) tryOne(c);
    if (source >= 0) {
        const int64_t bx = source % w, by = source / w;
        for (int64_t dy = -2; dy <= 2; ++dy)
            for (int64_t dx = -2; dx <= 2; ++dx)
                if (validAt(bx + dx, by + dy)) tryOne((by + dy) * w + bx + dx);
    }
    return int32_t(source);
}

} // namespace

void onionPeel(Level& level, int r, uint32_t seed, const CancelToken& cancel) {
    cancel.check();
    const int64_t w = level.w, h = level.h;
    std::vector<uint8_t> known(size_t(level.n));
    std::vector<int32_t> remaining;
    for (int64_t i = 0; i < level.n; ++i) {
        known[size_t(i)] = level.hole[size_t(i)] ? 0 : 1;
        if (!known[size_t(i)]) remaining.push_back(int32_t(i));
    }
    if (remaining.empty()) return;
    const std::vector<int32_t> candidates = onionCandidates(level, seed);
    std::vector<int32_t> ring, rest, found;
    while (true) {
        ring.clear();
        rest.clear();
        for (const int32_t p : remaining) {
            const int64_t x = p % w, y = p / w;
            bool touches = false;
            for (int64_t dy = -1; dy <= 1 && !touches; ++dy)
                for (int64_t dx = -1; dx <= 1 && !touches; ++dx) {
                    const int64_t nx = x + dx, ny = y + dy;
                    touches = nx >= 0 && nx < w && ny >= 0 && ny < h && known[size_t(ny * w + nx)];
                }
            (touches ? ring : rest).push_back(p);
        }
        // Cannot happen while a valid centre exists; kept so a bad level cannot loop.
        if (ring.empty()) return;
        // The whole ring reads the state from before it, then takes its sources at once.
        found.assign(ring.size(), -1);
        par(int64_t(ring.size()), cancel, 1, [&](int64_t k) {
            found[size_t(k)] = onionBestSource(level, known.data(), r, ring[size_t(k)], candidates);
        });
        for (size_t k = 0; k < ring.size(); ++k) {
            const int32_t p = ring[k], s = found[k];
            if (s >= 0) {
                level.nnf[size_t(p)] = s;
                level.img[size_t(p)] = level.img[size_t(s)];
            }
            known[size_t(p)] = 1;
        }
        if (rest.empty()) return;
        cancel.check();
        remaining.swap(rest);
    }
}

} // namespace vintor::Heal
