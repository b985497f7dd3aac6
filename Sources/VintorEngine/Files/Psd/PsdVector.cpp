#include "VintorEngine/Files/Psd/PsdLoader.hpp"

namespace vintor {

// Stand-ins until vector masks are read.
PsdMaskData PsdLoader::vector(const std::vector<uint8_t>&, const RectI& area, bool& disabled) {
    disabled = false;
    return {area, 255, nullptr};
}
bool PsdLoader::strokeOn(const std::vector<uint8_t>&) { return false; }

} // namespace vintor
