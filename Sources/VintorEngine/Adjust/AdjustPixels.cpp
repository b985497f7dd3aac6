/*
 * Turns an Adjustment into a function that rewrites a run of 32-bit pixels in place, alpha in the
 * top byte, then red, green and blue. compile picks a factory by the kind's name; the factory
 * reads its numbers from the value list, with defaults for missing ones, works out what does not
 * depend on the pixel, and returns a function that owns or shares the result. Hue/Saturation alone
 * runs in vector lanes, at the widest width the processor offers. The scalar HSL conversions at
 * the top use the same formulas and also serve the Black & White tint.
 */
#include "VintorEngine/Adjust/AdjustPixels.hpp"

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Numbers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace vintor {

// Colour-space conversions

Adjustments::HSL Adjustments::rgbToHsl(int r, int g, int b) {
    const float rf = float(r) / 255.0f;
    const float gf = float(g) / 255.0f;
    const float bf = float(b) / 255.0f;
    const float mx = std::max({rf, gf, bf});
    const float mn = std::min({rf, gf, bf});
    const float d = mx - mn;
    const float l = (mx + mn) * 0.5f;
    // Two different levels are at least 1/255, about 0.0039, apart, so this catches only equal
    // channels, and the divisions below never meet a zero d.
    if (d < 0.000001f) return {0.0f, 0.0f, l};
    const float s = l > 0.5f ? d / (2.0f - mx - mn) : d / (mx + mn);
    float sector;
    // With red largest the sector runs from -1 to 1, and adding 6 when green is below blue keeps
    // the hue from going negative: 255, 0, 128 gives -0.502 + 6 = 5.498, about 330 degrees.
    if (rf == mx) sector = (gf - bf) / d + (gf < bf ? 6.0f : 0.0f);
    else if (gf == mx) sector = (bf - rf) / d + 2.0f;
    else sector = (rf - gf) / d + 4.0f;
    return {60.0f * sector, s, l};
}

float Adjustments::hue2(float p, float q, float hue) {
    // One turn is enough for a hue between -360 and 720; hslToRgb shifts its hue by at most 120,
    // so 0 to 360 becomes -120 to 480.
    if (hue < 0.0f) hue += 360.0f;
    else if (hue >= 360.0f) hue -= 360.0f;
    if (hue < 60.0f) return p + (q - p) * hue / 60.0f;
    if (hue < 180.0f) return q;
    if (hue < 240.0f) return p + (q - p) * (240.0f - hue) / 60.0f;
    return p;
}

uint32_t Adjustments::hslToRgb(float h, float s, float l, uint32_t alphaBits) {
    // Stray colour bits in the alpha word would mix into the channels.
    alphaBits &= 0xFF000000u;
    if (s <= 0.0f) {
        const uint32_t k = uint32_t(Px::clamp(l * 255.0f));
        return alphaBits | k << 16 | k << 8 | k;
    }
    // q is the largest channel and p the smallest. For h 0, s 1, l 0.5 they are 1 and 0: red looks
    // up 120 degrees and gets q, green at 0 and blue at -120, wrapped to 240, get p.
    const float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float p = 2.0f * l - q;
    const uint32_t red = uint32_t(Px::clamp(hue2(p, q, h + 120.0f) * 255.0f));
    const uint32_t green = uint32_t(Px::clamp(hue2(p, q, h) * 255.0f));
    const uint32_t blue = uint32_t(Px::clamp(hue2(p, q, h - 120.0f) * 255.0f));
    return alphaBits | red << 16 | green << 8 | blue;
}

Adjustments::HSV Adjustments::rgbToHsv(int r, int g, int b) {
    const double rd = r / 255.0;
    const double gd = g / 255.0;
    const double bd = b / 255.0;
    const double v = std::max({rd, gd, bd});
    const double c = v - std::min({rd, gd, bd});
    double h = 0.0;
    if (!(c < 0.000000001)) {
        double sector;
        if (rd == v) sector = (gd - bd) / c + (gd < bd ? 6.0 : 0.0);
        else if (gd == v) sector = (bd - rd) / c + 2.0;
        else sector = (rd - gd) / c + 4.0;
        h = sector * 60.0;
    }
    // Black has no largest channel to divide by, so its saturation is set to 0.
    const double s = v <= 0.0 ? 0.0 : c / v;
    return {h, s, v};
}

uint32_t Adjustments::hsvToRgb(double h, double s, double v) {
    // fmod keeps the sign of its operand, hence the added turn and the second fmod: -30 becomes
    // 330, and 400 becomes 40, then 400, then 40.
    h = std::fmod(std::fmod(h, 360.0) + 360.0, 360.0);
    // C is the spread between largest and smallest channel, X the middle channel's height above
    // the smallest, and m the smallest, added to all three at the end. At h 90, X is half of C, so
    // red lies halfway between blue and green.
    const double C = s * v;
    const double X = C * (1.0 - std::fabs(std::fmod(h / 60.0, 2.0) - 1.0));
    const double m = v - C;
    double r1, g1, b1;
    if (h < 60.0) r1 = C, g1 = X, b1 = 0.0;
    else if (h < 120.0) r1 = X, g1 = C, b1 = 0.0;
    else if (h < 180.0) r1 = 0.0, g1 = C, b1 = X;
    else if (h < 240.0) r1 = 0.0, g1 = X, b1 = C;
    else if (h < 300.0) r1 = X, g1 = 0.0, b1 = C;
    else r1 = C, g1 = 0.0, b1 = X;
    return 0xFF000000u | uint32_t(Px::clamp((r1 + m) * 255.0)) << 16 | uint32_t(Px::clamp((g1 + m) * 255.0)) << 8 |
           uint32_t(Px::clamp((b1 + m) * 255.0));
}

// Pixel functions

namespace {

constexpr uint32_t colourAlphaMask = 0xFF000000u;

// Value i of the list, or the kind's default where the list is too short.
double colourValue(const std::vector<double>& v, size_t i, double fallback) { return i < v.size() ? v[i] : fallback; }

// A fraction of a percentage value: divided in double precision, kept as a float.
float colourFraction(const std::vector<double>& v, size_t i, double fallback) {
    return float(colourValue(v, i, fallback) / 100.0);
}

bool colourCheck(const std::vector<double>& v, size_t i, double fallback) { return colourValue(v, i, fallback) >= 0.5; }

uint32_t colourRgb(const std::vector<double>& v, size_t i, double fallback) {
    return uint32_t(toInt(colourValue(v, i, fallback))) & 0xFFFFFFu;
}

// r, g and b must already be 0 to 255 and alphaBits must hold only the top byte: nothing is masked
// here, so a larger value would spill into the neighbouring channel.
inline uint32_t colourPack(uint32_t alphaBits, int r, int g, int b) {
    return alphaBits | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// Runs a per-pixel function over every pixel of the run.
template <class Each>
PixelFunction colourEach(Each each) {
    // each is captured by value because the returned function is called after the factory's locals
    // are gone.
    return [each](uint32_t* pixels, int64_t count) {
        for (int64_t i = 0; i < count; ++i) pixels[i] = each(pixels[i]);
    };
}

// Flipping all eight bits of a level x gives 255 - x, and the zero top byte of the mask leaves
// alpha alone.
PixelFunction colourInvert() { return [](uint32_t* p, int64_t n) { for (int64_t i = 0; i < n; ++i) p[i] ^= 0x00FFFFFFu; }; }

PixelFunction colourThreshold(const Adjustment& a) {
    // The level itself counts as white: at the default 128, a luminance of 127 turns black and 128
    // turns white.
    const int64_t level = toInt(colourValue(a.v, 0, 128));
    return colourEach([level](uint32_t p) {
        return (p & colourAlphaMask) | (Px::lum(p) < level ? 0u : 0x00FFFFFFu);
    });
}

PixelFunction colourDesaturate() {
    return colourEach([](uint32_t p) {
        const int k = Px::lum(p);
        return colourPack(p & colourAlphaMask, k, k, k);
    });
}

PixelFunction colourVibrance(const Adjustment& a) {
    const float vib = colourFraction(a.v, 0, 0);
    const float sat = colourFraction(a.v, 1, 0);
    const float k = vib > 0.0f ? 1.2f : 1.0f;
    return colourEach([vib, sat, k](uint32_t p) {
        const float R = float(Px::r(p)), G = float(Px::g(p)), B = float(Px::b(p));
        const float mx = std::max({R, G, B});
        const float mn = std::min({R, G, B});
        // The less saturated a pixel is, the more of vib it gets; black skips the division by mx.
        // With vib 0.5 and sat 0, the pixel 200, 100, 100 gets l = 0.25 and f = 1 + 1.2 * 0.25 =
        // 1.3.
        const float l = mx <= 0.0f ? vib : (1.0f - (mx - mn) / mx) * vib;
        float f = (1.0f + sat) + k * l;
        // A negative factor would push the channels past grey to the opposite colour, so full
        // removal stops at grey.
        if (f < 0.0f) f = 0.0f;
        const float y = 0.299f * R + 0.587f * G + 0.114f * B;
        return colourPack(p & colourAlphaMask, Px::clamp((R - y) * f + y), Px::clamp((G - y) * f + y),
                          Px::clamp((B - y) * f + y));
    });
}

// Hue/Saturation

// N pixels at a time in float lanes; every operation is the one the scalar
// formula does, in the same order, so each lane rounds the same way at any
// width. The helpers are written once for every width and always inlined, so
// the wide copies take on the instruction set of the function that runs them.
template <int N>
struct ColourLanes;
template <>
struct ColourLanes<4> {
    using F = float __attribute__((vector_size(16)));
    using I = int32_t __attribute__((vector_size(16)));
    using U = uint32_t __attribute__((vector_size(16)));
};
template <>
struct ColourLanes<8> {
    using F = float __attribute__((vector_size(32)));
    using I = int32_t __attribute__((vector_size(32)));
    using U = uint32_t __attribute__((vector_size(32)));
};
template <>
struct ColourLanes<16> {
    using F = float __attribute__((vector_size(64)));
    using I = int32_t __attribute__((vector_size(64)));
    using U = uint32_t __attribute__((vector_size(64)));
};

// The lane types that go with a float vector.
template <class F>
using ColourLanesOf = ColourLanes<int(sizeof(F) / sizeof(float))>;

#define COLOUR_LANES_INLINE [[gnu::always_inline]] inline

template <class F>
COLOUR_LANES_INLINE F colourSplat(float x) {
    F v;
    for (size_t i = 0; i < sizeof(F) / sizeof(float); ++i) v[i] = x;
    return v;
}

// Px::clamp for floats, lane by lane.
template <class F>
COLOUR_LANES_INLINE typename ColourLanesOf<F>::U colourRound(F x) {
    using I = typename ColourLanesOf<F>::I;
    using U = typename ColourLanesOf<F>::U;
    // Out-of-range lanes are held inside the int range before converting.
    F held = x > 0.0f ? x : 0.0f;
    held = held < 255.0f ? held : 255.0f;
    // Adding a half and cutting off the fraction rounds halves up: 127.5 gives 128. A NaN lane
    // fails the comparison above and is already 0 here.
    const I t = __builtin_convertvector(held + 0.5f, I);
    I r = x > 0.0f ? t : I{};
    r = x >= 255.0f ? I{} + 255 : r;
    return U(r);
}

// Takes a hue between -360 and 720, since it adds or subtracts a single turn: -30 gives 330 and
// 480 gives 120.
template <class F>
COLOUR_LANES_INLINE F colourWrapOnce(F h) {
    h = h < 0.0f ? h + 360.0f : h;
    return h >= 360.0f ? h - 360.0f : h;
}

template <class F>
COLOUR_LANES_INLINE F colourHue2(F p, F q, F x) {
    x = colourWrapOnce(x);
    // One division for both ramps: the rising one's numerator or the falling one's.
    const F ramp = p + (q - p) * (x < 60.0f ? x : 240.0f - x) / 60.0f;
    // The tests run from the lowest bound up, so each lane takes the first range it fits. Lanes on
    // a flat part of the curve also went through the ramp sum, and that result is dropped here.
    return x < 60.0f ? ramp : x < 180.0f ? q : x < 240.0f ? ramp : p;
}

// hslToRgb lane by lane: the colour bits of the result.
template <class F>
COLOUR_LANES_INLINE typename ColourLanesOf<F>::U colourHslToRgb(F h, F s, F l) {
    using U = typename ColourLanesOf<F>::U;
    const U grey = colourRound(l * 255.0f);
    const F q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
    const F p = 2.0f * l - q;
    const U red = colourRound(colourHue2(p, q, h + 120.0f) * 255.0f);
    const U green = colourRound(colourHue2(p, q, h) * 255.0f);
    const U blue = colourRound(colourHue2(p, q, h - 120.0f) * 255.0f);
    const U mixed = red << 16 | green << 8 | blue;
    // Lanes cannot branch one by one, so the grey and the coloured result are both worked out for
    // every lane, and this picks the one the scalar branch would have returned.
    return s <= 0.0f ? (grey << 16 | grey << 8 | grey) : mixed;
}

// Declared ahead because the path's signature names the struct while the struct holds a path.
struct ColourHueSat;
using ColourHueSatPath = void (*)(const ColourHueSat&, uint32_t*, int64_t);

// The settings of one Hue/Saturation adjustment, callable on a run of pixels. A call goes through
// path to runAll at that path's width and on to runLanes, so the instruction set is chosen when
// the settings are made and not for each pixel.
struct ColourHueSat {
    bool colorize;
    float hue, sat, light;
    float colorizeHue, colorizeSat;
    ColourHueSatPath path;

    // The pixels' HSL with the settings applied, back to pixels, N at a time.
    template <int N>
    COLOUR_LANES_INLINE void runLanes(uint32_t* pixels) const {
        using F = typename ColourLanes<N>::F;
        using I = typename ColourLanes<N>::I;
        using U = typename ColourLanes<N>::U;
        U px;
        // memcpy, because the run may start at any pixel and need not have the alignment a vector
        // load through a cast pointer would assume.
        std::memcpy(&px, pixels, sizeof px);
        const F r = __builtin_convertvector(I((px >> 16) & 255u), F) / 255.0f;
        const F g = __builtin_convertvector(I((px >> 8) & 255u), F) / 255.0f;
        const F b = __builtin_convertvector(I(px & 255u), F) / 255.0f;
        F mx = r > g ? r : g;
        mx = b > mx ? b : mx;
        F mn = r < g ? r : g;
        mn = b < mn ? b : mn;
        const F d = mx - mn;
        const F L = (mx + mn) * 0.5f;
        F h, S;
        if (colorize) {
            h = colourSplat<F>(colorizeHue);
            S = colourSplat<F>(colorizeSat);
        } else {
            // In a grey lane d is 0, so the sector below is 0 / 0, and for black and white so is
            // S. The selects on this mask put in the plain hue and a saturation of 0 before either
            // NaN is used.
            const auto grey = d < 0.000001f;
            // Each division once, on the operands the pixel's branch picks.
            S = d / (L > 0.5f ? 2.0f - mx - mn : mx + mn);
            // Where two channels tie for the largest, red wins over green and green over blue, the
            // order of the branches in rgbToHsl.
            const auto redMost = r == mx, greenMost = g == mx;
            const F sector = (redMost ? g - b : greenMost ? b - r : r - g) / d;
            const F offset = redMost ? (g < b ? colourSplat<F>(6.0f) : colourSplat<F>(0.0f))
                                     : greenMost ? colourSplat<F>(2.0f) : colourSplat<F>(4.0f);
            const F H = sector + offset;
            // The sector puts the pixel's own hue between 0 and 360, so with a hue setting from
            // -360 to 360 a single wrap is enough.
            h = colourWrapOnce(grey ? colourSplat<F>(hue) : H * 60.0f + hue);
            S = grey ? colourSplat<F>(0.0f) : S;
            // Negative settings scale saturation towards 0, positive ones close part of the gap to
            // 1: S 0.5 becomes 0.3 at -0.4 and 0.7 at 0.4. Lanes under 0.004 are left alone when
            // raising, or greys would take on a colour from a hue that means nothing.
            if (sat < 0.0f) S = S * (sat + 1.0f);
            else S = S < 0.004f ? S : S + (1.0f - S) * sat;
        }
        // Lightness moves towards black or white by the given share: L 0.4 becomes 0.2 at -0.5 and
        // 0.7 at 0.5.
        const F Ll = light < 0.0f ? L * (1.0f + light) : L + (1.0f - L) * light;
        const U out = (px & colourAlphaMask) | colourHslToRgb(h, S, Ll);
        std::memcpy(pixels, &out, sizeof out);
    }

    // A whole run: full groups of N, then the tail padded out to one more group.
    template <int N>
    COLOUR_LANES_INLINE void runAll(uint32_t* pixels, int64_t count) const {
        int64_t i = 0;
        for (; i + N <= count; i += N) runLanes<N>(pixels + i);
        if (i < count) {
            // The spare lanes hold 0, go through the same sums and are not copied back, so nothing
            // past count is read or written.
            uint32_t tail[N] = {};
            std::memcpy(tail, pixels + i, size_t(count - i) * sizeof(uint32_t));
            runLanes<N>(tail);
            std::memcpy(pixels + i, tail, size_t(count - i) * sizeof(uint32_t));
        }
    }

    void operator()(uint32_t* pixels, int64_t count) const { path(*this, pixels, count); }
};

#undef COLOUR_LANES_INLINE

// The baseline path, and wider copies of it for processors that have the
// instructions (no FMA among them: fused steps would round differently).
void colourHueSat4(const ColourHueSat& k, uint32_t* pixels, int64_t count) { k.runAll<4>(pixels, count); }

// Must run only where the processor has AVX2, or it stops on an illegal instruction;
// colourHueSatPath makes that check before handing out the pointer. The same holds for the AVX-512
// copy below.
__attribute__((target("avx2"))) void colourHueSat8(const ColourHueSat& k, uint32_t* pixels, int64_t count) {
    k.runAll<8>(pixels, count);
}

__attribute__((target("avx512f"))) void colourHueSat16(const ColourHueSat& k, uint32_t* pixels, int64_t count) {
    k.runAll<16>(pixels, count);
}

// The path of that many lanes; none where this processor lacks its instructions.
ColourHueSatPath colourHueSatPath(int lanes) {
    if (lanes == 4) return colourHueSat4;
    if (lanes == 8) return __builtin_cpu_supports("avx2") ? colourHueSat8 : nullptr;
    if (lanes == 16) return __builtin_cpu_supports("avx512f") ? colourHueSat16 : nullptr;
    return nullptr;
}

// The widest path this processor runs, chosen once.
ColourHueSatPath colourHueSatWidest() {
    // A local static is initialised once even when several threads arrive together. The search
    // goes from wide to narrow, and the 4-lane path needs no check, so the result is never null.
    static const ColourHueSatPath widest = [] {
        for (int lanes : {16, 8})
            if (ColourHueSatPath p = colourHueSatPath(lanes)) return p;
        return colourHueSatPath(4);
    }();
    return widest;
}

ColourHueSat colourHueSatSettings(const Adjustment& a, ColourHueSatPath path) {
    ColourHueSat k{};
    const double hue = colourValue(a.v, 0, 0);
    k.colorize = colourCheck(a.v, 3, 0);
    k.hue = float(hue);
    k.sat = colourFraction(a.v, 1, 0);
    k.light = colourFraction(a.v, 2, 0);
    // Colorize uses this hue without the wrap the other branch does for each pixel, so it is
    // brought into 0 to 360 here, negative values included.
    k.colorizeHue = float(std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0));
    // Two straight pieces that meet at 0.25: a setting of -1 gives 0, 0 gives 0.25 and 1 gives 1.
    k.colorizeSat = k.sat < 0.0f ? 0.25f * (k.sat + 1.0f) : 0.75f * k.sat + 0.25f;
    k.path = path;
    return k;
}

PixelFunction colourHueSaturation(const Adjustment& a) { return colourHueSatSettings(a, colourHueSatWidest()); }

// Photo Filter, Channel Mixer, Color Lookup

PixelFunction colourPhotoFilter(const Adjustment& a) {
    const uint32_t c = colourRgb(a.v, 0, 0xEC8A00);
    const float fr = float(Px::r(c)) / 255.0f, fg = float(Px::g(c)) / 255.0f, fb = float(Px::b(c)) / 255.0f;
    const float d = colourFraction(a.v, 1, 25);
    const bool preserve = colourCheck(a.v, 2, 1);
    return colourEach([=](uint32_t p) {
        const float R = float(Px::r(p)), G = float(Px::g(p)), B = float(Px::b(p));
        // Each channel moves from its own value towards its product with the filter colour by the
        // density d. The default colour has no blue, so at the default 25 percent a blue of 200
        // drops to 150.
        float r = (R * fr - R) * d + R;
        float g = (G * fg - G) * d + G;
        float b = (B * fb - B) * d + B;
        if (preserve) {
            const float y = 0.3f * r + 0.59f * g + 0.11f * b;
            // The filtered colour is scaled back to the luminance it had before. Near black that
            // would divide by almost nothing, so such pixels keep the filtered value.
            if (y > 0.5f) {
                const float scale = (0.3f * R + 0.59f * G + 0.11f * B) / y;
                r *= scale;
                g *= scale;
                b *= scale;
            }
        }
        return colourPack(p & colourAlphaMask, Px::clamp(r), Px::clamp(g), Px::clamp(b));
    });
}

PixelFunction colourChannelMixer(const Adjustment& a) {
    std::array<float, 12> k{};
    // Three rows of four: the shares of red, green and blue, then a constant as a share of 255.
    // The default 100 at 0, 5 and 10 lies on the diagonal, so an empty list changes nothing.
    for (size_t i = 0; i < 12; ++i) k[i] = colourFraction(a.v, i, i == 0 || i == 5 || i == 10 ? 100 : 0);
    const bool mono = colourCheck(a.v, 12, 0);
    return colourEach([k, mono](uint32_t p) {
        const float R = float(Px::r(p)), G = float(Px::g(p)), B = float(Px::b(p));
        const int r = Px::clamp(k[0] * R + k[1] * G + k[2] * B + k[3] * 255.0f);
        // Mono writes the first row's result to all three channels; the other two rows are not
        // used.
        if (mono) return colourPack(p & colourAlphaMask, r, r, r);
        const int g = Px::clamp(k[4] * R + k[5] * G + k[6] * B + k[7] * 255.0f);
        const int b = Px::clamp(k[8] * R + k[9] * G + k[10] * B + k[11] * 255.0f);
        return colourPack(p & colourAlphaMask, r, g, b);
    });
}

PixelFunction colourLookup(const Adjustment& a) {
    // Halves round away from zero: 8.5 is the loaded file.
    const int64_t i = toInt(std::round(colourValue(a.v, 0, 0)));
    // Numbers below 9 pick a look, negative ones counting as 0; from 9 on the adjustment's own
    // table is used. Without a table there is no function to return.
    std::shared_ptr<const Lut3D> table = i < 9 ? Lut3D::look(std::max<int64_t>(i, 0)) : a.lut;
    if (!table) return nullptr;
    // The table maps whole runs (alpha kept), placing each level on its grid once per run.
    return [table](uint32_t* pixels, int64_t count) { table->apply(pixels, count); };
}

// Color Balance, Black & White, Selective Color, Gradient Map

PixelFunction colourBalance(const Adjustment& a) {
    struct Tables {
        std::array<float, 256> s, m, h;
        std::array<double, 9> shift;
        bool preserve;
    };
    // Shared, so that copies of the returned function point to one set of tables.
    auto t = std::make_shared<Tables>();
    for (int i = 0; i < 256; ++i) {
        const float x = float(i) / 255.0f;
        const float ws = (0.5f - x) * 2.2f + 0.15f;
        const float wh = (x - 0.5f) * 2.2f + 0.15f;
        const float wm = 1.0f - std::fabs(x - 0.5f) * 2.2f;
        // Weights of shadows, midtones and highlights for each luminance. At level 0 they are 0.6,
        // 0.15 and 0; around the middle about 0.09, 0.75 and 0.09, so the ranges overlap and
        // shifts fade into each other.
        t->s[size_t(i)] = ws <= 0.0f ? 0.0f : std::min(ws, 1.0f) * 0.6f;
        t->h[size_t(i)] = wh <= 0.0f ? 0.0f : std::min(wh, 1.0f) * 0.6f;
        t->m[size_t(i)] = wm <= 0.0f ? 0.15f : std::min(wm, 1.0f) * 0.6f + 0.15f;
    }
    for (size_t i = 0; i < 9; ++i) t->shift[i] = colourValue(a.v, i, 0);
    t->preserve = colourCheck(a.v, 9, 1);
    return colourEach([t](uint32_t p) {
        const int i = Px::lum(p);
        const double s = t->s[size_t(i)], m = t->m[size_t(i)], h = t->h[size_t(i)];
        const std::array<double, 9>& v = t->shift;
        // The nine shifts lie in threes, red, green and blue for shadows, then midtones, then
        // highlights, which is why each channel steps by 3.
        const float dR = float(s * v[0] + m * v[3] + h * v[6]);
        const float dG = float(s * v[1] + m * v[4] + h * v[7]);
        const float dB = float(s * v[2] + m * v[5] + h * v[8]);
        float r = float(Px::r(p)) + dR, g = float(Px::g(p)) + dG, b = float(Px::b(p)) + dB;
        if (t->preserve) {
            // The three weights add up to 1, so adding the same shift to each channel moves the
            // weighted sum by exactly that shift, back to the pixel's luminance before the final
            // clamp.
            const float shift = float(i) - (0.3f * r + 0.59f * g + 0.11f * b);
            r += shift;
            g += shift;
            b += shift;
        }
        return colourPack(p & colourAlphaMask, Px::clamp(r), Px::clamp(g), Px::clamp(b));
    });
}

PixelFunction colourBlackWhite(const Adjustment& a) {
    static constexpr double defaults[6] = {40, 60, 40, 60, 20, 80};
    std::array<float, 6> w{};
    for (size_t i = 0; i < 6; ++i) w[i] = colourFraction(a.v, i, defaults[i]);
    const bool tint = colourCheck(a.v, 6, 0);
    const uint32_t c = colourRgb(a.v, 7, 0xE1D3B3);
    const Adjustments::HSL tintHsl = Adjustments::rgbToHsl(Px::r(c), Px::g(c), Px::b(c));
    return colourEach([w, tint, tintHsl](uint32_t p) {
        const float R = float(Px::r(p)), G = float(Px::g(p)), B = float(Px::b(p));
        const float mn = std::min({R, G, B});
        // Taking off the smallest channel leaves at least one of the three at 0, so the branches
        // below cover every pixel, the last one being the case b == 0.
        const float r = R - mn, g = G - mn, b = B - mn;
        float grey;
        if (r == 0.0f) {
            const float q = std::min(g, b);
            grey = mn + (g - q) * w[2] + q * w[3] + (b - q) * w[4];
        } else if (g == 0.0f) {
            const float q = std::min(r, b);
            grey = mn + (r - q) * w[0] + q * w[5] + (b - q) * w[4];
        } else {
            const float q = std::min(r, g);
            // The part two channels share is weighted as their mixed colour, the rest as the
            // single one. By default 200, 150, 50 gives 50 + 50 * 0.4 + 100 * 0.6 = 130.
            grey = mn + (r - q) * w[0] + q * w[1] + (g - q) * w[2];
        }
        const int k = Px::clamp(grey);
        if (!tint) return colourPack(p & colourAlphaMask, k, k, k);
        // The tint gives only hue and saturation; lightness comes from the grey just found.
        return Adjustments::hslToRgb(tintHsl.h, tintHsl.s, float(k) / 255.0f, p & colourAlphaMask);
    });
}

PixelFunction colourSelective(const Adjustment& a) {
    std::array<float, 36> k{};
    // Nine colour groups of four values each, C, M, Y and K, so group f starts at 4 * f.
    for (size_t i = 0; i < 36; ++i) k[i] = colourFraction(a.v, i, 0);
    const bool absolute = colourCheck(a.v, 36, 0);
    return colourEach([k, absolute](uint32_t p) {
        const float r = float(Px::r(p)) / 255.0f, g = float(Px::g(p)) / 255.0f, b = float(Px::b(p)) / 255.0f;
        const float mx = std::max({r, g, b});
        const float mn = std::min({r, g, b});
        const float mid = r + g + b - mx - mn;
        std::array<float, 9> w{};
        // The largest channel's lead over the middle one weighs a primary (0, 2, 4), the middle
        // one's lead over the smallest a mixed colour (1, 3, 5). For 0.8, 0.5, 0.2 slots 0 and 1
        // both get 0.3.
        w[r == mx ? 0 : g == mx ? 2 : 4] = mx - mid;
        w[b == mn ? 1 : r == mn ? 3 : 5] = mid - mn;
        w[6] = std::max(0.0f, 2.0f * (mn - 0.5f));
        w[7] = std::max(0.0f, 1.0f - (std::fabs(mx - 0.5f) + std::fabs(mn - 0.5f)));
        w[8] = std::max(0.0f, 2.0f * (0.5f - mx));
        float cy = 0.0f, mg = 0.0f, ye = 0.0f;
        for (size_t f = 0; f < 9; ++f) {
            const float wf = w[f];
            if (!(wf > 0.0f)) continue;
            const float C = k[4 * f], M = k[4 * f + 1], Y = k[4 * f + 2], K = k[4 * f + 3];
            // Absolute adds the ink as given; relative scales it by the ink the pixel already has,
            // so a channel at full brightness gets no C, M or Y.
            if (absolute) {
                cy += (C + K) * wf;
                mg += (M + K) * wf;
                ye += (Y + K) * wf;
            } else {
                cy += (C * (1.0f - r) + K * (1.0f - mx)) * wf;
                mg += (M * (1.0f - g) + K * (1.0f - mx)) * wf;
                ye += (Y * (1.0f - b) + K * (1.0f - mx)) * wf;
            }
        }
        // An untouched pixel goes back as it is, without a trip through floats and rounding.
        if (cy == 0.0f && mg == 0.0f && ye == 0.0f) return p;
        const auto channel = [](float x) { return x <= 0.0f ? 255 : Px::clamp((1.0f - std::min(x, 1.0f)) * 255.0f); };
        return colourPack(p & colourAlphaMask, channel((1.0f - r) + cy), channel((1.0f - g) + mg),
                          channel((1.0f - b) + ye));
    });
}

PixelFunction colourGradientMap(const Adjustment& a) {
    const auto& named = Adjustments::mapGradients();
    const int64_t n = toInt(colourValue(a.v, 0, 0));
    std::vector<Adjustments::MapGradient::Stop> stops;
    // Named gradients count from 1; 0 or a number out of range falls to the two colours in the
    // list, black to white by default.
    if (n >= 1 && n <= int64_t(named.size())) stops = named[size_t(n - 1)].stops;
    else stops = {{0.0, 0xFF000000u | colourRgb(a.v, 1, 0)}, {1.0, 0xFF000000u | colourRgb(a.v, 2, 0xFFFFFF)}};
    const bool reverse = colourCheck(a.v, 3, 0);
    auto table = std::make_shared<std::array<uint32_t, 256>>();
    for (int i = 0; i < 256; ++i) {
        const double m = reverse ? (255 - i) / 255.0 : i / 255.0;
        // j stops at the last pair of stops, so a position beyond the final stop still has a pair,
        // and u, held to 0 to 1, gives it the end colour.
        size_t j = 0;
        while (j + 2 < stops.size() && m > stops[j + 1].at) ++j;
        const auto& s0 = stops[j];
        const auto& s1 = stops[std::min(j + 1, stops.size() - 1)];
        double span = s1.at - s0.at;
        // Two stops at the same place would divide by zero; the tiny span turns them into a hard
        // edge.
        if (span < 0.000000001) span = 0.000000001;
        const double t = (m - s0.at) / span;
        const double u = t <= 0.0 ? 0.0 : std::min(t, 1.0);
        const auto mix = [u](uint32_t x, uint32_t y) { return Px::clamp(double(x) + (double(y) - double(x)) * u); };
        (*table)[size_t(i)] = colourPack(0, mix(Px::r(s0.c), Px::r(s1.c)), mix(Px::g(s0.c), Px::g(s1.c)),
                                         mix(Px::b(s0.c), Px::b(s1.c)));
    }
    return colourEach([table](uint32_t p) { return (p & colourAlphaMask) | (*table)[size_t(Px::lum(p))]; });
}

} // namespace

// Callers must expect an empty function: it comes back for an unknown kind and for a Color Lookup
// without a table. The names must match exactly, case included.
PixelFunction AdjustPixels::compile(const Adjustment& a) {
    const std::string& kind = a.kind;
    if (kind == "invert") return colourInvert();
    if (kind == "threshold") return colourThreshold(a);
    if (kind == "desaturate") return colourDesaturate();
    if (kind == "vibrance") return colourVibrance(a);
    if (kind == "huesat") return colourHueSaturation(a);
    if (kind == "photofilter") return colourPhotoFilter(a);
    if (kind == "channelmixer") return colourChannelMixer(a);
    if (kind == "colorlookup") return colourLookup(a);
    if (kind == "colorbalance") return colourBalance(a);
    if (kind == "bw") return colourBlackWhite(a);
    if (kind == "selective") return colourSelective(a);
    if (kind == "gradientmap") return colourGradientMap(a);
    return nullptr;
}

// Runs one chosen width so that widths can be compared; returns false, with the pixels untouched,
// for a width other than 4, 8 or 16 or one this processor cannot run.
bool AdjustPixels::runHueSaturationForTesting(const Adjustment& a, int lanes, uint32_t* pixels, int64_t count) {
    const ColourHueSatPath path = colourHueSatPath(lanes);
    if (!path) return false;
    colourHueSatSettings(a, path)(pixels, count);
    return true;
}

} // namespace vintor
