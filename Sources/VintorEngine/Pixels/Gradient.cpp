#include "VintorEngine/Pixels/Gradient.hpp"

#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Pixels/Apply.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vintor {

// Colour tables

namespace {

// NaN positions sort as +infinity, so the sort always sees a strict weak order.
double sortKey(double at) { return std::isnan(at) ? HUGE_VAL : at; }

// The colour at position t of stops sorted by position (at least one stop).
uint32_t colourAt(const std::vector<GradientStop>& stops, double t) {
    const GradientStop& first = stops.front();
    const GradientStop& last = stops.back();
    // One stop needs no segment, even at a NaN position, where no comparison holds.
    if (stops.size() == 1 || t <= first.at) return first.colour;
    if (t >= last.at) return last.colour;
    // The first k with t <= stops[k + 1].at; the key keeps the search in bounds when positions are NaN.
    auto next = std::partition_point(stops.begin() + 1, stops.end() - 1,
                                     [t](const GradientStop& s) { return sortKey(s.at) < t; });
    const GradientStop& s1 = *next;
    const GradientStop& s0 = *(next - 1);
    const double f = (t - s0.at) / std::max(s1.at - s0.at, 1e-9);
    // Weighted by alpha, so a transparent stop fades without tinting its neighbour.
    const double w1 = f * double(Px::a(s1.colour));
    const double w0 = (1 - f) * double(Px::a(s0.colour));
    const double sum = w0 + w1;
    if (!(sum > 0)) return 0;  // also NaN from infinite or NaN positions
    auto channel = [&](int c1, int c0) { return Px::clamp((double(c1) * w1 + double(c0) * w0) / sum); };
    return Px::pack(Px::clamp(sum), channel(Px::r(s1.colour), Px::r(s0.colour)),
                    channel(Px::g(s1.colour), Px::g(s0.colour)), channel(Px::b(s1.colour), Px::b(s0.colour)));
}

} // namespace

std::vector<uint32_t> Gradient::table(int64_t n, bool reverse) const {
    if (n < 1) return {};
    std::vector<uint32_t> out(size_t(n), 0);
    if (stops.empty()) return out;
    std::vector<GradientStop> sorted = stops;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const GradientStop& a, const GradientStop& b) { return sortKey(a.at) < sortKey(b.at); });
    // One entry has no spacing to divide by; it holds the colour at the table's start.
    const double span = n > 1 ? double(n - 1) : 1.0;
    for (int64_t i = 0; i < n; ++i) {
        double t = double(i) / span;
        if (reverse) t = 1 - t;
        out[size_t(i)] = colourAt(sorted, t);
    }
    return out;
}

// Shapes

namespace {

constexpr std::array<std::string_view, 5> kindNames = {"Linear", "Radial", "Angle", "Reflected", "Diamond"};

} // namespace

std::string_view rawValue(GradientKind k) { return kindNames[size_t(k)]; }

std::optional<GradientKind> gradientKindFromRaw(std::string_view raw) {
    for (GradientKind k : gradientKindAllCases)
        if (rawValue(k) == raw) return k;
    return std::nullopt;
}

// Drawing

