#include "VintorEngine/Files/Psd/PsdLoader.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"

namespace vintor {

// Stand-in until adjustment layers are read: they are left out with a warning.
std::shared_ptr<Adjustment> PsdLoader::adjust(const PsdRec&, const std::string&) { return nullptr; }

} // namespace vintor
