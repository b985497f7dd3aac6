#include "VintorEngine/Pixels/Blend.hpp"

#include "VintorBase/Ascii.hpp"
#include "VintorEngine/Core/Bitmap.hpp"

#include <immintrin.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace vintor {

// Names

namespace {

struct ModeNames {
    std::string_view file;
    std::string_view title;
};

constexpr std::array<ModeNames, blendModeCount> modeNames = {{
    {"Normal", "Normal"},
    {"Dissolve", "Dissolve"},
    {"Darken", "Darken"},
    {"Multiply", "Multiply"},
    {"ColorBurn", "Color Burn"},
    {"LinearBurn", "Linear Burn"},
    {"DarkerColor", "Darker Color"},
    {"Lighten", "Lighten"},
    {"Screen", "Screen"},
    {"ColorDodge", "Color Dodge"},
    {"LinearDodge", "Linear Dodge (Add)"},
    {"LighterColor", "Lighter Color"},
    {"Overlay", "Overlay"},
    {"SoftLight", "Soft Light"},
    {"HardLight", "Hard Light"},
    {"VividLight", "Vivid Light"},
    {"LinearLight", "Linear Light"},
    {"PinLight", "Pin Light"},
    {"HardMix", "Hard Mix"},
    {"Difference", "Difference"},
    {"Exclusion", "Exclusion"},
    {"Subtract", "Subtract"},
    {"Divide", "Divide"},
    {"Hue", "Hue"},
    {"Saturation", "Saturation"},
    {"Color", "Color"},
    {"Luminosity", "Luminosity"},
    {"PassThrough", "Pass Through"},
}};

// A whole decimal integer: an optional sign, then one or more digits and nothing else.
std::optional<int64_t> parseDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    // Only the size can fail now; numbers beyond 64 bits are no raw value either way.
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (magnitude > uint64_t(INT64_MAX)) return std::nullopt;
    return negative ? -int64_t(magnitude) : int64_t(magnitude);
}

} // namespace

std::string_view fileName(BlendMode m) { return modeNames[size_t(m)].file; }
std::string_view title(BlendMode m) { return modeNames[size_t(m)].title; }

std::optional<BlendMode> blendModeFromFileName(std::string_view text) {
    // The stored names are ASCII, so only ASCII letters can ever match them.
    for (BlendMode m : blendModeAllCases)
        if (asciiEqualIgnoringCase(text, fileName(m))) return m;
    if (text.empty()) return std::nullopt;
    if (auto number = parseDecimal(text)) return blendModeFromRaw(*number);
    return std::nullopt;
}

// Arithmetic

