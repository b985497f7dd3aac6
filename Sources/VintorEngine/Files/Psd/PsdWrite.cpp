/*
 * Writes a document and its flattened picture as a Photoshop file, in the ordinary or the large
 * (PSB) form. `write` has `collect` turn the layer tree into a flat list of records, then puts out
 * the header, the image resources, the layer section and the merged picture in that order. Lengths
 * not known in advance are left as zeros and filled in once their data is written. Losses met on
 * the way are gathered as sentences in `warn`. The records, identifiers and sources stay in the
 * saver, so one saver serves one write.
 */
#include "VintorEngine/Files/Psd/PsdWrite.hpp"

#include "VintorBase/Base64.hpp"
#include "VintorBase/UTF8.hpp"
#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Files/Psd/PsdText.hpp"
#include "VintorEngine/Files/Psd/PsdColours.hpp"
#include "VintorEngine/Files/Psd/PsdCompression.hpp"
#include "VintorEngine/Files/Psd/PsdLoader.hpp"
#include "VintorEngine/Files/Psd/PsdReader.hpp"
#include "VintorEngine/Files/Psd/PsdWriter.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorPlatform/ImageCodecs.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vintor {

namespace {

// The count with thousands separators, as the program's sentences show numbers.
std::string psdWriteGrouped(int64_t v) {
    const std::string digits = decimal(v);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // For "12345" the comma falls before index 2, where three digits are left, giving
        // "12,345".
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

// A Pascal name: at most 255 code units of the name, one byte each; a pair
// is one character ("?"), a pair split by the cut a replacement ("?" too).
std::vector<uint8_t> psdWritePascal(const std::string& name) {
    std::u16string units = utf16Of(name);
    if (units.size() > 255) units.resize(255);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) ++i;
        // Code units below 256 are the same as Latin-1 bytes; the full name is written separately
        // by `psdWriteUnits`.
        out.push_back(c < 256 ? uint8_t(c) : uint8_t(63));
    }
    return out;
}

// The count is in UTF-16 units, not characters, and no closing zero follows. Both the channel
// names and a layer's `luni` block use this form.
std::vector<uint8_t> psdWriteUnits(const std::string& name) {
    PsdWriter w;
    const std::u16string units = utf16Of(name);
    w.u32(int64_t(units.size()));
    for (char16_t c : units) w.u16(c);
    return std::move(w.buf);
}

// Pass-through only makes sense for a group, so on any other layer it is written as normal.
std::string psdWriteKey(BlendMode mode, bool group) {
    if (mode == BlendMode::passThrough && !group) return std::string(Psd::keyOf(BlendMode::normal));
    return std::string(Psd::keyOf(mode));
}

} // namespace

PsdSaver::PsdSaver(const Document& doc, bool psb, bool writeEffects) : doc(doc), psb(psb), writeEffects(writeEffects) {}

