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
        line.index = int64_t(i);
        line.text = filter->title;
        line.shown = filter->on;
        line.values = filter->values;
        line.menu = {std::string(editTitle), std::string(deleteTitle)};
        line.tip = "Double-click to change its settings";
        out.push_back(std::move(line));
    }
    return out;
}

SmartFilterLine::Command SmartFilterLine::command(std::string_view title) const {
    if (head) return Command::none;
    if (title == "Edit" || title == editTitle) return Command::edit;
    if (title == deleteTitle) return Command::remove;
    return Command::none;
}

} // namespace vintor
