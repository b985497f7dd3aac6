/*
 * Turns the layer records of a PSD into layers, and their channel data into tiles. decodeAhead
 * decodes the records that takesPixels picks side by side and keeps each result or failure in
 * ahead, under the record's own index. make then chooses the kind of layer from the blocks a
 * record carries and gets pixels through pixelsOf, which hands over the stored result or decodes
 * on the spot. The records must not be added to, removed or reordered between the two, or the
 * indexes no longer match. What cannot be carried over is reported in warn or notes, and lost
 * marks a real loss.
 */
#include "VintorEngine/Files/Psd/PsdLoader.hpp"

#include "VintorEngine/Core/Allocation.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/Psd/PsdColours.hpp"
#include "VintorEngine/Files/Psd/PsdDescriptor.hpp"
#include "VintorEngine/Files/Psd/PsdPlanes.hpp"
#include "VintorEngine/Files/Psd/PsdReader.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace vintor {

namespace {

constexpr int64_t kindsMaxPixels = 1'073'741'824;

// Adjustment keys in the order they are looked for, with the name the
// left-out warning uses.
struct KindsAdjustKey {
    const char* key;
    const char* name;
};
// make takes the first key a record has, so one with both "CgEd" and "brit" is read through
// "CgEd". Keys are compared whole, including the space that ends "hue ".
constexpr std::array<KindsAdjustKey, 18> kindsAdjustKeys{{
    {"CgEd", "Brightness/Contrast"},
    {"brit", "Brightness/Contrast"},
    {"levl", "Levels"},
    {"curv", "Curves"},
    {"hue2", "Hue/Saturation"},
    {"nvrt", "Invert"},
    {"post", "Posterize"},
    {"thrs", "Threshold"},
    {"vibA", "Vibrance"},
    {"expA", "Exposure"},
    {"phfl", "Photo Filter"},
    {"blwh", "Black & White"},
    {"blnc", "Color Balance"},
    {"selc", "Selective Color"},
    {"mixr", "Channel Mixer"},
    {"grdm", "Gradient Map"},
    {"clrL", "Color Lookup"},
    {"hue ", "Hue/Saturation of an old kind"},
}};

// What one channel slot ends up holding: nothing, a decoded plane, or a
// plane of zeros that is never built at full size.
struct KindsSlot {
    // Absent and zero are kept apart because they reach the colour conversion differently: an
    // absent colour stays a null plane, a zero one becomes a plane of zeros cut to the tile.
    bool present = false;
    bool zero = false;
    Psd::Plane plane;
};

// A copy of the rectangle (x, y, cw, ch) of a plane `width` samples wide, `unit` bytes a sample.
Psd::Plane kindsCut(const Psd::Plane& plane, int64_t unit, int64_t width, int64_t x, int64_t y, int64_t cw,
                    int64_t ch) {
    // Nothing is checked here: the rectangle must lie inside the plane and the plane must hold all
    // its rows. pixels makes sure of this by dropping short planes first.
    auto out = std::make_shared<SharedBuffer<uint8_t>>(cw * ch * unit, uint8_t(0));
    for (int64_t row = 0; row < ch; ++row)
        std::memcpy(out->p + row * cw * unit, plane->p + ((y + row) * width + x) * unit, size_t(cw * unit));
    return out;
}

bool kindsHas(const PsdRec& rec, const char* key) { return rec.blocks.count(key) != 0; }

} // namespace

