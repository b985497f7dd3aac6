#include "VintorPicture/Shared/FrameTool.hpp"

#include "VintorPicture/Shared/Tools/Tools.hpp"

namespace vintor::FrameTool {

void drawFrames(QPainter&, const ViewState&, const Document&, bool) {}

bool isFrameTool(const Tool* tool) { return tool && tool->id == "frame"; }

} // namespace vintor::FrameTool
