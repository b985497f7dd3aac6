#include "VintorEngine/Pixels/Raster.hpp"

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Parallel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <immintrin.h>
#include <memory>
#include <vector>

#if defined(__linux__)
#endif

namespace vintor::Raster {

namespace {

// Runs body(begin, end) for each contiguous range parallelFor would hand to a job, so a
// job can set up its working arrays once and then walk its lines.
template <class Body>
void forChunks(int64_t count, int64_t minChunk, Body&& body) {
    const auto bounds = parallelChunkBounds(count, minChunk);
    parallelFor(int64_t(bounds.size()), 1, [&](int64_t k) {
        body(bounds[size_t(k)].first, bounds[size_t(k)].second);
    });
}

// Working memory that is never read before it is written, so it is left uninitialised.
template <class T>
std::unique_ptr<T[]> uninitialised(int64_t count) {
    return std::make_unique_for_overwrite<T[]>(size_t(std::max<int64_t>(count, 1)));
}


// Column passes walk this many adjacent columns down the plane together, so every
// read and write touches a contiguous run of a row instead of one float per row.
constexpr int64_t columnBand = 256;

// Box passes

// Running box sums of radius r along `rows` rows of length n at once (stride w), each row
// with its own sum in exactly the order of a lone row; interleaving the rows' independent
// sums hides the latency of each one's chain of additions. out must not alias in.
template <int rows>
void boxRows(const float* __restrict in, float* __restrict out, int64_t n, int64_t w, int64_t r, float m) {
    float first[rows], last[rows], acc[rows];
    for (int g = 0; g < rows; ++g) {
        first[g] = in[g * w];
        last[g] = in[g * w + n - 1];
        acc[g] = float(r) * first[g];
    }
    for (int64_t i = 0; i < r; ++i) {
        if (i >= n - 1) {
            // Past the end every addition is the same value: once none changes its sum (or the
            // sum is NaN), none of the rest can, so a huge radius costs no more than needed.
            bool changes = false;
            for (int g = 0; g < rows; ++g) changes |= !(acc[g] + last[g] == acc[g] || acc[g] != acc[g]);
            if (!changes) break;
        }
        const int64_t p = i < n ? i : n - 1;
        for (int g = 0; g < rows; ++g) acc[g] += in[g * w + p];
    }
    // x < addEnd adds in[x + r] (else last); x >= subStart subtracts in[x - r] (else first).
    const int64_t addEnd = std::max<int64_t>(n - r, 0);
    const int64_t subStart = std::min(r, n);
    int64_t x = 0;
    for (const int64_t e = std::min(addEnd, subStart); x < e; ++x)
        for (int g = 0; g < rows; ++g) {
            acc[g] += in[g * w + x + r];
            out[g * w + x] = acc[g] * m;
            acc[g] -= first[g];
        }
    if (addEnd >= subStart) {
        for (; x < addEnd; ++x)
            for (int g = 0; g < rows; ++g) {
                acc[g] += in[g * w + x + r];
                out[g * w + x] = acc[g] * m;
                acc[g] -= in[g * w + x - r];
            }
    } else {
        for (; x < subStart; ++x)
            for (int g = 0; g < rows; ++g) {
                acc[g] += last[g];
                out[g * w + x] = acc[g] * m;
                acc[g] -= first[g];
            }
    }
    for (; x < n; ++x)
        for (int g = 0; g < rows; ++g) {
            acc[g] += last[g];
            out[g * w + x] = acc[g] * m;
            acc[g] -= in[g * w + x - r];
        }
}

// The running box sum of radius r down columns c0..<c1, all at once; acc holds one
// float per column. Clamping the row index repeats the end values exactly.
void boxColumns(const float* in, float* out, int64_t w, int64_t h, int64_t c0, int64_t c1, int64_t r, float m,
                float* __restrict acc) {
    const int64_t nb = c1 - c0;
    const float* top = in + c0;
    const float* bottom = in + (h - 1) * w + c0;
    for (int64_t j = 0; j < nb; ++j) acc[j] = float(r) * top[j];
    for (int64_t i = 0; i < r; ++i) {
        if (i >= h - 1) {
            // Past the last row every addition is the bottom value; stop once none changes anything.
            bool changes = false;
            for (int64_t j = 0; j < nb; ++j) changes |= !(acc[j] + bottom[j] == acc[j] || acc[j] != acc[j]);
            if (!changes) break;
        }
        const float* __restrict row = in + std::min(i, h - 1) * w + c0;
        for (int64_t j = 0; j < nb; ++j) acc[j] += row[j];
    }
    for (int64_t y = 0; y < h; ++y) {
        const float* __restrict add = in + std::min(y + r, h - 1) * w + c0;
        const float* __restrict sub = in + std::max<int64_t>(y - r, 0) * w + c0;
        float* __restrict o = out + y * w + c0;
        for (int64_t j = 0; j < nb; ++j) {
            acc[j] += add[j];
            o[j] = acc[j] * m;
            acc[j] -= sub[j];
        }
    }
}

void boxPassRows(const float* in, float* out, int64_t w, int64_t h, int64_t r, float m) {
    constexpr int64_t group = 4;
    forChunks(h, 8, [&](int64_t begin, int64_t end) {
        int64_t y = begin;
        for (; y + group <= end; y += group) boxRows<group>(in + y * w, out + y * w, w, w, r, m);
        for (; y < end; ++y) boxRows<1>(in + y * w, out + y * w, w, w, r, m);
    });
}

void boxPassColumns(const float* in, float* out, int64_t w, int64_t h, int64_t r, float m) {
    forChunks(w, 8, [&](int64_t begin, int64_t end) {
        auto acc = uninitialised<float>(std::min(end - begin, columnBand));
        for (int64_t c = begin; c < end; c += columnBand)
            boxColumns(in, out, w, h, c, std::min(c + columnBand, end), r, m, acc.get());
    });
}

// Direct kernel

// The inside of a row for kernelPassRow, x within lo...hi where every tap lies in the row: R
// fixed, the taps unrolled (R 0: r taps as given).
template <int R>
void kernelInside(const float* __restrict in, float* __restrict out, int64_t lo, int64_t hi, const float* kernel,
                  int64_t r) {
    using F4 = float __attribute__((vector_size(16)));
    const int64_t taps = R > 0 ? R : r;
    int64_t x = lo;
    for (; x + 4 <= hi; x += 4) {
        F4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int64_t i = -taps; i <= taps; ++i) {
            F4 v;
            __builtin_memcpy(&v, in + x + i, sizeof v);
            sum += v * kernel[i + taps];
        }
        __builtin_memcpy(out + x, &sum, sizeof sum);
    }
    for (; x < hi; ++x) {
        float sum = 0.0f;
        for (int64_t i = -taps; i <= taps; ++i) sum += in[x + i] * kernel[i + taps];
        out[x] = sum;
    }
}

// out = sum over taps of in[clamp(x + i)] * kernel[i + r], accumulated tap by tap in ascending i
// from 0, each sum in a register: four at a time where every tap lies inside the row.
void kernelPassRow(const float* __restrict in, float* __restrict out, int64_t n, const float* kernel, int64_t r) {
    const auto edge = [&](int64_t x) {
        float sum = 0.0f;
        for (int64_t i = -r; i <= r; ++i) sum += in[std::clamp<int64_t>(x + i, 0, n - 1)] * kernel[i + r];
        out[x] = sum;
    };
    const int64_t lo = std::min(r, n), hi = std::max(lo, n - r);
    for (int64_t x = 0; x < lo; ++x) edge(x);
    switch (r) {
    case 1: kernelInside<1>(in, out, lo, hi, kernel, r); break;
    case 2: kernelInside<2>(in, out, lo, hi, kernel, r); break;
    case 3: kernelInside<3>(in, out, lo, hi, kernel, r); break;
    default: kernelInside<0>(in, out, lo, hi, kernel, r); break;
    }
    for (int64_t x = hi; x < n; ++x) edge(x);
}

void kernelColumns(const float* in, float* out, int64_t w, int64_t h, int64_t c0, int64_t c1, const float* kernel,
                   int64_t r) {
    const int64_t nb = c1 - c0;
    for (int64_t y = 0; y < h; ++y) {
        float* __restrict o = out + y * w + c0;
        std::fill(o, o + nb, 0.0f);
        for (int64_t i = -r; i <= r; ++i) {
            const float k = kernel[i + r];
            const float* __restrict row = in + std::clamp<int64_t>(y + i, 0, h - 1) * w + c0;
            for (int64_t j = 0; j < nb; ++j) o[j] += row[j] * k;
        }
    }
}

// Distance transform

// No site found (the header's stand-in for infinity).
constexpr float farAway = infinity;

// q² in single precision, as every step of the transform takes it.
inline float square(int64_t q) {
    const float f = float(q);
    return f * f;
}

// One parabola of the lower envelope: its position v, its value f[v], f[v] + v², and the
// boundary z between it and the parabola below it in the stack.
struct Parabola {
    int64_t v;
    float fv;
    float g;
    float z;
};

// The working arrays of the one-dimensional transform over lines of up to n values (plus the
// two border sites): the stack of parabolas, with room for the boundary past the top one.
// The fields of one parabola share a cache line, and separate arrays can no longer land at
// addresses that alias one another.
struct Scratch1D {
    explicit Scratch1D(int64_t n) : stack(uninitialised<Parabola>(n + 3)) {}

