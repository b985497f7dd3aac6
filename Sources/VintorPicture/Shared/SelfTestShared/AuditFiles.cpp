/*
 * Makes small image files in memory and reads such files back for checking. The makers draw one
 * flat picture, encode it and, where the file needs texts, pass the bytes on to have a metadata
 * record written into them. Failure travels as empty bytes: a maker whose encoder throws returns
 * none, and the steps that take bytes accept none and answer with nothing in turn. Callers
 * therefore need no exception handling, but must treat an empty result as a failure.
 */
#include "VintorPicture/Shared/SelfTestShared/AuditFiles.hpp"

#include "VintorPlatform/ImageCodecs.hpp"
#include "VintorPlatform/ImageMetadata.hpp"
#include "VintorPlatform/SafeFile.hpp"

#include <charconv>
#include <fstream>
#include <memory>

namespace vintor::AuditFiles {

namespace {

// The record with each key set to its text; null when any cannot be set.
std::shared_ptr<const ImageMetadata::Record> withTexts(
    std::initializer_list<std::pair<const char*, std::string>> values) {
    // The first pass hands over a null record and each later pass the record made before it, so
    // the texts add up. An empty list leaves the record null, which the caller takes as failure.
    std::shared_ptr<const ImageMetadata::Record> record;
    for (const auto& [key, value] : values) {
        record = ImageMetadata::withText(record.get(), key, value);
        if (!record) return nullptr;
    }
    return record;
}

Bytes carrying(const Bytes& file, std::initializer_list<std::pair<const char*, std::string>> values) {
    const auto record = withTexts(values);
    // Empty bytes mean that the encoder failed earlier, so there is nothing to write the record
    // into.
    if (file.empty() || !record) return {};
    try {
        return ImageMetadata::writeInto(file, *record);
    } catch (const std::exception&) {
        return {};
    }
}

Bytes cameraTiff(int64_t pages) {
    try {
        const Bitmap32 picture = cameraPicture();
        return ImageCodecs::encodeTiff(picture.px, picture.w, picture.h, 72, pages);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

Bitmap32 cameraPicture() {
    Bitmap32 picture(cameraWidth, cameraHeight);
    picture.fill(cameraColour);
    return picture;
}

Bytes broken() { return {0x01, 0x02, 0x03, 0x04, 0x05}; }

Bytes cameraJpeg() {
    Bytes jpeg;
    try {
        const Bitmap32 picture = cameraPicture();
        jpeg = ImageCodecs::encodeJpeg(picture.px, picture.w, picture.h, 72, 90);
    } catch (const std::exception&) {
        return {};
    }
    // Only the tag says 6; the pixels are not turned, so the stored size stays 300 x 200.
    return carrying(jpeg, {{orientationKey, "6"}, {dateTakenKey, dateTaken}, {makeKey, make}});
}

Bytes scanTiff() { return carrying(cameraTiff(1), {{artistKey, artist}}); }

Bytes notesPng() {
    Bytes png;
    try {
        const Bitmap32 picture = cameraPicture();
        png = ImageCodecs::encodePng(picture.px, picture.w, picture.h, 72);
    } catch (const std::exception&) {
        return {};
    }
    return carrying(png, {{ImageMetadata::commentKey, note}});
}

Bytes pagesTiff() { return cameraTiff(2); }

Bytes deepPng() {
    // The colour as 16-bit samples: 0.2, 0.4 and 0.6 of 65535, opaque.
    const uint16_t colour[4] = {13107, 26214, 39321, 65535};
    std::vector<uint16_t> samples(size_t(deepWidth * deepHeight * 4));
    // The samples run red, green, blue, alpha for each pixel: sample 5 takes colour[1], the green
    // of the second pixel.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = colour[i % 4];
    try {
        return ImageCodecs::encodePng16(samples.data(), deepWidth, deepHeight);
    } catch (const std::exception&) {
        return {};
    }
}

bool write(const std::filesystem::path& file, const Bytes& bytes) {
    // Refusing empty bytes keeps a failed maker from leaving an empty file behind.
    if (bytes.empty()) return false;
    try {
        writeSafely(file, bytes.data(), bytes.size());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

Bytes read(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // The limit is 67,108,864 bytes, and a file of exactly that size is still read. The size is
    // tested before the buffer is made, so a huge file costs no memory.
    if (error || size > (uintmax_t(64) << 20)) return {};
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    Bytes bytes(static_cast<size_t>(size));
    // A file that ends before the measured size fails the stream, so part of a file is never
    // returned. An empty file also gives no bytes and looks the same as a failure.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) return {};
    return bytes;
}

Details details(const Bytes& bytes) {
    Details found;
    ImageCodecs::Header header;
    // When the header cannot be read, the defaults go back with readable still false.
    if (bytes.empty() || ImageCodecs::probe(bytes.data(), bytes.size(), header) != ImageCodecs::Status::ok)
        return found;
    found.readable = true;
    found.images = header.images;
    found.width = header.width;
    found.height = header.height;
    found.bits = header.bits;
    if (const auto stored = text(bytes, orientationKey)) {
        int64_t value = 0;
        const char* end = stored->data() + stored->size();
        const auto [at, error] = std::from_chars(stored->data(), end, value);
        // The whole text must be a number: "6" gives 6, while "6 x" stops before the end and
        // leaves the orientation unset.
        if (error == std::errc() && at == end) found.orientation = value;
    }
    return found;
}

std::optional<std::string> text(const Bytes& bytes, const std::string& key) {
    if (bytes.empty()) return std::nullopt;
    return ImageMetadata::valueIn(bytes.data(), bytes.size(), key);
}

} // namespace vintor::AuditFiles
