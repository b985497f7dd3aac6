#pragma once

// The magic wand and the eyedropper: tools that read the colour under the pointer.

#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <cstdint>

namespace vintor {

namespace Tools {

inline constexpr ToolId wand{"wandTool", "wand"};
inline constexpr ToolId eyedropper{"eyedropperTool", "eyedropper"};

} // namespace Tools

// A click selects the pixels like the clicked one, read from the plane being
// edited (or the whole picture with allLayers), and joins them to the selection.
class WandTool : public Tool {
public:
    WandTool();
    explicit WandTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    void down(const PointerInfo& info) override;
    ToolCursor cursor() const override { return ToolCursor::crosshair; }

    // 0...255.
    int64_t tolerance = 32;
    bool contiguous = true;
    bool allLayers = false;
};

// A click, and every drag sample after it, takes the picture's colour under the
// pointer as the foreground colour, with Alt as the background colour.
class EyedropperTool : public Tool {
public:
    EyedropperTool();
    explicit EyedropperTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    void down(const PointerInfo& info) override;
    void move(const PointerInfo& info, bool pressed) override;
    ToolCursor cursor() const override { return ToolCursor::crosshair; }
};

} // namespace vintor
