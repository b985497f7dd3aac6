/*
 * Builds and transforms coverage masks of one byte per pixel, where 255 is fully selected and 128
 * is the level from which a pixel counts as selected. Mask operations leave their input untouched:
 * they fill a new mask, or hand back the input pointer when there is nothing to do. Many of them
 * finish in nullIfEmpty, so callers must be ready for a null result. The magic wand reads pixels
 * from a bitmap or from tiles through the same small interface, turns colour differences into
 * coverage with a table, and then either scans whole rows in parallel or floods outwards from the
 * clicked pixel. The similar operation reuses that flood with a table of colours, while magicErase
 * writes straight into the plane's tiles.
 */
#include "VintorEngine/Model/Selection.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorEngine/Pixels/Raster.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vintor {

// Helpers

namespace {

// The number of rows in one piece of work for parallelFor. Loops over tiles pass 1 instead, since
// a single tile or row of tiles is already a fair amount of work.
constexpr int64_t rowChunk = 16;

// Callers rely on the new mask starting at zero and write only the pixels they cover.
SelectionPtr make(int64_t w, int64_t h) { return std::make_shared<Selection>(w, h); }

SelectionPtr sameSize(const Selection& s) { return make(s.w, s.h); }

// Tolerances only matter within the 0-255 range of differences; capping them keeps
// the ramp arithmetic far from overflow without changing any result.
int64_t capTolerance(int64_t t) { return std::clamp<int64_t>(t, -(int64_t(1) << 20), int64_t(1) << 20); }

// The one-pixel linear ramps of grow and border: x pixels of coverage become a byte.
inline int rampByte(double x) { return Px::clamp(x * 255.0); }

} // namespace

// Shapes

