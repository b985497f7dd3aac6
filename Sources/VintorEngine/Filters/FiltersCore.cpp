#include "VintorEngine/Filters/FiltersCore.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Pixels/Raster.hpp"

#include <immintrin.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <type_traits>

namespace vintor::Filters {

namespace {

bool filtersCancelled(const FilterContext& context) { return context.cancel && context.cancel->isCancelled(); }

// The first exception a worker of a parallel loop throws, kept to throw again
// once the loop is over: none may reach the loop, as it would abandon the other
// workers' items half-way and skip the cancellation check after it.
class FirstFailure {
public:
    // The loop takes no more items once it is cancelled or a worker failed.
    bool stops(const FilterContext& context) const {
        return filtersCancelled(context) || failed.load(std::memory_order_relaxed);
    }
    // Runs work, keeping what it throws; false when it threw.
    template <class Work>
    bool guard(Work&& work) {
        try {
            work();
            return true;
        } catch (...) {
            std::lock_guard<std::mutex> hold(lock);
            if (!failure) failure = std::current_exception();
            failed.store(true, std::memory_order_relaxed);
            return false;
        }
    }
    // After the loop: a cancellation first, then what a worker threw.
    void rethrow(const FilterContext& context) const {
        if (filtersCancelled(context)) throw CancelledError();
        if (failure) std::rethrow_exception(failure);
    }

private:
    std::atomic<bool> failed{false};
    std::mutex lock;
    std::exception_ptr failure;
};

} // namespace

void par(FilterContext& context, int64_t count, double start, double end, const std::function<void(int64_t)>& body) {
    if (filtersCancelled(context)) throw CancelledError();
    if (count < 1) return;
    const bool reporting = end > start && bool(context.progress);
    std::atomic<int64_t> done{0};
    FirstFailure failure;
    tbb::parallel_for(int64_t(0), count, [&](int64_t i) {
        if (failure.stops(context)) return;
        if (!failure.guard([&] { body(i); })) return;
        if (!reporting) return;
        const int64_t d = done.fetch_add(1, std::memory_order_acq_rel) + 1;
        if (d % 32 == 0) failure.guard([&] { context.progress(start + double(d) * (end - start) / double(count)); });
    });
    failure.rethrow(context);
}


// Premultiplied planes

BufPtr<Float4> pre(const Bitmap32& bitmap, FilterContext& context) {
    const int64_t w = bitmap.w;
    auto plane = std::make_shared<Buf<Float4>>(w * bitmap.h);
    Float4* out = plane->p;
    par(context, bitmap.h, 0, 0, [&](int64_t y) {
        const uint32_t* src = bitmap.row(y);
        Float4* dst = out + y * w;
        for (int64_t x = 0; x < w; ++x) setLanes(dst[x], premultiplied(src[x]));
    });
    return plane;
}

std::shared_ptr<Bitmap32> post(const Buf<Float4>& plane, int64_t w, int64_t h, FilterContext& context) {
    auto result = std::make_shared<Bitmap32>(w, h, Bitmap32::Unfilled{});
    const Float4* in = plane.p;
    par(context, h, 0, 0, [&](int64_t y) {
        const Float4* src = in + y * w;
        uint32_t* dst = result->row(y);
        for (int64_t x = 0; x < w; ++x) dst[x] = straightWord(lanesOf(src[x]));
    });
    return result;
}

// Line drivers

int64_t columnChunk(int64_t w, int64_t h) {
    if (w <= 0 || h <= 0) return 1;
    const int64_t q = 16384 / h;
    const int64_t c = q < 5 ? 4 : q < 65 ? q : 64;
    return std::max<int64_t>(1, std::min(c, w));
}

// Box

namespace {

// One lane of a running mean; V is a vector type with +, -, *.
template <class V, class Load, class Store>
inline void filtersBoxLane(int64_t n, int64_t r, V inv, V rf, const Load& at, const Store& put) {
    V acc = rf * at(0);
    for (int64_t t = 0; t < r; ++t) acc = acc + at(std::min(t, n - 1));
    for (int64_t i = 0; i < n; ++i) {
        const V s = acc + at(std::min(i + r, n - 1));
        put(i, inv * s);
        acc = s - at(std::max(i - r, int64_t(0)));
    }
}

struct FiltersVec {
    __m128 v;
    FiltersVec operator+(FiltersVec o) const { return {_mm_add_ps(v, o.v)}; }
    FiltersVec operator-(FiltersVec o) const { return {_mm_sub_ps(v, o.v)}; }
    FiltersVec operator*(FiltersVec o) const { return {_mm_mul_ps(v, o.v)}; }
};

// Interleaved lanes of four-float vectors (Float4 pixels, or four float
// lanes at a time), m of them in step so their chains overlap.
template <int Chunk>
void filtersBoxVectors(const float* src, float* dst, int64_t n, int64_t stride, int64_t lanes, int64_t r) {
    const FiltersVec inv{_mm_set1_ps(1.0f / float(2 * r + 1))};
    const FiltersVec rf{_mm_set1_ps(float(r))};
    for (int64_t j0 = 0; j0 < lanes; j0 += Chunk) {
        const int64_t count = std::min<int64_t>(Chunk, lanes - j0);
        FiltersVec acc[Chunk];
        auto at = [&](int64_t k, int64_t j) { return FiltersVec{_mm_loadu_ps(src + (k * stride + j0 + j) * 4)}; };
        for (int64_t j = 0; j < count; ++j) acc[j] = rf * at(0, j);
        for (int64_t t = 0; t < r; ++t) {
            const int64_t k = std::min(t, n - 1);
            for (int64_t j = 0; j < count; ++j) acc[j] = acc[j] + at(k, j);
        }
        for (int64_t i = 0; i < n; ++i) {
            const int64_t ka = std::min(i + r, n - 1), kb = std::max(i - r, int64_t(0));
            for (int64_t j = 0; j < count; ++j) {
                const FiltersVec s = acc[j] + at(ka, j);
                _mm_storeu_ps(dst + (i * stride + j0 + j) * 4, (inv * s).v);
                acc[j] = s - at(kb, j);
            }
        }
    }
}

// One running mean over a line of four-float pixels, one output at a time, so
// several can be chained with their latencies overlapped; the arithmetic is box's.
struct FiltersBoxStage {
    const float* src;
    float* dst;
    int64_t n, r, next = 0;
    FiltersVec inv, acc;

    FiltersBoxStage(const float* src, float* dst, int64_t n, int64_t r)
        : src(src), dst(dst), n(n), r(r), inv{_mm_set1_ps(1.0f / float(2 * r + 1))}, acc{_mm_setzero_ps()} {}
    FiltersVec at(int64_t k) const { return FiltersVec{_mm_loadu_ps(src + k * 4)}; }
    // Whether the next output's samples are among the first available ones of src.
    bool ready(int64_t available) const { return next < n && std::min(next + r, n - 1) < available; }
    void step() {
        if (next == 0) {
            acc = FiltersVec{_mm_set1_ps(float(r))} * at(0);
            for (int64_t t = 0; t < r; ++t) acc = acc + at(std::min(t, n - 1));
        }
        const FiltersVec s = acc + at(std::min(next + r, n - 1));
        _mm_storeu_ps(dst + next * 4, (inv * s).v);
        acc = s - at(std::max(next - r, int64_t(0)));
        ++next;
    }
};

// Three chained boxes along one line (radii at least 1), src to dst.
void filtersThreeBoxes(const Float4* src, Float4* first, Float4* second, Float4* dst, int64_t n, int64_t r0,
                       int64_t r1, int64_t r2) {
    FiltersBoxStage a(&src->b, &first->b, n, r0), b(&first->b, &second->b, n, r1), c(&second->b, &dst->b, n, r2);
    while (c.next < n) {
        if (a.next < n) a.step();
        if (b.ready(a.next)) b.step();
        if (c.ready(b.next)) c.step();
    }
}

} // namespace

void box(const Float4* src, Float4* dst, int64_t n, int64_t m, int64_t radius) {
    if (radius < 1 || n <= 1) {
        if (src != dst) std::memcpy(dst, src, size_t(n * m) * sizeof(Float4));
        return;
    }
    filtersBoxVectors<16>(&src->b, &dst->b, n, m, m, radius);
}

void box(const float* src, float* dst, int64_t n, int64_t m, int64_t radius) {
    if (radius < 1 || n <= 1) {
        if (src != dst) std::memcpy(dst, src, size_t(n * m) * sizeof(float));
        return;
    }
    const int64_t wide = m / 4;
    // Groups of four neighbouring lanes as vectors (stride m / 4 of them), the rest one by one.
    if (wide > 0 && m % 4 == 0) {
        filtersBoxVectors<16>(src, dst, n, wide, wide, radius);
        return;
    }
    const float inv = 1.0f / float(2 * radius + 1);
    for (int64_t j = 0; j < m; ++j)
        filtersBoxLane<float>(
            n, radius, inv, float(radius), [&](int64_t k) { return src[k * m + j]; },
            [&](int64_t i, float v) { dst[i * m + j] = v; });
}

void boxBlur(Buf<float>& plane, int64_t w, int64_t h, int64_t radius, FilterContext& context) {
    auto op = [radius](float* data, float* scratch, int64_t n, int64_t m) {
        box(data, scratch, n, m, radius);
        std::memcpy(data, scratch, size_t(n * m) * sizeof(float));
    };
    rows(plane, w, h, context, 0, 0, op);
    cols(plane, w, h, context, 0, 0, op);
}

// Gaussian

std::vector<float> kernel(double sigma) {
    const int64_t r = std::isfinite(sigma) ? std::max<int64_t>(1, toInt(std::ceil(3 * sigma))) : 1;
    const double s = (sigma + sigma) * sigma;
    double total = 0;
    for (int64_t i = -r; i <= r; ++i) total += std::exp(-double(i * i) / s);
    std::vector<float> weights(size_t(2 * r + 1));
    for (int64_t i = -r; i <= r; ++i) weights[size_t(i + r)] = float(std::exp(-double(i * i) / s) / total);
    return weights;
}

void convolve(const Float4* src, Float4* dst, int64_t n, int64_t m, const float* weights, int64_t count) {
    const int64_t half = count / 2;
    for (int64_t i = 0; i < n; ++i) {
        for (int64_t j = 0; j < m; ++j) {
            __m128 acc = _mm_setzero_ps();
            for (int64_t t = 0; t < count; ++t) {
                const int64_t k = std::clamp(i - half + t, int64_t(0), n - 1);
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(weights[t]), lanesOf(src[k * m + j])));
            }
            setLanes(dst[i * m + j], acc);
        }
    }
}

void convolve(const float* src, float* dst, int64_t n, int64_t m, const float* weights, int64_t count) {
    const int64_t half = count / 2;
    for (int64_t i = 0; i < n; ++i) {
        for (int64_t j = 0; j < m; ++j) {
            float acc = 0.0f;
            for (int64_t t = 0; t < count; ++t)
                acc += weights[t] * src[std::clamp(i - half + t, int64_t(0), n - 1) * m + j];
            dst[i * m + j] = acc;
        }
    }
}

