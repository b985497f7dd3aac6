// Peer: ImageMagick's -distort Barrel on the opaque photo-like picture, in
// memory, with the radial term of our Remove Distortion 50: we sample at
// r (1 - k r^2 / R^2) with k = 0.125 and R the half diagonal, and Barrel at
// r (A r^3 + B r^2 + C r + D) in units of half the shorter side, so A = C = 0,
// D = 1 and B = -k (half shorter side)^2 / R^2. Point filtering with bilinear
// interpolation is our sampling; edges repeat, as with our Edge Extension.
// Usage: peer_magick_barrel <width> <height> <most threads, 0 for all> [--reps N] [--threads T];
// prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/MagickPeer.hpp"
#include "peers/PeerMain.hpp"

#include <Magick++.h>

#include <algorithm>
#include <cstdint>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0, cap = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_magick_barrel", "most threads", width, height, cap, options))
        return 2;
    const int threads = vintor::bench::cappedThreads(cap, options.threads);
    const double k = 50.0 / 100 * 0.25;
    const double halfW = double(width) / 2, halfH = double(height) / 2;
    const double shorter = std::min(halfW, halfH);
    const double coefficients[4] = {0.0, -k * shorter * shorter / (halfW * halfW + halfH * halfH), 0.0, 1.0};
    return vintor::bench::timeOnPhoto(argv[0], threads, width, height, options.reps, [&](Magick::Image& image) -> double {
        image.modifyImage();
        MagickCore::Image* source = image.image();
        source->filter = MagickCore::PointFilter;
        source->interpolate = MagickCore::BilinearInterpolatePixel;
        MagickCore::SetImageVirtualPixelMethod(source, MagickCore::EdgeVirtualPixelMethod);
        return vintor::bench::timeCoreCall(width, height, "barrel distortion failed", [&](MagickCore::ExceptionInfo* e) {
            return MagickCore::DistortImage(source, MagickCore::BarrelDistortion, 4, coefficients, MagickCore::MagickFalse,
                                            e);
        });
    });
}