// Null means there is no picture, either because the rectangle is empty or because no colour
// channel exists; an empty Tiles means a picture that is wholly transparent. The caller leaves the
// layer's own pixels alone only for null.
std::shared_ptr<Tiles> PsdLoader::pixels(const PsdRec& rec) {
    const int64_t width = rec.right - rec.left;
    const int64_t height = rec.bottom - rec.top;
    if (width < 1 || height < 1) return nullptr;
    // Dividing the limit instead of multiplying the sides keeps the test itself from overflowing,
    // and bounds the area computed further down.
    if (width > kindsMaxPixels / height) throw PsdFail::tooLarge();

    // A reader of its own, so records can be decoded side by side.
    PsdReader at(r.p, r.len, r.keep);
    const Psd::PlaneFormat fmt = format();
    const bool lab16 = fmt.mode == Psd::modeLab && fmt.depth == 16;
    std::array<KindsSlot, 4> colours;
    KindsSlot alpha;

    // Channels under 3 bytes are planes of zeros, known without building them;
    // a zero transparency hides everything, so nothing else needs decoding.
    bool hidden = false;
    for (const PsdChannel& c : rec.ch) {
        if (c.id < -1 || c.id > 3) continue;
        // Both numbers are known not to be negative by the last test, and subtracting from the
        // length avoids an overflow that offset + length could have.
        if (c.offset < 0 || c.length < 0 || c.offset > at.len - c.length) throw PsdFail::end();
        if (c.id == -1) hidden = c.length < 3;
    }
    bool anyColour = std::any_of(rec.ch.begin(), rec.ch.end(), [](const PsdChannel& c) { return c.id >= 0 && c.id <= 3; });
    if (!anyColour) return nullptr;
    if (hidden) return std::make_shared<Tiles>(0u);

    for (const PsdChannel& c : rec.ch) {
        if (c.id < -1 || c.id > 3) continue;
        KindsSlot& slot = c.id == -1 ? alpha : colours[size_t(c.id)];
        // All three fields are set afresh, so when an id comes twice the later channel replaces
        // the earlier one completely.
        slot.present = true;
        slot.zero = c.length < 3;
        slot.plane = nullptr;
        if (slot.zero) continue;
        at.pos = c.offset;
        int64_t code = at.u16();
        bool inPart = false;
        // Two bytes went to the code, hence length - 2. Channels under 3 bytes were passed over
        // above, so at least one byte of data is left.
        slot.plane = Psd::channel(at, fmt, code, c.length - 2, width, height, c.id != -1, &inPart);
        if (inPart) readInPart = true;
    }
    // A plane shorter than the layer counts as absent, as when converting whole.
    const int64_t area = width * height;
    // A 16-bit Lab plane has two bytes a sample and so must be twice as long; transparency is
    // measured at one byte in every mode.
    for (size_t i = 0; i < 4; ++i)
        if (colours[i].plane && colours[i].plane->count < (lab16 ? 2 : 1) * area) colours[i] = KindsSlot{};
    if (alpha.plane && alpha.plane->count < area) alpha = KindsSlot{};

    auto out = std::make_shared<Tiles>(0u);
    // Shifting rounds down where division would round towards zero: a layer starting at -1 belongs
    // to tile -1, not 0. The right and bottom edges are exclusive, hence the - 1.
    const int64_t tx0 = rec.left >> Tiles::shift, tx1 = (rec.right - 1) >> Tiles::shift;
    const int64_t ty0 = rec.top >> Tiles::shift, ty1 = (rec.bottom - 1) >> Tiles::shift;
    const int64_t across = tx1 - tx0 + 1;
    // What a tile costs beside its pixels: its buffer's record and its place in the plane.
    constexpr int64_t tileRecordCost = 128;

    // One band of tile rows at a time: only its tiles and per-tile scraps are
    // held beside the planes, never the layer as one bitmap. Tiles the layer covers in
    // part hold only that part, so the band costs what the layer's pixels there need.
    for (int64_t ty = ty0; ty <= ty1; ++ty) {
        const int64_t y0 = std::max(rec.top, ty * Tiles::size);
        const int64_t y1 = std::min(rec.bottom, (ty + 1) * Tiles::size);
        // Counted once for each band, before its tiles are built: 10 rows of 300 pixels across 2
        // tiles come to 300 * 10 * 4 + 2 * 128 = 12,256 bytes.
        if (charge) charge((y1 - y0) * (rec.right - rec.left) * 4 + across * tileRecordCost);
        // Each task writes only its own slot, so no lock is needed; the tiles are put into out
        // after the loop, by one thread.
        std::vector<TilePtr> made(static_cast<size_t>(across));
        std::atomic<bool> failed{false};
        parallelFor(across, 1, [&](int64_t i) {
            try {
                const int64_t tx = tx0 + i;
                const int64_t x0 = std::max(rec.left, tx * Tiles::size);
                const int64_t x1 = std::min(rec.right, (tx + 1) * Tiles::size);
                const int64_t cw = x1 - x0, chh = y1 - y0, count = cw * chh;
                const int64_t lx = x0 - rec.left, ly = y0 - rec.top;
                std::array<Psd::Plane, 4> cut;
                for (size_t s = 0; s < 4; ++s) {
                    const int64_t unit = lab16 ? 2 : 1;
                    if (colours[s].zero)
                        cut[s] = std::make_shared<SharedBuffer<uint8_t>>(count * unit, uint8_t(0));
                    else if (colours[s].plane)
                        cut[s] = kindsCut(colours[s].plane, unit, width, lx, ly, cw, chh);
                }
                Psd::Plane a = alpha.plane ? kindsCut(alpha.plane, 1, width, lx, ly, cw, chh) : nullptr;
                // A whole tile is converted in place; a part of one goes through a scrap
                // into a tile boxed to that part (whole, when the part is most of it).
                if (count == Tiles::area) {
                    TilePtr tile = TileBuffer::forReading();
                    Psd::toBgra(cut, a, count, tile->p, fmt);
                    // A tile of nothing but zeros is not stored, since out already reads as 0
                    // wherever it has no tile.
                    if (tile->all(0)) return;
                    made[size_t(i)] = TileBuffer::fit(std::move(tile), 0);
                    return;
                }
                std::vector<uint32_t> px(static_cast<size_t>(count));
                Psd::toBgra(cut, a, count, px.data(), fmt);
                if (std::all_of(px.begin(), px.end(), [](uint32_t v) { return v == 0; })) return;
                // The part in the tile's own coordinates, which stay within the tile for negative
                // positions too: a layer starting at -1 begins in the last column of tile -1.
                const RectI part(x0 - tx * Tiles::size, y0 - ty * Tiles::size, cw, chh);
                TilePtr tile = TileBuffer::keepsBoxed(part) ? TileBuffer::boxed(part, 0) : TileBuffer::forReading();
                // The rows copied below cover only the part, so the rest of a full tile has to be
                // cleared first.
                if (tile->isFull()) std::memset(tile->p, 0, size_t(TileBuffer::fullBytes));
                for (int64_t row = 0; row < chh; ++row)
                    std::memcpy(tile->isFull() ? tile->p + (part.y + row) * Tiles::size + part.x : tile->boxRow(part.y + row),
                                px.data() + row * cw, size_t(cw) * 4);
                made[size_t(i)] = std::move(tile);
            } catch (...) {
                // Exceptions stop here and only the flag survives, so whatever went wrong in a
                // tile leaves the band as bad_alloc.
                failed = true;
            }
        });
        if (failed) throw std::bad_alloc();
        for (int64_t i = 0; i < across; ++i)
            if (made[size_t(i)]) out->put(tx0 + i, ty, std::move(made[size_t(i)]));
    }
    return out;
}