namespace {

// The line operation of gauss for sigma, or none below 0.05.
LineOp<Float4> filtersGaussOp(double sigma) {
    if (sigma < 0.05) return nullptr;
    if (sigma < 2.5) {
        const std::vector<float> k = kernel(sigma);
        auto weights = std::make_shared<Buf<float>>(int64_t(k.size()));
        std::copy(k.begin(), k.end(), weights->p);
        return [weights](Float4* data, Float4* scratch, int64_t n, int64_t m) {
            convolve(data, scratch, n, m, weights->p, weights->count);
            std::memcpy(data, scratch, size_t(n * m) * sizeof(Float4));
        };
    }
    const std::vector<int64_t> widths = Raster::boxSizes(sigma, 3);
    const int64_t r0 = widths[0] / 2, r1 = widths[1] / 2, r2 = widths[2] / 2;
    return [r0, r1, r2](Float4* data, Float4* scratch, int64_t n, int64_t m) {
        if (m == 1 && r0 >= 1 && r1 >= 1 && r2 >= 1 && n > 1) {
            // One row: the three running sums advance together rather than one after another.
            Buf<Float4> first(n), second(n);
            filtersThreeBoxes(data, first.p, second.p, scratch, n, r0, r1, r2);
            std::memcpy(data, scratch, size_t(n) * sizeof(Float4));
            return;
        }
        box(data, scratch, n, m, r0);
        box(scratch, data, n, m, r1);
        box(data, scratch, n, m, r2);
        std::memcpy(data, scratch, size_t(n * m) * sizeof(Float4));
    };
}

LineOp<Float4> filtersBoxOp(int64_t radius) {
    return [radius](Float4* data, Float4* scratch, int64_t n, int64_t m) {
        box(data, scratch, n, m, radius);
        std::memcpy(data, scratch, size_t(n * m) * sizeof(Float4));
    };
}

} // namespace

void gauss(Buf<Float4>& plane, int64_t w, int64_t h, double sigma, FilterContext& context, double start, double end) {
    const LineOp<Float4> op = filtersGaussOp(sigma);
    if (!op) return;
    const double mid = (start + end) / 2;
    rows(plane, w, h, context, start, mid, op);
    cols(plane, w, h, context, mid, end, op);
}

// Streamed sampled-kernel gaussian

namespace {

// N float lanes (N / 4 pixels) per vector. The helpers are always inlined, so
// the wide copies take on the instruction set of the function that runs them;
// each lane does exactly the scalar sum, in the same order, at every width.
// (Spelled out per width: the compilers drop a vector size that depends on a
// template parameter.)
template <int N>
struct StreamLanes;
template <>
struct StreamLanes<4> {
    using F = float __attribute__((vector_size(16)));
};
template <>
struct StreamLanes<8> {
    using F = float __attribute__((vector_size(32)));
};
template <>
struct StreamLanes<16> {
    using F = float __attribute__((vector_size(64)));
};

#define STREAM_INLINE [[gnu::always_inline]] inline

template <int N>
STREAM_INLINE typename StreamLanes<N>::F streamLoad(const float* p) {
    typename StreamLanes<N>::F v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <int N>
STREAM_INLINE void streamStore(float* p, typename StreamLanes<N>::F v) {
    std::memcpy(p, &v, sizeof v);
}

// dst[x] = sum over t of weights[t] * line(t)[x], for n pixels (n a multiple
// of N / 4), each sum from 0 in increasing t. Four outputs at a time, so their
// sums' latencies overlap.
template <int N, class Line>
STREAM_INLINE void streamSum(const Line& line, float* dst, int64_t n, const float* weights, int64_t count) {
    using F = typename StreamLanes<N>::F;
    int64_t x = 0;
    for (; x + 4 * N <= n * 4; x += 4 * N) {
        F a0{}, a1{}, a2{}, a3{};
        for (int64_t t = 0; t < count; ++t) {
            const float* p = line(t) + x;
            const float k = weights[t];
            a0 = a0 + k * streamLoad<N>(p);
            a1 = a1 + k * streamLoad<N>(p + N);
            a2 = a2 + k * streamLoad<N>(p + 2 * N);
            a3 = a3 + k * streamLoad<N>(p + 3 * N);
        }
        streamStore<N>(dst + x, a0);
        streamStore<N>(dst + x + N, a1);
        streamStore<N>(dst + x + 2 * N, a2);
        streamStore<N>(dst + x + 3 * N, a3);
    }
    for (; x < n * 4; x += N) {
        F acc{};
        for (int64_t t = 0; t < count; ++t) acc = acc + weights[t] * streamLoad<N>(line(t) + x);
        streamStore<N>(dst + x, acc);
    }
}

// Across one line of pixels: dst[x] = sum over t of weights[t] * src[x + t].
template <int N>
STREAM_INLINE void streamAcross(const float* src, float* dst, int64_t n, const float* weights, int64_t count) {
    streamSum<N>([src](int64_t t) { return src + t * 4; }, dst, n, weights, count);
}

// The same over pixels of three floats (blue, green, red): dst[x] = sum over t
// of weights[t] * src[x + 3 t], for n * 4 floats.
template <int N>
STREAM_INLINE void streamAcrossThree(const float* src, float* dst, int64_t n, const float* weights, int64_t count) {
    streamSum<N>([src](int64_t t) { return src + t * 3; }, dst, n, weights, count);
}

// Down count lines: dst[x] = sum over t of weights[t] * lines[t][x].
template <int N>
STREAM_INLINE void streamDown(const float* const* lines, float* dst, int64_t n, const float* weights, int64_t count) {
    streamSum<N>([lines](int64_t t) { return lines[t]; }, dst, n, weights, count);
}

// Four rows at once: dst[j][x] = sum over t of weights[t] * lines[t + j][x]
// for j = 0 ... 3, each sum in the order of streamDown, but every line loaded
// once for the four rows it serves. U vectors at a time, so each weight is
// loaded once for 4 U sums; the first and last three lines (count is at
// least 3) reach only some of the rows, the ones between all four.
template <int N, int U>
STREAM_INLINE void streamDownFourAt(const float* const* lines, float* const* dst, int64_t x, const float* weights,
                                    int64_t count) {
    using F = typename StreamLanes<N>::F;
    F a[4][U] = {};
    F v[U];
    const int64_t edges[6] = {0, 1, 2, count, count + 1, count + 2};
    const int firsts[6] = {0, 0, 0, 1, 2, 3}, lasts[6] = {0, 1, 2, 3, 3, 3};
    for (int e = 0; e < 3; ++e) {
        const int64_t t = edges[e];
        for (int u = 0; u < U; ++u) v[u] = streamLoad<N>(lines[t] + x + u * N);
        for (int j = firsts[e]; j <= lasts[e]; ++j)
            for (int u = 0; u < U; ++u) a[j][u] = a[j][u] + weights[t - j] * v[u];
    }
    for (int64_t t = 3; t < count; ++t) {
        for (int u = 0; u < U; ++u) v[u] = streamLoad<N>(lines[t] + x + u * N);
        for (int j = 0; j < 4; ++j)
            for (int u = 0; u < U; ++u) a[j][u] = a[j][u] + weights[t - j] * v[u];
    }
    for (int e = 3; e < 6; ++e) {
        const int64_t t = edges[e];
        for (int u = 0; u < U; ++u) v[u] = streamLoad<N>(lines[t] + x + u * N);
        for (int j = firsts[e]; j <= lasts[e]; ++j)
            for (int u = 0; u < U; ++u) a[j][u] = a[j][u] + weights[t - j] * v[u];
    }
    for (int j = 0; j < 4; ++j)
        for (int u = 0; u < U; ++u) streamStore<N>(dst[j] + x + u * N, a[j][u]);
}

template <int N>
STREAM_INLINE void streamDownFour(const float* const* lines, float* const* dst, int64_t n, const float* weights,
                                  int64_t count) {
    int64_t x = 0;
    for (; x + 2 * N <= n * 4; x += 2 * N) streamDownFourAt<N, 2>(lines, dst, x, weights, count);
    for (; x < n * 4; x += N) streamDownFourAt<N, 1>(lines, dst, x, weights, count);
}

using StreamAcrossPath = void (*)(const float*, float*, int64_t, const float*, int64_t);
using StreamDownPath = void (*)(const float* const*, float*, int64_t, const float*, int64_t);
using StreamDownFourPath = void (*)(const float* const*, float* const*, int64_t, const float*, int64_t);
using StreamPrePath = void (*)(const uint32_t*, Float4*, int64_t);
using StreamPreThreePath = bool (*)(const uint32_t*, float*, int64_t);

// Words as their blue, green and red bytes, three floats a pixel, which are
// their premultiplied colour where they are opaque; whether all of them are.
bool streamPreThree(const uint32_t* src, float* dst, int64_t n) {
    uint32_t all = 0xFF000000u;
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t c = src[i];
        all &= c;
        dst[3 * i] = float(c & 0xFF);
        dst[3 * i + 1] = float((c >> 8) & 0xFF);
        dst[3 * i + 2] = float((c >> 16) & 0xFF);
    }
    return all >= 0xFF000000u;
}

// Eight pixels at a time: their 24 colour bytes in three groups of eight.
__attribute__((target("avx2"))) bool streamPreThreeWide(const uint32_t* src, float* dst, int64_t n) {
    __m128i all = _mm_set1_epi32(-1);
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const char* bytes = reinterpret_cast<const char*>(src + i);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 8));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16));
        all = _mm_and_si128(all, _mm_and_si128(a, c));
        float* out = dst + 3 * i;
        _mm256_storeu_ps(out, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(colourBytesOfEight(a, 0))));
        _mm256_storeu_ps(out + 8, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(colourBytesOfEight(b, 1))));
        _mm256_storeu_ps(out + 16, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(colourBytesOfEight(c, 2))));
    }
    const bool opaque = (_mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_set1_epi8(-1))) & 0x8888) == 0x8888;
    return streamPreThree(src + i, dst + 3 * i, n - i) && opaque;
}

void streamPre(const uint32_t* src, Float4* dst, int64_t n) {
    for (int64_t i = 0; i < n; ++i) setLanes(dst[i], premultiplied(src[i]));
}

// filtersPre two pixels to a vector: colour lanes times alpha / 255, except
// at alpha 255, where every lane stays as it is.
// Two pixels of words (the low eight bytes) premultiplied into dst.
__attribute__((target("avx2"), always_inline)) inline void streamPreTwo(__m128i words, Float4* dst) {
    const __m256 one = _mm256_set1_ps(1.0f), full = _mm256_set1_ps(255.0f), inv = _mm256_set1_ps(inverse255);
    const __m256 v = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(words));
    const __m256 a = _mm256_permute_ps(v, 0xFF);
    const __m256 f = _mm256_blendv_ps(_mm256_mul_ps(a, inv), one, _mm256_cmp_ps(a, full, _CMP_EQ_OQ));
    _mm256_storeu_ps(&dst->b, _mm256_mul_ps(v, _mm256_blend_ps(f, one, 0x88)));
}

