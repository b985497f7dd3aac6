#include "VintorPicture/Shared/Commands/LayersFilter.hpp"

namespace vintor {

bool LayersFilter::inEffect() const { return false; }

std::vector<Document::WalkEntry> LayersFilter::rows(const Document& doc) const { return doc.walk(false); }

bool LayersFilter::shows(const Layer&) const { return true; }

} // namespace vintor