// Has to follow the choices in make, which uses no channel pixels for fills and adjustments. A
// record wrongly refused here is still decoded later by pixelsOf; one wrongly accepted costs a
// decode that goes unused.
bool PsdLoader::takesPixels(const PsdRec& rec) {
    if (rec.section == 1 || rec.section == 2 || rec.section == 3) return false;
    if (kindsHas(rec, "SoCo") || kindsHas(rec, "GdFl") || kindsHas(rec, "PtFl")) return false;
    for (const KindsAdjustKey& k : kindsAdjustKeys)
        if (kindsHas(rec, k.key)) return false;
    return true;
}

void PsdLoader::decodeAhead() {
    std::vector<size_t> which;
    for (size_t i = 0; i < recs.size(); ++i)
        if (takesPixels(recs[i])) which.push_back(i);
    // Done before the early return, so that results of an earlier run are gone and ahead is as
    // long as recs, which pixelsOf tests before indexing it.
    ahead.assign(recs.size(), {});
    // A single record gains nothing from running ahead; pixelsOf decodes it when asked.
    if (which.size() < 2) return;
    // Each record's channels are decoded on their own reader; what fails is
    // kept and thrown when the tree reaches that record, as if read in turn.
    parallelFor(int64_t(which.size()), 1, [&](int64_t k) {
        Ahead& a = ahead[which[size_t(k)]];
        try {
            a.pixels = pixels(recs[which[size_t(k)]]);
        } catch (...) {
            a.failure = std::current_exception();
        }
        a.ready = true;
    });
}

