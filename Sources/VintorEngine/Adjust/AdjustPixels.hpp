#pragma once

// The pixel functions of the adjustment kinds that work on each pixel's
// colour alone or mix its channels: Invert, Threshold, Desaturate, Vibrance,
// Hue/Saturation, Photo Filter, Channel Mixer, Color Lookup, Color Balance,
// Black & White, Selective Color and Gradient Map. The kinds built on tone
// tables are in ToneTables.

#include "VintorEngine/Adjust/Adjustments.hpp"

namespace vintor::AdjustPixels {

// The compiled pixel function of one of the kinds above for the adjustment's
// current settings; none (pixels left as they are) for any other kind.
PixelFunction compile(const Adjustment& adjustment);

// Hue/Saturation over a run on the path of that many lanes (4, the baseline;
// 8 and 16 where the processor has the wider instructions), so the paths can
// be held to each other; false where this processor can't run that path.
bool runHueSaturationForTesting(const Adjustment& adjustment, int lanes, uint32_t* pixels, int64_t count);

} // namespace vintor::AdjustPixels
