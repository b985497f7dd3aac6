/*
 * Filters row-major float grids and maps coarse ones back to picture pixels. erode and box work
 * along rows into a temporary, then along columns, so the first loop must have ended before the
 * second starts. guided and selfGuided chain box calls: means, a linear fit per cell, then means
 * of the fit's two coefficients. Coarse takes such coefficients with one Axis per direction, and
 * RowView picks the two grid rows around a picture row.
 */
#include "VintorEngine/Develop/Grids.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Parallel.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace vintor::Develop {

namespace {

int64_t gridCells(int64_t w, int64_t h) { return w > 0 && h > 0 ? w * h : 0; }

// One line of a box mean: n values stride apart, written to out with the same stride. The
// running sum is in double, so it does not drift; indices past the ends take the end values.
void boxLine(const float* in, float* out, int64_t n, int64_t stride, int64_t r, float inverse) {
    double sum = 0;
    if (r < n) {
        for (int64_t k = -r; k <= r; ++k) sum += in[std::clamp<int64_t>(k, 0, n - 1) * stride];
    } else {
        // A window past both ends: the end values counted for the clamped indices, so
        // the cost stays that of the line however wide the radius.
        for (int64_t k = 0; k < n; ++k) sum += in[k * stride];
        // For n = 3 and r = 5 the line itself gives 3 values, the first counts 5 times more and
        // the last 3 times more: 11 in all, which is 2 x r + 1.
        sum += double(in[0]) * double(r) + double(in[(n - 1) * stride]) * double(r - n + 1);
    }
    // With values 1, 2, 3, 4 and r = 1 the sum starts at 1 + 1 + 2 = 4; adding 3 and dropping 1
    // gives 6, the sum around the second value. in and out must not overlap, as values are dropped
    // after their place in out is written.
    for (int64_t j = 0; j < n; ++j) {
        out[j * stride] = float(sum) * inverse;
        sum += in[std::min(j + r + 1, n - 1) * stride];
        sum -= in[std::max<int64_t>(j - r, 0) * stride];
    }
}

std::vector<float> times(const std::vector<float>& x, const std::vector<float>& y) {
    std::vector<float> out(x.size());
    for (size_t i = 0; i < x.size(); ++i) out[i] = x[i] * y[i];
    return out;
}

} // namespace

std::vector<float> erode(const std::vector<float>& grid, int64_t w, int64_t h, int64_t r) {
    const int64_t n = gridCells(w, h);
    r = std::max<int64_t>(r, 0);
    constexpr float largest = std::numeric_limits<float>::max();
    std::vector<float> across(size_t(n), largest), out(size_t(n), largest);
    parallelFor(n > 0 ? h : 0, 1, [&](int64_t y) {
        const float* in = grid.data() + y * w;
        for (int64_t x = 0; x < w; ++x) {
            // std::min keeps m when compared with a NaN, so NaNs are passed over; a window of
            // nothing else gives the largest float.
            float m = largest;
            for (int64_t k = std::max<int64_t>(0, x - r); k <= std::min(w - 1, x + r); ++k) m = std::min(m, in[k]);
            across[size_t(y * w + x)] = m;
        }
    });
    parallelFor(n > 0 ? h : 0, 1, [&](int64_t y) {
        for (int64_t x = 0; x < w; ++x) {
            float m = largest;
            for (int64_t k = std::max<int64_t>(0, y - r); k <= std::min(h - 1, y + r); ++k)
                m = std::min(m, across[size_t(k * w + x)]);
            out[size_t(y * w + x)] = m;
        }
    });
    return out;
}

std::vector<float> box(const std::vector<float>& grid, int64_t w, int64_t h, int64_t r) {
    const int64_t n = gridCells(w, h);
    r = std::max<int64_t>(r, 0);
    // One divisor serves the edges too, since boxLine repeats the end values and so sums 2 x r + 1
    // of them for any cell.
    const float inverse = float(1.0 / double(2 * r + 1));
    std::vector<float> across(static_cast<size_t>(n)), out(static_cast<size_t>(n));
    parallelFor(n > 0 ? h : 0, 1,
                [&](int64_t y) { boxLine(grid.data() + y * w, across.data() + y * w, w, 1, r, inverse); });
    parallelFor(n > 0 ? w : 0, 1, [&](int64_t x) { boxLine(across.data() + x, out.data() + x, h, w, r, inverse); });
    return out;
}

std::vector<float> shrink(const float* plane, int64_t w, int64_t h, int64_t factor, int64_t sw, int64_t sh) {
    // sw and sh are not used here: without reduction the copy has the size w x h.
    if (factor <= 1) return std::vector<float>(plane, plane + gridCells(w, h));
    const int64_t cells = gridCells(sw, sh);
    std::vector<float> out(static_cast<size_t>(cells));
    parallelFor(cells > 0 ? sh : 0, 1, [&](int64_t gy) {
        // Blocks end at the picture's edge: 10 columns at factor 4 give cells of 4, 4 and 2, the
        // last averaged over its 2. A cell wholly outside becomes 0.
        const int64_t top = std::min(gy * factor, h), bottom = std::min(gy * factor + factor, h);
        for (int64_t gx = 0; gx < sw; ++gx) {
            const int64_t left = std::min(gx * factor, w), right = std::min(gx * factor + factor, w);
            double sum = 0;
            for (int64_t y = top; y < bottom; ++y)
                for (int64_t x = left; x < right; ++x) sum += plane[y * w + x];
            const int64_t count = std::max<int64_t>(1, (bottom - top) * (right - left));
            out[size_t(gy * sw + gx)] = float(sum / double(count));
        }
    });
    return out;
}

