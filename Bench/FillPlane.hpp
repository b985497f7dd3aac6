#pragma once

// Building the benchmarks' large planes.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Core/Tiles.hpp"

#include <algorithm>
#include <cstdint>

namespace vintor::bench {

// Fills tiles from (x0, y0) with w x h pixels, row(y, out) giving row y of them; a strip of
// tile rows at a time, so building never holds a whole extra picture.
template <class RowFn>
void fillPlane(Tiles& tiles, int64_t x0, int64_t y0, int64_t w, int64_t h, RowFn&& row) {
    for (int64_t top = 0; top < h; top += Tiles::size) {
        const int64_t rows = std::min<int64_t>(Tiles::size, h - top);
        Bitmap32 strip(w, rows);
        parallelFor(rows, 8, [&](int64_t r) { row(top + r, strip.row(r)); });
        tiles.writeRect(x0, y0 + top, strip);
    }
}

} // namespace vintor::bench
