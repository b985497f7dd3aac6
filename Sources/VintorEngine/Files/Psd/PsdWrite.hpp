#pragma once

// The PSD and PSB writer.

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
class LayerEffects;
class PsdWriter;
class SmartObjectLayer;
class SmartSource;

class PsdSaver {
public:
    PsdSaver(const Document& doc, bool psb, bool writeEffects);

    const Document& doc;
    bool psb;
    bool writeEffects;
    // What the file could not keep, after writing.
    std::vector<std::string> warn;

    void write(const std::filesystem::path& file, const Bitmap32& flat);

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
    // The sources to embed, one per id, in the order the layers met them.
    std::vector<std::shared_ptr<SmartSource>> sources;
    std::set<std::string> sourceIds;
};

} // namespace vintor
