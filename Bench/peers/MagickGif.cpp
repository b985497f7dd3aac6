// Peer: ImageMagick writing an opaque picture as a GIF of 256 colours with
// Floyd-Steinberg dithering, into memory.
// Usage: peer_magick_gif <w> <h> [--reps N] [--threads T]; prints seconds=<median> bytes=<n>.

#include "BenchPatterns.hpp"
#include "peers/MagickPeer.hpp"
#include "peers/PeerMain.hpp"

#include <Magick++.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    int64_t w = 0, h = 0;
    vintor::bench::PeerOptions options;
    if (argc < 3 || !vintor::bench::parseNumber(argv[1], w) || !vintor::bench::parseNumber(argv[2], h) || w <= 0 ||
        h <= 0) {
        std::fputs("usage: peer_magick_gif <w> <h> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    if (!vintor::bench::parsePeerOptions(argc, argv, 3, options)) {
        std::fputs("bad option\n", stderr);
        return 2;
    }
    Magick::InitializeMagick(argv[0]);
    Magick::ResourceLimits::thread(Magick::MagickSizeType(options.threads));
    // In memory, never a disk cache.
    Magick::ResourceLimits::area(Magick::MagickSizeType(w * h * 4));
    Magick::ResourceLimits::memory(Magick::MagickSizeType(w * h * 64));

    // Our words are B, G, R, A in memory.
    std::vector<uint32_t> pixels = vintor::bench::rgbaPattern(w, h);
    for (uint32_t& v : pixels) v |= 0xFF000000u;
    std::vector<double> times;
    size_t bytes = 0;
    try {
        for (int rep = 0; rep < options.reps; ++rep) {
            Magick::Image image(size_t(w), size_t(h), "BGRA", Magick::CharPixel, pixels.data());
            image.matte(false);
            const auto start = std::chrono::steady_clock::now();
            vintor::bench::quantizeForGif(image);
            Magick::Blob blob;
            image.write(&blob);
            const auto stop = std::chrono::steady_clock::now();
            bytes = blob.length();
            if (bytes == 0) {
                std::fputs("nothing written\n", stderr);
                return 1;
            }
            times.push_back(std::chrono::duration<double>(stop - start).count());
        }
    } catch (const Magick::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    vintor::bench::printMedian(times, "bytes=" + std::to_string(bytes));
    return 0;
}
