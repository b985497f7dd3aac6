#include "VintorPicture/Shared/Actions/BatchRun.hpp"

#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/RawFiles.hpp"

namespace vintor::Batch {

const std::set<std::string>& vector() {
    static const std::set<std::string> kinds{"pdf", "svg", "ai", "eps"};
    return kinds;
}

bool canOpen(const std::filesystem::path& file) {
    const std::string ext = lowerExtension(file);
    if (ext.empty() || vector().contains(ext)) return false;
    if (VintorFile::isOwn(ext) || ext == "psd" || ext == "psb" || RawFiles::extensions().contains(ext)) return true;
    // Any other picture type the program reads; types it only knows by name
    // (or reads as something other than a picture) are left alone.
    const FileTypes::FileType* type = FileTypes::forExtension(ext);
    return type && type->readable && FileTypes::conforms(type->identifier, FileTypes::image);
}

} // namespace vintor::Batch
