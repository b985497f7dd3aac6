/*
 * Turns a vector mask's path records into an 8-bit coverage plane, and tells whether a stroke
 * descriptor is switched on. `vector` walks the fixed-size records, gathers knots into subpaths,
 * flattens each finished one into a polygon, then merges the polygons one by one into a plane
 * clipped to the caller's area. The order of the subpaths matters, because each operation works on
 * the result of those before it. Point and area limits stop oversized input, and `charge`, when
 * set, is told of the memory before it is taken.
 */
#include "VintorEngine/Files/Psd/PsdLoader.hpp"

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Files/Psd/PsdCompression.hpp"
#include "VintorEngine/Files/Psd/PsdDescriptor.hpp"
#include "VintorEngine/Pixels/Raster.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vintor {

namespace {

// A path record's size, and the most polygon points one vector mask may have.
constexpr int64_t vectorRecord = 26;
constexpr int64_t vectorMaxPoints = 4'194'304;
// The largest plane `vector` agrees to build, at one byte a pixel: 32,768 by 32,768, for example.
constexpr int64_t vectorMaxArea = 1'073'741'824;
// Coordinates are held to this limit before they become integers, since converting a double beyond
// the integer's range is undefined.
constexpr double vectorFar = 100'000'000;

// Big-endian reads without a bounds check: the caller makes sure the bytes are there.
uint32_t vectorU16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t vectorU32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
// A signed 8.24 fixed-point fraction.
double vectorFixed(const uint8_t* p) { return double(int32_t(vectorU32(p))) / 16'777'216.0; }

// `vector` treats the four knot selectors alike, and likewise the two length selectors, each of
// which starts a new subpath.
bool vectorIsKnot(uint32_t selector) { return selector == 1 || selector == 2 || selector == 4 || selector == 5; }
bool vectorIsLength(uint32_t selector) { return selector == 0 || selector == 3; }

struct VectorSubpath {
    int op = 0;
    Raster::Polygon points;
};

// The extremes of polygon points.
struct VectorExtent {
    // The infinities stand for "no point yet". `pixels` needs at least one added point, because it
    // bounds the minimum only from below and the maximum only from above.
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;

    void add(const Raster::Polygon& points) {
        for (const auto& point : points) {
            minX = std::min(minX, point.first);
            minY = std::min(minY, point.second);
            maxX = std::max(maxX, point.first);
            maxY = std::max(maxY, point.second);
        }
    }
    // The pixels the points touch, kept within ±100,000,000: one more to the right and below.
    // Points all beyond the limit on one side give an empty rectangle.
    RectI pixels() const {
        // Extremes of 2.3 and 5.0 give x0 = 2 and x1 = 6, so a width of 4.
        int64_t x0 = int64_t(std::floor(std::max(-vectorFar, minX)));
        int64_t y0 = int64_t(std::floor(std::max(-vectorFar, minY)));
        int64_t x1 = int64_t(std::ceil(std::min(vectorFar, maxX))) + 1;
        int64_t y1 = int64_t(std::ceil(std::min(vectorFar, maxY))) + 1;
        return {x0, y0, x1 - x0, y1 - y0};
    }
};

RectI vectorBounds(const Raster::Polygon& points) {
    VectorExtent e;
    e.add(points);
    return e.pixels();
}

// Divides by 255 rounding to the nearest.
int vectorD(int x) { return ((x + 128) + ((x + 128) >> 8)) >> 8; }

// Merges coverage `c` into mask value `m`, both 0 to 255. With m = 200 and c = 128, exclusion (0)
// gives 128, subtraction (2) gives 100, intersection (3) gives 100, and any other code unites to
// 228.
int vectorApply(int op, int m, int c) {
    switch (op) {
    case 0: return std::min(255, std::max(0, m + c - 2 * vectorD(m * c)));
    case 2: return vectorD(m * (255 - c));
    case 3: return vectorD(m * c);
    default: return m + c - vectorD(m * c);
    }
}

// Zeroes the values of `live` that lie outside `keep`, within a plane over `rect`.
void vectorClearOutside(uint8_t* values, const RectI& rect, const RectI& live, const RectI& keep) {
    // Clears columns `from` up to but not including `to` of one row, in the same coordinates as
    // `rect`.
    auto clear = [&](int64_t y, int64_t from, int64_t to) {
        if (from >= to) return;
        uint8_t* row = values + (y - rect.y) * rect.w;
        std::fill(row + (from - rect.x), row + (to - rect.x), uint8_t(0));
    };
    for (int64_t y = live.y; y < live.bottom(); ++y) {
        if (keep.isEmpty() || y < keep.y || y >= keep.bottom()) {
            clear(y, live.x, live.right());
            continue;
        }
        // The min and max hold both spans within `live` even when `keep` lies wholly to its left
        // or right; one span is then empty and the other covers the row.
        clear(y, live.x, std::min(live.right(), keep.x));
        clear(y, std::max(live.x, keep.right()), live.right());
    }
}

} // namespace

