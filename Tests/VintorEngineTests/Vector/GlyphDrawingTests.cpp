/*
 * Draws the same glyphs twice, once through Vector's own compositing and once through Cairo, and
 * demands identical pixels. At the level of runs, faceNamed finds a font, runOf places and
 * disturbs its glyphs, and sameBothWays draws them on two equal backdrops and reports which
 * GlyphWay was taken. At the level of whole texts, drawnTiles renders a TextLayer with own glyphs
 * switched on or off. That switch outlasts a call, so it has to be set back to on after each
 * drawing.
 */
#include "VintorEngine/Vector/GlyphDrawing.hpp"
#include "VintorEngine/Vector/Render.hpp"

#include "VintorEngine/Model/Layers.hpp"

#include <cairo-ft.h>
#include <cairo.h>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vintor {
namespace {

using Vector::GlyphWay;

// The caller owns the returned face and must destroy it. Fontconfig answers with its closest
// match, so a missing family gives another font rather than an error.
cairo_font_face_t* faceNamed(const char* family) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddBool(pattern, FC_ANTIALIAS, FcTrue);
    FcPatternAddBool(pattern, FC_HINTING, FcFalse);
    // FcFontMatch expects a pattern that has been through both substitutions, the configuration's
    // first and then the defaults.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match ? match : pattern);
    if (match) FcPatternDestroy(match);
    return face;
}

// A surface with something under the text: clear, opaque and translucent
// stripes.
std::vector<uint32_t> backdrop(int w, int h) {
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Stripes change every 23 pixels across and every 17 down: (0, 0) is band 0, (23, 0)
            // band 1 and (23, 17) band 2.
            const int band = (x / 23 + y / 17) % 3;
            // ARGB32 holds premultiplied colour, so no channel may exceed alpha: 0x80402010 has
            // alpha 128 over 64, 32 and 16.
            px[size_t(y) * size_t(w) + size_t(x)] = band == 0 ? 0u : band == 1 ? 0xFF3A6F21u : 0x80402010u;
        }
    return px;
}

struct GlyphRunOf {
    std::vector<cairo_glyph_t> glyphs;
};

// The glyphs of text in the font, their advances stretched by spread and every
// position moved by (dx, dy).
GlyphRunOf runOf(cairo_scaled_font_t* font, const char* text, double x, double y, double spread, double dx, double dy) {
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    // The length -1 means the text ends at its NUL. As glyphs is null on entry, Cairo allocates
    // the array, which has to go back through cairo_glyph_free once copied.
    cairo_scaled_font_text_to_glyphs(font, x, y, text, -1, &glyphs, &count, nullptr, nullptr, nullptr);
    GlyphRunOf run;
    // Stretching is measured from the run's start, which stays put: with x = 6, a glyph at 26 and
    // spread 0.55 it lands at 6 + 20 * 0.55 = 17, before dx. Heights are moved but not stretched.
    for (int i = 0; i < count; ++i)
        run.glyphs.push_back({glyphs[i].index, x + (glyphs[i].x - x) * spread + dx, glyphs[i].y + dy});
    cairo_glyph_free(glyphs);
    return run;
}

