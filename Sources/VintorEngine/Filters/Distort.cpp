// Twirl, Pinch, Spherize, Wave, Ripple, ZigZag and Polar Coordinates.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Filters/DistortKernels.hpp"
#include "VintorEngine/Filters/FilterRows.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vintor::Filters {

namespace {

constexpr double distortPi = 3.141592653589793;

// Every x a row step maps at, per column: the left corner, the centre, then
// the sub-columns of 2, 3 and 4 samples. Rows add the bottom corner as slot 11.
constexpr int64_t distortColumnSlots = 11;
constexpr int64_t distortRowSlots = 12;
constexpr int64_t distortBottomSlot = 11;
// Indexed by n, the first slot of the sub-samples: 2 samples use slots 2-3, 3 use 4-6 and 4 use
// 7-10. Slots 0 and 1 hold the corner and the centre.
constexpr int64_t distortSubBase[5] = {0, 0, 2, 4, 7};

// Sub-sample i of n across pixel k, so tables and the row step agree on the
// exact position.
inline double distortSub(int64_t k, int64_t i, int64_t n) {
    // The samples sit in the middle of equal parts of the pixel, which runs from k - 0.5 to k +
    // 0.5: k = 10 with n = 2 gives 9.75 and 10.25.
    return (double(i) + 0.5) / double(n) + double(k) - 0.5;
}

inline Lanes distortSplat(float v) { return Lanes{v, v, v, v}; }

// Bilinear sample of the premultiplied source at (mx, my); edges repeat, or
// columns wrap. Neighbours weighted exactly 0 are not read. The taps are
// premultiplied as they are read: a plane of floats four times the picture's
// size would cost more to write and read than the conversion.
template <bool Wrap>
inline Lanes distortSample(const uint32_t* pixels, int64_t w, int64_t h, double mx, double my) {
    float sy = float(my), sx = float(mx);
    // Clamping has to come before the cast to an integer, which is undefined for values out of
    // range. The comparison is false for NaN, so NaN reads row 0.
    sy = sy > 0.0f ? std::min(sy, float(h - 1)) : 0.0f;
    const int64_t y0 = int64_t(sy);
    const float fy = sy - float(y0);
    const int64_t y1 = y0 + 1 < h ? y0 + 1 : y0;
    int64_t x0, x1;
    float fx;
    if constexpr (Wrap) {
        // The negated test also catches NaN; without it, NaN or a huge value would reach the
        // integer cast below.
        if (!(std::fabs(sx) < 1e6f)) sx = 0.0f;
        const float f = std::floor(sx);
        fx = sx - f;
        // The remainder of a negative number is negative or zero, hence the correction. With w =
        // 100, sx = -0.25 gives fx = 0.75, x0 = 99 and x1 = 0: a quarter of the last column and
        // three quarters of the first.
        x0 = int64_t(f) % w;
        if (x0 < 0) x0 += w;
        x1 = x0 + 1 == w ? 0 : x0 + 1;
    } else {
        sx = sx > 0.0f ? std::min(sx, float(w - 1)) : 0.0f;
        x0 = int64_t(sx);
        fx = sx - float(x0);
        x1 = x0 + 1 < w ? x0 + 1 : x0;
    }
    const uint32_t* row0 = pixels + y0 * w;
    Lanes top = premultiplied(row0[x0]);
    const Lanes gx = distortSplat(fx), hx = distortSplat(1.0f - fx);
    if (fx != 0.0f) top = hx * top + gx * premultiplied(row0[x1]);
    if (fy == 0.0f) return top;
    const uint32_t* row1 = pixels + y1 * w;
    Lanes bottom = premultiplied(row1[x0]);
    if (fx != 0.0f) bottom = hx * bottom + gx * premultiplied(row1[x1]);
    return distortSplat(1.0f - fy) * top + distortSplat(fy) * bottom;
}

inline uint32_t distortPost(Lanes v) {
    Float4 p;
    setLanes(p, v);
    return post(p);
}

// One output row. map(x, y, xKey, yKey) gives the source position of (x, y);
// the keys name the position among those a row step uses, for mappings that
// look them up in tables instead of computing them.
template <bool Wrap, class Map>
void distortRowStep(const Bitmap32& source, uint32_t* out, int64_t y, const Map& map) {
    const int64_t w = source.w, h = source.h;
    // Neighbouring pixels share corners, so two lines of w + 1 positions replace four mappings a
    // pixel.
    Buf<WarpPoint> corners(2 * (w + 1));
    WarpPoint* top = corners.p;
    WarpPoint* bottom = top + (w + 1);
    const double yTop = double(y) - 0.5, yBottom = double(y) + 0.5, yCentre = double(y);
    // The keys must name the positions distortAxisTable fills in: slot 0 for the left or top
    // corner, 1 for the centre, distortSubBase onwards for sub-samples and 11 for the bottom
    // corner.
    const int64_t yKey = y * distortRowSlots;
    for (int64_t j = 0; j <= w; ++j) {
        const double x = double(j) - 0.5;
        top[j] = map(x, yTop, j * distortColumnSlots, yKey);
        bottom[j] = map(x, yBottom, j * distortColumnSlots, yKey + distortBottomSlot);
    }
    const uint32_t* src = source.row(y);
    for (int64_t k = 0; k < w; ++k) {
        const WarpPoint a = top[k], b = top[k + 1], c = bottom[k], d = bottom[k + 1];
        const double spanX = std::max(std::max(a.x, b.x), std::max(c.x, d.x)) -
                             std::min(std::min(a.x, b.x), std::min(c.x, d.x));
        const double spanY = std::max(std::max(a.y, b.y), std::max(c.y, d.y)) -
                             std::min(std::min(a.y, b.y), std::min(c.y, d.y));
        const double ext = std::max(spanX, spanY);
        if (ext > 1.5) {
            // An extent of 2.4 takes 3 x 3 samples and exactly 2.0 still takes 2 x 2. Above 3.0 it
            // stays at 4 x 4, which caps the cost at 16 samples a pixel.
            const int64_t n = ext > 3.0 ? 4 : ext > 2.0 ? 3 : 2;
            const int64_t base = distortSubBase[n];
            Lanes sum = distortSplat(0.0f);
            for (int64_t l = 0; l < n; ++l) {
                const double sy = distortSub(y, l, n);
                for (int64_t i = 0; i < n; ++i) {
                    const WarpPoint p =
                        map(distortSub(k, i, n), sy, k * distortColumnSlots + base + i, yKey + base + l);
                    sum = sum + distortSample<Wrap>(source.px, w, h, p.x, p.y);
                }
            }
            // The mean is taken while colours are still premultiplied, so transparent samples
            // lower the coverage without tinting the result.
            out[k] = distortPost(sum / distortSplat(float(n * n)));
        } else {
            const double x = double(k);
            const WarpPoint p = map(x, yCentre, k * distortColumnSlots + 1, yKey + 1);
            // Copying an unmoved pixel avoids the rounding of premultiplying and back. The test is
            // reached only when the corners spread by at most 1.5, so an unmoved centre with
            // stretched corners is still supersampled.
            out[k] = p.x == x && p.y == yCentre ? src[k] : distortPost(distortSample<Wrap>(source.px, w, h, p.x, p.y));
        }
    }
}

// Rows can run in parallel because a step writes only its own row, and it assigns all w pixels
// there, so the bitmap needs no fill beforehand. The threads share map, so calling it must not
// change any state.
template <bool Wrap, class Map>
std::shared_ptr<Bitmap32> distortWarp(const Bitmap32& source, FilterContext& context, const Map& map) {
    const int64_t w = source.w, h = source.h;
    auto out = std::make_shared<Bitmap32>(w, h, Bitmap32::Unfilled{});
    par(context, h, 0.1, 1.0, [&](int64_t y) { distortRowStep<Wrap>(source, out->row(y), y, map); });
    return out;
}

// A caller's mapping, which has no use for the keys.
struct DistortPlainMap {
    const WarpMapping& mapping;
    WarpPoint operator()(double x, double y, int64_t, int64_t) const { return mapping(x, y); }
};

// The oval engine's mapping around a radial one.
template <class Radial>
struct DistortOvalMap {
    double cx, cy, rx, ry;
    Radial radial;
    WarpPoint operator()(double x, double y, int64_t, int64_t) const {
        const double tx = (x - cx) / rx, ty = (y - cy) / ry;
        const double r = std::sqrt(tx * tx + ty * ty);
        // Points on or beyond the rim stay in place. The centre is left out because pinchPoint
        // would raise 0 to a power there and spherizePoint would divide by 0.
        if (r >= 1.0 || r < 1e-9) return {x, y};
        const WarpPoint uv = radial(tx, ty, r);
        return {cx + rx * uv.x, cy + ry * uv.y};
    }
};

template <class Radial>
std::shared_ptr<Bitmap32> distortOval(const Bitmap32& source, FilterContext& context, Radial radial) {
    const double w = double(source.w), h = double(source.h);
    // Pixel centres lie at whole numbers, so w = 100 gives the centre 49.5 and the half-width 50:
    // the ellipse touches the outer pixel edges at -0.5 and 99.5. The floor of 0.5 keeps the
    // divisors above zero.
    const DistortOvalMap<Radial> map{(w - 1.0) / 2.0, (h - 1.0) / 2.0, std::max(w / 2.0, 0.5), std::max(h / 2.0, 0.5),
                                     std::move(radial)};
    return distortWarp<false>(source, context, map);
}

// A mapping that adds shift(y) across and shift(x) down, the shifts computed
// once for every position a row step uses: Wave and Ripple, whose sines each
// follow one coordinate only.
struct DistortShiftMap {
    std::vector<double> byRow;    // added to x, h x 12 keys
    std::vector<double> byColumn; // added to y, (w + 1) x 11 keys
    WarpPoint operator()(double x, double y, int64_t xKey, int64_t yKey) const {
        return {x + byRow[size_t(yKey)], y + byColumn[size_t(xKey)]};
    }
};

// Evaluates shift at the positions distortRowStep looks up. For j = 10, slot 0 holds shift(9.5),
// slot 1 shift(10), and slots 2 and 3 shift(9.75) and shift(10.25).
template <class Shift>
std::vector<double> distortAxisTable(int64_t count, int64_t slots, bool bottomSlot, const Shift& shift) {
    std::vector<double> table(size_t(count * slots));
    for (int64_t j = 0; j < count; ++j) {
        double* at = table.data() + j * slots;
        at[0] = shift(double(j) - 0.5);
        at[1] = shift(double(j));
        for (int64_t n = 2; n <= 4; ++n)
            for (int64_t i = 0; i < n; ++i) at[distortSubBase[n] + i] = shift(distortSub(j, i, n));
        // Only the row table has this slot. In a table of 11 slots the index would fall into the
        // next entry, and after the last entry outside the vector.
        if (bottomSlot) at[distortBottomSlot] = shift(double(j) + 0.5);
    }
    return table;
}

// The column table has one entry more than the picture is wide, because the right corner of the
// last pixel is looked up as the left corner of column w. Rows have their own bottom slot instead.
template <class AcrossFromY, class DownFromX>
std::shared_ptr<Bitmap32> distortShifted(const Bitmap32& source, FilterContext& context, const AcrossFromY& across,
                                         const DownFromX& down) {
    DistortShiftMap map;
    map.byRow = distortAxisTable(source.h, distortRowSlots, true, across);
    map.byColumn = distortAxisTable(source.w + 1, distortColumnSlots, false, down);
    return distortWarp<false>(source, context, map);
}

// Wave's displacement for one sine value: sine, triangle or square.
inline double distortWaveShape(int64_t type, double s) {
    // The arcsine runs from -pi/2 to pi/2 and the factor is 2/pi, which gives a triangle wave
    // between -1 and 1: s = 0.5 becomes 1/3.
    if (type == 1) return std::asin(s) * 0.6366197723675814;
    // A sine of exactly 0 counts as the upper half, so a square wave has no unmoved points in
    // between.
    if (type == 2) return s >= 0.0 ? 1.0 : -1.0;
    return s;
}

inline double distortRippleLength(double size) { return size < 0.5 ? 8.0 : size < 1.5 ? 18.0 : 40.0; }

} // namespace

