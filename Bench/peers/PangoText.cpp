// Peer: Pango lays out the benchmark paragraph in DejaVu Sans wrapped at a width
// and draws it through pangocairo into a Cairo image of the layout's size, with
// grey antialiasing and no hinting, as our text drawing does; with a tracking
// (thousandths of the size) the letters are spaced by Pango's letter spacing.
// Usage: peer_pango_text <width> <pixel size> [tracking] [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchText.hpp"
#include "peers/PeerMain.hpp"

#include <pango/pangocairo.h>

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    int width = 0, size = 0, tracking = 0;
    vintor::bench::PeerOptions options;
    const int optionsAt = argc >= 4 && argv[3][0] != '-' ? 4 : 3;
    if (argc < 3 || !vintor::bench::parseNumber(argv[1], width) || !vintor::bench::parseNumber(argv[2], size) ||
        (optionsAt == 4 && !vintor::bench::parseNumber(argv[3], tracking)) || width <= 0 || size <= 0 ||
        !vintor::bench::parsePeerOptions(argc, argv, optionsAt, options)) {
        std::fputs("usage: peer_pango_text <width> <pixel size> [tracking] [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    vintor::bench::keepFreedMemory();
    const std::string text = vintor::bench::textParagraph();
    PangoFontMap* fonts = pango_cairo_font_map_get_default();
    cairo_font_options_t* look = cairo_font_options_create();
    cairo_font_options_set_antialias(look, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(look, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(look, CAIRO_HINT_METRICS_OFF);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(font, double(size) * PANGO_SCALE);
    return vintor::bench::timeReps(options.reps, [&]() -> double {
        const auto start = std::chrono::steady_clock::now();
        PangoContext* context = pango_font_map_create_context(fonts);
        pango_cairo_context_set_font_options(context, look);
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_text(layout, text.c_str(), int(text.size()));
        if (tracking != 0) {
            PangoAttrList* attributes = pango_attr_list_new();
            pango_attr_list_insert(attributes,
                                   pango_attr_letter_spacing_new(int(double(tracking) / 1000 * size * PANGO_SCALE)));
            pango_layout_set_attributes(layout, attributes);
            pango_attr_list_unref(attributes);
        }
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, width), h);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0, 0, 0);
        pango_cairo_show_layout(cr, layout);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const auto stop = std::chrono::steady_clock::now();
        const bool ok = h > size && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
        g_object_unref(layout);
        g_object_unref(context);
        if (!ok) {
            std::fputs("the paragraph was not laid out\n", stderr);
            return -1.0;
        }
        return std::chrono::duration<double>(stop - start).count();
    });
}
