#pragma once

// Measures of developed pictures, shared by the self-check and the tests: the
// test picture with its one pseudo-random stream, and the means, spreads and
// local contrast taken on what the develop render makes of it.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Develop/DevelopSource.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace vintor::Develop::Measures {

// The stream every random picture is drawn from, in a fixed order.
struct Stream {
    uint32_t s = 7;
    uint32_t next() { return s = s * 1103515245u + 12345u; }
};

inline int red(uint32_t p) { return int(p >> 16 & 255); }
inline int green(uint32_t p) { return int(p >> 8 & 255); }
inline int blue(uint32_t p) { return int(p & 255); }
// Luminance of the 0-255 channels, not rounded.
inline double L(uint32_t p) { return 0.2126 * red(p) + 0.7152 * green(p) + 0.0722 * blue(p); }
double chroma(uint32_t p);
inline double redOf(uint32_t p) { return red(p); }
inline double greenOf(uint32_t p) { return green(p); }
inline double blueOf(uint32_t p) { return blue(p); }
inline uint32_t grey(uint32_t v) { return 0xff000000u | v << 16 | v << 8 | v; }

// Means over columns x0 <= x < x1 and rows y0 <= y < y1; an empty rectangle gives 0.
double mean(const Bitmap32& b, int64_t x0, int64_t x1, int64_t y0, int64_t y1, double (*f)(uint32_t) = L);
double deviation(const Bitmap32& b, int64_t x0, int64_t x1, int64_t y0, int64_t y1);
// Local contrast at scale r: the root mean square of sample points against their window's mean.
double detail(const Bitmap32& b, int64_t x0, int64_t x1, int64_t y0, int64_t y1, int64_t r);

// The 512 x 300 picture of grey ramp, hue wheel and noisy texture rows.
std::shared_ptr<Bitmap32> testPicture(Stream& random);
std::shared_ptr<Bitmap32> filled(int64_t w, int64_t h, uint32_t colour);
// The 240 x 120 grey edge picture: noisy flat grey, a dark band, then light.
std::shared_ptr<Bitmap32> edgePicture(Stream& random);
// On the edge picture: the flat part's noise, the step across the band's right
// edge, and the jump between the two columns at that edge.
inline double flatNoise(const Bitmap32& b) { return deviation(b, 10, 150, 10, 110); }
inline double edgeStep(const Bitmap32& b) { return mean(b, 202, 206, 10, 110) - mean(b, 194, 198, 10, 110); }
inline double edgeOf(const Bitmap32& b) { return mean(b, 200, 201, 10, 110) - mean(b, 199, 200, 10, 110); }
// The 400 x 50 raw-like source: flat mid grey, then an eight-column ramp into
// the highlights; and the green of that ramp's columns on the middle row.
DevelopSource highlightRamp();
std::vector<int> highlightBand(const Bitmap32& b);

} // namespace vintor::Develop::Measures
