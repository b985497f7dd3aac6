// Peer: libvips rank taking the largest of each 11 x 11 window (index 120 of 121) on the
// opaque photo-like picture, four uchar bands (RGBA) in and out, into memory.
// Usage: peer_vips_rank <width> <height> <radius> <cores> [--reps N] [--threads T];
// cores 0 uses T threads, any other number that many. Prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"
#include "peers/VipsPeer.hpp"

#include <vips/vips.h>

#include <cstdint>
#include <vector>

int main(int argc, char** argv) {
    using namespace vintor::bench;
    int64_t width = 0, height = 0, radius = 0, cores = 0;
    PeerOptions options;
    if (!parseSizeArgs(argc, argv, "peer_vips_rank", "radius", "cores", width, height, radius, cores, options)) return 2;
    keepFreedMemory();
    startVips(argv[0], cores > 0 ? int(cores) : options.threads);
    const std::vector<uint8_t> bytes = channelBytes(photoPicture(width, height, 1), 4);
    const int side = int(2 * radius + 1);
    return timeReps(options.reps, [&]() -> double {
        return timeVipsBands(bytes.data(), bytes.size(), width, height, 4, false, bytes.size(),
                             [&](VipsImage* in, VipsImage** out) {
                                 return vips_rank(in, out, side, side, side * side - 1, nullptr);
                             });
    });
}
