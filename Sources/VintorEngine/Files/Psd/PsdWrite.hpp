#pragma once

// The PSD and PSB writer.

#include "VintorEngine/Core/RectI.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vintor {

class Adjustment;
class Bitmap32;
class Document;
class Layer;
class LayerEffects;
class PsdWriter;
class SmartObjectLayer;
class SmartSource;
class Tiles;

class PsdSaver {
public:
    PsdSaver(const Document& doc, bool psb, bool writeEffects);

    const Document& doc;
    bool psb;
    bool writeEffects;
    // What the file could not keep, after writing.
    std::vector<std::string> warn;

    using Block = std::pair<std::string, std::vector<uint8_t>>;

    // Adjustment layer blocks; none for a kind without a PSD form.
    static std::optional<std::vector<Block>> adjustBlocks(const Adjustment& adjustment);
    // A flat curve's control points as the "curv" block stores them.
    static std::vector<std::pair<int, int>> curvePoints(const std::vector<double>& curve);
    // The "lfx2" body.
    static std::vector<uint8_t> effectsBlock(const LayerEffects& effects);

    // Smart objects: the layer's placed-layer blocks, a new "SoLd" body, the
    // corners written into kept bodies, and the linked-file list.
    static std::vector<Block> smartBlocks(const SmartObjectLayer& layer);
    static std::vector<uint8_t> newPlaced(const SmartObjectLayer& layer);
    static std::vector<uint8_t> placedCorners(const std::vector<uint8_t>& body, const std::array<double, 8>& corners);
    static std::vector<uint8_t> descCorners(const std::vector<uint8_t>& body, const std::array<double, 8>& corners);
    static std::optional<size_t> find(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& pattern);
    static std::vector<uint8_t> newLink(const SmartSource& source);
    void links(PsdWriter& w);

    // The file, its records and their pixels.

    // One layer record, bottom to top as the file stores them.
    struct Out {
        std::string name;
        std::string blend = "norm";
        int opacity = 255;
        int flags = 8;
        // 0 none, 1 open group, 2 closed group, 3 end of group.
        int section = 0;
        int64_t id = 0;
        int locks = 0;
        bool clip = false;
        bool maskOff = false;
        std::optional<std::array<uint8_t, 32>> ranges;
        int64_t link = 0;
        RectI rect;
        RectI maskRect;
        std::shared_ptr<const Tiles> pixels;
        std::shared_ptr<const Tiles> mask;
        std::vector<Block> blocks;
        int64_t lengthsAt = 0;
    };

    // One channel being packed: its rows one after another and each row's length.
    struct Packed {
        std::vector<uint8_t> data;
        std::vector<int64_t> lens;
    };

    // The layer count field holds no more records than this.
    static constexpr int64_t maxRecords = 32'767;

    std::vector<Out> recs;
    std::set<int64_t> ids;
    // The sources to embed, one per id, in the order the layers met them.
    std::vector<std::shared_ptr<SmartSource>> sources;
    std::set<std::string> sourceIds;
    int64_t active = -1;

    // Writes into an open descriptor the caller owns (a SafeFile's).
    void write(int fd, const Bitmap32& flat);
    static void resource(PsdWriter& w, int id, const std::vector<uint8_t>& body);
    // The sRGB profile to embed when the document keeps none.
    static std::optional<std::vector<uint8_t>> profile();
    void collect(const std::vector<std::shared_ptr<Layer>>& layers);
    void record(PsdWriter& w, Out& rec);
    static void block(PsdWriter& w, const std::string& key, const std::vector<uint8_t>& data);
    void channels(PsdWriter& w, Out& rec);
    std::vector<int64_t> rle(PsdWriter& w, const Tiles& plane, const RectI& rect, const std::vector<int>& shifts);
    void merged(PsdWriter& w, const Bitmap32& flat, bool transparent);

private:
    void common(Out& rec, const Layer& layer, bool clipped);
    RectI reach(const RectI& r, const std::string& name);
};

} // namespace vintor
