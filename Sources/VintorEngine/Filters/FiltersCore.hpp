#pragma once

// The filters' shared pixel machinery: working planes, premultiplied float
// conversion, the parallel loop every filter pass (and the tonal adjustments)
// runs its rows through, the row and column drivers, the separable blurs,
// running minimum and maximum, sliding histograms, byte planes and the
// stateless hash the kernels draw their random numbers from.

#include "VintorEngine/Filters/Filters.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <immintrin.h>
#include <memory>
#include <vector>

namespace vintor::Filters {

// One premultiplied pixel on the 0-255 scale, lanes in the memory order of a
// 0xAARRGGBB word. Kernels may leave lanes out of range; post clamps.
struct alignas(16) Float4 {
    float b = 0, g = 0, r = 0, a = 0;
};

// A pixel's four lanes as one vector, for kernels that work on all four at once.
using Lanes = float __attribute__((vector_size(16)));

inline Lanes lanesOf(const Float4& p) {
    Lanes v;
    std::memcpy(&v, &p, sizeof v);
    return v;
}

inline void setLanes(Float4& p, Lanes v) { std::memcpy(static_cast<void*>(&p), &v, sizeof v); }

// Four unsigned 16-bit lanes in the same blue, green, red, alpha order.
struct alignas(8) UShort4 {
    uint16_t b = 0, g = 0, r = 0, a = 0;
};

// A working plane of count elements, shared by reference among the tasks of
// a pass. Nothing checks bounds.
template <class T>
class Buf {
public:
    // A negative count gives an empty plane; the block always holds at least
    // one element. Throws std::bad_alloc when it cannot be had.
    explicit Buf(int64_t count, bool zeroed = false) : count(count < 0 ? 0 : count) {
        p = static_cast<T*>(zeroed ? detail::allocateZeroed(this->count, sizeof(T))
                                   : detail::allocateUnfilled(this->count, sizeof(T)));
    }
    Buf(const Buf&) = delete;
    Buf& operator=(const Buf&) = delete;
    ~Buf() { detail::FreeDeleter()(p); }

    T* p = nullptr;
    int64_t count;

    T& operator[](int64_t i) { return p[i]; }
    const T& operator[](int64_t i) const { return p[i]; }
};

template <class T>
using BufPtr = std::shared_ptr<Buf<T>>;

// Straight blue, green, red and alpha bytes of a picture, one plane each.
using BytePlanes = std::array<BufPtr<uint8_t>, 4>;

// A line operation: data holds m interleaved lines of n elements (element k
// of line j at data[k * m + j]); scratch is as large, uninitialised and free
// to use; the result is left in data.
template <class T>
using LineOp = std::function<void(T* data, T* scratch, int64_t n, int64_t m)>;

// The window histogram handed to a windowed visitor: 256 fine bins then 16
// coarse ones, each coarse bin the sum of its 16 fine bins.
constexpr int histogramBins = 272;
using Visitor = std::function<void(const int32_t* histogram, int64_t index)>;

// A bitmap as premultiplied floats; alpha 0 gives (0, 0, 0, 0).
BufPtr<Float4> pre(const Bitmap32& bitmap, FilterContext& context);
// The single-precision number nearest 1/255, by which pre scales colour.
constexpr float inverse255 = 0.0039215689f;

// One straight 0xAARRGGBB word as premultiplied lanes, exactly as pre makes
// them: alpha 255 as it is, otherwise the colour lanes times alpha x inverse255
// (so alpha 0 gives all zero).
inline Lanes premultiplied(uint32_t c) {
    const __m128i bytes = _mm_cvtsi32_si128(int(c));
    const __m128i zero = _mm_setzero_si128();
    const __m128 v = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
    const uint32_t a = c >> 24;
    if (a == 255) return Lanes(v);
    const float f = float(a) * inverse255;
    return Lanes(_mm_mul_ps(v, _mm_set_ps(1.0f, f, f, f)));
}

// Premultiplied lanes back to a straight word: colour lanes times 255 / alpha,
// each 0 unless above 0, at most 255, rounded half up; alpha below 0.5 gives 0.
inline uint32_t straightWord(Lanes lanes) {
    const __m128 v = __m128(lanes);
    const float a = lanes[3];
    if (!(a >= 0.5f)) return 0;
    const float k = 255.0f / a;
    const __m128 x = _mm_mul_ps(v, _mm_set_ps(1.0f, k, k, k));
    const __m128 clamped = _mm_min_ps(x, _mm_set1_ps(255.0f));
    __m128i q = _mm_cvttps_epi32(_mm_add_ps(clamped, _mm_set1_ps(0.5f)));
    q = _mm_and_si128(q, _mm_castps_si128(_mm_cmpgt_ps(x, _mm_setzero_ps())));
    q = _mm_packs_epi32(q, q);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(q, q)));
}

