#pragma once

// What the ImageMagick GIF peers do to a frame before writing it.

#include <Magick++.h>

namespace vintor::bench {

// 256 colours with Floyd-Steinberg dithering, as our GIF writer makes them.
inline void quantizeForGif(Magick::Image& image) {
    image.quantizeColors(256);
    image.quantizeDitherMethod(MagickCore::FloydSteinbergDitherMethod);
    image.quantizeDither(true);
    image.quantize();
    image.magick("GIF");
}

} // namespace vintor::bench