Coefficients guided(const std::vector<float>& guide, const std::vector<float>& p, int64_t w, int64_t h, int64_t r,
                    float eps) {
    const std::vector<float> mI = box(guide, w, h, r), mp = box(p, w, h, r);
    const std::vector<float> mII = box(times(guide, guide), w, h, r), mIp = box(times(guide, p), w, h, r);
    Coefficients c{std::vector<float>(mI.size()), std::vector<float>(mI.size())};
    for (size_t i = 0; i < mI.size(); ++i) {
        const float var = mII[i] - mI[i] * mI[i];
        // Covariance over variance is the slope of p against the guide. eps pulls it towards 0
        // where the guide is nearly flat, leaving b close to the mean of p; with eps at 0 a flat
        // window would divide by 0.
        c.a[i] = (mIp[i] - mI[i] * mp[i]) / (std::max(var, 0.0f) + eps);
        c.b[i] = mp[i] - c.a[i] * mI[i];
    }
    return {box(c.a, w, h, r), box(c.b, w, h, r)};
}

Coefficients selfGuided(const std::vector<float>& grid, int64_t w, int64_t h, int64_t r, float eps) {
    const std::vector<float> mI = box(grid, w, h, r), mII = box(times(grid, grid), w, h, r);
    Coefficients c{std::vector<float>(mI.size()), std::vector<float>(mI.size())};
    for (size_t i = 0; i < mI.size(); ++i) {
        // The variance as computed over its non-negative part: a rounding below 0 stays small.
        const float var = mII[i] - mI[i] * mI[i];
        // With the grid as its own guide the covariance is the variance: 0.09 with eps 0.01 gives
        // a slope of 0.9, while 0.0001 gives about 0.01.
        c.a[i] = var / (std::max(var, 0.0f) + eps);
        c.b[i] = mI[i] - c.a[i] * mI[i];
    }
    return {box(c.a, w, h, r), box(c.b, w, h, r)};
}

Coarse::Axis Coarse::axis(int64_t n, int64_t cells, int64_t step) {
    cells = std::max<int64_t>(cells, 1);
    step = std::max<int64_t>(step, 1);
    Axis t;
    const size_t count = size_t(std::max<int64_t>(n, 0));
    t.first.resize(count);
    t.second.resize(count);
    t.weight.resize(count);
    for (size_t i = 0; i < count; ++i) {
        // Measures from pixel centre to cell centre: with step 4, pixel 2 lies at 0.125, between
        // cells 0 and 1, and pixel 0 at -0.375, which takes cell 0 with weight 0.
        const float c = (float(i) + 0.5f) / float(step) - 0.5f;
        const int64_t g = floorInt(c);
        const int64_t first = std::min(std::max<int64_t>(g, 0), cells - 1);
        t.first[i] = first;
        t.second[i] = std::min(first + 1, cells - 1);
        t.weight[i] = g >= 0 && g < cells - 1 ? c - float(g) : 0.0f;
    }
    return t;
}

Coarse::Coarse(Coefficients coefficients, int64_t ws, int64_t hs, Axis xs, Axis ys, bool finite)
    : a(std::move(coefficients.a)), b(std::move(coefficients.b)), ws(ws), hs(hs), x0(std::move(xs.first)),
      x1(std::move(xs.second)), fx(std::move(xs.weight)), y0(std::move(ys.first)), y1(std::move(ys.second)),
      fy(std::move(ys.weight)) {
    const auto identity = [](const std::vector<int64_t>& first, const std::vector<float>& weight, int64_t cells) {
        if (int64_t(first.size()) != cells) return false;
        for (size_t i = 0; i < first.size(); ++i)
            if (first[i] != int64_t(i) || weight[i] != 0.0f) return false;
        return true;
    };
    // unit needs one cell per pixel both ways, as axis gives for step 1 and as many cells as
    // pixels. It also needs b finite, which is taken on the caller's word when finite is set.
    if (!identity(x0, fx, ws) || !identity(y0, fy, hs) || int64_t(b.size()) != ws * hs) return;
    if (finite) {
        unit = true;
        return;
    }
    // A cell a pixel is a grid as large as the picture: its rows are checked in parallel.
    std::atomic<bool> seen{true};
    parallelFor(hs, 16, [&](int64_t y) {
        const float* row = b.data() + y * ws;
        if (!std::all_of(row, row + ws, [](float v) { return std::isfinite(v); }))
            seen.store(false, std::memory_order_relaxed);
    });
    unit = seen.load();
}

Coarse::RowView::RowView(const Coarse& grid, int64_t y)
    : unit(grid.unit), x0(grid.x0.data()), x1(grid.x1.data()), fx(grid.fx.data()),
      b0(grid.b.data() + grid.y0[size_t(y)] * grid.ws), b1(grid.b.data() + grid.y1[size_t(y)] * grid.ws),
      fy(grid.fy[size_t(y)]) {
    // The view points into the grid's vectors, so the grid must outlive it. An empty a leaves a0
    // and a1 at their initial values.
    if (!grid.a.empty()) {
        a0 = grid.a.data() + grid.y0[size_t(y)] * grid.ws;
        a1 = grid.a.data() + grid.y1[size_t(y)] * grid.ws;
    }
}

} // namespace vintor::Develop
