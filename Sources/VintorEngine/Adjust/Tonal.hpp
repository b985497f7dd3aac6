#pragma once

// The tonal operations of the Adjustments menu: Shadows/Highlights, Equalize,
// Replace Color and HDR Toning as filter kinds, and Match Color's colour
// statistics. Tonal::find is declared with the adjustments.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Filters/Filters.hpp"

#include <array>
#include <memory>
#include <optional>

namespace vintor::Tonal {

// Means and standard deviations of L*, a* and b* over a picture's sampled pixels.
struct ColourStats {
    double l = 0;
    double a = 0;
    double b = 0;
    double sl = 0;
    double sa = 0;
    double sb = 0;
};

struct Lab {
    double l = 0;
    double a = 0;
    double b = 0;
};

// The kinds, made once and never changed. Each run gives a new bitmap of the
// source's size and throws CancelledError when the context is cancelled.
const FilterKindPtr& shadowsHighlights();
const FilterKindPtr& equalize();
const FilterKindPtr& replaceColor();
const FilterKindPtr& hdrToning();

// Byte i / 255 taken from sRGB to linear light.
const std::array<double, 256>& linTable();
// CIE L*a*b* (D65) of a pixel; alpha is ignored.
Lab toLab(uint32_t pixel);
// Statistics of the pixels of alpha 128 or more on a grid of about a million
// samples; none when there is no such pixel.
std::optional<ColourStats> statsOf(const Bitmap32& picture);
// Moves the picture's colour statistics towards source (its own when none).
// luminance and intensity are percentages (1-200), fade 0-100. A picture
// without statistics comes back as an exact copy. Reports no progress.
std::shared_ptr<Bitmap32> matchColor(const Bitmap32& picture, const std::optional<ColourStats>& source,
                                     double luminance, double intensity, double fade, bool neutralise,
                                     FilterContext& context);

} // namespace vintor::Tonal
