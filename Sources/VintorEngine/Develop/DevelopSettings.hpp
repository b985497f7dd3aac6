#pragma once

// What a user moves in the develop window, and what one render needs besides
// the pixels and those settings.

#include "VintorEngine/Core/Cancel.hpp"

#include <array>
#include <memory>

namespace vintor {

// Develop settings

// The 26 develop values. The engine accepts any value and clamps only where a
// step says so; a NaN counts as non-zero wherever a value is asked whether it is zero.
class DevelopSettings {
public:
    // One value per colour band of mixColours.
    using Bands = std::array<double, 8>;

    double temperature = 0;
    double tint = 0;
    double exposure = 0; // stops
    double contrast = 0;
    double highlights = 0;
    double shadows = 0;
    double whites = 0;
    double blacks = 0;
    double texture = 0;
    double clarity = 0;
    double dehaze = 0;
    double vibrance = 0;
    double saturation = 0;
    double curveHighlights = 0;
    double curveLights = 0;
    double curveDarks = 0;
    double curveShadows = 0;
    Bands hue{};
    Bands sat{};
    Bands lum{};
    double sharpening = 0;
    double sharpenRadius = 1.0; // pixels at full size
    double sharpenDetail = 25;
    double sharpenMasking = 0;
    double noiseLuminance = 0;
    double noiseColor = 0;

    // One single value: its stored name, the one name files, actions and the
    // develop window's rows know it by.
    struct Field {
        const char* name;
        double DevelopSettings::*value;
    };
    // The 23 single values, in the stored order.
    static const std::array<Field, 23>& fields();

    // The names of the bands of hue, sat and lum, in index order.
    static constexpr std::array<const char*, 8> mixColours = {"Red",  "Orange", "Yellow", "Green",
                                                              "Aqua", "Blue",   "Purple", "Magenta"};

    // The defaults, and for a raw source the sharpening and colour noise reduction a raw file wants.
    static std::shared_ptr<DevelopSettings> start(bool raw);
    std::shared_ptr<DevelopSettings> clone() const;

    // Nothing to develop: callers skip a layer whose settings are default. The
    // sharpening radius, detail and masking act only with sharpening, so they are not asked.
    bool isDefault() const;
    // Some value needs the render's luminance path.
    bool tone() const;
    // Some band value is not zero.
    bool mix() const;
};

// Develop context

// What one render needs besides the pixels and the settings.
class DevelopContext {
public:
    // The rendered rows' size relative to the full-size picture; radii given in
    // full-size pixels are multiplied by it.
    double scale = 1;
    // The full-size picture's diagonal in pixels; with scale, sizes the blocks and radii.
    double diagonal = 1000;
    // The rows are linear camera data: the baseline joins the exposure and
    // highlights roll off instead of clipping.
    bool raw = false;
    double baseline = 0; // stops
    // The linear red, green and blue of the haze dehaze removes.
    std::array<float, 3> haze = {1, 1, 1};
    // Read before every row.
    std::shared_ptr<CancelToken> cancel = std::make_shared<CancelToken>();
};

} // namespace vintor
