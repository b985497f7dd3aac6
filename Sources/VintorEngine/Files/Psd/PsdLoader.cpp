/*
 * Walks a Photoshop file from front to back through one shared read position and builds the
 * document from it. run drives the load: header comes first, then the colour data, the resources,
 * the layer section and the merged image, because each section's start is known only from the
 * length before it. What header and resources find stays in the loader for the later steps and for
 * format. Soft damage in the resources or layers costs only that part, while a bad header ends the
 * load. extent follows the same sections by offset and does not move the reader.
 */
#include "VintorEngine/Files/Psd/PsdLoader.hpp"

#include "VintorBase/Ascii.hpp"
#include "VintorBase/Base64.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Files/Psd/PsdText.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorPlatform/ImageCodecs.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace vintor {

namespace {

constexpr const char* psdLoadNotPhotoshop = "This is not a Photoshop file.";
constexpr const char* psdLoadCutShort =
    "This Photoshop file is cut short: the picture in it is incomplete and could not be read.";
constexpr int64_t psdLoadMaxSide = 300'000;
// A separate limit from the side: 40,000 by 30,000 passes the side check, but its 1,200,000,000
// pixels are refused here.
constexpr int64_t psdLoadMaxPixels = 1'073'741'824;
// Names beyond these are dropped: no picture has that many alpha channels.
constexpr size_t psdLoadMaxAlphaNames = 64;

bool psdLoadAcceptedMode(int64_t mode) {
    return mode == 0 || mode == 1 || mode == 2 || mode == 3 || mode == 4 || mode == 7 || mode == 8 || mode == 9;
}

// Conversion sentence A: the picture opens as RGB and is saved as RGB.
std::string psdLoadOpenedAsRGB(const std::string& words) {
    return "This is " + words + " picture: it was opened in RGB colour, and is saved in RGB.";
}

// Conversion sentence B: the colours were converted.
std::string psdLoadConverted(const std::string& space) {
    return "This picture is in " + space + " colour: it was converted to RGB, and colours may differ a little.";
}

// Whether the profile names itself sRGB, in ASCII or UTF-16, in any case.
bool psdLoadSaysSRGB(const std::vector<uint8_t>& profile) {
    // Each letter has its zero byte first, as in big-endian UTF-16. The braces add no terminator,
    // so sizeof gives exactly 8, and the length must be passed on because the text starts with a
    // zero.
    static constexpr char wide[] = {0, 's', 0, 'r', 0, 'g', 0, 'b'};
    const std::string lower =
        asciiLower(std::string_view(reinterpret_cast<const char*>(profile.data()), profile.size()));
    return lower.find("srgb") != std::string::npos ||
           lower.find(std::string_view(wide, sizeof wide)) != std::string::npos;
}

// A name with U+0000 trimmed from both ends.
std::string psdLoadTrimNuls(const std::string& text) {
    // Text made only of zeros gives an empty name; zeros between other characters stay.
    const size_t first = text.find_first_not_of('\0');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of('\0') - first + 1);
}

} // namespace

PsdOverAllowance::PsdOverAllowance()
    : std::runtime_error("This Photoshop file is too large to open: it needs more memory than this computer can spare.") {}

PsdLoader::PsdLoader(PsdReader reader, std::function<void(int64_t)> charge)
    : r(std::move(reader)), charge(std::move(charge)) {}

// A snapshot of the loader at the moment of the call. The palette and transparent index are read
// after header, so a format taken before then holds only their defaults.
Psd::PlaneFormat PsdLoader::format() const {
    Psd::PlaneFormat f;
    f.mode = int(mode);
    f.depth = int(depth);
    f.psb = psb;
    f.palette = palette;
    f.transparentIndex = int(transparentIndex);
    f.charge = charge;
    return f;
}

