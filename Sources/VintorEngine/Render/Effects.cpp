/*
 * Renders a layer's style into tiled passes, some for beneath the layer and some for onto it.
 * Fx::of looks in the layer's cache under its lock and, when that is stale, calls build, which
 * reads the pixels plus a margin into one Work region and turns their alpha into plane A. The
 * effects then run in a fixed order; several copy or shift A, shape the copy with blur, spread and
 * range, and hand it to pass, while others compute pixels directly inside emit. Work belongs to a
 * single build, and A must stay unchanged throughout because later effects read it again. Passes
 * of effects whose settings are unchanged are taken over from the previous result.
 */
#include "VintorEngine/Render/Effects.hpp"

#include "VintorEngine/Pixels/Fills.hpp"
#include "VintorEngine/Pixels/Gradient.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Raster.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Parallel.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <type_traits>

namespace vintor {

namespace {

// The local static is initialised on first use, even with several threads arriving at once. The
// atomic pointer lets builds load a snapshot while setPatterns stores another; a replaced lookup
// lives on until the last holder drops it.
std::atomic<std::shared_ptr<const Fx::PatternLookup>>& patternsInForce() {
    static std::atomic<std::shared_ptr<const Fx::PatternLookup>> lookup;
    return lookup;
}

// Larger regions are not rendered at all: a style on a layer that size draws nothing.
constexpr int64_t maxRegion = 150'000'000;
constexpr int64_t minRows = 16;
// The effects in the order they draw, each with its part of a result.
constexpr size_t fxDrawCount = 10;

double radians(double degrees) { return degrees * (std::numbers::pi / 180.0); }

using Plane = std::shared_ptr<SharedBuffer<float>>;

Plane makePlane(int64_t count, float value) { return std::make_shared<SharedBuffer<float>>(count, value); }

// The padded region of one build and the planes every effect shares, made when first needed.
struct Work {
    // b is the bounds of the pixels without the margin. x0 and y0 are the document position of the
    // region's first pixel, and W and H its padded size, so region pixel (x, y) sits at index y *
    // W + x in each plane.
    RectI b;
    int64_t x0 = 0, y0 = 0, W = 0, H = 0;
    std::shared_ptr<Bitmap32> bmp;
    // A is the alpha as 0-1 floats, while M holds the same alpha as bytes and is made on demand.
    Plane A;
    std::shared_ptr<SharedBuffer<uint8_t>> M;
    Plane dIn, dOut;
    // The pattern lookup in force when the build started.
    std::shared_ptr<const Fx::PatternLookup> patterns;

    int64_t count() const { return W * H; }

    // body(y, first index of row y) for every row, split over processors.
    template <class Body>
    void rows(Body&& body) const {
        const int64_t w = W;
        parallelFor(H, minRows, [&](int64_t y) { body(y, y * w); });
    }