// One premultiplied pixel back to a straight 0xAARRGGBB word.
inline uint32_t post(Float4 pixel) { return straightWord(lanesOf(pixel)); }
// A whole plane back to a bitmap of w x h.
std::shared_ptr<Bitmap32> post(const Buf<Float4>& plane, int64_t w, int64_t h, FilterContext& context);

// pre then op on every row and every column then post, in two sweeps over the
// plane instead of four: the same pixels. Progress comes per row and per
// chunk of columns, the chunks at least 16 columns wide.
std::shared_ptr<Bitmap32> separable(const Bitmap32& bitmap, FilterContext& context, double start, double end,
                                    const LineOp<Float4>& op);
// pre, gauss and post; pre, boxBlur and post (the four-float forms).
std::shared_ptr<Bitmap32> gaussBitmap(const Bitmap32& bitmap, double sigma, FilterContext& context, double start,
                                      double end);
std::shared_ptr<Bitmap32> boxBitmap(const Bitmap32& bitmap, int64_t radius, FilterContext& context, double start,
                                    double end);

// Calls body(i) once for every i in 0..<count on the concurrent loop, one
// iteration per index, until the context's token is cancelled. Throws
// CancelledError when the token is set before the loop or after it. With
// end > start and a progress callback, reports start + d (end - start) / count
// after every 32nd finished iteration d, possibly out of order and from any
// worker. An exception thrown by body is caught in its iteration, the
// iterations not yet started are skipped, and the first one is rethrown
// after the loop (cancellation wins over it).
void par(FilterContext& context, int64_t count, double start, double end, const std::function<void(int64_t)>& body);

// How many columns one chunk of cols takes for a plane h high.
int64_t columnChunk(int64_t w, int64_t h);

// Runs op over every row of a w x h plane in place (m = 1).
template <class T, class Op>
void rows(Buf<T>& plane, int64_t w, int64_t h, FilterContext& context, double start, double end, const Op& op) {
    if (w <= 0 || h <= 0) return;
    T* base = plane.p;
    par(context, h, start, end, [&](int64_t y) {
        Buf<T> scratch(w);
        op(base + y * w, scratch.p, w, int64_t(1));
    });
}

// Runs op over every column of a w x h plane in place, gathering chunks of
// neighbouring columns into interleaved blocks so lines are read in order.
template <class T, class Op>
void cols(Buf<T>& plane, int64_t w, int64_t h, FilterContext& context, double start, double end, const Op& op) {
    if (w <= 0 || h <= 0) return;
    const int64_t c = columnChunk(w, h);
    T* base = plane.p;
    par(context, (w + c - 1) / c, start, end, [&](int64_t k) {
        const int64_t x0 = k * c;
        const int64_t wk = std::min(c, w - x0);
        Buf<T> block(h * wk);
        Buf<T> second(h * wk);
        for (int64_t i = 0; i < h; ++i) std::memcpy(block.p + i * wk, base + i * w + x0, size_t(wk) * sizeof(T));
        op(block.p, second.p, h, wk);
        for (int64_t i = 0; i < h; ++i) std::memcpy(base + i * w + x0, block.p + i * wk, size_t(wk) * sizeof(T));
    });
}

// Running mean of 2r + 1 samples along each line, ends repeated; r < 1 copies.
void box(const Float4* src, Float4* dst, int64_t n, int64_t m, int64_t radius);
void box(const float* src, float* dst, int64_t n, int64_t m, int64_t radius);
// (2r + 1)-square mean with clamped edges, rows then columns.
void boxBlur(Buf<Float4>& plane, int64_t w, int64_t h, int64_t radius, FilterContext& context, double start,
             double end);
void boxBlur(Buf<float>& plane, int64_t w, int64_t h, int64_t radius, FilterContext& context);

