#pragma once

// What the Camera Raw check's two halves share: the measures taken on
// developed pictures, the test picture and its one pseudo-random stream.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Develop/DevelopSettings.hpp"
#include "VintorEngine/Develop/DevelopSource.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vintor {
class CheckDriver;
}

namespace vintor::SelfTest::cameraRaw117Parts {

// The stream every random picture of the check is drawn from, in a fixed order.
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

// Means over columns x0 <= x < x1 and rows y0 <= y < y1; an empty rectangle gives 0.
double mean(const Bitmap32& b, int64_t x0, int64_t x1, int64_t y0, int64_t y1, double (*f)(uint32_t) = L);
double deviation(const Bitmap32& b, int64_t x0, int64_t x1, int64_t y0, int64_t y1);
// Local contrast at scale r: the root mean square of sample points against their window's mean.
double detail(const Bitmap32& b, int64_t x0, int64_t x1, int64_t y0, int64_t y1, int64_t r);
// The mean luminance of every third pixel; 0 for none.
double avgL(const std::shared_ptr<const Bitmap32>& b);
// A number with a fixed count of decimals, whatever the locale.
std::string fixed(double v, int decimals);

// The 512 x 300 picture of grey ramp, hue wheel and noisy texture rows.
std::shared_ptr<Bitmap32> testPicture(Stream& random);

// The whole source developed with fresh settings changed by change, in the
// given context or one with the source's diagonal; a zeroed picture when the
// render throws.
std::shared_ptr<Bitmap32> run(const std::function<void(DevelopSettings&)>& change, const DevelopSource& source,
                              const std::optional<DevelopContext>& context = std::nullopt);

// The engine checks, then the checks on the Camera Raw Filter's window.
void engineChecks(const std::shared_ptr<Bitmap32>& picture, Stream& random);
void windowChecks(CheckDriver& driver, const std::shared_ptr<Bitmap32>& picture);

} // namespace vintor::SelfTest::cameraRaw117Parts
