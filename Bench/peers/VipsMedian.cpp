// Peer: libvips median (its rank filter) of the opaque photo-like picture, three
// uchar bands in and out, into memory.
// Usage: peer_vips_median <width> <height> <radius> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"
#include "peers/VipsPeer.hpp"

#include <vips/vips.h>

#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0, radius = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_vips_median", "radius", width, height, radius, options)) return 2;
    vintor::bench::keepFreedMemory();
    vintor::bench::startVips(argv[0], options.threads);
    // Every pixel is opaque: the three colour bands are all the work.
    const std::vector<uint8_t> bytes =
        vintor::bench::channelBytes(vintor::bench::photoPicture(width, height, 1), 3);
    const int rc = vintor::bench::timeReps(options.reps, [&]() -> double {
        VipsImage* in = vips_image_new_from_memory(bytes.data(), bytes.size(), int(width), int(height), 3,
                                                   VIPS_FORMAT_UCHAR);
        if (!in) vips_error_exit(nullptr);
        const auto start = std::chrono::steady_clock::now();
        VipsImage* out = nullptr;
        if (vips_median(in, &out, int(2 * radius + 1), nullptr)) vips_error_exit(nullptr);
        size_t size = 0;
        void* result = vips_image_write_to_memory(out, &size);
        const auto stop = std::chrono::steady_clock::now();
        if (!result || size != bytes.size()) vips_error_exit("unexpected result size");
        g_free(result);
        g_object_unref(out);
        g_object_unref(in);
        return std::chrono::duration<double>(stop - start).count();
    });
    vips_shutdown();
    return rc;
}
