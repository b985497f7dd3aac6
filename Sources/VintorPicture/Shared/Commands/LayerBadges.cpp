#include "VintorPicture/Shared/Commands/LayerBadges.hpp"

namespace vintor::LayerBadges {

std::vector<std::string> words(const Layer&) { return {}; }

std::optional<std::string> tip(const Layer&) { return std::nullopt; }

std::string join(const std::vector<std::string>&) { return {}; }

} // namespace vintor::LayerBadges
