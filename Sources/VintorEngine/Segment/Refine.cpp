/*
 * Turns a rough selection into one with a smooth or matted edge, working tile by tile. refineCore
 * first averages picture and mask into coarse cells, takes foreground and background colours from
 * them, and spreads those over the whole grid with pushPull. It then sends each tile either to
 * writeSolidTile, when no contour is within reach, or to refineTile, which combines signed
 * distance, colour matting and the guided filter. Tiles share a read-only job and write only their
 * own rectangle, while they read the mask beyond it, so the mask and the output must be separate
 * buffers.
 */
#include "VintorEngine/Segment/Refine.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Pixels/Raster.hpp"
#include "VintorEngine/Segment/RefineParts.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace vintor::Segment {

namespace {

// Bilinear value of a four-lane grid between columns i0, i1 and rows j0, j1.
Vec4 refineBilinear(const Vec4* grid, int64_t w, int64_t i0, int64_t i1, int64_t j0, int64_t j1, float fx, float fy) {
    // Rows and columns are chosen by the caller, so i1 may equal i0 at the grid's far edge; both
    // ends then hold the same value and the fraction has no effect.
    const Vec4& a = grid[j0 * w + i0];
    const Vec4& b = grid[j0 * w + i1];
    const Vec4& c = grid[j1 * w + i0];
    const Vec4& d = grid[j1 * w + i1];
    Vec4 out;
    for (size_t l = 0; l < 4; ++l) {
        const float top = a[l] + (b[l] - a[l]) * fx;
        const float bottom = c[l] + (d[l] - c[l]) * fx;
        out[l] = top + (bottom - top) * fy;
    }
    return out;
}

// Position of a fine cell's centre on a grid n times coarser, clamped into it.
struct GridSpot {
    // The two neighbouring coarse indices and the weight of the second; at the last coarse cell
    // both indices are the same.
    int64_t i0, i1;
    float f;
};
// Cells are compared by their centres, hence the half added before scaling and taken off after.
// With scale 0.5, x = 3 gives 3.5 * 0.5 - 0.5 = 1.25, so i0 is 1 and f is 0.25; x = 0 would give
// -0.25 and is clamped to 0.
GridSpot gridSpot(int64_t x, float scale, int64_t coarse) {
    const float c = std::clamp((float(x) + 0.5f) * scale - 0.5f, 0.0f, float(coarse - 1));
    const int64_t i0 = int64_t(c);
    return {i0, std::min(i0 + 1, coarse - 1), c - float(i0)};
}

// Box blur passes with replicated ends; the vertical one keeps one running sum per
// column and walks the rows, so every column sees the same operations in the same order.
void replicatedRows(const float* in, float* out, int64_t w, int64_t h, int64_t r, float m) {
    // The window for k runs from k - r to k + r. Its sum is primed with r copies of the first
    // value for the places left of the row and with entries 0 to r - 1; each step adds the
    // entering value, writes, then removes the leaving one. The input is read again after output
    // was written, so in and out must not overlap.
    for (int64_t y = 0; y < h; ++y) {
        const float* row = in + y * w;
        float* o = out + y * w;
        float sum = float(r) * row[0];
        for (int64_t j = 0; j < r; ++j) sum += row[std::min(j, w - 1)];
        for (int64_t k = 0; k < w; ++k) {
            sum += row[std::min(k + r, w - 1)];
            o[k] = sum * m;
            sum -= row[std::max<int64_t>(k - r, 0)];
        }
    }
}

// The same window as in replicatedRows turned upright: sums needs w entries, and a row index past
// either end falls back to the first or last row.
void replicatedColumns(const float* in, float* out, int64_t w, int64_t h, int64_t r, float m, float* sums) {
    for (int64_t x = 0; x < w; ++x) sums[x] = float(r) * in[x];
    for (int64_t j = 0; j < r; ++j) {
        const float* row = in + std::min(j, h - 1) * w;
        for (int64_t x = 0; x < w; ++x) sums[x] += row[x];
    }
    for (int64_t k = 0; k < h; ++k) {
        const float* add = in + std::min(k + r, h - 1) * w;
        const float* sub = in + std::max<int64_t>(k - r, 0) * w;
        float* o = out + k * w;
        for (int64_t x = 0; x < w; ++x) {
            sums[x] += add[x];
            o[x] = sums[x] * m;
            sums[x] -= sub[x];
        }
    }
}

// Mean passes over windows cut at the plane's edge.
void cutRows(const float* in, float* out, int64_t w, int64_t h, int64_t r) {
    // Here the divisor shrinks with the window instead of the end value being repeated: with w = 5
    // and r = 2, k = 0 averages entries 0 to 2 and divides by 3, k = 2 divides by 5. When r is at
    // least w, the priming loop already holds the whole row and nothing more enters.
    for (int64_t y = 0; y < h; ++y) {
        const float* row = in + y * w;
        float* o = out + y * w;
        float sum = 0;
        for (int64_t j = 0; j < std::min(w, r); ++j) sum += row[j];
        for (int64_t k = 0; k < w; ++k) {
            if (k + r < w) sum += row[k + r];
            if (k - r - 1 >= 0) sum -= row[k - r - 1];
            o[k] = sum / float(std::min(w - 1, k + r) - std::max<int64_t>(0, k - r) + 1);
        }
    }
}

void cutColumns(const float* in, float* out, int64_t w, int64_t h, int64_t r, float* sums) {
    std::fill(sums, sums + w, 0.0f);
    for (int64_t j = 0; j < std::min(h, r); ++j)
        for (int64_t x = 0; x < w; ++x) sums[x] += in[j * w + x];
    for (int64_t k = 0; k < h; ++k) {
        // A null row means that the window has run past the top or bottom, so nothing enters or
        // leaves there and count follows along.
        const float* add = k + r < h ? in + (k + r) * w : nullptr;
        const float* sub = k - r - 1 >= 0 ? in + (k - r - 1) * w : nullptr;
        const float count = float(std::min(h - 1, k + r) - std::max<int64_t>(0, k - r) + 1);
        float* o = out + k * w;
        for (int64_t x = 0; x < w; ++x) {
            if (add) sums[x] += add[x];
            if (sub) sums[x] -= sub[x];
            o[x] = sums[x] / count;
        }
    }
}

// One line of the lower-envelope transform, read and written with the given stride.
void envelopeLine(float* base, int64_t n, int64_t stride, float* f, float* z, int32_t* v) {
    // Each sample q is a parabola of height f[q] with its lowest point at q; v lists those on the
    // lower envelope and z[k] is where parabola v[k] takes over. The line is copied to f first
    // because base is overwritten at the end. f and v need n entries, z needs n + 1.
    constexpr float inf = std::numeric_limits<float>::infinity();
    for (int64_t q = 0; q < n; ++q) f[q] = base[q * stride];
    int64_t k = 0;
    v[0] = 0;
    z[0] = -inf;
    z[1] = inf;
    for (int64_t q = 1; q < n; ++q) {
        const float fq = f[q] + float(q * q);
        float s;
        for (;;) {
            const int64_t vk = v[k];
            // Where the new parabola meets the last one kept. With f = 0 at 0 and at 3 this is 9 /
            // 6 = 1.5, so places 0 and 1 belong to the first and 2 and 3 to the second.
            s = (fq - (f[vk] + float(vk * vk))) / float(2 * q - 2 * vk);
            // A parabola whose whole stretch lies beyond the meeting point is hidden and dropped;
            // the first is never popped, which keeps k from going below 0.
            if (k > 0 && s <= z[k]) {
                --k;
                continue;
            }
            break;
        }
        ++k;
        v[k] = int32_t(q);
        z[k] = s;
        z[k + 1] = inf;
    }
    k = 0;
    for (int64_t q = 0; q < n; ++q) {
        while (z[k + 1] < float(q)) ++k;
        const int64_t d = q - v[k];
        // Capped so that a line without a nearby zero does not climb above the value that stands
        // for no distance found, which the second pass of edt reads as its input.
        base[q * stride] = std::min(float(d * d) + f[v[k]], Raster::infinity);
    }
}

// The cell planes of one refinement.
struct RefineCells {
    // Cell side in pixels and grid size. Cells at the right and bottom edge may cover fewer than
    // kc * kc pixels, so full compares with the counted pixels and not with the square.
    int64_t kc, gridW, gridH;
    SharedBuffer<int32_t> selected;
    SharedBuffer<int32_t> pixels;
    SharedBuffer<Vec4> sums;
    RefineCells(int64_t kc, int64_t gw, int64_t gh)
        : kc(kc), gridW(gw), gridH(gh), selected(gw * gh, 0), pixels(gw * gh, 0), sums(gw * gh, Vec4{}) {}
    bool full(int64_t c) const { return selected[c] == pixels[c]; }
    bool empty(int64_t c) const { return selected[c] == 0; }
};

// Writes only to the cells of row cy, which is what allows the rows to be counted in parallel.
// With kc = 4 and a picture 10 wide, the third cell of a row has only 2 columns.
void countCellRow(const Bitmap32& picture, const uint8_t* mask, RefineCells& cells, int64_t cy) {
    const int64_t w = picture.w, kc = cells.kc;
    const int64_t yEnd = std::min((cy + 1) * kc, picture.h);
    for (int64_t y = cy * kc; y < yEnd; ++y) {
        const uint32_t* px = picture.row(y);
        const uint8_t* m = mask + y * w;
        for (int64_t cx = 0; cx < cells.gridW; ++cx) {
            const int64_t c = cy * cells.gridW + cx;
            const int64_t xEnd = std::min((cx + 1) * kc, w);
            int32_t selected = 0;
            Vec4 sum = cells.sums[c];
            for (int64_t x = cx * kc; x < xEnd; ++x) {
                // For byte values this is the same border as the 127.5 used in refineTile, so full
                // and empty cells agree with its inside and outside.
                selected += m[x] >= 128;
                const Vec4 v = colourVector(px[x]);
                for (size_t l = 0; l < 4; ++l) sum[l] += v[l];
            }
            cells.selected[c] += selected;
            cells.pixels[c] += int32_t(xEnd - cx * kc);
            cells.sums[c] = sum;
        }
    }
}

// Foreground or background samples: the cells of the kind at least depth cells from any
// other cell, else the fallbacks, each weighted 1 with its mean colour.
void pickSamples(const RefineCells& cells, bool foreground, float depth, SharedBuffer<float>& weights,
                 SharedBuffer<Vec4>& colours) {
    // Works in up to three tries, each looser than the last, and a later one runs only if the
    // earlier took no cell. refineCore returns early for a mask with nothing selected or with all
    // cells full, so the last try finds a cell for either kind.
    const int64_t n = cells.gridW * cells.gridH;
    std::vector<uint8_t> kind(size_t(n), 0);
    for (int64_t c = 0; c < n; ++c) kind[size_t(c)] = (foreground ? cells.full(c) : cells.empty(c)) ? 255 : 0;
    const auto distance = Raster::distance(kind.data(), cells.gridW, cells.gridH, false, false);
    // Gives every cell that passes the test weight 1 and its mean colour, and tells whether there
    // was one. The rest keep weight 0 for pushPull to fill. The division is sound because the grid
    // size is rounded up, so each cell holds at least one pixel.
    auto take = [&](auto&& chosen) {
        bool any = false;
        for (int64_t c = 0; c < n; ++c) {
            if (!chosen(c)) continue;
            any = true;
            weights[c] = 1;
            const float count = float(cells.pixels[c]);
            for (size_t l = 0; l < 4; ++l) colours[c][l] = cells.sums[c][l] / count;
        }
        return any;
    };
    // The distance is squared, hence the root. Asking for depth keeps cells near the contour,
    // where the colours of both sides may mix, out of the samples.
    if (take([&](int64_t c) { return kind[size_t(c)] && std::sqrt((*distance)[c]) >= depth; })) return;
    if (foreground) {
        if (!take([&](int64_t c) { return 2 * int64_t(cells.selected[c]) >= cells.pixels[c]; }))
            take([&](int64_t c) { return cells.selected[c] > 0; });
    } else {
        if (!take([&](int64_t c) { return cells.pixels[c] >= 2 * int64_t(cells.selected[c]); }))
            take([&](int64_t c) { return !cells.full(c); });
    }
}

// A tile whose surroundings are all full or all empty.
void writeSolidTile(const RefineJob& job, int64_t x0, int64_t y0, int64_t x1, int64_t y1, bool full) {
    // Gives hard 0 or 255 whatever soft values the mask had here; with dropClear, pixels of zero
    // alpha stay unselected in a full tile.
    const int64_t w = job.img->w;
    for (int64_t y = y0; y < y1; ++y) {
        uint8_t* o = job.o + y * w;
        if (!full) {
            std::memset(o + x0, 0, size_t(x1 - x0));
            continue;
        }
        const uint32_t* px = job.img->row(y);
        for (int64_t x = x0; x < x1; ++x) o[x] = job.dropClear && (px[x] >> 24) == 0 ? 0 : 255;
    }
}

} // namespace

