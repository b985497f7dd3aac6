#pragma once

// Blend modes and the arithmetic that combines a source pixel with what lies
// below it: single channels, whole colours, single pixels and whole runs.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vintor {

// The raw values are stored in files and must never change.
enum class BlendMode : int {
    normal,
    dissolve,
    darken,
    multiply,
    colorBurn,
    linearBurn,
    darkerColor,
    lighten,
    screen,
    colorDodge,
    linearDodge,
    lighterColor,
    overlay,
    softLight,
    hardLight,
    vividLight,
    linearLight,
    pinLight,
    hardMix,
    difference,
    exclusion,
    subtract,
    divide,
    hue,
    saturation,
    color,
    luminosity,
    passThrough,
};

constexpr int blendModeCount = 28;

// Every mode in raw order.
constexpr std::array<BlendMode, blendModeCount> blendModeAllCases = [] {
    std::array<BlendMode, blendModeCount> all{};
    for (int i = 0; i < blendModeCount; ++i) all[size_t(i)] = BlendMode(i);
    return all;
}();

constexpr int rawValue(BlendMode m) { return int(m); }
// The name stored in documents, e.g. "ColorBurn".
std::string_view fileName(BlendMode m);
// The name shown to the user, e.g. "Color Burn".
std::string_view title(BlendMode m);

// The mode of raw value 0-27; none for any other number.
constexpr std::optional<BlendMode> blendModeFromRaw(int64_t raw) {
    if (raw < 0 || raw >= blendModeCount) return std::nullopt;
    return BlendMode(int(raw));
}
// The mode whose stored name matches ignoring letter case; failing that, text that is
// a whole decimal integer ("12", "+3") is read as a raw value. None otherwise.
std::optional<BlendMode> blendModeFromFileName(std::string_view text);

namespace Blend {

// The pop-up menu order; none marks a separator. passThrough is not listed:
// group menus put it and a separator in front.
constexpr std::array<std::optional<BlendMode>, 32> menu = {
    BlendMode::normal,      BlendMode::dissolve,    std::nullopt,
    BlendMode::darken,      BlendMode::multiply,    BlendMode::colorBurn,
    BlendMode::linearBurn,  BlendMode::darkerColor, std::nullopt,
    BlendMode::lighten,     BlendMode::screen,      BlendMode::colorDodge,
    BlendMode::linearDodge, BlendMode::lighterColor, std::nullopt,
    BlendMode::overlay,     BlendMode::softLight,   BlendMode::hardLight,
    BlendMode::vividLight,  BlendMode::linearLight, BlendMode::pinLight,
    BlendMode::hardMix,     std::nullopt,           BlendMode::difference,
    BlendMode::exclusion,   BlendMode::subtract,    BlendMode::divide,
    std::nullopt,           BlendMode::hue,         BlendMode::saturation,
    BlendMode::color,       BlendMode::luminosity,
};

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    constexpr bool operator==(const Rgb&) const = default;
};

// One separable channel, d the backdrop and s the source (0-255 each). Modes without a
// separable formula (normal, dissolve, the non-separable ones, passThrough) give s.
int channel(BlendMode mode, int d, int s);

// The blended colour of a non-separable mode (darkerColor, lighterColor, hue, saturation,
// color, luminosity); any other mode is treated like luminosity.
Rgb whole(BlendMode mode, int dr, int dg, int db, int sr, int sg, int sb);

// Blends src onto dst with an effective source alpha 0-255. With keepAlpha the result keeps
// dst's alpha. dissolve blends like normal here (its scattering lives in composite), and so
// does passThrough.
uint32_t pixel(uint32_t dst, uint32_t src, int alpha, BlendMode mode, bool keepAlpha);

// Blends count source pixels onto count destination pixels in place. mask is null or count
// coverage bytes; opacity is 0-255. Pixel i lies on the canvas at
// (originX + i % stride, originY + i / stride), which fixes the dissolve pattern.
// passThrough composites like normal. Allocates nothing.
void composite(uint32_t* dst, const uint32_t* src, const uint8_t* mask, int64_t count, int opacity,
               BlendMode mode, bool keepAlpha, int64_t originX, int64_t originY, int64_t stride);

// The dissolve hash of a canvas position (low 32 bits of each coordinate, wrapping arithmetic).
constexpr uint32_t hash(int64_t x, int64_t y) {
    uint32_t h = (uint32_t(uint64_t(x)) * 0x9E3779B1u) ^ (uint32_t(uint64_t(y)) * 0x85EBCA77u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

} // namespace Blend

} // namespace vintor
