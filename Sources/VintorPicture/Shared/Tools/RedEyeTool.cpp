// The Red Eye tool's click: score, seed, growth inside the pupil's box and the
// darkening, written back through the selection as one step.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace vintor {

namespace {

// The tool table's rows of the tools of this file.
const ToolRegistration redEyeToolRows{
    {Tools::redEye, "Red Eye", "eye", "J", "Click a red pupil.", ToolSlots::heal, 4, makeTool<RedEyeTool>},
};

} // namespace

// Scores how far red stands above the stronger of green and blue, from 0 to 1. For (120, 70, 40)
// that is (120 - 80.5 - 15) / 60, about 0.41; a grey of 200 goes below zero and is clamped to 0.
float RedEyeTool::redEyeScore(uint32_t pixel) {
    const int r = Px::r(pixel), g = Px::g(pixel), b = Px::b(pixel);
    if (r < 50) return 0;
    const double s = (r - 1.15 * std::max(g, b) - 15) / 60;
    return float(std::clamp(s, 0.0, 1.0));
}

// Does all its work on the press. The pixels are changed in a bitmap read from the plane and
// written back once at the end, so each early return leaves the picture as it was.
void RedEyeTool::down(const PointerInfo& info) {
    auto h = host.lock();
    if (!h) return;
    const std::optional<PixelTarget> target = h->pixelTarget("fix");
    // Grey planes have no red to take out.
    if (!target || target->onMask || !target->tiles) return;
    Document& d = h->document();

    // The radius is rounded up and the box has a centre pixel: a size of 24 gives r = 12 and a box
    // 25 pixels wide.
    const int64_t r = ceilInt(std::clamp(size, 4.0, 400.0) * 0.5);
    const int64_t px = floorInt(info.doc.x), py = floorInt(info.doc.y);
    const RectI box = RectI(px - r, py - r, 2 * r + 1, 2 * r + 1).intersect(d.canvas());
    if (box.isEmpty()) return;
    const std::shared_ptr<Bitmap32> pixels = target->tiles->readRect(box);
    Bitmap32& bm = *pixels;
    const int64_t count = bm.count();

    std::vector<float> score(size_t(count), 0);
    for (int64_t i = 0; i < count; ++i) score[size_t(i)] = redEyeScore(bm.px[i]);

    // The reddest pixel within the pupil's circle; the first in row order on a tie.
    int64_t seed = -1;
    // The comparison is strict, so a seed must score above 0.2, which means red more than 27 above
    // 1.15 times the stronger other channel.
    float best = 0.2f;
    for (int64_t y = 0; y < bm.h; ++y)
        for (int64_t x = 0; x < bm.w; ++x) {
            // Measured in document pixels, because a box cut off by the canvas edge is no longer
            // centred on the click.
            const int64_t dx = box.x + x - px, dy = box.y + y - py;
            if (dx * dx + dy * dy > r * r) continue;
            const float s = score[size_t(y * bm.w + x)];
            if (s > best) best = s, seed = y * bm.w + x;
        }
    if (seed < 0) {
        h->toast("No red eye there. Click right on the red pupil.", false);
        return;
    }

    // Grows over the four neighbours inside the box only.
    std::vector<uint8_t> taken(size_t(count), 0);
    std::vector<int64_t> region;
    std::deque<int64_t> queue{seed};
    // Pixels are marked when they are queued, not when they are taken out, so none enters the
    // region twice and gets darkened twice.
    taken[size_t(seed)] = 1;
    while (!queue.empty()) {
        const int64_t i = queue.front();
        queue.pop_front();
        region.push_back(i);
        const int64_t x = i % bm.w, y = i / bm.w;
        const auto visit = [&](int64_t j) {
            // A lower bar than the seed's lets the fainter rim join, as long as it connects to the
            // seed. The circle is not tested here, so growth can reach the corners of the box.
            if (!taken[size_t(j)] && score[size_t(j)] > 0.05f) {
                taken[size_t(j)] = 1;
                queue.push_back(j);
            }
        };
        // The x tests stop a step sideways from wrapping round to the end of the neighbouring row.
        if (x > 0) visit(i - 1);
        if (x + 1 < bm.w) visit(i + 1);
        if (y > 0) visit(i - bm.w);
        if (y + 1 < bm.h) visit(i + bm.w);
    }

    // Darken runs k from 1 at 0 down to 0.4 at 100. Even at 0 the red is still replaced, by the
    // mean of green and blue.
    const float k = float(1.0 - (std::clamp(darken, 0.0, 100.0) / 100) * 0.6);
    for (int64_t i : region) {
        const uint32_t c = bm.px[i];
        const float s = score[size_t(i)];
        const int r0 = Px::r(c), g0 = Px::g(c), b0 = Px::b(c);
        const float tr = std::trunc(float(g0 + b0) / 2 * k);
        const float tg = std::trunc(float(g0) * k);
        const float tb = std::trunc(float(b0) * k);
        // The score sets how far a pixel moves to its target, so the rim fades out softly. With
        // darken at 50, k is 0.7 and (200, 60, 50), which scores 1, becomes (38, 42, 35).
        const auto mix = [s](int from, float to) { return uint32_t(Px::clamp(float(from) + (to - float(from)) * s)); };
        bm.px[i] = (c & 0xFF000000u) | mix(r0, tr) << 16 | mix(g0, tg) << 8 | mix(b0, tb);
    }

    Ops::apply(*target->tiles, box.x, box.y, bm, d.selection, 255, BlendMode::normal, false, true);
    d.invalidate(box);
    h->commit(name);
}

// The options bar's items

namespace ToolOptions {

namespace {

// The closures share ownership of the tool but hold the host weakly, locking it when the size
// changes. The slider limits match the clamps in RedEyeTool::down.
void addRedEyeItems(std::vector<OptionItem>& list, const std::shared_ptr<RedEyeTool>& tool,
                    const std::weak_ptr<ToolHost>& host) {
    list.push_back(item("redeye.size", "Pupil size",
                        OptionItem::Slider{4, 400, false, roundedPixels, [tool] { return tool->size; },
                                           [tool, host](double v) {
                                               tool->size = v;
                                               if (auto h = host.lock()) h->refreshPointer();
                                           }},
                        110));
    list.push_back(item("redeye.darken", "Darken",
                        OptionItem::Slider{0, 100, false, roundedPercent, [tool] { return tool->darken; },
                                           [tool](double v) { tool->darken = v; }},
                        90));
}

} // namespace

} // namespace ToolOptions

std::optional<std::vector<OptionItem>> RedEyeTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addRedEyeItems(list, ToolOptions::held(*this), host);
    return ToolOptions::hinted(std::move(list), *this);
}

} // namespace vintor