namespace Select {

// Clips to the canvas first, so the row fills cannot leave the mask. A rectangle wholly outside
// gives a mask of zeros, not null.
SelectionPtr rect(int64_t w, int64_t h, const RectI& r) {
    auto s = make(w, h);
    RectI c = r.intersect(RectI(0, 0, s->w, s->h));
    if (c.isEmpty()) return s;
    uint8_t* a = s->a;
    int64_t stride = s->w;
    parallelFor(c.h, rowChunk, [&](int64_t i) { std::memset(a + (c.y + i) * stride + c.x, 255, size_t(c.w)); });
    return s;
}

SelectionPtr all(int64_t w, int64_t h) { return rect(w, h, RectI(0, 0, w, h)); }

// Approximates the ellipse inscribed in the box with corner (x, y) and size ew by eh by a polygon.
// Like rect and polygon, it returns a mask even when nothing is covered.
SelectionPtr ellipse(int64_t w, int64_t h, double x, double y, double ew, double eh, bool antialias) {
    auto s = make(w, h);
    // std::clamp passes NaN through, so without this test a NaN would reach the integer conversion
    // below.
    if (std::isnan(ew) || std::isnan(eh)) return s;
    // The number of corners grows with the size: a 100 by 50 box gets 2 * 150 = 300, a 4 by 4 box
    // is raised to 24, and large boxes stop at 720.
    int64_t n = toInt(std::clamp(2.0 * (ew + eh), 24.0, 720.0));
    Raster::Polygon points;
    points.reserve(size_t(n));
    for (int64_t i = 0; i < n; ++i) {
        double t = double(i) * (2.0 * std::numbers::pi) / double(n);
        points.emplace_back(x + ew / 2 + std::cos(t) * ew * 0.5, y + eh / 2 + std::sin(t) * eh * 0.5);
    }
    Raster::fillPolygons(s->w, s->h, {points}, antialias, s->a);
    return s;
}

// Fewer than three points enclose no area and give a mask of zeros rather than null.
SelectionPtr polygon(int64_t w, int64_t h, const std::vector<Point>& points, bool antialias) {
    auto s = make(w, h);
    if (points.size() < 3) return s;
    Raster::fillPolygons(s->w, s->h, {points}, antialias, s->a);
    return s;
}

// Set operations

SelectionPtr invert(const SelectionPtr& s, int64_t w, int64_t h) {
    // No selection inverts to the whole canvas. This is the only use of w and h; otherwise the
    // size comes from s. The result does not pass through nullIfEmpty, so inverting a full mask
    // yields zeros, not null.
    if (!s) return all(w, h);
    auto out = sameSize(*s);
    const uint8_t* src = s->a;
    uint8_t* dst = out->a;
    int64_t stride = s->w;
    parallelFor(s->h, rowChunk, [&](int64_t y) {
        const uint8_t* in = src + y * stride;
        uint8_t* o = dst + y * stride;
        for (int64_t x = 0; x < stride; ++x) o[x] = uint8_t(255 - in[x]);
    });
    return out;
}

// The result can be one of the arguments itself rather than a copy, so a caller must not write to
// it as if it were its own. Without a current selection, add and new_ give s, while subtract and
// intersect have nothing to work on and give null.
SelectionPtr combine(const SelectionPtr& current, const SelectionPtr& s, SelectMode mode) {
    if (!current) {
        if (mode == SelectMode::subtract || mode == SelectMode::intersect) return nullptr;
        return nullIfEmpty(s);
    }
    if (mode == SelectMode::new_) return nullIfEmpty(s);
    // A missing new selection covers nothing.
    if (!s) return mode == SelectMode::intersect ? nullptr : nullIfEmpty(current);
    // Bytes of masks of different sizes do not belong to the same pixels: refuse, keeping the current selection.
    if (s->w != current->w || s->h != current->h) return nullIfEmpty(current);

    auto out = sameSize(*current);
    const uint8_t* pa = current->a;
    const uint8_t* pb = s->a;
    uint8_t* po = out->a;
    int64_t stride = current->w;
    parallelFor(current->h, rowChunk, [&](int64_t y) {
        const uint8_t* ra = pa + y * stride;
        const uint8_t* rb = pb + y * stride;
        uint8_t* ro = po + y * stride;
        switch (mode) {
        case SelectMode::add:
            for (int64_t x = 0; x < stride; ++x) ro[x] = std::max(ra[x], rb[x]);
            break;
        case SelectMode::intersect:
            for (int64_t x = 0; x < stride; ++x) ro[x] = std::min(ra[x], rb[x]);
            break;
        case SelectMode::subtract:
            // Scales the current coverage by what the other mask leaves free: 255 minus a byte of
            // 64 gives 255 * 191 / 255 = 191, and a byte of 255 removes the pixel completely. Soft
            // edges therefore stay soft.
            for (int64_t x = 0; x < stride; ++x) ro[x] = uint8_t(Px::div255(int(ra[x]) * (255 - int(rb[x]))));
            break;
        // Already answered before the loop; the case is here to make the switch complete.
        case SelectMode::new_:
            break;
        }
    });
    return nullIfEmpty(out);
}

// Edge operations

SelectionPtr feather(const SelectionPtr& s, double radius) {
    // NaN counts as below the threshold: a blur of it would change nothing anyway.
    if (!s || !(radius >= 0.3)) return s;
    auto out = sameSize(*s);
    int64_t w = s->w, n = s->count();
    // Left uninitialised because the loop below writes each pixel before the blur reads it. The
    // minimum of one element covers an empty mask.
    auto plane = std::make_unique_for_overwrite<float[]>(size_t(std::max<int64_t>(n, 1)));
    float* f = plane.get();
    const uint8_t* src = s->a;
    parallelFor(s->h, rowChunk, [&](int64_t y) {
        for (int64_t x = y * w, end = x + w; x < end; ++x) f[x] = float(src[x]);
    });
    // Blurs in place on floats, so coverage is turned back into bytes only once, after all the
    // blurring.
    Raster::gaussianBlur(f, s->w, s->h, radius);
    uint8_t* dst = out->a;
    parallelFor(s->h, rowChunk, [&](int64_t y) {
        for (int64_t x = y * w, end = x + w; x < end; ++x) dst[x] = uint8_t(Px::clamp(f[x]));
    });
    return out;
}

// A positive radius expands and a negative one contracts, both measured from the nearest pixel on
// the other side of the edge. Null, zero and NaN return s unchanged, and contracting everything
// away gives null.
SelectionPtr grow(const SelectionPtr& s, double radius) {
    // A NaN radius grows nothing rather than contracting everything away.
    if (!s || radius == 0 || std::isnan(radius)) return s;
    bool expanding = radius > 0;
    auto d = Raster::distance(s->a, s->w, s->h, expanding, !expanding);
    auto out = sameSize(*s);
    // The distances are squared, hence the square roots in both branches.
    const float* dist = d->p;
    const uint8_t* src = s->a;
    uint8_t* dst = out->a;
    int64_t w = s->w;
    parallelFor(s->h, rowChunk, [&](int64_t y) {
        int64_t begin = y * w, end = begin + w;
        if (expanding) {
            // With radius 2, a pixel at distance 1 gets 2 + 0.5 - 1 = 1.5 and is full, one at
            // distance 2 gets 0.5, about half coverage, and one at distance 3 gets -0.5, so
            // nothing. The maximum with the source keeps expansion from lowering existing
            // coverage.
            for (int64_t i = begin; i < end; ++i)
                dst[i] = uint8_t(std::max(int(src[i]), rampByte(radius + 0.5 - std::sqrt(double(dist[i])))));
        } else {
            // The radius is negative here, so adding it shortens the distance to the nearest
            // unselected pixel. The minimum with the source keeps contraction from raising
            // coverage.
            for (int64_t i = begin; i < end; ++i)
                dst[i] = uint8_t(std::min(int(src[i]), rampByte(std::sqrt(double(dist[i])) + radius - 0.5)));
        }
    });
    return nullIfEmpty(out);
}

// Two distance maps are needed because the band lies on both sides of the outline: selected pixels
// measure to the nearest unselected one, and unselected pixels to the nearest selected one.
SelectionPtr border(const SelectionPtr& s, double width) {
    if (!s) return s;
    auto toSelected = Raster::distance(s->a, s->w, s->h, true, false);
    auto toUnselected = Raster::distance(s->a, s->w, s->h, false, false);
    auto out = sameSize(*s);
    const float* ds = toSelected->p;
    const float* du = toUnselected->p;
    const uint8_t* src = s->a;
    uint8_t* dst = out->a;
    int64_t w = s->w;
    double half = width * 0.5;
    parallelFor(s->h, rowChunk, [&](int64_t y) {
        for (int64_t i = y * w, end = i + w; i < end; ++i) {
            double d = std::sqrt(double(src[i] >= 128 ? du[i] : ds[i]));
            // A pixel touching the other side has d = 1 and its centre lies half a pixel from the
            // outline, hence d - 0.5. With width 3, half is 1.5, so d = 1 gives 1.5 and is full, d
            // = 2 gives 0.5, and d = 3 gives nothing.
            dst[i] = uint8_t(rampByte(half - (d - 0.5) + 0.5));
        }
    });
    return nullIfEmpty(out);
}

// Moving and converting

SelectionPtr moved(const SelectionPtr& s, int64_t dx, int64_t dy) {
    // Coverage pushed over the canvas edge is lost, so moving back does not restore it. A move
    // that leaves nothing on the canvas returns null.
    if (!s) return s;
    int64_t w = s->w, h = s->h;
    // Checked before any arithmetic so extreme offsets cannot overflow.
    if (dx >= w || dx <= -w || dy >= h || dy <= -h) return nullptr;
    auto out = make(w, h);
    // The destination range that has a source pixel. With w = 10, dx = 3 writes columns 3 to 9
    // from source columns 0 to 6, and dx = -3 writes 0 to 6 from 3 to 9. Vacated pixels keep the
    // zero of the new mask.
    int64_t x0 = std::max<int64_t>(0, dx), x1 = std::min(w, w + dx);
    int64_t y0 = std::max<int64_t>(0, dy), y1 = std::min(h, h + dy);
    const uint8_t* src = s->a;
    uint8_t* dst = out->a;
    parallelFor(y1 - y0, rowChunk, [&](int64_t i) {
        int64_t y = y0 + i;
        std::memcpy(dst + y * w + x0, src + (y - dy) * w + (x0 - dx), size_t(x1 - x0));
    });
    return nullIfEmpty(out);
}

namespace {

// Coverage from one byte of every pixel of the plane, read a tile at a time.
SelectionPtr fromTiles(const Tiles& tiles, int64_t w, int64_t h, int shift) {
    auto out = make(w, h);
    // From here on the loops follow the size the new mask really has, not the one asked for.
    w = out->w;
    h = out->h;
    uint8_t* dst = out->a;
    int64_t tileCols = (w + Tiles::low) >> Tiles::shift;
    int64_t tileRows = (h + Tiles::low) >> Tiles::shift;
    // The same byte of the background colour stands in for tiles that are not stored.
    uint8_t fallback = uint8_t(tiles.background() >> shift);
    parallelFor(tileRows, 1, [&](int64_t ty) {
        int64_t y0 = ty * Tiles::size, rows = std::min(Tiles::size, h - y0);
        for (int64_t tx = 0; tx < tileCols; ++tx) {
            // Tiles at the right and bottom edges may reach past the canvas, so only the part
            // inside is read. Rows within a tile are still Tiles::size words apart.
            int64_t x0 = tx * Tiles::size, cols = std::min(Tiles::size, w - x0);
            const TileView t = tiles.read(tx, ty);
            for (int64_t r = 0; r < rows; ++r) {
                uint8_t* o = dst + (y0 + r) * w + x0;
                if (!t) {
                    std::memset(o, fallback, size_t(cols));
                    continue;
                }
                const uint32_t* p = t->p + r * Tiles::size;
                for (int64_t c = 0; c < cols; ++c) o[c] = uint8_t(p[c] >> shift);
            }
        }
    });
    return nullIfEmpty(out);
}

} // namespace

SelectionPtr fromAlpha(const Tiles& tiles, int64_t w, int64_t h) { return fromTiles(tiles, w, h, 24); }

// Takes the lowest byte of the pixel, which equals the grey level when the three colour channels
// are the same. Alpha is ignored.
SelectionPtr fromGray(const Tiles& tiles, int64_t w, int64_t h) { return fromTiles(tiles, w, h, 0); }

// Magic wand

namespace {

// 0 between two transparent pixels; colour differences are weighted by the larger alpha.
inline int wandDifference(uint32_t p, uint32_t s) {
    int ap = Px::a(p), as = Px::a(s);
    // Two opaque pixels, the usual case: no alpha weighting to do.
    if ((ap & as) == 255)
        return std::max({std::abs(Px::r(p) - Px::r(s)), std::abs(Px::g(p) - Px::g(s)), std::abs(Px::b(p) - Px::b(s))});
    if ((ap | as) == 0) return 0;
    // Weighting by the larger alpha makes faint colours differ less: with both alphas at 51, a
    // channel difference of 100 counts as 100 * 51 / 255 = 20. The alpha difference itself is a
    // lower limit on the result.
    int m = std::max(ap, as);
    int d = std::abs(ap - as);
    d = std::max(d, std::abs(Px::r(p) - Px::r(s)) * m / 255);
    d = std::max(d, std::abs(Px::g(p) - Px::g(s)) * m / 255);
    return std::max(d, std::abs(Px::b(p) - Px::b(s)) * m / 255);
}

// Coverage for every possible difference (0-255).
struct WandRamp {
    uint8_t value[256];
    bool within[256]; // difference <= tolerance

