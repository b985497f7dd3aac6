#pragma once

// A text as one vector outline: every glyph (fallback faces included) with
// the underline and strike-through bars, where the pixel renderers draw them,
// in document pixels before the text's pose. Synthetic bold is left to the
// consumer, which strokes the filled outline itself.

#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Paths.hpp"
#include "VintorEngine/Vector/Fonts.hpp"
#include "VintorPlatform/Shaping.hpp"

namespace vintor::Vector {

// The outline of the whole text; empty when it has no visible glyph and no bar.
PlatformPath letters(const TextSpec& spec);
// Appends the outlines of the line's glyphs, each from its run's own face at
// the face's size and slant, with the line's origin at (x, y).
void glyphPath(const platform::Shaping::Line& line, const Face& face, double x, double y, PlatformPath& into);

} // namespace vintor::Vector
