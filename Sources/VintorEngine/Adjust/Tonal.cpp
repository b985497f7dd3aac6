/*
 * Makes new pictures with changed tones or colours: Shadows/Highlights, Equalize, Replace Color,
 * HDR Toning and Match Color. The filter runs read their settings by position, so the rows
 * declared for a kind and the code reading them must keep the same order. Work goes row by row
 * through Filters::par, with planes or tables from one pass feeding the next. A pass that skips
 * rows on cancellation is followed by tonalCheck(), which throws before the unfinished picture can
 * be returned. Replace Color and HDR Toning also borrow an Adjustment for part of their colour
 * work.
 */
#include "VintorEngine/Adjust/Tonal.hpp"

#include "VintorEngine/Filters/FiltersCore.hpp"
#include "VintorEngine/Pixels/Raster.hpp"

#include <tbb/enumerable_thread_specific.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vintor {

namespace {

// Shared conventions

// Value i of a kind's list, or none when the list is too short or it is not a number.
std::optional<double> tonalValue(const std::vector<double>& values, size_t i) {
    // Infinities get through, and the callers' limits bring them into range.
    if (i >= values.size() || std::isnan(values[i])) return std::nullopt;
    return values[i];
}

// A NaN fails both comparisons and comes back unchanged, so settings go through tonalValue()
// first.
double tonalClamp(double x, double lo, double hi) { return x < lo ? lo : x > hi ? hi : x; }

void tonalCheck(const FilterContext& context) {
    if (context.cancel && context.cancel->isCancelled()) throw CancelledError();
}

// Asks without throwing, for use inside a row pass.
bool tonalCancelled(const FilterContext& context) { return context.cancel && context.cancel->isCancelled(); }

void tonalFinished(const FilterContext& context) {
    if (context.progress) context.progress(1.0);
}

// Row passes report no progress of their own.
void tonalRows(FilterContext& context, int64_t h, const std::function<void(int64_t)>& row) {
    Filters::par(context, h, 0, 0, row);
}

// Checked rows skip their work once the token is set.
void tonalCheckedRows(FilterContext& context, int64_t h, const std::function<void(int64_t)>& row) {
    // A skipped row leaves its part of the output unwritten, so tonalCheck() has to follow the
    // pass before anything uses the result.
    Filters::par(context, h, 0, 0, [&](int64_t y) {
        if (!tonalCancelled(context)) row(y);
    });
}

ParamSpec tonalRow(std::string name, double min, double max, double def, int64_t decimals, std::string unit,
                   std::string group, ParamType type = ParamType::slider) {
    return ParamSpec::make(std::move(name), min, max, def, decimals, std::move(unit), type, std::nullopt,
                           std::move(group));
}

// Writes the values by position into an adjustment made for them, then forgets its compiled function.
void tonalSetValues(Adjustment& adjustment, std::initializer_list<double> values) {
    // Values beyond the end of v are dropped, and places not given keep their defaults: three
    // values for "huesat" leave its fourth row, Colorize, off.
    size_t i = 0;
    for (double x : values) {
        if (i < adjustment.v.size()) adjustment.v[i] = x;
        ++i;
    }
    adjustment.changed();
}

// A plane of w x h floats, left uninitialised: every pass writes all of it.
std::unique_ptr<float[]> tonalPlane(int64_t count) { return std::unique_ptr<float[]>(new float[size_t(count)]); }

// sRGB encoding of a linear value.
double tonalEncode(double x) { return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(std::max(x, 0.0), 1.0 / 2.4) - 0.055; }

// Shadows/Highlights

struct ShadowsHighlightsValues {
    // The widths start at 0.01 and not 0 because they are used as divisors.
    float sh = 0, sw = 0.01f, hi = 0, hw = 0.01f;
    double radius = 1;
    float colour = 0;
};

// A missing, zero or negative percentage gives exactly 0, which the run tests to leave that half
// out; 35 gives 0.35.
float tonalAmount(const std::vector<double>& values, size_t i) {
    auto x = tonalValue(values, i);
    if (!x || *x <= 0) return 0;
    return float(std::min(*x / 100.0, 1.0));
}

// The lower limit of 0.01 keeps the division by the width in runShadowsHighlights() finite.
float tonalWidth(const std::vector<double>& values, size_t i) {
    auto x = tonalValue(values, i);
    if (!x) return 0.01f;
    return float(tonalClamp(*x / 100.0, 0.01, 1.0));
}

ShadowsHighlightsValues readShadowsHighlights(const std::vector<double>& values) {
    ShadowsHighlightsValues s;
    s.sh = tonalAmount(values, 0);
    s.sw = tonalWidth(values, 1);
    s.hi = tonalAmount(values, 2);
    s.hw = tonalWidth(values, 3);
    auto radius = tonalValue(values, 4);
    s.radius = !radius || *radius <= 1 ? 1.0 : std::min(*radius, 500.0);
    auto colour = tonalValue(values, 5);
    s.colour = colour ? float(tonalClamp(*colour, -100, 100)) : 0.0f;
    return s;
}

// An S-shaped ramp from 0 to 1 that is flat at both ends, so the effect fades out without a
// visible edge: 0.25 gives 0.156 and 0.5 gives 0.5.
float tonalSmooth(float s) {
    s = s < 0.0f ? 0.0f : s > 1.0f ? 1.0f : s;
    return s * s * (3.0f - 2.0f * s);
}

// Uses two brightness planes. The blurred one tells whether a pixel lies in a dark or bright area
// and sets how strongly it is changed; the sharp one is the brightness that is changed, so fine
// detail survives. The channels are then moved to the new brightness f.
std::shared_ptr<Bitmap32> runShadowsHighlights(const Bitmap32& src, const std::vector<double>& values,
                                               FilterContext& context) {
    const int64_t w = src.w, h = src.h, n = src.count();
    auto out = std::make_shared<Bitmap32>(w, h);
    if (n == 0) return out;
    const ShadowsHighlightsValues s = readShadowsHighlights(values);
    // With both amounts at 0 no tone would move, so the picture is copied and the blur is spared.
    if (s.sh == 0 && s.hi == 0) {
        std::memcpy(out->px, src.px, size_t(n) * sizeof(uint32_t));
        return out;
    }
    auto L = tonalPlane(n);
    auto M = tonalPlane(n);
    float* l = L.get();
    tonalRows(context, h, [&](int64_t y) {
        const uint32_t* in = src.row(y);
        float* lr = l + y * w;
        for (int64_t x = 0; x < w; ++x) lr[x] = float(Px::lum(in[x])) / 255.0f;
    });
    tonalCheck(context);
    // The blur works in place, so it gets a copy and l keeps the sharp values.
    std::memcpy(M.get(), l, size_t(n) * sizeof(float));
    Raster::gaussianBlur(M.get(), w, h, s.radius * 0.5);
    tonalCheck(context);
    const float* m = M.get();
    tonalCheckedRows(context, h, [&](int64_t y) {
        const uint32_t* in = src.row(y);
        uint32_t* o = out->row(y);
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t p = in[x];
            // Clear pixels are not written, which relies on this Bitmap32 constructor clearing the
            // block, unlike the Unfilled one in runEqualize().
            if ((p >> 24) == 0) continue;
            const float li = l[y * w + x], mi = m[y * w + x];
            float f = li;
            if (s.sh > 0) {
                // The weight falls to 0 where the surroundings reach the tonal width. With Shadows
                // 35%, width 50% and both brightnesses 0.25, k is 0.5, the exponent is 1 / 1.385 =
                // 0.722 and 0.25 rises to about 0.37.
                const float k = tonalSmooth(1.0f - mi / s.sw);
                if (k > 0) f = std::pow(li, 1.0f / (k * s.sh * 2.2f + 1.0f));
            }
            if (s.hi > 0) {
                const float k = tonalSmooth(1.0f - (1.0f - mi) / s.hw);
                // The mirror image of the shadow step: the inverted brightness is raised and
                // inverted back, which darkens. It starts from f and not li, so where both ranges
                // meet it acts on the lifted value.
                if (k > 0) f = 1.0f - std::pow(1.0f - f, 1.0f / (k * s.hi * 2.2f + 1.0f));
            }
            int c[3] = {Px::r(p), Px::g(p), Px::b(p)};
            // Dividing by li would blow up the channel differences in near-black pixels. A
            // brightness of 1 in 255 is 0.0039, so it still takes the additive branch.
            if (li > 0.004f) {
                const float ratio = f / li;
                // Colour acts in proportion to how far the brightness moved, in full from a change
                // of 0.25, so untouched pixels keep their saturation.
                const float k = 1.0f + (s.colour / 100.0f) * std::min(4.0f * std::fabs(f - li), 1.0f);
                // Scales each channel's distance from the old brightness and sets it around the
                // new one. With li 0.25, f 0.5 and Colour 20, ratio is 2 and k is 1.2, so a
                // channel at 0.35 becomes 0.1 * 2 * 1.2 + 0.5 = 0.74.
                for (int& ch : c) ch = Px::clamp(((float(ch) / 255.0f - li) * ratio * k + f) * 255.0f);
            } else {
                for (int& ch : c) ch = Px::clamp((float(ch) / 255.0f + (f - li)) * 255.0f);
            }
            o[x] = Px::pack(Px::a(p), c[0], c[1], c[2]);
        }
    });
    tonalCheck(context);
    tonalFinished(context);
    return out;
}

