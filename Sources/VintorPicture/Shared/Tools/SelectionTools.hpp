#pragma once

// The marquees and the lassos. The wand, the eyedropper and the move tool
// have their own headers, included here too.

#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Shared/Tools/WandTool.hpp"

#include <cstdint>

namespace vintor {

namespace Tools {

inline constexpr ToolId marquee{"marqueeTool", "marquee"};
inline constexpr ToolId ellipse{"ellipseTool", "ellipse"};
inline constexpr ToolId lasso{"lassoTool", "lasso"};
inline constexpr ToolId polyLasso{"polyLassoTool", "polylasso"};

} // namespace Tools

// The rectangular and the elliptical marquee; the shared SelectOptions say
// how a new selection joins the old one.
class MarqueeTool : public Tool {
public:
    // The rectangular marquee.
    MarqueeTool();
    // The row decides the shape: the "ellipse" row is the elliptical marquee.
    explicit MarqueeTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    bool busy() const override { return dragging; }
    // A press inside the selection (new mode) drags its outline; anywhere
    // else it starts a box. The document changes only at the release.
    void down(const PointerInfo& info) override;
    void move(const PointerInfo& info, bool pressed) override;
    void up(const PointerInfo& info) override;
    // Drops the gesture without a step.
    void finish() override;
    ToolCursor cursor() const override { return ToolCursor::crosshair; }
    void draw(ToolOverlay& overlay, const OverlayView& view) const override;

    // The box being drawn, in whole document pixels: Shift makes it square and
    // Alt draws it from the press point out, once each key has been pressed
    // after the press.
    struct Box {
        double x = 0, y = 0, w = 0, h = 0;
    };
    Box box() const;

    bool ellipse = false;
    bool dragging = false;
    bool moving = false;
    // A key held at the press chose the mode; it shapes the box only once it has been let go.
    bool constrainOk = true;
    bool centreOk = true;
    SelectMode mode = SelectMode::new_;
    ToolPoint start;
    ToolPoint now;
    // The document's selection at the press.
    SelectionPtr moveFrom;
    // The keys of the latest pointer event.
    bool shift = false;
    bool option = false;

private:
    // The pointer snapped to guides and grid, then rounded to whole pixels.
    ToolPoint pixelAt(const PointerInfo& info) const;
    void takeKeys(const PointerInfo& info);
};

// The freehand lasso and the polygonal lasso.
class LassoTool : public Tool {
public:
    // The freehand lasso.
    LassoTool();
    // The "polylasso" row clicks from corner to corner.
    explicit LassoTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    bool busy() const override { return drawing || (polygonal && !pts.empty()); }
    void down(const PointerInfo& info) override;
    void move(const PointerInfo& info, bool pressed) override;
    void up(const PointerInfo& info) override;
    // Return or Enter closes the polygon, Delete or Backspace takes back its
    // last corner, Esc all of them; only while corners are being collected.
    bool keyDown(const ToolKey& key) override;
    // Drops the outline without a step.
    void finish() override;
    ToolCursor cursor() const override { return ToolCursor::crosshair; }
    void draw(ToolOverlay& overlay, const OverlayView& view) const override;
    bool overlayFollowsPointer() const override { return polygonal && !pts.empty(); }
    // Turns the outline into the selection, as one step, and empties it.
    void close();

    bool polygonal = false;
    // The outline so far, in document pixels as the pointer gave them.
    std::vector<ToolPoint> pts;
    // Chosen by the outline's first press.
    SelectMode mode = SelectMode::new_;
    // The latest pointer position; the polygon's last segment runs to it.
    ToolPoint hover;
    // A freehand press is in progress.
    bool drawing = false;
};

} // namespace vintor
