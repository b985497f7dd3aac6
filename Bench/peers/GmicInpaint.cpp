// Peer: G'MIC's patch-based inpaint (patch size 7, its defaults otherwise), in
// process through libgmic: of the 600 x 400 hole in the middle of the brick wall,
// or with "photo <percent>" of the box of that share of a photo-like scene.
// It is slow, so it runs once, whatever --reps says.
// Usage: peer_gmic_inpaint <width> <height> [photo <percent>] [--reps N] [--threads T];
// prints seconds=<time> and mae=<mean absolute error per channel in the hole>, or
// for the scene edge=<mean squared brightness step across the box's edge>
// shift=<mean brightness difference between the fill and its ring>.

#include "BrickWall.hpp"
#include "FillScene.hpp"
#include "peers/PeerMain.hpp"

#include <gmic.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Runs the inpaint on images (the picture, then the mask); its seconds, or -1 once it has said why not.
double gmicInpaint(gmic_list<float>& images, unsigned cw, unsigned ch) {
    gmic_list<char> names;
    double seconds = 0;
    try {
        gmic interpreter;
        const auto start = std::chrono::steady_clock::now();
        interpreter.run("inpaint[0] [1],7", images, names);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } catch (const gmic_exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return -1;
    }
    if (images._width < 1 || images[0]._width != cw || images[0]._height != ch || images[0]._spectrum < 3) {
        std::fputs("unexpected result size\n", stderr);
        return -1;
    }
    return seconds;
}

// The picture (straight 0xAARRGGBB) as planar red, green and blue, then the
// mask, non-zero in the hole.
gmic_list<float> gmicImages(const std::vector<uint32_t>& picture, const std::vector<uint8_t>& mask, unsigned cw,
                            unsigned ch) {
    gmic_list<float> images;
    images.assign(2);
    images[0].assign(cw, ch, 1, 3);
    images[1].assign(cw, ch, 1, 1);
    for (unsigned y = 0; y < ch; ++y)
        for (unsigned x = 0; x < cw; ++x) {
            const size_t i = size_t(y) * cw + x;
            for (unsigned c = 0; c < 3; ++c) images[0](x, y, 0, c) = float(picture[i] >> (16 - 8 * c) & 0xFF);
            images[1](x, y) = float(mask[i]);
        }
    return images;
}

// Channel c (0 blue, 1 green, 2 red) of pixel (x, y) of the result, rounded to a level.
int gmicLevel(const gmic_list<float>& images, unsigned x, unsigned y, int c) {
    const float v = images[0](x, y, 0, unsigned(2 - c));
    return v < 0 ? 0 : v > 255 ? 255 : int(v + 0.5f);
}

// The photo-like scene with its box of percent % removed.
int photoRun(int64_t width, int64_t height, int percent) {
    using namespace vintor::bench;
    const std::vector<uint32_t> scene = fillScene(width, height, 1);
    const FillBox box = fillSceneBox(width, height, percent);
    if (!fillSeamsFit(width, height, box, fillSeamDepth)) {
        std::fputs("the box leaves too little picture round it to measure\n", stderr);
        return 2;
    }
    const std::vector<uint8_t> mask = fillSceneMask(width, height, box);
    const unsigned cw = unsigned(width), ch = unsigned(height);
    gmic_list<float> images = gmicImages(scene, mask, cw, ch);
    const double seconds = gmicInpaint(images, cw, ch);
    if (seconds < 0) return 1;
    const FillSeams seams = fillSeams(box, fillSeamDepth, [&](int64_t x, int64_t y) {
        const unsigned ux = unsigned(x), uy = unsigned(y);
        return double(gmicLevel(images, ux, uy, 0) + gmicLevel(images, ux, uy, 1) + gmicLevel(images, ux, uy, 2)) / 3.0;
    });
    printMedian({seconds}, "edge=" + std::to_string(seams.seam) + " shift=" + std::to_string(seams.shift));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    using namespace vintor::bench;
    int64_t width = 0, height = 0;
    PeerOptions options;
    if (argc >= 5 && std::string_view(argv[3]) == "photo") {
        int percent = 0;
        if (!parseNumber(argv[1], width) || !parseNumber(argv[2], height) || !parseNumber(argv[4], percent) ||
            width < 64 || height < 64 || percent < 1 || percent > 50 || !parsePeerOptions(argc, argv, 5, options)) {
            std::fputs("usage: peer_gmic_inpaint <width> <height> [photo <percent>] [--reps N] [--threads T]\n", stderr);
            return 2;
        }
        return photoRun(width, height, percent);
    }
    if (!parseSizeArgs(argc, argv, "peer_gmic_inpaint", width, height, options)) return 2;
    const std::vector<uint32_t> wall = brickWall(width, height, 1);
    const BrickHole hole = brickHole(width, height);
    const unsigned cw = unsigned(width), ch = unsigned(height);
    gmic_list<float> images = gmicImages(wall, brickHoleMask(width, height, hole), cw, ch);
    const double seconds = gmicInpaint(images, cw, ch);
    if (seconds < 0) return 1;
    const double mae = brickHoleError(wall, width, hole, [&](size_t i, int c) {
        return gmicLevel(images, unsigned(int64_t(i) % width), unsigned(int64_t(i) / width), c);
    });
    printMedian({seconds}, "mae=" + std::to_string(mae));
    return 0;
}
