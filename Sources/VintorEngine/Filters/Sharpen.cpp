// Sharpen, Sharpen More, Unsharp Mask and Smart Sharpen.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Filters/FilterKernels.hpp"
#include "VintorEngine/Filters/FilterRows.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>

namespace vintor::Filters {

namespace {

// Below this alpha a local mean has no usable colour.
constexpr float sharpenAlphaFloor = 0.03125f;

using SharpenLanes = Lanes;

// The colour bytes of a straight pixel in lane order blue, green, red (alpha lane 0).
inline SharpenLanes sharpenColour(uint32_t c) {
    return SharpenLanes{float(c & 0xFF), float((c >> 8) & 0xFF), float((c >> 16) & 0xFF), 0.0f};
}

// Lane 3 of v is ignored and the source's alpha is kept, so callers may leave any value in the
// alpha lane.
inline uint32_t sharpenPack(uint32_t source, SharpenLanes v) {
    return (source & 0xFF000000u) | uint32_t(kernelByte(v[2])) << 16 | uint32_t(kernelByte(v[1])) << 8 |
           uint32_t(kernelByte(v[0]));
}

// n pixels of src pushed away from their local means by amount, where they
// differ from them by at least the threshold.
void sharpenLine(const uint32_t* src, const Float4* mean, uint32_t* dst, int64_t n, float threshold, float amount) {
    for (int64_t x = 0; x < n; ++x) {
        const uint32_t c = src[x];
        const SharpenLanes local = lanesOf(mean[x]);
        // The test is negated so that a NaN alpha also counts as too little. Such pixels are
        // copied, since dividing by a tiny alpha would magnify rounding noise into a false colour.
        if ((c >> 24) == 0 || !(local[3] >= sharpenAlphaFloor)) {
            dst[x] = c;
            continue;
        }
        // The means are premultiplied, and this factor makes them straight: blue 50 at alpha 127.5
        // gives k = 2 and a straight blue of 100. Only the ratio to alpha matters, so a sum over
        // neighbours works as well as a mean.
        const float k = 255.0f / local[3];
        const SharpenLanes colour = sharpenColour(c);
        const SharpenLanes d = colour - local * k;
        // The channel that differs most decides for all three, so hue does not shift. Differences
        // of 2, 9 and 1 pass a threshold of 8, and all three are sharpened. Lane 3 is left out
        // because it holds about -255, not a colour difference.
        if (threshold > 0.0f && std::max(std::max(std::fabs(d[0]), std::fabs(d[1])), std::fabs(d[2])) < threshold) {
            dst[x] = c;
            continue;
        }
        // A colour of 120 over a mean of 100 with amount 0.5 becomes 130.
        dst[x] = sharpenPack(c, d * amount + colour);
    }
}

// The same, two pixels to a 256-bit vector, one in each half, so every
// shuffle stays within a pixel; eight pixels a round share one division for
// their 255 / alpha. Each lane does the scalar arithmetic above in the same
// order, so the bytes agree.
struct SharpenWideConstants {
    __m256 zero, top, half, floor, gain, limit, magnitude;
    // alphaLane has all bits set in the alpha lane of both pixels; it clears alpha from a vector
    // and later selects the source's alpha in the final blend. order undoes the interleaving that
    // the packs leave.
    __m256i alphaLane, order;
    bool thresholded;
};

// Two pixels given their local means and 255 / local alpha spread over each pixel's lanes,
// as the four 32-bit channel values of each.
__attribute__((target("avx2"), always_inline)) inline __m256i sharpenTwo(const SharpenWideConstants& k,
                                                                          const uint32_t* src, __m256 local,
                                                                          __m256 scale) {
    const __m256i whole = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src)));
    const __m256 straight = _mm256_cvtepi32_ps(whole);
    const __m256 colour = _mm256_andnot_ps(_mm256_castsi256_ps(k.alphaLane), straight);
    // Each pixel's mean alpha is copied to all four of its lanes, so that the comparison yields a
    // mask covering the whole pixel.
    const __m256 la = _mm256_permute_ps(local, 0xFF);
    // The two cases in which the scalar line copies the source. The unordered comparison is true
    // for NaN, just like the negated test there.
    __m256 keep = _mm256_or_ps(_mm256_cmp_ps(_mm256_permute_ps(straight, 0xFF), k.zero, _CMP_EQ_OQ),
                               _mm256_cmp_ps(la, k.floor, _CMP_NGE_UQ));
    const __m256 d = _mm256_sub_ps(colour, _mm256_mul_ps(local, scale));
    if (k.thresholded) {
        // The alpha lane is zeroed first so that it can't win the maximum.
        __m256 size = _mm256_andnot_ps(_mm256_castsi256_ps(k.alphaLane), _mm256_and_ps(d, k.magnitude));
        // Two shuffles spread the largest difference over the pixel: (2, 9, 1, 0) becomes (9, 9,
        // 1, 1) and then 9 in each lane.
        size = _mm256_max_ps(size, _mm256_permute_ps(size, 0xB1));
        size = _mm256_max_ps(size, _mm256_permute_ps(size, 0x4E));
        keep = _mm256_or_ps(keep, _mm256_cmp_ps(size, k.limit, _CMP_LT_OQ));
    }
    // max and min give their second operand for NaN: NaN becomes 0, as kernelByte has it.
    const __m256 held = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(_mm256_mul_ps(d, k.gain), colour), k.zero), k.top);
    // held is never negative, so adding a half and truncating rounds to the nearest level.
    const __m256i rounded = _mm256_cvttps_epi32(_mm256_add_ps(held, k.half));
    // Takes the source for kept pixels and for each alpha lane. The mask lanes are all ones or all
    // zeros, so blending byte by byte never splits a channel.
    return _mm256_blendv_epi8(rounded, whole, _mm256_or_si256(_mm256_castps_si256(keep), k.alphaLane));
}

