// Peer: libvips median (its rank filter) of the opaque photo-like picture, three
// uchar bands in and out, into memory.
// Usage: peer_vips_median <width> <height> <radius> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"
#include "peers/VipsPeer.hpp"

#include <vips/vips.h>

#include <cstdint>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0, radius = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_vips_median", "radius", width, height, radius, options)) return 2;
    vintor::bench::keepFreedMemory();
    vintor::bench::startVips(argv[0], options.threads);
    // Every pixel is opaque: the three colour bands are all the work.
    const std::vector<uint8_t> bytes =
        vintor::bench::channelBytes(vintor::bench::photoPicture(width, height, 1), 3);
    const int rc = vintor::bench::timeReps(options.reps, [&]() -> double {
        return vintor::bench::timeVipsBands(bytes.data(), bytes.size(), width, height, 3, false, bytes.size(),
                                            [&](VipsImage* in, VipsImage** out) {
                                                return vips_median(in, out, int(2 * radius + 1), nullptr);
                                            });
    });
    vips_shutdown();
    return rc;
}
