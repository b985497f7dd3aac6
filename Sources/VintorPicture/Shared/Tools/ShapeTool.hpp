#pragma once

// The shape tool: a drag adds a shape layer drawn from the tool's style, one
// undo step at the release; its option edits also reach the active shape layer.

#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <string>

class QObject;

namespace vintor {

namespace Tools {

inline constexpr ToolId shape{"shapeTool", "shape"};

} // namespace Tools

class ShapeTool : public Tool {
public:
    struct KindRow {
        ShapeKind kind;
        const char* symbol;
        const char* name;
    };
    // The kinds in the order the options show them (not ShapeKind's order).
    static const std::array<KindRow, 10> kinds;

    ShapeTool();
    explicit ShapeTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    // What the next shape is made with.
    ShapeSpec style;
    // The user has picked a fill colour; until then new shapes take the foreground colour.
    bool fillChosen = false;
    // The layer being drawn; null when idle.
    std::shared_ptr<ShapeLayer> making;
    // Where the current drag began, snapped, in document pixels.
    ToolPoint start;
    // The custom shape that Custom Shape draws, and its path data.
    std::string shapeName;
    std::string shapeData;

    bool busy() const override { return making != nullptr; }
    ToolCursor cursor() const override { return ToolCursor::crosshair; }
    // Adds the new layer (uncommitted), resizes it with the drag, and commits
    // it at the release unless it is under 2 pixels, which drops it unseen.
    void down(const PointerInfo& info) override;
    void move(const PointerInfo& info, bool pressed) override;
    void up(const PointerInfo& info) override;
    // Drops the shape being drawn without a step.
    void finish() override;

    // The kind's title in kinds, which names new layers and steps; "Shape" for
    // a kind missing from the table.
    static std::string title(ShapeKind kind);
    // Width over height of a path-data text's bounds; 1 when it does not
    // parse, has no bounds or is flatter than 0.01.
    static double aspectOf(const std::optional<std::string>& data);

    // Applies one option edit to the style and, when the active layer is a
    // shape layer and no shape is being drawn, to that layer as a step titled
    // title (edits of one title in quick succession make one step).
    void change(const std::string& title, const std::function<void(ShapeSpec&)>& edit);
    // Opens the custom shape picker under a control of the options bar.
    void showPicker(QObject* anchor);
    // The open custom shape picker; null when none is shown.
    QPointer<QObject> pickerPopover;
    // Makes the tool draw this custom shape (its kind becomes Custom Shape)
    // and shows its options again; the active layer is not touched.
    void chooseShape(const std::string& name, const std::string& data);
    // Asks, then deletes one of the user's own shapes and says so in the
    // status bar; the tool goes back to the first built-in shape when it drew
    // the deleted one. A file that cannot be removed is reported and kept.
    void deleteShape(const std::string& name);
};

} // namespace vintor
