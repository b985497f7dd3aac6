// Saving and opening a native document of eight photo-like 6000 x 4000 layers, two of them
// masked, against Info-ZIP zip and unzip on the same entry bytes; and the peak memory of each.
//
// Peak memory is measured in fresh processes (this program run again for one task), each
// reading its own high-water mark, so neither this process's own document nor anything earlier
// benchmarks left behind counts in it.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"

#include "BenchPatterns.hpp"
#include "NativeDocument.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace vintor;
using namespace vintor::bench::native;
namespace fs = std::filesystem;

const fs::path folder = "/tmp/vintor-bench-native";
// The entries of the document as plain files, for the zip peer.
const fs::path entriesFolder = folder / "entries";
const fs::path benchFile = folder / "bench.vcpic";
const fs::path peerZip = folder / "peer.zip";
// Written and read by the processes that measure peak memory.
const fs::path memoryFile = folder / "memory.vcpic";

// Names the task of a process started to measure peak memory ("save" or "open").
constexpr const char* taskVariable = "VINTOR_BENCH_NATIVE_TASK";

// The document's pixel data: every layer's picture, and the masks as their planes hold them.
int64_t pixelBytes(const Document& doc) {
    int64_t bytes = 0;
    for (const LayerPtr& layer : doc.layers) {
        bytes += width * height * 4;
        if (layer->mask) bytes += layer->mask->bytes();
    }
    return bytes;
}

// Peak memory

// Where a process started for a task leaves its figures.
fs::path figuresFile(const std::string& task) { return folder / (task + ".memory"); }

// A figure of /proc/self/status in bytes ("VmRSS", "VmHWM"), or -1.
int64_t statusBytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == key + ":") {
            int64_t kib = -1;
            status >> kib;
            return kib < 0 ? -1 : kib * 1024;
        }
    return -1;
}

// Starts the high-water mark afresh from what the process holds now, so what came before
// (building the document to save) does not count; where the system refuses, it keeps counting
// from the program's start, which can only overstate the peak.
void restartPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5" << std::flush;
}

// What one task's process held: when it began, just before the operation, and at its peak.
// The peak is the high-water mark of the process's own memory during the operation: the
// resource usage a parent reads with wait4 is no use here, as a child that execs after vfork
// (posix_spawn) or fork starts its count from the parent's high-water mark.
struct Figures {
    int64_t start = -1;
    int64_t before = -1;
    int64_t peak = -1;
};

// What a process started for one task does: build and save, or open, then leave its figures.
void runTask(benchmark::State& state) {
    const std::string task = std::getenv(taskVariable);
    for (auto _ : state) {
        try {
            Figures f;
            f.start = statusBytes("VmRSS");
            if (task == "save") {
                const std::unique_ptr<Document> doc = makeDocument();
                restartPeak();
                f.before = statusBytes("VmRSS");
                VintorFile::save(*doc, memoryFile);
                f.peak = statusBytes("VmHWM");
            } else {
                restartPeak();
                f.before = statusBytes("VmRSS");
                const std::shared_ptr<Document> doc = VintorFile::load(memoryFile);
                f.peak = statusBytes("VmHWM");
                if (doc->layers.size() != layerCount) throw std::runtime_error("the document came back incomplete");
            }
            if (f.start < 0 || f.before < 0 || f.peak < 0) throw std::runtime_error("/proc/self/status cannot be read");
            std::ofstream out(figuresFile(task), std::ios::trunc);
            out << f.start << ' ' << f.before << ' ' << f.peak << '\n';
            if (!out.flush()) throw std::runtime_error("the figures cannot be written");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "native %s failed: %s\n", task.c_str(), e.what());
            std::_Exit(1);
        }
    }
}

// Registered only in a process started for a task, so no ordinary run sees it.
[[maybe_unused]] const bool taskRegistered = [] {
    if (std::getenv(taskVariable)) benchmark::RegisterBenchmark("native_task", runTask)->Iterations(1);
    return true;
}();

