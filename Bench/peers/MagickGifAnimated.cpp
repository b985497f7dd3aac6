// Peer: ImageMagick writing an animation as a looping GIF into memory: every frame reduced
// to its own 256 colours with Floyd-Steinberg dithering (ImageMagick's automatic colour tree
// depth, its fastest setting for a full palette), all frames in one file. The frames are the
// ones our benchmark writes: 60 opaque frames panning over one photo-like scene.
// Usage: peer_magick_gif_animated <w> <h> <frames> [--reps N] [--threads T]; prints seconds=<median> bytes=<n>.

#include "BenchPatterns.hpp"
#include "peers/MagickPeer.hpp"
#include "peers/PeerMain.hpp"

#include <Magick++.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    int64_t w = 0, h = 0, count = 0;
    vintor::bench::PeerOptions options;
    if (argc < 4 || !vintor::bench::parseNumber(argv[1], w) || !vintor::bench::parseNumber(argv[2], h) ||
        !vintor::bench::parseNumber(argv[3], count) || w <= 0 || h <= 0 || count <= 0) {
        std::fputs("usage: peer_magick_gif_animated <w> <h> <frames> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    if (!vintor::bench::parsePeerOptions(argc, argv, 4, options)) {
        std::fputs("bad option\n", stderr);
        return 2;
    }
    Magick::InitializeMagick(argv[0]);
    Magick::ResourceLimits::thread(Magick::MagickSizeType(options.threads));
    // In memory, never a disk cache.
    Magick::ResourceLimits::area(Magick::MagickSizeType(w * h * 4 * count));
    Magick::ResourceLimits::memory(Magick::MagickSizeType(w * h * 64 * count));

    // Our words are B, G, R, A in memory.
    std::vector<std::vector<uint32_t>> pixels;
    for (int64_t f = 0; f < count; ++f) pixels.push_back(vintor::bench::panningFrame(w, h, f, count));
    std::vector<double> times;
    size_t bytes = 0;
    try {
        for (int rep = 0; rep < options.reps; ++rep) {
            std::vector<Magick::Image> frames;
            for (const std::vector<uint32_t>& frame : pixels) {
                frames.emplace_back(size_t(w), size_t(h), "BGRA", Magick::CharPixel, frame.data());
                frames.back().matte(false);
                frames.back().animationDelay(5);
            }
            frames.front().animationIterations(0);
            const auto start = std::chrono::steady_clock::now();
            for (Magick::Image& image : frames) {
                vintor::bench::quantizeForGif(image);
            }
            Magick::Blob blob;
            Magick::writeImages(frames.begin(), frames.end(), &blob, true);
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
