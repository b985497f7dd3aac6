#include "VintorEngine/Develop/Render.hpp"

#include "VintorEngine/Core/MemoryBudget.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Develop/Bands.hpp"
#include "VintorEngine/Develop/Grids.hpp"
#include "VintorEngine/Develop/Lanes.hpp"
#include "VintorEngine/Develop/Pixel.hpp"
#include "VintorEngine/Develop/Transfer.hpp"
#include "VintorEngine/Pixels/Raster.hpp"
#include "VintorPlatform/Memory.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>

namespace vintor::Develop {

namespace {

// Which passes and planes a render makes, and their sizes.
struct Layout {
    Layout(const DevelopSettings& s, const DevelopContext& context, const Amounts& k) {
        const double diagonal = context.diagonal * context.scale;
        df = float(diagonal);
        dehazeBlock = k.dehaze > 0.0f ? std::max<int64_t>(1, roundInt(diagonal * 0.01 / 6)) : 0;
        if (k.colourNoise > 0.0f) {
            colourRadius = (double(k.colourNoise) * 6 + 1) * context.scale;
            if (colourRadius >= 0.5)
                colourCell = std::max<int64_t>(
                    {toInt(colourRadius / 1.5), roundInt(4 * std::min(context.scale, 1.0)), int64_t(1)});
        }
        luminance = s.tone() || context.raw;
        if (!luminance) return;
        localContrast = s.highlights != 0 || s.shadows != 0 || s.clarity != 0;
        texture = s.texture != 0;
        double radius = s.sharpenRadius;
        if (radius <= 0.5) radius = 0.5;
        if (radius > 3) radius = 3;
        sharpenSigma = radius * context.scale;
        noiseSigma = (double(k.noise) * 1.3 + 0.7) * context.scale;
        noise = k.noise > 0.0f && noiseSigma >= 0.4;
        weights = k.sharpen > 0.0f;
        sharpen = weights && sharpenSigma >= 0.4;
    }

    float df = 0;
    int64_t dehazeBlock = 0; // 0: no dehaze grid
    double colourRadius = 0;
    int64_t colourCell = 0; // 0: no colour noise grids
    bool luminance = false;
    bool localContrast = false;
    bool texture = false;
    bool noise = false;
    bool weights = false;
    bool sharpen = false;
    double sharpenSigma = 0;
    double noiseSigma = 0;