// Draws the run both ways onto copies of one backdrop; true when the bytes
// agree.
bool sameBothWays(cairo_font_face_t* face, double size, uint32_t colour, const GlyphRunOf& run, double tx, double ty,
                  GlyphWay& way) {
    constexpr int w = 320, h = 150;
    std::vector<uint32_t> a = backdrop(w, h), b = a;
    auto draw = [&](std::vector<uint32_t>& px, bool own) {
        // The surface draws straight into the vector's memory with a stride of 4 * w bytes, so px
        // must neither move nor be resized while it lives.
        cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(px.data()),
                                                                 CAIRO_FORMAT_ARGB32, w, h, 4 * w);
        cairo_t* cr = cairo_create(s);
        cairo_translate(cr, tx, ty);
        Vector::setGreyText(cr);
        cairo_set_font_face(cr, face);
        cairo_set_font_size(cr, size);
        // Cairo takes separate components from 0 to 1, not premultiplied, so the 0xAARRGGBB word
        // is split here.
        cairo_set_source_rgba(cr, ((colour >> 16) & 255) / 255.0, ((colour >> 8) & 255) / 255.0, (colour & 255) / 255.0,
                              (colour >> 24) / 255.0);
        if (own) {
            Vector::showGlyphs(cr, run.glyphs.data(), int(run.glyphs.size()));
            // Read directly after the call it describes, before another run can replace the
            // answer. The Cairo branch leaves way alone.
            way = Vector::lastGlyphWay();
        } else {
            cairo_show_glyphs(cr, run.glyphs.data(), int(run.glyphs.size()));
        }
        cairo_destroy(cr);
        // Pending drawing must reach the memory before the vectors are compared.
        cairo_surface_flush(s);
        cairo_surface_destroy(s);
    };
    draw(a, false);
    draw(b, true);
    // Compares the whole surface, so a stray write far from the glyphs also counts as a
    // difference.
    return a == b;
}

// Runs drawn here give Cairo's own bytes, both ways of compositing taken: fonts
// and sizes, glyphs packed until they overlap and spread apart, marks stacked
// on letters, positions on and beside half pixels and off the surface's edges,
// four colours over a backdrop; what cannot be repeated (a translucent colour)
// is left to Cairo.
TEST(GlyphDrawing, RunsDrawnHereMatchCairo) {
    const char* const families[] = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Liberation Serif"};
    const char* const texts[] = {"AVATAR Wave kerning", "ffi lines, type\xE2\x80\x94quickly",
                                 "e\xCC\x81\xCC\x82 a\xCC\x8A", "Tj.,;:!?"};
    const double sizes[] = {7, 11.5, 31, 48, 97.25};
    const double spreads[] = {0.55, 1.0, 1.6};
    const double shifts[] = {0, 0.5, -0.5, 0.25, 0.4999999, 0.75};
    const uint32_t colours[] = {0xFF000000u, 0xFFFFFFFFu, 0xFF204080u, 0xFFC02010u};
    std::map<GlyphWay, int> ways;
    int cases = 0;
    for (const char* family : families) {
        cairo_font_face_t* face = faceNamed(family);
        ASSERT_EQ(cairo_font_face_status(face), CAIRO_STATUS_SUCCESS);
        for (double size : sizes) {
            cairo_matrix_t m, ctm;
            cairo_matrix_init_scale(&m, size, size);
            cairo_matrix_init_identity(&ctm);
            cairo_font_options_t* options = cairo_font_options_create();
            cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
            cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
            // Unrounded advances leave glyphs at fractional positions. This scaled font only
            // places them; each drawing sets the face and size on its own context.
            cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
            cairo_scaled_font_t* font = cairo_scaled_font_create(face, &m, &ctm, options);
            cairo_font_options_destroy(options);
            for (const char* text : texts)
                for (double spread : spreads)
                    for (double shift : shifts) {
                        // The running number varies colour, placement and translation without
                        // multiplying the cases. Number 35 takes colour 3, starts at -0.3 * size
                        // across and 0.3 * size down, gets no vertical shift as 35 % 3 is 2, and
                        // is translated by (13, -5) once the signs are turned below.
                        const int k = cases++;
                        const uint32_t colour = colours[k % 4];
                        // Now and then placed across the top left corner.
                        const double x = k % 5 == 0 ? -0.3 * size : 6, y = k % 7 == 0 ? 0.3 * size : 0.9 * size + 8;
                        const GlyphRunOf run = runOf(font, text, x, y, spread, shift, k % 3 == 0 ? shift : 0);
                        const double tx = k % 2 ? -13 : 0, ty = k % 2 ? 5 : 0;
                        GlyphWay way = GlyphWay::cairo;
                        EXPECT_TRUE(sameBothWays(face, size, colour, run, -tx, -ty, way))
                            << family << " " << size << " \"" << text << "\" spread " << spread << " shift " << shift;
                        ++ways[way];
                    }
            cairo_scaled_font_destroy(font);
        }
        cairo_font_face_destroy(face);
    }
    // Both of Cairo's ways are repeated here, and nearly nothing is left to it.
    EXPECT_GT(ways[GlyphWay::each], cases / 10);
    // The loops make 4 * 5 * 4 * 3 * 6 = 1440 cases, so each way must be taken more than 144
    // times. A way never seen reads as 0 from the map and fails.
    EXPECT_GT(ways[GlyphWay::masked], cases / 10);
    EXPECT_LT(ways[GlyphWay::cairo], cases / 10);

    cairo_font_face_t* face = faceNamed("DejaVu Sans");
    cairo_matrix_t m, ctm;
    cairo_matrix_init_scale(&m, 30, 30);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_scaled_font_t* font = cairo_scaled_font_create(face, &m, &ctm, options);
    cairo_font_options_destroy(options);
    // Starts as something other than the expected answer, so the check below shows that the call
    // really reported cairo.
    GlyphWay way = GlyphWay::each;
    EXPECT_TRUE(sameBothWays(face, 30, 0x80204080u, runOf(font, "translucent", 5, 60, 1, 0, 0), 0, 0, way));
    EXPECT_EQ(way, GlyphWay::cairo);
    cairo_scaled_font_destroy(font);
    cairo_font_face_destroy(face);
}

