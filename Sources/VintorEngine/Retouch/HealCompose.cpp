// The finest level's colours written back into the output picture, mixed with the
// picture's own pixel where the hole mask only partly covers it.

#include "VintorEngine/Retouch/HealEngine.hpp"

namespace vintor::Heal {

void compose(Bitmap32& output, const Bitmap32& source, const uint8_t* hole, RectI region, RectI holeBox,
             const Level& finest, const CancelToken& cancel) {
    cancel.check();
    // Outside the hole's box every hole byte is zero: only the box is looked at.
    const RectI part = region.intersect(holeBox);
    if (part.isEmpty()) return;
    const int64_t dx = part.x - region.x, dy = part.y - region.y;
    par(part.h, cancel, rowChunk(part.w), [&](int64_t y) {
        const int64_t from = (part.y + y) * source.w + part.x;
        const F4* img = finest.img.data() + (dy + y) * finest.w + dx;
        for (int64_t x = 0; x < part.w; ++x) {
            const int m = hole[from + x];
            if (m == 0) continue;
            const uint32_t made = straightPixel(img[x]);
            output.px[from + x] = m == 255 ? made : Px::mix(source.px[from + x], made, m);
        }
    });
    cancel.check();
}

} // namespace vintor::Heal
