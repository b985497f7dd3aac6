// Draws the program's Library overlays and looks at build time into the
// folder named on the command line: Overlays/<name>.png with
// Overlays/overlays.json, and Looks/<name>.cube. Everything is procedural and
// seeded, so every build makes the same files.
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Pixels/Lut3D.hpp"
#include "VintorPicture/Resources/LatticeHash.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vintor;

// Shapes below mix fractions of the frame with plain pixel lengths. Changing the size moves the
// former, such as a leak's radii, but leaves the latter, such as the flare's 90 pixel core, as
// they are.
constexpr int width = 1200;
constexpr int height = 800;

// Channels run nominally from 0 to 1 but may pass either end: summed light goes above 1, and a
// grade's tints go below 0. Nothing is clipped until a value is packed or graded.
struct RGB {
    double r = 0, g = 0, b = 0;
};

using generated::hash;

// Dividing by the largest 32-bit value, not by 2^32, makes both 0 and 1 reachable. The third
// argument selects an independent set of values, so callers take several properties of one thing
// by varying y or the seed.
double unit(uint32_t x, uint32_t y, uint32_t seed) { return hash(x, y, seed) / 4294967295.0; }

// Takes t in [0, 1] and has zero slope at both ends, so neighbouring noise cells meet without a
// crease: 0.25 gives about 0.156 and 0.5 stays 0.5.
double smooth(double t) { return t * t * (3 - 2 * t); }

