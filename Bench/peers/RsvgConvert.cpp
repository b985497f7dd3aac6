// Peer: librsvg's rsvg-convert drawing the benchmark's SVG file (made by the shared
// generator and written to a temporary file before timing) at the size given and writing
// it as a PNG file, run as a program: its whole run, start-up included, is timed, then the
// PNG is synced to storage as our safe writer does. The start-up alone is measured on a
// drawing of one pixel.
// Usage: peer_rsvg_convert <width> <height> [--reps N] [--threads T]; prints seconds=<median>
// bytes=<PNG size> nosync_seconds=<median without the sync> startup_seconds=<median>.
//
// Differences from our side:
// - rsvg-convert reads the file from the page cache; ours has the bytes in memory.
// - It draws and compresses on one thread whatever --threads says; ours compresses on all.
// - Cairo's PNG writer deflates at libpng's default level 6; ours at level 2.

#include "SvgDrawing.hpp"
#include "peers/PeerMain.hpp"
#include "peers/Spawn.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string number(double v) {
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    return std::string(text, end);
}

bool syncPath(const fs::path& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

bool writeText(const fs::path& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Removes the folder and what is in it when left.
struct Folder {
    fs::path path;
    ~Folder() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

} // namespace

int main(int argc, char** argv) {
    int64_t width = 0, height = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_rsvg_convert", width, height, options)) return 2;
    std::string pattern = (fs::temp_directory_path() / "vintor-peer-rsvg-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::fputs("cannot make a temporary folder\n", stderr);
        return 1;
    }
    Folder folder{pattern};
    const fs::path input = folder.path / "drawing.svg", output = folder.path / "drawing.png";
    const fs::path tiny = folder.path / "tiny.svg", tinyOutput = folder.path / "tiny.png";
    if (!writeText(input, vintor::bench::svgDrawing()) ||
        !writeText(tiny, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"/>")) {
        std::fputs("cannot write the drawing\n", stderr);
        return 1;
    }
    const std::vector<std::string> args = {"rsvg-convert", "-w", std::to_string(width), "-h", std::to_string(height),
                                           "-f", "png", "-o", output.string(), input.string()};
    const std::vector<std::string> tinyArgs = {"rsvg-convert", "-w", "1", "-h", "1", "-f", "png",
                                               "-o", tinyOutput.string(), tiny.string()};

    std::vector<double> times, drawTimes, startTimes;
    for (int rep = 0; rep < options.reps + 1; ++rep) {
        std::error_code ignored;
        fs::remove(output, ignored);
        const auto start = std::chrono::steady_clock::now();
        if (!vintor::bench::runProgram(args, nullptr, true)) {
            std::fputs("rsvg-convert failed (is librsvg2-bin installed?)\n", stderr);
            return 1;
        }
        const auto drawn = std::chrono::steady_clock::now();
        if (!syncPath(output) || !syncPath(folder.path)) {
            std::fputs("cannot sync the PNG\n", stderr);
            return 1;
        }
        const auto stop = std::chrono::steady_clock::now();
        const auto tinyStart = std::chrono::steady_clock::now();
        if (!vintor::bench::runProgram(tinyArgs, nullptr, true)) {
            std::fputs("rsvg-convert failed on one pixel\n", stderr);
            return 1;
        }
        const auto tinyStop = std::chrono::steady_clock::now();
        // The first run only warms the page cache, as our side's first run warms its heap.
        if (rep == 0) continue;
        times.push_back(std::chrono::duration<double>(stop - start).count());
        drawTimes.push_back(std::chrono::duration<double>(drawn - start).count());
        startTimes.push_back(std::chrono::duration<double>(tinyStop - tinyStart).count());
    }
    const std::string line = "seconds=" + number(median(times)) + " bytes=" + number(double(fs::file_size(output))) +
                             " nosync_seconds=" + number(median(drawTimes)) +
                             " startup_seconds=" + number(median(startTimes));
    std::puts(line.c_str());
    return 0;
}
