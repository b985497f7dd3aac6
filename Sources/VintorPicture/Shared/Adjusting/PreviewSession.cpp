/*
 * Holds an area's original pixels and writes changed versions of them into the live plane. Both
 * show overloads build or check a bitmap of the area's size and end in put, which writes the plane
 * before invalidating the document; restore sends the saved source the same way. Where there is a
 * selection, mixRow blends in parallel: the workers share the source and the selection, and each
 * writes its own row of the scratch bitmap. The Histogram functions stand apart, one counting
 * levels and the other finding their clipped range.
 */
#include "VintorPicture/Shared/Adjusting/PreviewSession.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Model/Document.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vintor {

// Members are initialised in the order the class declares them, so target and area must stay
// declared before source, which reads through both. By then plane has been moved from.
PreviewSession::PreviewSession(Document& d, std::shared_ptr<Tiles> plane, SelectionPtr selection, RectI rect)
    : doc(d), target(std::move(plane)), sel(std::move(selection)), area(rect),
      source(target->readRect(area)) {}

RectI PreviewSession::areaFor(const Document& doc, const Tiles& target, bool onMask) {
    const RectI base = onMask ? doc.canvas() : target.bounds();
    if (doc.selection) return doc.selection->bounds().intersect(base);
    return base;
}

namespace {

// Rows per parallel job: enough work per job that the split pays.
constexpr int64_t previewMinRows = 8;

// out[x] = Px::mix(src[x], out[x], cov[x]) for one row; coverage 0 and 255,
// by far the most common, skip the arithmetic.
void previewMixRow(const uint32_t* src, uint32_t* out, const uint8_t* cov, int64_t n) {
    int64_t x = 0;
    while (x < n) {
        // Runs of full coverage keep the result as it is.
        if (cov[x] == 255) {
            ++x;
            continue;
        }
        // A run of uncovered pixels is restored with one copy. With coverage 0, 0, 255, 128, the
        // first two are copied from src, the third is left alone and only the fourth is mixed.
        if (cov[x] == 0) {
            int64_t end = x + 1;
            while (end < n && cov[end] == 0) ++end;
            std::memcpy(out + x, src + x, size_t(end - x) * 4);
            x = end;
            continue;
        }
        out[x] = Px::mix(src[x], out[x], cov[x]);
        ++x;
    }
}

} // namespace

void PreviewSession::mixRow(int64_t y, const uint32_t* result, uint32_t* out) const {
    const int64_t w = area.w;
    const uint32_t* src = source->row(y);
    // The adjustment preview passes the same row as result and out, and memcpy must not be given
    // overlapping memory.
    if (out != result) std::memcpy(out, result, size_t(w) * 4);
    const Selection& s = *sel;
    const int64_t dy = area.y + y;
    if (dy < 0 || dy >= s.h) {
        std::memcpy(out, src, size_t(w) * 4);
        return;
    }
    // The part of the row the selection's bytes reach; the rest reads as coverage 0.
    const int64_t from = std::clamp<int64_t>(-area.x, 0, w);
    // With area.x = -3, w = 10 and a selection 5 wide, from is 3 and to is 8: columns 3 to 7 are
    // mixed and the others take the source. The lower bound from keeps the length from going
    // negative.
    const int64_t to = std::clamp<int64_t>(s.w - area.x, from, w);
    if (from > 0) std::memcpy(out, src, size_t(from) * 4);
    if (to < w) std::memcpy(out + to, src + to, size_t(w - to) * 4);
    previewMixRow(src + from, out + from, s.a + dy * s.w + area.x + from, to - from);
}

void PreviewSession::put(const Bitmap32& result) {
    target->writeRect(area.x, area.y, result);
    doc.invalidate(area);
}

Bitmap32& PreviewSession::scratch() {
    // The new bitmap starts unfilled, so a caller must write every row before put.
    if (!work || work->w != area.w || work->h != area.h)
        work = std::make_shared<Bitmap32>(area.w, area.h, Bitmap32::Unfilled{});
    return *work;
}