    std::unique_ptr<Parabola[]> stack;
};

// The transform of one line read and written with the given stride. The envelope keeps its
// own copies of the values it needs, so the results can be written over the line in place.
void transformLine(float* line, int64_t n, int64_t stride, bool border, Scratch1D& scratch, float* column) {
    Parabola* __restrict p = scratch.stack.get();
    const int64_t off = border ? 1 : 0;

    // Position 0 starts the envelope; the others arrive in increasing order.
    const float f0 = border ? 0.0f : line[0];
    int64_t k = 0;
    p[0] = {0, f0, f0 + square(0), -farAway};
    p[1].z = farAway;
    auto push = [&](int64_t q, float fq) {
        const float gq = fq + square(q);
        float s = (gq - p[k].g) / float(2 * q - 2 * p[k].v);
        while (k >= 1 && s <= p[k].z) {
            --k;
            s = (gq - p[k].g) / float(2 * q - 2 * p[k].v);
        }
        ++k;
        p[k] = {q, fq, gq, s};
        p[k + 1].z = farAway;
    };
    for (int64_t x = border ? 0 : 1; x < n; ++x) push(x + off, line[x * stride]);
    if (border) push(n + 1, 0.0f);

    float* out = stride == 1 ? line : column;
    int64_t e = 0;
    for (int64_t i = 0; i < n; ++i) {
        const int64_t q = i + off;
        const float qf = float(q);
        while (p[e + 1].z < qf) ++e;
        const float d = square(q - p[e].v) + p[e].fv;
        out[i] = d < farAway ? d : farAway;
    }
    if (stride != 1)
        for (int64_t x = 0; x < n; ++x) line[x * stride] = column[x];
}

// Eight rows side by side, lane r holding row r, each lane with the very arithmetic of
// transformLine. A lane's envelope is a list linked down from its top parabola, so every lane
// pushes at the same position with one store and only the parabolas popped are gathered.
struct Scratch8 {
    explicit Scratch8(int64_t n)
        : f(uninitialised<float>(8 * (n + 2))), g(uninitialised<float>(8 * (n + 2))),
          z(uninitialised<float>(8 * (n + 2))), below(uninitialised<int32_t>(8 * (n + 2))) {}

    // Per position and lane: the line's value, and the parabola pushed there (f + q², its
    // boundary, the position of the parabola under it). g also takes the results.
    std::unique_ptr<float[]> f, g, z;
    std::unique_ptr<int32_t[]> below;
};

// Lines this long still have every position and 2q in a 32-bit lane.
constexpr int64_t rows8Limit = int64_t(1) << 28;

[[gnu::always_inline]] __attribute__((target("avx2"))) inline void transpose8(__m256* r) {
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xee);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xee);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xee);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xee);
    r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

// Moves the lanes set in `down` to the parabola below their own, at position b: its position,
// its entry of `value` (held), its boundary and the position under it.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline void stepDown(__m256 down, const float* value,
                                                                           const float* z, const int32_t* below,
                                                                           __m256i& v, __m256& held, __m256& bz,
                                                                           __m256i& b) {
    const __m256i i = _mm256_add_epi32(_mm256_slli_epi32(b, 3), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    v = _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(v), _mm256_castsi256_ps(b), down));
    held = _mm256_mask_i32gather_ps(held, value, i, down, 4);
    bz = _mm256_mask_i32gather_ps(bz, z, i, down, 4);
    b = _mm256_mask_i32gather_epi32(b, below, i, _mm256_castps_si256(down), 4);
}

