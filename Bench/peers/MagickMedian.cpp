// Peer: ImageMagick's -statistic Median (2r + 1)x(2r + 1) on the opaque photo-like
// picture, in memory.
// Usage: peer_magick_median <width> <height> <radius> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/MagickPeer.hpp"
#include "peers/PeerMain.hpp"

#include <Magick++.h>

#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0, radius = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_magick_median", "radius", width, height, radius, options)) return 2;
    vintor::bench::keepFreedMemory();
    vintor::bench::startMagick(argv[0], options.threads, width * height, 4, 32);
    std::vector<uint32_t> pixels = vintor::bench::photoPicture(width, height, 1);
    const size_t side = size_t(2 * radius + 1);
    try {
        return vintor::bench::timeReps(options.reps, [&]() -> double {
            Magick::Image image(size_t(width), size_t(height), "BGRA", Magick::CharPixel, pixels.data());
            // Every pixel is opaque: alpha need not be carried.
            image.matte(false);
            MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
            const auto start = std::chrono::steady_clock::now();
            MagickCore::Image* out =
                MagickCore::StatisticImage(image.constImage(), MagickCore::MedianStatistic, side, side, exception);
            const auto stop = std::chrono::steady_clock::now();
            const bool ok = out && out->columns == size_t(width) && out->rows == size_t(height);
            if (out) MagickCore::DestroyImage(out);
            MagickCore::DestroyExceptionInfo(exception);
            if (!ok) {
                std::fputs("median failed\n", stderr);
                return -1.0;
            }
            return std::chrono::duration<double>(stop - start).count();
        });
    } catch (const Magick::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