void PsdLoader::header() {
    // The length is tested first so that memcmp has four bytes to read.
    if (r.len <= 3 || std::memcmp(r.p, "8BPS", 4) != 0) throw PsdFail::broken(psdLoadNotPhotoshop);
    // The fixed fields add up to 26 bytes: 4 signature, 2 version, 6 skipped, 2 channels, 4
    // height, 4 width, 2 depth and 2 mode.
    if (r.len <= 25) throw PsdFail::broken(psdLoadCutShort);
    r.pos = 4;
    const int64_t version = r.u16();
    if (version != 1 && version != 2) throw PsdFail::broken("This Photoshop file is of a kind this program does not know.");
    psb = version == 2;
    r.skip(6);
    channels = r.u16();
    // The height is stored before the width.
    h = r.i32();
    w = r.i32();
    depth = r.u16();
    mode = r.u16();
    if (w < 1 || w > psdLoadMaxSide || h < 1 || h > psdLoadMaxSide || channels < 1 || channels > 56 ||
        (depth != 1 && depth != 8 && depth != 16 && depth != 32))
        throw PsdFail::broken(psdDamaged);
    if (!psdLoadAcceptedMode(mode)) throw PsdFail::broken("This Photoshop file uses a colour mode this program cannot read.");
    // Both sides are at most 300,000, so the product cannot overflow.
    if (w * h > psdLoadMaxPixels) throw PsdFail::tooLarge();
}

// Relies on w, h, depth, channels and psb, so header must have run. Any length that cannot be
// believed gives the full size.
int64_t PsdLoader::extent(int64_t size, const ReadAt& read) const {
    // A big-endian number of n bytes at `at`; false where the file has none.
    auto number = [&](int64_t at, int n, int64_t& value) {
        uint8_t b[8];
        // Written as size - n so that a huge offset cannot overflow. It also fails when the file
        // is shorter than n, since at is then above a negative number.
        if (at < 0 || at > size - n || read(at, b, n) < n) return false;
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | b[i];
        // An eight-byte value with its top bit set turns negative here, which the section loop
        // refuses.
        value = int64_t(v);
        return true;
    };
    // Each section's length moves past it; one that runs past the end leaves
    // the file as it is, for the loader to call cut short.
    int64_t at = 26;
    int64_t length = 0;
    for (int section = 0; section < 3; ++section) {
        // Only the third section, the layers, has a wider length field in a PSB file.
        const int bytes = section == 2 && psb ? 8 : 4;
        if (!number(at, bytes, length) || length < 0 || length > size - at - bytes) return size;
        at += bytes + length;
    }
    int64_t compression = 0;
    if (!number(at, 2, compression)) return size;
    at += 2;
    // The merged image holds one plane per channel of the header.
    const int64_t planeSize = Psd::rowBytes(w, int(depth)) * h;
    const int64_t planes = channels * planeSize;
    int64_t end = at;
    if (compression == 0) {
        end = at + planes;
    } else if (compression == 1) {
        // The row table, then the rows it counts.
        const int entry = psb ? 4 : 2;
        // The table has one entry for each row of each channel: 3 channels of 1,000 rows make
        // 3,000 entries, or 6,000 bytes in a PSD. Dividing the space left tests that the table
        // fits before anything is read.
        const int64_t rows = channels * h;
        if (rows > (size - at) / entry) return size;
        end = at + rows * entry;
        // Read in pieces of at most 64 KiB. That is a multiple of both entry sizes, so no entry is
        // split between two pieces.
        std::vector<uint8_t> piece(size_t(std::min<int64_t>(rows * entry, int64_t(64) << 10)));
        // Stops once the sum passes the file's end, as the result is then size whatever the
        // remaining rows add.
        for (int64_t done = 0; done < rows * entry && end <= size;) {
            const int64_t n = std::min(int64_t(piece.size()), rows * entry - done);
            if (read(at + done, piece.data(), n) < n) return size;
            for (int64_t i = 0; i < n; i += entry) {
                int64_t count = 0;
                for (int k = 0; k < entry; ++k) count = count << 8 | piece[size_t(i + k)];
                end += count;
            }
            done += n;
        }
    } else if (compression == 2 || compression == 3) {
        // Zip data has no length of its own: it is given room for twice the
        // planes it inflates to, more than any encoder's worst case takes.
        end = at + 2 * planes + (int64_t(1) << 20);
    }
    // A compression code not handled above leaves end just after the code itself.
    return std::min(end, size);
}

