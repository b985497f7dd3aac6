/*
 * Reads the merged picture at the cursor and adds it to the document as a background layer, with
 * its extra planes as alpha channels. The sizes are checked first, then one branch per compression
 * code decodes the planes in file order and hands each to `take`. That holds the picture planes
 * and turns an extra plane into an alpha channel at once. Without `composite` the picture planes
 * are passed over and only the extras are kept. Otherwise the held planes are combined in bands of
 * rows at the end, so every plane must be decoded before the layer is built.
 */
#include "VintorEngine/Files/Psd/PsdLoader.hpp"

#include "VintorEngine/Core/Allocation.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/Psd/PsdCompression.hpp"
#include "VintorEngine/Files/Psd/PsdMerged.hpp"
#include "VintorEngine/Files/Psd/PsdPlanes.hpp"
#include "VintorEngine/Files/Psd/PsdReader.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vintor {

namespace {

const char* const mergedCutShortSentence =
    "This Photoshop file is cut short: the picture in it is incomplete and could not be read.";
const char* const mergedTooLargeSentence = "This Photoshop file is too large to open.";

// A plane must have a byte count that fits a signed 32-bit number.
constexpr int64_t mergedMaxPlaneBytes = 2'147'483'591;
constexpr int64_t mergedMaxArea = 1'073'741'824;
// Skipped zip planes are inflated through this much memory at a time.
constexpr int64_t mergedScratchBytes = int64_t(1) << 20;

[[noreturn]] void mergedCutShort() { throw PsdFail::broken(mergedCutShortSentence); }

// The memory the tiles of a w x h plane at the origin take at most.
int64_t mergedTileBytes(int64_t w, int64_t h) {
    // Both tile counts round up, as a partly covered tile takes its full memory: a plane one pixel
    // wider than Tiles::size counts two columns. Each pixel takes 4 bytes.
    return ((w + Tiles::size - 1) / Tiles::size) * ((h + Tiles::size - 1) / Tiles::size) * Tiles::area * 4;
}

// The charge comes before the allocation, so a refusal thrown by it leaves nothing allocated. The
// plane starts zeroed.
Psd::Plane mergedNewPlane(const std::function<void(int64_t)>& charge, int64_t bytes) {
    if (charge) charge(bytes);
    return std::make_shared<SharedBuffer<uint8_t>>(bytes, uint8_t(0));
}

} // namespace

Psd::MergedLayout PsdLoader::mergedLayout() const {
    return Psd::mergedLayout({.mode = int(mode),
                              .channels = channels,
                              .mergedAlpha = mergedAlpha,
                              .hasLayerRecords = !recs.empty(),
                              .firstAlphaName = firstAlphaName});
}

