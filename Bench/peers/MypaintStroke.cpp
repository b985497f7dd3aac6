// Peer: libmypaint drawing a soft round stroke along the samples the brush benchmark wrote,
// one begin_atomic / stroke_to / end_atomic per sample as a painting program feeds it, on its
// fixed tiled surface of the layer's size.
// Usage: peer_mypaint_stroke <samples> <width> <height> <radius> <dabs per radius>
//        [--reps N] [--threads T]
// The samples file holds one "x y pressure" a line. Prints "seconds=<median> dabs=<count>
// dabs_per_s=<rate> one_thread_seconds=<median>": libmypaint renders a call's tiles on OpenMP
// threads, so it is timed with T threads and again with one.

#include "peers/PeerMain.hpp"

#include <mypaint-brush.h>
#include <mypaint-fixed-tiled-surface.h>
#include <omp.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Sample {
    double x, y, p;
};

bool readSamples(const char* path, std::vector<Sample>& out) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    std::string text;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
        if (text.size() > (size_t(64) << 20)) break;
    }
    std::fclose(file);
    const char* at = text.data();
    const char* end = at + text.size();
    std::vector<double> values;
    while (at < end) {
        while (at < end && (*at == ' ' || *at == '\n')) ++at;
        if (at == end) break;
        double v = 0;
        auto [next, ec] = std::from_chars(at, end, v);
        if (ec != std::errc() || !std::isfinite(v)) return false;
        values.push_back(v);
        at = next;
    }
    if (values.size() % 3 != 0 || values.size() < 6) return false;
    for (size_t i = 0; i < values.size(); i += 3) out.push_back({values[i], values[i + 1], values[i + 2]});
    return true;
}

// Counts the dabs the brush engine hands the surface, then lets the surface draw them.
MyPaintSurfaceDrawDabFunction drawDab = nullptr;
int64_t dabCount = 0;

int countingDrawDab(MyPaintSurface* self, float x, float y, float radius, float r, float g, float b, float opaque,
                    float hardness, float eraser, float aspect, float angle, float lockAlpha, float colorize) {
    ++dabCount;
    return drawDab(self, x, y, radius, r, g, b, opaque, hardness, eraser, aspect, angle, lockAlpha, colorize);
}

void set(MyPaintBrush* brush, MyPaintBrushSetting setting, float value) {
    mypaint_brush_set_base_value(brush, setting, value);
}

// A soft round brush of a constant radius: full opacity whatever the pressure, plain
// (not pigment) blending, no speed, random or tracking effects, dabs by distance only.
MyPaintBrush* makeBrush(float radius, float dabsPerRadius) {
    MyPaintBrush* brush = mypaint_brush_new();
    mypaint_brush_from_defaults(brush);
    // The defaults tie opacity to pressure; the stroke benchmarked has no dynamics.
    mypaint_brush_set_mapping_n(brush, MYPAINT_BRUSH_SETTING_OPAQUE_MULTIPLY, MYPAINT_BRUSH_INPUT_PRESSURE, 0);
    set(brush, MYPAINT_BRUSH_SETTING_OPAQUE, 1);
    set(brush, MYPAINT_BRUSH_SETTING_OPAQUE_MULTIPLY, 1);
    set(brush, MYPAINT_BRUSH_SETTING_OPAQUE_LINEARIZE, 0);
    set(brush, MYPAINT_BRUSH_SETTING_RADIUS_LOGARITHMIC, std::log(radius));
    // Hardness 0 draws nothing in libmypaint (its dab is an infinitely small centre); 0.33
    // comes closest to the soft round's smooth fall: 0.87, 0.49 and 0.21 at a quarter, half
    // and three quarters of the radius against 0.84, 0.5 and 0.16. Its cost does not depend
    // on the hardness.
    set(brush, MYPAINT_BRUSH_SETTING_HARDNESS, 0.33f);
    set(brush, MYPAINT_BRUSH_SETTING_DABS_PER_ACTUAL_RADIUS, dabsPerRadius);
    set(brush, MYPAINT_BRUSH_SETTING_DABS_PER_BASIC_RADIUS, 0);
    set(brush, MYPAINT_BRUSH_SETTING_DABS_PER_SECOND, 0);
    set(brush, MYPAINT_BRUSH_SETTING_SLOW_TRACKING, 0);
    set(brush, MYPAINT_BRUSH_SETTING_SLOW_TRACKING_PER_DAB, 0);
    set(brush, MYPAINT_BRUSH_SETTING_TRACKING_NOISE, 0);
    set(brush, MYPAINT_BRUSH_SETTING_OFFSET_BY_RANDOM, 0);
    set(brush, MYPAINT_BRUSH_SETTING_OFFSET_BY_SPEED, 0);
    set(brush, MYPAINT_BRUSH_SETTING_RADIUS_BY_RANDOM, 0);
    set(brush, MYPAINT_BRUSH_SETTING_SMUDGE, 0);
    set(brush, MYPAINT_BRUSH_SETTING_ERASER, 0);
    set(brush, MYPAINT_BRUSH_SETTING_PAINT_MODE, 0);
    // The benchmark's colour, 0x3366CC.
    set(brush, MYPAINT_BRUSH_SETTING_COLOR_H, 220.0f / 360.0f);
    set(brush, MYPAINT_BRUSH_SETTING_COLOR_S, 0.75f);
    set(brush, MYPAINT_BRUSH_SETTING_COLOR_V, 0.8f);
    return brush;
}

