#pragma once

// The ruler, which measures a line on the picture, and the mixer brush.

#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vintor {

namespace Tools {

inline constexpr ToolId ruler{"rulerTool", "ruler"};
inline constexpr ToolId mixerBrush{"mixerBrushTool", "mixer"};

} // namespace Tools

// Measures the line between two ends, in document pixels, drawn and dragged on
// the canvas; Straighten Layer turns the active layer so the line is level.
class RulerTool : public Tool {
public:
    RulerTool();
    explicit RulerTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;
    // The ends as last set; they count only while the line is present (lineHere).
    std::optional<ToolPoint> a0;
    std::optional<ToolPoint> b0;
    // The end being dragged: 0 for a0, 1 for b0, -1 for none.
    int dragging = -1;

    struct Row {
        std::string label;
        std::string value;
    };
    // Six rows (start, extent, angle, length) while the line is present, else none.
    std::vector<Row> readout() const;
    // The angle in degrees that levels the line, folded into (-45, 45]; none
    // without a line at least half a pixel long.
    std::optional<double> turn() const;
    // Turns the active layer so the line becomes level (or upright).
    void straightenLayer();
    // Takes the line away.
    void clear();
    // The line still lies on the window's picture: drawn on this document, at its current size.
    bool lineHere() const;
    // The end whose view position lies within 8 view points of a view point.
    std::optional<int> end(ToolPoint view) const;
    // A command changed the canvas (turned, flipped, cropped, resized it): the line
    // no longer lies on what it measured, so it goes.
    void canvasChanged();
    // Whether a layer, or any layer inside a group, has its position locked.
    static bool straightenLocked(const Layer& layer);
    // The layer and, for a group, everything inside it, depth first.
    static std::vector<LayerPtr> straightenAll(const LayerPtr& layer);

    void down(const PointerInfo& info) override;
    void move(const PointerInfo& info, bool pressed) override;
    void up(const PointerInfo& info) override;
    void draw(ToolOverlay& overlay, const OverlayView& view) const override;
    ToolCursor cursor() const override { return ToolCursor::crosshair; }

private:
    // Ties the line to the window's document at its current size.
    void own();
    // The ends when the line is present with both.
    std::optional<std::pair<ToolPoint, ToolPoint>> ends() const;
    // The document the line was drawn on, compared by address while lineAlive
    // says it still lives; lineAlive expires with that document.
    const Document* lineDoc = nullptr;
    std::weak_ptr<void> lineAlive;
    std::pair<int64_t, int64_t> lineSize{0, 0};
};

// Paints with wet paint that mixes with the colours under it. Starts with a
// larger, softer, smoother brush than the brush tool's.
class MixerBrushTool : public PaintTool {
public:
    MixerBrushTool();
    explicit MixerBrushTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;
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