namespace {

using Px::div255;
using Rgb = Blend::Rgb;

constexpr int minInt(int a, int b) { return a < b ? a : b; }
constexpr int maxInt(int a, int b) { return a > b ? a : b; }

constexpr bool isSeparable(BlendMode m) {
    int raw = int(m);
    return (raw >= 2 && raw <= 5) || (raw >= 7 && raw <= 10) || (raw >= 12 && raw <= 22);
}

constexpr bool isNonSeparable(BlendMode m) {
    using enum BlendMode;
    return m == darkerColor || m == lighterColor || m == hue || m == saturation || m == color || m == luminosity;
}

int softLightChannel(int d, int s) {
    float cs = float(s) / 255.0f;
    float cb = float(d) / 255.0f;
    float b;
    if (cs <= 0.5f) {
        b = cb - (1.0f - 2.0f * cs) * cb * (1.0f - cb);
    } else {
        float dd = cb <= 0.25f ? ((16.0f * cb - 12.0f) * cb + 4.0f) * cb : std::sqrt(cb);
        b = cb + (2.0f * cs - 1.0f) * (dd - cb);
    }
    return Px::clamp(b * 255.0f);
}

// overlay(d, s), and hardLight with the arguments swapped: at or above 128 the screen of the
// inverted values, below it the doubled multiply. On 0-255, 255 - x is x ^ 255, so both
// halves are one expression and a photograph's channels cause no mispredicted branches.
[[gnu::always_inline]] inline int overlayOf(int d, int s) {
    int flip = (d >> 7) * 255;
    return div255(2 * (s ^ flip) * (d ^ flip)) ^ flip;
}

// One separable channel; the mode is fixed at compile time so runs carry no per-pixel switch.
template <BlendMode M>
[[gnu::always_inline]] inline int channelOf(int d, int s) {
    using enum BlendMode;
    if constexpr (M == darken) {
        return minInt(d, s);
    } else if constexpr (M == multiply) {
        return div255(s * d);
    } else if constexpr (M == colorBurn) {
        if (d == 255) return 255;
        if (s == 0) return 0;
        return 255 - minInt(255, (255 - d) * 255 / s);
    } else if constexpr (M == linearBurn) {
        return maxInt(0, s + d - 255);
    } else if constexpr (M == lighten) {
        return maxInt(d, s);
    } else if constexpr (M == screen) {
        return s + d - div255(s * d);
    } else if constexpr (M == colorDodge) {
        if (d == 0) return 0;
        if (s == 255) return 255;
        return minInt(255, d * 255 / (255 - s));
    } else if constexpr (M == linearDodge) {
        return minInt(255, s + d);
    } else if constexpr (M == overlay) {
        return overlayOf(d, s);
    } else if constexpr (M == softLight) {
        return softLightChannel(d, s);
    } else if constexpr (M == hardLight) {
        return overlayOf(s, d);
    } else if constexpr (M == vividLight) {
        if (s >= 128) return minInt(255, d * 255 / (511 - 2 * s));
        if (s == 0) return 0;
        return maxInt(0, 255 - (255 - d) * 255 / (2 * s));
    } else if constexpr (M == linearLight) {
        return Px::clamp(d + 2 * s - 255);
    } else if constexpr (M == pinLight) {
        int high = -(s >> 7); // all ones when s >= 128
        return (maxInt(d, 2 * s - 256) & high) | (minInt(d, 2 * s) & ~high);
    } else if constexpr (M == hardMix) {
        return s + d < 255 ? 0 : 255;
    } else if constexpr (M == difference) {
        return d > s ? d - s : s - d;
    } else if constexpr (M == exclusion) {
        return s + d - 2 * div255(s * d);
    } else if constexpr (M == subtract) {
        return maxInt(0, d - s);
    } else if constexpr (M == divide) {
        if (s == 0) return 255;
        return minInt(255, d * 255 / s);
    } else {
        return s;
    }
}

// Colours of the non-separable modes, in single precision on a 0-255 scale.
struct Rgbf {
    float r, g, b;
};

inline float lum(Rgbf c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }
inline float maxOf(Rgbf c) { return std::max(c.r, std::max(c.g, c.b)); }
inline float minOf(Rgbf c) { return std::min(c.r, std::min(c.g, c.b)); }
inline float sat(Rgbf c) { return maxOf(c) - minOf(c); }

inline Rgbf setSat(Rgbf c, float t) {
    float mx = maxOf(c), mn = minOf(c);
    if (!(mx > mn)) return {0.0f, 0.0f, 0.0f};
    float range = mx - mn;
    return {(c.r - mn) * t / range, (c.g - mn) * t / range, (c.b - mn) * t / range};
}

// Spreads the channels towards l while keeping every channel 0-255.
inline Rgbf setLum(Rgbf c, float l) {
    float dl = l - lum(c);
    Rgbf o{c.r + dl, c.g + dl, c.b + dl};
    float lo = lum(o), n = minOf(o), x = maxOf(o);
    // A spread of nothing would divide 0 by 0; the colour is then already grey and in range.
    if (n < 0.0f && lo - n != 0.0f) {
        float k = lo / (lo - n);
        o = {lo + (o.r - lo) * k, lo + (o.g - lo) * k, lo + (o.b - lo) * k};
    }
    if (x > 255.0f && x - lo != 0.0f) {
        float k = (255.0f - lo) / (x - lo);
        o = {lo + (o.r - lo) * k, lo + (o.g - lo) * k, lo + (o.b - lo) * k};
    }
    return o;
}

inline Rgb rounded(Rgbf c) { return {Px::clamp(c.r), Px::clamp(c.g), Px::clamp(c.b)}; }

template <BlendMode M>
inline Rgb wholeOf(int dr, int dg, int db, int sr, int sg, int sb) {
    using enum BlendMode;
    Rgbf d{float(dr), float(dg), float(db)};
    Rgbf s{float(sr), float(sg), float(sb)};
    if constexpr (M == darkerColor) {
        return lum(s) < lum(d) ? Rgb{sr, sg, sb} : Rgb{dr, dg, db};
    } else if constexpr (M == lighterColor) {
        return lum(d) < lum(s) ? Rgb{sr, sg, sb} : Rgb{dr, dg, db};
    } else if constexpr (M == hue) {
        return rounded(setLum(setSat(s, sat(d)), lum(d)));
    } else if constexpr (M == saturation) {
        return rounded(setLum(setSat(d, sat(s)), lum(d)));
    } else if constexpr (M == color) {
        return rounded(setLum(s, lum(d)));
    } else {
        return rounded(setLum(d, lum(s)));
    }
}

// The blended colour B of a mode before it is weighted by the alphas.
template <BlendMode M>
[[gnu::always_inline]] inline Rgb blendedColor(uint32_t d, uint32_t s) {
    if constexpr (isSeparable(M)) {
        return {channelOf<M>(Px::r(d), Px::r(s)), channelOf<M>(Px::g(d), Px::g(s)),
                channelOf<M>(Px::b(d), Px::b(s))};
    } else if constexpr (isNonSeparable(M)) {
        return wholeOf<M>(Px::r(d), Px::g(d), Px::b(d), Px::r(s), Px::g(s), Px::b(s));
    } else {
        return {Px::r(s), Px::g(s), Px::b(s)};
    }
}

template <size_t... I>
constexpr auto channelTable(std::index_sequence<I...>) {
    return std::array<int (*)(int, int), sizeof...(I)>{&channelOf<BlendMode(I)>...};
}
template <size_t... I>
constexpr auto colorTable(std::index_sequence<I...>) {
    return std::array<Rgb (*)(uint32_t, uint32_t), sizeof...(I)>{&blendedColor<BlendMode(I)>...};
}
constexpr auto channelFns = channelTable(std::make_index_sequence<blendModeCount>());
constexpr auto colorFns = colorTable(std::make_index_sequence<blendModeCount>());

// Values outside the enumeration (never made by the constructors) and passThrough blend as normal.
constexpr BlendMode effective(BlendMode m) {
    return unsigned(m) < unsigned(BlendMode::passThrough) ? m : BlendMode::normal;
}

} // namespace

