/*
 * Turns square coverage pictures into brush tips with mip chains, and draws the built-in tips from
 * formulas and noise. A constructor sends its picture through mipmap, which pads and repeatedly
 * halves it; level then picks a size to suit a dab's diameter, and sample reads that level
 * bilinearly. The built-in shapes are functions of pixel position that draw evaluates over a
 * 128-pixel grid. Their irregularities come from lattice, a hash without state, so the same seeds
 * give the same picture. The finished set lives in a static behind BrushTips::all, which get
 * searches by name.
 */
#include "VintorEngine/Brush/BrushTips.hpp"

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Numbers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace vintor {

namespace {

// Larger pictures are refused: a side this big already takes 256 MB of values.
constexpr int64_t maxTipSide = 8192;

// A negative side counts as an empty picture. Callers must use the returned side before squaring,
// since the limit is what keeps side * side from overflowing.
int64_t checkedSide(int64_t n) {
    n = std::max<int64_t>(n, 0);
    if (n > maxTipSide) throw std::length_error("The brush tip is too large.");
    return n;
}

// The shading picture: coverage x shade where both are known, transparent after.
std::vector<float> shadedCoverage(int64_t n, const std::vector<float>& a, const std::vector<float>& shade) {
    const int64_t side = checkedSide(n);
    // The shortest input sets the length, so neither vector is read past its end; mipmap fills up
    // the rest.
    const size_t count = std::min({size_t(side * side), a.size(), shade.size()});
    std::vector<float> p(count);
    for (size_t i = 0; i < count; ++i) p[i] = a[i] * shade[i];
    return p;
}

// Reads outside the level, or past the end of a short value array, give 0. Bilinear samples near
// the border thus fade out instead of stopping abruptly.
float texel(const BrushTip::Level& level, int64_t c, int64_t r) {
    if (c < 0 || r < 0 || c >= level.n || r >= level.n) return 0.0f;
    const size_t index = size_t(r * level.n + c);
    return index < level.a.size() ? level.a[index] : 0.0f;
}

} // namespace

// BrushTip

BrushTip::BrushTip(std::string name, int64_t n, std::vector<float> a)
    : name(std::move(name)), mips(mipmap(n, std::move(a), 0.0f)) {}

// The coverage is copied into mips rather than moved, because shadedCoverage still reads it when
// shades is initialised afterwards.
BrushTip::BrushTip(std::string name, int64_t n, std::vector<float> a, const std::vector<float>& shade)
    : name(std::move(name)), mips(mipmap(n, a, 0.0f)), shades(mipmap(n, shadedCoverage(n, a, shade), 0.0f)) {}

std::vector<BrushTip::Level> BrushTip::mipmap(int64_t n, std::vector<float> a, float fill) {
    const int64_t side = checkedSide(n);
    // A short picture is padded with fill. Extra values in a long one stay in the vector but are
    // not read, as rows are addressed by side.
    if (a.size() < size_t(side * side)) a.resize(size_t(side * side), fill);
    std::vector<Level> chain;
    chain.push_back({side, std::move(a)});
    // A picture this small, an empty one included, has a single level, so the chain always holds
    // at least one entry.
    if (side <= 8) return chain;
    int64_t s = side;
    // Stops after halving a side of 17 or less, so the last level is 8 or smaller.
    while (true) {
        // Halving rounds down, so an odd side loses its last row and column. A side of 100 gives
        // the levels 100, 50, 25, 12 and 6.
        const int64_t h = s / 2;
        // This reference points into chain, so it must not be used after the push_back below,
        // which may move the levels.
        const std::vector<float>& from = chain.back().a;
        std::vector<float> next(size_t(h * h));
        for (int64_t i = 0; i < h; ++i) {
            const float* top = from.data() + 2 * i * s;
            const float* bottom = top + s;
            for (int64_t j = 0; j < h; ++j) {
                next[size_t(i * h + j)] = 0.25f * (top[2 * j] + top[2 * j + 1] + bottom[2 * j] + bottom[2 * j + 1]);
            }
        }
        chain.push_back({h, std::move(next)});
        if (s <= 17) break;
        s = h;
    }
    return chain;
}

int64_t BrushTip::levelIndex(double diameter) const {
    // The largest level no wider than 1.5 diameters is chosen. For a 128-pixel tip and a diameter
    // of 40 the limit is 60, so 64 is passed over and 32 is used.
    const double q = 1.5 * diameter;
    // Below 8 pixels the smallest level of side 8 or less is used, never a tinier one.
    const double limit = q >= 8.0 ? q : 8.0;
    for (size_t k = 0; k < mips.size(); ++k) {
        if (double(mips[k].n) <= limit) return int64_t(k);
    }
    // mipmap ends at a side of 8 or less and the limit is at least 8, so the loop normally returns
    // before this point.
    return int64_t(mips.size()) - 1;
}

const BrushTip::Level& BrushTip::level(double diameter) const { return mips[size_t(levelIndex(diameter))]; }

// Both chains are built from the same side, so the coverage index also names the matching shade
// level. The pointer belongs to the tip and is valid only while the tip lives.
const BrushTip::Level* BrushTip::shadeLevel(double diameter) const {
    if (shades.empty()) return nullptr;
    const size_t k = std::min(size_t(levelIndex(diameter)), shades.size() - 1);
    return &shades[k];
}

std::vector<float> BrushTip::square(int64_t k) const {
    if (k <= 0) return {};
    if (k > maxTipSide) throw std::length_error("The brush tip preview is too large.");
    const Level& lv = level(double(k));
    const float side = float(k);
    std::vector<float> out(size_t(k * k));
    for (int64_t e = 0; e < k; ++e) {
        // Samples are taken at cell centres: for k = 4 the first row lies at v = -0.75, not on the
        // edge at -1.
        const float v = (float(e) + 0.5f) / side * 2.0f - 1.0f;
        for (int64_t i = 0; i < k; ++i) {
            const float u = (float(i) + 0.5f) / side * 2.0f - 1.0f;
            out[size_t(e * k + i)] = sample(lv, u, v);
        }
    }
    return out;
}

float BrushTip::sample(const Level& level, float u, float v) {
    const int64_t n = level.n;
    // Beyond 2^24 floats no longer tell texels apart; refusing such levels also
    // keeps every index product far from overflow.
    if (n <= 0 || n > (int64_t(1) << 24)) return 0.0f;
    const float side = float(n);
    // The half-pixel shift puts whole numbers on texel centres. With n = 4, u = 0 gives 1.5,
    // midway between texels 1 and 2.
    const float x = (u + 1.0f) * 0.5f * side - 0.5f;
    const float y = (v + 1.0f) * 0.5f * side - 0.5f;
    // Outside (-1, n) every texel read is border, so the sum is 0; this also
    // keeps NaN and huge coordinates away from the integer conversion.
    if (!(x > -1.0f && x < side && y > -1.0f && y < side)) return 0.0f;
    const float gx = std::floor(x);
    const float gy = std::floor(y);
    const float fx = x - gx;
    const float fy = y - gy;
    const int64_t x0 = int64_t(gx);
    const int64_t y0 = int64_t(gy);
    float t00, t10, t01, t11;
    // The direct reads need all four texels inside the level and a complete value array; border
    // positions and short arrays go through texel.
    if (x0 >= 0 && y0 >= 0 && x0 + 1 < n && y0 + 1 < n && level.a.size() >= size_t(n * n)) {
        const float* row = level.a.data() + y0 * n + x0;
        t00 = row[0];
        t10 = row[1];
        t01 = row[n];
        t11 = row[n + 1];
    } else {
        t00 = texel(level, x0, y0);
        t10 = texel(level, x0 + 1, y0);
        t01 = texel(level, x0, y0 + 1);
        t11 = texel(level, x0 + 1, y0 + 1);
    }
    return (1.0f - fy) * ((1.0f - fx) * t00 + fx * t10) + fy * ((1.0f - fx) * t01 + fx * t11);
}

uint32_t BrushTip::shade(uint32_t c, float s) {
    // A missing (NaN) shade is neutral.
    if (std::isnan(s)) return c;
    s = std::clamp(s, 0.0f, 1.0f);
    // Shades this close to 0.5 return the colour untouched, so neutral areas skip the arithmetic.
    if (std::fabs(s - 0.5f) < 0.004f) return c;
    auto channel = [s](int ch) {
        // Above 0.5 the channel moves towards 255, below it towards 0: channel 100 becomes 178 at
        // s = 0.75 and 50 at s = 0.25.
        const float x = s >= 0.5f ? float(ch) + float(255 - ch) * (s - 0.5f) * 2.0f + 0.5f
                                  : float(ch) * s * 2.0f + 0.5f;
        return std::min(int(x), 255);
    };
    return Px::pack(Px::a(c), channel(Px::r(c)), channel(Px::g(c)), channel(Px::b(c)));
}

// Built-in tips

namespace {

// The lattice value R(seed, i, j) in 0...1, in 32-bit wrapping arithmetic.
float lattice(int64_t seed, int64_t i, int64_t j) {
    uint32_t h = (uint32_t(i) * 0x9E3779B1u) ^ (uint32_t(j) * 0x85EBCA77u) ^ (uint32_t(seed) * 0xC2B2AE3Du);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    // The shifted part has 17 bits, so the XOR stays within 24 bits. A float holds such a number
    // exactly, and dividing by 2^24 - 1 makes both 0 and 1 reachable.
    return float((h & 0xFFFFFFu) ^ (h >> 15)) / 16777215.0f;
}

constexpr int64_t tipSide = 128;
// One pixel of a 128-pixel tip in -1...1 coordinates. Outlines use it with a factor of 32, which
// makes a two-pixel ramp: 0 one pixel outside the shape, one half on its outline and 1 one pixel
// inside.
constexpr float edge = 1.0f / 64.0f;

float clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }

// Clamping first lets callers pass any ramp value. The curve is flat at both ends, so fades start
// and stop without a visible crease; 0.25 gives about 0.156.
float smooth(float t) {
    t = clamp01(t);
    return t * t * (3.0f - 2.0f * t);
}

// Evaluated in double and rounded once, so every maths library gives the same float.
float cosine(float x) { return float(std::cos(double(x))); }
float sine(float x) { return float(std::sin(double(x))); }
float angleOf(float y, float x) { return float(std::atan2(double(y), double(x))); }

// A tip drawn by a function of the pixel position: column i, row k and the centre X, Y in -1...1.
template <typename F>
BrushTipPtr draw(const char* name, F value) {
    std::vector<float> a(size_t(tipSide * tipSide));
    for (int64_t k = 0; k < tipSide; ++k) {
        const float Y = (float(k) + 0.5f) / float(tipSide) * 2.0f - 1.0f;
        for (int64_t i = 0; i < tipSide; ++i) {
            const float X = (float(i) + 0.5f) / float(tipSide) * 2.0f - 1.0f;
            // The shape functions may overshoot, so the clamp here is what holds the stored
            // coverage to 0...1.
            a[size_t(k * tipSide + i)] = clamp01(value(float(i), float(k), X, Y));
        }
    }
    return std::make_shared<const BrushTip>(name, tipSide, std::move(a));
}

float chalk(float i, float k, float X, float Y) {
    const float q1 = BrushTips::noise(i, k, 9.0f, 1);
    const float q2 = BrushTips::noise(i, k, 2.2f, 2);
    const float q3 = BrushTips::noise(i, k, 6.0f, 3);
    // Noise up to 0.3 gives bare spots and noise from 0.55 gives full coverage, which makes the
    // grain contrasty.
    const float grain = (0.4f * q3 + 0.6f * q2 - 0.3f) * 4.0f;
    // The coarse noise moves the rim in or out by up to 0.125, so the outline is ragged instead of
    // a clean circle.
    const float rim = (0.95f - ((q1 - 0.5f) * 0.25f + std::sqrt(X * X + Y * Y))) / 0.1f;
    return smooth(grain) * smooth(rim);
}

float charcoal(float i, float k, float X, float Y) {
    // Stretched noise: thin streaks running down the picture.
    const float q4 = BrushTips::noise(6.0f * i, 0.35f * k, 3.0f, 4);
    const float q5 = BrushTips::noise(i, k, 3.0f, 5);
    const float t = 0.3f * q5 + 0.7f * q4;
    // Weighting X by 0.7 stretches the round outline sideways.
    const float r = std::sqrt(0.7f * (X * X) + Y * Y);
    return smooth((0.95f - r) / 0.2f) * smooth((t - 0.35f) / 0.35f);
}

struct Drop {
    float x, y, radius;
};

std::vector<Drop> spatterDrops() {
    std::vector<Drop> drops;
    for (int64_t m = 0; m < 34; ++m) {
        const float angle = 2.0f * std::numbers::pi_v<float> * lattice(6, m, 1);
        // The square root spreads the drops evenly over the disc; without it they would crowd at
        // the centre. The furthest drop ends at 0.85 + 0.14 = 0.99, just inside the picture.
        const float distance = std::sqrt(lattice(6, m, 2)) * 0.85f;
        drops.push_back({distance * cosine(angle), distance * sine(angle), 0.03f + 0.11f * lattice(6, m, 3)});
    }
    return drops;
}

float leaf(float, float, float X, float Y) {
    // Half the leaf's width at this row: 0.42 in the middle, narrowing to 0 at both ends. The last
    // factor makes the upper half wider than the lower one.
    const float W = std::sqrt(std::max(1.0f - Y * Y, 0.0f)) * 0.42f * (1.0f - 0.25f * Y);
    const float outline = smooth((W + edge - std::fabs(X)) * 32.0f);
    const float ends = smooth((0.98f - std::fabs(Y)) / 0.04f);
    // The midrib lowers coverage by at most 35 percent along the centre line and fades out towards
    // the ends.
    const float midrib = smooth((0.04f - std::fabs(X)) / 0.04f) * smooth((0.95f - std::fabs(Y)) / 0.35f);
    return (1.0f - 0.35f * midrib) * outline * ends;
}

struct Blade {
    float length, bend, offset;
};

// Lengths, bends and offsets are in tip coordinates, where the picture is 2 high, so each of these
// blades ends below the top edge.
constexpr std::array<Blade, 7> grassBlades{{
    {1.746558f, 0.19629091f, 0.18599722f},
    {1.5822842f, -0.05316157f, 0.24615502f},
    {1.4654492f, -0.16521686f, -0.10548508f},
    {1.6686035f, -0.43341643f, -0.23670892f},
    {1.7266948f, -0.36707687f, -0.092780635f},
    {1.7249002f, -0.217019f, 0.17280065f},
    {1.6084137f, -0.34754074f, 0.009933543f},
}};

float grass(float, float, float X, float Y) {
    // Height above the bottom edge, where the blades are rooted: 0 at the bottom and 2 at the top.
    const float h = 1.0f - Y;
    float value = 0.0f;
    for (const Blade& blade : grassBlades) {
        const float t = h / blade.length;
        if (t < 0.0f || t > 1.0f) continue;
        // The bend grows with the square of the height, so a blade leaves its root upright and
        // curves more towards its end.
        const float x = blade.bend * (t * t) + blade.offset;
        // The half-width tapers from about 0.068 at the root to half a pixel at the end.
        const float w = (1.0f - t) * 0.06f + 1.0f / 128.0f;
        value = std::max(value, smooth((w + edge - std::fabs(X - x)) * 32.0f));
    }
    return value;
}

float star(float, float, float X, float Y) {
    const float r = std::sqrt(X * X + Y * Y);
    const float theta = angleOf(Y, X);
    // Rows grow downwards, so theta = -pi/2 is straight up: one point lands there.
    const float wave = 0.5f * cosine(5.0f * (theta + std::numbers::pi_v<float> / 2.0f)) + 0.5f;
    // Cubing the wave narrows the points and widens the gaps between them. The radius runs from
    // 0.42 to 0.92, and a wave of 0.5 gives only 0.4825.
    const float R = wave * wave * wave * 0.5f + 0.42f;
    return smooth((R + edge - r) * 32.0f);
}

struct Bristle {
    float centre, halfLength, halfWidth, weight;
};

std::vector<Bristle> bristles() {
    std::vector<Bristle> list;
    for (int64_t m = 0; m < 14; ++m) {
        // Centres run from -0.85 to 0.84 in steps of 0.13, each moved by up to 0.03, so the
        // spacing looks irregular but the bristles keep their order.
        list.push_back({0.13f * float(m) - 0.85f + 0.06f * (lattice(8, m, 1) - 0.5f), 0.55f + 0.4f * lattice(8, m, 2),
                        0.025f + 0.025f * lattice(8, m, 3), 0.6f + 0.4f * lattice(8, m, 4)});
    }
    return list;
}

float cloud(float i, float k, float X, float Y) {
    const float q9 = BrushTips::noise(i, k, 32.0f, 9);
    const float q10 = BrushTips::noise(i, k, 16.0f, 10);
    const float q11 = BrushTips::noise(i, k, 6.0f, 11);
    const float mass = 0.2f * q11 + 0.3f * q10 + 0.5f * q9;
    // Dividing by a negative number makes coverage fall with distance. At a mass of 0.5 it is full
    // up to a radius of 0.3 and gone at 1; denser noise pushes both limits outwards.
    return smooth(((0.5f - mass) * 0.8f + std::sqrt(X * X + Y * Y) - 1.0f) / -0.7f);
}

float squareTip(float, float, float X, float Y) {
    const float d = std::max(std::fabs(X), std::fabs(Y));
    // The ramp ends two pixels further in, at 0.884375, so coverage is one half at a distance of
    // 0.9.
    return smooth((0.915625f - d) * 32.0f);
}

} // namespace

