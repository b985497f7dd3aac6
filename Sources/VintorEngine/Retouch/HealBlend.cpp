// The seamless blend of the healing engine, and the two numeric tools it is
// built from: push-pull interpolation of sparse planes and a multigrid solver
// of the five-point Poisson equation. Every plane holds four-lane vectors, so
// the four channels travel together.

#include "VintorEngine/Retouch/HealEngine.hpp"
#include "VintorEngine/Retouch/HealPoisson.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace vintor::Heal {

namespace {

using PoissonI4 = int32_t __attribute__((vector_size(16)));

// All lanes set for a non-zero flag byte, none for 0: one load instead of a
// comparison and a broadcast per neighbour.
struct PoissonMasks {
    PoissonMasks() {
        for (int flag = 0; flag < 256; ++flag) lanes[flag] = PoissonI4{} - int32_t(flag != 0);
    }
    PoissonI4 lanes[256];
};
const PoissonMasks poissonMasks;

// v where the flag is non-zero, else all-zero lanes; a mask rather than a branch.
inline F4 poissonKeep(F4 v, uint8_t flag) { return F4(PoissonI4(v) & poissonMasks.lanes[flag]); }

// The two coarse cells a fine position interpolates from: its own and the
// nearer of the two beside it, clamped to the coarse grid.
inline void pullPair(int64_t fine, int64_t coarseSize, int64_t& c0, int64_t& c1) {
    c0 = std::min(coarseSize - 1, fine / 2);
    c1 = (fine & 1) ? c0 + 1 : c0 - 1;
    c1 = std::clamp<int64_t>(c1, 0, coarseSize - 1);
}

struct PullColumns {
    PullColumns(int64_t fineW, int64_t coarseW) : c0(size_t(fineW)), c1(size_t(fineW)) {
        for (int64_t x = 0; x < fineW; ++x) {
            int64_t a, b;
            pullPair(x, coarseW, a, b);
            c0[size_t(x)] = int32_t(a);
            c1[size_t(x)] = int32_t(b);
        }
    }
    std::vector<int32_t> c0, c1;
};

// 9/16 of the nearest coarse value, 3/16 of each side neighbour, 1/16 of the diagonal.
inline F4 pullMix(F4 c00, F4 c10, F4 c01, F4 c11) {
    return 0.5625f * c00 + 0.1875f * c10 + 0.1875f * c01 + 0.0625f * c11;
}

// The premultiplied lanes of a straight pixel, as premultipliedLanes gives them,
// without its branches: alpha 0 scales the colours to 0 and alpha 255 by 1.
inline F4 blendPremultiplied(uint32_t pixel) {
    const uint32_t a = pixel >> 24;
    F4 v = lanes::colour(pixel) * (float(a) / 255.0f);
    v[3] = float(a);
    return v;
}

// What one blend call holds at most: the output and its planes, with the larger of
// the push-pull pyramid (a third of a plane pair) and the solver's hierarchy (a
// residual plane and about a third more for the coarser levels), which never live
// together.
double blendPeakBytes(int64_t rw, int64_t rh, int64_t w, int64_t h) {
    const double n = double(rw) * double(rh), f4 = double(sizeof(F4));
    const double planes = n * (1.0 + 3.0 * f4 + double(sizeof(float))) + double(rh);
    const double solver = n * f4 + n / 3.0 * (1.0 + 3.0 * f4);
    const double pyramid = n / 3.0 * (f4 + double(sizeof(float)));
    return planes + std::max(solver, pyramid) + double(w) * double(h) * 4.0;
}

} // namespace

// Seamless blend