    // The lazy creation here and in the two distance methods has no lock, so they must be called
    // from the build's own thread before a parallel loop starts, as stroke and bevel do.
    const uint8_t* mask() {
        if (!M) {
            M = std::make_shared<SharedBuffer<uint8_t>>(count(), uint8_t(0));
            uint8_t* m = M->p;
            const uint32_t* px = bmp->px;
            rows([&](int64_t, int64_t i0) {
                for (int64_t i = i0; i < i0 + W; ++i) m[i] = uint8_t(px[i] >> 24);
            });
        }
        return M->p;
    }
    // Squared distance to the nearest inside pixel (0 inside).
    const float* distanceOut() {
        if (!dOut) dOut = Raster::distance(mask(), W, H, true, false);
        return dOut->p;
    }
    // Squared distance to the nearest outside pixel (0 outside).
    const float* distanceIn() {
        if (!dIn) dIn = Raster::distance(mask(), W, H, false, false);
        return dIn->p;
    }
};

// Shared steps

struct Offset {
    double dx, dy;
};

// The offset away from a light at that angle.
Offset direction(double angle, double distance) {
    // Rows grow downwards, hence the unequal signs: a light at 90 degrees and distance 10 gives
    // (0, 10), a shadow falling straight down, and a light at 0 degrees gives (-10, 0).
    const double t = radians(angle);
    return {-std::cos(t) * distance, std::sin(t) * distance};
}

// Moves a plane by whole pixels into a new one; places whose source lies outside the region hold
// fill.
Plane shift(const Work& w, const float* P, double dx, double dy, float fill) {
    const int64_t ix = roundInt(dx), iy = roundInt(dy);
    Plane out = makePlane(w.count(), fill);
    // xa to xb are the target columns that have a source. With W = 10, a shift of 3 fills columns
    // 3 to 9 from source column 0, and a shift of -3 fills columns 0 to 6 from source column 3.
    const int64_t xa = std::max<int64_t>(0, ix), xb = std::min(w.W, w.W + ix);
    // A shift of the full width or more leaves no overlap, and going on would turn the negative
    // count into a huge size_t.
    if (xa >= xb) return out;
    float* o = out->p;
    const int64_t W = w.W, H = w.H;
    w.rows([&](int64_t y, int64_t i0) {
        const int64_t sy = y - iy;
        if (sy < 0 || sy >= H) return;
        std::memcpy(o + i0 + xa, P + sy * W + (xa - ix), size_t(xb - xa) * sizeof(float));
    });
    return out;
}

void blur(const Work& w, float* P, double size) {
    // Works in place. A size of 10 passes 4 to the Gaussian, and sizes up to 0.2 leave the plane
    // as it is.
    if (size > 0.2) Raster::gaussianBlur(P, w.W, w.H, 0.4 * size);
}

void spread(const Work& w, float* P, double s) {
    // Written as a negated test so that NaN also leaves the plane alone.
    if (!(s > 0.001)) return;
    // The gain hardens a soft edge: a spread of 0.5 doubles the values, so coverage from 0.5 up
    // becomes full. It stops at 50, which 1 / (1 - s) reaches at 0.98, and so never divides by
    // zero at 1.
    const double k = (s > 1 || 1 - s < 0.02) ? 50.0 : 1.0 / (1.0 - s);
    w.rows([&](int64_t, int64_t i0) {
        for (int64_t i = i0; i < i0 + w.W; ++i) P[i] = float(std::min(double(P[i]) * k, 1.0));
    });
}

void range(const Work& w, float* P, double r) {
    // The lower limit prevents a division by zero. A range of 1 changes nothing, 0.5 doubles the
    // values, and 0.01 or less multiplies them by 100.
    const double q = r <= 0.01 ? 0.01 : r > 1 ? 1.0 : r;
    w.rows([&](int64_t, int64_t i0) {
        for (int64_t i = i0; i < i0 + w.W; ++i) P[i] = float(std::min(double(P[i]) / q, 1.0));
    });
}

// An opacity as 0-255.
int byteOf(double o) {
    // Zero, negative and NaN opacities end here, before the conversion to int. An opacity of 0.5
    // gives 128.
    if (!(o > 0)) return 0;
    if (o > 1) return 255;
    return std::min(255, int(o * 255 + 0.5));
}

// A pass made straight into tiles: row(y, xa, xb, out) writes the pixels of region row y,
// columns xa to xb - 1, into out[0 ... xb - xa - 1]. Tiles left wholly transparent are not kept.
template <class Row>
FxPassPtr emit(const Work& w, BlendMode mode, bool outside, Row&& row) {
    auto pass = std::make_shared<FxPass>(mode, outside);
    constexpr int64_t size = Tiles::size;
    // The shift rounds towards negative infinity, so document column -1 falls in tile -1, where a
    // division would put it in tile 0.
    const int64_t tx0 = w.x0 >> Tiles::shift, ty0 = w.y0 >> Tiles::shift;
    const int64_t nx = ((w.x0 + w.W - 1) >> Tiles::shift) - tx0 + 1;
    const int64_t ny = ((w.y0 + w.H - 1) >> Tiles::shift) - ty0 + 1;
    std::vector<TilePtr> made(size_t(nx * ny));
    // Tiles are made in parallel and each task writes just its own slot of made, so no lock is
    // needed. row runs on several threads at once and must do no more than read shared data.
    parallelFor(nx * ny, 1, [&](int64_t k) {
        const int64_t tx = tx0 + k % nx, ty = ty0 + k / nx;
        if (!Tiles::holds(tx, ty)) return;
        // The tile's corner in region coordinates, negative when the tile begins before the
        // region. If the region starts 10 pixels into the tile, left is -10 and xa is 10, so the
        // first column asked of row is 0.
        const int64_t left = tx * size - w.x0, top = ty * size - w.y0;
        const int64_t xa = std::max<int64_t>(0, -left), xb = std::min(size, w.W - left);
        // The buffer starts with undefined contents, so rows and columns beyond the region have to
        // be cleared below, and row must write each pixel it is asked for.
        TilePtr t = TileBuffer::uninitialized();
        bool any = false;
        for (int64_t ly = 0; ly < size; ++ly) {
            uint32_t* dst = t->p + ly * size;
            const int64_t y = top + ly;
            if (y < 0 || y >= w.H) {
                std::fill(dst, dst + size, 0u);
                continue;
            }
            std::fill(dst, dst + xa, 0u);
            std::fill(dst + xb, dst + size, 0u);
            row(y, left + xa, left + xb, dst + xa);
            // Gathers the bits of the row; a tile whose pixels are all 0 is dropped, leaving a
            // null slot.
            uint32_t seen = 0;
            for (int64_t x = xa; x < xb; ++x) seen |= dst[x];
            any |= seen != 0;
        }
        if (any) made[size_t(k)] = std::move(t);
    });
    // The tiles are put in place on the calling thread after the parallel loop, so put is not
    // called concurrently here.
    for (int64_t k = 0; k < nx * ny; ++k)
        if (made[size_t(k)]) pass->tiles->put(tx0 + k % nx, ty0 + k / nx, std::move(made[size_t(k)]));
    return pass;
}

// Coverage 0-1 as a pixel of one colour at an opacity (the colour's own alpha is ignored).
struct Coverage {
    Coverage(uint32_t colour, double opacity)
        : k(std::clamp(opacity, 0.0, 1.0) * 255.0), rgb(colour & 0x00FFFFFFu) {}
    uint32_t operator()(float p) const {
        const double v = double(p) * k;
        // Catches NaN as well as zero. At opacity 0.5, k is 127.5, so a coverage of 0.5 gives
        // 63.75 and an alpha of 64.
        if (!(v > 0)) return 0;
        const int a = v >= 255.0 ? 255 : int(v + 0.5);
        // An alpha that rounds to 0 returns a pixel of 0 without its colour bits, because emit
        // would otherwise see the tile as drawn.
        return a > 0 ? uint32_t(a) << 24 | rgb : 0;
    }
    double k;
    uint32_t rgb;
};

// The plane as coverage of one colour at an opacity.
FxPassPtr pass(const Work& w, const float* P, uint32_t colour, double opacity, BlendMode mode, bool outside = false) {
    const Coverage cover(colour, opacity);
    return emit(w, mode, outside, [&](int64_t y, int64_t xa, int64_t xb, uint32_t* out) {
        const float* p = P + y * w.W;
        for (int64_t x = xa; x < xb; ++x) *out++ = cover(p[x]);
    });
}

// pass() of a plane of 1 everywhere, without the plane.
FxPassPtr solidPass(const Work& w, uint32_t colour, double opacity, BlendMode mode) {
    // The pixel is worked out once and fills the whole region, margin included; the layer's shape
    // comes from compositing, which keeps the layer's alpha.
    const uint32_t c = Coverage(colour, opacity)(1.0f);
    return emit(w, mode, false, [&](int64_t, int64_t xa, int64_t xb, uint32_t* out) { std::fill(out, out + (xb - xa), c); });
}

// Callers blur the copy in place, so it needs floats of its own or A would be spoilt for the
// effects that follow.
Plane copyOf(const Plane& P) { return std::make_shared<SharedBuffer<float>>(*P); }

Plane oneMinus(const Work& w, const float* P) {
    Plane out = makePlane(w.count(), 0.0f);
    float* o = out->p;
    w.rows([&](int64_t, int64_t i0) {
        for (int64_t i = i0; i < i0 + w.W; ++i) o[i] = 1.0f - P[i];
    });
    return out;
}

// The effects

void dropShadow(Work& w, const ShadowFx& fx, FxResult& r) {
    const Offset d = direction(fx.angle, fx.distance);
    Plane S = shift(w, w.A->p, d.dx, d.dy, 0.0f);
    float* s = S->p;
    // The blur comes first because spread works on the soft edge it makes; on a hard edge of 0 and
    // 1 the gain would change nothing.
    blur(w, s, fx.size);
    spread(w, s, fx.spread);
    // Removes the shadow under the layer's own pixels in proportion to their alpha: a shadow of
    // 0.8 under an alpha of 0.75 becomes 0.2, and under full alpha 0.
    if (fx.knockOut) {
        const float* a = w.A->p;
        w.rows([&](int64_t, int64_t i0) {
            for (int64_t i = i0; i < i0 + w.W; ++i) s[i] = s[i] * (1.0f - a[i]);
        });
    }
    r.under.push_back(pass(w, s, fx.color, fx.opacity, fx.blend));
}

// Blurs a copy of the shape and raises its falloff twice: with spread and range both at 0.5, a
// blurred 0.2 becomes 0.4 and then 0.8. The pass is flagged as outside, since the glow also fills
// the area behind the shape.
void outerGlow(Work& w, const GlowFx& fx, FxResult& r) {
    Plane G = copyOf(w.A);
    blur(w, G->p, fx.size);
    spread(w, G->p, fx.spread);
    range(w, G->p, fx.range);
    r.under.push_back(pass(w, G->p, fx.color, fx.opacity, fx.blend, true));
}

std::shared_ptr<const Bitmap32> patternNamed(const Work& w, const std::string& name) {
    // Tests both the pointer and the function in it, as calling an empty std::function throws. A
    // null answer falls through to the built-in patterns, and a name unknown to both makes the
    // overlay draw nothing.
    if (w.patterns && *w.patterns)
        if (auto found = (*w.patterns)(name)) return found;
    for (const auto& p : Fills::builtIn())
        if (p.name == name) return p.pattern;
    return nullptr;
}

void patternOverlay(Work& w, const PatternFx& fx, FxResult& r) {
    const auto pattern = patternNamed(w, fx.pattern);
    if (!pattern || pattern->w < 1 || pattern->h < 1) return;
    // The scale is a percentage; the floor of 0.01 keeps the divisions below away from zero.
    const double s = std::max(fx.scale / 100.0, 0.01);
    const int o = byteOf(fx.opacity);
    const int64_t pw = pattern->w, ph = pattern->h;
    // The remainder takes the sign of v in C++, so negative document positions need n added:
    // wrap(-1, 8) is 7.
    auto wrap = [](int64_t v, int64_t n) {
        const int64_t m = v % n;
        return m < 0 ? m + n : m;
    };
    // Pattern columns depend only on the column: work them out once.
    std::vector<int64_t> columns(size_t(w.W));
    // Counts from the document's origin and not the layer's corner, so equal patterns on different
    // layers line up. At 200 percent, document columns 0 and 1 both read pattern column 0, and
    // column -1 reads the last one.
    for (int64_t x = 0; x < w.W; ++x) columns[size_t(x)] = wrap(floorInt(double(w.x0 + x) / s), pw);
    r.over.push_back(emit(w, fx.blend, false, [&](int64_t y, int64_t xa, int64_t xb, uint32_t* out) {
        const uint32_t* src = pattern->row(wrap(floorInt(double(w.y0 + y) / s), ph));
        for (int64_t x = xa; x < xb; ++x) {
            const uint32_t c = src[columns[size_t(x)]];
            *out++ = (c & 0x00FFFFFFu) | uint32_t(Px::div255(o * Px::a(c))) << 24;
        }
    }));
}

void gradientOverlay(Work& w, const GradientFx& fx, FxResult& r) {
    std::vector<GradientStop> stops;
    // Positions and colours are separate lists that may differ in length; entries without a
    // partner are ignored.
    const size_t n = std::min(fx.at.size(), fx.colors.size());
    for (size_t k = 0; k < n; ++k) stops.push_back({fx.at[k], fx.colors[k]});
    // The index computed per pixel runs from 0 to 1023, so the table size and that clamp must
    // change together.
    const std::vector<uint32_t> table = Gradient(std::move(stops)).table(1024, fx.reverse);

    const double t = radians(fx.angle), cosT = std::cos(t), sinT = std::sin(t);
    const double s = std::max(fx.scale / 100.0, 0.01);
    // Uses the unpadded bounds, so the gradient spans the pixels themselves and the margin gets
    // the end colours.
    const double bw = double(w.b.w), bh = double(w.b.h);
    const double cx = double(w.b.x) + bw / 2, cy = double(w.b.y) + bh / 2;
    // Half the length of the box seen along the gradient's direction. A 200 by 100 box at scale
    // 100 gives 100 at 0 degrees and 50 at 90 degrees, so opposite edges land on 0 and 1. The
    // minimum of 1 avoids dividing by zero.
    const double L = std::max(1.0, s * (bw * std::abs(cosT) + bh * std::abs(sinT)) / 2);
    const double R = std::max(1.0, s * std::max(bw, bh) / 2);
    const int o = byteOf(fx.opacity);
    const bool radial = fx.style == 1;

    r.over.push_back(emit(w, fx.blend, false, [&](int64_t y, int64_t xa, int64_t xb, uint32_t* out) {
        const double fy = double(w.y0 + y) + 0.5 - cy;
        for (int64_t x = xa; x < xb; ++x) {
            const double fx_ = double(w.x0 + x) + 0.5 - cx;
            // The 0.5 measures from pixel centres. A radial gradient starts at the box's centre
            // and ends at half its longer side; a linear one has its midpoint there. fy is
            // subtracted because rows grow downwards, so at 90 degrees positions rise towards the
            // top.
            const double pos = radial ? std::sqrt(fx_ * fx_ + fy * fy) / R
                                      : 0.5 + (fx_ * cosT - fy * sinT) / (2 * L);
            const int64_t k = std::clamp<int64_t>(toInt(pos * 1023), 0, 1023);
            const uint32_t c = table[size_t(k)];
            *out++ = (c & 0x00FFFFFFu) | uint32_t(Px::div255(o * Px::a(c))) << 24;
        }
    }));
}

// Shifts the shape half the distance each way, blurs both copies and keeps their difference, which
// is 0 where they agree and strongest near the edges. A distance of 20 at 0 degrees shifts them by
// 10 and -10.
void satin(Work& w, const SatinFx& fx, FxResult& r) {
    const double t = radians(fx.angle);
    const double ox = fx.distance * std::cos(t) / 2, oy = -fx.distance * std::sin(t) / 2;
    Plane S1 = shift(w, w.A->p, ox, oy, 0.0f);
    Plane S2 = shift(w, w.A->p, -ox, -oy, 0.0f);
    blur(w, S1->p, fx.size);
    blur(w, S2->p, fx.size);
    float* s1 = S1->p;
    const float* s2 = S2->p;
    const bool invert = fx.invert;
    w.rows([&](int64_t, int64_t i0) {
        for (int64_t i = i0; i < i0 + w.W; ++i) {
            const float v = std::abs(s1[i] - s2[i]);
            // Overwrites the first copy with the result, which saves a third plane.
            s1[i] = invert ? 1.0f - v : v;
        }
    });
    r.over.push_back(pass(w, s1, fx.color, fx.opacity, fx.blend));
}

// Works like the outer glow but starts from the area outside the shape, whose blurred edge reaches
// inwards. The plane stays strong outside the shape, which does no harm as passes in over keep the
// layer's alpha.
void innerGlow(Work& w, const GlowFx& fx, FxResult& r) {
    Plane G = oneMinus(w, w.A->p);
    blur(w, G->p, fx.size);
    spread(w, G->p, fx.spread);
    range(w, G->p, fx.range);
    r.over.push_back(pass(w, G->p, fx.color, fx.opacity, fx.blend));
}

void innerShadow(Work& w, const ShadowFx& fx, FxResult& r) {
    const Offset d = direction(fx.angle, fx.distance);
    Plane outside = oneMinus(w, w.A->p);
    // What comes in from beyond the region counts as outside the shape.
    Plane S = shift(w, outside->p, d.dx, d.dy, 1.0f);
    // The shifted plane is a separate one, so this frees the source before the blur. At the
    // largest region a plane takes 600 million bytes.
    outside.reset();
    blur(w, S->p, fx.size);
    spread(w, S->p, fx.spread);
    r.over.push_back(pass(w, S->p, fx.color, fx.opacity, fx.blend));
}

// A band of the given extent over a distance plane, falling off over one pixel.
FxPassPtr band(const Work& w, const float* D, double extent, const StrokeFx& fx, bool outside) {
    // The planes hold squared distances, hence the root. With an extent of 3, a pixel at distance
    // 3 is fully covered, one at 3.5 half and one at 4 not at all. Distance 0 is fully covered
    // too, so the band also fills the side it is measured from.
    const Coverage cover(fx.color, fx.opacity);
    return emit(w, fx.blend, outside, [&](int64_t y, int64_t xa, int64_t xb, uint32_t* out) {
        const float* d = D + y * w.W;
        for (int64_t x = xa; x < xb; ++x)
            *out++ = cover(float(std::clamp(extent + 1 - std::sqrt(double(d[x])), 0.0, 1.0)));
    });
}

// position is the stored one: sane() pulls stray values into 0-2, yet a position
// other than 0, 1 and 2 must draw nothing.
void stroke(Work& w, const StrokeFx& fx, int64_t position, FxResult& r) {
    if (!(fx.size > 0)) return;
    double outer = 0, inner = 0;
    switch (position) {
    case 0: outer = fx.size; break;
    case 1: inner = fx.size; break;
    // Split evenly over the edge: a size of 6 gives 3 pixels outside and 3 inside, as one pass in
    // each list.
    case 2: outer = inner = fx.size / 2; break;
    default: return;
    }
    // The distance planes are asked for just when their side is drawn, so a purely outer stroke
    // does not compute the inner one.
    if (outer > 0) r.under.push_back(band(w, w.distanceOut(), outer, fx, true));
    if (inner > 0) r.over.push_back(band(w, w.distanceIn(), inner, fx, false));
}

// Builds a height map from the distance to the edge, smooths it, lights its slopes and splits the
// light into a shadow pass and a highlight pass.
void bevel(Work& w, const BevelFx& fx, FxResult& r) {
    const bool emboss = fx.emboss;
    const float* din = w.distanceIn();
    const float* dout = emboss ? w.distanceOut() : nullptr;
    const uint8_t* m = w.mask();
    const double sz = std::max(fx.size, 1.0);
    // Emboss shares the size between the two sides of the edge, so each ramp is half as long.
    const double q = emboss ? sz / 2 : sz;

    Plane Zp = makePlane(w.count(), 0.0f);
    float* Z = Zp->p;
    w.rows([&](int64_t, int64_t i0) {
        for (int64_t i = i0; i < i0 + w.W; ++i) {
            // Pixels from half alpha up count as inside. At size 10, a plain bevel 5 pixels in has
            // height 0.5. Emboss puts the edge at 0.5, so 2.5 pixels inside gives 0.75 and 2.5
            // pixels outside gives 0.25.
            if (m[i] >= 128) {
                const double c = std::min(std::sqrt(double(din[i])) / q, 1.0);
                Z[i] = float(emboss ? 0.5 + 0.5 * c : c);
            } else if (emboss) {
                const double c = std::min(std::sqrt(double(dout[i])) / q, 1.0);
                Z[i] = float(0.5 - 0.5 * c);
            }
        }
    });
    // The 0.8 smooths the ramps' creases even when soften is 0.
    Raster::gaussianBlur(Z, w.W, w.H, 0.5 * fx.soften + 0.8);

    const double theta = radians(fx.angle);
    // Keeps the altitude within 1 to 89 degrees, because highlight divides by 1 - lz and shadow by
    // lz, and these would be 0 at 90 and 0 degrees.
    const double alpha = radians(fx.altitude <= 1 ? 1.0 : std::min(fx.altitude, 89.0));
    const double lx = std::cos(theta) * std::cos(alpha), ly = -std::sin(theta) * std::cos(alpha);
    const double lz = std::sin(alpha);
    const double d = fx.depth <= 0.1 ? 0.1 : std::min(fx.depth, 20.0);
    // Multiplying by the size cancels the gentler slope of a wider ramp. On a plain bevel of depth
    // 1, size 10 has gx = 0.2 and g = 5, size 20 has gx = 0.1 and g = 10, and both give an nx of
    // -0.5 in size. A negative g turns the relief inwards.
    const double g = (fx.up ? 1.0 : -1.0) * (sz * d * 0.5);

    const int64_t W = w.W, H = w.H;
    // The lighting n of one pixel, neighbours clamped to the region's edges.
    auto lighting = [=](int64_t x, int64_t y) {
        const float* row = Z + y * W;
        const float* up = Z + std::max<int64_t>(y - 1, 0) * W;
        const float* down = Z + std::min(y + 1, H - 1) * W;
        const int64_t xl = x > 0 ? x - 1 : 0, xr = x + 1 < W ? x + 1 : W - 1;
        const double gx = double(row[xr] - row[xl]);
        const double gy = double(down[x] - up[x]);
        const double nx = -0.5 * gx * g, ny = -0.5 * gy * g;
        // The cosine between the surface normal and the light; the root scales the normal (nx, ny,
        // 1) to length 1. A flat spot gives exactly lz.
        return (nx * lx + ny * ly + lz) / std::sqrt(nx * nx + ny * ny + 1);
    };
    // Measures from the flat value lz, so level areas get neither highlight nor shadow. At an
    // altitude of 30 degrees lz is 0.5: an n of 0.75 gives a highlight of 0.5, and 0.25 a shadow
    // of 0.5.
    auto highlight = [=](double n) { return float(std::clamp((n - lz) / (1 - lz), 0.0, 1.0)); };
    auto shadow = [=](double n) { return float(std::clamp((lz - n) / lz, 0.0, 1.0)); };
    // Each pass works its lighting out again: cheaper than keeping planes of it.
    auto shading = [&](auto side, uint32_t colour, double opacity, BlendMode mode, bool outsideOnly) {
        const Coverage cover(colour, opacity);
        const float* a = w.A->p;
        return emit(w, mode, false, [&](int64_t y, int64_t xa, int64_t xb, uint32_t* out) {
            for (int64_t x = xa; x < xb; ++x) {
                float v = side(lighting(x, y));
                // Takes away the part behind the layer's own pixels: alpha 1 leaves nothing, alpha
                // 0.25 leaves three quarters.
                if (outsideOnly) v = v * (1.0f - a[y * W + x]);
                *out++ = cover(v);
            }
        });
    };
    r.over.push_back(shading(shadow, fx.shadowColor, fx.shadowOpacity, fx.shadowMode, false));
    r.over.push_back(shading(highlight, fx.highlightColor, fx.highlightOpacity, fx.highlightMode, false));
    // With emboss only the part outside the layer's pixels goes beneath them.
    if (!emboss) return;
    r.under.push_back(shading(shadow, fx.shadowColor, fx.shadowOpacity, fx.shadowMode, true));
    r.under.push_back(shading(highlight, fx.highlightColor, fx.highlightOpacity, fx.highlightMode, true));
}

template <class Record>
bool isOn(const std::shared_ptr<Record>& fx) {
    return fx && fx->on;
}

} // namespace

namespace Fx {

std::shared_ptr<const PatternLookup> patterns() { return patternsInForce().load(); }

void setPatterns(PatternLookup lookup) {
    // An empty function is stored as null. Each lookup installed gets a new object, so build sees
    // a different pointer and draws the pattern overlay again, even if the same function is set
    // twice.
    patternsInForce().store(lookup ? std::make_shared<const PatternLookup>(std::move(lookup)) : nullptr);
}

FxResultPtr build(const Tiles& pixels, const LayerEffects& effects, const FxResult* earlier) {
    // The effects draw from this clamped copy; the one value still read from the caller's style is
    // the stroke position.
    const LayerEffectsPtr e = effects.sane();
    auto r = std::make_shared<FxResult>();
    const RectI b = pixels.bounds();
    // An empty plane gives a result without parts, which a later build does not reuse.
    if (b.w < 1 || b.h < 1) return r;

    // Leaves room for what the effects draw beyond the pixels. With a reach of 20, pixels 100 wide
    // give a region 146 wide.
    const int64_t pad = e->reach() + 3;
    Work w;
    w.patterns = patterns();
    w.b = b;
    w.x0 = b.x - pad;
    w.y0 = b.y - pad;
    w.W = b.w + 2 * pad;
    w.H = b.h + 2 * pad;
    // Each side is checked first, so the product cannot overflow.
    if (w.W > maxRegion || w.H > maxRegion || w.W * w.H > maxRegion) return r;

    w.bmp = pixels.readRect(RectI(w.x0, w.y0, w.W, w.H));
    w.A = makePlane(w.count(), 0.0f);
    {
        float* a = w.A->p;
        const uint32_t* px = w.bmp->px;
        w.rows([&](int64_t, int64_t i0) {
            for (int64_t i = i0; i < i0 + w.W; ++i) a[i] = float(px[i] >> 24) / 255.0f;
        });
    }

    // Earlier passes count only if that build got as far as its parts. The pointer is borrowed, so
    // the caller must keep earlier alive until build returns.
    const LayerEffects* before = earlier && earlier->parts.size() == fxDrawCount ? earlier->drawn.get() : nullptr;
    // One slot per effect, switched on or not, so index k means the same effect in each build that
    // gets here.
    r->parts.resize(fxDrawCount);
    // Effect k draws with draw(part) unless the earlier build drew the same record.
    const auto step = [&](size_t k, const auto& record, const auto& earlierRecord, bool alike, auto&& draw) {
        if (!isOn(record)) return;
        FxResult::Part& part = r->parts[k];
        // Compares the records by value. alike stands for conditions the record itself does not
        // show.
        if (before && alike && earlierRecord && *earlierRecord == *record) {
            // Copies pointers, so the old and new results share the passes, which therefore must
            // not be altered later.
            part = earlier->parts[k];
        } else {
            FxResult one;
            draw(one);
            part.under = std::move(one.under);
            part.over = std::move(one.over);
        }
        // Appending in step order sets the drawing order: a later effect lands on top of an
        // earlier one in the same list.
        r->under.insert(r->under.end(), part.under.begin(), part.under.end());
        r->over.insert(r->over.end(), part.over.begin(), part.over.end());
    };
    const auto was = [&](auto field) {
        using Record = std::remove_cvref_t<decltype(before->*field)>;
        // Returns a null record when there is no usable earlier build, which makes step draw the
        // effect.
        return before ? Record(before->*field) : Record();
    };
    const int64_t position = effects.stroke ? effects.stroke->position : 0;
    step(0, e->dropShadow, was(&LayerEffects::dropShadow), true, [&](FxResult& o) { dropShadow(w, *e->dropShadow, o); });
    step(1, e->outerGlow, was(&LayerEffects::outerGlow), true, [&](FxResult& o) { outerGlow(w, *e->outerGlow, o); });
    // The same pattern name can mean other pixels under another lookup, so the record alone does
    // not decide.
    step(2, e->patternOverlay, was(&LayerEffects::patternOverlay), before && earlier->patterns == w.patterns,
         [&](FxResult& o) { patternOverlay(w, *e->patternOverlay, o); });
    step(3, e->gradientOverlay, was(&LayerEffects::gradientOverlay), true,
         [&](FxResult& o) { gradientOverlay(w, *e->gradientOverlay, o); });
    step(4, e->colorOverlay, was(&LayerEffects::colorOverlay), true, [&](FxResult& o) {
        o.over.push_back(solidPass(w, e->colorOverlay->color, e->colorOverlay->opacity, e->colorOverlay->blend));
    });
    step(5, e->satin, was(&LayerEffects::satin), true, [&](FxResult& o) { satin(w, *e->satin, o); });
    step(6, e->innerGlow, was(&LayerEffects::innerGlow), true, [&](FxResult& o) { innerGlow(w, *e->innerGlow, o); });
    step(7, e->innerShadow, was(&LayerEffects::innerShadow), true,
         [&](FxResult& o) { innerShadow(w, *e->innerShadow, o); });
    // Two stored positions can clamp to equal records while one of them draws nothing, so the
    // stored values are compared as well.
    step(8, e->stroke, was(&LayerEffects::stroke), before && earlier->strokePosition == position,
         [&](FxResult& o) { stroke(w, *e->stroke, position, o); });
    step(9, e->bevel, was(&LayerEffects::bevel), true, [&](FxResult& o) { bevel(w, *e->bevel, o); });
    // What the next build compares with: the clamped style, the stored stroke position and the
    // lookup used.
    r->drawn = e;
    r->strokePosition = position;
    r->patterns = w.patterns;
    return r;
}

FxResultPtr of(RasterLayer& layer) {
    const std::shared_ptr<LayerEffects> effects = layer.effects;
    if (!effects || !effects->any()) return nullptr;
    // Held through the build, so a second thread asking for the same layer waits and then finds
    // the finished result in the cache.
    std::lock_guard<std::mutex> lock(layer.fxLock);
    const std::shared_ptr<Tiles> pixels = layer.pixels;
    if (!pixels) return nullptr;
    if (const FxResultPtr& cached = layer.fxCache) {
        // An expired weak pointer locks to null and cannot equal pixels, so a new plane at a
        // reused address is not taken for the old one.
        if (cached->forTiles.lock() == pixels && cached->pixelsVersion == pixels->version()
            && cached->styleVersion == effects->version)
            return cached;
    }
    // Read before building, so if the pixels change meanwhile the result carries the older version
    // and the next call builds again.
    const int64_t version = pixels->version();
    const FxResult* earlier = nullptr;
    // Reached when the cache does not match in full; if plane and version still agree, the style
    // is what changed, and the unchanged effects can be reused.
    if (const FxResultPtr& cached = layer.fxCache; cached && cached->forTiles.lock() == pixels && cached->pixelsVersion == version)
        earlier = cached.get();
    FxResultPtr r = build(*pixels, *effects, earlier);
    r->forTiles = pixels;
    r->pixelsVersion = version;
    r->styleVersion = effects->version;
    // Replacing the cache may free the result that earlier points to, so earlier must not be used
    // from here on.
    layer.fxCache = r;
    return r;
}

} // namespace Fx

} // namespace vintor
