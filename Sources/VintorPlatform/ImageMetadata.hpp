#pragma once

// The EXIF, XMP and IPTC metadata of picture files, read and written with
// exiv2, held as an opaque record so that nothing outside this file sees the
// library. A damaged block gives no metadata rather than an error.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vintor::ImageMetadata {

class Record;

// The key of a file's own comment (a PNG's "Description" text, a JPEG's
// comment) wherever an exiv2 key is taken below.
inline constexpr const char* commentKey = "Comment";

// The metadata of the file's first image, as a file of upright sRGB pixels
// written here would carry it: orientation 1, colour space 1 (sRGB), without
// thumbnails, other images or the fields that describe the stored pixels
// (size, compression, layout, resolution, colour profile). Null when the file
// has none or it cannot be read. Never throws.
std::shared_ptr<const Record> read(const uint8_t* data, size_t size);

// The record held behind a type-erased pointer, when it is one made here.
const Record* of(const std::shared_ptr<const void>& held);

// A copy whose EXIF pixel dimensions are width x height. Never throws; null
// when no copy can be made.
std::shared_ptr<const Record> withSize(const Record& record, int64_t width, int64_t height);

// A copy of the record (or a new one when none) with one value set by its
// exiv2 key ("Exif.Photo.DateTimeOriginal", "Xmp.dc.title"). Never throws;
// null when the key is unknown or the value cannot be set.
std::shared_ptr<const Record> withText(const Record* record, const std::string& key, const std::string& text);

class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes of a JPEG, PNG or TIFF file with the record written into them.
// Throws WriteError.
std::vector<uint8_t> writeInto(const std::vector<uint8_t>& file, const Record& record);

// The text of one value by its exiv2 key ("Exif.Photo.DateTimeOriginal",
// "Xmp.dc.title"), or none.
std::optional<std::string> value(const Record& record, const std::string& key);
// The same read straight from a file's bytes, as stored.
std::optional<std::string> valueIn(const uint8_t* data, size_t size, const std::string& key);

} // namespace vintor::ImageMetadata
