#pragma once

// The healing tools: each gathers its inputs on the canvas and hands the
// synthesis and the seamless blends to background healing jobs.

#include "VintorPicture/Shared/Tools/PatchTools.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vintor {

namespace Tools {

inline constexpr ToolId spotHeal{"spotHealTool", "spotheal"};
inline constexpr ToolId heal{"healTool", "heal"};
inline constexpr ToolId patch{"patchTool", "patch"};
inline constexpr ToolId contentMove{"contentMoveTool", "camove"};

} // namespace Tools

class SpotHealTool : public PaintTool {
public:
    SpotHealTool();
    explicit SpotHealTool(const ToolEntry& row);

    // While painting the picture stays as it is: the brush lays marks on a
    // plane of its own and the canvas shows their trail. On release the
    // marked area is synthesized from its surroundings in one healing job.
    void down(const PointerInfo& info) override;
    void move(const PointerInfo& info, bool pressed) override;
    void up(const PointerInfo& info) override;
    // Drops a stroke in progress without healing.
    void finish() override;
    void draw(ToolOverlay& overlay, const OverlayView& view) const override;
    bool busy() const override { return marks != nullptr; }
    bool pixelsOnly() const override { return true; }
    bool showsFlow() const override { return false; }
    bool showsSmoothing() const override { return false; }
    bool showsMode() const override { return false; }

    // The marks plane (transparent) and its stroke; set during a stroke.
    std::shared_ptr<Tiles> sheet;
    std::unique_ptr<Stroke> marks;
    // The pointer positions of the stroke, in document pixels.
    std::vector<ToolPoint> trail;

private:
    // Where the trail from point from on shows, in document pixels.
    RectI trailArea(size_t from) const;
};

class HealTool : public SourcedPaintTool {
public:
    HealTool();
    explicit HealTool(const ToolEntry& row);
    // During a stroke: the plane as it was when the stroke began (what the
    // clone copies and the blend starts from), and the marks of where it painted.
    std::shared_ptr<Tiles> before;
    std::shared_ptr<Tiles> sheet;
    std::unique_ptr<Stroke> marks;

    // The clone paint shows while painting; on release the copied area is
    // blended into its surroundings in one healing job.
    bool prepare(Stroke& stroke, const PointerInfo& info, Tiles& target) override;
    void move(const PointerInfo& info, bool pressed) override;
    void up(const PointerInfo& info) override;
    // Mid-stroke the clone paint is kept as a plain step, without a blend.
    void finish() override;
    // A cross where the brush copies from.
    void draw(ToolOverlay& overlay, const OverlayView& view) const override;
    bool pixelsOnly() const override { return true; }
    bool showsFlow() const override { return false; }
    bool showsSmoothing() const override { return false; }
    bool showsMode() const override { return false; }

private:
    void dropStrokeState();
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