__attribute__((target("avx2"))) void sharpenLineWide(const uint32_t* src, const Float4* mean, uint32_t* dst, int64_t n,
                                                     float threshold, float amount) {
    SharpenWideConstants k;
    k.zero = _mm256_setzero_ps();
    k.top = _mm256_set1_ps(255.0f);
    k.half = _mm256_set1_ps(0.5f);
    k.floor = _mm256_set1_ps(sharpenAlphaFloor);
    k.gain = _mm256_set1_ps(amount);
    k.limit = _mm256_set1_ps(threshold);
    k.magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    k.alphaLane = _mm256_setr_epi32(0, 0, 0, -1, 0, 0, 0, -1);
    k.order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    k.thresholded = threshold > 0.0f;
    int64_t x = 0;
    for (; x + 8 <= n; x += 8) {
        // One vector holds the means of two pixels. This relies on Float4 being four floats in a
        // row, starting with b and ending with alpha.
        const __m256 m0 = _mm256_loadu_ps(&mean[x].b), m1 = _mm256_loadu_ps(&mean[x + 2].b);
        const __m256 m2 = _mm256_loadu_ps(&mean[x + 4].b), m3 = _mm256_loadu_ps(&mean[x + 6].b);
        // The eight alphas, pixels 0 2 4 6 in the low half and 1 3 5 7 in the high one.
        const __m256 alphas = _mm256_shuffle_ps(_mm256_shuffle_ps(m0, m1, 0xFF), _mm256_shuffle_ps(m2, m3, 0xFF), 0x88);
        // The division comes before the alpha test, so a zero alpha may give infinity here;
        // sharpenTwo's keep mask discards whatever comes of it.
        const __m256 scales = _mm256_div_ps(k.top, alphas);
        // Within each half, the permute repeats one scale over four lanes: 0x00 gives pixel 0's in
        // the low half and pixel 1's in the high one, matching m0. The next three do so for pixels
        // 2 and 3, 4 and 5, 6 and 7.
        const __m256i o0 = sharpenTwo(k, src + x, m0, _mm256_permute_ps(scales, 0x00));
        const __m256i o1 = sharpenTwo(k, src + x + 2, m1, _mm256_permute_ps(scales, 0x55));
        const __m256i o2 = sharpenTwo(k, src + x + 4, m2, _mm256_permute_ps(scales, 0xAA));
        const __m256i o3 = sharpenTwo(k, src + x + 6, m3, _mm256_permute_ps(scales, 0xFF));
        // Pixels 0 2 | 1 3 and 4 6 | 5 7 as 16-bit lanes, then 0 2 4 6 | 1 3 5 7 as bytes, put back in order.
        const __m256i words = _mm256_packus_epi16(_mm256_packus_epi32(o0, o1), _mm256_packus_epi32(o2, o3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), _mm256_permutevar8x32_epi32(words, k.order));
    }
    // The last one to seven pixels go through the scalar line, which gives the same bytes, so no
    // seam appears.
    if (x < n) sharpenLine(src + x, mean + x, dst + x, n - x, threshold, amount);
}

