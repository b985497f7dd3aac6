// Peer: Info-ZIP "zip -5" (or the level given, "-1" to "-9") packing the entries of the native
// document into one archive, from files the benchmark wrote with exactly the bytes our save
// packs, then syncing the archive to storage as our save does. The entry files are read once
// before timing, so zip finds them in the page cache as ours finds the document in memory.
// Usage: peer_zip_save <entries folder> <archive> [-<level>] [--reps N] [--threads T]; prints
// seconds=<median> bytes=<archive size> nosync_seconds=<median of zip alone>.
//
// Differences from our side:
// - zip reads its input from files (just written, so from the page cache); ours from memory.
// - zip packs on one thread whatever --threads says; ours packs entries in parallel.
// - zip deflates "preview.png" too where that shrinks it; ours stores it.

#include "peers/PeerMain.hpp"
#include "peers/Spawn.hpp"

#include <fcntl.h>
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

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::string number(double v) {
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    return std::string(text, end);
}

// "-1" to "-9", zip's own way of naming its level.
bool isLevel(const char* arg) { return arg[0] == '-' && arg[1] >= '1' && arg[1] <= '9' && arg[2] == 0; }

// Reads a file through to its end; false when it cannot be read.
bool readThrough(const fs::path& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    static char chunk[1 << 16];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0) {
    }
    close(fd);
    return got == 0;
}

bool syncFile(const fs::path& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    vintor::bench::PeerOptions options;
    const bool levelGiven = argc > 3 && isLevel(argv[3]);
    if (argc < 3 || !vintor::bench::parsePeerOptions(argc, argv, levelGiven ? 4 : 3, options)) {
        std::fputs("usage: peer_zip_save <entries folder> <archive> [-<level>] [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    const fs::path folder = argv[1], archive = fs::absolute(argv[2]);

    // Every file, by its path inside the folder: the entry names. No folder entries.
    std::vector<std::string> args = {"zip", levelGiven ? argv[3] : "-5", "-q", "-X", archive.string()};
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) names.push_back(e.path().lexically_relative(folder).generic_string());
    if (names.empty()) {
        std::fputs("no entries to pack\n", stderr);
        return 1;
    }
    std::sort(names.begin(), names.end());
    args.insert(args.end(), names.begin(), names.end());
    for (const std::string& name : names)
        if (!readThrough(folder / name)) {
            std::fputs("cannot read an entry file\n", stderr);
            return 1;
        }

    std::vector<double> times, zipTimes;
    for (int rep = 0; rep < options.reps; ++rep) {
        // zip would update an archive that is there instead of writing a new one.
        fs::remove(archive);
        const auto start = std::chrono::steady_clock::now();
        if (!vintor::bench::runProgram(args, folder.c_str(), true)) {
            std::fputs("zip failed\n", stderr);
            return 1;
        }
        const auto packed = std::chrono::steady_clock::now();
        if (!syncFile(archive)) {
            std::fputs("cannot sync the archive\n", stderr);
            return 1;
        }
        const auto stop = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double>(stop - start).count());
        zipTimes.push_back(std::chrono::duration<double>(packed - start).count());
    }
    const std::string line = "seconds=" + number(median(times)) + " bytes=" +
                             number(double(fs::file_size(archive))) + " nosync_seconds=" + number(median(zipTimes));
    std::puts(line.c_str());
    fs::remove(archive);
    return 0;
}
