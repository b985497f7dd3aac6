#pragma once

// What the ImageMagick peers share: starting it, and what the GIF peers do to a
// frame before writing it.

#include <Magick++.h>

#include <cstdint>

namespace vintor::bench {

// Starts ImageMagick on that many threads with room for pictures of that many
// pixels (areaBytes and memoryBytes a pixel), so they stay in memory and never
// go to a disk cache.
inline void startMagick(const char* argv0, int threads, int64_t pixels, int64_t areaBytes, int64_t memoryBytes) {
    Magick::InitializeMagick(argv0);
    Magick::ResourceLimits::thread(Magick::MagickSizeType(threads));
    Magick::ResourceLimits::area(Magick::MagickSizeType(pixels) * Magick::MagickSizeType(areaBytes));
    Magick::ResourceLimits::memory(Magick::MagickSizeType(pixels) * Magick::MagickSizeType(memoryBytes));
}

// 256 colours with Floyd-Steinberg dithering, as our GIF writer makes them.
inline void quantizeForGif(Magick::Image& image) {
    image.quantizeColors(256);
    image.quantizeDitherMethod(MagickCore::FloydSteinbergDitherMethod);
    image.quantizeDither(true);
    image.quantize();
    image.magick("GIF");
}

} // namespace vintor::bench
