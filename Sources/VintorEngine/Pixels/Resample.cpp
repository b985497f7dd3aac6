#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorEngine/Core/PixelLanes.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Core/WideCode.hpp"
#include "VintorPlatform/Processors.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include <immintrin.h>

namespace vintor::Ops {

namespace {

using lanes::F4;

// Support radius of each kernel in source pixels before stretching, by case position.
constexpr double supportRadius[] = {0.5, 1.0, 2.0, 3.0};

double kernel(Resampling method, double x) {
    switch (method) {
    case Resampling::nearest:
        return x < 0.5 ? 1.0 : 0.0;
    case Resampling::bilinear:
        return x < 1.0 ? 1.0 - x : 0.0;
    case Resampling::bicubic:
        // Cubic convolution with a = -0.5.
        if (x < 1.0) return 1.5 * x * x * x - 2.5 * x * x + 1.0;
        if (x < 2.0) return -0.5 * x * x * x + 2.5 * x * x - 4.0 * x + 2.0;
        return 0.0;
    case Resampling::lanczos:
        if (x < 1e-9) return 1.0;
        if (x >= 3.0) return 0.0;
        {
            const double px = std::numbers::pi * x;
            return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
        }
    }
    return 0.0;
}

// Taps flattened, with the zero weights at the ends of each window trimmed as far as the
// windows stay in order (neither end ever moves back from one destination index to the
// next). A zero weight adds only a signed zero to a sum of finite terms, so dropping it
// never changes a pixel.
struct Axis {
    std::vector<int64_t> start;
    std::vector<int64_t> count;
    std::vector<int64_t> offset;
    std::vector<float> weights;
    // The lowest and highest source index any destination reads.
    int64_t low = 0;
    int64_t high = 0;

    int64_t end(int64_t i) const { return start[size_t(i)] + count[size_t(i)] - 1; }
};

Axis compact(const Taps& t) {
    const int64_t n = int64_t(t.first.size());
    // Non-zero span of each window, as offsets b ... e - 1 into its weights; e == b for none.
    std::vector<int64_t> b(static_cast<size_t>(n)), e(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        const std::vector<float>& w = t.weights[size_t(i)];
        size_t lo = 0, hi = w.size();
        while (lo < hi && w[lo] == 0.0f) ++lo;
        while (hi > lo && w[hi - 1] == 0.0f) --hi;
        b[size_t(i)] = int64_t(lo);
        e[size_t(i)] = int64_t(hi);
    }
    // Untrimmed windows are in order, so widening a start to the smallest later start (and an
    // end to the largest earlier end) stays inside each window's own weights.
    int64_t next = std::numeric_limits<int64_t>::max();
    for (int64_t i = n - 1; i >= 0; --i) {
        if (e[size_t(i)] == b[size_t(i)]) continue;
        const int64_t first = t.first[size_t(i)];
        next = std::min(next, first + b[size_t(i)]);
        b[size_t(i)] = next - first;
    }
    int64_t previous = std::numeric_limits<int64_t>::min();
    for (int64_t i = 0; i < n; ++i) {
        if (e[size_t(i)] == b[size_t(i)]) continue;
        const int64_t first = t.first[size_t(i)];
        previous = std::max(previous, first + e[size_t(i)]);
        e[size_t(i)] = previous - first;
    }

    Axis axis;
    axis.start.resize(size_t(n));
    axis.count.resize(size_t(n));
    axis.offset.resize(size_t(n));
    bool any = false;
    for (int64_t i = 0; i < n; ++i) {
        const std::vector<float>& w = t.weights[size_t(i)];
        const int64_t lo = b[size_t(i)], hi = e[size_t(i)];
        axis.start[size_t(i)] = t.first[size_t(i)] + lo;
        axis.count[size_t(i)] = hi - lo;
        axis.offset[size_t(i)] = int64_t(axis.weights.size());
        axis.weights.insert(axis.weights.end(), w.begin() + lo, w.begin() + hi);
        if (hi > lo) {
            axis.low = any ? std::min(axis.low, axis.start[size_t(i)]) : axis.start[size_t(i)];
            axis.high = any ? std::max(axis.high, axis.end(i)) : axis.end(i);
            any = true;
        }
    }
    return axis;
}

std::shared_ptr<Bitmap32> resizeNearest(const Bitmap32& source, int64_t width, int64_t height) {
    auto result = std::make_shared<Bitmap32>(width, height);
    const int64_t sw = source.w, sh = source.h;
    std::vector<int64_t> columns(static_cast<size_t>(width));
    for (int64_t x = 0; x < width; ++x)
        columns[size_t(x)] = std::min(toInt((double(x) + 0.5) * double(sw) / double(width)), sw - 1);
    Bitmap32& out = *result;
    parallelFor(height, 16, [&](int64_t y) {
        const int64_t sy = std::min(toInt((double(y) + 0.5) * double(sh) / double(height)), sh - 1);
        const uint32_t* in = source.row(sy);
        uint32_t* o = out.row(y);
        for (int64_t x = 0; x < width; ++x) o[x] = in[columns[size_t(x)]];
    });
    return result;
}

// A row's colours (alpha 255) and alphas as floats; gives the AND of its pixels.
[[gnu::always_inline]] inline uint32_t widenTail(const uint32_t* in, F4* l, float* a, int64_t x, int64_t n) {
    uint32_t together = 0xFFFFFFFFu;
    for (; x < n; ++x) {
        l[x] = lanes::colour(in[x]);
        a[x] = float(in[x] >> 24);
        together &= in[x];
    }
    return together;
}

uint32_t widenPlain(const uint32_t* in, F4* l, float* a, int64_t n) { return widenTail(in, l, a, 0, n); }

} // namespace
} // namespace vintor::Ops

