#include "VintorPicture/Shared/Adjusting/PreviewSession.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Model/Document.hpp"

#include <algorithm>

namespace vintor {

PreviewSession::PreviewSession(Document& d, std::shared_ptr<Tiles> plane, SelectionPtr selection, RectI rect)
    : doc(d), target(std::move(plane)), sel(std::move(selection)), area(rect),
      source(target->readRect(area)) {}

RectI PreviewSession::areaFor(const Document&, const Tiles&, bool) { return {}; }
void PreviewSession::show(const Bitmap32&) {}
void PreviewSession::show(Adjustment&) {}
void PreviewSession::restore() {}
std::optional<std::vector<uint8_t>> PreviewSession::mask() const { return std::nullopt; }

namespace Histogram {

std::vector<int64_t> of(const Bitmap32& bitmap, int64_t channel) {
    std::vector<int64_t> counts(256, 0);
    const int shift = channel == 1 ? 16 : channel == 2 ? 8 : channel == 3 ? 0 : -1;
    const uint32_t* p = bitmap.px;
    for (int64_t i = 0, n = bitmap.count(); i < n; ++i) {
        const uint32_t c = p[i];
        if ((c >> 24) == 0) continue;
        ++counts[shift < 0 ? size_t(Px::lum(c)) : size_t((c >> shift) & 255)];
    }
    return counts;
}

std::optional<std::pair<int64_t, int64_t>> range(const std::vector<int64_t>& counts) {
    int64_t total = 0;
    for (int64_t c : counts) total += c;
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