namespace {

constexpr int64_t lastIndex = Ops::gradientTableSize - 1;
// Pixels shaded per pass: indices are computed first (vectorisable), then looked up.
constexpr int64_t spanLength = Tiles::size;

struct Geometry {
    double sx, sy, dx, dy, l2, l, a0;
};

template <GradientKind K>
inline double position(const Geometry& g, double u, double v) {
    if constexpr (K == GradientKind::linear) {
        return (u * g.dx + v * g.dy) / g.l2;
    } else if constexpr (K == GradientKind::radial) {
        return std::sqrt(u * u + v * v) / g.l;
    } else if constexpr (K == GradientKind::angle) {
        // y points down, so this grows clockwise on screen.
        const double t = (std::atan2(v, u) - g.a0) / (2 * std::numbers::pi);
        return t - std::floor(t);
    } else if constexpr (K == GradientKind::reflected) {
        return std::fabs((u * g.dx + v * g.dy) / g.l2);
    } else {
        return (std::fabs(u * g.dy - v * g.dx) + std::fabs(u * g.dx + v * g.dy)) / g.l2;
    }
}

// A fixed noise in -1.5 ... +1.5 per pixel position (the dissolve hash), so the result
// never depends on the split.
inline double ditherNoise(uint32_t px, uint32_t py) {
    return (double(Blend::hash(px, py) & 0xFFFFu) / 65535.0 - 0.5) * 3.0;
}

#if defined(__SSE2__)
// Four pixels at a time with exactly the operations (and their order) of the plain loop
// below; SSE2 square roots and divisions round like the scalar ones.
struct RowConstants {
    __m128d sx, dx, dy, l2, l, vdx, vdy, vv;
};

template <GradientKind K>
inline __m128d positions(const RowConstants& c, __m128d u) {
    const __m128d sign = _mm_set1_pd(-0.0);
    if constexpr (K == GradientKind::linear) {
        return _mm_div_pd(_mm_add_pd(_mm_mul_pd(u, c.dx), c.vdy), c.l2);
    } else if constexpr (K == GradientKind::radial) {
        return _mm_div_pd(_mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(u, u), c.vv)), c.l);
    } else if constexpr (K == GradientKind::reflected) {
        return _mm_andnot_pd(sign, _mm_div_pd(_mm_add_pd(_mm_mul_pd(u, c.dx), c.vdy), c.l2));
    } else {
        static_assert(K == GradientKind::diamond);
        const __m128d across = _mm_andnot_pd(sign, _mm_sub_pd(_mm_mul_pd(u, c.dy), c.vdx));
        const __m128d along = _mm_andnot_pd(sign, _mm_add_pd(_mm_mul_pd(u, c.dx), c.vdy));
        return _mm_div_pd(_mm_add_pd(across, along), c.l2);
    }
}

// The low 32 bits of each lane's product (SSE2 has no pmulld).
inline __m128i mul32(__m128i a, __m128i b) {
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// Blend::hash of four columns of one row, reduced to its low 16 bits.
inline __m128i hash4(__m128i hx, __m128i hyPart) {
    __m128i h = _mm_xor_si128(mul32(hx, _mm_set1_epi32(int32_t(0x9E3779B1u))), hyPart);
    h = _mm_xor_si128(h, _mm_srli_epi32(h, 15));
    h = mul32(h, _mm_set1_epi32(int32_t(0x2C1B3C6Du)));
    h = _mm_xor_si128(h, _mm_srli_epi32(h, 12));
    h = mul32(h, _mm_set1_epi32(int32_t(0x297A2D39u)));
    h = _mm_xor_si128(h, _mm_srli_epi32(h, 15));
    return _mm_and_si128(h, _mm_set1_epi32(0xFFFF));
}

inline __m128d noise2(__m128i low16) {
    return _mm_mul_pd(_mm_sub_pd(_mm_div_pd(_mm_cvtepi32_pd(low16), _mm_set1_pd(65535.0)), _mm_set1_pd(0.5)),
                      _mm_set1_pd(3.0));
}

// Table indices of two pixels from their positions and noise.
template <bool Dither>
inline __m128i indices2(__m128d t, __m128d noise) {
    // NaN fails t > 0 and so lands on the first entry.
    const __m128d positive = _mm_cmpgt_pd(t, _mm_setzero_pd());
    __m128d q = _mm_and_pd(positive, _mm_mul_pd(_mm_min_pd(t, _mm_set1_pd(1.0)), _mm_set1_pd(double(lastIndex))));
    if constexpr (Dither) q = _mm_add_pd(q, noise);
    // Clamping before truncation gives the same index as truncating and then clamping.
    const __m128d r = _mm_add_pd(q, _mm_set1_pd(0.5));
    return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(r, _mm_setzero_pd()), _mm_set1_pd(double(lastIndex))));
}