    WandRamp(int64_t tolerance, bool antialias) {
        // Differences just above the tolerance fade out over this band. Tolerance 32 gives a band
        // of 8: 32 maps to 255, 33 to 8 * 255 / 9 = 226, 40 to 28 and 41 to 0. Without
        // antialiasing the band is 0 and the table is a hard step.
        int64_t band = antialias ? std::max<int64_t>(1, tolerance / 4) : 0;
        for (int64_t d = 0; d < 256; ++d) {
            within[d] = d <= tolerance;
            value[d] = within[d] ? 255
                       : d > tolerance + band ? 0
                                              : uint8_t((tolerance + band + 1 - d) * 255 / (band + 1));
        }
        while (full < 256 && value[full] == 255) ++full;
        while (none > 0 && value[none - 1] == 0) --none;
    }

    // Differences below full all give 255, and from none on all give 0.
    int full = 0;
    // These starting values are in place before the constructor body runs, whose last two loops
    // move them inwards. A value of 256 means no difference gives 0.
    int none = 256;
};

// The starting pixel of a stretch still to be filled; its extent is found only when it is taken
// off the stack.
struct Run {
    int64_t x;
    int64_t y;
};

// Scanline flood fill over 4-neighbours from (x, y). A pixel at 255 is visited; open(x, y)
// tells whether any other pixel may join. Runs are set to 255 as they are found.
// Returns the rectangle of the filled pixels.
template <class Open>
RectI scanlineFill(uint8_t* mask, int64_t w, int64_t h, int64_t x, int64_t y, std::vector<Run>& stack, Open&& open) {
    int64_t minX = x, maxX = x, minY = y, maxY = y;
    // The start is filled without asking open, so a caller that needs the test must make it first.
    // The stack is empty again on return and can be reused for the next fill.
    stack.push_back({x, y});
    while (!stack.empty()) {
        Run p = stack.back();
        stack.pop_back();
        uint8_t* row = mask + p.y * w;
        // The same stretch can be pushed from the rows above and below it, so it may already be
        // filled by the time it is popped.
        if (row[p.x] == 255) continue;
        int64_t lx = p.x, rx = p.x;
        while (lx > 0 && row[lx - 1] != 255 && open(lx - 1, p.y)) --lx;
        while (rx + 1 < w && row[rx + 1] != 255 && open(rx + 1, p.y)) ++rx;
        std::memset(row + lx, 255, size_t(rx - lx + 1));
        minX = std::min(minX, lx);
        maxX = std::max(maxX, rx);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        for (int64_t ny : {p.y - 1, p.y + 1}) {
            if (ny < 0 || ny >= h) continue;
            const uint8_t* next = mask + ny * w;
            bool inStretch = false;
            // Pushes one entry per unbroken stretch of open pixels, not one per pixel, which keeps
            // the stack small. Scanning only from lx to rx keeps to the four direct neighbours; a
            // stretch reaching further is widened when it is popped.
            for (int64_t c = lx; c <= rx; ++c) {
                if (next[c] != 255 && open(c, ny)) {
                    if (!inStretch) stack.push_back({c, ny});
                    inStretch = true;
                } else {
                    inStretch = false;
                }
            }
        }
    }
    return RectI::ltrb(minX, minY, maxX + 1, maxY + 1);
}

} // namespace

namespace {

// The wand's pixels from a bitmap.
struct WandBitmapPixels {
    // Held by reference, so the picture must outlive this object.
    const Bitmap32& picture;
    int64_t width() const { return picture.w; }
    int64_t height() const { return picture.h; }
    uint32_t at(int64_t x, int64_t y) const { return picture.row(y)[x]; }
    // Calls f(x, pixels, count) for runs of one row that cover it from left to right.
    template <class F>
    void runs(int64_t y, F&& f) const { f(int64_t(0), picture.row(y), picture.w); }
};

// The wand's pixels straight from a plane's tiles over (0, 0, w, h), so no copy of the
// canvas is made; missing tiles read as the background colour.
struct WandTilePixels {
    WandTilePixels(const Tiles& plane, int64_t w, int64_t h)
        : w(w), h(h), columns((w + Tiles::low) >> Tiles::shift) {
        const int64_t rows = (h + Tiles::low) >> Tiles::shift;
        tiles.resize(size_t(columns * rows), nullptr);
        for (int64_t ty = 0; ty < rows; ++ty)
            for (int64_t tx = 0; tx < columns; ++tx)
                if (TileView t = plane.read(tx, ty)) {
                    // The pointer is noted before t is moved into views, which from then on holds
                    // the tile for as long as the pointer is used.
                    tiles[size_t(ty * columns + tx)] = t.p;
                    views.push_back(std::move(t));
                }
        blank.fill(plane.background());
    }
    int64_t width() const { return w; }
    int64_t height() const { return h; }
    uint32_t at(int64_t x, int64_t y) const {
        const uint32_t* t = tiles[size_t((y >> Tiles::shift) * columns + (x >> Tiles::shift))];
        return t ? t[((y & Tiles::low) << Tiles::shift) | (x & Tiles::low)] : blank[0];
    }
    template <class F>
    void runs(int64_t y, F&& f) const {
        const int64_t base = (y >> Tiles::shift) * columns, offset = (y & Tiles::low) << Tiles::shift;
        for (int64_t tx = 0; tx < columns; ++tx) {
            const uint32_t* t = tiles[size_t(base + tx)];
            const int64_t x0 = tx << Tiles::shift;
            // A missing tile lends the same single blank row to each of its rows, so the row
            // offset applies to stored tiles only. The last run is cut off at the canvas width.
            f(x0, t ? t + offset : blank.data(), std::min<int64_t>(Tiles::size, w - x0));
        }
    }