// Expects 0 at the target pixels and Raster::infinity elsewhere, and leaves squared distances in
// place. Columns go first and rows then combine their results, which gives the exact Euclidean
// distance. It uses scratch planes 7 and 8, so callers must not keep data there.
void edt(float* plane, int64_t w, int64_t h, RefineScratch& scratch) {
    if (w <= 0 || h <= 0) return;
    const int64_t n = std::max(w, h);
    float* line = scratch.f(7, n + 1);
    float* z = scratch.f(8, n + 2);
    int32_t* v = scratch.i(0, n + 1);
    for (int64_t x = 0; x < w; ++x) envelopeLine(plane + x, h, w, line, z, v);
    for (int64_t y = 0; y < h; ++y) envelopeLine(plane + y * w, w, 1, line, z, v);
}

void boxBlur(float* plane, int64_t w, int64_t h, const std::vector<int64_t>& radii, float* temp, float* colSums) {
    if (w <= 0 || h <= 0) return;
    // Each radius is a row pass into temp and a column pass back, so the result always ends in
    // plane. The values spread by the sum of all radii, which refineCore counts into the padding.
    for (int64_t r : radii) {
        const float m = 1.0f / float(2 * r + 1);
        replicatedRows(plane, temp, w, h, r, m);
        replicatedColumns(temp, plane, w, h, r, m, colSums);
    }
}