// Equalize

// Counts of one worker: a table per channel and per pixel parity, so neighbouring
// increments rarely wait on the same counter; summed into one histogram at the end.
using TonalCounts = std::array<std::array<uint32_t, 256>, 6>;

// Spreads the tones by a cumulative histogram. Red, green and blue are counted into one histogram
// and share one map. The selection and the alpha limit decide only which pixels are counted; the
// map is applied to the whole picture.
std::shared_ptr<Bitmap32> runEqualize(const Bitmap32& src, const std::vector<double>&, FilterContext& context) {
    const int64_t w = src.w, h = src.h, n = src.count();
    // Every pixel is written below (or the run throws), so the block need not be cleared.
    auto out = std::make_shared<Bitmap32>(w, h, Bitmap32::Unfilled{});
    // The selection is used only if it has exactly one byte per pixel; otherwise the whole picture
    // is counted.
    const uint8_t* coverage = context.selected && int64_t(context.selected->size()) == n && n > 0
                                  ? context.selected->data()
                                  : nullptr;
    // Per-worker counts are 32-bit: each row adds at most 3 w, and they are emptied into
    // 64-bit totals before they could overflow.
    struct TonalWorker {
        TonalCounts counts{};
        std::array<uint64_t, 256> totals{};
        // Pixels counted since the last flush. One pixel adds at most 1 to any single counter, so
        // a limit of 2^30 pixels leaves ample room in 32 bits.
        int64_t pending = 0;
        void flush() {
            for (const auto& table : counts)
                for (int v = 0; v < 256; ++v) totals[size_t(v)] += table[size_t(v)];
            counts = {};
            pending = 0;
        }
    };
    // Each thread counts into its own worker, so the rows need no lock.
    tbb::enumerable_thread_specific<TonalWorker> partial;
    tonalRows(context, h, [&](int64_t y) {
        TonalWorker& worker = partial.local();
        if (worker.pending + w > (int64_t(1) << 30)) worker.flush();
        worker.pending += w;
        TonalCounts& c = worker.counts;
        const uint32_t* in = src.row(y);
        const uint8_t* cov = coverage ? coverage + y * w : nullptr;
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t p = in[x];
            if ((p >> 24) < 128 || (cov && cov[x] < 128)) continue;
            // Even columns use tables 0 to 2 and odd columns 3 to 5; flush() adds all six
            // together.
            const size_t k = size_t(x & 1) * 3;
            ++c[k][(p >> 16) & 255];
            ++c[k + 1][(p >> 8) & 255];
            ++c[k + 2][p & 255];
        }
    });
    std::array<uint64_t, 256> hist{};
    // The row pass has ended, so the workers can be read here; the flush brings in the counts
    // still held in 32 bits.
    for (TonalWorker& worker : partial) {
        worker.flush();
        for (int v = 0; v < 256; ++v) hist[size_t(v)] += worker.totals[size_t(v)];
    }
    uint64_t total = 0, first = 0;
    for (int v = 0; v < 256; ++v) total += hist[v];
    // Finds the count of the lowest value present, which is subtracted below so that this value
    // maps to 0.
    for (int v = 0; v < 256; ++v)
        if (hist[v] != 0) {
            first = hist[v];
            break;
        }
    // The map as shifted channel words, so a pixel costs three loads.
    std::array<uint32_t, 256> toR, toG, toB;
    uint64_t cdf = 0;
    for (int v = 0; v < 256; ++v) {
        cdf += hist[v];
        int m = v;
        // With 10 counts at 50, 30 at 60 and 60 at 200, first is 10 and total 100: 50 maps to 0,
        // 60 to 30 * 255 / 90 = 85 and 200 to 255. When nothing was counted, or just one value
        // occurs, first equals total and the map stays the identity, which also avoids dividing by
        // zero.
        if (first < total) m = Px::clamp((double(cdf) - double(first)) * 255.0 / double(total - first));
        toR[v] = uint32_t(m) << 16;
        toG[v] = uint32_t(m) << 8;
        toB[v] = uint32_t(m);
    }
    tonalCheck(context);
    tonalCheckedRows(context, h, [&](int64_t y) {
        const uint32_t* in = src.row(y);
        uint32_t* o = out->row(y);
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t p = in[x];
            o[x] = (p & 0xFF000000u) | toR[(p >> 16) & 255] | toG[(p >> 8) & 255] | toB[p & 255];
        }
    });
    tonalCheck(context);
    tonalFinished(context);
    return out;
}

