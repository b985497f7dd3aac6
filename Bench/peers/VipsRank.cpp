// Peer: libvips rank taking the largest of each 11 x 11 window (index 120 of 121) on the
// opaque photo-like picture, four uchar bands (RGBA) in and out, into memory.
// Usage: peer_vips_rank <width> <height> <radius> <cores> [--reps N] [--threads T];
// cores 0 uses T threads, any other number that many. Prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"
#include "peers/VipsPeer.hpp"

#include <vips/vips.h>

#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    using namespace vintor::bench;
    int64_t width = 0, height = 0, radius = 0, cores = 0;
    PeerOptions options;
    if (argc < 5 || !parseNumber(argv[1], width) || !parseNumber(argv[2], height) || !parseNumber(argv[3], radius) ||
        !parseNumber(argv[4], cores) || width <= 0 || height <= 0 || radius < 0 || cores < 0 ||
        !parsePeerOptions(argc, argv, 5, options)) {
        std::fputs("usage: peer_vips_rank <width> <height> <radius> <cores> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    keepFreedMemory();
    startVips(argv[0], cores > 0 ? int(cores) : options.threads);
    const std::vector<uint8_t> bytes = channelBytes(photoPicture(width, height, 1), 4);
    const int side = int(2 * radius + 1);
    return timeReps(options.reps, [&]() -> double {
        VipsImage* in = vips_image_new_from_memory(bytes.data(), bytes.size(), int(width), int(height), 4,
                                                   VIPS_FORMAT_UCHAR);
        if (!in) vips_error_exit(nullptr);
        const auto start = std::chrono::steady_clock::now();
        VipsImage* out = nullptr;
        if (vips_rank(in, &out, side, side, side * side - 1, nullptr)) vips_error_exit(nullptr);
        size_t size = 0;
        void* result = vips_image_write_to_memory(out, &size);
        const auto stop = std::chrono::steady_clock::now();
        if (!result || size != bytes.size()) vips_error_exit("unexpected result size");
        g_free(result);
        g_object_unref(out);
        g_object_unref(in);
        return std::chrono::duration<double>(stop - start).count();
    });
}
