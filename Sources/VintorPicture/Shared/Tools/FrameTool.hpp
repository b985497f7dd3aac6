#pragma once

// The frame tool draws frames that a placed picture fills: raster layers that
// carry a rectangle or an ellipse and a mask of that shape. The frame outlines
// the canvas draws after the picture's border come from here too; the frame
// tool draws them itself, every one outlined, while it is in use.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <optional>

namespace vintor {

namespace Tools {

inline constexpr ToolId frame{"frameTool", "frame"};

} // namespace Tools

class FrameTool : public Tool {
public:
    FrameTool();
    explicit FrameTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    // The next frame is elliptical rather than rectangular.
    bool ellipse = false;
    // The frame layer being drawn; not yet a step of its own.
    std::shared_ptr<RasterLayer> making;
    // Where the drag began, snapped; moves with the pointer while Space is held.
    ToolPoint start;
    // The last snapped pointer point of the drag; none before its first move.
    std::optional<ToolPoint> lastEnd;

    bool busy() const override { return making != nullptr; }
    ToolCursor cursor() const override { return ToolCursor::crosshair; }
    void down(const PointerInfo& info) override;
    void move(const PointerInfo& info, bool pressed) override;
    void up(const PointerInfo& info) override;
    void finish() override;
    void draw(ToolOverlay& overlay, const OverlayView& view) const override;

    // The outlines of the document's shown frames, in document pixels, as the
    // canvas draws them: with outlines off only the empty frames, which carry
    // a cross; with outlines on every frame.
    static void frameShapes(const Document& document, bool outlines, ToolOverlay& overlay);
    // The frame tool: the canvas leaves the frames to it.
    static bool isFrameTool(const Tool* tool);
};

} // namespace vintor
