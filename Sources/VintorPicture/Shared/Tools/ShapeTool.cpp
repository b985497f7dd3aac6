#include "VintorPicture/Shared/Tools/ShapeTool.hpp"

#include "VintorEngine/Vector/CustomShapes.hpp"
#include "VintorEngine/Vector/PathData.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorPicture/Shared/Tools/ShapeLibrary.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vintor {

const std::array<ShapeTool::KindRow, 10> ShapeTool::kinds = {{
    {ShapeKind::rectangle, "rectangle", "Rectangle"},
    {ShapeKind::roundedRectangle, "app", "Rounded Rectangle"},
    {ShapeKind::ellipse, "circle", "Ellipse"},
    {ShapeKind::line, "line.diagonal", "Line"},
    {ShapeKind::triangle, "triangle", "Triangle"},
    {ShapeKind::polygon, "pentagon", "Polygon"},
    {ShapeKind::star, "star", "Star"},
    {ShapeKind::arrow, "arrow.right", "Arrow"},
    {ShapeKind::heart, "heart", "Heart"},
    {ShapeKind::path, "seal", "Custom Shape"},
}};

ShapeTool::ShapeTool() : ShapeTool(toolRow("shape")) {}

ShapeTool::ShapeTool(const ToolEntry& row) : Tool(row) {
    style.radius = 24;
    style.sides = 5;
    style.hasFill = true;
    style.hasStroke = false;
    style.strokeWidth = 6;
    // The first built-in custom shape.
    shapeName = "Arrow";
    shapeData = "F1 M0 35 H58 V12 L100 50 L58 88 V65 H0 Z";
}

std::string ShapeTool::title(ShapeKind kind) {
    for (const KindRow& row : kinds)
        if (row.kind == kind) return row.name;
    return "Shape";
}

double ShapeTool::aspectOf(const std::optional<std::string>& data) {
    const std::optional<Vector::Outline> read = Vector::parsePathData(data ? std::string_view(*data) : "");
    if (!read) return 1;
    const RectD box = read->path.box();
    if (box.isNull() || !(box.h >= 0.01)) return 1;
    return box.w / box.h;
}

void ShapeTool::down(const PointerInfo& info) {
    finish();
    auto h = host.lock();
    if (!h) return;
    // An option edit still waiting for its step is recorded now: the revert
    // that drops a too-small shape would otherwise take the edit with it, and
    // its timer would otherwise commit the half-drawn layer under its title.
    h->flushCommit();
    Document& doc = h->document();

    auto spec = style.clone();
    if (!fillChosen) spec->fill = h->foreground();
    start = snapped(info.doc);
    spec->x = start.x;
    spec->y = start.y;
    spec->w = 0;
    spec->h = 0;
    spec->angle = 0;
    std::string base = title(spec->kind);
    if (spec->kind == ShapeKind::path) {
        spec->pathData = shapeData;
        spec->mirror = false;
        base = shapeName;
    }

    auto layer = std::make_shared<ShapeLayer>();
    layer->name = doc.uniqueName(base);
    layer->shape = spec;
    making = doc.add(layer);
}

void ShapeTool::move(const PointerInfo& info, bool pressed) {
    auto h = host.lock();
    if (!h || !making || !pressed) return;
    Document& doc = h->document();
    ShapeSpec& spec = *making->shape;
    // The moving corner snaps unless Shift holds the proportions.
    const ToolPoint at = info.shift ? info.doc : snapped(info.doc);
    double dx = at.x - start.x;
    double dy = at.y - start.y;

    if (spec.kind == ShapeKind::line) {
        if (info.shift) {
            const double r = std::hypot(dx, dy);
            const double step = std::numbers::pi / 4;
            const double a = std::round(std::atan2(dy, dx) / step) * step;
            dx = r * std::cos(a);
            dy = r * std::sin(a);
        }
        spec.x = start.x;
        spec.y = start.y;
        spec.w = dx;
        spec.h = dy;
    } else {
        if (info.shift && spec.kind != ShapeKind::path) {
            const double m = std::max(std::fabs(dx), std::fabs(dy));
            dx = dx < 0 ? -m : m;
            dy = dy < 0 ? -m : m;
        } else if (info.shift) {
            // The shape's own proportions, fitted inside the dragged box.
            const double aspect = aspectOf(spec.pathData);
            const double ratio = std::fabs(dx) / std::max(std::fabs(dy), 0.000001);
            if (ratio > aspect)
                dx = std::copysign(std::fabs(dy) * aspect, dx);
            else
                dy = dx == 0 ? 0 : std::copysign(std::fabs(dx) / aspect, dy);
        }
        if (info.option) {
            spec.x = start.x - dx;
            spec.y = start.y - dy;
            spec.w = 2 * dx;
            spec.h = 2 * dy;
        } else {
            spec.x = start.x;
            spec.y = start.y;
            spec.w = dx;
            spec.h = dy;
        }
        spec.x = std::round(spec.x);
        spec.y = std::round(spec.y);
        spec.w = std::round(spec.w);
        spec.h = std::round(spec.h);
    }

    const RectI before = making->pixels->tileBounds();
    // A custom shape of no width or height would be drawn at its own size.
    if (spec.kind == ShapeKind::path && (spec.w == 0 || spec.h == 0))
        making->pixels = std::make_shared<Tiles>(0u);
    else
        Vector::render(*making);
    doc.invalidate(before.unionWith(making->pixels->tileBounds()));
}

void ShapeTool::up(const PointerInfo&) {
    auto h = host.lock();
    if (!h || !making) return;
    const ShapeSpec& spec = *making->shape;
    double size = 0;
    if (spec.kind == ShapeKind::line)
        size = std::fabs(spec.w) + std::fabs(spec.h);
    else if (std::fabs(spec.w) >= 2)
        size = std::fabs(spec.h);
    const ShapeKind kind = spec.kind;
    making = nullptr;
    if (!(size >= 2))
        h->revertHistory();
    else
        h->commit(title(kind));
    h->reloadLayers();
}

void ShapeTool::finish() {
    if (!making) return;
    making = nullptr;
    auto h = host.lock();
    if (!h) return;
    h->revertHistory();
    h->reloadLayers();
}

void ShapeTool::change(const std::string& title, const std::function<void(ShapeSpec&)>& edit) {
    edit(style);
    auto h = host.lock();
    if (!h || making) return;
    Document& doc = h->document();
    auto* layer = as<ShapeLayer>(doc.active.get());
    if (!layer || !layer->shape) return;
    edit(*layer->shape);
    Vector::render(*layer);
    doc.invalidateAll();
    h->commitSoon(title);
}

void ShapeTool::showPicker(QObject* anchor) {
    if (auto h = host.lock()) h->showShapePicker(*this, anchor);
}

void ShapeTool::chooseShape(const std::string& name, const std::string& data) {
    shapeName = name;
    shapeData = data;
    style.kind = ShapeKind::path;
    if (auto h = host.lock()) h->rebuildOptions();
}

void ShapeTool::deleteShape(const std::string& name) {
    auto h = host.lock();
    if (!h) return;
    if (!h->confirm("Delete the shape \u201c" + name + "\u201d?", "It is gone from every picture's Custom Shape picker.",
                    "Delete"))
        return;
    if (const std::optional<std::string> failed = ShapeLibrary::remove(name)) {
        h->toast("The shape \u201c" + name + "\u201d could not be deleted: " + *failed + ".", false);
        return;
    }
    if (shapeName == name) {
        const CustomShapes::Shape& first = CustomShapes::builtIn().front();
        chooseShape(first.name, first.data);
    }
    h->toast("Deleted the shape \u201c" + name + "\u201d.", false);
}

} // namespace vintor
