// Brush strokes on an 8000 x 6000 layer, fed as 10-pixel samples with varying pressure along
// a long sine-wave path: dabs per second and the time of one sample's segment (50th and 99th
// percentile over the path's samples, in ms), for soft round brushes of three sizes, a
// scattered image tip, the retouch kinds and smudge; and a constant 300-pixel soft round
// stroke against libmypaint on the same samples.
//
// A whole benchmark time is the stroke's creation and every Stroke::to of the path; freeing
// the stroke and its plane is not part of it. Dab counts are computed from the spacing rule
// the stroke follows; for strokes without scatter or jitter every rectangle Stroke::to
// returns is checked against the boxes of those dabs, so a stroke that placed other dabs
// fails the benchmark instead of reporting a rate for work it did not do.

#include "VintorEngine/Brush/Brush.hpp"
#include "VintorEngine/Brush/BrushTips.hpp"

#include "BenchPatterns.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace vintor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int64_t width = 8000, height = 6000;
constexpr uint32_t paintColour = 0xFF3366CCu;

const fs::path folder = "/tmp/vintor-bench-brush";
// The path's samples as text, one "x y pressure" a line, for the libmypaint peer.
const fs::path samplesFile = folder / "samples.txt";

struct Sample {
    double x, y, p;
};

// Two waves across the middle of the layer (x 1200 ... 6800, y 1500 ... 4500), a sample at
// every 10 pixels of travel, the pressure swinging smoothly from 0.3 to 1 and back every
// 3000 pixels. Even a 2000-pixel dab stays on the layer.
const std::vector<Sample>& path() {
    static const std::vector<Sample> samples = [] {
        constexpr double x0 = 1200, x1 = 6800, middle = 3000, amplitude = 1500, wave = 2800, swing = 3000;
        const auto yAt = [&](double x) { return middle + amplitude * std::sin(2 * std::numbers::pi * (x - x0) / wave); };
        const auto pressureAt = [&](double travelled) { return 0.65 - 0.35 * std::cos(2 * std::numbers::pi * travelled / swing); };
        std::vector<Sample> s{{x0, yAt(x0), pressureAt(0)}};
        double travelled = 0;
        // Walked in small steps; a sample is taken where the last one is 10 pixels behind.
        for (int64_t k = 1; double(k) * 0.01 <= x1 - x0; ++k) {
            const double x = x0 + double(k) * 0.01, y = yAt(x);
            const double d = std::hypot(x - s.back().x, y - s.back().y);
            if (d < 10) continue;
            travelled += d;
            s.push_back({x, y, pressureAt(travelled)});
        }
        return s;
    }();
    return samples;
}

double pathLength() {
    double length = 0;
    const auto& s = path();
    for (size_t i = 1; i < s.size(); ++i) length += std::hypot(s[i].x - s[i - 1].x, s[i].y - s[i - 1].y);
    return length;
}

// Where the dabs fall

// A dab the stroke places at a spacing step: its centre and its diameter before jitter.
struct Step {
    double x, y, diameter;
};

double diameterAt(const BrushSettings& b, double p) {
    const double floor = std::clamp(b.minSize, 0.0, 1.0);
    return std::max(b.pressureSize ? b.size * ((1 - floor) * p + floor) : b.size, 0.6);
}

// The spacing steps of each sample, as the stroke spaces them: the first sample places one,
// every later one continues the spacing from where the last left it.
std::vector<std::vector<Step>> stepsOf(const BrushSettings& b, bool smudge) {
    const auto& s = path();
    std::vector<std::vector<Step>> out(s.size());
    out[0].push_back({s[0].x, s[0].y, diameterAt(b, s[0].p)});
    double carry = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        const double dx = s[i].x - s[i - 1].x, dy = s[i].y - s[i - 1].y, D = std::hypot(dx, dy);
        double r = carry;
        for (;;) {
            const double t = s[i - 1].p + (s[i].p - s[i - 1].p) * std::min(r / D, 1.0);
            const double floor = std::clamp(b.minSize, 0.0, 1.0);
            const double w = b.pressureSize ? b.size * ((1 - floor) * t + floor) : b.size;
            double step = (smudge ? std::min(b.spacing, 0.05) : b.spacing) * std::max(w, 0.6);
            if (!(step >= 0.5)) step = 0.5;
            if (r > D) break;
            out[i].push_back({s[i - 1].x + dx * r / D, s[i - 1].y + dy * r / D, diameterAt(b, t)});
            r += step;
        }
        carry = r - D;
    }
    return out;
}

// Dabs at one step: the scatter count, capped as the stroke caps it.
int64_t dabsPerStep(const BrushSettings& b, double diameter) {
    const double area = std::max(diameter * diameter, 1.0);
    const int64_t count = std::min({b.scatterCount, int64_t(4'000'000 / area), int64_t(16)});
    return count < 2 ? 1 : count;
}

