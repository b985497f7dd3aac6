#include "VintorEngine/Align/Align.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Parallel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace vintor::Align {

// Named, so a unity batch cannot mix these helpers with another file's.
namespace blendSteps {
namespace {

// Decisions are taken on a grid of at most this many pixels a side.
constexpr int64_t workingSide = 1024;
// Positions this far off are treated as covering nothing, so no sum can overflow.
constexpr int64_t farAway = int64_t(1) << 40;
// Gain balance: 10 grey levels of noise, a gain deviation of 0.5.
constexpr double noiseVariance = 100;
constexpr double gainPrior = 4;
constexpr int64_t leastSamples = 20;

int64_t roundHalfAway(double v) { return toInt(std::round(v)); }

struct Grid {
    double s = 1;
    int64_t sw = 1;
    int64_t sh = 1;
    // The canvas column and row each working column and row stands for.
    std::vector<int64_t> canvasX;
    std::vector<int64_t> canvasY;

    Grid(int64_t width, int64_t height) {
        const int64_t longest = std::max(width, height);
        if (longest > workingSide) s = double(workingSide) / double(longest);
        sw = std::max<int64_t>(1, roundHalfAway(double(width) * s));
        sh = std::max<int64_t>(1, roundHalfAway(double(height) * s));
        for (int64_t c = 0; c < sw; ++c) canvasX.push_back(toInt((double(c) + 0.5) / s));
        for (int64_t r = 0; r < sh; ++r) canvasY.push_back(toInt((double(r) + 0.5) / s));
    }
    int64_t count() const { return sw * sh; }
};

// An item seen as a rectangle of pixels. A missing picture has no mask; a far-off
// one, placed where no sum could hold its position, covers nothing.
struct Placed {
    const Bitmap32* pic = nullptr;
    int64_t x = 0;
    int64_t y = 0;
    // Its own size, which its mask has.
    int64_t w = 0;
    int64_t h = 0;
    bool reachable = false;

