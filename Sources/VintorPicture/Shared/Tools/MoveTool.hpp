#pragma once

// The move tool: drags, copies and nudges the picked layers.

#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <cstdint>
#include <vector>

namespace vintor {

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

} // namespace vintor
