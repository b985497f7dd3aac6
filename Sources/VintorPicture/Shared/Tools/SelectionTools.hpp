#pragma once

// The selection tools and the move tool. Their drawing of selections comes
// later; what they hold now are the settings their options change, which the
// window keeps between sessions.

#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <cstdint>

namespace vintor {

// The rectangular and the elliptical marquee; the shared SelectOptions say
// how a new selection joins the old one.
class MarqueeTool : public Tool {
public:
    // The rectangular marquee.
    MarqueeTool();
    // The row decides the shape: the "ellipse" row is the elliptical marquee.
    explicit MarqueeTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    bool ellipse = false;
};

// The freehand lasso and the polygonal lasso.
class LassoTool : public Tool {
public:
    // The freehand lasso.
    LassoTool();
    // The "polylasso" row clicks from corner to corner.
    explicit LassoTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    bool polygonal = false;
};

class WandTool : public Tool {
public:
    WandTool();
    explicit WandTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    // 0...255.
    int64_t tolerance = 32;
    bool contiguous = true;
    bool allLayers = false;
};

class MoveTool : public Tool {
public:
    MoveTool();
    explicit MoveTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    // A click picks the layer under the pointer.
    bool autoSelect = true;

    // A drag moves the picked layers, and every layer linked to any of them,
    // by whole pixels; letting go commits one step "Move" when they moved.
    bool busy() const override { return dragging; }
    void down(const PointerInfo& info) override;
    void move(const PointerInfo& info, bool pressed) override;
    void up(const PointerInfo& info) override;
    void finish() override;
    // An arrow key moves them by one pixel (ten with Shift) as one step
    // "Nudge"; not while dragging, and no other key.
    bool keyDown(const ToolKey& key) override;

private:
    bool dragging = false;
    ToolPoint start{};
    // The moving layers' bounds when the drag began: its edges and centre snap.
    RectI snapBox;
    // How far the layers have moved so far in this drag.
    int64_t movedX = 0;
    int64_t movedY = 0;
    std::vector<LayerPtr> moving;
};

// A click takes the picture's colour under the pointer as the foreground
// colour, an Alt-click as the background colour.
class EyedropperTool : public Tool {
public:
    EyedropperTool();
    explicit EyedropperTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    void down(const PointerInfo& info) override;
    ToolCursor cursor() const override { return ToolCursor::crosshair; }
};

} // namespace vintor
