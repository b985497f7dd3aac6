// Peer: libvips ifthenelse with blend on, a constant colour over a 6000 x 4000 opaque
// photo-like picture mixed by a feathered coverage mask read from a file.
// Usage: peer_vips_ifthenelse <mask file> <width> <height> [--reps N] [--threads T];
// prints seconds=<median>.
//
// Differences from our side, all in the peer's favour or neutral:
// - The picture is opaque, so straight and premultiplied colour are the same and no
//   premultiplying is done; ours blends straight alpha with the general rule.
// - The peer's output is a new picture in memory; ours writes into the layer's tiles and
//   records an undo step.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"
#include "peers/VipsPeer.hpp"

#include <vips/vips.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0;
    vintor::bench::PeerOptions options;
    if (argc < 4 || !vintor::bench::parseNumber(argv[2], width) || !vintor::bench::parseNumber(argv[3], height) ||
        width <= 0 || height <= 0 || !vintor::bench::parsePeerOptions(argc, argv, 4, options)) {
        std::fputs("usage: peer_vips_ifthenelse <mask file> <width> <height> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> mask{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (int64_t(mask.size()) != width * height) {
        std::fputs("the mask file does not hold width x height bytes\n", stderr);
        return 2;
    }
    vintor::bench::startVips(argv[0], options.threads);
    const std::vector<uint32_t> photo = vintor::bench::photoPicture(width, height, 1);
    // 0xFFD04020 as our pixel words lie in memory: blue, green, red, alpha.
    const double colour[4] = {0x20, 0x40, 0xD0, 0xFF};

    std::vector<double> times;
    for (int rep = 0; rep < options.reps; ++rep) {
        VipsImage* picture =
            vips_image_new_from_memory(photo.data(), photo.size() * 4, int(width), int(height), 4, VIPS_FORMAT_UCHAR);
        VipsImage* coverage =
            vips_image_new_from_memory(mask.data(), mask.size(), int(width), int(height), 1, VIPS_FORMAT_UCHAR);
        if (!picture || !coverage) vips_error_exit(nullptr);

        const auto start = std::chrono::steady_clock::now();
        VipsImage* constant = vips_image_new_from_image(picture, colour, 4);
        VipsImage* mixed = nullptr;
        if (!constant || vips_ifthenelse(coverage, constant, picture, &mixed, "blend", TRUE, nullptr))
            vips_error_exit(nullptr);
        size_t bytes = 0;
        void* result = vips_image_write_to_memory(mixed, &bytes);
        const auto stop = std::chrono::steady_clock::now();
        if (!result || bytes != size_t(width) * size_t(height) * 4) vips_error_exit("unexpected result size");
        g_free(result);
        for (VipsImage* image : {mixed, constant, coverage, picture}) g_object_unref(image);
        times.push_back(std::chrono::duration<double>(stop - start).count());
    }
    vintor::bench::printMedian(times);
    vips_shutdown();
    return 0;
}
