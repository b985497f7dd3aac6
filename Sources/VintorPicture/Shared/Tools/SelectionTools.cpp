#include "VintorPicture/Shared/Tools/SelectionTools.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Model/Document.hpp"

#include <cmath>
#include <optional>

namespace vintor {

MarqueeTool::MarqueeTool() : MarqueeTool(toolRow("marquee")) {}
MarqueeTool::MarqueeTool(const ToolEntry& row) : Tool(row), ellipse(std::string(row.id) == "ellipse") {}

LassoTool::LassoTool() : LassoTool(toolRow("lasso")) {}
LassoTool::LassoTool(const ToolEntry& row) : Tool(row), polygonal(std::string(row.id) == "polylasso") {}

} // namespace vintor
