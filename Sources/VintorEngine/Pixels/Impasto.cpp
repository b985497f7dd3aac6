/*
 * Lights paint relief: the top byte of each depth-plane pixel is a height, and the slopes between
 * neighbouring heights brighten or darken a tile's colours. The relief settings in force sit in
 * one shared atomic pointer that current() reads and set() replaces. The shading itself takes its
 * settings as an argument: it gathers the tile's heights with a ring from the four side
 * neighbours, derives the light once, then works pixel by pixel.
 */
#include "VintorEngine/Pixels/Impasto.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>

namespace vintor::Impasto {

namespace {

constexpr int64_t side = Tiles::size;
// The height field: the tile's heights with a one-pixel ring read from its neighbours.
constexpr int64_t fieldSide = side + 2;
// Sharpness of the highlight.
constexpr double shininess = 28;

// The light of one call, worked out in double precision and used in single.
struct Light {
    float lx, ly, sinEl;
    float hx, hy, hz;
    // The highlight level of a level surface, subtracted later so that flat paint gains no shine.
    float flat;
    float k;
    float shine;
};

Light light(const Relief& relief) {
    const double angle = relief.angle, elevation = relief.elevation, strength = relief.strength,
                 shine = relief.shine;
    double az = angle * std::numbers::pi / 180;
    double el = std::clamp(elevation, 10.0, 90.0) * std::numbers::pi / 180;
    // Also catches a NaN elevation, which clamp passes through unchanged.
    if (!(elevation > 10.0)) el = 10.0 * std::numbers::pi / 180;
    double lx = std::cos(el) * std::cos(az);
    // Negated because y points down, so a growing angle turns the light anticlockwise on screen.
    double ly = -std::cos(el) * std::sin(az);
    double lz = std::sin(el);
    // Half-way between the light and a viewer looking straight down.
    double hx = lx, hy = ly, hz = 1 + lz;
    double length = std::sqrt(hx * hx + hy * hy + hz * hz);
    hx /= length;
    hy /= length;
    hz /= length;
    Light l;
    l.lx = float(lx);
    l.ly = float(ly);
    l.sinEl = float(lz);
    l.hx = float(hx);
    l.hy = float(hy);
    l.hz = float(hz);
    l.flat = float(std::pow(hz, shininess));
    // Turns height steps of 0 to 255 into slopes; a zero, negative or NaN strength gives 0, which
    // leaves each pixel flat.
    l.k = strength > 0 ? float(std::min(strength, 2.0) * height / 255) : 0.0f;
    l.shine = float(std::clamp(shine, 0.0, 1.0));
    return l;
}

uint8_t heightAt(const TileBuffer* t, int64_t x, int64_t y, uint8_t background) {
    return t ? uint8_t(t->at(x, y) >> 24) : background;
}

std::atomic<std::shared_ptr<const Relief>>& inForce() {
    static std::atomic<std::shared_ptr<const Relief>> relief{std::make_shared<const Relief>()};
    return relief;
}

} // namespace

std::shared_ptr<const Relief> current() { return inForce().load(); }

// Swaps in a fresh copy, so a caller still holding the pointer from current() keeps consistent
// settings.
void set(const Relief& relief) { inForce().store(std::make_shared<const Relief>(relief)); }

bool lit(const std::shared_ptr<Tiles>& depth, const Relief& relief) {
    return relief.show && relief.strength > 0.001 && depth && depth->count() > 0;
}

// Returning false can mean two things for out: untouched when none of the nine tiles is stored, or
// a plain copy of the source when no pixel was shaded.
bool shade(const uint32_t* tile, const Tiles& depth, int64_t tx, int64_t ty, uint32_t* out, const Relief& relief) {
    const TileBuffer* near[3][3];
    bool any = false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            near[dy + 1][dx + 1] = depth.stored(tx + dx, ty + dy);
            any = any || near[dy + 1][dx + 1];
        }
    if (!any) return false;

    // Field position (1 + y, 1 + x) is the tile's pixel (x, y). An absent tile
    // reads 0 inside and the plane's background in the ring; the ring's
    // corners are never read by the slopes and stay 0.
    auto field = std::make_unique<std::array<float, fieldSide * fieldSide>>(); // zeroed
    float* f = field->data();
    const uint8_t bg = uint8_t(depth.background() >> 24);
    if (const TileView centre = TileView(near[1][1]))
        for (int64_t y = 0; y < side; ++y) {
            float* row = f + (1 + y) * fieldSide + 1;
            const uint32_t* in = centre->p + y * side;
            for (int64_t x = 0; x < side; ++x) row[x] = float(in[x] >> 24);
        }
    // Each side takes the neighbour's touching edge, so slopes run on across tile borders without
    // a seam.
    for (int64_t i = 0; i < side; ++i) {
        f[1 + i] = heightAt(near[0][1], i, side - 1, bg);
        f[(fieldSide - 1) * fieldSide + 1 + i] = heightAt(near[2][1], i, 0, bg);
        f[(1 + i) * fieldSide] = heightAt(near[1][0], side - 1, i, bg);
        f[(1 + i) * fieldSide + fieldSide - 1] = heightAt(near[1][2], 0, i, bg);
    }

    const Light l = light(relief);
    bool changed = false;
    for (int64_t y = 0; y < side; ++y) {
        const float* above = f + y * fieldSide + 1;
        const float* here = f + (y + 1) * fieldSide + 1;
        const float* below = f + (y + 2) * fieldSide + 1;
        const uint32_t* src = tile + y * side;
        uint32_t* dst = out + y * side;
        for (int64_t x = 0; x < side; ++x) {
            uint32_t c = src[x];
            float gx = (here[x + 1] - here[x - 1]) * 0.5f * l.k;
            float gy = (below[x] - above[x]) * 0.5f * l.k;
            // Transparent and level pixels are copied exactly, avoiding any rounding.
            if ((c >> 24) == 0 || (gx == 0.0f && gy == 0.0f)) {
                dst[x] = c;
                continue;
            }
            float n = 1.0f / std::sqrt(gx * gx + gy * gy + 1.0f);
            float nx = -gx * n, ny = -gy * n, nz = n;
            // Light relative to a level surface: 0 when flat, positive when tilted towards the
            // light.
            float d = n * l.sinEl + (nx * l.lx + ny * l.ly) - l.sinEl;
            float p = std::pow(std::max(nx * l.hx + ny * l.hy + nz * l.hz, 0.0f), float(shininess));
            float extra = std::max(p - l.flat, 0.0f) * l.shine * 255.0f;
            float gain = std::max(1.0f + 1.3f * d, 0.5f);
            float added = std::max(d, 0.0f) * 40.0f + extra;
            // Alpha is kept. With d = 0.1 and no highlight, gain is 1.13 and added is 4, so a
            // channel of 100 becomes 117.
            dst[x] = Px::pack(Px::a(c), Px::clamp(float(Px::r(c)) * gain + added),
                              Px::clamp(float(Px::g(c)) * gain + added), Px::clamp(float(Px::b(c)) * gain + added));
            changed = true;
        }
    }
    return changed;
}

} // namespace vintor::Impasto
