#pragma once

// Decoding flat picture files held in memory, encoding a bitmap as a flat
// file's bytes, and what a document remembers of the flat file it was opened
// from: the type, the metadata to write back, and what editing at 8-bit RGB
// loses of it.

#include "VintorEngine/Core.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vintor {

class Document;

// A picture file that cannot be decoded or written; what() is the sentence the user reads.
class ImageFileError : public std::runtime_error {
public:
    enum class Case { cannotRead, tooBig, cannotWrite };
    ImageFileError(Case kind, const std::string& message) : std::runtime_error(message), kind(kind) {}
    Case kind;
};

struct DecodedPicture {
    std::shared_ptr<Bitmap32> bitmap;
    // Horizontal resolution in dots per inch (72 when the file names none).
    double dpi = 72;
    // What the file held beyond the one 8-bit RGB picture decoded from it.
    int64_t images = 1;
    int64_t bits = 8;
    bool cmyk = false;
    bool hadProfile = false;
};

namespace ImageFiles {

// The most pixels (width x height) a decoded picture may have.
constexpr int64_t maxPixels = 400'000'000;
// The largest flat file read into memory: far above any picture of maxPixels
// in a compressed type, so only a damaged or hostile file meets it.
constexpr int64_t maxFileBytes = int64_t(1) << 31;

// The type identifier each lower-case file extension stands for. The
// application's type table names the same identifiers for these extensions.
struct ExtensionKind {
    std::string_view extension;
    std::string_view identifier;
};
inline constexpr std::array<ExtensionKind, 17> extensionKinds{{
    {"png", "public.png"},
    {"jpg", "public.jpeg"},
    {"jpeg", "public.jpeg"},
    {"tif", "public.tiff"},
    {"tiff", "public.tiff"},
    {"heic", "public.heic"},
    {"heif", "public.heif"},
    {"avif", "public.avif"},
    {"gif", "com.compuserve.gif"},
    {"bmp", "com.microsoft.bmp"},
    {"webp", "org.webmproject.webp"},
    {"psd", "com.adobe.photoshop-image"},
    {"psb", "com.adobe.photoshop-image"},
    {"pdf", "com.adobe.pdf"},
    {"svg", "public.svg-image"},
    {"vcpic", "com.vintorcraft.vcpic"},
    {"vinpic", "com.vintorcraft.vinpic"},
}};

// The identifier of the extension in any letter case, or "" when none is known.
std::string kindOfExtension(std::string_view extension);

// When set, a GIF is to be offered to the animated reader first; until that
// reader exists every GIF takes the flat route. The application sets it at start.
extern bool openAnimatedGifs;

// A new document of the file, chosen by its lower-case extension: the native
// reader; for "psd" and "psb" an error until the Photoshop reader exists; else
// the flat decoder (one raster layer named
// "Background" with the file's PictureSource). Named after the file, with its
// path and a history of one saved step "Open". warnings is emptied, then gets
// what the reader could not keep. Throws the reader's error: ZipError for
// native files, ImageFileError for others.
std::shared_ptr<Document> open(const std::filesystem::path& file, std::vector<std::string>& warnings);
std::shared_ptr<Document> open(const std::filesystem::path& file);

// Writes bytes at target + ".saving" (never through a link), syncs them and
// moves the file over target; on failure the temporary file is removed and
// target is left as it was. Throws ImageFileError (cannotWrite) or ZipError
// when the finished file cannot be put in place.
void writeFile(const std::filesystem::path& target, const std::vector<uint8_t>& bytes);

// The picture held in a PNG, JPEG, TIFF, WebP or HEIF file's bytes, upright,
// as straight-alpha sRGB; name is used in messages. A picture larger than
// limit is refused from its header alone, before any pixel is decoded.
// Throws ImageFileError.
DecodedPicture decode(const uint8_t* data, size_t size, const std::string& name, int64_t limit = maxPixels);
inline DecodedPicture decode(const std::vector<uint8_t>& data, const std::string& name) {
    return decode(data.data(), data.size(), name);
}

// The type identifier of PNG files.
inline constexpr const char* pngType = "public.png";

// The bytes of a file of the type identifier type holding the bitmap, with
// the resolution dpi. quality (1-100) is for lossy types and matte the colour
// put under types without transparency; PNG keeps the alpha as it is and uses
// neither. metadata is the image library's record to write along, or null;
// the PNG writer does not carry metadata yet and writes the pixels without it.
// Throws ImageFileError (cannotWrite).
std::vector<uint8_t> encodeWith(const Bitmap32& bitmap, const std::string& type, double dpi, int64_t quality,
                                uint32_t matte, const void* metadata);

} // namespace ImageFiles

class PictureSource {
public:
    // The decoder's type identifier of the file; empty when unknown.
    std::string kind;
    // The file's metadata as the image library keeps it; opaque here.
    std::shared_ptr<const void> metadata;
    bool hadProfile = false;
    // Images in the file.
    int64_t frames = 1;
    // Bits a colour channel: 8, 16 or 32.
    int64_t bits = 8;
    bool cmyk = false;
    // What opening a layered file could not keep.
    std::optional<std::string> note;

    static constexpr const char* gifKind = "com.compuserve.gif";

    // The identifier of the type the file's extension stands for, or "" when unknown.
    static std::string kindOf(const std::filesystem::path& file);

    // What the file had that editing here does not keep: lower-case start, no
    // full stop, so the saving rules can place it in their own sentence.
    std::optional<std::string> loss() const {
        if (note) {
            std::string s = *note;
            if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = char(s[0] - 'A' + 'a');
            return s;
        }
        if (frames >= 2 && kind == gifKind)
            return "the original is animated (" + decimal(frames) + " frames) and one frame is kept here";
        if (frames >= 2) return "the original has " + decimal(frames) + " pages and one page is kept here";
        if (bits >= 9) return "the original has " + decimal(bits) + " bits a colour and pictures are edited at 8 here";
        if (cmyk) return "the original is in CMYK and pictures are edited in RGB here";
        return std::nullopt;
    }

    // Describes a file this program wrote: nothing is lost any more; the type,
    // metadata and profile flag stay.
    void saved() {
        frames = 1;
        bits = 8;
        cmyk = false;
        note.reset();
    }
};

using PictureSourcePtr = std::shared_ptr<PictureSource>;

} // namespace vintor