void boxMean(float* plane, int64_t w, int64_t h, int64_t r, float* temp, float* colSums) {
    if (w <= 0 || h <= 0) return;
    // The row divisor depends only on x and the column divisor only on y, so the two passes
    // together give the true mean of the cut rectangle.
    cutRows(plane, temp, w, h, r);
    cutColumns(temp, plane, w, h, r, colSums);
}

// In each window p is fitted as a linear function of the guide's first three lanes, and the fits
// covering a pixel are averaged before being applied to its own colour. Output at a pixel
// therefore depends on input up to 2 * r away. It takes scratch planes 9 to 23, clear of the ones
// refineTile holds.
void guided(const Vec4* guide, const float* p, float* q, int64_t w, int64_t h, int64_t r, float eps,
            RefineScratch& scratch) {
    const int64_t n = w * h;
    if (n <= 0) return;
    std::array<float*, 13> pl;
    for (size_t k = 0; k < pl.size(); ++k) pl[k] = scratch.f(10 + int(k), n);
    float* temp = scratch.f(23, n);
    float* sums = scratch.f(9, w);
    for (int64_t i = 0; i < n; ++i) {
        const float ir = guide[i][0], ig = guide[i][1], ib = guide[i][2], pv = p[i];
        pl[0][i] = ir;
        pl[1][i] = ig;
        pl[2][i] = ib;
        pl[3][i] = pv;
        pl[4][i] = ir * pv;
        pl[5][i] = ig * pv;
        pl[6][i] = ib * pv;
        pl[7][i] = ir * ir;
        pl[8][i] = ir * ig;
        pl[9][i] = ir * ib;
        pl[10][i] = ig * ig;
        pl[11][i] = ig * ib;
        pl[12][i] = ib * ib;
    }
    for (float* plane : pl) boxMean(plane, w, h, r, temp, sums);
    for (int64_t i = 0; i < n; ++i) {
        const float mr = pl[0][i], mg = pl[1][i], mb = pl[2][i], mp = pl[3][i];
        // Mean of the products less product of the means: the covariance of each colour lane with
        // p. The next two lines do the same among the lanes, with eps on the diagonal, so flat
        // windows get small slopes.
        const float cr = pl[4][i] - mr * mp, cg = pl[5][i] - mg * mp, cb = pl[6][i] - mb * mp;
        const float s00 = pl[7][i] - mr * mr + eps, s01 = pl[8][i] - mr * mg, s02 = pl[9][i] - mr * mb;
        const float s11 = pl[10][i] - mg * mg + eps, s12 = pl[11][i] - mg * mb, s22 = pl[12][i] - mb * mb + eps;
        // Cofactors of the symmetric matrix, of which six are enough for its inverse.
        const float c00 = s11 * s22 - s12 * s12, c01 = s02 * s12 - s01 * s22, c02 = s01 * s12 - s02 * s11;
        const float c11 = s00 * s22 - s02 * s02, c12 = s01 * s02 - s00 * s12, c22 = s00 * s11 - s01 * s01;
        const float det = s00 * c00 + s01 * c01 + s02 * c02;
        // With a near-zero determinant the slopes become 0, and the fit falls back to the window's
        // mean of p.
        const float inv = det > 1e-20f ? 1.0f / det : 0.0f;
        const float ar = (c00 * cr + c01 * cg + c02 * cb) * inv;
        const float ag = (c01 * cr + c11 * cg + c12 * cb) * inv;
        const float ab = (c02 * cr + c12 * cg + c22 * cb) * inv;
        pl[4][i] = ar;
        pl[5][i] = ag;
        pl[6][i] = ab;
        // The planes are reused: 4 to 6 now hold the slopes and 3 the offset. The means were read
        // into locals at the top of the loop, so overwriting them is harmless.
        pl[3][i] = mp - ar * mr - ag * mg - ab * mb;
    }
    for (int k : {4, 5, 6, 3}) boxMean(pl[size_t(k)], w, h, r, temp, sums);
    for (int64_t i = 0; i < n; ++i) {
        const float v = pl[4][i] * guide[i][0] + pl[5][i] * guide[i][1] + pl[6][i] * guide[i][2] + pl[3][i];
        q[i] = std::clamp(v, 0.0f, 1.0f);
    }
}

