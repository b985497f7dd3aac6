// Peer: ImageMagick's -paint (OilPaintImage) on the opaque photo-like picture, in
// memory.
// Usage: peer_magick_paint <width> <height> <radius> <most threads, 0 for any>
//        [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/MagickPeer.hpp"
#include "peers/PeerMain.hpp"

#include <Magick++.h>

#include <cstdint>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0, radius = 0;
    int most = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_magick_paint", "radius", "most threads", width, height, radius,
                                      most, options))
        return 2;
    // The single-core comparison holds the peer to one thread whatever the runner offers.
    const int threads = vintor::bench::cappedThreads(most, options.threads);
    return vintor::bench::timeOnPhoto(argv[0], threads, width, height, options.reps, [&](Magick::Image& image) -> double {
        return vintor::bench::timeCoreCall(width, height, "oil paint failed", [&](MagickCore::ExceptionInfo* e) {
            // What "-paint <radius>" calls.
            return MagickCore::OilPaintImage(image.constImage(), double(radius), e);
        });
    });
}
