/*
 * Turns 8-bit pixels or 16-bit camera samples into linear float rows. Making a raw source first
 * checks the sample count, then estimates the baseline from a histogram. After that, read tells
 * the two kinds apart: View::row calls it with the window's offset added, and scaled calls it from
 * a parallel loop to average blocks into a DevelopImage. The loop's threads share the unchanged
 * source and write separate output rows.
 */
#include "VintorEngine/Develop/DevelopSource.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Develop/Transfer.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vintor {

// Develop image

DevelopImage::DevelopImage(int64_t w, int64_t h)
    : DevelopRows(w, h), r(detail::checkedArea(w, h), 0.0f), g(r.count, 0.0f), b(r.count, 0.0f), a(r.count, 0) {}

void DevelopImage::row(int64_t y, float* rr, float* gg, float* bb, uint8_t* aa) const {
    const int64_t at = y * w;
    std::copy_n(r.p + at, w, rr);
    std::copy_n(g.p + at, w, gg);
    std::copy_n(b.p + at, w, bb);
    std::copy_n(a.p + at, w, aa);
}

// Develop source

namespace {

int64_t nonNegative(int64_t v) { return v < 0 ? 0 : v; }

// Stops that bring the 99th percentile of the brightest channel to the top of the range,
// from a histogram of at most about 2,000,000 sampled pixels.
double baselineOf(int64_t w, int64_t h, const std::vector<uint16_t>& samples) {
    constexpr int bins = 4096;
    const int64_t n = detail::checkedArea(w, h);
    const int64_t step = n > 1'999'999 ? n / 2'000'000 : 1;
    std::vector<int64_t> histogram(3 * bins, 0);
    int64_t sampled = 0;
    for (int64_t i = 0; i < n; i += step) {
        // The shift maps 0-65535 to bins 0-4095, and the three channels' histograms lie one after
        // another in the vector.
        for (int c = 0; c < 3; ++c) ++histogram[size_t(c * bins + (samples[size_t(3 * i + c)] >> 4))];
        ++sampled;
    }
    const int64_t target = sampled / 100;
    int m = 0;
    for (int c = 0; c < 3; ++c) {
        // Stands when the bins from 9 up do not pass the target. Nothing finer is needed, as a
        // final level below 128 ends at the 5-stop limit anyway.
        int level = 8;
        int64_t sum = 0;
        for (int bin = bins - 1; bin >= 9; --bin) {
            sum += histogram[size_t(c * bins + bin)];
            if (sum > target) {
                level = bin;
                break;
            }
        }
        m = std::max(m, level);
    }
    // The half puts the level at its bin's middle: 1023 gives 4096 / 1023.5, just over 2 stops.
    const double baseline = std::log2(4096.0 / std::max(m + 0.5, 1.0));
    return !(baseline > 0) ? 0 : baseline > 5 ? 5 : baseline;
}

DevelopSource::Samples checkedSamples(int64_t w, int64_t h, std::vector<uint16_t>&& samples) {
    const int64_t n = detail::checkedArea(w, h);
    // Dividing the sample count avoids computing 3 x n, which could overflow. The check must come
    // before baselineOf, which indexes the samples without one.
    if (n > int64_t(samples.size() / 3)) throw std::invalid_argument("fewer samples than the picture has pixels");
    return std::make_shared<const std::vector<uint16_t>>(std::move(samples));
}

} // namespace

// A null bitmap makes an empty 0 x 0 source. The sizes are read before px takes the pointer,
// because w and h are declared first.
DevelopSource::DevelopSource(std::shared_ptr<const Bitmap32> bitmap)
    : w(bitmap ? bitmap->w : 0), h(bitmap ? bitmap->h : 0), baseline(0), px(std::move(bitmap)) {}

DevelopSource::DevelopSource(int64_t w, int64_t h, std::vector<uint16_t> samples)
    : DevelopSource(nonNegative(w), nonNegative(h), checkedSamples(w, h, std::move(samples))) {}

// The baseline is read from the samples once they are kept.
DevelopSource::DevelopSource(int64_t w, int64_t h, Samples kept)
    : w(w), h(h), baseline(baselineOf(w, h, *kept)), samples(std::move(kept)) {}

double DevelopSource::diagonal() const { return std::sqrt(double(w) * double(w) + double(h) * double(h)); }

const std::array<float, 256>& DevelopSource::dec8() {
    // Built once, on first use; the language makes threads that arrive meanwhile wait, which
    // matters as scaled reads from a parallel loop.
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[size_t(i)] = float(Develop::decodeExact(i / 255.0));
        return t;
    }();
    return table;
}

// The caller keeps x, y and n inside the picture, as nothing is checked here. View and scaled take
// their offsets from a rectangle already cut to the source.
void DevelopSource::read(int64_t x, int64_t y, int64_t n, float* r, float* g, float* b, uint8_t* a) const {
    if (samples) {
        // The Float nearest 1/65535.
        constexpr float unit = 1.0f / 65535.0f;
        const uint16_t* s = samples->data() + 3 * (y * w + x);
        for (int64_t i = 0; i < n; ++i, s += 3) {
            r[i] = float(s[0]) * unit;
            g[i] = float(s[1]) * unit;
            b[i] = float(s[2]) * unit;
            a[i] = 255;
        }
        return;
    }
    const std::array<float, 256>& lin = dec8();
    const uint32_t* p = px->row(y) + x;
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t v = p[i];
        r[i] = lin[size_t(Px::r(v))];
        g[i] = lin[size_t(Px::g(v))];
        b[i] = lin[size_t(Px::b(v))];
        a[i] = uint8_t(Px::a(v));
    }
}

DevelopSource::View DevelopSource::region(const RectI& rect) const { return View(*this, rect); }

// The rectangle is cut again for the base's width and height because the base is made before any
// member; the last cut can use s, which is declared before rect.
DevelopSource::View::View(DevelopSource source, const RectI& within)
    : DevelopRows(within.intersect(RectI(0, 0, source.w, source.h)).w,
                  within.intersect(RectI(0, 0, source.w, source.h)).h),
      s(std::move(source)), rect(within.intersect(RectI(0, 0, s.w, s.h))) {}

void DevelopSource::View::row(int64_t y, float* r, float* g, float* b, uint8_t* a) const {
    s.read(rect.x, rect.y + y, rect.w, r, g, b, a);
}

std::shared_ptr<DevelopImage> DevelopSource::scaled(const RectI& rect, double scale) const {
    const RectI in = rect.intersect(RectI(0, 0, w, h));
    const double s = scale < 1 ? scale : 1; // a NaN scale gives 1
    // At least one pixel each way, so a tiny scale or an empty rectangle still gives a picture, in
    // the second case one left at zeros.
    const int64_t ow = std::max<int64_t>(1, roundInt(double(in.w) * s));
    const int64_t oh = std::max<int64_t>(1, roundInt(double(in.h) * s));
    auto out = std::make_shared<DevelopImage>(ow, oh);
    if (in.isEmpty()) return out;
    DevelopImage& o = *out;
    parallelFor(oh, 1, [&](int64_t j) {
        // Blocks meet without gap or overlap: 10 rows reduced to 4 split as 0-1, 2-4, 5-6 and 7-9.
        // The columns below are split the same way.
        const int64_t y0 = in.y + (j * in.h) / oh;
        const int64_t y1 = std::max(y0 + 1, in.y + ((j + 1) * in.h) / oh);
        std::vector<float> r(size_t(in.w)), g(size_t(in.w)), b(size_t(in.w));
        std::vector<uint8_t> a(size_t(in.w));
        // Per output column: red, green and blue times alpha, then alpha, then the pixel count.
        std::vector<double> sums(size_t(5 * ow), 0.0);
        for (int64_t y = y0; y < y1; ++y) {
            read(in.x, y, in.w, r.data(), g.data(), b.data(), a.data());
            for (int64_t i = 0; i < ow; ++i) {
                const int64_t x0 = (i * in.w) / ow;
                const int64_t x1 = std::max(x0 + 1, ((i + 1) * in.w) / ow);
                double* sum = sums.data() + 5 * i;
                for (int64_t x = x0; x < x1; ++x) {
                    const double al = a[size_t(x)];
                    sum[0] += double(r[size_t(x)]) * al;
                    sum[1] += double(g[size_t(x)]) * al;
                    sum[2] += double(b[size_t(x)]) * al;
                    sum[3] += al;
                    sum[4] += 1;
                }
            }
        }
        for (int64_t i = 0; i < ow; ++i) {
            const double* sum = sums.data() + 5 * i;
            const int64_t at = j * ow + i;
            // Weighted by alpha, so see-through pixels do not darken the edges.
            if (sum[3] > 0) {
                o.r[at] = float(sum[0] / sum[3]);
                o.g[at] = float(sum[1] / sum[3]);
                o.b[at] = float(sum[2] / sum[3]);
            }
            // Alpha is a plain mean over the pixel count: one opaque and one fully transparent
            // pixel give 127.5, stored as 128, while the colour stays the opaque one's.
            const int64_t alpha = toInt(std::round(sum[3] / std::max(sum[4], 1.0)));
            o.a[at] = uint8_t(std::clamp<int64_t>(alpha, 0, 255));
        }
    });
    return out;
}

} // namespace vintor