std::shared_ptr<Tiles> drawnTiles(const TextSpec& spec, bool own) {
    Vector::setOwnGlyphsForTesting(own);
    auto layer = std::make_shared<TextLayer>();
    *layer->text = spec;
    Vector::render(*layer);
    // Put back at once, or later drawings would go on without own glyphs.
    Vector::setOwnGlyphsForTesting(true);
    return layer->pixels;
}

// Whole texts drawn with glyphs composited here or all by Cairo come out the
// same: a paragraph over several rows of tiles, tracked, translucent,
// underlined, turned, small and large, in a serif.
TEST(GlyphDrawing, TextsDrawTheSameTiles) {
    std::string words;
    while (words.size() < 900) words += "layer picture AVATAR wave kerning Tj, ffi quickly \xC3\xA9t\xC3\xA9 ";
    struct Case {
        const char* font;
        double size;
        uint32_t colour;
        double tracking, angle;
        bool underline;
    };
    const Case cases[] = {
        {"DejaVu Sans", 48, 0xFF000000u, 0, 0, false},   {"DejaVu Sans", 13.5, 0xFF204080u, 0, 0, false},
        {"DejaVu Serif", 36, 0xFFFFFFFFu, 0, 0, true},   {"DejaVu Sans", 40, 0xFF102030u, 50, 0, false},
        {"DejaVu Sans", 30, 0x80C02010u, 0, 0, false},   {"DejaVu Sans", 30, 0xFF000000u, 0, 17, false},
        {"DejaVu Sans", 120, 0xFF336699u, -20, 0, false}};
    for (const Case& c : cases) {
        TextSpec spec;
        spec.text = words;
        spec.font = c.font;
        spec.size = c.size;
        spec.color = c.colour;
        spec.tracking = c.tracking;
        spec.angle = c.angle;
        spec.underline = c.underline;
        spec.boxWidth = 700;
        // The two drawings run one after the other, left to right, so their settings of the switch
        // cannot mix.
        const auto cairoOnly = drawnTiles(spec, false), here = drawnTiles(spec, true);
        const RectI area = cairoOnly->bounds();
        // An empty area would let the pixel comparison pass with nothing compared.
        ASSERT_FALSE(area.isEmpty()) << c.font << " " << c.size;
        // The pixels below are read only inside the area of Cairo's drawing; this catches own
        // glyphs that reach into other tiles.
        EXPECT_EQ(cairoOnly->tileBounds(), here->tileBounds()) << c.font << " " << c.size;
        EXPECT_EQ(cairoOnly->readRect(area)->pixels(), here->readRect(area)->pixels()) << c.font << " " << c.size;
    }
}

}  // namespace
}  // namespace vintor
