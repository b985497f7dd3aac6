#include "VintorPicture/Shared/Tools/GradientTool.hpp"

#include "VintorPicture/Shared/Tools/GradientPresets.hpp"

#include <algorithm>

namespace vintor {

GradientTool::GradientTool() : GradientTool(toolRow("gradient")) {}
GradientTool::GradientTool(const ToolEntry& row) : Tool(row) {}

GradientPtr GradientTool::gradient(uint32_t fore, uint32_t back) const {
    if (custom) return custom;
    const auto& builtIn = GradientPresets::builtIn();
    const int64_t last = static_cast<int64_t>(builtIn.size()) - 1;
    return builtIn[static_cast<size_t>(std::clamp<int64_t>(preset, 0, last))].make(fore, back);
}

} // namespace vintor
