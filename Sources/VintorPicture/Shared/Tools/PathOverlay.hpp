#pragma once

// What the path tools share: the drawing of a path with its anchor squares and
// handles, the figure under the pointer, and writing a path back as the
// document's work path.

#include "VintorEngine/Model/Paths.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <cstdint>
#include <optional>

namespace vintor {

// A node of a path by its figure's index and its own.
struct PathNodeRef {
    int64_t figure = 0;
    int64_t node = 0;
    bool operator==(const PathNodeRef&) const = default;
};

namespace PathOverlay {

// Hit distances in view points, always strictly closer than.
constexpr double handleReach = 6;
constexpr double anchorReach = 7;
constexpr double outlineReach = 6;

// Marker sizes in view points, and their colours: Theme.blue at 0.8 for the lines.
constexpr double handleDiameter = 6.4;
constexpr double anchorSide = 7;
constexpr uint32_t markerStroke = 0xCC6F9CF2u;
constexpr uint32_t chosenFill = 0xFF6F9CF2u;
constexpr uint32_t plainFill = 0xFFFFFFFFu;

// The path's outline with the canvas outline pen, mapped as the canvas maps
// document pixels, then its markers: the handles of every node when
// allHandles, else of the node chosen only, and the anchor squares, blue for
// the figure's nodes and the node chosen. Nothing for no path or no figures.
void draw(ToolOverlay& overlay, const OverlayView& view, const VectorPath* path, std::optional<int64_t> figure,
          std::optional<PathNodeRef> node, bool allHandles);

// The path's outline only, each figure as its own polyline.
void drawOutlines(ToolOverlay& overlay, const OverlayView& view, const VectorPath& path);
// One handle's line from its anchor and its white disc; nothing for a retracted handle.
void drawHandle(ToolOverlay& overlay, const OverlayView& view, PathPoint anchor, PathPoint handle);
// One anchor square, filled with fill.
void drawAnchor(ToolOverlay& overlay, PathPoint anchor, uint32_t fill);

// The index of the figure under the pointer (view and document point): the
// last figure whose flattened outline lies closer than 6 view points, or a
// closed one holding the document point by the even-odd rule.
std::optional<int64_t> figureAt(const VectorPath* path, const ToolHost& host, ToolPoint view, ToolPoint doc);

// The distance in view points between a view point and a document point.
double viewDistance(const ToolHost& host, PathPoint doc, ToolPoint view);

// Writes the path back as the document's work path: none when it has no
// content and no saved path is active, else its flat form (so an active saved
// path follows even an empty one).
void store(Document& doc, const VectorPath& path);

} // namespace PathOverlay

} // namespace vintor
