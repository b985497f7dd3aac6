/*
 * Builds the frame tool from its "frame" row and recognises it by that id; null is no match.
 */
#include "VintorPicture/Shared/FrameTool.hpp"

namespace vintor {

FrameTool::FrameTool() : FrameTool(toolRow("frame")) {}
FrameTool::FrameTool(const ToolEntry& row) : Tool(row) {}

void FrameTool::drawFrames(QPainter&, const ViewState&, const Document&, bool) {}

bool FrameTool::isFrameTool(const Tool* tool) { return tool && tool->id == "frame"; }

} // namespace vintor
