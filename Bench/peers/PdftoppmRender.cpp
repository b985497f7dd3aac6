// Peer: poppler's pdftoppm drawing one page of a PDF at a resolution into a PPM file
// ("pdftoppm -r <ppi> -f <page> -l <page> <pdf> <prefix>").
// Usage: peer_pdftoppm <pdf> <page> <ppi> <output prefix> [--reps N] [--threads T];
// prints seconds=<median>.
//
// Differences from our side: pdftoppm draws with poppler's own rasteriser (Splash), not
// Cairo, on one thread whatever --threads says; it paints the page white under the drawing
// and gives no alpha; its timing holds its start-up and the writing of the PPM file, ours
// holds reading the file and converting the pixels to straight alpha.

#include "peers/PeerMain.hpp"
#include "peers/Spawn.hpp"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    int page = 0, ppi = 0;
    vintor::bench::PeerOptions options;
    if (argc < 5 || !vintor::bench::parseNumber(argv[2], page) || !vintor::bench::parseNumber(argv[3], ppi) ||
        page < 1 || ppi < 1 || !vintor::bench::parsePeerOptions(argc, argv, 5, options)) {
        std::fputs("usage: peer_pdftoppm <pdf> <page> <ppi> <output prefix> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    const std::vector<std::string> args = {"pdftoppm", "-r", argv[3], "-f", argv[2], "-l", argv[2], argv[1], argv[4]};
    return vintor::bench::timeReps(options.reps, [&]() -> double {
        const auto start = std::chrono::steady_clock::now();
        if (!vintor::bench::runProgram(args, nullptr, true)) {
            std::fputs("pdftoppm failed\n", stderr);
            return -1.0;
        }
        const auto stop = std::chrono::steady_clock::now();
        return std::chrono::duration<double>(stop - start).count();
    });
}
