#include "VintorPicture/Canvas/TurnedDraw.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace vintor {

namespace {

constexpr double turnedFixed = 65536.0;
// Positions are 16.16 in units of the finest piece's pixels, relative to the sheet's
// top-left corner: the sheet within this many units of it, the pieces' edges within twice.
constexpr double turnedReach = 15000.0;

struct TurnedMap {
    int unitShift = 0;
    int64_t originX = 0, originY = 0;
    // Units per device pixel along a row and down a column, and the sheet's (0, 0) centre.
    double ax = 0, ay = 0, bx = 0, by = 0, cx = 0, cy = 0;
    // Along a row in 1 / 2^32 units, so a block's start is exact wherever a piece starts.
    int64_t fineX = 0, fineY = 0;
};

TurnedMap turnedMap(std::span<const TurnedPiece> pieces, const QTransform& toDocument) {
    TurnedMap m;
    m.unitShift = std::numeric_limits<int>::max();
    for (const TurnedPiece& p : pieces) m.unitShift = std::min(m.unitShift, p.shift);
    if (pieces.empty()) m.unitShift = 0;
    const double unit = std::ldexp(1.0, -m.unitShift);
    const QPointF corner = toDocument.map(QPointF(0.5, 0.5));
    m.originX = int64_t(std::floor(corner.x() * unit));
    m.originY = int64_t(std::floor(corner.y() * unit));
    m.ax = toDocument.m11() * unit;
    m.ay = toDocument.m12() * unit;
    m.bx = toDocument.m21() * unit;
    m.by = toDocument.m22() * unit;
    m.fineX = std::llround(m.ax * 4294967296.0);
    m.fineY = std::llround(m.ay * 4294967296.0);
    m.cx = corner.x() * unit - double(m.originX);
    m.cy = corner.y() * unit - double(m.originY);
    return m;
}

int32_t turnedEdge(int64_t units, int64_t origin) {
    const int64_t v = (units - origin) * 65536;
    return int32_t(std::clamp<int64_t>(v, -(int64_t(1) << 31) + 1, (int64_t(1) << 31) - 1));
}

// Narrows [from, to] to the x range of a row where u = u0 + x du lies in [lo, hi).
void turnedReachOfRow(double u0, double du, double lo, double hi, double& from, double& to) {
    if (std::abs(du) < 1e-12) {
        if (u0 < lo || u0 >= hi) from = 1, to = 0;
        return;
    }
    double a = (lo - u0) / du, b = (hi - u0) / du;
    if (a > b) std::swap(a, b);
    from = std::max(from, a);
    to = std::min(to, b);
}

// One row's reach of a piece across the whole sheet (x0 >= x1 when it misses the row), the
// blocks [wholeFrom, wholeTo) two points inside it, and its start in 16.16 units: the same
// for every column, so worked out once a row.
struct TurnedRow {
    int x0 = 0, x1 = 0, wholeFrom = 0, wholeTo = 0;
    int64_t rowX = 0, rowY = 0;
};

void turnedRowsOfPiece(TurnedRow* rows, int w, int y0, int y1, const TurnedMap& m, const TurnedPiece& p) {
    const int64_t unitX0 = p.covers.x >> m.unitShift, unitY0 = p.covers.y >> m.unitShift;
    const int64_t unitX1 = p.covers.right() >> m.unitShift, unitY1 = p.covers.bottom() >> m.unitShift;
    for (int y = y0; y < y1; ++y) {
        TurnedRow& r = rows[y - y0];
        r = TurnedRow();
        // The row's x reach of the piece, from the unit positions of the covered rectangle.
        const double rx = m.cx + m.bx * y, ry = m.cy + m.by * y;
        double from = -2, to = w + 2;
        turnedReachOfRow(rx, m.ax, double(unitX0 - m.originX), double(unitX1 - m.originX), from, to);
        turnedReachOfRow(ry, m.ay, double(unitY0 - m.originY), double(unitY1 - m.originY), from, to);
        if (!(from < to)) continue;
        // Widened by a point: the lanes' own test decides at the ends; blocks two points
        // inside need none.
        r.x0 = std::max(0, int(std::floor(from)) - 1);
        r.x1 = std::min(w, int(std::ceil(to)) + 1);
        if (r.x0 >= r.x1) continue;
        r.wholeFrom = std::max(r.x0, int(std::ceil(from + 2)));
        r.wholeTo = std::min(r.x1, int(std::floor(to - 2)));
        r.rowX = std::llround(rx * turnedFixed);
        r.rowY = std::llround(ry * turnedFixed);
    }
}

// c f / 255 in 16-bit lanes, rounded as Qt does.
__attribute__((target("avx2"), always_inline)) inline __m256i turnedByteScale(__m256i c, __m256i f) {
    const __m256i t = _mm256_mullo_epi16(c, f);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), _mm256_set1_epi16(128)), 8);
}

