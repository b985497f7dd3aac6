// Peer: libvips vips_recomb of eight opaque 6000 x 4000 RGBA layers (the same layers as our
// grayscale benchmark) with the luminance weights 77/256, 150/256 and 29/256 in each colour
// band and alpha passed through, cast back to bytes and written into memory, one layer after
// the other. Our pixel words lie in memory as blue, green, red, alpha, so the weights are
// given in that band order.
// Usage: peer_vips_recomb <width> <height> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"
#include "peers/VipsPeer.hpp"

#include <vips/vips.h>

#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    constexpr int layerCount = 8;
    int64_t width = 0, height = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_vips_recomb", width, height, options)) return 2;
    vintor::bench::keepFreedMemory();
    vintor::bench::startVips(argv[0], options.threads);

    std::vector<std::vector<uint32_t>> layers;
    for (int k = 0; k < layerCount; ++k) {
        auto pixels = vintor::bench::rgbaLayerPattern(width, height, uint32_t(k));
        for (uint32_t& p : pixels) p |= 0xFF000000u;
        layers.push_back(std::move(pixels));
    }
    const double b = 29.0 / 256, g = 150.0 / 256, r = 77.0 / 256;
    VipsImage* matrix = vips_image_new_matrixv(4, 4, b, g, r, 0.0, b, g, r, 0.0, b, g, r, 0.0, 0.0, 0.0, 0.0, 1.0);
    if (!matrix) vips_error_exit(nullptr);

    std::vector<double> times;
    for (int rep = 0; rep < options.reps; ++rep) {
        std::vector<void*> results;
        const auto start = std::chrono::steady_clock::now();
        for (const auto& pixels : layers) {
            VipsImage* in = vips_image_new_from_memory(pixels.data(), pixels.size() * 4, int(width), int(height), 4,
                                                       VIPS_FORMAT_UCHAR);
            VipsImage *mixed = nullptr, *out = nullptr;
            if (!in || vips_recomb(in, &mixed, matrix, nullptr) || vips_cast_uchar(mixed, &out, nullptr))
                vips_error_exit(nullptr);
            size_t bytes = 0;
            void* result = vips_image_write_to_memory(out, &bytes);
            if (!result || bytes != size_t(width * height * 4)) vips_error_exit("unexpected result size");
            results.push_back(result);
            for (VipsImage* image : {out, mixed, in}) g_object_unref(image);
        }
        const auto stop = std::chrono::steady_clock::now();
        for (void* result : results) g_free(result);
        times.push_back(std::chrono::duration<double>(stop - start).count());
    }
    g_object_unref(matrix);
    vintor::bench::printMedian(times);
    vips_shutdown();
    return 0;
}
