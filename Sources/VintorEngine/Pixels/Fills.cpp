/*
 * Fills a rectangle with a repeating bitmap, or draws a line along a selection's edge, in a Tiles
 * target. The stock tiles are computed from formulas on first request and shared from then on.
 * Both painting routines prepare plain source pixels and hand them to Ops with the opacity, mode
 * and alpha lock, so no blending happens here. Each returns the rectangle it worked on, or an
 * empty one when there is nothing to cover.
 */
#include "VintorEngine/Pixels/Fills.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorEngine/Pixels/Raster.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

namespace vintor::Fills {

namespace {

// The patterns' own hash: wrapping unsigned 32-bit arithmetic throughout.
constexpr uint32_t hash(uint32_t x, uint32_t y, uint32_t s) {
    // s is a seed: the tiles that use this hash pass different ones, so their grain does not
    // coincide.
    uint32_t a = x * 906'844'735u + s * 2'654'435'761u;
    uint32_t b = y * 3'397'313'695u + s * 932'021'353u;
    uint32_t h = a ^ b;
    h ^= h >> 15;
    h *= 739'982'445u;
    h ^= h >> 12;
    h *= 695'872'825u;
    h ^= h >> 15;
    return h;
}

uint32_t rounded(double r, double g, double b) { return Px::rgb(Px::clamp(r), Px::clamp(g), Px::clamp(b)); }

template <class Colour>
std::shared_ptr<const Bitmap32> make(int64_t w, int64_t h, Colour colour) {
    auto b = std::make_shared<Bitmap32>(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) (*b)(x, y) = colour(x, y);
    return b;
}

std::shared_ptr<const Bitmap32> checkerboard() {
    return make(32, 32, [](int64_t x, int64_t y) {
        return (x < 16) == (y < 16) ? Px::rgb(255, 255, 255) : Px::rgb(207, 210, 216);
    });
}

std::shared_ptr<const Bitmap32> stripes() {
    return make(24, 24, [](int64_t x, int64_t y) {
        // The period equals the tile's side, so the diagonals run on unbroken across tile edges.
        return (x + y) % 24 < 12 ? Px::rgb(43, 47, 56) : Px::rgb(232, 234, 238);
    });
}

std::shared_ptr<const Bitmap32> polkaDots() {
    return make(40, 40, [](int64_t x, int64_t y) {
        double cx = double(x) + 0.5, cy = double(y) + 0.5;
        double d = std::min(std::sqrt((cx - 10) * (cx - 10) + (cy - 10) * (cy - 10)),
                            std::sqrt((cx - 30) * (cx - 30) + (cy - 30) * (cy - 30)));
        // Coverage of a dot of radius 6 with a one-pixel soft rim: distance 5.5 gives 1, 6 gives
        // 0.5 and 6.5 gives 0.
        double c = std::clamp(6.5 - d, 0.0, 1.0);
        return rounded(255 - 26 * c, 255 - 183 * c, 255 - 178 * c);
    });
}

std::shared_ptr<const Bitmap32> grid() {
    return make(32, 32, [](int64_t x, int64_t y) {
        // Only the top and left lines are drawn; the next tile supplies the closing ones.
        return x == 0 || y == 0 ? Px::rgb(155, 162, 174) : Px::rgb(255, 255, 255);
    });
}

std::shared_ptr<const Bitmap32> bricks() {
    return make(64, 32, [](int64_t x, int64_t y) {
        const uint32_t mortar = Px::rgb(217, 212, 204);
        int64_t course = y / 16, o = course == 0 ? 0 : 16;
        if (y % 16 < 2 || (x + o) % 32 < 2) return mortar;
        // f is 0-29, so bricks range from (150, 64, 48) to (179, 78, 57).
        uint32_t f = hash(uint32_t((x + o) / 32), uint32_t(course), 3) % 30;
        return Px::rgb(int(150 + f), int(64 + f / 2), int(48 + f / 3));
    });
}

std::shared_ptr<const Bitmap32> noise() {
    return make(128, 128, [](int64_t x, int64_t y) { return Px::gray(int(110 + hash(uint32_t(x), uint32_t(y), 1) % 40)); });
}

std::shared_ptr<const Bitmap32> canvas() {
    return make(64, 64, [](int64_t x, int64_t y) {
        double m = double(hash(uint32_t(x), uint32_t(y), 2) % 9);
        // The sines repeat every 4 columns and every 8 rows, which both divide 64, so the weave
        // joins up between tiles.
        double v = (std::sin(double(x) * std::numbers::pi * 0.5) * 10 * std::sin(double(y) * std::numbers::pi * 0.25) +
                    232) +
                   m - 4;
        return rounded(v, v - 4, v - 14);
    });
}

std::shared_ptr<const Bitmap32> wood() {
    return make(256, 64, [](int64_t x, int64_t y) {
        double fx = double(x);
        double t = std::sin((6 * std::sin(fx / 37) + double(y) + 3 * std::sin(fx / 11)) / 3.2);
        // Dividing x by 3 as an integer stretches each fleck to three pixels along the grain.
        double n = double(hash(uint32_t(x / 3), uint32_t(y), 4) % 12);
        double v = n / 12 * 0.08 + ((0.5 * t + 0.5) * 0.3 + 0.55);
        return rounded(170 * v + 40, 110 * v + 25, 60 * v + 15);
    });
}

} // namespace

const std::vector<Pattern>& builtIn() {
    static std::mutex lock;
    static std::vector<Pattern> cache;
    // Threads arriving during the first call wait here for the finished list; later calls find it
    // filled and skip the build.
    std::lock_guard guard(lock);
    if (cache.empty()) {
        cache = {
            {"Checkerboard", checkerboard()}, {"Stripes", stripes()}, {"Polka Dots", polkaDots()},
            {"Grid", grid()},                 {"Bricks", bricks()},   {"Noise", noise()},
            {"Canvas", canvas()},             {"Wood", wood()},
        };
    }
    // Never changed once built, so the reference stays valid and safe to read unlocked.
    return cache;
}

RectI pattern(Tiles& target, const RectI& r, const Bitmap32& pattern, const SelectionPtr& selection, int opacity,
              BlendMode mode, bool lockAlpha) {
    RectI area = selection ? r.intersect(selection->bounds()) : r;
    // An empty pattern must stop here, since its size is a divisor below.
    if (area.isEmpty() || pattern.w < 1 || pattern.h < 1) return RectI();
    // Pixels beyond the plane's reach would be dropped anyway.
    RectI reach = area.intersect(Tiles::extent());
    if (!reach.isEmpty()) {
        // The fill repeats every pattern height, so one band of at most that many rows
        // stands for the whole rectangle.
        const int64_t pw = pattern.w, ph = pattern.h;
        const int64_t bandRows = std::min(ph, reach.h);
        Bitmap32 band(reach.w, bandRows);
        // The second remainder handles negative positions: x = -5 with a width of 32 gives 27.
        // Counting from the plane's origin, not the rectangle's corner, makes separate fills line
        // up.
        const int64_t x0 = ((reach.x % pw) + pw) % pw;
        parallelFor(bandRows, 16, [&](int64_t i) {
            const uint32_t* src = pattern.row((((reach.y + i) % ph) + ph) % ph);
            uint32_t* dst = band.row(i);
            int64_t sx = x0;
            for (int64_t j = 0; j < reach.w; ++j) {
                dst[j] = src[sx];
                if (++sx == pw) sx = 0;
            }
        });
        Ops::detail::SourceRows rows{band.px, band.w, bandRows, reach.x, reach.y};
        Ops::detail::applyRows(target, reach, rows, selection.get(), opacity, mode, lockAlpha, false);
    }
    return area;
}

RectI stroke(Tiles& target, const Selection& selection, double width, int position, uint32_t colour, int opacity,
             BlendMode mode, bool lockAlpha) {
    // NaN, infinite and too small widths all become 0.5.
    const double w = std::isfinite(width) && width >= 0.5 ? width : 0.5;
    double inner = 0, outer = 0;
    switch (position) {
    case 0: inner = w; break;
    case 1: inner = outer = w / 2; break;
    case 2: outer = w; break;
    default: break;
    }

    RectI area = selection.bounds();
    if (!area.isEmpty()) {
        // Capped so a huge width cannot overflow the rectangle arithmetic.
        int64_t grow = std::min<int64_t>(ceilInt(outer), 100'000);
        // The 2 extra pixels leave room for the soft rim and bring unselected surroundings into
        // the mask. A centred width of 3 has outer 1.5, so the area grows by 4.
        area = area.inflate(grow + 2);
    }
    // This must come before the copy below, which would otherwise read outside the selection's
    // buffer.
    area = area.intersect(RectI(0, 0, selection.w, selection.h));
    if (area.isEmpty()) return RectI();

    const int64_t aw = area.w, ah = area.h;
    auto mask = std::make_unique<SharedBuffer<uint8_t>>(aw * ah, uint8_t(0));
    parallelFor(ah, 64, [&](int64_t y) {
        std::memcpy(mask->p + y * aw, selection.a + (area.y + y) * selection.w + area.x, size_t(aw));
    });

    // Only the maps a side with some extent reads.
    std::shared_ptr<SharedBuffer<float>> insideMap, outsideMap;
    if (inner > 0) insideMap = Raster::distance(mask->p, aw, ah, false, true);
    if (outer > 0) outsideMap = Raster::distance(mask->p, aw, ah, true, false);

    Bitmap32 line(aw, ah);
    // The colour's own alpha byte is dropped; line coverage takes its place.
    const uint32_t rgb = colour & 0x00FFFFFFu;
    const float* in = insideMap ? insideMap->p : nullptr;
    const float* out = outsideMap ? outsideMap->p : nullptr;
    if (in || out) {
        parallelFor(ah, 8, [&](int64_t y) {
            const uint8_t* m = mask->p + y * aw;
            uint32_t* dst = line.row(y);
            for (int64_t x = 0; x < aw; ++x) {
                int64_t i = y * aw + x;
                double a;
                // Soft selection edges are split at 128 into inside and outside. A side without a
                // map stays clear.
                if (m[x] >= 128) {
                    if (!in) continue;
                    // The map holds squared distances. The added half centres a one-pixel fade on
                    // the line's edge: with inner 3, distance 2.5 gives 1, 3 gives 0.5 and 3.5
                    // gives 0.
                    a = inner + 0.5 - std::sqrt(double(in[i]));
                } else {
                    if (!out) continue;
                    a = outer + 0.5 - std::sqrt(double(out[i]));
                }
                if (!(a > 0)) continue;
                a = std::min(a, 1.0);
                dst[x] = rgb | uint32_t(std::round(a * 255)) << 24;
            }
        });
    }
    // Frees the working buffers before compositing to lower peak memory; in and out point into the
    // maps and must not be used past here.
    insideMap.reset();
    outsideMap.reset();
    mask.reset();

    Ops::apply(target, area.x, area.y, line, nullptr, opacity, mode, lockAlpha, false);
    return area;
}

} // namespace vintor::Fills
