/*
 * Turns a smart object's source picture into a plane of tiles by warping it onto the layer's
 * corners and running the smart filters over the result in list order. Each filter's reach is
 * summed first, because that sum decides how far beyond the canvas the picture is drawn and how
 * much padding the filters get. One lookup serves both finding a filter and measuring its reach,
 * so the two agree on its kind. Any failure gives null rather than a partial picture, and only
 * then does the caller's layer keep its old pixels. The remaining functions move corners and
 * gather smart objects through nested groups.
 */
#include "VintorEngine/Render/SmartObjects.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorEngine/Pixels/Warp.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vintor::SmartObjects {

namespace {

// A reach for kinds whose parameters say nothing of how far they spread.
constexpr int64_t unknownReach = 64;

// Stored values count only when there is one for each parameter; otherwise the whole set falls
// back to the defaults, never a mix.
std::vector<double> valuesFor(const SmartFilter& filter, const FilterKind& kind) {
    if (filter.values.size() == kind.params.size()) return filter.values;
    return Filters::defaults(kind);
}

// Copies the w x h block of from at (fx, fy) to (tx, ty) of to; both lie inside.
void copyBlock(const Bitmap32& from, int64_t fx, int64_t fy, Bitmap32& to, int64_t tx, int64_t ty, int64_t w,
               int64_t h) {
    for (int64_t y = 0; y < h; ++y)
        std::memcpy(to.row(ty + y) + tx, from.row(fy + y) + fx, size_t(w) * sizeof(uint32_t));
}

// The filter is borrowed from the list given to draw, which must outlive the run; the kind is held
// by shared ownership.
struct Kept {
    const SmartFilter* filter;
    FilterKindPtr kind;
};

// Runs one filter; null when it fails or gives nothing.
std::shared_ptr<Bitmap32> run(const Kept& k, const Bitmap32& input, const std::shared_ptr<CancelToken>& cancel) {
    FilterContext context(cancel, k.filter->fore, k.filter->back, 1, nullptr);
    // Whatever a filter throws ends here as null, which makes draw give up.
    try {
        return k.kind->run(input, valuesFor(*k.filter, *k.kind), context);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

FilterKindPtr kindOf(const std::string& id) {
    if (auto kind = Filters::get(id)) return kind;
    return Tonal::find(id);
}

std::shared_ptr<Tiles> draw(const SmartObjectLayer& layer, const std::vector<std::shared_ptr<SmartFilter>>* filters,
                            const std::shared_ptr<CancelToken>& cancel, const RectI& canvas) {
    return draw(layer, filters, cancel, canvas, kindOf);
}

std::shared_ptr<Tiles> draw(const SmartObjectLayer& layer, const std::vector<std::shared_ptr<SmartFilter>>* filters,
                            const std::shared_ptr<CancelToken>& cancel, const RectI& canvas,
                            const FilterLookup& find) {
    if (layer.warped || !layer.source) return nullptr;
    std::shared_ptr<Bitmap32> picture = layer.source->pictureNow();
    if (!picture) return nullptr;
    const double w = double(picture->w), h = double(picture->h);
    const auto q = layer.quad();
    // The picture's corners run clockwise from the top left and are paired by index with the
    // layer's quad, so the quad must keep that order.
    std::optional<Matrix4x4> matrix =
        Warp::homography({{0, 0}, {w, 0}, {w, h}, {0, h}}, {q[0], q[1], q[2], q[3]});
    if (!matrix) return nullptr;

    std::vector<Kept> kept;
    int64_t total = 0;
    if (layer.filtersOn)
        for (const auto& f : filters ? *filters : layer.filters)
            if (f && f->on)
                if (FilterKindPtr kind = find(f->id)) {
                    kept.push_back({f.get(), kind});
                    // Reaches add up because each filter spreads what the one before it already
                    // spread.
                    total = std::min(total + reach(*f, find), maxMargin);
                }

    // Only the canvas and the margin the filters may spread into are drawn:
    // corners far outside the picture must not ask for a huge bitmap.
    const RectI within = canvas.inflate(kept.empty() ? 0 : total);
    Ops::Transformed t = Ops::transform(*picture, *matrix, 0, 0, Resampling::bicubic, within);
    if (!t.bitmap) return nullptr;
    const Bitmap32& drawn = *t.bitmap;

    // This can be smaller than the margin drawn for, since the size it depends on is known only
    // after the transform.
    const int64_t m = kept.empty() ? 0 : margin(total, drawn.w, drawn.h);
    std::shared_ptr<Bitmap32> work = t.bitmap;
    if (m >= 1) {
        work = std::make_shared<Bitmap32>(drawn.w + 2 * m, drawn.h + 2 * m);
        copyBlock(drawn, 0, 0, *work, m, m, drawn.w, drawn.h);
    }
    const std::shared_ptr<CancelToken>& token = cancel ? cancel : CancelToken::none();
    for (const Kept& k : kept) {
        if (token->isCancelled()) return nullptr;
        if (m >= 1 && placed(*k.kind)) {
            // Filters tied to the picture's extent see the picture alone; the
            // margin keeps what it had.
            Bitmap32 inner(drawn.w, drawn.h);
            copyBlock(*work, m, m, inner, 0, 0, drawn.w, drawn.h);
            std::shared_ptr<Bitmap32> result = run(k, inner, token);
            if (!result) return nullptr;
            // A result of another size is cropped to the picture, or leaves the earlier pixels
            // where it falls short.
            copyBlock(*result, 0, 0, *work, m, m, std::min(result->w, drawn.w), std::min(result->h, drawn.h));
        } else {
            std::shared_ptr<Bitmap32> result = run(k, *work, token);
            if (!result) return nullptr;
            work = std::move(result);
        }
    }

    auto tiles = std::make_shared<Tiles>(0u);
    // The padding moved the picture by m, so the origin moves back by as much: a picture at x 10
    // with m 4 is written from x 6.
    tiles->writeRect(t.x - m, t.y - m, *work);
    tiles->trim();
    return tiles;
}

bool render(SmartObjectLayer& layer, const RectI& canvas) {
    std::shared_ptr<Tiles> drawn = draw(layer, nullptr, CancelToken::none(), canvas);
    if (!drawn) return false;
    layer.pixels = std::move(drawn);
    return true;
}

int64_t reach(const SmartFilter& filter) { return reach(filter, kindOf); }

// The widest single parameter decides, not their sum: a radius of 10 and a distance of 20 give
// max(30, 20) + 4 = 34. The start value of -1 keeps "no such parameter" apart from a radius of 0,
// which gives 4.
int64_t reach(const SmartFilter& filter, const FilterLookup& find) {
    FilterKindPtr kind = find(filter.id);
    if (!kind || kind->margin != FilterMargin::reach) return 0;
    const std::vector<double> values = valuesFor(filter, *kind);
    double largest = -1;
    for (size_t i = 0; i < kind->params.size() && i < values.size(); ++i) {
        const std::string& name = kind->params[i].name;
        double v = name.find("Radius") != std::string::npos     ? values[i] * 3
                   : name.find("Distance") != std::string::npos ? values[i]
                                                                : -1;
        if (v > largest) largest = v;
    }
    if (largest < 0) return unknownReach;
    return std::min(ceilInt(largest) + 4, maxMargin);
}

// For a total of 2000 and a 10000 x 10000 picture, 2000, 1000 and 500 all exceed the limit (11000
// x 11000 is 121 million), so 250 is returned. A picture already over the limit ends at 0.
int64_t margin(int64_t total, int64_t w, int64_t h) {
    int64_t m = std::clamp<int64_t>(total, 0, maxMargin);
    // Sizes beyond any bitmap are capped so the area below cannot overflow.
    w = std::clamp<int64_t>(w, 0, int64_t(1) << 31);
    h = std::clamp<int64_t>(h, 0, int64_t(1) << 31);
    while (m >= 1 && (w + 2 * m) * (h + 2 * m) > maxCanvasPixels) m /= 2;
    return m;
}

bool placed(const FilterKind& kind) {
    return kind.margin == FilterMargin::picture;
}

bool knows(const std::string& id) { return kindOf(id) != nullptr; }

Corners cornersOf(double x, double y, double w, double h) { return {x, y, x + w, y, x + w, y + h, x, y + h}; }

// Only the corners change; the pixels stay as drawn until render is called.
void mapCorners(Layer& layer, const PointMap& map) {
    eachInTree(layer, [&](Layer& inside) {
        auto* smart = inside.as<SmartObjectLayer>();
        if (!smart) return;
        Corners c;
        for (size_t i = 0; i < c.size(); i += 2)
            std::tie(c[i], c[i + 1]) = map(smart->corners[i], smart->corners[i + 1]);
        smart->corners = c;
    });
}

namespace {

// Walks depth first, so the result follows list order; the entries share ownership with the tree,
// and changing one changes the layer itself.
void collect(const std::vector<LayerPtr>& layers, std::vector<std::shared_ptr<SmartObjectLayer>>& out) {
    for (const LayerPtr& layer : layers) {
        if (auto smart = as<SmartObjectLayer>(layer)) out.push_back(std::move(smart));
        else if (auto* group = as<GroupLayer>(layer.get())) collect(group->children, out);
    }
}

} // namespace

std::vector<std::shared_ptr<SmartObjectLayer>> all(const std::vector<LayerPtr>& layers) {
    std::vector<std::shared_ptr<SmartObjectLayer>> out;
    collect(layers, out);
    return out;
}

} // namespace vintor::SmartObjects