    int64_t w, h, columns;
    std::vector<const uint32_t*> tiles;
    // Keeps boxed tiles spread out while their words are read.
    std::vector<TileView> views;
    std::array<uint32_t, Tiles::size> blank{};
};

// The ramp's values of the differences of n pixels from the seed.
void wandRun(const uint32_t* p, int64_t n, uint32_t seed, const WandRamp& ramp, uint8_t* out) {
    int64_t i = 0;
#if defined(__SSE2__)
    // Sixteen opaque pixels at a time against an opaque seed: the largest of the three
    // channel differences, then the ramp (whole blocks on either flat end of it at once).
    if (Px::a(seed) == 255) {
        const __m128i s = _mm_set1_epi32(int(seed));
        const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
        const __m128i low = _mm_set1_epi32(255);
        auto difference = [&](__m128i v) {
            // Saturating subtraction gives 0 in the negative direction, so combining both
            // directions yields the absolute difference of each byte.
            const __m128i d = _mm_or_si128(_mm_subs_epu8(v, s), _mm_subs_epu8(s, v));
            // The shifts bring the second and third channel down to the lowest byte, where the
            // maximum collects all three. The final mask drops the upper bytes, including what
            // came from alpha.
            const __m128i m = _mm_max_epu8(_mm_max_epu8(d, _mm_srli_epi32(d, 8)), _mm_srli_epi32(d, 16));
            return _mm_and_si128(m, low);
        };
        // full - 1 and none must fit in a byte for the comparisons below. These flags switch off a
        // shortcut when full is 0 or none is 256, the two cases where the limited values would be
        // wrong.
        const bool anyFull = ramp.full > 0, anyNone = ramp.none < 256;
        const __m128i belowFull = _mm_set1_epi8(char(uint8_t(std::max(ramp.full - 1, 0))));
        const __m128i fromNone = _mm_set1_epi8(char(uint8_t(std::min(ramp.none, 255))));
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= n; i += 16) {
            const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 4));
            const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8));
            const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 12));
            // The alpha byte of the combined word is 255 only if all sixteen alphas are 255, so
            // one comparison decides whether the block needs the weighted scalar path.
            const __m128i a = _mm_and_si128(_mm_and_si128(_mm_and_si128(v0, v1), _mm_and_si128(v2, v3)), alpha);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, alpha)) != 0xFFFF) {
                for (int64_t k = i; k < i + 16; ++k) out[k] = ramp.value[wandDifference(p[k], seed)];
                continue;
            }
            const __m128i d = _mm_packus_epi16(_mm_packs_epi32(difference(v0), difference(v1)),
                                               _mm_packs_epi32(difference(v2), difference(v3)));
            // A saturated d - (full - 1) is zero exactly when d is below full, so a block of zeros
            // means full coverage throughout. The next test uses none - d in the same way for
            // blocks without coverage.
            if (anyFull && _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(d, belowFull), zero)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_set1_epi8(char(0xFF)));
            } else if (anyNone && _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(fromNone, d), zero)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), zero);
            } else {
                alignas(16) uint8_t each[16];
                _mm_store_si128(reinterpret_cast<__m128i*>(each), d);
                for (int k = 0; k < 16; ++k) out[i + k] = ramp.value[each[k]];
            }
        }
    }
