#pragma once

// Shared vocabulary of the raster operations: the resampling kernels, the
// projective 4 x 4 matrix, and the operations that resample and transform
// bitmaps.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/RectI.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vintor {

// Stored by position in files: keep the order.
enum class Resampling { nearest, bilinear, bicubic, lanczos };

// Used in row-vector form: the point (x, y) maps to
// ((x*m11 + y*m21 + m41) / d, (x*m12 + y*m22 + m42) / d), d = x*m14 + y*m24 + m44.
struct Matrix4x4 {
    double m11 = 0, m12 = 0, m13 = 0, m14 = 0;
    double m21 = 0, m22 = 0, m23 = 0, m24 = 0;
    double m31 = 0, m32 = 0, m33 = 0, m34 = 0;
    double m41 = 0, m42 = 0, m43 = 0, m44 = 0;

    static constexpr Matrix4x4 identity() {
        Matrix4x4 m;
        m.m11 = m.m22 = m.m33 = m.m44 = 1;
        return m;
    }

    // Turns the x axis towards the y axis (clockwise on screen, where y points down).
    static Matrix4x4 rotationZ(double radians);

    // The projective image of the plane point (x, y).
    constexpr std::pair<double, double> map(double x, double y) const {
        double d = x * m14 + y * m24 + m44;
        return {(x * m11 + y * m21 + m41) / d, (x * m12 + y * m22 + m42) / d};
    }

    // None when the determinant is zero or not finite, or any entry of the
    // inverse comes out not finite.
    std::optional<Matrix4x4> inverted() const;

    constexpr bool operator==(const Matrix4x4&) const = default;
};

// The ordinary product; with row vectors, mapping through a * b applies a first.
Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);

namespace Ops {

// Filter weights along one axis: destination index i reads the source indices
// first[i], first[i] + 1, ... (possibly beyond either end) with weights[i].
struct Taps {
    std::vector<int64_t> first;
    std::vector<std::vector<float>> weights;
};

Taps taps(int64_t sourceLength, int64_t destinationLength, Resampling method);
// The taps of destination indices from ..< to only, as taps() gives them: a window of a
// huge resize costs what the window costs.
Taps tapsRange(int64_t sourceLength, int64_t destinationLength, int64_t from, int64_t to, Resampling method);
// How far a kernel reaches, in source pixels, before a reduction stretches it.
double kernelSupport(Resampling method);

// A new bitmap of max(1, width) x max(1, height) resampled from the whole source;
// an exact copy when the size is unchanged.
std::shared_ptr<Bitmap32> resize(const Bitmap32& source, int64_t width, int64_t height, Resampling method);

// A transformed bitmap and the document position of its top-left pixel.
struct Transformed {
    std::shared_ptr<Bitmap32> bitmap;
    int64_t x = 0;
    int64_t y = 0;
};

// Maps the source, whose top-left corner lies at the document point (x, y), through
// the matrix; the result covers the mapped bounds, cut to within when given.
Transformed transform(const Bitmap32& source, const Matrix4x4& matrix, double x, double y, Resampling sampling,
                      std::optional<RectI> within = std::nullopt);

// The pixel at (x, y) in the bitmap's own coordinates (pixel centres at i + 0.5):
// the pixel under the point, or the alpha-weighted bilinear mix when smooth.
uint32_t sample(const Bitmap32& bitmap, double x, double y, bool smooth);

// Alpha-weighted cubic convolution over the 4 x 4 pixels around (x, y); pixels
// outside the bitmap count as transparent, so the result fades out beyond the edges.
uint32_t sampleCubic(const Bitmap32& bitmap, double x, double y);

// How transform traces bicubic rows: a pixel at a time, or several at a time with the
// instruction set named; all give the same pixels. The fastest available is the default.
enum class CubicPath { single, sse2, avx2 };
bool cubicPathAvailable(CubicPath path);
CubicPath cubicPath();
// Ignored when the processor lacks the path (for tests and measurements).
void setCubicPath(CubicPath path);

} // namespace Ops

} // namespace vintor
