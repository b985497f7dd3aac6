#pragma once

// The selection tools that find edges for the user: quick selection paints
// over what is wanted, object selection boxes an object.

#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vintor {

namespace Tools {

inline constexpr ToolId objectSelect{"objectSelectTool", "objectselect"};
inline constexpr ToolId quickSelect{"quickSelectTool", "quickselect"};

} // namespace Tools

class QuickSelect;

// A brush whose selection spreads from the stroke to the edges of what it
// paints over; one step per stroke. The picture is studied once and the
// study kept until what it was made from changes.
class QuickSelectTool : public Tool {
public:
    QuickSelectTool();
    explicit QuickSelectTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    bool busy() const override { return painting; }
    void down(const PointerInfo& info) override;
    void move(const PointerInfo& info, bool pressed) override;
    void up(const PointerInfo& info) override;
    void finish() override;
    void deactivate() override;
    std::optional<double> cursorDiameter() const override { return size; }
    ToolCursor cursor() const override { return ToolCursor::crosshair; }
    bool keyDown(const ToolKey& key) override;

    // What an engine would be made from: any change of it changes the text.
    static std::string pictureKey(const Document& doc, bool allLayers);
    // The engine for the document, kept or made afresh; null after telling
    // the user why there is none.
    std::shared_ptr<QuickSelect> study(Document& doc);

    // 0 new, 1 add, 2 subtract.
    int64_t mode = 0;
    // The brush diameter in pixels.
    double size = 30;
    bool allLayers = true;
    std::shared_ptr<QuickSelect> engine;
    std::vector<std::pair<double, double>> stroke;
    SelectionPtr start;
    SelectionPtr result;
    bool subtract = false;
    bool painting = false;
    std::string engineKey;

private:
    // Runs the whole stroke again from start and shows the result.
    void update();
    // Ends the stroke with the preview gone and no step.
    void abandon();
};

// A box dragged round an object; at the release the object inside is found
// in the background and joins the selection as the window's shared
// SelectOptions (or the press's keys) say. A click deselects.
class ObjectSelectTool : public Tool {
public:
    ObjectSelectTool();
    explicit ObjectSelectTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    bool busy() const override { return dragging; }
    void down(const PointerInfo& info) override;
    void move(const PointerInfo& info, bool pressed) override;
    void up(const PointerInfo& info) override;
    // Drops the box; nothing is selected.
    void finish() override;
    ToolCursor cursor() const override { return ToolCursor::crosshair; }
    void draw(ToolOverlay& overlay, const OverlayView& view) const override;

    // The box between two document points in whole pixels, cut to the
    // document; a box 3 pixels wide or high or less counts as a click.
    static RectI boxOf(ToolPoint a, ToolPoint b, int64_t width, int64_t height);
    static bool isClick(const RectI& box) { return box.w <= 3 || box.h <= 3; }

    ToolPoint from;
    ToolPoint to;
    bool dragging = false;
    // The press, kept for its Shift and Alt keys.
    PointerInfo pressedWith;
};

} // namespace vintor
