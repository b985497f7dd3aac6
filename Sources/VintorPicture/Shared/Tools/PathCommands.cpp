/*
 * Turns the document's work path into a selection, painted pixels or a shape layer, or deletes it.
 * Commands that need the geometry first reload the caller's path from the document, replacing the
 * figures it held, and stop with a message when it is empty. Fill and stroke then get the plane to
 * paint on, change its tiles directly, and invalidate the changed area before committing one step.
 */
#include "VintorPicture/Shared/Tools/PathCommands.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"

#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorEngine/Vector/Render.hpp"

namespace vintor::PathCommands {

namespace {

// The path becomes the document's work path as it is now; false, after
// saying so, when that has nothing to work with.
bool loadWorkPath(ToolHost& host, VectorPath& path) {
    const std::optional<PathData>& work = host.document().workPath();
    path.figures = work ? VectorPath::load(*work)->figures : std::vector<PathFigurePtr>{};
    if (!path.isEmpty()) return true;
    host.toast(noPath, false);
    return false;
}

// The foreground colour, or its grey on a mask-like plane.
uint32_t paintColour(const ToolHost& host, const PixelTarget& target) {
    return target.onMask ? maskColour(host.foreground()) : host.foreground();
}

// A mask-like plane has no transparency to keep.
bool keepsTransparency(const PixelTarget& target) { return !target.onMask && target.layer && target.layer->lockAlpha; }

SelectionPtr areaOf(const Document& doc, const VectorPath& path) {
    return path.toSelection(doc.width(), doc.height(), true);
}

} // namespace

void makeSelection(ToolHost& host, VectorPath& path) {
    if (!loadWorkPath(host, path)) return;
    host.setSelection(areaOf(host.document(), path), "Make Selection");
}

void fillPath(ToolHost& host, VectorPath& path) {
    if (!loadWorkPath(host, path)) return;
    const std::optional<PixelTarget> target = host.pixelTarget("fill");
    if (!target) return;
    Document& doc = host.document();
    SelectionPtr area = areaOf(doc, path);
    // The fill never reaches outside the current selection.
    if (area && doc.selection)
        area = Select::nullIfEmpty(Select::combine(doc.selection, area, SelectMode::intersect));
    // The path and the selection do not overlap, so nothing is painted and no step is made.
    if (!area) return;
    const RectI changed = Ops::fill(*target->tiles, doc.canvas(), paintColour(host, *target), area, 255,
                                    BlendMode::normal, keepsTransparency(*target));
    doc.invalidate(changed);
    host.commit("Fill Path");
}

void strokePath(ToolHost& host, VectorPath& path) {
    if (!loadWorkPath(host, path)) return;
    const std::optional<PixelTarget> target = host.pixelTarget("stroke");
    if (!target) return;
    Document& doc = host.document();
    const auto brushTool = toolOf<PaintTool>(host, Tools::brush);
    // A copy, so setting the back colour below leaves the brush tool's own settings alone. Without
    // a brush tool the default settings are used.
    BrushSettings brush = brushTool ? brushTool->brush : BrushSettings{};
    brush.backColour = host.background();
    const uint32_t colour = paintColour(host, *target);
    const bool lockAlpha = keepsTransparency(*target);

    RectI changed;
    for (const Polyline& line : path.flatten(1)) {
        if (line.points.empty()) continue;
        // A new stroke for each line, so that no paint joins the end of one figure to the start of
        // the next.
        Stroke stroke(target->tiles, brush, StrokeKind::paint, colour, doc.selection, lockAlpha);
        for (const auto& [x, y] : line.points) changed = changed.unionWith(stroke.to(x, y, 1));
        // A closed line with points A, B, C, D gets a fifth call back to A, which paints the side
        // from D to A.
        if (line.closed) {
            const auto& [x, y] = line.points.front();
            changed = changed.unionWith(stroke.to(x, y, 1));
        }
    }
    doc.invalidate(changed);
    host.commit("Stroke Path");
}

void makeShape(ToolHost& host, VectorPath& path) {
    if (!loadWorkPath(host, path)) return;
    const RectD box = path.bounds();
    if (box.isNull() || (box.w == 0 && box.h == 0)) return;
    if (!roomToInsert(host, "Shape from Path")) return;
    Document& doc = host.document();

    auto shape = std::make_shared<ShapeSpec>();
    shape->kind = ShapeKind::path;
    // Taken before the figures are cleared further down; afterwards the path would be empty.
    shape->pathData = path.toData();
    shape->x = box.x;
    shape->y = box.y;
    shape->w = box.w;
    shape->h = box.h;
    shape->hasFill = true;
    shape->fill = host.foreground();
    auto layer = std::make_shared<ShapeLayer>();
    layer->name = doc.uniqueName("Shape");
    layer->shape = shape;
    doc.add(layer);
    Vector::render(*layer);

    // A saved path it showed stays in the list, no longer shown.
    doc.setWorkPath(std::nullopt);
    // The caller's path is separate from the document's work path, so both have to be emptied.
    path.figures.clear();
    doc.invalidateAll();
    host.commit("Shape from Path");
    host.reloadLayers();
}

void deletePath(ToolHost& host, VectorPath& path) {
    Document& doc = host.document();
    if (!doc.workPath()) return;
    // Without a valid index the work path is not one of the saved paths, and the list stays
    // untouched.
    if (doc.activePath >= 0 && doc.activePath < int64_t(doc.paths.size())) {
        const int64_t shown = doc.activePath;
        // Reset because the erase moves later paths down: after removing index 1 of three, the old
        // index 2 would otherwise count as the active path.
        doc.activePath = -1;
        doc.paths.erase(doc.paths.begin() + shown);
    }
    doc.setWorkPath(std::nullopt);
    path.figures.clear();
    // The step's history change rebuilds a Paths list on show.
    host.commit("Delete Path");
    host.redrawCanvas();
}

} // namespace vintor::PathCommands
