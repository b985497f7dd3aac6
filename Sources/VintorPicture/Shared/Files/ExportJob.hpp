#pragma once

// One Export As: the flattened picture, the chosen file type, quality and
// output size, and the encoding of it. No widgets; the export sheet edits one.

#include "VintorEngine/Core/Bitmap.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vintor {

struct ExportJob {
    struct Format {
        std::string name;
        // The type identifier.
        std::string type;
    };
    // The file-type table's export types, by their short names: PNG, JPEG,
    // GIF, TIFF, BMP, HEIC; format indexes it.
    static const std::vector<Format>& formats();

    // The largest side and the most pixels an export may have.
    static constexpr int64_t maxSide = 30'000;
    static constexpr int64_t maxPixels = 100'000'000;
    // The preview is reduced to fit this box.
    static constexpr double previewWidth = 420;
    static constexpr double previewHeight = 340;

    // format from "export.format" and quality from "jpeg"; the output size is
    // the bitmap's own, even beyond the caps.
    ExportJob(std::shared_ptr<const Bitmap32> flat, double dpi, uint32_t matte);

    // Straight alpha, shared read-only with the previews.
    std::shared_ptr<const Bitmap32> flat;
    double dpi = 72;
    uint32_t matte = 0xFFFFFFFF;
    int64_t format = 0;
    // A whole number 1-100.
    double quality = 92;
    int64_t outW = 0;
    int64_t outH = 0;

    const std::string& type() const { return formats()[size_t(format)].type; }
    // Both as the file-type table has the chosen type.
    bool hasQuality() const;
    bool keepsTransparency() const;
    // The sheet's note naming the formats written without transparency.
    static std::string transparencyNote();

    // Each side limited to 1...maxSide, then both shrunk together to at most maxPixels.
    static std::pair<int64_t, int64_t> size(int64_t w, int64_t h);
    // A byte count as people read it: "1023 bytes", "2 KB", "1.5 MB".
    static std::string size(int64_t bytes);

    // The file's bytes, resampled to the output size first when it differs.
    // Throws the encoder's error.
    std::vector<uint8_t> make() const;

    struct Preview {
        std::vector<uint8_t> data;
        // What the file decodes to, reduced to fit the box.
        std::shared_ptr<Bitmap32> bitmap;
    };
    Preview preview(double boxW, double boxH) const;

    std::string workingText() const;
    std::string sizeText(int64_t bytes) const;

    // Keeps the format, and the quality of a JPEG, for the next export.
    void remember() const;
};

} // namespace vintor