#endif
    // Handles the remaining pixels, or the whole run when the seed is not opaque or SSE2 is
    // absent.
    for (; i < n; ++i) out[i] = ramp.value[wandDifference(p[i], seed)];
}

template <class Pixels>
SelectionPtr wandOver(const Pixels& picture, int64_t x, int64_t y, int64_t tolerance, bool contiguous,
                      bool antialias) {
    // Pixels needs width, height, at and runs, and those runs must cover a row without gaps,
    // because the non-contiguous path starts from an unfilled mask. A seed outside the picture
    // selects nothing.
    int64_t w = picture.width(), h = picture.height();
    if (x < 0 || y < 0 || x >= w || y >= h) return nullptr;
    uint32_t seed = picture.at(x, y);
    WandRamp ramp(capTolerance(tolerance), antialias);

    if (!contiguous) {
        // Every byte is written by its row's runs: no need to clear the mask first.
        auto out = std::make_shared<Selection>(w, h, Selection::Unfilled{});
        uint8_t* dst = out->a;
        parallelFor(h, rowChunk, [&](int64_t row) {
            uint8_t* o = dst + row * w;
            picture.runs(row, [&](int64_t x0, const uint32_t* p, int64_t n) { wandRun(p, n, seed, ramp, o + x0); });
        });
        return nullIfEmpty(out);
    }

    auto out = make(w, h);
    uint8_t* dst = out->a;
    // Pixels are tested as the fill reaches them, so the cost follows the region, not
    // the canvas; a pixel turned down stays 0 and may be tested again from another side.
    std::vector<Run> stack;
    stack.reserve(4096);
    RectI filled = scanlineFill(dst, w, h, x, y, stack, [&](int64_t cx, int64_t cy) {
        return dst[cy * w + cx] == 0 && ramp.within[wandDifference(picture.at(cx, cy), seed)];
    });

    if (antialias) {
        // Fringe values are never 255, so writing them in place does not change which
        // pixels count as next to a filled one.
        RectI area = filled.inflate(1).intersect(RectI(0, 0, w, h));
        // Only pixels inside the filled rectangle widened by one can touch a filled pixel, so the
        // rest of the canvas is not visited.
        for (int64_t cy = area.y; cy < area.bottom(); ++cy) {
            uint8_t* row = dst + cy * w;
            const uint8_t* above = cy > 0 ? row - w : nullptr;
            const uint8_t* below = cy + 1 < h ? row + w : nullptr;
            for (int64_t cx = area.x; cx < area.right(); ++cx) {
                if (row[cx] != 0) continue;
                bool touches = (cx > 0 && row[cx - 1] == 255) || (cx + 1 < w && row[cx + 1] == 255) ||
                               (above && above[cx] == 255) || (below && below[cx] == 255);
                if (!touches) continue;
                uint8_t v = ramp.value[wandDifference(picture.at(cx, cy), seed)];
                // In this mask 255 means filled, which the touch test relies on, so a fringe pixel
                // is kept below it.
                row[cx] = v == 255 ? 128 : v;
            }
        }
    }
    return nullIfEmpty(out);
}

} // namespace

