// Peer: libvips multiplying an opaque photo-like layer's alpha by a grey mask, a x m / 255
// rounded to nearest, as Apply Layer Mask does: extract_band of the colour and of the alpha,
// multiply by the mask, linear (1/255, with uchar output) and bandjoin, written into memory.
// Usage: peer_vips_apply_mask <width> <height> <layer> [--reps N] [--threads T]; prints
// seconds=<median>. The layer and its mask are the ones the benchmark applies.
//
// Differences from our side, in the peer's favour or neutral: no mask level in the picture is
// 0, so the peer clears no pixel; its output is a new picture in memory, while ours builds the
// layer's new tiles and records an undo step.

#include "BenchPatterns.hpp"
#include "NativeDocument.hpp"
#include "peers/PeerMain.hpp"
#include "peers/VipsPeer.hpp"

#include <vips/vips.h>

#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0, layer = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_vips_apply_mask", "layer", width, height, layer, options)) return 2;
    vintor::bench::keepFreedMemory();
    vintor::bench::startVips(argv[0], options.threads);
    std::vector<uint32_t> pixels(size_t(width * height));
    std::vector<uint8_t> mask(size_t(width * height));
    const vintor::bench::PhotoPattern photo(width, height, uint32_t(layer));
    for (int64_t y = 0; y < height; ++y) {
        photo.row(y, 0, width, &pixels[size_t(y * width)]);
        for (int64_t x = 0; x < width; ++x)
            mask[size_t(y * width + x)] = uint8_t(vintor::bench::native::maskLevel(x, y, uint32_t(layer)));
    }

    std::vector<double> times;
    for (int rep = 0; rep < options.reps; ++rep) {
        VipsImage* picture =
            vips_image_new_from_memory(pixels.data(), pixels.size() * 4, int(width), int(height), 4, VIPS_FORMAT_UCHAR);
        VipsImage* levels =
            vips_image_new_from_memory(mask.data(), mask.size(), int(width), int(height), 1, VIPS_FORMAT_UCHAR);
        if (!picture || !levels) vips_error_exit(nullptr);

        const auto start = std::chrono::steady_clock::now();
        VipsImage *colour = nullptr, *alpha = nullptr, *product = nullptr, *scaled = nullptr, *joined = nullptr;
        // Our pixel words lie in memory as blue, green, red, alpha.
        if (vips_extract_band(picture, &colour, 0, "n", 3, nullptr) || vips_extract_band(picture, &alpha, 3, nullptr) ||
            vips_multiply(alpha, levels, &product, nullptr) ||
            vips_linear1(product, &scaled, 1.0 / 255.0, 0.5, "uchar", TRUE, nullptr) ||
            vips_bandjoin2(colour, scaled, &joined, nullptr))
            vips_error_exit(nullptr);
        size_t bytes = 0;
        auto* result = static_cast<uint8_t*>(vips_image_write_to_memory(joined, &bytes));
        const auto stop = std::chrono::steady_clock::now();
        if (!result || bytes != size_t(width) * size_t(height) * 4) vips_error_exit("unexpected result size");
        // The same numbers as ours, or the comparison means nothing.
        for (size_t i = 0; i < mask.size(); i += 997) {
            const int a = int(pixels[i] >> 24), m = mask[i];
            if (result[i * 4 + 3] != (2 * a * m + 255) / 510) vips_error_exit("the alpha is rounded differently");
        }
        g_free(result);
        for (VipsImage* image : {joined, scaled, product, alpha, colour, levels, picture}) g_object_unref(image);
        times.push_back(std::chrono::duration<double>(stop - start).count());
    }
    vintor::bench::printMedian(times);
    vips_shutdown();
    return 0;
}
