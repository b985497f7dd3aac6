/*
 * Writes what ties a smart object layer to its embedded source: the placement blocks of the layer
 * and the list of linked files. PsdSaver::smartBlocks reuses blocks kept from a Photoshop file
 * with only the corners replaced, and builds a new "SoLd" body when none of them describes the
 * placement. PsdSaver::links then writes one entry for each item in sources, so that list must be
 * filled first. A new placement and a new entry both carry the source's id, which is how a reader
 * matches them.
 */
#include "VintorEngine/Files/Psd/PsdWrite.hpp"

#include "VintorBase/UTF8.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Files/Psd/PsdDescW.hpp"
#include "VintorEngine/Files/Psd/PsdWriter.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace vintor {

namespace {

// The corners a file gets: a non-finite one would make the transform
// unreadable, so the layer's pixel bounds stand in for all eight.
std::array<double, 8> psdSmartWriteCorners(const SmartObjectLayer& layer) {
    const Corners& c = layer.corners;
    if (std::all_of(c.begin(), c.end(), [](double v) { return std::isfinite(v); })) return c;
    const RectI b = layer.bounds();
    const double l = double(b.x), t = double(b.y), r = double(b.right()), bottom = double(b.bottom());
    // Corners run clockwise from the top left as x and y pairs, in the same order as the layer's
    // own.
    return {l, t, r, t, r, bottom, l, bottom};
}

// Overwrites eight bytes in place without a bounds check; callers make sure that at + 8 lies
// within the body.
void psdSmartPutDouble(std::vector<uint8_t>& body, size_t at, double v) {
    const std::vector<uint8_t> bits = PsdWriter::be64(int64_t(std::bit_cast<uint64_t>(v)));
    std::memcpy(body.data() + at, bits.data(), 8);
}

// A new "lnk2" entry in two parts around the file data: its length and
// everything up to the data, and what follows the data.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> psdSmartNewEntry(const SmartSource& source) {
    PsdWriter head;
    // Room for the 64-bit entry length, which is known only once both parts are built.
    head.zeros(8);
    head.latin1("liFD");
    head.u32(7);
    PsdWriter id;
    id.latin1(source.id);
    // The id is preceded by a single length byte, so it is cut at 255 bytes.
    const size_t idLength = std::min<size_t>(id.buf.size(), 255);
    head.u8(int64_t(idLength));
    head.bytes(id.buf.data(), idLength);
    const std::u16string name = utf16Of(source.fileName);
    // Counts UTF-16 units and has no terminating zero, unlike PsdWriter::text, so that method
    // cannot be used here.
    head.u32(int64_t(name.size()));
    for (char16_t c : name) head.u16(c);
    PsdWriter type;
    // The type field is exactly four bytes. Padding first means a short or empty type still has
    // four to copy: "PDF" becomes "PDF ".
    type.latin1(source.fileType + "    ");
    head.bytes(type.buf.data(), 4);
    head.latin1("    ");
    head.i64(int64_t(source.data.size()));
    head.u8(0);

    PsdWriter tail;
    tail.u32(0);
    tail.f64(0);
    tail.u8(0);

    // The length leaves out its own eight bytes but includes the file data and the tail. A head of
    // 100 bytes, 1000 of data and a tail of 13 record 92 + 1000 + 13 = 1105.
    const int64_t length = int64_t(head.buf.size()) - 8 + int64_t(source.data.size()) + int64_t(tail.buf.size());
    const std::vector<uint8_t> field = PsdWriter::be64(length);
    std::copy(field.begin(), field.end(), head.buf.begin());
    return {std::move(head.buf), std::move(tail.buf)};
}

// Whether the kept head and tail still fit the source's data: the entry
// length the head records must be what the three add up to, or the file
// would be corrupt once the data changed size.
bool psdSmartKeptFits(const SmartSource& source) {
    const std::optional<Bytes>& head = source.photoshopHead;
    const std::optional<Bytes>& tail = source.photoshopTail;
    // A head shorter than eight bytes cannot hold the length, and the subtraction below would wrap
    // around.
    if (!head || !tail || head->size() < 8) return false;
    uint64_t recorded = 0;
    for (size_t i = 0; i < 8; ++i) recorded = (recorded << 8) | (*head)[i];
    const uint64_t actual = uint64_t(head->size() - 8) + uint64_t(source.data.size()) + uint64_t(tail->size());
    return recorded == actual;
}

} // namespace

// The layer must have a source, because newPlaced dereferences it.
std::vector<PsdSaver::Block> PsdSaver::smartBlocks(const SmartObjectLayer& layer) {
    const std::array<double, 8> corners = psdSmartWriteCorners(layer);
    std::vector<Block> out;
    bool described = false;
    for (const SmartObjectLayer::PhotoshopBlock& kept : layer.photoshop) {
        if (!kept.data) continue;
        // "PlLd" has a fixed binary layout, so its corners sit at a computed offset. In the other
        // kept blocks they are found by searching the descriptor.
        if (kept.key == "PlLd")
            out.emplace_back(kept.key, placedCorners(*kept.data, corners));
        else
            out.emplace_back(kept.key, descCorners(*kept.data, corners));
        if (kept.key == "SoLd" || kept.key == "SoLE") described = true;
    }
    // A kept "PlLd" alone does not count as a description, so a new "SoLd" is added beside it.
    if (!described) out.emplace_back("SoLd", newPlaced(layer));
    return out;
}

std::vector<uint8_t> PsdSaver::newPlaced(const SmartObjectLayer& layer) {
    const SmartSource& source = *layer.source;
    const std::array<double, 8> corners = psdSmartWriteCorners(layer);
    int64_t w = source.width, h = source.height;
    // Only a missing dimension is taken from the picture. If there is no picture either, it
    // becomes 1, so the placed size is never zero.
    if (w < 1 || h < 1) {
        const std::shared_ptr<Bitmap32> picture = layer.source->pictureNow();
        if (w < 1) w = picture && picture->w >= 1 ? picture->w : 1;
        if (h < 1) h = picture && picture->h >= 1 ? picture->h : 1;
    }
    // Pages below 2 all mean the first page. The page number also serves as the page total below,
    // so it never exceeds that total.
    const int64_t page = source.page >= 2 ? source.page : 1;
    // Only a PDF source uses its own crop setting, with 2 when that is negative; every other type
    // gets 1.
    const int64_t crop = source.fileType == "PDF " ? (source.crop >= 0 ? source.crop : 2) : 1;
    const std::vector<double> transform(corners.begin(), corners.end());

    PsdDescW frameStep("null");
    frameStep.longItem("numerator", 0).longItem("denominator", 600);
    PsdDescW duration("null");
    duration.longItem("numerator", 0).longItem("denominator", 600);
    // The bounds are in the source's own pixels, starting at 0, 0. The transform below places that
    // rectangle at the layer's corners in the document.
    PsdDescW bounds("classFloatRect");
    bounds.doubleItem("Top ", 0).doubleItem("Left", 0).doubleItem("Btom", double(h)).doubleItem("Rght", double(w));
    PsdDescW warp("warp");
    warp.enumerated("warpStyle", "warpStyle", "warpNone")
        .doubleItem("warpValue", 0)
        .doubleItem("warpPerspective", 0)
        .doubleItem("warpPerspectiveOther", 0)
        .enumerated("warpRotate", "Ornt", "Hrzn")
        .object("bounds", bounds)
        .longItem("uOrder", 4)
        .longItem("vOrder", 4);
    PsdDescW size("Pnt ");
    size.doubleItem("Wdth", double(w)).doubleItem("Hght", double(h));
    PsdDescW comp("null");
    comp.longItem("compID", -1).longItem("originalCompID", -1);

    PsdDescW d("null");
    // A fresh source's id is a new random UUID: every save places anew.
    d.text("Idnt", source.id)
        .text("placed", SmartSource().id)
        .longItem("PgNm", page)
        .longItem("totalPages", page)
        .longItem("Crop", crop)
        .object("frameStep", frameStep)
        .object("duration", duration)
        .longItem("frameCount", 1)
        .longItem("Annt", 16)
        .longItem("Type", 2)
        .doubles("Trnf", transform)
        .doubles("nonAffineTransform", transform)
        .object("warp", warp)
        .object("Sz  ", size)
        .unitFloat("Rslt", "#Rsl", 72)
        .longItem("comp", -1)
        .object("compInfo", comp);

    PsdWriter out;
    // The body starts with its own tag and version, then the descriptor version 16 and the
    // descriptor.
    out.latin1("soLD");
    out.u32(4);
    out.u32(16);
    d.write(out);
    return std::move(out.buf);
}

