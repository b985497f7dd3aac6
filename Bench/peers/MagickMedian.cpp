// Peer: ImageMagick's -statistic Median (2r + 1)x(2r + 1) on the opaque photo-like
// picture, in memory.
// Usage: peer_magick_median <width> <height> <radius> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"

#include <Magick++.h>

#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0, radius = 0;
    vintor::bench::PeerOptions options;
    if (argc < 4 || !vintor::bench::parseNumber(argv[1], width) || !vintor::bench::parseNumber(argv[2], height) ||
        !vintor::bench::parseNumber(argv[3], radius) || width <= 0 || height <= 0 || radius < 0 ||
        !vintor::bench::parsePeerOptions(argc, argv, 4, options)) {
        std::fputs("usage: peer_magick_median <width> <height> <radius> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    vintor::bench::keepFreedMemory();
    Magick::InitializeMagick(argv[0]);
    Magick::ResourceLimits::thread(Magick::MagickSizeType(options.threads));
    // Pixels of this size must stay in memory, not go to a disk cache.
    Magick::ResourceLimits::area(Magick::MagickSizeType(width) * Magick::MagickSizeType(height) * 4);
    Magick::ResourceLimits::memory(Magick::MagickSizeType(width) * Magick::MagickSizeType(height) * 32);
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
