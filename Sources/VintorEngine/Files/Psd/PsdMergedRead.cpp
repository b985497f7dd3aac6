#include "VintorEngine/Files/Psd/PsdLoader.hpp"

namespace vintor {

Psd::MergedLayout PsdLoader::mergedLayout() const {
    return Psd::mergedLayout({.mode = int(mode),
                              .channels = channels,
                              .mergedAlpha = mergedAlpha,
                              .hasLayerRecords = !recs.empty(),
                              .firstAlphaName = firstAlphaName});
}

// Stand-in until the merged image is read.
void PsdLoader::merged(bool) { throw PsdFail::broken(psdDamaged); }

} // namespace vintor
