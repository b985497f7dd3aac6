#include "VintorPicture/Shared/Tools/ShapeTool.hpp"

#include "VintorEngine/Vector/CustomShapes.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorPicture/Shared/Tools/ShapeLibrary.hpp"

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
