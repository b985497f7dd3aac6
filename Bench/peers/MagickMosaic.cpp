// Peer: ImageMagick's -scale 1/cell then -scale cell on the opaque photo-like
// picture, in memory: the mean of every cell x cell square spread back over it.
// Usage: peer_magick_mosaic <width> <height> <cell> <thread cap, 0 for none> [--reps N] [--threads T];
// prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/MagickPeer.hpp"
#include "peers/PeerMain.hpp"

#include <Magick++.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0, cell = 0, cap = 0;
    vintor::bench::PeerOptions options;
    if (argc < 5 || !vintor::bench::parseNumber(argv[1], width) || !vintor::bench::parseNumber(argv[2], height) ||
        !vintor::bench::parseNumber(argv[3], cell) || !vintor::bench::parseNumber(argv[4], cap) || width <= 0 ||
        height <= 0 || cell <= 0 || cap < 0 || !vintor::bench::parsePeerOptions(argc, argv, 5, options)) {
        std::fputs("usage: peer_magick_mosaic <width> <height> <cell> <thread cap> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    const int threads = cap > 0 ? std::min(options.threads, int(cap)) : options.threads;
    vintor::bench::keepFreedMemory();
    vintor::bench::startMagick(argv[0], threads, width * height, 4, 32);
    std::vector<uint32_t> pixels = vintor::bench::photoPicture(width, height, 1);
    const size_t smallWidth = size_t((width + cell - 1) / cell), smallHeight = size_t((height + cell - 1) / cell);
    try {
        return vintor::bench::timeReps(options.reps, [&]() -> double {
            Magick::Image image(size_t(width), size_t(height), "BGRA", Magick::CharPixel, pixels.data());
            // Every pixel is opaque: alpha need not be carried.
            image.matte(false);
            MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
            const auto start = std::chrono::steady_clock::now();
            MagickCore::Image* small = MagickCore::ScaleImage(image.constImage(), smallWidth, smallHeight, exception);
            MagickCore::Image* out =
                small ? MagickCore::ScaleImage(small, size_t(width), size_t(height), exception) : nullptr;
            const auto stop = std::chrono::steady_clock::now();
            const bool ok = out && out->columns == size_t(width) && out->rows == size_t(height);
            if (small) MagickCore::DestroyImage(small);
            if (out) MagickCore::DestroyImage(out);
            MagickCore::DestroyExceptionInfo(exception);
            if (!ok) {
                std::fputs("scale failed\n", stderr);
                return -1.0;
            }
            return std::chrono::duration<double>(stop - start).count();
        });
    } catch (const Magick::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