// Engines

std::shared_ptr<Bitmap32> warp(const Bitmap32& source, FilterContext& context, bool wrapX, const WarpMapping& mapping) {
    const DistortPlainMap map{mapping};
    return wrapX ? distortWarp<true>(source, context, map) : distortWarp<false>(source, context, map);
}

std::shared_ptr<Bitmap32> warpOval(const Bitmap32& source, FilterContext& context, const RadialMapping& radial) {
    return distortOval(source, context, [&radial](double tx, double ty, double r) { return radial(tx, ty, r); });
}

// Mappings

WarpPoint twirlPoint(double angle, double tx, double ty, double r) {
    const double a = angle * distortPi / 180.0;
    // The turn fades with the square of the distance from the rim: angle 90 at r = 0.5 gives 90 x
    // 0.25 = 22.5 degrees, and r = 1 gives none, so the oval joins its surroundings without a
    // step. The sign is negative because the result is the place to read from; the picture itself
    // turns the other way.
    const double phi = -a * ((1.0 - r) * (1.0 - r));
    const double c = std::cos(phi), s = std::sin(phi);
    return {tx * c - ty * s, tx * s + ty * c};
}

WarpPoint pinchPoint(double amount, double tx, double ty, double r) {
    const double k = amount / 100.0 * 0.5;
    // Amount 100 gives k = 0.5, and r = 0.5 then gives 0.7071^-0.5 = 1.19: the source lies farther
    // out, so the picture shrinks towards the centre. Negative amounts enlarge it. At the rim the
    // sine is 1, so s is 1 for any amount.
    const double s = std::pow(std::sin(r * distortPi / 2.0), -k);
    return {tx * s, ty * s};
}

