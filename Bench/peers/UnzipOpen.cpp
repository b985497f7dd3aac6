// Peer: Info-ZIP "unzip -p" of the native file our open reads, every entry unpacked and checked
// against its CRC, the output thrown away.
// Usage: peer_unzip_open <archive> [--reps N] [--threads T]; prints seconds=<median>.
//
// Differences from our side, all in the peer's favour: unzip builds nothing from what it
// unpacks, while our open rebuilds the layers, their tiles and the document; it unpacks on one
// thread whatever --threads says.

#include "peers/PeerMain.hpp"
#include "peers/Spawn.hpp"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    vintor::bench::PeerOptions options;
    if (argc < 2 || !vintor::bench::parsePeerOptions(argc, argv, 2, options)) {
        std::fputs("usage: peer_unzip_open <archive> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    const std::vector<std::string> args = {"unzip", "-p", argv[1]};
    std::vector<double> times;
    for (int rep = 0; rep < options.reps; ++rep) {
        const auto start = std::chrono::steady_clock::now();
        if (!vintor::bench::runProgram(args, nullptr, true)) {
            std::fputs("unzip failed\n", stderr);
            return 1;
        }
        const auto stop = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double>(stop - start).count());
    }
    vintor::bench::printMedian(times);
    return 0;
}
