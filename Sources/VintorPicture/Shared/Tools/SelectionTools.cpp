#include "VintorPicture/Shared/Tools/SelectionTools.hpp"

namespace vintor {

MarqueeTool::MarqueeTool() : MarqueeTool(toolRow("marquee")) {}
MarqueeTool::MarqueeTool(const ToolEntry& row) : Tool(row), ellipse(std::string(row.id) == "ellipse") {}

LassoTool::LassoTool() : LassoTool(toolRow("lasso")) {}
LassoTool::LassoTool(const ToolEntry& row) : Tool(row), polygonal(std::string(row.id) == "polylasso") {}

WandTool::WandTool() : WandTool(toolRow("wand")) {}
WandTool::WandTool(const ToolEntry& row) : Tool(row) {}

MoveTool::MoveTool() : MoveTool(toolRow("move")) {}
MoveTool::MoveTool(const ToolEntry& row) : Tool(row) {}

EyedropperTool::EyedropperTool() : EyedropperTool(toolRow("eyedropper")) {}
EyedropperTool::EyedropperTool(const ToolEntry& row) : Tool(row) {}

void EyedropperTool::down(const PointerInfo& info) {
    if (auto h = host.lock()) h->pickColour(info.doc, info.option);
}

} // namespace vintor