WarpPoint spherizePoint(double amount, double tx, double ty, double r) {
    const double k = amount / 100.0;
    // This is the source radius at full strength. Both curves run from 0 to 1, which keeps the rim
    // in place: r = 0.5 reads from 1/3 for positive amounts, which enlarges the middle, and from
    // 0.707 for negative ones.
    const double e = k > 0.0 ? std::asin(r) / (distortPi / 2.0) : std::sin(distortPi * r * 0.5);
    // Blends from r to e by the strength, then divides by r to get a factor for tx and ty. Amount
    // 50 at r = 0.5 gives (0.5 x (1/3 - 1/2) + 1/2) / 0.5 = 0.833.
    const double c = (std::fabs(k) * (e - r) + r) / r;
    return {tx * c, ty * c};
}

WarpPoint zigzagPoint(double amount, double ridges, double style, double tx, double ty, double r) {
    const double k = amount / 100.0;
    // The sine makes the rings and 1 - r fades them to 0 at the rim. Five ridges put zeros at r =
    // 0.2, 0.4 and so on; amount 10 at r = 0.1 gives 0.9 x 1 x 0.1 = 0.09.
    const double c = (1.0 - r) * std::sin(ridges * distortPi * r) * k;
    const int64_t kind = toInt(style);
    // In this case c is a turn in radians. For kind 1 it is a relative change of the radius, and
    // for the remaining kinds an equal shift on both axes, measured in half-widths and
    // half-heights.
    if (kind == 0) {
        const double cs = std::cos(c), sn = std::sin(c);
        return {tx * cs - ty * sn, tx * sn + ty * cs};
    }
    if (kind == 1) return {tx * (1.0 + c), ty * (1.0 + c)};
    return {tx + 0.35 * c, ty + 0.35 * c};
}