SelectionPtr magicWand(const Bitmap32& picture, int64_t x, int64_t y, int64_t tolerance, bool contiguous,
                       bool antialias) {
    return wandOver(WandBitmapPixels{picture}, x, y, tolerance, contiguous, antialias);
}

SelectionPtr magicWand(const Tiles& plane, int64_t w, int64_t h, int64_t x, int64_t y, int64_t tolerance,
                       bool contiguous, bool antialias) {
    // Tested before WandTilePixels is built, because its constructor sizes a table from w and h.
    if (w <= 0 || h <= 0) return nullptr;
    return wandOver(WandTilePixels(plane, w, h), x, y, tolerance, contiguous, antialias);
}

// Clears all pixels close to the seed's colour, connected or not, and returns the canvas rectangle
// that was covered. Only stored tiles are written; missing ones can at most widen the rectangle.
RectI magicErase(Tiles& plane, int64_t w, int64_t h, int64_t x, int64_t y, int64_t tolerance, bool antialias) {
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x >= w || y >= h) return {};
    const WandRamp ramp(capTolerance(tolerance), antialias);
    // The seed is copied out, and the temporary with its tile views is gone at the end of this
    // statement, before writeMany asks for writable buffers.
    const uint32_t seed = WandTilePixels(plane, w, h).at(x, y);
    const int64_t columns = (w + Tiles::low) >> Tiles::shift, rows = (h + Tiles::low) >> Tiles::shift;
    // A missing tile reads as the background everywhere: covered whole or not at all.
    const bool blankCovered = ramp.value[wandDifference(plane.background(), seed)] != 0;
    RectI bounds;
    std::vector<TileKey> keys;
    for (int64_t ty = 0; ty < rows; ++ty)
        for (int64_t tx = 0; tx < columns; ++tx) {
            if (plane.stored(tx, ty)) keys.emplace_back(tx, ty);
            else if (blankCovered)
                bounds = bounds.unionWith(RectI(tx * Tiles::size, ty * Tiles::size, Tiles::size, Tiles::size).intersect({0, 0, w, h}));
        }
    std::vector<TilePtr> sources;
    const std::vector<TileBuffer*> tiles = plane.writeMany(keys, sources);
    // One slot per tile, so parallel workers share no result; the slots are merged afterwards on
    // the calling thread.
    std::vector<RectI> reached(keys.size());
    parallelFor(int64_t(keys.size()), 1, [&](int64_t k) {
        TileBuffer* tile = tiles[size_t(k)];
        const TileBuffer* from = sources[size_t(k)].get();
        if (!tile || !from) return;
        const int64_t x0 = int64_t(keys[size_t(k)].tx) << Tiles::shift, y0 = int64_t(keys[size_t(k)].ty) << Tiles::shift;
        const int64_t n = std::min<int64_t>(Tiles::size, w - x0), last = std::min<int64_t>(Tiles::size, h - y0);
        int64_t left = Tiles::size, right = -1, top = -1, bottom = -1;
        uint8_t cov[Tiles::size];
        for (int64_t row = 0; row < Tiles::size; ++row) {
            const uint32_t* s = from->p + (row << Tiles::shift);
            uint32_t* d = tile->p + (row << Tiles::shift);
            if (row >= last) {
                // When the writable buffer is not the source itself, words outside the canvas must
                // be carried over too. This copies rows below the canvas, and the copy after
                // clearRow does the same for columns to its right.
                if (d != s) std::memcpy(d, s, sizeof(uint32_t) * Tiles::size);
                continue;
            }
            wandRun(s, n, seed, ramp, cov);
            Ops::clearRow(d, s, cov, n);
            if (d != s && n < Tiles::size) std::memcpy(d + n, s + n, sizeof(uint32_t) * size_t(Tiles::size - n));
            int64_t a = 0, b = n - 1;
            while (a < n && cov[a] == 0) ++a;
            // Past this point at least one coverage value is nonzero, which is what stops the
            // backward search for b.
            if (a == n) continue;
            while (cov[b] == 0) --b;
            left = std::min(left, a);
            right = std::max(right, b);
            if (top < 0) top = row;
            bottom = row;
        }
        if (top >= 0) reached[size_t(k)] = RectI::ltrb(x0 + left, y0 + top, x0 + right + 1, y0 + bottom + 1);
    });
    for (size_t k = 0; k < keys.size(); ++k) {
        if (!reached[k].isEmpty()) bounds = bounds.unionWith(reached[k]);
        // Untouched: the old buffer again, still shared with the history.
        else if (sources[k] && tiles[k] && tiles[k] != sources[k].get()) plane.put(keys[k].tx, keys[k].ty, sources[k]);
    }
    return bounds;
}


