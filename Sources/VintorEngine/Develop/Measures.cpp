/*
 * Builds small synthetic pictures and reduces pictures to single numbers. The generators fill
 * pixels row by row; the random ones advance the caller's stream once per noisy pixel, so the
 * order in which pictures are drawn from one stream decides their noise. The measures read
 * rectangles of a Bitmap32 without changing it, and the coordinates they are given must lie inside
 * it.
 */
#include "VintorEngine/Develop/Measures.hpp"

#include <algorithm>
#include <cmath>

namespace vintor::Develop::Measures {

double chroma(uint32_t p) {
    return double(std::max({red(p), green(p), blue(p)}) - std::min({red(p), green(p), blue(p)}));
}

double mean(const Bitmap32& b, int64_t x0, int64_t x1, int64_t y0, int64_t y1, double (*f)(uint32_t)) {
    double sum = 0;
    int64_t n = 0;
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x, ++n) sum += f(b(x, y));
    // An empty rectangle leaves n at 0; dividing by 1 instead gives 0 rather than NaN.
    return sum / double(std::max<int64_t>(n, 1));
}

// Takes two passes, the mean luminance first and then the squared distances from it, divided by n
// and not n - 1, so a single pixel gives 0.
double deviation(const Bitmap32& b, int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
    const double m = mean(b, x0, x1, y0, y1);
    double sum = 0;
    int64_t n = 0;
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x, ++n) sum += (L(b(x, y)) - m) * (L(b(x, y)) - m);
    return std::sqrt(sum / double(std::max<int64_t>(n, 1)));
}

double detail(const Bitmap32& b, int64_t x0, int64_t x1, int64_t y0, int64_t y1, int64_t r) {
    // Thins the window for larger radii: r = 3 reads 7 x 7 points at step 1, r = 30 also 7 x 7 at
    // step 10.
    const int64_t step = std::max<int64_t>(r / 3, 1);
    double sum = 0;
    int64_t n = 0;
    // Starting r inside the rectangle keeps each window within it; a side of 2r or less leaves no
    // sample points, and the result is 0.
    for (int64_t y = y0 + r; y < y1 - r; y += 2)
        for (int64_t x = x0 + r; x < x1 - r; x += 2) {
            double window = 0;
            int64_t count = 0;
            for (int64_t dy = -r; dy <= r; dy += step)
                for (int64_t dx = -r; dx <= r; dx += step, ++count) window += L(b(x + dx, y + dy));
            const double d = L(b(x, y)) - window / double(count);
            sum += d * d;
            ++n;
        }
    return n == 0 ? 0 : std::sqrt(sum / double(n));
}

std::shared_ptr<Bitmap32> testPicture(Stream& random) {
    auto b = std::make_shared<Bitmap32>(512, 300);
    for (int64_t y = 0; y < 300; ++y)
        for (int64_t x = 0; x < 512; ++x) {
            if (y < 100) {
                (*b)(x, y) = grey(uint32_t(x >> 1));
            } else if (y < 200) {
                // Sector 0 to 5 of the wheel, with v the place within it scaled to 0...108. Column
                // 128 gives 1.5, so k = 1, v = 54 and the colour 126, 180, 72. One channel stays
                // at 180 and another at 72, so chroma is 108 throughout.
                const int64_t k = x * 6 / 512;
                const double v = (double(x) * 6 / 512 - double(k)) * 108;
                double r, g, bl;
                switch (k) {
                case 0: r = 180, g = 72 + v, bl = 72; break;
                case 1: r = 180 - v, g = 180, bl = 72; break;
                case 2: r = 72, g = 180, bl = 72 + v; break;
                case 3: r = 72, g = 180 - v, bl = 180; break;
                case 4: r = 72 + v, g = 72, bl = 180; break;
                default: r = 180, g = 72, bl = 180 - v; break;
                }
                (*b)(x, y) = 0xff000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(bl);
            } else {
                // Whole steps from -14 to 14; the shift drops the generator's low bits, which
                // repeat with short periods.
                const double n = double((random.next() >> 8) % 29) - 14;
                const double v = std::sin(double(x) / 7) * 28 * std::sin(double(y) / 7) + 128 + n;
                (*b)(x, y) = grey(uint32_t(std::clamp(v, 0.0, 255.0)));
            }
        }
    return b;
}

std::shared_ptr<Bitmap32> filled(int64_t w, int64_t h, uint32_t colour) {
    auto b = std::make_shared<Bitmap32>(w, h);
    b->fill(colour);
    return b;
}

std::shared_ptr<Bitmap32> edgePicture(Stream& random) {
    auto edge = std::make_shared<Bitmap32>(240, 120);
    for (int64_t y = 0; y < 120; ++y)
        for (int64_t x = 0; x < 240; ++x) {
            // The noise adds 0 to 6, so the flat part spans 125 to 131.
            const uint32_t base = x < 160 ? 125 : x < 200 ? 57 : 187;
            (*edge)(x, y) = grey(base + (random.next() >> 8) % 7);
        }
    return edge;
}

DevelopSource highlightRamp() {
    std::vector<uint16_t> samples;
    for (int64_t y = 0; y < 50; ++y)
        for (int64_t x = 0; x < 400; ++x) {
            // The flat part is 0.12 of full scale; the ramp climbs from 0.3 by 0.1 a column, so
            // column 394 is at 0.5.
            const double v = x < 392 ? 7864 : (double(x - 392) * 0.7 / 7 + 0.3) * 65535;
            samples.insert(samples.end(), 3, uint16_t(v));
        }
    return DevelopSource(400, 50, std::move(samples));
}

std::vector<int> highlightBand(const Bitmap32& b) {
    std::vector<int> v;
    // These columns must match the ramp in highlightRamp, so b needs at least 400 columns and 26
    // rows.
    for (int64_t x = 392; x < 400; ++x) v.push_back(green(b(x, 25)));
    return v;
}

} // namespace vintor::Develop::Measures