// Replace Color

std::shared_ptr<Bitmap32> runReplaceColor(const Bitmap32& src, const std::vector<double>& values,
                                          FilterContext& context) {
    // Shifts a copy of the whole picture first, then mixes it with the original by each pixel's
    // RGB distance from the target colour: shifted near it, original far from it, a blend between.
    const int64_t w = src.w, h = src.h;
    double colourValue = tonalValue(values, 0).value_or(4293216333.0);
    // Limited before the cast, because converting a double outside the range of uint32_t is
    // undefined. A double holds every 32-bit colour exactly.
    colourValue = colourValue <= 0 ? 0 : std::min(colourValue, 4294967295.0);
    const uint32_t target = uint32_t(colourValue);
    const int tr = Px::r(target), tg = Px::g(target), tb = Px::b(target);
    auto fuzzValue = tonalValue(values, 1);
    // Turns the setting into an RGB distance: the default 40 gives 52, the same as the fallback,
    // and 200 gives 260.
    const double fuzz = !fuzzValue ? 52.0 : *fuzzValue <= 0 ? 0.0 : std::min(*fuzzValue, 200.0) * 1.3;
    const double hue = tonalClamp(tonalValue(values, 2).value_or(0), -180, 180);
    const double saturation = tonalClamp(tonalValue(values, 3).value_or(0), -100, 100);
    const double lightness = tonalClamp(tonalValue(values, 4).value_or(0), -100, 100);

    Adjustment shift("huesat");
    tonalSetValues(shift, {hue, saturation, lightness});
    std::shared_ptr<Bitmap32> shifted = src.clone();
    // An unknown id would give Brightness/Contrast, which must not read these values.
    if (Adjustments::has(shift.kind)) tonalRows(context, h, [&](int64_t y) { shift.apply(shifted->row(y), w); });

    auto out = std::make_shared<Bitmap32>(w, h);
    // At least 1, so inner stays below outer and the ramp never divides by zero. With a fuzziness
    // of 0, inner is 1/3; distances between whole-number colours are 0 or at least 1, so only
    // exact matches are replaced.
    const double outer = std::max(fuzz, 1.0);
    const double inner = outer / 3.0;
    tonalCheck(context);
    tonalCheckedRows(context, h, [&](int64_t y) {
        const uint32_t* in = src.row(y);
        const uint32_t* sh = shifted->row(y);
        uint32_t* o = out->row(y);
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t p = in[x];
            const int dr = Px::r(p) - tr, dg = Px::g(p) - tg, db = Px::b(p) - tb;
            const double d = std::sqrt(double(dr * dr + dg * dg + db * db));
            if (d <= inner) {
                o[x] = sh[x];
                continue;
            }
            if (d >= outer) {
                o[x] = p;
                continue;
            }
            // Falls from 1 at inner to 0 at outer. With outer 52 and inner 17.33, a distance of 30
            // gives m = 1 - 12.67 / 34.67 = 0.635 and so k = 161.
            const double m = 1.0 - (d - inner) / (outer - inner);
            if (m <= 0) {
                o[x] = p;
                continue;
            }
            if (m >= 1) {
                o[x] = sh[x];
                continue;
            }
            const int k = int(m * 255.0);
            if (k == 0) {
                o[x] = p;
            } else if (k == 255) {
                o[x] = (p & 0xFF000000u) | (sh[x] & 0x00FFFFFFu);
            } else {
                // The weights add up to 255 * 255 = 65025, and adding 32512, half of that, rounds
                // to nearest. The largest sum is about 16.6 million, which fits an int.
                const int ks = 255 * k, kp = 65025 - ks;
                auto blend = [&](int a, int b) { return (a * kp + b * ks + 32512) / 65025; };
                o[x] = Px::pack(Px::a(p), blend(Px::r(p), Px::r(sh[x])), blend(Px::g(p), Px::g(sh[x])),
                                blend(Px::b(p), Px::b(sh[x])));
            }
        }
    });
    tonalCheck(context);
    tonalFinished(context);
    return out;
}