// Four opaque pixels at a time are their bytes as they are: the factor is 1 there.
__attribute__((target("avx2"))) void streamPreWide(const uint32_t* src, Float4* dst, int64_t n) {
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i later = _mm_unpackhi_epi64(words, words);
        if ((_mm_movemask_epi8(_mm_cmpeq_epi8(words, _mm_set1_epi8(-1))) & 0x8888) == 0x8888) {
            _mm256_storeu_ps(&dst[i].b, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(words)));
            _mm256_storeu_ps(&dst[i + 2].b, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(later)));
        } else {
            streamPreTwo(words, dst + i);
            streamPreTwo(later, dst + i + 2);
        }
    }
    for (; i + 2 <= n; i += 2) streamPreTwo(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i)), dst + i);
    if (i < n) streamPre(src + i, dst + i, n - i);
}

void streamAcross4(const float* s, float* d, int64_t n, const float* w, int64_t c) { streamAcross<4>(s, d, n, w, c); }
void streamAcrossThree4(const float* s, float* d, int64_t n, const float* w, int64_t c) {
    streamAcrossThree<4>(s, d, n, w, c);
}
// Across pixels of three floats with AVX2, U vectors of sums at a time, each
// starting from its first product as in streamDownFourWideAt.
template <int U>
[[gnu::always_inline]] __attribute__((target("avx2"))) inline void
streamAcrossThreeWideAt(const float* src, float* dst, const float* weights, int64_t count) {
    __m256 a[U];
    const __m256 k0 = _mm256_set1_ps(weights[0]);
    for (int u = 0; u < U; ++u) a[u] = _mm256_mul_ps(k0, _mm256_loadu_ps(src + 8 * u));
    for (int64_t t = 1; t < count; ++t) {
        const float* p = src + 3 * t;
        // Hidden from the compiler, which would otherwise keep the vectors
        // that taps share and run out of registers doing so.
        asm("" : "+r"(p));
        const __m256 k = _mm256_set1_ps(weights[t]);
        for (int u = 0; u < U; ++u) a[u] = _mm256_add_ps(a[u], _mm256_mul_ps(k, _mm256_loadu_ps(p + 8 * u)));
    }
    for (int u = 0; u < U; ++u) _mm256_storeu_ps(dst + 8 * u, a[u]);
}

__attribute__((target("avx2"))) void streamAcrossThree8(const float* s, float* d, int64_t n, const float* w,
                                                        int64_t c) {
    const int64_t floats = n * 4;
    int64_t x = 0;
    for (; x + 64 <= floats; x += 64) streamAcrossThreeWideAt<8>(s + x, d + x, w, c);
    for (; x < floats; x += 16) streamAcrossThreeWideAt<2>(s + x, d + x, w, c);
}
__attribute__((target("avx512f"))) void streamAcrossThree16(const float* s, float* d, int64_t n, const float* w,
                                                            int64_t c) {
    streamAcrossThree<16>(s, d, n, w, c);
}
void streamDown4(const float* const* l, float* d, int64_t n, const float* w, int64_t c) {
    streamDown<4>(l, d, n, w, c);
}
__attribute__((target("avx2"))) void streamAcross8(const float* s, float* d, int64_t n, const float* w, int64_t c) {
    streamAcross<8>(s, d, n, w, c);
}
__attribute__((target("avx2"))) void streamDown8(const float* const* l, float* d, int64_t n, const float* w,
                                                 int64_t c) {
    streamDown<8>(l, d, n, w, c);
}
__attribute__((target("avx512f"))) void streamAcross16(const float* s, float* d, int64_t n, const float* w,
                                                       int64_t c) {
    streamAcross<16>(s, d, n, w, c);
}
void streamDownFour4(const float* const* l, float* const* d, int64_t n, const float* w, int64_t c) {
    streamDownFour<4>(l, d, n, w, c);
}
// streamDownFourAt with AVX2 and two vectors a row (count at least 4), written
// out so that the eight sums stay in registers. Each sum starts from its first
// product instead of 0 + product: samples and weights are never negative, so
// the two are the same bits.
template <int U>
[[gnu::always_inline]] __attribute__((target("avx2"))) inline void
streamDownFourWideAt(const float* const* lines, float* const* dst, int64_t x, const float* weights, int64_t count) {
    __m256 a[4][U];
    __m256 v[U];
#define STREAM_LINE(t)                                                                                                 \
    for (int u = 0; u < U; ++u) v[u] = _mm256_loadu_ps(lines[t] + x + 8 * u)
#define STREAM_FIRST(j)                                                                                                \
    for (int u = 0; u < U; ++u) a[j][u] = _mm256_mul_ps(_mm256_set1_ps(weights[0]), v[u])
#define STREAM_ADD(j, t)                                                                                               \
    for (int u = 0; u < U; ++u) a[j][u] = _mm256_add_ps(a[j][u], _mm256_mul_ps(_mm256_set1_ps(weights[(t) - (j)]), v[u]))
    // Line t serves rows t - count + 1 ... t, those of them from 0 to 3.
    STREAM_LINE(0);
    STREAM_FIRST(0);
    STREAM_LINE(1);
    STREAM_ADD(0, 1);
    STREAM_FIRST(1);
    STREAM_LINE(2);
    STREAM_ADD(0, 2);
    STREAM_ADD(1, 2);
    STREAM_FIRST(2);
    STREAM_LINE(3);
    STREAM_ADD(0, 3);
    STREAM_ADD(1, 3);
    STREAM_ADD(2, 3);
    STREAM_FIRST(3);
    for (int64_t t = 4; t < count; ++t) {
        // Hidden from the compiler, which would otherwise keep the weights
        // that neighbouring lines share and run out of registers doing so.
        const float* k = weights + t;
        asm("" : "+r"(k));
        STREAM_LINE(t);
        for (int j = 0; j < 4; ++j) {
            const __m256 kj = _mm256_set1_ps(k[-j]);
            for (int u = 0; u < U; ++u) a[j][u] = _mm256_add_ps(a[j][u], _mm256_mul_ps(kj, v[u]));
        }
    }
    STREAM_LINE(count);
    STREAM_ADD(1, count);
    STREAM_ADD(2, count);
    STREAM_ADD(3, count);
    STREAM_LINE(count + 1);
    STREAM_ADD(2, count + 1);
    STREAM_ADD(3, count + 1);
    STREAM_LINE(count + 2);
    STREAM_ADD(3, count + 2);
#undef STREAM_LINE
#undef STREAM_FIRST
#undef STREAM_ADD
    for (int j = 0; j < 4; ++j)
        for (int u = 0; u < U; ++u) _mm256_storeu_ps(dst[j] + x + 8 * u, a[j][u]);
}

__attribute__((target("avx2"))) void streamDownFour8(const float* const* l, float* const* d, int64_t n, const float* w,
                                                     int64_t c) {
    // Rows 0 ... 3 each take their first line apart from the others from four lines on.
    if (c < 4) {
        streamDownFour<8>(l, d, n, w, c);
        return;
    }
    const int64_t floats = n * 4;
    int64_t x = 0;
    for (; x + 16 <= floats; x += 16) streamDownFourWideAt<2>(l, d, x, w, c);
    for (; x < floats; x += 8) streamDownFourWideAt<1>(l, d, x, w, c);
}
__attribute__((target("avx512f"))) void streamDownFour16(const float* const* l, float* const* d, int64_t n,
                                                         const float* w, int64_t c) {
    streamDownFour<16>(l, d, n, w, c);
}
__attribute__((target("avx512f"))) void streamDown16(const float* const* l, float* d, int64_t n, const float* w,
                                                     int64_t c) {
    streamDown<16>(l, d, n, w, c);
}

#undef STREAM_INLINE

struct StreamPaths {
    StreamPrePath pre;
    StreamAcrossPath across;
    StreamDownPath down;
    StreamDownFourPath downFour;
    StreamPreThreePath preThree;
    StreamAcrossPath acrossThree;
};

// The widest copies this processor runs, chosen once.
StreamPaths streamWidest() {
    static const StreamPaths widest = []() -> StreamPaths {
        if (__builtin_cpu_supports("avx512f"))
            return {streamPreWide,      streamAcross16,     streamDown16, streamDownFour16,
                    streamPreThreeWide, streamAcrossThree16};
        if (__builtin_cpu_supports("avx2"))
            return {streamPreWide, streamAcross8, streamDown8, streamDownFour8, streamPreThreeWide, streamAcrossThree8};
        return {streamPre, streamAcross4, streamDown4, streamDownFour4, streamPreThree, streamAcrossThree4};
    }();
    return widest;
}

} // namespace

