#include "VintorPicture/Shared/Actions/BatchRun.hpp"

#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/RawFiles.hpp"

#include <stdexcept>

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

// Being built.
namespace vintor::Batch {

bool cancel = false;
std::optional<std::string> note;
std::function<void(int64_t)> afterEach;
BatchWindows* windows = nullptr;

std::vector<std::pair<std::string, std::string>> formats() { throw std::logic_error("Being built."); }
std::string playingWords(const BatchOptions&, int64_t) { throw std::logic_error("Being built."); }
std::string pictureWords(int64_t, int64_t, const std::string&) { throw std::logic_error("Being built."); }
std::pair<std::string, std::string> summary(int64_t, int64_t, bool, const std::string&) {
    throw std::logic_error("Being built.");
}
std::string cleanSuffix(const std::string&) { throw std::logic_error("Being built."); }
std::vector<std::filesystem::path> listing(const BatchOptions&) { throw std::logic_error("Being built."); }
std::string shownName(const std::filesystem::path&, const std::filesystem::path&) {
    throw std::logic_error("Being built.");
}
std::filesystem::path moveIn(const std::filesystem::path&, const std::filesystem::path&, const std::string&,
                             const std::string&) {
    throw std::logic_error("Being built.");
}
bool appendLog(const std::filesystem::path&, const std::string&) { throw std::logic_error("Being built."); }
std::shared_ptr<Document> open(const std::filesystem::path&, bool, BatchWindows&) {
    throw std::logic_error("Being built.");
}
BatchResult runBatch(const BatchOptions&, PictureWindowModel*, BatchWindows&) {
    throw std::logic_error("Being built.");
}
BatchResult runBatch(const BatchOptions& options, PictureWindowModel* host) {
    if (!windows) throw std::logic_error("Being built.");
    return runBatch(options, host, *windows);
}

} // namespace vintor::Batch