// Fills cells of low weight from their surroundings: colours are gathered into ever smaller grids,
// then handed back from coarse to fine. colours is changed in place, since the first level points
// straight at it; weights is only read.
void pushPull(SharedBuffer<Vec4>& colours, const SharedBuffer<float>& weights, int64_t w, int64_t h) {
    if (w <= 0 || h <= 0) return;
    struct Level {
        std::shared_ptr<SharedBuffer<Vec4>> ownColours;
        std::shared_ptr<SharedBuffer<float>> ownWeights;
        Vec4* c;
        const float* wt;
        int64_t w, h;
    };
    std::vector<Level> levels{{nullptr, nullptr, colours.p, weights.p, w, h}};
    // Halves with rounding up until one cell is left, for example 5, 3, 2, 1. A side that has
    // reached 1 stays 1 while the other goes on shrinking.
    while (levels.back().w >= 2 || levels.back().h >= 2) {
        const Level fine = levels.back();
        const int64_t cw = (fine.w + 1) / 2, ch = (fine.h + 1) / 2;
        auto cc = std::make_shared<SharedBuffer<Vec4>>(cw * ch, Vec4{});
        auto cwt = std::make_shared<SharedBuffer<float>>(cw * ch, 0.0f);
        Vec4* out = cc->p;
        float* outW = cwt->p;
        parallelFor(ch, 16, [&](int64_t Y) {
            for (int64_t X = 0; X < cw; ++X) {
                float s = 0;
                Vec4 c{};
                for (int64_t k = 0; k < 4; ++k) {
                    const int64_t x = 2 * X + (k & 1), y = 2 * Y + (k >> 1);
                    if (x >= fine.w || y >= fine.h) continue;
                    const float wt = fine.wt[y * fine.w + x];
                    s += wt;
                    for (size_t l = 0; l < 4; ++l) c[l] += wt * fine.c[y * fine.w + x][l];
                }
                if (s > 0)
                    for (size_t l = 0; l < 4; ++l) c[l] /= s;
                else
                    c = Vec4{};
                out[Y * cw + X] = c;
                // Capped at 1, so a coarse cell with one full sample below it counts as known. A
                // cell with no weight below it stays at 0 and is filled on the way back.
                outW[Y * cw + X] = std::min(s, 1.0f);
            }
        });
        levels.push_back({cc, cwt, cc->p, cwt->p, cw, ch});
    }
    // The order matters: each level must be completed from the coarser one before the finer level
    // samples it. A grid of a single cell has no coarser level, and the loop does not run.
    for (int64_t level = int64_t(levels.size()) - 2; level >= 0; --level) {
        const Level& fine = levels[size_t(level)];
        const Level& coarse = levels[size_t(level) + 1];
        parallelFor(fine.h, 16, [&](int64_t y) {
            const GridSpot sy = gridSpot(y, 0.5f, coarse.h);
            for (int64_t x = 0; x < fine.w; ++x) {
                const float wt = fine.wt[y * fine.w + x];
                // Full samples keep their exact colour; others are blended by weight, so a weight
                // of 0 takes the coarse colour alone.
                if (wt >= 1) continue;
                const GridSpot sx = gridSpot(x, 0.5f, coarse.w);
                const Vec4 sample = refineBilinear(coarse.c, coarse.w, sx.i0, sx.i1, sy.i0, sy.i1, sx.f, sy.f);
                Vec4& c = fine.c[y * fine.w + x];
                for (size_t l = 0; l < 4; ++l) c[l] = wt * c[l] + (1 - wt) * sample[l];
            }
        });
    }
}

