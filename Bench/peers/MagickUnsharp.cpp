// Peer: ImageMagick's -unsharp 0x2+1+0 (sigma 2, amount 100 %, no threshold) on the
// opaque photo-like picture, in memory.
// Usage: peer_magick_unsharp <width> <height> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/MagickPeer.hpp"
#include "peers/PeerMain.hpp"

#include <Magick++.h>

#include <cstdint>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_magick_unsharp", width, height, options)) return 2;
    return vintor::bench::timeOnPhoto(argv[0], options.threads, width, height, options.reps, [&](Magick::Image& image) -> double {
        return vintor::bench::timeImageCall(image, width, height, [&] { image.unsharpmask(0.0, 2.0, 1.0, 0.0); });
    });
}
