/*
 * Turns several layers, or a whole document, into single raster layers, and redraws a document
 * through a perspective crop. The merging functions share one path: clones are set up with the
 * settings to bake in, pieces() finds the tile areas they can paint, and compositeInto renders
 * those areas one by one into a new plane, so memory follows the content and not the full span.
 * Settings that are not baked in are copied to the result, which then takes the old layer's place
 * in its list. The perspective crop checks its corners before it edits anything, then resamples
 * each plane through one shared Resampler and sets the new size last.
 */
#include "VintorEngine/Edit/Merge.hpp"

#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Render/Effects.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"
#include "VintorEngine/Model/Vector.hpp"
#include "VintorEngine/Pixels/Warp.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Parallel.hpp"

#include <atomic>
#include <algorithm>
#include <cmath>

namespace vintor::DocOps {

namespace {

// Where a composite can hold anything

constexpr int64_t tileSize = Tiles::size;

// Rounds towards minus infinity, which tile numbers left of or above the origin need. With b =
// 256, a = -1 gives -1 and a = -256 gives -1, while -257 gives -2; plain division would give 0 for
// -1. b must be positive.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Rectangles in tile units that together cover every tile of the list's composite
// that can be other than transparent.
struct Reach {
    // These may overlap, since layers lie over each other; disjoint() sorts that out.
    std::vector<RectI> tiles;
};

// Runs of neighbouring tiles along each tile row. The compositor draws nothing of a
// layer where its plane holds no tile, whatever the plane's background.
void addPlane(const Tiles& plane, Reach& out) {
    // The run search needs the entries row by row with rising columns. Tiles 3, 4, 5 and 7 of row
    // 2 become the rectangles (3, 2, 3, 1) and (7, 2, 1, 1).
    auto entries = plane.allSorted();
    for (size_t i = 0; i < entries.size();) {
        size_t j = i + 1;
        while (j < entries.size() && entries[j].ty == entries[i].ty && entries[j].tx == entries[j - 1].tx + 1) ++j;
        out.tiles.push_back(RectI(entries[i].tx, entries[i].ty, int64_t(j - i), 1));
        i = j;
    }
}

// What each layer can paint is its own tiles and the tiles of its rendered effect
// passes, not the style's nominal reach (which a file may set to tens of thousands
// of pixels while the renderer draws far less).
void addLayers(const std::vector<LayerPtr>& layers, Reach& out) {
    for (const auto& layer : layers) {
        if (!layer->visible) continue;
        if (auto* group = layer->as<GroupLayer>()) {
            // Groups are composited without a style of their own.
            addLayers(group->children, out);
        } else if (auto* raster = layer->as<RasterLayer>()) {
            addPlane(*raster->pixels, out);
            // Effect passes can hold tiles where the layer itself has none, such as a shadow
            // beside it, so they are added on their own.
            if (auto fx = Fx::of(*raster)) {
                for (const auto& pass : fx->under) addPlane(*pass->tiles, out);
                for (const auto& pass : fx->over) addPlane(*pass->tiles, out);
            }
        }
        // Adjustment layers only recolour what lies below; kept layers draw nothing.
    }
}

// The union of rectangles as disjoint ones: one sweep over the row boundaries,
// rows with the same column runs joined into one rectangle.
std::vector<RectI> disjoint(const std::vector<RectI>& rects) {
    // Each top and bottom edge becomes a boundary, so between two neighbouring boundaries a
    // rectangle covers either the full height or nothing. For (0, 0, 2, 2) and (1, 1, 2, 2) the
    // boundaries are 0, 1, 2, 3 and the result is (0, 0, 2, 1), (0, 1, 3, 1) and (1, 2, 2, 1).
    std::vector<int64_t> rows;
    for (const auto& r : rects) {
        rows.push_back(r.y);
        rows.push_back(r.bottom());
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    std::vector<RectI> out;
    std::vector<size_t> open; // indices into out reaching the current row
    for (size_t k = 0; k + 1 < rows.size(); ++k) {
        int64_t top = rows[k], bottom = rows[k + 1];
        std::vector<std::pair<int64_t, int64_t>> runs;
        for (const auto& r : rects)
            if (r.y <= top && r.bottom() >= bottom) runs.push_back({r.x, r.right()});
        std::sort(runs.begin(), runs.end());
        // Sorted runs need only be compared with the last merged one. Runs that merely touch are
        // joined too.
        std::vector<std::pair<int64_t, int64_t>> merged;
        for (const auto& run : runs)
            if (!merged.empty() && run.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, run.second);
            else
                merged.push_back(run);

        std::vector<size_t> next;
        for (const auto& run : merged) {
            // Lambdas may not capture structured bindings before clang 16.
            const int64_t l = run.first, r = run.second;
            auto same = std::find_if(open.begin(), open.end(), [&](size_t i) {
                return out[i].x == l && out[i].right() == r && out[i].bottom() == top;
            });
            // Growing the rectangle above is allowed only when both edges agree and it ends
            // exactly where this row starts; otherwise the result would cover tiles nobody asked
            // for.
            if (same != open.end()) {
                out[*same].h += bottom - top;
                next.push_back(*same);
            } else {
                out.push_back(RectI(l, top, r - l, bottom - top));
                next.push_back(out.size() - 1);
            }
        }
        // Rectangles not continued in this row drop out here, and a gap row empties the list.
        open = std::move(next);
    }
    return out;
}

std::atomic<int64_t> bandPixelsForTesting{0};

// The parts of rect the list can paint, in pieces of at most mergeBandPixels,
// cut along tile edges.
std::vector<RectI> pieces(const std::vector<LayerPtr>& layers, const RectI& rect) {
    std::vector<RectI> areas;
    if (rect.isEmpty()) return areas;
    Reach reach;
    addLayers(layers, reach);
    for (const auto& t : disjoint(reach.tiles)) {
        // Tile units become pixels, cut to rect, so a piece may start in the middle of a tile.
        RectI px = RectI(t.x * tileSize, t.y * tileSize, t.w * tileSize, t.h * tileSize).intersect(rect);
        if (!px.isEmpty()) areas.push_back(px);
    }

    std::vector<RectI> out;
    const int64_t band = mergeBandPixels();
    for (const auto& a : areas) {
        // Columns per piece (whole tiles, at least one), then rows filling the budget.
        int64_t cw = std::max<int64_t>(tileSize, band / tileSize / tileSize * tileSize);
        for (int64_t x0 = a.x; x0 < a.right();) {
            // The cut is measured from the start of the tile holding x0, not from x0 itself, so
            // every cut after the first edge falls on a tile boundary and no tile is shared by two
            // pieces of the same area.
            int64_t x1 = std::min(a.right(), (floorDiv(x0, tileSize) * tileSize) + cw);
            // A narrower piece gets more rows: at 1024 columns, 2^24 / 1024 = 16384 rows.
            int64_t rh = std::max<int64_t>(tileSize, band / (x1 - x0) / tileSize * tileSize);
            for (int64_t y0 = a.y; y0 < a.bottom();) {
                int64_t y1 = std::min(a.bottom(), floorDiv(y0, tileSize) * tileSize + rh);
                out.push_back(RectI::ltrb(x0, y0, x1, y1));
                y0 = y1;
            }
            x0 = x1;
        }
    }
    return out;
}

// Composites the list over rect into the plane, piece by piece.
void compositeInto(Tiles& plane, const std::vector<LayerPtr>& layers, const RectI& rect) {
    // Places outside the pieces are not written, so the plane has to come in empty, as the new
    // layers of the callers do.
    for (const auto& piece : pieces(layers, rect)) {
        auto bitmap = Compositor::render(layers, piece);
        plane.writeRect(piece.x, piece.y, *bitmap);
    }
}

bool isGroup(const Layer& layer) { return layer.kind() == LayerKind::group; }

} // namespace

int64_t mergeBandPixels() {
    // Zero or a negative value means no override, and the default of 2^24 pixels applies.
    const int64_t set = bandPixelsForTesting.load(std::memory_order_relaxed);
    return set > 0 ? set : int64_t(1) << 24;
}

void setMergeBandPixelsForTesting(int64_t pixels) { bandPixelsForTesting.store(pixels, std::memory_order_relaxed); }

// Merging

std::shared_ptr<RasterLayer> mergeLayers(Document& doc, const std::vector<LayerPtr>& layers) {
    if (layers.empty()) return nullptr;
    // The list runs from bottom to top, so the last entry gives the result its name and its place.
    const LayerPtr top = layers.back();

    RectI r;
    for (const auto& layer : layers) r = r.unionWith(doc.extentOf(*layer));

    auto result = std::make_shared<RasterLayer>();
    result->id = doc.newId();
    result->name = top->name;

    std::vector<LayerPtr> clones;
    // Hidden layers leave no trace in the pixels but are still removed from the document below. If
    // all are hidden, the result stays empty. Clones are used so that the changes below never
    // reach the document's own layers.
    for (const auto& layer : layers)
        if (layer->visible) clones.push_back(layer->clone());
    if (!clones.empty()) {
        // The lowest layer is merged as it is, not as clipped to a layer outside the list.
        clones.front()->clip = false;
        clones.front()->blendIf = nullptr;
        compositeInto(*result->pixels, clones, r);
    }

    // The swap comes before the removals, because it needs the top layer still in its list to find
    // the position.
    replaceLayer(doc, *top, result);
    for (const auto& layer : layers)
        if (layer != top) doc.remove(*layer);

    doc.active = result;
    doc.picked.clear();
    doc.editMask = false;
    return result;
}

std::shared_ptr<RasterLayer> mergeDown(Document& doc, const LayerPtr& layer) {
    if (!layer) return nullptr;
    Document::Location at = doc.locate(*layer);
    // Covers both a layer that is not in the document and one with nothing below it in its own
    // list.
    if (at.index < 1) return nullptr;
    std::vector<LayerPtr> list = doc.list(at.parent.get());
    const LayerPtr below = list[size_t(at.index - 1)];
    if (below->kind() == LayerKind::adjustment) return nullptr;

    RectI r = doc.extentOf(*below).unionWith(doc.extentOf(*layer));

    // Both clones are made visible, so a hidden layer is merged as if it were shown.
    LayerPtr lower = below->clone();
    lower->visible = true;
    lower->clip = false;
    lower->blendIf = nullptr;
    // The lower layer's blend mode belongs to what lies beneath the pair, so it moves to the
    // result and the clone is drawn as normal. With a multiply layer below, the two are composited
    // first and the result then multiplies. A group keeps its mode inside the composite, and the
    // result is normal.
    BlendMode mode = BlendMode::normal;
    if (!isGroup(*below) && below->blend != BlendMode::normal) {
        mode = below->blend;
        lower->blend = BlendMode::normal;
    }
    LayerPtr upper = layer->clone();
    upper->visible = true;

    auto result = std::make_shared<RasterLayer>();
    // The result stands in for the lower layer, with its id, clipping and locks; the lower layer's
    // opacity and mask stay on the clone and are baked in.
    result->id = below->id;
    result->name = below->name;
    result->blend = mode;
    result->clip = below->clip;
    result->lockAlpha = below->lockAlpha;
    result->lockPixels = below->lockPixels;
    result->lockMove = below->lockMove;
    result->reference = below->reference;
    compositeInto(*result->pixels, {lower, upper}, r);

    // The result takes the lower slot first; erasing the upper entry afterwards leaves that index
    // unchanged.
    list[size_t(at.index - 1)] = result;
    list.erase(list.begin() + at.index);
    doc.setList(at.parent.get(), std::move(list));

    doc.active = result;
    doc.editMask = false;
    return result;
}

std::shared_ptr<RasterLayer> flatten(Document& doc) {
    // The working rectangle reaches beyond the canvas, so content outside it survives flattening.
    // Hidden layers paint nothing and are lost with the old list.
    RectI r = workingRect(doc);
    auto result = std::make_shared<RasterLayer>();
    result->id = doc.newId();
    result->name = "Background";
    compositeInto(*result->pixels, doc.layers, r);

    doc.layers = {result};
    doc.active = result;
    doc.editMask = false;
    return result;
}

std::shared_ptr<RasterLayer> rasterize(Document& doc, const LayerPtr& layer) {
    const bool group = isGroup(*layer);
    RectI e = group ? doc.extentOf(*layer) : layer->bounds();
    RectI w = workingRect(doc);
    // An extent can reach far beyond the picture; whatever lies more than 4096 pixels outside the
    // working rectangle is cut off.
    if (!w.isEmpty()) w = w.inflate(4096);
    RectI r = e.intersect(w);

    // The clone is drawn with neutral settings because the result carries the real ones; leaving
    // opacity 0.5 on both would show the layer at 0.25. For a group the mask stays on the clone
    // and is baked in, while other layers hand mask, effects and fill on to the result as editable
    // settings.
    LayerPtr clone = layer->clone();
    clone->visible = true;
    clone->opacity = 1;
    clone->blend = group ? BlendMode::passThrough : BlendMode::normal;
    clone->clip = false;
    clone->fill = 1;
    clone->blendIf = nullptr;
    if (!group) {
        clone->mask = nullptr;
        clone->effects = nullptr;
    }

    auto result = std::make_shared<RasterLayer>();
    result->id = layer->id;
    result->name = layer->name;
    result->visible = layer->visible;
    result->opacity = layer->opacity;
    // A raster layer has no children to pass through, so a pass-through group turns into a normal
    // layer.
    result->blend = layer->blend == BlendMode::passThrough ? BlendMode::normal : layer->blend;
    result->clip = layer->clip;
    result->lockAlpha = layer->lockAlpha;
    result->lockPixels = layer->lockPixels;
    result->lockMove = layer->lockMove;
    result->reference = layer->reference;
    result->link = layer->link;
    if (!group) {
        if (layer->mask) result->mask = layer->mask->snapshot();
        result->maskEnabled = layer->maskEnabled;
        if (layer->effects) result->effects = layer->effects->clone();
        result->fill = layer->fill;
        if (layer->blendIf) result->blendIf = layer->blendIf->clone();
        for (const auto& [key, value] : layer->keptIn)
            if (key.starts_with("effects")) result->keptIn.emplace(key, value);
    }
    compositeInto(*result->pixels, {clone}, r);

    // Compared before the swap, so that the active layer follows only if it was the one replaced.
    const bool wasActive = doc.active == layer;
    replaceLayer(doc, *layer, result);
    if (wasActive) doc.active = result;
    return result;
}

// Keeps the position in the parent's list and does nothing for a layer outside the document. The
// active layer is left alone, so callers must move it themselves.
void replaceLayer(Document& doc, const Layer& old, const LayerPtr& replacement) {
    Document::Location at = doc.locate(old);
    if (at.index < 0) return;
    std::vector<LayerPtr> list = doc.list(at.parent.get());
    list[size_t(at.index)] = replacement;
    doc.setList(at.parent.get(), std::move(list));
}

RectI contentBounds(Document& doc) {
    // The extremes start crossed over, so minX > maxX at the end means that no pixel was found.
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    for (const auto& piece : pieces(doc.layers, doc.canvas())) {
        auto bitmap = Compositor::render(doc.layers, piece);
        for (int64_t y = 0; y < bitmap->h; ++y) {
            // A pixel counts once its alpha is at least 1, which is the same as a value of
            // 0x01000000 or more. The search from the right needs no bound, since the row is known
            // to hold such a pixel.
            const uint32_t* row = bitmap->row(y);
            int64_t first = 0;
            while (first < bitmap->w && row[first] < 0x01000000u) ++first;
            if (first == bitmap->w) continue;
            int64_t last = bitmap->w - 1;
            while (row[last] < 0x01000000u) --last;
            minX = std::min(minX, piece.x + first);
            maxX = std::max(maxX, piece.x + last);
            minY = std::min(minY, piece.y + y);
            maxY = std::max(maxY, piece.y + y);
        }
    }
    if (minX > maxX) return {};
    // The maxima are inclusive: columns 13 to 17 make a width of 5.
    return RectI(minX, minY, maxX - minX + 1, maxY - minY + 1);
}

// Perspective crop

namespace {

double distance(const CropPoint& p, const CropPoint& q) { return std::hypot(p.first - q.first, p.second - q.second); }

// The divisor of the projective map at (x, y). It is zero on the line that goes to infinity and
// changes sign across it.
double denominator(const Matrix4x4& m, double x, double y) { return x * m.m14 + y * m.m24 + m.m44; }

// One plane resampled through the crop: w x h pixels at the origin, read only within area.
struct Resampler {
    // Maps result pixels back to document coordinates, so each result pixel looks up its own
    // source and no holes can appear.
    Matrix4x4 forward;
    RectI area;
    // Result size over source size; below 1 the picture shrinks.
    double reduction = 1;
    int64_t w = 1, h = 1;

