#pragma once

// Decoding flat picture files held in memory, encoding a bitmap as a flat
// file's bytes, and what a document remembers of the flat file it was opened
// from: the type, the metadata to write back, and what editing at 8-bit RGB
// loses of it.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Numbers.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vintor {

class Document;
namespace VintorFile {
struct Stages;
}

// A picture file that cannot be decoded or written; what() is the sentence the user reads.
class ImageFileError : public std::runtime_error {
public:
    enum class Case { cannotRead, tooBig, cannotWrite };
    ImageFileError(Case kind, const std::string& message) : std::runtime_error(message), kind(kind) {}
    // The error for a file whose bytes are not a picture we can read.
    static ImageFileError unreadable(const std::string& name) {
        return ImageFileError(Case::cannotRead, name + " cannot be read as a picture.");
    }
    // The error for a file whose reading ran out of memory.
    static ImageFileError noMemory(const std::string& name) {
        return ImageFileError(Case::tooBig, name + " cannot be read: there is not enough memory to open it.");
    }
    Case kind;
};

struct DecodedPicture {
    std::shared_ptr<Bitmap32> bitmap;
    // Horizontal resolution in dots per inch (72 when the file names none).
    double dpi = 72;
    // The type identifier of what the bytes hold, whatever the file is called.
    std::string kind;
    // What the file held beyond the one 8-bit RGB picture decoded from it.
    int64_t images = 1;
    int64_t bits = 8;
    bool cmyk = false;
    bool hadProfile = false;
    // What the decoder could not read, in plain words ("the file ends before
    // the picture does"); empty when the picture was read whole.
    std::string lost;
};

class PictureSource;

