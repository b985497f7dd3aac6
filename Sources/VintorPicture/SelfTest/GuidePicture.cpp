// The guide's demo picture: a lake at sunrise under three ranges of hills,
// drawn through Cairo with the origin at the bottom left. One seeded
// generator feeds every random choice in a fixed order, so the picture,
// grain and all, is the same on every run.

#include "VintorPicture/SelfTest/GuideShots.hpp"

#include "VintorPlatform/SafeFile.hpp"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace vintor::SelfTest {

namespace {

// Knuth's MMIX linear congruential generator, from a fixed seed.
class DemoRandom {
public:
    double draw() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return double((state >> 33) % 100000) / 100000.0;
    }

private:
    uint64_t state = 2026;
};

struct DemoStop {
    double at;
    double r, g, b, a = 1;
};

void demoStops(cairo_pattern_t* pattern, std::initializer_list<DemoStop> stops) {
    for (const DemoStop& s : stops)
        cairo_pattern_add_color_stop_rgba(pattern, s.at, s.r / 255, s.g / 255, s.b / 255, s.a);
}

// Keeps to the side of the line through (x0, y0), square to the axis towards
// (x1, y1), that the axis points into.
void demoHalf(cairo_t* cr, double x0, double y0, double x1, double y1) {
    double dx = x1 - x0, dy = y1 - y0;
    const double length = std::hypot(dx, dy);
    if (length == 0) return;
    dx /= length;
    dy /= length;
    // Past any picture this draws, yet inside Cairo's fixed-point range (2^23).
    const double far = 1e6;
    cairo_move_to(cr, x0 - dy * far, y0 + dx * far);
    cairo_line_to(cr, x0 + dy * far, y0 - dx * far);
    cairo_line_to(cr, x0 + dy * far + dx * far, y0 - dx * far + dy * far);
    cairo_line_to(cr, x0 - dy * far + dx * far, y0 + dx * far + dy * far);
    cairo_close_path(cr);
    cairo_clip(cr);
}

// A linear gradient over the current clip, extended before its start and past
// its end only as asked.
void demoLinear(cairo_t* cr, double x0, double y0, double x1, double y1, std::initializer_list<DemoStop> stops,
            bool extendBefore, bool extendAfter) {
    cairo_save(cr);
    if (!extendBefore && extendAfter) demoHalf(cr, x0, y0, x1, y1);
    if (extendBefore && !extendAfter) demoHalf(cr, x1, y1, x0, y0);
    cairo_pattern_t* pattern = cairo_pattern_create_linear(x0, y0, x1, y1);
    demoStops(pattern, stops);
    cairo_pattern_set_extend(pattern, extendBefore || extendAfter ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    cairo_pattern_destroy(pattern);
    cairo_restore(cr);
}

// A radial gradient from a point out to radius, nothing beyond it.
void demoRadial(cairo_t* cr, double cx, double cy, double radius, std::initializer_list<DemoStop> stops) {
    cairo_pattern_t* pattern = cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius);
    demoStops(pattern, stops);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    cairo_pattern_destroy(pattern);
}

void demoFill(cairo_t* cr, double r, double g, double b, double a = 1) {
    cairo_set_source_rgba(cr, r / 255, g / 255, b / 255, a);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
}

// 257 heights by midpoint displacement: the ends first, then halving steps,
// each rougher by 0.55 than the last.
std::array<double, 257> demoRidge(DemoRandom& random, double amplitude) {
    std::array<double, 257> h{};
    h[0] = random.draw() * amplitude;
    h[256] = random.draw() * amplitude;
    double d = amplitude;
    for (int step = 256; step >= 2; step /= 2) {
        for (int i = step / 2; i <= 255; i += step)
            h[size_t(i)] = (h[size_t(i - step / 2)] + h[size_t(i + step / 2)]) * 0.5 + (random.draw() - 0.5) * d;
        d *= 0.55;
    }
    return h;
}

struct DemoRgb {
    double r, g, b;
};

void demoRange(cairo_t* cr, DemoRandom& random, double w, double horizon, double base, double amplitude,
               DemoRgb low, DemoRgb high) {
    const std::array<double, 257> h = demoRidge(random, amplitude);
    cairo_save(cr);
    cairo_move_to(cr, 0, horizon - 2);
    cairo_line_to(cr, 0, base + h[0]);
    for (size_t i = 1; i <= 256; ++i) cairo_line_to(cr, double(i) * w / 256, base + h[i]);
    cairo_line_to(cr, w, horizon - 2);
    cairo_close_path(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr);
    demoLinear(cr, 0, horizon, 0, base + amplitude, {{0, low.r, low.g, low.b}, {1, high.r, high.g, high.b}}, false,
               true);
    cairo_restore(cr);
}

