// Clouds, Difference Clouds, Lens Flare and Vignette.

#include "VintorEngine/Filters/FilterRows.hpp"
#include "VintorEngine/Filters/RenderKernels.hpp"

#include <algorithm>
#include <cmath>

namespace vintor::Filters {

namespace {

// A straight pixel's blue, green and red as Floats.
inline void renderChannels(uint32_t p, float c[3]) {
    c[0] = float(p & 0xFF);
    c[1] = float((p >> 8) & 0xFF);
    c[2] = float((p >> 16) & 0xFF);
}

// The inverse of renderChannels, with the alpha given apart. The values must already lie in 0-255:
// a larger or negative one would spill into its neighbours' bits. Alpha 255 with {1, 2, 3} gives
// 0xFF030201.
inline uint32_t renderPack(uint32_t alpha, const int c[3]) {
    return alpha << 24 | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[0]);
}

// The quintic fade 6t^5 - 15t^4 + 10t^3: 0 at 0, 0.5 at 0.5, 1 at 1. Its first two derivatives are
// zero at both ends, so the noise shows no creases where two lattice cells meet.
inline float renderFade(float t) { return t * t * t * ((6.0f * t - 15.0f) * t + 10.0f); }

// The cloud colour at l: foreground at 0, background at 1, per channel.
inline void renderCloudColour(const float fg[3], const float bg[3], float l, float q[3]) {
    for (int c = 0; c < 3; ++c) q[c] = fg[c] * (1.0f - l) + bg[c] * l;
}

// The flare's six ghosts, in the order they are added.
constexpr Ghost renderGhosts[6] = {
    {0.45f, 0.022f, {0.6f, 1.0f, 0.7f, 0.0f}, 0.22f, false}, {0.72f, 0.045f, {1.0f, 0.7f, 0.5f, 0.0f}, 0.14f, false},
    {1.25f, 0.03f, {0.4f, 0.8f, 1.0f, 0.0f}, 0.2f, false},   {1.55f, 0.08f, {0.5f, 1.0f, 0.6f, 0.0f}, 0.1f, true},
    {1.9f, 0.05f, {1.0f, 0.6f, 0.8f, 0.0f}, 0.14f, false},   {2.4f, 0.14f, {0.6f, 0.75f, 1.0f, 0.0f}, 0.09f, true},
};

} // namespace

const PerlinSlopes& PerlinSlopes::shared() {
    static const PerlinSlopes table = [] {
        PerlinSlopes s{};
        for (int i = 0; i < 256; ++i) {
            // Entry 64 is a quarter turn, close to (0, 1).
            const float angle = float(i) * 6.283185f / 256.0f;
            s.gx[size_t(i)] = std::cos(angle);
            s.gy[size_t(i)] = std::sin(angle);
        }
        return s;
    }();
    return table;
}

float cloudValue(int64_t x, int64_t y, int64_t seed) {
    const PerlinSlopes& slopes = PerlinSlopes::shared();
    // Unsigned arithmetic lets any seed wrap without overflow. The step of 1024 is larger than the
    // last octave's offset, 131 x 7 = 917, so neighbouring seeds never share an octave's hash
    // seed.
    const uint32_t base = uint32_t(uint64_t(seed)) * 1024u;
    float sum = 0.0f, a = 1.0f, f = 1.0f / 256.0f;
    for (uint32_t o = 0; o < 8; ++o) {
        const uint32_t s = base + 131u * o;
        // Sampling at pixel centres keeps the points off the lattice corners, where gradient noise
        // is always zero. In the last octave f is 1/2, so x = 0 falls at 0.25 and x = 1 at 0.75.
        const float fx = (float(x) + 0.5f) * f, fy = (float(y) + 0.5f) * f;
        const float fi = std::floor(fx), fj = std::floor(fy);
        // Going through int64_t makes a negative cell wrap modulo 2^32; a direct conversion of a
        // negative float to unsigned would be undefined. Cell -1 becomes 0xFFFFFFFF, and i + 1
        // then wraps to 0 as it should.
        const auto i = uint32_t(int64_t(fi)), j = uint32_t(int64_t(fj));
        const float tx = fx - fi, ty = fy - fj;
        auto corner = [&](uint32_t p, uint32_t q, float ox, float oy) {
            // The top byte of the hash picks one of the 256 slopes. The corner's share is that
            // slope's dot product with the offset from the corner to the point.
            const uint32_t k = hash(s, p, q) >> 24;
            return slopes.gx[k] * ox + slopes.gy[k] * oy;
        };
        const float g00 = corner(i, j, tx, ty);
        // Offsets are measured from each corner itself, so those to the right or below are tx - 1
        // or ty - 1, zero or negative.
        const float g10 = corner(i + 1, j, tx - 1.0f, ty);
        const float g01 = corner(i, j + 1, tx, ty - 1.0f);
        const float g11 = corner(i + 1, j + 1, tx - 1.0f, ty - 1.0f);
        const float u = renderFade(tx), v = renderFade(ty);
        const float A = g00 + (g10 - g00) * u;
        const float B = g01 + (g11 - g01) * u;
        const float n = A + (B - A) * v;
        sum += n * a;
        a *= 0.5f;
        f *= 2.0f;
    }
    // The sum swings around zero, so 0.5 centres it: a sum of 0.4 gives 0.84. Sums beyond about
    // 0.59 either way are cut to 0 or 1, and the negated test also turns NaN into 0.
    const float l = sum * 0.85f + 0.5f;
    if (!(l > 0.0f)) return 0.0f;
    return std::min(l, 1.0f);
}