// Normalised sampled gaussian of 2r + 1 weights, r = max(1, ceil(3 sigma)).
std::vector<float> kernel(double sigma);
// Convolution of each line with count weights centred on the sample, ends repeated.
void convolve(const Float4* src, Float4* dst, int64_t n, int64_t m, const float* weights, int64_t count);
void convolve(const float* src, float* dst, int64_t n, int64_t m, const float* weights, int64_t count);
// Gaussian blur in place: nothing below sigma 0.05, a sampled kernel below
// 2.5, three box passes from there.
void gauss(Buf<Float4>& plane, int64_t w, int64_t h, double sigma, FilterContext& context, double start, double end);

// Blurred pixels of row y, columns x0 .. x0 + n - 1, premultiplied.
using BlurredRows = std::function<void(int64_t y, int64_t x0, int64_t n, const Float4* blurred)>;
// Blurred colour of row y, columns x0 .. x0 + n - 1, where every pixel the
// blur reaches is opaque: blue, green and red floats, three a pixel. The alpha
// lane, the same for all such pixels, is left out: alpha gives it.
using BlurredOpaqueRows = std::function<void(int64_t y, int64_t x0, int64_t n, const float* colour, float alpha)>;
// Of eight words' 24 colour bytes (blue, green, red a word), bytes 8 k ... 8 k + 7
// (k from 0 to 2) out of the 16 loaded from byte 8 k of the words.
__attribute__((target("avx2"), always_inline)) inline __m128i colourBytesOfEight(__m128i loaded, int k) {
    const __m128i picks[3] = {_mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, -1, -1, -1, -1, -1, -1, -1, -1),
                              _mm_setr_epi8(2, 4, 5, 6, 8, 9, 10, 12, -1, -1, -1, -1, -1, -1, -1, -1),
                              _mm_setr_epi8(5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, -1, -1, -1, -1)};
    return _mm_shuffle_epi8(loaded, picks[k]);
}
// The sampled-kernel gaussian (sigma from 0.05 to below 2.5) of a bitmap's
// premultiplied pixels, handed to use piece by piece from the workers instead
// of filling a whole plane: exactly the values pre then gauss leave. Each
// piece of each row comes once; pieces of one row may come from different
// workers. With useOpaque, the pieces whose reach is all opaque go to it
// instead, a quarter of the sums fewer. False, calling nothing, for any other sigma.
bool gaussRows(const Bitmap32& bitmap, double sigma, FilterContext& context, double start, double end,
               const BlurredRows& use, const BlurredOpaqueRows& useOpaque = nullptr);

// The instruction set the vectorised blur kernels (the box-path gaussian
// sweep, Radial Blur's reads) and Median's large radii run with: the widest
// this processor has unless a test asks for a narrower one. Every path gives
// the same pixels.
enum class BlurPath { sse2, avx2 };
BlurPath blurPath();
bool blurPathAvailable(BlurPath path);
// Ignored for a path the processor does not run.
void setBlurPath(BlurPath path);

// Running minimum (or maximum) over 2r + 1 samples along each line, in
// constant time per sample.
void herk(UShort4* data, UShort4* scratch, int64_t n, int64_t m, int64_t radius, bool maximum);
// Minimum or maximum over a (2r + 1) square, in place.
void morph(Buf<UShort4>& plane, int64_t w, int64_t h, int64_t radius, bool maximum, FilterContext& context,
           double start, double end);

// Calls visitor once for every pixel with the histogram of the (2r + 1)
// square window around it (edges repeated), each sample counting its weight
// plane byte, or 1 without a weight plane. The template form calls the
// visitor directly; this one is for callers that hold a std::function.
void windowed(const Buf<uint8_t>& plane, const Buf<uint8_t>* weights, int64_t w, int64_t h, int64_t radius,
              FilterContext& context, double start, double end, const Visitor& visitor);
template <class V>
void windowed(const Buf<uint8_t>& plane, const Buf<uint8_t>* weights, int64_t w, int64_t h, int64_t radius,
              FilterContext& context, double start, double end, const V& visitor);

// Straight channel bytes of a bitmap: blue, green, red, alpha.
BytePlanes split(const Bitmap32& bitmap, FilterContext& context);
// Planes back to a bitmap; a pixel with alpha byte 0 becomes 0x00000000.
std::shared_ptr<Bitmap32> join(const BytePlanes& planes, int64_t w, int64_t h, FilterContext& context);
// Whether every pixel has alpha 255.
bool isOpaque(const Bitmap32& bitmap, FilterContext& context);