__attribute__((target("avx2"))) void transformRows8(float* rows, int64_t n, int64_t stride, bool border,
                                                    Scratch8& scratch) {
    const int64_t off = border ? 1 : 0;
    const int64_t m = n + 2 * off;
    float* __restrict f = scratch.f.get();
    float* __restrict g = scratch.g.get();
    float* __restrict z = scratch.z.get();
    int32_t* __restrict below = scratch.below.get();

    // The lines' values, position by position, with the border's sites of value 0 around them.
    const __m256 zero = _mm256_setzero_ps();
    if (border) {
        _mm256_storeu_ps(f, zero);
        _mm256_storeu_ps(f + 8 * (n + 1), zero);
    }
    int64_t x = 0;
    for (; x + 8 <= n; x += 8) {
        __m256 r[8];
        for (int i = 0; i < 8; ++i) r[i] = _mm256_loadu_ps(rows + i * stride + x);
        transpose8(r);
        for (int i = 0; i < 8; ++i) _mm256_storeu_ps(f + 8 * (x + off + i), r[i]);
    }
    for (; x < n; ++x)
        for (int i = 0; i < 8; ++i) f[8 * (x + off) + i] = rows[i * stride + x];

    // The top parabola of every lane: position, f + q², boundary, and the one below it.
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i first = _mm256_setzero_si256();
    __m256i tv = first;
    __m256i tb = first;
    __m256 tg = _mm256_add_ps(_mm256_loadu_ps(f), zero);
    __m256 tz = _mm256_set1_ps(-farAway);
    _mm256_storeu_ps(g, tg);
    _mm256_storeu_ps(z, tz);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(below), first);
    for (int64_t q = 1; q < m; ++q) {
        const __m256i qv = _mm256_set1_epi32(int32_t(q));
        const __m256 gq = _mm256_add_ps(_mm256_loadu_ps(f + 8 * q), _mm256_set1_ps(square(q)));
        __m256 s;
        for (;;) {
            const __m256 span = _mm256_cvtepi32_ps(_mm256_slli_epi32(_mm256_sub_epi32(qv, tv), 1));
            s = _mm256_div_ps(_mm256_sub_ps(gq, tg), span);
            const __m256 pop = _mm256_and_ps(_mm256_cmp_ps(s, tz, _CMP_LE_OQ),
                                             _mm256_castsi256_ps(_mm256_cmpgt_epi32(tv, first)));
            if (!_mm256_movemask_ps(pop)) break;
            stepDown(pop, g, z, below, tv, tg, tz, tb);
        }
        _mm256_storeu_ps(g + 8 * q, gq);
        _mm256_storeu_ps(z + 8 * q, s);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(below + 8 * q), tv);
        tb = tv;
        tv = qv;
        tg = gq;
        tz = s;
    }

    // From the last position down, each lane steps to the parabola below while its own
    // boundary is not below q: the parabola the forward walk would have reached. The results
    // go to g, whose entries are no longer needed.
    __m256i ev = tv, eb = tb;
    __m256 ez = tz;
    __m256 ef = _mm256_i32gather_ps(f, _mm256_add_epi32(_mm256_slli_epi32(ev, 3), lane), 4);
    const __m256 far = _mm256_set1_ps(farAway);
    for (int64_t i = n - 1; i >= 0; --i) {
        const int64_t q = i + off;
        const __m256i qv = _mm256_set1_epi32(int32_t(q));
        const __m256 qf = _mm256_set1_ps(float(q));
        for (;;) {
            const __m256 back = _mm256_and_ps(_mm256_cmp_ps(ez, qf, _CMP_NLT_UQ),
                                              _mm256_castsi256_ps(_mm256_cmpgt_epi32(ev, first)));
            if (!_mm256_movemask_ps(back)) break;
            stepDown(back, f, z, below, ev, ef, ez, eb);
        }
        const __m256 t = _mm256_cvtepi32_ps(_mm256_sub_epi32(qv, ev));
        const __m256 d = _mm256_add_ps(_mm256_mul_ps(t, t), ef);
        // d < farAway ? d : farAway, as in transformLine.
        _mm256_storeu_ps(g + 8 * i, _mm256_min_ps(d, far));
    }

    x = 0;
    for (; x + 8 <= n; x += 8) {
        __m256 r[8];
        for (int i = 0; i < 8; ++i) r[i] = _mm256_loadu_ps(g + 8 * (x + i));
        transpose8(r);
        for (int i = 0; i < 8; ++i) _mm256_storeu_ps(rows + i * stride + x, r[i]);
    }
    for (; x < n; ++x)
        for (int i = 0; i < 8; ++i) rows[i * stride + x] = g[8 * x + i];
}

// Per column while the rows are written: the envelope entry in use, its site, the boundary
// past it, and 1e20 for a column without sites (0 otherwise), so that a row is one plain loop.
struct ColumnWalk {
    explicit ColumnWalk(int64_t columns)
        : at(uninitialised<int32_t>(columns)), near(uninitialised<int32_t>(columns)),
          next(uninitialised<float>(columns)), lift(uninitialised<float>(columns)) {}

    std::unique_ptr<int32_t[]> at;
    std::unique_ptr<int32_t[]> near;
    std::unique_ptr<float[]> next;
    std::unique_ptr<float[]> lift;
};

// Envelopes of the sites of a band of columns, built in one row-by-row sweep of the mask.
// The first pass sees only the values 0 (sites) and 1e20: a parabola lifted by 1e20 never
// reaches the lower envelope and, as long as q² is absorbed by 1e20, is popped by the next
// site without touching the boundaries between sites. So the envelope of the sites alone,
// with the same single-precision boundaries, gives the same results, and lines without a
// site give 1e20 throughout.
// Entry k of column j sits at k * width + j, so the few entries of sparse columns share
// a handful of pages instead of touching one page per column.
struct SiteBands {
    // A site of the envelope and the boundary between it and the site below it.
    struct Site {
        int32_t v;
        float z;
    };

    SiteBands(int64_t bandWidth, int64_t capacity)
        : width(bandWidth), sites(uninitialised<Site>(bandWidth * (capacity + 1))),
          count(uninitialised<int32_t>(bandWidth)), walk(bandWidth) {}

    int64_t width;
    std::unique_ptr<Site[]> sites;
    std::unique_ptr<int32_t[]> count;
    ColumnWalk walk;

    void push(int64_t j, int32_t q) { pushOnto(sites.get() + j, width, count[j], q); }

