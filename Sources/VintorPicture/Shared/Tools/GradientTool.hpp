#pragma once

// The gradient tool: a drag from where the gradient starts to where it ends
// fills the editable pixels of the active layer (or its mask) as one step.

#include "VintorEngine/Pixels/Gradient.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vintor {

namespace Tools {

inline constexpr ToolId gradient{"gradientTool", "gradient"};

} // namespace Tools

class GradientTool : public Tool {
public:
    GradientTool();
    explicit GradientTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;
    GradientKind kind = GradientKind::linear;
    // The built-in preset used without a custom gradient; negative for none.
    int64_t preset = 0;
    // The user's gradient; wins over the preset when set.
    GradientPtr custom;
    std::string customName = "Custom";
    // 0.01...1.
    double opacity = 1;
    bool reverse = false;

    // The gradient drawn now, from the foreground and background colours
    // (0xAARRGGBB): the custom one when set, else the built-in preset, its
    // place held to the built-ins.
    GradientPtr gradient(uint32_t fore, uint32_t back) const;
    // The drag's end for a pointer sample: with Shift at the drag's length on
    // the nearest multiple of 45 degrees from the start, else snapped to guides.
    ToolPoint constrained(const PointerInfo& p) const;

    // Where the drag began and where it is now, in document pixels.
    ToolPoint start;
    ToolPoint now;
    bool dragging = false;

    bool busy() const override { return dragging; }
    void down(const PointerInfo& p) override;
    void move(const PointerInfo& p, bool pressed) override;
    void up(const PointerInfo& p) override;
    // Drops a drag in progress without drawing.
    void finish() override { dragging = false; }
    ToolCursor cursor() const override { return ToolCursor::crosshair; }
    // The drag line with a white dot on each end.
    void draw(ToolOverlay& overlay, const OverlayView& view) const override;
};

// The user's saved gradients, by name, in their stored order.
using UserGradients = std::vector<std::pair<std::string, GradientPtr>>;

} // namespace vintor
