#pragma once

// Glyphs composited as Cairo's image surfaces composite them, without Cairo's
// lock. Cairo 1.16 composites every run of glyphs, on any surface of any
// thread, under one process-wide lock of its glyph cache, so bands of a text
// drawn on several threads only took turns there. Where the drawing is a plain
// one, the same pixman calls are made here with the same arguments, the glyph
// images taken from Cairo itself, each thread with a pixman glyph cache of its
// own.

#include <cairo.h>

namespace vintor::Vector {

// Draws glyphs as cairo_show_glyphs(cr, glyphs, count) would, pixel for pixel;
// Cairo draws what this cannot repeat exactly (see GlyphWay).
void showGlyphs(cairo_t* cr, const cairo_glyph_t* glyphs, int count);

// The way the last showGlyphs on this thread went: left to Cairo; glyph by
// glyph (no ink boxes overlapping); through a mask of the whole run (boxes
// overlapping).
enum class GlyphWay { cairo, each, masked };
GlyphWay lastGlyphWay();
// Off: every run is left to Cairo, to compare the two.
void setOwnGlyphsForTesting(bool own);

}  // namespace vintor::Vector