    std::shared_ptr<Tiles> redrawn(const Tiles& plane) const {
        auto out = std::make_shared<Tiles>(plane.background());
        if (area.isEmpty()) return out;
        std::shared_ptr<Bitmap32> source = plane.readRect(area);
        // Halve strong reductions first so the cubic kernel never reads more than twice the result's scale.
        for (double t = reduction; t < 0.5 && source->w >= 3 && source->h >= 3; t *= 2)
            source = Ops::resize(*source, (source->w + 1) / 2, (source->h + 1) / 2, Resampling::bilinear);
        const Bitmap32& s = *source;
        // The halvings changed the bitmap's size but not the area it shows, so document distances
        // are scaled here. An area 1000 wide with reduction 0.2 is halved twice to 250, which
        // gives kx = 0.25.
        const double kx = double(s.w) / double(area.w), ky = double(s.h) / double(area.h);
        const double ax = double(area.x), ay = double(area.y);
        const double maxU = double(s.w) + 1, maxV = double(s.h) + 1;
        const Matrix4x4 m = forward;

        Bitmap32 d(w, h);
        // Each y writes only its own row and the source is only read, so rows can run in parallel
        // without locks.
        parallelFor(h, 8, [&](int64_t y) {
            uint32_t* row = d.row(y);
            const double py = double(y) + 0.5;
            for (int64_t x = 0; x < w; ++x) {
                const double px = double(x) + 0.5;
                double den = px * m.m14 + py * m.m24 + m.m44;
                // Near the line at infinity the division would blow up, so such pixels are
                // skipped.
                if (std::fabs(den) < 1e-9) continue;
                double X = (px * m.m11 + py * m.m21 + m.m41) / den;
                double Y = (px * m.m12 + py * m.m22 + m.m42) / den;
                double u = (X - ax) * kx, v = (Y - ay) * ky;
                if (u < -1 || v < -1 || u > maxU || v > maxV) continue;
                row[x] = Ops::sampleCubic(s, u, v);
            }
        });
        out->writeRect(0, 0, d);
        out->trim();
        return out;
    }
};

} // namespace

std::pair<int64_t, int64_t> perspectiveSize(const std::vector<CropPoint>& c) {
    if (c.size() < 4) return {1, 1};
    // Takes the mean of two opposite sides, at least 1: a top edge of 300 and a bottom edge of 500
    // give a width of 400. Corners run clockwise from the top left.
    auto side = [](double a, double b) { return std::max<int64_t>(1, toInt(std::round((a + b) / 2))); };
    return {side(distance(c[0], c[1]), distance(c[3], c[2])), side(distance(c[0], c[3]), distance(c[1], c[2]))};
}

bool perspectiveCrop(Document& doc, const std::vector<CropPoint>& c, int64_t w, int64_t h) {
    // All the refusals come before the first edit, so false means that the document is unchanged.
    if (c.size() != 4 || w < 1 || h < 1) return false;
    const std::vector<Warp::Point> rect{{0, 0}, {double(w), 0}, {double(w), double(h)}, {0, double(h)}};
    const std::vector<Warp::Point> corners(c.begin(), c.end());
    auto forward = Warp::homography(rect, corners);
    auto backward = Warp::homography(corners, rect);
    if (!forward || !backward) return false;
    const Matrix4x4 b = *backward;

    // Every corner must lie well on the centroid's side of the line B sends to infinity.
    double cx = (c[0].first + c[1].first + c[2].first + c[3].first) / 4;
    double cy = (c[0].second + c[1].second + c[2].second + c[3].second) / 4;
    double dc = denominator(b, cx, cy);
    if (dc == 0 || std::isnan(dc)) return false;
    // A homography is fixed only up to a factor, so the divisor's sign means nothing by itself; s
    // makes it positive on the centroid's side.
    const double s = dc > 0 ? 1 : -1;
    auto inFront = [&](double x, double y) { return s * denominator(b, x, y) > 1e-6; };
    for (const auto& p : c)
        if (!inFront(p.first, p.second)) return false;

    Resampler resample;
    resample.forward = *forward;
    resample.w = w;
    resample.h = h;
    // The stronger of the two reductions counts, measured on the longer of each pair of sides. For
    // 400 x 300 from sides of 1600 and 600 that is min(0.25, 0.5) = 0.25. The floor of 1.0 avoids
    // dividing by zero when corners coincide.
    resample.reduction = std::min(double(w) / std::max({distance(c[0], c[1]), distance(c[3], c[2]), 1.0}),
                                  double(h) / std::max({distance(c[0], c[3]), distance(c[1], c[2]), 1.0}));

    double minX = c[0].first, maxX = minX, minY = c[0].second, maxY = minY;
    for (const auto& p : c) {
        minX = std::min(minX, p.first);
        maxX = std::max(maxX, p.first);
        minY = std::min(minY, p.second);
        maxY = std::max(maxY, p.second);
    }
    // The margin of two pixels gives the cubic kernel its neighbours at the edges of the crop.
    const RectI box = RectI::ltrb(floorInt(minX) - 2, floorInt(minY) - 2, ceilInt(maxX) + 2, ceilInt(maxY) + 2);
    resample.area = workingRect(doc).intersect(box);

    // Runs the other way from the resampler, from old document coordinates to new ones, for
    // geometry that is moved and not sampled.
    const PointMap map = [b](double x, double y) -> PointD {
        double d = denominator(b, x, y);
        if (std::fabs(d) < 1e-9) return {x, y};
        return {(x * b.m11 + y * b.m21 + b.m41) / d, (x * b.m12 + y * b.m22 + b.m42) / d};
    };

    // The layers are collected first because rasterize replaces entries in the lists being walked.
    std::vector<LayerPtr> all;
    for (const auto& entry : doc.walk(true)) all.push_back(entry.layer);
    for (LayerPtr layer : all) {
        layer->frame = nullptr;
        bool flatKind = layer->kind() == LayerKind::text || layer->kind() == LayerKind::shape;
        if (auto* smart = layer->as<SmartObjectLayer>()) {
            bool front = true;
            // With a corner behind the line at infinity the mapped outline would fold over, so
            // such an object becomes plain pixels instead.
            for (int k = 0; k < 4; ++k) front = front && inFront(smart->corners[2 * k], smart->corners[2 * k + 1]);
            if (front) {
                SmartObjects::mapCorners(*smart, map);
                auto drawn = SmartObjects::draw(*smart, nullptr, CancelToken::none(), RectI(0, 0, w, h));
                // A smart object that cannot be drawn again keeps its pixels carried with the picture.
                smart->pixels = drawn ? drawn : resample.redrawn(*smart->pixels);
            } else {
                flatKind = true;
            }
        }
        // From here on layer is the replacement, so its pixels and its copied mask are the ones
        // resampled below; going on with the old layer would leave the document's new one
        // untouched.
        if (flatKind) layer = rasterize(doc, layer);
        if (auto* raster = layer->as<RasterLayer>(); raster && layer->kind() != LayerKind::smartObject) {
            raster->pixels = resample.redrawn(*raster->pixels);
            if (raster->depth) raster->depth = resample.redrawn(*raster->depth);
        }
        if (layer->mask) layer->mask = resample.redrawn(*layer->mask);
    }

    if (doc.quickMask) doc.quickMask = resample.redrawn(*doc.quickMask);
    for (const auto& channel : doc.channels) channel->pixels = resample.redrawn(*channel->pixels);

    mapPath(doc, map);
    // Guides keep their positions and only those off the new canvas go: at a width of 400, a
    // vertical guide at 400 stays and one at 401 is removed.
    std::erase_if(doc.guides, [&](const Guide& g) { return g.at < 0 || g.at > double(g.vertical ? w : h); });
    doc.selection = nullptr;
    // The size changes last, because rasterize measures the working rectangle, which includes the
    // old canvas, while the layers are being handled.
    doc.setSize(w, h);
    return true;
}

} // namespace vintor::DocOps
