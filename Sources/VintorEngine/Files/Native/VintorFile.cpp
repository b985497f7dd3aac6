/*
 * Saves a document as a ZIP archive and builds a document back from one: a JSON description,
 * binary entries of pixel tiles, embedded source files and a PNG preview. On the way out, sources
 * checks the limits, has describe and Writer make the records while they gather entries, and save
 * streams those through a temporary file. On the way in, load parses the description under limits,
 * Loader turns records into layers while it queues the tile planes they name, and readPlanes then
 * fills the planes in parallel. One Budget is charged throughout a load and stops it when memory
 * would run out. What cannot be read or understood is either kept for the next save or noted
 * through lose.
 */
#include "VintorEngine/Files/Native/VintorFile.hpp"

#include "VintorBase/Ascii.hpp"
#include "VintorBase/Base64.hpp"
#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/MemoryBudget.hpp"
#include "VintorEngine/Files/Gif.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Lut3D.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"
#include "VintorEngine/Core/Text.hpp"
#include "VintorPlatform/Memory.hpp"
#include "VintorPlatform/SafeFile.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <sys/stat.h>
#include <system_error>

namespace vintor::VintorFile {

// tilesSource and readTilesInto copy counts, tile places and pixels as they lie in memory, in both
// directions, so another byte order would need swapping in both.
static_assert(std::endian::native == std::endian::little, "tile entries hold pixels in memory order");
// A GIF opened as frames, a layer a frame and a look of every layer in every
// frame, stays within what a saved file opens.
static_assert(Gif::maxFrames <= maxLayers && Gif::maxFrames * Gif::maxFrames <= Animation::lookBudget);

// Never destroyed: the recovery writer may still be saving a copy while the
// process exits, and it writes the name into the file.
std::string& appName = *new std::string("Vintor Picture");
std::string& fileExtension = *new std::string("vinpic");

// File identity

bool isOwn(std::string_view extension) {
    const std::string lower = asciiLower(extension);
    return std::find(fileExtensions.begin(), fileExtensions.end(), lower) != fileExtensions.end();
}

// The type follows the file extension in use at the moment of the call, so changing fileExtension
// changes what this returns.
const std::string& fileType() { return fileExtension == "vcpic" ? vcpicType : vinpicType; }

// The type in current use comes first. With the extension "vcpic" the other type is listed as
// well; with any other extension there is just the one.
std::vector<std::string> ownTypes() {
    if (fileExtension == "vcpic") return {vcpicType, vinpicType};
    return {vinpicType};
}

bool isOwnType(std::string_view typeIdentifier) {
    for (const auto& type : ownTypes())
        if (type == typeIdentifier) return true;
    return false;
}

namespace {

// Small helpers

constexpr int64_t tileBytes = Tiles::area * 4;
// The 8 bytes before the pixels are the tile's column and row, two 32-bit integers.
constexpr int64_t tileRecordBytes = 8 + tileBytes;
// What a tile costs beside its pixels: its buffer's record and its place in the plane.
constexpr int64_t tileRecordCost = 128;

std::string tooBigForMemory() { return "This picture is too big for the memory this computer has free."; }

// A count with thousands separators, as the program's sentences show numbers.
std::string grouped(int64_t v) {
    // A comma goes in where a multiple of three digits remains: 1234567 becomes 1,234,567. The
    // test for the minus sign keeps -123 from becoming -,123.
    const std::string digits = decimal(v);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && digits[i - 1] != '-' && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

// What a parse of the written text counts: every value, and the longest list or record.
struct Tally {
    int64_t values = 0;
    int64_t longest = 0;

    // A null counts as one value like any other, and a container counts itself besides what it
    // holds. Object keys are not counted as values, only toward the length of their record.
    void add(const JSON& value) {
        ++values;
        if (value.kind() == JSON::Kind::array) {
            longest = std::max(longest, int64_t(value.elements().size()));
            for (const JSON& element : value.elements()) add(element);
        } else if (value.kind() == JSON::Kind::object) {
            longest = std::max(longest, int64_t(value.pairs().size()));
            for (const auto& pair : value.pairs()) add(pair.second);
        }
    }

    // What Animation::write puts out, counted from the model.
    void add(const Animation& animation) {
        // Five values are the animation's own object and its four members; an applied entry takes
        // 4, a frame 3 and a look 6. Two frames of three looks with nothing applied come to 5 + 2
        // x (3 + 18) = 47. A null frame counts as one without looks. These numbers must change
        // together with what Animation::write puts out.
        values += 5 + 4 * int64_t(animation.applied.size());
        longest = std::max({longest, int64_t(4), int64_t(animation.applied.size()), int64_t(animation.frames.size())});
        if (!animation.applied.empty()) longest = std::max<int64_t>(longest, 3);
        for (const auto& frame : animation.frames) {
            const int64_t looks = frame ? int64_t(frame->looks.size()) : 0;
            values += 3 + 6 * looks;
            longest = std::max(longest, std::max<int64_t>(looks, 2));
            if (looks > 0) longest = std::max<int64_t>(longest, 5);
        }
    }
};

// The numbers of the figures a load reads and counts against the path limit.
int64_t pathNumbersRead(const PathData& figures, const Limits& limits) {
    // Skips the same figures readPath skips before it counts: those past the limit on figures and
    // those with too many numbers. A save therefore measures the total that a load would compare.
    int64_t n = 0;
    for (size_t i = 0; i < figures.size() && int64_t(i) < limits.figures; ++i)
        if (int64_t(figures[i].size()) <= limits.figureNumbers) n += int64_t(figures[i].size());
    return n;
}

// The start of the sentence of a save refused because the file would not open again.
const char* notSaved() { return "The picture was not saved (the file would not open again): "; }

// What a layer record costs besides its planes: the layer, its empty planes and bookkeeping.
constexpr int64_t layerCost = 2048;

// A key of a parsed object, matched exactly (parsed objects are sorted by key).
const JSON* exact(const JSON& object, std::string_view key) {
    if (object.kind() != JSON::Kind::object) return nullptr;
    const auto& pairs = object.pairs();
    // The binary search relies on the members being sorted by key. The pointer returned points
    // into the object, so it lasts no longer than the object does.
    auto it = std::lower_bound(pairs.begin(), pairs.end(), key,
                               [](const JSON::Member& m, std::string_view k) { return m.first < k; });
    return it != pairs.end() && it->first == key ? &it->second : nullptr;
}



JSON reals(const std::vector<double>& values) {
    JSON::Array a;
    a.reserve(values.size());
    for (double v : values) a.push_back(JSON::real(v));
    return JSON::array(std::move(a));
}

template <class Container>
JSON realsOf(const Container& values) {
    return reals(std::vector<double>(values.begin(), values.end()));
}

// The layer's kept keys in a dictionary: lookups by the record's own keys are exact.
JSON keptObject(JSON::Object pairs) { return pairs.empty() ? JSON() : JSON::object(std::move(pairs)); }

// The keys the writer produces itself for a layer of this kind. Loader::read stores every other
// key in layer.kept, and Writer::write hands those back with this same list, so a key this code
// starts to write must be added here or it would be treated as unknown. A kept layer manages just
// the common keys, which leaves the rest of its record in layer.kept.
const std::vector<std::string_view>& managedKeys(const Layer& layer) {
    auto with = [](std::initializer_list<std::string_view> more) {
        std::vector<std::string_view> keys = layerKeys;
        keys.insert(keys.end(), more);
        return keys;
    };
    static const auto text = with({"text", "photoshop", "photoshopRead", "editNotes"});
    static const auto smart = with({"smart"});
    static const auto shape = with({"shape"});
    static const auto adjust = with({"adjust"});
    static const auto group = with({"expanded", "children"});
    static const auto raster = with({"smart", "depth"});
    switch (layer.kind()) {
    case LayerKind::text: return text;
    case LayerKind::smartObject: return smart;
    case LayerKind::shape: return shape;
    case LayerKind::adjustment: return adjust;
    case LayerKind::group: return group;
    case LayerKind::raster: return raster;
    case LayerKind::kept: break;
    }
    return layerKeys;
}

// Writing

struct Writer {
    // Filled as a side effect of making the records, in the order the layers are met. It is a
    // reference, so the caller's list must outlive the writer.
    std::vector<ZipSource>& entries;
    // Sources of the smart objects met so far, each once. A source's place in this list becomes
    // its file number, "smart/0.data" for the first, so the list must be complete before describe
    // writes the source records.
    std::vector<std::shared_ptr<SmartSource>> smart;
    const Limits& limits;
    // Only the records are wanted: no entry is made.
    bool counting = false;

    // Two layers may share one source, or hold separate copies with the same id. The first one met
    // is written and both layers' records refer to it by that id.
    void addSource(const std::shared_ptr<SmartSource>& source) {
        for (const auto& s : smart)
            if (s == source || s->id == source->id) return;
        smart.push_back(source);
    }

    static JSON frameJSON(const FrameSpec& f) {
        return JSON::object({{"x", JSON::real(f.x)},
                             {"y", JSON::real(f.y)},
                             {"w", JSON::real(f.w)},
                             {"h", JSON::real(f.h)},
                             {"ellipse", JSON::boolean(f.ellipse)},
                             {"artboard", JSON::boolean(f.artboard)},
                             {"back", JSON::integer(f.back)}});
    }

    static JSON filterJSON(const SmartFilter& f) {
        return JSON::object({{"id", JSON::string(f.id)},
                             {"title", JSON::string(f.title)},
                             {"on", JSON::boolean(f.on)},
                             {"v", reals(f.values)},
                             {"fore", JSON::integer(f.fore)},
                             {"back", JSON::integer(f.back)}});
    }

    // Registers the source as well as describing the layer, so it must run for each smart object
    // even when only counting. Null filters are skipped, and a block without data is written with
    // an empty string.
    JSON smartJSON(const SmartObjectLayer& layer) {
        addSource(layer.source);
        JSON::Array blocks;
        for (const auto& b : layer.photoshop)
            blocks.push_back(JSON::object(
                {{"key", JSON::string(b.key)}, {"data", JSON::string(b.data ? base64(*b.data) : std::string())}}));
        JSON::Array filters;
        for (const auto& f : layer.filters)
            if (f) filters.push_back(filterJSON(*f));
        return JSON::object({{"source", JSON::string(layer.source->id)},
                             {"corners", realsOf(layer.corners)},
                             {"warped", JSON::boolean(layer.warped)},
                             {"photoshop", JSON::array(std::move(blocks))},
                             {"filtersOn", JSON::boolean(layer.filtersOn)},
                             {"filters", JSON::array(std::move(filters))}});
    }

    JSON adjustJSON(const AdjustmentLayer& layer) {
        const Adjustment& a = *layer.adjust;
        JSON curves;
        if (a.curves) {
            JSON::Array list;
            for (const auto& c : *a.curves) list.push_back(reals(c));
            curves = JSON::array(std::move(list));
        }
        JSON lut;
        if (a.lut) {
            // The table goes into a binary entry of its own, named after the layer's id, and the
            // record holds just its name and the entry's. When counting, the record is the same
            // but the table is not turned into bytes.
            std::string entry = "lut/" + decimal(layer.id) + ".bin";
            lut = JSON::object({{"name", JSON::string(a.lut->name)}, {"entry", JSON::string(entry)}});
            if (!counting) entries.emplace_back(entry, true, a.lut->toBytes());
        }
        JSON record = JSON::object(
            {{"kind", JSON::string(a.kind)}, {"v", reals(a.v)}, {"curves", curves}, {"lut", lut}});
        auto kept = layer.keptIn.find("adjust");
        // The record as it was read is passed along so that members outside adjustKeys survive a
        // load followed by a save. A layer that did not come from a file has none.
        return record.adding(kept == layer.keptIn.end() ? nullptr : &kept->second, adjustKeys);
    }

    static JSON withKept(JSON record, const Layer& layer, const char* key,
                         const std::vector<std::string_view>& skip) {
        auto kept = layer.keptIn.find(key);
        return record.adding(kept == layer.keptIn.end() ? nullptr : &kept->second, skip);
    }

    // Makes one layer's record and, unless counting, adds its binary entries. Level is 0 for a
    // top-level layer and grows by one for each group around it. Entry names are built from
    // layer.id, so ids must be unique among the layers of one save.
    JSON write(const Layer& layer, int64_t level) {
        std::string id = decimal(layer.id);
        JSON::Object r = {{"type", JSON::string(layer.typeName())},
                          {"id", JSON::integer(layer.id)},
                          {"name", JSON::string(layer.name)},
                          {"visible", JSON::boolean(layer.visible)},
                          {"opacity", JSON::real(layer.opacity)},
                          {"blend", JSON::string(std::string(fileName(layer.blend)))},
                          {"clip", JSON::boolean(layer.clip)},
                          {"lockAlpha", JSON::boolean(layer.lockAlpha)},
                          {"lockPixels", JSON::boolean(layer.lockPixels)},
                          {"lockMove", JSON::boolean(layer.lockMove)},
                          {"maskEnabled", JSON::boolean(layer.maskEnabled)}};
        // From here on, members are written only when they differ from what readCommon assumes in
        // their absence: not a reference, fill 1, link 0, no ranges, no frame and no mask.
        if (layer.reference) r.emplace_back("reference", JSON::boolean(true));
        if (layer.fill < 1) r.emplace_back("fill", JSON::real(layer.fill));
        if (layer.blendIf && !layer.blendIf->isOpen()) {
            JSON::Array v;
            for (uint8_t b : layer.blendIf->v) v.push_back(JSON::integer(b));
            r.emplace_back("blendIf", JSON::array(std::move(v)));
        }
        if (layer.link != 0) r.emplace_back("link", JSON::integer(layer.link));
        if (layer.frame) r.emplace_back("frame", frameJSON(*layer.frame));
        if (layer.mask) {
            r.emplace_back("mask", JSON::boolean(true));
            if (!counting) entries.push_back(tilesSource("mask/" + id + ".bin", *layer.mask));
        }
        if (layer.effects) r.emplace_back("effects", effectsJSON(*layer.effects, layer.keptIn));

        visit(
            layer,
            [&](const TextLayer& text) {
                r.emplace_back("text", withKept(textJSON(*text.text), layer, "text", textKeys));
                // The raw block and the text read from it are written as a pair, because a load
                // accepts them only together.
                if (text.photoshop && text.photoshopRead) {
                    r.emplace_back("photoshop", JSON::string(base64(*text.photoshop)));
                    r.emplace_back("photoshopRead",
                                   withKept(textJSON(*text.photoshopRead), layer, "photoshopRead", textKeys));
                }
                if (text.editNotes && !text.editNotes->empty()) {
                    JSON::Array notes;
                    for (const auto& n : *text.editNotes) notes.push_back(JSON::string(n));
                    r.emplace_back("editNotes", JSON::array(std::move(notes)));
                }
            },
            [&](const SmartObjectLayer& smart) { r.emplace_back("smart", smartJSON(smart)); },
            [&](const ShapeLayer& shape) {
                r.emplace_back("shape", withKept(shapeJSON(*shape.shape), layer, "shape", shapeKeys));
            },
            [&](const AdjustmentLayer& adjust) { r.emplace_back("adjust", adjustJSON(adjust)); },
            [&](const GroupLayer& group) {
                r.emplace_back("expanded", JSON::boolean(group.expanded));
                // A child sits one level deeper than its group, and the reader drops layers whose
                // level is above the limit. A group exactly at the limit may therefore be saved
                // only while it is empty; it then gets no "children" member at all, which loads
                // back as an empty group.
                if (level < limits.nesting) {
                    JSON::Array children;
                    for (const auto& child : group.children) children.push_back(write(*child, level + 1));
                    r.emplace_back("children", JSON::array(std::move(children)));
                } else if (!group.children.empty()) {
                    // The reader drops anything deeper; refuse rather than lose the layers.
                    throw ZipError::io("This picture has groups nested more than " + decimal(limits.nesting) +
                                       " deep and cannot be saved in this format.");
                }
            },
            [&](const KeptLayer& kept) {
                // The bytes go back out as they came in, but under the layer's present id, so they
                // follow the layer if it was renumbered on opening.
                if (counting) return;
                // In the order a layer's own entries take.
                for (const char* folder : {"lut", "px", "depth"})
                    if (auto it = kept.entries.find(folder); it != kept.entries.end() && it->second)
                        entries.emplace_back(std::string(folder) + "/" + id + ".bin", true, it->second);
            },
            [](const RasterLayer&) {});

        // This cast also succeeds for other kinds that carry pixels, which is why the kind is
        // tested again before the depth plane: "depth" is a managed key of plain raster layers
        // alone.
        if (auto* raster = layer.as<RasterLayer>()) {
            if (!counting) entries.push_back(tilesSource("px/" + id + ".bin", *raster->pixels));
            if (layer.kind() == LayerKind::raster && raster->depth && raster->depth->count() > 0) {
                r.emplace_back("depth", JSON::boolean(true));
                if (!counting) entries.push_back(tilesSource("depth/" + id + ".bin", *raster->depth));
            }
        }
        // Puts back the members the reader did not know, leaving out those managed for this kind.
        return JSON::object(std::move(r)).adding(&layer.kept, managedKeys(layer));
    }
};

JSON guidesJSON(const std::vector<Guide>& guides) {
    JSON::Array a;
    for (const auto& g : guides) a.push_back(JSON::object({{"v", JSON::boolean(g.vertical)}, {"at", JSON::real(g.at)}}));
    return JSON::array(std::move(a));
}

JSON figuresJSON(const PathData& figures) {
    JSON::Array a;
    for (const auto& f : figures) a.push_back(reals(f));
    return JSON::array(std::move(a));
}

// The preview as PNG.
std::vector<uint8_t> preview(const std::vector<LayerPtr>& layers, int64_t width, int64_t height) {
    return ImageFiles::encodeWith(*previewPicture(layers, width, height), "public.png", 72, 90, 0xFFFFFFFF, nullptr);
}

// Reading

// Notes what a load had to leave out, so a plain Save does not write over the
// file. Every note is kept once, in the order met, as sentences one after the
// other; past a few thousand characters one last sentence says there is more.
void lose(Document& doc, std::string note) {
    // The first note is stored as it is; the search and the length rule below apply from the
    // second on.
    if (!doc.lostOnOpening || doc.lostOnOpening->empty()) {
        doc.lostOnOpening = std::move(note);
        return;
    }
    std::string& notes = *doc.lostOnOpening;
    // A match counts only when it is a whole sentence, bounded by a space or by the ends of the
    // text. Otherwise "2 guides could not be read and were left out." would be found inside the
    // same sentence about 12 guides and be lost.
    for (size_t at = notes.find(note); at != std::string::npos; at = notes.find(note, at + 1))
        if ((at == 0 || notes[at - 1] == ' ') && (at + note.size() == notes.size() || notes[at + note.size()] == ' '))
            return;
    static const std::string more = "More of this file was left out as well.";
    // Once the closing sentence stands at the end, nothing more is added, so the text stays
    // bounded however many parts fail.
    if (notes.ends_with(more)) return;
    notes += ' ';
    notes += notes.size() + note.size() <= 4000 ? note : more;
}

// "1 frame", "3 frames".
std::string counted(int64_t n, const char* one, const char* many) { return grouped(n) + " " + (n == 1 ? one : many); }

// Notes n records of a kind, present in the file, that could not be read.
void loseUnread(Document& doc, int64_t n, const char* one, const char* many) {
    // With n of 1 and the guide nouns this says "1 guide could not be read and was left out.";
    // with 0 it says nothing, so callers need not test.
    if (n > 0) lose(doc, counted(n, one, many) + " could not be read and " + (n == 1 ? "was" : "were") + " left out.");
}

// The most an entry kept unread may unpack to: checking it unpacks it once.
constexpr uint64_t maxKeptSize = uint64_t(1) << 30;

// A name that unpacks inside the folder it is unpacked in, on any system: parts
// that are not empty, ".", or "..", and no backslash, colon or control character.
bool plainEntryName(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    size_t start = 0;
    // The loop also runs when start equals the size, so a name ending in a slash yields an empty
    // last part and is refused: "a/" splits into "a" and "".
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    for (char c : name)
        if (c == '\\' || c == ':' || uint8_t(c) < 0x20 || c == 0x7F) return false;
    return true;
}

// Why an animation that does not fit the look budget over layers is left out, naming what it holds.
std::string animationBeyond(const JSON::Array& frames, int64_t layers, int64_t budget) {
    // Two things can pass the budget. Frames times layers is tried first; if that fits, the looks
    // actually stored in the frames are counted, since a frame may list more of them than there
    // are layers.
    const int64_t count = int64_t(frames.size());
    if (!Animation::withinBudget(count, layers, budget))
        return "its " + counted(count, "frame", "frames") + " of " + counted(layers, "layer", "layers") +
               " would take more than the " + grouped(budget) + " layer looks this version keeps.";
    int64_t stored = 0;
    for (const JSON& frame : frames)
        if (const auto* looks = JRead::array(exact(frame, "looks"))) stored += int64_t(looks->size());
    return "its " + counted(count, "frame stores ", "frames store ") + grouped(stored) +
           " layer looks, more than the " + grouped(budget) + " this version keeps.";
}

// Works for a single load and fills the document given to it. Sources must be read before layers,
// because layers look them up. The planes stay empty until readPlanes is called, after the last
// record that names one. The references it holds must outlive it.
struct Loader {
    Loader(const ZipReader& zip, Document& doc, Budget& budget) : zip(zip), doc(doc), budget(budget) {}

    const ZipReader& zip;
    Document& doc;
    Budget& budget;
    Limits limits;

    // Planes of tile entries, each entry read once however many records name it.
    struct Job {
        std::string name;
        std::shared_ptr<Tiles> plane;
        // Set by the thread that ran this job and looked at only after all of them have finished.
        std::exception_ptr error;
    };
    // In the order the records were read, which also decides whose error is reported.
    std::vector<Job> jobs;
    // Holds positions rather than pointers, since the list of jobs moves in memory as it grows.
    std::map<std::string, size_t> jobOf;
    // Later users of an entry get a copy-on-write snapshot once it is read.
    std::vector<std::pair<std::shared_ptr<Tiles>*, size_t>> aliases;

    // Fills slot with the plane of entry name (read later, in parallel with the others).
    void plane(const std::string& name, uint32_t background, std::shared_ptr<Tiles>& slot) {
        // Marks the entry as used even when it is absent, so that load does not also keep it as an
        // unknown one. The slot must stay at the same address until readPlanes has run, because an
        // alias stores a pointer to it; the callers pass members of layers and channels held by
        // shared pointers.
        budget.read.insert(name);
        if (!zip.entries().count(name)) {
            // Every plane a record names is written; one that is not here was lost.
            lose(doc, "Parts of this picture are missing from the file (" + name + ").");
            slot = std::make_shared<Tiles>(background);
            return;
        }
        if (auto it = jobOf.find(name); it != jobOf.end()) {
            // An empty plane stands in for now, so the slot is not null between reading the
            // records and reading the planes.
            slot = std::make_shared<Tiles>(background);
            aliases.emplace_back(&slot, it->second);
            return;
        }
        slot = std::make_shared<Tiles>(background);
        jobOf.emplace(name, jobs.size());
        jobs.push_back({name, slot, nullptr});
    }

    void readPlanes();

    // A channel's, path's or look table's name as far as a picture keeps it; a longer one is cut, with a note.
    std::string keptName(const std::string& name) {
        // Length is measured in characters, not bytes, the same way a save measures it.
        if (nameLength(name) <= limits.names) return name;
        lose(doc, "Names of channels, paths and look tables longer than " + grouped(limits.names) +
                      " characters were cut.");
        return cutName(name, limits.names);
    }

    // Bytes of an embedded entry, charged to the tile allowance like pixels.
    std::optional<SharedBytes> bytes(const std::string& name, uint64_t limit, bool ignoreErrors);
    // An entry named by several records is unpacked and charged once, and its bytes are shared.
    std::map<std::string, SharedBytes> byteCache;
    // Bytes of an entry read for one owner alone, charged to the allowance. Throws ZipError.
    std::optional<Bytes> own(const std::string& name);

    // Returns null only for a record nested too deep, which the caller then skips. An unknown type
    // gives a KeptLayer rather than null.
    std::shared_ptr<Layer> read(const JSON& record, int64_t level);
    // Layer records, in any list of layers, that are not records at all.
    int64_t unreadLayers = 0;
    // Counts the records of the whole tree, groups and their children included.
    int64_t layers = 0;
    // Runs on over the work path and all saved paths, so the limit holds for their sum and not for
    // each path.
    int64_t pathNumbers = 0;
    // The first source read from each smart entry, to share with records that repeat it.
    std::map<int64_t, std::pair<std::shared_ptr<SmartSource>, JSON>> sourceOfFile;
    void readCommon(Layer& layer, const JSON& record, int64_t storedId);
    std::shared_ptr<Layer> readRaster(const JSON& record, int64_t storedId);
    std::shared_ptr<Layer> readAdjust(const JSON& record, int64_t storedId);
    std::vector<std::shared_ptr<SmartFilter>> readFilters(const JSON* value);
    void keepEntries(KeptLayer& layer, int64_t storedId);

    void readSmartSources(const JSON* value);
    void readGuides(const JSON* value);
    void readPaths(const JSON& root);
    void readChannels(const JSON* value);
    std::optional<PathData> readPath(const JSON& figures);
};

// Gives none for an entry that is absent, and also for one that cannot be unpacked when
// ignoreErrors is set. A failure is not remembered, so asking again tries again.
std::optional<SharedBytes> Loader::bytes(const std::string& name, uint64_t limit, bool ignoreErrors) {
    if (auto it = byteCache.find(name); it != byteCache.end()) return it->second;
    auto entry = zip.entries().find(name);
    if (entry == zip.entries().end()) return std::nullopt;
    // Charged before unpacking, so memory is refused before it is taken. This stands outside the
    // try block: running out of allowance ends the load even when errors are to be ignored. An
    // entry above the limit is not charged.
    if (entry->second.size <= limit) budget.charge(int64_t(entry->second.size));
    std::optional<Bytes> data;
    try {
        data = zip.data(name, limit);
    } catch (const ZipError&) {
        if (!ignoreErrors) throw;
        return std::nullopt;
    }
    if (!data) return std::nullopt;
    auto shared = std::make_shared<const Bytes>(std::move(*data));
    byteCache.emplace(name, shared);
    return shared;
}

void readTilesInto(const ZipReader& zip, const std::string& name, Tiles& plane, Budget* budget);

// Each job writes to its own plane and its own error slot; what the threads share is the budget.
// An exception is stored instead of leaving the loop, so the error reported does not depend on
// which thread failed first.
void Loader::readPlanes() {
    tbb::parallel_for(size_t(0), jobs.size(), [&](size_t i) {
        try {
            readTilesInto(zip, jobs[i].name, *jobs[i].plane, &budget);
        } catch (...) {
            jobs[i].error = std::current_exception();
        }
    });
    // The error the reading order meets first.
    for (const auto& job : jobs)
        if (job.error) std::rethrow_exception(job.error);
    // Must wait until each plane is filled and the errors are checked, since a snapshot taken
    // earlier would be of an empty plane.
    for (auto& [slot, job] : aliases) *slot = jobs[job].plane->snapshot();
    if (budget.dropped.load() > 0) lose(doc, "Parts of this file lie far outside the canvas and were left out.");
}

// Builds the layer for one record: first the part peculiar to its type, then the common members,
// then whatever neither of them knows. Calls itself for the children of a group. Planes are only
// queued here, so the layer has no pixels yet when it is returned.
std::shared_ptr<Layer> Loader::read(const JSON& record, int64_t level) {
    if (level > limits.nesting) {
        lose(doc, "Layers nested more than " + decimal(limits.nesting) + " deep were left out.");
        return nullptr;
    }
    // Too many layers end the load, whereas layers too deep are left out with a note.
    if (++layers > limits.layers)
        throw ZipError::corrupt("This picture has more layers than this version can open (at most " +
                                grouped(limits.layers) + ").");
    budget.charge(layerCost);
    int64_t storedId = JRead::integer(exact(record, "id")).value_or(0);
    // An id is accepted if it is from 1 to 10,000,000 and was not used before. If two records
    // carry id 7, the first keeps it and the second goes to the renumber list, but both still read
    // "px/7.bin", the second through an alias.
    bool accepted = storedId >= 1 && storedId <= 10'000'000 && !budget.ids.count(storedId);
    if (accepted) {
        budget.ids.insert(storedId);
        // Keeps nextId above every accepted id, so the new ids that load gives out later cannot
        // meet an id taken from the file.
        if (storedId >= doc.nextId) doc.nextId = storedId + 1;
    }
    std::string id = decimal(storedId);
    auto typeText = JRead::string(exact(record, "type"));
    std::string type = typeText.value_or("");

    std::shared_ptr<Layer> layer;
    if (type == "text") {
        auto text = std::make_shared<TextLayer>();
        plane("px/" + id + ".bin", 0, text->pixels);
        if (const JSON* t = exact(record, "text"); t && t->kind() == JSON::Kind::object) {
            text->text = readText(*t);
            text->keptIn["text"] = *t;
        }
        auto ps = JRead::string(exact(record, "photoshop"));
        const JSON* psRead = exact(record, "photoshopRead");
        // All or nothing: the raw block is kept only if the text read from it is there too and the
        // base64 decodes. Otherwise the layer has just its own text.
        if (ps && psRead && psRead->kind() == JSON::Kind::object)
            if (auto decoded = unbase64(*ps)) {
                text->photoshop = std::make_shared<const Bytes>(std::move(*decoded));
                text->photoshopRead = readText(*psRead);
                text->keptIn["photoshopRead"] = *psRead;
            }
        if (const auto* notes = JRead::array(exact(record, "editNotes"))) {
            std::vector<std::string> kept;
            for (const auto& n : *notes)
                if (auto s = JRead::string(&n)) kept.push_back(*s);
            if (!kept.empty()) text->editNotes = std::move(kept);
        }
        layer = text;
    } else if (type == "shape") {
        auto shape = std::make_shared<ShapeLayer>();
        plane("px/" + id + ".bin", 0, shape->pixels);
        if (const JSON* s = exact(record, "shape"); s && s->kind() == JSON::Kind::object) {
            shape->shape = readShape(*s);
            shape->keptIn["shape"] = *s;
        }
        layer = shape;
    } else if (type == "adjust") {
        layer = readAdjust(record, storedId);
    } else if (type == "group") {
        auto group = std::make_shared<GroupLayer>();
        group->expanded = JRead::boolean(exact(record, "expanded")).value_or(true);
        const JSON* children = exact(record, "children");
        if (const auto* list = JRead::array(children)) {
            for (const auto& child : *list)
                if (child.kind() != JSON::Kind::object) ++unreadLayers;
                else if (auto read = this->read(child, level + 1)) group->children.push_back(read);
        } else if (children) {
            lose(doc, "The layers inside a group could not be read and were left out.");
        }
        // A group without "children" is a plain empty group; the note above is for a member that
        // is present but not a list.
        layer = group;
    } else if (type == "raster") {
        layer = readRaster(record, storedId);
    } else {
        // A type this version does not know is carried along: its entries are kept as bytes and
        // its members, apart from the common ones, end up in layer.kept, ready for the next save.
        auto kept = std::make_shared<KeptLayer>();
        kept->type = typeText ? *typeText : "unknown";
        keepEntries(*kept, storedId);
        layer = kept;
    }

    // Sets layer.id to the stored id even when that was not accepted, because the mask's entry is
    // named after it.
    readCommon(*layer, record, storedId);
    const auto& managed = managedKeys(*layer);
    JSON::Object kept;
    for (const auto& [key, value] : record.pairs())
        if (std::find(managed.begin(), managed.end(), key) == managed.end()) kept.emplace_back(key, value);
    // What is left after removing the managed keys. Writer::write adds it to the record again.
    layer->kept = keptObject(std::move(kept));
    // The new id is given later by load, after the active layer has been found by its stored id.
    if (!accepted) budget.renumber.push_back(layer);
    return layer;
}

// Looks for each entry such a layer might own. A missing one is no loss, as the record does not
// say which exist; one that is there but cannot be read is noted. The bytes are not examined as
// tiles.
void Loader::keepEntries(KeptLayer& layer, int64_t storedId) {
    for (const char* folder : {"px", "depth", "lut"}) {
        std::string name = std::string(folder) + "/" + decimal(storedId) + ".bin";
        if (!zip.entries().count(name)) continue;
        budget.read.insert(name);
        auto data = bytes(name, uint64_t(1) << 30, true);
        if (data)
            layer.entries[folder] = *data;
        else
            lose(doc, "A part of this file could not be read (" + name + ").");
    }
}

// Fills in the members shared by all kinds. One that is missing or has the wrong type takes its
// default without a note, and numbers are brought into range instead of being refused.
void Loader::readCommon(Layer& layer, const JSON& record, int64_t storedId) {
    bool group = layer.kind() == LayerKind::group;
    layer.id = storedId;
    layer.name = JRead::string(exact(record, "name")).value_or("");
    layer.visible = JRead::boolean(exact(record, "visible")).value_or(true);
    layer.opacity = std::clamp(JRead::real(exact(record, "opacity")).value_or(1.0), 0.0, 1.0);
    BlendMode fallback = group ? BlendMode::passThrough : BlendMode::normal;
    std::optional<BlendMode> blend;
    if (auto name = JRead::string(exact(record, "blend"))) blend = blendModeFromFileName(*name);
    layer.blend = blend.value_or(fallback);
    // Pass-through is accepted for groups alone; on any other layer it becomes normal.
    if (!group && layer.blend == BlendMode::passThrough) layer.blend = BlendMode::normal;
    layer.clip = JRead::boolean(exact(record, "clip")).value_or(false);
    layer.lockAlpha = JRead::boolean(exact(record, "lockAlpha")).value_or(false);
    layer.lockPixels = JRead::boolean(exact(record, "lockPixels")).value_or(false);
    layer.lockMove = JRead::boolean(exact(record, "lockMove")).value_or(false);
    layer.maskEnabled = JRead::boolean(exact(record, "maskEnabled")).value_or(true);
    layer.reference = JRead::boolean(exact(record, "reference")).value_or(false);
    layer.fill = group ? 1.0 : std::clamp(JRead::real(exact(record, "fill")).value_or(1.0), 0.0, 1.0);
    int64_t link = JRead::integer(exact(record, "link")).value_or(0);
    // 0 stands for no link, so a number outside 1 to 999,999 simply unlinks the layer.
    layer.link = link >= 1 && link <= 999'999 ? link : 0;

    if (const JSON* f = exact(record, "frame"); f && f->kind() == JSON::Kind::object) {
        auto w = JRead::real(exact(*f, "w"));
        auto h = JRead::real(exact(*f, "h"));
        auto x = JRead::real(exact(*f, "x"));
        auto y = JRead::real(exact(*f, "y"));
        // A frame is taken whole or not at all: if one of the four numbers is missing or out of
        // range, the layer has no frame. Width and height must also be above zero, while x and y
        // may be negative.
        auto size = [](std::optional<double> v) { return v && *v > 0 && *v < double(maxSide); };
        auto place = [](std::optional<double> v) { return v && std::fabs(*v) < double(maxSide); };
        if (size(w) && size(h) && place(x) && place(y)) {
            auto frame = std::make_shared<FrameSpec>();
            frame->x = *x;
            frame->y = *y;
            frame->w = *w;
            frame->h = *h;
            frame->ellipse = JRead::boolean(exact(*f, "ellipse")).value_or(false);
            // Only a group can be an artboard; the flag is ignored on other layers.
            frame->artboard = group && JRead::boolean(exact(*f, "artboard")).value_or(false);
            frame->back = JRead::uint32(exact(*f, "back")).value_or(0);
            layer.frame = frame;
        }
    }

    // Exactly 32 numbers are expected. One that is not a whole number leaves the default in its
    // place, and the others are clamped to 0...255.
    if (const auto* v = JRead::array(exact(record, "blendIf")); v && v->size() == 32) {
        auto ranges = std::make_shared<BlendRanges>();
        for (size_t i = 0; i < 32; ++i)
            if (auto n = JRead::integer(&(*v)[i])) ranges->v[i] = uint8_t(std::clamp<int64_t>(*n, 0, 255));
        ranges->tidy();
        // Ranges that exclude nothing are dropped here, just as the writer leaves them out.
        if (!ranges->isOpen()) layer.blendIf = ranges;
    }

    // The background given here matters only if the entry is missing; otherwise the one stored in
    // the entry replaces it.
    if (JRead::boolean(exact(record, "mask")).value_or(false))
        plane("mask/" + decimal(storedId) + ".bin", 0xFFFFFFFF, layer.mask);

    if (const JSON* e = exact(record, "effects"); e && e->kind() == JSON::Kind::object) {
        layer.effects = readEffects(*e);
        // Kept twice over: the whole record, and below it each effect's own record under
        // "effects." and its name. effectsJSON receives this map on the next save.
        layer.keptIn["effects"] = *e;
        for (auto name : effectNames) {
            const JSON* member = JRead::field(e, name);
            if (member && member->kind() == JSON::Kind::object) layer.keptIn["effects." + std::string(name)] = *member;
        }
    }
}

// On failure some corners may already have been overwritten, so the caller must not use them
// unless this returns true.
bool readCorners(const JSON* value, Corners& corners) {
    const auto* list = JRead::array(value);
    if (!list || list->size() != 8) return false;
    for (size_t i = 0; i < 8; ++i) {
        auto v = JRead::real(&(*list)[i]);
        if (!v || std::fabs(*v) > 10'000'000) return false;
        corners[i] = *v;
    }
    return true;
}

// The type "raster" covers two kinds of layer. With a usable smart record this gives a smart
// object; with an unknown source or bad corners the same pixel entry opens as an ordinary raster
// layer.
std::shared_ptr<Layer> Loader::readRaster(const JSON& record, int64_t storedId) {
    std::string id = decimal(storedId);
    const JSON* smart = exact(record, "smart");
    Corners corners{};
    if (smart && smart->kind() == JSON::Kind::object && !smart->pairs().empty()) {
        auto sourceId = JRead::string(exact(*smart, "source"));
        auto source = sourceId ? budget.sources.find(*sourceId) : budget.sources.end();
        // Finds the source only because readSmartSources ran before the first layer was read.
        if (source != budget.sources.end() && readCorners(exact(*smart, "corners"), corners)) {
            auto layer = std::make_shared<SmartObjectLayer>(source->second);
            layer->corners = corners;
            plane("px/" + id + ".bin", 0, layer->pixels);
            layer->warped = JRead::boolean(exact(*smart, "warped")).value_or(false);
            if (const auto* blocks = JRead::array(exact(*smart, "photoshop")))
                for (const auto& b : *blocks) {
                    auto key = JRead::string(exact(b, "key"));
                    auto data = JRead::string(exact(b, "data"));
                    if (!key || !data) continue;
                    if (auto decoded = unbase64(*data))
                        layer->photoshop.push_back({*key, std::make_shared<const Bytes>(std::move(*decoded))});
                }
            layer->filtersOn = JRead::boolean(exact(*smart, "filtersOn")).value_or(true);
            layer->filters = readFilters(exact(*smart, "filters"));
            return layer;
        }
    }
    auto layer = std::make_shared<RasterLayer>();
    plane("px/" + id + ".bin", 0, layer->pixels);
    if (JRead::boolean(exact(record, "depth")).value_or(false)) plane("depth/" + id + ".bin", 0, layer->depth);
    return layer;
}

// Takes at most 100 filters, each with an id this version knows and at most 64 values. One
// unreadable value discards the filter, since the values are told apart by their position.
std::vector<std::shared_ptr<SmartFilter>> Loader::readFilters(const JSON* value) {
    std::vector<std::shared_ptr<SmartFilter>> out;
    const auto* list = JRead::array(value);
    if (!list) return out;
    // Counts the filters past the hundredth in advance, as the loop does not reach them. A list of
    // 103 with two unknown ones among the first 100 gives 5.
    size_t dropped = list->size() > 100 ? list->size() - 100 : 0;
    for (size_t i = 0; i < list->size() && i < 100; ++i) {
        const JSON& f = (*list)[i];
        auto id = JRead::string(exact(f, "id"));
        const auto* v = JRead::array(exact(f, "v"));
        bool usable = id && v && v->size() <= 64;
        std::vector<double> values;
        if (usable)
            for (const auto& n : *v) {
                auto d = JRead::real(&n);
                if (!d) {
                    usable = false;
                    break;
                }
                values.push_back(*d);
            }
        if (!usable || !SmartObjects::knows(*id)) {
            ++dropped;
            continue;
        }
        auto filter = std::make_shared<SmartFilter>();
        filter->id = *id;
        filter->title = JRead::string(exact(f, "title")).value_or(*id);
        filter->on = JRead::boolean(exact(f, "on")).value_or(true);
        filter->values = std::move(values);
        filter->fore = JRead::uint32(exact(f, "fore")).value_or(0xFF000000);
        auto back = JRead::uint32(exact(f, "back"));
        filter->back = back && *back <= 0xFFFFFFFE ? *back : 0xFFFFFFFF;
        out.push_back(filter);
    }
    // This build cannot run every filter a file may name; a plain Save must not drop them.
    if (dropped > 0) lose(doc, "Smart filters this version cannot use were left out.");
    return out;
}

// 4 to 512 numbers, an even count, all within 0...255; none otherwise.
std::optional<std::vector<double>> curveOf(const JSON& value) {
    const auto* list = JRead::array(&value);
    if (!list || list->size() < 4 || list->size() > 512 || list->size() % 2) return std::nullopt;
    std::vector<double> out;
    for (const auto& n : *list) {
        auto d = JRead::real(&n);
        if (!d || *d < 0 || *d > 255) return std::nullopt;
        out.push_back(*d);
    }
    return out;
}

// An adjustment of an unknown kind, or without a readable record, becomes a KeptLayer of type
// "adjust". Its record and entries then pass through to the next save unchanged in meaning.
std::shared_ptr<Layer> Loader::readAdjust(const JSON& record, int64_t storedId) {
    const JSON* a = exact(record, "adjust");
    auto kind = a && a->kind() == JSON::Kind::object ? JRead::string(exact(*a, "kind")) : std::nullopt;
    if (!kind || !Adjustments::byId().count(*kind)) {
        auto kept = std::make_shared<KeptLayer>();
        kept->type = "adjust";
        keepEntries(*kept, storedId);
        return kept;
    }
    auto adjustment = std::make_shared<Adjustment>(*kind);
    // The values replace the defaults only when there are as many as the kind has. The count is
    // tested again after reading, because unreadable numbers are skipped and would shift the rest.
    if (const auto* v = JRead::array(exact(*a, "v")); v && v->size() == adjustment->v.size()) {
        std::vector<double> values;
        for (const auto& n : *v)
            if (auto d = JRead::real(&n)) values.push_back(*d);
        if (values.size() == adjustment->v.size()) adjustment->v = std::move(values);
    }
    // Four curves or none: a single bad one leaves the adjustment without curves from the file.
    if (const auto* c = JRead::array(exact(*a, "curves")); c && c->size() == 4) {
        std::vector<std::vector<double>> curves;
        for (const auto& curve : *c)
            if (auto numbers = curveOf(curve)) curves.push_back(std::move(*numbers));
        if (curves.size() == 4) adjustment->curves = std::move(curves);
    }
    // A look table comes either as a binary entry, which is what this version writes, or as cube
    // text inside the record. The entry wins if it exists; its name must start with "lut/", so a
    // record cannot claim another kind of entry.
    if (const JSON* lut = exact(*a, "lut"); lut && lut->kind() == JSON::Kind::object) {
        std::string name = JRead::string(exact(*lut, "name")).value_or("Loaded");
        name = keptName(name);
        auto entry = JRead::string(exact(*lut, "entry"));
        auto cube = JRead::string(exact(*lut, "cube"));
        if (entry && entry->starts_with("lut/") && zip.entries().count(*entry)) {
            budget.read.insert(*entry);
            if (auto data = bytes(*entry, uint64_t(1) << 28, true)) {
                // The table is about as large as its stored form.
                budget.charge(int64_t((*data)->size()));
                adjustment->lut = Lut3D::fromBytes((*data)->data(), (*data)->size(), name);
            }
        } else if (cube && cube->size() < (size_t(1) << 26)) {
            // Every number of the table takes several characters of text.
            budget.charge(int64_t(cube->size()));
            adjustment->lut = Lut3D::parseCube(*cube, name);
        }
    }
    auto layer = std::make_shared<AdjustmentLayer>(adjustment);
    // Kept so that adjustJSON can write unknown members back.
    layer->keptIn["adjust"] = *a;
    return layer;
}

// Fills budget.sources, which maps the ids used in layer records to the shared sources. An absent
// list is normal and gives no note; a member of another type does.
void Loader::readSmartSources(const JSON* value) {
    const auto* list = JRead::array(value);
    if (!list) {
        if (value) lose(doc, "The pictures embedded in smart objects could not be read and were left out.");
        return;
    }
    int64_t unread = 0;
    for (const auto& s : *list) {
        auto id = JRead::string(exact(s, "id"));
        auto file = JRead::integer(exact(s, "file"));
        if (!id || id->empty() || !file) {
            ++unread;
            continue;
        }
        // A record that repeats another's entry and description is the same
        // source: it is shared, not read and held twice.
        JSON description = s;
        // Records are compared without their ids. If ids "a" and "b" both name file 3 with equal
        // descriptions, both lead to the source read for "a", and layers that asked for "b" will
        // be saved under "a". Records that differ, in the page for instance, are read as separate
        // sources.
        if (auto it = sourceOfFile.find(*file); it != sourceOfFile.end()) {
            JSON::Object mine, theirs;
            for (const auto& pair : s.pairs())
                if (pair.first != "id") mine.push_back(pair);
            for (const auto& pair : it->second.second.pairs())
                if (pair.first != "id") theirs.push_back(pair);
            if (mine == theirs) {
                budget.sources[*id] = it->second.first;
                continue;
            }
        }
        std::string base = "smart/" + decimal(*file);
        auto source = std::make_shared<SmartSource>();
        // Each source holds its own bytes: read them into it, charged once each.
        auto data = own(base + ".data");
        if (!data) {
            lose(doc, "Parts of this picture are missing from the file (" + base + ".data).");
            continue;
        }
        // Marked only once the bytes are held by the source, so load will not keep the entry a
        // second time as an unknown one.
        budget.read.insert(base + ".data");
        source->id = *id;
        source->data = std::move(*data);
        source->fileName = JRead::string(exact(s, "name")).value_or("");
        source->fileType = JRead::string(exact(s, "type")).value_or("");
        source->width = JRead::integer(exact(s, "w")).value_or(0);
        source->height = JRead::integer(exact(s, "h")).value_or(0);
        // Page numbers start at 1, and an absent or smaller one means the first page.
        source->page = std::clamp<int64_t>(JRead::integer(exact(s, "page")).value_or(1), 1, 100'000);
        source->crop = std::clamp<int64_t>(JRead::integer(exact(s, "crop")).value_or(-1), -1, 5);
        // Both parts are optional and a missing one is not noted. The writer puts them out only
        // when the source has both.
        for (const char* part : {"head", "tail"}) {
            std::string name = base + "." + part;
            auto bytes = own(name);
            if (!bytes) continue;
            budget.read.insert(name);
            (std::string_view(part) == "head" ? source->photoshopHead : source->photoshopTail) = std::move(*bytes);
        }
        // Two records with the same id leave the later one in place. In the map by file number
        // below, emplace keeps the first.
        budget.sources[*id] = source;
        sourceOfFile.emplace(*file, std::make_pair(source, description));
    }
    loseUnread(doc, unread, "picture embedded in a smart object", "pictures embedded in smart objects");
}

// Unlike bytes, this neither caches nor shares, and a damaged entry ends the load, because the
// error is passed on. An entry above 1 GiB is not charged before it is handed to the reader with
// that limit.
std::optional<Bytes> Loader::own(const std::string& name) {
    auto entry = zip.entries().find(name);
    if (entry == zip.entries().end()) return std::nullopt;
    constexpr uint64_t limit = uint64_t(1) << 30;
    if (entry->second.size <= limit) budget.charge(int64_t(entry->second.size));
    return zip.data(name, limit);
}

void Loader::readGuides(const JSON* value) {
    const auto* list = JRead::array(value);
    if (!list) {
        if (value) lose(doc, "The guides could not be read and were left out.");
        return;
    }
    int64_t unread = 0;
    // A negative limit becomes 0; converted directly, it would turn into a huge count.
    const size_t most = size_t(std::max<int64_t>(limits.guides, 0));
    if (list->size() > most) lose(doc, "Guides beyond the first " + grouped(limits.guides) + " were left out.");
    // Charged for the guides that can be taken, not for the length of the list.
    budget.charge(int64_t(std::min(list->size(), most) * sizeof(Guide)));
    for (size_t i = 0; i < list->size() && i < most; ++i) {
        const JSON& g = (*list)[i];
        auto at = JRead::real(exact(g, "at"));
        if (!at) {
            ++unread;
            continue;
        }
        // A guide far off is moved to the bound and kept. A missing direction means it is not
        // vertical.
        doc.guides.push_back({JRead::boolean(exact(g, "v")).value_or(false), std::clamp(*at, -300'000.0, 300'000.0)});
    }
    loseUnread(doc, unread, "guide", "guides");
}

// None means the value is not a list at all. Otherwise the readable figures are returned, possibly
// none, with one note for unreadable parts and another for parts beyond the limits.
std::optional<PathData> Loader::readPath(const JSON& figures) {
    const auto* list = JRead::array(&figures);
    if (!list) return std::nullopt;
    PathData out;
    const size_t most = size_t(std::max<int64_t>(limits.figures, 0));
    bool cut = list->size() > most;
    bool unread = false;
    for (size_t i = 0; i < list->size() && i < most; ++i) {
        const auto* numbers = JRead::array(&(*list)[i]);
        if (!numbers) {
            unread = true;
            continue;
        }
        if (int64_t(numbers->size()) > limits.figureNumbers) {
            cut = true;
            continue;
        }
        // Figures that were skipped above are not counted, which is the rule pathNumbersRead
        // follows. Passing the total ends the load and is not merely noted.
        pathNumbers += int64_t(numbers->size());
        if (pathNumbers > limits.pathNumbers)
            throw ZipError::corrupt("This picture's paths have more points than this version can open (at most " +
                                    grouped(limits.pathNumbers) + " coordinates).");
        // Eight bytes a number and 64 for the figure itself, so that a great many tiny figures are
        // charged too.
        budget.charge(int64_t(numbers->size() * sizeof(double)) + 64);
        std::vector<double> figure;
        figure.reserve(numbers->size());
        bool ok = true;
        for (const auto& n : *numbers) {
            auto d = JRead::real(&n);
            if (!d || std::fabs(*d) > 10'000'000) {
                ok = false;
                break;
            }
            figure.push_back(*d);
        }
        // A figure with one bad number is dropped whole, since its numbers have meaning only by
        // position.
        if (ok) out.push_back(std::move(figure));
        else unread = true;
    }
    if (unread) lose(doc, "Parts of paths that could not be read were left out.");
    if (cut) lose(doc, "Parts of paths beyond what this version can hold were left out.");
    return out;
}

// Reads the work path, then the saved ones, and only then shows the active one, as that is named
// by its place in the list.
void Loader::readPaths(const JSON& root) {
    // The writer puts null where there is no work path or no saved path.
    const JSON* work = exact(root, "path");
    if (work && work->kind() == JSON::Kind::array) {
        auto figures = readPath(*work);
        if (figures && !figures->empty()) doc.setWorkPath(std::move(*figures));
    } else if (work && work->kind() != JSON::Kind::null) {
        lose(doc, "The work path could not be read and was left out.");
    }
    // From a path's place in the file to its place in the document. If the second of three records
    // is unreadable, the third is number 2 in the file but 1 here, and activePath refers to the
    // file's numbering.
    std::map<int64_t, int64_t> indexOf;
    const JSON* saved = exact(root, "paths");
    if (saved && saved->kind() != JSON::Kind::null && !JRead::array(saved))
        lose(doc, "The saved paths could not be read and were left out.");
    int64_t unread = 0;
    if (const auto* list = JRead::array(saved)) {
        const size_t most = size_t(std::max<int64_t>(limits.paths, 0));
        if (list->size() > most) lose(doc, "Paths beyond the first " + grouped(limits.paths) + " were left out.");
        for (size_t p = 0; p < list->size() && p < most; ++p) {
            const JSON& element = (*list)[p];
            const JSON* figures = exact(element, "figures");
            if (!figures || figures->kind() != JSON::Kind::array) {
                ++unread;
                continue;
            }
            indexOf[int64_t(p)] = int64_t(doc.paths.size());
            auto name = JRead::string(exact(element, "name"));
            NamedPath path;
            // A nameless path is numbered by its place among the paths kept so far, starting from
            // 1.
            path.name = name ? keptName(*name) : "Path " + decimal(int64_t(doc.paths.size()) + 1);
            path.data = readPath(*figures).value_or(PathData());
            doc.paths.push_back(std::move(path));
        }
    }
    loseUnread(doc, unread, "saved path", "saved paths");
    if (auto active = JRead::integer(exact(root, "activePath")))
        if (auto it = indexOf.find(*active); it != indexOf.end()) doc.showPath(it->second);
}

// The number in "file" names the channel's entry and need not match its place in the list; 0 to
// 999 are accepted. Each channel is charged like a layer record.
void Loader::readChannels(const JSON* value) {
    const auto* list = JRead::array(value);
    if (!list) {
        if (value) lose(doc, "The alpha channels could not be read and were left out.");
        return;
    }
    int64_t unread = 0;
    const size_t most = size_t(std::max<int64_t>(limits.channels, 0));
    if (list->size() > most) lose(doc, "Channels beyond the first " + grouped(limits.channels) + " were left out.");
    for (size_t i = 0; i < list->size() && i < most; ++i) {
        const JSON& c = (*list)[i];
        auto file = JRead::integer(exact(c, "file"));
        if (!file || *file < 0 || *file > 999) {
            ++unread;
            continue;
        }
        auto name = JRead::string(exact(c, "name"));
        std::string title = name && !name->empty() ? keptName(*name)
                                                   : "Alpha " + decimal(int64_t(doc.channels.size()) + 1);
        budget.charge(layerCost);
        auto channel = std::make_shared<AlphaChannel>(title, nullptr);
        // The slot is inside the channel, which is held by a shared pointer, so it stays put while
        // doc.channels grows.
        plane("channel/" + decimal(*file) + ".bin", 0xFF000000, channel->pixels);
        doc.channels.push_back(channel);
    }
    loseUnread(doc, unread, "alpha channel", "alpha channels");
}

} // namespace

// Budget

Budget::Budget(int64_t width, int64_t height)
    : Budget(width, height, MemoryBudget::allowanceFor(platform::physicalMemory())) {}

// Shifting by 8 turns pixels into tile columns of 256: a width of 1000 gives column 3, and the
// margin allows for tiles beyond the canvas.
Budget::Budget(int64_t width, int64_t height, int64_t allowance)
    : left(allowance), maxX((width >> 8) + tileMargin), maxY((height >> 8) + tileMargin) {}

// fetch_sub returns the value before the subtraction, so taking bytes off again gives the new one.
// On failure the amount is not returned: the exception is meant to end the load. Threads may call
// this at the same time.
void Budget::charge(int64_t bytes) {
    if (left.fetch_sub(bytes) - bytes < 0) throw ZipError::corrupt(tooBigForMemory());
}

// For things that can be left out. With 100 left, asking for 150 goes to -50, is put back to 100
// and returns false, so later and smaller requests can still succeed.
bool Budget::take(int64_t bytes) {
    if (left.fetch_sub(bytes) - bytes >= 0) return true;
    left.fetch_add(bytes);
    return false;
}

// Tile entries

ZipSource tilesSource(const std::string& name, const Tiles& tiles) {
    // The list of tiles is taken now and owned by the returned source, which emits it later. The
    // plane passed in may be gone by then, as with the temporary empty plane describe uses for a
    // channel without pixels.
    auto list = std::make_shared<std::vector<TileEntry>>(tiles.allSorted());
    uint32_t background = tiles.background();
    return ZipSource(name, true, [list, background](const ZipSource::Emit& emit) {
        // The layout is the count, the background, then for each tile its column, its row and its
        // pixels. readTilesInto reads the same order.
        int32_t n = int32_t(std::min<size_t>(list->size(), size_t(INT32_MAX)));
        emit(&n, 4);
        emit(&background, 4);
        // The file always holds whole tiles: a boxed one is spread out first.
        TilePtr spread;
        for (int32_t i = 0; i < n; ++i) {
            const TileEntry& t = (*list)[size_t(i)];
            int32_t column = int32_t(t.tx);
            int32_t row = int32_t(t.ty);
            emit(&column, 4);
            emit(&row, 4);
            if (t.px->isFull()) {
                emit(t.px->p, tileBytes);
                continue;
            }
            if (!spread) spread = TileBuffer::uninitialized();
            // One buffer serves all boxed tiles of the plane; it is made at the first one and
            // overwritten for each.
            t.px->expand(spread->p);
            emit(spread->p, tileBytes);
        }
    });
}

namespace {

// Reads one entry into a plane that already exists, so that layers can hold the plane before its
// pixels arrive. A missing entry leaves it as it is. Without a budget nothing is charged, no place
// is refused and there is no cancelling.
void readTilesInto(const ZipReader& zip, const std::string& name, Tiles& plane, Budget* budget) {
    auto stream = zip.open(name);
    if (!stream) return;
    auto cutShort = [&] { return ZipError::corrupt(name + " is cut short."); };
    int32_t n = 0;
    uint32_t background = 0;
    if (!stream->readExactly(&n, 4) || !stream->readExactly(&background, 4)) throw cutShort();
    auto damaged = [&] {
        return ZipError::corrupt("Part of this picture is damaged in the file, so it cannot be opened (" + name + ").");
    };
    // The count comes from the file, so it is held against the entry's stated size before the loop
    // trusts it: n tiles need 8 + n x tileRecordBytes bytes.
    if (n < 0 || stream->entry().size < uint64_t(8 + tileRecordBytes * int64_t(n))) throw damaged();
    // Every square of a plane has its own place: more than the places kept is damage.
    if (budget && int64_t(n) > (budget->maxX - budget->minX + 1) * (budget->maxY - budget->minY + 1) + int64_t(tileMargin) * tileMargin * 4)
        throw damaged();
    // An early look at the fixed cost of all tiles, before the first is read. Nothing is charged
    // here; that happens tile by tile.
    if (budget && int64_t(n) * tileRecordCost > budget->left.load()) throw ZipError::corrupt(tooBigForMemory());
    // Comes before the first tile, as each tile is trimmed against this background.
    plane.setBackground(background);
    TilePtr scratch;
    for (int32_t i = 0; i < n; ++i) {
        if (budget && budget->cancel) budget->cancel->check();
        int32_t key[2];
        if (!stream->readExactly(key, 8)) throw cutShort();
        int64_t column = key[0];
        int64_t row = key[1];
        // A tile far outside is not stored, but its pixels must still be read to reach the next
        // record and to keep the check sum right. The count of such tiles becomes one note in
        // readPlanes.
        if (budget && (column < budget->minX || row < budget->minY || column > budget->maxX || row > budget->maxY)) {
            if (!scratch) scratch = TileBuffer::uninitialized();
            if (!stream->readExactly(scratch->p, tileBytes)) throw cutShort();
            budget->dropped.fetch_add(1);
            continue;
        }
        // A whole tile is charged while it is read; what it keeps, once boxed, stays charged.
        if (budget) budget->charge(tileBytes + tileRecordCost);
        TilePtr tile;
        // Takes this path when the reader can lend the bytes directly. They have not gone through
        // the check sum, so the sum is worked out here and handed to the stream, or the final
        // check would fail.
        if (const uint8_t* bytes = stream->viewUnchecked(tileBytes)) {
            // Unpacked already: only what the tile keeps is copied, and the rows around its
            // content, all one word, count toward the check sum without being read again.
            const auto* words = reinterpret_cast<const uint32_t*>(bytes);
            const RectI box = TileBuffer::contentBox(words, background);
            CRC32 sum;
            sum.updateRepeated(background, box.y * Tiles::size);
            sum.update(words + box.y * Tiles::size, size_t(box.h) * Tiles::size * 4);
            sum.updateRepeated(background, (Tiles::size - box.bottom()) * Tiles::size);
            stream->counted(sum.value, tileBytes);
            tile = TileBuffer::fitted(words, background, box);
        } else {
            tile = TileBuffer::forReading();
            if (!stream->readExactly(tile->p, tileBytes)) throw cutShort();
            tile = TileBuffer::fit(std::move(tile), background);
        }
        // Gives back the difference between a whole tile and what this one holds, so the net
        // charge is heldBytes plus tileRecordCost.
        if (budget) budget->left.fetch_add(tileBytes - tile->heldBytes());
        plane.put(column, row, std::move(tile));
    }
    // Bytes after the last tile are read and discarded, because the check sum covers the whole
    // entry.
    if (stream->produced() < stream->entry().size) {
        std::vector<uint8_t> drain(65536);
        while (stream->read(drain.data(), drain.size()) > 0) {
        }
    }
    // Known only at the end, when the plane is already filled; the exception tells the caller not
    // to use it.
    if (!stream->checkCRC()) throw ZipError::corrupt(name + " is damaged (its check sum is wrong).");
}

} // namespace

// Reads at once, on the calling thread, unlike the planes Loader queues. An absent entry gives an
// empty plane of the given background, not an error.
std::shared_ptr<Tiles> readTiles(const ZipReader& zip, const std::string& name, uint32_t background,
                                 Budget* budget) {
    if (budget) budget->read.insert(name);
    auto plane = std::make_shared<Tiles>(background);
    readTilesInto(zip, name, *plane, budget);
    return plane;
}

// Saving

int64_t nameLength(std::string_view text) {
    // Counts the bytes that begin a UTF-8 character by skipping those of the form 10xxxxxx, so a
    // two-byte letter counts as 1.
    int64_t seen = 0;
    for (const char c : text)
        if ((uint8_t(c) & 0xC0) != 0x80) ++seen;
    return seen;
}

// Cuts just before the first byte of the character after the last one kept, so no character is
// split. "naïve" cut to 3 gives "naï", which is 4 bytes. Text that is short enough comes back
// unchanged.
std::string cutName(const std::string& text, int64_t count) {
    int64_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if ((uint8_t(text[i]) & 0xC0) != 0x80 && seen++ == count) return text.substr(0, i);
    return text;
}

// Pairs names with member pointers, so a limit can be read or set by its name.
const std::vector<Limits::Field>& Limits::fields() {
    static const std::vector<Field> list = {
        {"layers", &Limits::layers},         {"looks", &Limits::looks},
        {"values", &Limits::values},         {"listLength", &Limits::listLength},
        {"descriptionBytes", &Limits::descriptionBytes}, {"pathNumbers", &Limits::pathNumbers},
        {"channels", &Limits::channels},     {"guides", &Limits::guides},
        {"paths", &Limits::paths},           {"figures", &Limits::figures},
        {"figureNumbers", &Limits::figureNumbers}, {"nesting", &Limits::nesting},
        {"names", &Limits::names},
    };
    return list;
}

// Walks the groups with a list of its own instead of recursion, so deep nesting cannot exhaust the
// call stack. No layers give -1, a lone layer 0, and a group holding a layer 1. The level means
// the same as in Writer::write.
int64_t deepestLevel(const std::vector<LayerPtr>& layers) {
    int64_t deepest = -1;
    std::vector<std::pair<const std::vector<LayerPtr>*, int64_t>> todo = {{&layers, 0}};
    while (!todo.empty()) {
        const auto [list, level] = todo.back();
        todo.pop_back();
        for (const auto& layer : *list) {
            if (!layer) continue;
            deepest = std::max(deepest, level);
            if (const auto* group = layer->as<GroupLayer>()) todo.emplace_back(&group->children, level + 1);
        }
    }
    return deepest;
}

namespace {

// A limit passed: the phrase that follows "was not done: ", and the advice a refused Save ends with.
struct Passed {
    std::string phrase;
    std::string advice;
};

// Advice for a description too large: delete some of what the picture holds.
std::string deleteSomeOf(const Document& doc) {
    std::vector<std::string> kinds;
    if (!doc.layers.empty()) kinds.push_back("layers");
    if (doc.animation && !doc.animation->frames.empty()) kinds.push_back("frames");
    if (!doc.paths.empty() || doc.workPath()) kinds.push_back("paths");
    if (!doc.guides.empty()) kinds.push_back("guides");
    if (kinds.empty()) return "Save it as a new picture.";
    std::string list = kinds[0];
    // Puts commas between the items and "or" before the last: "layers, frames or paths".
    for (size_t i = 1; i < kinds.size(); ++i) list += (i + 1 == kinds.size() ? " or " : ", ") + kinds[i];
    return "Delete some " + list + ", then save again.";
}

// The root record of "document.json", with a null held for the animation's
// text when there is one to write. The writer gathers the entries as it goes.
JSON describe(const Document& doc, const std::vector<LayerPtr>& layers, Writer& writer) {
    // The layers are written first, because doing so fills writer.smart, from which the list of
    // sources is made further down. They are passed apart from the document: a save gives its
    // clones, a measurement the document's own layers.
    JSON::Array records;
    for (const auto& layer : layers) records.push_back(writer.write(*layer, 0));

    JSON::Object root = {{"format", JSON::integer(1)},
                         {"app", JSON::string(appName)},
                         {"width", JSON::integer(doc.width())},
                         {"height", JSON::integer(doc.height())},
                         {"dpi", JSON::real(doc.dpi)},
                         {"active", JSON::integer(doc.active ? doc.active->id : 0)},
                         {"guides", guidesJSON(doc.guides)}};
    // activePath is tested against the list, so an index that no longer fits counts as no saved
    // path shown, and -1 is written.
    bool savedShown = doc.activePath >= 0 && doc.activePath < int64_t(doc.paths.size());
    root.emplace_back("path", !savedShown && doc.workPath() ? figuresJSON(*doc.workPath()) : JSON());
    if (doc.paths.empty()) {
        root.emplace_back("paths", JSON());
    } else {
        JSON::Array paths;
        for (const auto& p : doc.paths)
            paths.push_back(JSON::object({{"name", JSON::string(p.name)}, {"figures", figuresJSON(p.data)}}));
        root.emplace_back("paths", JSON::array(std::move(paths)));
    }
    root.emplace_back("activePath", JSON::integer(savedShown ? doc.activePath : -1));
    root.emplace_back("layers", JSON::array(std::move(records)));
    if (!doc.meta.empty()) {
        JSON::Object meta;
        for (const auto& [key, value] : doc.meta) meta.emplace_back(key, JSON::string(value));
        root.emplace_back("meta", JSON::object(std::move(meta)));
    }
    // A place held for the animation's text, written without building its values.
    if (doc.animation && !doc.animation->frames.empty()) root.emplace_back("animation", JSON());
    if (!doc.channels.empty()) {
        JSON::Array channels;
        for (size_t i = 0; i < doc.channels.size(); ++i) {
            const auto& c = doc.channels[i];
            channels.push_back(JSON::object({{"name", JSON::string(c->name)}, {"file", JSON::integer(int64_t(i))}}));
            if (writer.counting) continue;
            // A channel without pixels still gets an entry, one with no tiles and an opaque black
            // background, since the reader reports a named entry that is missing.
            Tiles empty(0xFF000000);
            writer.entries.push_back(
                tilesSource("channel/" + decimal(int64_t(i)) + ".bin", c->pixels ? *c->pixels : empty));
        }
        root.emplace_back("channels", JSON::array(std::move(channels)));
    }
    if (!writer.smart.empty()) {
        JSON::Array smart;
        for (size_t i = 0; i < writer.smart.size(); ++i) {
            const auto& s = writer.smart[i];
            smart.push_back(JSON::object({{"id", JSON::string(s->id)},
                                          {"name", JSON::string(s->fileName)},
                                          {"type", JSON::string(s->fileType)},
                                          {"w", JSON::integer(s->width)},
                                          {"h", JSON::integer(s->height)},
                                          {"page", JSON::integer(s->page)},
                                          {"crop", JSON::integer(s->crop)},
                                          {"file", JSON::integer(int64_t(i))}}));
            if (writer.counting) continue;
            std::string base = "smart/" + decimal(int64_t(i));
            // Holds the shared source, so its bytes are not copied and stay alive until the entry
            // is written.
            writer.entries.emplace_back(base + ".data", true, [s](const ZipSource::Emit& emit) {
                emit(s->data.data(), int64_t(s->data.size()));
            });
            if (s->photoshopHead && s->photoshopTail) {
                writer.entries.emplace_back(base + ".head", true, *s->photoshopHead);
                writer.entries.emplace_back(base + ".tail", true, *s->photoshopTail);
            }
        }
        root.emplace_back("smart", JSON::array(std::move(smart)));
    }
    JSON record = JSON::object(std::move(root));
    // Root members that load did not recognise return here, with rootKeys as the list of those
    // written above.
    if (!doc.keptJSON.empty()) {
        JSON::Object kept;
        for (const auto& [key, value] : doc.keptJSON) kept.emplace_back(key, value);
        JSON keptRecord = JSON::object(std::move(kept));
        record = record.adding(&keptRecord, rootKeys);
    }
    return record;
}

// The text of "document.json": compact, so that what a load takes (bytes,
// values and lists as the parser counts them) a save writes within the same.
// The animation, when given, is written in its held place.
std::string descriptionText(const JSON& record, const Animation* animation) {
    // Writes the outermost object by hand so that the animation can be put straight into the text.
    // Building its values first would take far more memory than the text itself. Without an
    // animation the held place comes out as null.
    std::string text = "{";
    const auto& pairs = record.pairs();
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (i > 0) text += ',';
        JSON::quote(pairs[i].first, text);
        text += ':';
        if (animation && pairs[i].first == "animation")
            animation->write(text);
        else
            pairs[i].second.writeCompact(text);
    }
    text += '}';
    return text;
}

// The number of the thing a limit counts, as a sentence shows it.
std::string having(bool growing, int64_t n) { return (growing ? "would have " : "has ") + grouped(n); }

// Whether the description of the document, with frames more copies of the
// current one (or, without frames, frames of every layer), stays within
// the values, lists and bytes a load takes.
std::optional<Passed> descriptionBeyond(const Document& doc, int64_t present, const Added& added,
                                        const Limits& limits, bool growing) {
    // This list stays empty, because a counting writer adds no entries; it is there to satisfy the
    // reference in Writer.
    std::vector<ZipSource> none;
    Writer writer{none, {}, limits, true};
    const JSON record = describe(doc, doc.layers, writer);
    const Animation* animation = doc.animation && !doc.animation->frames.empty() ? doc.animation.get() : nullptr;
    const AnimFrame* current = nullptr;
    // The index of the current frame is clamped, as the copies are to be made of a frame that
    // exists.
    if (animation) {
        const int64_t last = int64_t(animation->frames.size()) - 1;
        current = animation->frames[size_t(std::clamp<int64_t>(animation->current, 0, last))].get();
    }
    const int64_t layers = present + added.layers;
    const int64_t newLooks = current ? int64_t(current->looks.size()) : layers;
    // A look takes at most 91 bytes and a frame 46 besides, commas included.
    const int64_t newFrameBytes = current ? Animation::frameTextSize(current) + 1 : 46 + 92 * newLooks;

    Tally tally;
    tally.add(record);
    // Contains the four letters of the null in the animation's place, which are taken off again
    // below.
    std::string text = descriptionText(record, nullptr);
    int64_t bytes = int64_t(text.size());
    const int64_t frames = (animation ? int64_t(animation->frames.size()) : 0) + added.frames;
    if (frames > 0) {
        if (animation) {
            // The held place ("null") gives way to the animation's text.
            --tally.values;
            tally.add(*animation);
            bytes -= 4;
        } else {
            // The key, and an animation without frames.
            tally.values += 5;
            tally.longest = std::max<int64_t>(tally.longest, 4);
            constexpr std::string_view empty =
                ",\"animation\":{\"loops\":0,\"current\":0,\"applied\":[],\"frames\":[]}";
            bytes += int64_t(empty.size());
        }
        // A frame is 3 values and each of its looks 6: two new frames of four looks add 2 x (3 +
        // 24) = 54.
        tally.values += added.frames * (3 + 6 * newLooks);
        tally.longest = std::max({tally.longest, frames, newLooks});
        bytes += added.frames * newFrameBytes;
        // The frame shown may move up to the last one, its index taking more digits.
        if (added.frames > 0)
            bytes += std::max<int64_t>(int64_t(decimal(frames - 1).size()) -
                                           int64_t(decimal(animation ? animation->current : 0).size()),
                                       0);
        // New layers get a look in every frame kept, as a new layer looks.
        const int64_t kept = frames - added.frames;
        // Covers the frames that exist already; the added ones were counted with their looks
        // above. The id is sized by the largest the new layers could receive.
        tally.values += added.layers * kept * 6;
        bytes += added.layers * kept * int64_t(decimal(doc.nextId + added.layers).size() + 11);
    }
    const auto descriptionBytes = [&] {
        return grouped(limits.descriptionBytes >> 20) + " MiB";
    };
    if (tally.values > limits.values || tally.longest > limits.listLength)
        return Passed{"a picture's description (document.json) holds at most " + grouped(limits.values) +
                          " values, and " + grouped(limits.listLength) + " in one list, and this one's " +
                          (growing ? "would hold more" : "holds more"),
                      deleteSomeOf(doc)};
    // The animation's text is measured last, and told how many bytes remain, since it can be by
    // far the largest part. It is skipped if the rest is too large by itself.
    if (animation && bytes <= limits.descriptionBytes)
        bytes += animation->textSize(limits.descriptionBytes - bytes);
    if (bytes > limits.descriptionBytes)
        return Passed{"a picture's description (document.json) takes at most " + descriptionBytes() +
                          ", and this one's " + (growing ? "would take more" : "takes more"),
                      deleteSomeOf(doc)};
    return std::nullopt;
}

// A name of a channel, a path or a look table longer than a load keeps, or the one a command gives.
std::optional<Passed> nameBeyond(const Document& doc, const std::vector<LayerPtr>& all, const Added& more,
                                 const Limits& limits) {
    // With given set, the length belongs to a name a command is about to use; otherwise to one
    // already in the picture. Only the wording differs.
    const auto beyond = [&](const char* whose, int64_t length, bool given, const char* advice) {
        return Passed{std::string(whose) + " name keeps at most " + grouped(limits.names) + " characters, and " +
                          (given ? "this one would have " : "one of this picture's has ") + grouped(length),
                      advice};
    };
    const char* const renameChannel = "Rename that alpha channel, then save again.";
    const char* const renamePath = "Rename that path, then save again.";
    if (more.channelName > limits.names) return beyond("an alpha channel's", more.channelName, true, renameChannel);
    if (more.pathName > limits.names) return beyond("a path's", more.pathName, true, renamePath);
    for (const auto& channel : doc.channels)
        if (const int64_t n = channel ? nameLength(channel->name) : 0; n > limits.names)
            return beyond("an alpha channel's", n, false, renameChannel);
    for (const auto& path : doc.paths)
        if (const int64_t n = nameLength(path.name); n > limits.names)
            return beyond("a path's", n, false, renamePath);
    for (const LayerPtr& layer : all) {
        // Look tables are found on adjustment layers alone, so other kinds are passed over. The
        // list is flat and already includes layers inside groups.
        if (layer->kind() != LayerKind::adjustment) continue;
        const auto* adjustment = layer->as<AdjustmentLayer>();
        if (!adjustment || !adjustment->adjust || !adjustment->adjust->lut) continue;
        if (const int64_t n = nameLength(adjustment->adjust->lut->name); n > limits.names)
            return beyond("a look table's", n, false, "Load that look table again, then save again.");
    }
    return std::nullopt;
}

// The first limit the document passes, with what is added; none when it passes none.
std::optional<Passed> passed(const Document& doc, const Added& more, const Limits& limits, bool description) {
    // Negative additions count as none, which keeps a removal from hiding that the picture is past
    // a limit already.
    const int64_t moreLayers = std::max<int64_t>(more.layers, 0);
    const int64_t moreFrames = std::max<int64_t>(more.frames, 0);
    const std::vector<LayerPtr> all = Animation::all(doc.layers);
    const int64_t present = int64_t(all.size());
    // Chooses between "would have" and "has": the first for something about to be added, the
    // second for a picture that is already beyond.
    const bool growing = moreLayers > 0 || moreFrames > 0 || more.channels > 0 || more.guides > 0 ||
                         more.paths > 0 || more.nesting > limits.nesting;
    // Added counts are checked before they are summed or multiplied, so nothing overflows.
    if (moreLayers > limits.layers || present > limits.layers - moreLayers)
        return Passed{"a picture keeps at most " + grouped(limits.layers) + " layers, groups included, and this one " +
                          (growing ? "would have " : "has ") +
                          (moreLayers > limits.layers ? "more" : grouped(present + moreLayers)),
                      "Delete some layers, then save again."};
    // The level a command would reach is compared along with the levels that exist.
    const int64_t deepest = std::max(deepestLevel(doc.layers), more.nesting);
    if (deepest > limits.nesting)
        return Passed{"layers sit at most " + grouped(limits.nesting) + " groups deep, and some of this picture's " +
                          (growing ? "would sit " : "sit ") + grouped(deepest) + " deep",
                      "Ungroup some of the groups inside groups, then save again."};
    const auto count = [&](size_t have, int64_t added, int64_t limit, const char* what,
                           const char* advice) -> std::optional<Passed> {
        // Clamped to one above the limit, so the subtraction below cannot overflow and anything
        // too large is still refused. With a limit of 100, a request for a billion becomes 101 and
        // fails even on an empty list.
        added = std::clamp<int64_t>(added, 0, limit + 1);
        if (int64_t(have) <= limit - added) return std::nullopt;
        return Passed{"a picture keeps at most " + grouped(limit) + " " + what + ", and this one " +
                          having(growing, int64_t(have) + added),
                      advice};
    };
    if (auto p = count(doc.channels.size(), more.channels, limits.channels, "alpha channels",
                       "Delete some alpha channels, then save again."))
        return p;
    if (auto p = count(doc.guides.size(), more.guides, limits.guides, "guides",
                       "Delete some guides, then save again."))
        return p;
    if (auto p = count(doc.paths.size(), more.paths, limits.paths, "saved paths",
                       "Delete some saved paths, then save again."))
        return p;
    if (auto p = nameBeyond(doc, all, more, limits)) return p;
    // The work path is written only while no saved path is shown.
    const bool savedShown = doc.activePath >= 0 && doc.activePath < int64_t(doc.paths.size());
    // Holds pointers into the document, which must not change during the check. The names are
    // ready for the sentences below.
    std::vector<std::pair<std::string, const PathData*>> written;
    if (!savedShown && doc.workPath()) written.emplace_back("the work path", &*doc.workPath());
    for (const auto& p : doc.paths) written.emplace_back("\u201C" + p.name + "\u201D", &p.data);
    // A figure has one leading number and seven for each point. Where the count is shown it is
    // rounded up: 22 numbers make (22 - 1 + 6) / 7 = 3 points.
    const int64_t pointsEach = std::max<int64_t>((limits.figureNumbers - 1) / 7, 0);
    for (const auto& [name, figures] : written) {
        if (int64_t(figures->size()) > limits.figures)
            return Passed{"a path keeps at most " + grouped(limits.figures) + " separate parts, and " + name + " " +
                              having(growing, int64_t(figures->size())),
                          "Delete some parts of that path, then save again."};
        for (const auto& figure : *figures)
            if (int64_t(figure.size()) > limits.figureNumbers)
                return Passed{"a part of a path keeps at most " + grouped(pointsEach) + " points, and one in " +
                                  name + " " + having(growing, (int64_t(figure.size()) - 1 + 6) / 7),
                              "Delete some points of that path, then save again."};
    }
    // Added up as readPath would, over the work path, if it is written, and the saved ones.
    int64_t pathNumbers = 0;
    for (const auto& entry : written) pathNumbers += pathNumbersRead(*entry.second, limits);
    if (pathNumbers > limits.pathNumbers)
        return Passed{"paths keep at most " + grouped(limits.pathNumbers) + " coordinates in all, and this picture's " +
                          (growing ? "would keep " : "keep ") + grouped(pathNumbers),
                      "Delete some paths or points, then save again."};
    const int64_t frames = doc.animation ? int64_t(doc.animation->frames.size()) : 0;
    if (frames == 0 && moreFrames == 0) return std::nullopt;
    // Counted apart from frames times layers, because frames can hold looks beyond the layers
    // present.
    int64_t stored = 0;
    if (doc.animation)
        for (const auto& frame : doc.animation->frames)
            if (frame) stored += int64_t(frame->looks.size());
    if (moreFrames > limits.looks || frames > limits.looks - moreFrames ||
        !Animation::withinBudget(frames + moreFrames, present + moreLayers, limits.looks) || stored > limits.looks)
        return Passed{"an animation keeps at most " + grouped(limits.looks) +
                          " layer looks (frames \u00D7 layers), and this one " +
                          (growing ? "would keep more" : "keeps more"),
                      "Delete some frames or layers, then save again."};
    if (description) return descriptionBeyond(doc, present, Added{moreLayers, moreFrames}, limits, growing);
    return std::nullopt;
}

} // namespace

// Gives the phrase alone, for a caller with a sentence of its own; refusal wraps the same phrase
// in one.
std::optional<std::string> beyondLimits(const Document& doc, const Added& added, const Limits& limits) {
    if (auto p = passed(doc, added, limits, true)) return p->phrase;
    return std::nullopt;
}

std::optional<std::string> beyondLimits(const Document& doc, int64_t moreLayers, int64_t moreFrames,
                                        const Limits& limits) {
    return beyondLimits(doc, Added{.layers = moreLayers, .frames = moreFrames}, limits);
}

// The advice is left out, as it speaks of saving again and this is about a command that was not
// carried out.
std::optional<std::string> refusal(const std::string& title, const Document& doc, const Added& added,
                                   const Limits& limits) {
    if (auto p = passed(doc, added, limits, true)) return "\u201C" + title + "\u201D was not done: " + p->phrase + ".";
    return std::nullopt;
}

// Makes the complete list of entries for a save, or throws before anything is written to disk. The
// order is the layers' entries, channels, embedded sources, the description, the preview and
// finally the entries kept from the opened file.
std::vector<ZipSource> sources(const Document& doc, const Limits& limits) {
    // The sides are tested first, so the product is computed only for sides within maxSide and
    // cannot overflow.
    if (doc.width() > maxSide || doc.height() > maxSide || doc.width() * doc.height() > maxPixels)
        throw ZipError::io("This picture is too big to be saved in this format (at most " + std::string("300,000") +
                           " pixels a side and 1,073,741,824 pixels in all).");
    // Refused before anything is written: the file would not open again whole.
    // The description is measured below, as it is written.
    if (auto p = passed(doc, {}, limits, false)) throw ZipError::io(notSaved() + p->phrase + ". " + p->advice);
    // The records, the entries and the preview are all made from this one set of clones, not from
    // the document's own layers.
    std::vector<LayerPtr> layers;
    for (const auto& layer : doc.layers) layers.push_back(layer->clone());

    std::vector<ZipSource> entries;
    Writer writer{entries, {}, limits};
    const JSON record = describe(doc, layers, writer);
    const Animation* animation = doc.animation && !doc.animation->frames.empty() ? doc.animation.get() : nullptr;
    Tally tally;
    tally.add(record);
    if (animation) {
        // The held place counted as one value; the animation's object counts itself.
        --tally.values;
        tally.add(*animation);
    }
    // Now the real text with the animation in it, so the size tested next is exact and not an
    // estimate.
    std::string text = descriptionText(record, animation);
    if (int64_t(text.size()) > limits.descriptionBytes)
        throw ZipError::io(notSaved() + std::string("its description (document.json) would take more than ") +
                           grouped(limits.descriptionBytes >> 20) +
                           " MiB. " + deleteSomeOf(doc));
    if (tally.values > limits.values || tally.longest > limits.listLength)
        throw ZipError::io(notSaved() + std::string("its description (document.json) would hold more than ") +
                           grouped(limits.values) + " values, or more than " + grouped(limits.listLength) +
                           " in one list. " + deleteSomeOf(doc));
    entries.emplace_back("document.json", true, std::vector<uint8_t>(text.begin(), text.end()));
    // Swapping with an empty string really frees the text, which can be large, before the preview
    // is rendered.
    std::string().swap(text);
    entries.emplace_back("preview.png", false, preview(layers, doc.width(), doc.height()));

    // An entry kept from the opened file is left out if this save has written one of the same
    // name, so the archive does not hold a name twice.
    std::set<std::string> written;
    for (const auto& e : entries) written.insert(e.name);
    for (const auto& [name, entry] : doc.keptEntries)
        if (entry && !written.count(name)) entries.emplace_back(name, entry);
    return entries;
}

std::shared_ptr<Bitmap32> previewPicture(const std::vector<LayerPtr>& layers, int64_t width, int64_t height) {
    // Asks the compositor for a reduced picture, which may still be longer than 512 on its longer
    // side.
    auto small = Compositor::renderSmall(layers, width, height, 512);
    double s = 512.0 / double(std::max(small->w, small->h));
    // Only ever shrinks. 2048 x 512 gives a scale of 0.25 and a preview of 512 x 128; the lower
    // bound of 1 keeps a very thin picture from losing a side.
    if (s < 1) {
        int64_t w = std::max<int64_t>(1, toInt(double(small->w) * s));
        int64_t h = std::max<int64_t>(1, toInt(double(small->h) * s));
        small = Ops::resize(*small, w, h, Resampling::bilinear);
    }
    return small;
}

ZipError cannotPlace(int code) {
    return ZipError::io("Could not put the saved file in place: " + std::string(std::strerror(code)) + ".");
}

// All refusals come from sources, before the temporary file exists, so a document that cannot be
// saved leaves the target alone.
void save(const Document& doc, const std::filesystem::path& path, int level, const Limits& limits) {
    auto entries = sources(doc, limits);
    // Failures name the user's file, never the temporary one, with the system's reason.
    auto cannotWrite = [&](const std::system_error& e) {
        return ZipError::io(cannotWriteSentence(path.filename().string(), e.code().value()));
    };
    std::optional<SafeFile> file;
    try {
        file.emplace(path);
        ZipWriter::write(entries, *file, level);
        // The finished file takes the target's place here, after the last entry has been written.
        file->commit();
    } catch (const SafeFileError& e) {
        // Caught ahead of the general system error because the step is known here: failing to put
        // a finished file in place reads differently from failing to write it.
        if (e.step == SafeFileError::Step::place) throw cannotPlace(e.code().value());
        throw ZipError::io(cannotWriteSentence(path.filename().string(), e));
    } catch (const std::system_error& e) {
        throw cannotWrite(e);
    }
}

// Loading

std::shared_ptr<Document> load(const std::filesystem::path& path) {
    // The allowance is worked out from this computer's physical memory.
    return load(path, MemoryBudget::allowanceFor(platform::physicalMemory()));
}

std::shared_ptr<Document> load(const std::filesystem::path& path, int64_t allowance) {
    return load(path, allowance, Stages{});
}

// Gives null whenever there is no preview to be had, whether it is missing, damaged, above 64 MiB
// or above 4,000,000 pixels, so a caller can simply do without it.
std::shared_ptr<Bitmap32> readPreview(const ZipReader& zip) {
    try {
        const std::optional<Bytes> png = zip.data("preview.png", uint64_t(1) << 26);
        if (!png) return nullptr;
        DecodedPicture picture = ImageFiles::decode(png->data(), png->size(), "preview.png", 4'000'000);
        return picture.bitmap;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The steps depend on each other. The description sets the size, which sets the range of tiles;
// sources come before layers; layers come before the active layer, and that before renumbering;
// the animation needs the final number of layers; planes are read once all records have named
// theirs; and entries are kept only after everything else has marked the ones it used.
std::shared_ptr<Document> load(const std::filesystem::path& path, int64_t allowance, const Stages& stages) {
    ZipReader zip(path);
    // The size of 1 x 1 is a placeholder, since the real one is inside the description. maxX and
    // maxY are set again before any plane is read.
    Budget budget(1, 1, allowance);
    budget.cancel = stages.cancel;
    const Limits& limits = stages.limits;
    const uint64_t jsonLimit = uint64_t(limits.descriptionBytes);
    if (auto entry = zip.entries().find("document.json"); entry != zip.entries().end()) {
        // Tested on the size the archive states, before the text is unpacked.
        if (entry->second.size > jsonLimit)
            throw ZipError::corrupt("The picture's description (document.json) is larger than this version can open "
                                    "(at most " + grouped(limits.descriptionBytes >> 20) + " MiB).");
        budget.charge(int64_t(entry->second.size));
    }
    auto json = zip.data("document.json", jsonLimit);
    if (!json) throw ZipError::notZip("This is not a " + appName + " file.");
    JSON::Limits parsing;
    // The parser may use what is left of the allowance after the text itself was charged.
    parsing.bytes = budget.left.load();
    parsing.values = limits.values;
    parsing.elements = limits.listLength;
    auto root = JSON::parse(std::string_view(reinterpret_cast<const char*>(json->data()), json->size()), parsing);
    // The text is no longer needed, though its charge is not given back.
    json.reset();
    if (parsing.exceeded) {
        // The parser reports one flag for all its limits; the bytes used tell a lack of memory
        // from a description with too many values or too long a list.
        if (parsing.used > parsing.bytes) throw ZipError::corrupt(tooBigForMemory());
        throw ZipError::corrupt("The picture's description (document.json) holds more than this version can open "
                                "(at most " + grouped(limits.values) + " values, and " + grouped(limits.listLength) +
                                " in one list).");
    }
    budget.charge(parsing.used);
    if (!root || root->kind() != JSON::Kind::object)
        throw ZipError::corrupt("The picture's description (document.json) cannot be read.");
    auto width = JRead::integer(exact(*root, "width"));
    auto height = JRead::integer(exact(*root, "height"));
    // Bounding each side first keeps the product below from overflowing.
    if (!width || !height || *width < 1 || *height < 1 || *width > maxSide || *height > maxSide)
        throw ZipError::corrupt("The picture's size is missing or impossible.");
    if (*width * *height > maxPixels) throw ZipError::corrupt(tooBigForMemory());

    budget.maxX = (*width >> 8) + tileMargin;
    budget.maxY = (*height >> 8) + tileMargin;
    double dpi = std::clamp(JRead::real(exact(*root, "dpi")).value_or(72.0), 1.0, 10'000.0);
    auto doc = std::make_shared<Document>(*width, *height, dpi);
    Loader loader(zip, *doc, budget);
    loader.limits = limits;

    // Has to come before the layers, which look their sources up by id.
    loader.readSmartSources(exact(*root, "smart"));
    if (const JSON* layers = exact(*root, "layers")) {
        if (const auto* list = JRead::array(layers)) {
            for (const auto& record : *list)
                if (record.kind() != JSON::Kind::object) ++loader.unreadLayers;
                else if (auto layer = loader.read(record, 0)) doc->layers.push_back(layer);
        } else {
            lose(*doc, "The picture's layers could not be read and were left out.");
        }
    }
    loseUnread(*doc, loader.unreadLayers, "layer", "layers");

    // Looks for the stored id while layers still carry the ids from the file. If several share it,
    // the first in walking order is taken.
    int64_t active = JRead::integer(exact(*root, "active")).value_or(0);
    for (const auto& entry : doc->walk(true))
        if (entry.layer->id == active) {
            doc->active = entry.layer;
            break;
        }
    // Without a match, the last layer of the top level becomes the active one, so a picture with
    // layers does not open without one.
    if (!doc->active && !doc->layers.empty()) doc->active = doc->layers.back();
    // nextId is already above every accepted id by now. If the file used 3, 7 and 7 again, the
    // second 7 becomes 8.
    for (const auto& layer : budget.renumber) layer->id = doc->newId();

    loader.readGuides(exact(*root, "guides"));
    loader.readPaths(*root);
    if (const JSON* meta = exact(*root, "meta")) {
        bool unread = meta->kind() != JSON::Kind::object;
        if (!unread) {
            for (const auto& [key, value] : meta->pairs()) {
                if (auto s = JRead::string(&value)) doc->meta[key] = *s;
                else unread = true;
            }
        }
        if (unread)
            lose(*doc, "Some of the picture's information (its title, author and such) could not be read and was "
                       "left out.");
    }
    loader.readChannels(exact(*root, "channels"));
    // Every commit records a look per frame and layer: past the budget the file's
    // animation would fill memory, so the layers open without it. The counts
    // decide before any frame is built.
    if (const JSON* animation = exact(*root, "animation")) {
        // Frames may be absent, which is different from being there in a form that is not a list;
        // only the second counts as unreadable.
        const JSON* frames = animation->kind() == JSON::Kind::object ? exact(*animation, "frames") : nullptr;
        const JSON::Array* frameList = JRead::array(frames);
        // Groups count as layers here, as they do when a save checks the same budget.
        const int64_t layers = int64_t(Animation::all(doc->layers).size());
        if (animation->kind() != JSON::Kind::object || (frames && !frameList)) {
            lose(*doc, "The animation could not be read and was left out.");
        } else if (Animation::fits(*animation, layers, limits.looks)) {
            Animation::Unread unread;
            doc->animation = Animation::read(*animation, &unread);
            if (unread.frames > 0)
                lose(*doc, counted(unread.frames, "frame", "frames") + " of the animation could not be read and " +
                               (unread.frames == 1 ? "opens" : "open") + " empty.");
            if (unread.looks > 0)
                lose(*doc, "How layers look in some frames of the animation could not be read (" +
                               counted(unread.looks, "look", "looks") + "); they were left out.");
            if (unread.offsets > 0)
                lose(*doc, "Where the animation had moved some layers could not be read and was left out.");
        } else {
            lose(*doc, "The animation was left out: " + animationBeyond(*frameList, layers, limits.looks));
        }
    }
    // Root members this version does not know are kept whole; describe adds them to the next
    // description.
    for (const auto& [key, value] : root->pairs())
        if (std::find(rootKeys.begin(), rootKeys.end(), key) == rootKeys.end()) doc->keptJSON[key] = value;

    // Called when the structure is complete but the planes are still empty, so whoever receives
    // the document here must not expect pixels from them yet.
    if (stages.recordRead) stages.recordRead(zip, *doc);
    if (budget.cancel) budget.cancel->check();
    loader.readPlanes();

    // Kept entries are held as they are packed, and charged so; each is
    // unpacked once, a piece at a time, to check it.
    uint64_t memory = platform::physicalMemory();
    // A quarter of the physical memory, but at least 256 MiB: 16 GiB allow 4 GiB, and 512 MiB
    // still allow 256 MiB.
    uint64_t limit = std::max<uint64_t>(memory / 4, uint64_t(1) << 28);
    uint64_t kept = 0;
    for (const auto& name : zip.order()) {
        // Skips what some part of the load has used and the archive's folder records, so only
        // unknown entries remain.
        if (budget.read.count(name) || name.ends_with("/")) continue;
        if (!plainEntryName(name)) {
            lose(*doc, "A part of this file whose name could point outside it was left out (" + name + ").");
            continue;
        }
        const ZipReader::Entry& entry = zip.entries().at(name);
        // The subtraction cannot go below zero, since kept grows only by sizes that passed this
        // test. The budget is asked last, so an entry refused for its size is not charged.
        if (entry.size > maxKeptSize || entry.compressedSize > limit - kept ||
            !budget.take(int64_t(entry.compressedSize))) {
            lose(*doc, "Parts of this file were too big to keep (" + name + ").");
            continue;
        }
        std::shared_ptr<const PackedEntry> packed;
        try {
            packed = zip.packed(name, limit - kept, maxKeptSize);
        } catch (const ZipError&) {
        }
        // Null also when unpacking for the check failed. The entry is left out with a note and the
        // load goes on, as nothing in the picture depends on it.
        if (!packed) {
            lose(*doc, "A part of this file could not be read (" + name + ").");
            continue;
        }
        kept += entry.compressedSize;
        doc->keptEntries[name] = std::move(packed);
    }
    return doc;
}

} // namespace vintor::VintorFile
