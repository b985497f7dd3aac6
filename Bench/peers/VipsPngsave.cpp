// Peer: libvips writing the photo as an 8-bit RGBA PNG into memory, at zlib level 2 with
// adaptive filtering (libpng's per-row choice among all five filters), as our writer does.
// The pixels are handed over as R, G, B, A bytes made before any timing.
// Usage: peer_vips_pngsave <w> <h> [--reps N] [--threads T]; prints seconds=<median> bytes=<n>.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"
#include "peers/VipsPeer.hpp"

#include <vips/vips.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    int64_t w = 0, h = 0;
    vintor::bench::PeerOptions options;
    if (argc < 3 || !vintor::bench::parseNumber(argv[1], w) || !vintor::bench::parseNumber(argv[2], h) || w <= 0 ||
        h <= 0) {
        std::fputs("usage: peer_vips_pngsave <w> <h> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    if (!vintor::bench::parsePeerOptions(argc, argv, 3, options)) {
        std::fputs("bad option\n", stderr);
        return 2;
    }
    vintor::bench::startVips(argv[0], options.threads);
    const std::vector<uint8_t> rgba = vintor::bench::channelBytes(vintor::bench::photoPicture(w, h, 0), 4);
    vintor::bench::timeVipsSave(rgba, w, h, 4, options.reps, [&](VipsImage* image, void** file, size_t* bytes) {
        return vips_pngsave_buffer(image, file, bytes, "compression", 2, "filter", VIPS_FOREIGN_PNG_FILTER_ALL,
                                   "interlace", FALSE, "strip", TRUE, nullptr);
    });
    return 0;
}