// HDR Toning

struct HdrValues {
    // These values equal the row defaults in hdrToning(), with Detail already divided by 100;
    // readHdr() repeats them as its fallbacks, so all three places must change together.
    double radius = 30, strength = 0.5, gamma = 1, exposure = 0, detail = 0.3;
    double shadow = 0, highlight = 0, vibrance = 0, saturation = 20;
};

HdrValues readHdr(const std::vector<double>& values) {
    HdrValues s;
    // The stored number is divided by scale before it is limited, so lo, hi and fallback are in
    // the scaled unit: a Detail of 30 becomes 0.3 and is held to -1...3.
    auto pick = [&](size_t i, double fallback, double lo, double hi, double scale) {
        auto x = tonalValue(values, i);
        return x ? tonalClamp(*x / scale, lo, hi) : fallback;
    };
    s.radius = pick(0, 30, 1, 500, 1);
    s.strength = pick(1, 0.5, 0.1, 4, 1);
    s.gamma = pick(2, 1, 0.1, 2, 1);
    s.exposure = pick(3, 0, -5, 5, 1);
    s.detail = pick(4, 0.3, -1, 3, 100);
    s.shadow = pick(5, 0, -1, 1, 100);
    s.highlight = pick(6, 0, -1, 1, 100);
    s.vibrance = pick(7, 0, -100, 100, 1);
    s.saturation = pick(8, 20, -100, 100, 1);
    return s;
}

