#pragma once

// A sample picture compared with the preview its own file stores: reading the
// native file's "preview.png" and "document.json" within small limits, the
// picture the preview should show, the pixels a layer style draws (left out
// for samples whose preview an older style renderer drew), and the mean
// difference over the rest.

#include "VintorEngine/Core/Bitmap.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vintor {
class Document;
}

namespace vintor::SamplePreview {

// A preview is at most 512 pixels on a side; these leave room for any other
// writer and still refuse what only a damaged or hostile file holds.
inline constexpr uint64_t previewByteLimit = uint64_t(64) << 20;
inline constexpr int64_t previewPixelLimit = int64_t(4096) * 4096;
// No larger description is ever opened.
inline constexpr uint64_t descriptionByteLimit = uint64_t(1) << 28;

struct Stored {
    // None when the preview is absent or cannot be read; error then says why.
    std::shared_ptr<Bitmap32> preview;
    std::string error;
    // The description as text; empty when absent or unreadable.
    std::string description;
};
// What the native file stores; never throws.
Stored read(const std::filesystem::path& file);

// A preview drawn before styles were drawn as now: a drop shadow, and no
// record of knocking it out.
bool styledTheOldWay(std::string_view description);

// The picture the file's preview should show.
std::shared_ptr<Bitmap32> expected(const Document& doc);

// One byte a pixel of a width x height picture (the document scaled by width
// ÷ its width), 1 within a pixel of where a switched-on style of a raster
// layer draws anything.
std::vector<uint8_t> styledPixels(const Document& doc, int64_t width, int64_t height);

struct Difference {
    bool sameSize = false;
    int64_t compared = 0;
    double sum = 0;
    // The largest channel difference of a compared pixel, 0-255.
    int largest = 0;
    // The same size, something compared and less than 1 on average.
    bool matches() const { return sameSize && compared > 0 && sum / double(compared) < 1; }
};
// Every pixel whose mark is 0 (marked may be empty: none is marked), each
// counting its largest channel difference.
Difference compare(const Bitmap32& picture, const Bitmap32& preview, const std::vector<uint8_t>& marked);

// Whether two pictures have the same size and composite to the same pixels,
// compared a band of rows at a time: a sample may be far larger than the
// memory its whole composite would take.
bool sameComposite(const Document& a, const Document& b, int64_t band = 256);

} // namespace vintor::SamplePreview