// The shift across follows y and the shift down follows x. A sine with wavelength 120 and
// amplitude 20 moves x by the full 20 pixels at y = 30, a quarter wave. wave repeats this formula,
// so both have to change together.
WarpPoint wavePoint(double wavelength, double amplitude, double type, double x, double y) {
    const double k = 2.0 * distortPi / wavelength;
    const int64_t kind = toInt(type);
    const double f = distortWaveShape(kind, std::sin(k * y)), g = distortWaveShape(kind, std::sin(k * x));
    return {x + amplitude * f, y + amplitude * g};
}

WarpPoint ripplePoint(double amount, double size, double x, double y) {
    const double length = distortRippleLength(size);
    // The strength grows with the wavelength: amount 100 at the medium length gives 18 x 0.125 =
    // 2.25 pixels.
    const double a = amount / 100.0 * length * 0.125;
    const double k = 2.0 * distortPi / length;
    // The factor 0.83 lengthens the wave of the shift down and the phase of 1 offsets it, so the
    // two directions do not run in step.
    return {x + a * std::sin(k * y), y + a * std::sin(0.83 * k * x + 1.0)};
}

WarpPoint polarPoint(double convert, double w, double h, double x, double y) {
    const double twoPi = 2.0 * distortPi;
    if (convert < 0.5) {
        const double px = (x + 0.5 - w / 2.0) / (w / 2.0), py = (y + 0.5 - h / 2.0) / (h / 2.0);
        // The angle starts straight up and grows clockwise, as y points down. A point straight to
        // the right has theta = pi/2 and reads at three quarters of the width.
        double theta = std::atan2(px, -py);
        // atan2 gives angles from -pi to pi; raising the negative ones makes theta run through one
        // turn from 0.
        if (theta < 0.0) theta += twoPi;
        // The middle of a side has radius 1 and reads the last row. The picture's corners lie
        // farther out, where sampling repeats that row.
        return {(1.0 - theta / twoPi) * w - 0.5, std::sqrt(px * px + py * py) * h - 0.5};
    }
    // Undoes the formulas above: phi comes from the column, and rho grows from near 0 in the top
    // row to near 1 in the bottom row. Parts of the source outside its inscribed ellipse are thus
    // left out.
    const double phi = (1.0 - (x + 0.5) / w) * twoPi;
    const double rho = (y + 0.5) / h;
    return {w / 2.0 + (w / 2.0) * rho * std::sin(phi) - 0.5, h / 2.0 - (h / 2.0) * rho * std::cos(phi) - 0.5};
}

