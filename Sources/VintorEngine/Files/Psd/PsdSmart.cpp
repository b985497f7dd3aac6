/*
 * Rebuilds placed smart objects from linked-file lists and layer blocks. linkList collects the
 * embedded files into `links` by id, and smart looks up the id named in a layer's block there, so
 * the lists have to be read before the layers. Layers that name the same id share one SmartSource,
 * on which smart also records size, page and crop. Damage inside one entry or descriptor costs
 * only that part, through psdSmartTry, and linkList notes it in `lost`.
 */
#include "VintorEngine/Files/Psd/PsdLoader.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Files/Psd/PsdDescriptor.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string_view>

namespace vintor {

namespace {

// The largest page number and corner coordinate a placed layer may give.
constexpr int64_t psdSmartPageLimit = 100'000;
constexpr double psdSmartCornerLimit = 10'000'000;
// The largest side a PSB file holds: a stored size beyond it is damage.
constexpr double psdSmartSideLimit = 300'000;

// Runs read and gives true; a failure that costs only this part gives false.
template <class F>
bool psdSmartTry(F&& read) {
    try {
        read();
        return true;
    } catch (...) {
        // A tooLarge failure, or an error of another kind such as failed allocation, goes on to
        // the caller.
        if (!PsdFail::soft(std::current_exception())) throw;
        return false;
    }
}

// One stored side of a placed source, rounded; 0 when it is no usable size.
int64_t psdSmartSide(const PsdDesc* size, const std::string& key) {
    const std::optional<double> v = size ? size->num(key) : std::nullopt;
    // The 0 returned here means "unknown": smart sets a source's size only when both sides are
    // above 0.
    if (!v || !std::isfinite(*v) || *v < 0 || *v > psdSmartSideLimit) return 0;
    return roundInt(*v);
}

// What a placed-layer descriptor or the legacy block says.
struct PsdSmartPlacement {
    std::string id;
    std::optional<std::array<double, 8>> corners;
    int64_t width = 0;
    int64_t height = 0;
    bool warped = false;
    // Page 1 and crop -1 double as "not given"; smart passes on pages from 2 and crops from 0.
    int64_t page = 1;
    int64_t crop = -1;
};

void psdSmartFromDesc(const PsdDesc& d, PsdSmartPlacement& out) {
    out.id = d.str("Idnt").value_or("");
    // The corners come from nonAffineTransform, and Trnf is used only when the first is not a list
    // of eight numbers.
    out.corners = PsdLoader::eight(d.item("nonAffineTransform"));
    if (!out.corners) out.corners = PsdLoader::eight(d.item("Trnf"));
    const std::shared_ptr<PsdDesc> size = d.obj("Sz  ");
    out.width = psdSmartSide(size.get(), "Wdth");
    out.height = psdSmartSide(size.get(), "Hght");
    if (const std::shared_ptr<PsdDesc> warp = d.obj("warp")) out.warped = !PsdLoader::plainWarp(*warp);
    // The presence of this item is enough; its content is not examined.
    if (d.item("quiltWarp")) out.warped = true;
    // A NaN page fails the comparison and leaves 1. The crop needs its own NaN test, because
    // std::clamp would pass NaN on to toInt.
    if (const std::optional<double> page = d.num("PgNm"); page && *page > 1)
        out.page = toInt(std::min(*page, double(psdSmartPageLimit)));
    if (const std::optional<double> crop = d.num("Crop"); crop && !std::isnan(*crop))
        out.crop = toInt(std::clamp(*crop, -1.0, 5.0));
}

// The placed-layer descriptor of a "SoLd" or "SoLE" block, or none.
std::shared_ptr<PsdDesc> psdSmartDesc(const std::vector<uint8_t>& block) {
    if (block.size() < 12) return nullptr;
    PsdReader r(block.data(), int64_t(block.size()), nullptr);
    // The first 8 bytes are stepped over unchecked, and the next four must hold 16 before a
    // descriptor is read. The reader borrows the block's bytes, which outlive it.
    r.pos = 8;
    if (r.u32() != 16) return nullptr;
    std::shared_ptr<PsdDesc> d;
    psdSmartTry([&] { d = Psd::readDesc(r, 0); });
    return d;
}

// The legacy "PlLd" block's identifier, page and corners.
struct PsdSmartLegacy {
    std::string id;
    int64_t page = 1;
    std::array<double, 8> corners{};
};

std::optional<PsdSmartLegacy> psdSmartLegacy(const std::vector<uint8_t>& block) {
    PsdSmartLegacy out;
    // Reads in stored order: 8 bytes stepped over, the identifier after its length byte, the page,
    // 12 more bytes stepped over, then eight doubles. A block that ends early gives nothing at
    // all, not the fields read so far. A stored page of 0 becomes 1.
    const bool read = psdSmartTry([&] {
        PsdReader r(block.data(), int64_t(block.size()), nullptr);
        r.skip(8);
        out.id = r.ascii(r.u8());
        out.page = std::clamp<int64_t>(r.u32(), 1, psdSmartPageLimit);
        r.skip(12);
        for (double& c : out.corners) c = r.f64();
    });
    if (!read) return std::nullopt;
    return out;
}

bool psdSmartCornersUsable(const std::array<double, 8>& corners) {
    return std::all_of(corners.begin(), corners.end(),
                       [](double c) { return std::isfinite(c) && std::abs(c) <= psdSmartCornerLimit; });
}

// The number under key of d; 0 when missing or not a number.
double psdSmartNum(const PsdDesc& d, const std::string& key) { return d.num(key).value_or(0); }

// Every point of a custom warp's mesh lies on the even grid of its bounds.
bool psdSmartPlainMesh(const PsdDesc& d) {
    const std::shared_ptr<PsdDesc> bounds = d.obj("bounds");
    const std::shared_ptr<PsdDesc> envelope = d.obj("customEnvelopeWarp");
    const std::shared_ptr<PsdDesc> mesh = envelope ? envelope->obj("meshPoints") : nullptr;
    const PsdValue* hv = mesh ? mesh->item("Hrzn") : nullptr;
    const PsdValue* vv = mesh ? mesh->item("Vrtc") : nullptr;
    if (!bounds || !hv || !vv || !hv->list() || !vv->list()) return false;
    const std::vector<PsdValue>& hrzn = *hv->list();
    const std::vector<PsdValue>& vrtc = *vv->list();
    const int64_t u = toInt(d.num("uOrder").value_or(4));
    const int64_t v = toInt(d.num("vOrder").value_or(4));
    const int64_t n = int64_t(hrzn.size());
    // Dividing first rejects large orders before u * v could overflow. Requiring both orders above
    // 1 also keeps u - 1 and v - 1 from being zero divisors below. The default orders of 4 and 4
    // need exactly 16 points.
    if (u <= 1 || v <= 1 || u > n || v > n / u || u * v != n || int64_t(vrtc.size()) != n) return false;
    const double top = psdSmartNum(*bounds, "Top "), left = psdSmartNum(*bounds, "Left");
    const double bottom = psdSmartNum(*bounds, "Btom"), right = psdSmartNum(*bounds, "Rght");
    // The tolerance is a hundred-thousandth of the longer side, but at least 0.01: a side of 3000
    // allows 0.03.
    const double t = std::max(0.01, std::max(right - left, bottom - top) * 0.00001);
    for (int64_t i = 0; i < v; ++i)
        for (int64_t j = 0; j < u; ++j) {
            const size_t k = size_t(i * u + j);
            const double* x = hrzn[k].num();
            const double* y = vrtc[k].num();
            if (!x || !y) return false;
            // Points run row by row. With left 0, right 300 and u = 4, the point at j = 2 must lie
            // at x = 200. The comparison is negated so that NaN counts as off the grid.
            if (!(std::abs(*x - (left + double(j) * (right - left) / double(u - 1))) <= t)) return false;
            if (!(std::abs(*y - (top + double(i) * (bottom - top) / double(v - 1))) <= t)) return false;
        }
    return true;
}

} // namespace

// Reads entries from the cursor up to `end`, adding to `links`. `end` is where the list is said to
// stop and may lie past the bytes at hand, so both limits are checked.
void PsdLoader::linkList(int64_t end) {
    // Whatever of the list is not read is lost to a later save over the file.
    auto cut = [&] {
        lost = true;
        return PsdFail::end();
    };
    while (end - r.pos >= 40) {
        const int64_t start = r.pos;
        if (r.remaining() < 8) throw cut();
        const int64_t length = r.i64();
        // Without a usable length the next entry cannot be found, so the list stops here, keeping
        // the sources already read.
        if (length < 20 || length > end - r.pos) {
            lost = true;
            return;
        }
        const int64_t entryEnd = r.pos + length;
        // A failure in here costs this entry alone, because the next position comes from the
        // entry's length and not from where reading stopped.
        const bool read = psdSmartTry([&] {
            const std::string type = r.key();
            const int64_t version = r.u32();
            const std::string id = r.ascii(r.u8());
            const std::string fileName = r.text();
            const std::string fileType = r.key();
            r.skip(4);
            const int64_t dataLength = r.i64();
            if (r.u8() != 0) {
                r.skip(4);
                // Read only to step over it, since the descriptor's length is not known
                // beforehand.
                Psd::readDesc(r, 0);
            }
            // Stays -1 for other entry types and for sizes that do not fit in the entry; these
            // give no source.
            int64_t fileLength = -1;
            if (type == "liFD") {
                if (dataLength >= 0 && dataLength <= entryEnd - r.pos) fileLength = dataLength;
            } else if (type == "liFE") {
                r.skip(4);
                Psd::readDesc(r, 0);
                if (version >= 4) r.skip(16);
                const int64_t fileSize = r.i64();
                if (version > 2 && fileSize > 0 && fileSize <= entryEnd - r.pos) fileLength = fileSize;
            }
            // The first entry of an id wins; later ones are not read at all.
            if (fileLength <= 0 || id.empty() || links.count(id)) return;
            // The tail is copied through raw pointers up to entryEnd, so the whole entry must be
            // present.
            if (entryEnd > r.len) throw PsdFail::end();
            // Head, file and tail together are exactly the entry's bytes, and they are charged
            // before being copied.
            if (charge) charge(entryEnd - start);
            const int64_t fileStart = r.pos;
            auto source = std::make_shared<SmartSource>();
            source->id = id;
            source->fileName = fileName;
            source->fileType = fileType;
            source->data = r.bytes(fileLength);
            // The head starts at `start`, so it includes the entry's own 8-byte length.
            source->photoshopHead = Bytes(r.p + start, r.p + fileStart);
            source->photoshopTail = Bytes(r.p + r.pos, r.p + entryEnd);
            links[id] = std::move(source);
        });
        if (!read) lost = true;
        // Entries are padded to a multiple of 4: a length of 21 is followed by 3 bytes. The last
        // entry may lack its padding, hence the cut to `end`.
        const int64_t next = std::min(entryEnd + (4 - length % 4) % 4, end);
        if (next > r.len) throw cut();
        r.pos = next;
    }
}

// All or nothing: a null value, a list of another length or one element that is no number gives
// none. Size and finiteness are left to the caller.
std::optional<std::array<double, 8>> PsdLoader::eight(const PsdValue* value) {
    const std::vector<PsdValue>* list = value ? value->list() : nullptr;
    if (!list || list->size() != 8) return std::nullopt;
    std::array<double, 8> out{};
    for (size_t i = 0; i < 8; ++i) {
        const double* n = (*list)[i].num();
        if (!n) return std::nullopt;
        out[i] = *n;
    }
    return out;
}

std::shared_ptr<SmartObjectLayer> PsdLoader::smart(const PsdRec& rec) {
    static constexpr std::array<std::string_view, 3> keys = {"SoLd", "SoLE", "PlLd"};
    auto block = [&](std::string_view key) -> const std::vector<uint8_t>* {
        auto it = rec.blocks.find(std::string(key));
        return it == rec.blocks.end() ? nullptr : &it->second;
    };
    if (std::none_of(keys.begin(), keys.end(), [&](std::string_view key) { return block(key) != nullptr; }))
        return nullptr;

    PsdSmartPlacement placed;
    bool described = false;
    // SoLd goes before SoLE, and a damaged first block lets the second be tried.
    for (std::string_view key : {std::string_view("SoLd"), std::string_view("SoLE")}) {
        const std::vector<uint8_t>* bytes = block(key);
        if (!bytes) continue;
        if (const std::shared_ptr<PsdDesc> d = psdSmartDesc(*bytes)) {
            psdSmartFromDesc(*d, placed);
            described = true;
            break;
        }
    }
    // The legacy block only fills gaps: the corners when none were found, the page when it is
    // still 1, and the id only when no descriptor could be read.
    const std::vector<uint8_t>* legacyBytes = block("PlLd");
    if ((!described || !placed.corners) && legacyBytes)
        if (const std::optional<PsdSmartLegacy> legacy = psdSmartLegacy(*legacyBytes)) {
            if (!described) placed.id = legacy->id;
            if (!placed.corners) placed.corners = legacy->corners;
            if (placed.page == 1) placed.page = legacy->page;
        }
    if (placed.id.empty() || !placed.corners || !psdSmartCornersUsable(*placed.corners)) return nullptr;
    auto found = links.find(placed.id);
    if (found == links.end()) return nullptr;

    const std::shared_ptr<SmartSource>& source = found->second;
    // The first layer with a usable size sets it for the shared source; later layers leave it
    // alone.
    if (source->width == 0 && placed.width > 0 && placed.height > 0) {
        source->width = placed.width;
        source->height = placed.height;
    }
    if (placed.page >= 2) source->page = placed.page;
    if (source->fileType == "PDF " && placed.crop >= 0) source->crop = placed.crop;

    auto layer = std::make_shared<SmartObjectLayer>(source);
    layer->corners = *placed.corners;
    layer->warped = placed.warped;
    // The sizes are summed and charged before any block is copied. Every block present is kept,
    // even one that could not be read.
    int64_t kept = 0;
    for (std::string_view key : keys)
        if (const std::vector<uint8_t>* bytes = block(key)) kept += int64_t(bytes->size());
    if (charge) charge(kept);
    for (std::string_view key : keys)
        if (const std::vector<uint8_t>* bytes = block(key))
            layer->photoshop.push_back({std::string(key), std::make_shared<const Bytes>(*bytes)});
    return layer;
}

bool PsdLoader::plainWarp(const PsdDesc& d) {
    const std::string style = d.str("warpStyle").value_or("");
    if (style.empty() || style == "warpNone") return true;
    if (style == "warpCustom") return psdSmartPlainMesh(d);
    // A named style counts as plain when all three amounts are practically 0. A missing amount
    // counts as 0, and NaN as a real warp.
    for (const char* key : {"warpValue", "warpPerspective", "warpPerspectiveOther"})
        if (!(std::abs(psdSmartNum(d, key)) < 0.000001)) return false;
    return true;
}

} // namespace vintor
