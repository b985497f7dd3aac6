// Peer: ImageMagick's -gaussian-blur 0x<sigma> of the opaque photo-like picture, in memory.
// Usage: peer_magick_gaussian_blur <width> <height> <sigma> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/MagickPeer.hpp"
#include "peers/PeerMain.hpp"

#include <Magick++.h>

#include <cstdint>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0;
    double sigma = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_magick_gaussian_blur", "sigma", width, height, sigma, options)) return 2;
    vintor::bench::keepFreedMemory();
    vintor::bench::startMagick(argv[0], options.threads, width * height, 2, 16);
    const std::vector<uint32_t> pixels = vintor::bench::photoPicture(width, height, 1);
    return vintor::bench::timeMagickReps(options.reps, [&]() -> double {
        Magick::Image image = vintor::bench::opaqueImage(width, height, pixels);
        return vintor::bench::timeImageCall(image, width, height, [&] { image.gaussianBlur(0, sigma); });
    });
}
