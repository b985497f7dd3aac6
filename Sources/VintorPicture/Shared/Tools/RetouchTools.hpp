#pragma once

// The retouching paint tools: the stamps, the history brush, and the toning and
// focus families, each painting with its own kind of engine stroke.

#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vintor {

namespace Tools {

inline constexpr ToolId stamp{"stampTool", "stamp"};
inline constexpr ToolId patternStamp{"patternStampTool", "patternstamp"};
inline constexpr ToolId historyBrush{"historyBrushTool", "historybrush"};
inline constexpr ToolId blur{"blurTool", "blur"};
inline constexpr ToolId sharpen{"sharpenTool", "sharpen"};
inline constexpr ToolId smudge{"smudgeTool", "smudge"};
inline constexpr ToolId dodge{"dodgeTool", "dodge"};
inline constexpr ToolId burn{"burnTool", "burn"};
inline constexpr ToolId sponge{"spongeTool", "sponge"};

} // namespace Tools

// The Clone Stamp: copies the plane being painted from the point an
// Alt-click set, at the offset of the stroke's first point from it.
class StampTool : public SourcedPaintTool {
public:
    StampTool();
    explicit StampTool(const ToolEntry& row);

    bool prepare(Stroke& stroke, const PointerInfo& info, Tiles& target) override;
    // A cross where the next dab would copy from.
    void draw(ToolOverlay& overlay, const OverlayView& view) const override;
    bool showsSmoothing() const override { return false; }
    bool showsMode() const override { return false; }
};

class PatternStampTool : public PaintTool {
public:
    PatternStampTool();
    explicit PatternStampTool(const ToolEntry& row);
    std::string patternName;
    bool aligned = true;

    // The patterns it can paint with, by name, in the pop-up's order; takes the
    // first when none is chosen yet.
    std::vector<std::string> patternNames();

    StrokeKind strokeKind(bool) const override { return StrokeKind::clone; }
    // Alt paints as well; it picks no colour.
    bool special(const PointerInfo&) override { return false; }
    bool prepare(Stroke& stroke, const PointerInfo& info, Tiles& target) override;
    bool showsSmoothing() const override { return false; }
    bool showsMode() const override { return false; }
    std::vector<OptionItem> extraItems(const std::weak_ptr<ToolHost>& host) override;
};

// Paints back from a history step or a snapshot, held by reference so the
// choice stays right while the history grows; a dropped state is no choice.
class HistoryBrushTool : public PaintTool {
public:
    HistoryBrushTool();
    explicit HistoryBrushTool(const ToolEntry& row);
    // None: the first snapshot, else the oldest step.
    DocStatePtr from;

    // The state painted back from: the chosen one while the history or a
    // snapshot still has it, else the first snapshot's, else the oldest step's.
    DocStatePtr source(const History& history) const;
    // The place of the chosen state among the steps: 0 for none, -1 for one
    // that is not a step.
    int64_t step(const History& history) const;
    // Chooses a step by place; none or a place outside chooses nothing.
    void setStep(const History& history, std::optional<int64_t> place);
    void fromSnapshot(const History& history, int64_t index);
    // The raster layer of that id in a layer tree, searched depth first with
    // each group before its children; null when the id names no raster layer.
    static std::shared_ptr<RasterLayer> find(const std::vector<LayerPtr>& layers, int64_t id);

    StrokeKind strokeKind(bool) const override { return StrokeKind::clone; }
    bool prepare(Stroke& stroke, const PointerInfo& info, Tiles& target) override;
    bool pixelsOnly() const override { return true; }
    bool showsSmoothing() const override { return false; }
    bool showsMode() const override { return false; }
    std::vector<OptionItem> extraItems(const std::weak_ptr<ToolHost>& host) override;
};

// Dodge, burn and sponge: one class, its mode fixed by its row.
class ToneTool : public PaintTool {
public:
    explicit ToneTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;
    // 0 dodge, 1 burn, 2 sponge.
    const int64_t mode;

    StrokeKind strokeKind(bool onMask) const override;
    // Alt paints as well; it picks no colour.
    bool special(const PointerInfo&) override { return false; }
    bool pixelsOnly() const override { return true; }
    bool showsFlow() const override { return false; }
    bool showsSmoothing() const override { return false; }
    bool showsMode() const override { return false; }
    std::string opacityName() const override { return "Strength"; }
};

// Blur, sharpen and smudge: one class, its mode fixed by its row.
class FocusTool : public PaintTool {
public:
    explicit FocusTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;
    // 0 blur, 1 sharpen, 2 smudge.
    const int64_t mode;

    StrokeKind strokeKind(bool onMask) const override;
    bool special(const PointerInfo&) override { return false; }
    bool showsFlow() const override { return false; }
    bool showsSmoothing() const override { return mode == 2; }
    bool showsMode() const override { return false; }
    std::string opacityName() const override { return "Strength"; }
};

} // namespace vintor
