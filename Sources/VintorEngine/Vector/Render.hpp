#pragma once

// Drawing text and shape layers from their settings into fresh tile planes,
// through Cairo: grey antialiasing, glyphs and bars opaque inside one group at
// the text's alpha, the result un-premultiplied into straight 0xAARRGGBB.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Paths.hpp"
#include "VintorEngine/Vector/Text.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

typedef struct _cairo cairo_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace vintor::Vector {

// A drawing step works in document pixels, y downwards.
using DrawingStep = std::function<void(cairo_t*)>;

// The largest side of a drawn text: larger ones are cut at the right and bottom.
constexpr int64_t maxRasterSide = 16000;

// Redraws a text or shape layer from its settings; other layers are left alone.
void render(Layer& layer);
// Replaces the layer's pixels with the drawing of its text settings.
void render(TextLayer& layer);
// Redraws the layer and, in a group, every text and shape layer inside it.
void renderTree(Layer& layer);
// Redraws every text and shape layer of the document, closed groups included.
void renderAll(const Document& doc);

// What step paints inside rect (plus a 2-pixel margin), as a new plane; empty
// for a rectangle that is empty, infinite or not finite. The step is called once
// for each row of tiles, each with its own surface, several at once: it must
// only read what it shares.
std::shared_ptr<Tiles> rasterize(const RectD& rect, const DrawingStep& step);

// Premultiplied words to straight ones: c becomes min(255, (255 c + a / 2) / a).
void unpremultiply(Bitmap32& bitmap);

// Paints one run of glyphs (those from begin up to end) at the face's size with
// its synthetic style; the run's positions are from (x, baseline).
void drawRun(cairo_t* cr, const platform::Shaping::GlyphRun& run, const Face& face, double x, double baseline,
             size_t begin = 0, size_t end = SIZE_MAX);
// Sets Cairo's font to the face at its size and slant; false when Cairo cannot open the font.
bool setGlyphFace(cairo_t* cr, const platform::FontFile& font, const Face& face);
// Cairo's face of one of our fonts, made once per font; null when Cairo cannot open it.
cairo_font_face_t* cairoFace(const platform::FontFile& font);
// Grey antialiasing without hinting, as every text is drawn.
void setGreyText(cairo_t* cr);

// Adds the path to Cairo's current path.
void addPath(cairo_t* cr, const PlatformPath& path);

// Paints the lines of a layout and their decorations in the text's colour.
void drawPlain(cairo_t* cr, const TextLayout& layout, const TextSpec& spec);

} // namespace vintor::Vector
