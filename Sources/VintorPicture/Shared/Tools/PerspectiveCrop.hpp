#pragma once

// The perspective crop tool: a four-cornered frame laid over something seen at
// an angle, cropped to a straight-on rectangle. The frame and the crop come
// later; it holds the size and the grid its options change.

#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <cstdint>

namespace vintor {

class PerspectiveCropTool : public Tool {
public:
    PerspectiveCropTool();
    explicit PerspectiveCropTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    // The result's size in pixels; 0 lets the frame decide.
    int64_t outW = 0;
    int64_t outH = 0;
    // A frame exists.
    bool has = false;
    // The perspective grid is shown over the frame.
    bool grid = true;

    // Crops to the frame as one step.
    void apply();
    // Starts over without a frame; the size and the grid stay.
    void clear();
};

} // namespace vintor
