#include "VintorPicture/Canvas/TurnedDraw.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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

// c f / 255 in 16-bit lanes, rounded as Qt does.
__attribute__((target("avx2"), always_inline)) inline __m256i turnedByteScale(__m256i c, __m256i f) {
    const __m256i t = _mm256_mullo_epi16(c, f);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), _mm256_set1_epi16(128)), 8);
}

// Rows [y0, y1) of one piece, between xFrom and xTo.
__attribute__((target("avx2"))) void turnedRows(uint32_t* sheet, int64_t sheetStride, int xFrom, int xTo, int y0, int y1,
                                                const TurnedMap& m, const TurnedPiece& p) {
    const int k = p.shift - m.unitShift;
    const int64_t unitX0 = p.covers.x >> m.unitShift, unitY0 = p.covers.y >> m.unitShift;
    const int64_t unitX1 = p.covers.right() >> m.unitShift, unitY1 = p.covers.bottom() >> m.unitShift;
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i dX = _mm256_set1_epi32(int32_t(std::llround(m.ax * turnedFixed)));
    const __m256i dY = _mm256_set1_epi32(int32_t(std::llround(m.ay * turnedFixed)));
    const __m256i stepX = _mm256_mullo_epi32(dX, lanes), stepY = _mm256_mullo_epi32(dY, lanes);
    const __m256i inX0 = _mm256_set1_epi32(turnedEdge(unitX0, m.originX) - 1);
    const __m256i inX1 = _mm256_set1_epi32(turnedEdge(unitX1, m.originX));
    const __m256i inY0 = _mm256_set1_epi32(turnedEdge(unitY0, m.originY) - 1);
    const __m256i inY1 = _mm256_set1_epi32(turnedEdge(unitY1, m.originY));
    const __m128i shift = _mm_cvtsi32_si128(k);
    // Source positions of pixel centres: clamped to the source's outer centres, so an edge
    // repeats its pixels; a pair starts at most one before the last, with a weight of 256.
    const __m256i baseX = _mm256_set1_epi32(int32_t(p.source.x * 65536 - 32768));
    const __m256i baseY = _mm256_set1_epi32(int32_t(p.source.y * 65536 - 32768));
    const __m256i leftX = _mm256_set1_epi32(int32_t(p.source.x * 65536));
    const __m256i leftY = _mm256_set1_epi32(int32_t(p.source.y * 65536));
    const __m256i lastX = _mm256_set1_epi32(int32_t((p.source.right() - 1) * 65536));
    const __m256i lastY = _mm256_set1_epi32(int32_t((p.source.bottom() - 1) * 65536));
    const __m256i pairX = _mm256_set1_epi32(int32_t(p.source.right() - 2));
    const __m256i pairY = _mm256_set1_epi32(int32_t(p.source.bottom() - 2));
    const __m256i stride = _mm256_set1_epi32(int32_t(p.stride));
    const __m256i full = _mm256_set1_epi32(256);
    const __m256i round = _mm256_set1_epi32(32768);
    const __m128i interleave = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i pairIndex[4] = {_mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1), _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3),
                                  _mm256_setr_epi32(4, 4, 4, 4, 5, 5, 5, 5), _mm256_setr_epi32(6, 6, 6, 6, 7, 7, 7, 7)};
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i alphaSpread = _mm256_setr_epi8(6, -1, 6, -1, 6, -1, 6, -1, 14, -1, 14, -1, 14, -1, 14, -1, 6, -1, 6, -1,
                                                 6, -1, 6, -1, 14, -1, 14, -1, 14, -1, 14, -1);
    const uint32_t* px = p.pixels;
    const int64_t rowStep = p.stride;
    // An opaque piece's whole blocks go past the caches: the frame is written once and read
    // at most once after, so fetching its lines first and keeping them would only crowd out
    // the pieces' pixels (it measured 10-15 % faster beside memory-heavy work).
    const bool stream = p.opaque && ((reinterpret_cast<uintptr_t>(sheet) | uintptr_t(sheetStride) * 4) & 15) == 0;
    // Sampling waits on memory more than it computes (half the time, measured): the lines
    // a row eight below will read are asked for ahead.
    constexpr double pfRows = 8;
    const __m256i aheadX = _mm256_set1_epi32(int32_t(std::llround(m.bx * pfRows * turnedFixed)));
    const __m256i aheadY = _mm256_set1_epi32(int32_t(std::llround(m.by * pfRows * turnedFixed)));
    for (int y = y0; y < y1; ++y) {
        uint32_t* out = sheet + int64_t(y) * sheetStride;
        // The row's x reach of the piece, from the unit positions of the covered rectangle.
        const double rx = m.cx + m.bx * y, ry = m.cy + m.by * y;
        double from = xFrom - 2, to = xTo + 2;
        turnedReachOfRow(rx, m.ax, double(unitX0 - m.originX), double(unitX1 - m.originX), from, to);
        turnedReachOfRow(ry, m.ay, double(unitY0 - m.originY), double(unitY1 - m.originY), from, to);
        if (!(from < to)) continue;
        // Widened by a point: the lanes' own test decides at the ends; blocks two points
        // inside need none.
        const int x0 = std::max(xFrom, int(std::floor(from)) - 1), x1 = std::min(xTo, int(std::ceil(to)) + 1);
        if (x0 >= x1) continue;
        const double innerFrom = from + 2, innerTo = to - 2;
        const int64_t rowX = std::llround(rx * turnedFixed), rowY = std::llround(ry * turnedFixed);

        for (int64_t xb = x0 & ~7; xb < x1; xb += 8) {
            // Each block from its own start, so a point's position never depends on the piece.
            const __m256i X = _mm256_add_epi32(_mm256_set1_epi32(int32_t(rowX + ((xb * m.fineX) >> 16))), stepX);
            const __m256i Y = _mm256_add_epi32(_mm256_set1_epi32(int32_t(rowY + ((xb * m.fineY) >> 16))), stepY);
            const bool whole = xb >= x0 && xb + 8 <= x1 && xb >= innerFrom && xb + 8 <= innerTo;
            __m256i in = _mm256_set1_epi32(-1);
            if (!whole) {
                const __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(int32_t(xb)), lanes);
                in = _mm256_and_si256(_mm256_cmpgt_epi32(xs, _mm256_set1_epi32(x0 - 1)),
                                      _mm256_cmpgt_epi32(_mm256_set1_epi32(x1), xs));
                in = _mm256_and_si256(in, _mm256_and_si256(_mm256_cmpgt_epi32(X, inX0), _mm256_cmpgt_epi32(inX1, X)));
                in = _mm256_and_si256(in, _mm256_and_si256(_mm256_cmpgt_epi32(Y, inY0), _mm256_cmpgt_epi32(inY1, Y)));
                if (_mm256_testz_si256(in, in)) continue;
            }
            __m256i su = _mm256_add_epi32(_mm256_sra_epi32(_mm256_sub_epi32(X, _mm256_add_epi32(inX0, _mm256_set1_epi32(1))), shift), baseX);
            __m256i sv = _mm256_add_epi32(_mm256_sra_epi32(_mm256_sub_epi32(Y, _mm256_add_epi32(inY0, _mm256_set1_epi32(1))), shift), baseY);
            su = _mm256_min_epi32(_mm256_max_epi32(su, leftX), lastX);
            sv = _mm256_min_epi32(_mm256_max_epi32(sv, leftY), lastY);
            const __m256i bx = _mm256_min_epi32(_mm256_srai_epi32(su, 16), pairX);
            const __m256i by = _mm256_min_epi32(_mm256_srai_epi32(sv, 16), pairY);
            const __m256i fx = _mm256_srli_epi32(_mm256_sub_epi32(su, _mm256_slli_epi32(bx, 16)), 8);
            const __m256i fy = _mm256_srli_epi32(_mm256_sub_epi32(sv, _mm256_slli_epi32(by, 16)), 8);
            const __m256i wx = _mm256_or_si256(_mm256_slli_epi32(fx, 16), _mm256_sub_epi32(full, fx));
            {
                const __m256i X2 = _mm256_add_epi32(X, aheadX), Y2 = _mm256_add_epi32(Y, aheadY);
                __m256i su2 = _mm256_add_epi32(_mm256_sra_epi32(_mm256_sub_epi32(X2, _mm256_add_epi32(inX0, _mm256_set1_epi32(1))), shift), baseX);
                __m256i sv2 = _mm256_add_epi32(_mm256_sra_epi32(_mm256_sub_epi32(Y2, _mm256_add_epi32(inY0, _mm256_set1_epi32(1))), shift), baseY);
                su2 = _mm256_srai_epi32(_mm256_min_epi32(_mm256_max_epi32(su2, leftX), lastX), 16);
                sv2 = _mm256_srai_epi32(_mm256_min_epi32(_mm256_max_epi32(sv2, leftY), lastY), 16);
                alignas(32) int32_t ahead[8];
                _mm256_store_si256(reinterpret_cast<__m256i*>(ahead), _mm256_add_epi32(_mm256_mullo_epi32(sv2, stride), su2));
                for (int j = 0; j < 8; ++j) _mm_prefetch(reinterpret_cast<const char*>(px + ahead[j]), _MM_HINT_T0);
            }
            // Points outside read the image's first pixels, then are left out.
            const __m256i offsets = _mm256_and_si256(_mm256_add_epi32(_mm256_mullo_epi32(by, stride), bx), in);
            alignas(32) int32_t off[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(off), offsets);
            __m256i mixed[4];
            for (int j = 0; j < 4; ++j) {
                const uint32_t* a = px + off[2 * j];
                const uint32_t* b = px + off[2 * j + 1];
                const __m128i top = _mm_shuffle_epi8(
                    _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b))),
                    interleave);
                const __m128i bottom = _mm_shuffle_epi8(
                    _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + rowStep)),
                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + rowStep))),
                    interleave);
                const __m256i weights = _mm256_permutevar8x32_epi32(wx, pairIndex[j]);
                const __m256i t = _mm256_madd_epi16(_mm256_cvtepu8_epi16(top), weights);
                const __m256i u = _mm256_madd_epi16(_mm256_cvtepu8_epi16(bottom), weights);
                const __m256i down = _mm256_permutevar8x32_epi32(fy, pairIndex[j]);
                const __m256i v = _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(t, 8), round),
                                                   _mm256_mullo_epi32(_mm256_sub_epi32(u, t), down));
                mixed[j] = _mm256_srli_epi32(v, 16);
            }
            const __m256i words = _mm256_packus_epi32(mixed[0], mixed[1]);
            const __m256i words2 = _mm256_packus_epi32(mixed[2], mixed[3]);
            __m256i colour = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words2), order);
            uint32_t* at = out + xb;
            // Lanes past the sheet's end are never in; masked loads and stores stay inside it.
            if (!p.opaque) {
                // Over what earlier pieces left: d + s (255 - sa) / 255, rounded as Qt does.
                const __m256i d = whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at))
                                        : _mm256_maskload_epi32(reinterpret_cast<const int*>(at), in);
                const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), _mm256_shuffle_epi8(
                                                             _mm256_unpacklo_epi8(colour, _mm256_setzero_si256()), alphaSpread));
                const __m256i inverse2 = _mm256_sub_epi16(_mm256_set1_epi16(255), _mm256_shuffle_epi8(
                                                              _mm256_unpackhi_epi8(colour, _mm256_setzero_si256()), alphaSpread));
                const __m256i lo = turnedByteScale(_mm256_unpacklo_epi8(d, _mm256_setzero_si256()), inverse);
                const __m256i hi = turnedByteScale(_mm256_unpackhi_epi8(d, _mm256_setzero_si256()), inverse2);
                colour = _mm256_adds_epu8(colour, _mm256_packus_epi16(lo, hi));
            }
            if (whole && stream) {
                _mm_stream_si128(reinterpret_cast<__m128i*>(at), _mm256_castsi256_si128(colour));
                _mm_stream_si128(reinterpret_cast<__m128i*>(at + 4), _mm256_extracti128_si256(colour, 1));
            } else if (whole)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), colour);
            else
                _mm256_maskstore_epi32(reinterpret_cast<int*>(at), in, colour);
        }
    }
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
                std::span<const TurnedPiece> pieces, bool clear) {
    const TurnedMap m = turnedMap(pieces, toDocument);
    if (clear)
        for (int y = y0; y < y1; ++y) std::memset(sheet + int64_t(y) * stride, 0, size_t(w) * 4);
    // Columns of 128 points, so a turned row's source rows stay in the caches for the next.
    constexpr int tile = 128;
    for (int x = 0; x < w; x += tile) {
        const int xEnd = std::min(w, x + tile);
        // The pieces reaching the block of rows, by the unit bounds of its corners.
        double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
        for (const QPointF c : {QPointF(x, y0), QPointF(xEnd, y0), QPointF(x, y1), QPointF(xEnd, y1)}) {
            const double ux = m.cx + m.ax * (c.x() - 0.5) + m.bx * (c.y() - 0.5);
            const double uy = m.cy + m.ay * (c.x() - 0.5) + m.by * (c.y() - 0.5);
            left = std::min(left, ux), right = std::max(right, ux), top = std::min(top, uy), bottom = std::max(bottom, uy);
        }
        for (const TurnedPiece& p : pieces) {
            const double l = double((p.covers.x >> m.unitShift) - m.originX), t = double((p.covers.y >> m.unitShift) - m.originY);
            const double r = double((p.covers.right() >> m.unitShift) - m.originX);
            const double b = double((p.covers.bottom() >> m.unitShift) - m.originY);
            if (r < left - 1 || l > right + 1 || b < top - 1 || t > bottom + 1) continue;
            turnedRows(sheet, stride, x, xEnd, y0, y1, m, p);
        }
    }
    // The streamed blocks reach memory before anyone reads the rows.
    _mm_sfence();
}

}  // namespace vintor