VINTOR_AVX2_BEGIN

namespace vintor::Ops {
namespace {

// Four pixels at a time: the same conversions of whole numbers, so the same floats.
uint32_t widenWide(const uint32_t* in, F4* l, float* a, int64_t n) {
    __m128i all = _mm_set1_epi32(-1);
    const __m128i opaque = _mm_set1_epi32(int32_t(0xFF000000u));
    int64_t x = 0;
    for (; x + 4 <= n; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        all = _mm_and_si128(all, p);
        const __m128i c = _mm_or_si128(p, opaque);
        _mm256_storeu_ps(reinterpret_cast<float*>(l + x), _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(c)));
        _mm256_storeu_ps(reinterpret_cast<float*>(l + x + 2),
                         _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(c, 8))));
        _mm_storeu_ps(a + x, _mm_cvtepi32_ps(_mm_srli_epi32(p, 24)));
    }
    alignas(16) uint32_t words[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(words), all);
    return words[0] & words[1] & words[2] & words[3] & widenTail(in, l, a, x, n);
}

} // namespace
} // namespace vintor::Ops

VINTOR_AVX2_END

namespace vintor::Ops {
namespace {

// One source row through the horizontal taps: the row is widened once into float lanes
// with its edge pixels repeated outward, then every destination column sums its taps.
class RowFilter {
public:
    RowFilter(const Axis& axis, int64_t sourceWidth)
        : axis(axis), sourceWidth(sourceWidth), padLeft(std::max<int64_t>(0, -axis.low)),
          padRight(std::max<int64_t>(0, axis.high - (sourceWidth - 1))),
          colours(new F4[size_t(padLeft + sourceWidth + padRight)]),
          alphas(new float[size_t(padLeft + sourceWidth + padRight)]) {
        // Over a row of opaque pixels every weight is multiplied by the same 255: done once here.
        opaqueWeights.resize(axis.weights.size());
        for (size_t k = 0; k < axis.weights.size(); ++k) opaqueWeights[k] = axis.weights[k] * 255.0f;
    }

