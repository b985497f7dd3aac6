// Peer: Pango lays out the benchmark paragraph in DejaVu Sans wrapped at a width
// and draws it through pangocairo into a Cairo image of the layout's size, with
// grey antialiasing and no hinting, as our text drawing does; with a tracking
// (thousandths of the size) the letters are spaced by Pango's letter spacing.
// A run takes a few milliseconds, so each rep is the mean of runs over half a
// second, as our side is timed.
// Usage: peer_pango_text <width> <pixel size> [tracking] [--reps N] [--threads T]; prints seconds=<median>.

#include "peers/PangoParagraph.hpp"
#include "peers/PeerMain.hpp"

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
    const vintor::bench::PangoParagraph paragraph(size);
    return vintor::bench::timeRepsFor(options.reps, 0.5, [&]() -> double {
        const auto start = std::chrono::steady_clock::now();
        PangoContext* context = nullptr;
        PangoLayout* layout = paragraph.layOut(width, context);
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