std::shared_ptr<Bitmap32> blend(const Bitmap32& under, const Bitmap32& copied, const std::vector<uint8_t>& mask,
                                const CancelToken& cancel) {
    if (copied.w != under.w || copied.h != under.h) throw HealError("copied must be the same size as under.");
    const int64_t w = under.w, h = under.h;
    if (int64_t(mask.size()) < w * h) throw HealError("The mask needs one byte per pixel.");
    cancel.check();
    if (w * h == 0) return under.clone();
    const RectI bounds = maskBounds(mask.data(), w, h);
    if (bounds.isEmpty()) return under.clone();
    const RectI r = RectI(bounds.x - 1, bounds.y - 1, bounds.w + 2, bounds.h + 2).intersect(RectI(0, 0, w, h));
    const int64_t rw = r.w, rh = r.h, n = rw * rh;
    requireMemory(blendPeakBytes(rw, rh, w, h));

    std::shared_ptr<Bitmap32> out = under.clone();
    // Every pass below writes each of its cells, so the planes need no clearing.
    std::unique_ptr<uint8_t[]> inside(new uint8_t[size_t(n)]);
    std::unique_ptr<F4[]> d(new F4[size_t(n)]), b(new F4[size_t(n)]), x(new F4[size_t(n)]);
    std::unique_ptr<float[]> weight(new float[size_t(n)]);
    std::vector<uint8_t> ringRow(size_t(rh), 0);
    const int64_t chunk = rowChunk(rw);
    auto maskRow = [&](int64_t y) { return mask.data() + (r.y + y) * w + r.x; };
    auto underRow = [&](int64_t y) { return under.row(r.y + y) + r.x; };
    auto copiedRow = [&](int64_t y) { return copied.row(r.y + y) + r.x; };

    cancel.check();
    par(rh, cancel, chunk, [&](int64_t y) {
        const uint8_t* m = maskRow(y);
        const uint32_t* pu = underRow(y);
        const uint32_t* pc = copiedRow(y);
        uint8_t* in = inside.get() + y * rw;
        F4* dr = d.get() + y * rw;
        for (int64_t c = 0; c < rw; ++c) {
            in[c] = m[c] != 0;
            dr[c] = m[c] ? lanes::zero : blendPremultiplied(pu[c]) - blendPremultiplied(pc[c]);
        }
    });

    // The right-hand side takes the differences of the neighbours outside the mask
    // (d is zero inside it); the ring outside the mask is what push-pull starts from.
    par(rh, cancel, chunk, [&](int64_t y) {
        const int64_t row = y * rw;
        const uint8_t* in = inside.get();
        const F4* D = d.get();
        const bool up = y > 0, down = y < rh - 1;
        bool ring = false;
        for (int64_t c = 0; c < rw; ++c) {
            const int64_t i = row + c;
            const bool left = c > 0, right = c < rw - 1;
            if (in[i]) {
                F4 s = lanes::zero;
                if (left) s += D[i - 1];
                if (right) s += D[i + 1];
                if (up) s += D[i - rw];
                if (down) s += D[i + rw];
                b[size_t(i)] = s;
                weight[size_t(i)] = 0.0f;
                x[size_t(i)] = lanes::zero;
            } else {
                const bool edge = (left && in[i - 1]) || (right && in[i + 1]) || (up && in[i - rw]) ||
                                  (down && in[i + rw]);
                b[size_t(i)] = lanes::zero;
                weight[size_t(i)] = edge ? 1.0f : 0.0f;
                x[size_t(i)] = edge ? D[i] : lanes::zero;
                ring |= edge;
            }
        }
        ringRow[size_t(y)] = ring ? 1 : 0;
    });
    d.reset(); // its part is in b and x now

    if (std::find(ringRow.begin(), ringRow.end(), 1) != ringRow.end()) {
        pushPull(rw, rh, x.get(), weight.get(), cancel);
        weight.reset();
        Poisson::solve(rw, rh, inside.get(), b.get(), x.get(), 8, cancel);
    } else {
        // The mask covers the whole picture: nothing outside it to meet, so the
        // paste moves by the mean difference.
        std::vector<std::array<double, 4>> rowSums(static_cast<size_t>(rh));
        par(rh, cancel, chunk, [&](int64_t y) {
            const uint32_t* pu = underRow(y);
            const uint32_t* pc = copiedRow(y);
            std::array<double, 4> s{0.0, 0.0, 0.0, 0.0};
            for (int64_t c = 0; c < rw; ++c) {
                const F4 e = blendPremultiplied(pu[c]) - blendPremultiplied(pc[c]);
                for (int k = 0; k < 4; ++k) s[size_t(k)] += double(e[k]);
            }
            rowSums[size_t(y)] = s;
        });
        std::array<double, 4> total{0.0, 0.0, 0.0, 0.0};
        for (const auto& s : rowSums)
            for (int k = 0; k < 4; ++k) total[size_t(k)] += s[size_t(k)];
        const double count = double(std::max<int64_t>(n, 1));
        const F4 mean{float(total[0] / count), float(total[1] / count), float(total[2] / count),
                      float(total[3] / count)};
        par(rh, cancel, chunk, [&](int64_t y) {
            F4* xr = x.get() + y * rw;
            for (int64_t c = 0; c < rw; ++c) xr[c] = mean;
        });
    }

    cancel.check();
    par(rh, cancel, chunk, [&](int64_t y) {
        const uint8_t* m = maskRow(y);
        const uint32_t* pu = underRow(y);
        const uint32_t* pc = copiedRow(y);
        const F4* xr = x.get() + y * rw;
        uint32_t* o = out->row(r.y + y) + r.x;
        for (int64_t c = 0; c < rw; ++c) {
            if (!m[c]) continue;
            const uint32_t blended = straightPixel(blendPremultiplied(pc[c]) + xr[c]);
            o[c] = m[c] == 255 ? blended : Px::mix(pu[c], blended, m[c]);
        }
    });
    return out;
}

