// Peer: ImageMagick's mogrify doing the batch benchmark's work on every JPEG of a folder
// (made by the benchmark with our JPEG writer before it ran): inverted, Gaussian blur of
// sigma 2, halved with the Catmull-Rom cubic and written at quality 90 into the output folder,
// run as a program on the threads given: its whole run, start-up included, is timed, then
// the outputs are synced to storage as our safe writer does for each file.
// Usage: peer_mogrify <pictures folder> <output folder> [--reps N] [--threads T]; prints
// seconds=<median> nosync_seconds=<median without the sync> pictures=<count>. One run is
// minutes of 50 pictures, so at most 3 are timed, and none goes before them to warm up: the
// benchmark has just written and read the files, and nothing else of a run outlives it.
//
// Differences from our side:
// - mogrify works at 16 bits a channel (Debian's Q16 build); ours at 8.
// - It opens no windows, keeps no undo history and writes each file in place, where ours
//   writes a temporary file and moves it in under a free name.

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
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string number(double v) {
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    return std::string(text, end);
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool syncPath(const fs::path& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// The folder's ".jpg" files, sorted by name.
std::vector<fs::path> jpegFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().extension() == ".jpg") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Removes what the folder holds, leaving the folder; false when something stays.
bool emptyFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) fs::remove_all(entry.path(), error);
    return !error && fs::is_empty(folder, error);
}

} // namespace

int main(int argc, char** argv) {
    vintor::bench::PeerOptions options;
    if (argc < 3 || !vintor::bench::parsePeerOptions(argc, argv, 3, options)) {
        std::fputs("usage: peer_mogrify <pictures folder> <output folder> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    const fs::path pictures = argv[1], output = argv[2];
    const std::vector<fs::path> files = jpegFiles(pictures);
    if (files.empty()) {
        std::fprintf(stderr, "no JPEG files in %s\n", pictures.c_str());
        return 1;
    }
    // Debian's policy would send 4000 x 3000 pictures at 16 bits a channel to a disk cache;
    // the policy beside this program keeps them in memory.
    const fs::path policy = fs::canonical("/proc/self/exe").parent_path() / "magick-psd";
    setenv("MAGICK_CONFIGURE_PATH", policy.c_str(), 1);
    std::vector<std::string> args = {"mogrify",  "-limit",   "thread", std::to_string(options.threads),
                                      "-negate",  "-blur",    "0x2",    "-filter",
                                      "Catrom",   "-resize",  "50%",    "-quality",
                                      "90",       "-path",    output.string()};
    for (const fs::path& file : files) args.push_back(file.string());

    std::vector<double> times, runTimes;
    for (int rep = 0; rep < std::min(options.reps, 3); ++rep) {
        if (!emptyFolder(output)) {
            std::fprintf(stderr, "cannot empty %s\n", output.c_str());
            return 1;
        }
        const auto start = std::chrono::steady_clock::now();
        if (!vintor::bench::runProgram(args, nullptr, true)) {
            std::fputs("mogrify failed (is imagemagick installed?)\n", stderr);
            return 1;
        }
        const auto ran = std::chrono::steady_clock::now();
        for (const fs::path& file : files)
            if (!syncPath(output / file.filename())) {
                std::fprintf(stderr, "mogrify wrote no %s\n", file.filename().c_str());
                return 1;
            }
        if (!syncPath(output)) {
            std::fputs("cannot sync the output folder\n", stderr);
            return 1;
        }
        const auto stop = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double>(stop - start).count());
        runTimes.push_back(std::chrono::duration<double>(ran - start).count());
    }
    const std::string line = "seconds=" + number(median(times)) + " nosync_seconds=" + number(median(runTimes)) +
                             " pictures=" + number(double(files.size()));
    std::puts(line.c_str());
    return 0;
}
