// Drawing page 10 of a 20-page Letter PDF at 300 ppi (2550 x 3300 pixels),
// opened from its file, against poppler's pdftoppm drawing the same page
// into a PPM file. Cairo writes the PDF: every page has stroked and filled
// curves, linear and radial gradients, half-transparent shapes and two
// columns of text.

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Files/Pdf/PdfPages.hpp"

#include <benchmark/benchmark.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path folder = "/tmp/vintor-bench-pdf";
const fs::path pdfFile = folder / "pages.pdf";
constexpr int pages = 20;
// Counted from 1, as it is printed on the page and handed to the peer; our renderer is given page
// - 1.
constexpr int page = 10;
constexpr double ppi = 300;

// A reproducible walk of numbers in [0, 1).
struct Walk {
    // Unsigned, so the multiply and add in next() wrap modulo 2^32 by definition.
    uint32_t state;
    double next() {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits over 2^24: the largest result is 16777215 / 16777216, which stays below
        // 1.
        return double(state >> 8) / double(1 << 24);
    }
};

void drawPage(cairo_t* cr, int number) {
    // Seeded from the page number alone (page 1 starts at 7920, page 10 at 79191), so pages differ
    // from each other.
    Walk walk{uint32_t(number) * 7919u + 1};
    // Gradient bands across the top and a radial glow.
    cairo_pattern_t* band = cairo_pattern_create_linear(36, 0, 576, 0);
    cairo_pattern_add_color_stop_rgb(band, 0, 0.1, 0.3, 0.8);
    cairo_pattern_add_color_stop_rgb(band, 0.5, 0.9, 0.7, 0.2);
    cairo_pattern_add_color_stop_rgb(band, 1, 0.8, 0.1, 0.3);
    cairo_set_source(cr, band);
    // Spans x 36 to 576, the same ends as the gradient, so all three colour stops fall inside the
    // band.
    cairo_rectangle(cr, 36, 36, 540, 90);
    cairo_fill(cr);
    // The context holds its own reference to its source; this only gives up ours.
    cairo_pattern_destroy(band);
    cairo_pattern_t* glow = cairo_pattern_create_radial(420, 300, 10, 420, 300, 160);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 0.6, 1);
    // Alpha reaches 0 at radius 160, the radius of the circle filled below, so the glow has no
    // visible edge.
    cairo_pattern_add_color_stop_rgba(glow, 1, 0.2, 0.6, 0.4, 0);
    cairo_set_source(cr, glow);
    cairo_arc(cr, 420, 300, 160, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
    // Curves, some filled half-transparent, the rest stroked.
    for (int i = 0; i < 150; ++i) {
        const double x = 36 + walk.next() * 540, y = 140 + walk.next() * 300;
        cairo_move_to(cr, x, y);
        // Offsets run from -40 to just under 40 and count from the current point, so each of the
        // three pieces starts where the last ended.
        for (int k = 0; k < 3; ++k)
            cairo_rel_curve_to(cr, walk.next() * 80 - 40, walk.next() * 80 - 40, walk.next() * 80 - 40,
                               walk.next() * 80 - 40, walk.next() * 80 - 40, walk.next() * 80 - 40);
        cairo_set_source_rgba(cr, walk.next(), walk.next(), walk.next(), 0.4 + 0.6 * walk.next());
        // 50 of the 150 curves are filled and 100 stroked. Fill and stroke both clear the path, so
        // the next curve starts afresh.
        if (i % 3 == 0) {
            cairo_close_path(cr);
            cairo_fill(cr);
        } else {
            cairo_set_line_width(cr, 0.5 + 3 * walk.next());
            cairo_stroke(cr);
        }
    }
    // Two columns of text.
    cairo_set_source_rgb(cr, 0.05, 0.05, 0.1);
    cairo_select_font_face(cr, "DejaVu Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 9);
    const char* words = "The quick brown fox jumps over the lazy dog while pale sphinxes judge vows of black quartz.";
    for (int column = 0; column < 2; ++column)
        for (int line = 0; line < 26; ++line) {
            cairo_move_to(cr, 36 + column * 276, 470 + line * 11.5);
            // The start shifts by one character per line and returns to 0 every seventh. The
            // furthest slice ends at 6 + 52 = 58, inside the sentence, so each line has the full
            // 52 characters.
            cairo_show_text(cr, std::string(words).substr(size_t(line % 7), 52).c_str());
        }
    // The title comes last because curves starting near y 140 can climb into the band and would
    // otherwise cover it.
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 24);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, 56, 92);
    cairo_show_text(cr, ("Page " + std::to_string(number)).c_str());
}

// Writes the PDF once; an error's words, or nothing.
const std::string& madeFile() {
    // A function-local static: the first call draws the file, later ones return the same string,
    // whose c_str() therefore stays valid.
    static const std::string error = [] {
        // Taken so that a failure here doesn't throw; if the folder is missing, the surface cannot
        // open its file and its status says so.
        std::error_code made;
        fs::create_directories(folder, made);
        // Sizes are in points, 72 to the inch: 612 x 792 is 8.5 x 11 inches.
        cairo_surface_t* surface = cairo_pdf_surface_create(pdfFile.c_str(), 612, 792);
        cairo_t* cr = cairo_create(surface);
        for (int number = 1; number <= pages; ++number) {
            drawPage(cr, number);
            cairo_show_page(cr);
        }
        cairo_destroy(cr);
        // Finishing writes out the rest of the PDF, so the status is read after it to catch late
        // write errors, and before the surface is destroyed.
        cairo_surface_finish(surface);
        const cairo_status_t status = cairo_surface_status(surface);
        cairo_surface_destroy(surface);
        return status == CAIRO_STATUS_SUCCESS ? std::string() : std::string(cairo_status_to_string(status));
    }();
    return error;
}

void pdfPageRender(benchmark::State& state) {
    // Called ahead of the loop, so making the PDF is not timed.
    if (!madeFile().empty()) {
        state.SkipWithError(madeFile().c_str());
        return;
    }
    for (auto _ : state) {
        // Declared outside the try so the bitmap outlives it and can be freed while the clock is
        // stopped.
        vintor::PdfPages::Drawn drawn;
        try {
            drawn = vintor::PdfPages::render(pdfFile, page - 1, ppi, *vintor::CancelToken::none());
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            // No bitmap came back, so the size check below must not run.
            continue;
        }
        // Freeing the picture is not part of drawing it.
        state.PauseTiming();
        // 612 / 72 * 300 = 2550 and 792 / 72 * 300 = 3300.
        if (drawn.bitmap->w != 2550 || drawn.bitmap->h != 3300) state.SkipWithError("the page came out at another size");
        // Without this the bitmap would be freed at the end of the loop body, after timing
        // resumes.
        drawn.bitmap.reset();
        state.ResumeTiming();
    }
    state.SetLabel("peer=peer_pdftoppm " + pdfFile.string() + " " + std::to_string(page) + " " +
                   std::to_string(int(ppi)) + " " + (folder / "peer").string());
}
// Wall-clock time, so work on other threads counts in full; the figure is that of a single run.
BENCHMARK(pdfPageRender)->Name("pdf_page_render")->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
