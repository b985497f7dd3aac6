/*
 * Reads the preview image and the description text that a picture file stores as zip entries, and
 * measures pictures against each other pixel by pixel. A stored preview and another picture meet
 * in compare, which leaves out the pixels styledPixels marked, so the marks must be made for the
 * size being compared. Nothing is kept between calls. sameComposite works apart from the stored
 * preview and tests two whole documents for exact equality.
 */
#include "VintorPicture/Shared/SelfTestShared/SamplePreview.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Native/Zip.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Render/Effects.hpp"

#include <algorithm>
#include <cstdlib>

namespace vintor::SamplePreview {

namespace {

// An entry's bytes, never more than limit nor more than the packed bytes of
// the whole file could unpack to (deflate expands at most 1,032 times), so a
// small file cannot make the reader set aside much memory.
std::optional<std::vector<uint8_t>> entryBytes(const ZipReader& zip, const std::string& name, uint64_t limit) {
    // A zip of 1,000 bytes may yield at most 1,000 x 1,032 + 1,024 = 1,033,024 bytes. The test
    // before the product keeps it from wrapping round to a small limit.
    const uint64_t length = zip.length();
    const uint64_t most = length > (UINT64_MAX - 1024) / 1032 ? UINT64_MAX : length * 1032 + 1024;
    return zip.data(name, std::min(limit, most));
}

// Both channels become int before the subtraction: 16 - 32 gives -16 and so 16, where unsigned
// values would wrap.
int channelDifference(uint32_t a, uint32_t b, int shift) {
    return std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF));
}

} // namespace

Stored read(const std::filesystem::path& file) {
    Stored stored;
    try {
        const ZipReader zip(file);
        const auto bytes = entryBytes(zip, "preview.png", previewByteLimit);
        if (!bytes) {
            stored.error = "it has no preview.png.";
        } else {
            stored.preview =
                ImageFiles::decode(bytes->data(), bytes->size(), "The picture", previewPixelLimit).bitmap;
            if (!stored.preview) stored.error = "its preview.png holds no picture.";
        }
        // It has its own try, so a bad description leaves the preview already decoded in place.
        try {
            if (const auto text = entryBytes(zip, "document.json", descriptionByteLimit))
                stored.description.assign(text->begin(), text->end());
        } catch (const std::exception&) {
            // An unreadable description reads as none.
        }
    } catch (const std::exception& e) {
        stored.preview = nullptr;
        stored.error = e.what();
    } catch (...) {
        stored.preview = nullptr;
        stored.error = "it cannot be read.";
    }
    return stored;
}

bool styledTheOldWay(std::string_view description) {
    return description.find("\"DropShadow\"") != std::string_view::npos &&
           description.find("\"KnockOut\"") == std::string_view::npos;
}

std::shared_ptr<Bitmap32> expected(const Document& doc) {
    return VintorFile::previewPicture(doc.layers, doc.width(), doc.height());
}

std::vector<uint8_t> styledPixels(const Document& doc, int64_t width, int64_t height) {
    std::vector<uint8_t> marked(size_t(std::max<int64_t>(0, width) * std::max<int64_t>(0, height)), 0);
    if (marked.empty() || doc.width() <= 0) return marked;
    // One scale serves both axes. With a document 1,024 wide and a picture 512 wide it is 0.5, so
    // a styled pixel at (300, 100) marks the block round (150, 50).
    const double s = double(width) / double(doc.width());
    auto mark = [&](int64_t x, int64_t y) {
        // Scaling can spread a styled pixel into its neighbours, so a 3 x 3 block is marked, cut
        // off at the picture's edges.
        for (int64_t my = y - 1; my <= y + 1; ++my)
            for (int64_t mx = x - 1; mx <= x + 1; ++mx)
                if (mx >= 0 && my >= 0 && mx < width && my < height) marked[size_t(my * width + mx)] = 1;
    };
    for (const Document::WalkEntry& entry : doc.walk(true)) {
        auto raster = as<RasterLayer>(entry.layer);
        if (!raster || !raster->effects || !raster->effects->any()) continue;
        const FxResultPtr fx = Fx::of(*raster);
        if (!fx) continue;
        for (const auto* passes : {&fx->under, &fx->over})
            for (const FxPassPtr& pass : *passes)
                for (const TileEntry& tile : pass->tiles->all()) {
                    const TileView words(tile.px.get());
                    for (int64_t i = 0; i < TileBuffer::area; ++i) {
                        if (words.p[i] >> 24 == 0) continue;
                        // From the index in a tile to a place in the document: in tile column 1,
                        // row 0, i = 300 is x = 256 + 44 = 300 and y = 1.
                        const double x = double(tile.tx * 256 + i % 256), y = double(tile.ty * 256 + i / 256);
                        mark(toInt(x * s), toInt(y * s));
                    }
                }
    }
    return marked;
}

Difference compare(const Bitmap32& picture, const Bitmap32& preview, const std::vector<uint8_t>& marked) {
    Difference d;
    if (picture.w != preview.w || picture.h != preview.h) return d;
    d.sameSize = true;
    // Marks of another length than the picture are ignored as a whole, which also keeps the index
    // below in range.
    const bool anyMarks = marked.size() == size_t(picture.count());
    for (int64_t i = 0; i < picture.count(); ++i) {
        if (anyMarks && marked[size_t(i)]) continue;
        const uint32_t a = picture.px[i], b = preview.px[i];
        int largest = 0;
        // 0xFF102030 against 0xFF122033 differs by 2 in one channel and 3 in another, and counts
        // 3.
        for (int shift : {24, 16, 8, 0}) largest = std::max(largest, channelDifference(a, b, shift));
        d.sum += largest;
        d.largest = std::max(d.largest, largest);
        ++d.compared;
    }
    return d;
}

bool sameComposite(const Document& a, const Document& b, int64_t band) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    // With a band of 0 the loop would not move on.
    band = std::max<int64_t>(1, band);
    for (int64_t y = 0; y < a.height(); y += band) {
        // A height of 600 in bands of 256 gives 256, 256 and 88 rows.
        const RectI rows(0, y, a.width(), std::min(band, a.height() - y));
        const auto left = Compositor::render(a.layers, rows), right = Compositor::render(b.layers, rows);
        // The counts are compared first, because std::equal reads as many pixels from right as
        // left holds.
        if (left->count() != right->count() ||
            !std::equal(left->px, left->px + left->count(), right->px))
            return false;
    }
    return true;
}

} // namespace vintor::SamplePreview
