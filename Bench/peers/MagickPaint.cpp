// Peer: ImageMagick's -paint (OilPaintImage) on the opaque photo-like picture, in
// memory.
// Usage: peer_magick_paint <width> <height> <radius> <most threads, 0 for any>
//        [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/MagickPeer.hpp"
#include "peers/PeerMain.hpp"

#include <Magick++.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0, radius = 0;
    int most = 0;
    vintor::bench::PeerOptions options;
    if (!(argc >= 5 && vintor::bench::parseNumber(argv[1], width) && vintor::bench::parseNumber(argv[2], height) &&
          vintor::bench::parseNumber(argv[3], radius) && vintor::bench::parseNumber(argv[4], most) && width > 0 &&
          height > 0 && radius >= 0 && most >= 0 && vintor::bench::parsePeerOptions(argc, argv, 5, options))) {
        std::fprintf(stderr, "usage: peer_magick_paint <width> <height> <radius> <most threads> [--reps N] [--threads T]\n");
        return 2;
    }
    // The single-core comparison holds the peer to one thread whatever the runner offers.
    const int threads = most > 0 ? std::min(options.threads, most) : options.threads;
    vintor::bench::keepFreedMemory();
    vintor::bench::startMagick(argv[0], threads, width * height, 4, 32);
    std::vector<uint32_t> pixels = vintor::bench::photoPicture(width, height, 1);
    try {
        return vintor::bench::timeReps(options.reps, [&]() -> double {
            Magick::Image image(size_t(width), size_t(height), "BGRA", Magick::CharPixel, pixels.data());
            // Every pixel is opaque: alpha need not be carried.
            image.matte(false);
            MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
            const auto start = std::chrono::steady_clock::now();
            // What "-paint <radius>" calls.
            MagickCore::Image* out = MagickCore::OilPaintImage(image.constImage(), double(radius), exception);
            const auto stop = std::chrono::steady_clock::now();
            const bool ok = out && out->columns == size_t(width) && out->rows == size_t(height);
            if (out) MagickCore::DestroyImage(out);
            MagickCore::DestroyExceptionInfo(exception);
            if (!ok) {
                std::fputs("oil paint failed\n", stderr);
                return -1.0;
            }
            return std::chrono::duration<double>(stop - start).count();
        });
    } catch (const Magick::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
