#pragma once

// The frame drawer the canvas calls after the picture's border: frames and
// artboards of the document in unturned view space. It draws nothing until
// frames are built; the frame tool draws them itself while it is in use.

#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Shared/View/ViewMaths.hpp"

class QPainter;

namespace vintor {

class Tool;

namespace FrameTool {

// With outlines off only what a frame shows on its own is drawn.
void drawFrames(QPainter& painter, const ViewState& view, const Document& document, bool outlines);
// The frame tool by its table id: the canvas leaves the frames to it.
bool isFrameTool(const Tool* tool);

} // namespace FrameTool

} // namespace vintor
