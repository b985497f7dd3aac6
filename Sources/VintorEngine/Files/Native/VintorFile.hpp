#pragma once

// The native document: a zip holding "document.json", "preview.png" and one
// tile entry per pixel plane. Saving writes beside the target and moves the
// finished file over it; loading rebuilds the document under a memory budget
// and keeps whatever it does not read, so the next save writes it back.

#include "VintorEngine/Pixels/Blend.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Core/JSON.hpp"
#include "VintorEngine/Files/Native/Zip.hpp"
#include "VintorEngine/Model/Animation.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vintor {

class CancelToken;
class Document;
class Layer;
class LayerEffects;
class SmartSource;
struct ShapeSpec;
struct TextSpec;

namespace VintorFile {

constexpr int64_t maxSide = 300'000;
constexpr int64_t maxPixels = int64_t(1) << 30;
// Deepest layer nesting level (top level 0) written or read.
constexpr int64_t maxNesting = 64;
// Tiles beyond the picture a plane keeps on each side when read.
constexpr int64_t tileMargin = 64;

// File identity

// The product name used in messages and written into the record.
extern std::string& appName;
// The extension a native save produces, without the dot.
extern std::string& fileExtension;
// Both are always native, whatever fileExtension says.
inline const std::vector<std::string> fileExtensions = {"vcpic", "vinpic"};

// Type identifiers of the two document types.
inline const std::string vcpicType = "com.vintorcraft.vcpic";
inline const std::string vinpicType = "com.vintorcraft.vinpic";

// Lower-cased, compared exactly: a leading dot or a blank makes it false.
bool isOwn(std::string_view extension);
// The type a native save writes.
const std::string& fileType();
// The native types this build reads as its own.
std::vector<std::string> ownTypes();
bool isOwnType(std::string_view typeIdentifier);

// Saving and loading

// Limits far above what real pictures use, checked before the memory is taken.
// Layer records in all, group contents included.
constexpr int64_t maxLayers = 250'000;
// Values (numbers, texts, lists, records...) in "document.json", and in any one list or record.
constexpr int64_t maxValues = 50'000'000;
constexpr int64_t maxListLength = 10'000'000;
// Numbers in the work path and all saved paths together.
constexpr int64_t maxPathNumbers = 20'000'000;
// Bytes of "document.json" a load reads.
constexpr int64_t maxDescriptionBytes = int64_t(1) << 28;
// Alpha channels, guides and saved paths a picture keeps.
constexpr int64_t maxChannels = 53;
constexpr int64_t maxGuides = 1'000;
constexpr int64_t maxPaths = 1'000;
// Figures of one path, and numbers of one figure (a flag and seven per node).
constexpr int64_t maxFigures = 10'000;
constexpr int64_t maxFigureNumbers = 700'001;
// Characters (code points) of an alpha channel's, a saved path's or a look table's name.
constexpr int64_t maxNameLength = 200;

// The characters (code points) of UTF-8 text, as names are counted.
int64_t nameLength(std::string_view text);
// The first count characters (code points) of UTF-8 text.
std::string cutName(const std::string& text, int64_t count = maxNameLength);

// What a load opens whole. A save refuses a document past any of them before
// it writes a byte, so that what the editor writes opens again; the commands
// that add layers, frames, channels, guides or paths ask beyondLimits first.
// Tests pass smaller ones through the same checks.
struct Limits {
    int64_t layers = maxLayers;
    // Frames x layers, and looks stored, in the animation.
    int64_t looks = Animation::lookBudget;
    int64_t values = maxValues;
    int64_t listLength = maxListLength;
    int64_t descriptionBytes = maxDescriptionBytes;
    int64_t pathNumbers = maxPathNumbers;
    int64_t channels = maxChannels;
    int64_t guides = maxGuides;
    int64_t paths = maxPaths;
    int64_t figures = maxFigures;
    int64_t figureNumbers = maxFigureNumbers;
    // Deepest nesting level of a layer (top level 0).
    int64_t nesting = maxNesting;
    // Characters of a channel's, a path's or a look table's name.
    int64_t names = maxNameLength;

    // Every field by name, so that a check can walk them all.
    struct Field {
        std::string_view name;
        int64_t Limits::*member;
    };
    static const std::vector<Field>& fields();
};

// What a command is about to add to a document.
struct Added {
    int64_t layers = 0;
    int64_t frames = 0;
    int64_t channels = 0;
    int64_t guides = 0;
    int64_t paths = 0;
    // The deepest level (top level 0) a layer the command places will sit at.
    int64_t nesting = 0;
    // The characters of the name the command gives an alpha channel or a saved path.
    int64_t channelName = 0;
    int64_t pathName = 0;
};

// Why the document, with what is added, could not be saved so that it opens
// again whole, as a phrase that follows "was not done: " ("a picture keeps at
// most 250,000 layers, ..."); none when it could. Added frames are copies of
// the current one. With an animation, the description's values and size are
// counted too, since frames take the most of it.
std::optional<std::string> beyondLimits(const Document& doc, const Added& added, const Limits& limits = {});
std::optional<std::string> beyondLimits(const Document& doc, int64_t moreLayers = 0, int64_t moreFrames = 0,
                                        const Limits& limits = {});
// The sentence a command refused for that reason tells: "“title” was not done: …."; none when it may go on.
std::optional<std::string> refusal(const std::string& title, const Document& doc, const Added& added = {},
                                   const Limits& limits = {});
// The deepest nesting level of any layer (top level 0); -1 without layers.
int64_t deepestLevel(const std::vector<std::shared_ptr<Layer>>& layers);

// The per-load memory budget: one allowance of bytes that everything the load
// builds is charged to as it is built (tiles, kept entries, smart sources,
// look-up tables, parsed records, layers, guides, paths and channels).
class Budget {
public:
    Budget(int64_t width, int64_t height);
    Budget(int64_t width, int64_t height, int64_t allowance);

