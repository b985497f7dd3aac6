#pragma once

// The magic wand and the eyedropper: tools that read the colour under the pointer.

#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <cstdint>

namespace vintor {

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