// `flat` is the finished composite: it supplies the merged picture and decides whether the file
// has a transparency channel.
void PsdSaver::write(int fd, const Bitmap32& flat) {
    bool transparent = false;
    for (int64_t i = 0, n = flat.count(); i < n && !transparent; ++i) transparent = (flat.px[i] >> 24) < 255;
    const int64_t colours = transparent ? 4 : 3;
    // The format allows 56 channels, and colour with transparency may take 4 of them. `merged`
    // repeats this cap, and the two must agree or the header would announce the wrong number of
    // planes.
    const int64_t alphas = std::min<int64_t>(52, int64_t(doc.channels.size()));

    // This has to come first: the resources below need the active index and the links, and the
    // layer section needs the full list and its count.
    collect(doc.layers);
    // The count is a 16-bit field: refuse before a byte is written.
    if (int64_t(recs.size()) > maxRecords)
        throw PsdError("The picture has " + psdWriteGrouped(int64_t(recs.size())) +
                       " layer records (groups count twice), more than the " + psdWriteGrouped(maxRecords) +
                       " a Photoshop file can hold.");

    PsdWriter w(fd);
    w.latin1("8BPS");
    w.u16(psb ? 2 : 1);
    w.zeros(6);
    w.u16(colours + alphas);
    // Height comes before width in this header.
    w.u32(doc.height());
    w.u32(doc.width());
    w.u16(8);
    w.u16(3);
    w.u32(0);

    // Room for the section's length, which `end` fills in after the last resource.
    const int64_t resourcesAt = w.position();
    w.zeros(4);
    {
        // NaN would pass through the clamp and make the integer conversion undefined, so it is
        // replaced first. The upper bound keeps the 16.16 value within 32 bits: 300 becomes
        // 19,660,800, and 30,000 becomes 1,966,080,000.
        double dpi = std::isnan(doc.dpi) ? 72.0 : std::clamp(doc.dpi, 1.0, 30'000.0);
        const int64_t fixed = int64_t(std::nearbyint(dpi * 65536.0));
        PsdWriter body;
        for (int i = 0; i < 2; ++i) {
            body.u32(fixed);
            body.u16(1);
            body.u16(1);
        }
        resource(w, 1005, body.buf);
    }
    // The index counts records, group dividers included; a negative one means no written layer is
    // the active one.
    if (active >= 0) {
        PsdWriter body;
        body.u16(active);
        resource(w, 1024, body.buf);
    }
    if (alphas > 0) {
        std::vector<std::string> names;
        // Transparency goes first because `merged` writes it straight after the three colours, and
        // names, identifiers and display entries are matched to the extra channels by position.
        if (transparent) names.push_back("Transparency");
        for (int64_t i = 0; i < alphas; ++i) names.push_back(doc.channels[size_t(i)]->name);
        PsdWriter pascal, unicode, ids, display;
        display.u32(1);
        // One identifier per extra channel, in channel order: readers take the
        // channel whose identifier is 0 as the composite's transparency and,
        // when none is 0, give the composite none.
        if (transparent) ids.u32(0);
        for (int64_t i = 0; i < alphas; ++i) ids.u32(i + 1);
        for (const std::string& name : names) {
            const std::vector<uint8_t> bytes = psdWritePascal(name);
            pascal.u8(int64_t(bytes.size()));
            pascal.bytes(bytes);
            unicode.bytes(psdWriteUnits(name));
            display.u16(0);
            display.u16(65535);
            display.u16(0);
            display.u16(0);
            display.u16(0);
            display.u16(50);
            display.u8(1);
        }
        resource(w, 1006, pascal.buf);
        resource(w, 1045, unicode.buf);
        resource(w, 1053, ids.buf);
        resource(w, 1077, display.buf);
    }
    // Once one layer is linked, every record gets an entry, dividers included, because the entries
    // carry no reference to their layer other than their position.
    if (std::any_of(recs.begin(), recs.end(), [](const Out& r) { return r.link != 0; })) {
        PsdWriter body;
        for (const Out& r : recs) body.u16(r.link);
        resource(w, 1026, body.buf);
    }
    {
        std::optional<std::vector<uint8_t>> icc;
        const auto kept = doc.meta.find(Psd::profileKey);
        // A kept profile is used only if it decodes and describes RGB, since the pixels are
        // written as RGB. Otherwise `profile` supplies the fallback.
        if (kept != doc.meta.end()) {
            icc = unbase64(kept->second);
            if (icc && !Psd::rgbProfile(*icc)) icc.reset();
        }
        if (!icc) icc = profile();
        if (icc) resource(w, 1039, *icc);
    }
    w.end(resourcesAt, false);

    const int64_t sectionAt = w.position();
    w.zeros(psb ? 8 : 4);
    if (!recs.empty()) {
        const int64_t infoAt = w.position();
        w.zeros(psb ? 8 : 4);
        const int64_t count = int64_t(recs.size());
        // A negative count tells readers that the first extra channel of the merged picture is its
        // transparency.
        w.u16(transparent ? -count : count);
        // All records stand before all pixel data. `channels` later goes back to the length fields
        // whose position `record` noted in `rec.lengthsAt`.
        for (Out& rec : recs) record(w, rec);
        for (Out& rec : recs) channels(w, rec);
        // The length field itself is not counted. With 10 bytes written two zeros follow; the
        // outer remainder turns a padding of 4 into none.
        const int64_t after = w.position() - infoAt - (psb ? 8 : 4);
        w.zeros((4 - after % 4) % 4);
        w.end(infoAt, psb);
        // An empty global mask section, which has to stand before the blocks that `links` adds.
        w.u32(0);
        if (!sources.empty()) links(w);
    }
    w.end(sectionAt, psb);

    merged(w, flat, transparent);
    w.flush();
}

// The stored length is the body's true size: the zero that evens out an odd body is not counted.
void PsdSaver::resource(PsdWriter& w, int id, const std::vector<uint8_t>& body) {
    w.latin1("8BIM");
    w.u16(id);
    w.u16(0);
    w.u32(int64_t(body.size()));
    w.bytes(body);
    if (body.size() % 2) w.u8(0);
}

// The engine carries no colour profile of its own; a kept one is written back.
std::optional<std::vector<uint8_t>> PsdSaver::profile() {
    const std::vector<uint8_t>& srgb = ImageCodecs::srgbProfile();
    // Without a profile `write` leaves the resource out.
    if (srgb.empty()) return std::nullopt;
    return srgb;
}

// Far-off pixels would overflow the record's 32-bit edges: a rectangle is kept
// within the canvas widened by its size each way.
RectI PsdSaver::reach(const RectI& r, const std::string& name) {
    if (r.isEmpty()) return {};
    const int64_t w = doc.width(), h = doc.height();
    // On a canvas of 100 by 80 this keeps x from -100 up to 200 and y from -80 up to 160.
    const RectI kept = r.intersect(RectI(-w, -h, 3 * w, 3 * h));
    if (!(kept.x == r.x && kept.y == r.y && kept.w == r.w && kept.h == r.h))
        warn.push_back("Layer '" + name + "': pixels far outside the canvas were left out of the Photoshop file.");
    return kept.isEmpty() ? RectI() : kept;
}

// Appends the records bottom layer first and calls itself for groups. A group becomes a divider,
// then its children, then its own record.
void PsdSaver::collect(const std::vector<std::shared_ptr<Layer>>& layers) {
    // Marks the layers to be written as clipped. A run is one base layer and the `clip` layers
    // directly above it; the base itself stays unmarked even if its own `clip` is set.
    std::vector<bool> clipped(layers.size(), false);
    for (size_t i = 0; i < layers.size();) {
        size_t top = i + 1;
        while (top < layers.size() && layers[top]->clip) ++top;
        // Over a visible adjustment the run clips onto its own first layer.
        if (layers[i]->visible && layers[i]->kind() == LayerKind::adjustment) {
            // Moving on by one makes the next layer a base of its own. With a visible adjustment
            // under clipped raster layers A and B, A is written unclipped and B clips to A.
            ++i;
            continue;
        }
        for (size_t k = i + 1; k < top; ++k) clipped[k] = true;
        i = top;
    }

    for (size_t index = 0; index < layers.size(); ++index) {
        const Layer& layer = *layers[index];
        Out rec;
        switch (layer.kind()) {
        case LayerKind::group: {
            const auto& group = static_cast<const GroupLayer&>(layer);
            Out divider;
            divider.name = "</Layer group>";
            divider.flags = 24;
            divider.section = 3;
            recs.push_back(std::move(divider));
            // `rec` is a local that joins `recs` only after the children, so the recursion can
            // grow the list without invalidating it.
            collect(group.children);
            rec.flags = 24;
            rec.section = group.expanded ? 1 : 2;
            rec.blend = psdWriteKey(layer.blend, true);
            break;
        }
        case LayerKind::adjustment: {
            const auto& adjustment = static_cast<const AdjustmentLayer&>(layer);
            std::optional<std::vector<Block>> blocks;
            if (adjustment.adjust) blocks = adjustBlocks(*adjustment.adjust);
            // Without blocks the layer gets no record at all, so it cannot be the active one
            // either.
            if (!blocks) {
                const std::string title = adjustment.adjust ? adjustment.adjust->spec().title : std::string("none");
                warn.push_back("Adjustment layer '" + layer.name + "' (" + title +
                               ") is not written to Photoshop files yet and was left out.");
                continue;
            }
            rec.flags = 24;
            rec.blend = psdWriteKey(layer.blend, false);
            rec.blocks = std::move(*blocks);
            break;
        }
        case LayerKind::raster:
        case LayerKind::text:
        case LayerKind::shape:
        case LayerKind::smartObject: {
            const auto& raster = static_cast<const RasterLayer&>(layer);
            rec.pixels = raster.pixels;
            // Without pixels the rectangle is empty, and `channels` then writes empty planes.
            rec.rect = raster.pixels ? reach(raster.pixels->bounds(), layer.name) : RectI();
            rec.blend = psdWriteKey(layer.blend, false);
            if (layer.kind() == LayerKind::text) {
                const auto& text = static_cast<const TextLayer&>(layer);
                // Text stays editable only when it came with Photoshop data and `sameWords`
                // accepts it against the text read then. The pixels are written in either case.
                if (text.photoshop && text.photoshopRead && text.text && PsdText::sameWords(*text.text, *text.photoshopRead))
                    rec.blocks.push_back({"TySh", PsdText::placed(*text.photoshop, *text.photoshopRead, *text.text)});
                else
                    warn.push_back("Text layer '" + layer.name +
                                   "' was saved as pixels: in the Photoshop file its text can no longer be edited.");
            } else if (layer.kind() == LayerKind::shape) {
                warn.push_back("Shape layer '" + layer.name +
                               "' was saved as pixels: in the Photoshop file its shape can no longer be edited.");
            } else if (layer.kind() == LayerKind::smartObject) {
                const auto& smart = static_cast<const SmartObjectLayer&>(layer);
                for (Block& b : smartBlocks(smart)) rec.blocks.push_back(std::move(b));
                // Smart objects may share a source; it is listed once, by its id, for `links` to
                // write.
                if (smart.source && !sourceIds.count(smart.source->id)) {
                    sources.push_back(smart.source);
                    sourceIds.insert(smart.source->id);
                }
                if (!smart.filters.empty()) {
                    std::string titles;
                    for (const auto& filter : smart.filters) {
                        const auto kind = filter ? filter->kind() : nullptr;
                        if (!titles.empty()) titles += ", ";
                        // A filter this program no longer has is named by the title it was kept with.
                        const std::string title = kind ? kind->title : filter ? filter->title : std::string();
                        // A null filter, or one without a title, still shows as "?" so that the
                        // list has an entry for it.
                        titles += title.empty() ? std::string("?") : title;
                    }
                    warn.push_back("The Smart Filters of '" + layer.name + "' (" + titles +
                                   ") are not kept in Photoshop files: the layer keeps their look as pixels, until it "
                                   "is drawn again.");
                }
            }
            break;
        }
        case LayerKind::kept: continue;
        }
        common(rec, layer, index > 0 && clipped[index]);
        // Taken just before the push, so the size is the index this record is about to get.
        if (doc.active && doc.active.get() == &layer) active = int64_t(recs.size());
        recs.push_back(std::move(rec));
    }
}

// Fills in what does not depend on the layer's kind. It runs after the kind's own part, so its
// blocks follow those already in `rec.blocks`.
void PsdSaver::common(Out& rec, const Layer& layer, bool clip) {
    const bool group = layer.kind() == LayerKind::group;
    rec.name = layer.name;
    rec.opacity = layer.opacity255();
    rec.clip = clip;
    // Written only below full fill; the value sits in the first byte and the other three are zero.
    if (layer.fill255() < 255 && !group) rec.blocks.push_back({"iOpa", {uint8_t(layer.fill255()), 0, 0, 0}});
    if (layer.blendIf && !layer.blendIf->isOpen())
        rec.ranges = std::array<uint8_t, 32>(layer.blendIf->v);
    // The link resource holds 16-bit values, hence the clamp.
    if (!group) rec.link = std::clamp<int64_t>(layer.link, 0, 65'535);
    // Adding works as setting bits, because the 24 given to groups and adjustments leaves the two
    // lowest bits free: a hidden, alpha-locked group ends with 27.
    if (!layer.visible) rec.flags += 2;
    if (layer.lockAlpha) rec.flags += 1;
    rec.locks = (layer.lockAlpha ? 1 : 0) + (layer.lockPixels ? 2 : 0) + (layer.lockMove ? 4 : 0);
    // The first layer with an identifier keeps it. A repeated one, or one below 1, is left for
    // `record` to replace.
    if (layer.id >= 1 && !ids.count(layer.id)) {
        rec.id = layer.id;
        ids.insert(layer.id);
    }
    if (layer.mask) {
        rec.mask = layer.mask;
        rec.maskOff = !layer.maskEnabled;
        const uint32_t bg = layer.mask->background() & 0xFF;
        RectI area = layer.mask->bounds();
        // Outside its rectangle a mask in the file can only be 0 or 255. A grey background such as
        // 128 is therefore written as real pixels over the whole canvas.
        if (bg != 0 && bg != 255) area = RectI(0, 0, doc.width(), doc.height()).unionWith(area);
        rec.maskRect = reach(area, layer.name);
    }
    if (writeEffects && layer.effects) {
        rec.blocks.push_back({"lfx2", effectsBlock(*layer.effects)});
        const LayerEffects& fx = *layer.effects;
        std::vector<std::string> lost;
        // With the effects switched off as a whole, no lost style is reported.
        if (fx.enabled) {
            if (fx.bevel && fx.bevel->on) lost.push_back("Bevel & Emboss");
            if (fx.satin && fx.satin->on) lost.push_back("Satin");
            if (fx.gradientOverlay && fx.gradientOverlay->on) lost.push_back("Gradient Overlay");
            if (fx.patternOverlay && fx.patternOverlay->on) lost.push_back("Pattern Overlay");
        }
        if (!lost.empty()) {
            std::string names;
            for (const std::string& n : lost) names += (names.empty() ? "" : ", ") + n;
            warn.push_back("Layer '" + layer.name + "': " + names + " " + (lost.size() == 1 ? "is" : "are") +
                           " not kept in Photoshop files (the other styles are).");
        }
    }
}

// Writes one layer's record, with zeros where the channel lengths go, since the planes are packed
// only later by `channels`.
void PsdSaver::record(PsdWriter& w, Out& rec) {
    // The edges go out as top, left, bottom, right.
    w.u32(rec.rect.y);
    w.u32(rec.rect.x);
    w.u32(rec.rect.bottom());
    w.u32(rec.rect.right());
    w.u16(rec.mask ? 5 : 4);
    rec.lengthsAt = w.position();
    // Transparency, red, green, blue, then the mask. `channels` must write its planes in this
    // order, because it matches lengths to entries by position.
    for (int channel : {-1, 0, 1, 2, -2}) {
        if (channel == -2 && !rec.mask) break;
        w.u16(channel);
        w.zeros(psb ? 8 : 4);
    }
    w.latin1("8BIM");
    w.latin1(rec.blend);
    w.u8(rec.opacity);
    w.u8(rec.clip ? 1 : 0);
    w.u8(rec.flags);
    w.u8(0);
    const int64_t extraAt = w.position();
    w.zeros(4);
    if (rec.mask) {
        // Twenty bytes: four edges of 4, the outside value, the flags and two of padding.
        w.u32(20);
        w.u32(rec.maskRect.y);
        w.u32(rec.maskRect.x);
        w.u32(rec.maskRect.bottom());
        w.u32(rec.maskRect.right());
        // Only the two extremes can be stored, so a grey goes to the nearer one.
        w.u8((rec.mask->background() & 0xFF) >= 128 ? 255 : 0);
        w.u8(rec.maskOff ? 2 : 0);
        w.zeros(2);
    } else {
        w.u32(0);
    }
    // Forty bytes: 32 of blending ranges, either the layer's own or fully open ones, and 8 more
    // that are written open in both cases.
    w.u32(40);
    if (rec.ranges) {
        w.bytes(rec.ranges->data(), rec.ranges->size());
    } else {
        for (int i = 0; i < 8; ++i) {
            const uint8_t open[4] = {0, 0, 255, 255};
            w.bytes(open, 4);
        }
    }
    for (int i = 0; i < 2; ++i) {
        const uint8_t open[4] = {0, 0, 255, 255};
        w.bytes(open, 4);
    }
    const std::vector<uint8_t> pascal = psdWritePascal(rec.name);
    w.u8(int64_t(pascal.size()));
    w.bytes(pascal);
    // The length byte counts towards the padding: a 5-byte name takes 6 bytes and gets two zeros,
    // an empty one gets three.
    w.zeros((4 - int64_t(1 + pascal.size()) % 4) % 4);

    block(w, "luni", psdWriteUnits(rec.name));
    // A divider gets its section mark but no identifier.
    if (rec.section == 3) {
        block(w, "lsct", {0, 0, 0, 3});
    } else {
        if (rec.id == 0) {
            // Takes the smallest free number: with 1, 2 and 5 in use it is 3. `collect` has
            // finished by now, so a fresh number cannot collide with one a later layer keeps.
            int64_t fresh = 1;
            while (ids.count(fresh)) ++fresh;
            ids.insert(fresh);
            rec.id = fresh;
        }
        PsdWriter id;
        id.u32(rec.id);
        block(w, "lyid", id.buf);
        // A group's blend key is stored here as well as in the record's own blend field.
        if (rec.section == 1 || rec.section == 2) {
            PsdWriter section;
            section.u32(rec.section);
            section.latin1("8BIM");
            section.latin1(rec.blend);
            block(w, "lsct", section.buf);
        }
    }
    PsdWriter locks;
    locks.u32(rec.locks);
    block(w, "lspf", locks.buf);
    for (const Block& b : rec.blocks) block(w, b.first, b.second);
    w.end(extraAt, false);
}

// Unlike in `resource`, the stored length includes the padding: 5 bytes of data are announced and
// written as 8.
void PsdSaver::block(PsdWriter& w, const std::string& key, const std::vector<uint8_t>& data) {
    w.latin1("8BIM");
    w.latin1(key);
    const int64_t padded = (int64_t(data.size()) + 3) / 4 * 4;
    // The length field has four bytes here in the large form too, so the limit holds for both.
    if (padded > 0x7FFFFFFFLL) throw PsdFail::tooBig();
    w.u32(padded);
    w.bytes(data);
    w.zeros(padded - int64_t(data.size()));
}

// Writes the planes of one layer, then puts their lengths into the fields `record` left empty. It
// must therefore run after `record` for the same `rec`.
void PsdSaver::channels(PsdWriter& w, Out& rec) {
    std::vector<int64_t> lengths;
    if (rec.pixels && rec.rect.w >= 1 && rec.rect.h >= 1) {
        // The shifts pick alpha, red, green and blue out of a packed pixel, in the order of the
        // channel entries.
        lengths = rle(w, *rec.pixels, rec.rect, {24, 16, 8, 0});
    } else {
        for (int i = 0; i < 4; ++i) {
            // An empty plane is just its compression code, which makes its length 2.
            w.u16(0);
            lengths.push_back(2);
        }
    }
    if (rec.mask) {
        if (rec.maskRect.isEmpty()) {
            w.u16(0);
            lengths.push_back(2);
        } else {
            // A mask keeps its value in the lowest byte, so one plane with shift 0 is enough.
            lengths.push_back(rle(w, *rec.mask, rec.maskRect, {0})[0]);
        }
    }
    const int64_t step = 2 + (psb ? 8 : 4);
    for (size_t i = 0; i < lengths.size(); ++i) {
        // Each entry is a 2-byte channel number and a length. In the ordinary form entries are 6
        // bytes apart, so the third length is at `lengthsAt` + 14.
        const int64_t at = rec.lengthsAt + 2 + int64_t(i) * step;
        if (psb) {
            w.patch(at, PsdWriter::be64(lengths[i]));
        } else {
            if (lengths[i] > 0x7FFFFFFFLL) throw PsdFail::tooBig();
            const std::vector<uint8_t> b = PsdWriter::be64(lengths[i]);
            // The last four of the eight big-endian bytes hold the whole value, as the check above
            // has ruled out anything larger.
            w.patch(at, {b.begin() + 4, b.end()});
        }
    }
}

// Writes one plane for each shift and returns their lengths in bytes. The table of row lengths
// stands ahead of the rows, so the planes are packed in memory first. Reading 256 rows at a time
// limits how many unpacked pixels are held at once.
std::vector<int64_t> PsdSaver::rle(PsdWriter& w, const Tiles& plane, const RectI& rect,
                                   const std::vector<int>& shifts) {
    const int64_t k = int64_t(shifts.size());
    const int64_t width = rect.w;
    std::vector<Packed> packed(static_cast<size_t>(k));
    for (Packed& p : packed) p.lens.assign(size_t(rect.h), 0);
    // Worst case for a row that does not shrink: one extra byte for each started run of 128. A
    // width of 300 needs at most 303 bytes and gets 304.
    const int64_t rowRoom = width + width / 128 + 2;
    for (int64_t first = 0; first < rect.h; first += 256) {
        const int64_t rows = std::min<int64_t>(256, rect.h - first);
        const std::shared_ptr<Bitmap32> strip = plane.readRect(RectI(rect.x, rect.y + first, width, rows));
        std::vector<std::vector<uint8_t>> scratch(static_cast<size_t>(k));
        for (auto& s : scratch) s.resize(size_t(rows * rowRoom));
        std::vector<int64_t> table(size_t(rows * k), 0);
        const Bitmap32& bitmap = *strip;
        // Each plane has its own scratch buffer and its own column of `table`, so the workers
        // share nothing they write to.
        parallelFor(k, 1, [&](int64_t c) {
            std::vector<uint8_t> row(static_cast<size_t>(width));
            const int shift = shifts[size_t(c)];
            uint8_t* out = scratch[size_t(c)].data();
            for (int64_t y = 0; y < rows; ++y) {
                const uint32_t* src = bitmap.row(y);
                for (int64_t x = 0; x < width; ++x) row[size_t(x)] = uint8_t(src[x] >> shift);
                const int64_t n = Psd::pack(row.data(), width, out);
                table[size_t(y * k + c)] = n;
                out += n;
            }
        });
        for (int64_t c = 0; c < k; ++c) {
            Packed& p = packed[size_t(c)];
            int64_t sum = 0;
            for (int64_t y = 0; y < rows; ++y) {
                const int64_t n = table[size_t(y * k + c)];
                p.lens[size_t(first + y)] = n;
                sum += n;
            }
            // The packed rows lie end to end, so only the first `sum` bytes of the scratch buffer
            // are in use.
            p.data.insert(p.data.end(), scratch[size_t(c)].begin(), scratch[size_t(c)].begin() + sum);
        }
    }
    std::vector<int64_t> lengths;
    for (Packed& p : packed) {
        w.u16(1);
        for (int64_t n : p.lens) {
            if (psb) {
                w.u32(n);
            } else {
                // Row lengths have 16 bits in the ordinary form and 32 in the large one.
                if (n > 65'535) throw PsdFail::tooBig();
                w.u16(n);
            }
        }
        w.bytes(p.data);
        // Code, table and data: 10 rows packed into 500 bytes give 2 + 20 + 500 = 522 in the
        // ordinary form.
        lengths.push_back(2 + rect.h * (psb ? 4 : 2) + int64_t(p.data.size()));
        // Frees each plane once it is written, before the next goes out.
        p = Packed();
    }
    return lengths;
}

// Writes the composite plane by plane: colours, transparency if there is one, then the document's
// channels. Unlike the layer planes, all of them share one compression code and one table. The
// table is reserved as zeros and patched at the end, so packed rows go straight out.
void PsdSaver::merged(PsdWriter& w, const Bitmap32& flat, bool transparent) {
    const int64_t width = doc.width(), height = doc.height();
    const int64_t alphas = std::min<int64_t>(52, int64_t(doc.channels.size()));
    const int64_t n = (transparent ? 4 : 3) + alphas;
    const int64_t entry = psb ? 4 : 2;
    w.u16(1);
    const int64_t tableAt = w.position();
    std::vector<uint32_t> lens(size_t(n * height), 0);
    w.zeros(n * height * entry);
    std::vector<uint8_t> row(static_cast<size_t>(width));
    std::vector<uint8_t> out(static_cast<size_t>(width + width / 128 + 2));
    for (int64_t c = 0; c < n; ++c) {
        std::shared_ptr<Bitmap32> strip;
        int64_t stripAt = 0;
        for (int64_t y = 0; y < height; ++y) {
            if (c < 3 || (transparent && c == 3)) {
                // Pixels beyond `flat` count as 0: white with no alpha in a transparent picture,
                // black in an opaque one.
                const uint32_t* src = y < flat.h ? flat.row(y) : nullptr;
                const int shift = c == 3 ? 24 : 16 - 8 * int(c);
                for (int64_t x = 0; x < width; ++x) {
                    const uint32_t p = src && x < flat.w ? src[x] : 0;
                    const uint32_t v = (p >> shift) & 0xFF;
                    if (c == 3 || !transparent) {
                        row[size_t(x)] = uint8_t(v);
                    } else {
                        // The colour over white.
                        const uint32_t a = p >> 24;
                        const uint32_t t = a * v + 128;
                        // Alpha 128 and value 200 give 127 + 100 = 227. The rounded product is at
                        // most the alpha, so the sum stays within 255.
                        row[size_t(x)] = uint8_t((255 - a) + ((t + (t >> 8)) >> 8));
                    }
                }
            } else {
                const Tiles& plane = *doc.channels[size_t(c - (transparent ? 4 : 3))]->pixels;
                // One strip of up to 256 rows serves the rows that follow, so the tiles are not
                // read again for each row.
                if (!strip || y >= stripAt + strip->h) {
                    stripAt = y;
                    strip = plane.readRect(RectI(0, y, width, std::min<int64_t>(256, height - y)));
                }
                const uint32_t* src = strip->row(y - stripAt);
                for (int64_t x = 0; x < width; ++x) row[size_t(x)] = uint8_t(src[x]);
            }
            const int64_t packed = Psd::pack(row.data(), width, out.data());
            w.bytes(out.data(), size_t(packed));
            // Grouped by channel, then by row, the order in which the table lists them.
            lens[size_t(c * height + y)] = uint32_t(packed);
        }
    }
    std::vector<uint8_t> table(static_cast<size_t>(n * height * entry));
    // The entries are big-endian, four bytes each in the large form and two in the ordinary one.
    for (size_t i = 0; i < lens.size(); ++i) {
        const uint32_t v = lens[i];
        if (psb) {
            table[i * 4] = uint8_t(v >> 24);
            table[i * 4 + 1] = uint8_t(v >> 16);
            table[i * 4 + 2] = uint8_t(v >> 8);
            table[i * 4 + 3] = uint8_t(v);
        } else {
            table[i * 2] = uint8_t(v >> 8);
            table[i * 2 + 1] = uint8_t(v);
        }
    }
    w.patch(tableAt, table);
}

} // namespace vintor