    explicit Placed(const Item& item) {
        if (!item.pic) return;
        pic = item.pic.get();
        w = std::max<int64_t>(0, pic->w);
        h = std::max<int64_t>(0, pic->h);
        reachable = w > 0 && h > 0 && std::abs(item.x) <= farAway && std::abs(item.y) <= farAway;
        if (!reachable) return;
        x = item.x;
        y = item.y;
    }
    // The picture's pixel under a canvas point, or none.
    const uint32_t* at(int64_t cx, int64_t cy) const {
        const int64_t col = cx - x, row = cy - y;
        if (!reachable || col < 0 || row < 0 || col >= w || row >= h) return nullptr;
        return pic->row(row) + col;
    }
    // Its pixel nearest a canvas point.
    uint32_t clampedAt(int64_t cx, int64_t cy) const { return pic->clamped(cx - x, cy - y); }
    RectI onCanvas(int64_t width, int64_t height) const {
        if (!reachable) return {};
        return RectI(x, y, w, h).intersect(RectI(0, 0, width, height));
    }
};

bool solid(uint32_t p) { return Px::a(p) >= 128; }

double lightness(uint32_t p) { return 0.299 * Px::r(p) + 0.587 * Px::g(p) + 0.114 * Px::b(p); }

struct Sampled {
    std::vector<uint8_t> cover;
    std::vector<float> grey;
    // Working rectangle of the covered pixels.
    RectI box;
};

Sampled sample(const Placed& p, const Grid& grid, bool withGrey) {
    Sampled out{std::vector<uint8_t>(size_t(grid.count()), 0), {}, {}};
    if (withGrey) out.grey.assign(size_t(grid.count()), 0.0f);
    if (!p.reachable) return out;
    int64_t left = grid.sw, top = grid.sh, right = 0, bottom = 0;
    for (int64_t r = 0; r < grid.sh; ++r)
        for (int64_t c = 0; c < grid.sw; ++c) {
            const uint32_t* px = p.at(grid.canvasX[size_t(c)], grid.canvasY[size_t(r)]);
            if (!px || !solid(*px)) continue;
            const size_t i = size_t(r * grid.sw + c);
            out.cover[i] = 255;
            if (withGrey) out.grey[i] = float(lightness(*px));
            left = std::min(left, c), right = std::max(right, c + 1);
            top = std::min(top, r), bottom = std::max(bottom, r + 1);
        }
    if (left < right) out.box = RectI::ltrb(left, top, right, bottom);
    return out;
}

// Laplacian magnitude, smoothed. Only where the picture covers the whole cross: its
// own edge against the transparency around it is no sign of focus.
std::vector<float> sharpness(const Sampled& s, const Grid& grid) {
    const int64_t w = grid.sw, h = grid.sh;
    std::vector<float> plane(size_t(grid.count()), 0.0f);
    if (w >= 3 && h >= 3)
        for (int64_t r = 1; r < h - 1; ++r)
            for (int64_t c = 1; c < w - 1; ++c) {
                const size_t i = size_t(r * w + c);
                const size_t cross[] = {i, i - 1, i + 1, i - size_t(w), i + size_t(w)};
                if (!std::all_of(std::begin(cross), std::end(cross), [&](size_t k) { return s.cover[k] != 0; }))
                    continue;
                const float& g = s.grey[i];
                plane[i] = std::fabs(4 * g - s.grey[i - 1] - s.grey[i + 1] - s.grey[i - size_t(w)] -
                                     s.grey[i + size_t(w)]);
            }
    return blur(plane, w, h, std::max<int64_t>(2, w / 120));
}

// Each working pixel goes to the covering picture of highest priority, the earliest on ties; -1 where none covers.
std::vector<int64_t> labels(const std::vector<Sampled>& sampled, const std::vector<std::vector<float>>& priority,
                            const Grid& grid) {
    std::vector<int64_t> owner(size_t(grid.count()), -1);
    std::vector<float> best(size_t(grid.count()), -1.0f);
    for (size_t j = 0; j < sampled.size(); ++j)
        for (size_t i = 0; i < owner.size(); ++i)
            if (sampled[j].cover[i] && priority[j][i] > best[i]) {
                best[i] = priority[j][i];
                owner[i] = int64_t(j);
            }
    return owner;
}

// Channel sums over the sampled working pixels two pictures both cover.
struct Overlap {
    std::array<int64_t, 3> first{};
    std::array<int64_t, 3> second{};
    int64_t samples = 0;
};

Overlap overlap(const Placed& a, const Sampled& sa, const Placed& b, const Sampled& sb, const Grid& grid) {
    Overlap out;
    const RectI both = sa.box.intersect(sb.box);
    if (both.isEmpty()) return out;
    // Every second row and column of the whole grid, so the start stays even.
    auto even = [](int64_t v) { return v + (v & 1); };
    for (int64_t r = even(both.y); r < both.bottom(); r += 2)
        for (int64_t c = even(both.x); c < both.right(); c += 2) {
            const size_t i = size_t(r * grid.sw + c);
            if (!sa.cover[i] || !sb.cover[i]) continue;
            const int64_t cx = grid.canvasX[size_t(c)], cy = grid.canvasY[size_t(r)];
            const uint32_t pa = a.clampedAt(cx, cy), pb = b.clampedAt(cx, cy);
            out.first[0] += Px::r(pa), out.first[1] += Px::g(pa), out.first[2] += Px::b(pa);
            out.second[0] += Px::r(pb), out.second[1] += Px::g(pb), out.second[2] += Px::b(pb);
            ++out.samples;
        }
    return out;
}

// The least-squares balance of every picture's gain against the means it shares with the others.
std::vector<std::array<double, 3>> gains(const std::vector<Placed>& placed, const std::vector<Sampled>& sampled,
                                         const Grid& grid) {
    const size_t n = placed.size();
    std::vector<std::vector<Overlap>> pairs(n, std::vector<Overlap>(n));
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) pairs[i][j] = overlap(placed[i], sampled[i], placed[j], sampled[j], grid);
    std::vector<std::array<double, 3>> out(n, {1, 1, 1});
    for (size_t k = 0; k < 3; ++k) {
        std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j) {
                if (i == j) continue;
                const Overlap& o = pairs[std::min(i, j)][std::max(i, j)];
                if (o.samples < leastSamples) continue;
                const double count = double(o.samples);
                const double mi = double((i < j ? o.first : o.second)[k]) / count;
                const double mj = double((i < j ? o.second : o.first)[k]) / count;
                a[i][i] += (mi * mi / noiseVariance + gainPrior) * count;
                a[i][j] -= mi * mj * count / noiseVariance;
                a[i][n] += gainPrior * count;
            }
        for (size_t i = 0; i < n; ++i)
            if (a[i][i] == 0) a[i][i] = 1, a[i][n] = 1;
        const auto solved = solveLinear(std::move(a), int64_t(n));
        if (!solved || solved->size() < n) continue;
        for (size_t i = 0; i < n; ++i) {
            const double g = (*solved)[i];
            out[i][k] = std::isfinite(g) ? std::clamp(g, 0.5, 2.0) : 1.0;
        }
    }
    return out;
}

