#pragma once

// The PSD vocabulary of colours and blend modes: colour descriptors, Lab and
// XYZ to sRGB, and the blend-mode keys of layer records and names of
// descriptors. Pixels are opaque 0xAARRGGBB.

#include "VintorEngine/Pixels/Blend.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace vintor {

class PsdDesc;

namespace Psd {

// A component on the 0...255 scale as a byte: NaN and v <= 0 give 0, v >= 255
// gives 255, halves round up.
uint8_t roundByte(double v);

// Entry i is the sRGB encoding of the linear value i / 16,383, as a byte.
// Built once, then shared read-only by every thread.
constexpr int gammaSize = 16'384;
const std::array<uint8_t, gammaSize>& gamma();

// One blend mode: its key in layer records and its name inside descriptors.
struct BlendRow {
    std::string_view key;
    BlendMode mode;
    std::string_view name;
};

// In the order of the BlendMode cases.
inline constexpr std::array<BlendRow, blendModeCount> blends{{
    {"norm", BlendMode::normal, "Nrml"},
    {"diss", BlendMode::dissolve, "Dslv"},
    {"dark", BlendMode::darken, "Drkn"},
    {"mul ", BlendMode::multiply, "Mltp"},
    {"idiv", BlendMode::colorBurn, "CBrn"},
    {"lbrn", BlendMode::linearBurn, "linearBurn"},
    {"dkCl", BlendMode::darkerColor, "darkerColor"},
    {"lite", BlendMode::lighten, "Lghn"},
    {"scrn", BlendMode::screen, "Scrn"},
    {"div ", BlendMode::colorDodge, "CDdg"},
    {"lddg", BlendMode::linearDodge, "linearDodge"},
    {"lgCl", BlendMode::lighterColor, "lighterColor"},
    {"over", BlendMode::overlay, "Ovrl"},
    {"sLit", BlendMode::softLight, "SftL"},
    {"hLit", BlendMode::hardLight, "HrdL"},
    {"vLit", BlendMode::vividLight, "vividLight"},
    {"lLit", BlendMode::linearLight, "linearLight"},
    {"pLit", BlendMode::pinLight, "pinLight"},
    {"hMix", BlendMode::hardMix, "hardMix"},
    {"diff", BlendMode::difference, "Dfrn"},
    {"smud", BlendMode::exclusion, "Xclu"},
    {"fsub", BlendMode::subtract, "blendSubtraction"},
    {"fdiv", BlendMode::divide, "blendDivide"},
    {"hue ", BlendMode::hue, "H   "},
    {"sat ", BlendMode::saturation, "Strt"},
    {"colr", BlendMode::color, "Clr "},
    {"lum ", BlendMode::luminosity, "Lmns"},
    {"pass", BlendMode::passThrough, "passThrough"},
}};

// The opaque pixel of a colour descriptor ("RGBC", "HSBC", "CMYC", "LbCl",
// "Grsc"), or the fallback for none or any other class.
uint32_t colourOf(const std::shared_ptr<PsdDesc>& colour, uint32_t fallback);
// X, Y, Z relative to the D50 white (Y = 1 for white).
uint32_t xyzToRgb(double x, double y, double z);
uint32_t labToRgb(double l, double a, double b);

// Layer-record keys, compared exactly (trailing blanks included); none for an
// unknown key, which each caller treats in its own way.
std::optional<BlendMode> modeOfKey(std::string_view key);
std::string_view keyOf(BlendMode mode);
// A layer record's blend for a layer that is not a group: pass-through, which
// only groups have, quietly becomes normal; an unknown key becomes normal with
// `known` false, for the caller to warn about.
struct LayerBlend {
    BlendMode mode;
    bool known;
};
LayerBlend layerBlend(std::string_view key);
// A group's blend: pass-through for an unknown key.
BlendMode groupBlend(std::string_view key);
// Descriptor names, compared without blanks at either end; pass-through is
// never a descriptor's mode, so its name gives the fallback.
BlendMode modeOfName(std::string_view name, BlendMode fallback);
// "Nrml" for pass-through.
std::string_view nameOf(BlendMode mode);

} // namespace Psd
} // namespace vintor