// Works on nested regions: the tile itself, the guided region G around it and the larger source
// region S around that, each cut at the picture's edge. The paddings let a tile see what its
// neighbours see, so that the results meet without seams.
void refineTile(const RefineJob& job, int64_t x0, int64_t y0, int64_t x1, int64_t y1, RefineScratch& scratch) {
    const Bitmap32& img = *job.img;
    const int64_t w = img.w, h = img.h;
    // Source region S: the mask, smoothed, and the distances to either side.
    const int64_t sx0 = std::max<int64_t>(0, x0 - job.spad), sx1 = std::min(x1 + job.spad, w);
    const int64_t sy0 = std::max<int64_t>(0, y0 - job.spad), sy1 = std::min(y1 + job.spad, h);
    const int64_t sw = sx1 - sx0, sh = sy1 - sy0, sn = sw * sh;
    float* m = scratch.f(0, sn);
    for (int64_t y = sy0; y < sy1; ++y) {
        const uint8_t* src = job.src + y * w;
        float* row = m + (y - sy0) * sw;
        for (int64_t x = sx0; x < sx1; ++x) row[x - sx0] = float(src[x]);
    }
    if (!job.boxes.empty()) boxBlur(m, sw, sh, job.boxes, scratch.f(1, sn), scratch.f(9, sw));
    float* toOutside = scratch.f(2, sn);
    float* toInside = scratch.f(3, sn);
    // Each plane is 0 on one side of the contour, so after edt toOutside tells an inside pixel how
    // far the nearest outside pixel is, and toInside the reverse.
    for (int64_t i = 0; i < sn; ++i) {
        const bool inside = m[i] >= 127.5f;
        toOutside[i] = inside ? Raster::infinity : 0.0f;
        toInside[i] = inside ? 0.0f : Raster::infinity;
    }
    edt(toOutside, sw, sh, scratch);
    edt(toInside, sw, sh, scratch);

    // Guided region G: signed distance, guide colour and alpha.
    const int64_t gx0 = std::max<int64_t>(0, x0 - job.gpad), gx1 = std::min(x1 + job.gpad, w);
    const int64_t gy0 = std::max<int64_t>(0, y0 - job.gpad), gy1 = std::min(y1 + job.gpad, h);
    const int64_t gw = gx1 - gx0, gn = gw * (gy1 - gy0);
    Vec4* guide = scratch.v(0, gn);
    float* alpha = scratch.f(4, gn);
    float* sd = scratch.f(5, gn);
    const float beta = float(job.bandR);
    const float perCell = 1.0f / float(job.kc);
    for (int64_t y = gy0; y < gy1; ++y) {
        const int64_t srow = (y - sy0) * sw;
        const int64_t up = (std::max(y - 1, sy0) - sy0) * sw, down = (std::min(y + 1, sy1 - 1) - sy0) * sw;
        const GridSpot cy = job.matte ? gridSpot(y, perCell, job.gridH) : GridSpot{0, 0, 0};
        const uint32_t* px = img.row(y);
        for (int64_t x = gx0; x < gx1; ++x) {
            const int64_t sx = x - sx0, gi = (y - gy0) * gw + (x - gx0);
            const float mv = m[srow + sx];
            const bool inside = mv >= 127.5f;
            // Half a pixel is taken off so that zero lies on the border between pixels: an inside
            // pixel next to the contour gets 1 - 0.5 = 0.5 and its outside neighbour -0.5.
            const float s = inside ? std::sqrt(toOutside[srow + sx]) - 0.5f : 0.5f - std::sqrt(toInside[srow + sx]);
            sd[gi] = s;
            const Vec4 colour = colourVector(px[x]);
            guide[gi] = colour;
            float a;
            if (std::fabs(s) >= beta) {
                a = inside ? 1.0f : 0.0f;
            } else {
                const int64_t left = std::max<int64_t>(sx - 1, 0), right = std::min(sx + 1, sw - 1);
                const float gx = (m[srow + right] - m[srow + left]) / 2.0f;
                const float gy = (m[down + sx] - m[up + sx]) / 2.0f;
                const float g = std::sqrt(gx * gx + gy * gy);
                // Value above the threshold divided by slope estimates the distance to the contour
                // in pixels. With mv = 140 and g = 50 this is 0.25, so a = 0.75. The floor of 1
                // avoids dividing by zero on flat ground.
                a = std::clamp((mv - 127.5f) / std::max(1.0f, g) + 0.5f, 0.0f, 1.0f);
            }
            if (job.matte) {
                const GridSpot cx = gridSpot(x, perCell, job.gridW);
                const Vec4 fg = refineBilinear(job.mF->p, job.gridW, cx.i0, cx.i1, cy.i0, cy.i1, cx.f, cy.f);
                const Vec4 bg = refineBilinear(job.mB->p, job.gridW, cx.i0, cx.i1, cy.i0, cy.i1, cx.f, cy.f);
                Vec4 d, e;
                float dd = 0, ed = 0;
                for (size_t l = 0; l < 4; ++l) {
                    // d runs from the background to the foreground colour and e from the
                    // background to this pixel; projecting e on d gives the share of foreground,
                    // ac.
                    d[l] = fg[l] - bg[l];
                    e[l] = colour[l] - bg[l];
                    dd += d[l] * d[l];
                    ed += e[l] * d[l];
                }
                const float ac = std::clamp(ed / (dd + 1e-6f), 0.0f, 1.0f);
                float err = 0;
                for (size_t l = 0; l < 4; ++l) {
                    const float r = e[l] - ac * d[l];
                    err += r * r;
                }
                // Trust in the colour estimate. It falls when the pixel lies off the line between
                // both colours, and when those colours are alike: with err = 0, dd = 0.054 gives
                // 0.9, dd = 0.006 gives 0.5 and dd = 0 gives 0, leaving the alpha from the mask.
                const float c = std::exp(-err / 0.006f) * dd / (dd + 0.006f);
                a = (1 - c) * a + c * ac;
            }
            alpha[gi] = a;
        }
    }
    const float* finalAlpha = alpha;
    if (job.matte) {
        float* out = scratch.f(6, gn);
        guided(guide, alpha, out, gw, gy1 - gy0, job.rg, 0.0002f, scratch);
        finalAlpha = out;
    }

    for (int64_t y = y0; y < y1; ++y) {
        uint8_t* o = job.o + y * w;
        const uint32_t* px = img.row(y);
        for (int64_t x = x0; x < x1; ++x) {
            const int64_t gi = (y - gy0) * gw + (x - gx0);
            const float s = sd[gi], as = std::fabs(s);
            uint8_t byte;
            if (as >= beta) {
                byte = s > 0 ? 255 : 0;
            } else {
                const float hard = s > 0 ? 1.0f : 0.0f;
                float l = 1;
                if (job.matte) {
                    // Fades the matte into the hard mask towards the rim of the band, so no step
                    // shows at beta. With beta = 10 the fade is 4 wide: up to 6 pixels from the
                    // contour the matte counts fully, at 8 t and l are both 0.5, at 10 nothing is
                    // left of it.
                    const float t = (beta - as) / (0.35f * beta + 0.5f);
                    l = t <= 0 ? 0.0f : t >= 1 ? 1.0f : (3 - 2 * t) * t * t;
                }
                const float v = ((1 - l) * hard + l * finalAlpha[gi]) * 255.0f;
                byte = v <= 0 ? 0 : v >= 255 ? 255 : uint8_t(v + 0.5f);
            }
            if (job.dropClear && (px[x] >> 24) == 0) byte = 0;
            o[x] = byte;
        }
    }
}

