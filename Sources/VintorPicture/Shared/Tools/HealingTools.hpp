#pragma once

// The healing tools. The Spot Healing Brush and the Healing Brush heal through
// healing jobs (HealingJob.hpp); Patch and Content-Aware Move change nothing
// on the canvas yet.

#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vintor {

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
};

class HealTool : public PaintTool {
public:
    HealTool();
    explicit HealTool(const ToolEntry& row);
    // Keep the offset between source and brush from one stroke to the next.
    bool aligned = true;
    // The point of the last Alt-click, in document pixels.
    std::optional<ToolPoint> source;
    // The stroke's start minus the source, in document pixels.
    ToolPoint offset;
    bool haveOffset = false;
    // During a stroke: the plane as it was when the stroke began (what the
    // clone copies and the blend starts from), and the marks of where it painted.
    std::shared_ptr<Tiles> before;
    std::shared_ptr<Tiles> sheet;
    std::unique_ptr<Stroke> marks;

    // The clone paint shows while painting; on release the copied area is
    // blended into its surroundings in one healing job.
    StrokeKind strokeKind(bool) const override { return StrokeKind::clone; }
    // Alt-click sets the source; it paints nothing.
    bool special(const PointerInfo& info) override;
    bool prepare(Stroke& stroke, const PointerInfo& info, Tiles& target) override;
    void move(const PointerInfo& info, bool pressed) override;
    void up(const PointerInfo& info) override;
    // Mid-stroke the clone paint is kept as a plain step, without a blend.
    void finish() override;
    // A cross where the brush copies from.
    void draw(ToolOverlay& overlay, const OverlayView& view) const override;
    bool overlayFollowsPointer() const override { return source.has_value(); }
    bool pixelsOnly() const override { return true; }
    bool showsFlow() const override { return false; }
    bool showsSmoothing() const override { return false; }
    bool showsMode() const override { return false; }
    std::vector<OptionItem> extraItems(const std::weak_ptr<ToolHost>& host) override;

private:
    void dropStrokeState();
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
