// Peer: ImageMagick's -wave 20x120 (amplitude 20, wavelength 120: our Wave's defaults) on
// the opaque photo-like picture, in memory, sampling bilinearly as our Wave does.
// ImageMagick moves pixels up and down only and makes the picture 2 x 20 rows higher.
// Usage: peer_magick_wave <width> <height> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/MagickPeer.hpp"
#include "peers/PeerMain.hpp"

#include <Magick++.h>

#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_magick_wave", width, height, options)) return 2;
    vintor::bench::keepFreedMemory();
    vintor::bench::startMagick(argv[0], options.threads, width * height, 4, 32);
    std::vector<uint32_t> pixels = vintor::bench::photoPicture(width, height, 1);
    try {
        return vintor::bench::timeReps(options.reps, [&]() -> double {
            Magick::Image image(size_t(width), size_t(height), "BGRA", Magick::CharPixel, pixels.data());
            // Every pixel is opaque: alpha need not be carried.
            image.matte(false);
            image.interpolate(MagickCore::BilinearInterpolatePixel);
            const auto start = std::chrono::steady_clock::now();
            image.wave(20.0, 120.0);
            const auto stop = std::chrono::steady_clock::now();
            if (image.columns() != size_t(width)) {
                std::fputs("unexpected result size\n", stderr);
                return -1.0;
            }
            return std::chrono::duration<double>(stop - start).count();
        });
    } catch (const Magick::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
