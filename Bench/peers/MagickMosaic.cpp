// Peer: ImageMagick's -scale 1/cell then -scale cell on the opaque photo-like
// picture, in memory: the mean of every cell x cell square spread back over it.
// Usage: peer_magick_mosaic <width> <height> <cell> <thread cap, 0 for none> [--reps N] [--threads T];
// prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/MagickPeer.hpp"
#include "peers/PeerMain.hpp"

#include <Magick++.h>

#include <cstdint>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0, cell = 0, cap = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_magick_mosaic", "cell", "thread cap", width, height, cell, cap,
                                      options))
        return 2;
    if (cell == 0) {
        vintor::bench::printSizeUsage("peer_magick_mosaic", "cell", "thread cap");
        return 2;
    }
    const int threads = vintor::bench::cappedThreads(cap, options.threads);
    const size_t smallWidth = size_t((width + cell - 1) / cell), smallHeight = size_t((height + cell - 1) / cell);
    return vintor::bench::timeOnPhoto(argv[0], threads, width, height, options.reps, [&](Magick::Image& image) -> double {
        MagickCore::Image* small = nullptr;
        const double seconds = vintor::bench::timeCoreCall(width, height, "scale failed", [&](MagickCore::ExceptionInfo* e) {
            small = MagickCore::ScaleImage(image.constImage(), smallWidth, smallHeight, e);
            return small ? MagickCore::ScaleImage(small, size_t(width), size_t(height), e) : nullptr;
        });
        if (small) MagickCore::DestroyImage(small);
        return seconds;
    });
}