// The result's rectangle is the shape's box within `area`, and `def` is the mask value everywhere
// outside it. Input shorter than the 8-byte head throws.
PsdMaskData PsdLoader::vector(const std::vector<uint8_t>& bytes, const RectI& area, bool& disabled) {
    const int64_t size = int64_t(bytes.size());
    if (size < 8) throw PsdFail::end();
    const uint8_t* b = bytes.data();
    const uint32_t flags = vectorU32(b + 4);
    disabled = (flags & 4) != 0;
    const bool invert = (flags & 1) != 0;

    std::vector<VectorSubpath> done;
    std::optional<std::vector<std::vector<double>>> knots;
    int op = 0;
    int64_t total = 0;
    uint32_t initialFill = 0;
    // Ends the open subpath. Fewer than two knots make no polygon and are dropped; otherwise the
    // points are counted and charged before `flatten` builds them.
    auto close = [&] {
        if (knots && knots->size() >= 2) {
            int64_t count = flatSize(*knots);
            if (count > vectorMaxPoints - total) throw PsdFail::broken(psdDamaged);
            total += count;
            if (charge) charge(count * int64_t(sizeof(Raster::Point)) + int64_t(sizeof(VectorSubpath)));
            done.push_back({op, flatten(*knots)});
        }
        knots.reset();
    };

    // A tail shorter than a whole record is ignored.
    for (int64_t at = 8; at + vectorRecord <= size; at += vectorRecord) {
        const uint8_t* rec = b + at;
        const uint32_t selector = vectorU16(rec);
        if (vectorIsKnot(selector)) {
            // Knots ahead of the first length record belong to no subpath.
            if (!knots) continue;
            const double sx = double(w), sy = double(h);
            // A record holds the vertical value before the horizontal one, both as fractions, so
            // they are swapped to x, y and scaled: 0.5 with `w` at 800 becomes 400.
            knots->push_back({vectorFixed(rec + 6) * sx, vectorFixed(rec + 2) * sy, vectorFixed(rec + 14) * sx,
                              vectorFixed(rec + 10) * sy, vectorFixed(rec + 22) * sx, vectorFixed(rec + 18) * sy});
        } else if (vectorIsLength(selector)) {
            close();
            // The code is signed: 0xFFFF becomes -1, which unites like any code without a case of
            // its own.
            op = int(int16_t(uint16_t(vectorU16(rec + 4))));
            // Each knot gives at least one point: count them before making room for them.
            int64_t count = 0;
            for (int64_t next = at + vectorRecord; next + vectorRecord <= size; next += vectorRecord) {
                const uint32_t s = vectorU16(b + next);
                if (vectorIsLength(s)) break;
                if (vectorIsKnot(s)) ++count;
            }
            // A lone knot is dropped by `close`, so it is not held against the limit.
            if (count >= 2 && count > vectorMaxPoints - total) throw PsdFail::broken(psdDamaged);
            if (charge) charge(count * int64_t(sizeof(std::vector<double>) + 6 * sizeof(double)));
            knots.emplace();
            knots->reserve(size_t(count));
        } else if (selector == 8) {
            initialFill = vectorU16(rec + 2);
        }
    }
    // The last subpath has no length record after it to close it.
    close();

    PsdMaskData out;
    if (done.empty()) {
        // Without a usable subpath the mask hides nothing, or everything when inverted, and needs
        // no plane.
        out.def = invert ? 0 : 255;
        return out;
    }

    VectorExtent extent;
    for (const VectorSubpath& sub : done) extent.add(sub.points);
    const RectI bounds = extent.pixels();
    const RectI rect = bounds.intersect(area);
    // Dividing avoids the overflow that multiplying width by height could cause.
    if (rect.w > 0 && rect.h > 0 && rect.w > vectorMaxArea / rect.h) throw PsdFail::tooLarge();

    // A shape whose first part subtracts or intersects works on the whole canvas, as the
    // file's own composite shows it: there is nothing before it to take from.
    const bool fromAll = initialFill != 0 || done.front().op == 2 || done.front().op == 3;
    const uint8_t start = fromAll ? 255 : 0;
    out.def = start;
    out.rect = rect;
    if (!rect.isEmpty()) {
        if (charge) charge(rect.area());
        out.v = std::make_shared<SharedBuffer<uint8_t>>(rect.area(), start);
    }
    // Outside `live` every value of the plane is 0, so an intersection only clears what it must.
    RectI live = start ? rect : RectI();
    for (VectorSubpath& sub : done) {
        // Set ahead of the empty check, so the value outside is right even when the plane has no
        // pixels.
        if (sub.op == 3) out.def = 0;
        if (rect.isEmpty()) continue;
        // Coverage only over the subpath's own box: outside it the coverage is 0, which
        // leaves every operation but intersection without effect.
        const RectI box = vectorBounds(sub.points).intersect(rect);
        if (sub.op == 3) {
            // An empty `box` clears all of `live`, which is the whole effect of intersecting with
            // nothing.
            vectorClearOutside(out.v->p, rect, live, box);
            live = live.intersect(box);
        } else if (sub.op != 2) {
            // Subtraction only lowers values, so it leaves `live` as it is.
            live = live.unionWith(box);
        }
        if (box.isEmpty()) continue;
        // The coverage, and the filler's list of edges.
        if (charge) charge(box.area() + int64_t(sub.points.size()) * 4 * int64_t(sizeof(double)));
        SharedBuffer<uint8_t> coverage(box.area(), uint8_t(0));
        // The coverage buffer starts at the box's corner, so the points move there too.
        for (auto& point : sub.points) {
            point.first -= double(box.x);
            point.second -= double(box.y);
        }
        std::vector<Raster::Polygon> one;
        one.push_back(std::move(sub.points));
        Raster::fillPolygons(box.w, box.h, one, true, coverage.p);
        uint8_t* values = out.v->p;
        const uint8_t* c = coverage.p;
        const int subOp = sub.op;
        // Each index changes one pixel of its own, so the ranges do not depend on one another.
        // With a box 10 wide, index 23 is row 2, column 3.
        Psd::span(box.area(), [&](int64_t begin, int64_t end) {
            for (int64_t i = begin; i < end; ++i) {
                int64_t y = i / box.w, x = i % box.w;
                uint8_t& m = values[(box.y - rect.y + y) * rect.w + (box.x - rect.x + x)];
                m = uint8_t(vectorApply(subOp, m, c[i]));
            }
        });
    }
    if (invert) {
        // The value outside must flip together with the plane, or the mask would show a seam at
        // the rectangle's edge.
        out.def = 255 - out.def;
        if (out.v) {
            uint8_t* values = out.v->p;
            Psd::span(out.v->count, [&](int64_t begin, int64_t end) {
                for (int64_t i = begin; i < end; ++i) values[i] = uint8_t(255 - values[i]);
            });
        }
    }
    return out;
}

// The descriptor starts after four leading bytes. Short data, a `PsdFail` or a missing flag all
// count as no stroke; other exceptions pass through.
bool PsdLoader::strokeOn(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 4) return false;
    try {
        PsdReader reader(bytes.data() + 4, int64_t(bytes.size()) - 4, nullptr);
        std::shared_ptr<PsdDesc> d = Psd::readDesc(reader, 0);
        return d && d->boolean("strokeEnabled").value_or(false);
    } catch (const PsdFail&) {
        return false;
    }
}

} // namespace vintor
