/*
 * Premultiplies and copies runs of pixel words, and allocates, fills and clones the bitmaps that
 * own such words. The premultiplying loop is chosen once for the processor, and its wide and plain
 * forms give the same words. Each allocating constructor turns negative sizes into zero, hands the
 * memory to block and keeps px as the plain pointer the other methods work through.
 */
#include "VintorEngine/Core/Bitmap.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace vintor {

namespace {

void premultiplyPlain(uint32_t* words, int64_t n) {
    for (int64_t i = 0; i < n; ++i) words[i] = Px::premultiply(words[i]);
}

// Px::div255(c * a) in eight lanes.
__attribute__((target("avx2"), always_inline)) inline __m256i times8(__m256i c, __m256i a) {
    // With c = 200 and a = 128, t is 25600 + 128 = 25728; adding t >> 8 = 100 gives 25828, and >>
    // 8 leaves 100.
    const __m256i t = _mm256_add_epi32(_mm256_mullo_epi32(c, a), _mm256_set1_epi32(128));
    return _mm256_srli_epi32(_mm256_add_epi32(t, _mm256_srli_epi32(t, 8)), 8);
}

// div255 of 255c is c and of 0 is 0, so one formula serves opaque and clear words too.
__attribute__((target("avx2"))) void premultiplyWide(uint32_t* words, int64_t n) {
    const __m256i bytes = _mm256_set1_epi32(255);
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i));
        const __m256i a = _mm256_srli_epi32(p, 24);
        const __m256i r = times8(_mm256_and_si256(_mm256_srli_epi32(p, 16), bytes), a);
        const __m256i g = times8(_mm256_and_si256(_mm256_srli_epi32(p, 8), bytes), a);
        const __m256i b = times8(_mm256_and_si256(p, bytes), a);
        const __m256i out = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(a, 24), _mm256_slli_epi32(r, 16)),
                                            _mm256_or_si256(_mm256_slli_epi32(g, 8), b));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + i), out);
    }
    premultiplyPlain(words + i, n - i);
}

} // namespace

void Px::premultiplyRun(uint32_t* words, int64_t n) {
    // Chosen on the first call, thread-safely. Without the test, a processor lacking AVX2 would
    // fault on the wide loop.
    static const auto run = __builtin_cpu_supports("avx2") ? premultiplyWide : premultiplyPlain;
    run(words, n);
}

void Px::streamRun(uint32_t* to, const uint32_t* from, int64_t n) {
    int64_t i = 0;
    // The streaming store faults unless its target is 16-byte aligned, so up to three words go
    // singly first; from may have any alignment.
    for (; i < n && (reinterpret_cast<uintptr_t>(to + i) & 15) != 0; ++i) to[i] = from[i];
    for (; i + 4 <= n; i += 4)
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    for (; i < n; ++i) to[i] = from[i];
}

Bitmap32::Bitmap32(int64_t w, int64_t h)
    : w(w < 0 ? 0 : w), h(h < 0 ? 0 : h), px(nullptr) {
    // this-> matters: the bare names are the parameters, which may still be negative.
    block.reset(static_cast<uint32_t*>(detail::allocateZeroed(detail::checkedArea(this->w, this->h), 4)));
    px = block.get();
}

Bitmap32::Bitmap32(int64_t w, int64_t h, Unfilled)
    : w(w < 0 ? 0 : w), h(h < 0 ? 0 : h), px(nullptr) {
    block.reset(static_cast<uint32_t*>(detail::allocateUnfilled(detail::checkedArea(this->w, this->h), 4)));
    px = block.get();
}

Bitmap32::Bitmap32(int64_t w, int64_t h, const std::vector<uint32_t>& pixels) : Bitmap32(w, h) {
    // Surplus pixels are ignored, and missing ones stay zero from the delegated constructor.
    int64_t n = std::min<int64_t>(count(), int64_t(pixels.size()));
    if (n > 0) std::memcpy(px, pixels.data(), size_t(n) * 4);
}

void Bitmap32::fill(uint32_t c) { std::fill(px, px + count(), c); }

std::shared_ptr<Bitmap32> Bitmap32::clone() const {
    auto copy = std::make_shared<Bitmap32>(w, h);
    if (count() > 0) std::memcpy(copy->px, px, size_t(count()) * 4);
    return copy;
}

} // namespace vintor
