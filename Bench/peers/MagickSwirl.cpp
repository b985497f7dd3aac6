// Peer: ImageMagick's -swirl 360 (a full turn at the centre, nothing at the rim) on the
// opaque photo-like picture, in memory, sampling bilinearly as our Twirl does.
// Usage: peer_magick_swirl <width> <height> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/MagickPeer.hpp"
#include "peers/PeerMain.hpp"

#include <Magick++.h>

#include <cstdint>
#include <optional>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_magick_swirl", width, height, options)) return 2;
    return vintor::bench::timeOnPhoto(argv[0], options.threads, width, height, options.reps, [&](Magick::Image& image) -> double {
        image.interpolate(MagickCore::BilinearInterpolatePixel);
        return vintor::bench::timeImageCall(image, width, std::nullopt, [&] { image.swirl(360.0); });
    });
}