void PreviewSession::show(const Bitmap32& result) {
    if (area.isEmpty()) return;
    // mixRow copies area.w pixels from each result row, so a smaller bitmap would be read past its
    // end.
    if (result.w != area.w || result.h != area.h) throw std::invalid_argument("The result does not fit the area.");
    if (!sel) {
        put(result);
        return;
    }
    Bitmap32& out = scratch();
    parallelFor(area.h, previewMinRows, [&](int64_t y) { mixRow(y, result.row(y), out.row(y)); });
    put(out);
}

void PreviewSession::show(Adjustment& adjustment) {
    if (area.isEmpty()) return;
    // Compiled here, on this thread, so a failure to build the pixel function
    // is thrown to the caller rather than inside a row worker.
    uint32_t probe = 0xFF808080;
    adjustment.apply(&probe, 1);
    Bitmap32& out = scratch();
    const Bitmap32& src = *source;
    const bool mixed = bool(sel);
    parallelFor(area.h, previewMinRows, [&](int64_t y) {
        uint32_t* row = out.row(y);
        // Each row starts again from the source because apply works in place; mixing comes last,
        // as it needs the adjusted row.
        std::memcpy(row, src.row(y), size_t(area.w) * 4);
        adjustment.apply(row, area.w);
        if (mixed) mixRow(y, row, row);
    });
    put(out);
}

void PreviewSession::restore() {
    if (area.isEmpty()) return;
    put(*source);
}

std::optional<std::vector<uint8_t>> PreviewSession::mask() const {
    if (!sel || area.isEmpty()) return std::nullopt;
    std::vector<uint8_t> bytes(size_t(area.w * area.h), 0);
    const Selection& s = *sel;
    for (int64_t y = 0; y < area.h; ++y)
        for (int64_t x = 0; x < area.w; ++x) bytes[size_t(y * area.w + x)] = s.at(area.x + x, area.y + y);
    return bytes;
}

std::string PreviewSession::failureText(const std::string& title, const std::exception& error) {
    const bool memory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
    return title + " could not be applied: " + (memory ? std::string("there is not enough memory.") : error.what());
}

namespace Histogram {

std::vector<int64_t> of(const Bitmap32& bitmap, int64_t channel) {
    std::vector<int64_t> counts(256, 0);
    const int shift = channel == 1 ? 16 : channel == 2 ? 8 : channel == 3 ? 0 : -1;
    const uint32_t* p = bitmap.px;
    for (int64_t i = 0, n = bitmap.count(); i < n; ++i) {
        const uint32_t c = p[i];
        // Fully transparent pixels have no visible colour to count.
        if ((c >> 24) == 0) continue;
        ++counts[shift < 0 ? size_t(Px::lum(c)) : size_t((c >> shift) & 255)];
    }
    return counts;
}

std::optional<std::pair<int64_t, int64_t>> range(const std::vector<int64_t>& counts) {
    int64_t total = 0;
    for (int64_t c : counts) total += c;
    // For 1000 counts the threshold is 5. Below 200 the division would give 0, which even an empty
    // first bin would meet, so 1 is used. With no counts at all, the range stays 0 to 255.
    const int64_t threshold = total >= 200 ? total / 200 : 1;
    const int64_t n = std::min<int64_t>(int64_t(counts.size()), 256);
    int64_t low = 0, high = 255;
    int64_t sum = 0;
    for (int64_t i = 0; i < n; ++i) {
        sum += counts[size_t(i)];
        if (sum >= threshold) {
            low = i;
            break;
        }
    }
    sum = 0;
    for (int64_t i = n - 1; i >= 0; --i) {
        sum += counts[size_t(i)];
        if (sum >= threshold) {
            high = i;
            break;
        }
    }
    if (high - low < 4) return std::nullopt;
    return std::pair{low, high};
}

} // namespace Histogram

} // namespace vintor