// Grow and similar

namespace {

constexpr int cellCount = 32768;

// Keeps the top five bits of each channel, so a cell spans eight levels per channel. Channels 200,
// 100 and 50 become 25, 12 and 6, giving 25 * 1024 + 12 * 32 + 6 = 25990.
inline int colourCell(uint32_t p) { return int((p >> 19) & 31) << 10 | int((p >> 11) & 31) << 5 | int((p >> 3) & 31); }

// Marks every cell within g cells of a marked one along one axis (stride 1024, 32 or 1).
void dilateAxis(std::vector<uint8_t>& cells, int stride, int g) {
    // Marks go to a separate table, since cells marked in this pass would otherwise spread again.
    std::vector<uint8_t> out(cellCount, 0);
    for (int c = 0; c < cellCount; ++c) {
        if (!cells[size_t(c)]) continue;
        int k = (c / stride) & 31;
        int base = c - k * stride;
        // Limiting the range to 0 to 31 keeps a mark from spilling into the next line of the cube:
        // position 30 with g = 3 marks 27 to 31.
        for (int j = std::max(0, k - g), last = std::min(31, k + g); j <= last; ++j) out[size_t(base + j * stride)] = 1;
    }
    cells.swap(out);
}

} // namespace

// Collects the colours under the selected pixels, widens that set by the tolerance and adds
// matching pixels, either everywhere or only where connected to the selection. Existing coverage
// is kept or raised.
SelectionPtr similar(const Bitmap32& picture, const SelectionPtr& s, int64_t tolerance, bool contiguous) {
    if (!s) return s;
    // A picture of another size has no pixels that match the mask's bytes.
    if (picture.w != s->w || picture.h != s->h) return nullIfEmpty(s);
    int64_t w = s->w, h = s->h;
    const uint8_t* src = s->a;
    RectI b = s->bounds();

    // Different rows may mark the same cell at the same time, so the cells are atomic. Relaxed
    // order is enough because the only value stored is 1 and the table is read after the loop.
    std::unique_ptr<std::atomic<uint8_t>[]> seen(new std::atomic<uint8_t>[cellCount]());
    parallelFor(b.h, rowChunk, [&](int64_t i) {
        int64_t y = b.y + i;
        const uint32_t* p = picture.row(y);
        const uint8_t* m = src + y * w;
        for (int64_t x = b.x; x < b.right(); ++x) {
            if (m[x] < 128 || Px::a(p[x]) == 0) continue;
            auto& cell = seen[size_t(colourCell(p[x]))];
            // Reading first spares repeated writes to memory shared by the workers when many
            // pixels have the same colour.
            if (!cell.load(std::memory_order_relaxed)) cell.store(1, std::memory_order_relaxed);
        }
    });

    int64_t t = capTolerance(tolerance);
    // Rounds the tolerance up to whole cells: 0 gives 0, 1 gives 1 and 32 gives 4, with 31
    // spanning a whole axis. Even at 0, colours in the same cell match, so channels may differ by
    // up to 7.
    int reach = t + 7 < 8 ? 0 : int(std::min<int64_t>((t + 7) / 8, 31));
    std::vector<uint8_t> cells(cellCount);
    for (int c = 0; c < cellCount; ++c) cells[size_t(c)] = seen[size_t(c)].load(std::memory_order_relaxed);
    // One pass per axis turns each marked cell into a cube of marked cells.
    if (reach > 0)
        for (int stride : {1024, 32, 1}) dilateAxis(cells, stride, reach);
    // Taken after the widening, because each pass swaps the table's storage.
    const uint8_t* marked = cells.data();
    auto matches = [marked](uint32_t p) { return Px::a(p) != 0 && marked[colourCell(p)]; };

    auto out = std::make_shared<Selection>(w, h, src);
    uint8_t* dst = out->a;
    if (!contiguous) {
        parallelFor(h, rowChunk, [&](int64_t y) {
            const uint32_t* p = picture.row(y);
            uint8_t* o = dst + y * w;
            for (int64_t x = 0; x < w; ++x)
                if (matches(p[x])) o[x] = 255;
        });
        return nullIfEmpty(out);
    }

    // Breadth first from every selected pixel reaches the same pixels as a scanline fill
    // started at each selected pixel's open neighbours, which keeps the stack short.
    // Selected (>= 128) pixels are never open and filled ones are 255, so both count as visited.
    // One bit per pixel says whether it may join, computed in parallel up front.
    int64_t words = (w + 63) >> 6;
    std::vector<uint64_t> openBits(size_t(words * h), 0);
    parallelFor(h, rowChunk, [&](int64_t y) {
        const uint32_t* p = picture.row(y);
        const uint8_t* m = src + y * w;
        uint64_t* bits = openBits.data() + y * words;
        for (int64_t x = 0; x < w; ++x)
            if (m[x] < 128 && matches(p[x])) bits[x >> 6] |= uint64_t(1) << (x & 63);
    });
    std::vector<Run> stack;
    stack.reserve(4096);
    auto open = [&](int64_t x, int64_t y) { return (openBits[size_t(y * words + (x >> 6))] >> (x & 63)) & 1; };
    auto start = [&](int64_t x, int64_t y) {
        // The open bits are not cleared as pixels are filled, so the mask has to be checked as
        // well. The fill does not test its start, which makes both conditions necessary here.
        if (dst[y * w + x] != 255 && open(x, y)) scanlineFill(dst, w, h, x, y, stack, open);
    };
    for (int64_t y = b.y; y < b.bottom(); ++y) {
        for (int64_t x = b.x; x < b.right(); ++x) {
            if (src[y * w + x] < 128) continue;
            if (x > 0) start(x - 1, y);
            if (x + 1 < w) start(x + 1, y);
            if (y > 0) start(x, y - 1);
            if (y + 1 < h) start(x, y + 1);
        }
    }
    return nullIfEmpty(out);
}

