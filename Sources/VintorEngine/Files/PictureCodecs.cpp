/*
 * Works out what kind of picture some bytes hold and sends them to the reader for that kind. The
 * probe and both decodes start from the same sniff, so they agree on the format; readOwn then
 * either answers for BMP and ICO or gives an empty optional, which hands the bytes on to
 * ImageCodecs. The plain decode is decodeInto with a target that allocates the result's own
 * pixels. Nothing is kept between calls.
 */
#include "VintorEngine/Files/PictureCodecs.hpp"

#include "VintorEngine/Files/Bmp.hpp"
#include "VintorEngine/Files/FileTypes.hpp"

#include <cstring>
#include <optional>
#include <vector>

namespace vintor::PictureCodecs {

namespace {

bool isGif(const uint8_t* data, size_t size) {
    // The size is tested before memcmp, which reads six bytes whatever the buffer holds.
    return data && size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0);
}

} // namespace

Format sniff(const uint8_t* data, size_t size) {
    // No library signature starts as these do, so asking them first changes no answer.
    if (isGif(data, size)) return Format::gif;
    if (Bmp::isBmp(data, size)) return Format::bmp;
    if (Bmp::isIco(data, size)) return Format::ico;
    return ImageCodecs::sniff(data, size);
}

std::string typeIdentifier(const uint8_t* data, size_t size) {
    switch (sniff(data, size)) {
    case Format::png: return std::string(FileTypes::png);
    case Format::jpeg: return std::string(FileTypes::jpeg);
    case Format::tiff: return std::string(FileTypes::tiff);
    case Format::webp: return std::string(FileTypes::webp);
    case Format::gif: return std::string(FileTypes::gif);
    case Format::bmp: return std::string(FileTypes::bmp);
    case Format::ico: return std::string(FileTypes::ico);
    case Format::heif:
        // One container signature covers several types, so the brand is read in a second look at
        // the same bytes.
        switch (ImageCodecs::heifBrand(data, size)) {
        case ImageCodecs::HeifBrand::heic: return std::string(FileTypes::heic);
        case ImageCodecs::HeifBrand::avif: return std::string(FileTypes::avif);
        case ImageCodecs::HeifBrand::other: return std::string(FileTypes::heif);
        }
        break;
    case Format::unknown: break;
    }
    return "";
}

namespace {

// Our own BMP and ICO readers (probing when target is null); none for the
// library formats.
std::optional<Status> readOwn(Format format, const uint8_t* data, size_t size, int64_t maxPixels,
                              const Target* target, Header& header, int64_t& width, int64_t& height) {
    Status s;
    switch (format) {
    case Format::bmp: s = Bmp::readBmp(data, size, maxPixels, target, header, width, height); break;
    case Format::ico: s = Bmp::readIco(data, size, maxPixels, target, header, width, height); break;
    default: return std::nullopt;
    }
    // A probe fills the header and a decode fills width and height, so the size to check depends
    // on target. A reader's ok with an empty size, say 0 x 40, becomes unreadable here.
    const int64_t w = target ? width : header.width, h = target ? height : header.height;
    if (s == Status::ok && (w <= 0 || h <= 0)) return Status::unreadable;
    return s;
}

} // namespace

Status probe(const uint8_t* data, size_t size, Header& header) {
    header = Header();
    int64_t w = 0, h = 0;
    // w and h only satisfy the signature: without a target, readOwn checks the header's size.
    if (auto own = readOwn(sniff(data, size), data, size, 0, nullptr, header, w, h)) return *own;
    return ImageCodecs::probe(data, size, header);
}

Status decodeInto(const uint8_t* data, size_t size, int64_t maxPixels, Header& header, const Target& target,
                  int64_t& width, int64_t& height) {
    header = Header();
    width = height = 0;
    const Format format = sniff(data, size);
    // readOwn tells a probe from a decode by a null pointer, and &target is never null. An empty
    // target has to be turned away here, or it would pass for a usable one.
    if ((format == Format::bmp || format == Format::ico) && !target) return Status::unreadable;
    if (auto own = readOwn(format, data, size, maxPixels, &target, header, width, height)) return *own;
    return ImageCodecs::decodeInto(data, size, maxPixels, header, target, width, height);
}

Picture decode(const uint8_t* data, size_t size, int64_t maxPixels) {
    Picture picture;
    Target target = [&picture](int64_t w, int64_t h) -> uint32_t* {
        picture.pixels.assign(size_t(w * h), 0);
        return picture.pixels.data();
    };
    picture.status = PictureCodecs::decodeInto(data, size, maxPixels, picture.header, target, picture.width, picture.height);
    if (picture.status != Status::ok) {
        // Swapping with an empty vector gives the memory back, where clear() would keep the
        // capacity. The header stays as decodeInto left it.
        std::vector<uint32_t>().swap(picture.pixels);
        picture.width = picture.height = 0;
    }
    return picture;
}

} // namespace vintor::PictureCodecs
