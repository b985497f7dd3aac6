// Peer: ImageMagick's -modulate 100,120,116 (saturation × 1.2, hue turned by 28.8°) on an
// opaque colour picture, in memory.
// Usage: peer_magick_modulate <width> <height> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/MagickPeer.hpp"
#include "peers/PeerMain.hpp"

#include <Magick++.h>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    vintor::bench::keepFreedMemory();
    int64_t width = 0, height = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_magick_modulate", width, height, options)) return 2;
    vintor::bench::startMagick(argv[0], options.threads, width * height, 2, 16);

    // The benchmark's picture, opaque (in memory: blue, green, red, alpha).
    std::vector<uint32_t> pixels = vintor::bench::rgbaPattern(width, height);
    for (uint32_t& p : pixels) p |= 0xFF000000u;
    std::vector<double> times;
    try {
        for (int rep = 0; rep < options.reps; ++rep) {
            Magick::Image image = vintor::bench::opaqueImage(width, height, pixels);
            const double seconds =
                vintor::bench::timeImageCall(image, width, height, [&] { image.modulate(100.0, 120.0, 116.0); });
            if (seconds < 0) return 1;
            times.push_back(seconds);
        }
    } catch (const Magick::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    vintor::bench::printMedian(times);
    return 0;
}
