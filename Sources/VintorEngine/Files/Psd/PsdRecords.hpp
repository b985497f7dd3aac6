#pragma once

// The layer and mask information section of a PSD or PSB file read into
// layer records, bottom layer first, with the framing of the additional
// information blocks. No pixels are decoded: a channel is only located.

#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Files/Psd/PsdReader.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vintor {

// A layer's mask settings as stored in its record.
struct PsdMaskInfo {
    RectI rect;
    RectI realRect;
    int def = 255;
    int flags = 0;
    int realDefault = 255;
    int density = 255;
    // The vector mask's density (0-255), from the same parameters.
    int vectorDensity = 255;
    // A feather of the user or the vector mask is named: it is not drawn.
    bool feathered = false;
    bool hasReal = false;
};

// Where one channel's data lies: its 2-byte compression code comes first.
struct PsdChannel {
    int64_t id = 0;
    int64_t offset = 0;
    int64_t length = 0;
};

// One layer record as stored.
struct PsdRec {
    int64_t top = 0;
    int64_t left = 0;
    int64_t bottom = 0;
    int64_t right = 0;
    std::vector<PsdChannel> ch;
    std::string blendKey = "norm";
    std::string name;
    int opacity = 255;
    int flags = 0;
    bool clip = false;
    std::optional<PsdMaskInfo> mask;
    int64_t section = 0;
    std::optional<std::string> sectionBlend;
    // A section divider block too short to say what the record is.
    bool sectionCut = false;
    std::optional<std::array<uint8_t, 32>> ranges;
    std::map<std::string, std::vector<uint8_t>> blocks;
};

// A block after the layer records whose reading is left to its own reader
// (the linked-file lists): its key and where its data lies.
struct PsdGlobalBlock {
    std::string key;
    int64_t start = 0;
    int64_t length = 0;
};

// What reading the section gives.
struct PsdLayers {
    std::vector<PsdRec> recs;
    // The layer count was negative: the merged image's first extra channel is its transparency.
    bool mergedAlpha = false;
    std::vector<PsdGlobalBlock> links;
};

// Warnings shown after opening; the damaged-block one is given once per file,
// so one sink serves one file.
struct PsdWarnings {
    std::vector<std::string> warn;
    bool blockTrouble = false;
};

namespace Psd {

// "Part of the file's extra information is damaged and was skipped."
extern const char* const blocksDamaged;
// A record block longer than this is never kept.
constexpr int64_t keptBlockLimit = 67108864;

// The keys whose data a record keeps for the layer kinds, with those of the
// artboards and the blending options the reader names when it leaves them out.
bool wantedKey(const std::string& key);
// The keys whose block length takes 8 bytes in a PSB file.
bool bigKey(const std::string& key);

// Reads the section from the cursor (just after the section's own length) up
// to `end`. A damaged record fails the whole read and leaves `out` as it was.
void layerSection(PsdReader& r, int64_t end, bool psb, PsdLayers& out, PsdWarnings& warnings);
// Reads one layer info structure ending at `end` and replaces the records.
void layerInfo(PsdReader& r, int64_t end, bool psb, PsdLayers& out, PsdWarnings& warnings);
// One layer record; `end` is the end of the layer info that holds it.
PsdRec record(PsdReader& r, int64_t end, bool psb, PsdWarnings& warnings);
// Top, left, bottom, right; the empty rectangle when out of bounds.
RectI readRect(PsdReader& r);
// Calls `visit(key, start, length)` once per well-framed block up to `end`,
// with the cursor at the block's data. Damaged framing stops the list with
// the one warning, never a failure.
void blocks(PsdReader& r, int64_t end, bool psb, PsdWarnings& warnings,
            const std::function<void(const std::string&, int64_t, int64_t)>& visit);

} // namespace Psd

} // namespace vintor
