#pragma once

// The ruler, which measures a line on the picture, and the mixer brush.

#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vintor {

// Measures the line between two ends, in document pixels. Drawing the line on
// the canvas and turning the layer come with the ruler's own work.
class RulerTool : public Tool {
public:
    RulerTool();
    explicit RulerTool(const ToolEntry& row);
    std::optional<ToolPoint> a0;
    std::optional<ToolPoint> b0;

    struct Row {
        std::string label;
        std::string value;
    };
    // Six rows (start, extent, angle, length) while both ends are there, else none.
    std::vector<Row> readout() const;
    // The angle in degrees that levels the line, folded into (-45, 45]; none
    // without a line at least half a pixel long.
    std::optional<double> turn() const;
    // Turns the active layer so the line becomes level (or upright).
    void straightenLayer();
    // Takes the line away.
    void clear();
    ToolCursor cursor() const override { return ToolCursor::crosshair; }
};

// Paints with wet paint that mixes with the colours under it. Starts with a
// larger, softer, smoother brush than the brush tool's.
class MixerBrushTool : public PaintTool {
public:
    MixerBrushTool();
    explicit MixerBrushTool(const ToolEntry& row);
    // 0...100 each.
    double wet = 50;
    double load = 50;
    double mix = 50;
    bool clean = true;
    // The colour the last stroke ended with.
    std::optional<uint32_t> left;

    struct Preset {
        const char* name;
        double wet;
        double load;
        double mix;
    };
    // Useful mixes, in the order of the mix pop-up.
    static const std::vector<Preset>& presets();
    // Sets wet, load and mix from the preset at a place, then the window's
    // options bar shows them; a place without a preset does nothing.
    void usePreset(int64_t place);
    // The first preset whose three amounts equal the tool's exactly.
    std::optional<int64_t> presetNow() const;

    // Wet paint comes from the brush's wet and refill, set from the amounts
    // before every stroke.
    void down(const PointerInfo& info) override;
    // Keeps the paint on the brush for the next stroke before the last piece.
    void up(const PointerInfo& info) override;
    // Alt-click picks a colour and cleans the brush.
    bool special(const PointerInfo& info) override;
    // With Clean off, the stroke starts with the paint the last one left.
    bool prepare(Stroke& stroke, const PointerInfo& info, Tiles& target) override;
};

} // namespace vintor
