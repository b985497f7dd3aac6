#pragma once

// The retouching paint tools: the stamps, the history brush, and the toning and
// focus families. Their own canvas work arrives with the retouching engine;
// until then a tool whose stroke the engine does not offer yet paints nothing.

#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vintor {

// The Clone Stamp. Its source point and offset come with its strokes.
class StampTool : public PaintTool {
public:
    StampTool();
    explicit StampTool(const ToolEntry& row);
    bool aligned = true;

    void down(const PointerInfo&) override {}
    bool showsSmoothing() const override { return false; }
    std::vector<OptionItem> extraItems(const std::weak_ptr<ToolHost>& host) override;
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

    void down(const PointerInfo&) override {}
    bool showsSmoothing() const override { return false; }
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

    void down(const PointerInfo&) override {}
    bool pixelsOnly() const override { return true; }
    bool showsSmoothing() const override { return false; }
    std::vector<OptionItem> extraItems(const std::weak_ptr<ToolHost>& host) override;
};

// Dodge, burn and sponge: one class, its mode fixed by its row.
class ToneTool : public PaintTool {
public:
    explicit ToneTool(const ToolEntry& row);
    // 0 dodge, 1 burn, 2 sponge.
    const int64_t mode;

    StrokeKind strokeKind(bool onMask) const override;
    // Alt paints as well; it picks no colour.
    bool special(const PointerInfo&) override { return false; }
    bool pixelsOnly() const override { return true; }
    bool showsFlow() const override { return false; }
    bool showsSmoothing() const override { return false; }
    std::string opacityName() const override { return "Strength"; }
};

// Blur, sharpen and smudge: one class, its mode fixed by its row.
class FocusTool : public PaintTool {
public:
    explicit FocusTool(const ToolEntry& row);
    // 0 blur, 1 sharpen, 2 smudge.
    const int64_t mode;

    StrokeKind strokeKind(bool onMask) const override;
    bool special(const PointerInfo&) override { return false; }
    bool showsFlow() const override { return false; }
    bool showsSmoothing() const override { return mode == 2; }
    std::string opacityName() const override { return "Strength"; }
};

} // namespace vintor
