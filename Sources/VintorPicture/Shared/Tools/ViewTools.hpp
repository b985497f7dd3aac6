#pragma once

// The tools that change only the view, never the picture: the hand pans, the
// zoom tool zooms, the rotate view tool turns the canvas. They act through
// the host's canvas and make no undo steps.

#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <QPointer>
#include <optional>

namespace vintor {

namespace Tools {

inline constexpr ToolId hand{"handTool", "hand"};
inline constexpr ToolId rotateView{"rotateViewTool", "rotateview"};
inline constexpr ToolId zoom{"zoomTool", "zoom"};

} // namespace Tools

class HandTool : public Tool {
public:
    explicit HandTool(const ToolEntry& row) : Tool(row) {}
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    // The view point where the drag began; none when idle.
    std::optional<ToolPoint> start;
    // The canvas's pan when the drag began.
    ToolPoint startPan;

    bool busy() const override { return start.has_value(); }
    void down(const PointerInfo& info) override;
    void move(const PointerInfo& info, bool pressed) override;
    void up(const PointerInfo& info) override;
    void finish() override { start.reset(); }
    ToolCursor cursor() const override { return start ? ToolCursor::closedHand : ToolCursor::openHand; }
};

class ZoomTool : public Tool {
public:
    explicit ZoomTool(const ToolEntry& row) : Tool(row) {}
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    // The view point of the press.
    ToolPoint from;
    // The canvas's zoom at the press.
    double zoom0 = 1;
    // The press has turned into a drag-zoom.
    bool dragged = false;

    void down(const PointerInfo& info) override;
    void move(const PointerInfo& info, bool pressed) override;
    void up(const PointerInfo& info) override;
    ToolCursor cursor() const override { return ToolCursor::crosshair; }
};

class RotateViewTool : public Tool {
public:
    explicit RotateViewTool(const ToolEntry& row) : Tool(row) {}
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    // The press point as seen on screen.
    ToolPoint from;
    // The canvas's angle at the press, in degrees.
    double angle0 = 0;
    bool turning = false;

    bool busy() const override { return turning; }
    void down(const PointerInfo& info) override;
    void move(const PointerInfo& info, bool pressed) override;
    void up(const PointerInfo&) override { turning = false; }
    void finish() override { turning = false; }
    bool keyDown(const ToolKey& key) override;
    ToolCursor cursor() const override { return ToolCursor::pointingHand; }
    // Keeps the bar's angle field in step with the view.
    void viewChanged() override;
    void barControlMade(const std::string& itemId, QObject* control) override;

    // The options bar's angle field while the bar shows this tool; it has a
    // show(double) slot.
    QPointer<QObject> angleField;
};

} // namespace vintor