// Edge-preserving blur: each channel the mean of its window weighted by
// closeness to the centre value, reaching 0 at 2.5 x threshold.
std::shared_ptr<Bitmap32> surface(const Bitmap32& bitmap, int64_t radius, double threshold, FilterContext& context);

// Stateless hash of a seed, a column and a row: the filters' random numbers.
inline uint32_t hash(uint32_t s, uint32_t x, uint32_t y) {
    uint32_t k = s * 0x91B086FBu + x * 0x85EBCA6Bu;
    k ^= k >> 13;
    uint32_t t = (k + y) * 0xC2B2AE35u;
    t ^= t >> 16;
    t *= 0x27D4EB2Fu;
    return t ^ (t >> 15);
}

// Sliding histograms

// What the windowed template needs from the source file: how many strips a
// plane h high is cut into for radius r, and whether the context is cancelled.
int64_t windowStrips(int64_t h, int64_t r);
bool windowCancelled(const FilterContext& context);

inline void windowAdd(int32_t* hist, uint8_t v, int32_t weight) {
    hist[v] += weight;
    hist[256 + (v >> 4)] += weight;
}

inline void windowAddAll(int32_t* into, const int32_t* from, int32_t times) {
    for (int i = 0; i < histogramBins; ++i) into[i] += times * from[i];
}

inline void windowAddSub(int32_t* into, const int32_t* plus, const int32_t* minus) {
    using Ints = int32_t __attribute__((vector_size(16)));
    for (int i = 0; i < histogramBins; i += 4) {
        Ints a, b, c;
        std::memcpy(&a, into + i, sizeof a);
        std::memcpy(&b, plus + i, sizeof b);
        std::memcpy(&c, minus + i, sizeof c);
        a = a + b - c;
        std::memcpy(into + i, &a, sizeof a);
    }
}

// Radii below this take the row histograms (windowedRows), larger ones the column histograms.
constexpr int64_t windowRowsBelow = 13;

// An unweighted window moved a column at a time over some rows. Neighbouring
// samples mostly share a coarse bin, so counting them all into one would chain
// every update through the same memory word: samples entering and leaving are
// counted apart, alternate rows apart, and the coarse bins rebuilt from the four.
struct WindowColumnMoves {
    using Ints = int32_t __attribute__((vector_size(16)));
    alignas(16) int32_t counts[4][16] = {};
    Ints start[4];

    // From the window's 16 coarse bins as they are now.
    explicit WindowColumnMoves(const int32_t* coarse) { std::memcpy(start, coarse, sizeof start); }

    // Column in enters and column out leaves on each of the n rows (offsets into values).
    void move(int32_t* fine, const uint8_t* values, const int64_t* rows, int64_t n, int64_t in, int64_t out) {
        for (int64_t k = 0; k < n; ++k) {
            const uint8_t a = values[rows[k] + in], b = values[rows[k] + out];
            ++fine[a];
            --fine[b];
            ++counts[k & 1][a >> 4];
            ++counts[2 + (k & 1)][b >> 4];
        }
    }

    void coarse(int32_t* into) const {
        for (int j = 0; j < 4; ++j) {
            Ints c[4];
            for (int q = 0; q < 4; ++q) std::memcpy(&c[q], counts[q] + 4 * j, sizeof(Ints));
            const Ints sum = start[j] + c[0] + c[1] - c[2] - c[3];
            std::memcpy(into + 4 * j, &sum, sizeof sum);
        }
    }
};

