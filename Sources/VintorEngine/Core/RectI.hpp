/*
 * Integer rectangles held as a corner and a size, covering x up to but not including right(), and
 * y likewise up to bottom(). A width or height below 1 means empty, yet == compares the raw
 * fields, so two empty rectangles can be unequal. Sums and products are plain int64_t arithmetic,
 * so coordinates must stay small enough not to overflow.
 */
#pragma once

// Integer rectangles.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vintor {

// Rectangles

struct RectI {
    int64_t x = 0;
    int64_t y = 0;
    int64_t w = 0;
    int64_t h = 0;

    constexpr RectI() = default;
    constexpr RectI(int64_t x, int64_t y, int64_t w, int64_t h) : x(x), y(y), w(w), h(h) {}

    static constexpr RectI empty() { return {}; }
    static constexpr RectI ltrb(int64_t l, int64_t t, int64_t r, int64_t b) { return {l, t, r - l, b - t}; }

    constexpr int64_t right() const { return x + w; }
    constexpr int64_t bottom() const { return y + h; }
    constexpr bool isEmpty() const { return w < 1 || h < 1; }
    constexpr int64_t area() const { return isEmpty() ? 0 : w * h; }
    constexpr bool contains(int64_t px, int64_t py) const {
        return x <= px && px < x + w && y <= py && py < y + h;
    }
    // A negative d shrinks: width 10 with d = -5 gives 0, which is empty.
    constexpr RectI inflate(int64_t d) const { return isEmpty() ? *this : RectI(x - d, y - d, w + 2 * d, h + 2 * d); }
    constexpr RectI offset(int64_t dx, int64_t dy) const { return {x + dx, y + dy, w, h}; }
    constexpr RectI intersect(const RectI& o) const {
        int64_t l = x > o.x ? x : o.x, t = y > o.y ? y : o.y;
        int64_t r = right() < o.right() ? right() : o.right();
        int64_t b = bottom() < o.bottom() ? bottom() : o.bottom();
        // Rectangles that merely touch, as x 0 to 10 and 10 to 20, give l = r = 10 and so the
        // all-zero rectangle.
        return (l >= r || t >= b) ? RectI() : RectI(l, t, r - l, b - t);
    }
    // `union` is a C++ keyword.
    constexpr RectI unionWith(const RectI& o) const {
        // Skipping empty operands lets a union start from RectI() without stretching to the
        // origin.
        if (o.isEmpty()) return *this;
        if (isEmpty()) return o;
        int64_t l = x < o.x ? x : o.x, t = y < o.y ? y : o.y;
        int64_t r = right() > o.right() ? right() : o.right();
        int64_t b = bottom() > o.bottom() ? bottom() : o.bottom();
        return {l, t, r - l, b - t};
    }
    std::string description() const;

    constexpr bool operator==(const RectI&) const = default;
};

struct RectIHash {
    size_t operator()(const RectI& r) const noexcept;
};

} // namespace vintor