// One pass over the samples on a fresh surface; the seconds of the drawing alone.
double draw(MyPaintBrush* brush, const std::vector<Sample>& samples, int width, int height) {
    MyPaintFixedTiledSurface* fixed = mypaint_fixed_tiled_surface_new(width, height);
    MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(fixed);
    drawDab = surface->draw_dab;
    surface->draw_dab = countingDrawDab;
    dabCount = 0;
    const auto start = std::chrono::steady_clock::now();
    mypaint_brush_reset(brush);
    mypaint_brush_new_stroke(brush);
    for (const Sample& s : samples) {
        mypaint_surface_begin_atomic(surface);
        // 10 ms a sample: a steady hand; nothing in this brush depends on speed.
        mypaint_brush_stroke_to(brush, surface, float(s.x), float(s.y), float(s.p), 0, 0, 0.01);
        MyPaintRectangle changed;
        mypaint_surface_end_atomic(surface, &changed);
    }
    const auto stop = std::chrono::steady_clock::now();
    mypaint_surface_unref(surface);
    return std::chrono::duration<double>(stop - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void print(const char* key, double value, bool last) {
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    std::printf("%s=%.*s%c", key, int(end - text), text, last ? '\n' : ' ');
}

} // namespace

int main(int argc, char** argv) {
    int width = 0, height = 0;
    float radius = 0, dabsPerRadius = 0;
    vintor::bench::PeerOptions options;
    std::vector<Sample> samples;
    if (argc < 6 || !vintor::bench::parseNumber(argv[2], width) || !vintor::bench::parseNumber(argv[3], height) ||
        !vintor::bench::parseNumber(argv[4], radius) || !vintor::bench::parseNumber(argv[5], dabsPerRadius) ||
        width <= 0 || height <= 0 || !(radius > 0) || !(dabsPerRadius > 0)) {
        std::fputs("usage: peer_mypaint_stroke <samples> <width> <height> <radius> <dabs per radius> [--reps N] [--threads T]\n",
                   stderr);
        return 2;
    }
    if (!vintor::bench::parsePeerOptions(argc, argv, 6, options)) {
        std::fputs("bad option\n", stderr);
        return 2;
    }
    if (!readSamples(argv[1], samples)) {
        std::fprintf(stderr, "cannot read samples from %s\n", argv[1]);
        return 1;
    }
    // The engine benchmarked places its first dab twice on the first point (once for the
    // click, once as the first segment's start); libmypaint places none there. A lead-in of
    // two dab spacings before the first point gives it the same count: a dab 30 pixels
    // before the point and one on it.
    const double dx = samples[1].x - samples[0].x, dy = samples[1].y - samples[0].y, d = std::hypot(dx, dy);
    const double lead = 2 * double(radius) / double(dabsPerRadius);
    samples.insert(samples.begin(), {samples[0].x - dx / d * lead, samples[0].y - dy / d * lead, samples[0].p});

    MyPaintBrush* brush = makeBrush(radius, dabsPerRadius);
    std::vector<double> threaded, single;
    omp_set_num_threads(options.threads);
    for (int rep = 0; rep < options.reps; ++rep) threaded.push_back(draw(brush, samples, width, height));
    const int64_t dabs = dabCount;
    omp_set_num_threads(1);
    for (int rep = 0; rep < options.reps; ++rep) single.push_back(draw(brush, samples, width, height));
    mypaint_brush_unref(brush);
    if (dabCount != dabs) {
        std::fputs("the dab count changed between runs\n", stderr);
        return 1;
    }
    print("seconds", median(threaded), false);
    print("dabs", double(dabs), false);
    print("dabs_per_s", double(dabs) / median(threaded), false);
    print("one_thread_seconds", median(single), true);
    return 0;
}
