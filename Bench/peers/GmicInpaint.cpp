// Peer: G'MIC's patch-based inpaint (patch size 7, its defaults otherwise), in
// process through libgmic, of the 600 x 400 hole in the middle of the brick wall.
// It is slow, so it runs once, whatever --reps says.
// Usage: peer_gmic_inpaint <width> <height> [--reps N] [--threads T];
// prints seconds=<time> mae=<mean absolute error per channel in the hole>.

#include "BrickWall.hpp"
#include "peers/PeerMain.hpp"

#include <gmic.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace vintor::bench;
    int64_t width = 0, height = 0;
    PeerOptions options;
    if (!parseSizeArgs(argc, argv, "peer_gmic_inpaint", width, height, options)) return 2;
    const std::vector<uint32_t> wall = brickWall(width, height, 1);
    const BrickHole hole = brickHole(width, height);
    const unsigned cw = unsigned(width), ch = unsigned(height);

    gmic_list<float> images;
    images.assign(2);
    images[0].assign(cw, ch, 1, 3);
    images[1].assign(cw, ch, 1, 1);
    // Planar red, green, blue; the mask non-zero in the hole.
    const std::vector<uint8_t> mask = brickHoleMask(width, height, hole);
    for (unsigned y = 0; y < ch; ++y)
        for (unsigned x = 0; x < cw; ++x) {
            const size_t i = size_t(y) * cw + x;
            for (unsigned c = 0; c < 3; ++c) images[0](x, y, 0, c) = float(wall[i] >> (16 - 8 * c) & 0xFF);
            images[1](x, y) = float(mask[i]);
        }
    gmic_list<char> names;
    double seconds = 0;
    try {
        gmic interpreter;
        const auto start = std::chrono::steady_clock::now();
        interpreter.run("inpaint[0] [1],7", images, names);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } catch (const gmic_exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    if (images._width < 1 || images[0]._width != cw || images[0]._height != ch || images[0]._spectrum < 3) {
        std::fputs("unexpected result size\n", stderr);
        return 1;
    }
    const double mae = brickHoleError(wall, width, hole, [&](size_t i, int c) {
        const float v = images[0](unsigned(int64_t(i) % width), unsigned(int64_t(i) / width), 0, unsigned(2 - c));
        return v < 0 ? 0 : v > 255 ? 255 : int(v + 0.5f);
    });
    printMedian({seconds}, "mae=" + std::to_string(mae));
    return 0;
}