// A piece's constants for sampling eight points at 16.16 unit positions (aligned for the
// AVX code, though this file's other code is built without it).
struct alignas(32) TurnedLanes {
    __m256i inX0, inX1, inY0, inY1, baseX, baseY, leftX, leftY, lastX, lastY, pairX, pairY, stride;
    __m128i shift;
    const uint32_t* px;
    int64_t rowStep;
    // Shifts from units to the piece's pixels.
    int pieceShift;
    bool opaque;
};

__attribute__((target("avx2"))) TurnedLanes turnedLanes(const TurnedMap& m, const TurnedPiece& p) {
    const int64_t unitX0 = p.covers.x >> m.unitShift, unitY0 = p.covers.y >> m.unitShift;
    const int64_t unitX1 = p.covers.right() >> m.unitShift, unitY1 = p.covers.bottom() >> m.unitShift;
    TurnedLanes l;
    l.inX0 = _mm256_set1_epi32(turnedEdge(unitX0, m.originX) - 1);
    l.inX1 = _mm256_set1_epi32(turnedEdge(unitX1, m.originX));
    l.inY0 = _mm256_set1_epi32(turnedEdge(unitY0, m.originY) - 1);
    l.inY1 = _mm256_set1_epi32(turnedEdge(unitY1, m.originY));
    l.shift = _mm_cvtsi32_si128(p.shift - m.unitShift);
    // Source positions of pixel centres: clamped to the source's outer centres, so an edge
    // repeats its pixels; a pair starts at most one before the last, with a weight of 256.
    l.baseX = _mm256_set1_epi32(int32_t(p.source.x * 65536 - 32768));
    l.baseY = _mm256_set1_epi32(int32_t(p.source.y * 65536 - 32768));
    l.leftX = _mm256_set1_epi32(int32_t(p.source.x * 65536));
    l.leftY = _mm256_set1_epi32(int32_t(p.source.y * 65536));
    l.lastX = _mm256_set1_epi32(int32_t((p.source.right() - 1) * 65536));
    l.lastY = _mm256_set1_epi32(int32_t((p.source.bottom() - 1) * 65536));
    l.pairX = _mm256_set1_epi32(int32_t(p.source.right() - 2));
    l.pairY = _mm256_set1_epi32(int32_t(p.source.bottom() - 2));
    l.stride = _mm256_set1_epi32(int32_t(p.stride));
    l.px = p.pixels;
    l.rowStep = p.stride;
    l.pieceShift = p.shift - m.unitShift;
    l.opaque = p.opaque;
    return l;
}

// Which of the points lie inside the piece.
__attribute__((target("avx2"), always_inline)) inline __m256i turnedCovered(const TurnedLanes& l, __m256i X, __m256i Y) {
    return _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(X, l.inX0), _mm256_cmpgt_epi32(l.inX1, X)),
                            _mm256_and_si256(_mm256_cmpgt_epi32(Y, l.inY0), _mm256_cmpgt_epi32(l.inY1, Y)));
}

// The source pixels' clamped 16.16 positions of the points.
__attribute__((target("avx2"), always_inline)) inline void turnedSource(const TurnedLanes& l, __m256i X, __m256i Y,
                                                                      __m256i& su, __m256i& sv) {
    const __m256i one = _mm256_set1_epi32(1);
    su = _mm256_add_epi32(_mm256_sra_epi32(_mm256_sub_epi32(X, _mm256_add_epi32(l.inX0, one)), l.shift), l.baseX);
    sv = _mm256_add_epi32(_mm256_sra_epi32(_mm256_sub_epi32(Y, _mm256_add_epi32(l.inY0, one)), l.shift), l.baseY);
    su = _mm256_min_epi32(_mm256_max_epi32(su, l.leftX), l.lastX);
    sv = _mm256_min_epi32(_mm256_max_epi32(sv, l.leftY), l.lastY);
}

// Where the source pixels of points `du`, `dv` units on lie, roughly, as an address for
// asking ahead: prefetches never fault, so it may lie outside the image.
uintptr_t turnedAhead(const TurnedLanes& l, double du, double dv) {
    const double k = std::ldexp(1.0, -l.pieceShift);
    const int64_t pixels = std::llround(du * k) + std::llround(dv * k) * l.rowStep;
    return reinterpret_cast<uintptr_t>(l.px) + uintptr_t(pixels * 4);
}