using SharpenLinePath = void (*)(const uint32_t*, const Float4*, uint32_t*, int64_t, float, float);

// The widest copy this processor runs, chosen once.
SharpenLinePath sharpenWidest() {
    // The wide version holds AVX2 instructions that would fault on a processor without them, so it
    // must be reached through this choice alone.
    static const SharpenLinePath widest = __builtin_cpu_supports("avx2") ? sharpenLineWide : sharpenLine;
    return widest;
}

// sharpenLine without a threshold for opaque pixels whose local means come as
// blue, green and red floats (three a pixel); scale is 255 / their alpha.
void sharpenOpaqueLine(const uint32_t* src, const float* mean, uint32_t* dst, int64_t n, float amount, float scale) {
    // There is no test for alpha here, so the caller must pass only opaque pixels and a usable
    // scale.
    for (int64_t x = 0; x < n; ++x) {
        const uint32_t c = src[x];
        const SharpenLanes local{mean[3 * x], mean[3 * x + 1], mean[3 * x + 2], 0.0f};
        const SharpenLanes colour = sharpenColour(c);
        const SharpenLanes d = colour - local * scale;
        dst[x] = sharpenPack(c, d * amount + colour);
    }
}

// One scale serves the whole run, as its pixels share a single mean alpha; no lane needs a mask
// because there are no alpha lanes.
struct SharpenOpaqueConstants {
    __m256 zero, top, half, gain, scale;
};

// Eight colour bytes and their local means as eight 16-bit results.
__attribute__((target("avx2"), always_inline)) inline __m128i
sharpenOpaqueEight(const SharpenOpaqueConstants& c, __m128i bytes, const float* local) {
    // The eight values are consecutive colour channels, not whole pixels: they run b g r b g r b g
    // and line up with the packed means.
    const __m256 colour = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
    const __m256 d = _mm256_sub_ps(colour, _mm256_mul_ps(_mm256_loadu_ps(local), c.scale));
    const __m256 held = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(_mm256_mul_ps(d, c.gain), colour), c.zero), c.top);
    const __m256i q = _mm256_cvttps_epi32(_mm256_add_ps(held, c.half));
    return _mm_packs_epi32(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
}