std::shared_ptr<Bitmap32> clouds(const Bitmap32& bitmap, FilterContext& context) {
    auto out = std::make_shared<Bitmap32>(bitmap.w, bitmap.h, Bitmap32::Unfilled{});
    float fg[3], bg[3];
    renderChannels(context.foreground, fg);
    renderChannels(context.background, bg);
    const int64_t seed = context.seed;
    par(context, bitmap.h, 0.0, 1.0, [&](int64_t y) {
        uint32_t* dst = out->row(y);
        for (int64_t x = 0; x < bitmap.w; ++x) {
            float q[3];
            renderCloudColour(fg, bg, cloudValue(x, y, seed), q);
            const int c[3] = {Px::clamp(q[0]), Px::clamp(q[1]), Px::clamp(q[2])};
            dst[x] = renderPack(255, c);
        }
    });
    return out;
}

std::shared_ptr<Bitmap32> differenceClouds(const Bitmap32& bitmap, FilterContext& context) {
    auto out = std::make_shared<Bitmap32>(bitmap.w, bitmap.h, Bitmap32::Unfilled{});
    float fg[3], bg[3];
    renderChannels(context.foreground, fg);
    renderChannels(context.background, bg);
    const int64_t seed = context.seed;
    par(context, bitmap.h, 0.0, 1.0, [&](int64_t y) {
        const uint32_t* src = bitmap.row(y);
        uint32_t* dst = out->row(y);
        for (int64_t x = 0; x < bitmap.w; ++x) {
            const uint32_t p = src[x];
            // A fully transparent pixel keeps its whole value, hidden colour included. It still
            // has to be written, because out starts unfilled.
            if ((p >> 24) == 0) {
                dst[x] = p;
                continue;
            }
            float q[3], s[3];
            renderCloudColour(fg, bg, cloudValue(x, y, seed), q);
            renderChannels(p, s);
            // The sign is dropped before clamping, otherwise each channel darker than the cloud
            // would end at 0. A source of 40 against a cloud of 100 gives 60.
            const int c[3] = {Px::clamp(std::fabs(s[0] - q[0])), Px::clamp(std::fabs(s[1] - q[1])),
                              Px::clamp(std::fabs(s[2] - q[2]))};
            dst[x] = renderPack(p >> 24, c);
        }
    });
    return out;
}

