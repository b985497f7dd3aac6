#pragma once

// The gradient tool's settings and the gradient it draws. The drag that draws
// it comes with the tool's own work.

#include "VintorEngine/Pixels/Gradient.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vintor {

class GradientTool : public Tool {
public:
    GradientTool();
    explicit GradientTool(const ToolEntry& row);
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
    ToolCursor cursor() const override { return ToolCursor::crosshair; }
};

// The user's saved gradients, by name, in their stored order.
using UserGradients = std::vector<std::pair<std::string, GradientPtr>>;

} // namespace vintor
