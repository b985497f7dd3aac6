#include "VintorPicture/Shared/Commands/SmartFilterLines.hpp"

namespace vintor {

std::vector<SmartFilterLine> SmartFilterLine::lines(const LayerPtr&) { return {}; }

SmartFilterLine::Command SmartFilterLine::command(std::string_view) const { return Command::none; }

} // namespace vintor