std::shared_ptr<Bitmap32> flare(const Bitmap32& bitmap, double brightness, double centreX, double centreY,
                                FilterContext& context) {
    const int64_t w = bitmap.w, h = bitmap.h;
    // Distances and ghost radii are fractions of the longer side, so the flare grows with the
    // picture. At 1000 pixels a radius of 0.14 reaches 140.
    const float m = float(std::max(w, h));
    const auto cx = float(double(w) * centreX / 100.0), cy = float(double(h) * centreY / 100.0);
    const float midX = float(w) / 2.0f, midY = float(h) / 2.0f;
    // At 100 percent a light of 1.0 adds a full 255 levels to a channel.
    const auto gain = float(brightness / 100.0 * 255.0);
    const float c1[3] = {0.45f, 0.72f, 1.0f}, c2[3] = {0.3f, 0.6f, 1.0f};
    std::array<float, 64> rays;
    // The 64 ray strengths come from fixed hash arguments, not the context's seed, so the rays are
    // the same on each run. Dropping 8 bits leaves 24, which a float holds exactly, and the scale
    // keeps them below 1.
    for (uint32_t i = 0; i < 64; ++i) rays[i] = float(hash(99, i, 7) >> 8) * 0x1p-24f;
    struct Placed {
        float x, y, reach;
    };
    std::array<Placed, 6> ghosts;
    // With the light at x = 350 in a picture 1000 wide, the ghost with t = 2.4 lands at 350 + 2.4
    // x 150 = 710. A light at the very centre stacks all six there.
    for (size_t g = 0; g < 6; ++g)
        ghosts[g] = {cx + renderGhosts[g].t * (midX - cx), cy + renderGhosts[g].t * (midY - cy),
                     renderGhosts[g].r * m};

    auto out = std::make_shared<Bitmap32>(w, h, Bitmap32::Unfilled{});
    par(context, h, 0.0, 1.0, [&](int64_t y) {
        const uint32_t* src = bitmap.row(y);
        uint32_t* dst = out->row(y);
        const float py = float(y) + 0.5f;
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t p = src[x];
            if ((p >> 24) == 0) {
                dst[x] = p;
                continue;
            }
            const float px = float(x) + 0.5f;
            const float dx = px - cx, dy = py - cy;
            const float d = std::sqrt(dx * dx + dy * dy) / m;
            // Three falloffs of different width: the glow drops to 1/e at d = 0.03, the halo at
            // 0.07, and the wide wash is down to half at about 0.1.
            const float glow = 1.3f * std::exp(-(d * d) / 0.0009f);
            const float halo = 0.55f * std::exp(-d / 0.07f);
            const float wash = 0.12f / (1.0f + d * d / 0.010000001f);
            float L[3];
            for (int c = 0; c < 3; ++c) L[c] = glow * 1.0f + halo * c1[c] + wash * c2[c];
            // Beyond this distance the ray factor is at most about 0.002 and the ring is long
            // gone, so the costly atan2 is skipped.
            if (d < 0.6f) {
                // The angle becomes a position 0-64 around the light; straight to the right is 32.
                const float P = (std::atan2(dy, dx) / 6.283185f + 0.5f) * 64.0f;
                const float q = std::floor(P);
                const float s = P - q;
                const int64_t qi = int64_t(q);
                // Both indices wrap, so sector 63 blends into sector 0 and no seam shows to the
                // left of the light. Adding 64 brings a negative remainder back into range.
                const float r0 = rays[size_t(((qi % 64) + 64) % 64)];
                const float r1 = rays[size_t((((qi + 1) % 64) + 64) % 64)];
                const float rho = r0 + (r1 - r0) * (3.0f - 2.0f * s) * (s * s);
                const float ray = std::exp(-d / 0.11f) * (rho * rho) * 0.5f;
                for (int c = 0; c < 3; ++c) L[c] += ray * c1[c];
                // A thin ring centred at d = 0.19. Four widths out, at about 0.142 and 0.238, its
                // exponential is near 1e-7, so stopping there leaves no visible edge.
                const float u = (d - 0.19f) / 0.012f;
                if (std::fabs(u) < 4.0f) {
                    const float ring = 0.16f * std::exp(-(u * u));
                    for (int c = 0; c < 3; ++c) L[c] += ring * c2[c];
                }
            }
            for (size_t g = 0; g < 6; ++g) {
                const float gx = px - ghosts[g].x, gy = py - ghosts[g].y;
                const float u = std::sqrt(gx * gx + gy * gy) / ghosts[g].reach;
                if (!(u < 1.0f)) continue;
                const Ghost& ghost = renderGhosts[g];
                float s = ghost.k;
                // The outer sixth of a ghost fades linearly to nothing, which softens its rim: at
                // u = 0.9 the strength is multiplied by 0.6.
                const float soft = (1.0f - u) * 6.0f;
                if (soft < 1.0f) s *= soft;
                // A ring rises from 0.35 in the middle to 1 at the rim; a disc falls from 1 to
                // 0.7.
                const float shape = ghost.ring ? 0.65f * (u * u * u) + 0.35f : 1.0f - 0.3f * u;
                for (int c = 0; c < 3; ++c) L[c] += shape * s * ghost.col[size_t(c)];
            }
            float own[3];
            renderChannels(p, own);
            const int c[3] = {Px::clamp(own[0] + L[0] * gain), Px::clamp(own[1] + L[1] * gain),
                              Px::clamp(own[2] + L[2] * gain)};
            dst[x] = renderPack(p >> 24, c);
        }
    });
    return out;
}

