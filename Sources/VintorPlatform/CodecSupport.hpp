#pragma once

// What the codec adapters share, private to the platform layer: pixel words,
// the canvas a decoder writes into, EXIF orientation and resolution (defined
// in CodecSupport.cpp), and the decoders the dispatch in ImageCodecs.cpp
// chooses among.
//
// The codec libraries report errors with longjmp or return codes. A function
// that calls setjmp keeps every object with a destructor outside its own frame
// (in a state record the caller owns), so a jump never skips a destructor.

#include "VintorPlatform/ImageCodecs.hpp"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vintor::ImageCodecs::detail {

constexpr size_t wordBytes = 4;

// Memory for working on pixels of a declared size, bounded by the pixel limit.
inline uint64_t workingBytes(int64_t maxPixels) {
    uint64_t pixels = uint64_t(std::max<int64_t>(maxPixels, 1));
    return std::min<uint64_t>(pixels * 8 + (uint64_t(32) << 20), uint64_t(LONG_MAX));
}

inline int64_t clampQuality(int64_t quality) { return std::clamp<int64_t>(quality, 1, 100); }

// Pixel words

constexpr uint32_t word(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

inline uint32_t unpremultiplied(uint32_t p) {
    uint32_t a = p >> 24;
    if (a == 255) return p;
    if (a == 0) return 0;
    auto un = [a](uint32_t c) { uint32_t v = (c * 255 + a / 2) / a; return v < 255 ? v : 255u; };
    return word(a, un((p >> 16) & 255), un((p >> 8) & 255), un(p & 255));
}

// Naive CMYK (0 = no ink) to RGB for files without a profile.
inline uint32_t fromCMYK(uint32_t c, uint32_t m, uint32_t y, uint32_t k) {
    uint32_t w = 255 - k;
    return word(255, ((255 - c) * w + 127) / 255, ((255 - m) * w + 127) / 255, ((255 - y) * w + 127) / 255);
}

// Row y of the words as R, G, B, A bytes, as the writers store them; byte
// order is spelled out, so the words' memory order never matters.
inline void rgbaRow(const uint32_t* pixels, int64_t width, int64_t y, uint8_t* out) {
    const uint32_t* in = pixels + y * width;
    for (int64_t x = 0; x < width; ++x, out += 4) {
        const uint32_t p = in[x];
        out[0] = uint8_t(p >> 16);
        out[1] = uint8_t(p >> 8);
        out[2] = uint8_t(p);
        out[3] = uint8_t(p >> 24);
    }
}

// Canvas

// Where a codec writes the stored pixels: straight into the target when the
// orientation keeps the size, else into a buffer turned into the target after.
struct Canvas {
    std::vector<uint32_t> stored;
    uint32_t* px = nullptr;
    uint32_t* target = nullptr;
    int64_t w = 0;
    int64_t h = 0;
    int orientation = 1;

    bool open(const Target& make, int64_t width, int64_t height, int o);
    void finish(int64_t& width, int64_t& height);
};

// EXIF

// Reads the orientation (and, when asked, the horizontal resolution) from a
// TIFF-structured EXIF block; every offset is checked against the block.
struct Exif {
    int orientation = 0;
    double dpi = 0;
};

Exif readExif(const uint8_t* p, size_t n);

// Decoders

// Each reads the header of the file's chosen image and, given a target,
// decodes its pixels; one file per library.
using Decoder = Status (*)(const uint8_t* data, size_t size, int64_t maxPixels, const Target* target, Header& header,
                           int64_t& width, int64_t& height);

Status decodePng(const uint8_t* data, size_t size, int64_t maxPixels, const Target* target, Header& header,
                 int64_t& width, int64_t& height);
Status decodeJpeg(const uint8_t* data, size_t size, int64_t maxPixels, const Target* target, Header& header,
                  int64_t& width, int64_t& height);
// At the smallest of the 1/8, 1/4 and 1/2 scales whose longer side keeps at
// least fitSide pixels.
Status decodeJpegReduced(const uint8_t* data, size_t size, int64_t maxPixels, const Target* target, Header& header,
                         int64_t& width, int64_t& height, int64_t fitSide);
Status decodeTiff(const uint8_t* data, size_t size, int64_t maxPixels, const Target* target, Header& header,
                  int64_t& width, int64_t& height);
Status decodeWebP(const uint8_t* data, size_t size, int64_t maxPixels, const Target* target, Header& header,
                  int64_t& width, int64_t& height);
Status decodeHeif(const uint8_t* data, size_t size, int64_t maxPixels, const Target* target, Header& header,
                  int64_t& width, int64_t& height);

// Whether libheif takes the bytes for a file it can read.
bool isSupportedHeif(const uint8_t* data, size_t size);

} // namespace vintor::ImageCodecs::detail