void demoWater(cairo_t* cr, DemoRandom& random, double w, double horizon) {
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w, horizon);
    cairo_clip(cr);
    demoLinear(cr, 0, horizon, 0, 0, {{0, 214, 160, 136}, {0.35, 140, 120, 150}, {1, 40, 58, 92}}, false, false);

    // The sun's path on the water: the glow squeezed across.
    cairo_save(cr);
    cairo_translate(cr, 0.66 * w, horizon);
    cairo_scale(cr, 0.22, 1);
    demoRadial(cr, 0, 0, 0.9 * horizon, {{0, 255, 236, 200, 0.75}, {1, 255, 220, 180, 0}});
    cairo_restore(cr);

    for (int n = 0; n < 900; ++n) {
        const double r1 = random.draw(), r2 = random.draw(), r3 = random.draw(), r4 = random.draw();
        const double y = r1 * horizon, x = r3 * w, t = y / horizon;
        const double width = (1 - 0.6 * t) * (0.01 + 0.08 * r2) * w;
        const double height = std::max(1.0, (1 - t) * 2.5 + 0.8);
        cairo_rectangle(cr, x, y, width, height);
        demoFill(cr, 255, 235, 215, 0.05 + 0.12 * r4);
    }
    cairo_restore(cr);
}

void demoShore(cairo_t* cr, double w, double h) {
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, 0, 0.2 * h);
    cairo_curve_to(cr, 0.15 * w, 0.2 * h, 0.28 * w, 0.07 * h, 0.42 * w, 0.05 * h);
    cairo_line_to(cr, 0.42 * w, 0);
    cairo_close_path(cr);
    demoFill(cr, 22, 28, 36);
}

// Fourteen firs along the shore, each seven tiers of drooping branches.
void demoTrees(cairo_t* cr, DemoRandom& random, double w, double h) {
    for (int n = 0; n < 14; ++n) {
        const double q1 = random.draw(), q2 = random.draw();
        const double x = (0.01 + 0.025 * n) * w + q1 * 0.012 * w;
        const double foot = (0.2 - 0.008 * n) * h;
        const double height = (0.16 + 0.16 * q2) * h;
        const double half = 0.16 * height, droop = 0.03 * height;
        cairo_move_to(cr, x, foot + height);
        for (int k = 1; k <= 7; ++k) {
            const double f = k / 7.0, y = foot + height * (1 - f);
            cairo_line_to(cr, x + half * f, y);
            cairo_line_to(cr, x + 0.45 * half * f, y + droop);
        }
        for (int k = 7; k >= 1; --k) {
            const double f = k / 7.0, y = foot + height * (1 - f);
            cairo_line_to(cr, x - 0.45 * half * f, y + droop);
            cairo_line_to(cr, x - half * f, y);
        }
        cairo_close_path(cr);
        demoFill(cr, 18, 24, 30);
    }
}

// A draw per pixel, top row first, nudges red, green and blue alike by -4 to 4.
void demoGrain(cairo_surface_t* surface, DemoRandom& random) {
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + ptrdiff_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            const int n = int(random.draw() * 9) - 4;
            const uint32_t p = row[x];
            auto moved = [n](uint32_t channel) { return uint32_t(std::clamp(int(channel) + n, 0, 255)); };
            row[x] = (p & 0xFF000000u) | moved((p >> 16) & 0xFF) << 16 | moved((p >> 8) & 0xFF) << 8 | moved(p & 0xFF);
        }
    }
    cairo_surface_mark_dirty(surface);
}

cairo_status_t demoPng(void* closure, const unsigned char* data, unsigned int length) {
    auto* bytes = static_cast<std::vector<unsigned char>*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

void guideDemoPicture(const std::filesystem::path& file, int width, int height) {
    if (width <= 0 || height <= 0) return;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return;
    }
    cairo_t* cr = cairo_create(surface);
    const double w = width, h = height, horizon = 0.42 * h;
    // y grows upwards from the bottom edge.
    cairo_translate(cr, 0, h);
    cairo_scale(cr, 1, -1);
    DemoRandom random;

    demoLinear(cr, 0, horizon, 0, h,
           {{0, 244, 196, 150}, {0.18, 232, 160, 140}, {0.55, 120, 130, 170}, {1, 46, 70, 118}}, true, true);
    const double sunX = 0.66 * w, sunY = horizon + 0.12 * h;
    demoRadial(cr, sunX, sunY, 0.55 * h, {{0, 255, 246, 220}, {0.12, 255, 214, 160, 0.55}, {1, 255, 190, 150, 0}});
    cairo_arc(cr, sunX, sunY, 0.035 * h, 0, 2 * M_PI);
    demoFill(cr, 255, 250, 235);

    demoRange(cr, random, w, horizon, horizon + 0.10 * h, 0.12 * h, {176, 150, 170}, {196, 168, 176});
    demoRange(cr, random, w, horizon, horizon + 0.05 * h, 0.10 * h, {110, 104, 136}, {140, 124, 150});
    demoRange(cr, random, w, horizon, horizon + 0.015 * h, 0.06 * h, {52, 62, 84}, {78, 82, 104});
    demoWater(cr, random, w, horizon);
    demoShore(cr, w, h);
    demoTrees(cr, random, w, h);
    cairo_destroy(cr);

    demoGrain(surface, random);
    std::vector<unsigned char> png;
    const cairo_status_t encoded = cairo_surface_write_to_png_stream(surface, demoPng, &png);
    cairo_surface_destroy(surface);
    if (encoded != CAIRO_STATUS_SUCCESS) return;
    try {
        writeSafely(file, png.data(), png.size());
    } catch (const std::exception&) {
        // The guide's check judges the picture it could not open.
    }
}

} // namespace vintor::SelfTest