void PsdLoader::merged(bool composite) {
    if (r.remaining() < 2) mergedCutShort();
    int64_t compression = r.u16();
    const Psd::MergedLayout layout = mergedLayout();
    const int64_t pictureCount = layout.colours + (layout.alpha ? 1 : 0);
    const int64_t planeCount = pictureCount + layout.extra;
    const Psd::PlaneFormat fmt = format();
    if (w < 0 || h < 0) throw PsdFail::broken(psdDamaged);
    const int64_t rowSize = Psd::rowBytes(w, fmt.depth);
    // Checked by division: the products themselves could overflow.
    if ((rowSize > 0 && h > mergedMaxPlaneBytes / rowSize) || (w > 0 && h > mergedMaxArea / w))
        throw PsdFail::broken(mergedTooLargeSentence);
    // Cannot overflow: the division above has already held it to mergedMaxPlaneBytes.
    const int64_t planeSize = rowSize * h;
    // Colour planes of such a picture stay at two bytes a sample until toBgra, so `take` and the
    // band copies below must agree on this flag.
    const bool lab16 = fmt.mode == Psd::modeLab && fmt.depth == 16;
    const std::vector<std::string>& names = unicodeAlphaNames.empty() ? alphaNames : unicodeAlphaNames;

    // Working memory for writing pixels in bands of rows, charged once per read.
    const int64_t bandRows = std::min<int64_t>(Tiles::size, h);
    bool bandCharged = false;
    auto chargeBand = [&](int64_t bytes) {
        if (bandCharged) return;
        bandCharged = true;
        if (charge) charge(bytes);
    };

    // The slots stay null until `take` fills them, and without `composite` they are never filled
    // or read.
    std::vector<Psd::Plane> pictures(size_t(std::max<int64_t>(pictureCount, 0)));
    // Picture planes come first in the file, so an index from pictureCount on is an extra channel,
    // which is wanted either way.
    auto needed = [&](int64_t index) { return composite || index >= pictureCount; };

    // An extra channel becomes an alpha channel at once, its plane dropped afterwards.
    auto addAlpha = [&](int64_t k, const Psd::Plane& plane) {
        if (charge) charge(mergedTileBytes(w, h));
        chargeBand(w * bandRows * 4);
        auto tiles = std::make_shared<Tiles>(0xFF000000u);
        for (int64_t y0 = 0; y0 < h; y0 += Tiles::size) {
            int64_t rows = std::min<int64_t>(Tiles::size, h - y0);
            Bitmap32 strip(w, rows, Bitmap32::Unfilled{});
            // `take` has already brought the plane to one byte a pixel, so row y0 starts at y0 * w
            // whatever the file's depth.
            const uint8_t* src = plane->p + y0 * w;
            uint32_t* dst = strip.px;
            Psd::span(w * rows, [src, dst](int64_t begin, int64_t end) {
                // The multiplication copies the byte into all three colours: 0x80 becomes
                // 0x808080, and the pixel 0xFF808080.
                for (int64_t i = begin; i < end; ++i) dst[i] = 0xFF000000u + uint32_t(src[i]) * 0x010101u;
            });
            tiles->writeRect(0, y0, strip);
        }
        doc->channels.push_back(std::make_shared<AlphaChannel>(Psd::alphaChannelName(names, layout, k), tiles));
    };

    auto take = [&](int64_t index, Psd::Plane plane) {
        bool colour = index < layout.colours;
        // Extra channels of a 16-bit Lab picture are still brought to bytes, since only the colour
        // conversion reads two-byte samples.
        if (!(colour && lab16)) plane = Psd::to8(plane, fmt, w, h, colour);
        if (index < pictureCount)
            pictures[size_t(index)] = std::move(plane);
        else
            addAlpha(index - pictureCount, plane);
    };

    if (compression == 0) {
        for (int64_t i = 0; i < planeCount; ++i) {
            // Checked ahead of the charge and the read, so a short file is reported as cut short
            // and not with the reader's general damage message.
            if (r.remaining() < planeSize) mergedCutShort();
            if (!needed(i)) {
                r.skip(planeSize);
                continue;
            }
            if (charge) charge(planeSize);
            take(i, r.buffer(planeSize));
        }
    } else if (compression == 1) {
        const int64_t entry = psb ? 4 : 2;
        // Makes sure the whole table is in the file without multiplying: with 1,000 bytes left,
        // 2-byte entries and 100 rows, at most 5 planes pass.
        if (h > 0 && planeCount > r.remaining() / entry / h) mergedCutShort();
        // One table for all planes stands ahead of the packed data, so row `row` of plane i has
        // entry i * h + row. It must be read in full even when planes are skipped.
        const std::vector<int64_t> table = Psd::rowLengths(r, planeCount * h, psb);
        for (int64_t i = 0; i < planeCount; ++i) {
            int64_t packed = 0;
            for (int64_t row = 0; row < h; ++row) packed += table[size_t(i * h + row)];
            // A PackBits byte pair gives at most 128 bytes.
            if (r.remaining() < packed || (packed + 2) * 130 < planeSize) mergedCutShort();
            if (!needed(i)) {
                r.skip(packed);
                continue;
            }
            if (charge) charge(packed);
            Psd::Plane source = r.buffer(packed);
            Psd::Plane plane = mergedNewPlane(charge, planeSize);
            // Packed data that fails to unpack does not end the read: the plane is used as it is
            // and the result is marked as partial.
            if (!Psd::unpack(*source, table, i * h, *plane, rowSize)) readInPart = true;
            // Frees the packed bytes before `take` makes further buffers, to keep the peak memory
            // down.
            source.reset();
            take(i, std::move(plane));
        }
    } else if (compression == 2 || compression == 3) {
        // Deflate cannot expand much more than a thousandfold: less data is cut short.
        if (planeSize > 0 && planeCount > (r.remaining() + 16) * 1'100 / planeSize) mergedCutShort();
        // All planes share one deflate stream. It has no entry points between them, so a plane
        // that is not needed must still be inflated and thrown away to reach the next.
        Psd::Inflater stream(r.p + r.pos, r.remaining());
        std::vector<uint8_t> scratch;
        for (int64_t i = 0; i < planeCount; ++i) {
            if (!needed(i)) {
                if (scratch.empty()) scratch.resize(size_t(std::clamp<int64_t>(planeSize, 1, mergedScratchBytes)));
                for (int64_t left = planeSize; left > 0;) {
                    int64_t n = std::min(left, int64_t(scratch.size()));
                    if (stream.next(scratch.data(), n) < n) throw PsdFail::end();
                    left -= n;
                }
                continue;
            }
            Psd::Plane plane = mergedNewPlane(charge, planeSize);
            if (stream.next(plane->p, planeSize) < planeSize) throw PsdFail::end();
            // Prediction works on the stored samples, so it has to be undone before `take` reduces
            // them to bytes.
            if (compression == 3) Psd::unpredict(*plane, fmt.depth, w, h);
            take(i, std::move(plane));
        }
        // The inflater read through its own pointer and left the cursor where it was. The merged
        // picture is taken to fill the rest of the data.
        r.pos = r.len;
    } else {
        throw PsdFail::broken(psdDamaged);
    }

    if (!composite) return;

    // The picture is built a band of rows at a time from the held planes, so
    // besides them only one band is ever in memory.
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc->newId();
    layer->name = "Background";
    // A picture with no width or height still gets its layer, just without pixels written to it.
    if (w > 0 && h > 0) {
        const int64_t sample = lab16 ? 2 : 1;
        const int64_t colourCount = std::min<int64_t>(layout.colours, 4);
        const int64_t bandPixels = w * bandRows;
        if (charge) charge(mergedTileBytes(w, h));
        // Bytes for each pixel of a band: the colour samples, the alpha byte and the 4-byte
        // result. 8-bit RGB with alpha takes 3 + 1 + 4 = 8.
        chargeBand(bandPixels * (colourCount * sample + (layout.alpha ? 1 : 0) + 4));
        // These buffers are made once at full band size and reused. The last band may be shorter,
        // which is why the copies and toBgra go by `count`.
        std::array<Psd::Plane, 4> band{};
        for (int64_t c = 0; c < colourCount; ++c)
            band[size_t(c)] = std::make_shared<SharedBuffer<uint8_t>>(bandPixels * sample, uint8_t(0));
        Psd::Plane bandAlpha;
        if (layout.alpha) bandAlpha = std::make_shared<SharedBuffer<uint8_t>>(bandPixels, uint8_t(0));
        // Only a picture flagged as having merged alpha is un-matted. Where the layout found alpha
        // by a name or by default, the colours stay as stored.
        const bool unmat = layout.alpha && mergedAlpha;
        for (int64_t y0 = 0; y0 < h; y0 += Tiles::size) {
            int64_t rows = std::min<int64_t>(Tiles::size, h - y0);
            int64_t count = w * rows;
            for (int64_t c = 0; c < colourCount; ++c)
                std::memcpy(band[size_t(c)]->p, pictures[size_t(c)]->p + y0 * w * sample, size_t(count * sample));
            if (bandAlpha) std::memcpy(bandAlpha->p, pictures[size_t(layout.colours)]->p + y0 * w, size_t(count));
            Bitmap32 bitmap(w, rows, Bitmap32::Unfilled{});
            Psd::toBgra(band, bandAlpha, count, bitmap.px, fmt);
            if (unmat) Psd::unmatte(bitmap.px, count);
            layer->pixels->writeRect(0, y0, bitmap);
        }
    }
    doc->layers.push_back(layer);
    doc->active = layer;
}

} // namespace vintor