namespace Blend {

int channel(BlendMode mode, int d, int s) { return channelFns[size_t(effective(mode))](d, s); }

Rgb whole(BlendMode mode, int dr, int dg, int db, int sr, int sg, int sb) {
    switch (mode) {
    case BlendMode::darkerColor: return wholeOf<BlendMode::darkerColor>(dr, dg, db, sr, sg, sb);
    case BlendMode::lighterColor: return wholeOf<BlendMode::lighterColor>(dr, dg, db, sr, sg, sb);
    case BlendMode::hue: return wholeOf<BlendMode::hue>(dr, dg, db, sr, sg, sb);
    case BlendMode::saturation: return wholeOf<BlendMode::saturation>(dr, dg, db, sr, sg, sb);
    case BlendMode::color: return wholeOf<BlendMode::color>(dr, dg, db, sr, sg, sb);
    default: return wholeOf<BlendMode::luminosity>(dr, dg, db, sr, sg, sb);
    }
}

// The plain definition; runs in composite take an equivalent shortcut over opaque backdrops.
uint32_t pixel(uint32_t dst, uint32_t src, int alpha, BlendMode mode, bool keepAlpha) {
    int da = Px::a(dst);
    if (da == 0) return keepAlpha ? dst : (src & 0x00FFFFFFu) | uint32_t(alpha) << 24;
    Rgb c = colorFns[size_t(effective(mode))](dst, src);
    if (keepAlpha) {
        int ia = 255 - alpha;
        return Px::pack(da, div255(alpha * c.r + ia * Px::r(dst)), div255(alpha * c.g + ia * Px::g(dst)),
                        div255(alpha * c.b + ia * Px::b(dst)));
    }
    int i = alpha * (255 - da); // source alone
    int j = alpha * da;         // both
    int k = (255 - alpha) * da; // destination alone
    int l = i + j + k;
    int half = l / 2;
    return Px::pack(div255(l), (Px::r(src) * i + c.r * j + Px::r(dst) * k + half) / l,
                    (Px::g(src) * i + c.g * j + Px::g(dst) * k + half) / l,
                    (Px::b(src) * i + c.b * j + Px::b(dst) * k + half) / l);
}

} // namespace Blend

