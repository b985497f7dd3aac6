// Peer: libvips decoding a JPEG held in memory into pixels in memory.
// The JPEG is the one our benchmark decodes: the opaque pattern written by our
// writer at the given quality, made before any timing.
// Usage: peer_vips_jpegload <w> <h> <quality> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "VintorPlatform/ImageCodecs.hpp"
#include "peers/PeerMain.hpp"
#include "peers/VipsPeer.hpp"

#include <vips/vips.h>

#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    int64_t w = 0, h = 0, quality = 0;
    vintor::bench::PeerOptions options;
    if (argc < 4 || !vintor::bench::parseNumber(argv[1], w) || !vintor::bench::parseNumber(argv[2], h) ||
        !vintor::bench::parseNumber(argv[3], quality) || w <= 0 || h <= 0) {
        std::fputs("usage: peer_vips_jpegload <w> <h> <quality> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    if (!vintor::bench::parsePeerOptions(argc, argv, 4, options)) {
        std::fputs("bad option\n", stderr);
        return 2;
    }
    vintor::bench::startVips(argv[0], options.threads);
    std::vector<uint32_t> pixels = vintor::bench::rgbaPattern(w, h);
    for (uint32_t& v : pixels) v |= 0xFF000000u;
    const std::vector<uint8_t> file = vintor::ImageCodecs::encodeJpeg(pixels.data(), w, h, 72, quality);

    std::vector<double> times;
    for (int rep = 0; rep < options.reps; ++rep) {
        const auto start = std::chrono::steady_clock::now();
        VipsImage* image = nullptr;
        if (vips_jpegload_buffer(const_cast<uint8_t*>(file.data()), file.size(), &image, nullptr))
            vips_error_exit(nullptr);
        size_t bytes = 0;
        void* result = vips_image_write_to_memory(image, &bytes);
        const auto stop = std::chrono::steady_clock::now();
        if (!result || image->Xsize != w || image->Ysize != h) vips_error_exit("unexpected result size");
        g_free(result);
        g_object_unref(image);
        times.push_back(std::chrono::duration<double>(stop - start).count());
    }
    vintor::bench::printMedian(times);
    return 0;
}
