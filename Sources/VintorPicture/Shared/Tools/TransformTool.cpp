#include "VintorPicture/Shared/Tools/TransformTool.hpp"

namespace vintor {

TransformTool::TransformTool() : TransformTool(toolRow("transform")) {}
TransformTool::TransformTool(const ToolEntry& row) : Tool(row) {}

void TransformTool::setMode(int64_t newMode) {
    if (newMode < 0 || newMode > 3) return;
    mode = newMode;
    queue();
}

void TransformTool::queue() {
    if (auto h = host.lock()) h->redrawCanvas();
}

void TransformTool::render(bool) {}

void TransformTool::end() {
    active = false;
    changed = false;
    selectionOnly = false;
    if (auto h = host.lock()) h->redrawCanvas();
}

} // namespace vintor