// Each picture's weight relative to itself and the pictures below it, so that
// compositing bottom up gives the mean weighted by the feathered labels.
std::vector<std::vector<uint8_t>> weights(const std::vector<Sampled>& sampled, const std::vector<int64_t>& owner,
                                          const Grid& grid, bool stack) {
    const int64_t radius = std::max<int64_t>(1, roundHalfAway(double(grid.sw) * (stack ? 2 : 6) / 512.0));
    std::vector<float> running(owner.size(), 0.0f);
    std::vector<std::vector<uint8_t>> out;
    for (size_t j = 0; j < sampled.size(); ++j) {
        std::vector<float> label(owner.size());
        for (size_t i = 0; i < owner.size(); ++i) label[i] = owner[i] == int64_t(j) ? 1.0f : 0.0f;
        std::vector<float> feathered = blur(label, grid.sw, grid.sh, radius);
        std::vector<uint8_t> weight(owner.size(), 0);
        for (size_t i = 0; i < owner.size(); ++i) {
            const float f = sampled[j].cover[i] ? feathered[i] : 0.0f;
            running[i] += f;
            if (double(running[i]) > 0.000001) weight[i] = uint8_t(Px::clamp(255.0 * double(f) / double(running[i])));
        }
        out.push_back(std::move(weight));
    }
    return out;
}

// Where a canvas column falls between two working columns.
struct Tap {
    int64_t lo = 0;
    int64_t hi = 0;
    double t = 0;
};

Tap tap(int64_t canvas, double s, int64_t size) {
    const double u = std::clamp((double(canvas) + 0.5) * s - 0.5, 0.0, double(size - 1));
    const int64_t lo = int64_t(u);
    return {lo, std::min(lo + 1, size - 1), u - double(lo)};
}

// What the full-size mask of one picture needs besides its weights.
struct MaskPlan {
    RectI area; // on the canvas
    std::vector<Tap> across;
    // Earlier pictures that meet it on the canvas.
    std::vector<size_t> below;
};

MaskPlan maskPlan(size_t j, const std::vector<Placed>& placed, const Grid& grid, int64_t width, int64_t height) {
    MaskPlan plan;
    plan.area = placed[j].onCanvas(width, height);
    if (plan.area.isEmpty()) return plan;
    for (int64_t cx = plan.area.x; cx < plan.area.right(); ++cx) plan.across.push_back(tap(cx, grid.s, grid.sw));
    for (size_t i = 0; i < j; ++i)
        if (!placed[i].onCanvas(width, height).intersect(plan.area).isEmpty()) plan.below.push_back(i);
    return plan;
}

// Canvas rows y0 ..< y1 of a picture's full-size mask: its weight brought up
// bilinearly, and 255 wherever it is the bottom-most picture that covers the canvas
// pixel, so nothing shows through. False when stopped.
bool maskRows(size_t j, const MaskPlan& plan, int64_t y0, int64_t y1, const std::vector<Placed>& placed,
              const std::vector<uint8_t>& weight, const Grid& grid, const CancelToken& cancel, uint8_t* mask) {
    const Placed& p = placed[j];
    std::vector<size_t> belowRow;
    for (int64_t cy = y0; cy < y1; ++cy) {
        if (cancel.isCancelled()) return false;
        const Tap down = tap(cy, grid.s, grid.sh);
        const uint8_t* top = weight.data() + down.lo * grid.sw;
        const uint8_t* bottom = weight.data() + down.hi * grid.sw;
        belowRow.clear();
        for (size_t i : plan.below)
            if (cy >= placed[i].y && cy < placed[i].y + placed[i].h) belowRow.push_back(i);
        const uint32_t* source = p.pic->row(cy - p.y);
        uint8_t* out = mask + (cy - p.y) * p.w;
        for (int64_t cx = plan.area.x; cx < plan.area.right(); ++cx) {
            const uint32_t px = source[cx - p.x];
            if (Px::a(px) < 1) continue;
            const bool covered = solid(px) && std::none_of(belowRow.begin(), belowRow.end(), [&](size_t i) {
                const uint32_t* under = placed[i].at(cx, cy);
                return under && solid(*under);
            });
            if (covered) {
                out[cx - p.x] = 255;
                continue;
            }
            const Tap& a = plan.across[size_t(cx - plan.area.x)];
            const double upper = top[a.lo] + (double(top[a.hi]) - top[a.lo]) * a.t;
            const double lower = bottom[a.lo] + (double(bottom[a.hi]) - bottom[a.lo]) * a.t;
            out[cx - p.x] = uint8_t(Px::clamp(upper + (lower - upper) * down.t));
        }
    }
    return true;
}