// Fills index[0 ...) four at a time and returns how many it did.
template <GradientKind K, bool Dither>
int32_t spanIndices4(const Geometry& g, double x0, double v, uint32_t hx0, uint32_t hy, int32_t n, int32_t* index) {
    if constexpr (K == GradientKind::angle) {
        return 0;  // atan2 has no vector form here
    } else {
        RowConstants c;
        c.sx = _mm_set1_pd(g.sx);
        c.dx = _mm_set1_pd(g.dx);
        c.dy = _mm_set1_pd(g.dy);
        c.l2 = _mm_set1_pd(g.l2);
        c.l = _mm_set1_pd(g.l);
        c.vdx = _mm_set1_pd(v * g.dx);
        c.vdy = _mm_set1_pd(v * g.dy);
        c.vv = _mm_set1_pd(v * v);
        const __m128d base = _mm_set1_pd(x0), half = _mm_set1_pd(0.5);
        const __m128i hyPart = _mm_set1_epi32(int32_t(hy * 0x85EBCA77u));
        __m128i k4 = _mm_setr_epi32(0, 1, 2, 3);
        int32_t k = 0;
        for (; k + 4 <= n; k += 4) {
            const __m128d ua = _mm_sub_pd(_mm_add_pd(_mm_add_pd(base, _mm_cvtepi32_pd(k4)), half), c.sx);
            const __m128d ub = _mm_sub_pd(
                _mm_add_pd(_mm_add_pd(base, _mm_cvtepi32_pd(_mm_shuffle_epi32(k4, _MM_SHUFFLE(1, 0, 3, 2)))), half),
                c.sx);
            __m128d na = _mm_setzero_pd(), nb = _mm_setzero_pd();
            if constexpr (Dither) {
                const __m128i h = hash4(_mm_add_epi32(_mm_set1_epi32(int32_t(hx0)), k4), hyPart);
                na = noise2(h);
                nb = noise2(_mm_shuffle_epi32(h, _MM_SHUFFLE(1, 0, 3, 2)));
            }
            const __m128i ia = indices2<Dither>(positions<K>(c, ua), na);
            const __m128i ib = indices2<Dither>(positions<K>(c, ub), nb);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(index + k), _mm_unpacklo_epi64(ia, ib));
            k4 = _mm_add_epi32(k4, _mm_set1_epi32(4));
        }
        return k;
    }
}
#endif

// Table indices of count (at most spanLength) pixels of row py from column px0.
template <GradientKind K, bool Dither>
void spanIndices(const Geometry& g, int64_t px0, int64_t count, int64_t py, int32_t* index) {
    const double v = double(py) + 0.5 - g.sy;
    // double(px0 + k) is exactly double(px0) + k for coordinates below 2^53.
    const double x0 = double(px0);
    const uint32_t hx0 = uint32_t(uint64_t(px0)), hy = uint32_t(uint64_t(py));
    const int32_t n = int32_t(count);
    int32_t k = 0;
#if defined(__SSE2__)
    k = spanIndices4<K, Dither>(g, x0, v, hx0, hy, n, index);
#endif
    for (; k < n; ++k) {
        const double u = (x0 + double(k)) + 0.5 - g.sx;
        const double t = position<K>(g, u, v);
        // NaN fails t > 0 and so lands on the first entry.
        double q = t > 0 ? std::min(t, 1.0) * double(lastIndex) : 0.0;
        if constexpr (Dither) q += ditherNoise(hx0 + uint32_t(k), hy);
        // q + 0.5 lies in -1 ... 2049 here, so the conversion is safe.
        const int32_t i = int32_t(q + 0.5);
        index[k] = std::min(std::max(i, 0), int32_t(lastIndex));
    }
}

using SpanFunction = void (*)(const Geometry&, int64_t, int64_t, int64_t, int32_t*);

template <GradientKind K>
SpanFunction spanFunction(bool dither) {
    return dither ? &spanIndices<K, true> : &spanIndices<K, false>;
}

SpanFunction spanFunction(GradientKind kind, bool dither) {
    switch (kind) {
    case GradientKind::linear: return spanFunction<GradientKind::linear>(dither);
    case GradientKind::radial: return spanFunction<GradientKind::radial>(dither);
    case GradientKind::angle: return spanFunction<GradientKind::angle>(dither);
    case GradientKind::reflected: return spanFunction<GradientKind::reflected>(dither);
    case GradientKind::diamond: return spanFunction<GradientKind::diamond>(dither);
    }
    return spanFunction<GradientKind::linear>(dither);
}

