#include "VintorPicture/Shared/Tools/TransformTool.hpp"

#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorEngine/Pixels/Warp.hpp"
#include "VintorEngine/Render/Display.hpp"
#include "VintorPicture/Shared/Tools/ReducedPlanes.hpp"

#include <algorithm>
#include <cmath>

namespace vintor {

namespace {

// The plain layers a reduced copy shows truly: pixels alone, no mask, style,
// blend-if ranges or paint depth.
bool xdraftPlain(const Layer& layer) {
    const RasterLayer* raster = layer.as<RasterLayer>();
    return raster && !layer.mask && !layer.effects && !layer.blendIf && !raster->depth;
}

} // namespace

bool TransformTool::previewPrepare(ToolHost& h, int64_t level) {
    if (preview.level == level && preview.source) return true;
    const bool shown = preview.shown;
    preview = {};
    preview.shown = shown;
    const LayerPtr target = layer.lock();
    if (!target || selectionOnly || !source || !rest || text0 || shape0 || smart0 || maskSource || depthSource ||
        selection0 || selSource || frame0 || !xdraftPlain(*target))
        return false;
    const Document& d = h.document();
    for (const LayerPtr& l : d.layers)
        if (!xdraftPlain(*l)) return false;
    // Hidden layers stay in the list, empty: a hidden base still hides the layers clipped to it.
    std::vector<LayerPtr> layers;
    size_t index = d.layers.size();
    for (const LayerPtr& l : d.layers) {
        auto copy = l->copySettings(std::make_shared<RasterLayer>());
        // The target's copy gets no reduced pixels here, since previewInView sets them at each
        // draw; just its place in the list is kept.
        if (l == target)
            index = layers.size();
        else if (l->visible)
            copy->pixels = Reduced::plane(*l->as<RasterLayer>()->pixels, d.canvas(), level);
        layers.push_back(std::move(copy));
    }
    // A layer inside a group is left to the document's own render.
    if (index == d.layers.size()) return false;
    preview.level = level;
    preview.source = level == 0 ? source : Reduced::bitmap(*source, level);
    preview.rest = Reduced::plane(*rest, d.canvas(), level);
    preview.layers = std::move(layers);
    preview.index = index;
    return true;
}

bool TransformTool::previewInView(ToolHost& h) {
    Display* display = h.canvasDisplay();
    const ViewState* view = h.canvasView();
    // Exact placements are left to the full render, and the negated comparison also turns away a
    // zoom that is not a number.
    if (!display || !view || exact() || !(view->zoom < 1)) return false;
    // Levels past the smallest the cache holds show the smallest.
    const int64_t level = std::min(display->level(view->zoom), display->topLevel() + 3);
    if (!previewPrepare(h, level)) return false;

    Document& d = h.document();
    const RectI seen = view->visibleDocRect().intersect(d.canvas());
    const int64_t s = int64_t(1) << level;
    // The view at the level, a pixel wider each side for the cache's rounding.
    const RectI within((seen.x >> level) - 1, (seen.y >> level) - 1, ((seen.w + s - 1) >> level) + 3,
                       ((seen.h + s - 1) >> level) + 3);
    const Bitmap32& b = *preview.source;
    const double k = double(s);
    std::optional<Ops::Transformed> t;
    if (mode == 0 || mode == 1 || mode == 2) {
        std::optional<Matrix4x4> m;
        if (mode == 0) {
            m = matrix();
        } else {
            const double x = double(box.x), y = double(box.y), w = double(box.w), bh = double(box.h);
            std::vector<Warp::Point> to;
            for (const ToolPoint& p : quad) to.emplace_back(p.x, p.y);
            m = Warp::homography({{x, y}, {x + w, y}, {x + w, y + bh}, {x, y + bh}}, to);
        }
        if (!m) return false;
        // The same map between the level's coordinates.
        Matrix4x4 up = Matrix4x4::identity(), down = Matrix4x4::identity();
        up.m11 = up.m22 = k;
        down.m11 = down.m22 = 1 / k;
        // Reads left to right: up to document size, the map, back down. At level 2 a move by 40
        // document pixels gives (4x + 40) / 4 = x + 10.
        t = Ops::transform(b, up * *m * down, double(box.x) / k, double(box.y) / k, Resampling::bilinear, within);
    } else {
        std::vector<Warp::Point> points;
        for (const ToolPoint& p : mesh) points.emplace_back(p.x / k, p.y / k);
        t = Warp::mesh(b, [&points](double u, double v) { return Warp::patch(points, u, v); }, 20, within);
    }
    if (!t) return false;

    // A snapshot, so the warped pixels stay out of preview.rest, which the next draw starts from
    // again.
    auto pixels = preview.rest->snapshot();
    Ops::apply(*pixels, t->x, t->y, *t->bitmap, nullptr, 255, BlendMode::normal, false, false);
    preview.layers[preview.index]->as<RasterLayer>()->pixels = pixels;
    if (!display->standIn(level, preview.layers)) return false;
    preview.shown = true;
    // Every tile of the level, so parts drawn before out of view are made again when they come in.
    display->standInChanged(d.canvas());
    h.redrawCanvas();
    return true;
}

// Builds the reduced planes ahead of the first drag step. The level is worked out as in
// previewInView, so at an unchanged zoom that call finds them ready.
void TransformTool::previewBegin() {
    const bool shown = preview.shown;
    preview = {};
    preview.shown = shown;
    const std::shared_ptr<ToolHost> h = host.lock();
    Display* display = h ? h->canvasDisplay() : nullptr;
    const ViewState* view = h ? h->canvasView() : nullptr;
    if (!display || !view || !(view->zoom < 1)) return;
    previewPrepare(*h, std::min(display->level(view->zoom), display->topLevel() + 3));
}

void TransformTool::dropPreview() {
    const bool shown = preview.shown;
    preview = {};
    if (!shown) return;
    if (auto h = host.lock())
        if (Display* display = h->canvasDisplay()) {
            display->dropStandIn();
            h->redrawCanvas();
        }
}

RectI TransformTool::shownBounds() const {
    if (preview.shown && preview.index < preview.layers.size()) {
        const RectI r = preview.layers[preview.index]->as<RasterLayer>()->pixels->bounds();
        const int64_t lv = preview.level;
        return r.isEmpty() ? r : RectI(r.x << lv, r.y << lv, r.w << lv, r.h << lv);
    }
    const LayerPtr target = layer.lock();
    const RasterLayer* raster = target ? target->as<RasterLayer>() : nullptr;
    return raster ? raster->pixels->bounds() : RectI();
}

} // namespace vintor
