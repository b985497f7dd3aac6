// Peer: ImageMagick's -statistic Median (2r + 1)x(2r + 1) on the opaque photo-like
// picture, in memory.
// Usage: peer_magick_median <width> <height> <radius> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/MagickPeer.hpp"
#include "peers/PeerMain.hpp"

#include <Magick++.h>

#include <cstdint>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0, radius = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_magick_median", "radius", width, height, radius, options)) return 2;
    const size_t side = size_t(2 * radius + 1);
    return vintor::bench::timeOnPhoto(argv[0], options.threads, width, height, options.reps, [&](Magick::Image& image) -> double {
        return vintor::bench::timeCoreCall(width, height, "median failed", [&](MagickCore::ExceptionInfo* e) {
            return MagickCore::StatisticImage(image.constImage(), MagickCore::MedianStatistic, side, side, e);
        });
    });
}