bool gaussRows(const Bitmap32& bitmap, double sigma, FilterContext& context, double start, double end,
               const BlurredRows& use, const BlurredOpaqueRows& useOpaque) {
    if (!(sigma >= 0.05 && sigma < 2.5)) return false;
    const int64_t w = bitmap.w, h = bitmap.h;
    if (filtersCancelled(context)) throw CancelledError();
    if (w <= 0 || h <= 0) return true;
    const std::vector<float> weights = kernel(sigma);
    const int64_t count = int64_t(weights.size()), r = count / 2;
    const StreamPaths paths = streamWidest();

    // Tiles of columns, each walked down a strip of rows four rows at a time
    // with a ring of horizontally blurred lines, so no whole plane is ever made
    // and every line is blurred across once per strip.
    constexpr int64_t block = 4;
    const int64_t ringRows = count + block - 1;
    const int64_t tile = std::min<int64_t>(w, 1024);
    const int64_t tiles = (w + tile - 1) / tile;
    const int64_t workers = std::max<int64_t>(1, tbb::this_task_arena::max_concurrency());
    const int64_t strip = std::clamp<int64_t>(h * tiles / (workers * 4), std::max<int64_t>(16, 4 * r), 256);
    const int64_t strips = (h + strip - 1) / strip;
    // A line's stride in the ring is a cache line past a multiple of four
    // pixels, so the lines read together do not all fall in the same cache set.
    const int64_t padded = (tile + 3) / 4 * 4 + 4;
    // Where all is opaque, lines of three floats a pixel, summed in multiples
    // of 16 floats, strided as above.
    const int64_t paddedThree = (3 * tile + 15) / 16 * 16 + 16;
    // The alpha lane there: every sum of weights times 255, in the sums' order.
    float alphaAcross = 0, alpha = 0;
    for (float k : weights) alphaAcross = alphaAcross + k * 255.0f;
    for (float k : weights) alpha = alpha + k * alphaAcross;

    // Progress by rows rather than by strips, which can be few: every 32nd row
    // piece finished, counted over all of them.
    const bool reporting = end > start && bool(context.progress);
    const int64_t pieces = h * tiles;
    std::atomic<int64_t> finished{0};
    par(context, strips * tiles, 0, 0, [&](int64_t k) {
        const int64_t y0 = (k / tiles) * strip, y1 = std::min(h, y0 + strip);
        const int64_t x0 = (k % tiles) * tile, n = std::min(tile, w - x0);
        const int64_t wide = (n + 3) / 4 * 4;
        // Columns x0 - r ... x0 + n + r - 1, the ones outside the picture repeating its edges.
        const int64_t first = std::max<int64_t>(0, r - x0), last = std::min(n + 2 * r, w - x0 + r);
        // Three floats a pixel while every row read is opaque there (checked
        // as each is read), four from the first that is not.
        bool opaque = bool(useOpaque);
        int64_t stride = opaque ? paddedThree : 4 * padded;
        int64_t sums = opaque ? (3 * n + 15) / 16 * 4 : wide; // four floats each
        Buf<Float4> line(padded + 2 * r);
        Buf<float> ring(4 * padded * ringRows);
        Buf<Float4> out(padded * block);
        std::memset(static_cast<void*>(line.p), 0, size_t(line.count) * sizeof(Float4));
        auto slot = [&](int64_t sy) { return ring.p + (sy % ringRows) * stride; };
        auto acrossFour = [&](int64_t sy) {
            const uint32_t* src = bitmap.row(sy);
            for (int64_t i = 0; i < first; ++i) setLanes(line.p[i], premultiplied(src[0]));
            paths.pre(src + x0 - r + first, line.p + first, last - first);
            for (int64_t i = last; i < n + 2 * r; ++i) setLanes(line.p[i], premultiplied(src[w - 1]));
            paths.across(&line.p->b, slot(sy), wide, weights.data(), count);
        };
        int64_t kept = 0; // the first row in the ring still to be read down
        auto across = [&](int64_t sy) {
            const uint32_t* src = bitmap.row(sy);
            if (opaque) {
                float* three = &line.p->b;
                // The edges repeated are among the pixels read.
                if (paths.preThree(src + x0 - r + first, three + 3 * first, last - first)) {
                    for (int64_t i = 0; i < first; ++i) paths.preThree(src, three + 3 * i, 1);
                    for (int64_t i = last; i < n + 2 * r; ++i) paths.preThree(src + w - 1, three + 3 * i, 1);
                    paths.acrossThree(three, slot(sy), sums, weights.data(), count);
                    return;
                }
                opaque = false;
                stride = 4 * padded;
                sums = wide;
                for (int64_t ry = kept; ry < sy; ++ry) acrossFour(ry);
            }
            acrossFour(sy);
        };
        int64_t made = -1; // the last source row blurred across into the ring
        const float* lines[64];
        float* outs[block];
        for (int64_t j = 0; j < block; ++j) outs[j] = &out.p[j * padded].b;
        for (int64_t y = y0; y < y1; y += block) {
            const int64_t rowsNow = std::min(block, y1 - y);
            const int64_t needed = std::min(y + rowsNow - 1 + r, h - 1);
            kept = std::max<int64_t>(y - r, 0);
            for (int64_t sy = std::max(made + 1, kept); sy <= needed; ++sy) across(sy);
            made = std::max(made, needed);
            for (int64_t t = 0; t < count + rowsNow - 1; ++t) lines[t] = slot(std::clamp(y - r + t, int64_t(0), h - 1));
            if (rowsNow == block)
                paths.downFour(lines, outs, sums, weights.data(), count);
            else
                for (int64_t j = 0; j < rowsNow; ++j) paths.down(lines + j, outs[j], sums, weights.data(), count);
            for (int64_t j = 0; j < rowsNow; ++j) {
                if (opaque)
                    useOpaque(y + j, x0, n, outs[j], alpha);
                else
                    use(y + j, x0, n, out.p + j * padded);
                if (!reporting) continue;
                const int64_t d = finished.fetch_add(1, std::memory_order_acq_rel) + 1;
                if (d % 32 == 0) context.progress(start + double(d) * (end - start) / double(pieces));
            }
            if (filtersCancelled(context)) return;
        }
    });
    return true;
}

// Instruction-set paths

namespace {

std::atomic<int>& filtersBlurPathSetting() {
    static std::atomic<int> setting{blurPathAvailable(BlurPath::avx2) ? int(BlurPath::avx2) : int(BlurPath::sse2)};
    return setting;
}

} // namespace

bool blurPathAvailable(BlurPath path) { return path == BlurPath::sse2 || __builtin_cpu_supports("avx2"); }

BlurPath blurPath() { return BlurPath(filtersBlurPathSetting().load(std::memory_order_relaxed)); }

void setBlurPath(BlurPath path) {
    if (blurPathAvailable(path)) filtersBlurPathSetting().store(int(path), std::memory_order_relaxed);
}

// Banded box-path gaussian

namespace {

// The sweep works in the streamed blur's vectors (StreamLanes, streamLoad,
// streamStore): only lane-wise adds, subtractions and products, so every lane
// does box's arithmetic in box's order.
#define SWEEP_INLINE [[gnu::always_inline]] inline

// p moved on to the start of a cache line, so that the vectors a whole number
// of 64 bytes from it never straddle two lines (each such access costs two);
// a block so used holds sweepLinePad floats more than it needs.
constexpr int64_t sweepLinePad = 16;
inline float* sweepLineStart(float* p) {
    return reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(p) + 63) & ~uintptr_t(63));
}

// One output of a running mean over count floats: s = acc + ahead, out = inv
// s, acc = s - behind, N floats at a time, the last four by four.
template <int N>
SWEEP_INLINE void sweepStep(float* acc, const float* ahead, const float* behind, float* out, int64_t count,
                            float inv) {
    using F = typename StreamLanes<N>::F;
    using F4 = typename StreamLanes<4>::F;
    int64_t j = 0;
    for (; j + N <= count; j += N) {
        const F s = streamLoad<N>(acc + j) + streamLoad<N>(ahead + j);
        streamStore<N>(out + j, inv * s);
        streamStore<N>(acc + j, s - streamLoad<N>(behind + j));
    }
    for (; j < count; j += 4) {
        const F4 s = streamLoad<4>(acc + j) + streamLoad<4>(ahead + j);
        streamStore<4>(out + j, inv * s);
        streamStore<4>(acc + j, s - streamLoad<4>(behind + j));
    }
}

// A running mean's starting sum: r times sample 0, then samples 0 ... r - 1
// (clamped to the line) added in turn.
template <int N, class At>
SWEEP_INLINE void sweepStart(float* acc, int64_t count, int64_t r, int64_t n, const At& at) {
    using F = typename StreamLanes<N>::F;
    using F4 = typename StreamLanes<4>::F;
    const float rf = float(r);
    int64_t j = 0;
    for (; j + N <= count; j += N) {
        F a = rf * streamLoad<N>(at(0) + j);
        for (int64_t t = 0; t < r; ++t) a = a + streamLoad<N>(at(std::min(t, n - 1)) + j);
        streamStore<N>(acc + j, a);
    }
    for (; j < count; j += 4) {
        F4 a = rf * streamLoad<4>(at(0) + j);
        for (int64_t t = 0; t < r; ++t) a = a + streamLoad<4>(at(std::min(t, n - 1)) + j);
        streamStore<4>(acc + j, a);
    }
}

// Three chained running means along lines of n samples. Each stage takes its
// next output as soon as the stage before has made every sample it needs, so
// the two inner results live only in rings of the last `ring` samples.
struct SweepChain {
    int64_t n = 0;
    int64_t r[3] = {0, 0, 0};
    float inv[3] = {0, 0, 0};
    int64_t ring = 0; // a power of two above 2 max(r) + 1
    bool streamed = false; // the results written past the caches, where the path can
};

// Advances the stages as far as the first available source samples allow;
// step(s, i) makes output i of stage s. next holds each stage's next output.
template <class Step>
SWEEP_INLINE void sweepAdvance(const SweepChain& chain, int64_t* next, int64_t available, const Step& step) {
    const int64_t n = chain.n, last = n - 1;
    for (;;) {
        bool moved = false;
        if (next[0] < n && std::min(next[0] + chain.r[0], last) < available) {
            step(0, next[0]++);
            moved = true;
        }
        if (next[1] < n && std::min(next[1] + chain.r[1], last) < next[0]) {
            step(1, next[1]++);
            moved = true;
        }
        if (next[2] < n && std::min(next[2] + chain.r[2], last) < next[1]) {
            step(2, next[2]++);
            moved = true;
        }
        if (!moved) return;
    }
}

// Stage s of a chain at output i: its starting sum first at i = 0, then one
// step; in(k) and out(k) point at sample k of its source and its result.
template <int N, class In, class Out>
SWEEP_INLINE void sweepStage(const SweepChain& chain, int s, int64_t i, float* acc, int64_t count, const In& in,
                             const Out& out) {
    const int64_t r = chain.r[s];
    if (i == 0) sweepStart<N>(acc, count, r, chain.n, in);
    sweepStep<N>(acc, in(std::min(i + r, chain.n - 1)), in(std::max(i - r, int64_t(0))), out(i), count,
                 chain.inv[s]);
}

// Rows: up to four rows at once, each one pixel a step, the sums held in
// registers, so the four rows' chains of dependent sums overlap. Each row's
// words are premultiplied into a ring as the first stage reaches them; the
// second stage runs r1 samples behind the first and the third r2 behind that,
// the inner results kept in rings too, so only the third stage writes the
// row's place in the band.
template <int K>
SWEEP_INLINE void sweepRowsOf(const SweepChain& chain, const uint32_t* const* words, float* const* rowsOut,
                              float* rings) {
    using F4 = typename StreamLanes<4>::F;
    const int64_t n = chain.n, last = n - 1, mask = chain.ring - 1, ringFloats = chain.ring * 4;
    const int64_t r0 = chain.r[0], r1 = chain.r[1], r2 = chain.r[2];
    const float inv0 = chain.inv[0], inv1 = chain.inv[1], inv2 = chain.inv[2];
    float* source[K];
    float* first[K];
    float* second[K];
    for (int q = 0; q < K; ++q) {
        source[q] = rings + q * ringFloats;
        first[q] = rings + (K + q) * ringFloats;
        second[q] = rings + (2 * K + q) * ringFloats;
    }
    F4 a0[K] = {}, a1[K] = {}, a2[K] = {};
    auto start = [&](F4* acc, int64_t r, auto at) {
        for (int q = 0; q < K; ++q) {
            F4 a = float(r) * streamLoad<4>(at(q, 0));
            for (int64_t t = 0; t < r; ++t) a = a + streamLoad<4>(at(q, std::min(t, last)));
            acc[q] = a;
        }
    };
    auto convert = [&](int64_t k) {
        for (int q = 0; q < K; ++q) {
            const Lanes v = premultiplied(words[q][k]);
            std::memcpy(source[q] + (k & mask) * 4, &v, sizeof v);
        }
    };
    auto inSource = [&](int q, int64_t k) { return source[q] + (k & mask) * 4; };
    auto inFirst = [&](int q, int64_t k) { return first[q] + (k & mask) * 4; };
    auto inSecond = [&](int q, int64_t k) { return second[q] + (k & mask) * 4; };
    for (int64_t k = 0; k <= std::min(r0, last); ++k) convert(k);
    const int64_t end = n + r1 + r2;
    for (int64_t p = 0; p < end; ++p) {
        if (p < n) {
            if (p == 0) start(a0, r0, inSource);
            else if (p + r0 <= last) convert(p + r0);
            const int64_t ahead = std::min(p + r0, last), behind = std::max(p - r0, int64_t(0));
            for (int q = 0; q < K; ++q) {
                const F4 v = a0[q] + streamLoad<4>(inSource(q, ahead));
                streamStore<4>(inFirst(q, p), inv0 * v);
                a0[q] = v - streamLoad<4>(inSource(q, behind));
            }
        }
        const int64_t i = p - r1;
        if (i >= 0 && i < n) {
            if (i == 0) start(a1, r1, inFirst);
            const int64_t ahead = std::min(i + r1, last), behind = std::max(i - r1, int64_t(0));
            for (int q = 0; q < K; ++q) {
                const F4 v = a1[q] + streamLoad<4>(inFirst(q, ahead));
                streamStore<4>(inSecond(q, i), inv1 * v);
                a1[q] = v - streamLoad<4>(inFirst(q, behind));
            }
        }
        const int64_t k = i - r2;
        if (k >= 0) {
            if (k == 0) start(a2, r2, inSecond);
            const int64_t ahead = std::min(k + r2, last), behind = std::max(k - r2, int64_t(0));
            for (int q = 0; q < K; ++q) {
                const F4 v = a2[q] + streamLoad<4>(inSecond(q, ahead));
                streamStore<4>(rowsOut[q] + k * 4, inv2 * v);
                a2[q] = v - streamLoad<4>(inSecond(q, behind));
            }
        }
    }
}

