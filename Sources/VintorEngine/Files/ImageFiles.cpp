// Decoding flat picture files and describing what they were.

#include "VintorEngine/Files/ImageFiles.hpp"

#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/Gif.hpp"
#include "VintorEngine/Files/PictureCodecs.hpp"
#include "VintorPlatform/ImageMetadata.hpp"

#include <algorithm>
#include <cmath>
#include <new>

namespace vintor {

namespace {

// A resolution the file names is kept to two decimals (halves away from
// zero); none, or one outside 1...20,000 (exclusive), is 72.
double dpiOf(double dpi) {
    // Rounded first, so that 1.001 or 19,999.999 cannot round onto the excluded ends.
    double kept = std::round(dpi * 100) / 100;
    if (!(kept > 1 && kept < 20000)) return 72;
    return kept;
}

[[noreturn]] void tooBig(const std::string& name, int64_t w, int64_t h) {
    throw ImageFileError(ImageFileError::Case::tooBig,
                         name + " is too big (" + decimal(w) + " x " + decimal(h) + " pixels).");
}

// The first frame of a GIF, through the program's own reader; the frames
// are the whole logical screen, whose size the header gives before decoding.
DecodedPicture decodeGif(const uint8_t* data, size_t size, const std::string& name, int64_t limit) {
    if (size >= 10) {
        const int64_t w = data[6] | data[7] << 8, h = data[8] | data[9] << 8;
        if (w > 0 && h > 0 && w * h > limit) tooBig(name, w, h);
    }
    Gif::Decoded gif;
    try {
        gif = Gif::decode(data, size, 1);
    } catch (const ImageFileError&) {
        throw ImageFileError::unreadable(name);
    } catch (const std::bad_alloc&) {
        throw ImageFileError::noMemory(name);
    }
    if (gif.frames.empty()) throw ImageFileError(ImageFileError::Case::cannotRead, name + " holds no picture.");
    std::shared_ptr<Bitmap32> first = gif.frames.front().pixels;
    if (!first || first->w < 1 || first->h < 1) throw ImageFileError::unreadable(name);
    if (first->w > limit / first->h)
        throw ImageFileError(ImageFileError::Case::tooBig, "The picture is too big (" + decimal(first->w) + " x " +
                                                               decimal(first->h) + " pixels).");
    DecodedPicture picture;
    picture.bitmap = std::move(first);
    picture.kind = std::string(FileTypes::gif);
    picture.images = gif.images;
    picture.lost = ImageCodecs::damageReason(gif.damage);
    return picture;
}

} // namespace

DecodedPicture ImageFiles::decode(const uint8_t* data, size_t size, const std::string& name, int64_t limit,
                                  int64_t reduceTo) {
    using ImageCodecs::Status;
    if (PictureCodecs::sniff(data, size) == ImageCodecs::Format::gif) return decodeGif(data, size, name, limit);
    std::shared_ptr<Bitmap32> bitmap;
    // The codecs write straight into the bitmap's own memory. They take a
    // refusal for any reason as an unreadable file, so memory is noted here.
    bool noMemory = false;
    ImageCodecs::Target target = [&bitmap, &noMemory](int64_t w, int64_t h) -> uint32_t* {
        try {
            bitmap = std::make_shared<Bitmap32>(w, h);
        } catch (const std::bad_alloc&) {
            noMemory = true;
            throw;
        }
        return bitmap->px;
    };
    ImageCodecs::Header header;
    int64_t w = 0, h = 0;
    Status status = reduceTo > 0 ? ImageCodecs::decodeReduced(data, size, reduceTo, limit, header, target, w, h)
                                 : PictureCodecs::decodeInto(data, size, limit, header, target, w, h);
    switch (status) {
    case Status::ok:
        if (bitmap && bitmap->w == w && bitmap->h == h) {
            DecodedPicture picture;
            picture.bitmap = std::move(bitmap);
            picture.dpi = dpiOf(header.dpi);
            picture.kind = PictureCodecs::typeIdentifier(data, size);
            picture.images = std::max<int64_t>(header.images, 1);
            picture.bits = header.bits;
            picture.cmyk = header.cmyk;
            picture.hadProfile = header.hadProfile;
            picture.lost = ImageCodecs::damageReason(header.damage);
            return picture;
        }
        break;
    case Status::noPicture:
        throw ImageFileError(ImageFileError::Case::cannotRead, name + " holds no picture.");
    case Status::tooBig:
        tooBig(name, header.width, header.height);
    case Status::noMemory:
        throw ImageFileError::noMemory(name);
    case Status::unreadable:
        break;
    }
    if (noMemory) throw ImageFileError::noMemory(name);
    throw ImageFileError::unreadable(name);
}

std::string ImageFiles::partlyRead(const std::string& reason) {
    return "Parts of this picture could not be read: " + reason + ".";
}

std::shared_ptr<PictureSource> ImageFiles::describe(const DecodedPicture& picture, const uint8_t* data, size_t size) {
    auto source = std::make_shared<PictureSource>();
    source->kind = picture.kind;
    // The images of an icon are one picture at several sizes.
    source->frames = source->kind == FileTypes::ico ? 1 : std::max<int64_t>(picture.images, 1);
    source->bits = picture.bits;
    source->cmyk = picture.cmyk;
    source->hadProfile = picture.hadProfile;
    // Metadata is only ever written back into the types that carry it, so only theirs is read.
    const FileTypes::FileType* type = FileTypes::byIdentifier(source->kind);
    if (type && type->carriesMetadata) source->metadata = ImageMetadata::read(data, size);
    return source;
}

} // namespace vintor