std::vector<uint8_t> PsdSaver::placedCorners(const std::vector<uint8_t>& body, const std::array<double, 8>& corners) {
    std::vector<uint8_t> out = body;
    if (out.size() <= 8) return out;
    // Byte 8 is the length of the id that follows, and 16 more bytes lie between the id and the
    // corners, so they start at 9 + length + 16. For an id of 36 bytes that is 61, and the eight
    // doubles end at 125. A body too short for them is returned unchanged.
    const size_t idLength = out[8];
    if (out.size() < idLength + 89) return out;
    for (size_t i = 0; i < 8; ++i) psdSmartPutDouble(out, 25 + idLength + 8 * i, corners[i]);
    return out;
}

// Overwrites numbers in place and never changes the size, so the lengths recorded around the body
// stay right. A key that is not found is skipped, and only its first match is changed.
std::vector<uint8_t> PsdSaver::descCorners(const std::vector<uint8_t>& body, const std::array<double, 8>& corners) {
    std::vector<uint8_t> out = body;
    for (const char* key : {"Trnf", "nonAffineTransform"}) {
        PsdWriter pattern;
        const size_t keyLength = std::strlen(key);
        // Descriptor keys of four characters are written with length 0, longer ones with their
        // real length. "Trnf" therefore gives a pattern of 16 bytes: length, key, "VlLs" and the
        // item count 8.
        pattern.u32(keyLength == 4 ? 0 : int64_t(keyLength));
        pattern.latin1(key);
        pattern.latin1("VlLs");
        pattern.u32(8);
        const std::optional<size_t> found = find(out, pattern.buf);
        if (!found) continue;
        size_t at = *found + pattern.buf.size();
        for (double corner : corners) {
            // Each item is a four-byte "doub" tag and an eight-byte value, hence steps of 12. The
            // loop stops at any other item type or at the end of the body, keeping the corners
            // already written.
            if (out.size() - at < 12 || std::memcmp(out.data() + at, "doub", 4) != 0) break;
            psdSmartPutDouble(out, at + 4, corner);
            at += 12;
        }
    }
    return out;
}

std::optional<size_t> PsdSaver::find(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& pattern) {
    // std::search would report an empty pattern as a match at the start.
    if (pattern.empty() || pattern.size() > bytes.size()) return std::nullopt;
    const auto it = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    if (it == bytes.end()) return std::nullopt;
    return size_t(it - bytes.begin());
}

// Joins a new entry into one buffer without the padding that links puts between entries.
std::vector<uint8_t> PsdSaver::newLink(const SmartSource& source) {
    std::pair<std::vector<uint8_t>, std::vector<uint8_t>> entry = psdSmartNewEntry(source);
    std::vector<uint8_t> out = std::move(entry.first);
    out.insert(out.end(), source.data.begin(), source.data.end());
    out.insert(out.end(), entry.second.begin(), entry.second.end());
    return out;
}

void PsdSaver::links(PsdWriter& w) {
    w.latin1("8BIM");
    w.latin1("lnk2");
    const int64_t at = w.position();
    // Reserves the block length, which is wider in a PSB. The width must agree with the flag given
    // to end below.
    w.zeros(psb ? 8 : 4);
    for (const std::shared_ptr<SmartSource>& source : sources) {
        // Each piece goes straight to the stream so a large file is never copied whole.
        int64_t size = 0;
        auto put = [&](const std::vector<uint8_t>& piece) {
            w.bytes(piece);
            size += int64_t(piece.size());
        };
        if (psdSmartKeptFits(*source)) {
            put(*source->photoshopHead);
            put(source->data);
            put(*source->photoshopTail);
        } else {
            // A changed source cannot keep the entry it was read with.
            const std::pair<std::vector<uint8_t>, std::vector<uint8_t>> entry = psdSmartNewEntry(*source);
            put(entry.first);
            put(source->data);
            put(entry.second);
        }
        // Entries start on four-byte steps. The padding is outside the entry's own length but
        // inside the block's. A size of 1113 needs 3 zeros; the outer remainder turns 4 into 0 for
        // a size that already fits.
        w.zeros((4 - size % 4) % 4);
    }
    w.end(at, psb);
}

} // namespace vintor