    // Pushes site q onto an envelope of count entries whose entry k is c[k * n].
    static void pushOnto(Site* c, int64_t n, int32_t& count, int32_t q) {
        int64_t k = count - 1;
        if (k < 0) {
            c[0] = {q, -farAway};
            count = 1;
            return;
        }
        // f is 0 at every site, so f[q] + q² is q² itself.
        const float gq = square(q);
        float s = (gq - square(c[k * n].v)) / float(2 * q - 2 * c[k * n].v);
        while (k >= 1 && s <= c[k * n].z) {
            --k;
            s = (gq - square(c[k * n].v)) / float(2 * q - 2 * c[k * n].v);
        }
        ++k;
        c[k * n] = {q, s};
        count = int32_t(k + 1);
    }
};

// Row q of the column pass over nb columns whose envelope entry k of column j is at(j, k):
// a column moves on to its next site only a few times in all its rows, so the columns are
// looked at one by one only in the runs where one does.
template <class At>
inline void siteRow(At at, int32_t q, int64_t nb, ColumnWalk& c, float* __restrict o) {
    int32_t* __restrict walk = c.at.get();
    int32_t* __restrict nearSite = c.near.get();
    float* __restrict next = c.next.get();
    const float* __restrict lift = c.lift.get();
    const float qf = float(q);
    constexpr int64_t run = 64;
    for (int64_t j0 = 0; j0 < nb; j0 += run) {
        const int64_t j1 = std::min(j0 + run, nb);
        int32_t moves = 0;
        for (int64_t j = j0; j < j1; ++j) moves |= next[j] < qf ? 1 : 0;
        if (!moves) continue;
        for (int64_t j = j0; j < j1; ++j) {
            if (!(next[j] < qf)) continue;
            int64_t e = walk[j];
            while (at(j, e + 1).z < qf) ++e;
            walk[j] = int32_t(e);
            nearSite[j] = at(j, e).v;
            next[j] = at(j, e + 1).z;
        }
    }
    for (int64_t j = 0; j < nb; ++j) {
        const float t = float(q - nearSite[j]);
        o[j] = t * t + lift[j];
    }
}

// The walk of a row pass down the columns' envelopes from their first site.
template <class At>
void startWalk(At at, const int32_t* count, int64_t nb, ColumnWalk& c) {
    for (int64_t j = 0; j < nb; ++j) {
        c.at[j] = 0;
        const bool any = count[j] > 0;
        c.near[j] = any ? at(j, 0).v : 0;
        c.next[j] = any ? at(j, 1).z : farAway;
        // q² is absorbed by 1e20, so such a column reads 1e20 throughout.
        c.lift[j] = any ? 0.0f : farAway;
    }
}

// Lines at least this long go through the general transform, because their q² is no
// longer absorbed by 1e20 in single precision.
constexpr int64_t siteEnvelopeLimit = int64_t(1) << 20;

// Calls site(column, row + off) for each site of columns [c0, c1), row by row; most rows of a
// band have none, which one look at the band's bytes tells (a site's top bit is set once flipped).
template <class Site>
inline void eachSite(const uint8_t* mask, int64_t w, int64_t h, int64_t c0, int64_t c1, bool toSelected, int32_t off,
                     Site&& site) {
    const uint8_t flip = toSelected ? 0 : 0xff;
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* row = mask + y * w;
        uint8_t any = 0;
        for (int64_t j = c0; j < c1; ++j) any |= uint8_t(row[j] ^ flip);
        if (!(any & 0x80)) continue;
        for (int64_t j = c0; j < c1; ++j)
            if ((row[j] ^ flip) & 0x80) site(j, int32_t(y) + off);
    }
}

void siteColumns(const uint8_t* mask, float* out, int64_t w, int64_t h, int64_t c0, int64_t c1, bool toSelected,
                 bool border, SiteBands& b) {
    const int64_t nb = c1 - c0;
    const int64_t n = b.width;
    const int32_t off = border ? 1 : 0;
    for (int64_t j = 0; j < nb; ++j) b.count[j] = 0;
    if (border)
        for (int64_t j = 0; j < nb; ++j) b.push(j, 0);
    eachSite(mask, w, h, c0, c1, toSelected, off, [&](int64_t j, int32_t q) { b.push(j - c0, q); });
    if (border)
        for (int64_t j = 0; j < nb; ++j) b.push(j, int32_t(h) + 1);
    for (int64_t j = 0; j < nb; ++j) b.sites[b.count[j] * n + j].z = farAway;
    const SiteBands::Site* sites = b.sites.get();
    const auto at = [sites, n](int64_t j, int64_t k) -> const SiteBands::Site& { return sites[k * n + j]; };
    startWalk(at, b.count.get(), nb, b.walk);
    for (int64_t y = 0; y < h; ++y) siteRow(at, int32_t(y) + off, nb, b.walk, out + y * w + c0);
}