// Calls store(offset, indices, n) for the pixels px0 ... px0 + count - 1 of row py, in spans.
template <class Store>
void shadeRow(SpanFunction span, const Geometry& g, int64_t px0, int64_t count, int64_t py, Store&& store) {
    alignas(16) int32_t index[spanLength];
    for (int64_t done = 0; done < count; done += spanLength) {
        const int64_t n = std::min(spanLength, count - done);
        span(g, px0 + done, n, py, index);
        store(done, index, n);
    }
}

// Maps a fresh buffer's pages in one call: faulting them in one by one while drawing
// costs more than the drawing itself.
void prefault(TileBuffer& t) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(t.p) + page - 1) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(t.p + TileBuffer::area) & ~(page - 1);
    // Older kernels refuse the advice; the pages then fault in as they are written.
    if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)t;
#endif
}

// Px::over of a colour onto an opaque pixel, two channels to a word: rb and ag
// hold the colour's red and blue, and 255 and its green, each times its alpha
// sa (after the opacity); inverse is 255 - sa. Each 16-bit lane stays below
// 65,536 through the rounding division, so the result is exactly Px::over's.
inline uint32_t overOpaque(uint32_t under, uint32_t rb, uint32_t ag, uint32_t inverse) {
    uint32_t lo = (under & 0x00FF00FFu) * inverse + rb + 0x00800080u;
    uint32_t hi = (under >> 8 & 0x00FF00FFu) * inverse + ag + 0x00800080u;
    lo = (lo + (lo >> 8 & 0x00FF00FFu)) >> 8 & 0x00FF00FFu;
    hi = (hi + (hi >> 8 & 0x00FF00FFu)) >> 8 & 0x00FF00FFu;
    return hi << 8 | lo;
}

// Normal mode without a selection or locked alpha: the plane's tiles are written
// directly, with exactly the pixels Ops::apply would composite. Tiles that were
// missing read as the background, so their pixels come from a table composited
// once; a missing tile that receives only the background stays missing.
void drawDirect(Tiles& target, const RectI& rect, const std::vector<uint32_t>& table, SpanFunction span,
                const Geometry& g, int opacity) {
    const RectI r = rect.intersect(Tiles::extent());
    if (r.isEmpty()) return;
    const uint32_t bg = target.background();
    std::vector<uint32_t> onBackground(table.size());
    bool reachesBackground = false;
    for (size_t i = 0; i < table.size(); ++i) {
        onBackground[i] = Px::over(bg, table[i], opacity);
        reachesBackground = reachesBackground || onBackground[i] == bg;
    }

    struct Tile {
        int64_t tx, ty;
        TileView old;  // empty when missing
        TilePtr fresh;
        bool partial;
        bool keep = true;
    };
    const int64_t tx0 = r.x >> Tiles::shift, tx1 = (r.right() - 1) >> Tiles::shift;
    const int64_t ty0 = r.y >> Tiles::shift, ty1 = (r.bottom() - 1) >> Tiles::shift;
    const int64_t columns = tx1 - tx0 + 1;
    std::vector<Tile> tiles;
    tiles.reserve(size_t(columns * (ty1 - ty0 + 1)));
    for (int64_t ty = ty0; ty <= ty1; ++ty)
        for (int64_t tx = tx0; tx <= tx1; ++tx) {
            const RectI whole(tx * Tiles::size, ty * Tiles::size, Tiles::size, Tiles::size);
            // Allocated here, where a failure can still leave the plane as it was.
            tiles.push_back({tx, ty, target.read(tx, ty), TileBuffer::uninitialized(), r.intersect(whole) != whole});
        }

    // Pages are mapped and uncovered parts set in parallel: this costs more than the allocation.
    parallelFor(int64_t(tiles.size()), 1, [&](int64_t i) {
        Tile& t = tiles[size_t(i)];
        prefault(*t.fresh);
        if (!t.partial) return;
        if (t.old)
            std::memcpy(t.fresh->p, t.old->p, size_t(TileBuffer::fullBytes));
        else
            std::fill(t.fresh->p, t.fresh->p + TileBuffer::area, bg);
    });

    // Each entry's alpha after the opacity, with its red and blue, and its
    // alpha and green, scaled by that alpha two channels to a word: an opaque
    // pixel under the gradient then mixes in two multiplies (see overOpaque).
    std::vector<uint32_t> scaledRB(table.size()), scaledAG(table.size()), inverse(table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const uint32_t c = table[i];
        const uint32_t sa = uint32_t(Px::div255(opacity * Px::a(c)));
        scaledRB[i] = uint32_t(Px::r(c)) * sa << 16 | uint32_t(Px::b(c)) * sa;
        scaledAG[i] = 255u * sa << 16 | uint32_t(Px::g(c)) * sa;
        inverse[i] = 255 - sa;
    }

    const uint32_t* plain = table.data();
    const uint32_t* composited = onBackground.data();
    parallelFor(r.h, 8, [&](int64_t row) {
        const int64_t py = r.y + row;
        const int64_t within = (py & Tiles::low) * Tiles::size;
        Tile* rowTiles = tiles.data() + ((py >> Tiles::shift) - ty0) * columns;
        for (int64_t c = 0; c < columns; ++c) {
            Tile& t = rowTiles[c];
            const int64_t x0 = std::max(r.x, t.tx * Tiles::size);
            const int64_t x1 = std::min(r.right(), (t.tx + 1) * Tiles::size);
            uint32_t* out = t.fresh->p + within + (x0 & Tiles::low);
            if (!t.old) {
                shadeRow(span, g, x0, x1 - x0, py, [&](int64_t at, const int32_t* index, int64_t n) {
                    for (int64_t k = 0; k < n; ++k) out[at + k] = composited[index[k]];
                });
            } else {
                const uint32_t* under = t.old->p + within + (x0 & Tiles::low);
                shadeRow(span, g, x0, x1 - x0, py, [&](int64_t at, const int32_t* index, int64_t n) {
                    for (int64_t k = 0; k < n; ++k) {
                        const uint32_t d = under[at + k];
                        const int32_t i = index[k];
                        out[at + k] = d >> 24 == 255 ? overOpaque(d, scaledRB[size_t(i)], scaledAG[size_t(i)], inverse[size_t(i)])
                                                     : Px::over(d, plain[i], opacity);
                    }
                });
            }
        }
    });

    if (reachesBackground)
        parallelFor(int64_t(tiles.size()), 1, [&](int64_t i) {
            Tile& t = tiles[size_t(i)];
            t.keep = bool(t.old) || !t.fresh->all(bg);
        });
    for (Tile& t : tiles)
        if (t.keep) target.put(t.tx, t.ty, std::move(t.fresh));
}

} // namespace

