#include "VintorEngine/Develop/Estimates.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Develop/Transfer.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vintor::Develop {

namespace {

// lo for x at or below lo, hi for x above hi; a NaN passes through to the rounding, which gives 0.
double clampEstimate(double x, double lo, double hi) { return x <= lo ? lo : x > hi ? hi : x; }

double roundedEstimate(double x, double lo, double hi) { return double(roundInt(clampEstimate(x, lo, hi))); }

// White-balance constants are single-precision values used in double arithmetic.
constexpr double temperatureStep = double(0.01f);
constexpr double tintStep = double(0.008f);

} // namespace

std::array<float, 3> gains(const DevelopSettings& settings, const DevelopContext& context) {
    double gR = 1, gG = 1, gB = 1;
    const double t = settings.temperature, n = settings.tint;
    if (t != 0 || n != 0) {
        gR = std::exp2(temperatureStep * t);
        gB = std::exp2(-temperatureStep * t);
        gG = std::exp2(-tintStep * n);
        const double luminance = 0.2126 * gR + 0.7152 * gG + 0.0722 * gB;
        gR /= luminance;
        gG /= luminance;
        gB /= luminance;
    }
    const double e = settings.exposure + (context.raw ? context.baseline : 0);
    if (e != 0) {
        const double f = std::exp2(e);
        gR *= f;
        gG *= f;
        gB *= f;
    }
    return {float(gR), float(gG), float(gB)};
}

WhiteBalance neutral(double r, double g, double b) {
    const double lr = std::log2(std::max(0.00001, r));
    const double lg = std::log2(std::max(0.00001, g));
    const double lb = std::log2(std::max(0.00001, b));
    const double t = clampEstimate((lb - lr) / double(0.02f), -100, 100);
    const double n = clampEstimate((lg - lr - temperatureStep * t) / tintStep, -100, 100);
    return {double(roundInt(t)), double(roundInt(n))};
}

WhiteBalance autoWhite(const DevelopImage& image) {
    double sr = 0, sg = 0, sb = 0;
    for (int64_t i = 0; i < image.count(); ++i) {
        if (image.a[i] < 128) continue;
        const float r = image.r[i], g = image.g[i], b = image.b[i];
        // Near-black and near-clipped pixels say little about the light.
        if (!(0.2126f * r + 0.7152f * g + 0.0722f * b >= 0.01f)) continue;
        if (!(std::max(std::max(r, g), b) <= 0.97f)) continue;
        sr += r;
        sg += g;
        sb += b;
    }
    if (!(sr + sg + sb > 0)) return {};
    return neutral(sr, sg, sb);
}

std::shared_ptr<DevelopSettings> autoTone(const DevelopImage& image, const DevelopSettings& settings,
                                          const DevelopContext& context) {
    auto s = settings.clone();
    s->exposure = s->contrast = s->highlights = s->shadows = s->whites = s->blacks = 0;
    const auto [gR, gG, gB] = gains(*s, context);

    const int64_t n = image.count();
    const int64_t step = std::max<int64_t>(1, n / 250'000);
    std::vector<float> ys;
    ys.reserve(size_t(n / step + 1));
    for (int64_t i = 0; i < n; i += step)
        if (image.a[i] >= 128)
            ys.push_back(0.2126f * image.r[i] * gR + 0.7152f * image.g[i] * gG + 0.0722f * image.b[i] * gB);
    if (ys.size() < 16) return s;
    const double count = double(ys.size());

    double encoded = 0;
    for (float y : ys) encoded += enc(y);
    const float mean = float(encoded / count);
    const double m = std::max(double(dec(mean)), 0.0001);
    // Most of the way (80 % in stops) towards a mean of 0.19.
    const double e = clampEstimate(0.8 * std::log2(0.19 / m), -3, 3);

    const float factor = float(std::exp2(e));
    for (float& y : ys) y = enc(y * factor);
    // enc gives no NaN, so the order is total.
    std::sort(ys.begin(), ys.end());

    double sum = 0;
    for (float v : ys) sum += v;
    const double average = sum / count;
    double squares = 0;
    for (float v : ys) squares += (v - average) * (v - average);
    const double sd = std::sqrt(squares / count);

    auto p = [&](double q) {
        const int64_t at = std::clamp<int64_t>(toInt((count - 1) * q), 0, int64_t(ys.size()) - 1);
        return double(ys[size_t(at)]);
    };
    s->exposure = double(roundInt(20 * e)) / 20;
    // Highlights only ever come down and shadows only ever go up; the negation is of the
    // whole number, so no setting comes out as -0.
    s->highlights = double(-roundInt(clampEstimate((p(0.995) - 0.86) * 320, 0, 80)));
    s->shadows = roundedEstimate((0.2 - p(0.1)) * 260, 0, 60);
    s->whites = roundedEstimate((0.97 - p(0.999)) * 180, -30, 40);
    s->blacks = roundedEstimate((0.012 - p(0.002)) * 500, -40, 15);
    s->contrast = roundedEstimate((0.21 - sd) * 200, -20, 25);
    return s;
}

std::array<float, 3> hazeOf(const DevelopImage& image) {
    const int64_t n = image.count();
    if (n == 0) return {1, 1, 1};
    auto darkAt = [&image](int64_t i) { return std::min(std::min(image.r[i], image.g[i]), image.b[i]); };
    // The dark channel, in which see-through pixels and colours that are not numbers count as 0.
    // Only the threshold's place in the ascending order matters.
    std::vector<float> sorted(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        const float d = darkAt(i);
        sorted[size_t(i)] = image.a[i] >= 128 && !std::isnan(d) ? d : 0.0f;
    }
    const int64_t at = std::max<int64_t>(0, n - n / 1000 - 1);
    std::nth_element(sorted.begin(), sorted.begin() + at, sorted.end());
    const float threshold = sorted[size_t(at)];

    double sr = 0, sg = 0, sb = 0;
    int64_t count = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (image.a[i] < 128 || !(darkAt(i) >= threshold)) continue;
        sr += image.r[i];
        sg += image.g[i];
        sb += image.b[i];
        ++count;
    }
    if (count == 0) return {1, 1, 1};
    auto light = [count](double sum) { return float(std::max(sum / double(count), 0.05)); };
    return {light(sr), light(sg), light(sb)};
}

} // namespace vintor::Develop
