#pragma once

// What the Pango peers share: DejaVu Sans at a pixel size with grey
// antialiasing and no hinting, as our text drawing does, and the benchmark
// paragraph laid out in it, wrapped at a width.

#include "BenchText.hpp"

#include <pango/pangocairo.h>

#include <string>

namespace vintor::bench {

class PangoParagraph {
public:
    explicit PangoParagraph(int size) : text(textParagraph()) {
        fonts = pango_cairo_font_map_get_default();
        look = cairo_font_options_create();
        cairo_font_options_set_antialias(look, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(look, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(look, CAIRO_HINT_METRICS_OFF);
        font = pango_font_description_from_string("DejaVu Sans");
        pango_font_description_set_absolute_size(font, double(size) * PANGO_SCALE);
    }
    PangoParagraph(const PangoParagraph&) = delete;
    PangoParagraph& operator=(const PangoParagraph&) = delete;
    ~PangoParagraph() {
        pango_font_description_free(font);
        cairo_font_options_destroy(look);
    }

    // A fresh context and the paragraph laid out in it, as every run makes them;
    // the caller unrefs both.
    PangoLayout* layOut(int width, PangoContext*& context) const {
        context = pango_font_map_create_context(fonts);
        pango_cairo_context_set_font_options(context, look);
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_text(layout, text.c_str(), int(text.size()));
        return layout;
    }

    const std::string text;

private:
    PangoFontMap* fonts = nullptr;
    cairo_font_options_t* look = nullptr;
    PangoFontDescription* font = nullptr;
};

} // namespace vintor::bench