inline void turnedAskAhead(uintptr_t ahead, int64_t offset) {
    _mm_prefetch(reinterpret_cast<const char*>(ahead + uintptr_t(offset * 4)), _MM_HINT_T0);
}

// The points' bilinear samples (8-bit weights), `off` left holding their source pixels'
// offsets; points not `in` read the image's first pixels.
__attribute__((target("avx2"), always_inline)) inline __m256i turnedSample(const TurnedLanes& l, __m256i X, __m256i Y,
                                                                         __m256i in, int32_t* off) {
    const __m256i full = _mm256_set1_epi32(256);
    const __m256i round = _mm256_set1_epi32(32768);
    const __m128i interleave = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i pairIndex[4] = {_mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1), _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3),
                                  _mm256_setr_epi32(4, 4, 4, 4, 5, 5, 5, 5), _mm256_setr_epi32(6, 6, 6, 6, 7, 7, 7, 7)};
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    __m256i su, sv;
    turnedSource(l, X, Y, su, sv);
    const __m256i bx = _mm256_min_epi32(_mm256_srai_epi32(su, 16), l.pairX);
    const __m256i by = _mm256_min_epi32(_mm256_srai_epi32(sv, 16), l.pairY);
    const __m256i fx = _mm256_srli_epi32(_mm256_sub_epi32(su, _mm256_slli_epi32(bx, 16)), 8);
    const __m256i fy = _mm256_srli_epi32(_mm256_sub_epi32(sv, _mm256_slli_epi32(by, 16)), 8);
    const __m256i wx = _mm256_or_si256(_mm256_slli_epi32(fx, 16), _mm256_sub_epi32(full, fx));
    const __m256i offsets = _mm256_and_si256(_mm256_add_epi32(_mm256_mullo_epi32(by, l.stride), bx), in);
    _mm256_store_si256(reinterpret_cast<__m256i*>(off), offsets);
    __m256i mixed[4];
    for (int j = 0; j < 4; ++j) {
        const uint32_t* a = l.px + off[2 * j];
        const uint32_t* b = l.px + off[2 * j + 1];
        const __m128i top = _mm_shuffle_epi8(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                                                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b))),
                                             interleave);
        const __m128i bottom =
            _mm_shuffle_epi8(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + l.rowStep)),
                                                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + l.rowStep))),
                             interleave);
        const __m256i weights = _mm256_permutevar8x32_epi32(wx, pairIndex[j]);
        const __m256i t = _mm256_madd_epi16(_mm256_cvtepu8_epi16(top), weights);
        const __m256i u = _mm256_madd_epi16(_mm256_cvtepu8_epi16(bottom), weights);
        const __m256i down = _mm256_permutevar8x32_epi32(fy, pairIndex[j]);
        const __m256i v =
            _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(t, 8), round), _mm256_mullo_epi32(_mm256_sub_epi32(u, t), down));
        mixed[j] = _mm256_srli_epi32(v, 16);
    }
    const __m256i words = _mm256_packus_epi32(mixed[0], mixed[1]);
    const __m256i words2 = _mm256_packus_epi32(mixed[2], mixed[3]);
    return _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words2), order);
}

// Points laid over `d`, what earlier pieces left: d + s (255 - sa) / 255, rounded as Qt does.
__attribute__((target("avx2"), always_inline)) inline __m256i turnedOver(__m256i colour, __m256i d) {
    const __m256i alphaSpread = _mm256_setr_epi8(6, -1, 6, -1, 6, -1, 6, -1, 14, -1, 14, -1, 14, -1, 14, -1, 6, -1, 6, -1, 6,
                                                 -1, 6, -1, 14, -1, 14, -1, 14, -1, 14, -1);
    const __m256i inverse = _mm256_sub_epi16(
        _mm256_set1_epi16(255), _mm256_shuffle_epi8(_mm256_unpacklo_epi8(colour, _mm256_setzero_si256()), alphaSpread));
    const __m256i inverse2 = _mm256_sub_epi16(
        _mm256_set1_epi16(255), _mm256_shuffle_epi8(_mm256_unpackhi_epi8(colour, _mm256_setzero_si256()), alphaSpread));
    const __m256i lo = turnedByteScale(_mm256_unpacklo_epi8(d, _mm256_setzero_si256()), inverse);
    const __m256i hi = turnedByteScale(_mm256_unpackhi_epi8(d, _mm256_setzero_si256()), inverse2);
    return _mm256_adds_epu8(colour, _mm256_packus_epi16(lo, hi));
}