void sweepRows(const SweepChain& chain, const uint32_t* const* words, float* const* rowsOut, int64_t count,
               float* rings) {
    switch (count) {
    case 4: sweepRowsOf<4>(chain, words, rowsOut, rings); break;
    case 3: sweepRowsOf<3>(chain, words, rowsOut, rings); break;
    case 2: sweepRowsOf<2>(chain, words, rowsOut, rings); break;
    default: sweepRowsOf<1>(chain, words, rowsOut, rings); break;
    }
}

// Steps of a stretch between moves of its live samples back to the start of its runs.
constexpr int64_t sweepRowsRun = 64;

// A pair ring's running mean: the starting sum (r times sample 0, then samples
// 0 ... r - 1 clamped to the line), and one step writing `to`. A ring's slot k
// holds sample k of every pair, pair q's eight floats at q * 8.
template <int P>
[[gnu::always_inline]] __attribute__((target("avx2"))) inline void
sweepPairsStart(__m256* acc, const float* ring, int64_t r, int64_t last, int64_t mask) {
    for (int q = 0; q < P; ++q) {
        __m256 v = _mm256_mul_ps(_mm256_set1_ps(float(r)), _mm256_loadu_ps(ring + q * 8));
        for (int64_t t = 0; t < r; ++t)
            v = _mm256_add_ps(v, _mm256_loadu_ps(ring + (std::min(t, last) & mask) * P * 8 + q * 8));
        acc[q] = v;
    }
}

template <int P>
[[gnu::always_inline]] __attribute__((target("avx2"))) inline void
sweepPairsStep(__m256* acc, const float* ahead, const float* behind, float* to, __m256 inv) {
    for (int q = 0; q < P; ++q) {
        const __m256 v = _mm256_add_ps(acc[q], _mm256_loadu_ps(ahead + q * 8));
        _mm256_storeu_ps(to + q * 8, _mm256_mul_ps(inv, v));
        acc[q] = _mm256_sub_ps(v, _mm256_loadu_ps(behind + q * 8));
    }
}

// Two rows' words premultiplied into one vector, as streamPreWide does it.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256 sweepPairWords(uint32_t low, uint32_t high) {
    const __m256 one = _mm256_set1_ps(1.0f), full = _mm256_set1_ps(255.0f), scale = _mm256_set1_ps(inverse255);
    const __m128i two = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(low)), _mm_cvtsi32_si128(int(high)));
    const __m256 v = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(two));
    // Both opaque: the factors are 1.
    if ((low & high) >= 0xFF000000u) return v;
    const __m256 a = _mm256_permute_ps(v, 0xFF);
    const __m256 f = _mm256_blendv_ps(_mm256_mul_ps(a, scale), one, _mm256_cmp_ps(a, full, _CMP_EQ_OQ));
    return _mm256_mul_ps(v, _mm256_blend_ps(f, one, 0x88));
}

// sweepRowsOf with AVX2: rows two to a vector (the first row's pixel in the
// low half, the second's in the high half), P pairs at once, the same
// operations in each half. Away from the ends, where no index is clamped and
// every stage has started, each stage's newest sample is the one the stage
// before has just made, taken from its register, and the sums stay in
// registers.
template <int P, bool Streamed>
[[gnu::always_inline]] __attribute__((target("avx2"))) inline void
sweepRowsPairs(const SweepChain& chain, const uint32_t* const* words, float* const* rowsOut, float* rings) {
    auto put = [](float* to, __m128 v) __attribute__((always_inline)) {
        if constexpr (Streamed)
            _mm_stream_ps(to, v);
        else
            _mm_storeu_ps(to, v);
    };
    constexpr int64_t slot = P * 8;
    const int64_t n = chain.n, last = n - 1, mask = chain.ring - 1, ringFloats = chain.ring * slot;
    const int64_t r0 = chain.r[0], r1 = chain.r[1], r2 = chain.r[2];
    const __m256 inv0 = _mm256_set1_ps(chain.inv[0]), inv1 = _mm256_set1_ps(chain.inv[1]);
    const __m256 inv2 = _mm256_set1_ps(chain.inv[2]);
    float* const source = rings;
    float* const first = rings + ringFloats;
    float* const second = rings + 2 * ringFloats;
    auto at = [mask](float* ring, int64_t k) { return ring + (k & mask) * slot; };
    __m256 a0[P], a1[P], a2[P];
    for (int q = 0; q < P; ++q) a0[q] = a1[q] = a2[q] = _mm256_setzero_ps();
    int64_t converted = 0; // samples premultiplied so far
    const int64_t end = n + r1 + r2;
    const int64_t steadyFrom = std::max({r0, 2 * r1, r1 + 2 * r2, r1 + r2 + 1}), steadyTo = n - r0;
    for (int64_t p = 0; p < end; ++p) {
        if (p == steadyFrom && p < steadyTo) {
            // The stretch keeps its samples in straight runs rather than the
            // rings, so that each slot is a fixed step from the last: sample k
            // of a stage at (k - base) slots, the live ones moved back to the
            // start now and then. Live: source p - r0 ... p + r0 - 1, first
            // p - 2 r1 ... p - 1, second p - r1 - 2 r2 ... p - r1 - 1.
            const int64_t lag = std::max({r0, 2 * r1, r1 + 2 * r2}), live = lag + r0;
            const int64_t cap = live + sweepRowsRun;
            thread_local std::vector<float> runs;
            runs.resize(size_t(3 * cap * slot + sweepLinePad));
            float* const runsAt = sweepLineStart(runs.data());
            float* const runOf[3] = {runsAt, runsAt + cap * slot, runsAt + 2 * cap * slot};
            float* const ringOf[3] = {source, first, second};
            const int64_t from[3] = {-r0, -2 * r1, -r1 - 2 * r2}, to[3] = {r0, 0, -r1};
            int64_t base = p - lag;
            for (int g = 0; g < 3; ++g)
                for (int64_t k = p + from[g]; k < p + to[g]; ++k)
                    std::memcpy(runOf[g] + (k - base) * slot, at(ringOf[g], k), slot * 4);
            __m256 s0[P], s1[P], s2[P];
            for (int q = 0; q < P; ++q) s0[q] = a0[q], s1[q] = a1[q], s2[q] = a2[q];
            for (;;) {
                const int64_t stop = std::min(steadyTo, base + cap - r0);
                for (; p < stop; ++p) {
                    const int64_t ahead = p + r0, k = p - r1 - r2, t = p - base;
                    float* const sourceIn = runOf[0] + (t + r0) * slot;
                    const float* const sourceOut = runOf[0] + (t - r0) * slot;
                    float* const firstIn = runOf[1] + t * slot;
                    const float* const firstOut = runOf[1] + (t - 2 * r1) * slot;
                    float* const secondIn = runOf[2] + (t - r1) * slot;
                    const float* const secondOut = runOf[2] + (t - r1 - 2 * r2) * slot;
                    for (int q = 0; q < P; ++q) {
                        const __m256 x = sweepPairWords(words[2 * q][ahead], words[2 * q + 1][ahead]);
                        _mm256_storeu_ps(sourceIn + q * 8, x);
                        const __m256 v0 = _mm256_add_ps(s0[q], x), o0 = _mm256_mul_ps(inv0, v0);
                        _mm256_storeu_ps(firstIn + q * 8, o0);
                        s0[q] = _mm256_sub_ps(v0, _mm256_loadu_ps(sourceOut + q * 8));
                        const __m256 v1 = _mm256_add_ps(s1[q], o0), o1 = _mm256_mul_ps(inv1, v1);
                        _mm256_storeu_ps(secondIn + q * 8, o1);
                        s1[q] = _mm256_sub_ps(v1, _mm256_loadu_ps(firstOut + q * 8));
                        const __m256 v2 = _mm256_add_ps(s2[q], o1), o2 = _mm256_mul_ps(inv2, v2);
                        put(rowsOut[2 * q] + k * 4, _mm256_castps256_ps128(o2));
                        put(rowsOut[2 * q + 1] + k * 4, _mm256_extractf128_ps(o2, 1));
                        s2[q] = _mm256_sub_ps(v2, _mm256_loadu_ps(secondOut + q * 8));
                    }
                }
                if (p == steadyTo) break;
                for (int g = 0; g < 3; ++g)
                    std::memmove(runOf[g], runOf[g] + (p - lag - base) * slot, size_t(live * slot) * 4);
                base = p - lag;
            }
            for (int g = 0; g < 3; ++g)
                for (int64_t k = p + from[g]; k < p + to[g]; ++k)
                    std::memcpy(at(ringOf[g], k), runOf[g] + (k - base) * slot, slot * 4);
            converted = p + r0;
            for (int q = 0; q < P; ++q) a0[q] = s0[q], a1[q] = s1[q], a2[q] = s2[q];
        }
        if (p < n) {
            for (const int64_t upto = std::min(p + r0, last); converted <= upto; ++converted)
                for (int q = 0; q < P; ++q)
                    _mm256_storeu_ps(at(source, converted) + q * 8,
                                     sweepPairWords(words[2 * q][converted], words[2 * q + 1][converted]));
            if (p == 0) sweepPairsStart<P>(a0, source, r0, last, mask);
            sweepPairsStep<P>(a0, at(source, std::min(p + r0, last)), at(source, std::max(p - r0, int64_t(0))),
                              at(first, p), inv0);
        }
        const int64_t i = p - r1;
        if (i >= 0 && i < n) {
            if (i == 0) sweepPairsStart<P>(a1, first, r1, last, mask);
            sweepPairsStep<P>(a1, at(first, std::min(i + r1, last)), at(first, std::max(i - r1, int64_t(0))),
                              at(second, i), inv1);
        }
        const int64_t k = i - r2;
        if (k >= 0) {
            if (k == 0) sweepPairsStart<P>(a2, second, r2, last, mask);
            const float* ahead = at(second, std::min(k + r2, last));
            const float* behind = at(second, std::max(k - r2, int64_t(0)));
            for (int q = 0; q < P; ++q) {
                const __m256 v = _mm256_add_ps(a2[q], _mm256_loadu_ps(ahead + q * 8));
                const __m256 o = _mm256_mul_ps(inv2, v);
                put(rowsOut[2 * q] + k * 4, _mm256_castps256_ps128(o));
                put(rowsOut[2 * q + 1] + k * 4, _mm256_extractf128_ps(o, 1));
                a2[q] = _mm256_sub_ps(v, _mm256_loadu_ps(behind + q * 8));
            }
        }
    }
}

