#include "VintorPicture/Shared/Tools/PerspectiveCrop.hpp"

namespace vintor {

PerspectiveCropTool::PerspectiveCropTool() : PerspectiveCropTool(toolRow("perspcrop")) {}
PerspectiveCropTool::PerspectiveCropTool(const ToolEntry& row) : Tool(row) {}

void PerspectiveCropTool::apply() {}

void PerspectiveCropTool::clear() {
    has = false;
    if (auto h = host.lock()) h->redrawCanvas();
}

} // namespace vintor
