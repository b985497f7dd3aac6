#pragma once

// One read of a PSD or PSB file: the loader is both the driver that walks the
// file's sections and the shared state the section readers fill (warnings,
// notes, the records, the document being built). Its methods are spread over
// the files of this folder, one area each.

#include "VintorEngine/Core/Allocation.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Files/Psd/PsdMerged.hpp"
#include "VintorEngine/Files/Psd/PsdPlanes.hpp"
#include "VintorEngine/Files/Psd/PsdReader.hpp"
#include "VintorEngine/Files/Psd/PsdRecords.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vintor {

class Adjustment;
class Document;
class GroupLayer;
class Layer;
class LayerEffects;
class PsdDesc;
class SmartObjectLayer;
class SmartSource;
class Tiles;
struct PsdValue;
struct TextSpec;

// A read that would take more memory than the load's allowance. It is no
// PsdFail, so no level of the reader mistakes it for damage it can skip.
class PsdOverAllowance : public std::runtime_error {
public:
    PsdOverAllowance();
};

// One mask as read or combined: the values inside rect, def outside it.
struct PsdMaskData {
    RectI rect;
    int def = 255;
    Psd::Plane v;
    // Without v, 0-255: the one value of the whole of rect (a mask channel too
    // short to hold data), so no plane is made for it.
    int fill = -1;
};

class PsdLoader {
public:
    // charge is told the bytes of everything large before it is built and
    // throws (PsdOverAllowance) to refuse them; none charges nothing.
    explicit PsdLoader(PsdReader reader, std::function<void(int64_t)> charge = {});
    PsdLoader(const PsdLoader&) = delete;
    PsdLoader& operator=(const PsdLoader&) = delete;

    PsdReader r;
    std::function<void(int64_t)> charge;
    // Warnings for the user in the order they arise, with the once-per-file
    // damaged-block flag the record reader keeps.
    PsdWarnings sink;
    std::vector<std::string>& warn = sink.warn;
    std::vector<std::string> notes;
    bool psb = false;
    bool mergedAlpha = false;
    int64_t w = 0;
    int64_t h = 0;
    int64_t depth = 0;
    int64_t mode = 0;
    int64_t channels = 0;
    int64_t transparentIndex = -1;
    int64_t target = -1;
    double globalAngle = 120;
    std::optional<std::vector<int64_t>> linkGroups;
    std::optional<std::string> firstAlphaName;
    std::vector<std::string> alphaNames;
    std::vector<std::string> unicodeAlphaNames;
    std::vector<uint8_t> palette;
    std::vector<PsdRec> recs;
    // The linked-file blocks found after the records, for linkList.
    std::vector<PsdGlobalBlock> linkBlocks;
    std::shared_ptr<Document> doc;
    std::map<std::string, std::shared_ptr<SmartSource>> links;
    // Something of the file was left out; the document's lostOnOpening is set from it.
    bool lost = false;
    // Compressed picture data ended before a plane did: the plane is read in
    // part. Set by records decoded side by side.
    std::atomic<bool> readInPart{false};

    // The planes' format as the header and resources give it, charging through charge.
    Psd::PlaneFormat format() const;

    // File structure and load driver. header reads and checks the file's
    // first 26 bytes alone, so a file that is no Photoshop file is refused
    // before anything more of it is read; run calls it first.
    void header();
    // Reads n bytes of the file at an offset into dst; gives the count read,
    // short at the file's end.
    using ReadAt = std::function<int64_t(int64_t at, uint8_t* dst, int64_t n)>;
    // After header: how many of a file's `size` bytes run reads, the sections
    // to the end of the merged image; all of them when a length runs past the
    // end, so damage reads as it would with the whole file.
    int64_t extent(int64_t size, const ReadAt& read) const;
    std::shared_ptr<Document> run();
    void resources(int64_t end);

    // Merged image and alpha channels.
    Psd::MergedLayout mergedLayout() const;
    void merged(bool composite);

    // A record's pixels as a plane with a transparent background, placed at
    // the record's rectangle; none when it has no size or no colour channel.
    std::shared_ptr<Tiles> pixels(const PsdRec& rec);

    // Whether make reads the record's pixels; the pixels of such records
    // decoded side by side ahead of the tree, and taken by make in turn.
    static bool takesPixels(const PsdRec& rec);
    void decodeAhead();
    std::shared_ptr<Tiles> pixelsOf(const PsdRec& rec);
    struct Ahead {
        bool ready = false;
        std::shared_ptr<Tiles> pixels;
        std::exception_ptr failure;
    };
    std::vector<Ahead> ahead;
    Ahead noAhead;

    // Layer tree and common settings.
    void buildTree();
    void common(Layer& layer, const PsdRec& rec);
    // Makes the group the artboard its record describes, background and all;
    // a group without artboard data is left as it is.
    void artboard(GroupLayer& group, const PsdRec& rec);
    // The layer for one record that is not a divider, or none.
    std::shared_ptr<Layer> make(const PsdRec& rec);

    // Masks: the layer's one mask plane and its switch.
    std::pair<std::shared_ptr<Tiles>, bool> mask(const PsdRec& rec);
    PsdMaskData combine(const PsdMaskData& a, const PsdMaskData& b, const std::function<int(int, int)>& f);
    static std::vector<std::pair<double, double>> flatten(const std::vector<std::vector<double>>& knots);
    // How many points flatten gives for these knots, without making them.
    static int64_t flatSize(const std::vector<std::vector<double>>& knots);
    // Vector masks and shape outlines.
    PsdMaskData vector(const std::vector<uint8_t>& bytes, const RectI& area, bool& disabled);
    static bool strokeOn(const std::vector<uint8_t>& bytes);

    // Linked files of smart objects.
    void linkList(int64_t end);
    static std::optional<std::array<double, 8>> eight(const PsdValue* value);
    std::shared_ptr<SmartObjectLayer> smart(const PsdRec& rec);
    static bool plainWarp(const PsdDesc& d);

    // Adjustment layers, layer effects, type layers.
    std::shared_ptr<Adjustment> adjust(const PsdRec& rec, const std::string& key);
    std::shared_ptr<LayerEffects> effects(const PsdRec& rec);
    std::shared_ptr<TextSpec> text(const std::vector<uint8_t>& bytes, const std::string& name,
                                   std::vector<std::string>& editNotes);
};

namespace Psd {

// True for 128 ... 16,777,215 bytes whose colour-space field is "RGB ".
bool rgbProfile(const std::vector<uint8_t>& profile);

} // namespace Psd

} // namespace vintor