// Mask bounds

RectI boundsOfBytesOtherThan(const uint8_t* plane, int64_t w, int64_t h, uint8_t background) {
    const uint64_t fill = 0x0101010101010101ull * background;
    struct Bounds {
        int64_t minX, maxX, firstRow, lastRow;
    };
    auto scan = [=](int64_t y0, int64_t y1) {
        Bounds b{w, -1, -1, -1};
        for (int64_t y = y0; y < y1; ++y) {
            const uint8_t* row = plane + y * w;
            int64_t left = 0;
            while (w - left >= 8) {
                uint64_t eight;
                std::memcpy(&eight, row + left, 8);
                if (eight != fill) break;
                left += 8;
            }
            while (left < w && row[left] == background) ++left;
            if (left == w) continue;
            int64_t right = w;
            while (right - left >= 8) {
                uint64_t eight;
                std::memcpy(&eight, row + right - 8, 8);
                if (eight != fill) break;
                right -= 8;
            }
            while (row[right - 1] == background) --right;
            b.minX = std::min(b.minX, left);
            b.maxX = std::max(b.maxX, right - 1);
            if (b.firstRow < 0) b.firstRow = y;
            b.lastRow = y;
        }
        return b;
    };
    // A picture's mask is tens of MiB: its rows are scanned a block at a time side by side.
    const int64_t rowsPer = std::max<int64_t>(1, (int64_t(1) << 20) / std::max<int64_t>(w, 1));
    const int64_t blocks = h < 1 ? 0 : (h + rowsPer - 1) / rowsPer;
    std::vector<Bounds> found(static_cast<size_t>(blocks));
    par(blocks, *CancelToken::none(), 1,
        [&](int64_t k) { found[size_t(k)] = scan(k * rowsPer, std::min(h, (k + 1) * rowsPer)); });
    Bounds all{w, -1, -1, -1};
    for (const Bounds& b : found) {
        if (b.firstRow < 0) continue;
        all.minX = std::min(all.minX, b.minX);
        all.maxX = std::max(all.maxX, b.maxX);
        if (all.firstRow < 0) all.firstRow = b.firstRow;
        all.lastRow = b.lastRow;
    }
    if (all.firstRow < 0) return RectI(0, 0, 0, 0);
    return RectI(all.minX, all.firstRow, all.maxX - all.minX + 1, all.lastRow - all.firstRow + 1);
}

RectI maskBounds(const uint8_t* mask, int64_t w, int64_t h) { return boundsOfBytesOtherThan(mask, w, h, 0); }

// Push-pull

void pushPull(int64_t w, int64_t h, F4* values, const float* weights, const CancelToken& cancel) {
    if (w < 1 || h < 1 || w * h < 2) return;
    cancel.check();
    const int64_t n = (w + 1) / 2, m = (h + 1) / 2;
    std::vector<F4> coarse(size_t(n * m), lanes::zero);
    std::vector<float> coarseWeights(size_t(n * m), 0.0f);

    cancel.check();
    par(m, cancel, w > 4096 ? 1 : 4096 / std::max<int64_t>(2 * n, 1), [&](int64_t Y) {
        const int64_t y0 = 2 * Y, rows = std::min<int64_t>(2, h - y0);
        for (int64_t X = 0; X < n; ++X) {
            const int64_t x0 = 2 * X, cols = std::min<int64_t>(2, w - x0);
            float s = 0.0f;
            F4 v = lanes::zero;
            for (int64_t dy = 0; dy < rows; ++dy)
                for (int64_t dx = 0; dx < cols; ++dx) {
                    const int64_t i = (y0 + dy) * w + x0 + dx;
                    const float k = weights[i];
                    if (k > 0.0f) {
                        s += k;
                        v += k * values[i];
                    }
                }
            if (s > 0.0f) {
                coarse[size_t(Y * n + X)] = v / s;
                coarseWeights[size_t(Y * n + X)] = std::min(s, 1.0f);
            }
        }
    });

    pushPull(n, m, coarse.data(), coarseWeights.data(), cancel);

    cancel.check();
    const PullColumns columns(w, n);
    par(h, cancel, rowChunk(w), [&](int64_t y) {
        int64_t Y0, Y1;
        pullPair(y, m, Y0, Y1);
        const F4* row0 = coarse.data() + Y0 * n;
        const F4* row1 = coarse.data() + Y1 * n;
        F4* out = values + y * w;
        const float* k = weights + y * w;
        const int32_t* c0 = columns.c0.data();
        const int32_t* c1 = columns.c1.data();
        for (int64_t x = 0; x < w; ++x) {
            if (!(k[x] < 1.0f)) continue;
            const F4 c = pullMix(row0[c0[x]], row0[c1[x]], row1[c0[x]], row1[c1[x]]);
            out[x] = k[x] > 0.0f ? (1.0f - k[x]) * c + k[x] * out[x] : c;
        }
    });
}

