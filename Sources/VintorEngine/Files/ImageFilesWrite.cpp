// Writing flat pictures: the one place that talks to the encoders, the rule
// that carries a file's metadata back into a file of its own type, and the
// safe save.

#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorEngine/Files/Gif.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorPlatform/FileTypes.hpp"
#include "VintorPlatform/ImageCodecs.hpp"
#include "VintorPlatform/ImageMetadata.hpp"

#include <new>

namespace vintor {

namespace {

[[noreturn]] void cannotWrite(const std::string& sentence) {
    throw ImageFileError(ImageFileError::Case::cannotWrite, sentence);
}

[[noreturn]] void noWriter(const std::string& type) {
    cannotWrite("This computer cannot write " + FileTypes::description(type) + " files.");
}

bool flattened(const std::string& type) {
    for (std::string_view opaque : {FileTypes::jpeg, FileTypes::bmp, FileTypes::heic, FileTypes::heif})
        if (FileTypes::conforms(type, opaque)) return true;
    return false;
}

// The pixels in the type's file, before any metadata. Throws EncodeError.
std::vector<uint8_t> encodePixels(const Bitmap32& b, const std::string& type, double dpi, int64_t quality,
                                  uint32_t matte) {
    using FileTypes::conforms;
    if (conforms(type, FileTypes::png)) return ImageCodecs::encodePng(b.px, b.w, b.h, dpi);
    if (conforms(type, FileTypes::jpeg)) return ImageCodecs::encodeJpeg(b.px, b.w, b.h, dpi, quality);
    if (conforms(type, FileTypes::tiff)) return ImageCodecs::encodeTiff(b.px, b.w, b.h, dpi);
    if (conforms(type, FileTypes::bmp)) return ImageCodecs::encodeBmp(b.px, b.w, b.h, dpi);
    if (conforms(type, FileTypes::heic) || conforms(type, FileTypes::heif))
        return ImageCodecs::encodeHeic(b.px, b.w, b.h, quality, dpi);
    // One frame through the program's own GIF writer; the caller's bitmap is
    // lent to it, not copied.
    std::shared_ptr<Bitmap32> lent(std::shared_ptr<Bitmap32>(), const_cast<Bitmap32*>(&b));
    return Gif::encode({Gif::Frame(lent, 0)}, 1, 256, true, true, matte);
}

bool writable(const std::string& type) {
    using FileTypes::conforms;
    if (conforms(type, FileTypes::heic) || conforms(type, FileTypes::heif)) return ImageCodecs::canEncodeHeic();
    for (std::string_view t : {FileTypes::png, FileTypes::jpeg, FileTypes::tiff, FileTypes::bmp, FileTypes::gif})
        if (conforms(type, t)) return true;
    return false;
}

} // namespace

const std::vector<std::string>& ImageFiles::exportTypes() {
    static const std::vector<std::string> types = {
        std::string(FileTypes::png), std::string(FileTypes::jpeg), std::string(FileTypes::gif),
        std::string(FileTypes::tiff), std::string(FileTypes::bmp), std::string(FileTypes::heic),
    };
    return types;
}

std::optional<std::string> ImageFiles::type(const std::filesystem::path& file) {
    const FileTypes::FileType* known = FileTypes::forExtension(lowerExtension(file));
    if (!known) return std::nullopt;
    return known->identifier;
}

std::vector<uint8_t> ImageFiles::encodeWith(const Bitmap32& bitmap, const std::string& type, double dpi,
                                            int64_t quality, uint32_t matte,
                                            const std::shared_ptr<const void>& metadata) {
    if (!writable(type)) noWriter(type);
    if (!bitmap.px || bitmap.w < 1 || bitmap.h < 1) cannotWrite("The picture could not be prepared for saving.");
    const bool flatten = flattened(type);
    std::shared_ptr<Bitmap32> copy;
    try {
        if (flatten) {
            copy = bitmap.clone();
            Ops::flattenOnto(*copy, matte | 0xFF000000u);
        }
    } catch (const std::bad_alloc&) {
        cannotWrite("The picture could not be prepared for saving.");
    }
    std::vector<uint8_t> bytes;
    try {
        bytes = encodePixels(flatten ? *copy : bitmap, type, dpi, quality, matte);
        copy.reset();
        const ImageMetadata::Record* record = ImageMetadata::of(metadata);
        if (record) bytes = ImageMetadata::writeInto(bytes, *record);
    } catch (const std::exception&) {
        cannotWrite("The picture could not be written.");
    }
    return bytes;
}

std::vector<uint8_t> ImageFiles::encode(const Bitmap32& bitmap, const std::string& type, double dpi, int64_t quality,
                                        uint32_t matte, const std::shared_ptr<const PictureSource>& keep) {
    using FileTypes::conforms;
    const bool carries = conforms(type, FileTypes::jpeg) || conforms(type, FileTypes::tiff) ||
                         conforms(type, FileTypes::png);
    const ImageMetadata::Record* record = keep ? ImageMetadata::of(keep->metadata) : nullptr;
    if (record && carries && keep->kind == type) {
        if (auto sized = ImageMetadata::withSize(*record, bitmap.w, bitmap.h)) {
            // A picture whose metadata the writer refuses is still written, without it.
            try {
                return encodeWith(bitmap, type, dpi, quality, matte, sized);
            } catch (const ImageFileError&) {
            }
        }
    }
    return encodeWith(bitmap, type, dpi, quality, matte, nullptr);
}

void ImageFiles::save(const Bitmap32& bitmap, const std::filesystem::path& target, const std::string& type,
                      double dpi, int64_t quality, uint32_t matte, const std::shared_ptr<const PictureSource>& keep) {
    const std::vector<uint8_t> bytes = encode(bitmap, type, dpi, quality, matte, keep);
    writeFile(target, bytes);
}

} // namespace vintor
