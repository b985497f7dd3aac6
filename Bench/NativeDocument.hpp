#pragma once

// The native-format benchmark's document: eight photo-like 6000 x 4000 layers, two of them
// masked. Shared by the file and the application benchmarks.

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include "BenchPatterns.hpp"
#include "FillPlane.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace vintor::bench::native {

inline constexpr int64_t width = 6000, height = 4000;
inline constexpr uint32_t layerCount = 8;
inline constexpr uint32_t maskedLayers[] = {2, 5};

inline bool isMasked(uint32_t k) {
    for (uint32_t m : maskedLayers)
        if (m == k) return true;
    return false;
}

// The grey level of layer k's mask at (x, y): a soft diagonal fade from fully shown at the top left.
inline int maskLevel(int64_t x, int64_t y, uint32_t k) {
    return int(255 - (x * 160 + int64_t(k) * 400) / width - y * 60 / height);
}

// A plane of the whole picture, written a strip of tile rows at a time.
template <class RowFn>
inline void fillPlane(Tiles& tiles, RowFn&& row) {
    bench::fillPlane(tiles, 0, 0, width, height, row);
}

inline std::unique_ptr<Document> makeDocument() {
    auto doc = std::make_unique<Document>(width, height);
    for (uint32_t k = 0; k < layerCount; ++k) {
        auto layer = std::make_shared<RasterLayer>();
        layer->name = "Photo " + std::to_string(k + 1);
        const bench::PhotoPattern photo(width, height, k);
        fillPlane(*layer->pixels, [&](int64_t y, uint32_t* out) { photo.row(y, 0, width, out); });
        if (isMasked(k)) {
            layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
            fillPlane(*layer->mask, [&](int64_t y, uint32_t* out) {
                for (int64_t x = 0; x < width; ++x) out[x] = Px::gray(maskLevel(x, y, k));
            });
        }
        doc->add(std::static_pointer_cast<Layer>(layer));
    }
    return doc;
}

// Each entry a native save of doc would write, as a file of its own under folder (made
// afresh): the same bytes our writer packs, for Info-ZIP's zip to pack.
inline void writeEntries(const Document& doc, const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    fs::remove_all(folder);
    for (const ZipSource& source : VintorFile::sources(doc)) {
        const fs::path path = folder / source.name;
        fs::create_directories(path.parent_path());
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) throw fs::filesystem_error("cannot create entry file", path, std::error_code(errno, std::generic_category()));
        bool ok = true;
        source.write([&](const void* bytes, int64_t count) {
            if (count > 0 && std::fwrite(bytes, 1, size_t(count), file) != size_t(count)) ok = false;
        });
        if (std::fclose(file) != 0 || !ok)
            throw fs::filesystem_error("cannot write entry file", path, std::error_code(EIO, std::generic_category()));
    }
}

} // namespace vintor::bench::native
