// Peer: ImageMagick's -wave 20x120 (amplitude 20, wavelength 120: our Wave's defaults) on
// the opaque photo-like picture, in memory, sampling bilinearly as our Wave does.
// ImageMagick moves pixels up and down only and makes the picture 2 x 20 rows higher.
// Usage: peer_magick_wave <width> <height> [--reps N] [--threads T]; prints seconds=<median>.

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
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_magick_wave", width, height, options)) return 2;
    return vintor::bench::timeOnPhoto(argv[0], options.threads, width, height, options.reps, [&](Magick::Image& image) -> double {
        image.interpolate(MagickCore::BilinearInterpolatePixel);
        return vintor::bench::timeImageCall(image, width, std::nullopt, [&] { image.wave(20.0, 120.0); });
    });
}
