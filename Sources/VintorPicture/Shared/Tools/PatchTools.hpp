#pragma once

// What the Patch and the Content-Aware Move tools share: a freehand outline
// that becomes the selection, the drag of the selection's outline to a new
// place, and the areas of the picture one patch or move reads and writes.

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vintor {

namespace PatchAreas {

// The piece: the selection's bounds with 2 pixels round, within the w x h picture.
RectI piece(const Selection& s, int64_t w, int64_t h);
// The offset limited so that the piece moved by it stays inside the picture;
// (0, 0) for an empty piece.
std::pair<int64_t, int64_t> limit(const RectI& piece, int64_t dx, int64_t dy, int64_t w, int64_t h);
// What the fill may look at: the piece with a margin of max(32, its width, its
// height), within the picture; an empty piece gives itself.
RectI context(const RectI& piece, int64_t w, int64_t h);
// What the fill may change: the selection's bounds with 3 pixels round, within the context.
RectI filled(const Selection& s, const RectI& context);
// The selection's coverage over r, row by row (r.w x r.h bytes).
std::vector<uint8_t> coverage(const Selection& s, const RectI& r);
// A hole of the context's size: 255 at each pixel of f whose 5 x 5 neighbourhood
// holds coverage 64 or more, 0 elsewhere. Looks at the token before every row.
std::vector<uint8_t> hole(const Selection& s, const RectI& f, const RectI& context, const CancelToken& cancel);

} // namespace PatchAreas

// A press outside the selection draws an outline that becomes the selection;
// a press well inside it drags the selection's outline, and the release hands
// the tool its offset.
class OutlineDragTool : public Tool {
public:
    explicit OutlineDragTool(const ToolEntry& row) : Tool(row) {}

    bool busy() const override { return drawing || dragging; }
    void down(const PointerInfo& info) override;
    void move(const PointerInfo& info, bool pressed) override;
    void up(const PointerInfo& info) override;
    // Drops an outline being drawn and the drag's preview; a drag keeps its flag
    // so that its release still ends it.
    void finish() override;
    ToolCursor cursor() const override { return ToolCursor::crosshair; }
    void draw(ToolOverlay& overlay, const OverlayView& view) const override;

    // The outline being drawn, in document pixels; empty when none.
    std::vector<ToolPoint> lasso;
    bool drawing = false;
    bool dragging = false;
    // Where the drag started.
    ToolPoint from;
    // The drag's offset in whole pixels.
    int64_t dx = 0;
    int64_t dy = 0;

protected:
    // Completes pixelTarget's messages ("patch").
    virtual std::string verb() const = 0;
    // Shown when a drag would not work on a layer's pixels.
    virtual std::string refusal() const = 0;
    // The step of a selection made by an outline.
    virtual std::string selectionStep() const = 0;
    // The preview keeps the piece inside the picture while it is dragged.
    virtual bool limitsWhileDragging() const = 0;
    // After a release with a limited offset that is not (0, 0); the selection is the document's.
    virtual void dropped(ToolHost& host, const SelectionPtr& selection) = 0;

    // The offset from the drag's start to a pointer position, limited when the tool wants it.
    void followPointer(ToolHost& host, ToolPoint at);
    // The stored offset limited for the selection's piece.
    void limitOffset(const Selection& s, int64_t w, int64_t h);
};

} // namespace vintor
