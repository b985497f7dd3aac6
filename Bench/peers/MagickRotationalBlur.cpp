// Peer: ImageMagick's -rotational-blur 10 about the centre, on the opaque photo-like picture, in memory.
// Usage: peer_magick_rotational_blur <width> <height> <thread cap> [--reps N] [--threads T]; a cap of 0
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
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_magick_rotational_blur", "thread cap", width, height, cap, options))
        return 2;
    const int threads = vintor::bench::cappedThreads(cap, options.threads);
    return vintor::bench::timeOnPhoto(argv[0], threads, width, height, options.reps, [&](Magick::Image& image) -> double {
        return vintor::bench::timeCoreCall(width, height, "rotational blur failed", [&](MagickCore::ExceptionInfo* e) {
            return MagickCore::RotationalBlurImage(image.constImage(), 10.0, e);
        });
    });
}
