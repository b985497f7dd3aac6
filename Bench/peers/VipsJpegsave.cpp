// Peer: libvips writing the photo as a baseline JPEG into memory at the given quality with
// our writer's settings: 4:2:0 chroma subsampling always (libvips would drop it at quality
// 90 and above), the standard Huffman tables (no optimised coding), no metadata.
// The pixels are handed over as R, G, B bytes made before any timing.
// Usage: peer_vips_jpegsave <w> <h> <quality> [--reps N] [--threads T]; prints seconds=<median> bytes=<n>.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"
#include "peers/VipsPeer.hpp"

#include <vips/vips.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    int64_t w = 0, h = 0, quality = 0;
    vintor::bench::PeerOptions options;
    if (argc < 4 || !vintor::bench::parseNumber(argv[1], w) || !vintor::bench::parseNumber(argv[2], h) ||
        !vintor::bench::parseNumber(argv[3], quality) || w <= 0 || h <= 0) {
        std::fputs("usage: peer_vips_jpegsave <w> <h> <quality> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    if (!vintor::bench::parsePeerOptions(argc, argv, 4, options)) {
        std::fputs("bad option\n", stderr);
        return 2;
    }
    vintor::bench::startVips(argv[0], options.threads);
    const std::vector<uint8_t> rgb = vintor::bench::channelBytes(vintor::bench::photoPicture(w, h, 0), 3);
    vintor::bench::timeVipsSave(rgb, w, h, 3, options.reps, [&](VipsImage* image, void** file, size_t* bytes) {
        return vips_jpegsave_buffer(image, file, bytes, "Q", int(quality), "subsample_mode", VIPS_FOREIGN_SUBSAMPLE_ON,
                                    "optimize_coding", FALSE, "interlace", FALSE, "strip", TRUE, nullptr);
    });
    return 0;
}
