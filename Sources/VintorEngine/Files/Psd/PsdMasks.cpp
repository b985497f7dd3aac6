#include "VintorEngine/Files/Psd/PsdLoader.hpp"

#include "VintorEngine/Core/Tiles.hpp"

namespace vintor {

// Stand-ins until masks are read: a layer opens without its mask.
std::pair<std::shared_ptr<Tiles>, bool> PsdLoader::mask(const PsdRec&) { return {nullptr, true}; }
PsdMaskData PsdLoader::combine(const PsdMaskData& a, const PsdMaskData&, const std::function<int(int, int)>&) {
    return a;
}
std::vector<std::pair<double, double>> PsdLoader::flatten(const std::vector<std::vector<double>>&) { return {}; }

} // namespace vintor
