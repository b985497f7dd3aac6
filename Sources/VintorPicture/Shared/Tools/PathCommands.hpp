#pragma once

// What the pen makes of the work path: a selection, a fill, a stroke with the
// Brush's settings, a shape layer, or nothing (Delete Path). Each works on the
// window's document whichever tool is active and records one undo step.
//
// path is the pen's own copy of the work path: each command first makes it a
// fresh copy of the document's work path, which ends any figure in progress,
// and the shape and delete commands leave it empty.

#include "VintorPicture/Shared/Tools/Tools.hpp"

namespace vintor::PathCommands {

// Said when the work path has no figure of two or more points.
inline constexpr const char* noPath = "Draw a path first: click from point to point.";

// The path's area as the selection, replacing the old one.
void makeSelection(ToolHost& host, VectorPath& path);
// The path's area, within the selection, painted with the foreground colour.
void fillPath(ToolHost& host, VectorPath& path);
// Every figure painted along with the Brush tool's settings at full pressure.
void strokePath(ToolHost& host, VectorPath& path);
// A shape layer "Shape N" filled with the foreground colour; the work path goes.
void makeShape(ToolHost& host, VectorPath& path);
// The work path gone, with the saved path it showed.
void deletePath(ToolHost& host, VectorPath& path);

} // namespace vintor::PathCommands