std::shared_ptr<Bitmap32> runHdrToning(const Bitmap32& src, const std::vector<double>& values,
                                       FilterContext& context) {
    // Works on the logarithm of luminance, split into a blurred base and the detail left over. The
    // base is squeezed towards the picture's mean, the detail is amplified, and the channels are
    // scaled to the resulting luminance.
    const int64_t w = src.w, h = src.h, n = src.count();
    auto out = std::make_shared<Bitmap32>(w, h);
    if (n == 0) return out;
    const HdrValues s = readHdr(values);
    const std::array<double, 256>& lin = Tonal::linTable();

    auto LYp = tonalPlane(n), Ap = tonalPlane(n), Pp = tonalPlane(n), Qp = tonalPlane(n);
    float *LY = LYp.get(), *A = Ap.get(), *P = Pp.get(), *Q = Qp.get();
    tonalCheckedRows(context, h, [&](int64_t y) {
        const uint32_t* in = src.row(y);
        float* ly = LY + y * w;
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t p = in[x];
            // The 0.0001 keeps the logarithm of black finite; y0 below takes it off again.
            ly[x] = float(std::log(0.2126 * lin[Px::r(p)] + 0.7152 * lin[Px::g(p)] + 0.0722 * lin[Px::b(p)] + 0.0001));
        }
    });
    tonalCheck(context);
    tonalRows(context, h, [&](int64_t y) {
        for (int64_t i = y * w; i < (y + 1) * w; ++i) {
            const float a = float(src.px[i] >> 24) / 255.0f;
            A[i] = a;
            P[i] = LY[i] * a;
            Q[i] = a;
        }
    });
    // P holds luminance times alpha and Q alpha alone. Both need the same blur, since their
    // quotient is a weighted average only then.
    Raster::gaussianBlur(P, w, h, s.radius * 0.5);
    Raster::gaussianBlur(Q, w, h, s.radius * 0.5);
    // Weighting by alpha keeps transparent surroundings from pulling the base towards black.
    tonalRows(context, h, [&](int64_t y) {
        // Where hardly any coverage lies nearby, the quotient would be unstable, so the pixel's
        // own luminance serves as the base.
        for (int64_t i = y * w; i < (y + 1) * w; ++i) P[i] = double(Q[i]) > 0.0001 ? P[i] / Q[i] : LY[i];
    });
    tonalCheck(context);

    // The mean is taken from a sample to keep this serial loop short: a million pixels give a step
    // of 5, and the step keeps the samples below 400000.
    const int64_t step = n < 200000 ? 1 : n / 200000;
    double sumVA = 0, sumA = 0;
    for (int64_t i = 0; i < n; i += step) {
        sumVA += double(P[i] * A[i]);
        sumA += double(A[i]);
    }
    // The sum is 0 only when the sampled pixels are all clear; the 0 then avoids a division by
    // zero.
    const double mean = sumA > 0 ? sumVA / sumA : 0.0;
    // A Strength of 0.5 keeps two thirds of the base contrast, and 4 keeps one fifth.
    const double c = 1.0 / (s.strength + 1.0);
    const double gain = std::pow(2.0, s.exposure);

    tonalCheckedRows(context, h, [&](int64_t y) {
        const uint32_t* in = src.row(y);
        uint32_t* o = out->row(y);
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t p = in[x];
            if ((p >> 24) == 0) continue;
            const double v = double(P[y * w + x]), ly = double(LY[y * w + x]);
            const double y0 = std::exp(ly) - 0.0001;
            // A base equal to the mean stays put. With Strength 0.5 and Detail 0.3, a base 1.5
            // above the mean ends 1.0 above it, and a detail of 0.1 becomes 0.13; Exposure then
            // doubles the result per stop.
            double r = std::exp((v - mean) * c + mean + (ly - v) * (s.detail + 1.0)) * gain;
            // Written as a negation so that a NaN becomes 0 too.
            if (!(r > 0)) r = 0;
            // A gamma of 1 is the common case, and x to the power 1 is x itself.
            const double t = s.gamma == 1.0 ? std::min(r, 4.0) : std::pow(std::min(r, 4.0), 1.0 / s.gamma);
            // The shadow term vanishes at t = 0 and t = 1, so black stays black and the curve
            // joins the part above 1 without a step. At t = 0.25 and full Shadow it adds 0.35 *
            // 0.5625 = 0.197.
            double u = t < 1 ? t + s.shadow * 0.35 * ((1.0 - t) * (1.0 - t)) * std::min(4.0 * t, 1.0) : t;
            // Grows with the square of u, so dark tones barely move; both branches add 0.35 *
            // highlight at u = 1, which keeps the curve continuous.
            u = u < 1 ? u + 0.35 * s.highlight * (u * u) : u + 0.35 * s.highlight;
            u = std::max(u, 0.0);
            int ch[3];
            // Scaling the linear channels by u / y0 keeps their proportions. For a nearly black
            // pixel that quotient is meaningless, so it becomes a grey of the new luminance.
            if (y0 > 0.00001) {
                const int bytes[3] = {Px::r(p), Px::g(p), Px::b(p)};
                for (int k = 0; k < 3; ++k) ch[k] = Px::clamp(tonalEncode(lin[bytes[k]] * u / y0) * 255.0);
            } else {
                ch[0] = ch[1] = ch[2] = Px::clamp(tonalEncode(u) * 255.0);
            }
            o[x] = Px::pack(Px::a(p), ch[0], ch[1], ch[2]);
        }
    });
    tonalCheck(context);

    // Vibrance and Saturation are applied last, to the toned picture in place. The two values
    // follow the row order of the "vibrance" kind.
    Adjustment finish("vibrance");
    tonalSetValues(finish, {s.vibrance, s.saturation});
    // The same guard as in runReplaceColor(): an unregistered id would fall back to another kind,
    // which would misread these values.
    if (Adjustments::has(finish.kind)) tonalRows(context, h, [&](int64_t y) { finish.apply(out->row(y), w); });
    tonalFinished(context);
    return out;
}

} // namespace