// The same eight pixels at a time, their 24 colour floats in three vectors,
// each lane doing the arithmetic above.
__attribute__((target("avx2"))) void sharpenOpaqueLineWide(const uint32_t* src, const float* mean, uint32_t* dst,
                                                           int64_t n, float amount, float scale) {
    // Each -1 puts a zero byte in the alpha place, which the OR with opaque then fills with 255.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    const __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
    const __m256 gain = _mm256_set1_ps(amount), k = _mm256_set1_ps(scale);
    const SharpenOpaqueConstants c{zero, top, half, gain, k};
    int64_t x = 0;
    for (; x + 8 <= n; x += 8) {
        const char* bytes = reinterpret_cast<const char*>(src + x);
        const float* local = mean + 3 * x;
        // Eight pixels hold 24 colour bytes, done in three groups of eight, with the means
        // advancing by 8 floats each time. The source loads start at bytes 0, 8 and 16, so the
        // last ends exactly at byte 32 and nothing past the eight pixels is read.
        const __m128i q0 = sharpenOpaqueEight(c, colourBytesOfEight(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), 0), local);
        const __m128i q1 = sharpenOpaqueEight(
            c, colourBytesOfEight(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 8)), 1), local + 8);
        const __m128i q2 = sharpenOpaqueEight(
            c, colourBytesOfEight(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16)), 2), local + 16);
        // The 24 colour bytes in order, then an alpha byte after every three.
        const __m128i low = _mm_packus_epi16(q0, q1), high = _mm_packus_epi16(q2, q2);
        __m128i* out = reinterpret_cast<__m128i*>(dst + x);
        _mm_storeu_si128(out, _mm_or_si128(_mm_shuffle_epi8(low, spread), opaque));
        // The shift by 12 brings colour bytes 12 to 23 to the front, which are the last four
        // pixels; the first 12 bytes of low were the first four.
        _mm_storeu_si128(out + 1, _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(high, low, 12), spread), opaque));
    }
    sharpenOpaqueLine(src + x, mean + 3 * x, dst + x, n - x, amount, scale);
}

using SharpenOpaquePath = void (*)(const uint32_t*, const float*, uint32_t*, int64_t, float, float);

SharpenOpaquePath sharpenOpaqueWidest() {
    static const SharpenOpaquePath widest =
        __builtin_cpu_supports("avx2") ? sharpenOpaqueLineWide : sharpenOpaqueLine;
    return widest;
}

// Unsharp Mask: the blur and the sharpening in one sweep where the blur can
// be streamed, else a whole blurred plane first.
std::shared_ptr<Bitmap32> unsharpMask(const Bitmap32& bitmap, double radius, float threshold, float amount,
                                      FilterContext& context) {
    auto result = std::make_shared<Bitmap32>(bitmap.w, bitmap.h, Bitmap32::Unfilled{});
    const SharpenLinePath line = sharpenWidest();
    // Without a threshold, opaque pieces come as colour alone.
    BlurredOpaqueRows opaqueLine;
    // With a threshold the callback stays empty, because the opaque lines have no threshold test
    // and would sharpen pixels that should be left alone.
    if (!(threshold > 0.0f))
        opaqueLine = [&, opaque = sharpenOpaqueWidest()](int64_t y, int64_t x0, int64_t n, const float* colour,
                                                          float alpha) {
            opaque(bitmap.row(y) + x0, colour, result->row(y) + x0, n, amount, 255.0f / alpha);
        };
    // The callbacks write straight into result as blurred pieces arrive, each at its own row and
    // offset x0. They capture locals by reference, so they must not be kept beyond this call.
    const bool streamed = gaussRows(
        bitmap, radius, context, 0.0, 1.0,
        [&](int64_t y, int64_t x0, int64_t n, const Float4* blurred) {
            line(bitmap.row(y) + x0, blurred, result->row(y) + x0, n, threshold, amount);
        },
        opaqueLine);
    // When the blur can't be streamed, result is dropped and sharpened makes its own bitmap from a
    // full plane.
    if (streamed) return result;
    const auto blurred = pre(bitmap, context);
    // Blurs the premultiplied plane in place and reports progress up to 0.8; sharpened carries on
    // from there to 1.0.
    gauss(*blurred, bitmap.w, bitmap.h, radius, context, 0.0, 0.8);
    return sharpened(bitmap, *blurred, threshold, amount, context);
}

std::shared_ptr<Bitmap32> sharpenBy(const Bitmap32& bitmap, float amount, FilterContext& context) {
    // These are sums of eight neighbours, not means. That does no harm, since colour and alpha are
    // both eight times larger and sharpenLine divides one by the other.
    const auto sums = around(bitmap, context);
    return sharpened(bitmap, *sums, 0.0f, amount, context);
}

} // namespace

