// Peer: libvips vips_hist_find of the 6000 x 4000 photo-like picture as three RGB bands,
// one 256-bin histogram per band, every pixel read.
// Usage: peer_vips_hist_find <width> <height> [--reps N] [--threads T]; prints seconds=<median>.
//
// Difference from our side: ours also counts luminance, and samples the picture
// (one pixel in 16 at this size) after compositing its layers.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"
#include "peers/VipsPeer.hpp"

#include <vips/vips.h>

#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_vips_hist_find", width, height, options)) return 2;
    vintor::bench::keepFreedMemory();
    vintor::bench::startVips(argv[0], options.threads);
    const std::vector<uint8_t> bytes =
        vintor::bench::channelBytes(vintor::bench::photoPicture(width, height, 1), 3);

    return vintor::bench::timeReps(options.reps, [&]() -> double {
        VipsImage* in =
            vips_image_new_from_memory(bytes.data(), bytes.size(), int(width), int(height), 3, VIPS_FORMAT_UCHAR);
        if (!in) vips_error_exit(nullptr);
        in->Type = VIPS_INTERPRETATION_sRGB;
        const auto start = std::chrono::steady_clock::now();
        VipsImage* out = nullptr;
        if (vips_hist_find(in, &out, nullptr)) vips_error_exit(nullptr);
        size_t size = 0;
        void* result = vips_image_write_to_memory(out, &size);
        const auto stop = std::chrono::steady_clock::now();
        if (!result || size != 256 * 3 * sizeof(unsigned int)) vips_error_exit("unexpected result size");
        g_free(result);
        g_object_unref(out);
        g_object_unref(in);
        return std::chrono::duration<double>(stop - start).count();
    });
}
