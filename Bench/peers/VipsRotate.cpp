// Peer: libvips vips_rotate of the RGBA pattern by an angle with the bicubic interpolator, into
// the grown bounding box, uchar in and uchar out. libvips treats four bands as plain channels
// unless told, so to weigh colour by alpha as our transform does, the timed work is
// vips_premultiply, vips_rotate, vips_unpremultiply and vips_cast_uchar, then writing the
// result into memory.
// Usage: peer_vips_rotate <w> <h> <degrees> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"
#include "peers/VipsPeer.hpp"

#include <vips/vips.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    int64_t w = 0, h = 0;
    double degrees = 0;
    vintor::bench::PeerOptions options;
    if (argc < 4 || !vintor::bench::parseNumber(argv[1], w) || !vintor::bench::parseNumber(argv[2], h) ||
        !vintor::bench::parseNumber(argv[3], degrees) || w <= 0 || h <= 0) {
        std::fputs("usage: peer_vips_rotate <w> <h> <degrees> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    if (!vintor::bench::parsePeerOptions(argc, argv, 4, options)) {
        std::fputs("bad option\n", stderr);
        return 2;
    }
    vintor::bench::startVips(argv[0], options.threads);
    VipsInterpolate* bicubic = vips_interpolate_new("bicubic");
    if (!bicubic) vips_error_exit(nullptr);

    const std::vector<uint32_t> pixels = vintor::bench::rgbaPattern(w, h);
    std::vector<double> times;
    for (int rep = 0; rep < options.reps; ++rep) {
        times.push_back(vintor::bench::timeVipsRgba(pixels, w, h, [&](VipsImage* pre, VipsImage** out) {
            return vips_rotate(pre, out, degrees, "interpolate", bicubic, nullptr);
        }));
    }
    g_object_unref(bicubic);
    vintor::bench::printMedian(times);
    vips_shutdown();
    return 0;
}
