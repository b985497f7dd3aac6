#include "VintorEngine/Files/Psd/PsdLoader.hpp"

#include "VintorEngine/Model/Layers.hpp"

namespace vintor {

// Stand-in until type layers are read: they open as their pixels.
std::shared_ptr<TextSpec> PsdLoader::text(const std::vector<uint8_t>&, const std::string&, std::vector<std::string>&) {
    return nullptr;
}

} // namespace vintor