__attribute__((target("avx2"))) void sweepRowsWide(const SweepChain& chain, const uint32_t* const* words,
                                                   float* const* rowsOut, int64_t count, float* rings) {
    // Two pairs at a time, whose six sums stay in registers; then a last
    // pair, and an odd row on its own.
    int64_t q = 0;
    if (chain.streamed) {
        for (; q + 4 <= count; q += 4) sweepRowsPairs<2, true>(chain, words + q, rowsOut + q, rings);
        if (q + 2 <= count) sweepRowsPairs<1, true>(chain, words + q, rowsOut + q, rings);
        _mm_sfence();
    } else {
        for (; q + 4 <= count; q += 4) sweepRowsPairs<2, false>(chain, words + q, rowsOut + q, rings);
        if (q + 2 <= count) sweepRowsPairs<1, false>(chain, words + q, rowsOut + q, rings);
    }
    if (count % 2) sweepRows(chain, words + count - 1, rowsOut + count - 1, 1, rings);
}

// Rows blurred across together: four pairs with AVX2 (two at a time), four rows otherwise.
constexpr int64_t sweepRowsMost = 8;

using SweepRowsPath = void (*)(const SweepChain&, const uint32_t* const*, float* const*, int64_t, float*);

// One chunk of neighbouring columns walking down the picture: its three sums
// per lane, its rings and how far each stage has got, kept from band to band.
struct SweepColumn {
    int64_t x0 = 0, lanes = 0; // first column, columns
    float* acc = nullptr;      // 3 x lanes x 4
    float* rings = nullptr;    // 2 x ring x lanes x 4
    int64_t next[3] = {0, 0, 0};
};

// Source rows of the band ring and the result the columns end in.
struct SweepColumnsIo {
    const Float4* band;
    int64_t bandRows, w;
    Bitmap32* result;
    Float4* last; // lanes pixels of scratch for the final stage's row
};

// straightWord of eight pixels, two to a vector, with AVX2: the same
// operations lane by lane, the words then packed back into their order.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i sweepWordsEight(const __m256* v) {
    const __m256 full = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f), least = _mm256_set1_ps(0.5f);
    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    __m256 a[4];
    for (int k = 0; k < 4; ++k) a[k] = _mm256_permute_ps(v[k], 0xFF);
    // All eight at alpha 255: 255 / a is 1 and the products are the lanes themselves.
    const __m256 opaque = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(a[0], full, _CMP_EQ_OQ), _mm256_cmp_ps(a[1], full, _CMP_EQ_OQ)),
                                        _mm256_and_ps(_mm256_cmp_ps(a[2], full, _CMP_EQ_OQ), _mm256_cmp_ps(a[3], full, _CMP_EQ_OQ)));
    const bool whole = _mm256_movemask_ps(opaque) == 0xFF;
    __m256i q[4];
    for (int k = 0; k < 4; ++k) {
        const __m256 x = whole ? v[k] : _mm256_mul_ps(v[k], _mm256_blend_ps(_mm256_div_ps(full, a[k]), one, 0x88));
        const __m256 clamped = _mm256_min_ps(x, full);
        __m256i w = _mm256_cvttps_epi32(_mm256_add_ps(clamped, half));
        w = _mm256_and_si256(w, _mm256_castps_si256(_mm256_cmp_ps(x, zero, _CMP_GT_OQ)));
        q[k] = _mm256_and_si256(w, _mm256_castps_si256(_mm256_cmp_ps(a[k], least, _CMP_GE_OQ)));
    }
    // Pixels 0 2 | 1 3 and 4 6 | 5 7 as 16-bit lanes, then 0 2 4 6 | 1 3 5 7 as bytes.
    const __m256i words = _mm256_packus_epi16(_mm256_packs_epi32(q[0], q[1]), _mm256_packs_epi32(q[2], q[3]));
    return _mm256_permutevar8x32_epi32(words, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// straightWord of n pixels, eight at a time with AVX2.
__attribute__((target("avx2"))) void sweepWordsWide(const Float4* src, uint32_t* dst, int64_t n) {
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 v[4] = {_mm256_loadu_ps(&src[i].b), _mm256_loadu_ps(&src[i + 2].b), _mm256_loadu_ps(&src[i + 4].b),
                             _mm256_loadu_ps(&src[i + 6].b)};
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), sweepWordsEight(v));
    }
    for (; i < n; ++i) dst[i] = straightWord(lanesOf(src[i]));
}

// One row of the columns' three stages, over V vectors of N floats from
// float j0 on: stage 0's output p, stage 1's p - r1 and stage 2's, whose
// result it gives, p - r1 - r2.
template <int N, int V>
SWEEP_INLINE void sweepColumnsLockstep(const float* inv, float* acc, int64_t count, const float* ahead, const float* behind,
                     float* firstIn, const float* firstOut, float* secondIn, const float* secondOut,
                     typename StreamLanes<N>::F* o) {
    using F = typename StreamLanes<N>::F;
    for (int v = 0; v < V; ++v) {
        const int64_t j = v * N;
        const F v0 = streamLoad<N>(acc + j) + streamLoad<N>(ahead + j), o0 = inv[0] * v0;
        streamStore<N>(firstIn + j, o0);
        streamStore<N>(acc + j, v0 - streamLoad<N>(behind + j));
        const F v1 = streamLoad<N>(acc + count + j) + o0, o1 = inv[1] * v1;
        streamStore<N>(secondIn + j, o1);
        streamStore<N>(acc + count + j, v1 - streamLoad<N>(firstOut + j));
        const F v2 = streamLoad<N>(acc + 2 * count + j) + o1;
        o[v] = inv[2] * v2;
        streamStore<N>(acc + 2 * count + j, v2 - streamLoad<N>(secondOut + j));
    }
}

// The columns' stages for rows p = from ... to - 1 of stage 0, where no index
// is clamped and every stage has started: each stage's newest sample is the
// one the stage before has just made, so the three run together along the
// row, eight pixels at a time, and the result goes straight into words.
__attribute__((target("avx2"))) void sweepColumnsSteady(const SweepChain& chain, SweepColumn& c,
                                                        const SweepColumnsIo& io, int64_t from, int64_t to) {
    const int64_t count = c.lanes * 4, mask = chain.ring - 1, eights = c.lanes / 8 * 32;
    const int64_t r0 = chain.r[0], r1 = chain.r[1], r2 = chain.r[2], rows = io.bandRows;
    const float inv[3] = {chain.inv[0], chain.inv[1], chain.inv[2]};
    float* const acc = c.acc;
    float* const first = c.rings;
    float* const second = c.rings + chain.ring * count;
    const float* const band = &io.band[c.x0].b;
    const int64_t rowFloats = io.w * 4;
    // Band rows of the sample ahead, the one behind and the one asked for early, kept in the ring's range.
    int64_t ahead = (from + r0) % rows, behind = (from - r0) % rows, soon = (from + r0 + 4) % rows;
    for (int64_t p = from; p < to; ++p) {
        if (p + 4 < to) {
            const char* line = reinterpret_cast<const char*>(band + soon * rowFloats);
            for (int64_t b = 0; b < count * 4; b += 64) _mm_prefetch(line + b, _MM_HINT_T0);
        }
        const float* const aheadRow = band + ahead * rowFloats;
        const float* const behindRow = band + behind * rowFloats;
        if (++ahead == rows) ahead = 0;
        if (++behind == rows) behind = 0;
        if (++soon == rows) soon = 0;
        float* const firstIn = first + (p & mask) * count;
        const float* const firstOut = first + ((p - 2 * r1) & mask) * count;
        float* const secondIn = second + ((p - r1) & mask) * count;
        const float* const secondOut = second + ((p - r1 - 2 * r2) & mask) * count;
        uint32_t* const dst = io.result->row(p - r1 - r2) + c.x0;
        // The result is not read again here: written past the caches where
        // its row is aligned, sparing the reads of its lines.
        const bool streamed = chain.streamed && reinterpret_cast<uintptr_t>(dst) % 16 == 0;
        int64_t j = 0;
        for (; j < eights; j += 32) {
            __m256 o[4];
            sweepColumnsLockstep<8, 4>(inv, acc + j, count, aheadRow + j, behindRow + j, firstIn + j, firstOut + j,
                                       secondIn + j, secondOut + j, o);
            const __m256i words = sweepWordsEight(o);
            __m128i* const to = reinterpret_cast<__m128i*>(dst + j / 4);
            if (streamed) {
                _mm_stream_si128(to, _mm256_castsi256_si128(words));
                _mm_stream_si128(to + 1, _mm256_extracti128_si256(words, 1));
            } else {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), words);
            }
        }
        for (; j < count; j += 4) {
            StreamLanes<4>::F o[1];
            sweepColumnsLockstep<4, 1>(inv, acc + j, count, aheadRow + j, behindRow + j, firstIn + j, firstOut + j,
                                       secondIn + j, secondOut + j, o);
            dst[j / 4] = straightWord(Lanes(__m128(o[0])));
        }
    }
    if (chain.streamed) _mm_sfence();
    c.next[0] = to;
    c.next[1] = to - r1;
    c.next[2] = to - r1 - r2;
}

template <int N>
SWEEP_INLINE void sweepColumnsAdvance(const SweepChain& chain, SweepColumn& c, const SweepColumnsIo& io,
                                      int64_t available) {
    const int64_t count = c.lanes * 4, mask = chain.ring - 1;
    float* first = c.rings;
    float* second = c.rings + chain.ring * count;
    auto inBand = [&](int64_t k) { return &io.band[(k % io.bandRows) * io.w + c.x0].b; };
    auto inFirst = [first, mask, count](int64_t k) { return first + (k & mask) * count; };
    auto inSecond = [second, mask, count](int64_t k) { return second + (k & mask) * count; };
    float* lastRow = &io.last->b;
    auto toLast = [lastRow](int64_t) { return lastRow; };
    auto advance = [&](int64_t upto) __attribute__((always_inline)) {
        sweepAdvance(chain, c.next, upto, [&](int s, int64_t i) {
        if (s == 0) {
            // The band's rows come from the other workers' caches: ask for
            // the one needed a few steps on while this one is summed.
            const int64_t soon = std::min(i + chain.r[0] + 4, available - 1);
            const char* line = reinterpret_cast<const char*>(inBand(soon));
            for (int64_t b = 0; b < count * 4; b += 64) _mm_prefetch(line + b, _MM_HINT_T0);
            sweepStage<N>(chain, 0, i, c.acc, count, inBand, inFirst);
        } else if (s == 1) {
            sweepStage<N>(chain, 1, i, c.acc + count, count, inFirst, inSecond);
        } else {
            sweepStage<N>(chain, 2, i, c.acc + 2 * count, count, inSecond, toLast);
            uint32_t* dst = io.result->row(i) + c.x0;
            if constexpr (N == 8)
                sweepWordsWide(io.last, dst, c.lanes);
            else
                for (int64_t j = 0; j < c.lanes; ++j) dst[j] = straightWord(lanesOf(io.last[j]));
        }
        });
    };
    if constexpr (N == 8) {
        // Step by step up to where every stage runs unclamped, then the
        // steady stretch, then step by step again.
        const int64_t r0 = chain.r[0], r1 = chain.r[1], r2 = chain.r[2];
        const int64_t steadyFrom = std::max({r0, 2 * r1, r1 + 2 * r2, r1 + r2 + 1});
        const int64_t steadyTo = std::min(available, chain.n) - r0;
        if (c.next[0] < std::min(steadyFrom, steadyTo)) advance(std::min(available, steadyFrom + r0));
        if (c.next[0] >= steadyFrom && c.next[0] < steadyTo && c.next[1] == c.next[0] - r1 &&
            c.next[2] == c.next[1] - r2)
            sweepColumnsSteady(chain, c, io, c.next[0], steadyTo);
    }
    advance(available);
}

