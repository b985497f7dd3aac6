#include "VintorEngine/Files/Psd/PsdLoader.hpp"

#include "VintorEngine/Files/Psd/PsdDescriptor.hpp"
#include "VintorEngine/Model/Layers.hpp"

namespace vintor {

// Stand-ins until smart objects are read: they open as their pixels.
void PsdLoader::linkList(int64_t end) { r.pos = end; }
std::optional<std::array<double, 8>> PsdLoader::eight(const PsdValue*) { return std::nullopt; }
std::shared_ptr<SmartObjectLayer> PsdLoader::smart(const PsdRec&) { return nullptr; }
bool PsdLoader::plainWarp(const PsdDesc&) { return false; }

} // namespace vintor
