#include "VintorPicture/Shared/Tools/WandTool.hpp"

namespace vintor {

WandTool::WandTool() : WandTool(toolRow("wand")) {}
WandTool::WandTool(const ToolEntry& row) : Tool(row) {}

EyedropperTool::EyedropperTool() : EyedropperTool(toolRow("eyedropper")) {}
EyedropperTool::EyedropperTool(const ToolEntry& row) : Tool(row) {}

void EyedropperTool::down(const PointerInfo& info) {
    if (auto h = host.lock()) h->pickColour(info.doc, info.option);
}

} // namespace vintor