// Small radii: one histogram per row, moved a column at a time over the
// 2r + 1 source rows. Weighted says whether weights is used at all, so the
// unweighted loop has no test per sample.
template <bool Weighted, class V>
void windowedRows(const uint8_t* values, const uint8_t* weighting, int64_t w, int64_t h, int64_t r,
                  FilterContext& context, double start, double end, const V& visitor) {
    par(context, h, start, end, [&](int64_t y) {
        alignas(16) int32_t hist[histogramBins] = {};
        std::vector<int64_t> sources(size_t(2 * r + 1));
        for (int64_t i = -r; i <= r; ++i) sources[size_t(i + r)] = std::clamp(y + i, int64_t(0), h - 1) * w;
        for (int64_t row : sources)
            for (int64_t t = -r; t <= r; ++t) {
                const int64_t at = row + std::clamp(t, int64_t(0), w - 1);
                windowAdd(hist, values[at], Weighted ? int32_t(weighting[at]) : 1);
            }
        const int64_t base = y * w;
        visitor(static_cast<const int32_t*>(hist), base);
        if constexpr (Weighted) {
            for (int64_t x = 1; x < w; ++x) {
                const int64_t in = std::min(x + r, w - 1), out = std::max(x - r - 1, int64_t(0));
                for (int64_t row : sources) {
                    windowAdd(hist, values[row + in], int32_t(weighting[row + in]));
                    windowAdd(hist, values[row + out], -int32_t(weighting[row + out]));
                }
                visitor(static_cast<const int32_t*>(hist), base + x);
            }
        } else {
            WindowColumnMoves moves(hist + 256);
            const int64_t rows = int64_t(sources.size());
            for (int64_t x = 1; x < w; ++x) {
                moves.move(hist, values, sources.data(), rows, std::min(x + r, w - 1), std::max(x - r - 1, int64_t(0)));
                moves.coarse(hist + 256);
                visitor(static_cast<const int32_t*>(hist), base + x);
            }
        }
    });
}

// Large radii: horizontal strips, each keeping one histogram per column of
// the 2r + 1 rows around the current one, summed across the window.
template <bool Weighted, class V>
void windowedColumns(const uint8_t* values, const uint8_t* weighting, int64_t w, int64_t h, int64_t r,
                     FilterContext& context, double start, double end, const V& visitor) {
    const int64_t strips = windowStrips(h, r);
    const bool reporting = end > start && bool(context.progress);
    std::atomic<int64_t> rowsDone{0};
    par(context, strips, 0, 0, [&](int64_t s) {
        const int64_t y0 = s * h / strips, y1 = (s + 1) * h / strips;
        Buf<int32_t> columns(w * histogramBins, true);
        auto addRow = [&](int64_t sy, int32_t sign) {
            const int64_t base = sy * w;
            for (int64_t x = 0; x < w; ++x)
                windowAdd(columns.p + x * histogramBins, values[base + x],
                          Weighted ? sign * int32_t(weighting[base + x]) : sign);
        };
        for (int64_t i = -r; i <= r; ++i) addRow(std::clamp(y0 + i, int64_t(0), h - 1), 1);
        alignas(16) int32_t hist[histogramBins];
        for (int64_t y = y0; y < y1; ++y) {
            if (windowCancelled(context)) return;
            if (y > y0) {
                const int64_t in = std::min(y + r, h - 1), out = std::max(y - r - 1, int64_t(0));
                if (in != out) {
                    addRow(in, 1);
                    addRow(out, -1);
                }
            }
            std::fill(hist, hist + histogramBins, 0);
            windowAddAll(hist, columns.p, int32_t(r + 1));
            for (int64_t t = 1; t <= r; ++t) windowAddAll(hist, columns.p + std::min(t, w - 1) * histogramBins, 1);
            const int64_t base = y * w;
            visitor(static_cast<const int32_t*>(hist), base);
            for (int64_t x = 1; x < w; ++x) {
                windowAddSub(hist, columns.p + std::min(x + r, w - 1) * histogramBins,
                             columns.p + std::max(x - r - 1, int64_t(0)) * histogramBins);
                visitor(static_cast<const int32_t*>(hist), base + x);
            }
            if (reporting) {
                const int64_t done = rowsDone.fetch_add(1, std::memory_order_relaxed) + 1;
                context.progress(start + double(done) * (end - start) / double(h));
            }
        }
    });
}

template <class V>
void windowed(const Buf<uint8_t>& plane, const Buf<uint8_t>* weights, int64_t w, int64_t h, int64_t radius,
              FilterContext& context, double start, double end, const V& visitor) {
    if (w <= 0 || h <= 0) return;
    const int64_t r = std::max<int64_t>(radius, 0);
    const uint8_t* values = plane.p;
    if (r < windowRowsBelow) {
        if (weights)
            windowedRows<true>(values, weights->p, w, h, r, context, start, end, visitor);
        else
            windowedRows<false>(values, nullptr, w, h, r, context, start, end, visitor);
    } else {
        if (weights)
            windowedColumns<true>(values, weights->p, w, h, r, context, start, end, visitor);
        else
            windowedColumns<false>(values, nullptr, w, h, r, context, start, end, visitor);
    }
}

} // namespace vintor::Filters
