#pragma once

// Image > Mode > Grayscale on a whole document: every colour of the layers,
// their styles, text and shapes becomes its grey (Px::lum in all three
// channels, alpha kept). Masks and paint depth are left alone. The caller
// invalidates, notifies and commits.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Tiles.hpp"

#include <cstdint>

namespace vintor {

class Document;

namespace DocOps {

// The grey of a colour, alpha unchanged.
constexpr uint32_t grey(uint32_t c) {
    const uint32_t l = uint32_t(Px::lum(c));
    return (c & 0xFF000000u) | l << 16 | l << 8 | l;
}

// The grey of count pixels from src into dst (which may be src).
void greyPixels(const uint32_t* src, uint32_t* dst, int64_t count);

// Every tile of the plane turned grey, tile-parallel; shared tiles are copied
// first, so undo states keep theirs.
void greyPlane(Tiles& plane);

// Turns the document grey. Where something could bring colour back (an
// adjustment other than Black & White, a smart object, a pattern overlay) a
// Black & White adjustment layer named "Grayscale" is added on top, unless the
// topmost layer already is one. True when that layer was added.
bool toGrayscale(Document& doc);

} // namespace DocOps

} // namespace vintor
