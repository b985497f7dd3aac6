// Draws the program's library of fill patterns at build time and writes each
// as "<name>.png" into the folder named on the command line. Every pattern is
// 512 x 512 and repeats seamlessly: all noise and waves have periods that
// divide the side.
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorPicture/Resources/LatticeHash.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace vintor;

// Pixel periods used in the recipes must divide this side, and where alternate rows or bands
// differ their number must be even, or a seam shows where tiles meet.
constexpr int side = 512;
constexpr double tau = 6.283185307179586;

using generated::hash;

// A value in [0, 1] for each lattice point of a grid of cells x cells that wraps.
double lattice(int x, int y, int cells, uint32_t seed) {
    // The remainder of a negative number is negative in C++, hence the second step: with 64 cells,
    // -1 becomes 63 and 64 becomes 0.
    x = ((x % cells) + cells) % cells;
    y = ((y % cells) + cells) % cells;
    return hash(uint32_t(x), uint32_t(y), seed) / 4294967295.0;
}

double smooth(double t) { return t * t * (3 - 2 * t); }

// Value noise in [0, 1] with cells x cells cells over the tile; it wraps.
double noise(double x, double y, int cells, uint32_t seed) {
    // Turns pixels into cells: 4 cells over the tile make each 128 pixels wide.
    double fx = x * cells / side, fy = y * cells / side;
    int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    double tx = smooth(fx - ix), ty = smooth(fy - iy);
    // In the last column ix + 1 wraps to column 0, so the right edge blends into the values the
    // left edge starts from. That is what hides the seam.
    double a = lattice(ix, iy, cells, seed), b = lattice(ix + 1, iy, cells, seed);
    double c = lattice(ix, iy + 1, cells, seed), d = lattice(ix + 1, iy + 1, cells, seed);
    return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

// Several octaves of noise, in [0, 1].
double fractal(double x, double y, int cells, int octaves, uint32_t seed) {
    double sum = 0, weight = 1, total = 0;
    for (int i = 0; i < octaves; ++i) {
        // Each octave doubles the cell count, which stays whole and so still wraps, and takes its
        // own seed so that the layers do not line up.
        sum += noise(x, y, cells << i, seed + uint32_t(i)) * weight;
        total += weight;
        weight *= 0.5;
    }
    // Dividing by the summed weights, 1.75 for three octaves, brings the result back to [0, 1]. At
    // least one octave is needed, or this is 0 / 0.
    return sum / total;
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

uint32_t mix(uint32_t a, uint32_t b, double t) {
    // Recipes rely on this clamp and pass values outside [0, 1], such as the negative ones between
    // dots.
    t = clamp01(t);
    auto channel = [&](int shift) {
        double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        return uint32_t(std::lround(ca + (cb - ca) * t)) << shift;
    };
    // The result is opaque whatever alpha the two colours carry.
    return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

struct Recipe {
    const char* name;
    std::function<uint32_t(double, double)> colour;
};

// The functions get pixel centres, from 0.5 to 511.5, so coordinates are positive and truncating
// them is the same as rounding down.
std::vector<Recipe> recipes() {
    return {
        {"Canvas",
         [](double x, double y) {
             // A plain weave: threads alternate over and under every 4 pixels.
             int cx = int(x) / 4, cy = int(y) / 4;
             bool across = (cx + cy) % 2 == 0;
             // Half a sine wave over each 4 pixel thread gives about 0.38, 0.92, 0.92, 0.38, so
             // threads look round and darken where they cross.
             double along = across ? std::sin(std::fmod(x, 4) / 4 * tau / 2) : std::sin(std::fmod(y, 4) / 4 * tau / 2);
             double grain = fractal(x, y, 64, 2, 11);
             return mix(0xFFCDBF9Fu, 0xFFF2E8D2u, 0.35 + 0.45 * along + 0.3 * (grain - 0.5));
         }},
        {"Wood Grain",
         [](double x, double y) {
             // Rings stretched along x, bent by noise.
             double warp = fractal(x, y, 4, 3, 21) * 6;
             // 24 whole cycles fit the tile and the warp itself wraps, so the rings meet at the
             // edges.
             double ring = std::sin((y / side * 24 + warp) * tau) * 0.5 + 0.5;
             // Running y eight times faster flattens the 4 pixel cells into fine streaks along x;
             // eight whole periods still wrap.
             double fibre = noise(x, y * 8, 128, 22);
             return mix(0xFF6B4423u, 0xFFB9874Eu, 0.75 * std::pow(ring, 0.6) + 0.25 * fibre);
         }},
        {"Brick",
         [](double x, double y) {
             int row = int(y) / 32;
             // Odd rows shift by 32, half a brick. The first 4 pixels of each brick's width and
             // height are mortar.
             double bx = std::fmod(x + (row % 2) * 32, 64), by = std::fmod(y, 32);
             if (bx < 4 || by < 4) return mix(0xFFB8B2A7u, 0xFFD6D0C4u, noise(x, y, 128, 31));
             // The column uses the same shift as the joints, so the lattice part is constant over
             // a brick. There are 8 bricks to a row and column 8 wraps to 0, so a brick cut by the
             // tile's edge keeps one shade on both sides.
             double shade = lattice(int(x + (row % 2) * 32) / 64, row, 8, 32) * 0.4 + fractal(x, y, 32, 3, 33) * 0.6;
             return mix(0xFF8A3A24u, 0xFFC0623Eu, shade);
         }},
        {"Tiles",
         [](double x, double y) {
             return ((int(x) / 32 + int(y) / 32) % 2) ? 0xFF3C3C3Cu : 0xFFE6E6E6u;
         }},
        {"Diagonal Stripes",
         [](double x, double y) {
             // Moving 512 pixels along either axis adds eight whole periods, so the diagonals
             // carry on across the seam.
             return std::fmod(x + y, 64) < 24 ? 0xFF2F5D8Au : 0xFFDCE6F0u;
         }},
        {"Dots",
         [](double x, double y) {
             double dx = std::fmod(x, 32) - 16, dy = std::fmod(y, 32) - 16;
             // Gives a radius of 9 with a one pixel soft rim: full colour at 8.5 from the centre,
             // none at 9.5.
             return mix(0xFFF7F3E8u, 0xFFC0392Bu, (9 - std::sqrt(dx * dx + dy * dy)) + 0.5);
         }},
        {"Graph Paper",
         [](double x, double y) {
             bool line = std::fmod(x, 32) < 2 || std::fmod(y, 32) < 2;
             bool major = std::fmod(x, 128) < 3 || std::fmod(y, 128) < 3;
             // Major is tested first because every fourth line is both; it is also a pixel wider.
             return major ? 0xFF4A7BB7u : line ? 0xFF9DB8DAu : 0xFFFFFFFFu;
         }},
        {"Herringbone",
         [](double x, double y) {
             int band = int(x) / 32;
             // y - x can be as low as -511 and fmod keeps the sign, so 2048 is added. It is 64
             // periods of 32 and does not move the pattern.
             double t = std::fmod((band % 2 ? y + x : y - x) + 2048, 32);
             double wood = noise(x, y, 64, 41);
             return mix(0xFF8F6A43u, 0xFFCFA872u, t < 2 ? 0 : 0.4 + 0.6 * wood);
         }},
        {"Marble",
         [](double x, double y) {
             double turbulence = fractal(x, y, 4, 5, 51) * 5;
             // Without turbulence the sine crosses zero twice per side, and those crossings are
             // the dark veins.
             double vein = std::fabs(std::sin((x / side * 2 + y / side * 2 + turbulence) * tau / 2));
             // The small power keeps the veins narrow: a value of 0.1 is already lifted to 0.56.
             return mix(0xFF6E6E78u, 0xFFF4F2EEu, std::pow(vein, 0.25));
         }},
        {"Grain",
         [](double x, double y) {
             // No wrapping is needed: each pixel is unrelated to its neighbours, so an edge looks
             // like any other place.
             double v = hash(uint32_t(x), uint32_t(y), 61) / 4294967295.0;
             return mix(0xFF404040u, 0xFFC0C0C0u, v);
         }},
        {"Paper",
         [](double x, double y) {
             double fibres = fractal(x, y, 32, 4, 71);
             // Darkens about one pixel in 997.
             double speck = hash(uint32_t(x), uint32_t(y), 72) % 997 == 0 ? -0.3 : 0;
             return mix(0xFFE4DCCAu, 0xFFFBF8F0u, fibres + speck);
         }},
        {"Scales",
         [](double x, double y) {
             int row = int(y) / 16;
             // Odd rows shift by half a scale. Distance is measured from the middle of the scale's
             // top edge, so each one is a half disc hanging down, with the corners beyond radius
             // 16 left dark.
             double sx = std::fmod(x + (row % 2) * 16, 32) - 16, sy = std::fmod(y, 16);
             double r = std::sqrt(sx * sx + sy * sy) / 16;
             return mix(0xFF1F6F5Cu, 0xFF8FD1B8u, r > 1 ? 0.1 : 1 - r * 0.8);
         }},
        {"Stucco",
         [](double x, double y) {
             double bumps = fractal(x, y, 16, 4, 81);
             // The change in height one pixel down and right stands in for the slope, which shades
             // the bumps as if lit from one side. The differences are small, hence the factor of 6
             // below.
             double light = fractal(x + 1, y + 1, 16, 4, 81) - bumps;
             return mix(0xFFB5AC9Au, 0xFFEDE6D6u, 0.5 + 6 * light + 0.3 * (bumps - 0.5));
         }},
        {"Waves",
         [](double x, double y) {
             // Sixteen waves down the tile, bent by four across it. The bend reaches 0.6 of a 32
             // pixel wave, about 19 pixels; both counts are whole, so the edges meet.
             double wave = std::sin((y / side * 16 + std::sin(x / side * 4 * tau) * 0.6) * tau) * 0.5 + 0.5;
             return mix(0xFF0E4C7Au, 0xFF7FC4E8u, wave);
         }},
        {"Weave",
         [](double x, double y) {
             int cx = int(x) / 16, cy = int(y) / 16;
             bool across = (cx + cy) % 2 == 0;
             double t = across ? std::fmod(y, 16) / 16 : std::fmod(x, 16) / 16;
             // Half a sine over the 16 pixel strand: bright along its middle and dark at both
             // sides.
             double shade = std::sin(t * tau / 2);
             return across ? mix(0xFF5C3A1Eu, 0xFFC79A5Fu, shade) : mix(0xFF3E2A17u, 0xFFA57C48u, shade);
         }},
        {"Clouds",
         [](double x, double y) {
             // The result passes 1 once the noise is above about 0.73, and the clamp in the mixing
             // turns those parts solid white.
             return mix(0xFF4F86C6u, 0xFFFFFFFFu, std::pow(fractal(x, y, 4, 6, 91), 1.5) * 1.6);
         }},
        {"Denim",
         [](double x, double y) {
             // Bands 4 pixels wide move 2 pixels left with each row, which makes the steep twill
             // line.
             double twill = std::fmod(x + y * 2, 8) < 4 ? 1 : 0;
             double slub = fractal(x, y, 64, 2, 101);
             return mix(0xFF1C2F52u, 0xFF6F86AEu, 0.25 * twill + 0.5 * slub);
         }},
        {"Diamonds",
         [](double x, double y) {
             double d = std::fabs(std::fmod(x, 64) - 32) + std::fabs(std::fmod(y, 64) - 32);
             // The shade falls from 1 at the centre to 0.3 at a distance of 28, then drops to 0.05
             // for the dark lattice between diamonds.
             return mix(0xFF5B2A86u, 0xFFF0E6F6u, d < 28 ? 1 - d / 40 : 0.05);
         }},
    };
}

} // namespace

// Exits with 2 for wrong arguments, 1 for the first failure and 0 when every pattern is written.
// Patterns finished before a failure stay in the folder.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "cannot make %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    for (const Recipe& recipe : recipes()) {
        Bitmap32 bitmap(side, side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) bitmap(x, y) = recipe.colour(x + 0.5, y + 0.5);
        try {
            std::vector<uint8_t> png = ImageFiles::encodeWith(bitmap, ImageFiles::pngType, 72, 100, 0xFFFFFFFF, nullptr);
            std::filesystem::path target = folder / (std::string(recipe.name) + ".png");
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
            // One test covers both a file that could not be opened and a write that failed.
            if (!out) {
                std::fprintf(stderr, "cannot write %s\n", target.c_str());
                return 1;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", recipe.name, e.what());
            return 1;
        }
    }
    return 0;
}
