/*
 * Wraps developed pixels in a document, makes the context for a develop without a session, and
 * decides whether an area can go through the filter. For the filter, area gives the rectangle and
 * refusal weighs it by pixels and then by the bytes from bytesFor. Sizes stop at the largest
 * 64-bit value in place of wrapping round, so a huge area still compares as too large. Nothing
 * here keeps state between calls.
 */
#include "VintorPicture/Shared/Develop/DevelopDocuments.hpp"

#include "VintorEngine/Core/MemoryBudget.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Develop/Estimates.hpp"
#include "VintorEngine/Develop/Render.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Shared/Adjusting/PreviewSession.hpp"
#include "VintorPlatform/Memory.hpp"

#include <algorithm>
#include <limits>

namespace vintor {

namespace Develop {

std::shared_ptr<Document> rawPicture(const std::filesystem::path& file, const Bitmap32& pixels) {
    auto picture = ImageFiles::backgroundDocument(pixels, 72);
    picture->name = file.filename().string();
    picture->fileURL = file;
    picture->source = ImageFiles::source(file);
    picture->history().reset("Open");
    return picture;
}

std::shared_ptr<DevelopImage> hazeCopy(const DevelopSource& src) {
    const int64_t longest = std::max(src.w, src.h);
    // Never above 1, so a small source is not enlarged. A longest side of 8000 gives 1600 / 8000 =
    // 0.2, and a source without size takes 1, which avoids dividing by zero.
    const double scale = longest > 0 ? std::min(double(hazeSide) / double(longest), 1.0) : 1.0;
    return src.scaled(RectI(0, 0, src.w, src.h), scale);
}

DevelopContext context(const DevelopSource& src) {
    DevelopContext made;
    made.scale = 1;
    made.diagonal = src.diagonal();
    made.raw = src.isRaw();
    made.baseline = src.baseline;
    made.haze = hazeOf(*hazeCopy(src));
    return made;
}

} // namespace Develop

namespace CameraRawFilter {

RectI area(const Document& doc, const Tiles& target) {
    const RectI whole = target.bounds().unionWith(doc.canvas());
    // A selection wholly outside content and canvas leaves an empty area, which counts as 0 pixels
    // and 0 bytes.
    if (doc.selection) return doc.selection->bounds().intersect(whole);
    return whole;
}

namespace {

constexpr int64_t most = std::numeric_limits<int64_t>::max();

// w x h, saturating: the union of a far-off pixel and the canvas may pass 64 bits.
int64_t pixelsOf(const RectI& area) {
    if (area.isEmpty()) return 0;
    // Tested by division, since the product itself could overflow, which is undefined for signed
    // numbers. The empty check above keeps the divisor from being zero.
    return area.h > most / area.w ? most : area.w * area.h;
}

} // namespace

int64_t bytesFor(const RectI& area) {
    const int64_t pixels = pixelsOf(area);
    if (pixels == 0) return 0;
    const int64_t saved = pixels > most / 4 ? most : pixels * 4;
    const DevelopContext start;
    const int64_t developed = Develop::renderBytes(area.w, area.h, *DevelopSettings::start(false), start);
    // Compared by subtraction for the same reason: saved may already stand at the limit, and
    // adding to it would overflow.
    return saved > most - developed ? most : saved + developed;
}

std::optional<std::string> refusal(const RectI& area, int64_t allowance) {
    // Pixels come first, so an area over both limits is refused with the pixel message and no
    // memory estimate is made.
    if (pixelsOf(area) > maxPixels) return std::string(tooManyPixelsMessage);
    if (allowance < 0) allowance = MemoryBudget::allowanceFor(platform::physicalMemory());
    if (bytesFor(area) > allowance) return std::string(tooMuchMemoryMessage);
    return std::nullopt;
}

bool nothingToFilter(const Bitmap32& saved) {
    const uint32_t* p = saved.px;
    return std::all_of(p, p + saved.count(), [](uint32_t v) { return v == 0; });
}

std::string failureText(const std::exception_ptr& error) {
    try {
        // Rethrowing is how the exception behind the pointer gets a type to catch. A null pointer,
        // or something thrown that is no std::exception, ends at the general sentence below.
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return PreviewSession::failureText(title, failure);
    } catch (...) {
    }
    return std::string(title) + " could not be applied.";
}

} // namespace CameraRawFilter

} // namespace vintor
