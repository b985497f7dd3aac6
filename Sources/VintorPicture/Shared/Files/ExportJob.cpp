/*
 * Turns one flattened picture into the bytes of an image file and keeps the choices for the next
 * export. The constructor restores format and quality from Prefs, the fields are then open to
 * editing, and make() reads them when it resamples and encodes. preview() goes through make() as
 * well, so its picture and byte count come from a real encoding at the current settings. What a
 * type supports is looked up in FileTypes by the identifier that format selects.
 */
#include "VintorPicture/Shared/Files/ExportJob.hpp"

#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"

#include <algorithm>
#include <cmath>

namespace vintor {

namespace {

// A finite stored number, else the fallback.
double stored(const std::string& key, double fallback) {
    const double v = Prefs::get(key, fallback);
    return std::isfinite(v) ? v : fallback;
}

} // namespace

const std::vector<ExportJob::Format>& ExportJob::formats() {
    static const std::vector<Format> table = [] {
        std::vector<Format> out;
        for (const FileTypes::FileType* type : FileTypes::offered(FileTypes::List::exportMenu))
            out.push_back({type->name, type->identifier});
        return out;
    }();
    return table;
}

ExportJob::ExportJob(std::shared_ptr<const Bitmap32> picture, double dpi, uint32_t matte)
    : flat(std::move(picture)), dpi(dpi), matte(matte) {
    const int64_t last = int64_t(formats().size()) - 1;
    // A stored index can lie outside the table, and type() indexes without a check, so it is
    // clamped here.
    format = std::clamp<int64_t>(toInt(stored("export.format", 0)), 0, last);
    const double q = stored("jpeg", 92);
    // Fractions are dropped and the ends held: 92.7 gives 92, 0.4 gives 1 and 250 gives 100.
    quality = q <= 1 ? 1 : q > 100 ? 100 : std::trunc(q);
    outW = flat ? flat->w : 1;
    outH = flat ? flat->h : 1;
}

bool ExportJob::hasQuality() const {
    const FileTypes::FileType* record = FileTypes::byIdentifier(type());
    return record && record->hasQuality;
}

// The writer's own rule, so the sheet never promises alpha a file drops.
bool ExportJob::keepsTransparency() const {
    const FileTypes::FileType* record = FileTypes::byIdentifier(type());
    return !record || !record->flattened;
}

std::string ExportJob::transparencyNote() {
    std::vector<std::string> flat;
    for (const Format& f : formats())
        if (const FileTypes::FileType* record = FileTypes::byIdentifier(f.type); record && record->flattened)
            flat.push_back(f.name);
    if (flat.empty()) return "";
    std::string names = flat.front();
    // The last name is joined by "and", earlier ones by commas: three names read "A, B and C
    // have".
    for (size_t i = 1; i < flat.size(); ++i) names += (i + 1 == flat.size() ? " and " : ", ") + flat[i];
    return names + (flat.size() == 1 ? " has" : " have") +
           " no transparency: clear parts become the background colour.";
}

std::pair<int64_t, int64_t> ExportJob::size(int64_t w, int64_t h) {
    w = std::clamp<int64_t>(w, 1, maxSide);
    h = std::clamp<int64_t>(h, 1, maxSide);
    // Exact: both sides are at most 30,000.
    const double factor = std::sqrt(double(w * h) / double(maxPixels));
    if (factor <= 1) return {w, h};
    // Dividing both sides by the root of the excess keeps the proportions: 30,000 x 30,000 is 9
    // times the cap, so the factor is 3 and the result 10,000 x 10,000.
    return {std::max<int64_t>(1, toInt(double(w) / factor)), std::max<int64_t>(1, toInt(double(h) / factor))};
}

std::string ExportJob::size(int64_t n) {
    if (n > 1'048'575) return fixedDecimals(double(n) / 1'048'576.0, 1) + " MB";
    if (n > 1'023) return decimal(toInt(std::round(double(n) / 1'024.0))) + " KB";
    return decimal(n) + " bytes";
}

std::vector<uint8_t> ExportJob::make() const {
    std::shared_ptr<const Bitmap32> picture = flat;
    if (!picture) throw std::runtime_error("The picture could not be prepared for saving.");
    // Only the local pointer is replaced, so flat keeps its own size and a later call resamples
    // from the original again.
    if (outW != picture->w || outH != picture->h) picture = Ops::resize(*picture, outW, outH, Resampling::lanczos);
    return ImageFiles::encode(*picture, type(), dpi, toInt(quality), matte, nullptr);
}

ExportJob::Preview ExportJob::preview(double boxW, double boxH) const {
    Preview out;
    out.data = make();
    // Decoding the encoded bytes lets the preview show what compression and flattening did to the
    // picture.
    out.bitmap = ImageFiles::decode(out.data, "The picture").bitmap;
    const double w = double(out.bitmap->w), h = double(out.bitmap->h);
    // The tighter side decides: 840 x 340 in a 420 x 340 box gives 0.5, so 420 x 170. A picture
    // that already fits is not enlarged.
    const double scale = std::min(boxH / h, boxW / w);
    if (scale < 1) {
        const int64_t sw = std::max<int64_t>(1, toInt(w * scale));
        const int64_t sh = std::max<int64_t>(1, toInt(h * scale));
        out.bitmap = Ops::resize(*out.bitmap, sw, sh, Resampling::bilinear);
    }
    return out;
}

std::string ExportJob::workingText() const {
    return decimal(outW) + " \u00D7 " + decimal(outH) + " px   \u00B7   working\u2026";
}

std::string ExportJob::sizeText(int64_t bytes) const {
    return decimal(outW) + " \u00D7 " + decimal(outH) + " px   \u00B7   " + size(bytes);
}

void ExportJob::remember() const {
    Prefs::set("export.format", double(format));
    // Another type's quality leaves the stored JPEG one alone.
    if (type() == FileTypes::jpeg) Prefs::set("jpeg", double(toInt(quality)));
}

} // namespace vintor