std::shared_ptr<Document> PsdLoader::run() {
    header();
    doc = std::make_shared<Document>(w, h, 72.0);

    if (mode == 8) warn.push_back("This is a duotone picture: it was opened as plain greyscale, without its ink colours.");
    if (mode == 7)
        warn.push_back("This is a multichannel picture: its first three channels were opened as colours, which may not "
                       "look as intended.");
    if (mode == 0) warn.push_back(psdLoadOpenedAsRGB("a bitmap (black and white)"));
    if (mode == 1) warn.push_back(psdLoadOpenedAsRGB("a greyscale"));
    if (mode == 2) warn.push_back(psdLoadOpenedAsRGB("an indexed-colour"));
    if (mode == 4) warn.push_back(psdLoadConverted("CMYK"));
    if (mode == 9) warn.push_back(psdLoadConverted("Lab"));
    if (depth > 8) warn.push_back("This picture has " + decimal(depth) + " bits a channel: it was converted to 8.");

    // Colour mode data: only an indexed picture's palette is used.
    const int64_t colourData = r.u32();
    // Tested before the palette is read, so a false length cannot ask for more bytes than the file
    // has.
    if (colourData > r.remaining()) throw PsdFail::broken(psdLoadCutShort);
    if (mode == 2)
        palette = r.bytes(colourData);
    else
        r.skip(colourData);

    const int64_t resourceLength = r.u32();
    if (resourceLength > r.remaining()) throw PsdFail::broken(psdLoadCutShort);
    // Kept so that reading resumes at the right place even when resources stops halfway.
    const int64_t resourceEnd = r.pos + resourceLength;
    try {
        resources(resourceEnd);
    } catch (...) {
        // Only soft failures become a warning; others leave run. Settings read before the damage
        // stay in use.
        if (!PsdFail::soft(std::current_exception())) throw;
        warn.push_back("Some of the file's settings were damaged and were skipped.");
    }
    r.pos = resourceEnd;

    if (r.remaining() < (psb ? 8 : 4)) throw PsdFail::broken(psdLoadCutShort);
    const int64_t sectionLength = psb ? r.i64() : r.u32();
    // A cut section is still read up to the file's end, so layers that did arrive can be opened.
    const bool truncated = sectionLength < 0 || sectionLength > r.remaining();
    const int64_t sectionEnd = truncated ? r.len : r.pos + sectionLength;

    try {
        PsdLayers layers;
        Psd::layerSection(r, sectionEnd, psb, layers, sink);
        recs = std::move(layers.recs);
        mergedAlpha = layers.mergedAlpha;
        // Blocks skipped as damaged are not written back: a plain Save must not lose them.
        if (sink.blockTrouble) lost = true;
        linkBlocks = std::move(layers.links);
        for (const PsdGlobalBlock& block : linkBlocks) {
            // A damaged list costs only its own smart objects' sources.
            try {
                // Blocks are reached by their own recorded start, so a failure in one does not
                // shift the next.
                r.pos = block.start;
                linkList(block.start + block.length);
            } catch (...) {
                if (!PsdFail::soft(std::current_exception())) throw;
            }
        }
        buildTree();
    } catch (...) {
        if (!PsdFail::soft(std::current_exception())) throw;
        // A half-built tree is dropped whole, with the active and picked layers that may point
        // into it. readInPart is cleared too, as it spoke of layers no longer used; merged can set
        // it again.
        doc->layers.clear();
        doc->active = nullptr;
        doc->picked.clear();
        readInPart = false;
        warn.push_back("The layers in this file are damaged and could not be read; its flattened picture was opened "
                       "instead.");
        lost = true;
    }

    if (doc->layers.empty()) {
        // With the section's length beyond the file, there is no known place where the merged
        // image starts, so nothing is left to open.
        if (truncated) throw PsdFail::broken(psdLoadCutShort);
        r.pos = sectionEnd;
        merged(true);
    } else if (truncated) {
        warn.push_back("The file is cut short: some of it may be missing.");
        lost = true;
    } else if (mergedLayout().extra > 0) {
        // The layers are kept, and only the extra channels are wanted from the merged image. This
        // count lets a failed read be undone.
        const size_t before = doc->channels.size();
        try {
            r.pos = sectionEnd;
            merged(false);
        } catch (const PsdOverAllowance&) {
            throw;
        } catch (...) {
            // Removes whatever channels were added before the failure. An edit channel that
            // pointed at one of them goes back to -1, so it cannot index past the list.
            doc->channels.resize(before);
            if (doc->editChannel >= int64_t(before)) doc->editChannel = -1;
            warn.push_back("The file's alpha channels (saved selections) could not be read and were left out.");
            lost = true;
        }
    }

    // Said once for the file; a file cut short has said so already.
    if (readInPart && !truncated) {
        warn.push_back(ImageFiles::partlyRead(ImageCodecs::damageReason(ImageCodecs::Damage::endsEarly)));
        lost = true;
    }

    // Falls back to the last layer in the list when building the tree chose none.
    if (!doc->active && !doc->layers.empty()) doc->active = doc->layers.back();
    return doc;
}

