// Peer: ImageMagick's -rotational-blur 10 about the centre, on the opaque photo-like picture, in memory.
// Usage: peer_magick_rotational_blur <width> <height> <thread cap> [--reps N] [--threads T]; a cap of 0
// leaves T as it is, a cap of 1 runs on one thread. Prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/MagickPeer.hpp"
#include "peers/PeerMain.hpp"

#include <Magick++.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0, cap = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_magick_rotational_blur", "thread cap", width, height, cap, options))
        return 2;
    const int threads = cap > 0 ? int(std::min<int64_t>(cap, options.threads)) : options.threads;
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
            MagickCore::Image* out = MagickCore::RotationalBlurImage(image.constImage(), 10.0, exception);
            const auto stop = std::chrono::steady_clock::now();
            const bool ok = out && out->columns == size_t(width) && out->rows == size_t(height);
            if (out) MagickCore::DestroyImage(out);
            MagickCore::DestroyExceptionInfo(exception);
            if (!ok) {
                std::fputs("rotational blur failed\n", stderr);
                return -1.0;
            }
            return std::chrono::duration<double>(stop - start).count();
        });
    } catch (const Magick::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