// Eight points of a row laid at `at`: over what lies there unless the piece is opaque,
// all of them when `whole`, else those `in`. Lanes past the sheet's end are never in;
// masked loads and stores stay inside it.
__attribute__((target("avx2"), always_inline)) inline void turnedPut(uint32_t* at, __m256i colour, __m256i in, bool whole,
                                                                   bool opaque, bool stream) {
    if (!opaque)
        colour = turnedOver(colour, whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at))
                                          : _mm256_maskload_epi32(reinterpret_cast<const int*>(at), in));
    if (whole && stream) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(at), _mm256_castsi256_si128(colour));
        _mm_stream_si128(reinterpret_cast<__m128i*>(at + 4), _mm256_extracti128_si256(colour, 1));
    } else if (whole)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), colour);
    else
        _mm256_maskstore_epi32(reinterpret_cast<int*>(at), in, colour);
}

// Four points stored at `at`: all when `whole` (past the caches when `stream`), else those `in`.
__attribute__((target("avx2"), always_inline)) inline void turnedStoreFour(uint32_t* at, __m128i colour, __m128i in, bool whole,
                                                                         bool stream) {
    if (whole && stream)
        _mm_stream_si128(reinterpret_cast<__m128i*>(at), colour);
    else if (whole)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), colour);
    else
        _mm_maskstore_epi32(reinterpret_cast<int*>(at), in, colour);
}

// Four points of a row laid at `at` (lanes 0-3) and four of the next (lanes 4-7), as turnedPut
// lays eight, each row's whole or not.
__attribute__((target("avx2"), always_inline)) inline void turnedPutPair(uint32_t* at, int64_t sheetStride, __m256i colour,
                                                                       __m256i in, bool whole0, bool whole1, bool opaque,
                                                                       bool stream) {
    uint32_t* next = at + sheetStride;
    const __m128i in0 = _mm256_castsi256_si128(in), in1 = _mm256_extracti128_si256(in, 1);
    if (!opaque) {
        const __m128i d0 = whole0 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(at))
                                  : _mm_maskload_epi32(reinterpret_cast<const int*>(at), in0);
        const __m128i d1 = whole1 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(next))
                                  : _mm_maskload_epi32(reinterpret_cast<const int*>(next), in1);
        colour = turnedOver(colour, _mm256_inserti128_si256(_mm256_castsi128_si256(d0), d1, 1));
    }
    turnedStoreFour(at, _mm256_castsi256_si128(colour), in0, whole0, stream);
    turnedStoreFour(next, _mm256_extracti128_si256(colour, 1), in1, whole1, stream);
}

// An opaque piece's whole blocks go past the caches: the frame is written once and read
// at most once after, so fetching its lines first and keeping them would only crowd out
// the pieces' pixels (it measured 10-15 % faster beside memory-heavy work).
bool turnedStreams(const TurnedLanes& l, const uint32_t* sheet, int64_t sheetStride) {
    return l.opaque && ((reinterpret_cast<uintptr_t>(sheet) | uintptr_t(sheetStride) * 4) & 15) == 0;
}

