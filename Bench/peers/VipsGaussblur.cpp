// Peer: libvips gaussblur of the grey pattern, uchar in and uchar out.
// Usage: peer_vips_gaussblur <size> <sigma> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"
#include "peers/VipsPeer.hpp"

#include <vips/vips.h>

#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    int64_t size = 0;
    double sigma = 0;
    vintor::bench::PeerOptions options;
    if (argc < 3 || !vintor::bench::parseNumber(argv[1], size) || !vintor::bench::parseNumber(argv[2], sigma) || size <= 0) {
        std::fputs("usage: peer_vips_gaussblur <size> <sigma> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    if (!vintor::bench::parsePeerOptions(argc, argv, 3, options)) {
        std::fputs("bad option\n", stderr);
        return 2;
    }
    vintor::bench::startVips(argv[0], options.threads);

    const std::vector<uint8_t> pixels = vintor::bench::greyPattern(size, size);
    std::vector<double> times;
    for (int rep = 0; rep < options.reps; ++rep) {
        VipsImage* in = vips_image_new_from_memory(pixels.data(), pixels.size(), int(size), int(size), 1,
                                                   VIPS_FORMAT_UCHAR);
        if (!in) vips_error_exit(nullptr);
        const auto start = std::chrono::steady_clock::now();
        VipsImage* out = nullptr;
        if (vips_gaussblur(in, &out, sigma, nullptr)) vips_error_exit(nullptr);
        size_t bytes = 0;
        void* result = vips_image_write_to_memory(out, &bytes);
        const auto stop = std::chrono::steady_clock::now();
        if (!result || bytes != pixels.size()) vips_error_exit("unexpected result size");
        g_free(result);
        g_object_unref(out);
        g_object_unref(in);
        times.push_back(std::chrono::duration<double>(stop - start).count());
    }
    vintor::bench::printMedian(times);
    vips_shutdown();
    return 0;
}
