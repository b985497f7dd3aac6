// Peer: ImageMagick's -motion-blur 0x25+30, radius 0 (ImageMagick picks the width), sigma 25, angle 30, on the opaque photo-like picture, in memory.
// Usage: peer_magick_motion <width> <height> <thread cap> [--reps N] [--threads T]; a cap of 0
// leaves T as it is, a cap of 1 runs on one thread. Prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/MagickPeer.hpp"
#include "peers/PeerMain.hpp"

#include <Magick++.h>

#include <cstdint>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0, cap = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_magick_motion", "thread cap", width, height, cap, options))
        return 2;
    const int threads = vintor::bench::cappedThreads(cap, options.threads);
    return vintor::bench::timeOnPhoto(argv[0], threads, width, height, options.reps, [&](Magick::Image& image) -> double {
        return vintor::bench::timeCoreCall(width, height, "motion blur failed", [&](MagickCore::ExceptionInfo* e) {
            return MagickCore::MotionBlurImage(image.constImage(), 0.0, 25.0, 30.0, e);
        });
    });
}