// Runs

namespace {

// Calls body(i, src[i], a) for every pixel whose effective alpha a is above 0;
// transparent source pixels are skipped before any arithmetic.
template <class Body>
inline void eachCovered(const uint32_t* src, const uint8_t* mask, int64_t count, int opacity, Body&& body) {
    if (mask) {
        for (int64_t i = 0; i < count; ++i) {
            uint32_t s = src[i];
            int sa = Px::a(s);
            if (sa == 0) continue;
            int a = div255(div255(opacity * mask[i]) * sa);
            if (a != 0) body(i, s, a);
        }
    } else {
        for (int64_t i = 0; i < count; ++i) {
            uint32_t s = src[i];
            int sa = Px::a(s);
            if (sa == 0) continue;
            int a = div255(opacity * sa);
            if (a != 0) body(i, s, a);
        }
    }
}

// Blend::pixel with the blended colour B given by colour(d, s).
template <bool KeepAlpha, class Colour>
[[gnu::always_inline]] inline uint32_t blendOnto(uint32_t d, uint32_t s, int a, const Colour& colour) {
    int da = Px::a(d);
    if (da == 0) return KeepAlpha ? d : (s & 0x00FFFFFFu) | uint32_t(a) << 24;
    Rgb c = colour(d, s);
    // Over an opaque backdrop the general weights have L = 255 x 255, and
    // (255 x (a B + (255 - a) d) + 32512) / 65025 equals div255(a B + (255 - a) d).
    if (KeepAlpha || da == 255) {
        int ia = 255 - a;
        return Px::pack(da, div255(a * c.r + ia * Px::r(d)), div255(a * c.g + ia * Px::g(d)),
                        div255(a * c.b + ia * Px::b(d)));
    }
    int i = a * (255 - da);
    int j = a * da;
    int k = (255 - a) * da;
    int l = i + j + k;
    int half = l / 2;
    return Px::pack(div255(l), (Px::r(s) * i + c.r * j + Px::r(d) * k + half) / l,
                    (Px::g(s) * i + c.g * j + Px::g(d) * k + half) / l,
                    (Px::b(s) * i + c.b * j + Px::b(d) * k + half) / l);
}

// Modes whose channel costs a division or a square root are read from a 256 x 256 table.
constexpr bool tabled(BlendMode m) {
    using enum BlendMode;
    return m == colorBurn || m == colorDodge || m == softLight || m == vividLight || m == divide;
}

// The table of a separable mode, indexed by s << 8 | d; built on first use.
template <BlendMode M>
[[gnu::noinline]] const uint8_t* channelLookup() {
    static const std::array<uint8_t, 65536> table = [] {
        std::array<uint8_t, 65536> t{};
        for (int s = 0; s < 256; ++s)
            for (int d = 0; d < 256; ++d) t[size_t(s << 8 | d)] = uint8_t(channelOf<M>(d, s));
        return t;
    }();
    return table.data();
}

using RunFn = void (*)(uint32_t* dst, const uint32_t* src, const uint8_t* mask, int64_t count, int opacity);

// Flattened so the per-pixel lambdas and colour functions inline into one loop.
template <BlendMode M, bool KeepAlpha>
[[gnu::flatten]] void blendRun(uint32_t* dst, const uint32_t* src, const uint8_t* mask, int64_t count,
                              int opacity) {
    if constexpr (tabled(M)) {
        const uint8_t* t = channelLookup<M>();
        auto colour = [t](uint32_t d, uint32_t s) {
            return Rgb{t[(s >> 8 & 0xFF00u) | (d >> 16 & 0xFFu)], t[(s & 0xFF00u) | (d >> 8 & 0xFFu)],
                       t[(s << 8 & 0xFF00u) | (d & 0xFFu)]};
        };
        eachCovered(src, mask, count, opacity, [dst, &colour](int64_t i, uint32_t s, int a) {
            dst[i] = blendOnto<KeepAlpha>(dst[i], s, a, colour);
        });
    } else {
        auto colour = [](uint32_t d, uint32_t s) { return blendedColor<M>(d, s); };
        eachCovered(src, mask, count, opacity, [dst, &colour](int64_t i, uint32_t s, int a) {
            dst[i] = blendOnto<KeepAlpha>(dst[i], s, a, colour);
        });
    }
}

template <bool KeepAlpha, size_t... I>
constexpr auto runTable(std::index_sequence<I...>) {
    return std::array<RunFn, sizeof...(I)>{&blendRun<BlendMode(I), KeepAlpha>...};
}
constexpr auto runFns = runTable<false>(std::make_index_sequence<blendModeCount>());
constexpr auto keepAlphaRunFns = runTable<true>(std::make_index_sequence<blendModeCount>());

// normal at full opacity without a mask: opaque source pixels are plain copies.
void normalRun(uint32_t* dst, const uint32_t* src, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        uint32_t s = src[i];
        uint32_t sa = s >> 24;
        if (sa == 255)
            dst[i] = s;
        else if (sa != 0)
            dst[i] = Px::over(dst[i], s, 255);
    }
}

