#pragma once

// The file types the program knows by identifier: what each is called, which
// file extensions stand for it, which more general types it is a kind of, and
// for picture types what the program does with them: whether it reads them,
// what writes them, whether their files keep alpha and metadata, and which
// panels and menus offer them. The identifiers are the ones other programs use
// for the same files; this one table serves the engine's readers and writers
// and the application's panels and saving rules alike.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vintor::FileTypes {

// What writes files of a type.
enum class Writer {
    none,
    // ImageFiles::encode, one flat picture.
    flatEncoder,
    // The program's own GIF writer (one frame through encode, or the animation).
    gifWriter,
    // The layered native writer.
    nativeWriter,
    // The Photoshop writer, PSD or PSB by size and extension.
    psdWriter,
    // A writer is planned but missing: the type is not offered for writing.
    notYet,
};

// The lists that offer types, each in its own order.
enum class List { openPanel, saveAs, exportMenu, layerExport };

struct FileType {
    std::string identifier;
    // What messages call files of the type ("JPEG image").
    std::string description;
    // Lower case, without the dot; the first is the preferred one.
    std::vector<std::string> extensions;
    // The types this one is directly a kind of.
    std::vector<std::string> conformsTo;

    // What menus call the type ("JPEG"); empty for types no menu names.
    std::string name = {};
    // The program opens files of the type.
    bool readable = false;
    Writer writer = Writer::none;
    // The file keeps layers (native and Photoshop files).
    bool layered = false;
    // Written onto a matte, alpha dropped.
    bool flattened = false;
    // A lossy writer that takes a quality.
    bool hasQuality = false;
    // Metadata read from a file of the type is written back into one.
    bool carriesMetadata = false;
    // Place in each list, 1 first; 0 where the list never names the type.
    int openPanel = 0;
    int saveAs = 0;
    int exportMenu = 0;
    int layerExport = 0;

    // Whether something writes the type now.
    bool writable() const { return writer != Writer::none && writer != Writer::notYet; }
    int place(List list) const;
};

inline constexpr std::string_view data = "public.data";
inline constexpr std::string_view image = "public.image";
inline constexpr std::string_view png = "public.png";
inline constexpr std::string_view jpeg = "public.jpeg";
inline constexpr std::string_view tiff = "public.tiff";
inline constexpr std::string_view heic = "public.heic";
inline constexpr std::string_view heif = "public.heif";
inline constexpr std::string_view avif = "public.avif";
inline constexpr std::string_view gif = "com.compuserve.gif";
inline constexpr std::string_view bmp = "com.microsoft.bmp";
inline constexpr std::string_view ico = "com.microsoft.ico";
inline constexpr std::string_view webp = "org.webmproject.webp";
inline constexpr std::string_view photoshop = "com.adobe.photoshop-image";
inline constexpr std::string_view pdf = "com.adobe.pdf";
inline constexpr std::string_view svg = "public.svg-image";
inline constexpr std::string_view cameraRaw = "public.camera-raw-image";
inline constexpr std::string_view vcpic = "com.vintorcraft.vcpic";
inline constexpr std::string_view vinpic = "com.vintorcraft.vinpic";

// Every known type, general types first.
const std::vector<FileType>& all();

const FileType* byIdentifier(std::string_view identifier);
// The type an extension (any letter case, no dot) stands for among the types
// that conform to data; null when none does.
const FileType* forExtension(std::string_view extension);
// Whether type is to or a kind of it, directly or through other types. Every
// type, known or not, conforms to itself and to data.
bool conforms(std::string_view type, std::string_view to);
std::optional<std::string> preferredExtension(std::string_view identifier);
// The type's description; its identifier when the table has none.
std::string description(std::string_view identifier);

// The types the list offers, in its order: those with a place in it, and for
// the writing lists only those something writes now. The native types are
// both there; which of them a build offers is the caller's rule.
std::vector<const FileType*> offered(List list);
// The same as identifiers.
std::vector<std::string> offeredIdentifiers(List list);

} // namespace vintor::FileTypes
