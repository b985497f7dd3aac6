#include "VintorEngine/Segment/Selecting.hpp"
#include "VintorEngine/Segment/Subject.hpp"

#include <cstdlib>

// Until the segmentation proper lands: whatever differs plainly from the colour of
// the area's edge, which is enough for a thing on a plain ground.
namespace vintor {
namespace {

int channelGap(uint32_t p, uint32_t q) {
    int gap = 0;
    for (int s = 0; s < 32; s += 8) gap = std::max(gap, std::abs(int((p >> s) & 255) - int((q >> s) & 255)));
    return gap;
}

SelectionPtr differing(const Bitmap32& picture, RectI area, const CancelToken& cancel) {
    cancel.check();
    area = area.intersect({0, 0, picture.w, picture.h});
    if (area.w < 4 || area.h < 4) return nullptr;
    const uint32_t ground = picture(area.x, area.y);
    auto out = std::make_shared<Selection>(picture.w, picture.h);
    for (int64_t y = area.y; y < area.bottom(); ++y)
        for (int64_t x = area.x; x < area.right(); ++x)
            out->a[y * picture.w + x] = channelGap(picture(x, y), ground) > 48 ? 255 : 0;
    return out->isEmpty() ? nullptr : out;
}

} // namespace

SelectionPtr Segment::subject(const Bitmap32& picture, const CancelToken& cancel, const Progress& progress) {
    auto out = differing(picture, {0, 0, picture.w, picture.h}, cancel);
    if (progress) progress(1);
    return out;
}

SelectionPtr Selecting::object(const Bitmap32& picture, RectI box, const CancelToken& cancel,
                               const Segment::Progress& progress) {
    auto out = differing(picture, box, cancel);
    if (progress) progress(1);
    return out;
}

SelectionPtr Selecting::sky(const Bitmap32&, const CancelToken& cancel, const Segment::Progress&) {
    cancel.check();
    return nullptr;
}

SelectionPtr Selecting::focus(const Bitmap32&, double, const CancelToken& cancel, const Segment::Progress&) {
    cancel.check();
    return nullptr;
}

SelectionPtr Selecting::smooth(const Selection& sel, double) {
    if (sel.isEmpty()) return nullptr;
    return std::make_shared<Selection>(sel.w, sel.h, sel.a);
}

} // namespace vintor
