#include "VintorEngine/Develop/Bands.hpp"

#include "VintorEngine/Core/Parallel.hpp"
#include "VintorPlatform/Processors.hpp"

#include <algorithm>

namespace vintor::Develop {

Rows::Rows(int64_t width)
    : r(size_t(std::max<int64_t>(1, width))), g(r.size()), b(r.size()), a(r.size()), red(r.data()), green(g.data()),
      blue(b.data()), alpha(a.data()), luminance(r.size()) {}

int64_t bandCount(int64_t count) {
    if (count <= 0) return 0;
    return std::min<int64_t>(std::max<int64_t>(1, 4 * int64_t(platform::activeProcessorCount())), count);
}

void rows(int64_t count, int64_t width, const CancelToken& cancel, const std::function<void(int64_t, Rows&)>& body) {
    const int64_t bands = bandCount(count);
    // One band per loop index: the loop makes at most 4 x processors chunks, as many as there are bands.
    parallelFor(bands, 1, [&](int64_t band) {
        Rows scratch(width);
        const int64_t end = (band + 1) * count / bands;
        for (int64_t y = band * count / bands; y < end; ++y) {
            if (cancel.isCancelled()) return;
            body(y, scratch);
        }
    });
    cancel.check();
}

} // namespace vintor::Develop
