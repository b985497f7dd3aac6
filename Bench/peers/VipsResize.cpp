// Peer: libvips vips_resize of the RGBA pattern, uchar in and uchar out.
// libvips treats four bands as plain channels unless told, so to weigh colour by alpha as our
// resize does, the timed work is vips_premultiply, vips_resize with the named kernel,
// vips_unpremultiply and vips_cast_uchar, then writing the result into memory.
// Usage: peer_vips_resize <w> <h> <scale> <kernel> [--reps N] [--threads T]; kernel is a
// VipsKernel nickname (nearest, linear, cubic, mitchell, lanczos2, lanczos3); prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"
#include "peers/VipsPeer.hpp"

#include <vips/vips.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    int64_t w = 0, h = 0;
    double scale = 0;
    vintor::bench::PeerOptions options;
    if (argc < 5 || !vintor::bench::parseNumber(argv[1], w) || !vintor::bench::parseNumber(argv[2], h) ||
        !vintor::bench::parseNumber(argv[3], scale) || w <= 0 || h <= 0 || !(scale > 0)) {
        std::fputs("usage: peer_vips_resize <w> <h> <scale> <kernel> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    if (!vintor::bench::parsePeerOptions(argc, argv, 5, options)) {
        std::fputs("bad option\n", stderr);
        return 2;
    }
    vintor::bench::startVips(argv[0], options.threads);
    const int kernel = vips_enum_from_nick("peer_vips_resize", VIPS_TYPE_KERNEL, argv[4]);
    if (kernel < 0) vips_error_exit(nullptr);

    const std::vector<uint32_t> pixels = vintor::bench::rgbaPattern(w, h);
    std::vector<double> times;
    for (int rep = 0; rep < options.reps; ++rep) {
        times.push_back(vintor::bench::timeVipsRgba(pixels, w, h, [&](VipsImage* pre, VipsImage** out) {
            return vips_resize(pre, out, scale, "kernel", kernel, nullptr);
        }));
    }
    vintor::bench::printMedian(times);
    vips_shutdown();
    return 0;
}
