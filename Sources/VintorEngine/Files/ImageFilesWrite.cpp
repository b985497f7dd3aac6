// Writing flat pictures: the one place that talks to the encoders, the rule
// that carries a file's metadata back into a file of its own type, and the
// safe save.

#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorEngine/Files/Bmp.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/Gif.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Core/Text.hpp"
#include "VintorPlatform/ImageCodecs.hpp"
#include "VintorPlatform/ImageMetadata.hpp"

#include <atomic>
#include <new>
#include <string_view>
#include <utility>

namespace vintor {

namespace {

[[noreturn]] void cannotWrite(const std::string& sentence) {
    throw ImageFileError(ImageFileError::Case::cannotWrite, sentence);
}

[[noreturn]] void noWriter(const std::string& type) {
    cannotWrite("This computer cannot write " + FileTypes::description(type) + " files.");
}

// Whether every pixel is opaque, so that flattening would change nothing.
bool opaque(const Bitmap32& bitmap) {
    std::atomic<bool> seeThrough{false};
    const int64_t width = bitmap.w;
    parallelFor(bitmap.h, 64, [&](int64_t y) {
        if (seeThrough.load(std::memory_order_relaxed)) return;
        const uint32_t* row = bitmap.row(y);
        uint32_t all = 0xFF000000u;
        for (int64_t x = 0; x < width; ++x) all &= row[x];
        if (all < 0xFF000000u) seeThrough.store(true, std::memory_order_relaxed);
    });
    return !seeThrough.load();
}

// The pixels in a type's file, before any metadata. Throws EncodeError.
using Encoder = std::vector<uint8_t> (*)(const Bitmap32& b, double dpi, int64_t quality, uint32_t matte);

std::vector<uint8_t> png(const Bitmap32& b, double dpi, int64_t, uint32_t) {
    return ImageCodecs::encodePng(b.px, b.w, b.h, dpi);
}
std::vector<uint8_t> jpeg(const Bitmap32& b, double dpi, int64_t quality, uint32_t) {
    return ImageCodecs::encodeJpeg(b.px, b.w, b.h, dpi, quality);
}
std::vector<uint8_t> tiff(const Bitmap32& b, double dpi, int64_t, uint32_t) {
    return ImageCodecs::encodeTiff(b.px, b.w, b.h, dpi);
}
std::vector<uint8_t> bmp(const Bitmap32& b, double dpi, int64_t, uint32_t) { return Bmp::encode(b.px, b.w, b.h, dpi); }
std::vector<uint8_t> heic(const Bitmap32& b, double dpi, int64_t quality, uint32_t) {
    return ImageCodecs::encodeHeic(b.px, b.w, b.h, quality, dpi);
}
// One frame through the program's own GIF writer; the caller's bitmap is
// lent to it, not copied.
std::vector<uint8_t> gif(const Bitmap32& b, double, int64_t, uint32_t matte) {
    std::shared_ptr<Bitmap32> lent(std::shared_ptr<Bitmap32>(), const_cast<Bitmap32*>(&b));
    return Gif::encode({Gif::Frame(lent, 0)}, 1, 256, true, true, matte);
}

// The encoder of every type the file-type table has written by the flat
// encoder or the GIF writer.
constexpr std::pair<std::string_view, Encoder> encoders[] = {
    {FileTypes::png, png}, {FileTypes::jpeg, jpeg}, {FileTypes::tiff, tiff}, {FileTypes::bmp, bmp},
    {FileTypes::heic, heic}, {FileTypes::heif, heic}, {FileTypes::gif, gif},
};

// The type's encoder when this computer can write the type now, else null.
Encoder encoderFor(const FileTypes::FileType* type) {
    using FileTypes::Writer;
    if (!type || (type->writer != Writer::flatEncoder && type->writer != Writer::gifWriter)) return nullptr;
    for (const auto& [identifier, encoder] : encoders) {
        if (identifier != type->identifier) continue;
        if (encoder == heic && !ImageCodecs::canEncodeHeic()) return nullptr;
        return encoder;
    }
    return nullptr;
}

} // namespace

const std::vector<std::string>& ImageFiles::exportTypes() {
    static const std::vector<std::string> types = FileTypes::offeredIdentifiers(FileTypes::List::exportMenu);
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
    const FileTypes::FileType* record = FileTypes::byIdentifier(type);
    const Encoder encoder = encoderFor(record);
    if (!encoder) noWriter(type);
    if (!bitmap.px || bitmap.w < 1 || bitmap.h < 1) cannotWrite("The picture could not be prepared for saving.");
    // An opaque picture is its own flattened copy.
    const bool flatten = record->flattened && !opaque(bitmap);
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
        bytes = encoder(flatten ? *copy : bitmap, dpi, quality, matte);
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
    const FileTypes::FileType* written = FileTypes::byIdentifier(type);
    const bool carries = written && written->carriesMetadata;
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