// Runs this program again for the task and returns the figures it left, the peak -1 when it failed.
Figures figuresOf(const std::string& task) {
    const Figures failure;
    fs::remove(figuresFile(task));
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--benchmark_filter=^native_task", taskSetting = std::string(taskVariable) + "=" + task;
    std::vector<char*> argv = {self.data(), filter.data(), nullptr};
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(taskSetting.data());
    envp.push_back(nullptr);

    // Its report and messages go to a log beside the files, out of this run's output.
    const std::string log = (folder / (task + ".log")).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return failure;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return failure;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return failure;
    Figures f;
    std::ifstream in(figuresFile(task));
    if (!(in >> f.start >> f.before >> f.peak) || f.peak < f.start) return failure;
    fs::remove(figuresFile(task));
    return f;
}

// Shared set-up

struct Setup {
    Figures save;
    Figures open;
    int64_t pixels = 0;
    std::unique_ptr<Document> doc;
    std::string error;
};

// Done once for both benchmarks: the peaks, then the document, its entry files and a saved
// file to open.
Setup& setup() {
    static Setup s = [] {
        Setup s;
        try {
            fs::create_directories(folder);
            s.save = figuresOf("save");
            if (s.save.peak >= 0) s.open = figuresOf("open");
            fs::remove(memoryFile);
            if (s.save.peak < 0 || s.open.peak < 0) {
                s.error = "measuring peak memory failed, see " + (folder / (s.save.peak < 0 ? "save.log" : "open.log")).string();
                return s;
            }
            s.doc = makeDocument();
            s.pixels = pixelBytes(*s.doc);
            writeEntries(*s.doc, entriesFolder);
            VintorFile::save(*s.doc, benchFile);
        } catch (const std::exception& e) {
            s.error = e.what();
        }
        return s;
    }();
    return s;
}

// The peak is counted above what the task's process held when it began (its program and
// libraries, reported as the baseline); for a save it includes the document being saved.
// extra is what the operation itself added to what the process held just before it.
void reportPeak(benchmark::State& state, const Setup& s, const std::string& name, const Figures& f) {
    const int64_t peak = f.peak - f.start;
    state.counters["pixel_bytes"] = double(s.pixels);
    state.counters["peak_" + name + "_bytes"] = double(peak);
    state.counters["peak_" + name + "_ratio"] = double(peak) / double(s.pixels);
    state.counters[name + "_baseline_bytes"] = double(f.start);
    state.counters[name + "_extra_bytes"] = double(f.peak - f.before);
}

void nativeSave(benchmark::State& state) {
    Setup& s = setup();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    for (auto _ : state) {
        try {
            VintorFile::save(*s.doc, benchFile);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    }
    if (state.error_occurred()) return;
    state.counters["bytes"] = double(fs::file_size(benchFile));
    reportPeak(state, s, "save", s.save);
    state.SetLabel("peer=peer_zip_save " + entriesFolder.string() + " " + peerZip.string());
}

void nativeOpen(benchmark::State& state) {
    Setup& s = setup();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    for (auto _ : state) {
        std::shared_ptr<Document> doc;
        try {
            doc = VintorFile::load(benchFile);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            continue;
        }
        // Freeing the document is not part of opening it.
        state.PauseTiming();
        if (doc->layers.size() != layerCount) state.SkipWithError("the document came back incomplete");
        doc.reset();
        state.ResumeTiming();
    }
    if (state.error_occurred()) return;
    state.counters["bytes"] = double(fs::file_size(benchFile));
    reportPeak(state, s, "open", s.open);
    state.SetLabel("peer=peer_unzip_open " + benchFile.string());
}

BENCHMARK(nativeSave)->Name("native_save/6000x4000x8")->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(nativeOpen)->Name("native_open/6000x4000x8")->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