// The kinds

const FilterKindPtr& Tonal::shadowsHighlights() {
    // readShadowsHighlights() reads these rows by index 0 to 5, and the two rows named Tonal width
    // differ only by position and group.
    static const FilterKindPtr kind = std::make_shared<const FilterKind>(
        "shadowshighlights", "Shadows/Highlights", "Adjustments",
        std::vector<ParamSpec>{
            tonalRow("Shadows", 0, 100, 35, 0, "%", "Shadows"),
            tonalRow("Tonal width", 1, 100, 50, 0, "%", "Shadows"),
            tonalRow("Highlights", 0, 100, 0, 0, "%", "Highlights"),
            tonalRow("Tonal width", 1, 100, 50, 0, "%", "Highlights"),
            tonalRow("Radius", 1, 500, 30, 0, " px", "Both"),
            tonalRow("Colour", -100, 100, 20, 0, "%", "Both"),
        },
        runShadowsHighlights, nullptr, FilterMargin::none, FilterAgain::never);
    return kind;
}

// Has no rows, since runEqualize() ignores its values.
const FilterKindPtr& Tonal::equalize() {
    static const FilterKindPtr kind =
        std::make_shared<const FilterKind>("equalize", "Equalize", "Adjustments", std::vector<ParamSpec>{}, runEqualize,
                                           nullptr, FilterMargin::none, FilterAgain::never);
    return kind;
}

const FilterKindPtr& Tonal::replaceColor() {
    // runReplaceColor() reads these rows by index. The Color default is an opaque 0xAARRGGBB word,
    // 0xFFE5484D, though only its red, green and blue are compared.
    static const FilterKindPtr kind = std::make_shared<const FilterKind>(
        "replacecolor", "Replace Color", "Adjustments",
        std::vector<ParamSpec>{
            tonalRow("Color", 0, 4294967295.0, 4293216333.0, 0, "", "Selection", ParamType::color),
            tonalRow("Fuzziness", 0, 200, 40, 0, "", "Selection"),
            tonalRow("Hue", -180, 180, 0, 0, "°", "Replacement"),
            tonalRow("Saturation", -100, 100, 0, 0, "", "Replacement"),
            tonalRow("Lightness", -100, 100, 0, 0, "", "Replacement"),
        },
        runReplaceColor, nullptr, FilterMargin::none, FilterAgain::never);
    return kind;
}

