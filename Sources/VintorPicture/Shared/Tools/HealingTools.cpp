#include "VintorPicture/Shared/Tools/HealingTools.hpp"

#include "VintorPicture/Shared/Tools/ToolOptions.hpp"

namespace vintor {

SpotHealTool::SpotHealTool() : SpotHealTool(toolRow("spotheal")) {}

SpotHealTool::SpotHealTool(const ToolEntry& row) : PaintTool(row, false) {
    brush.size = 30;
    brush.hardness = 0.7;
    brush.spacing = 0.08;
    brush.smoothing = 0.1;
}

HealTool::HealTool() : HealTool(toolRow("heal")) {}

HealTool::HealTool(const ToolEntry& row) : PaintTool(row, false) {
    brush.size = 40;
    brush.hardness = 0.6;
}

std::vector<OptionItem> HealTool::extraItems(const std::weak_ptr<ToolHost>&) {
    std::weak_ptr<HealTool> weak = weakSelf(*this);
    return {OptionItem{"heal.aligned", "Aligned",
                       OptionItem::Check{[weak] {
                                             auto t = weak.lock();
                                             return t ? t->aligned : true;
                                         },
                                         [weak](bool on) {
                                             if (auto t = weak.lock()) t->aligned = on;
                                         }},
                       "", std::nullopt, 90}};
}

PatchTool::PatchTool() : PatchTool(toolRow("patch")) {}
PatchTool::PatchTool(const ToolEntry& row) : OutlineDragTool(row) {}

ContentMoveTool::ContentMoveTool() : ContentMoveTool(toolRow("camove")) {}
ContentMoveTool::ContentMoveTool(const ToolEntry& row) : OutlineDragTool(row) {}

} // namespace vintor