// A band of mask rows, the unit of work of the full-size stage.
struct Band {
    size_t picture = 0;
    int64_t y0 = 0;
    int64_t y1 = 0;
};
constexpr int64_t bandRows = 64;

} // namespace
} // namespace blendSteps

Blended blend(const std::vector<Item>& items, int64_t width, int64_t height, bool stack, bool seamless,
              const CancelToken& cancel) {
    using namespace blendSteps;
    const size_t n = items.size();
    std::vector<Placed> placed;
    for (const Item& item : items) placed.emplace_back(item);
    Blended result{std::vector<std::vector<uint8_t>>(n), std::vector<std::array<double, 3>>(n, {1, 1, 1})};
    width = std::max<int64_t>(0, width);
    height = std::max<int64_t>(0, height);
    const Grid grid(width, height);

    std::vector<Sampled> sampled(n);
    std::vector<std::vector<float>> priority(n);
    parallelFor(int64_t(n), 1, [&](int64_t j) {
        sampled[size_t(j)] = sample(placed[size_t(j)], grid, stack);
        priority[size_t(j)] = stack ? sharpness(sampled[size_t(j)], grid)
                                    : distance(sampled[size_t(j)].cover, grid.sw, grid.sh);
        sampled[size_t(j)].grey = {};
    });
    cancel.check();
    const std::vector<int64_t> owner = labels(sampled, priority, grid);
    priority = {};

    if (seamless && n >= 2) result.gains = gains(placed, sampled, grid);
    cancel.check();
    const std::vector<std::vector<uint8_t>> weight = weights(sampled, owner, grid, stack);
    sampled = {};

    // Each band writes only its own rows of its own mask, so any split gives the same bytes.
    std::vector<MaskPlan> plans;
    std::vector<Band> bands;
    for (size_t j = 0; j < n; ++j) {
        result.masks[j].assign(size_t(placed[j].w * placed[j].h), 0);
        plans.push_back(maskPlan(j, placed, grid, width, height));
        const RectI& area = plans[j].area;
        for (int64_t y = area.y; y < area.bottom(); y += bandRows)
            bands.push_back({j, y, std::min(area.bottom(), y + bandRows)});
    }
    std::mutex lock;
    bool stopped = false;
    parallelFor(int64_t(bands.size()), 1, [&](int64_t k) {
        const Band& band = bands[size_t(k)];
        const bool done = maskRows(band.picture, plans[band.picture], band.y0, band.y1, placed, weight[band.picture],
                                   grid, cancel, result.masks[band.picture].data());
        if (done) return;
        std::lock_guard<std::mutex> held(lock);
        stopped = true;
    });
    if (stopped) throw CancelledError();
    return result;
}

std::vector<float> distance(const std::vector<uint8_t>& coverage, int64_t w, int64_t h) {
    if (w < 1 || h < 1) return {};
    constexpr int32_t unreached = 1000000000;
    // Positions past the end of a short map count as uncovered.
    std::vector<int32_t> d(size_t(w * h), 0);
    for (size_t i = 0; i < d.size() && i < coverage.size(); ++i) d[i] = coverage[i] ? unreached : 0;
    auto at = [&](int64_t x, int64_t y) { return x < 0 || y < 0 || x >= w || y >= h ? 0 : d[size_t(y * w + x)]; };
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            int32_t& v = d[size_t(y * w + x)];
            if (v == 0) continue;
            v = std::min({v, at(x - 1, y) + 3, at(x, y - 1) + 3, at(x - 1, y - 1) + 4, at(x + 1, y - 1) + 4});
        }
    for (int64_t y = h - 1; y >= 0; --y)
        for (int64_t x = w - 1; x >= 0; --x) {
            int32_t& v = d[size_t(y * w + x)];
            if (v == 0) continue;
            v = std::min({v, at(x + 1, y) + 3, at(x, y + 1) + 3, at(x + 1, y + 1) + 4, at(x - 1, y + 1) + 4});
        }
    return std::vector<float>(d.begin(), d.end());
}

} // namespace vintor::Align
