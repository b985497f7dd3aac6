#include "VintorEngine/Files/Psd/PsdLoader.hpp"

#include "VintorEngine/Model/Document.hpp"

namespace vintor {

PsdOverAllowance::PsdOverAllowance()
    : std::runtime_error("This Photoshop file is too large to open: it needs more memory than this computer can spare.") {}

PsdLoader::PsdLoader(PsdReader reader, std::function<void(int64_t)> charge)
    : r(std::move(reader)), charge(std::move(charge)) {}

Psd::PlaneFormat PsdLoader::format() const {
    Psd::PlaneFormat f;
    f.mode = int(mode);
    f.depth = int(depth);
    f.psb = psb;
    f.palette = palette;
    f.transparentIndex = int(transparentIndex);
    f.charge = charge;
    return f;
}

// Stand-in until the load driver lands.
std::shared_ptr<Document> PsdLoader::run() { throw PsdFail::broken("Photoshop files cannot be opened yet."); }

void PsdLoader::resources(int64_t end) { r.pos = end; }

bool Psd::rgbProfile(const std::vector<uint8_t>& profile) {
    return profile.size() >= 128 && profile.size() <= 16'777'215 && profile[16] == 'R' && profile[17] == 'G' &&
           profile[18] == 'B' && profile[19] == ' ';
}

} // namespace vintor
