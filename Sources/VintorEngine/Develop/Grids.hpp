#pragma once

// Small grids the develop render keeps its haze, colour-noise and local-contrast
// statistics on: their filters, the two guided-filter recipes built from them, and the
// coarse grid of linear coefficients interpolated back to every pixel.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vintor::Develop {

// Grid filters

// Each of w x h row-major cells becomes the smallest value of the (2r + 1)-square
// around it, the square clipped to the grid.
std::vector<float> erode(const std::vector<float>& grid, int64_t w, int64_t h, int64_t r);
// Each cell becomes the mean of the (2r + 1)-square around it, edge cells repeating
// outward; the same cost whatever the radius.
std::vector<float> box(const std::vector<float>& grid, int64_t w, int64_t h, int64_t r);
// Block means of factor x factor pixels of a w x h plane into an sw x sh grid; a
// factor of 1 copies the plane.
std::vector<float> shrink(const float* plane, int64_t w, int64_t h, int64_t factor, int64_t sw, int64_t sh);

// A grid's linear coefficients: a value is b + guide x a.
struct Coefficients {
    std::vector<float> a;
    std::vector<float> b;
};

// The guided filter of input p under guide I, box radius r and regularisation eps, on
// w x h grids: the boxed coefficients of the local linear fit of p to I.
Coefficients guided(const std::vector<float>& guide, const std::vector<float>& p, int64_t w, int64_t h, int64_t r,
                    float eps);
// The guided filter with the input as its own guide: sampled with a pixel's own value,
// a base layer that follows hard edges and smooths texture.
Coefficients selfGuided(const std::vector<float>& grid, int64_t w, int64_t h, int64_t r, float eps);

// Coarse grids

// Linear coefficients on a coarse grid of cells, each over a block of pixels, with
// the per-axis tables that interpolate them at any pixel.
class Coarse {
public:
    // One axis: for each pixel, the two cells it lies between and the weight of the second.
    struct Axis {
        std::vector<int64_t> first;
        std::vector<int64_t> second;
        std::vector<float> weight;
    };
    // n pixels over cells cells of step pixels each. Cell centres sit in the middle of
    // their blocks; pixels before the first centre or after the last take the edge cell.
    static Axis axis(int64_t n, int64_t cells, int64_t step);

    // Over ws x hs cells (a and b row-major), for a picture of xs.first.size() x ys.first.size() pixels.
    // finite: the maker has seen every offset finite, so they need no second look.
    Coarse(Coefficients coefficients, int64_t ws, int64_t hs, Axis xs, Axis ys, bool finite = false);

    std::vector<float> a; // multiplies the guide; empty for a grid sampled by offset alone
    std::vector<float> b; // offset
    int64_t ws;
    int64_t hs;
    std::vector<int64_t> x0, x1;
    std::vector<float> fx;
    std::vector<int64_t> y0, y1;
    std::vector<float> fy;
    // One cell a pixel, every weight 0 and every offset finite: the interpolated offset is the cell's own.
    bool unit = false;

    // The grid's value at pixel (x, y) for the guide value g.
    float at(int64_t x, int64_t y, float g) const { return bilinear(b, x, y) + g * bilinear(a, x, y); }
    // The interpolated offset alone, for a grid whose a is all zero.
    float offset(int64_t x, int64_t y) const { return bilinear(b, x, y); }

    // One pixel row of the grid, its two grid rows and weight looked up once: the same values as at and
    // offset, for a pass that samples a whole row. An empty a (a grid sampled by offset alone) gives no at.
    class RowView {
    public:
        RowView(const Coarse& grid, int64_t y);
        float at(int64_t x, float g) const { return blend(b0, b1, x) + g * blend(a0, a1, x); }
        float offset(int64_t x) const { return unit ? b0[x] : blend(b0, b1, x); }
        // The row's offsets when the grid has a cell a pixel, else none.
        const float* unitOffsets() const { return unit ? b0 : nullptr; }

    private:
        bool unit;
        const int64_t* x0;
        const int64_t* x1;
        const float* fx;
        const float *a0 = nullptr, *a1 = nullptr, *b0, *b1;
        float fy;
        float blend(const float* r0, const float* r1, int64_t x) const {
            const int64_t c0 = x0[x], c1 = x1[x];
            const float f = fx[x], g = fy;
            return (r1[c1] * f + r1[c0] * (1 - f)) * g + (r0[c1] * f + r0[c0] * (1 - f)) * (1 - g);
        }
    };

private:
    float bilinear(const std::vector<float>& v, int64_t x, int64_t y) const {
        const int64_t c0 = x0[size_t(x)], c1 = x1[size_t(x)], r0 = y0[size_t(y)] * ws, r1 = y1[size_t(y)] * ws;
        const float f = fx[size_t(x)], g = fy[size_t(y)];
        return (v[size_t(r1 + c1)] * f + v[size_t(r1 + c0)] * (1 - f)) * g +
               (v[size_t(r0 + c1)] * f + v[size_t(r0 + c0)] * (1 - f)) * (1 - g);
    }
};

} // namespace vintor::Develop