    // Full-size float planes held at once at the peak: the luminance and weight
    // planes, the blurred copies, the weighted blur's second plane and a blur's
    // own scratch.
    int64_t fullPlanes() const {
        if (!luminance) return 0;
        const int64_t copies = int64_t(texture) + int64_t(noise) + (sharpen ? 2 : 0);
        return 1 + int64_t(weights) + copies + (copies > 0 ? 1 : 0);
    }
};

int64_t ceilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

// w x h x bytesPerPixel, at most the largest int64_t.
int64_t saturatingBytes(int64_t w, int64_t h, int64_t bytesPerPixel) {
    const int64_t most = std::numeric_limits<int64_t>::max();
    if (w <= 0 || h <= 0) return 0;
    if (h > most / w) return most;
    return w * h > most / bytesPerPixel ? most : w * h * bytesPerPixel;
}

// The dehaze transmission: a guided fit over blocks of q pixels.
Coarse transmissionGrid(const DevelopRows& rows, const Amounts& k, int64_t q, const CancelToken& cancel) {
    const int64_t w = rows.w, h = rows.h, gw = ceilDiv(w, q), gh = ceilDiv(h, q);
    std::vector<float> dark(size_t(gw * gh), std::numeric_limits<float>::max());
    std::vector<float> guide(size_t(gw * gh), 0.0f);
    Develop::rows(gh, w, cancel, [&](int64_t a, Rows& scratch) {
        float* darkRow = dark.data() + a * gw;
        float* guideRow = guide.data() + a * gw;
        const int64_t end = std::min(a * q + q, h);
        for (int64_t y = a * q; y < end; ++y) {
            scratch.read(rows, y);
            for (int64_t x = 0; x < w; ++x) {
                const size_t at = size_t(x);
                const float r = scratch.red[at] * k.gain[0], g = scratch.green[at] * k.gain[1],
                            b = scratch.blue[at] * k.gain[2];
                float& cell = darkRow[x / q];
                for (float v : {r / k.haze[0], g / k.haze[1], b / k.haze[2]})
                    if (v < cell) cell = v;
                const float l = 0.2126f * r + 0.7152f * g + 0.0722f * b;
                if (l > 0.0f) guideRow[x / q] += enc(l);
            }
        }
        const int64_t tall = std::min(h - a * q, q);
        for (int64_t i = 0; i < gw; ++i) guideRow[i] /= float(std::max<int64_t>(1, std::min(w - i * q, q) * tall));
    });
    std::vector<float> p = erode(dark, gw, gh, 2);
    for (float& v : p) v = 1.0f - 0.95f * k.dehaze * clamp01(v);
    return Coarse(guided(guide, p, gw, gh, 4, 0.001f), gw, gh, Coarse::axis(w, gw, q), Coarse::axis(h, gh, q));
}


// Rows of ratios a strip of the cell-a-pixel grids makes at once: its sums stay in cache.
constexpr int64_t ratioStrip = 32;

// One strip of the cell-a-pixel ratio grids, rows strip * ratioStrip on, into out (rows of
// the picture's width from the strip's first): whether every ratio came out finite.
bool ratioStripRows(const DevelopRows& rows, const Amounts& k, const Coarse* transmission,
                    const std::vector<float>& kernel, int64_t strip, Rows& scratch, const std::array<float*, 3>& out) {
    const int64_t w = rows.w, h = rows.h;
    const int64_t r = int64_t(kernel.size() / 2);
    bool finite = true;
    const int64_t y0 = strip * ratioStrip, y1 = std::min(y0 + ratioStrip, h);
    const int64_t top = std::max<int64_t>(0, y0 - r), bottom = std::min(h, y1 + r), tall = bottom - top;
    // R, G, B and Y of rows top..bottom blurred along the rows, a plane each, then a row of sums.
    const int64_t n = tall * w;
    // Every value read below is written first for this strip.
    if (scratch.sums.size() < size_t(4 * n + 4 * w)) scratch.sums.resize(size_t(4 * n + 4 * w));
    float* const across = scratch.sums.data();
    float* const s0 = across + 4 * n;
    float* const s1 = s0 + w;
    float* const s2 = s1 + w;
    float* const s3 = s2 + w;
    for (int64_t y = top; y < bottom; ++y) {
        scratch.read(rows, y);
        const std::optional<Coarse::RowView> haze =
            transmission ? std::optional<Coarse::RowView>(std::in_place, *transmission, y) : std::nullopt;
        // Four at a time without the grid: the scalar steps below, lane by lane.
        const int64_t quads = haze ? 0 : w / 4 * 4;
        for (int64_t x = 0; x < quads; x += 4) {
            const size_t at = size_t(x);
            F4 r, g, b;
            gained4(k, scratch, at, r, g, b);
            store4(s0 + x, r);
            store4(s1 + x, g);
            store4(s2 + x, b);
            store4(s3 + x, 0.2126f * r + 0.7152f * g + 0.0722f * b);
        }
        for (int64_t x = quads; x < w; ++x) {
            const size_t at = size_t(x);
            float r = scratch.red[at] * k.gain[0], g = scratch.green[at] * k.gain[1], b = scratch.blue[at] * k.gain[2];
            removeHaze(k, haze ? &*haze : nullptr, x, r, g, b);
            s0[x] = r;
            s1[x] = g;
            s2[x] = b;
            s3[x] = 0.2126f * r + 0.7152f * g + 0.0722f * b;
        }
        for (int64_t c = 0; c < 4; ++c)
            Raster::kernelRow(s0 + c * w, across + c * n + (y - top) * w, w, kernel.data(), r);
    }
    // Each output row's taps, the rows above and below it clamped to the picture.
    std::vector<const float*> taps(size_t(2 * r + 1));
    for (int64_t y = y0; y < y1; ++y) {
        for (int64_t i = -r; i <= r; ++i)
            taps[size_t(i + r)] = across + (std::clamp<int64_t>(y + i, 0, h - 1) - top) * w;
        float* const o0 = out[0] + (y - y0) * w;
        float* const o1 = out[1] + (y - y0) * w;
        float* const o2 = out[2] + (y - y0) * w;
        // Sums tap by tap in ascending order, as the scalar loop after.
        const int64_t quads = w / 4 * 4;
        // A lane stays all ones while its ratios are finite (x - x is 0 for those alone).
        I4 seen = {-1, -1, -1, -1};
        for (int64_t x = 0; x < quads; x += 4) {
            F4 luma = splat(0.0f), red = splat(0.0f), green = splat(0.0f), blue = splat(0.0f);
            for (size_t i = 0; i < taps.size(); ++i) {
                const float kv = kernel[i];
                const float* row = taps[i] + x;
                luma += load4(row + 3 * n) * kv;
                red += load4(row) * kv;
                green += load4(row + n) * kv;
                blue += load4(row + 2 * n) * kv;
            }
            // std::max(1e-6f, luma), NaN included.
            const F4 floor = splat(1e-6f);
            const F4 below = floor < luma ? luma : floor;
            const F4 q0 = red / below, q1 = green / below, q2 = blue / below;
            seen &= (q0 - q0 == 0.0f) & (q1 - q1 == 0.0f) & (q2 - q2 == 0.0f);
            store4(o0 + x, q0);
            store4(o1 + x, q1);
            store4(o2 + x, q2);
        }
        bool rowFinite = (seen[0] & seen[1] & seen[2] & seen[3]) != 0;
        for (int64_t x = quads; x < w; ++x) {
            float luma = 0.0f, red = 0.0f, green = 0.0f, blue = 0.0f;
            for (size_t i = 0; i < taps.size(); ++i) {
                const float kv = kernel[i];
                const float* row = taps[i] + x;
                luma += row[3 * n] * kv;
                red += row[0] * kv;
                green += row[n] * kv;
                blue += row[2 * n] * kv;
            }
            const float below = std::max(1e-6f, luma);
            o0[x] = red / below;
            o1[x] = green / below;
            o2[x] = blue / below;
            rowFinite = rowFinite && std::isfinite(o0[x]) && std::isfinite(o1[x]) && std::isfinite(o2[x]);
        }
        finite = finite && rowFinite;
    }
    return finite;
}

// The ratio grids when a cell is a pixel and the blur is a short kernel, made in strips
// of rows: each strip blurs the sums of its rows and of the few beside it along the rows,
// then down the columns into the ratios, so no full-size sums are made or cleared. The
// same sums in the same order as the general way.
std::vector<Coarse> pixelRatioGrids(const DevelopRows& rows, const Amounts& k, const Coarse* transmission,
                                    double radius, const CancelToken& cancel) {
    const int64_t w = rows.w, h = rows.h;
    const std::vector<float> kernel = Raster::smallKernel(radius);
    std::array<std::vector<float>, 3> ratios;
    parallelFor(3, 1, [&](int64_t channel) { ratios[size_t(channel)].resize(size_t(w * h)); });
    // Whether every ratio came out finite, seen as they are written.
    std::atomic<bool> finite{true};
    Develop::rows(ceilDiv(h, ratioStrip), w, cancel, [&](int64_t strip, Rows& scratch) {
        const int64_t y0 = strip * ratioStrip;
        const std::array<float*, 3> out = {ratios[0].data() + y0 * w, ratios[1].data() + y0 * w,
                                           ratios[2].data() + y0 * w};
        if (!ratioStripRows(rows, k, transmission, kernel, strip, scratch, out))
            finite.store(false, std::memory_order_relaxed);
    });
    std::vector<Coarse> grids;
    const Coarse::Axis xs = Coarse::axis(w, w, 1), ys = Coarse::axis(h, h, 1);
    for (auto& ratio : ratios) grids.emplace_back(Coefficients{{}, std::move(ratio)}, w, h, xs, ys, finite.load());
    return grids;
}

// The blurred colour ratios R/Y, G/Y and B/Y over cells of c pixels.
std::vector<Coarse> ratioGrids(const DevelopRows& rows, const Amounts& k, const Coarse* transmission, int64_t c,
                               double radius, const CancelToken& cancel) {
    if (c == 1 && radius < 2.0) return pixelRatioGrids(rows, k, transmission, radius, cancel);
    const int64_t w = rows.w, h = rows.h, kw = ceilDiv(w, c), kh = ceilDiv(h, c);
    std::array<std::vector<float>, 4> sums;
    for (auto& s : sums) s.assign(size_t(kw * kh), 0.0f);
    Develop::rows(kh, w, cancel, [&](int64_t a, Rows& scratch) {
        const int64_t end = std::min(a * c + c, h);
        for (int64_t y = a * c; y < end; ++y) {
            scratch.read(rows, y);
            const std::optional<Coarse::RowView> haze =
                transmission ? std::optional<Coarse::RowView>(std::in_place, *transmission, y) : std::nullopt;
            if (c == 1) {
                // A cell a pixel: the sums are the pixel's own values.
                float* const s0 = sums[0].data() + a * kw;
                float* const s1 = sums[1].data() + a * kw;
                float* const s2 = sums[2].data() + a * kw;
                float* const s3 = sums[3].data() + a * kw;
                for (int64_t x = 0; x < w; ++x) {
                    const size_t at = size_t(x);
                    float r = scratch.red[at] * k.gain[0], g = scratch.green[at] * k.gain[1],
                          b = scratch.blue[at] * k.gain[2];
                    removeHaze(k, haze ? &*haze : nullptr, x, r, g, b);
                    s0[x] += r;
                    s1[x] += g;
                    s2[x] += b;
                    s3[x] += 0.2126f * r + 0.7152f * g + 0.0722f * b;
                }
                continue;
            }
            for (int64_t i = 0; i < kw; ++i) {
                const size_t cell = size_t(a * kw + i);
                for (int64_t x = i * c; x < std::min(i * c + c, w); ++x) {
                    const size_t at = size_t(x);
                    float r = scratch.red[at] * k.gain[0], g = scratch.green[at] * k.gain[1],
                          b = scratch.blue[at] * k.gain[2];
                    removeHaze(k, haze ? &*haze : nullptr, x, r, g, b);
                    sums[0][cell] += r;
                    sums[1][cell] += g;
                    sums[2][cell] += b;
                    sums[3][cell] += 0.2126f * r + 0.7152f * g + 0.0722f * b;
                }
            }
        }
    });
    for (auto& s : sums) Raster::gaussianBlur(s.data(), kw, kh, radius / double(c));
    std::vector<Coarse> grids;
    const Coarse::Axis xs = Coarse::axis(w, kw, c), ys = Coarse::axis(h, kh, c);
    for (size_t channel = 0; channel < 3; ++channel) {
        // Sampled by offset alone: no slope grid.
        Coefficients ratio{{}, std::move(sums[channel])};
        float* const b = ratio.b.data();
        const float* const y = sums[3].data();
        parallelFor(kh, 16, [&](int64_t row) {
            for (int64_t i = row * kw; i < row * kw + kw; ++i) b[i] /= std::max(1e-6f, y[i]);
        });
        grids.emplace_back(std::move(ratio), kw, kh, xs, ys);
    }
    return grids;
}

// A copy of plane blurred by sigma.
std::unique_ptr<SharedBuffer<float>> blurred(const SharedBuffer<float>& plane, int64_t w, int64_t h, double sigma) {
    auto copy = std::make_unique<SharedBuffer<float>>(plane);
    Raster::gaussianBlur(copy->p, w, h, sigma);
    return copy;
}

} // namespace

int64_t renderBytes(int64_t w, int64_t h, const DevelopSettings& settings, const DevelopContext& context) {
    const Amounts k(settings, context);
    const Layout layout(settings, context, k);
    return saturatingBytes(w, h, 4 + 4 * layout.fullPlanes());
}

std::shared_ptr<Bitmap32> render(const DevelopRows& rows, const DevelopSettings& settings,
                                 const DevelopContext& context, int64_t allowance) {
    const int64_t w = rows.w, h = rows.h;
    if (allowance < 0) allowance = MemoryBudget::allowanceFor(platform::physicalMemory());
    if (renderBytes(w, h, settings, context) > allowance) throw TooBigToDevelop();
    if (w == 0 || h == 0) return std::make_shared<Bitmap32>(w, h);
    // The last pass writes every pixel.
    auto out = std::make_shared<Bitmap32>(w, h, Bitmap32::Unfilled{});
    const CancelToken& cancel = *context.cancel;

    const Amounts k(settings, context);
    const Layout layout(settings, context, k);
    Planes planes;

    std::optional<Coarse> transmission;
    if (layout.dehazeBlock > 0) {
        transmission.emplace(transmissionGrid(rows, k, layout.dehazeBlock, cancel));
        planes.transmission = &*transmission;
    }

    // Ratios a pixel a cell with a short blur are made strip by strip in the last pass, where
    // each strip's rows are developed as soon as their ratios are there.
    const bool stripRatios = layout.colourCell == 1 && layout.colourRadius < 2.0;
    std::vector<Coarse> ratios;
    if (layout.colourCell > 0 && !stripRatios) {
        ratios = ratioGrids(rows, k, planes.transmission, layout.colourCell, layout.colourRadius, cancel);
        for (size_t i = 0; i < 3; ++i) planes.ratios[i] = &ratios[i];
    }

    std::unique_ptr<SharedBuffer<float>> luminance, texture, noise, sharpen;
    std::optional<Coarse> base;
    // Read at its own pixel alone, the luminance needs no plane: the last pass makes it row by row.
    planes.luminanceByRow =
        layout.luminance && !layout.localContrast && !layout.texture && !layout.noise && !layout.sharpen;
    if (layout.luminance && !planes.luminanceByRow) {
        // Every row is written below before any pass reads the plane.
        luminance = std::make_unique<SharedBuffer<float>>(w * h, SharedBuffer<float>::Unfilled{});
        // The alpha the weights come from, kept as bytes: most pictures are opaque and never need the weights.
        std::unique_ptr<SharedBuffer<uint8_t>> alpha;
        if (layout.weights) alpha = std::make_unique<SharedBuffer<uint8_t>>(w * h, SharedBuffer<uint8_t>::Unfilled{});
        std::atomic<bool> seeThrough{false};
        float* plane = luminance->p;
        uint8_t* alphas = alpha ? alpha->p : nullptr;
        Develop::rows(h, w, cancel, [&](int64_t y, Rows& scratch) {
            scratch.read(rows, y);
            const std::optional<Coarse::RowView> haze =
                planes.transmission ? std::optional<Coarse::RowView>(std::in_place, *planes.transmission, y)
                                    : std::nullopt;
            luminanceRow(k, haze ? &*haze : nullptr, w, scratch, plane + y * w);
            if (alphas) {
                std::copy_n(scratch.alpha, w, alphas + y * w);
                if (std::any_of(scratch.alpha, scratch.alpha + w, [](uint8_t v) { return v != 255; }))
                    seeThrough.store(true, std::memory_order_relaxed);
            }
        });
        if (layout.localContrast) {
            const float radius = std::max(layout.df * 0.012f, 2.0f);
            const int64_t s = std::max<int64_t>(1, toInt(double(radius * 0.25f)));
            const int64_t sw = ceilDiv(w, s), sh = ceilDiv(h, s);
            const std::vector<float> small = shrink(plane, w, h, s, sw, sh);
            const int64_t box = std::max<int64_t>(1, roundInt(double(radius / float(s))));
            base.emplace(selfGuided(small, sw, sh, box, 0.004f), sw, sh, Coarse::axis(w, sw, s),
                         Coarse::axis(h, sh, s));
        }
        if (layout.texture) texture = blurred(*luminance, w, h, double(std::max(layout.df * 0.0012f, 0.6f)));
        if (layout.noise) noise = blurred(*luminance, w, h, layout.noiseSigma);
        if (layout.sharpen) {
            if (alpha && seeThrough.load()) {
                // Weighted, so see-through pixels lend no rim to a cut-out's edge.
                sharpen = std::make_unique<SharedBuffer<float>>(w * h, SharedBuffer<float>::Unfilled{});
                SharedBuffer<float> weight(w * h, SharedBuffer<float>::Unfilled{});
                float* product = sharpen->p;
                float* weights = weight.p;
                parallelFor(h, 16, [&](int64_t y) {
                    for (int64_t i = y * w; i < y * w + w; ++i) {
                        weights[i] = float(alphas[i]) / 255.0f;
                        product[i] = plane[i] * weights[i];
                    }
                });
                alpha.reset();
                Raster::gaussianBlur(product, w, h, layout.sharpenSigma);
                Raster::gaussianBlur(weights, w, h, layout.sharpenSigma);
                parallelFor(h, 16, [&](int64_t y) {
                    for (int64_t i = y * w; i < y * w + w; ++i)
                        product[i] = weights[i] > 1e-4f ? product[i] / weights[i] : plane[i];
                });
            } else {
                sharpen = blurred(*luminance, w, h, layout.sharpenSigma);
            }
        }
        cancel.check();
        planes.luminance = plane;
        planes.texture = texture ? texture->p : nullptr;
        planes.noise = noise ? noise->p : nullptr;
        planes.sharpen = sharpen ? sharpen->p : nullptr;
        planes.base = base ? &*base : nullptr;
    }

    if (stripRatios) {
        const std::vector<float> kernel = Raster::smallKernel(layout.colourRadius);
        std::atomic<bool> finite{true};
        Develop::rows(ceilDiv(h, ratioStrip), w, cancel, [&](int64_t strip, Rows& scratch) {
            if (!finite.load(std::memory_order_relaxed)) return;
            const int64_t y0 = strip * ratioStrip, y1 = std::min(y0 + ratioStrip, h);
            // Every row the strip develops is written first.
            if (scratch.ratios.size() < size_t(3 * ratioStrip * w)) scratch.ratios.resize(size_t(3 * ratioStrip * w));
            float* const made = scratch.ratios.data();
            const std::array<float*, 3> strips = {made, made + ratioStrip * w, made + 2 * ratioStrip * w};
            if (!ratioStripRows(rows, k, planes.transmission, kernel, strip, scratch, strips)) {
                finite.store(false, std::memory_order_relaxed);
                return;
            }
            for (int64_t y = y0; y < y1; ++y) {
                const int64_t at = (y - y0) * w;
                const std::array<const float*, 3> ratioRow = {strips[0] + at, strips[1] + at, strips[2] + at};
                scratch.read(rows, y);
                developRow(k, planes, y, w, scratch, out->row(y), &ratioRow);
            }
        });
        if (finite.load()) return out;
        // A ratio that is not finite makes the grids sample it as the general way does: made whole, then developed.
        ratios = ratioGrids(rows, k, planes.transmission, layout.colourCell, layout.colourRadius, cancel);
        for (size_t i = 0; i < 3; ++i) planes.ratios[i] = &ratios[i];
    }
    Develop::rows(h, w, cancel, [&](int64_t y, Rows& scratch) {
        scratch.read(rows, y);
        developRow(k, planes, y, w, scratch, out->row(y));
    });
    return out;
}

} // namespace vintor::Develop
