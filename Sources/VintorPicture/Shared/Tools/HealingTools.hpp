#pragma once

// The healing tools. Healing, patching and moving with synthesis come with the
// retouching engine; until then these tools change nothing on the canvas.

#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace vintor {

class SpotHealTool : public PaintTool {
public:
    SpotHealTool();
    explicit SpotHealTool(const ToolEntry& row);

    void down(const PointerInfo&) override {}
    bool pixelsOnly() const override { return true; }
    bool showsFlow() const override { return false; }
    bool showsSmoothing() const override { return false; }
    bool showsMode() const override { return false; }
};

class HealTool : public PaintTool {
public:
    HealTool();
    explicit HealTool(const ToolEntry& row);
    bool aligned = true;

    void down(const PointerInfo&) override {}
    bool pixelsOnly() const override { return true; }
    bool showsFlow() const override { return false; }
    bool showsSmoothing() const override { return false; }
    bool showsMode() const override { return false; }
    std::vector<OptionItem> extraItems(const std::weak_ptr<ToolHost>& host) override;
};

class PatchTool : public Tool {
public:
    PatchTool();
    explicit PatchTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;
    ToolCursor cursor() const override { return ToolCursor::crosshair; }
};

class ContentMoveTool : public Tool {
public:
    ContentMoveTool();
    explicit ContentMoveTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;
    // 0 move, 1 extend.
    int64_t mode = 0;
    ToolCursor cursor() const override { return ToolCursor::crosshair; }
};

} // namespace vintor
