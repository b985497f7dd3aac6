// Peer: libvips' own command, "vips copy <png> <out.v>": the flat twin of the layered picture
// our open reads, decoded from PNG into libvips' native file, on VIPS_CONCURRENCY threads.
// Usage: peer_vips_copy <png> <out.v> [--reps N] [--threads T]; prints seconds=<median>.
//
// The program's start-up lies inside the timing, as File > Open's does on our side.

#include "peers/PeerMain.hpp"
#include "peers/Spawn.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    vintor::bench::PeerOptions options;
    if (argc < 3 || !vintor::bench::parsePeerOptions(argc, argv, 3, options)) {
        std::fputs("usage: peer_vips_copy <png> <out.v> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    setenv("VIPS_CONCURRENCY", std::to_string(options.threads).c_str(), 1);
    const std::vector<std::string> args = {"vips", "copy", argv[1], argv[2]};
    std::vector<double> times;
    for (int rep = 0; rep < options.reps + 1; ++rep) {
        std::filesystem::remove(argv[2]);
        const auto start = std::chrono::steady_clock::now();
        if (!vintor::bench::runProgram(args, nullptr, true)) {
            std::fputs("vips copy failed\n", stderr);
            return 1;
        }
        const auto stop = std::chrono::steady_clock::now();
        // The first run only brings the program and the PNG into memory, as our side's warm-up does.
        if (rep > 0) times.push_back(std::chrono::duration<double>(stop - start).count());
    }
    std::filesystem::remove(argv[2]);
    vintor::bench::printMedian(times);
    return 0;
}