// The envelopes of every column's sites, each column's in a run of its own as long as its
// sites (and the border's) need, so that a row pass can make its rows' column values itself
// and the plane is written once, row band by row band.
struct ColumnSites {
    std::unique_ptr<int64_t[]> start;
    std::unique_ptr<SiteBands::Site[]> sites;
    std::unique_ptr<int32_t[]> count;

    const SiteBands::Site& at(int64_t j, int64_t k) const { return sites[start[j] + k]; }
};

// Builds the envelopes, or gives false where the sites are so many that their runs would take
// more than a quarter of the plane's memory; those masks take the column pass over the plane.
bool columnSites(const uint8_t* mask, int64_t w, int64_t h, bool toSelected, bool border, ColumnSites& c) {
    const uint8_t flip = toSelected ? 0 : 0xff;
    auto perColumn = uninitialised<int32_t>(w);
    int32_t* counts = perColumn.get();
    forChunks(w, 8, [&](int64_t begin, int64_t end) {
        for (int64_t j = begin; j < end; ++j) counts[j] = 0;
        for (int64_t y = 0; y < h; ++y) {
            const uint8_t* row = mask + y * w;
            for (int64_t j = begin; j < end; ++j) counts[j] += int32_t(uint8_t(row[j] ^ flip) >> 7);
        }
    });
    int64_t total = 0;
    for (int64_t j = 0; j < w; ++j) total += counts[j];
    if (total > w * h / 8) return false;
    // Each run holds the column's sites, the border's two and the end's boundary.
    const int64_t extra = border ? 3 : 1;
    c.start = uninitialised<int64_t>(w + 1);
    c.start[0] = 0;
    for (int64_t j = 0; j < w; ++j) c.start[j + 1] = c.start[j] + counts[j] + extra;
    c.sites = uninitialised<SiteBands::Site>(c.start[w]);
    c.count = uninitialised<int32_t>(w);
    const int32_t off = border ? 1 : 0;
    forChunks(w, 8, [&](int64_t begin, int64_t end) {
        SiteBands::Site* sites = c.sites.get();
        int32_t* count = c.count.get();
        const int64_t* start = c.start.get();
        for (int64_t j = begin; j < end; ++j) count[j] = 0;
        if (border)
            for (int64_t j = begin; j < end; ++j) SiteBands::pushOnto(sites + start[j], 1, count[j], 0);
        eachSite(mask, w, h, begin, end, toSelected, off,
                 [&](int64_t j, int32_t q) { SiteBands::pushOnto(sites + start[j], 1, count[j], q); });
        for (int64_t j = begin; j < end; ++j) {
            if (border) SiteBands::pushOnto(sites + start[j], 1, count[j], int32_t(h) + 1);
            sites[start[j] + count[j]].z = farAway;
        }
    });
    return true;
}

// The row pass over rows [y0, y1), eight at a time where the processor can; make(y, n) first
// writes the column values of rows y ... y + n - 1 where the plane does not hold them yet.
template <class Make>
void transformRows(float* d, int64_t w, int64_t y0, int64_t y1, bool border, bool eight, Make&& make) {
    std::unique_ptr<Scratch8> s8 = eight && y1 - y0 >= 8 ? std::make_unique<Scratch8>(w) : nullptr;
    Scratch1D s(w);
    for (int64_t y = y0; y < y1;) {
        const int64_t n = s8 && y + 8 <= y1 ? 8 : 1;
        make(y, n);
        if (n == 8) transformRows8(d + y * w, w, w, border, *s8);
        else transformLine(d + y * w, w, 1, border, s, nullptr);
        y += n;
    }
}

// Polygon filling

struct Edge {
    double x0, y0, x1, y1;
};

struct Crossing {
    double x;
    int dir;
};

} // namespace

// Gaussian blur

std::vector<int64_t> boxSizes(double sigma, int64_t n) {
    if (n <= 0) return {};
    const double dn = double(n);
    const double ideal = std::sqrt(12.0 * sigma * sigma / dn + 1.0);
    int64_t wl = floorInt(ideal);
    if (wl % 2 == 0) wl -= 1;
    const int64_t wu = wl + 2;
    const double l = double(wl);
    const int64_t m = roundInt((12.0 * sigma * sigma - dn * l * l - 4.0 * dn * l - 3.0 * dn) / (-4.0 * l - 4.0));
    std::vector<int64_t> sizes(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) sizes[size_t(i)] = i < m ? wl : wu;
    return sizes;
}

