#pragma once

// The pen tools, which draw the document's work path: the Pen places corner
// and curve points and edits them; the Curvature Pen clicks points the path
// curves through. The operations on the finished path are the pen's options.

#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vintor {

namespace Tools {

inline constexpr ToolId pen{"penTool", "pen"};
inline constexpr ToolId curvaturePen{"curvaturePenTool", "curvaturepen"};

} // namespace Tools

class PenTool : public Tool {
public:
    // Which part of a node is meant.
    enum class Part { node, handleIn, handleOut };
    // What the current press does.
    enum class Drag { none, newNode, move, handle };

    struct Hit {
        PathFigurePtr figure;
        int64_t index = 0;
        Part part = Part::node;
    };

    static const char* const drawingHint;

    PenTool();
    explicit PenTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    // The path being edited, the tool's own copy until a press ends.
    VectorPath path;
    // The figure new points are appended to; it lapses when path is replaced.
    PathFigurePtr drawing;
    Drag drag = Drag::none;
    // The node the press works on and the part of it dragged.
    PathNodePtr node;
    Part part = Part::node;
    // The pointer at the press (an added point's constrained position), and the
    // node as it was then.
    PathPoint from;
    PathPoint p0, in0, out0;
    // The dragged handle moves without its partner.
    bool independent = false;
    // The step the press records at its release; empty for none.
    std::string action;
    // Where the rubber band ends: the last drag position, constrained.
    PathPoint hover;

    bool busy() const override { return drawing != nullptr; }
    ToolCursor cursor() const override { return ToolCursor::crosshair; }
    std::string currentHint() const override;
    void down(const PointerInfo& info) override;
    void move(const PointerInfo& info, bool pressed) override;
    void up(const PointerInfo& info) override;
    bool keyDown(const ToolKey& key) override;
    void finish() override;
    void activate() override;
    void draw(ToolOverlay& overlay, const OverlayView& view) const override;

    // The work path afresh (an empty path without one); ends the figure in
    // progress and any press.
    void load();
    // The path as the work path: none when it has no content and no saved path
    // is active, else its flat form.
    void store();
    // The handle (6 view points), else the anchor (7), under a view point.
    std::optional<Hit> hitTest(ToolPoint view) const;
    // A new point's place: on a 45 degree line from the last point with Shift,
    // else snapped.
    PathPoint constrain(ToolPoint doc, const PointerInfo& info) const;
    // Ends the figure in progress, taking back a figure of one point.
    void finishPath();

    // The work path as a selection, filled, stroked with the brush, made into
    // a shape layer, or deleted: the option bar's path buttons.
    void makeSelection();
    void fillPath();
    void strokePath();
    void makeShape();
    void deletePath();

private:
    void runPathCommand(void (*command)(ToolHost&, VectorPath&));
    void startPress(const PathNodePtr& pressed, Part pressedPart, Drag kind, PathPoint at, std::string title);
    void dragHandle(const PointerInfo& info);
    void showHint() const;
    void redraw() const;
};

// Clicks points that the path curves through.
class CurvaturePenTool : public Tool {
public:
    static const char* const drawingHint;

    CurvaturePenTool();
    explicit CurvaturePenTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    // The index in the work path of the figure in progress.
    std::optional<int64_t> drawing;

    bool busy() const override { return drawing.has_value(); }
    ToolCursor cursor() const override { return ToolCursor::crosshair; }
    std::string currentHint() const override;
    void down(const PointerInfo& info) override;
    bool keyDown(const ToolKey& key) override;
    void finish() override { drawing.reset(); }
    void activate() override;
    void draw(ToolOverlay& overlay, const OverlayView& view) const override;

    // Every handle of the figure from the positions of its points: an inner
    // smooth point's handles lie along the line through its neighbours, a sixth
    // of their distance on each side; corners and open ends have none.
    static void smooth(PathFigure& figure);
};

} // namespace vintor