void refineCore(const Bitmap32& picture, const uint8_t* mask, double radius, double smooth, bool dropClear,
                const CancelToken& cancel, const Progress& progress, uint8_t* into) {
    const int64_t w = picture.w, h = picture.h;
    if (w <= 0 || h <= 0) return;
    // A negative or non-finite radius counts as 0, and 250 is the ceiling, which bounds the
    // padding derived from it.
    const double r = std::isfinite(radius) && radius >= 0 ? std::min(radius, 250.0) : 0.0;
    std::vector<int64_t> boxes;
    if (std::isfinite(smooth) && smooth >= 0.01) {
        // Smoothing grows with the radius within limits: r = 10 and smooth = 0.5 give 5 * 0.5 =
        // 2.5. Boxes of radius 0 would change nothing and are left out.
        const double sigma = std::clamp(r / 2, 1.0, 12.0) * std::min(smooth, 1.0);
        for (int64_t b : Raster::boxSizes(sigma, 3))
            if ((b - 1) / 2 >= 1) boxes.push_back((b - 1) / 2);
    }
    int64_t sumBoxes = 0;
    for (int64_t b : boxes) sumBoxes += b;
    // Cells grow with the radius and with the picture, which holds the grid to about three million
    // cells: 6000 x 4000 with r = 6 compares 2 with 2.83 and takes 3, while r = 30 takes 10.
    const int64_t kc =
        std::max<int64_t>(1, ceilInt(std::max(r / 3, std::sqrt(double(w) * double(h) / 3e6))));
    const int64_t gridW = (w + kc - 1) / kc, gridH = (h + kc - 1) / kc;

    RefineCells cells(kc, gridW, gridH);
    cancel.check();
    par(gridH, cancel, 1, [&](int64_t cy) { countCellRow(picture, mask, cells, cy); });

    const int64_t cellCount = gridW * gridH;
    bool anySelected = false, allFull = true;
    for (int64_t c = 0; c < cellCount; ++c) {
        anySelected = anySelected || cells.selected[c] > 0;
        allFull = allFull && cells.full(c);
    }
    // Returns without writing, so into must already hold zeros for the result to be an empty
    // selection.
    if (!anySelected) return;
    if (allFull) {
        par(h, cancel, 8, [&](int64_t y) {
            const uint32_t* px = picture.row(y);
            uint8_t* o = into + y * w;
            for (int64_t x = 0; x < w; ++x) o[x] = dropClear && (px[x] >> 24) == 0 ? 0 : 255;
        });
        cancel.check();
        return;
    }

    // Below this radius colours play no part, and the edge comes from the smoothed mask alone.
    const bool matte = r >= 0.5;
    auto mF = std::make_shared<SharedBuffer<Vec4>>(cellCount, Vec4{});
    auto mB = std::make_shared<SharedBuffer<Vec4>>(cellCount, Vec4{});
    if (matte) {
        // The radius in cells plus one: r = 30 with cells of 10 asks for samples 4 cells deep.
        const float depth = float(r / double(kc) + 1.0);
        SharedBuffer<float> weightF(cellCount, 0.0f), weightB(cellCount, 0.0f);
        pickSamples(cells, true, depth, weightF, *mF);
        pickSamples(cells, false, depth, weightB, *mB);
        pushPull(*mF, weightF, gridW, gridH);
        pushPull(*mB, weightB, gridW, gridH);
    }
    cancel.check();

    const int64_t tile = r > 48 ? 256 : 128;
    const int64_t columns = (w + tile - 1) / tile, tiles = columns * ((h + tile - 1) / tile);
    RefineJob job;
    job.img = &picture;
    job.src = mask;
    job.o = into;
    job.rg = guidedRadius(r);
    job.gpad = 2 * job.rg;
    job.bandR = ceilInt(std::max(r, 1.5));
    // The sum of what each step reaches: the blur, the band in which distances must be right, and
    // the two means of the guided filter, with 2 pixels to spare. A step that reaches further must
    // be added here, or tiles will show seams.
    job.spad = sumBoxes + job.bandR + job.gpad + 2;
    job.boxes = boxes;
    job.matte = matte;
    job.kc = kc;
    job.gridW = gridW;
    job.gridH = gridH;
    job.mF = mF;
    job.mB = mB;
    job.dropClear = dropClear;

    std::atomic<int64_t> finished{0};
    parLocal(
        tiles, cancel, [] { return RefineScratch(); },
        [&](int64_t t, RefineScratch& scratch) {
            // Tiles are numbered row by row: with a width of 300 and tiles of 128 there are 3
            // columns, and t = 4 starts at (128, 128).
            const int64_t x0 = tile * (t % columns), y0 = tile * (t / columns);
            const int64_t x1 = std::min(x0 + tile, w), y1 = std::min(y0 + tile, h);
            const int64_t cx0 = std::max<int64_t>(0, x0 - job.spad) / kc, cx1 = (std::min(x1 + job.spad, w) - 1) / kc;
            const int64_t cy0 = std::max<int64_t>(0, y0 - job.spad) / kc, cy1 = (std::min(y1 + job.spad, h) - 1) / kc;
            bool full = false, empty = false, partial = false;
            // Looks at every cell the padded tile touches. If all are full or all empty, no
            // contour can affect the tile and the costly path is skipped; a partial cell, or both
            // kinds together, means there may be one.
            for (int64_t cy = cy0; cy <= cy1 && !partial && !(full && empty); ++cy)
                for (int64_t cx = cx0; cx <= cx1; ++cx) {
                    const int64_t c = cy * gridW + cx;
                    if (cells.full(c))
                        full = true;
                    else if (cells.empty(c))
                        empty = true;
                    else
                        partial = true;
                }
            if (partial || (full && empty))
                refineTile(job, x0, y0, x1, y1, scratch);
            else
                writeSolidTile(job, x0, y0, x1, y1, full);
            if (progress) {
                const int64_t done = finished.fetch_add(1) + 1;
                // Reports only after every 16th finished tile, so the last value may be below 1:
                // with 20 tiles it is 0.8.
                if (done % 16 == 0) progress(double(done) / double(tiles));
            }
        });
}

SelectionPtr refine(const Bitmap32& picture, const Selection& sel, double radius, double smooth,
                    const CancelToken& cancel) {
    cancel.check();
    auto out = std::make_shared<Selection>(picture.w, picture.h);
    if (picture.w <= 0 || picture.h <= 0) return out;
    if (sel.w == picture.w && sel.h == picture.h) {
        // dropClear is false here, so transparent pixels can stay selected.
        refineCore(picture, sel.a, radius, smooth, false, cancel, nullptr, out->a);
        return out;
    }
    // Aligned at the top-left corner: cut where the selection is larger, unselected where smaller.
    SharedBuffer<uint8_t> plane(picture.w * picture.h, 0);
    const int64_t cw = std::min(sel.w, picture.w), ch = std::min(sel.h, picture.h);
    // Rows are copied one at a time because the widths differ. For a picture 80 wide, a selection
    // of 100 loses its last 20 columns, and one of 60 leaves columns 60 to 79 at zero.
    for (int64_t y = 0; y < ch; ++y) std::memcpy(plane.p + y * picture.w, sel.a + y * sel.w, size_t(cw));
    refineCore(picture, plane.p, radius, smooth, false, cancel, nullptr, out->a);
    return out;
}

} // namespace vintor::Segment
