/*
 * Turns a smart object's filters into flat line records for a view to draw. Each line shares
 * ownership of the layer and holds copies of the filter's title, state and values, so later
 * changes to a filter show only once lines is called again. Menu items are kept as Command values,
 * and title supplies their words when asked.
 */
#include "VintorPicture/Shared/Commands/SmartFilterLines.hpp"

namespace vintor {

std::vector<SmartFilterLine> SmartFilterLine::lines(const LayerPtr& layer) {
    auto smart = as<SmartObjectLayer>(layer);
    if (!smart || smart->filters.empty()) return {};
    std::vector<SmartFilterLine> out;
    out.reserve(smart->filters.size() + 1);
    SmartFilterLine head;
    head.layer = smart;
    head.head = true;
    head.text = "Smart Filters";
    head.shown = smart->filtersOn;
    out.push_back(std::move(head));
    for (size_t i = 0; i < smart->filters.size(); ++i) {
        // A damaged document may leave a hole in the list: it has no line, but
        // the others keep their positions.
        const std::shared_ptr<SmartFilter>& filter = smart->filters[i];
        if (!filter) continue;
        SmartFilterLine line;
        line.layer = smart;
        // The position in filters, not in the result: with a hole at 1 among three filters, the
        // lines after the head carry 0 and 2.
        line.index = int64_t(i);
        line.text = filter->title;
        line.shown = filter->on;
        line.values = filter->values;
        line.menu = {Command::edit, Command::remove};
        line.tip = "Double-click to change its settings";
        out.push_back(std::move(line));
    }
    return out;
}

std::string_view SmartFilterLine::title(Command item) {
    switch (item) {
    case Command::edit: return "Edit Smart Filter\u2026";
    case Command::remove: return "Delete Smart Filter";
    case Command::none: break;
    }
    // Reached for none, whose title is empty.
    return {};
}

std::vector<std::string> SmartFilterLine::menuTitles() const {
    std::vector<std::string> titles;
    titles.reserve(menu.size());
    for (Command item : menu) titles.emplace_back(title(item));
    return titles;
}

SmartFilterLine::Command SmartFilterLine::command(Command item) const { return head ? Command::none : item; }

} // namespace vintor
