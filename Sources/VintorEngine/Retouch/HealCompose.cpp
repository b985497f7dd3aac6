// The finest level's colours written back into the output picture, mixed with the
// picture's own pixel where the hole mask only partly covers it.

#include "VintorEngine/Retouch/HealEngine.hpp"

namespace vintor::Heal {

void compose(Bitmap32& output, const Bitmap32& source, const uint8_t* hole, RectI region, const Level& finest,
             const CancelToken& cancel) {
    cancel.check();
    par(region.h, cancel, rowChunk(region.w), [&](int64_t y) {
        const int64_t from = (region.y + y) * source.w + region.x;
        const F4* img = finest.img.data() + y * finest.w;
        for (int64_t x = 0; x < region.w; ++x) {
            const int m = hole[from + x];
            if (m == 0) continue;
            const uint32_t made = straightPixel(img[x]);
            output.px[from + x] = m == 255 ? made : Px::mix(source.px[from + x], made, m);
        }
    });
    cancel.check();
}

} // namespace vintor::Heal
