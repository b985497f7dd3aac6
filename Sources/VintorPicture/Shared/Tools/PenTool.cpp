#include "VintorPicture/Shared/Tools/PenTool.hpp"

namespace vintor {

PenTool::PenTool() : PenTool(toolRow("pen")) {}
PenTool::PenTool(const ToolEntry& row) : Tool(row) {}

void PenTool::makeSelection() {}
void PenTool::fillPath() {}
void PenTool::strokePath() {}
void PenTool::makeShape() {}
void PenTool::deletePath() {}

CurvaturePenTool::CurvaturePenTool() : CurvaturePenTool(toolRow("curvaturepen")) {}
CurvaturePenTool::CurvaturePenTool(const ToolEntry& row) : Tool(row) {}

} // namespace vintor