namespace ImageFiles {

// The most pixels (width x height) a decoded picture may have.
constexpr int64_t maxPixels = 400'000'000;
// The largest flat file read into memory: far above any picture of maxPixels
// in a compressed type, so only a damaged or hostile file meets it.
constexpr int64_t maxFileBytes = int64_t(1) << 31;

// How one open reads its file, handed to it by value so that an open on a
// worker thread shares nothing the caller may change meanwhile.
struct OpenOptions {
    // A GIF is first offered to the animated reader, and takes the flat route
    // only when that declines it.
    bool animatedGifs = false;
    // The bytes a camera-raw file's decode may take; below 0 the per-load
    // allowance of this computer's memory.
    int64_t allowance = -1;
    // A native file's load reports to these.
    std::shared_ptr<const VintorFile::Stages> native = nullptr;
};

// The sentence for a path that is a named pipe, a socket or a device rather
// than a file ("<name> is a named pipe, not a file."); none for a regular
// file, a folder or a missing path. Looks at the path only: nothing is opened.
std::optional<std::string> notAFile(const std::filesystem::path& file);

// A new document of the file, chosen by its lower-case extension: the native
// reader; for "psd" and "psb" the Photoshop reader (ImageFileError naming the
// file and the reader's reason when it cannot read it); for
// "gif" the animated reader when options.animatedGifs is set (an animation
// it does not take opens flat, its warning firstFrameOnly); for camera-raw
// extensions LibRaw's own rendering (ImageFileError "<name> cannot be read:
// <reason>." when it cannot, or past options.allowance); else the flat
// decoder (one raster layer named "Background" with the file's PictureSource).
// Named after the file, with its path and a history of one saved step "Open".
// A picture read only in part (a damaged or cut flat file too) has
// lostOnOpening set. warnings is emptied, then gets what the reader could not
// keep, that note first. Throws the reader's error: ZipError for native
// files, ImageFileError for others.
std::shared_ptr<Document> open(const std::filesystem::path& file, std::vector<std::string>& warnings,
                               const OpenOptions& options = {});
std::shared_ptr<Document> open(const std::filesystem::path& file, const OpenOptions& options = {});

// A picture of the bitmap's size holding it as one raster layer "Background", made active.
std::shared_ptr<Document> backgroundDocument(const Bitmap32& bitmap, double dpi);

// Whether open can be expected to read the file, by its extension alone.
bool canOpen(const std::filesystem::path& file);
// The type identifiers open reads: the native ones (the current first), then
// those the flat decoder reads.
std::vector<std::string> readableTypes();

// Replaces target with bytes through the safe writer (SafeFile: target +
// ".saving", synced, renamed over target); on failure the temporary file is
// removed and target is left as it was. Throws ImageFileError (cannotWrite)
// or ZipError when the finished file cannot be put in place.
void writeFile(const std::filesystem::path& target, const std::vector<uint8_t>& bytes);
// As writeFile, with body appending the bytes piece by piece through write,
// so they need not be held at once. An exception from body removes the
// temporary file and passes on.
void writeFile(const std::filesystem::path& target,
               const std::function<void(const std::function<void(const std::vector<uint8_t>&)>& write)>& body);

// The picture held in a PNG, JPEG, TIFF, WebP, HEIF, GIF (its first frame),
// BMP or ICO (its largest image) file's bytes, recognised by their first
// bytes, upright, as straight-alpha sRGB; name is used in messages. A picture
// larger than limit is refused from its header alone, before any pixel is
// decoded. Throws ImageFileError.
// reduceTo above 0 lets a JPEG come at the smallest of its 1/8, 1/4 and 1/2
// scales whose longer side keeps at least that many pixels (a thumbnail's
// source); the limit still counts the full size.
DecodedPicture decode(const uint8_t* data, size_t size, const std::string& name, int64_t limit = maxPixels,
                      int64_t reduceTo = 0);
inline DecodedPicture decode(const std::vector<uint8_t>& data, const std::string& name) {
    return decode(data.data(), data.size(), name);
}
// The file's picture; its name is used in messages. A picture larger than
// limit is refused from its header alone.
DecodedPicture decode(const std::filesystem::path& file, int64_t limit = maxPixels, int64_t reduceTo = 0);

// A flat file's picture, its resolution, the record of what it was and what
// of it could not be read (see DecodedPicture).
struct ReadPicture {
    std::shared_ptr<Bitmap32> bitmap;
    double dpi = 72;
    std::shared_ptr<PictureSource> source;
    std::string lost;
};
ReadPicture read(const std::filesystem::path& file);

// The note of a picture read only in part: "Parts of this picture could not
// be read: <reason>."
std::string partlyRead(const std::string& reason);

// What opening an animated GIF of that many frames as its first frame alone
// says, when it holds more frames or pixels than open as frames.
std::string firstFrameOnly(int64_t frames);

// What a Photoshop file's warnings say opening did not keep: the first two
// distinct sentences, each less one closing full stop, joined by "; ".
std::string psdNote(const std::vector<std::string>& warnings);

// The record of a decoded picture whose file's bytes are data: its kind,
// images, depth, colour model, profile and metadata. Never throws.
std::shared_ptr<PictureSource> describe(const DecodedPicture& picture, const uint8_t* data, size_t size);

// The record a document keeps of the file it was opened from, read without
// decoding the picture where the file allows: a camera-raw file's header; none
// when the file cannot be read as a picture.
std::shared_ptr<PictureSource> source(const std::filesystem::path& file);

// The type identifier of PNG files.
inline constexpr const char* pngType = "public.png";

// The types the file-type table offers for export, in its order: PNG, JPEG,
// GIF, TIFF, BMP, HEIC.
const std::vector<std::string>& exportTypes();

// The type identifier of the file's extension (any letter case) among types
// of data, or none.
std::optional<std::string> type(const std::filesystem::path& file);

// The bytes of a file of the type identifier type holding the bitmap, with
// the resolution dpi, by the writer the file-type table names for the type.
// quality (clamped to 1-100) is for the types with a quality (JPEG, HEIC,
// HEIF); the types the table has flattened (JPEG, BMP, HEIC, HEIF) are
// written onto matte (its alpha ignored), the others (PNG, TIFF, GIF) keep the
// alpha. metadata, a record read from a file (see PictureSource), is written
// along. The bitmap is only read. Throws ImageFileError (cannotWrite).
std::vector<uint8_t> encodeWith(const Bitmap32& bitmap, const std::string& type, double dpi, int64_t quality,
                                uint32_t matte, const std::shared_ptr<const void>& metadata);

// As encodeWith; the metadata of keep is written along when the picture goes
// back to the type keep was read from and the table says that type carries
// metadata (JPEG, TIFF, PNG), with the pixel size
// updated; when writing it fails, the picture is written without it.
std::vector<uint8_t> encode(const Bitmap32& bitmap, const std::string& type, double dpi, int64_t quality,
                            uint32_t matte, const std::shared_ptr<const PictureSource>& keep);

// encode, then writeFile: an encoding error comes before any file is touched.
void save(const Bitmap32& bitmap, const std::filesystem::path& target, const std::string& type, double dpi,
          int64_t quality, uint32_t matte, const std::shared_ptr<const PictureSource>& keep);

// Writes the document's animation frames, or its composite when it has no
// animation, as a GIF (256 colours, dithered, see-through kept, white matte)
// through a ".saving" file moved over target. Throws ImageFileError or the
// file system's error; the old target stays whole on failure.
void saveGif(const Document& doc, const std::filesystem::path& target);

} // namespace ImageFiles

class PictureSource {
public:
    // The decoder's type identifier of the file; empty when unknown.
    std::string kind;
    // The file's EXIF, XMP and IPTC as the metadata library keeps them
    // (ImageMetadata::Record), held opaquely; null when it had none.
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

    // The identifier of the type the file's extension (any letter case)
    // stands for among types of data, or "" when there is none.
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
