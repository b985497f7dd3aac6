#include "VintorPicture/Shared/Adjusting/LutFiles.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"

#include <system_error>

namespace vintor::LutFiles {

std::shared_ptr<const Lut3D> readCube(const std::filesystem::path& file) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(file, error);
    if (!error && size >= largestFile) return nullptr;
    // The table is named after its file, as far as a saved picture keeps a name.
    return Lut3D::parseCubeFile(file, VintorFile::cutName(file.stem().string()));
}

void loadLut(Adjustment& adjustment, std::shared_ptr<const Lut3D> lut) {
    adjustment.lut = std::move(lut);
    if (adjustment.v.empty()) adjustment.v.push_back(0);
    adjustment.v[0] = double(Lut3D::builtIn().size());
    adjustment.changed();
}

} // namespace vintor::LutFiles
