#include "VintorPicture/Shared/Tools/GradientPresets.hpp"

#include <algorithm>
#include <utility>

namespace vintor::GradientPresets {

namespace {

// A preset whose stops do not depend on the colours given.
Preset fixed(std::string name, std::vector<GradientStop> stops) {
    return {std::move(name), [stops = std::move(stops)](uint32_t, uint32_t) {
                return std::make_shared<Gradient>(stops);
            }};
}

std::vector<Preset> makeBuiltIn() {
    return {
        {"Foreground to Background",
         [](uint32_t fore, uint32_t back) {
             return std::make_shared<Gradient>(std::vector<GradientStop>{{0, fore}, {1, back}});
         }},
        {"Foreground to Transparent",
         [](uint32_t fore, uint32_t) {
             return std::make_shared<Gradient>(std::vector<GradientStop>{{0, fore}, {1, fore & 0x00FFFFFFu}});
         }},
        fixed("Black to White", {{0, 0xFF000000}, {1, 0xFFFFFFFF}}),
        fixed("Sunset", {{0, 0xFF2B1055}, {0.45, 0xFFD53369}, {0.8, 0xFFFF9A3C}, {1, 0xFFFFE29A}}),
        fixed("Ocean", {{0, 0xFF0B1F4B}, {0.5, 0xFF1B6CA8}, {1, 0xFF7FE0D4}}),
        fixed("Forest", {{0, 0xFF0B3D2E}, {0.6, 0xFF3FA66B}, {1, 0xFFE4F0A8}}),
        fixed("Dusk", {{0, 0xFF6F9CF2}, {1, 0xFF5CC78F}}),
        fixed("Chrome",
              {{0, 0xFF2A2D34}, {0.35, 0xFFE9EDF2}, {0.5, 0xFF7C8591}, {0.65, 0xFFF7F9FB}, {1, 0xFF4A505B}}),
        fixed("Rainbow", {{0, 0xFFFF2D2D},
                          {0.17, 0xFFFF9D00},
                          {0.33, 0xFFFFF200},
                          {0.5, 0xFF2ECC40},
                          {0.67, 0xFF00B5FF},
                          {0.83, 0xFF4B4BFF},
                          {1, 0xFFB44BFF}}),
    };
}

} // namespace

const std::vector<Preset>& builtIn() {
    static const std::vector<Preset> presets = makeBuiltIn();
    return presets;
}

Bitmap32 swatch(const Gradient& gradient, int64_t w, int64_t h) {
    if (w < 1 || h < 1) return Bitmap32(0, 0);
    // Bounded: a swatch is a few dozen points, never a picture.
    w = std::min<int64_t>(w, 4096);
    h = std::min<int64_t>(h, 4096);
    Bitmap32 out(w, h);
    const std::vector<uint32_t> colours = gradient.table(w, false);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // Squares of 5 pixels, light and lighter, show through transparency.
            const int back = ((x / 5 + y / 5) % 2) ? 0xCC : 0xFF;
            const uint32_t c = colours[size_t(x)];
            const int a = int(c >> 24);
            auto mix = [&](int shift) {
                const int f = int((c >> shift) & 0xFF);
                return uint32_t((f * a + back * (255 - a) + 127) / 255) << shift;
            };
            out(x, y) = 0xFF000000u | mix(16) | mix(8) | mix(0);
        }
    return out;
}

} // namespace vintor::GradientPresets
