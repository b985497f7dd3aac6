#pragma once

// What the ImageMagick peers share: starting it, timing one call on the opaque
// picture, and what the GIF peers do to a frame before writing it.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"

#include <Magick++.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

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

// The opaque picture (our words: B, G, R, A in memory) as an image without alpha,
// which need not be carried.
inline Magick::Image opaqueImage(int64_t width, int64_t height, const std::vector<uint32_t>& pixels) {
    Magick::Image image(size_t(width), size_t(height), "BGRA", Magick::CharPixel, pixels.data());
    image.matte(false);
    return image;
}

// Times call(exception), which makes a new image with MagickCore, and checks it is
// width x height. Gives its seconds, or -1 once it has printed failure.
template <class Call>
double timeCoreCall(int64_t width, int64_t height, const char* failure, Call&& call) {
    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    const auto start = std::chrono::steady_clock::now();
    MagickCore::Image* out = call(exception);
    const auto stop = std::chrono::steady_clock::now();
    const bool ok = out && out->columns == size_t(width) && out->rows == size_t(height);
    if (out) MagickCore::DestroyImage(out);
    MagickCore::DestroyExceptionInfo(exception);
    if (!ok) {
        std::fprintf(stderr, "%s\n", failure);
        return -1.0;
    }
    return std::chrono::duration<double>(stop - start).count();
}

// Times call(), which changes image in place, and checks the image is then width
// columns (and height rows, when given). Gives its seconds, or -1 once it has said
// what went wrong.
template <class Call>
double timeImageCall(Magick::Image& image, int64_t width, std::optional<int64_t> height, Call&& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    const auto stop = std::chrono::steady_clock::now();
    if (image.columns() != size_t(width) || (height && image.rows() != size_t(*height))) {
        std::fputs("unexpected result size\n", stderr);
        return -1.0;
    }
    return std::chrono::duration<double>(stop - start).count();
}

// timeReps with ImageMagick's exceptions reported as a failure.
template <class Rep>
int timeMagickReps(int reps, Rep&& rep) {
    try {
        return timeReps(reps, rep);
    } catch (const Magick::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

// ImageMagick started on that many threads, then rep(image) timed on a fresh copy
// of the opaque photo-like picture at each repetition; gives the exit status.
template <class Rep>
int timeOnPhoto(const char* argv0, int threads, int64_t width, int64_t height, int reps, Rep&& rep) {
    keepFreedMemory();
    startMagick(argv0, threads, width * height, 4, 32);
    const std::vector<uint32_t> pixels = photoPicture(width, height, 1);
    return timeMagickReps(reps, [&]() -> double {
        Magick::Image image = opaqueImage(width, height, pixels);
        return rep(image);
    });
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
