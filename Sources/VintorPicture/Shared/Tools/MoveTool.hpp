#pragma once

// The move tool: drags, copies and nudges the picked layers, or lifts the
// selected pixels of one plain pixel layer and carries the outline with them.

#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vintor {

namespace Tools {

inline constexpr ToolId move{"moveTool", "move"};

} // namespace Tools

class MoveTool : public Tool {
public:
    MoveTool();
    explicit MoveTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    // One moved layer as it stood when the move began.
    struct Piece {
        LayerPtr layer;
        OwnPlace place;
    };

    // A click picks the layer under the pointer.
    bool autoSelect = true;

    // The topmost shown pixel layer that is visibly there at the pixel, or null.
    static LayerPtr layerAt(const Document& doc, int64_t x, int64_t y);

    // A drag moves the layers (or the selected part) by whole pixels; letting
    // go commits one step "Move" ("Move Copy" with Alt) when they moved.
    bool busy() const override { return dragging; }
    void down(const PointerInfo& info) override;
    void move(const PointerInfo& info, bool pressed) override;
    void up(const PointerInfo& info) override;
    void finish() override;
    ToolCursor cursor() const override { return ToolCursor::openHand; }
    // Outlines the active layer's bounds while idle.
    void draw(ToolOverlay& overlay, const OverlayView& view) const override;
    // An arrow key moves them by one pixel (ten with Shift) as one step
    // "Nudge"; not while dragging, and no other key.
    bool keyDown(const ToolKey& key) override;

    // Prepares a move of the current layers; false after saying why.
    bool begin(Document& doc, bool copy);
    // Shows the start state shifted by the offset.
    void place(Document& doc, int64_t dx, int64_t dy);

private:
    // Ends a drag: commits it, or drops unused copies; `released` reloads the
    // layers panel after dropping them.
    void end(bool released);
    void clearMove();
    void lift(Document& doc, const std::shared_ptr<RasterLayer>& layer, bool copy);

    std::vector<Piece> pieces;
    // The moved layers not inside another moved layer: what place shifts.
    std::vector<LayerPtr> roots;
    ToolPoint start{};
    bool dragging = false;
    bool moved = false;
    bool copied = false;
    // The box whose edges and centre snap while dragging.
    RectI snapBox;
    std::shared_ptr<Bitmap32> lifted;
    RectI liftedAt;
    std::shared_ptr<Tiles> under;
    SelectionPtr selection0;
    std::weak_ptr<Layer> liftLayer;
    int64_t placedX = 0;
    int64_t placedY = 0;
};

} // namespace vintor
