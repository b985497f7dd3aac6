// Peer: libvips decoding a PNG held in memory into pixels in memory (every pixel decoded).
// The PNG is the one our benchmark decodes: the photo written by our PNG writer, made
// before any timing.
// Usage: peer_vips_pngload <w> <h> [--reps N] [--threads T]; prints seconds=<median> bytes=<n>.

#include "BenchPatterns.hpp"
#include "VintorPlatform/ImageCodecs.hpp"
#include "peers/PeerMain.hpp"
#include "peers/VipsPeer.hpp"

#include <vips/vips.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    int64_t w = 0, h = 0;
    vintor::bench::PeerOptions options;
    if (argc < 3 || !vintor::bench::parseNumber(argv[1], w) || !vintor::bench::parseNumber(argv[2], h) || w <= 0 ||
        h <= 0) {
        std::fputs("usage: peer_vips_pngload <w> <h> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    if (!vintor::bench::parsePeerOptions(argc, argv, 3, options)) {
        std::fputs("bad option\n", stderr);
        return 2;
    }
    vintor::bench::startVips(argv[0], options.threads);
    const std::vector<uint8_t> file = [&] {
        const std::vector<uint32_t> pixels = vintor::bench::photoPicture(w, h, 0);
        return vintor::ImageCodecs::encodePng(pixels.data(), w, h, 72);
    }();

    std::vector<double> times;
    for (int rep = 0; rep < options.reps; ++rep) {
        const auto start = std::chrono::steady_clock::now();
        VipsImage* image = nullptr;
        if (vips_pngload_buffer(const_cast<uint8_t*>(file.data()), file.size(), &image, nullptr))
            vips_error_exit(nullptr);
        size_t bytes = 0;
        void* result = vips_image_write_to_memory(image, &bytes);
        const auto stop = std::chrono::steady_clock::now();
        if (!result || image->Xsize != w || image->Ysize != h || bytes != size_t(w * h * 4))
            vips_error_exit("unexpected result size");
        g_free(result);
        g_object_unref(image);
        times.push_back(std::chrono::duration<double>(stop - start).count());
    }
    vintor::bench::printMedian(times, "bytes=" + std::to_string(file.size()));
    return 0;
}