// Multigrid Poisson solver

namespace Poisson {

namespace {

// The relaxation of one cell next to the grid's edge: only in-grid neighbours count.
template <bool Plain>
inline void poissonRelaxEdge(Grid& g, int64_t x, int64_t y, float omega) {
    const int64_t w = g.w, i = y * w + x;
    if (!g.u[i]) return;
    F4 s = g.b[i];
    int n = 0;
    auto add = [&](int64_t q) {
        ++n;
        s += poissonKeep(g.x[q], g.u[q]);
    };
    if (x > 0) add(i - 1);
    if (x < w - 1) add(i + 1);
    if (y > 0) add(i - w);
    if (y < g.h - 1) add(i + w);
    if (n == 0) return;
    const F4 target = s / float(n);
    g.x[i] = Plain ? target : g.x[i] + omega * (target - g.x[i]);
}

// One colour of one row: the cells with (x + y) % 2 == colour.
template <bool Plain>
void poissonRelaxRow(Grid& g, int64_t y, int colour, float omega) {
    const int64_t w = g.w;
    int64_t x = (y + colour) & 1;
    if (y == 0 || y == g.h - 1 || w < 3) {
        for (; x < w; x += 2) poissonRelaxEdge<Plain>(g, x, y, omega);
        return;
    }
    if (x == 0) {
        poissonRelaxEdge<Plain>(g, 0, y, omega);
        x = 2;
    }
    const uint8_t* U = g.u;
    const F4* B = g.b;
    F4* X = g.x;
    const int64_t row = y * w;
    for (; x < w - 1; x += 2) {
        const int64_t i = row + x;
        if (!U[i]) continue;
        const F4 s = B[i] + poissonKeep(X[i - 1], U[i - 1]) + poissonKeep(X[i + 1], U[i + 1]) +
                     poissonKeep(X[i - w], U[i - w]) + poissonKeep(X[i + w], U[i + w]);
        const F4 target = s * 0.25f;
        X[i] = Plain ? target : X[i] + omega * (target - X[i]);
    }
    if (x == w - 1) poissonRelaxEdge<Plain>(g, w - 1, y, omega);
}

inline int64_t poissonRelaxChunk(int64_t w) { return w > 8193 ? 1 : 4096 / std::max<int64_t>(w / 2, 1); }

// n(p) x[p] - sum of interior neighbours, for a cell next to the edge.
inline F4 poissonApplyEdge(const Grid& g, int64_t x, int64_t y) {
    const int64_t w = g.w, i = y * w + x;
    F4 s = lanes::zero;
    float n = 0.0f;
    auto add = [&](int64_t q) {
        n += 1.0f;
        s += poissonKeep(g.x[q], g.u[q]);
    };
    if (x > 0) add(i - 1);
    if (x < w - 1) add(i + 1);
    if (y > 0) add(i - w);
    if (y < g.h - 1) add(i + w);
    return n * g.x[i] - s;
}

} // namespace

Grid::Grid(int64_t w, int64_t h, const uint8_t* u, F4* x, const F4* b)
    : w(w), h(h), u(u), x(x), b(b), rB(size_t(w * h), lanes::zero) {}

Grid::Grid(int64_t w, int64_t h, std::vector<uint8_t> interior)
    : w(w), h(h), u(nullptr), x(nullptr), b(nullptr), rB(size_t(w * h), lanes::zero), ownedU(std::move(interior)),
      ownedX(size_t(w * h), lanes::zero), ownedB(size_t(w * h), lanes::zero) {
    u = ownedU.data();
    x = ownedX.data();
    b = ownedB.data();
}

std::vector<Grid> hierarchy(int64_t w, int64_t h, const uint8_t* u, const F4* b, F4* x, const CancelToken& cancel) {
    std::vector<Grid> levels;
    levels.reserve(16);
    levels.emplace_back(w, h, u, x, b);
    while (levels.size() < 16 && levels.back().w >= 24 && levels.back().h >= 24) {
        const Grid& fine = levels.back();
        const int64_t W = (fine.w + 1) / 2, H = (fine.h + 1) / 2;
        std::vector<uint8_t> interior(static_cast<size_t>(W * H)), rowInterior(static_cast<size_t>(H));
        // Each coarse row covers two fine rows, as in restrict.
        par(H, cancel, W > 2048 ? 1 : 4096 / std::max<int64_t>(2 * W, 1), [&](int64_t Y) {
            const int64_t rows = std::min<int64_t>(2, fine.h - 2 * Y);
            uint8_t any = 0;
            for (int64_t X = 0; X < W; ++X) {
                const int64_t cols = std::min<int64_t>(2, fine.w - 2 * X);
                int64_t count = 0;
                for (int64_t dy = 0; dy < rows; ++dy)
                    for (int64_t dx = 0; dx < cols; ++dx)
                        count += fine.u[(2 * Y + dy) * fine.w + 2 * X + dx] ? 1 : -1;
                const uint8_t inner = count == rows * cols ? 1 : 0;
                interior[size_t(Y * W + X)] = inner;
                any |= inner;
            }
            rowInterior[size_t(Y)] = any;
        });
        if (std::find(rowInterior.begin(), rowInterior.end(), 1) == rowInterior.end()) break;
        levels.emplace_back(W, H, std::move(interior));
    }
    return levels;
}

namespace {

// Passes first, first + 1, ... of a relaxation (even passes relax the cells with x + y
// even) over rows [a, b) as a wavefront: each pass trails the one before by a row,
// so a row is relaxed passes times while it is still in the cache. A pass at row y
// needs the pass before it done at rows y - 1 to y + 1 and the pass after it not
// yet there. Rows within passes of a neighbouring chunk are left to the seams.
template <bool Plain>
void poissonWave(Grid& g, int64_t a, int64_t b, int64_t first, int64_t passes, float omega) {
    const int64_t h = g.h;
    for (int64_t t = a; t < b + passes - 1; ++t)
        for (int64_t p = 0; p < passes; ++p) {
            const int64_t y = t - p;
            const int64_t lo = a == 0 ? 0 : a + p, hi = b == h ? h - 1 : b - 1 - p;
            if (y >= lo && y <= hi) poissonRelaxRow<Plain>(g, y, int((first + p) & 1), omega);
        }
}

// The passes of relax over the row chunks of the row loop: each chunk runs a wavefront
// of as many passes as its height allows, then the rows the wavefronts left at each
// seam between chunks are done, pass by pass. Every cell sees exactly what separate
// passes over all rows would give it.
template <bool Plain>
void poissonRelaxPasses(Grid& g, int64_t passes, const CancelToken& cancel, float omega) {
    const int64_t h = g.h, chunks = detail::parChunks(h, poissonRelaxChunk(g.w));
    if (chunks <= 1) {
        cancel.check();
        poissonWave<Plain>(g, 0, h, 0, passes, omega);
        cancel.check();
        return;
    }
    // A seam's rows reach n - 1 rows into the chunks on either side, and seams must
    // stay apart, so a group of n passes needs chunks of 2n - 1 rows.
    const int64_t group = std::max<int64_t>(1, std::min(passes, (h / chunks + 1) / 2));
    for (int64_t first = 0; first < passes; first += group) {
        const int64_t n = std::min(group, passes - first);
        par(chunks, cancel, 1, [&](int64_t k) {
            poissonWave<Plain>(g, k * h / chunks, (k + 1) * h / chunks, first, n, omega);
        });
        if (n < 2) continue;
        par(chunks - 1, cancel, 1, [&](int64_t k) {
            const int64_t seam = (k + 1) * h / chunks;
            for (int64_t p = 1; p < n; ++p)
                for (int64_t y = seam - p; y < seam + p; ++y)
                    poissonRelaxRow<Plain>(g, y, int((first + p) & 1), omega);
        });
    }
}

} // namespace

void relax(Grid& g, int sweeps, const CancelToken& cancel, float omega) {
    if (sweeps < 1) return;
    if (omega == 1.0f)
        poissonRelaxPasses<true>(g, 2 * int64_t(sweeps), cancel, omega);
    else
        poissonRelaxPasses<false>(g, 2 * int64_t(sweeps), cancel, omega);
}

void residual(Grid& g, const CancelToken& cancel) {
    const int64_t w = g.w, h = g.h;
    par(h, cancel, rowChunk(w), [&](int64_t y) {
        const uint8_t* U = g.u;
        const F4* X = g.x;
        const F4* B = g.b;
        F4* R = g.rB.data();
        const int64_t row = y * w;
        const bool inner = y > 0 && y < h - 1;
        for (int64_t x = 0; x < w; ++x) {
            const int64_t i = row + x;
            if (!U[i]) {
                R[i] = lanes::zero;
            } else if (inner && x > 0 && x < w - 1) {
                const F4 s = poissonKeep(X[i - 1], U[i - 1]) + poissonKeep(X[i + 1], U[i + 1]) +
                             poissonKeep(X[i - w], U[i - w]) + poissonKeep(X[i + w], U[i + w]);
                R[i] = B[i] - (4.0f * X[i] - s);
            } else {
                R[i] = B[i] - poissonApplyEdge(g, x, y);
            }
        }
    });
}

void restrict(const Grid& fine, Grid& coarse, const CancelToken& cancel) {
    const int64_t W = coarse.w, fw = fine.w, fh = fine.h;
    par(coarse.h, cancel, W > 2048 ? 1 : 4096 / std::max<int64_t>(2 * W, 1), [&](int64_t Y) {
        const int64_t rows = std::min<int64_t>(2, fh - 2 * Y);
        const F4* r0 = fine.rB.data() + 2 * Y * fw;
        const F4* r1 = r0 + fw;
        F4* cx = coarse.x + Y * W;
        F4* cb = coarse.ownedB.data() + Y * W;
        const uint8_t* cu = coarse.u + Y * W;
        for (int64_t X = 0; X < W; ++X) {
            cx[X] = lanes::zero;
            if (!cu[X]) {
                cb[X] = lanes::zero;
                continue;
            }
            const int64_t x0 = 2 * X;
            const bool two = x0 + 1 < fw;
            F4 s = r0[x0];
            if (two) s += r0[x0 + 1];
            if (rows == 2) {
                s += r1[x0];
                if (two) s += r1[x0 + 1];
            }
            cb[X] = s;
        }
    });
}

void prolong(const Grid& coarse, Grid& fine, const CancelToken& cancel) {
    const int64_t w = fine.w, n = coarse.w, m = coarse.h;
    const PullColumns columns(w, n);
    par(fine.h, cancel, rowChunk(w), [&](int64_t y) {
        int64_t Y0, Y1;
        pullPair(y, m, Y0, Y1);
        const F4* row0 = coarse.x + Y0 * n;
        const F4* row1 = coarse.x + Y1 * n;
        const uint8_t* U = fine.u + y * w;
        F4* X = fine.x + y * w;
        const int32_t* c0 = columns.c0.data();
        const int32_t* c1 = columns.c1.data();
        for (int64_t x = 0; x < w; ++x)
            if (U[x]) X[x] += pullMix(row0[c0[x]], row0[c1[x]], row1[c0[x]], row1[c1[x]]);
    });
}

void cycle(std::vector<Grid>& levels, size_t d, const CancelToken& cancel) {
    if (d + 1 >= levels.size()) {
        relax(levels[d], 40, cancel, 1.75f);
        return;
    }
    relax(levels[d], 2, cancel, 1.0f);
    residual(levels[d], cancel);
    restrict(levels[d], levels[d + 1], cancel);
    cycle(levels, d + 1, cancel);
    prolong(levels[d + 1], levels[d], cancel);
    relax(levels[d], 2, cancel, 1.0f);
}

void solve(int64_t w, int64_t h, const uint8_t* u, const F4* b, F4* x, int cycles, const CancelToken& cancel) {
    if (w < 1 || h < 1 || cycles < 1) return;
    std::vector<Grid> levels = hierarchy(w, h, u, b, x, cancel);
    for (int k = 0; k < cycles; ++k) cycle(levels, 0, cancel);
}

} // namespace Poisson

} // namespace vintor::Heal
