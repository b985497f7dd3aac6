#include "VintorPicture/Shared/Files/PictureSaving.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorPlatform/Memory.hpp"

#include <algorithm>
#include <limits>

namespace vintor::PictureSaving {

namespace {

// The least undo memory a picture gets, however many are open: 128 MiB.
constexpr int64_t leastHistory = 134'217'728;

bool isPhotoshopName(const std::filesystem::path& file) {
    const std::string ext = lowerExtension(file);
    return ext == "psd" || ext == "psb";
}

// A type the native writer writes: one of the build's own types or a kind of one.
bool isNative(std::string_view type) {
    for (const auto& own : VintorFile::ownTypes())
        if (FileTypes::conforms(type, own)) return true;
    return false;
}

// Composites the whole picture once and writes it through the flat encoder,
// carrying the file's metadata back into a file of its own type.
void writeFlat(const Document& doc, const std::filesystem::path& target, const std::string& type,
               std::optional<int64_t> given) {
    // A picture the flat reader would refuse is never written.
    if (doc.width() > ImageFiles::maxPixels / doc.height())
        throw ImageFileError(ImageFileError::Case::cannotWrite, "The picture could not be prepared for saving.");
    auto picture = Compositor::render(doc.layers, RectI(0, 0, doc.width(), doc.height()));
    if (!given) given = jpegQuality ? jpegQuality() : 92;
    const int64_t quality = std::clamp<int64_t>(*given, 1, 100);
    ImageFiles::save(*picture, target, type, doc.dpi, quality, 0xFFFFFFFF, doc.source);
}

// Whether Save As offers the type for the picture: the build's own native
// type, the layered types, and the flat types for a flat picture; of these a
// layered picture keeps only GIF, for its animation.
bool offers(const Document& doc, const FileTypes::FileType& type) {
    if (type.writer == FileTypes::Writer::nativeWriter) return type.identifier == VintorFile::fileType();
    if (type.layered || !doc.isLayered()) return true;
    return doc.animation && type.writer == FileTypes::Writer::gifWriter;
}

} // namespace

std::optional<int64_t> undoMemoryGiven;

std::function<int64_t()> jpegQuality = [] { return int64_t(92); };

const std::vector<std::string>& flatTypes() {
    static const std::vector<std::string> types = [] {
        std::vector<std::string> flat;
        for (const FileTypes::FileType* type : FileTypes::offered(FileTypes::List::saveAs))
            if (!type->layered) flat.push_back(type->identifier);
        return flat;
    }();
    return types;
}

Step step(const Document& doc, const std::optional<std::string>& type, const std::optional<std::filesystem::path>& file) {
    // Layers are never written over a flat file; a Photoshop file keeps them.
    if (type && !isNative(*type) && *type != FileTypes::photoshop && doc.isLayered()) return {Step::Kind::saveAs, {}};
    // A file of the older native type stays as it is; the save makes a file of the current type.
    if (type && VintorFile::fileType() != VintorFile::vinpicType && FileTypes::conforms(*type, VintorFile::vinpicType))
        return {Step::Kind::saveAs, {}};
    // A file read only in part is never written over.
    if (file && doc.lostOnOpening) return {Step::Kind::saveAs, {}};
    if (auto lost = wouldLose(doc, file)) return {Step::Kind::copy, *lost};
    return {Step::Kind::save, {}};
}

std::optional<std::string> wouldLose(const Document& doc, const std::optional<std::filesystem::path>& file) {
    if (!file || !doc.source) return std::nullopt;
    auto loss = doc.source->loss();
    if (!loss) return std::nullopt;
    // A file of another kind than the one read holds nothing of the original.
    if (PictureSource::kindOf(*file) != doc.source->kind) return std::nullopt;
    return loss;
}

std::string typeIdentifier(const std::filesystem::path& file) {
    const std::string ext = lowerExtension(file);
    // The table names the native and Photoshop extensions too.
    if (const auto* type = FileTypes::forExtension(ext)) return type->identifier;
    return VintorFile::fileType();
}

std::vector<std::string> writableTypes(const Document& doc) {
    // Only what something writes now is offered, in the table's order.
    std::vector<std::string> types;
    for (const FileTypes::FileType* type : FileTypes::offered(FileTypes::List::saveAs))
        if (offers(doc, *type)) types.push_back(type->identifier);
    return types;
}

std::vector<std::string> write(const Document& doc, const std::filesystem::path& target, const std::string& type,
                               std::optional<int64_t> quality) {
    if (isNative(type)) {
        VintorFile::save(doc, target);
        return {};
    }
    // The name wins over the type: a file called .psd is always a Photoshop file.
    if (type == FileTypes::photoshop || isPhotoshopName(target)) {
        std::vector<std::string> warnings;
        Psd::save(doc, target, warnings);
        return warnings;
    }
    if (FileTypes::conforms(type, FileTypes::gif)) {
        ImageFiles::saveGif(doc, target);
        return {};
    }
    writeFlat(doc, target, type, quality);
    return {};
}

std::string gifNotice(const Document& doc, const std::string& name) {
    const std::string keep = " To keep the layers, also save as a " + VintorFile::appName + " file.";
    const int64_t frames = doc.animation ? int64_t(doc.animation->frames.size()) : 0;
    if (frames > 1) return "Saved the animation as " + name + " (" + decimal(frames) + " frames)." + keep;
    return "Saved a flat copy as " + name + "." + keep;
}

bool gifIsCopy(const Document& doc, const std::optional<std::string>& type) {
    return doc.isLayered() && type && FileTypes::conforms(*type, FileTypes::gif);
}

int64_t historyLimit(int64_t open) {
    const uint64_t quarter = platform::physicalMemory() / 4;
    const int64_t total = undoMemoryGiven.value_or(
        int64_t(std::min<uint64_t>(quarter, uint64_t(std::numeric_limits<int64_t>::max()))));
    const int64_t share = total / (open < 2 ? 1 : open);
    return share > leastHistory ? share : leastHistory;
}

} // namespace vintor::PictureSaving