    void run(const uint32_t* in, F4* out) {
        F4* l = colours.get() + padLeft;
        float* a = alphas.get() + padLeft;
        static const bool avx2 = __builtin_cpu_supports("avx2");
        const uint32_t together = avx2 ? widenWide(in, l, a, sourceWidth) : widenPlain(in, l, a, sourceWidth);
        for (int64_t x = -padLeft; x < 0; ++x) l[x] = l[0], a[x] = a[0];
        for (int64_t x = sourceWidth; x < sourceWidth + padRight; ++x)
            l[x] = l[sourceWidth - 1], a[x] = a[sourceWidth - 1];

        const int64_t n = int64_t(axis.start.size());
        const bool opaque = together >> 24 == 255;
        for (int64_t i = 0; i < n; ++i) {
            const int64_t count = axis.count[size_t(i)];
            F4 sum = lanes::zero;
            if (count == 0) {
                out[i] = sum;
                continue;
            }
            const F4* pl = l + axis.start[size_t(i)];
            if (opaque) {
                const float* wa = opaqueWeights.data() + axis.offset[size_t(i)];
                for (int64_t j = 0; j < count; ++j) sum += wa[j] * pl[j];
                out[i] = sum;
                continue;
            }
            const float* w = axis.weights.data() + axis.offset[size_t(i)];
            const float* pa = a + axis.start[size_t(i)];
            for (int64_t j = 0; j < count; ++j) {
                // Weight times alpha first, in single precision, then all four lanes.
                const float wa = w[j] * pa[j];
                sum += wa * pl[j];
            }
            out[i] = sum;
        }
    }

private:
    const Axis& axis;
    int64_t sourceWidth;
    int64_t padLeft;
    int64_t padRight;
    std::unique_ptr<F4[]> colours;
    std::unique_ptr<float[]> alphas;
    std::vector<float> opaqueWeights;
};

// The vertical pass over one band of destination rows. Source rows are filtered in
// ascending order, each once per band, into a small ring of rows; how the filtered rows
// meet the vertical weights depends on which needs fewer rows held at once.
class BandFilter {
public:
    BandFilter(const Bitmap32& source, const Axis& across, const Axis& down, Bitmap32& out)
        : source(source), across(across), down(down), out(out) {
        const int64_t height = out.h;
        int64_t widest = 1, span = 1, open = 1;
        for (int64_t y = 0, a = 0; y < height; ++y) {
            if (down.count[size_t(y)] == 0) continue;
            widest = std::max(widest, down.count[size_t(y)]);
            span = std::max(span, clampRow(down.end(y)) - clampRow(down.start[size_t(y)]) + 1);
            // Destination rows whose windows are still open when row y's window starts.
            while (down.count[size_t(a)] == 0 || down.end(a) < down.start[size_t(y)]) ++a;
            open = std::max(open, y - a + 1);
        }
        maxCount = widest;
        accumulate = open < span;
        ringRows = accumulate ? open : span;
    }

    void run(int64_t y0, int64_t y1) const {
        RowFilter filter(across, source.w);
        const int64_t width = out.w;
        std::unique_ptr<F4[]> ring(new F4[size_t(ringRows * width)]);
        if (accumulate)
            runAccumulating(y0, y1, filter, ring.get());
        else
            runWindowed(y0, y1, filter, ring.get());
    }

private:
    int64_t clampRow(int64_t r) const { return std::clamp<int64_t>(r, 0, source.h - 1); }

    // The ring holds filtered source rows; each destination row sums its window at once,
    // keeping the four lanes of a pixel in registers.
    void runWindowed(int64_t y0, int64_t y1, RowFilter& filter, F4* ring) const {
        const int64_t width = out.w;
        std::vector<int64_t> held(static_cast<size_t>(ringRows), -1);
        std::vector<const F4*> rows(static_cast<size_t>(maxCount));
        for (int64_t y = y0; y < y1; ++y) {
            const int64_t count = down.count[size_t(y)];
            if (count == 0) continue;
            const int64_t start = down.start[size_t(y)];
            for (int64_t j = 0; j < count; ++j) {
                const int64_t r = clampRow(start + j);
                const int64_t slot = r % ringRows;
                if (held[size_t(slot)] != r) {
                    filter.run(source.row(r), ring + slot * width);
                    held[size_t(slot)] = r;
                }
                rows[size_t(j)] = ring + slot * width;
            }
            const float* w = down.weights.data() + down.offset[size_t(y)];
            uint32_t* o = out.row(y);
            for (int64_t x = 0; x < width; ++x) {
                F4 sum = lanes::zero;
                for (int64_t j = 0; j < count; ++j) sum += w[j] * rows[size_t(j)][x];
                o[x] = lanes::pixel(sum);
            }
        }
    }

