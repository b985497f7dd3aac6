#pragma once

// The healing tools. Healing, patching and moving with synthesis come with the
// retouching engine; until then these tools change nothing on the canvas.

#include "VintorPicture/Shared/Tools/PatchTools.hpp"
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

// The selection is the flaw; its outline dragged onto a clean area brings
// that area's texture in, blended into the flaw's surroundings as one step
// "Patch". The selection stays where it is.
class PatchTool : public OutlineDragTool {
public:
    PatchTool();
    explicit PatchTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

protected:
    std::string verb() const override { return "patch"; }
    std::string refusal() const override { return "Patch works on a layer's pixels."; }
    std::string selectionStep() const override { return "Patch Selection"; }
    bool limitsWhileDragging() const override { return false; }
    void dropped(ToolHost& host, const SelectionPtr& selection) override;
};

// The selected piece dragged to a new place is blended in there; in the Move
// mode its old place is filled from round about first. The selection goes
// with the piece; all of it is one step "Content-Aware Move".
class ContentMoveTool : public OutlineDragTool {
public:
    ContentMoveTool();
    explicit ContentMoveTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;
    // 0 move, 1 extend.
    int64_t mode = 0;

protected:
    std::string verb() const override { return "move"; }
    std::string refusal() const override { return "Content-Aware Move works on a layer's pixels."; }
    std::string selectionStep() const override { return "Content-Aware Move Selection"; }
    bool limitsWhileDragging() const override { return true; }
    void dropped(ToolHost& host, const SelectionPtr& selection) override;
};

} // namespace vintor