float BrushTips::noise(float x, float y, float scale, int64_t seed) {
    const float fx = x / scale;
    const float fy = y / scale;
    const float gx = std::floor(fx);
    const float gy = std::floor(fy);
    const float tx = fx - gx;
    const float ty = fy - gy;
    // Easing the fraction makes the slope zero at lattice points, so neighbouring cells join
    // without creases. The scale is the cell size: 32 puts four cells across a 128-pixel tip.
    const float sx = tx * tx * (3.0f - 2.0f * tx);
    const float sy = ty * ty * (3.0f - 2.0f * ty);
    // Saturating conversion: far or non-finite positions still name some lattice cell.
    const int64_t i = toInt(double(gx));
    const int64_t j = toInt(double(gy));
    const float r00 = lattice(seed, i, j);
    const float r10 = lattice(seed, i + 1, j);
    const float r01 = lattice(seed, i, j + 1);
    const float r11 = lattice(seed, i + 1, j + 1);
    return (1.0f - sy) * ((1.0f - sx) * r00 + sx * r10) + sy * ((1.0f - sx) * r01 + sx * r11);
}

std::vector<BrushTipPtr> BrushTips::make() {
    // The lambdas below hold these lists by reference. That works because draw evaluates the whole
    // picture before it returns, while both lists still exist.
    const std::vector<Drop> drops = spatterDrops();
    const std::vector<Bristle> brush = bristles();
    return {
        draw("Chalk", chalk),
        draw("Charcoal", charcoal),
        draw("Spatter",
             [&drops](float, float, float X, float Y) {
                 float value = 0.0f;
                 for (const Drop& drop : drops) {
                     const float dx = X - drop.x;
                     const float dy = Y - drop.y;
                     const float d = std::sqrt(dx * dx + dy * dy);
                     // Taking the maximum lets overlapping drops merge into one shape without
                     // their coverage adding up.
                     value = std::max(value, smooth((drop.radius + edge - d) * 32.0f));
                 }
                 return value;
             }),
        draw("Leaf", leaf),
        draw("Grass", grass),
        draw("Star", star),
        draw("Bristle",
             [&brush](float, float, float X, float Y) {
                 float value = 0.0f;
                 for (const Bristle& b : brush) {
                     // Each bristle fades over the last 0.15 of its length, while its sides keep
                     // the sharp two-pixel ramp.
                     const float along = smooth((b.halfLength - std::fabs(Y)) / 0.15f);
                     const float across = smooth((b.halfWidth + edge - std::fabs(X - b.centre)) * 32.0f);
                     value = std::max(value, b.weight * along * across);
                 }
                 return value;
             }),
        draw("Cloud", cloud),
        draw("Square", squareTip),
    };
}

const std::vector<BrushTipPtr>& BrushTips::all() {
    // Built once under the static's guard; later readers share it without locking.
    static const std::vector<BrushTipPtr> tips = make();
    return tips;
}

BrushTipPtr BrushTips::get(const std::optional<std::string>& name) {
    if (!name) return nullptr;
    for (const BrushTipPtr& tip : all()) {
        if (tip->name == *name) return tip;
    }
    return nullptr;
}

} // namespace vintor