// The box a round dab's pixels lie in (the falloff reaches half a pixel past the rim).
RectI roundBox(const Step& d) {
    const double r = d.diameter / 2, reach = (0.5 / r + 1) * r + 1;
    return RectI::ltrb(int64_t(std::floor(d.x - reach)), int64_t(std::floor(d.y - reach)),
                       int64_t(std::ceil(d.x + reach)) + 1, int64_t(std::ceil(d.y + reach)) + 1);
}

// The window a smudge dab reads and writes (none for the first, which only picks up).
RectI smudgeBox(const Step& d) {
    const double r = d.diameter / 2;
    const int64_t b = int64_t(std::ceil((0.5 / r + 1) * r)), w = 2 * b + 3;
    return {int64_t(std::floor(d.x)) - w / 2, int64_t(std::floor(d.y)) - w / 2, w, w};
}

// Same rectangle but for a pixel at each edge: the falloff table's reach follows the radius
// it was built for, which may differ from the dab's by 0.01 pixel.
bool near(const RectI& a, const RectI& b) {
    if (a.isEmpty() || b.isEmpty()) return a.isEmpty() == b.isEmpty();
    return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1 && std::abs(a.right() - b.right()) <= 1 &&
           std::abs(a.bottom() - b.bottom()) <= 1;
}

// Planes

// The layer where the path runs, filled with a photo-like picture tile by tile, out to 400
// pixels from the path: room for a 300-pixel dab and for a clone source 100, 50 away.
std::shared_ptr<Tiles> photoLayer() {
    static const std::shared_ptr<Tiles> base = [] {
        auto plane = std::make_shared<Tiles>(0u);
        const bench::PhotoPattern photo(width, height, 0);
        const auto& s = path();
        Bitmap32 tile(Tiles::size, Tiles::size);
        for (int64_t ty = 0; ty * Tiles::size < height; ++ty)
            for (int64_t tx = 0; tx * Tiles::size < width; ++tx) {
                const double l = double(tx * Tiles::size), t = double(ty * Tiles::size), r = l + Tiles::size, b = t + Tiles::size;
                const bool close = std::any_of(s.begin(), s.end(), [&](const Sample& p) {
                    return std::hypot(std::max({l - p.x, 0.0, p.x - r}), std::max({t - p.y, 0.0, p.y - b})) <= 400;
                });
                if (!close) continue;
                for (int64_t row = 0; row < Tiles::size; ++row)
                    photo.row(ty * Tiles::size + row, tx * Tiles::size, Tiles::size, tile.row(row));
                plane->writeRect(tx * Tiles::size, ty * Tiles::size, tile);
            }
        return plane;
    }();
    return base->snapshot();
}

// The benchmark

struct Case {
    std::string name = {};
    StrokeKind kind = StrokeKind::paint;
    std::function<void(BrushSettings&)> brush = {};  // changes to the 300-pixel soft round
    const char* tip = nullptr;                       // a built-in tip by name instead of the round brush
    bool photo = false;                              // on the photo layer instead of an empty one
    bool clone = false;                              // the photo layer, offset, as the clone source
};

BrushSettings softRound(double size) {
    BrushSettings b;
    b.size = size;
    b.hardness = 0;
    b.spacing = 0.1;
    return b;
}

// Also on the error stream: the runner prints only benchmarks that finished.
void fail(benchmark::State& state, const std::string& name, const char* message) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), message);
    state.SkipWithError(message);
}

// Nearest-rank percentile of durations, in milliseconds.
double percentileMs(std::vector<double> seconds, double q) {
    if (seconds.empty()) return 0;
    std::sort(seconds.begin(), seconds.end());
    const size_t rank = size_t(std::ceil(q * double(seconds.size())));
    return seconds[std::clamp<size_t>(rank, 1, seconds.size()) - 1] * 1e3;
}

