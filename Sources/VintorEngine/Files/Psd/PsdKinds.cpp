#include "VintorEngine/Files/Psd/PsdLoader.hpp"

#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Model/Layers.hpp"

namespace vintor {

// Stand-ins until layers are made from records.
std::shared_ptr<Layer> PsdLoader::make(const PsdRec&) { return nullptr; }
std::shared_ptr<Tiles> PsdLoader::pixels(const PsdRec&) { return nullptr; }

} // namespace vintor