    // The ring holds the sums of the open destination rows; each filtered source row is
    // added to every open row that reads it, in the same order as above. Used when strong
    // reductions make windows taller than the number of rows open at once.
    void runAccumulating(int64_t y0, int64_t y1, RowFilter& filter, F4* ring) const {
        const int64_t width = out.w;
        int64_t first = y0;
        while (first < y1 && down.count[size_t(first)] == 0) ++first;
        if (first == y1) return;
        int64_t last = 0;
        for (int64_t y = first; y < y1; ++y)
            if (down.count[size_t(y)] > 0) last = std::max(last, down.end(y));
        std::unique_ptr<F4[]> filtered(new F4[size_t(width)]);
        int64_t filteredRow = -1;
        int64_t lo = first, hi = first - 1;
        for (int64_t r = down.start[size_t(first)]; r <= last; ++r) {
            while (hi + 1 < y1 && (down.count[size_t(hi + 1)] == 0 || down.start[size_t(hi + 1)] <= r)) {
                ++hi;
                if (down.count[size_t(hi)] > 0) std::fill(ring + (hi % ringRows) * width, ring + (hi % ringRows + 1) * width, lanes::zero);
            }
            while (lo <= hi && (down.count[size_t(lo)] == 0 || down.end(lo) < r)) ++lo;
            if (lo > hi) continue;
            const int64_t sr = clampRow(r);
            if (sr != filteredRow) {
                filter.run(source.row(sr), filtered.get());
                filteredRow = sr;
            }
            for (int64_t y = lo; y <= hi; ++y) {
                if (down.count[size_t(y)] == 0) continue;
                const float w = down.weights[size_t(down.offset[size_t(y)] + r - down.start[size_t(y)])];
                F4* sum = ring + (y % ringRows) * width;
                const F4* f = filtered.get();
                for (int64_t x = 0; x < width; ++x) sum[x] += w * f[x];
                if (r == down.end(y)) {
                    uint32_t* o = out.row(y);
                    for (int64_t x = 0; x < width; ++x) o[x] = lanes::pixel(sum[x]);
                }
            }
        }
    }

    const Bitmap32& source;
    const Axis& across;
    const Axis& down;
    Bitmap32& out;
    int64_t maxCount = 1;
    int64_t ringRows = 1;
    bool accumulate = false;
};

std::shared_ptr<Bitmap32> resizeSeparable(const Bitmap32& source, int64_t width, int64_t height,
                                          Resampling method) {
    auto result = std::make_shared<Bitmap32>(width, height);
    const Axis across = compact(taps(source.w, width, method));
    const Axis down = compact(taps(source.h, height, method));
    const BandFilter filter(source, across, down, *result);
    // Bands of destination rows, a couple per processor: bands that share source rows near
    // their borders filter those twice, so fewer, taller bands waste less.
    const int64_t processors = std::max(1, platform::activeProcessorCount());
    const int64_t minRows = std::max<int64_t>(8, (height + 2 * processors - 1) / (2 * processors));
    const auto bands = parallelChunkBounds(height, minRows);
    parallelFor(int64_t(bands.size()), 1, [&](int64_t band) { filter.run(bands[size_t(band)].first, bands[size_t(band)].second); });
    return result;
}

} // namespace

double kernelSupport(Resampling method) { return supportRadius[int(method)]; }

Taps taps(int64_t sourceLength, int64_t destinationLength, Resampling method) {
    return tapsRange(sourceLength, destinationLength, 0, destinationLength, method);
}

Taps tapsRange(int64_t sourceLength, int64_t destinationLength, int64_t from, int64_t to, Resampling method) {
    Taps t;
    if (destinationLength <= 0 || to <= from) return t;
    const double scale = double(destinationLength) / double(sourceLength);
    const double stretch = std::max(1.0, 1.0 / scale);
    const double support = supportRadius[int(method)] * stretch;
    t.first.reserve(size_t(to - from));
    t.weights.reserve(size_t(to - from));
    for (int64_t i = from; i < to; ++i) {
        const double centre = (double(i) + 0.5) / scale;
        const int64_t first = floorInt(centre - support);
        const int64_t last = ceilInt(centre + support);
        std::vector<float> weights(size_t(std::max<int64_t>(last - first + 1, 0)));
        double sum = 0.0;
        for (size_t j = 0; j < weights.size(); ++j) {
            const double k = kernel(method, std::fabs((double(first + int64_t(j)) + 0.5 - centre) / stretch));
            weights[j] = float(k);
            sum += k;
        }
        if (sum != 0.0)
            for (float& w : weights) w = float(double(w) / sum);
        t.first.push_back(first);
        t.weights.push_back(std::move(weights));
    }
    return t;
}

std::shared_ptr<Bitmap32> resize(const Bitmap32& source, int64_t width, int64_t height, Resampling method) {
    width = std::max<int64_t>(width, 1);
    height = std::max<int64_t>(height, 1);
    if (width == source.w && height == source.h) return source.clone();
    if (source.w < 1 || source.h < 1) return std::make_shared<Bitmap32>(width, height);
    if (method == Resampling::nearest) return resizeNearest(source, width, height);
    return resizeSeparable(source, width, height, method);
}

} // namespace vintor::Ops
