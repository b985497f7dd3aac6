#pragma once

// The lines under a smart object's row in the layers panel, as data: the
// "Smart Filters" head and one line per smart filter. The effect names of the
// layer style dialog come with it, for its callers that list them.
//
// For the rows: SmartFilterRows::fill (Panels/SmartFilterRows.hpp) builds the
// line views from SmartFilterLine::lines and wires them to the window
// controller's editSmartFilter, toggleSmartFilter, toggleSmartFilters and
// deleteSmartFilter. A row is 40 + 20 * SmartFilterLine::lines(layer).size()
// points tall.

#include "VintorEngine/Model/Layers.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vintor {

struct SmartFilterLine {
    // What a line's context-menu item runs.
    enum class Command { none, edit, remove };

    std::shared_ptr<SmartObjectLayer> layer;
    // The "Smart Filters" line.
    bool head = false;
    // The filter's position in the layer's filters; -1 for the head.
    int64_t index = -1;
    std::string text;
    // Whether the eye is open.
    bool shown = false;
    std::vector<double> values;
    // Its context-menu items, in order, each by what it runs.
    std::vector<Command> menu;
    std::optional<std::string> tip;

    // The words of a menu item.
    static std::string_view title(Command item);

    // The head and one line per filter for a smart object with filters; no
    // lines for anything else.
    static std::vector<SmartFilterLine> lines(const LayerPtr& layer);
    // The words of its menu items, in order.
    std::vector<std::string> menuTitles() const;
    // What choosing this menu item on this line runs: the head's items run
    // nothing.
    Command command(Command item) const;
};

} // namespace vintor
