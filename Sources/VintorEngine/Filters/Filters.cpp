#include "VintorEngine/Filters/Filters.hpp"

namespace vintor::Filters {

// The registered filters arrive with the filters subsystem.
const std::vector<FilterKindPtr>& all() {
    static const std::vector<FilterKindPtr> table;
    return table;
}

const std::unordered_map<std::string, FilterKindPtr>& byId() {
    static const std::unordered_map<std::string, FilterKindPtr> index = [] {
        std::unordered_map<std::string, FilterKindPtr> m;
        for (const auto& kind : all()) m.emplace(kind->id, kind);
        return m;
    }();
    return index;
}

} // namespace vintor::Filters