// Sums the eight premultiplied neighbours of each pixel, leaving the pixel itself out, so that
// transparent neighbours add no colour.
std::shared_ptr<Buf<Float4>> around(const Bitmap32& bitmap, FilterContext& context) {
    const int64_t w = bitmap.w, h = bitmap.h;
    const auto planes = pre(bitmap, context);
    auto sums = std::make_shared<Buf<Float4>>(w * h);
    const Float4* p = planes->p;
    Float4* out = sums->p;
    par(context, h, 0.0, 0.8, [&](int64_t y) {
        // Rows and columns outside the picture repeat the edge, so each sum always has eight
        // terms. In the top left corner of a larger picture the pixel itself counts three times,
        // its right and lower neighbours twice each and the diagonal one once.
        const Float4* up = p + std::max<int64_t>(y - 1, 0) * w;
        const Float4* mid = p + y * w;
        const Float4* down = p + std::min<int64_t>(y + 1, h - 1) * w;
        Float4* row = out + y * w;
        for (int64_t x = 0; x < w; ++x) {
            const int64_t l = x > 0 ? x - 1 : 0, r = x < w - 1 ? x + 1 : w - 1;
            const SharpenLanes s = lanesOf(up[l]) + lanesOf(up[x]) + lanesOf(up[r]) + lanesOf(mid[l]) +
                                   lanesOf(mid[r]) + lanesOf(down[l]) + lanesOf(down[x]) +
                                   lanesOf(down[r]);
            setLanes(row[x], s);
        }
    });
    return sums;
}

// mean must hold w x h entries, row by row, in the same layout as the bitmap. Progress starts at
// 0.8 because the callers spend the first part making the means.
std::shared_ptr<Bitmap32> sharpened(const Bitmap32& bitmap, const Buf<Float4>& mean, float threshold, float amount,
                                    FilterContext& context) {
    const int64_t w = bitmap.w, h = bitmap.h;
    auto result = std::make_shared<Bitmap32>(w, h, Bitmap32::Unfilled{});
    const Float4* m = mean.p;
    const SharpenLinePath line = sharpenWidest();
    par(context, h, 0.8, 1.0,
        [&](int64_t y) { line(bitmap.row(y), m + y * w, result->row(y), w, threshold, amount); });
    return result;
}

