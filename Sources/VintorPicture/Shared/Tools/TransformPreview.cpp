#include "VintorPicture/Shared/Tools/TransformTool.hpp"

#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorEngine/Pixels/Warp.hpp"
#include "VintorEngine/Render/Display.hpp"

#include <algorithm>
#include <cmath>

namespace vintor {

namespace {

// Each 2^level square of the bitmap (the last ones cut by its edges) becomes
// one pixel: the average of its premultiplied pixels, as the screen cache
// reduces a picture, given back with straight alpha.
std::shared_ptr<Bitmap32> xdraftReduce(const Bitmap32& b, int64_t level) {
    const int64_t s = int64_t(1) << level;
    const int64_t w = (b.w + s - 1) >> level, h = (b.h + s - 1) >> level;
    auto out = std::make_shared<Bitmap32>(std::max<int64_t>(w, 1), std::max<int64_t>(h, 1));
    parallelFor(h, 4, [&](int64_t j) {
        uint32_t* row = out->row(j);
        const int64_t y0 = j * s, y1 = std::min(y0 + s, b.h);
        for (int64_t i = 0; i < w; ++i) {
            const int64_t x0 = i * s, x1 = std::min(x0 + s, b.w);
            int64_t sa = 0, sr = 0, sg = 0, sb = 0;
            for (int64_t y = y0; y < y1; ++y) {
                const uint32_t* in = b.row(y);
                for (int64_t x = x0; x < x1; ++x) {
                    const uint32_t p = in[x];
                    const int64_t a = p >> 24;
                    sa += a;
                    sr += a * ((p >> 16) & 255);
                    sg += a * ((p >> 8) & 255);
                    sb += a * (p & 255);
                }
            }
            const int64_t n = (y1 - y0) * (x1 - x0);
            if (sa == 0 || n == 0) {
                row[i] = 0;
                continue;
            }
            const uint32_t a = uint32_t((sa + n / 2) / n);
            auto c = [&](int64_t v) { return uint32_t(std::min<int64_t>((v + sa / 2) / sa, 255)); };
            row[i] = a << 24 | c(sr) << 16 | c(sg) << 8 | c(sb);
        }
    });
    return out;
}

// The plane over the canvas at the level, its squares on the document's grid
// so they fall where the cache's reduced pixels do.
std::shared_ptr<Tiles> xdraftReducePlane(const Tiles& plane, const RectI& canvas, int64_t level) {
    auto out = std::make_shared<Tiles>(plane.background());
    const RectI r = plane.bounds().intersect(canvas);
    if (r.isEmpty()) return out;
    const int64_t s = int64_t(1) << level;
    const int64_t x0 = (r.x >> level) << level, y0 = (r.y >> level) << level;
    const int64_t x1 = ((r.right() + s - 1) >> level) << level, y1 = ((r.bottom() + s - 1) >> level) << level;
    const std::shared_ptr<Bitmap32> pixels = plane.readRect(RectI(x0, y0, x1 - x0, y1 - y0));
    out->writeRect(x0 >> level, y0 >> level, *xdraftReduce(*pixels, level));
    return out;
}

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
        if (l == target)
            index = layers.size();
        else if (l->visible)
            copy->pixels = xdraftReducePlane(*l->as<RasterLayer>()->pixels, d.canvas(), level);
        layers.push_back(std::move(copy));
    }
    // A layer inside a group is left to the document's own render.
    if (index == d.layers.size()) return false;
    preview.level = level;
    preview.source = level == 0 ? source : xdraftReduce(*source, level);
    preview.rest = xdraftReducePlane(*rest, d.canvas(), level);
    preview.layers = std::move(layers);
    preview.index = index;
    return true;
}

bool TransformTool::previewInView(ToolHost& h) {
    Display* display = h.canvasDisplay();
    const ViewState* view = h.canvasView();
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
        t = Ops::transform(b, up * *m * down, double(box.x) / k, double(box.y) / k, Resampling::bilinear, within);
    } else {
        std::vector<Warp::Point> points;
        for (const ToolPoint& p : mesh) points.emplace_back(p.x / k, p.y / k);
        t = Warp::mesh(b, [&points](double u, double v) { return Warp::patch(points, u, v); }, 20, within);
    }
    if (!t) return false;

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