std::shared_ptr<Tiles> PsdLoader::pixelsOf(const PsdRec& rec) {
    // The index comes from the record's address, so only a reference into recs itself finds its
    // stored result; a copy of a record is decoded anew.
    if (!recs.empty() && &rec >= recs.data() && &rec < recs.data() + recs.size()) {
        Ahead& a = ahead.size() == recs.size() ? ahead[size_t(&rec - recs.data())] : noAhead;
        if (a.ready) {
            Ahead taken = std::move(a);
            // Moving does not clear the ready flag, so the slot is reset by hand. A result is thus
            // handed out once, and a second call decodes again.
            a = Ahead{};
            if (taken.failure) std::rethrow_exception(taken.failure);
            return taken.pixels;
        }
    }
    return pixels(rec);
}

// The blocks are tested in a fixed order: solid colour, gradient or pattern, adjustment, and last
// text, smart object or plain pixels. Null means the record was left out, with a warning added and
// lost set.
std::shared_ptr<Layer> PsdLoader::make(const PsdRec& rec) {
    const std::string& name = rec.name;

    const KindsAdjustKey* adjustKey = nullptr;
    for (const KindsAdjustKey& k : kindsAdjustKeys)
        if (kindsHas(rec, k.key)) {
            adjustKey = &k;
            break;
        }

    std::shared_ptr<Layer> layer;
    auto soco = rec.blocks.find("SoCo");
    if (soco != rec.blocks.end()) {
        if (soco->second.size() < 4) throw PsdFail::end();
        PsdReader br(soco->second);
        br.skip(4);
        std::shared_ptr<PsdDesc> d = Psd::readDesc(br, 0);
        uint32_t colour = Psd::colourOf(d ? d->obj("Clr ") : nullptr, 0xFF000000u);
        if (w > 0 && h > 0 && w > kindsMaxPixels / h) throw PsdFail::tooLarge();
        auto raster = std::make_shared<RasterLayer>();
        if (w > 0 && h > 0) {
            // Whole tiles share one solid buffer; only the edge tiles are built.
            int64_t edges = ((w % Tiles::size) ? (h + Tiles::size - 1) / Tiles::size : 0) +
                            ((h % Tiles::size) ? (w + Tiles::size - 1) / Tiles::size : 0);
            // Charges a full tile for each one the canvas edge cuts through: a canvas two and a
            // half tiles wide and three high has 3 of them, all down its right side. The fill
            // covers the canvas, not the record's rectangle.
            if (charge && edges > 0) charge(edges * TileBuffer::fullBytes);
            raster->pixels->fill(RectI(0, 0, w, h), colour);
        }
        lost = true;
        auto vstk = rec.blocks.find("vstk");
        if (kindsHas(rec, "vmsk") || kindsHas(rec, "vsms")) {
            warn.push_back("Shape layer '" + name +
                           "' was opened as pixels with a mask for its outline: the outline can no longer be edited as a path.");
            if (vstk != rec.blocks.end() && strokeOn(vstk->second))
                warn.push_back("Shape layer '" + name + "' has an outline stroke, which is not shown.");
        } else {
            warn.push_back("Colour fill layer '" + name + "' was opened as an ordinary layer filled with its colour.");
        }
        layer = raster;
    } else if (kindsHas(rec, "GdFl") || kindsHas(rec, "PtFl")) {
        std::string what = kindsHas(rec, "GdFl") ? "Gradient" : "Pattern";
        warn.push_back(what + " fill layer '" + name + "' is not supported and was left out.");
        lost = true;
        return nullptr;
    } else if (adjustKey) {
        std::shared_ptr<Adjustment> adjustment;
        try {
            adjustment = adjust(rec, adjustKey->key);
        } catch (const PsdFail& e) {
            // Too large must stop the load; other PsdFail cases leave adjustment null, and the
            // layer is then reported as left out.
            if (e.kind == PsdFail::Case::tooLarge) throw;
        }
        if (!adjustment) {
            warn.push_back("Adjustment layer '" + name + "' (" + adjustKey->name + ") is not supported and was left out.");
            lost = true;
            return nullptr;
        }
        layer = std::make_shared<AdjustmentLayer>(adjustment);
    } else {
        std::shared_ptr<RasterLayer> raster;
        auto tysh = rec.blocks.find("TySh");
        bool typed = false;
        if (tysh != rec.blocks.end()) {
            std::vector<std::string> editNotes;
            std::shared_ptr<TextSpec> spec;
            try {
                spec = text(tysh->second, name, editNotes);
            } catch (const PsdFail& e) {
                // Any other PsdFail leaves spec null, so the layer falls back to its pixels and
                // gets the warning further down.
                if (e.kind == PsdFail::Case::tooLarge) throw;
            }
            if (spec) {
                auto t = std::make_shared<TextLayer>();
                t->text = spec;
                t->photoshop = std::make_shared<const Bytes>(tysh->second);
                // A separate copy, because t->text shares spec: changing the text through it would
                // otherwise change the record of what was read.
                t->photoshopRead = spec->clone();
                if (!editNotes.empty()) t->editNotes = editNotes;
                raster = t;
                typed = true;
            }
        }
        bool isSmart = false;
        if (!raster) {
            if (std::shared_ptr<SmartObjectLayer> s = smart(rec)) {
                raster = s;
                isSmart = true;
            } else {
                raster = std::make_shared<RasterLayer>();
            }
        }
        if (std::shared_ptr<Tiles> plane = pixelsOf(rec)) {
            // A layer that already has tiles keeps them where plane has none, and takes plane's
            // tiles elsewhere.
            if (raster->pixels->count() == 0)
                raster->pixels = plane;
            else
                plane->forEach([&](int64_t tx, int64_t ty, const TilePtr& t) { raster->pixels->put(tx, ty, t); });
        }
        // Text that became pixels counts as a loss. A smart object without its file only gets a
        // note, as its look is unchanged.
        if (tysh != rec.blocks.end() && !typed) {
            warn.push_back("Text layer '" + name + "' was opened as pixels: its text can no longer be edited.");
            lost = true;
        } else if (!isSmart && (kindsHas(rec, "SoLd") || kindsHas(rec, "PlLd") || kindsHas(rec, "SoLE"))) {
            notes.push_back("Smart object '" + name +
                            "' links to a file that is not inside the picture, so it was opened as pixels (it looks the same).");
        }
        layer = raster;
    }

    Psd::LayerBlend blend = Psd::layerBlend(rec.blendKey);
    layer->blend = blend.mode;
    if (!blend.known) {
        warn.push_back("Layer '" + name + "' uses a blend mode this program does not have; Normal was used.");
        lost = true;
    }
    common(*layer, rec);
    return layer;
}

} // namespace vintor