std::shared_ptr<Bitmap32> vignette(const Bitmap32& bitmap, double amount, double midpoint, double feather,
                                   double roundness, FilterContext& context) {
    if (amount == 0.0) return bitmap.clone();
    const int64_t w = bitmap.w, h = bitmap.h;
    const double hx = double(w) / 2.0, hy = double(h) / 2.0, sm = std::min(hx, hy);
    double ax = hx, ay = hy;
    if (roundness > 0.0) {
        // At 100 both half axes become the shorter one, which makes a circle. For 400 x 200, ax
        // goes from 200 through 150 at roundness 50 to 100, while ay stays 100.
        ax = hx + roundness * (sm - hx) / 100.0;
        ay = hy + roundness * (sm - hy) / 100.0;
    }
    // Negative roundness raises the exponent of the distance, 5 at -50 and 8 at -100, which
    // squares the ellipse off towards the picture's rectangle.
    const double e = roundness < 0.0 ? 2.0 - 6.0 * roundness / 100.0 : 2.0;
    const bool square = e == 2.0;
    const double mid = midpoint / 100.0 + 0.4;
    // Half the width of the transition, in units of the half axes. The lower bound is about 1.5
    // pixels along the shorter half axis, so feather 0 still gives a soft edge and the division by
    // 2 fw below never meets zero.
    const double fw = std::max(feather / 100.0 * mid, sm < 1.0 ? 1.5 : 1.5 / sm);
    const auto strength = float(std::fabs(amount) / 100.0);
    const bool darken = amount < 0.0;

    auto out = std::make_shared<Bitmap32>(w, h, Bitmap32::Unfilled{});
    par(context, h, 0.0, 1.0, [&](int64_t y) {
        const uint32_t* src = bitmap.row(y);
        uint32_t* dst = out->row(y);
        const double vy = (double(y) + 0.5 - hy) / ay;
        // The vertical term is the same for the whole row, so it is worked out once.
        const double Y = square ? vy * vy : std::pow(std::fabs(vy), e);
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t p = src[x];
            if ((p >> 24) == 0) {
                dst[x] = p;
                continue;
            }
            const double vx = (double(x) + 0.5 - hx) / ax;
            const double delta = square ? std::sqrt(vx * vx + Y) : std::pow(std::pow(std::fabs(vx), e) + Y, 1.0 / e);
            // t runs from 0 at mid - fw to 1 at mid + fw. Midpoint and feather at 50 give mid 0.9
            // and fw 0.45, so the change spans distances 0.45 to 1.35.
            const auto t = float(std::clamp((delta - (mid - fw)) / (2.0 * fw), 0.0, 1.0));
            const float c = (3.0f - 2.0f * t) * (t * t) * strength;
            if (!(c > 0.0f)) {
                dst[x] = p;
                continue;
            }
            float own[3];
            renderChannels(p, own);
            int b[3];
            // With c = 0.25 a channel of 200 darkens to 150 or lightens to 213.75 before clamping;
            // lightening covers that share of the way to white.
            for (int k = 0; k < 3; ++k)
                b[k] = Px::clamp(darken ? own[k] * (1.0f - c) : own[k] + (255.0f - own[k]) * c);
            dst[x] = renderPack(p >> 24, b);
        }
    });
    return out;
}

// These kernels work from a pixel's position in the bitmap or from the bitmap's size, so a piece
// cut out of the picture would render differently. Each name passed to params.number must match
// the spec's name exactly.
void addRenderRows(std::vector<FilterKindPtr>& table) {
    table.push_back(make("clouds", "Clouds", "Render", {},
                         [](const Bitmap32& bitmap, const FilterParams&, FilterContext& context) {
                             return clouds(bitmap, context);
                         },
                         FilterMargin::picture));
    table.push_back(make("diffclouds", "Difference Clouds", "Render", {},
                         [](const Bitmap32& bitmap, const FilterParams&, FilterContext& context) {
                             return differenceClouds(bitmap, context);
                         },
                         FilterMargin::picture));
    table.push_back(make("lensflare", "Lens Flare", "Render",
                         {
                             ParamSpec::make("Brightness", 10, 300, 100, 0, "%"),
                             ParamSpec::make("Center X", 0, 100, 35, 0, "%"),
                             ParamSpec::make("Center Y", 0, 100, 35, 0, "%"),
                         },
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             return flare(bitmap, params.number("Brightness"), params.number("Center X"),
                                          params.number("Center Y"), context);
                         },
                         FilterMargin::picture));
    table.push_back(make("vignette", "Vignette", "Render",
                         {
                             ParamSpec::make("Amount", -100, 100, -50),
                             ParamSpec::make("Midpoint", 0, 100, 50),
                             ParamSpec::make("Feather", 0, 100, 50),
                             ParamSpec::make("Roundness", -100, 100, 0),
                         },
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             return vignette(bitmap, params.number("Amount"), params.number("Midpoint"),
                                             params.number("Feather"), params.number("Roundness"), context);
                         },
                         FilterMargin::picture));
}

} // namespace vintor::Filters