// Rows [y0, y1) of one piece between xFrom and xTo, `rows` holding the piece's reach of
// each: two rows at a time, four points of each (whose source pixels lie closer together
// than a row's eight, measured 5-10 % faster), a last odd row eight points at a time.
__attribute__((target("avx2"))) void turnedRows(uint32_t* sheet, int64_t sheetStride, int xFrom, int xTo, int y0, int y1,
                                                const TurnedMap& m, const TurnedLanes& l, const TurnedRow* rows) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i quarter = _mm256_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3);
    const __m256i dX = _mm256_set1_epi32(int32_t(std::llround(m.ax * turnedFixed)));
    const __m256i dY = _mm256_set1_epi32(int32_t(std::llround(m.ay * turnedFixed)));
    const __m256i stepX = _mm256_mullo_epi32(dX, lanes), stepY = _mm256_mullo_epi32(dY, lanes);
    const __m256i pairX = _mm256_mullo_epi32(dX, quarter), pairY = _mm256_mullo_epi32(dY, quarter);
    const __m256i fourX = _mm256_slli_epi32(dX, 2), fourY = _mm256_slli_epi32(dY, 2);
    const bool stream = turnedStreams(l, sheet, sheetStride);
    // Sampling waits on memory more than it computes (half the time, measured): the lines
    // a row eight below will read are asked for ahead.
    const uintptr_t ahead = turnedAhead(l, m.bx * 8, m.by * 8);
    int y = y0;
    for (; y + 1 < y1; y += 2) {
        uint32_t* out = sheet + int64_t(y) * sheetStride;
        const TurnedRow& r0 = rows[y - y0];
        const TurnedRow& r1 = rows[y + 1 - y0];
        const int from0 = std::max(xFrom, r0.x0), to0 = std::min(xTo, r0.x1);
        const int from1 = std::max(xFrom, r1.x0), to1 = std::min(xTo, r1.x1);
        const bool some0 = from0 < to0, some1 = from1 < to1;
        if (!some0 && !some1) continue;
        const int from = !some1 ? from0 : !some0 ? from1 : std::min(from0, from1);
        const int to = !some1 ? to0 : !some0 ? to1 : std::max(to0, to1);
        // Lanes 0-3 are the first row's, 4-7 the second's.
        const __m256i fromLess = _mm256_setr_epi32(from0 - 1, from0 - 1, from0 - 1, from0 - 1, from1 - 1, from1 - 1, from1 - 1, from1 - 1);
        const __m256i toV = _mm256_setr_epi32(to0, to0, to0, to0, to1, to1, to1, to1);
        for (int64_t xb = from & ~7; xb < to; xb += 8) {
            // Each block from its own start, so a point's position never depends on the piece.
            const int64_t kx = (xb * m.fineX) >> 16, ky = (xb * m.fineY) >> 16;
            const int32_t x0 = int32_t(r0.rowX + kx), x1 = int32_t(r1.rowX + kx);
            const int32_t v0 = int32_t(r0.rowY + ky), v1 = int32_t(r1.rowY + ky);
            const __m256i X = _mm256_add_epi32(_mm256_setr_epi32(x0, x0, x0, x0, x1, x1, x1, x1), pairX);
            const __m256i Y = _mm256_add_epi32(_mm256_setr_epi32(v0, v0, v0, v0, v1, v1, v1, v1), pairY);
            const bool whole0 = xb >= r0.wholeFrom && xb + 8 <= r0.wholeTo;
            const bool whole1 = xb >= r1.wholeFrom && xb + 8 <= r1.wholeTo;
            const int32_t w0 = whole0 ? -1 : 0, w1 = whole1 ? -1 : 0;
            const __m256i wholeLanes = _mm256_setr_epi32(w0, w0, w0, w0, w1, w1, w1, w1);
            for (int half = 0; half < 8; half += 4) {
                const __m256i Xh = half ? _mm256_add_epi32(X, fourX) : X, Yh = half ? _mm256_add_epi32(Y, fourY) : Y;
                __m256i in = _mm256_set1_epi32(-1);
                if (!(whole0 && whole1)) {
                    const __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(int32_t(xb + half)), quarter);
                    in = _mm256_and_si256(_mm256_cmpgt_epi32(xs, fromLess), _mm256_cmpgt_epi32(toV, xs));
                    in = _mm256_or_si256(wholeLanes, _mm256_and_si256(in, turnedCovered(l, Xh, Yh)));
                    if (_mm256_testz_si256(in, in)) continue;
                }
                alignas(32) int32_t off[8];
                turnedPutPair(out + xb + half, sheetStride, turnedSample(l, Xh, Yh, in, off), in, whole0, whole1, l.opaque,
                              stream);
                for (const int j : {0, 3, 4, 7}) turnedAskAhead(ahead, off[j]);
            }
        }
    }
    for (; y < y1; ++y) {
        uint32_t* out = sheet + int64_t(y) * sheetStride;
        const TurnedRow& r = rows[y - y0];
        const int x0 = std::max(xFrom, r.x0), x1 = std::min(xTo, r.x1);
        for (int64_t xb = x0 & ~7; xb < x1; xb += 8) {
            const __m256i X = _mm256_add_epi32(_mm256_set1_epi32(int32_t(r.rowX + ((xb * m.fineX) >> 16))), stepX);
            const __m256i Y = _mm256_add_epi32(_mm256_set1_epi32(int32_t(r.rowY + ((xb * m.fineY) >> 16))), stepY);
            const bool whole = xb >= r.wholeFrom && xb + 8 <= r.wholeTo;
            __m256i in = _mm256_set1_epi32(-1);
            if (!whole) {
                const __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(int32_t(xb)), lanes);
                in = _mm256_and_si256(_mm256_cmpgt_epi32(xs, _mm256_set1_epi32(x0 - 1)),
                                      _mm256_cmpgt_epi32(_mm256_set1_epi32(x1), xs));
                in = _mm256_and_si256(in, turnedCovered(l, X, Y));
                if (_mm256_testz_si256(in, in)) continue;
            }
            alignas(32) int32_t off[8];
            turnedPut(out + xb, turnedSample(l, X, Y, in, off), in, whole, l.opaque, stream);
            for (int j = 0; j < 8; ++j) turnedAskAhead(ahead, off[j]);
        }
    }
}