// Colour range

SelectionPtr colorRange(const Bitmap32& picture, uint32_t colour, int64_t fuzziness) {
    int64_t w = picture.w, h = picture.h;
    // At least 1, so the division below is defined even for a fuzziness of zero or less.
    double f = double(std::max<int64_t>(1, fuzziness));
    int cr = Px::r(colour), cg = Px::g(colour), cb = Px::b(colour);
    auto out = make(w, h);
    uint8_t* dst = out->a;
    parallelFor(h, rowChunk, [&](int64_t y) {
        const uint32_t* p = picture.row(y);
        uint8_t* o = dst + y * w;
        for (int64_t x = 0; x < w; ++x) {
            int al = Px::a(p[x]);
            if (al == 0) continue;
            int dr = Px::r(p[x]) - cr, dg = Px::g(p[x]) - cg, db = Px::b(p[x]) - cb;
            double e = std::sqrt(double(dr * dr + dg * dg + db * db) / 3.0);
            // Coverage falls in a straight line with the root mean square of the channel
            // differences and is scaled by alpha. With fuzziness 40 and each channel off by 10, an
            // opaque pixel gets 0.75 * 255, about 191, and one with alpha 128 gets 96. Beyond the
            // fuzziness the value is negative and clamps to 0.
            o[x] = uint8_t(Px::clamp(double(al) * ((1.0 - e / f) * 255.0) / 255.0));
        }
    });
    return nullIfEmpty(out);
}

// Accepts null and returns the same shared object when it is not empty, without copying.
SelectionPtr nullIfEmpty(const SelectionPtr& s) { return s && !s->isEmpty() ? s : nullptr; }

} // namespace Select

} // namespace vintor