const FilterKindPtr& Tonal::hdrToning() {
    // readHdr() divides Detail, Shadow and Highlight by 100, while Vibrance and Saturation keep
    // their -100...100 range because the "vibrance" adjustment takes them that way.
    static const FilterKindPtr kind = std::make_shared<const FilterKind>(
        "hdrtoning", "HDR Toning", "Adjustments",
        std::vector<ParamSpec>{
            tonalRow("Radius", 1, 500, 30, 0, " px", "Edge Glow"),
            tonalRow("Strength", 0.1, 4, 0.5, 2, "", "Edge Glow"),
            tonalRow("Gamma", 0.1, 2, 1, 2, "", "Tone and Detail"),
            tonalRow("Exposure", -5, 5, 0, 2, "", "Tone and Detail"),
            tonalRow("Detail", -100, 300, 30, 0, "%", "Tone and Detail"),
            tonalRow("Shadow", -100, 100, 0, 0, "%", "Advanced"),
            tonalRow("Highlight", -100, 100, 0, 0, "%", "Advanced"),
            tonalRow("Vibrance", -100, 100, 0, 0, "%", "Advanced"),
            tonalRow("Saturation", -100, 100, 20, 0, "%", "Advanced"),
        },
        runHdrToning, nullptr, FilterMargin::none, FilterAgain::never);
    return kind;
}

// The first call builds all four kinds, and later calls hand out the same shared objects; an id
// that is not among them gives null.
std::shared_ptr<const FilterKind> Tonal::find(std::string_view id) {
    for (const FilterKindPtr* kind : {&shadowsHighlights(), &equalize(), &replaceColor(), &hdrToning()})
        if ((*kind)->id == id) return *kind;
    return nullptr;
}

// Match Color

const std::array<double, 256>& Tonal::linTable() {
    // The sRGB decoding of each byte to linear light, the inverse of tonalEncode(). Computed once,
    // so the pixel loops need no power function to decode.
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double x = i / 255.0;
            t[size_t(i)] = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table;
}

