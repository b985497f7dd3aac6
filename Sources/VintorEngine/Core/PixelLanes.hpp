#pragma once

// Pixels as four float lanes for the resampling loops (private to the engine's
// resize and transform code). Lanes follow the bytes of a pixel word in memory:
// blue, green, red, then alpha or 255. Every conversion here is exact, and the
// rounding back to bytes is that of Px::clamp for floats, so vector and scalar
// builds give the same pixels.

#include "VintorEngine/Core/Bitmap.hpp"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vintor::lanes {

using F4 = float __attribute__((vector_size(16)));

constexpr F4 zero = {0.0f, 0.0f, 0.0f, 0.0f};

// (blue, green, red, 255) of a pixel.
inline F4 colour(uint32_t p) {
#if defined(__SSE2__)
    const __m128i z = _mm_setzero_si128();
    __m128i v = _mm_cvtsi32_si128(int(p | 0xFF000000u));
    v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, z), z);
    return F4(_mm_cvtepi32_ps(v));
#else
    return F4{float(p & 255), float((p >> 8) & 255), float((p >> 16) & 255), 255.0f};
#endif
}

// (blue × a, green × a, red × a, 255 × a): every product is below 2^24, so exact.
inline F4 premultiplied(uint32_t p) { return colour(p) * float(p >> 24); }

// A pixel from premultiplied sums (blue × a, green × a, red × a, 255 × a): transparent
// below half a unit of alpha; else alpha rounded and capped, colours divided by it.
inline uint32_t pixel(F4 s) {
    const float a = s[3] / 255.0f;
    if (!(a >= 0.5f)) return 0;
    const uint32_t alpha = a >= 255.0f ? 255u : uint32_t(int(a + 0.5f));
    const F4 v = s * (1.0f / a);
#if defined(__SSE2__)
    // Max first, so a NaN lane gives 0 as in Px::clamp.
    const __m128 c = _mm_min_ps(_mm_max_ps(__m128(v), _mm_setzero_ps()), _mm_set1_ps(255.0f));
    __m128i i = _mm_cvttps_epi32(_mm_add_ps(c, _mm_set1_ps(0.5f)));
    i = _mm_packs_epi32(i, i);
    i = _mm_packus_epi16(i, i);
    return (uint32_t(_mm_cvtsi128_si32(i)) & 0x00FFFFFFu) | alpha << 24;
#else
    return Px::pack(int(alpha), Px::clamp(v[2]), Px::clamp(v[1]), Px::clamp(v[0]));
#endif
}

} // namespace vintor::lanes
