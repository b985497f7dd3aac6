#pragma once

// Builds whole PSD and PSB files for the reader's tests and fuzz seeds:
// header, colour mode data, image resources, layer records with their channel
// data and blocks, and the merged image. Everything defaults to a small valid
// RGB file; a test changes only what it is about.

#include "PsdBytes.hpp"

#include "VintorEngine/Files/Psd/PsdRecords.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace psdtest {

using FileBytes = std::vector<uint8_t>;

// One channel's stored data: its 2-byte compression code, then the data.
inline FileBytes rawChannel(const FileBytes& samples) {
    PsdBytes b;
    b.u16(0).raw(samples);
    return b.b;
}
// A raw channel of w x h samples, all v (8 bits).
inline FileBytes solidChannel(int64_t w, int64_t h, uint8_t v) {
    return rawChannel(FileBytes(size_t(w * h), v));
}

// One additional information block of a layer record (or of the section).
struct PsdBlock {
    std::string key;
    FileBytes data;
    std::string sig = "8BIM";
};

struct PsdLayerSpec {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    // Channel id and its stored data (compression code first).
    std::vector<std::pair<int16_t, FileBytes>> channels;
    std::string blend = "norm";
    uint8_t opacity = 255, clip = 0, flags = 0;
    std::string name = "Layer";
    // The mask data as stored after its length (empty: none).
    FileBytes mask;
    // 0 to 32 bytes of blending ranges after their length; empty: none.
    FileBytes ranges;
    std::vector<PsdBlock> blocks;

    // A pixel layer of w x h at (x, y), every channel of the mode solid.
    static PsdLayerSpec solid(std::string name, int32_t x, int32_t y, int32_t w, int32_t h,
                              std::vector<uint8_t> colours, uint8_t alpha = 255) {
        PsdLayerSpec s;
        s.name = std::move(name);
        s.left = x, s.top = y, s.right = x + w, s.bottom = y + h;
        s.channels.push_back({-1, solidChannel(w, h, alpha)});
        for (size_t i = 0; i < colours.size(); ++i) s.channels.push_back({int16_t(i), solidChannel(w, h, colours[i])});
        return s;
    }
    // A section divider record: 1 open folder, 2 closed folder, 3 bounding divider.
    static PsdLayerSpec divider(int type, std::string name = "</Layer group>", std::string blend = "pass") {
        PsdLayerSpec s;
        s.name = std::move(name);
        PsdBytes d;
        d.u32(uint32_t(type));
        if (type != 3) d.raw("8BIM").raw(blend);
        s.blocks.push_back({"lsct", d.b});
        s.channels = {{-1, FileBytes{0, 0}}, {0, FileBytes{0, 0}}, {1, FileBytes{0, 0}}, {2, FileBytes{0, 0}}};
        return s;
    }
};

struct PsdFile {
    bool psb = false;
    uint16_t channels = 3;
    int32_t width = 4, height = 4;
    uint16_t depth = 8;
    uint16_t mode = 3;
    FileBytes colourModeData;
    // Image resources: id and data.
    std::vector<std::pair<uint16_t, FileBytes>> resources;
    std::vector<PsdLayerSpec> layers;
    // A negative layer count: the merged image's first extra channel is its transparency.
    bool negativeCount = false;
    // Blocks after the global mask info (linked files and the like).
    std::vector<PsdBlock> globals;
    // When set, the layer and mask section is exactly these bytes (after its length).
    std::optional<FileBytes> layerSection;
    // When set, the merged image section is exactly these bytes; otherwise raw
    // planes of mergedValue for every channel.
    std::optional<FileBytes> merged;
    uint8_t mergedValue = 200;

    static FileBytes block(bool psb, const PsdBlock& block) {
        PsdBytes b;
        b.raw(block.sig).raw(block.key).size(psb && vintor::Psd::bigKey(block.key), block.data.size()).raw(block.data);
        if (b.b.size() % 2) b.u8(0);
        return b.b;
    }

    FileBytes layerInfo() const {
        PsdBytes b;
        if (layers.empty()) return b.b;
        b.u16(uint16_t(negativeCount ? -int16_t(layers.size()) : int16_t(layers.size())));
        for (const PsdLayerSpec& s : layers) {
            b.i32(s.top).i32(s.left).i32(s.bottom).i32(s.right).u16(uint32_t(s.channels.size()));
            for (const auto& ch : s.channels) b.u16(uint16_t(ch.first)).size(psb, ch.second.size());
            b.raw("8BIM").raw(s.blend).u8(s.opacity).u8(s.clip).u8(s.flags).u8(0);
            PsdBytes extra;
            extra.u32(uint32_t(s.mask.size())).raw(s.mask).u32(uint32_t(s.ranges.size())).raw(s.ranges);
            extra.u8(uint32_t(s.name.size())).raw(s.name).zeros(3 - s.name.size() % 4);
            for (const PsdBlock& k : s.blocks) extra.raw(block(psb, k));
            b.u32(uint32_t(extra.b.size())).raw(extra.b);
        }
        for (const PsdLayerSpec& s : layers)
            for (const auto& ch : s.channels) b.raw(ch.second);
        if (b.b.size() % 2) b.u8(0);
        return b.b;
    }

    FileBytes section() const {
        if (layerSection) return *layerSection;
        PsdBytes b;
        if (layers.empty() && globals.empty()) return b.b;
        const FileBytes info = layerInfo();
        b.size(psb, info.size()).raw(info).u32(0);
        for (const PsdBlock& k : globals) b.raw(block(psb, k));
        return b.b;
    }

    FileBytes mergedSection() const {
        if (merged) return *merged;
        const int64_t row = depth == 1 ? (int64_t(width) + 7) / 8 : int64_t(width) * depth / 8;
        PsdBytes b;
        b.u16(0).raw(FileBytes(size_t(row * height * channels), mergedValue));
        return b.b;
    }

    FileBytes build() const {
        PsdBytes b;
        b.raw("8BPS").u16(psb ? 2 : 1).zeros(6).u16(channels).i32(height).i32(width).u16(depth).u16(mode);
        b.u32(uint32_t(colourModeData.size())).raw(colourModeData);
        PsdBytes res;
        for (const auto& [id, data] : resources) {
            res.raw("8BIM").u16(id).u16(0).u32(uint32_t(data.size())).raw(data);
            if (data.size() % 2) res.u8(0);
        }
        b.u32(uint32_t(res.b.size())).raw(res.b);
        const FileBytes s = section();
        b.size(psb, s.size()).raw(s);
        return b.raw(mergedSection()).b;
    }
};

} // namespace psdtest