void gaussianBlur(float* plane, int64_t w, int64_t h, double sigma) {
    // Written so that a NaN sigma also leaves the plane alone.
    if (!(sigma > 0.0) || w <= 0 || h <= 0) return;
    if (sigma < 2.0) {
        smallGaussian(plane, w, h, sigma);
        return;
    }
    const auto widths = boxSizes(sigma, 3);
    SharedBuffer<float> scratch(w * h, 0.0f);
    for (int64_t b : widths) {
        if (b < 3) continue;
        const int64_t r = (b - 1) / 2;
        const float m = 1.0f / float(2 * r + 1);
        boxPassRows(plane, scratch.p, w, h, r, m);
        boxPassColumns(scratch.p, plane, w, h, r, m);
    }
}

std::vector<float> smallKernel(double sigma) {
    const int64_t r = std::max<int64_t>(1, ceilInt(3.0 * sigma));
    std::vector<float> kernel(size_t(2 * r + 1));
    double sum = 0.0;
    for (int64_t i = -r; i <= r; ++i) {
        const double di = double(i);
        kernel[size_t(i + r)] = float(std::exp(-(di * di) / (2.0 * sigma * sigma)));
        sum += double(kernel[size_t(i + r)]);
    }
    for (float& k : kernel) k = float(double(k) / sum);
    return kernel;
}
void kernelRow(const float* in, float* out, int64_t n, const float* kernel, int64_t r) {
    kernelPassRow(in, out, n, kernel, r);
}
void smallGaussian(float* plane, int64_t w, int64_t h, double sigma) {
    if (!(sigma > 0.0) || w <= 0 || h <= 0) return;
    const std::vector<float> kernel = smallKernel(sigma);
    const int64_t r = int64_t(kernel.size() / 2);
    // Every row of the scratch is written before the columns read it.
    const auto scratch = uninitialised<float>(w * h);
    float* s = scratch.get();
    parallelFor(h, 8, [&](int64_t y) { kernelPassRow(plane + y * w, s + y * w, w, kernel.data(), r); });
    forChunks(w, 8, [&](int64_t begin, int64_t end) {
        for (int64_t c = begin; c < end; c += columnBand)
            kernelColumns(s, plane, w, h, c, std::min(c + columnBand, end), kernel.data(), r);
    });
}

// Distance transform

std::shared_ptr<SharedBuffer<float>> distance(const uint8_t* mask, int64_t w, int64_t h, bool toSelected,
                                              bool edgeCounts) {
    if (w <= 0 || h <= 0) return std::make_shared<SharedBuffer<float>>(0, 0.0f);
    // The outside of the canvas is a row of sites only when distances run to unselected pixels.
    const bool border = edgeCounts && !toSelected;
    const bool eight = w < rows8Limit && __builtin_cpu_supports("avx2");
    // Chunks of whole groups of rows; only the last group may be short.
    const int64_t group = eight ? 8 : 1;
    auto rowChunks = [&](auto&& body) {
        forChunks((h + group - 1) / group, eight ? 1 : 8,
                  [&](int64_t begin, int64_t end) { body(begin * group, std::min(end * group, h)); });
    };

    ColumnSites columns;
    if (h + 2 < siteEnvelopeLimit && columnSites(mask, w, h, toSelected, border, columns)) {
        // Every value is written by the row pass, which makes its rows' column values first.
        auto result = std::make_shared<SharedBuffer<float>>(w * h, SharedBuffer<float>::Unfilled{});
        float* d = result->p;
        const int32_t off = border ? 1 : 0;
        const auto at = [&columns](int64_t j, int64_t k) -> const SiteBands::Site& { return columns.at(j, k); };
        rowChunks([&](int64_t y0, int64_t y1) {
            ColumnWalk walk(w);
            startWalk(at, columns.count.get(), w, walk);
            transformRows(d, w, y0, y1, border, eight, [&](int64_t y, int64_t n) {
                for (int64_t r = y; r < y + n; ++r) siteRow(at, int32_t(r) + off, w, walk, d + r * w);
            });
        });
        return result;
    }

    auto result = std::make_shared<SharedBuffer<float>>(w * h, 0.0f);
    float* d = result->p;
    // The column pass would fault the fresh pages in from many column bands at once, where
    // the threads contend for the same page tables; touching them row band by row band is
    // far cheaper.
    parallelFor(h, 8, [&](int64_t y) { std::fill(d + y * w, d + (y + 1) * w, 0.0f); });
    if (h + 2 < siteEnvelopeLimit) {
        forChunks(w, 8, [&](int64_t begin, int64_t end) {
            SiteBands bands(std::min(end - begin, columnBand), h + 2);
            for (int64_t c = begin; c < end; c += columnBand)
                siteColumns(mask, d, w, h, c, std::min(c + columnBand, end), toSelected, border, bands);
        });
    } else {
        parallelFor(w * h, 1 << 16, [&](int64_t i) { d[i] = (mask[i] >= 128) == toSelected ? 0.0f : farAway; });
        forChunks(w, 8, [&](int64_t begin, int64_t end) {
            Scratch1D s(h);
            auto column = uninitialised<float>(h);
            for (int64_t x = begin; x < end; ++x) transformLine(d + x, h, w, border, s, column.get());
        });
    }
    rowChunks([&](int64_t y0, int64_t y1) { transformRows(d, w, y0, y1, border, eight, [](int64_t, int64_t) {}); });
    return result;
}