void PsdLoader::resources(int64_t end) {
    // The smallest resource takes 12 bytes: 4 signature, 2 id, 2 for an empty padded name and 4
    // size.
    while (end - r.pos >= 12) {
        r.skip(4);
        const int64_t id = r.u16();
        const int64_t nameLength = r.u8();
        // The length byte and name together fill an even number of bytes. A 3-letter name needs no
        // padding, so 3 are skipped; a 4-letter one has a padding byte, so 5 are.
        r.skip(nameLength % 2 == 0 ? nameLength + 1 : nameLength);
        const int64_t size = r.u32();
        if (size > end - r.pos) throw PsdFail::end();
        const int64_t start = r.pos;
        const int64_t stop = start + size;
        switch (id) {
        case 1005:
            if (size >= 6) {
                // The resolution is fixed point with 16 fraction bits: 4,718,592 / 65,536 is 72.
                // Unit 2 means per centimetre, so it is multiplied by 2.54 to give dots per inch.
                // A result out of range leaves the document's 72.
                double x = double(r.u32()) / 65536.0;
                if (r.u16() == 2) x *= 2.54;
                // Halves go to even under the default rounding mode.
                if (x > 1 && x < 20'000) doc->dpi = std::nearbyint(x * 100) / 100;
            }
            break;
        case 1006:
            if (size >= 1) {
                while (r.pos < stop && alphaNames.size() < psdLoadMaxAlphaNames) {
                    const int64_t n = r.u8();
                    // A name running past the resource ends the list; the names before it are
                    // kept.
                    if (n > stop - r.pos) break;
                    alphaNames.push_back(r.ascii(n));
                }
                firstAlphaName.reset();
                if (!alphaNames.empty()) firstAlphaName = alphaNames.front();
            }
            break;
        case 1024:
            if (size >= 2) target = r.u16();
            break;
        case 1026:
            if (size >= 2 && size <= 131'072) {
                std::vector<int64_t> groups;
                groups.reserve(size_t(size / 2));
                // Two bytes an entry, with an odd last byte ignored. The list is handed over only
                // once complete, so a failed read leaves linkGroups as it was.
                for (int64_t i = 0; i < size / 2; ++i) groups.push_back(r.u16());
                linkGroups = std::move(groups);
            }
            break;
        case 1037:
            if (size >= 4) globalAngle = double(r.i32());
            break;
        case 1039:
            if (size >= 128 && size <= 16'777'215 && mode == 3) {
                std::vector<uint8_t> profile = r.bytes(size);
                // This break leaves the switch, so an sRGB or non-RGB profile is passed over
                // without a note.
                if (!Psd::rgbProfile(profile) || psdLoadSaysSRGB(profile)) break;
                // Base64 turns each 3 bytes, or the rest of them, into 4 characters: 128 bytes
                // give 130 / 3 = 43 groups, or 172. It is charged before the text is made.
                if (charge) charge((size + 2) / 3 * 4);
                doc->meta[Psd::profileKey] = base64(profile);
                notes.push_back("The picture has a colour profile of its own (not sRGB): it is kept and saved back "
                                "with the picture, but colours are shown here as sRGB.");
            }
            break;
        case 1045:
            if (size >= 4) {
                std::vector<std::string> names;
                while (stop - r.pos >= 4 && names.size() < psdLoadMaxAlphaNames) {
                    // Looks ahead at the count of two-byte units to see that the name fits in this
                    // resource, then steps back 4 bytes because text reads the count itself.
                    const int64_t units = r.u32();
                    if (units * 2 > stop - r.pos) break;
                    r.skip(-4);
                    names.push_back(psdLoadTrimNuls(r.text()));
                }
                unicodeAlphaNames = std::move(names);
            }
            break;
        case 1047:
            if (size >= 2) transparentIndex = r.u16();
            break;
        default: break;
        }
        // Sets the position from the stated size, so a case may read less than its resource or
        // nothing at all.
        r.pos = stop;
        // Data of odd size is followed by a padding byte: 5 bytes take up 6. The last resource may
        // lack it.
        if (size % 2 == 1 && r.pos < end) r.skip(1);
    }
}

bool Psd::rgbProfile(const std::vector<uint8_t>& profile) {
    // The size test comes first and keeps the four indexes in range for a short profile.
    return profile.size() >= 128 && profile.size() <= 16'777'215 && profile[16] == 'R' && profile[17] == 'G' &&
           profile[18] == 'B' && profile[19] == ' ';
}

} // namespace vintor
