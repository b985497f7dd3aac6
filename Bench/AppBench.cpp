// The editor itself, started as a user starts it: the time from launch to the start window,
// from asking to open the native benchmark's document, or one of 20,000 small layers, to its
// picture on the screen, and from the quit command with five big pictures open to the end of
// the process.
// The program reports these times itself when VINTOR_TIMING is set (for the quit, the moment
// of the command; the end is seen here); each run is a fresh process with its own settings
// folder, on Qt's offscreen screen unless a display is set.

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include "NativeDocument.hpp"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace vintor;
namespace fs = std::filesystem;

const fs::path folder = "/tmp/vintor-bench-app";
const fs::path document = folder / "eight-layers.vcpic";

// The steady clock's reading in seconds, as the editor reports it.
double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs the editor with VINTOR_TIMING=value and the files as its arguments and gives the
// name=seconds lines it printed, with "ended" for when the process had ended.
std::map<std::string, double> runEditor(const std::string& value, const std::vector<fs::path>& files = {}) {
    std::vector<std::string> args{VINTOR_APP_PATH};
    for (const auto& file : files) args.push_back(file.string());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        setenv("VINTOR_TIMING", value.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execv(VINTOR_APP_PATH, argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, size_t(n));
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const double ended = steadyNow();
    std::map<std::string, double> times{{"ended", ended}};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return times;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        double seconds = 0;
        if (std::from_chars(line.data() + eq + 1, line.data() + line.size(), seconds).ec == std::errc())
            times[line.substr(0, eq)] = seconds;
    }
    return times;
}

void appLaunch(benchmark::State& state) {
    fs::create_directories(folder);
    for (auto _ : state) {
        const auto times = runEditor("1");
        if (!times.count("launch")) {
            state.SkipWithError("the editor did not report its launch");
            return;
        }
        state.SetIterationTime(times.at("launch"));
    }
}

void appOpen(benchmark::State& state) {
    fs::create_directories(folder);
    if (!fs::exists(document)) {
        try {
            VintorFile::save(*bench::native::makeDocument(), document);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    for (auto _ : state) {
        const auto times = runEditor(document.string());
        if (!times.count("open")) {
            state.SkipWithError("the editor did not report opening the document");
            return;
        }
        state.SetIterationTime(times.at("open"));
    }
}

// 20,000 layers of 16 x 16 pixels each, scattered over a 2000 x 2000 picture.
void appOpenManyLayers(benchmark::State& state) {
    constexpr int64_t side = 2000, patch = 16, count = 20'000;
    const fs::path many = folder / "many-layers.vcpic";
    fs::create_directories(folder);
    if (!fs::exists(many)) {
        try {
            Document doc(side, side);
            Bitmap32 pixels(patch, patch);
            for (int64_t k = 0; k < count; ++k) {
                auto layer = std::make_shared<RasterLayer>();
                layer->name = "Layer " + std::to_string(k + 1);
                pixels.fill(0xFF000000u | uint32_t(k * 2654435761u & 0xFFFFFFu));
                layer->pixels->writeRect(k * 37 % (side - patch), k * 53 % (side - patch), pixels);
                doc.add(std::static_pointer_cast<Layer>(layer));
            }
            // Written under another name first, so a run cut short never leaves half a file.
            const fs::path part = folder / "many-layers-part.vcpic";
            VintorFile::save(doc, part);
            fs::rename(part, many);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    for (auto _ : state) {
        const auto times = runEditor(many.string());
        if (!times.count("open")) {
            state.SkipWithError("the editor did not report opening the document");
            return;
        }
        state.SetIterationTime(times.at("open"));
        if (times.count("held_mb")) state.counters["held_mb"] = times.at("held_mb");
    }
}

// Five photo-like pictures of 6000 x 4000 pixels open, nothing unsaved: from the quit
// command to the end of the process.
void appQuit(benchmark::State& state) {
    constexpr uint32_t pictures = 5;
    fs::create_directories(folder);
    std::vector<fs::path> files;
    for (uint32_t k = 0; k < pictures; ++k) {
        files.push_back(folder / ("quit-" + std::to_string(k + 1) + ".vcpic"));
        if (fs::exists(files.back())) continue;
        try {
            Document doc(bench::native::width, bench::native::height);
            auto layer = std::make_shared<RasterLayer>();
            layer->name = "Photo";
            const bench::PhotoPattern photo(bench::native::width, bench::native::height, k);
            bench::native::fillPlane(*layer->pixels,
                                     [&](int64_t y, uint32_t* out) { photo.row(y, 0, bench::native::width, out); });
            doc.add(std::static_pointer_cast<Layer>(layer));
            const fs::path part = folder / "quit-part.vcpic";
            VintorFile::save(doc, part);
            fs::rename(part, files.back());
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    for (auto _ : state) {
        const auto times = runEditor("quit", files);
        if (!times.count("quit_at")) {
            state.SkipWithError("the editor did not report its quit");
            return;
        }
        state.SetIterationTime(times.at("ended") - times.at("quit_at"));
    }
}

BENCHMARK(appLaunch)->Name("app_launch_to_start_window")->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(appOpen)->Name("app_open/6000x4000x8")->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(appOpenManyLayers)->Name("native_open_many_layers")->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(appQuit)->Name("app_quit_5")->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace
