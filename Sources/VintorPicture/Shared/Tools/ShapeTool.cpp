/*
 * Turns a drag into a shape layer and builds the option items that style it. A press clones the
 * tool's style into a new, uncommitted layer; moves rewrite that layer's spec from the drag's
 * start point and redraw it; the release commits one step or reverts a tiny shape. The pointer to
 * the layer being made ties these calls together, and while it is null moves and releases do
 * nothing. Style edits go through one function that changes the style and, between drags, the
 * active shape layer as well.
 */
#include "VintorPicture/Shared/Tools/ShapeTool.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"

#include "VintorEngine/Vector/CustomShapes.hpp"
#include "VintorEngine/Vector/PathData.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorPicture/Shared/Tools/ShapeLibrary.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vintor {

namespace {

// The tool table's rows of the tools of this file.
const ToolRegistration shapeToolRows{
    {Tools::shape, "Shape", "square.on.circle", "U",
     "Drag to draw the shape.  Shift: equal sides  \u00b7  Alt: from the centre", ToolSlots::shape, 0, makeTool<ShapeTool>},
};

} // namespace

// A row's index is the value the options bar's kind choice reads and writes, so a new kind becomes
// selectable by gaining a row here. The names also serve as layer names and step titles through
// title().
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

ShapeTool::ShapeTool() : ShapeTool(toolRow(Tools::shape)) {}

ShapeTool::ShapeTool(const ToolEntry& row) : Tool(row) {
    style.radius = 24;
    style.sides = 5;
    style.hasFill = true;
    style.hasStroke = false;
    style.strokeWidth = 6;
    // The first built-in custom shape.
    shapeName = "Arrow";
    // The outline spans 0 to 100 across and 12 to 88 down, so aspectOf gives 100 / 76, about 1.32,
    // for it.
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
    // Written as a negated comparison so that a NaN height also falls back to 1. The test keeps
    // the division below from meeting a zero or nearly zero height.
    if (box.isNull() || !(box.h >= 0.01)) return 1;
    return box.w / box.h;
}

void ShapeTool::down(const PointerInfo& info) {
    // A shape still being drawn is reverted first, so making never passes from one unfinished
    // layer straight to another.
    finish();
    auto h = host.lock();
    if (!h) return;
    // An option edit still waiting for its step is recorded now: the revert
    // that drops a too-small shape would otherwise take the edit with it, and
    // its timer would otherwise commit the half-drawn layer under its title.
    h->flushCommit();
    // Asked before anything is added, so a refusal leaves nothing to revert.
    if (!roomToInsert(*h, title(style.kind))) return;
    Document& doc = h->document();

    // The layer gets its own copy because move() writes the drag's position and size into the
    // layer's spec, and the style must not pick those up.
    auto spec = style.clone();
    // The foreground colour goes into the copy alone; style.fill stays as it was until the user
    // picks a fill.
    if (!fillChosen) spec->fill = h->foreground();
    start = snapped(info.doc);
    spec->x = start.x;
    spec->y = start.y;
    // A press without a drag leaves the size at zero, which up() treats as too small and reverts.
    spec->w = 0;
    spec->h = 0;
    spec->angle = 0;
    std::string base = title(spec->kind);
    // A custom shape takes its path and layer name from the chosen shape, while the step at the
    // release is still titled by the kind, "Custom Shape".
    if (spec->kind == ShapeKind::path) {
        spec->pathData = shapeData;
        spec->mirror = false;
        base = shapeName;
    }

    auto layer = std::make_shared<ShapeLayer>();
    layer->name = doc.uniqueName(base);
    layer->shape = spec;
    // From here busy() is true, and move() and up() act on this layer until one of up() or
    // finish() clears the pointer.
    making = doc.add(layer);
}

// Works out the whole geometry from start on each call instead of adding to the last one, so
// pressing or letting go of Shift or Alt in mid-drag takes full effect at the next move.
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
        // Turns the line to the nearest multiple of 45 degrees and keeps its length. A drag of
        // (10, 8) is 12.81 long at 38.7 degrees, so it becomes 45 degrees and about (9.06, 9.06).
        if (info.shift) {
            const double r = std::hypot(dx, dy);
            const double step = std::numbers::pi / 4;
            const double a = std::round(std::atan2(dy, dx) / step) * step;
            dx = r * std::cos(a);
            dy = r * std::sin(a);
        }
        // For a line, w and h are the signed offset of its far end. Lines take no notice of Alt
        // and are not rounded to whole pixels, which would pull a Shift-held angle off its
        // multiple.
        spec.x = start.x;
        spec.y = start.y;
        spec.w = dx;
        spec.h = dy;
    } else {
        // The longer side sets both, and each keeps its own direction: (30, -12) becomes (30,
        // -30). An offset of exactly zero counts as positive.
        if (info.shift && spec.kind != ShapeKind::path) {
            const double m = std::max(std::fabs(dx), std::fabs(dy));
            dx = dx < 0 ? -m : m;
            dy = dy < 0 ? -m : m;
        } else if (info.shift) {
            // The shape's own proportions, fitted inside the dragged box.
            const double aspect = aspectOf(spec.pathData);
            // The side that is too long for the aspect is shortened. With an aspect of 2, a drag
            // of 300 by 100 has ratio 3 and becomes 200 by 100, while 100 by 100 has ratio 1 and
            // becomes 100 by 50. The small floor under the divisor keeps a level drag from
            // dividing by zero; such a drag ends with both sides zero.
            const double ratio = std::fabs(dx) / std::max(std::fabs(dy), 0.000001);
            if (ratio > aspect)
                dx = std::copysign(std::fabs(dy) * aspect, dx);
            else
                dy = dx == 0 ? 0 : std::copysign(std::fabs(dx) / aspect, dy);
        }
        // Alt makes start the centre, so the box reaches equally far on both sides. From (100,
        // 100), a drag of (30, 20) gives x 70, y 80, w 60 and h 40.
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
        // Position and size land on whole pixels. Width and height may still be negative when the
        // drag runs left or up.
        spec.x = std::round(spec.x);
        spec.y = std::round(spec.y);
        spec.w = std::round(spec.w);
        spec.h = std::round(spec.h);
    }

    // Taken before the redraw changes the pixels. Invalidating the old and new bounds together
    // also repaints the area that a shrinking shape has left.
    const RectI before = making->pixels->tileBounds();
    // A custom shape of no width or height would be drawn at its own size.
    if (spec.kind == ShapeKind::path && (spec.w == 0 || spec.h == 0))
        making->pixels = std::make_shared<Tiles>(0u);
    else
        Vector::render(*making);
    // Only the picture is refreshed here; no step is recorded until the release.
    doc.invalidate(before.unionWith(making->pixels->tileBounds()));
}

// Decides between keeping and dropping the layer from the spec that the last move() left, without
// reading the release position.
void ShapeTool::up(const PointerInfo&) {
    auto h = host.lock();
    if (!h || !making) return;
    const ShapeSpec& spec = *making->shape;
    // A line is measured by |w| + |h|, so a level or upright one can pass. Other kinds need 2
    // pixels both ways: 1 by 50 leaves size at 0, and 50 by 1 gives 1, so both are dropped.
    double size = 0;
    if (spec.kind == ShapeKind::line)
        size = std::fabs(spec.w) + std::fabs(spec.h);
    else if (std::fabs(spec.w) >= 2)
        size = std::fabs(spec.h);
    // spec refers into the layer that making holds, so the kind is copied out before the pointer
    // is let go.
    const ShapeKind kind = spec.kind;
    making = nullptr;
    // The negated comparison sends a NaN size to the revert as well.
    if (!(size >= 2))
        h->revertHistory();
    else
        h->commit(title(kind));
    h->reloadLayers();
}

void ShapeTool::finish() {
    if (!making) return;
    // Cleared before the host is looked up, so the tool is idle afterwards even if the host is
    // gone.
    making = nullptr;
    auto h = host.lock();
    if (!h) return;
    h->revertHistory();
    h->reloadLayers();
}

void ShapeTool::change(const std::string& title, const std::function<void(ShapeSpec&)>& edit) {
    // The style takes the edit first and without conditions, so the next shape has it even when
    // there is no host or the active layer is of another type.
    edit(style);
    auto h = host.lock();
    // During a drag the edit stops at the style: the layer being drawn keeps the copy that down()
    // made.
    if (!h || making) return;
    Document& doc = h->document();
    auto* layer = as<ShapeLayer>(doc.active.get());
    if (!layer || !layer->shape) return;
    // Edits the layer's spec in place, so option closures holding the same spec read the new value
    // without the list being rebuilt.
    edit(*layer->shape);
    Vector::render(*layer);
    doc.invalidateAll();
    // The step stays pending for a while, which is why down() flushes it before starting a layer.
    h->commitSoon(title);
}

void ShapeTool::showPicker(QObject* anchor) {
    if (auto h = host.lock()) h->showShapePicker(*this, anchor);
}

void ShapeTool::chooseShape(const std::string& name, const std::string& data) {
    shapeName = name;
    shapeData = data;
    style.kind = ShapeKind::path;
    // The custom shape item exists only for ShapeKind::path and carries the shape's name, so the
    // list has to be made again.
    if (auto h = host.lock()) h->rebuildOptions();
}

void ShapeTool::deleteShape(const std::string& name) {
    auto h = host.lock();
    if (!h) return;
    if (!h->confirm("Delete the shape \u201c" + name + "\u201d?", "It is gone from every picture's Custom Shape picker.",
                    "Delete"))
        return;
    // A returned value is the reason for the failure; an empty optional means the shape was
    // removed. Returning here leaves the tool's current shape as it is.
    if (const std::optional<std::string> failed = ShapeLibrary::remove(name)) {
        h->toast("The shape \u201c" + name + "\u201d could not be deleted: " + *failed + ".", false);
        return;
    }
    // shapeData would otherwise go on drawing a shape that is no longer in the library. The
    // fallback relies on the built-in list having at least one entry.
    if (shapeName == name) {
        const CustomShapes::Shape& first = CustomShapes::builtIn().front();
        chooseShape(first.name, first.data);
    }
    h->toast("Deleted the shape \u201c" + name + "\u201d.", false);
}

// The options bar's items

namespace ToolOptions {

namespace {

// A shape slider over one number of the edited shape, stored rounded.
OptionItem shapeSlider(const char* id, const char* title, double min, double max, std::string (*format)(double),
                       double width, const char* step, const std::shared_ptr<ShapeTool>& tool,
                       const std::function<ShapeSpec&()>& edited, double ShapeSpec::*field) {
    // Reads go through edited, but writes go through change(), which reaches both the style and
    // the active layer. The step title is copied into a std::string because the closure outlives
    // this call.
    return item(id, title,
                OptionItem::Slider{min, max, false, format, [edited, field] { return edited().*field; },
                                   [tool, field, step = std::string(step)](double v) {
                                       const double whole = static_cast<double>(wholeValue(v));
                                       tool->change(step, [field, whole](ShapeSpec& s) { s.*field = whole; });
                                   }},
                width);
}

void addShapeItems(std::vector<OptionItem>& list, const std::shared_ptr<ShapeTool>& tool,
                   const std::weak_ptr<ToolHost>& host) {
    // The active shape layer's shape when the list is made, else the tool's style.
    std::shared_ptr<ShapeSpec> layerShape;
    // Looked up once, when the list is built. Sharing ownership keeps the spec valid for the
    // closures, which go on reading this layer's spec until a new list replaces them.
    if (auto h = host.lock())
        if (auto* layer = as<ShapeLayer>(h->document().active.get())) layerShape = layer->shape;
    const std::function<ShapeSpec&()> edited = [tool, layerShape]() -> ShapeSpec& {
        return layerShape ? *layerShape : tool->style;
    };

    std::string names;
    std::vector<std::string> symbols, tips;
    for (const ShapeTool::KindRow& row : ShapeTool::kinds) {
        names += (names.empty() ? "" : ", ") + std::string(row.name);
        symbols.emplace_back(row.symbol);
        tips.emplace_back(row.name);
    }
    list.push_back(item("shape.kind", names,
                        OptionItem::SymbolChoice{symbols, tips,
                                                 [tool] {
                                                     // Finds the row by kind, since the table's order
                                                     // differs from the enum's; a kind without a row
                                                     // shows as the first.
                                                     for (size_t i = 0; i < ShapeTool::kinds.size(); ++i)
                                                         if (ShapeTool::kinds[i].kind == tool->style.kind)
                                                             return static_cast<int64_t>(i);
                                                     return int64_t(0);
                                                 },
                                                 [tool, host](int64_t i) {
                                                     if (i < 0 || i >= static_cast<int64_t>(ShapeTool::kinds.size()))
                                                         return;
                                                     // The next shape's kind; the active layer keeps its own.
                                                     tool->style.kind = ShapeTool::kinds[static_cast<size_t>(i)].kind;
                                                     if (auto h = host.lock()) h->rebuildOptions();
                                                 }}));
    // Depends on the tool's own kind and not on the active layer's, because this item chooses what
    // the next drag draws.
    if (tool->style.kind == ShapeKind::path)
        list.push_back(item("shape.custom", tool->shapeName, OptionItem::CustomShapes{tool}, 90,
                            "Shape: " + tool->shapeName + "  (click for more shapes)"));
    list.push_back(item("shape.fill", "Fill",
                        OptionItem::Check{[edited] { return edited().hasFill; },
                                          [tool](bool v) {
                                              tool->change("Shape Fill", [v](ShapeSpec& s) { s.hasFill = v; });
                                          }}));
    list.push_back(item("shape.fillColour", "Fill colour",
                        OptionItem::Colour{[tool, host, layerShape]() -> uint32_t {
                                               // The colour shown is the active layer's fill, else
                                               // the picked colour, else the foreground that down()
                                               // would use, with opaque black when the host is
                                               // gone.
                                               if (layerShape) return layerShape->fill;
                                               if (tool->fillChosen) return tool->style.fill;
                                               auto h = host.lock();
                                               return h ? h->foreground() : 0xFF000000u;
                                           },
                                           [tool](uint32_t c) {
                                               // From now on down() keeps the style's fill instead
                                               // of taking the foreground colour.
                                               tool->fillChosen = true;
                                               tool->change("Shape Fill", [c](ShapeSpec& s) { s.fill = c; });
                                           }}));
    list.push_back(item("shape.outline", "Outline",
                        OptionItem::Check{[edited] { return edited().hasStroke; },
                                          [tool](bool v) {
                                              tool->change("Shape Outline", [v](ShapeSpec& s) { s.hasStroke = v; });
                                          }}));
    list.push_back(item("shape.outlineColour", "Outline colour",
                        OptionItem::Colour{[edited] { return edited().stroke; },
                                           [tool](uint32_t c) {
                                               tool->change("Shape Outline", [c](ShapeSpec& s) { s.stroke = c; });
                                           }}));
    list.push_back(shapeSlider("shape.width", "Width", 1, 200, roundedPixels, 70, "Outline Width", tool, edited,
                               &ShapeSpec::strokeWidth));
    // The items below follow the shape being edited: with a star layer active, Sides and Inset
    // appear even if the next shape is to be an ellipse.
    const ShapeKind kind = edited().kind;
    if (kind == ShapeKind::roundedRectangle)
        list.push_back(shapeSlider("shape.corners", "Corners", 0, 500, roundedPixels, 80, "Corner Radius", tool, edited,
                                   &ShapeSpec::radius));
    if (kind == ShapeKind::polygon || kind == ShapeKind::star)
        list.push_back(item("shape.sides", "Sides",
                            OptionItem::Slider{3, 32, false, roundedNumber,
                                               [edited] { return static_cast<double>(edited().sides); },
                                               [tool](double v) {
                                                   const int64_t n = wholeValue(v);
                                                   tool->change("Sides", [n](ShapeSpec& s) { s.sides = n; });
                                               }},
                            70));
    if (kind == ShapeKind::star)
        list.push_back(item("shape.inset", "Inset",
                            OptionItem::Slider{5, 95, false, roundedPercent, [edited] { return edited().inset * 100; },
                                               [tool](double v) {
                                                   // The slider works in percent and the spec holds a
                                                   // fraction: 38 is stored as 0.38 and read back times
                                                   // 100.
                                                   const double inset = static_cast<double>(wholeValue(v)) / 100;
                                                   tool->change("Star Inset", [inset](ShapeSpec& s) { s.inset = inset; });
                                               }},
                            70));
}

} // namespace

} // namespace ToolOptions

std::optional<std::vector<OptionItem>> ShapeTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    // The items' closures outlive this call, so they are given shared ownership of the tool.
    ToolOptions::addShapeItems(list, ToolOptions::held(*this), host);
    return list;
}

} // namespace vintor
