#include "VintorEngine/Files/Psd/PsdLoader.hpp"

#include "VintorEngine/Model/LayerStyle.hpp"

namespace vintor {

// Stand-in until layer effects are read: a layer opens without its style.
std::shared_ptr<LayerEffects> PsdLoader::effects(const PsdRec&) { return nullptr; }

} // namespace vintor
