// Peer: libvips gaussblur of the opaque photo-like picture as four uchar bands (blue,
// green, red, alpha as in memory), written into memory. The picture is opaque, so its
// premultiplied and straight forms agree and the fast integer path gives the same result.
// Usage: peer_vips_gaussblur_rgba <width> <height> <sigma> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"
#include "peers/VipsPeer.hpp"

#include <vips/vips.h>

#include <cstdint>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0;
    double sigma = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_vips_gaussblur_rgba", "sigma", width, height, sigma, options)) return 2;
    vintor::bench::keepFreedMemory();
    vintor::bench::startVips(argv[0], options.threads);
    const std::vector<uint32_t> pixels = vintor::bench::photoPicture(width, height, 1);
    const size_t bytes = pixels.size() * 4;
    return vintor::bench::timeReps(options.reps, [&]() -> double {
        return vintor::bench::timeVipsBands(pixels.data(), bytes, width, height, 4, false, bytes,
                                            [&](VipsImage* in, VipsImage** out) {
                                                return vips_gaussblur(in, out, sigma, nullptr);
                                            });
    });
}
