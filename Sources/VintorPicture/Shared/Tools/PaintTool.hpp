#pragma once

// The brush and the eraser, and the bases of the brush-like tools: a stroke of
// the engine's brush on the plane the document is editing.

#include "VintorEngine/Brush/Brush.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vintor {

namespace Tools {

inline constexpr ToolId brush{"brushTool", "brush"};
inline constexpr ToolId eraser{"eraserTool", "eraser"};

} // namespace Tools

// The brush and the eraser, and the base of every brush-like tool: an engine
// stroke on the plane the document is editing, one undo step per stroke.
class PaintTool : public Tool {
public:
    // The table's brush or eraser.
    explicit PaintTool(bool erases);
    // A paint tool of a row, starting with the brush's or the eraser's brush.
    PaintTool(const ToolEntry& row, bool erases);

    const bool erases;
    BrushSettings brush;

    bool busy() const override { return stroke != nullptr; }
    void down(const PointerInfo& info) override;
    void move(const PointerInfo& info, bool pressed) override;
    void up(const PointerInfo& info) override;
    void finish() override;
    std::optional<double> cursorDiameter() const override { return brush.size; }
    ToolCursor cursor() const override { return ToolCursor::crosshair; }
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;
    PaintTool* asPaintTool() override { return this; }

    // How the stroke paints: erase for the eraser on a layer's own pixels with
    // free transparency, paint otherwise.
    virtual StrokeKind strokeKind(bool onMask) const;
    // The colour the stroke lays down: the grey of it on a mask-like plane.
    virtual uint32_t strokeColour(bool onMask) const;
    // A click the tool takes for something else (Option-click picks a colour
    // with the brush); true when it was consumed.
    virtual bool special(const PointerInfo& info);
    // Sets up a new stroke before its first dab; false refuses the stroke.
    virtual bool prepare(Stroke& /*stroke*/, const PointerInfo& /*info*/, Tiles& /*target*/) { return true; }
    // Works on layer pixels only, never on masks, channels or the quick mask.
    virtual bool pixelsOnly() const { return false; }
    // Which controls the options bar shows for the tool.
    virtual bool showsFlow() const { return true; }
    virtual bool showsSmoothing() const { return true; }
    // The blend mode the paint mixes by: the brush's alone.
    virtual bool showsMode() const { return !erases; }
    virtual std::string opacityName() const { return "Opacity"; }
    // The tool's own option items, shown after the brush settings button; none
    // for the brush and the eraser.
    virtual std::vector<OptionItem> extraItems(const std::weak_ptr<ToolHost>& host);

    // Puts the transparency of untouched pixels (second) back into a retouched
    // result (first): a fully clear pixel comes back whole, any other keeps the
    // result's colour with the untouched alpha.
    static void keepAlpha(Bitmap32& result, const Bitmap32& untouched);

    const Stroke* currentStroke() const { return stroke.get(); }
    bool lockedNow() const { return locked; }
    std::optional<ToolPoint> lastStrokeEnd() const { return lastEnd; }

protected:
    std::unique_ptr<Stroke> stroke;
    // The smoothed position last fed to the stroke, in document pixels.
    ToolPoint smooth;
    // Where the previous stroke ended, for Shift-click lines.
    std::optional<ToolPoint> lastEnd;
    double lastPressure = 1;
    // The stroke paints a layer whose transparency is locked.
    bool locked = false;
};

// The base of the tools that copy from the point an Alt-click set, at the
// offset of the stroke's first point from it (the Clone Stamp, the Healing Brush).
class SourcedPaintTool : public PaintTool {
public:
    // Keep the offset between source and brush from one stroke to the next.
    bool aligned = true;
    // The point of the last Alt-click, in document pixels.
    std::optional<ToolPoint> source;
    // The stroke's start minus the source, in document pixels.
    ToolPoint offset;
    bool haveOffset = false;

    StrokeKind strokeKind(bool) const override { return StrokeKind::clone; }
    // Alt-click sets the source; it paints nothing.
    bool special(const PointerInfo& info) override;
    bool overlayFollowsPointer() const override { return source.has_value(); }
    // The Aligned check.
    std::vector<OptionItem> extraItems(const std::weak_ptr<ToolHost>& host) override;

protected:
    // sourceSet: the toast of an Alt-click; alignedId: the Aligned check's id.
    SourcedPaintTool(const ToolEntry& row, std::string sourceSet, std::string alignedId);
    // Fixes the offset at a stroke's start, unless Aligned keeps the last one.
    void fixOffset(const PointerInfo& info);
    // The two arms of a cross where the brush copies from, seven view points
    // to each side whatever the zoom; none without a source.
    std::vector<std::vector<ToolPoint>> sourceCross(const OverlayView& view) const;

private:
    std::string sourceSet;
    std::string alignedId;
};

} // namespace vintor