// Eight lanes' 32-bit words transposed: lane i of v[j] to lane j of v[i].
__attribute__((target("avx2"), always_inline)) inline void turnedTranspose(__m256i v[8]) {
    __m256i a[8], b[8];
    for (int i = 0; i < 8; i += 2) {
        a[i] = _mm256_unpacklo_epi32(v[i], v[i + 1]);
        a[i + 1] = _mm256_unpackhi_epi32(v[i], v[i + 1]);
    }
    for (int i = 0; i < 8; i += 4) {
        b[i] = _mm256_unpacklo_epi64(a[i], a[i + 2]);
        b[i + 1] = _mm256_unpackhi_epi64(a[i], a[i + 2]);
        b[i + 2] = _mm256_unpacklo_epi64(a[i + 1], a[i + 3]);
        b[i + 3] = _mm256_unpackhi_epi64(a[i + 1], a[i + 3]);
    }
    for (int i = 0; i < 4; ++i) {
        v[i] = _mm256_permute2x128_si256(b[i], b[i + 4], 0x20);
        v[i + 4] = _mm256_permute2x128_si256(b[i], b[i + 4], 0x31);
    }
}

// A piece's reach of a band of up to eight rows, lane by lane, and of them all.
struct TurnedBand {
    alignas(32) int32_t rowX[8], rowY[8], from[8], to[8], wholeFrom[8], wholeTo[8];
    int n = 0, bandFrom = 0, bandTo = 0, bandWholeFrom = 0, bandWholeTo = 0;
};

TurnedBand turnedBand(const TurnedRow* rows, int n, int w) {
    TurnedBand b{};
    b.n = n, b.bandFrom = w, b.bandWholeTo = n == 8 ? w : 0;
    for (int i = 0; i < n; ++i) {
        const TurnedRow& r = rows[i];
        b.rowX[i] = int32_t(r.rowX), b.rowY[i] = int32_t(r.rowY);
        b.from[i] = r.x0, b.to[i] = r.x1, b.wholeFrom[i] = r.wholeFrom, b.wholeTo[i] = r.wholeTo;
        if (r.x0 < r.x1) b.bandFrom = std::min(b.bandFrom, r.x0), b.bandTo = std::max(b.bandTo, r.x1);
        b.bandWholeFrom = std::max(b.bandWholeFrom, r.wholeFrom), b.bandWholeTo = std::min(b.bandWholeTo, r.wholeTo);
    }
    return b;
}