void sweepColumns4(const SweepChain& chain, SweepColumn& c, const SweepColumnsIo& io, int64_t available) {
    sweepColumnsAdvance<4>(chain, c, io, available);
}

__attribute__((target("avx2"))) void sweepColumns8(const SweepChain& chain, SweepColumn& c, const SweepColumnsIo& io,
                                                   int64_t available) {
    sweepColumnsAdvance<8>(chain, c, io, available);
}

#undef SWEEP_INLINE

using SweepColumnsPath = void (*)(const SweepChain&, SweepColumn&, const SweepColumnsIo&, int64_t);

// par without progress, for loops run again and again over the same state:
// the partitioner hands each index back to the worker that ran it last time,
// so the state stays in that worker's cache.
void sweepPar(FilterContext& context, int64_t count, tbb::affinity_partitioner& affinity,
              const std::function<void(int64_t)>& body) {
    if (filtersCancelled(context)) throw CancelledError();
    if (count < 1) return;
    FirstFailure failure;
    tbb::parallel_for(
        tbb::blocked_range<int64_t>(0, count, 1),
        [&](const tbb::blocked_range<int64_t>& range) {
            for (int64_t i = range.begin(); i != range.end(); ++i)
                if (failure.stops(context) || !failure.guard([&] { body(i); })) return;
        },
        affinity);
    failure.rethrow(context);
}

// Rows per band: the rows are blurred across a band at a time into a ring of
// rows, and the columns then carried down as far as those rows allow, so no
// plane of the whole picture is made. Every band is a wait for the slowest
// worker, so the bands are as tall as the ring's bytes allow, within limits:
// on a busy machine a worker held up at each of many waits costs more than a
// ring beyond the last-level cache (a 6000-pixel row takes about 430 a band).
constexpr int64_t sweepBandMost = 512, sweepBandLeast = 32;
constexpr int64_t sweepRingBytes = int64_t(80) << 20;
// A ring up to this size is left to the last-level cache.
constexpr int64_t sweepCachedBytes = int64_t(16) << 20;

int64_t sweepBandFor(int64_t w) {
    const int64_t fits = sweepRingBytes / (2 * int64_t(sizeof(Float4)) * std::max<int64_t>(w, 1)) / 4 * 4;
    return std::clamp(fits, sweepBandLeast, sweepBandMost);
}

// The box path of gaussBitmap, or false (doing nothing) where its radii do not suit the sweep.
bool sweepGauss(const Bitmap32& bitmap, double sigma, FilterContext& context, double start, double end,
                std::shared_ptr<Bitmap32>& result) {
    if (!(sigma >= 2.5)) return false;
    const std::vector<int64_t> widths = Raster::boxSizes(sigma, 3);
    const int64_t r0 = widths[0] / 2, r1 = widths[1] / 2, r2 = widths[2] / 2;
    // Wider boxes keep rings too large for the caches; the plane's passes do better there.
    if (r0 < 1 || r1 < 1 || r2 < 1 || std::max({r0, r1, r2}) > 16) return false;
    const int64_t w = bitmap.w, h = bitmap.h;
    if (filtersCancelled(context)) throw CancelledError();
    result = std::make_shared<Bitmap32>(w, h, Bitmap32::Unfilled{});
    if (w <= 0 || h <= 0) return true;
    const int64_t rmax = std::max({r0, r1, r2});
    int64_t ring = 4;
    while (ring < 2 * rmax + 2) ring *= 2;
    auto chainOf = [&](int64_t n) {
        SweepChain chain;
        chain.n = n;
        chain.r[0] = r0;
        chain.r[1] = r1;
        chain.r[2] = r2;
        for (int s = 0; s < 3; ++s) chain.inv[s] = 1.0f / float(2 * chain.r[s] + 1);
        chain.ring = ring;
        return chain;
    };
    SweepChain across = chainOf(w), down = chainOf(h);
    const double mid = (start + end) / 2;
    const bool reporting = end > start && bool(context.progress);

    // Every source row a band's columns may still read (the band and 2 r0 + 2
    // before it), and the next band, whose rows are blurred across meanwhile.
    const int64_t sweepBand = sweepBandFor(w);
    const int64_t bandRows = 2 * sweepBand + 2 * r0 + 2;
    Buf<Float4> bandBlock(bandRows * w + sweepLinePad / 4);
    Float4* const band = reinterpret_cast<Float4*>(sweepLineStart(&bandBlock.p->b));
    // Writing past the caches spares the memory the reads of the lines about
    // to be overwritten, which pays where workers share it; a worker alone
    // waits longer on such writes than it saves. The result is not read here
    // again, the ring only a band later, when a ring larger than the
    // last-level cache has left it.
    const bool several = tbb::this_task_arena::max_concurrency() >= 2;
    across.streamed = several && bandRows * w * int64_t(sizeof(Float4)) > sweepCachedBytes;
    down.streamed = several;

    // Progress comes per column chunk of separable, as there; the columns
    // are carried down in pieces of a whole number of those chunks.
    const int64_t c = std::min(w, std::max<int64_t>(columnChunk(w, h), 16));
    const int64_t chunks = (w + c - 1) / c;
    const int64_t piece = c * std::max<int64_t>(1, 64 / c);
    const int64_t pieces = (w + piece - 1) / piece;
    Buf<float> state(pieces * (3 + 2 * ring) * piece * 4 + sweepLinePad);
    float* const stateAt = sweepLineStart(state.p);
    std::vector<SweepColumn> columns(static_cast<size_t>(pieces));
    for (int64_t k = 0; k < pieces; ++k) {
        SweepColumn& col = columns[size_t(k)];
        col.x0 = k * piece;
        col.lanes = std::min(piece, w - col.x0);
        col.acc = stateAt + k * (3 + 2 * ring) * piece * 4;
        col.rings = col.acc + 3 * piece * 4;
    }
    const bool wide = blurPath() == BlurPath::avx2;
    const SweepColumnsPath columnsPath = wide ? sweepColumns8 : sweepColumns4;
    const StreamPrePath pre = wide ? streamPreWide : streamPre;
    const SweepRowsPath rowsPath = wide ? sweepRowsWide : sweepRows;
    std::atomic<int64_t> rowsDone{0}, chunksDone{0};

    // Rows of band y0 into their places in the ring, group g of those blurred together.
    const int64_t together = wide ? sweepRowsMost : 4;
    auto acrossBand = [&](int64_t y0, int64_t g) {
        const int64_t y1 = std::min(h, y0 + sweepBand);
        const int64_t ya = y0 + together * g, yb = std::min(y1, ya + together);
        const uint32_t* words[sweepRowsMost];
        float* rowsOut[sweepRowsMost];
        for (int64_t y = ya; y < yb; ++y) {
            words[y - ya] = bitmap.row(y);
            rowsOut[y - ya] = &band[(y % bandRows) * w].b;
        }
        if (w > 1) {
            thread_local std::vector<float> rings;
            rings.resize(size_t(3 * sweepRowsMost * ring * 4 + sweepLinePad));
            rowsPath(across, words, rowsOut, yb - ya, sweepLineStart(rings.data()));
        } else {
            for (int64_t y = ya; y < yb; ++y) pre(words[y - ya], band + (y % bandRows) * w, w);
        }
        if (!reporting) return;
        for (int64_t y = ya; y < yb; ++y) {
            const int64_t d = rowsDone.fetch_add(1, std::memory_order_acq_rel) + 1;
            if (d % 32 == 0) context.progress(start + double(d) * (mid - start) / double(h));
        }
    };
    // Columns down to where band y0's rows take them.
    auto downBand = [&](int64_t y0, int64_t k) {
        const int64_t y1 = std::min(h, y0 + sweepBand);
        SweepColumn& col = columns[size_t(k)];
        thread_local std::vector<Float4> last;
        last.resize(size_t(piece));
        const SweepColumnsIo io{band, bandRows, w, result.get(), last.data()};
        if (h > 1) {
            columnsPath(down, col, io, y1);
        } else {
            uint32_t* dst = result->row(0) + col.x0;
            const Float4* src = band + col.x0;
            for (int64_t j = 0; j < col.lanes; ++j) dst[j] = straightWord(lanesOf(src[j]));
        }
        if (!reporting || y1 < h) return;
        for (int64_t x = col.x0; x < col.x0 + col.lanes; x += c) {
            const int64_t d = chunksDone.fetch_add(1, std::memory_order_acq_rel) + 1;
            if (d % 32 == 0) context.progress(mid + double(d) * (end - mid) / double(chunks));
        }
    };
    // Band b's rows across go together with band b - 1's columns down, in
    // one parallel loop a step: the same sums in the same order, half the
    // waits for the slowest worker.
    const int64_t bands = (h + sweepBand - 1) / sweepBand;
    tbb::affinity_partitioner stepAffinity;
    for (int64_t b = 0; b <= bands; ++b) {
        const int64_t y0 = b * sweepBand;
        const int64_t groups = b < bands ? (std::min(h, y0 + sweepBand) - y0 + together - 1) / together : 0;
        const int64_t downs = b > 0 ? pieces : 0;
        // The pieces first, so that each keeps its place in the loop (and
        // its worker) from step to step.
        sweepPar(context, downs + groups, stepAffinity, [&](int64_t t) {
            if (t < downs)
                downBand(y0 - sweepBand, t);
            else
                acrossBand(y0, t - downs);
        });
    }
    return true;
}

} // namespace

