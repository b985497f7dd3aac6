#pragma once

// Settings the picture suggests (automatic tone and white balance, the haze
// colour), and the white-balance gains and tone-curve shape the render shares with them.

#include "VintorEngine/Develop/DevelopSettings.hpp"
#include "VintorEngine/Develop/DevelopSource.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace vintor::Develop {

struct WhiteBalance {
    double temperature = 0;
    double tint = 0;
};

// A clone of settings with exposure, contrast, highlights, shadows, whites and blacks
// set from the picture's luminance; the six stay at 0 when fewer than 16 opaque pixels
// are sampled. (The name `auto` is taken by the language.)
std::shared_ptr<DevelopSettings> autoTone(const DevelopImage& image, const DevelopSettings& settings,
                                          const DevelopContext& context);
// The temperature and tint that make the picture's mid-tones neutral; (0, 0) when
// nothing is left once near-black and near-clipped pixels are set aside.
WhiteBalance autoWhite(const DevelopImage& image);
// The temperature and tint whose gains bring this linear colour (any common scale) to
// grey, each within -100...100 and whole.
WhiteBalance neutral(double r, double g, double b);
// The atmospheric light dehaze removes: the mean colour of the brightest 0.1 % of the
// dark channel, each at least 0.05; [1, 1, 1] when nothing can be measured.
std::array<float, 3> hazeOf(const DevelopImage& image);

// The linear red, green and blue multipliers of white balance and exposure (with the
// baseline on a raw context); a grey keeps its luminance under white balance alone.
std::array<float, 3> gains(const DevelopSettings& settings, const DevelopContext& context);

// The tone curve's offset at tone x (the curve is x + curveShift) for the shadows,
// darks, lights and highlights amounts (settings / 100), regions centred on 0.125,
// 0.375, 0.625 and 0.875. In single precision; with amounts within -1...1 the curve
// rises strictly and keeps 0 and 1 in place.
inline float curveShift(float x, float s1, float s2, float s3, float s4) {
    // The single-precision pi of the curve's first definition, rounded down.
    constexpr float pi = 3.1415925f;
    auto weight = [x](float centre) {
        const float d = std::fabs(x - centre);
        return d < 0.25f ? (std::cos(d * pi * 4.0f) + 1.0f) * 0.5f : 0.0f;
    };
    const float fade = std::min(10.0f * x, 1.0f) * std::min(10.0f * (1.0f - x), 1.0f) * 0.075f;
    return (weight(0.125f) * s1 + weight(0.375f) * s2 + weight(0.625f) * s3 + weight(0.875f) * s4) * fade;
}

} // namespace vintor::Develop