void normalRunWeightedPlain(uint32_t* dst, const uint32_t* src, const uint8_t* mask, int64_t count, int opacity) {
    if (mask) {
        for (int64_t i = 0; i < count; ++i) {
            uint32_t s = src[i];
            if ((s >> 24) == 0) continue;
            dst[i] = Px::over(dst[i], s, div255(opacity * mask[i]));
        }
    } else {
        for (int64_t i = 0; i < count; ++i) {
            uint32_t s = src[i];
            if ((s >> 24) == 0) continue;
            dst[i] = Px::over(dst[i], s, opacity);
        }
    }
}

__attribute__((target("avx2"), always_inline)) inline __m256i div255x8(__m256i x) {
    const __m256i t = _mm256_add_epi32(x, _mm256_set1_epi32(128));
    return _mm256_srli_epi32(_mm256_add_epi32(t, _mm256_srli_epi32(t, 8)), 8);
}

// One channel of eight pixels of Px::over's general case. The dividend stays below 2^17
// and the divisor within 1...255, so a quotient's fraction is at least 1/255 from the
// next whole number: the correctly rounded float division truncates to the exact one.
__attribute__((target("avx2"), always_inline)) inline __m256i overChannel8(__m256i s, __m256i d, int shift,
                                                                          __m256i sa, __m256i db, __m256i half,
                                                                          __m256 oa) {
    const __m256i bytes = _mm256_set1_epi32(255);
    const __m256i cs = _mm256_and_si256(_mm256_srli_epi32(s, shift), bytes);
    const __m256i cd = _mm256_and_si256(_mm256_srli_epi32(d, shift), bytes);
    const __m256i n = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(sa, cs), _mm256_mullo_epi32(db, cd)), half);
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(n), oa));
}

// Px::over of eight source pixels s, weighted sa, onto d, bit for bit; pixels marked
// untouched keep d. Its opaque and clear cases are its general formula's values there,
// so one formula serves every pixel but those it leaves alone.
__attribute__((target("avx2"), always_inline)) inline __m256i overEight(__m256i s, __m256i d, __m256i sa,
                                                                        __m256i untouched) {
    const __m256i bytes = _mm256_set1_epi32(255);
    const __m256i db = div255x8(_mm256_mullo_epi32(_mm256_sub_epi32(bytes, sa), _mm256_srli_epi32(d, 24)));
    const __m256i oa = _mm256_add_epi32(sa, db);
    const __m256i half = _mm256_srli_epi32(oa, 1);
    const __m256 divisor = _mm256_cvtepi32_ps(oa);
    const __m256i r = overChannel8(s, d, 16, sa, db, half, divisor);
    const __m256i g = overChannel8(s, d, 8, sa, db, half, divisor);
    const __m256i b = overChannel8(s, d, 0, sa, db, half, divisor);
    const __m256i out = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(oa, 24), _mm256_slli_epi32(r, 16)),
                                        _mm256_or_si256(_mm256_slli_epi32(g, 8), b));
    return _mm256_blendv_epi8(out, d, untouched);
}

