/*
 * Ties stored names to members, sets the starting values and tells whether settings do anything.
 * isDefault asks seven values itself and leaves the rest that count to tone and mix. Those lists
 * together therefore decide whether callers may skip a layer.
 */
#include "VintorEngine/Develop/DevelopSettings.hpp"

namespace vintor {

std::shared_ptr<DevelopSettings> DevelopSettings::start(bool raw) {
    auto s = std::make_shared<DevelopSettings>();
    // isDefault asks both values, sharpening through tone, so the starting settings of a raw
    // source already count as moved.
    if (raw) {
        s->sharpening = 40;
        s->noiseColor = 25;
    }
    return s;
}

const std::array<DevelopSettings::Field, 23>& DevelopSettings::fields() {
    using S = DevelopSettings;
    // The size is part of the type: with one entry too few, the last would have a null name and a
    // null member pointer.
    static constexpr std::array<Field, 23> table = {{
        {"Temperature", &S::temperature},
        {"Tint", &S::tint},
        {"Exposure", &S::exposure},
        {"Contrast", &S::contrast},
        {"Highlights", &S::highlights},
        {"Shadows", &S::shadows},
        {"Whites", &S::whites},
        {"Blacks", &S::blacks},
        {"Texture", &S::texture},
        {"Clarity", &S::clarity},
        {"Dehaze", &S::dehaze},
        {"Vibrance", &S::vibrance},
        {"Saturation", &S::saturation},
        {"CurveHighlights", &S::curveHighlights},
        {"CurveLights", &S::curveLights},
        {"CurveDarks", &S::curveDarks},
        {"CurveShadows", &S::curveShadows},
        {"Sharpening", &S::sharpening},
        {"SharpenRadius", &S::sharpenRadius},
        {"SharpenDetail", &S::sharpenDetail},
        {"SharpenMasking", &S::sharpenMasking},
        {"NoiseLuminance", &S::noiseLuminance},
        {"NoiseColor", &S::noiseColor},
    }};
    return table;
}

std::shared_ptr<DevelopSettings> DevelopSettings::clone() const { return std::make_shared<DevelopSettings>(*this); }

// "!= 0" is true for a NaN, which therefore counts as moved.
bool DevelopSettings::isDefault() const {
    // A new single value must join this list or tone's, or settings that move nothing else count
    // as default.
    for (double v : {temperature, tint, exposure, dehaze, vibrance, saturation, noiseColor})
        if (v != 0) return false;
    return !tone() && !mix();
}

bool DevelopSettings::tone() const {
    for (double v : {contrast, highlights, shadows, whites, blacks, texture, clarity, curveHighlights, curveLights,
                     curveDarks, curveShadows, sharpening, noiseLuminance})
        if (v != 0) return true;
    return false;
}

bool DevelopSettings::mix() const {
    for (const Bands* bands : {&hue, &sat, &lum})
        for (double v : *bands)
            if (v != 0) return true;
    return false;
}

} // namespace vintor
