// Lens Correction: one resampling pass for distortion, colour fringes,
// vignetting, perspective, tilt and framing.

#include "VintorEngine/Filters/FilterRows.hpp"
#include "VintorEngine/Filters/LensCorrectionKernels.hpp"
#include "VintorEngine/Pixels/Warp.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

namespace vintor::Filters {

namespace {

// Corrects a picture by working backwards: for each output pixel it finds the source position that
// belongs there and samples it bilinearly. lensCorrect turns the sliders into one LensPass, picks
// the row function compiled for the corrections in use and runs it over the rows in parallel,
// which works because rows only read the pass. Positions are measured from the picture's centre
// and go through perspective, then tilt and scale, then distortion, and the vignette gain uses the
// resulting source position. The pass must be complete before the first row runs.
enum LensEdge { lensTransparent = 0, lensExtend = 1, lensBlack = 2, lensWhite = 3 };

// Everything a row needs, fixed for the whole pass.
struct LensPass {
    const Float4* src = nullptr;
    int64_t w = 0, h = 0;
    // Half the width, half the height and the squared half-diagonal, so a squared distance divided
    // by R2 is 0 at the centre and 1 at a corner.
    double W = 0, H = 0, R2 = 0;
    double k = 0, sR = 1, sG = 1, sB = 1, A = 0, v = 0, cosT = 1, sinT = 0, S = 1;
    // The last pixel centres' positions and the bounds past which a sample is edge colour.
    float maxX = 0, maxY = 0;
    double right = 0, bottom = 0;
    bool extend = false;
    Lanes edge{0, 0, 0, 0};
    uint32_t edgeWord = 0;
    // Takes output positions to source positions, and is read only by the Perspective row
    // functions.
    Matrix4x4 map;
};

inline Lanes lensSplat(float f) { return Lanes{f, f, f, f}; }

// The premultiplied source at a centred position, bilinear in single
// precision; outside the picture the edge colour unless edges extend.
inline Lanes lensSample(const LensPass& s, double cx, double cy) {
    // From centred coordinates to pixel indices, where pixel centres are whole numbers: the first
    // column's centre, 0.5 - W, becomes 0.
    const double x = cx + s.W - 0.5, y = cy + s.H - 0.5;
    // The picture reaches half a pixel beyond its outermost centres, so a position between -0.5
    // and 0 still takes the border pixel.
    if (!s.extend && (x < -0.5 || y < -0.5 || x > s.right || y > s.bottom)) return s.edge;
    float fx = float(x), fy = float(y);
    // Written so that NaN also becomes 0, which keeps the conversion to an index below defined.
    fx = fx > 0.0f ? std::min(fx, s.maxX) : 0.0f;
    fy = fy > 0.0f ? std::min(fy, s.maxY) : 0.0f;
    const int64_t x0 = int64_t(fx), y0 = int64_t(fy);
    // On the last column or row both neighbours are the same pixel, so nothing past the buffer is
    // read.
    const int64_t x1 = std::min(x0 + 1, s.w - 1), y1 = std::min(y0 + 1, s.h - 1);
    // A weight of exactly 0 multiplies finite lanes, so taking every term
    // gives the same sums as leaving those terms out.
    const float ax = fx - float(x0), ay = fy - float(y0);
    const Lanes wx = lensSplat(ax), wy = lensSplat(ay);
    const Lanes vx = lensSplat(1.0f - ax), vy = lensSplat(1.0f - ay);
    const Float4* r0 = s.src + y0 * s.w;
    const Float4* r1 = s.src + y1 * s.w;
    return wy * (wx * lanesOf(r1[x1]) + vx * lanesOf(r1[x0])) + vy * (wx * lanesOf(r0[x1]) + vx * lanesOf(r0[x0]));
}

// Each flag compiles its step in or out, so the pixel loop never tests which corrections are on.
template <bool Perspective, bool Fringe, bool Vignette>
void lensRow(const LensPass& s, int64_t j, uint32_t* out) {
    const double py0 = double(j) + 0.5 - s.H;
    for (int64_t i = 0; i < s.w; ++i) {
        double px = double(i) + 0.5 - s.W, py = py0;
        if constexpr (Perspective) {
            const Matrix4x4& m = s.map;
            // The homogeneous divisor. At or below zero the position lies on or beyond the horizon
            // and has no source point, so the pixel takes the ready-packed edge word.
            const double d = px * m.m14 + py * m.m24 + m.m44;
            if (d <= 1e-9) {
                out[i] = s.edgeWord;
                continue;
            }
            const double mx = (px * m.m11 + py * m.m21 + m.m41) / d;
            const double my = (px * m.m12 + py * m.m22 + m.m42) / d;
            px = mx;
            py = my;
        }
        // The inverse of tilt and scale: at 150 percent, S = 1.5 reads a point 300 pixels out from
        // 200, which enlarges the picture.
        double qx = (px * s.cosT + py * s.sinT) / s.S;
        double qy = (py * s.cosT - px * s.sinT) / s.S;
        // With the slider at 100, k is 0.25: a position at corner distance gets f = 0.75 and reads
        // from three quarters of the way out, while the centre stays put.
        const double f = 1.0 - s.k * (qx * qx + qy * qy) / s.R2;
        qx *= f;
        qy *= f;
        Lanes c;
        if constexpr (Fringe) {
            // A factor above 1 reads nearer the centre and so enlarges that channel. Lanes run
            // blue, green, red, alpha, and alpha follows the green sample.
            const Lanes g = lensSample(s, qx / s.sG, qy / s.sG);
            const Lanes r = lensSample(s, qx / s.sR, qy / s.sR);
            const Lanes b = lensSample(s, qx / s.sB, qy / s.sB);
            c = Lanes{b[0], g[1], r[2], g[3]};
        } else {
            c = lensSample(s, qx, qy);
        }
        if constexpr (Vignette) {
            const double u = std::sqrt((qx * qx + qy * qy) / s.R2) - s.v;
            // Fades from 0 at the midpoint radius to 1 at the corner. The floor on the divisor
            // matters only when v reaches about 1, which a midpoint within 0 to 100 never causes,
            // as v then stays at or below 0.9.
            const double t = u <= 0.0 ? 0.0 : std::min(1.0, u / std::max(1.0 - s.v, 1e-6));
            // A smoothstep of up to 1.5 stops: amount 100 gives a corner gain of 2^1.5, about
            // 2.83, and -100 gives about 0.35.
            const float gain = float(std::exp2((3.0 - 2.0 * t) * (t * t) * 1.5 * s.A));
            const float alpha = c[3];
            // Premultiplied colour may not exceed alpha, so brightening stops there.
            c = Lanes{std::min(alpha, c[0] * gain), std::min(alpha, c[1] * gain), std::min(alpha, c[2] * gain), alpha};
        }
        Float4 pixel;
        setLanes(pixel, c);
        out[i] = post(pixel);
    }
}

using LensRowFunction = void (*)(const LensPass&, int64_t, uint32_t*);

// The table order must match the index bits: perspective with vignette is 4 + 1 = 5, lensRow<true,
// false, true>.
LensRowFunction lensRowFor(bool perspective, bool fringe, bool vignette) {
    static constexpr LensRowFunction table[8] = {
        lensRow<false, false, false>, lensRow<false, false, true>, lensRow<false, true, false>,
        lensRow<false, true, true>,   lensRow<true, false, false>, lensRow<true, false, true>,
        lensRow<true, true, false>,   lensRow<true, true, true>,
    };
    return table[(perspective ? 4 : 0) + (fringe ? 2 : 0) + (vignette ? 1 : 0)];
}

// The first strength from 1 down whose quadrilateral is usable and has a map
// onto the picture's rectangle; none when no strength works.
std::optional<Matrix4x4> lensPerspective(double W, double H, double pv, double ph) {
    const std::vector<Warp::Point> corners = {{-W, -H}, {W, -H}, {W, H}, {-W, H}};
    for (double s = 1.0; s > 0.05; s -= 0.05) {
        // Listed in the same order as corners, since the map pairs them by index. Positive pv
        // widens the -H side and narrows the other; ph does the same for the left and right sides.
        // With both at 0.5, three corners fall on one line at s = 1, so a weaker strength is
        // tried.
        const std::array<Warp::Point, 4> quad = {
            Warp::Point{-W * (1 + s * pv), -H * (1 + s * ph)},
            Warp::Point{W * (1 + s * pv), -H * (1 - s * ph)},
            Warp::Point{W * (1 - s * pv), H * (1 - s * ph)},
            Warp::Point{-W * (1 - s * pv), H * (1 + s * ph)},
        };
        if (!convex(quad)) continue;
        if (std::optional<Matrix4x4> map = Warp::homography({quad.begin(), quad.end()}, corners)) return map;
    }
    return std::nullopt;
}

} // namespace

// Compares the cross product of each two successive sides with their lengths, which gives the sine
// of the turn; 0.05 is about 2.9 degrees. Four turns in one direction, each under 180 degrees, can
// only add up to one full circle, so the outline cannot cross itself. Either winding passes.
bool convex(const std::array<std::pair<double, double>, 4>& quad) {
    int sign = 0;
    for (size_t i = 0; i < 4; ++i) {
        const auto& p0 = quad[i];
        const auto& p1 = quad[(i + 1) % 4];
        const auto& p2 = quad[(i + 2) % 4];
        const double ax = p1.first - p0.first, ay = p1.second - p0.second;
        const double bx = p2.first - p1.first, by = p2.second - p1.second;
        const double lengths = std::sqrt(ax * ax + ay * ay) * std::sqrt(bx * bx + by * by);
        const double cross = ax * by - ay * bx;
        // The negated forms also refuse NaN.
        if (!(lengths != 0)) return false;
        if (!(std::abs(cross) >= 0.05 * lengths)) return false;
        const int turn = cross > 0 ? 1 : -1;
        if (sign != 0 && turn != sign) return false;
        sign = turn;
    }
    return true;
}

std::shared_ptr<Bitmap32> lensCorrect(const Bitmap32& bitmap, const LensSettings& settings, FilterContext& context) {
    const double k = settings.distortion / 100 * 0.25;
    const double sR = 1 + settings.redCyan / 100 * 0.004;
    const double sG = 1 + settings.greenMagenta / 100 * 0.004;
    const double sB = 1 + settings.blueYellow / 100 * 0.004;
    const double A = settings.vignetteAmount / 100;
    const double v = settings.vignetteMidpoint / 100 * 0.9;
    const double pv = settings.vertical / -100 * 0.5;
    const double ph = settings.horizontal / -100 * 0.5;
    const double theta = settings.angle * std::numbers::pi / 180;
    const double S = settings.scale / 100;
    const int64_t edge = settings.edge;

    // The midpoint and edge settings are absent because neither has an effect when all these are
    // neutral.
    if (k == 0 && sR == 1 && sG == 1 && sB == 1 && A == 0 && pv == 0 && ph == 0 && theta == 0 && S == 1)
        return bitmap.clone();

    const int64_t w = bitmap.w, h = bitmap.h;
    LensPass pass;
    pass.w = w;
    pass.h = h;
    pass.W = double(w) * 0.5;
    pass.H = double(h) * 0.5;
    pass.R2 = pass.W * pass.W + pass.H * pass.H;
    pass.k = k;
    pass.sR = sR;
    pass.sG = sG;
    pass.sB = sB;
    pass.A = A;
    pass.v = v;
    pass.cosT = std::cos(theta);
    pass.sinT = std::sin(theta);
    pass.S = S;
    pass.maxX = float(w - 1);
    pass.maxY = float(h - 1);
    pass.right = double(w) - 0.5;
    pass.bottom = double(h) - 0.5;
    pass.extend = edge == lensExtend;
    if (edge == lensBlack) pass.edge = Lanes{0, 0, 0, 255};
    if (edge == lensWhite) pass.edge = Lanes{255, 255, 255, 255};
    Float4 edgePixel;
    setLanes(edgePixel, pass.edge);
    pass.edgeWord = post(edgePixel);

    std::optional<Matrix4x4> map;
    if (pv != 0 || ph != 0) map = lensPerspective(pass.W, pass.H, pv, ph);
    if (map) pass.map = *map;
    const bool fringe = sG != 1 || sR != 1 || sB != 1;
    // Asks for the map itself, not the sliders: if no strength worked, the other corrections still
    // run without perspective.
    const LensRowFunction row = lensRowFor(map.has_value(), fringe, A != 0);

    const BufPtr<Float4> source = pre(bitmap, context);
    // The pass only borrows the pixels, so source has to stay alive until the rows are done.
    pass.src = source->p;
    // Every pixel is written below, so the block need not be zeroed first.
    auto result = std::make_shared<Bitmap32>(w, h, Bitmap32::Unfilled{});
    par(context, h, 0.05, 1.0, [&](int64_t j) { row(pass, j, result->row(j)); });
    return result;
}

void addLensCorrectionRow(std::vector<FilterKindPtr>& table) {
    auto in = [](std::string group, ParamSpec spec) {
        spec.group = std::move(group);
        return spec;
    };
    table.push_back(make(
        "lenscorrection", "Lens Correction", "",
        {
            in("Geometric Distortion", ParamSpec::make("Remove Distortion", -100, 100, 0)),
            in("Chromatic Aberration", ParamSpec::make("Fix Red/Cyan Fringe", -100, 100, 0)),
            in("Chromatic Aberration", ParamSpec::make("Fix Green/Magenta Fringe", -100, 100, 0)),
            in("Chromatic Aberration", ParamSpec::make("Fix Blue/Yellow Fringe", -100, 100, 0)),
            in("Vignette", ParamSpec::make("Amount", -100, 100, 0)),
            in("Vignette", ParamSpec::make("Midpoint", 0, 100, 50)),
            in("Transform", ParamSpec::make("Vertical Perspective", -100, 100, 0)),
            in("Transform", ParamSpec::make("Horizontal Perspective", -100, 100, 0)),
            in("Transform", ParamSpec::make("Angle", -180, 180, 0, 0, "°", ParamType::angle)),
            in("Transform", ParamSpec::make("Scale", 50, 150, 100, 0, "%")),
            in("Transform", pick("Edge", 0, "Transparency", "Edge Extension", "Black", "White")),
        },
        [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
            // Values are looked up by name without the group, so each name must match its spec
            // above and be unique across groups.
            LensSettings settings;
            settings.distortion = params.number("Remove Distortion");
            settings.redCyan = params.number("Fix Red/Cyan Fringe");
            settings.greenMagenta = params.number("Fix Green/Magenta Fringe");
            settings.blueYellow = params.number("Fix Blue/Yellow Fringe");
            settings.vignetteAmount = params.number("Amount");
            settings.vignetteMidpoint = params.number("Midpoint");
            settings.vertical = params.number("Vertical Perspective");
            settings.horizontal = params.number("Horizontal Perspective");
            settings.angle = params.number("Angle");
            settings.scale = params.number("Scale");
            // The order of the Edge choices must stay that of LensEdge.
            settings.edge = params.whole("Edge");
            return lensCorrect(bitmap, settings, context);
        }));
}

} // namespace vintor::Filters