// Sharpens against a blurred copy as sharpenLine does, but shrinks small differences as noise and
// holds each result close to the colour range of its neighbourhood, which limits halos at strong
// edges.
std::shared_ptr<Bitmap32> smartSharpen(const Bitmap32& bitmap, double amount, double radius, double noise,
                                       FilterContext& context) {
    const int64_t w = bitmap.w, h = bitmap.h;
    const auto blurred = pre(bitmap, context);
    gauss(*blurred, w, h, radius, context, 0.0, 0.4);

    // The colour range of each neighbourhood; transparent pixels can be
    // neither its minimum nor its maximum.
    auto low = std::make_shared<Buf<UShort4>>(w * h);
    // The loop below skips hi for transparent pixels, so this buffer has to start at zero; low is
    // written for each pixel and needs no such start.
    auto high = std::make_shared<Buf<UShort4>>(w * h, true);
    par(context, h, 0.0, 0.0, [&](int64_t y) {
        const uint32_t* src = bitmap.row(y);
        UShort4* lo = low->p + y * w;
        UShort4* hi = high->p + y * w;
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t c = src[x];
            if ((c >> 24) == 0) {
                // 0xFFFF lies above any channel value, so a transparent pixel never wins the
                // minimum.
                lo[x] = UShort4{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
                continue;
            }
            const UShort4 bgr{uint16_t(c & 0xFF), uint16_t((c >> 8) & 0xFF), uint16_t((c >> 16) & 0xFF), 0};
            lo[x] = bgr;
            hi[x] = bgr;
        }
    });
    // The range is searched at least 1 and at most 8 pixels out, however large the blur: a radius
    // of 64 still gives 8.
    const int64_t reach = std::clamp<int64_t>(ceilInt(radius), 1, 8);
    morph(*low, w, h, reach, false, context, 0.4, 0.6);
    morph(*high, w, h, reach, true, context, 0.6, 0.8);

    const float gain = float(amount / 100.0);
    // The slider becomes a level between 0 and 12; 10 percent gives 1.2.
    const float coring = float(noise / 100.0 * 12.0);
    auto result = std::make_shared<Bitmap32>(w, h, Bitmap32::Unfilled{});
    par(context, h, 0.8, 1.0, [&](int64_t y) {
        const uint32_t* src = bitmap.row(y);
        uint32_t* dst = result->row(y);
        const Float4* v = blurred->p + y * w;
        const UShort4* lo = low->p + y * w;
        const UShort4* hi = high->p + y * w;
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t c = src[x];
            const SharpenLanes local = lanesOf(v[x]);
            if ((c >> 24) == 0 || !(local[3] >= sharpenAlphaFloor)) {
                dst[x] = c;
                continue;
            }
            const SharpenLanes colour = sharpenColour(c);
            SharpenLanes d = colour - local * (255.0f / local[3]);
            if (coring > 0.0f) {
                const SharpenLanes size{std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2]), 0.0f};
                // Small differences shrink far more than large ones: with coring 1.2 a difference
                // of 1.2 is halved, while 12 stays near 10.9. The check above keeps a zero
                // difference from becoming 0 / 0.
                d = d * size / (size + coring);
            }
            SharpenLanes s = colour + gain * d;
            const float lows[3] = {float(lo[x].b), float(lo[x].g), float(lo[x].r)};
            const float highs[3] = {float(hi[x].b), float(hi[x].g), float(hi[x].r)};
            for (int lane = 0; lane < 3; ++lane) {
                const float l = lows[lane], u = highs[lane];
                const float spread = u - l;
                // The result may pass the local range by 15 percent of its width at either end: a
                // range of 100 to 200 allows 85 to 215. Where the neighbourhood is flat the spread
                // is 0 and the pixel is held at that value.
                s[lane] = std::max(s[lane], l - 0.15f * spread);
                s[lane] = std::min(s[lane], u + 0.15f * spread);
            }
            dst[x] = sharpenPack(c, s);
        }
    });
    return result;
}

void addSharpenRows(std::vector<FilterKindPtr>& table) {
    table.push_back(make("sharpen", "Sharpen", "Sharpen", {},
                         [](const Bitmap32& bitmap, const FilterParams&, FilterContext& context) {
                             return sharpenBy(bitmap, 1.0f, context);
                         }));
    table.push_back(make("sharpenmore", "Sharpen More", "Sharpen", {},
                         [](const Bitmap32& bitmap, const FilterParams&, FilterContext& context) {
                             return sharpenBy(bitmap, 2.0f, context);
                         }));
    // This row turns its percentage into a factor, 50 into 0.5, before calling the kernel, while
    // the threshold goes through in levels.
    table.push_back(make("unsharp", "Unsharp Mask", "Sharpen",
                         {
                             ParamSpec::make("Amount", 1, 500, 50, 0, "%"),
                             ParamSpec::make("Radius", 0.1, 250, 1, 1, " px"),
                             ParamSpec::make("Threshold", 0, 255, 0, 0, " levels"),
                         },
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             return unsharpMask(bitmap, params.number("Radius"), float(params.number("Threshold")),
                                                float(params.number("Amount") / 100.0), context);
                         }));
    // Here the percentages are passed as they are, since smartSharpen divides by 100 itself;
    // scaling them here too would make the effect a hundred times weaker.
    table.push_back(make("smartsharpen", "Smart Sharpen", "Sharpen",
                         {
                             ParamSpec::make("Amount", 1, 500, 200, 0, "%"),
                             ParamSpec::make("Radius", 0.1, 64, 1, 1, " px"),
                             ParamSpec::make("Reduce Noise", 0, 100, 10, 0, "%"),
                         },
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             return smartSharpen(bitmap, params.number("Amount"), params.number("Radius"),
                                                 params.number("Reduce Noise"), context);
                         }));
}

} // namespace vintor::Filters
