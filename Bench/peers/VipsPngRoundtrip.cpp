// Peer: libvips writing the photo as an 8-bit RGBA PNG into memory and reading it back into
// pixels in memory, at zlib level 2 with adaptive filtering as our writer does. The pixels
// are the photo our benchmark converts, handed over as R, G, B, A bytes made before any timing.
// Usage: peer_vips_png_roundtrip <w> <h> [--reps N] [--threads T]; prints seconds=<median> bytes=<n>.

#include "BenchPatterns.hpp"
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
        std::fputs("usage: peer_vips_png_roundtrip <w> <h> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    if (!vintor::bench::parsePeerOptions(argc, argv, 3, options)) {
        std::fputs("bad option\n", stderr);
        return 2;
    }
    vintor::bench::startVips(argv[0], options.threads);
    const std::vector<uint8_t> rgba = vintor::bench::channelBytes(vintor::bench::photoPicture(w, h, 1), 4);

    std::vector<double> times;
    size_t size = 0;
    for (int rep = 0; rep < options.reps; ++rep) {
        VipsImage* image =
            vips_image_new_from_memory(rgba.data(), rgba.size(), int(w), int(h), 4, VIPS_FORMAT_UCHAR);
        if (!image) vips_error_exit(nullptr);
        image->Type = VIPS_INTERPRETATION_sRGB;
        const auto start = std::chrono::steady_clock::now();
        void* file = nullptr;
        if (vips_pngsave_buffer(image, &file, &size, "compression", 2, "filter", VIPS_FOREIGN_PNG_FILTER_ALL,
                                "interlace", FALSE, "strip", TRUE, nullptr))
            vips_error_exit(nullptr);
        VipsImage* loaded = nullptr;
        if (vips_pngload_buffer(file, size, &loaded, nullptr)) vips_error_exit(nullptr);
        size_t bytes = 0;
        void* pixels = vips_image_write_to_memory(loaded, &bytes);
        const auto stop = std::chrono::steady_clock::now();
        if (!pixels || loaded->Xsize != w || loaded->Ysize != h || bytes != size_t(w * h * 4))
            vips_error_exit("unexpected result size");
        g_free(pixels);
        g_object_unref(loaded);
        g_free(file);
        g_object_unref(image);
        times.push_back(std::chrono::duration<double>(stop - start).count());
    }
    vintor::bench::printMedian(times, "bytes=" + std::to_string(size));
    return 0;
}
