#include "VintorEngine/Develop/Pixel.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Develop/Estimates.hpp"
#include "VintorEngine/Develop/Lanes.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>
#include <vector>

namespace vintor::Develop {

namespace {

float hundredth(double v) { return float(v) / 100.0f; }

// An 8-bit level of an encoded channel; NaN gives 0.
uint32_t outputLevel(float c) {
    if (!(c > 0.0f)) return 0;
    if (c >= 1.0f) return 255;
    return uint32_t(int32_t(c * 255.0f + 0.5f));
}

float cube(float v) { return v * v * v; }

// Four pixels at once (Lanes.hpp): the same single-precision steps, in the same order, on
// four lanes; lookups run lane by lane.
F4 clamp4(F4 v) { return v > 0.0f ? (v > 1.0f ? splat(1.0f) : v) : splat(0.0f); }

// outputLevel(enc(x)) for a linear x. Where the encode table's segment that x falls in
// gives one level at both of its ends, every value read between them (the reading
// rises with x) gives that level, so a byte per segment answers most pixels without
// touching the large table.
class LevelOfLinear {
public:
    LevelOfLinear() : levels(size_t(encSteps) + 1, 255) {
        const float* table = encLut();
        for (size_t i = 0; i < size_t(encSteps); ++i) {
            const float low = table[i], high = low + (table[i + 1] - table[i]);
            const uint32_t level = outputLevel(low);
            levels[i] = level == outputLevel(high) ? uint16_t(level) : mixed;
        }
    }
    // The levels of four values; the last entry stands for 1 and above, the first for 0, below and NaN.
    void operator()(F4 x, const float* encTable, uint32_t* out) const {
        const F4 c = x > 0.0f ? (x < 1.0f ? x : splat(1.0f)) : splat(0.0f);
        const I4 at = __builtin_convertvector(c * float(encSteps), I4);
        for (int i = 0; i < 4; ++i) {
            const uint32_t level = levels[size_t(at[i])];
            out[i] = level != mixed ? level : outputLevel(enc(x[i], encTable));
        }
    }
    uint32_t operator()(float x, const float* encTable) const {
        if (!(x > 0.0f)) return 0;
        if (x >= 1.0f) return 255;
        const uint32_t level = levels[size_t(int32_t(x * float(encSteps)))];
        return level != mixed ? level : outputLevel(enc(x, encTable));
    }

private:
    // A segment whose ends give different levels.
    static constexpr uint16_t mixed = 256;
    std::vector<uint16_t> levels;
};

// dec of four values: the table read as dec reads it, the exact curve above 1 (as dec gives it).
F4 dec4(F4 v, const float* table) {
    const F4 c = v > 0.0f ? (v < 1.0f ? v : splat(1.0f)) : splat(0.0f);
    const F4 t = c * float(decSteps);
    const I4 at = __builtin_convertvector(t, I4);
    F4 out;
    for (int i = 0; i < 4; ++i) {
        const float* e = table + at[i];
        out[i] = e[0] + (e[1] - e[0]) * (t[i] - float(at[i]));
    }
    const I4 above = v > 1.0f;
    if (above[0] | above[1] | above[2] | above[3]) {
        const auto& power = detail::decodePower();
        for (int i = 0; i < 4; ++i)
            if (above[i]) out[i] = decodeAboveWhite(v[i], power);
    }
    return out;
}

const LevelOfLinear& levelOfLinear() {
    static const LevelOfLinear table;
    return table;
}

// A smooth curve on 0...top through a table of `perUnit` steps a unit, read between its
// two nearest entries: per pixel far cheaper than the library's function and within a
// few units in the last place of it.
class CurveTable {
public:
    CurveTable(float top, int64_t perUnit, float (*curve)(float))
        : steps(float(perUnit)), top(top), values(size_t(roundInt(double(top) * double(perUnit))) + 2) {
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = curve(std::min(float(double(i) / double(perUnit)), top));
    }
    // v within 0...top (callers keep NaN and the ends out).
    float operator()(float v) const {
        const float t = v * steps;
        const auto i = int32_t(t);
        return values[size_t(i)] + (values[size_t(i) + 1] - values[size_t(i)]) * (t - float(i));
    }
    // The same reading on four lanes, each within 0...top.
    F4 operator()(F4 v) const {
        const F4 t = v * steps;
        const I4 i = __builtin_convertvector(t, I4);
        const F4 whole = __builtin_convertvector(i, F4);
        F4 low, high;
        for (int l = 0; l < 4; ++l) {
            low[l] = values[size_t(i[l])];
            high[l] = values[size_t(i[l]) + 1];
        }
        return low + (high - low) * (t - whole);
    }
    const float steps;
    const float top;

private:
    std::vector<float> values;
};

const CurveTable& tanhTable() {
    static const CurveTable table(10.0f, 1024, [](float v) { return float(std::tanh(double(v))); });
    return table;
}
const CurveTable& expTable() {
    static const CurveTable table(24.0f, 1024, [](float v) { return float(std::exp(-double(v))); });
    return table;
}

// tanh, odd; it rounds to 1 from 9.02 up.
float tanhOf(float x, const CurveTable& table) {
    const float a = std::fabs(x);
    if (!(a < table.top)) return a >= table.top ? std::copysign(1.0f, x) : x;
    return std::copysign(table(a), x);
}
float tanhOf(float x) { return tanhOf(x, tanhTable()); }

// exp(-u) for u at or above 0; below 4e-11 it counts as 0.
float expMinus(float u, const CurveTable& table) {
    if (!(u < table.top)) return u >= table.top ? 0.0f : std::exp(-u);
    return u > 0.0f ? table(u) : std::exp(-u);
}
float expMinus(float u) { return expMinus(u, expTable()); }

// tanhOf and expMinus on four lanes, the tables fetched by the caller: the table read on
// all lanes at once, lanes off its span one by one as the scalar curve takes them. Inlined:
// a call per quad cost more than the curve.
[[gnu::always_inline]] inline F4 tanh4(F4 x, const CurveTable& table) {
    const F4 a = x < 0.0f ? -x : x;
    const I4 inside = a < table.top;
    const F4 read = table(inside ? a : splat(0.0f));
    // copysign: the table's values are at or above 0; past the table, 1 with x's sign.
    const I4 sign = I4(x) & int32_t(0x80000000u);
    const I4 beyond = a >= table.top;
    F4 out = F4(I4(beyond ? splat(1.0f) : read) | sign);
    const I4 known = inside | beyond;
    if (!(known[0] & known[1] & known[2] & known[3]))
        for (int l = 0; l < 4; ++l)
            if (!known[l]) out[l] = tanhOf(x[l], table);
    return out;
}
[[gnu::always_inline]] inline F4 expMinus4(F4 u, const CurveTable& table) {
    const I4 inside = (u > 0.0f) & (u < table.top);
    // Past the table it counts as 0 (as expMinus gives it): bright pixels are often there.
    const I4 beyond = u >= table.top;
    F4 out = table(inside ? u : splat(0.0f));
    out = beyond ? splat(0.0f) : out;
    const I4 known = inside | beyond;
    if (!(known[0] & known[1] & known[2] & known[3]))
        for (int l = 0; l < 4; ++l)
            if (!known[l]) out[l] = expMinus(u[l], table);
    return out;
}

// The contrast curve's target for a tone c within 0...1.
float contrastTarget(float c) {
    static const CurveTable table(1.0f, 65536, [](float v) {
        return v < 0.45f ? 0.45f * std::pow(v / 0.45f, 1.6f) : 1.0f - 0.55f * std::pow((1.0f - v) / 0.55f, 1.6f);
    });
    return table(c);
}

// The helpers clarityAndTexture reads its lanes through: one pixel (float) or four (F4).
float clampLanes(float v) { return clamp01(v); }
F4 clampLanes(F4 v) { return clamp4(v); }
float tanhLanes(float x, const CurveTable& table) { return tanhOf(x, table); }
[[gnu::always_inline]] inline F4 tanhLanes(F4 x, const CurveTable& table) { return tanh4(x, table); }
template <class V>
V loadLanes(const float* p) {
    if constexpr (std::is_same_v<V, F4>)
        return load4(p);
    else
        return *p;
}
template <class V>
V everyLane(float v) {
    if constexpr (std::is_same_v<V, F4>)
        return splat(v);
    else
        return v;
}

// The clarity and texture steps of the tone, one formula for one pixel and for four, so
// both give the same bits: v, the tone so far; pn, the luminance after noise reduction;
// base, its smooth base; texture, the pixel's place in the texture plane, null when it is off.
template <class V>
[[gnu::always_inline]] inline V clarityAndTexture(const Amounts& k, V v, V pn, V base, const float* texture,
                                                  const CurveTable& tanh) {
    if (k.clarity == 0.0f) {
        // g is a zero, so g + 1 is 1.
        v = v + (pn - base);
    } else {
        const V c = clampLanes(v);
        const V e = 2.0f * c - 1.0f;
        const V g = k.clarity > 0.0f ? (1.0f - e * e * e * e) * k.clarity : everyLane<V>(0.9f * k.clarity);
        v = v + (g + 1.0f) * (pn - base);
    }
    if (texture) {
        const V t = pn - loadLanes<V>(texture);
        v = k.texture > 0.0f ? v + 0.05f * k.texture * tanhLanes(t / 0.05f, tanh) : v + 0.9f * k.texture * t;
    }
    return v;
}

} // namespace

float detail::clarityAndTexture(const Amounts& k, float v, float pn, float base, const float* texture) {
    return Develop::clarityAndTexture(k, v, pn, base, texture, tanhTable());
}
F4 detail::clarityAndTexture(const Amounts& k, F4 v, F4 pn, F4 base, const float* texture) {
    return Develop::clarityAndTexture(k, v, pn, base, texture, tanhTable());
}

Amounts::Amounts(const DevelopSettings& s, const DevelopContext& context) {
    gain = gains(s, context);
    for (size_t i = 0; i < 3; ++i) haze[i] = context.haze[i] * gain[i];
    dehaze = hundredth(s.dehaze);
    if (dehaze < -1.0f) dehaze = -1.0f;
    if (dehaze > 1.0f) dehaze = 1.0f;
    colourNoise = clamp01(hundredth(s.noiseColor));
    noise = clamp01(hundredth(s.noiseLuminance));
    const float sa = hundredth(s.sharpening);
    sharpen = sa > 0.0f ? std::min(sa, 1.5f) : 0.0f;
    shadows = hundredth(s.shadows);
    highlights = hundredth(s.highlights);
    clarity = hundredth(s.clarity);
    texture = hundredth(s.texture);
    whites = hundredth(s.whites);
    blacks = hundredth(s.blacks);
    contrast = hundredth(s.contrast);
    curve = s.curveShadows != 0 || s.curveDarks != 0 || s.curveLights != 0 || s.curveHighlights != 0;
    curveShadows = hundredth(s.curveShadows);
    curveDarks = hundredth(s.curveDarks);
    curveLights = hundredth(s.curveLights);
    curveHighlights = hundredth(s.curveHighlights);
    const float q = clamp01(hundredth(s.sharpenDetail));
    limit = 0.12f * q * q + 0.01f;
    masking = 0.05f * clamp01(hundredth(s.sharpenMasking));
    raw = context.raw;
    colour = s.vibrance != 0 || s.saturation != 0;
    vibrance = hundredth(s.vibrance);
    saturation = hundredth(s.saturation);
    mix = s.mix();
    for (size_t i = 0; i < 8; ++i) {
        hue[i] = hundredth(s.hue[i]);
        sat[i] = hundredth(s.sat[i]);
        lum[i] = hundredth(s.lum[i]);
    }
}

namespace {

// The grids a row samples, each looked up once for the row; none for a grid that is off.
struct RowGrids {
    RowGrids(const Planes& planes, int64_t y) {
        if (planes.transmission) transmission.emplace(*planes.transmission, y);
        if (planes.ratios[0])
            for (size_t c = 0; c < 3; ++c) ratios[c].emplace(*planes.ratios[c], y);
        if (planes.base) base.emplace(*planes.base, y);
    }
    std::optional<Coarse::RowView> transmission;
    std::array<std::optional<Coarse::RowView>, 3> ratios;
    std::optional<Coarse::RowView> base;
    // The curves' tables, fetched once a row.
    const CurveTable& tanh = tanhTable();
    const CurveTable& exp = expTable();
};

// The luminance path from the pixel's encoded luminance to its new one.
float developedTone(const Amounts& k, const Planes& planes, const RowGrids& grids, const float* luminance, int64_t x,
                    int64_t i) {
    const float p = luminance[x];
    float pn = p;
    if (planes.noise) {
        const float d = p - planes.noise[i];
        const float sigma = 0.04f * k.noise + 0.008f;
        const float w = expMinus((d * d) / (sigma * sigma));
        pn = p - w * d * k.noise;
    }
    const float base = grids.base ? grids.base->at(x, pn) : pn;
    const float s = clamp01(base);
    const float one = 1.0f - s;
    float v = base + (k.shadows > 0.0f ? 0.3f : 0.1f) * k.shadows * 9.48f * s * cube(one);
    if (k.highlights > 0.0f) {
        v = v + one * (0.1f * k.highlights * 9.48f * cube(s));
    } else if (k.highlights < 0.0f) {
        v = v + 0.3f * k.highlights * (s < 0.75f ? one * 9.48f * cube(s) : 1.0f);
        if (base > 1.0f) v = v + 0.7f * k.highlights * (base - 1.0f);
    }
    v = clarityAndTexture(k, v, pn, base, planes.texture ? planes.texture + i : nullptr, grids.tanh);
    {
        const float c = clamp01(v);
        v = v + 0.15f * k.whites * cube(c) + 0.1f * k.blacks * cube(1.0f - c);
    }
    if (k.contrast != 0.0f) {
        const float c = clamp01(v);
        if (k.contrast < 0.0f) {
            v = v + 0.4f * k.contrast * (c - 0.45f);
        } else if (k.contrast > 0.0f) {
            v = v + (contrastTarget(c) - c) * k.contrast;
        }
    }
    if (k.curve) v = v + curveShift(clamp01(v), k.curveShadows, k.curveDarks, k.curveLights, k.curveHighlights);
    if (planes.sharpen) {
        const float d = p - planes.sharpen[i];
        const float mask = k.masking > 0.0f ? clamp01((std::fabs(d) - 0.5f * k.masking) / k.masking) : 1.0f;
        v = v + tanhOf(d / k.limit) * k.limit * mask * k.sharpen;
    }
    if (k.raw && v > 0.88f) v = 0.88f + 0.12f * (1.0f - expMinus((v - 0.88f) / 0.12f));
    return v;
}

// As std::max(a, b) and std::min(a, b), NaN included.
F4 larger(F4 a, F4 b) { return a < b ? b : a; }
F4 smaller(F4 a, F4 b) { return b < a ? b : a; }
F4 cube4(F4 v) { return v * v * v; }
bool anyLane(I4 m) { return (m[0] | m[1] | m[2] | m[3]) != 0; }
template <class F>
F4 lanes(F4 v, F f) {
    for (int i = 0; i < 4; ++i) v[i] = f(v[i]);
    return v;
}

// developedTone for pixels x...x + 3 of the row at plane index i.
F4 developedTone4(const Amounts& k, const Planes& planes, const RowGrids& grids, const float* luminance, int64_t x,
                   int64_t i) {
    const F4 p = load4(luminance + x);
    F4 pn = p;
    if (planes.noise) {
        const F4 d = p - load4(planes.noise + i);
        const float sigma = 0.04f * k.noise + 0.008f;
        const F4 w = expMinus4((d * d) / (sigma * sigma), grids.exp);
        pn = p - w * d * k.noise;
    }
    F4 base = pn;
    if (grids.base)
        for (int l = 0; l < 4; ++l) base[l] = grids.base->at(x + l, pn[l]);
    // A step whose amount is 0 adds a zero (or leaves the value), so it is left out; a zero's
    // sign is lost once the clarity step adds pn - base, and the value is read only through dec.
    const F4 s = clamp4(base);
    const F4 one = 1.0f - s;
    F4 v = k.shadows == 0.0f ? base : base + (k.shadows > 0.0f ? 0.3f : 0.1f) * k.shadows * 9.48f * s * cube4(one);
    if (k.highlights > 0.0f) {
        v = v + one * (0.1f * k.highlights * 9.48f * cube4(s));
    } else if (k.highlights < 0.0f) {
        v = v + 0.3f * k.highlights * (s < 0.75f ? one * 9.48f * cube4(s) : splat(1.0f));
        v = base > 1.0f ? v + 0.7f * k.highlights * (base - 1.0f) : v;
    }
    v = clarityAndTexture(k, v, pn, base, planes.texture ? planes.texture + i : nullptr, grids.tanh);
    if (k.whites != 0.0f || k.blacks != 0.0f) {
        const F4 c = clamp4(v);
        v = v + 0.15f * k.whites * cube4(c) + 0.1f * k.blacks * cube4(1.0f - c);
    }
    if (k.contrast != 0.0f) {
        const F4 c = clamp4(v);
        if (k.contrast < 0.0f) {
            v = v + 0.4f * k.contrast * (c - 0.45f);
        } else if (k.contrast > 0.0f) {
            v = v + (lanes(c, contrastTarget) - c) * k.contrast;
        }
    }
    if (k.curve) {
        const F4 c = clamp4(v);
        for (int l = 0; l < 4; ++l)
            v[l] = v[l] + curveShift(c[l], k.curveShadows, k.curveDarks, k.curveLights, k.curveHighlights);
    }
    if (planes.sharpen) {
        const F4 d = p - load4(planes.sharpen + i);
        F4 mask = splat(1.0f);
        if (k.masking > 0.0f) {
            const F4 size = lanes(d, [](float a) { return std::fabs(a); });
            mask = clamp4((size - 0.5f * k.masking) / k.masking);
        }
        v = v + tanh4(d / k.limit, grids.tanh) * k.limit * mask * k.sharpen;
    }
    if (k.raw) {
        const I4 high = v > 0.88f;
        if (high[0] | high[1] | high[2] | high[3]) {
            // Lanes at or below 0.88 read the table at 1 and keep their value.
            const F4 e = expMinus4(high ? (v - 0.88f) / 0.12f : splat(1.0f), grids.exp);
            v = high ? 0.88f + 0.12f * (1.0f - e) : v;
        }
    }
    return v;
}

void vibranceAndSaturation(const Amounts& k, float& r, float& g, float& b) {
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const float chroma = mx - mn;
    float f = 1.0f + k.saturation;
    if (k.vibrance < 0.0f) {
        f = (1.0f + 0.9f * k.vibrance) * (1.0f + k.saturation);
    } else if (k.vibrance > 0.0f) {
        const float c = clamp01(chroma);
        float skin = 0.0f;
        if (r >= g && r >= b && b <= g && chroma > 1e-4f) {
            const float q = 1.0f - 2.5f * std::fabs((g - b) / chroma - 0.45f);
            if (q > 0.0f) skin = 0.6f * q;
        }
        f = (1.0f + (1.0f - skin) * 1.2f * k.vibrance * (1.0f - c) * (1.0f - c)) * (1.0f + k.saturation);
    }
    const float l = 0.299f * r + 0.587f * g + 0.114f * b;
    r = (r - l) * f + l;
    g = (g - l) * f + l;
    b = (b - l) * f + l;
}

void mixColours(const Amounts& k, float& r, float& g, float& b) {
    const float v = std::max({r, g, b});
    const float chroma = v - std::min({r, g, b});
    if (!(v > 0.0f) || !(chroma >= 1e-4f)) return;
    float h;
    if (r == v)
        h = (g - b) / chroma;
    else if (g == v)
        h = (b - r) / chroma + 2.0f;
    else
        h = (r - g) / chroma + 4.0f;
    h *= 60.0f;
    if (h < 0.0f) h += 360.0f;
    size_t band = 0; // a hue outside every band (NaN) takes the first
    for (size_t i = 0; i < 8; ++i)
        if (mixCentres[i] <= h && h < mixCentres[i + 1]) band = i;
    const float f = (h - mixCentres[band]) / (mixCentres[band + 1] - mixCentres[band]);
    const size_t next = (band + 1) % 8;
    float hue = (k.hue[band] * (1.0f - f) + k.hue[next] * f) * 30.0f + h;
    hue = std::fmod(std::fmod(hue, 360.0f) + 360.0f, 360.0f);
    const float s = clamp01(chroma / v * (1.0f + k.sat[band] * (1.0f - f) + k.sat[next] * f));
    const float value = clamp01(v * (1.0f + 0.5f * s * (k.lum[band] * (1.0f - f) + k.lum[next] * f)));
    const float sixth = hue / 60.0f;
    // Saturating: a NaN hue takes sector 0.
    const int64_t whole = toInt(double(sixth));
    const float frac = sixth - float(whole);
    const int64_t sector = ((whole % 6) + 6) % 6;
    const float p = value * (1.0f - s), q = value * (1.0f - s * frac), t = value * (1.0f - s * (1.0f - frac));
    switch (sector) {
    case 0: r = value, g = t, b = p; break;
    case 1: r = q, g = value, b = p; break;
    case 2: r = p, g = value, b = t; break;
    case 3: r = p, g = q, b = value; break;
    case 4: r = t, g = p, b = value; break;
    default: r = value, g = p, b = q; break;
    }
}

// enc(l), with the power above white through the table the caller fetched once: a raised
// exposure puts much of a picture there.
float encoded(float l, const float* encTable, const detail::TablePower<5, 12>& root) {
    return l > 1.0f ? encodeAboveWhite(l, root) : enc(l, encTable);
}

} // namespace

void luminanceRow(const Amounts& k, const Coarse::RowView* transmission, int64_t w, const Rows& scratch,
                  float* out) {
    const float* const encTable = encLut();
    const auto& root = detail::encodeRoot();
    const int64_t quads = transmission ? 0 : w / 4 * 4;
    for (int64_t x = 0; x < quads; x += 4) {
        const size_t at = size_t(x);
        F4 r, g, b;
        gained4(k, scratch, at, r, g, b);
        const F4 l = 0.2126f * r + 0.7152f * g + 0.0722f * b;
        // A raised exposure puts whole runs of a picture above white: those quads at once.
        const I4 above = (l > 1.0f) & (l <= detail::floatTop);
        if (above[0] & above[1] & above[2] & above[3]) {
            float lanes[4];
            store4(lanes, l);
            encodeAboveWhite4(lanes, root, out + x);
            continue;
        }
        for (int i = 0; i < 4; ++i) out[x + i] = encoded(l[i], encTable, root);
    }
    for (int64_t x = quads; x < w; ++x) {
        const size_t at = size_t(x);
        float r = scratch.red[at] * k.gain[0], g = scratch.green[at] * k.gain[1], b = scratch.blue[at] * k.gain[2];
        removeHaze(k, transmission, x, r, g, b);
        out[x] = encoded(0.2126f * r + 0.7152f * g + 0.0722f * b, encTable, root);
    }
}

void developRow(const Amounts& k, const Planes& planes, int64_t y, int64_t w, Rows& scratch, uint32_t* out,
                const std::array<const float*, 3>* ratioRow) {
    const int64_t rowStart = y * w;
    const RowGrids grids(planes, y);
    const float* const encTable = encLut();
    const float* const decTable = decLut();
    const float m = std::min(1.0f, 2.0f * k.colourNoise);
    const LevelOfLinear& level = levelOfLinear();
    // The row's luminance: the plane's row, or made here.
    const float* luminance = nullptr;
    if (planes.luminance) {
        luminance = planes.luminance + rowStart;
    } else if (planes.luminanceByRow) {
        luminanceRow(k, grids.transmission ? &*grids.transmission : nullptr, w, scratch, scratch.luminance.data());
        luminance = scratch.luminance.data();
    }
    // The ratios: rows given, a unit grid's rows, or each pixel through its grid.
    const bool ratios = ratioRow || grids.ratios[0];
    std::array<const float*, 3> ratioRows{};
    for (size_t c = 0; c < 3; ++c)
        ratioRows[c] = ratioRow ? (*ratioRow)[c] : grids.ratios[c] ? grids.ratios[c]->unitOffsets() : nullptr;
    const auto ratioAt = [&](size_t c, int64_t x) {
        return ratioRows[c] ? ratioRows[c][x] : grids.ratios[c]->offset(x);
    };
    const int64_t quads = planes.transmission ? 0 : w / 4 * 4;
    for (int64_t x = 0; x < quads; x += 4) {
        const size_t at = size_t(x);
        F4 r = load4(scratch.red + at), g = load4(scratch.green + at), b = load4(scratch.blue + at);
        const I4 clear = (r == 0.0f) & (g == 0.0f) & (b == 0.0f);
        r = r * k.gain[0];
        g = g * k.gain[1];
        b = b * k.gain[2];
        if (k.dehaze < 0.0f) {
            const float f = -0.55f * k.dehaze;
            r = r + f * (0.9f * k.haze[0] - r);
            g = g + f * (0.9f * k.haze[1] - g);
            b = b + f * (0.9f * k.haze[2] - b);
        }
        if (ratios) {
            const F4 l = 0.2126f * r + 0.7152f * g + 0.0722f * b;
            F4 ratio[3];
            for (size_t c = 0; c < 3; ++c) {
                if (const float* row = ratioRows[c])
                    ratio[c] = load4(row + x);
                else
                    for (int i = 0; i < 4; ++i) ratio[c][i] = grids.ratios[c]->offset(x + i);
            }
            r = r + (ratio[0] * l - r) * m;
            g = g + (ratio[1] * l - g) * m;
            b = b + (ratio[2] * l - b) * m;
        }
        if (luminance) {
            const F4 v = developedTone4(k, planes, grids, luminance, x, rowStart + x);
            const F4 yn = dec4(v, decTable);
            const F4 yc = 0.2126f * r + 0.7152f * g + 0.0722f * b;
            const I4 coloured = yc > 1e-7f;
            const F4 ratio = yn / yc;
            r = coloured ? r * ratio : yn;
            g = coloured ? g * ratio : yn;
            b = coloured ? b * ratio : yn;
        }
        // Each step below changes only the lanes it picks: quads it picks none of skip it.
        if (const F4 mx = larger(larger(r, g), b); anyLane(mx > 1.0f)) {
            const F4 l = 0.2126f * r + 0.7152f * g + 0.0722f * b;
            const I4 over = mx > 1.0f, white = l >= 1.0f;
            r = over ? (white ? splat(1.0f) : (r - l) * (1.0f - l) / (mx - l) + l) : r;
            g = over ? (white ? splat(1.0f) : (g - l) * (1.0f - l) / (mx - l) + l) : g;
            b = over ? (white ? splat(1.0f) : (b - l) * (1.0f - l) / (mx - l) + l) : b;
        }
        if (const F4 mn = smaller(smaller(r, g), b); anyLane(mn < 0.0f)) {
            const F4 l = larger(splat(0.0f), 0.2126f * r + 0.7152f * g + 0.0722f * b);
            const F4 f = l / (l - mn + 1e-9f);
            const I4 under = mn < 0.0f;
            r = under ? (r - l) * f + l : r;
            g = under ? (g - l) * f + l : g;
            b = under ? (b - l) * f + l : b;
        }
        if (!k.colour && !k.mix) {
            uint32_t lr[4], lg[4], lb[4];
            level(r, encTable, lr);
            level(g, encTable, lg);
            level(b, encTable, lb);
            for (int i = 0; i < 4; ++i) {
                const uint32_t alpha = scratch.alpha[at + size_t(i)];
                out[x + i] = alpha == 0 && clear[i] ? 0 : alpha << 24 | lr[i] << 16 | lg[i] << 8 | lb[i];
            }
            continue;
        }
        for (int i = 0; i < 4; ++i) {
            const uint8_t alpha = scratch.alpha[at + size_t(i)];
            if (alpha == 0 && clear[i]) {
                out[x + i] = 0;
            } else {
                float rr = enc(r[i], encTable), gg = enc(g[i], encTable), bb = enc(b[i], encTable);
                if (k.colour) vibranceAndSaturation(k, rr, gg, bb);
                if (k.mix) mixColours(k, rr, gg, bb);
                out[x + i] = uint32_t(alpha) << 24 | outputLevel(rr) << 16 | outputLevel(gg) << 8 | outputLevel(bb);
            }
        }
    }
    for (int64_t x = quads; x < w; ++x) {
        const size_t at = size_t(x);
        const float red = scratch.red[at], green = scratch.green[at], blue = scratch.blue[at];
        const uint8_t alpha = scratch.alpha[at];
        if (alpha == 0 && red == 0.0f && green == 0.0f && blue == 0.0f) {
            out[x] = 0;
            continue;
        }
        float r = red * k.gain[0], g = green * k.gain[1], b = blue * k.gain[2];
        removeHaze(k, grids.transmission ? &*grids.transmission : nullptr, x, r, g, b);
        if (ratios) {
            const float l = 0.2126f * r + 0.7152f * g + 0.0722f * b;
            r = r + (ratioAt(0, x) * l - r) * m;
            g = g + (ratioAt(1, x) * l - g) * m;
            b = b + (ratioAt(2, x) * l - b) * m;
        }
        if (luminance) {
            const float v = developedTone(k, planes, grids, luminance, x, rowStart + x);
            const float yn = dec(v, decTable);
            const float yc = 0.2126f * r + 0.7152f * g + 0.0722f * b;
            if (yc > 1e-7f) {
                const float ratio = yn / yc;
                r *= ratio;
                g *= ratio;
                b *= ratio;
            } else {
                r = g = b = yn;
            }
        }
        const float mx = std::max({r, g, b});
        if (mx > 1.0f) {
            const float l = 0.2126f * r + 0.7152f * g + 0.0722f * b;
            if (l >= 1.0f) {
                r = g = b = 1.0f;
            } else {
                r = (r - l) * (1.0f - l) / (mx - l) + l;
                g = (g - l) * (1.0f - l) / (mx - l) + l;
                b = (b - l) * (1.0f - l) / (mx - l) + l;
            }
        }
        const float mn = std::min({r, g, b});
        if (mn < 0.0f) {
            const float l = std::max(0.0f, 0.2126f * r + 0.7152f * g + 0.0722f * b);
            const float f = l / (l - mn + 1e-9f);
            r = (r - l) * f + l;
            g = (g - l) * f + l;
            b = (b - l) * f + l;
        }
        if (!k.colour && !k.mix) {
            out[x] = uint32_t(alpha) << 24 | level(r, encTable) << 16 | level(g, encTable) << 8 | level(b, encTable);
            continue;
        }
        r = enc(r, encTable);
        g = enc(g, encTable);
        b = enc(b, encTable);
        if (k.colour) vibranceAndSaturation(k, r, g, b);
        if (k.mix) mixColours(k, r, g, b);
        out[x] = uint32_t(alpha) << 24 | outputLevel(r) << 16 | outputLevel(g) << 8 | outputLevel(b);
    }
}

} // namespace vintor::Develop