// Polygon filling

void fillPolygons(int64_t w, int64_t h, const std::vector<Polygon>& polygons, bool antialias, uint8_t* into) {
    if (w <= 0 || h <= 0) return;
    std::vector<Edge> edges;
    int64_t edgeCount = 0;
    double minY = INFINITY;
    double maxY = -INFINITY;
    for (const Polygon& poly : polygons) {
        if (poly.size() < 3) continue;
        for (size_t i = 0; i < poly.size(); ++i) {
            const Point& a = poly[i];
            const Point& b = poly[(i + 1) % poly.size()];
            ++edgeCount;
            minY = std::min({minY, a.second, b.second});
            maxY = std::max({maxY, a.second, b.second});
            // Horizontal edges never cross a sample line. Edges with a coordinate that is not
            // finite would only give crossings at NaN, which cannot be ordered: they are dropped.
            if (a.second == b.second) continue;
            if (!std::isfinite(a.first) || !std::isfinite(a.second) || !std::isfinite(b.first) ||
                !std::isfinite(b.second))
                continue;
            edges.push_back({a.first, a.second, b.first, b.second});
        }
    }
    if (edgeCount < 3 || edges.empty()) return;
    const int64_t top = std::max<int64_t>(0, floorInt(minY));
    const int64_t bottom = std::min<int64_t>(h - 1, ceilInt(maxY));
    if (top > bottom) return;

    const int64_t samples = antialias ? 5 : 1;
    const float scale = 255.0f / float(samples);
    const double dw = double(w);

    forChunks(bottom - top + 1, 4, [&](int64_t begin, int64_t end) {
        const double bandTop = double(top + begin);
        const double bandBottom = double(top + end);
        // Only the edges that reach into this band of rows, in their original order.
        std::vector<Edge> near;
        for (const Edge& e : edges)
            if (std::min(e.y0, e.y1) < bandBottom && std::max(e.y0, e.y1) > bandTop) near.push_back(e);
        std::vector<Crossing> crossings;
        std::vector<float> acc(size_t(w), 0.0f);

        for (int64_t row = top + begin; row < top + end; ++row) {
            bool touched = false;
            for (int64_t u = 0; u < samples; ++u) {
                const double sy = double(row) + (double(u) + 0.5) / double(samples);
                crossings.clear();
                for (const Edge& e : near) {
                    if ((e.y0 <= sy && sy < e.y1) || (e.y1 <= sy && sy < e.y0)) {
                        const double x = (e.x1 - e.x0) * (sy - e.y0) / (e.y1 - e.y0) + e.x0;
                        // Huge coordinates can still overflow into a NaN.
                        if (std::isnan(x)) continue;
                        crossings.push_back({x, e.y0 < e.y1 ? 1 : -1});
                    }
                }
                if (crossings.size() < 2) continue;
                std::stable_sort(crossings.begin(), crossings.end(),
                                 [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
                int winding = 0;
                for (size_t i = 0; i + 1 < crossings.size(); ++i) {
                    winding += crossings[i].dir;
                    if (winding == 0) continue;
                    const double start = std::max(crossings[i].x, 0.0);
                    const double end = std::min(crossings[i + 1].x, dw);
                    if (!(start < end)) continue;
                    touched = true;
                    if (antialias) {
                        const int64_t j = floorInt(start);
                        const int64_t l = floorInt(end);
                        if (j == l) {
                            acc[size_t(j)] += float(end - start);
                        } else {
                            acc[size_t(j)] += float(double(j) + 1.0 - start);
                            for (int64_t x = j + 1; x < l; ++x) acc[size_t(x)] += 1.0f;
                            if (l < w) acc[size_t(l)] += float(end - double(l));
                        }
                    } else {
                        const int64_t from = std::max<int64_t>(0, ceilInt(start - 0.5));
                        const int64_t to = std::min<int64_t>(ceilInt(end - 0.5), w);
                        for (int64_t x = from; x < to; ++x) acc[size_t(x)] = 1.0f;
                    }
                }
            }
            if (!touched) continue;
            uint8_t* out = into + row * w;
            for (int64_t x = 0; x < w; ++x) {
                if (acc[size_t(x)] > 0.0f) out[x] = uint8_t(Px::clamp(scale * acc[size_t(x)]));
                acc[size_t(x)] = 0.0f;
            }
        }
    });
}

std::vector<uint8_t> fillPolygon(int64_t w, int64_t h, const Polygon& points, bool antialias) {
    if (w <= 0 || h <= 0) return {};
    std::vector<uint8_t> mask(size_t(w * h), 0);
    fillPolygons(w, h, {points}, antialias, mask.data());
    return mask;
}

} // namespace vintor::Raster
