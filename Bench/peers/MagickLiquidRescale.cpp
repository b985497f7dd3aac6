// Peer: ImageMagick's -liquid-rescale 75x100%! (liblqr's seam carving) of the
// opaque photo-like picture, in memory: three quarters as wide, as tall as before.
// Usage: peer_magick_liquid_rescale <width> <height> [--reps N] [--threads T];
// prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/MagickPeer.hpp"
#include "peers/PeerMain.hpp"

#include <Magick++.h>

#include <cstdint>
#include <optional>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_magick_liquid_rescale", width, height, options)) return 2;
    const int64_t narrow = width * 3 / 4;
    return vintor::bench::timeOnPhoto(argv[0], options.threads, width, height, options.reps, [&](Magick::Image& image) -> double {
        return vintor::bench::timeImageCall(image, narrow, height,
                                            [&] { image.liquidRescale(Magick::Geometry("75x100%!")); });
    });
}
