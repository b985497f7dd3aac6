// Peer: libvips vips_maplut of the 6000 x 4000 photo-like RGBA picture through the
// curves benchmark's tables (one table per band, alpha through the identity), written
// into memory. Straight alpha needs no premultiplying: each band maps on its own.
// Usage: peer_vips_maplut <width> <height> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/AdjustCurvesTables.hpp"
#include "peers/PeerMain.hpp"
#include "peers/VipsPeer.hpp"

#include <vips/vips.h>

#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_vips_maplut", width, height, options)) return 2;
    vintor::bench::keepFreedMemory();
    vintor::bench::startVips(argv[0], options.threads);

    const std::vector<uint32_t> pixels = vintor::bench::photoPicture(width, height, 1);
    const auto tables = vintor::bench::curvesTablesBGRA();
    std::vector<uint8_t> lutBytes(256 * 4);
    for (size_t i = 0; i < 256; ++i)
        for (size_t band = 0; band < 4; ++band) lutBytes[i * 4 + band] = tables[band][i];
    VipsImage* lut = vips_image_new_from_memory(lutBytes.data(), lutBytes.size(), 256, 1, 4, VIPS_FORMAT_UCHAR);
    if (!lut) vips_error_exit(nullptr);

    std::vector<double> times;
    for (int rep = 0; rep < options.reps; ++rep) {
        VipsImage* in =
            vips_image_new_from_memory(pixels.data(), pixels.size() * 4, int(width), int(height), 4, VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        const auto start = std::chrono::steady_clock::now();
        if (!in || vips_maplut(in, &out, lut, nullptr)) vips_error_exit(nullptr);
        size_t bytes = 0;
        void* result = vips_image_write_to_memory(out, &bytes);
        const auto stop = std::chrono::steady_clock::now();
        if (!result || bytes != size_t(width * height * 4)) vips_error_exit("unexpected result size");
        // The same result as ours: check one pixel.
        const uint32_t first = static_cast<const uint32_t*>(result)[0], source = pixels[0];
        if ((first & 0xFF) != tables[0][source & 0xFF] || (first >> 24) != (source >> 24))
            vips_error_exit("unexpected result");
        g_free(result);
        g_object_unref(out);
        g_object_unref(in);
        times.push_back(std::chrono::duration<double>(stop - start).count());
    }
    g_object_unref(lut);
    vintor::bench::printMedian(times);
    vips_shutdown();
    return 0;
}
