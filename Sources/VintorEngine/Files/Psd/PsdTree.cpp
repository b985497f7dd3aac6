#include "VintorEngine/Files/Psd/PsdLoader.hpp"

namespace vintor {

// Stand-ins until the layer tree is built.
void PsdLoader::buildTree() {}
void PsdLoader::common(Layer&, const PsdRec&) {}

} // namespace vintor