// Rows [yb, yb + n) of one piece between xFrom and xTo, each column's eight points sampled
// together: turned steeply, a row's points step down the source's rows, one line each (and
// lines a power of two apart share a cache set), while a column's step along them. The
// points are the rows' own, to the bit; eight columns are turned back into rows to be laid.
__attribute__((target("avx2"))) void turnedColumns(uint32_t* sheet, int64_t sheetStride, int xFrom, int xTo, int yb,
                                                   const TurnedMap& m, const TurnedLanes& l, const TurnedBand& band) {
    const int32_t dX = int32_t(std::llround(m.ax * turnedFixed)), dY = int32_t(std::llround(m.ay * turnedFixed));
    const bool stream = turnedStreams(l, sheet, sheetStride);
    // The lines eight columns on are asked for ahead, at the band's first and last rows.
    const uintptr_t ahead = turnedAhead(l, m.ax * 8, m.ay * 8);
    const int n = band.n, bandWholeFrom = band.bandWholeFrom, bandWholeTo = band.bandWholeTo;
    const __m256i rowsX = _mm256_load_si256(reinterpret_cast<const __m256i*>(band.rowX));
    const __m256i rowsY = _mm256_load_si256(reinterpret_cast<const __m256i*>(band.rowY));
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i fromLess = _mm256_sub_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(band.from)), one);
    const __m256i toV = _mm256_load_si256(reinterpret_cast<const __m256i*>(band.to));
    const __m256i wholeFromLess = _mm256_sub_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(band.wholeFrom)), one);
    const __m256i wholeToV = _mm256_load_si256(reinterpret_cast<const __m256i*>(band.wholeTo));
    for (int64_t xb = std::max(xFrom, band.bandFrom) & ~7; xb < std::min(xTo, band.bandTo); xb += 8) {
        const int32_t kx = int32_t((xb * m.fineX) >> 16), ky = int32_t((xb * m.fineY) >> 16);
        const bool bandWhole = xb >= bandWholeFrom && xb + 8 <= bandWholeTo;
        // Lanes (rows) whose block is two points inside need no test, as in rows.
        __m256i wholeLanes = _mm256_set1_epi32(-1);
        if (!bandWhole)
            wholeLanes = _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(int32_t(xb)), wholeFromLess),
                                          _mm256_cmpgt_epi32(wholeToV, _mm256_set1_epi32(int32_t(xb + 7))));
        __m256i colour[8], in[8];
        __m256i any = _mm256_setzero_si256();
        for (int j = 0; j < 8; ++j) {
            const __m256i X = _mm256_add_epi32(rowsX, _mm256_set1_epi32(int32_t(uint32_t(kx) + uint32_t(j) * uint32_t(dX))));
            const __m256i Y = _mm256_add_epi32(rowsY, _mm256_set1_epi32(int32_t(uint32_t(ky) + uint32_t(j) * uint32_t(dY))));
            in[j] = wholeLanes;
            if (!bandWhole) {
                const __m256i xs = _mm256_set1_epi32(int32_t(xb + j));
                const __m256i reach = _mm256_and_si256(_mm256_cmpgt_epi32(xs, fromLess), _mm256_cmpgt_epi32(toV, xs));
                in[j] = _mm256_or_si256(wholeLanes, _mm256_and_si256(reach, turnedCovered(l, X, Y)));
                any = _mm256_or_si256(any, in[j]);
                if (_mm256_testz_si256(in[j], in[j])) {
                    colour[j] = _mm256_setzero_si256();
                    continue;
                }
            }
            alignas(32) int32_t off[8];
            colour[j] = turnedSample(l, X, Y, in[j], off);
            turnedAskAhead(ahead, off[0]);
            turnedAskAhead(ahead, off[0] + l.rowStep);
            turnedAskAhead(ahead, off[n - 1]);
            turnedAskAhead(ahead, off[n - 1] + l.rowStep);
        }
        if (!bandWhole && _mm256_testz_si256(any, any)) continue;
        turnedTranspose(colour);
        if (!bandWhole) turnedTranspose(in);
        uint32_t* at = sheet + int64_t(yb) * sheetStride + xb;
        for (int i = 0; i < n; ++i, at += sheetStride)
            if (bandWhole)
                turnedPut(at, colour[i], _mm256_set1_epi32(-1), true, l.opaque, stream);
            else if (!_mm256_testz_si256(in[i], in[i]))
                turnedPut(at, colour[i], in[i], false, l.opaque, stream);
    }
}

// The unit bounds of the corners of columns [x0, x1) of rows [y0, y1).
void turnedCorners(const TurnedMap& m, int x0, int x1, int y0, int y1, double& left, double& right, double& top,
                   double& bottom) {
    for (const QPointF c : {QPointF(x0, y0), QPointF(x1, y0), QPointF(x0, y1), QPointF(x1, y1)}) {
        const double ux = m.cx + m.ax * (c.x() - 0.5) + m.bx * (c.y() - 0.5);
        const double uy = m.cy + m.ay * (c.x() - 0.5) + m.by * (c.y() - 0.5);
        left = std::min(left, ux), right = std::max(right, ux), top = std::min(top, uy), bottom = std::max(bottom, uy);
    }
}

// Whether a piece reaches unit bounds, within a unit.
bool turnedNear(const TurnedMap& m, const TurnedPiece& p, double left, double right, double top, double bottom) {
    const double l = double((p.covers.x >> m.unitShift) - m.originX), t = double((p.covers.y >> m.unitShift) - m.originY);
    const double r = double((p.covers.right() >> m.unitShift) - m.originX);
    const double b = double((p.covers.bottom() >> m.unitShift) - m.originY);
    return !(r < left - 1 || l > right + 1 || b < top - 1 || t > bottom + 1);
}

}  // namespace

