/*
 * Turns the layer and mask section into layer records, giving each channel's place instead of its
 * pixels. layerSection reads the layer info, where layerInfo calls record once per layer and then
 * adds up the channel offsets; after that it walks the trailing blocks for further layer info and
 * linked-file lists. Both record and layerSection pass their block lists to blocks, which frames
 * each block and hands it to a visitor. One cursor is shared throughout, so a part with a stated
 * length is left by seeking to its stated end, however much of it was read. A bad record throws,
 * while bad block framing only adds a warning.
 */
#include "VintorEngine/Files/Psd/PsdRecords.hpp"

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Psd/PsdText.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace vintor {

namespace {

// The largest width or height, and the largest distance of left or top from zero. Beyond them
// readRect gives the empty rectangle, while record fails the whole read.
constexpr int64_t psdRecSizeLimit = 16777216;
constexpr int64_t psdRecOffsetLimit = 268435456;

constexpr std::array<std::string_view, 37> psdRecWanted = {
    "lspf", "iOpa", "vmsk", "vsms", "vstk", "SoCo", "GdFl", "PtFl", "TySh", "SoLd", "PlLd", "SoLE", "lfx2",
    "lmfx", "brit", "CgEd", "levl", "curv", "hue2", "hue ", "nvrt", "post", "thrs", "vibA", "expA", "phfl",
    "blwh", "blnc", "selc", "mixr", "grdm", "clrL", "artb", "artd", "abdd", "brst", "knko"};
// A key not listed here can still be read with an 8-byte length, because blocks tries the other
// width when the first one does not fit.
constexpr std::array<std::string_view, 15> psdRecBig = {"LMsk", "Lr16", "Lr32", "Layr", "Mt16",
                                                        "Mt32", "Mtrn", "Alph", "FMsk", "lnk2",
                                                        "lnkE", "FEid", "FXid", "PxSD", "cinf"};

// Moves to an absolute offset; outside the bytes is short data.
void psdRecSeek(PsdReader& r, int64_t at) {
    // An offset equal to the length is allowed, since a structure may end exactly where the bytes
    // do.
    if (at < 0 || at > r.len) throw PsdFail::end();
    r.pos = at;
}

// "8BIM" or "8B64" stands at `at`, wholly before `end`.
bool psdRecSignatureAt(const PsdReader& r, int64_t at, int64_t end) {
    if (at < 0 || at > std::min(end, r.len) - 4) return false;
    return std::memcmp(r.p + at, "8BIM", 4) == 0 || std::memcmp(r.p + at, "8B64", 4) == 0;
}

// A block of `length` bytes from `start` ends where the next one may begin.
bool psdRecFits(const PsdReader& r, int64_t start, int64_t length, int64_t end) {
    // Compared by subtraction, because start + length could overflow for a huge 8-byte length.
    if (length < 0 || length > end - start) return false;
    const int64_t after = start + length;
    // A block needs 12 bytes for its signature, key and shortest length. With fewer left there is
    // no next block to confirm the length by.
    if (end - after < 12) return true;
    // Up to three padding bytes may follow the data: after data ending at 101 the next signature
    // may stand at 101, 102, 103 or 104.
    for (int64_t k = 0; k < 4; ++k)
        if (psdRecSignatureAt(r, after + k, end)) return true;
    return false;
}

void psdRecBroken() { throw PsdFail::broken(psdDamaged); }

// Below 18 bytes (a 16-byte rectangle, the default and the flags) the record gets no mask. The
// caller has already checked that `length` fits in the record.
void psdRecMask(PsdReader& r, int64_t length, bool realChannel, PsdRec& rec) {
    const int64_t maskEnd = r.pos + length;
    if (length >= 18) {
        PsdMaskInfo m;
        m.rect = Psd::readRect(r);
        m.def = int(r.u8());
        m.flags = int(r.u8());
        // The second mask takes another 18 bytes, hence 36. It is read only when the record lists
        // a channel with id -3, which `realChannel` reports.
        if (length >= 36 && realChannel) {
            r.u8();
            m.realDefault = int(r.u8());
            m.realRect = Psd::readRect(r);
            m.hasReal = true;
        }
        // Two bytes are the least that matter: the byte of bits and one value.
        if ((m.flags & 0x10) && maskEnd - r.pos >= 2) {
            // Each parameter follows only when its bit is set, in the order of the bits
            // (user density, user feather, vector density, vector feather); one that
            // does not fit ends them.
            const int64_t params = r.u8();
            constexpr int64_t sizes[4] = {1, 8, 1, 8};
            for (int bit = 0; bit < 4; ++bit) {
                if (!(params & (int64_t(1) << bit))) continue;
                if (maskEnd - r.pos < sizes[bit]) break;
                if (sizes[bit] == 1) {
                    (bit == 0 ? m.density : m.vectorDensity) = int(r.u8());
                } else {
                    // The high half is read in its own statement, because two reads within one
                    // expression would have no fixed order.
                    const uint64_t high = uint64_t(r.u32());
                    if (std::bit_cast<double>(high << 32 | uint64_t(r.u32())) > 0) m.feathered = true;
                }
            }
        }
        rec.mask = m;
    }
    psdRecSeek(r, maskEnd);
}

void psdRecVisit(PsdReader& r, const std::string& key, int64_t length, PsdRec& rec) {
    if (key == "luni") {
        if (length < 4) return;
        const int64_t units = r.u32();
        // The count is in units of two bytes: 5 units need 10 bytes after the 4-byte count. A
        // count of 0 or one that does not fit leaves the record's short name in place.
        if (units != 0 && length - 4 >= 2 * units) {
            const std::vector<uint8_t> b = r.bytes(2 * units);
            rec.name = PsdText::trimNul(PsdText::utf16BE(b.data(), b.size()));
        }
    } else if (key == "lsct" || key == "lsdk") {
        if (length < 4) {
            rec.sectionCut = true;
            return;
        }
        // A complete divider block clears the mark that an earlier short one left.
        rec.sectionCut = false;
        rec.section = r.u32();
        if (length >= 12) {
            r.skip(4);
            rec.sectionBlend = r.key();
        }
    } else if (Psd::wantedKey(key) && length <= Psd::keptBlockLimit) {
        // A repeated key replaces the data kept before.
        rec.blocks[key] = r.bytes(length);
    }
}

} // namespace

namespace Psd {

const char* const blocksDamaged = "Part of the file's extra information is damaged and was skipped.";

bool wantedKey(const std::string& key) {
    return std::find(psdRecWanted.begin(), psdRecWanted.end(), key) != psdRecWanted.end();
}

bool bigKey(const std::string& key) {
    return std::find(psdRecBig.begin(), psdRecBig.end(), key) != psdRecBig.end();
}

RectI readRect(PsdReader& r) {
    // All 16 bytes are consumed before the bounds are checked, so the caller's position is right
    // even when the result is empty. The declarators run in order, which matches the file's order.
    const int64_t top = r.i32(), left = r.i32(), bottom = r.i32(), right = r.i32();
    const int64_t w = right - left, h = bottom - top;
    if (w < 0 || w > psdRecSizeLimit || h < 0 || h > psdRecSizeLimit || std::abs(left) > psdRecOffsetLimit ||
        std::abs(top) > psdRecOffsetLimit)
        return RectI::empty();
    return RectI(left, top, w, h);
}

void blocks(PsdReader& r, int64_t end, bool psb, PsdWarnings& warnings,
            const std::function<void(const std::string&, int64_t, int64_t)>& visit) {
    while (end - r.pos >= 12) {
        int64_t at = -1;
        for (int64_t k = 0; k < 4 && end - (r.pos + k) >= 12; ++k)
            if (psdRecSignatureAt(r, r.pos + k, end)) {
                at = r.pos + k;
                break;
            }
        // No signature within three bytes ends the list without a warning.
        if (at < 0) return;
        const bool wide = std::memcmp(r.p + at, "8B64", 4) == 0;
        psdRecSeek(r, at + 4);
        const std::string key = r.key();
        const bool big = psb && (wide || bigKey(key));
        const int64_t lengthAt = r.pos;
        int64_t length = r.size(big);
        int64_t start = r.pos;
        if (!psdRecFits(r, start, length, end)) {
            bool retried = false;
            // Writers disagree on which keys get 8 bytes in PSB: try the other width.
            if (psb && end - lengthAt >= (big ? 4 : 8)) {
                // For instance, an unlisted key with an 8-byte length of 100 first reads as 0, the
                // high half. No signature follows there, so the length is read again as 8 bytes
                // and gives 100.
                psdRecSeek(r, lengthAt);
                const int64_t other = r.size(!big);
                if (psdRecFits(r, r.pos, other, end)) {
                    length = other;
                    start = r.pos;
                    retried = true;
                }
            }
            if (!retried) {
                // A length that stays within `end` but has no signature after it is still
                // accepted. Only one that runs past the end stops the list.
                if (length < 0 || length > end - start) {
                    if (!warnings.blockTrouble) {
                        warnings.warn.push_back(blocksDamaged);
                        warnings.blockTrouble = true;
                    }
                    return;
                }
            }
        }
        // The retry may have moved the cursor, and the visitor may read any amount, so the
        // position is set both before and after the visit.
        psdRecSeek(r, start);
        visit(key, start, length);
        psdRecSeek(r, start + length);
    }
}

PsdRec record(PsdReader& r, int64_t end, bool psb, PsdWarnings& warnings) {
    PsdRec rec;
    rec.top = r.i32();
    rec.left = r.i32();
    rec.bottom = r.i32();
    rec.right = r.i32();
    const int64_t w = rec.right - rec.left, h = rec.bottom - rec.top;
    if (w < 0 || w > psdRecSizeLimit || h < 0 || h > psdRecSizeLimit || std::abs(rec.left) > psdRecOffsetLimit ||
        std::abs(rec.top) > psdRecOffsetLimit)
        psdRecBroken();
    const int64_t channels = r.u16();
    if (channels > 64) psdRecBroken();
    bool realChannel = false;
    for (int64_t i = 0; i < channels; ++i) {
        PsdChannel c;
        // The cast brings back negative ids: a stored 65533 becomes -3.
        c.id = int16_t(uint16_t(r.u16()));
        c.length = r.size(psb);
        if (c.length < 0 || c.length > r.len) psdRecBroken();
        realChannel = realChannel || c.id == -3;
        rec.ch.push_back(c);
    }
    if (r.key() != "8BIM") psdRecBroken();
    rec.blendKey = r.key();
    rec.opacity = int(r.u8());
    rec.clip = r.u8() != 0;
    rec.flags = int(r.u8());
    r.u8();
    const int64_t extra = r.u32();
    if (extra > end - r.pos) throw PsdFail::end();
    const int64_t extraEnd = r.pos + extra;

    const int64_t maskLength = r.u32();
    if (maskLength > extraEnd - r.pos) psdRecBroken();
    psdRecMask(r, maskLength, realChannel, rec);

    const int64_t rangesLength = r.u32();
    if (rangesLength > extraEnd - r.pos) psdRecBroken();
    const int64_t rangesEnd = r.pos + rangesLength;
    // Entries that are not stored keep 0, 0, 255, 255. With 8 bytes stored, the first two of the
    // eight entries come from the file.
    if (rangesLength >= 8) {
        std::array<uint8_t, 32> ranges{};
        for (size_t i = 0; i < ranges.size(); i += 4) {
            ranges[i + 2] = 255;
            ranges[i + 3] = 255;
        }
        const int64_t n = std::min<int64_t>(rangesLength, 32);
        const std::vector<uint8_t> stored = r.bytes(n);
        std::copy(stored.begin(), stored.end(), ranges.begin());
        rec.ranges = ranges;
    }
    psdRecSeek(r, rangesEnd);

    const int64_t nameLength = r.u8();
    rec.name = r.ascii(nameLength);
    // The length byte, name and padding together fill a multiple of 4: a name of 5 takes 1 + 5 + 2
    // = 8 bytes.
    r.skip(3 - nameLength % 4);
    if (r.pos > extraEnd) psdRecBroken();

    blocks(r, extraEnd, psb, warnings, [&](const std::string& key, int64_t, int64_t length) {
        psdRecVisit(r, key, length, rec);
    });
    psdRecSeek(r, extraEnd);
    return rec;
}

// A file holds at most 32,768 layer records (groups' ends among them): within what a saved file opens.
static_assert(int64_t(1) << 15 <= VintorFile::maxLayers);

void layerInfo(PsdReader& r, int64_t end, bool psb, PsdLayers& out, PsdWarnings& warnings) {
    if (end - r.pos < 2) return;
    const int64_t count = int16_t(uint16_t(r.u16()));
    const int64_t n = count < 0 ? -count : count;
    // Records gather in a local list, so one that throws leaves `out` untouched.
    std::vector<PsdRec> recs;
    for (int64_t i = 0; i < n; ++i) recs.push_back(record(r, end, psb, warnings));
    // Channel data follows the last record, in record and channel order. From 500, lengths 10 and
    // 20 give offsets 500 and 510, and the next layer starts at 530.
    int64_t offset = r.pos;
    for (PsdRec& rec : recs)
        for (PsdChannel& c : rec.ch) {
            c.offset = offset;
            offset += c.length;
        }
    out.mergedAlpha = count < 0;
    out.recs = std::move(recs);
}

void layerSection(PsdReader& r, int64_t end, bool psb, PsdLayers& out, PsdWarnings& warnings) {
    if (end - r.pos < (psb ? 8 : 4)) return;
    const int64_t infoLength = r.size(psb);
    // A length past the section is cut to its end. A negative one, possible only with 8 bytes,
    // reads no layers and skips to the end.
    int64_t infoEnd = end;
    if (infoLength >= 0) {
        if (infoLength <= end - r.pos) infoEnd = r.pos + infoLength;
        if (infoLength > 0) layerInfo(r, infoEnd, psb, out, warnings);
    }
    psdRecSeek(r, infoEnd);
    if (end - r.pos < 4) return;
    // When a block signature already stands here there is no global mask length, and reading one
    // would swallow the signature.
    if (!psdRecSignatureAt(r, r.pos, end)) {
        const int64_t globalMask = r.u32();
        if (globalMask > end - r.pos) return;
        r.skip(globalMask);
    }
    blocks(r, end, psb, warnings, [&](const std::string& key, int64_t start, int64_t length) {
        if (key == "Lr16" || key == "Lr32" || key == "Layr") {
            // These blocks hold the same layer info structure and count only when no records have
            // been found yet.
            if (out.recs.empty()) layerInfo(r, start + length, psb, out, warnings);
        } else if (key == "lnk2" || key == "lnk3" || key == "lnkD" || key == "lnkE") {
            out.links.push_back({key, start, length});
        }
    });
}

} // namespace Psd

} // namespace vintor
