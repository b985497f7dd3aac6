#pragma once

#include "VintorEngine/Core/RectI.hpp"

#include <QTransform>

#include <cstdint>
#include <span>

namespace vintor {

// One display image for a turned frame: `source` (of premultiplied pixels, `stride` a row)
// drawn over `covers` (document pixels, the source's size times 1 << shift).
struct TurnedPiece {
    const uint32_t* pixels = nullptr;
    int64_t stride = 0;
    RectI source;
    RectI covers;
    int shift = 0;
    bool opaque = false;
};

// Whether drawTurned can draw these pieces into a w x h sheet, where the centre of device
// pixel (x, y) is document point toDocument.map(x + 0.5, y + 0.5).
bool canDrawTurned(std::span<const TurnedPiece> pieces, const QTransform& toDocument, int w, int h);

// How drawTurned walks the sheet: along rows, down columns (reading along the source's rows
// when turned steeply), or whichever reads the pieces along their rows. The points are the
// same each way.
enum class TurnedWalk { fastest, rows, columns };

// Rows [y0, y1) of the sheet, cleared unless `clear` is false, then the pieces laid over in
// order, each sampled bilinearly (with 8-bit weights) at the points whose centres it covers.
// Where the sheet's rows are 16-byte aligned, an opaque piece's points are written past the
// caches.
void drawTurned(uint32_t* sheet, int64_t stride, int w, int y0, int y1, const QTransform& toDocument,
                std::span<const TurnedPiece> pieces, bool clear = true, TurnedWalk walk = TurnedWalk::fastest);

}  // namespace vintor
