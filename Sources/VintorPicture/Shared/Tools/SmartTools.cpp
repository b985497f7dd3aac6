#include "VintorPicture/Shared/Tools/SmartTools.hpp"

namespace vintor {

QuickSelectTool::QuickSelectTool() : QuickSelectTool(toolRow("quickselect")) {}
QuickSelectTool::QuickSelectTool(const ToolEntry& row) : Tool(row) {}

ObjectSelectTool::ObjectSelectTool() : ObjectSelectTool(toolRow("objectselect")) {}
ObjectSelectTool::ObjectSelectTool(const ToolEntry& row) : Tool(row) {}

} // namespace vintor
