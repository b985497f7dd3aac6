#include "VintorEngine/Segment/Refine.hpp"

#include <algorithm>

namespace vintor::Segment {

// Until the refinement proper lands: the mask made hard, nothing redrawn.
void refineCore(const Bitmap32& picture, const uint8_t* mask, double, double, bool dropClear,
                const CancelToken& cancel, const Progress& progress, uint8_t* into) {
    cancel.check();
    const int64_t n = picture.w * picture.h;
    for (int64_t i = 0; i < n; ++i) {
        const bool clear = dropClear && (picture.px[i] >> 24) == 0;
        into[i] = (mask[i] >= 128 && !clear) ? 255 : 0;
    }
    if (progress) progress(1);
}

SelectionPtr refine(const Bitmap32& picture, const Selection& sel, double radius, double smooth,
                    const CancelToken& cancel) {
    auto out = std::make_shared<Selection>(picture.w, picture.h);
    if (sel.w == picture.w && sel.h == picture.h)
        refineCore(picture, sel.a, radius, smooth, false, cancel, nullptr, out->a);
    return out;
}

} // namespace vintor::Segment
