// Peer: LibRaw's dcraw_emu decoding a camera-raw file to 16-bit linear RGB with
// the camera's white balance in linear sRGB by AHD ("dcraw_emu -4 -w -o 1 -q 3
// -Z - <file>"), its output written to standard output, which is /dev/null.
// Usage: peer_dcraw_emu <file> [--reps N] [--threads T]; prints seconds=<median>.
//
// Differences from our side: dcraw_emu's whole run, start-up and the writing of
// its PPM stream included, is timed; ours keeps the samples in memory and turns
// them upright itself. Both use LibRaw's OpenMP threads, however many --threads says.

#include "peers/PeerMain.hpp"
#include "peers/Spawn.hpp"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    vintor::bench::PeerOptions options;
    if (argc < 2 || !vintor::bench::parsePeerOptions(argc, argv, 2, options)) {
        std::fputs("usage: peer_dcraw_emu <file> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    const std::vector<std::string> args = {"dcraw_emu", "-4", "-w", "-o", "1", "-q", "3", "-Z", "-", argv[1]};
    return vintor::bench::timeReps(options.reps, [&]() -> double {
        const auto start = std::chrono::steady_clock::now();
        if (!vintor::bench::runProgram(args, nullptr, true)) {
            std::fputs("dcraw_emu failed\n", stderr);
            return -1.0;
        }
        const auto stop = std::chrono::steady_clock::now();
        return std::chrono::duration<double>(stop - start).count();
    });
}