// Value noise in [0, 1] on a lattice of the given cell size in pixels.
double noise(double x, double y, double cell, uint32_t seed) {
    const double fx = x / cell, fy = y / cell;
    // Floor, not truncation, keeps the fraction in [0, 1) for negative positions too. With a cell
    // of 12, x = 30 gives fx = 2.5, so the value lies halfway between lattice columns 2 and 3.
    const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    const double tx = smooth(fx - ix), ty = smooth(fy - iy);
    const double a = unit(uint32_t(ix), uint32_t(iy), seed), b = unit(uint32_t(ix + 1), uint32_t(iy), seed);
    const double c = unit(uint32_t(ix), uint32_t(iy + 1), seed), d = unit(uint32_t(ix + 1), uint32_t(iy + 1), seed);
    // Blends along x on the upper and lower lattice rows, then between the rows along y. The
    // weights are never negative and add up to 1, so the result stays within the range of the four
    // corners.
    return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

uint32_t pack(RGB c) {
    // The clamp has to come before the shift: an unclamped 1.2 would become 306, which needs nine
    // bits and would spill into the next channel. A value of 0.5 rounds to 128.
    auto byte = [](double v) { return uint32_t(std::lround(clamp01(v) * 255)); };
    return 0xFF000000u | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

RGB scaled(RGB c, double k) { return {c.r * k, c.g * k, c.b * k}; }
RGB added(RGB a, RGB b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }

// A soft glow around (cx, cy): 1 at the centre, falling off over radius.
double glow(double x, double y, double cx, double cy, double rx, double ry) {
    // Each axis is measured in its own radius, so the glow is an ellipse. One radius out it is
    // about 0.37 and two radii out about 0.02; it has no hard rim. Neither radius may be zero.
    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return std::exp(-(dx * dx + dy * dy));
}

// Light leaks: glows entering from one edge, shaped by slow noise.
std::function<RGB(double, double)> leak(RGB hot, RGB edge, double fromX, uint32_t seed) {
    // Captured by value, here and in the recipes below, because the returned function outlives
    // this call's parameters.
    return [=](double x, double y) {
        const double wobble = noise(x, y, 260, seed);
        // The noise is read at each pixel and slides the glow's centre between 0.25 and 0.75 of
        // the height, which bends its outline. With fromX on a side edge, half of the ellipse
        // falls outside the frame.
        const double main = glow(x, y, fromX, height * (0.25 + 0.5 * wobble), width * 0.35, height * 0.55);
        const double second = glow(x, y, fromX, height * 0.9, width * 0.2, height * 0.3);
        // At the centre of the main glow the hot colour is multiplied by 1.1, so a channel of 1.0
        // clips there and leaves a small flat core.
        return added(scaled(hot, 1.1 * main), scaled(edge, 0.8 * second * (0.6 + 0.4 * wobble)));
    };
}

// A sun flare: a hot core, thin rays and a row of ghost discs across the frame.
std::function<RGB(double, double)> flare(double cx, double cy, RGB tint, double rays) {
    return [=](double x, double y) {
        const double dx = x - cx, dy = y - cy;
        const double r = std::sqrt(dx * dx + dy * dy);
        const double angle = std::atan2(dy, dx);
        // A tight core plus a wide, weak halo: 1.35 in total at the centre, before the rays are
        // added.
        double light = std::exp(-r / 90) + 0.35 * std::exp(-r / 420);
        // The absolute cosine of six times the angle peaks every 30 degrees, which makes twelve
        // rays. The power of 40 thins them: 5 degrees off a peak the cosine is 0.87 and the ray is
        // down to about 0.003.
        light += rays * std::pow(std::fabs(std::cos(angle * 6)), 40) * std::exp(-r / 380);
        for (int i = 1; i <= 4; ++i) {
            const double t = 0.35 * i;
            // Ghosts lie on the line from the core through the frame's centre, at 0.7, 1.4, 2.1
            // and 2.8 times the distance to that centre. With the core at x = 264, the first is at
            // about 499 and the last at about 1205, just past the right edge, though its radius of
            // 100 still reaches into the frame.
            const double gx = cx + (width / 2.0 - cx) * 2 * t, gy = cy + (height / 2.0 - cy) * 2 * t;
            const double gr = 28.0 + 18 * i;
            const double d = std::hypot(x - gx, y - gy);
            // A disc fades only from 0.12 at its middle to 0.048 at its rim, then stops, so its
            // outline stays visible.
            if (d < gr) light += 0.12 * (1 - d / gr * 0.6);
        }
        return scaled(tint, light);
    };
}

// Grain around middle grey, for the overlay mode.
std::function<RGB(double, double)> grain(double amount, double cell, uint32_t seed) {
    return [=](double x, double y) {
        // At a cell of 1 or less each pixel takes its own hash value with no blending; larger
        // cells give soft clumps.
        const double n = cell <= 1 ? unit(uint32_t(x), uint32_t(y), seed) : noise(x, y, cell, seed);
        // The spread is centred on 0.5, where the overlay mode leaves the picture almost
        // unchanged. An amount of 0.35 gives values from 0.325 to 0.675.
        const double v = 0.5 + amount * (n - 0.5);
        return RGB{v, v, v};
    };
}

// Dust: bright specks and fibres on black, for the screen mode.
std::function<RGB(double, double)> dust(double density, uint32_t seed) {
    return [=](double x, double y) {
        // The frame is divided into 40 pixel cells with at most one speck in each, so a pixel
        // needs to look at only a few candidates instead of a list of all specks.
        const int cx = int(x) / 40, cy = int(y) / 40;
        double v = 0;
        // A speck may sit near its cell's border and shine into the next one, so the eight
        // neighbours are searched too. A speck further away is at least 40 pixels off, where even
        // the largest has faded to nothing visible.
        for (int oy = -1; oy <= 1; ++oy)
            for (int ox = -1; ox <= 1; ++ox) {
                // Left of or above the frame the cell number is -1 and wraps to a large unsigned
                // value. That is just another key for the hash; the speck's position below uses
                // the signed number and so stays outside the frame.
                const uint32_t gx = uint32_t(cx + ox), gy = uint32_t(cy + oy);
                // The density is the share of cells that hold a speck: 0.18 fills about 18 in 100.
                if (unit(gx, gy, seed) > density) continue;
                const double px = (cx + ox + unit(gx, gy, seed + 1)) * 40, py = (cy + oy + unit(gx, gy, seed + 2)) * 40;
                const double size = 0.6 + 2.4 * unit(gx, gy, seed + 3);
                // The brightest speck wins rather than the sum, so specks close together never go
                // above 1.
                v = std::max(v, std::exp(-std::hypot(x - px, y - py) / size));
            }
        return RGB{v, v, v * 0.95};
    };
}

// Fourteen near-vertical lines on black. The line's number is one hash coordinate and the property
// the other: 0 for position, 1 for the bend, 2 for the top and 3 for the length.
std::function<RGB(double, double)> scratches(uint32_t seed) {
    return [=](double x, double y) {
        double v = 0;
        for (uint32_t i = 0; i < 14; ++i) {
            // The line wanders 6 pixels to either side on a long sine wave; adding i shifts the
            // phase so that the lines do not bend together.
            const double at = unit(i, 0, seed) * width + 6 * std::sin(y / (80 + 90 * unit(i, 1, seed)) + i);
            // The top lies in the upper 480 rows and the length is 240 to 800, so some lines run
            // off the bottom edge.
            const double top = unit(i, 2, seed) * height * 0.6, length = height * (0.3 + 0.7 * unit(i, 3, seed));
            if (y < top || y > top + length) continue;
            // Brightness falls off within about a pixel of the line, and the noise varies it
            // between 0.6 and 1 of its strength so the scratch looks uneven.
            v = std::max(v, 0.85 * std::exp(-std::fabs(x - at) / 0.7) * (0.6 + 0.4 * noise(x, y, 12, seed + i)));
        }
        return RGB{v, v, v};
    };
}

// Bokeh: soft-edged discs of light in a tint.
std::function<RGB(double, double)> bokeh(RGB a, RGB b, uint32_t seed) {
    return [=](double x, double y) {
        RGB sum;
        for (uint32_t i = 0; i < 40; ++i) {
            const double cx = unit(i, 0, seed) * width, cy = unit(i, 1, seed) * height;
            const double r = 25 + 70 * unit(i, 2, seed);
            const double d = std::hypot(x - cx, y - cy);
            // Only saves work: beyond the radius the edge term below is already zero.
            if (d > r + 2) continue;
            // The first factor softens the outer 2.5 pixels. The second rises from 0.55 in the
            // middle towards 1 at the rim, giving the brighter ring of an out-of-focus light.
            const double edge = clamp01((r - d) / 2.5) * (0.55 + 0.45 * d / r);
            const double k = unit(i, 3, seed);
            // Each disc has its own mix of the two tints. Discs add up, so overlaps get brighter
            // and may pass 1, which is clipped when the pixel is packed.
            sum = added(sum, scaled(added(scaled(a, k), scaled(b, 1 - k)), 0.45 * edge));
        }
        return sum;
    };
}

// Vignettes: white in the middle, darkening to the edges, for the multiply mode.
std::function<RGB(double, double)> vignette(double strength, double reach) {
    return [=](double x, double y) {
        const double dx = (x - width / 2.0) / (width / 2.0), dy = (y - height / 2.0) / (height / 2.0);
        // Dividing by the square root of 2 puts the corners at 1; the middle of each edge is then
        // at about 0.71.
        const double r = std::sqrt(dx * dx + dy * dy) / std::sqrt(2.0);
        // Pixels within reach stay white. With strength 0.85 and reach 0.3, the middle of an edge
        // comes out at about 0.47 and a corner at 0.15. The reach must be below 1, or the division
        // breaks down.
        const double v = 1 - strength * smooth(clamp01((r - reach) / (1 - reach)));
        return RGB{v, v, v};
    };
}

std::function<RGB(double, double)> paper(uint32_t seed) {
    return [=](double x, double y) {
        // Squeezing x and stretching y turns the 9 pixel cell into one 30 wide and 3 high, so the
        // fibres lie flat.
        const double fibres = noise(x * 0.3, y * 3, 9, seed);
        // Both terms are centred, which keeps the value between 0.35 and 0.65, around the grey
        // that soft light leaves nearly unchanged.
        const double v = 0.5 + 0.18 * (noise(x, y, 30, seed + 1) - 0.5) + 0.12 * (fibres - 0.5);
        return RGB{v, v, v * 0.97};
    };
}

// The name is also the file's stem and goes into the list unescaped, so it must suit both. The
// colour function is called from a worker thread and must not change shared state.
struct Overlay {
    const char* name;
    const char* blend;
    std::function<RGB(double, double)> colour;
};

// The order here is the order of the entries in overlays.json. Each seed is fixed, so changing one
// redraws that picture.
std::vector<Overlay> overlays() {
    return {
        {"Light Leak Warm", "screen", leak({1.0, 0.45, 0.12}, {1.0, 0.2, 0.05}, 0, 11)},
        {"Light Leak Cool", "screen", leak({0.25, 0.55, 1.0}, {0.1, 0.85, 0.8}, width, 12)},
        {"Light Leak Rose", "screen", leak({1.0, 0.3, 0.55}, {0.8, 0.2, 0.9}, 0, 13)},
        {"Light Leak Golden", "screen", leak({1.0, 0.75, 0.25}, {1.0, 0.5, 0.1}, width, 14)},
        {"Sun Flare", "screen", flare(width * 0.22, height * 0.2, {1.0, 0.85, 0.6}, 0.6)},
        {"Sun Flare Soft", "screen", flare(width * 0.8, height * 0.15, {1.0, 0.7, 0.45}, 0.2)},
        {"Film Grain Fine", "overlay", grain(0.35, 1, 21)},
        {"Film Grain Coarse", "overlay", grain(0.55, 2.5, 22)},
        {"Dust Light", "screen", dust(0.18, 31)},
        {"Dust Heavy", "screen", dust(0.5, 32)},
        {"Scratches", "screen", scratches(41)},
        {"Bokeh Warm", "screen", bokeh({1.0, 0.6, 0.2}, {1.0, 0.85, 0.5}, 51)},
        {"Bokeh Cool", "screen", bokeh({0.3, 0.6, 1.0}, {0.6, 0.9, 1.0}, 52)},
        {"Vignette Dark", "multiply", vignette(0.85, 0.3)},
        {"Vignette Soft", "multiply", vignette(0.45, 0.45)},
        {"Paper Texture", "softlight", paper(61)},
    };
}

bool writeBytes(const std::filesystem::path& target, const std::string& bytes) {
    // An existing file is replaced. If opening fails, the write does nothing and the stream stays
    // failed, so the one test at the end covers both steps.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

bool drawOverlay(const Overlay& overlay, const std::filesystem::path& folder) {
    Bitmap32 bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bitmap(x, y) = pack(overlay.colour(x + 0.5, y + 0.5));
    // This runs on a worker thread, where an exception that escaped would end the whole program,
    // so an encoder failure is turned into a false result.
    try {
        const std::vector<uint8_t> png = ImageFiles::encodeWith(bitmap, ImageFiles::pngType, 72, 100, 0xFFFFFFFF, nullptr);
        return writeBytes(folder / (std::string(overlay.name) + ".png"), std::string(png.begin(), png.end()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", overlay.name, e.what());
        return false;
    }
}

// A warm look: reds lifted, blues lowered, a little contrast, as a 3D table.
std::string goldenHour() {
    // The header text below spells the size out as 17 and has to be changed together with this
    // constant.
    constexpr int size = 17;
    std::string text = "TITLE \"Golden Hour\"\nLUT_3D_SIZE 17\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n";
    char line[96];
    // Red runs fastest and blue slowest, the row order the .cube format expects.
    for (int b = 0; b < size; ++b)
        for (int g = 0; g < size; ++g)
            for (int r = 0; r < size; ++r) {
                const double rr = r / double(size - 1), gg = g / double(size - 1), bb = b / double(size - 1);
                const double luma = 0.2126 * rr + 0.7152 * gg + 0.0722 * bb;
                // Contrast is worked out on the luma alone and its change is added equally to all
                // three channels, so it does not alter their differences. White gets a lift of
                // +0.04 and black -0.04.
                const double curve = 0.5 + (luma - 0.5) * 1.08;
                const double lift = curve - luma;
                // The offset of 0.035 is smaller than black's lift of -0.04, so black still clamps
                // to 0. White becomes 1, 1, 0.86, which is the warm cast.
                const double outR = clamp01(std::pow(rr, 0.9) * 1.05 + 0.035 + lift);
                const double outG = clamp01(gg * 1.0 + 0.012 + lift);
                const double outB = clamp01(bb * 0.82 + lift);
                std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", outR, outG, outB);
                text += line;
            }
    return text;
}

// Nothing is escaped, so the text must hold no quote or backslash.
std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// A colour grade described by a few dials, for the rest of the looks.
struct Grade {
    // Used as the table's title and the file's stem. A grade must not be called Golden Hour, as it
    // would overwrite the look written before it.
    const char* name;
    // 0 gives grey, 1 leaves the colour alone, and more pushes it further from its luma.
    double saturation;
    double contrast;
    // Raised blacks: the darkest output, 0 for none.
    double fade;
    // Added to the shadows and to the highlights, fading out towards the other end.
    RGB shadows;
    RGB highlights;
    // Output curve exponent: below 1 brightens the middle.
    double gamma;
};

// Built on the first call and kept until the program ends, so references into the list stay valid.
const std::vector<Grade>& grades() {
    static const std::vector<Grade> list = {
        {"Amber", 1.0, 1.05, 0.0, {0.04, 0.01, -0.04}, {0.08, 0.03, -0.08}, 0.97},
        {"Arctic", 0.8, 1.05, 0.02, {-0.03, 0.01, 0.07}, {-0.02, 0.02, 0.06}, 0.95},
        {"Autumn", 1.1, 1.08, 0.0, {0.04, 0.0, -0.05}, {0.07, 0.02, -0.06}, 1.0},
        {"Blue Hour", 0.9, 1.02, 0.03, {-0.04, 0.0, 0.08}, {0.0, 0.01, 0.05}, 1.0},
        {"Bright Pastel", 0.7, 0.9, 0.06, {0.02, 0.0, 0.03}, {0.02, 0.02, 0.0}, 0.85},
        {"Candlelight", 0.95, 1.05, 0.02, {0.05, 0.01, -0.05}, {0.1, 0.04, -0.1}, 0.98},
        {"Cinematic Cool", 0.9, 1.12, 0.02, {-0.03, 0.02, 0.06}, {0.01, 0.01, 0.03}, 1.02},
        {"Cinematic Warm", 0.95, 1.12, 0.02, {0.0, 0.02, 0.04}, {0.07, 0.03, -0.05}, 1.0},
        {"Copper", 0.9, 1.06, 0.0, {0.05, 0.0, -0.03}, {0.09, 0.02, -0.05}, 1.0},
        {"Cross Process", 1.25, 1.15, 0.0, {0.0, 0.03, 0.07}, {0.05, 0.06, -0.1}, 0.95},
        {"Cyanotype", 0.0, 1.05, 0.03, {-0.05, 0.02, 0.12}, {-0.04, 0.03, 0.08}, 1.0},
        {"Dawn", 0.95, 0.98, 0.03, {0.03, 0.0, 0.05}, {0.06, 0.03, 0.0}, 0.94},
        {"Desert", 0.85, 1.04, 0.02, {0.05, 0.02, -0.02}, {0.08, 0.05, -0.04}, 0.96},
        {"Dusk", 0.9, 1.06, 0.02, {0.02, -0.02, 0.07}, {0.07, 0.02, -0.02}, 1.02},
        {"Emerald", 1.05, 1.05, 0.0, {-0.03, 0.05, 0.01}, {-0.01, 0.04, 0.0}, 1.0},
        {"Evergreen", 0.9, 1.08, 0.02, {-0.02, 0.04, 0.02}, {0.02, 0.03, -0.02}, 1.02},
        {"Harbour", 0.85, 1.04, 0.02, {-0.03, 0.01, 0.05}, {0.02, 0.02, 0.01}, 1.0},
        {"High Key", 0.9, 0.9, 0.04, {0.0, 0.0, 0.0}, {0.03, 0.03, 0.03}, 0.8},
        {"Indigo", 0.9, 1.06, 0.0, {0.01, -0.02, 0.08}, {0.0, 0.0, 0.04}, 1.02},
        {"Ivory", 0.8, 0.97, 0.04, {0.03, 0.02, 0.0}, {0.04, 0.03, 0.0}, 0.95},
        {"Lavender", 0.85, 0.98, 0.03, {0.04, 0.0, 0.06}, {0.03, 0.01, 0.05}, 0.97},
        {"Low Key", 1.0, 1.2, 0.0, {0.0, 0.0, 0.01}, {0.0, 0.0, 0.0}, 1.25},
        {"Matte", 0.9, 0.92, 0.08, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 1.0},
        {"Meadow", 1.1, 1.04, 0.0, {0.0, 0.04, -0.02}, {0.04, 0.05, -0.04}, 0.97},
        {"Midnight", 0.75, 1.1, 0.0, {-0.02, -0.01, 0.07}, {-0.03, 0.0, 0.04}, 1.2},
        {"Mono Neutral", 0.0, 1.0, 0.0, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 1.0},
        {"Mono High Contrast", 0.0, 1.35, 0.0, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 1.0},
        {"Mono Soft", 0.0, 0.85, 0.05, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 0.95},
        {"Moonlight", 0.6, 1.05, 0.02, {-0.03, 0.0, 0.08}, {-0.01, 0.02, 0.06}, 1.1},
        {"Muted", 0.6, 0.96, 0.03, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 1.0},
        {"Neon Night", 1.35, 1.15, 0.0, {0.04, -0.02, 0.08}, {-0.02, 0.04, 0.06}, 1.05},
        {"Noir", 0.0, 1.4, 0.0, {0.0, 0.0, 0.01}, {0.0, 0.0, 0.0}, 1.15},
        {"Ocean", 1.0, 1.04, 0.0, {-0.04, 0.02, 0.06}, {-0.02, 0.03, 0.04}, 1.0},
        {"Old Print", 0.35, 0.95, 0.06, {0.04, 0.02, -0.02}, {0.06, 0.04, -0.03}, 0.98},
        {"Rose Gold", 0.9, 1.02, 0.02, {0.05, 0.0, 0.02}, {0.08, 0.04, 0.01}, 0.97},
        {"Sage", 0.7, 1.0, 0.03, {0.0, 0.03, 0.0}, {0.02, 0.03, 0.0}, 1.0},
        {"Selenium", 0.0, 1.1, 0.02, {0.04, -0.01, 0.05}, {0.01, 0.0, 0.0}, 1.02},
        {"Sepia Soft", 0.0, 0.95, 0.04, {0.06, 0.02, -0.04}, {0.08, 0.04, -0.04}, 0.97},
        {"Slide Film", 1.3, 1.18, 0.0, {0.0, 0.0, 0.02}, {0.02, 0.01, -0.02}, 1.05},
        {"Spring", 1.1, 1.0, 0.02, {0.0, 0.03, 0.02}, {0.04, 0.04, 0.0}, 0.95},
        {"Steel", 0.45, 1.1, 0.0, {-0.02, 0.0, 0.04}, {0.0, 0.01, 0.03}, 1.0},
        {"Summer Haze", 1.0, 0.9, 0.06, {0.04, 0.02, 0.0}, {0.07, 0.05, -0.02}, 0.92},
        {"Sunset", 1.15, 1.06, 0.0, {0.05, -0.01, 0.02}, {0.12, 0.04, -0.08}, 0.98},
        {"Tropical", 1.3, 1.06, 0.0, {-0.02, 0.04, 0.03}, {0.05, 0.04, -0.03}, 0.96},
        {"Urban", 0.65, 1.15, 0.02, {-0.01, 0.01, 0.03}, {0.02, 0.01, 0.0}, 1.05},
        {"Vivid", 1.4, 1.1, 0.0, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 1.0},
        {"Winter", 0.7, 1.04, 0.03, {-0.03, 0.0, 0.06}, {-0.01, 0.01, 0.04}, 0.95},
    };
    return list;
}

// Applies saturation, contrast, tints, fade and gamma in that order. White under Amber reaches
// 1.025 after contrast; red gains 0.08 and clamps to 1, while blue drops to 0.945 and ends at
// about 0.947.
std::array<double, 3> graded(const Grade& grade, double r, double g, double b) {
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    double c[3] = {r, g, b};
    const double sh[3] = {grade.shadows.r, grade.shadows.g, grade.shadows.b};
    const double hi[3] = {grade.highlights.r, grade.highlights.g, grade.highlights.b};
    for (int i = 0; i < 3; ++i) {
        double v = luma + (c[i] - luma) * grade.saturation;
        v = 0.5 + (v - 0.5) * grade.contrast;
        // The luma is that of the input, so all channels share the same weights. Squaring keeps
        // the tints apart: at a luma of 0.5 each has a quarter of its strength.
        v += sh[i] * (1 - luma) * (1 - luma) + hi[i] * luma * luma;
        // Clamping first pins the range, so 0 lands exactly on the fade and 1 stays 1.
        v = grade.fade + clamp01(v) * (1 - grade.fade);
        c[i] = std::pow(clamp01(v), grade.gamma);
    }
    return {c[0], c[1], c[2]};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LIBRARY-FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path library = argv[1];
    const std::filesystem::path overlayFolder = library / "Overlays", looks = library / "Looks";
    std::error_code error;
    std::filesystem::create_directories(overlayFolder, error);
    // Skipped after a failure, because a successful second call would clear the error and hide the
    // first.
    if (!error) std::filesystem::create_directories(looks, error);
    if (error) {
        std::fprintf(stderr, "cannot make %s: %s\n", library.c_str(), error.message().c_str());
        return 1;
    }
    const std::vector<Overlay> list = overlays();
    // One picture a thread: each is independent and the build waits for the slowest.
    std::vector<char> done(list.size(), 0);
    std::vector<std::thread> workers;
    // The hardware count may be reported as 0, so at least one lane is used; four is the upper
    // limit.
    const size_t lanes = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    for (size_t lane = 0; lane < lanes; ++lane)
        workers.emplace_back([&, lane] {
            // Lanes stride through the list: of 16 pictures on 4 lanes, lane 1 draws 1, 5, 9 and
            // 13. Each thread writes only its own elements, and chars, unlike the packed bits of a
            // vector<bool>, can be written side by side without a lock.
            for (size_t i = lane; i < list.size(); i += lanes) done[i] = drawOverlay(list[i], overlayFolder);
        });
    // The results may be read only after the joins, and destroying a thread that was not joined
    // would end the program.
    for (std::thread& t : workers) t.join();
    // The list is written only when every picture succeeded, so it never names one that failed in
    // this run.
    if (std::find(done.begin(), done.end(), 0) != done.end()) return 1;

    std::string json = "[\n";
    for (size_t i = 0; i < list.size(); ++i) {
        json += "  {\"name\": " + quoted(list[i].name) + ", \"file\": " + quoted(std::string(list[i].name) + ".png") +
                ", \"blend\": " + quoted(list[i].blend) + "}";
        // JSON allows no comma after the last entry.
        json += i + 1 < list.size() ? ",\n" : "\n";
    }
    json += "]\n";
    if (!writeBytes(overlayFolder / "overlays.json", json) || !writeBytes(looks / "Golden Hour.cube", goldenHour())) {
        std::fprintf(stderr, "cannot write the Library's lists\n");
        return 1;
    }
    for (const Grade& grade : grades()) {
        // The function is sampled on 17 points a side, the same grid as Golden Hour.
        const auto table =
            Lut3D::from(grade.name, 17, [&grade](double r, double g, double b) { return graded(grade, r, g, b); });
        if (!writeBytes(looks / (std::string(grade.name) + ".cube"), table->toCube())) {
            std::fprintf(stderr, "cannot write the look %s\n", grade.name);
            return 1;
        }
    }
    return 0;
}