void runStroke(benchmark::State& state, const Case& c) {
    BrushSettings brush = softRound(300);
    if (c.brush) c.brush(brush);
    if (c.tip && !(brush.tip = BrushTips::get(c.tip))) {
        fail(state, c.name, "no such built-in tip");
        return;
    }
    const bool smudge = c.kind == StrokeKind::smudge;
    // Without scatter or jitter every dab's box is known.
    const bool checkBoxes = !brush.tip && brush.scatter <= 0 && brush.sizeJitter <= 0;
    const auto& samples = path();
    const auto steps = stepsOf(brush, smudge);

    int64_t dabs = 0;
    std::vector<RectI> expected(samples.size());
    for (size_t i = 0; i < steps.size(); ++i)
        for (const Step& d : steps[i]) {
            dabs += smudge ? 1 : dabsPerStep(brush, d.diameter);
            const bool first = smudge && i == 0;
            if (!first) expected[i] = expected[i].unionWith(smudge ? smudgeBox(d) : roundBox(d));
        }

    std::vector<double> segments(samples.size());
    std::vector<RectI> changed(samples.size());
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::shared_ptr<Tiles> target = c.photo ? photoLayer() : std::make_shared<Tiles>(0u);
        std::shared_ptr<Tiles> source = c.clone ? photoLayer() : nullptr;
        state.ResumeTiming();

        const Clock::time_point start = Clock::now();
        auto stroke = std::make_unique<Stroke>(target, brush, c.kind, paintColour, nullptr, false);
        if (source) {
            stroke->source = source;
            stroke->sourceDx = 100;
            stroke->sourceDy = 50;
        }
        for (size_t i = 0; i < samples.size(); ++i) {
            const Clock::time_point before = Clock::now();
            changed[i] = stroke->to(samples[i].x, samples[i].y, samples[i].p);
            segments[i] = std::chrono::duration<double>(Clock::now() - before).count();
        }
        total = std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();

        state.PauseTiming();
        stroke.reset();
        target.reset();
        source.reset();
        state.ResumeTiming();
    }
    if (checkBoxes)
        for (size_t i = 0; i < samples.size(); ++i)
            if (!near(changed[i], expected[i])) {
                char message[160];
                std::snprintf(message, sizeof message,
                              "sample %zu changed (%lld, %lld, %lld, %lld), its dabs' boxes are (%lld, %lld, %lld, %lld)", i,
                              (long long)changed[i].x, (long long)changed[i].y, (long long)changed[i].w,
                              (long long)changed[i].h, (long long)expected[i].x, (long long)expected[i].y,
                              (long long)expected[i].w, (long long)expected[i].h);
                fail(state, c.name, message);
                return;
            }
    state.counters["samples"] = double(samples.size());
    state.counters["dabs"] = double(dabs);
    state.counters["dabs_per_s"] = double(dabs) / total;
    state.counters["seg_mean_ms"] = total / double(samples.size()) * 1e3;
    state.counters["seg_p50_ms"] = percentileMs(segments, 0.5);
    state.counters["seg_p99_ms"] = percentileMs(segments, 0.99);
    state.counters["seg_max_ms"] = percentileMs(segments, 1.0);
}

void registerStroke(Case c) {
    const std::string name = c.name;
    benchmark::RegisterBenchmark(name.c_str(), [c = std::move(c)](benchmark::State& state) { runStroke(state, c); })
        ->Unit(benchmark::kSecond)
        ->UseRealTime()
        ->Iterations(1);
}

// Against libmypaint

// One constant 300-pixel soft round stroke (pressure does not reach size or opacity), so both
// engines place their dabs 30 pixels apart along the same samples. The peer is told the
// radius and dabs per radius; it reports the dabs it drew, to be compared with ours.
void brushVsMypaint(benchmark::State& state) {
    Case c;
    c.name = "brush_vs_mypaint_300";
    c.brush = [](BrushSettings& b) { b.pressureSize = false; };
    runStroke(state, c);
    if (state.error_occurred()) return;

    std::error_code error;
    fs::create_directories(folder, error);
    std::FILE* file = std::fopen(samplesFile.c_str(), "wb");
    if (!file) {
        fail(state, c.name, "cannot write the samples for the peer");
        return;
    }
    bool ok = true;
    for (const Sample& s : path()) {
        char line[96];
        char* end = line;
        for (double v : {s.x, s.y, s.p}) {
            end = std::to_chars(end, line + sizeof line - 2, v).ptr;
            *end++ = ' ';
        }
        end[-1] = '\n';
        ok = ok && std::fwrite(line, 1, size_t(end - line), file) == size_t(end - line);
    }
    if (std::fclose(file) != 0 || !ok) {
        fail(state, c.name, "cannot write the samples for the peer");
        return;
    }
    state.counters["path_px"] = pathLength();
    state.SetLabel("peer=peer_mypaint_stroke " + samplesFile.string() + " " + std::to_string(width) + " " +
                   std::to_string(height) + " 150 5");
}

[[maybe_unused]] const bool registered = [] {
    registerStroke({.name = "brush_round_soft_300"});
    registerStroke({.name = "brush_round_soft_40", .brush = [](BrushSettings& b) { b.size = 40; }});
    registerStroke({.name = "brush_round_soft_2000", .brush = [](BrushSettings& b) { b.size = 2000; }});
    registerStroke({.name = "brush_spatter_300",
                    .brush =
                        [](BrushSettings& b) {
                            b.scatter = 1;
                            b.scatterCount = 4;
                            b.sizeJitter = 0.5;
                            b.angleJitter = 1;
                        },
                    .tip = "Spatter"});
    registerStroke({.name = "brush_blur_300", .kind = StrokeKind::blur, .photo = true});
    registerStroke({.name = "brush_sharpen_300", .kind = StrokeKind::sharpen, .photo = true});
    registerStroke({.name = "brush_smudge_300", .kind = StrokeKind::smudge, .photo = true});
    registerStroke({.name = "brush_dodge_300", .kind = StrokeKind::dodge, .photo = true});
    registerStroke({.name = "brush_clone_300", .kind = StrokeKind::clone, .photo = true, .clone = true});
    benchmark::RegisterBenchmark("brush_vs_mypaint_300", brushVsMypaint)
        ->Unit(benchmark::kSecond)
        ->UseRealTime()
        ->Iterations(1);
    return true;
}();

} // namespace
