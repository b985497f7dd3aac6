#include "VintorEngine/Files/Psd/PsdWrite.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"

namespace vintor {

// Stand-ins until adjustment and effect blocks are written.
std::optional<std::vector<PsdSaver::Block>> PsdSaver::adjustBlocks(const Adjustment&) { return std::nullopt; }
std::vector<std::pair<int, int>> PsdSaver::curvePoints(const std::vector<double>&) { return {}; }
std::vector<uint8_t> PsdSaver::effectsBlock(const LayerEffects&) { return {}; }

} // namespace vintor
