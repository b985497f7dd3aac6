// Peer: ImageMagick generating a black-to-white radial gradient from the centre to the corners.
// Usage: peer_magick_radial <size> [--reps N] [--threads T]; prints seconds=<median>.

#include "peers/PeerMain.hpp"

#include <Magick++.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    int64_t size = 0;
    vintor::bench::PeerOptions options;
    if (argc < 2 || !vintor::bench::parseNumber(argv[1], size) || size <= 0) {
        std::fputs("usage: peer_magick_radial <size> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    if (!vintor::bench::parsePeerOptions(argc, argv, 2, options)) {
        std::fputs("bad option\n", stderr);
        return 2;
    }
    Magick::InitializeMagick(argv[0]);
    Magick::ResourceLimits::thread(Magick::MagickSizeType(options.threads));
    // Pixels of this size must stay in memory, not go to a disk cache.
    Magick::ResourceLimits::area(Magick::MagickSizeType(size) * Magick::MagickSizeType(size) * 2);
    Magick::ResourceLimits::memory(Magick::MagickSizeType(size) * Magick::MagickSizeType(size) * 16);

    char digits[24];
    const std::string side(digits, std::to_chars(digits, digits + sizeof digits, size).ptr);
    std::vector<double> times;
    try {
        for (int rep = 0; rep < options.reps; ++rep) {
            Magick::Image image;
            image.size(Magick::Geometry(side + "x" + side));
            // Reach the corners, like the engine's gradient from the centre to a corner.
            image.defineValue("gradient", "extent", "diagonal");
            const auto start = std::chrono::steady_clock::now();
            image.read("radial-gradient:black-white");
            const auto stop = std::chrono::steady_clock::now();
            if (image.columns() != size_t(size) || image.rows() != size_t(size)) {
                std::fputs("unexpected result size\n", stderr);
                return 1;
            }
            times.push_back(std::chrono::duration<double>(stop - start).count());
        }
    } catch (const Magick::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    vintor::bench::printMedian(times);
    return 0;
}
