#include "VintorPicture/Shared/Tools/PathTools.hpp"

namespace vintor {

PathSelectTool::PathSelectTool() : PathSelectTool(toolRow("pathselect")) {}
PathSelectTool::PathSelectTool(const ToolEntry& row) : Tool(row) {}

DirectSelectTool::DirectSelectTool() : DirectSelectTool(toolRow("directselect")) {}
DirectSelectTool::DirectSelectTool(const ToolEntry& row) : Tool(row) {}

} // namespace vintor
