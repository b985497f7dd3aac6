// Peer: libvips gaussblur of the grey pattern, uchar in and uchar out.
// Usage: peer_vips_gaussblur <size> <sigma> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"
#include "peers/VipsPeer.hpp"

#include <vips/vips.h>

#include <cstdio>
#include <vector>

// Blurs one square single-band picture afresh in each repetition and prints the median time. Bad
// arguments return 2 before libvips starts; a libvips failure ends the program inside
// timeVipsBands.
int main(int argc, char** argv) {
    int64_t size = 0;
    double sigma = 0;
    vintor::bench::PeerOptions options;
    // The argc test comes first so that argv[1] and argv[2] exist when parsed; sigma only has to
    // parse, with no range check here.
    if (argc < 3 || !vintor::bench::parseNumber(argv[1], size) || !vintor::bench::parseNumber(argv[2], sigma) || size <= 0) {
        std::fputs("usage: peer_vips_gaussblur <size> <sigma> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    if (!vintor::bench::parsePeerOptions(argc, argv, 3, options)) {
        std::fputs("bad option\n", stderr);
        return 2;
    }
    vintor::bench::startVips(argv[0], options.threads);

    // libvips reads this buffer in place, without copying, so it must outlive every repetition.
    const std::vector<uint8_t> pixels = vintor::bench::greyPattern(size, size);
    std::vector<double> times;
    for (int rep = 0; rep < options.reps; ++rep) {
        // The blur keeps size, band count and uchar format, so the result must match the input's
        // length: size 1000 gives 1,000,000 bytes.
        times.push_back(vintor::bench::timeVipsBands(pixels.data(), pixels.size(), size, size, 1, false, pixels.size(),
                                                     [&](VipsImage* in, VipsImage** out) {
                                                         return vips_gaussblur(in, out, sigma, nullptr);
                                                     }));
    }
    vintor::bench::printMedian(times);
    vips_shutdown();
    return 0;
}
