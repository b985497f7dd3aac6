#pragma once

// Shared vocabulary of the raster operations: the resampling kernels and the
// projective 4 x 4 matrix. The operations themselves arrive with their own
// subsystem.

#include <utility>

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

    // The projective image of the plane point (x, y).
    constexpr std::pair<double, double> map(double x, double y) const {
        double d = x * m14 + y * m24 + m44;
        return {(x * m11 + y * m21 + m41) / d, (x * m12 + y * m22 + m42) / d};
    }

    constexpr bool operator==(const Matrix4x4&) const = default;
};

} // namespace vintor
