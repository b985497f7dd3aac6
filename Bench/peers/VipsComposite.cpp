// Peer: libvips composite of eight 6000 x 4000 RGBA layers in normal (the base), multiply,
// screen, overlay, soft light, difference, darken and lighten, each at opacity 178/255 (0.7
// as our layers round it), the overlay layer also masked by the grey pattern.
// Usage: peer_vips_composite <width> <height> [--reps N] [--threads T]; prints seconds=<median>.
//
// Differences from our side, all in the peer's favour or neutral:
// - libvips has no per-layer opacity or mask in vips_composite, so opacity and mask are
//   multiplied into each layer's alpha first, inside the timed region (as our compositor
//   folds them in while blending).
// - libvips composites in float, premultiplying straight input internally and handing back
//   straight output, cast here to bytes; ours is exact integer arithmetic on straight alpha.
// - Its formulas for overlay and soft light (the PDF ones) differ in detail from ours, so
//   the pictures are close but not equal.
// - Our pixel words lie in memory as blue, green, red, alpha; libvips reads them as four bands
//   in that order. Every mode here is separable, so the band order changes no work.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"
#include "peers/VipsPeer.hpp"

#include <vips/vips.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int layerCount = 8;
constexpr int maskedLayer = 3;
constexpr double opacity = 178.0 / 255.0;

// A layer with its alpha scaled by the opacity (and the mask, when given), as sRGB uchar.
VipsImage* withOpacity(VipsImage* in, VipsImage* mask) {
    VipsImage *rgb = nullptr, *alpha = nullptr, *scaled = nullptr, *masked = nullptr, *bytes = nullptr,
              *joined = nullptr, *out = nullptr;
    if (vips_extract_band(in, &rgb, 0, "n", 3, nullptr) || vips_extract_band(in, &alpha, 3, nullptr))
        vips_error_exit(nullptr);
    if (mask) {
        if (vips_multiply(alpha, mask, &masked, nullptr) || vips_linear1(masked, &scaled, opacity / 255.0, 0.0, nullptr))
            vips_error_exit(nullptr);
    } else if (vips_linear1(alpha, &scaled, opacity, 0.0, nullptr)) {
        vips_error_exit(nullptr);
    }
    if (vips_cast_uchar(scaled, &bytes, nullptr) || vips_bandjoin2(rgb, bytes, &joined, nullptr) ||
        vips_copy(joined, &out, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr))
        vips_error_exit(nullptr);
    for (VipsImage* image : {rgb, alpha, scaled, bytes, joined}) g_object_unref(image);
    if (masked) g_object_unref(masked);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    int64_t width = 0, height = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_vips_composite", width, height, options)) return 2;
    vintor::bench::startVips(argv[0], options.threads);

    std::vector<std::vector<uint32_t>> layers;
    for (int k = 0; k < layerCount; ++k) layers.push_back(vintor::bench::rgbaLayerPattern(width, height, uint32_t(k)));
    const std::vector<uint8_t> mask = vintor::bench::greyPattern(width, height);
    // Modes of layers 1...7 over the normal base.
    int modes[layerCount - 1] = {VIPS_BLEND_MODE_MULTIPLY,   VIPS_BLEND_MODE_SCREEN, VIPS_BLEND_MODE_OVERLAY,
                                 VIPS_BLEND_MODE_SOFT_LIGHT, VIPS_BLEND_MODE_DIFFERENCE,
                                 VIPS_BLEND_MODE_DARKEN,     VIPS_BLEND_MODE_LIGHTEN};

    std::vector<double> times;
    for (int rep = 0; rep < options.reps; ++rep) {
        VipsImage* in[layerCount];
        for (int k = 0; k < layerCount; ++k) {
            in[k] = vips_image_new_from_memory(layers[size_t(k)].data(), layers[size_t(k)].size() * 4, int(width),
                                               int(height), 4, VIPS_FORMAT_UCHAR);
            if (!in[k]) vips_error_exit(nullptr);
        }
        VipsImage* maskImage = vips_image_new_from_memory(mask.data(), mask.size(), int(width), int(height), 1,
                                                          VIPS_FORMAT_UCHAR);
        if (!maskImage) vips_error_exit(nullptr);

        const auto start = std::chrono::steady_clock::now();
        VipsImage* ready[layerCount];
        for (int k = 0; k < layerCount; ++k) ready[k] = withOpacity(in[k], k == maskedLayer ? maskImage : nullptr);
        VipsImage *composed = nullptr, *out = nullptr;
        if (vips_composite(ready, &composed, layerCount, modes, "compositing_space", VIPS_INTERPRETATION_sRGB,
                           nullptr) ||
            vips_cast_uchar(composed, &out, nullptr))
            vips_error_exit(nullptr);
        size_t bytes = 0;
        void* result = vips_image_write_to_memory(out, &bytes);
        const auto stop = std::chrono::steady_clock::now();
        if (!result || bytes != size_t(width) * size_t(height) * 4) vips_error_exit("unexpected result size");
        g_free(result);
        g_object_unref(out);
        g_object_unref(composed);
        for (int k = 0; k < layerCount; ++k) {
            g_object_unref(ready[k]);
            g_object_unref(in[k]);
        }
        g_object_unref(maskImage);
        times.push_back(std::chrono::duration<double>(stop - start).count());
    }
    vintor::bench::printMedian(times);
    vips_shutdown();
    return 0;
}