std::shared_ptr<Bitmap32> separable(const Bitmap32& bitmap, FilterContext& context, double start, double end,
                                    const LineOp<Float4>& op) {
    const int64_t w = bitmap.w, h = bitmap.h;
    if (!op) {
        auto plane = pre(bitmap, context);
        return post(*plane, w, h, context);
    }
    if (filtersCancelled(context)) throw CancelledError();
    const double mid = (start + end) / 2;
    Buf<Float4> plane(w * h);
    Float4* base = plane.p;
    // Rows: each converted straight into its place and filtered while it is warm.
    par(context, h, start, mid, [&](int64_t y) {
        const uint32_t* src = bitmap.row(y);
        Float4* row = base + y * w;
        for (int64_t x = 0; x < w; ++x) setLanes(row[x], premultiplied(src[x]));
        Buf<Float4> scratch(w);
        op(row, scratch.p, w, 1);
    });
    // Columns: each chunk goes from its block straight into the result's pixels.
    auto result = std::make_shared<Bitmap32>(w, h, Bitmap32::Unfilled{});
    // At least 16 columns a chunk: on tall pictures cols' 4 would copy 64 bytes
    // a row, one short read per page of the plane.
    const int64_t c = std::min(w, std::max<int64_t>(columnChunk(w, h), 16));
    par(context, (w + c - 1) / c, mid, end, [&](int64_t k) {
        const int64_t x0 = k * c;
        const int64_t wk = std::min(c, w - x0);
        Buf<Float4> block(h * wk);
        Buf<Float4> second(h * wk);
        for (int64_t i = 0; i < h; ++i) std::memcpy(block.p + i * wk, base + i * w + x0, size_t(wk) * sizeof(Float4));
        op(block.p, second.p, h, wk);
        for (int64_t i = 0; i < h; ++i) {
            uint32_t* dst = result->row(i) + x0;
            const Float4* src = block.p + i * wk;
            for (int64_t j = 0; j < wk; ++j) dst[j] = straightWord(lanesOf(src[j]));
        }
    });
    return result;
}

std::shared_ptr<Bitmap32> gaussBitmap(const Bitmap32& bitmap, double sigma, FilterContext& context, double start,
                                      double end) {
    std::shared_ptr<Bitmap32> swept;
    if (sweepGauss(bitmap, sigma, context, start, end, swept)) return swept;
    return separable(bitmap, context, start, end, filtersGaussOp(sigma));
}

std::shared_ptr<Bitmap32> boxBitmap(const Bitmap32& bitmap, int64_t radius, FilterContext& context, double start,
                                    double end) {
    return separable(bitmap, context, start, end, filtersBoxOp(radius));
}

void boxBlur(Buf<Float4>& plane, int64_t w, int64_t h, int64_t radius, FilterContext& context, double start,
             double end) {
    const double mid = (start + end) / 2;
    const LineOp<Float4> op = filtersBoxOp(radius);
    rows(plane, w, h, context, start, mid, op);
    cols(plane, w, h, context, mid, end, op);
}

// Running extremes

void herk(UShort4* data, UShort4* scratch, int64_t n, int64_t m, int64_t radius, bool maximum) {
    if (radius < 1 || n <= 0) return;
    const int64_t K = 2 * radius + 1, last = n - 1;
    // The backward extremes go to scratch; the forward ones are only ever
    // needed at the newest window end, so one running element per line does,
    // and the results can overwrite data behind it. Chunks of columns are at
    // most 64 lines wide, so that running element needs no allocation there.
    constexpr int64_t onStack = 64;
    UShort4 running[onStack];
    std::unique_ptr<Buf<UShort4>> wide;
    if (m > onStack) wide = std::make_unique<Buf<UShort4>>(m);
    uint16_t* d = &data->b;
    uint16_t* hb = &scratch->b;
    uint16_t* g = wide ? &wide->p->b : &running[0].b;
    // Positions within a block of K are counted along instead of divided out:
    // a division per sample cost more than the comparisons themselves.
    auto run = [&](auto op, auto width) {
        const int64_t lanes = width;
        auto copy = [&](uint16_t* to, const uint16_t* from) {
            for (int64_t j = 0; j < lanes; ++j) to[j] = from[j];
        };
        for (int64_t i = last, k = last % K; i >= 0; --i, k = k == 0 ? K - 1 : k - 1) {
            uint16_t* hi = hb + i * lanes;
            const uint16_t* di = d + i * lanes;
            if (k == K - 1 || i == last) {
                copy(hi, di);
            } else {
                const uint16_t* hn = hi + lanes;
                for (int64_t j = 0; j < lanes; ++j) hi[j] = op(hn[j], di[j]);
            }
        }
        // The forward extreme runs to each window's end hi, which never
        // falls behind i, before data[i] is overwritten. lo mod K is counted
        // from the first i whose window no longer starts at 0; the window
        // spans fewer than K samples, so lo and hi share a block exactly when
        // lo mod K + (hi - lo) < K.
        int64_t end = -1, endMod = K - 1, loMod = 0;
        for (int64_t i = 0; i <= last; ++i) {
            const int64_t lo = std::max(i - radius, int64_t(0)), hi = std::min(i + radius, last);
            while (end < hi) {
                ++end;
                endMod = endMod + 1 == K ? 0 : endMod + 1;
                const uint16_t* de = d + end * lanes;
                if (endMod == 0)
                    copy(g, de);
                else
                    for (int64_t j = 0; j < lanes; ++j) g[j] = op(g[j], de[j]);
            }
            if (i > radius) loMod = loMod + 1 == K ? 0 : loMod + 1;
            uint16_t* out = d + i * lanes;
            const uint16_t* hl = hb + lo * lanes;
            if (loMod == 0) {
                copy(out, g);
            } else if (loMod + (hi - lo) < K) {
                copy(out, hl);
            } else {
                for (int64_t j = 0; j < lanes; ++j) out[j] = op(hl[j], g[j]);
            }
        }
    };
    auto widths = [&](auto op) {
        if (m == 1)
            run(op, std::integral_constant<int64_t, 4>());
        else
            run(op, m * 4);
    };
    if (maximum)
        widths([](uint16_t a, uint16_t b) { return a > b ? a : b; });
    else
        widths([](uint16_t a, uint16_t b) { return a < b ? a : b; });
}

void morph(Buf<UShort4>& plane, int64_t w, int64_t h, int64_t radius, bool maximum, FilterContext& context,
           double start, double end) {
    const double mid = (start + end) / 2;
    auto op = [radius, maximum](UShort4* data, UShort4* scratch, int64_t n, int64_t m) {
        herk(data, scratch, n, m, radius, maximum);
    };
    rows(plane, w, h, context, start, mid, op);
    cols(plane, w, h, context, mid, end, op);
}

// Sliding histograms

int64_t windowStrips(int64_t h, int64_t r) {
    const int64_t processors = std::max<int64_t>(1, tbb::this_task_arena::max_concurrency());
    return std::min(h, std::max<int64_t>(1, std::min(h / r, processors)));
}

bool windowCancelled(const FilterContext& context) { return filtersCancelled(context); }

void windowed(const Buf<uint8_t>& plane, const Buf<uint8_t>* weights, int64_t w, int64_t h, int64_t radius,
              FilterContext& context, double start, double end, const Visitor& visitor) {
    windowed<Visitor>(plane, weights, w, h, radius, context, start, end, visitor);
}

// Byte planes

BytePlanes split(const Bitmap32& bitmap, FilterContext& context) {
    const int64_t w = bitmap.w, n = bitmap.count();
    BytePlanes planes;
    for (auto& plane : planes) plane = std::make_shared<Buf<uint8_t>>(n);
    uint8_t* b = planes[0]->p;
    uint8_t* g = planes[1]->p;
    uint8_t* r = planes[2]->p;
    uint8_t* a = planes[3]->p;
    par(context, bitmap.h, 0, 0, [&](int64_t y) {
        const uint32_t* src = bitmap.row(y);
        const int64_t o = y * w;
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t c = src[x];
            b[o + x] = uint8_t(c);
            g[o + x] = uint8_t(c >> 8);
            r[o + x] = uint8_t(c >> 16);
            a[o + x] = uint8_t(c >> 24);
        }
    });
    return planes;
}

std::shared_ptr<Bitmap32> join(const BytePlanes& planes, int64_t w, int64_t h, FilterContext& context) {
    auto result = std::make_shared<Bitmap32>(w, h, Bitmap32::Unfilled{});
    const uint8_t* b = planes[0]->p;
    const uint8_t* g = planes[1]->p;
    const uint8_t* r = planes[2]->p;
    const uint8_t* a = planes[3]->p;
    par(context, h, 0, 0, [&](int64_t y) {
        uint32_t* dst = result->row(y);
        const int64_t o = y * w;
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t alpha = a[o + x];
            dst[x] = alpha == 0 ? 0u
                                : alpha << 24 | uint32_t(r[o + x]) << 16 | uint32_t(g[o + x]) << 8 | uint32_t(b[o + x]);
        }
    });
    return result;
}

bool isOpaque(const Bitmap32& bitmap, FilterContext& context) {
    Buf<uint8_t> flags(bitmap.h, true);
    par(context, bitmap.h, 0, 0, [&](int64_t y) {
        const uint32_t* src = bitmap.row(y);
        uint32_t all = 0xFF000000u;
        for (int64_t x = 0; x < bitmap.w; ++x) all &= src[x];
        if (all < 0xFF000000u) flags.p[y] = 1;
    });
    for (int64_t y = 0; y < bitmap.h; ++y)
        if (flags.p[y]) return false;
    return true;
}

// Surface blur

std::shared_ptr<Bitmap32> surface(const Bitmap32& bitmap, int64_t radius, double threshold, FilterContext& context) {
    const int64_t w = bitmap.w, h = bitmap.h;
    const bool opaque = isOpaque(bitmap, context);
    const BytePlanes planes = split(bitmap, context);
    const float f = float(2.5 * threshold);
    float weight[256];
    for (int d = 0; d < 256; ++d) {
        const float v = 1.0f - float(d) / f;
        weight[d] = v > 0.0f ? v : 0.0f;
    }
    const float top = std::ceil(f);
    const int cutoff = std::isnan(top) ? 0 : top >= 255.0f ? 255 : top <= 0.0f ? 0 : int(top);
    const int n = opaque ? 3 : 4;
    BytePlanes joined = planes;
    for (int i = 0; i < n; ++i) {
        auto out = std::make_shared<Buf<uint8_t>>(w * h);
        const Buf<uint8_t>* weighting = i < 3 && !opaque ? planes[3].get() : nullptr;
        const uint8_t* own = planes[size_t(i)]->p;
        const uint8_t* alpha = planes[3]->p;
        uint8_t* dst = out->p;
        windowed(*planes[size_t(i)], weighting, w, h, radius, context, double(i) / n, double(i + 1) / n,
                 [&](const int32_t* hist, int64_t index) {
                     const int c = own[index];
                     float S = 0, W = 0;
                     if (weighting && alpha[index] == 0) {
                         for (int v = 0; v < 256; ++v) {
                             if (hist[v] == 0) continue;
                             S += float(v) * float(hist[v]);
                             W += float(hist[v]);
                         }
                     } else {
                         const int lo = std::max(0, c - cutoff), hi = std::min(255, c + cutoff);
                         for (int v = lo; v <= hi; ++v) {
                             if (hist[v] == 0) continue;
                             const float q = float(hist[v]) * weight[std::abs(v - c)];
                             S += float(v) * q;
                             W += q;
                         }
                     }
                     if (!(W > 0)) {
                         dst[index] = uint8_t(c);
                         return;
                     }
                     const float mean = S / W;
                     dst[index] = !(mean > 0) ? 0 : mean >= 255 ? 255 : uint8_t(int(mean + 0.5f));
                 });
        joined[size_t(i)] = out;
    }
    return join(joined, w, h, context);
}

} // namespace vintor::Filters
