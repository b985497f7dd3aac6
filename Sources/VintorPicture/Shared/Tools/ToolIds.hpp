#pragma once

// The name of a tool of the tool table: Tools::burn stands for the row whose
// window field is "burnTool" and whose tool is "burn". Each tool's header
// declares its constants in Tools; code names a tool by its constant, never by
// the text.

#include <string_view>

namespace vintor {

struct ToolId {
    // The window's field that holds the tool ("burnTool").
    std::string_view field;
    // The tool's own id ("burn"), which its option items' ids start with.
    std::string_view id;
    constexpr bool operator==(const ToolId&) const = default;
};

} // namespace vintor