// Filters

std::shared_ptr<Bitmap32> twirl(const Bitmap32& source, double angle, FilterContext& context) {
    if (angle == 0.0) return source.clone();
    // Passing the lambda straight to distortOval, not through warpOval, spares a std::function
    // call for each mapped position.
    return distortOval(source, context, [angle](double tx, double ty, double r) { return twirlPoint(angle, tx, ty, r); });
}

std::shared_ptr<Bitmap32> pinch(const Bitmap32& source, double amount, FilterContext& context) {
    if (amount == 0.0) return source.clone();
    return distortOval(source, context,
                       [amount](double tx, double ty, double r) { return pinchPoint(amount, tx, ty, r); });
}

std::shared_ptr<Bitmap32> spherize(const Bitmap32& source, double amount, FilterContext& context) {
    if (amount == 0.0) return source.clone();
    return distortOval(source, context,
                       [amount](double tx, double ty, double r) { return spherizePoint(amount, tx, ty, r); });
}

std::shared_ptr<Bitmap32> zigzag(const Bitmap32& source, double amount, double ridges, double style,
                                 FilterContext& context) {
    if (amount == 0.0) return source.clone();
    return distortOval(source, context, [amount, ridges, style](double tx, double ty, double r) {
        return zigzagPoint(amount, ridges, style, tx, ty, r);
    });
}

std::shared_ptr<Bitmap32> wave(const Bitmap32& source, double wavelength, double amplitude, double type,
                               FilterContext& context) {
    if (amplitude == 0.0) return source.clone();
    // The same arithmetic as wavePoint, one coordinate at a time.
    const double k = 2.0 * distortPi / wavelength;
    const int64_t kind = toInt(type);
    const auto shift = [=](double v) { return amplitude * distortWaveShape(kind, std::sin(k * v)); };
    // One function serves both axes, and the sines are computed 12 times a row and 11 times a
    // column instead of twice for each position. The wavelength is a divisor and must not be 0;
    // the filter row's minimum is 1.
    return distortShifted(source, context, shift, shift);
}