// Goes from linear RGB to XYZ, relative to the D65 white, and on to CIE Lab. White gives an l of
// 100 with a and b close to 0, and greys likewise have almost no a or b.
Tonal::Lab Tonal::toLab(uint32_t pixel) {
    const std::array<double, 256>& lin = linTable();
    const double R = lin[size_t(Px::r(pixel))], G = lin[size_t(Px::g(pixel))], B = lin[size_t(Px::b(pixel))];
    const double X = (0.1805 * B + (0.3576 * G + 0.4124 * R)) / 0.95047;
    const double Y = 0.0722 * B + (0.7152 * G + 0.2126 * R);
    const double Z = (0.9505 * B + (0.1192 * G + 0.0193 * R)) / 1.08883;
    // The cube root is too steep near zero, so small values take the straight segment; g in
    // matchColor() is the inverse.
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    const double fx = f(X), fy = f(Y), fz = f(Z);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// Gives the mean and the standard deviation of each Lab channel over a grid of samples, or none
// when no sampled pixel is at least half opaque.
std::optional<Tonal::ColourStats> Tonal::statsOf(const Bitmap32& picture) {
    const int64_t w = picture.w, h = picture.h;
    // The step applies in both directions, aiming at about a million samples: 4000 x 3000 pixels
    // give 3, so about 1.3 million are read. Small pictures compute 0, which has to become 1 or
    // the loops would never advance.
    int64_t step = int64_t(std::sqrt(double(w) * double(h) / 1000000.0));
    if (step < 2) step = 1;
    double sl = 0, sa = 0, sb = 0, ql = 0, qa = 0, qb = 0;
    int64_t n = 0;
    for (int64_t y = 0; y < h; y += step)
        for (int64_t x = 0; x < w; x += step) {
            const uint32_t p = picture(x, y);
            if ((p >> 24) < 128) continue;
            const Lab lab = toLab(p);
            sl += lab.l, sa += lab.a, sb += lab.b;
            ql += lab.l * lab.l, qa += lab.a * lab.a, qb += lab.b * lab.b;
            ++n;
        }
    if (n == 0) return std::nullopt;
    const double count = double(n);
    ColourStats s;
    s.l = sl / count;
    s.a = sa / count;
    s.b = sb / count;
    // Mean of the squares minus the square of the mean. Rounding can push this just below 0 for a
    // flat colour, and the maximum keeps the square root from giving NaN.
    s.sl = std::sqrt(std::max(0.0, ql / count - s.l * s.l));
    s.sa = std::sqrt(std::max(0.0, qa / count - s.a * s.a));
    s.sb = std::sqrt(std::max(0.0, qb / count - s.b * s.b));
    return s;
}

std::shared_ptr<Bitmap32> Tonal::matchColor(const Bitmap32& picture, const std::optional<ColourStats>& source,
                                            double luminance, double intensity, double fade, bool neutralise,
                                            FilterContext& context) {
    // Moves the mean and spread of each Lab channel to those of source, then mixes the original
    // back in by fade. Without a source the picture is matched to itself, so only luminance,
    // intensity, neutralise and fade have a say. No progress is reported here.
    const int64_t w = picture.w, h = picture.h;
    auto out = std::make_shared<Bitmap32>(w, h);
    const std::optional<ColourStats> own = statsOf(picture);
    // Without statistics of its own there is nothing to match from, so the picture is returned as
    // a plain copy.
    if (!own) {
        if (picture.count() > 0) std::memcpy(out->px, picture.px, size_t(picture.count()) * sizeof(uint32_t));
        return out;
    }
    const ColourStats T = *own;
    ColourStats S = source.value_or(T);
    // Centres the colours on grey, which takes out a cast but leaves their spread alone.
    if (neutralise) S.a = S.b = 0;
    // A value that is not a number counts as the lowest.
    auto factor = [](double percent) { return !(percent / 100.0 > 0.01) ? 0.01 : std::min(percent / 100.0, 2.0); };
    const double lum = factor(luminance), ci = factor(intensity);
    const double fadePercent = !(fade > 0) ? 0.0 : std::min(fade, 100.0);
    const int fadeByte = int(std::round(fadePercent / 100.0 * 255.0));
    // A nearly flat picture would have its noise multiplied enormously, so the divisor is kept at
    // 0.5 or more: 2 * S.sl is S.sl / 0.5. The maximum in the next two lines does the same for a
    // and b.
    const double kL = T.sl >= 0.5 ? S.sl / T.sl : 2.0 * S.sl;
    const double kA = S.sa / std::max(T.sa, 0.5);
    const double kB = S.sb / std::max(T.sb, 0.5);
    tonalCheck(context);
    tonalCheckedRows(context, h, [&](int64_t y) {
        const uint32_t* in = picture.row(y);
        uint32_t* o = out->row(y);
        // Undoes f of toLab(); its limit 0.206893 is the cube root of 0.008856.
        auto g = [](double t) { return t > 0.206893 ? t * t * t : (t - 16.0 / 116.0) / 7.787; };
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t p = in[x];
            if ((p >> 24) == 0) continue;
            const Lab lab = toLab(p);
            // With means 40 and 60 and spreads 10 and 15, kL is 1.5, so a lightness of 50 becomes
            // 10 * 1.5 + 60 = 75 before the luminance factor.
            const double L2 = ((lab.l - T.l) * kL + S.l) * lum;
            const double fy = (tonalClamp(L2, 0, 100) + 16.0) / 116.0;
            const double a2 = ((lab.a - T.a) * kA + S.a) * ci;
            const double b2 = ((lab.b - T.b) * kB + S.b) * ci;
            // Recovers the other two terms by reversing the a and b formulas of toLab().
            const double fx = fy + a2 / 500.0, fz = fy - b2 / 200.0;
            const double X = 0.95047 * g(fx), Y = g(fy), Z = 1.08883 * g(fz);
            const double lr = 3.2406 * X - 1.5372 * Y - 0.4986 * Z;
            const double lg = -0.9689 * X + 1.8758 * Y + 0.0415 * Z;
            const double lb = 0.0557 * X - 0.2040 * Y + 1.0570 * Z;
            int c[3] = {Px::clamp(tonalEncode(lr) * 255.0), Px::clamp(tonalEncode(lg) * 255.0),
                        Px::clamp(tonalEncode(lb) * 255.0)};
            const int srcC[3] = {Px::r(p), Px::g(p), Px::b(p)};
            // A full fade takes the original channels directly, with no rounding from the blend.
            if (fadeByte == 255) {
                for (int k = 0; k < 3; ++k) c[k] = srcC[k];
            } else if (fadeByte != 0) {
                // The same rounded blend as in runReplaceColor(): a fade of 50% gives fadeByte
                // 128, so slightly more than half of the original.
                const int ks = 255 * fadeByte, kn = 65025 - ks;
                for (int k = 0; k < 3; ++k) c[k] = (c[k] * kn + srcC[k] * ks + 32512) / 65025;
            }
            o[x] = Px::pack(Px::a(p), c[0], c[1], c[2]);
        }
    });
    tonalCheck(context);
    return out;
}

} // namespace vintor
