#include "VintorEngine/Files/Psd/PsdWrite.hpp"

#include "VintorEngine/Files/Psd/PsdWriter.hpp"
#include "VintorEngine/Model/Layers.hpp"

namespace vintor {

// Stand-ins until placed-layer blocks are written.
std::vector<PsdSaver::Block> PsdSaver::smartBlocks(const SmartObjectLayer&) { return {}; }
std::vector<uint8_t> PsdSaver::newPlaced(const SmartObjectLayer&) { return {}; }
std::vector<uint8_t> PsdSaver::placedCorners(const std::vector<uint8_t>& body, const std::array<double, 8>&) {
    return body;
}
std::vector<uint8_t> PsdSaver::descCorners(const std::vector<uint8_t>& body, const std::array<double, 8>&) {
    return body;
}
std::optional<size_t> PsdSaver::find(const std::vector<uint8_t>&, const std::vector<uint8_t>&) { return std::nullopt; }
std::vector<uint8_t> PsdSaver::newLink(const SmartSource&) { return {}; }
void PsdSaver::links(PsdWriter&) {}

} // namespace vintor
