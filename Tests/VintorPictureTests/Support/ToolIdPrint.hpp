#pragma once

// A tool's constant in a test's failure message, by its window field.

#include "VintorPicture/Shared/Tools/ToolIds.hpp"

#include <ostream>

namespace vintor {

inline std::ostream& operator<<(std::ostream& out, ToolId tool) { return out << tool.field; }

} // namespace vintor