bool canDrawTurned(std::span<const TurnedPiece> pieces, const QTransform& toDocument, int w, int h) {
    if (!__builtin_cpu_supports("avx2") || w <= 0 || h <= 0 || toDocument.type() > QTransform::TxShear) return false;
    const TurnedMap m = turnedMap(pieces, toDocument);
    // Every position fits, with the pieces' units no more than 15 shifts apart.
    for (const QPointF c : {QPointF(0, 0), QPointF(w, 0), QPointF(0, h), QPointF(w, h)}) {
        const double x = m.cx + m.ax * c.x() + m.bx * c.y(), y = m.cy + m.ay * c.x() + m.by * c.y();
        if (!(std::abs(x) < turnedReach && std::abs(y) < turnedReach)) return false;
    }
    for (const TurnedPiece& p : pieces) {
        if (p.source.w < 2 || p.source.h < 2 || p.shift - m.unitShift > 15 || p.stride <= 0) return false;
        for (const int64_t edge : {p.covers.x >> m.unitShift, p.covers.right() >> m.unitShift})
            if (std::abs(edge - m.originX) > 2 * turnedReach) return false;
        for (const int64_t edge : {p.covers.y >> m.unitShift, p.covers.bottom() >> m.unitShift})
            if (std::abs(edge - m.originY) > 2 * turnedReach) return false;
        if (p.covers.w != p.source.w << p.shift || p.covers.h != p.source.h << p.shift) return false;
        if (p.source.right() > 32000 || p.source.bottom() > 32000 || p.stride * p.source.bottom() > (int64_t(1) << 31) - 1)
            return false;
    }
    return true;
}

void drawTurned(uint32_t* sheet, int64_t stride, int w, int y0, int y1, const QTransform& toDocument,
                std::span<const TurnedPiece> pieces, bool clear, TurnedWalk walk) {
    const TurnedMap m = turnedMap(pieces, toDocument);
    if (clear)
        for (int y = y0; y < y1; ++y) std::memset(sheet + int64_t(y) * stride, 0, size_t(w) * 4);
    if (y0 >= y1) return;
    // The pieces reaching the rows, with each row's reach of them worked out once for all columns.
    std::vector<const TurnedPiece*> reaching;
    std::vector<TurnedLanes> lanes;
    std::vector<TurnedRow> rows;
    const size_t n = size_t(y1 - y0);
    {
        double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
        turnedCorners(m, 0, w, y0, y1, left, right, top, bottom);
        for (const TurnedPiece& p : pieces)
            if (turnedNear(m, p, left, right, top, bottom)) {
                reaching.push_back(&p);
                lanes.push_back(turnedLanes(m, p));
            }
        rows.resize(reaching.size() * n);
        for (size_t i = 0; i < reaching.size(); ++i) turnedRowsOfPiece(rows.data() + i * n, w, y0, y1, m, *reaching[i]);
    }
    // Down the columns, in bands of eight rows and columns of 256 points (a little faster than
    // whole bands, measured), each piece's part of a band laid before the next band's; rows
    // left over go along the rows (a column of fewer points costs as much as of eight).
    int rowsFrom = y0;
    if (walk == TurnedWalk::columns || (walk == TurnedWalk::fastest && std::abs(m.ay) > std::abs(m.ax))) {
        const int bands = walk == TurnedWalk::columns ? (y1 - y0 + 7) / 8 : (y1 - y0) / 8;
        std::vector<TurnedBand> reach(size_t(bands) * reaching.size());
        for (int b = 0; b < bands; ++b)
            for (size_t i = 0; i < reaching.size(); ++i)
                reach[size_t(b) * reaching.size() + i] =
                    turnedBand(rows.data() + i * n + size_t(b) * 8, std::min(8, y1 - y0 - b * 8), w);
        constexpr int columnTile = 256;
        for (int x = 0; x < w; x += columnTile)
            for (int b = 0; b < bands; ++b)
                for (size_t i = 0; i < reaching.size(); ++i)
                    turnedColumns(sheet, stride, x, std::min(w, x + columnTile), y0 + b * 8, m, lanes[i],
                                  reach[size_t(b) * reaching.size() + i]);
        rowsFrom = std::min(y1, y0 + bands * 8);
    }
    // Columns of 128 points, so a turned row's source rows stay in the caches for the next.
    constexpr int tile = 128;
    for (int x = 0; x < w && rowsFrom < y1; x += tile) {
        const int xEnd = std::min(w, x + tile);
        // The pieces reaching the block of rows, by the unit bounds of its corners.
        double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
        turnedCorners(m, x, xEnd, rowsFrom, y1, left, right, top, bottom);
        for (size_t i = 0; i < reaching.size(); ++i)
            if (turnedNear(m, *reaching[i], left, right, top, bottom))
                turnedRows(sheet, stride, x, xEnd, rowsFrom, y1, m, lanes[i], rows.data() + i * n + (rowsFrom - y0));
    }
    // The streamed blocks reach memory before anyone reads the rows.
    _mm_sfence();
}

}  // namespace vintor