    // Bytes the load may still build; below zero once spent.
    std::atomic<int64_t> left;
    int64_t minX = -tileMargin;
    int64_t minY = -tileMargin;
    int64_t maxX;
    int64_t maxY;
    std::set<int64_t> ids;
    // Layers whose stored id could not be kept, in the order they were finished.
    std::vector<std::shared_ptr<Layer>> renumber;
    // Entries this load has consumed.
    std::set<std::string> read = {"document.json", "preview.png"};
    std::map<std::string, std::shared_ptr<SmartSource>> sources;
    // Tiles read past because they lie beyond the margin.
    std::atomic<int64_t> dropped{0};
    // When set and cancelled, reading stops with CancelledError.
    std::shared_ptr<CancelToken> cancel;

    // Takes bytes from the allowance; throws ZipError "too big for memory" once it is spent.
    void charge(int64_t bytes);
    // Takes bytes when they fit, else takes nothing and gives false.
    bool take(int64_t bytes);
};

// Writes the whole document at path, replacing any file there only once the
// new one is complete, its entries deflated at level. Throws ZipError,
// ImageFileError or std::system_error.
// A document past the limits is refused with a sentence before the file is touched.
void save(const Document& doc, const std::filesystem::path& path, int level = ZipWriter::defaultLevel,
          const Limits& limits = {});
// Reads a native file into a new document. Throws ZipError.
std::shared_ptr<Document> load(const std::filesystem::path& path);
// As above within allowance bytes (tests pick small ones).
std::shared_ptr<Document> load(const std::filesystem::path& path, int64_t allowance);

// What a load reports while it runs, for a caller that shows something early.
struct Stages {
    // Once every record has been read and checked, before the tile entries are:
    // the open file and the document as far as it is built (its size and dpi
    // are final). Runs on the loading thread.
    std::function<void(const ZipReader& zip, const Document& doc)> recordRead;
    // Cancelled, the load stops with CancelledError.
    std::shared_ptr<CancelToken> cancel;
    // What the load opens.
    Limits limits;
};
std::shared_ptr<Document> load(const std::filesystem::path& path, int64_t allowance, const Stages& stages);
// The picture of the file's "preview.png" entry; null when it is missing or unreadable.
std::shared_ptr<Bitmap32> readPreview(const ZipReader& zip);
// The picture of the "preview.png" entry: the composite at most 512 pixels on
// its longer side.
std::shared_ptr<Bitmap32> previewPicture(const std::vector<std::shared_ptr<Layer>>& layers, int64_t width,
                                         int64_t height);
// The error of a finished file that cannot be renamed over its target.
ZipError cannotPlace(int code);
// The entries to write, in the order they are written. Throws ZipError when the
// document cannot be written so that it reads back whole.
std::vector<ZipSource> sources(const Document& doc, const Limits& limits = {});

// Tile entries

ZipSource tilesSource(const std::string& name, const Tiles& tiles);
// The plane of the entry, or an empty plane with background when there is none.
// With a budget its allowance and tile bounds apply and the entry counts as read.
std::shared_ptr<Tiles> readTiles(const ZipReader& zip, const std::string& name, uint32_t background,
                                 Budget* budget);

// Records

extern const std::vector<std::string_view> rootKeys;
extern const std::vector<std::string_view> layerKeys;
extern const std::vector<std::string_view> textKeys;
extern const std::vector<std::string_view> shapeKeys;
extern const std::vector<std::string_view> adjustKeys;
// The ten effect records, in writing order.
extern const std::vector<std::string_view> effectNames;

JSON textJSON(const TextSpec& spec);
// record is a parsed object; never fails.
std::shared_ptr<TextSpec> readText(const JSON& record);
JSON shapeJSON(const ShapeSpec& spec);
std::shared_ptr<ShapeSpec> readShape(const JSON& record);
// keptIn: the layer's kept sub-records ("effects", "effects." + name).
JSON effectsJSON(const LayerEffects& effects, const std::map<std::string, JSON>& keptIn);
std::shared_ptr<LayerEffects> readEffects(const JSON& record);
// The blend mode a stored name or number names, else fallback.
BlendMode mode(const JSON* value, BlendMode fallback);

} // namespace VintorFile

} // namespace vintor
