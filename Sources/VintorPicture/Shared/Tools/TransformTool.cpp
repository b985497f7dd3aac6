#include "VintorPicture/Shared/Tools/TransformTool.hpp"

namespace vintor {

TransformTool::TransformTool() : TransformTool(toolRow("transform")) {}
TransformTool::TransformTool(const ToolEntry& row) : Tool(row) {}

std::string TransformTool::currentHint() const { return hint; }

void TransformTool::down(const PointerInfo&) {}
void TransformTool::move(const PointerInfo&, bool) {}
void TransformTool::up(const PointerInfo&) { grab = -1; }
void TransformTool::draw(ToolOverlay&, const OverlayView&) const {}
bool TransformTool::keyDown(const ToolKey&) { return false; }

void TransformTool::setMode(int64_t newMode) {
    if (newMode < 0 || newMode > 3) return;
    mode = newMode;
    queue();
}

} // namespace vintor
