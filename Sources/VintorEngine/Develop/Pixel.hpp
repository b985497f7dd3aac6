#pragma once

// The develop render's last pass: every output pixel from its source pixel and
// the grids and planes the earlier passes built. All arithmetic is in single
// precision.

#include "VintorEngine/Develop/Bands.hpp"
#include "VintorEngine/Develop/DevelopSettings.hpp"
#include "VintorEngine/Develop/Grids.hpp"
#include "VintorEngine/Develop/Lanes.hpp"
#include "VintorEngine/Develop/Transfer.hpp"

#include <array>
#include <cstdint>

namespace vintor::Develop {

// 0 for values at or below 0 and for NaN, 1 above 1.
inline float clamp01(float v) { return v > 0.0f ? (v > 1.0f ? 1.0f : v) : 0.0f; }

// The hue centres of the mixer's bands, Red to Magenta, closing at 360 degrees.
inline constexpr std::array<float, 9> mixCentres = {0, 30, 60, 120, 180, 240, 270, 300, 360};

// What the earlier passes built; a null entry is a feature that is off.
struct Planes {
    const Coarse* transmission = nullptr;
    std::array<const Coarse*, 3> ratios{}; // all three or none
    const float* luminance = nullptr;
    // No plane: the last pass makes each row's luminance as it develops the row (no other pass reads it).
    bool luminanceByRow = false;
    const float* noise = nullptr;
    const float* texture = nullptr;
    const float* sharpen = nullptr;
    const Coarse* base = nullptr;
};

// The values one render derives from its settings and context.
struct Amounts {
    Amounts(const DevelopSettings& settings, const DevelopContext& context);

    std::array<float, 3> gain;
    std::array<float, 3> haze; // the haze light in the white-balanced, exposed space
    float dehaze;              // -1...1, NaN for a NaN setting
    float colourNoise;         // 0...1
    float noise;               // 0...1
    float sharpen;             // 0...1.5
    float shadows, highlights, clarity, texture, whites, blacks, contrast;
    bool curve;
    float curveShadows, curveDarks, curveLights, curveHighlights;
    float limit, masking;
    bool raw;
    bool colour;
    float vibrance, saturation;
    bool mix;
    std::array<float, 8> hue, sat, lum;
};

// Four source pixels times the white-balance gains, a negative dehaze's lift applied.
inline void gained4(const Amounts& k, const Rows& scratch, size_t at, F4& r, F4& g, F4& b) {
    r = load4(scratch.red + at) * k.gain[0];
    g = load4(scratch.green + at) * k.gain[1];
    b = load4(scratch.blue + at) * k.gain[2];
    if (k.dehaze < 0.0f) {
        const float m = -0.55f * k.dehaze;
        r = r + m * (0.9f * k.haze[0] - r);
        g = g + m * (0.9f * k.haze[1] - g);
        b = b + m * (0.9f * k.haze[2] - b);
    }
}

// The haze step on a white-balanced pixel at (x, y): through the transmission
// grid when there is one, towards the haze colour for negative dehaze
// otherwise.
template <class Transmission>
inline void removeHaze(const Amounts& k, const Transmission* transmission, int64_t x, float& r, float& g, float& b) {
    if (transmission) {
        const float i = enc(0.2126f * r + 0.7152f * g + 0.0722f * b);
        float t = transmission->at(x, i);
        t = t > 0.2f ? (t < 1.0f ? t : 1.0f) : 0.2f;
        r = (r - k.haze[0]) / t + k.haze[0];
        g = (g - k.haze[1]) / t + k.haze[1];
        b = (b - k.haze[2]) / t + k.haze[2];
    } else if (k.dehaze < 0.0f) {
        const float m = -0.55f * k.dehaze;
        r = r + m * (0.9f * k.haze[0] - r);
        g = g + m * (0.9f * k.haze[1] - g);
        b = b + m * (0.9f * k.haze[2] - b);
    }
}

inline void removeHaze(const Amounts& k, const Coarse* transmission, int64_t x, int64_t y, float& r, float& g,
                       float& b) {
    if (transmission) {
        const Coarse::RowView row(*transmission, y);
        removeHaze(k, &row, x, r, g, b);
    } else {
        removeHaze(k, static_cast<const Coarse::RowView*>(nullptr), x, r, g, b);
    }
}

namespace detail {
// The tone's clarity and texture steps as the render takes them on one pixel and on four
// (texture: the pixel's place in the texture plane, null when it is off); the two agree
// to the bit, lane by lane.
float clarityAndTexture(const Amounts& k, float v, float pn, float base, const float* texture);
F4 clarityAndTexture(const Amounts& k, F4 v, F4 pn, F4 base, const float* texture);
} // namespace detail

// The luminance plane's row from the source row in scratch: gains, the haze step through
// the row's transmission (none: the grid is off), then the encoded luminance.
void luminanceRow(const Amounts& k, const Coarse::RowView* transmission, int64_t w, const Rows& scratch,
                  float* out);

// Computes row y of the output from the source row in scratch (and the row's luminance
// into it, when the planes say the row makes it). ratioRow, when given, holds the row's
// colour ratios, every one finite, in place of the ratio grids.
void developRow(const Amounts& k, const Planes& planes, int64_t y, int64_t w, Rows& scratch, uint32_t* out,
                const std::array<const float*, 3>* ratioRow = nullptr);

} // namespace vintor::Develop