RectI Ops::drawGradient(Tiles& target, const RectI& r, const Gradient& gradient, GradientKind kind, double startX,
                        double startY, double endX, double endY, const SelectionPtr& selection, int opacity,
                        BlendMode mode, bool reverse, bool dither, bool lockAlpha) {
    const RectI rect = selection ? r.intersect(selection->bounds()) : r;
    if (rect.isEmpty()) return rect;
    opacity = std::clamp(opacity, 0, 255);
    const std::vector<uint32_t> table = gradient.table(gradientTableSize, reverse);

    Geometry g;
    g.sx = startX;
    g.sy = startY;
    g.dx = endX - startX;
    g.dy = endY - startY;
    g.l2 = std::max(g.dx * g.dx + g.dy * g.dy, 1e-6);
    g.l = std::sqrt(g.l2);
    g.a0 = std::atan2(g.dy, g.dx);
    const SpanFunction span = spanFunction(kind, dither);

    if (!selection && mode == BlendMode::normal && !lockAlpha) {
        drawDirect(target, rect, table, span, g, opacity);
        return rect;
    }

    Bitmap32 bitmap(rect.w, rect.h);
    const uint32_t* colours = table.data();
    parallelFor(rect.h, 8, [&](int64_t row) {
        uint32_t* out = bitmap.row(row);
        shadeRow(span, g, rect.x, rect.w, rect.y + row, [&](int64_t at, const int32_t* index, int64_t n) {
            for (int64_t k = 0; k < n; ++k) out[at + k] = colours[index[k]];
        });
    });
    Ops::apply(target, rect.x, rect.y, bitmap, selection, opacity, mode, lockAlpha, false);
    return rect;
}

} // namespace vintor