std::shared_ptr<Bitmap32> ripple(const Bitmap32& source, double amount, double size, FilterContext& context) {
    if (amount == 0.0) return source.clone();
    // The same arithmetic as ripplePoint, one coordinate at a time.
    const double length = distortRippleLength(size);
    const double a = amount / 100.0 * length * 0.125;
    const double k = 2.0 * distortPi / length;
    // The order matters: the first function takes y and is added to x, the second takes x and is
    // added to y.
    return distortShifted(
        source, context, [=](double y) { return a * std::sin(k * y); },
        [=](double x) { return a * std::sin(0.83 * k * x + 1.0); });
}

std::shared_ptr<Bitmap32> polar(const Bitmap32& source, double convert, FilterContext& context) {
    const double w = double(source.w), h = double(source.h);
    const auto mapping = [=](double x, double y, int64_t, int64_t) { return polarPoint(convert, w, h, x, y); };
    // Rectangular to polar brings the left and right edges together along the line straight up
    // from the centre, so samples there have to wrap or a seam would show. The limit of 0.5 must
    // match the one in polarPoint.
    return convert < 0.5 ? distortWarp<true>(source, context, mapping) : distortWarp<false>(source, context, mapping);
}

// A name read in a lambda has to match the one declared beside it exactly, because
// FilterParams::number throws for a name it can't find.
void addDistortRows(std::vector<FilterKindPtr>& table) {
    table.push_back(make("twirl", "Twirl", "Distort", {ParamSpec::make("Angle", -999, 999, 50, 0, "°")},
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             return twirl(bitmap, params.number("Angle"), context);
                         },
                         FilterMargin::picture));
    table.push_back(make("pinch", "Pinch", "Distort", {ParamSpec::make("Amount", -100, 100, 50, 0, "%")},
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             return pinch(bitmap, params.number("Amount"), context);
                         },
                         FilterMargin::picture));
    table.push_back(make("spherize", "Spherize", "Distort", {ParamSpec::make("Amount", -100, 100, 100, 0, "%")},
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             return spherize(bitmap, params.number("Amount"), context);
                         },
                         FilterMargin::picture));
    // The order of the Type choices is tied to distortWaveShape, where 1 is the triangle, 2 the
    // square and other values the sine.
    table.push_back(make("wave", "Wave", "Distort",
                         {
                             ParamSpec::make("Wavelength", 1, 999, 120, 0, " px"),
                             ParamSpec::make("Amplitude", 0, 999, 20, 0, " px"),
                             pick("Type", 0, "Sine", "Triangle", "Square"),
                         },
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             return wave(bitmap, params.number("Wavelength"), params.number("Amplitude"),
                                         params.number("Type"), context);
                         },
                         FilterMargin::picture));
    table.push_back(make("ripple", "Ripple", "Distort",
                         {
                             ParamSpec::make("Amount", -999, 999, 100, 0, "%"),
                             pick("Size", 1, "Small", "Medium", "Large"),
                         },
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             return ripple(bitmap, params.number("Amount"), params.number("Size"), context);
                         },
                         FilterMargin::picture));
    // The Style index selects the branch in zigzagPoint; the default of 2 takes the equal shift on
    // both axes.
    table.push_back(make("zigzag", "ZigZag", "Distort",
                         {
                             ParamSpec::make("Amount", -100, 100, 10),
                             ParamSpec::make("Ridges", 1, 20, 5),
                             pick("Style", 2, "Around Center", "Out From Center", "Pond Ripples"),
                         },
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             return zigzag(bitmap, params.number("Amount"), params.number("Ridges"),
                                           params.number("Style"), context);
                         },
                         FilterMargin::picture));
    // Index 0 lies below polarPoint's limit of 0.5 and index 1 above it, so reordering the choices
    // would swap the conversions.
    table.push_back(make("polar", "Polar Coordinates", "Distort",
                         {pick("Convert", 0, "Rectangular to Polar", "Polar to Rectangular")},
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             return polar(bitmap, params.number("Convert"), context);
                         },
                         FilterMargin::picture));
}

} // namespace vintor::Filters