// Px::over eight pixels at a time at any weight.
__attribute__((target("avx2"))) void normalRunWeightedWide(uint32_t* dst, const uint32_t* src, const uint8_t* mask,
                                                           int64_t count, int opacity) {
    const int64_t wide = count & ~int64_t(7);
    const __m256i weight = _mm256_set1_epi32(opacity);
    for (int64_t i = 0; i < wide; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        __m256i w = weight;
        if (mask) {
            const __m128i m = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask + i));
            w = div255x8(_mm256_mullo_epi32(weight, _mm256_cvtepu8_epi32(m)));
        }
        const __m256i sa = div255x8(_mm256_mullo_epi32(w, _mm256_srli_epi32(s, 24)));
        const __m256i untouched = _mm256_cmpeq_epi32(sa, _mm256_setzero_si256());
        if (_mm256_movemask_epi8(untouched) == -1) continue;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), overEight(s, d, sa, untouched));
    }
    normalRunWeightedPlain(dst + wide, src + wide, mask ? mask + wide : nullptr, count - wide, opacity);
}

// normal at full opacity, eight pixels at a time: a group all opaque is copied, one all
// clear left alone, and any other takes Px::over's general formula, which gives an opaque
// source pixel back unchanged, as the copy does.
__attribute__((target("avx2"))) void normalRunWide(uint32_t* dst, const uint32_t* src, int64_t count) {
    const int64_t wide = count & ~int64_t(7);
    const __m256i bytes = _mm256_set1_epi32(255);
    for (int64_t i = 0; i < wide; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        // At full opacity the source's own alpha is its weight.
        const __m256i sa = _mm256_srli_epi32(s, 24);
        const int opaque = _mm256_movemask_epi8(_mm256_cmpeq_epi32(sa, bytes));
        if (opaque == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
            continue;
        }
        const __m256i untouched = _mm256_cmpeq_epi32(sa, _mm256_setzero_si256());
        if (_mm256_movemask_epi8(untouched) == -1) continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), overEight(s, d, sa, untouched));
    }
    normalRun(dst + wide, src + wide, count - wide);
}

// Layers at part opacity are the compositor's commonest run after plain copies.
void normalRunWeighted(uint32_t* dst, const uint32_t* src, const uint8_t* mask, int64_t count, int opacity) {
    static const RunFn run = __builtin_cpu_supports("avx2") ? normalRunWeightedWide : normalRunWeightedPlain;
    run(dst, src, mask, count, opacity);
}

// Dissolve replaces a pixel whole or leaves it: the hash of its canvas position decides.
void dissolveRun(uint32_t* dst, const uint32_t* src, const uint8_t* mask, int64_t count, int opacity,
                 bool keepAlpha, int64_t originX, int64_t originY, int64_t stride) {
    // Row by row, so the position needs no division per pixel.
    for (int64_t start = 0, row = 0; start < count; start += stride, ++row) {
        int64_t n = count - start < stride ? count - start : stride;
        int64_t y = originY + row;
        uint32_t* d = dst + start;
        eachCovered(src + start, mask ? mask + start : nullptr, n, opacity,
                    [d, y, originX, keepAlpha](int64_t i, uint32_t s, int a) {
                        if (int(Blend::hash(originX + i, y) & 255u) >= a) return;
                        d[i] = keepAlpha ? (s & 0x00FFFFFFu) | (d[i] & 0xFF000000u) : s | 0xFF000000u;
                    });
    }
}

} // namespace

namespace Blend {

void composite(uint32_t* dst, const uint32_t* src, const uint8_t* mask, int64_t count, int opacity,
               BlendMode mode, bool keepAlpha, int64_t originX, int64_t originY, int64_t stride) {
    if (opacity <= 0 || count <= 0) return;
    if (opacity > 255) opacity = 255;
    mode = effective(mode);
    if (mode == BlendMode::dissolve) {
        // A non-positive row length would divide by zero; read the run as one row.
        dissolveRun(dst, src, mask, count, opacity, keepAlpha, originX, originY, stride > 0 ? stride : count);
    } else if (mode == BlendMode::normal && !keepAlpha) {
        if (!mask && opacity == 255) {
            static const auto run = __builtin_cpu_supports("avx2") ? normalRunWide : normalRun;
            run(dst, src, count);
        } else
            normalRunWeighted(dst, src, mask, count, opacity);
    } else {
        (keepAlpha ? keepAlphaRunFns : runFns)[size_t(mode)](dst, src, mask, count, opacity);
    }
}

} // namespace Blend

} // namespace vintor
