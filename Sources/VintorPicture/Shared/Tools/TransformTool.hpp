#pragma once

// The free transform tool: a box round the active layer (or the selection)
// that is scaled, turned, distorted or warped and then applied as one step.
// Its handles and rendering come later; it holds the state its options read.

#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <cstdint>

namespace vintor {

class TransformTool : public Tool {
public:
    TransformTool();
    explicit TransformTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    // 0 free transform, 1 distort, 2 perspective, 3 warp.
    int64_t mode = 0;
    // A transform is under way.
    bool active = false;
    // The box changed since the transform began, so applying makes a step.
    bool changed = false;
    // The box's signed half width and half height in document pixels; a
    // negative value mirrors that axis.
    double hw = 0;
    double hh = 0;
    // The box's turn, radians.
    double angle = 0;
    // Only the selection outline is transformed.
    bool selectionOnly = false;

    bool busy() const override { return active; }

    // Switches the running transform to a mode; numbers outside 0...3 are ignored.
    void setMode(int64_t newMode);
    // Redraws the canvas now and has the preview rendered again.
    void queue();
    // Renders the transformed result into its target; draft for the quick preview.
    void render(bool draft);
    // Ends the transform and leaves the tool idle.
    void end();
};

} // namespace vintor
