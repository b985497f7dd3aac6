/*
 * Turns tonal adjustments into 256-entry byte tables, so the costly maths runs once per possible
 * channel value and not once per pixel. A compile method reads the settings of an Adjustment, has
 * a table builder work out one table or one per channel, and hands them to lut, which packs them
 * into a function over a run of pixels. Levels and Curves first merge their channel and composite
 * tables through chain. The builders depend on their arguments alone, so they share no changing
 * state and can be called in any order.
 */
#include "VintorEngine/Adjust/ToneTables.hpp"

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Numbers.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

namespace vintor {

namespace {

// The sRGB transfer functions.
double toneDecode(double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }

double toneEncode(double y) { return y <= 0.0031308 ? 12.92 * y : 1.055 * std::pow(y, 1.0 / 2.4) - 0.055; }

uint8_t toneByte(double x) { return uint8_t(Px::clamp(x)); }

// The three tables shifted to their places in the pixel word, so a pixel
// costs three loads and three ors.
struct ToneLut {
    uint32_t r[256], g[256], b[256];
};

} // namespace

Adjustments::ByteTable Adjustments::identityTable() {
    ByteTable t;
    for (int i = 0; i < 256; ++i) t[size_t(i)] = uint8_t(i);
    return t;
}

// The returned function holds the packed tables through a shared pointer, so they outlive this
// call and copies of the function share one set. It rewrites pixels in place and only reads the
// tables. The alpha byte passes through unchanged.
PixelFunction Adjustments::lut(const ByteTable& r, const ByteTable& g, const ByteTable& b) {
    auto t = std::make_shared<ToneLut>();
    for (size_t i = 0; i < 256; ++i) {
        t->r[i] = uint32_t(r[i]) << 16;
        t->g[i] = uint32_t(g[i]) << 8;
        t->b[i] = uint32_t(b[i]);
    }
    return [t](uint32_t* px, int64_t count) {
        const ToneLut& k = *t;
        for (int64_t i = 0; i < count; ++i) {
            const uint32_t p = px[i];
            px[i] = (p & 0xFF000000u) | k.r[(p >> 16) & 0xFF] | k.g[(p >> 8) & 0xFF] | k.b[p & 0xFF];
        }
    };
}

// The order matters: first is looked up before then. The intermediate result is a byte, so values
// that first merges stay merged.
Adjustments::ByteTable Adjustments::chain(const ByteTable& first, const ByteTable& then) {
    ByteTable t;
    for (size_t i = 0; i < 256; ++i) t[i] = then[first[i]];
    return t;
}

// Reads points as flat x, y pairs, ignoring an odd last number, and draws a smooth cubic through
// them that does not overshoot between neighbouring points. No usable pair gives the identity, one
// pair a constant table, and inputs outside the first and last x take the end values.
Adjustments::ByteTable Adjustments::curveTable(const std::vector<double>& points) {
    struct Point {
        double x, y;
    };
    std::vector<Point> p;
    // A stored curve may hold anything: a NaN would break the ordering of the
    // sort, so pairs that are not finite are dropped first.
    for (size_t k = 0; k + 1 < points.size(); k += 2)
        if (std::isfinite(points[k]) && std::isfinite(points[k + 1])) p.push_back({points[k], points[k + 1]});
    if (p.empty()) return identityTable();
    std::stable_sort(p.begin(), p.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
    const size_t n = p.size();
    ByteTable out;
    if (n == 1) {
        out.fill(toneByte(p[0].y));
        return out;
    }
    std::vector<double> delta(n - 1), m(n, 0.0);
    // The floor on the x distance keeps the slope finite when two points share an x.
    for (size_t k = 0; k + 1 < n; ++k) delta[k] = (p[k + 1].y - p[k].y) / std::max(p[k + 1].x - p[k].x, 0.000001);
    m[0] = delta[0];
    m[n - 1] = delta[n - 2];
    for (size_t k = 1; k + 1 < n; ++k)
        m[k] = delta[k - 1] * delta[k] <= 0 ? 0.0 : (delta[k - 1] + delta[k]) / 2;
    // Limits the tangents so that each segment stays monotone: a flat segment gets level ends, and
    // otherwise the two tangent-to-slope ratios are pulled back into a circle of radius 3. With
    // slope 0.5 and tangents 2 and 0.5 the ratios are 4 and 1, s is 17, and the tangents shrink to
    // about 1.46 and 0.36.
    for (size_t k = 0; k + 1 < n; ++k) {
        if (std::fabs(delta[k]) < 0.000000001) {
            m[k] = 0;
            m[k + 1] = 0;
            continue;
        }
        const double a = m[k] / delta[k], b = m[k + 1] / delta[k];
        const double s = a * a + b * b;
        if (s > 9) {
            const double tau = 3 / std::sqrt(s);
            m[k] = delta[k] * a * tau;
            m[k + 1] = delta[k] * b * tau;
        }
    }
    size_t k = 0;
    for (int j = 0; j < 256; ++j) {
        const double X = j;
        double value;
        if (X <= p[0].x) {
            value = p[0].y;
        } else if (X >= p[n - 1].x) {
            value = p[n - 1].y;
        } else {
            // X only grows, so the segment search goes on from the last one.
            while (k < n - 2 && !(X <= p[k + 1].x)) ++k;
            // h is above zero here even with duplicate x values, because the search stops only
            // where X lies beyond p[k].x and not beyond p[k + 1].x.
            const double h = p[k + 1].x - p[k].x;
            const double t = (X - p[k].x) / h;
            const double t2 = t * t, t3 = t * t * t;
            value = (2 * t3 - 3 * t2 + 1) * p[k].y + (t3 - 2 * t2 + t) * h * m[k] + (3 * t2 - 2 * t3) * p[k + 1].y +
                    (t3 - t2) * h * m[k + 1];
        }
        out[size_t(j)] = toneByte(value);
    }
    return out;
}

Adjustments::ByteTable Adjustments::brightnessTable(double brightness, double contrast) {
    double m = brightness / 150 * 0.38 + 0.5;
    m = m <= 0.02 ? 0.02 : std::min(m, 0.98);
    // Chosen so that 0.5 raised to p gives m: brightness moves mid-grey to m while black and white
    // stay put. Brightness 0 gives m = 0.5 and p = 1, no change.
    const double p = std::log(m) / -std::log(2.0);
    const double c = contrast / 100;
    ByteTable out;
    for (int i = 0; i < 256; ++i) {
        double h = std::pow(i / 255.0, p);
        if (c > 0) {
            const double k = 5 * c + 1;
            // An S-curve around 0.5, rescaled by its own values at 0 and 1 so that the ends stay
            // fixed. It is blended in by w, which reaches full weight at a contrast of about 67.
            const double S = 1 / (1 + std::exp(-k * (h - 0.5)));
            const double s0 = 1 / (std::exp(0.5 * k) + 1);
            const double s1 = 1 / (std::exp(-0.5 * k) + 1);
            const double w = std::min(1.5 * c, 1.0);
            h = h + ((S - s0) / (s1 - s0) - h) * w;
        } else if (c < 0) {
            h = (h - 0.5) * (c + 1) + 0.5;
        }
        out[size_t(i)] = toneByte(h * 255);
    }
    return out;
}

Adjustments::ByteTable Adjustments::levelsTable(double black, double white, double gamma, double outBlack,
                                                double outWhite) {
    // The range is kept at 1 or more, so the division below holds even when white is at or under
    // black.
    const double range = (white <= black + 1 ? black + 1 : white) - black;
    const double exponent = gamma > 0.01 ? 1 / std::min(gamma, 9.99) : 100;
    ByteTable out;
    for (int i = 0; i < 256; ++i) {
        double x = (i - black) / range;
        x = x <= 0 ? 0 : std::min(x, 1.0);
        const double y = std::pow(x, exponent) * (outWhite - outBlack) + outBlack;
        out[size_t(i)] = toneByte(y);
    }
    return out;
}

Adjustments::ByteTable Adjustments::exposureTable(double stops, double offset, double gamma) {
    const double gain = std::pow(2.0, stops);
    const double g = gamma > 0.01 ? gamma : 0.01;
    ByteTable out;
    for (int i = 0; i < 256; ++i) {
        double e = toneDecode(i / 255.0) * gain + offset;
        // Clamped before the power, since a negative base with a fractional exponent would give
        // NaN.
        e = e <= 0 ? 0 : std::min(e, 1.0);
        e = std::pow(e, 1 / g);
        out[size_t(i)] = toneByte(toneEncode(e) * 255);
    }
    return out;
}

std::array<Adjustments::ByteTable, 3> Adjustments::temperatureTables(double temperature, double tint) {
    const double t = temperature / 100 * 0.45;
    const double n = 0.15 * tint / 100;
    const double gains[3] = {std::pow(2.0, t + n), std::pow(2.0, -0.3 * tint / 100), std::pow(2.0, n - t)};
    // Scales the gains so that their luminance-weighted sum is 1, which keeps a grey's luminance
    // until a channel clips. Temperature 100 with tint 0 gives gains of about 1.37, 1 and 0.73,
    // and norm is about 0.94.
    const double norm = 1 / (0.2126 * gains[0] + 0.7152 * gains[1] + 0.0722 * gains[2]);
    std::array<ByteTable, 3> out;
    for (size_t c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            out[c][size_t(i)] = toneByte(toneEncode(std::min(toneDecode(i / 255.0) * gains[c] * norm, 1.0)) * 255);
    return out;
}

Adjustments::ByteTable Adjustments::posterizeTable(double levels) {
    // At least two levels, as n - 1 is a divisor below. With 4 levels, input 128 falls in step 2
    // and becomes 170; the min keeps 255 in the last step, 3.
    const double n = double(std::max<int64_t>(2, toInt(levels)));
    ByteTable out;
    for (int i = 0; i < 256; ++i) out[size_t(i)] = toneByte(std::min(std::floor(i / 255.0 * n), n - 1) / (n - 1) * 255);
    return out;
}

PixelFunction Adjustments::compileBrightness(const Adjustment& a) {
    const ByteTable t = brightnessTable(a.v[0], a.v[1]);
    return lut(t, t, t);
}

PixelFunction Adjustments::compileLevels(const Adjustment& a) {
    ByteTable t[4];
    for (size_t g = 0; g < 4; ++g)
        t[g] = levelsTable(a.v[5 * g], a.v[5 * g + 1], a.v[5 * g + 2], a.v[5 * g + 3], a.v[5 * g + 4]);
    // The first group of five settings is the composite, applied after each channel's own table.
    return lut(chain(t[1], t[0]), chain(t[2], t[0]), chain(t[3], t[0]));
}

PixelFunction Adjustments::compileCurves(const Adjustment& a) {
    const std::vector<double>& identity = straightCurve();
    // Without stored curves all four are straight; a list that is too short is filled up with
    // straight ones below. Curve 0 is the composite and runs after the channel curves 1 to 3.
    const std::vector<std::vector<double>> c = a.curves ? *a.curves : std::vector<std::vector<double>>(4, identity);
    const ByteTable k = curveTable(c.empty() ? identity : c[0]);
    auto channel = [&](size_t i) { return chain(curveTable(c.size() > i ? c[i] : identity), k); };
    return lut(channel(1), channel(2), channel(3));
}

PixelFunction Adjustments::compileExposure(const Adjustment& a) {
    const ByteTable t = exposureTable(a.v[0], a.v[1], a.v[2]);
    return lut(t, t, t);
}

PixelFunction Adjustments::compileTemperature(const Adjustment& a) {
    const std::array<ByteTable, 3> t = temperatureTables(a.v[0], a.v[1]);
    return lut(t[0], t[1], t[2]);
}

PixelFunction Adjustments::compilePosterize(const Adjustment& a) {
    const ByteTable t = posterizeTable(a.v[0]);
    return lut(t, t, t);
}

} // namespace vintor
