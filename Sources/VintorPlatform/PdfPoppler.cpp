/*
 * Opens one PDF from a caller's byte buffer, reports its page boxes and turns, and draws pages
 * into a caller's 32-bit pixels. open parses the bytes with poppler-cpp and builds a Poppler only
 * on success, so the later methods use that document without a null check. draw parses the same
 * bytes again with poppler-glib the first time it gets past its size checks, and keeps the result
 * for later draws. The public methods and the destructor take one mutex, which is not recursive,
 * so none of them may call another while holding it.
 */
#include "VintorPlatform/PdfPoppler.hpp"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>
#include <poppler/cpp/poppler-rectangle.h>
#include <poppler/glib/poppler.h>

#include <cairo.h>

#include <mutex>
#include <string>

namespace vintor::platform::Pdf {

namespace {

std::mutex& popplerLock() {
    static std::mutex lock;
    return lock;
}

// poppler-cpp writes every complaint about a damaged file to the standard error;
// the callers say what went wrong in their own words.
void quiet(const std::string&, void*) {}

// The edges go in by position, so this order must match Box's own.
Box boxOf(const poppler::rectf& r) { return {r.left(), r.top(), r.right(), r.bottom()}; }

// Portrait breaks out to the final return, which also covers a value outside the enumeration.
int degrees(poppler::page::orientation_enum turn) {
    switch (turn) {
    case poppler::page::landscape: return 90;
    case poppler::page::upside_down: return 180;
    case poppler::page::seascape: return 270;
    case poppler::page::portrait: break;
    }
    return 0;
}

} // namespace

struct Poppler::Parts {
    std::span<const uint8_t> bytes;
    std::unique_ptr<poppler::document> measured;
    // The drawing side, opened on the first draw over the same bytes.
    PopplerDocument* drawing = nullptr;
    // Set before the attempt, so with drawing still null it means that opening failed and is not
    // tried again.
    bool drawingTried = false;
};

Poppler::Poppler(std::unique_ptr<Parts> parts) : parts(std::move(parts)) {}

// The measured document is reset by hand because members are destroyed after this body, when the
// lock has already been released.
Poppler::~Poppler() {
    std::lock_guard<std::mutex> hold(popplerLock());
    if (parts->drawing) g_object_unref(parts->drawing);
    parts->measured.reset();
}

std::unique_ptr<Poppler> Poppler::open(std::span<const uint8_t> bytes, Document::Opened& how) {
    using Opened = Document::Opened;
    // Set first so that the early returns carry it; only the locked and successful paths overwrite
    // it.
    how = Opened::damaged;
    // The size is narrowed to int for the load below, so maxBytes must stay within an int's range.
    if (bytes.empty() || int64_t(bytes.size()) > maxBytes) return nullptr;
    auto parts = std::make_unique<Parts>();
    parts->bytes = bytes;
    {
        std::lock_guard<std::mutex> hold(popplerLock());
        static std::once_flag silenced;
        std::call_once(silenced, [] { poppler::set_debug_error_function(quiet, nullptr); });
        parts->measured.reset(poppler::document::load_from_raw_data(reinterpret_cast<const char*>(bytes.data()),
                                                                    int(bytes.size()), std::string(), std::string()));
        if (!parts->measured) return nullptr;
        if (parts->measured->is_locked()) {
            // parts outlives the lock's block, so the document is released here, while the lock is
            // still held.
            parts->measured.reset();
            how = Opened::locked;
            return nullptr;
        }
    }
    how = Opened::ok;
    return std::unique_ptr<Poppler>(new Poppler(std::move(parts)));
}

int Poppler::pages() const {
    std::lock_guard<std::mutex> hold(popplerLock());
    return parts->measured->pages();
}

std::optional<Page> Poppler::page(int index) const {
    std::lock_guard<std::mutex> hold(popplerLock());
    if (index < 0 || index >= parts->measured->pages()) return std::nullopt;
    // Declared after the lock guard, so the page is deleted before the mutex is released.
    std::unique_ptr<poppler::page> p(parts->measured->create_page(index));
    if (!p) return std::nullopt;
    Page page;
    page.media = boxOf(p->page_rect(poppler::media_box));
    page.crop = boxOf(p->page_rect(poppler::crop_box));
    page.bleed = boxOf(p->page_rect(poppler::bleed_box));
    page.trim = boxOf(p->page_rect(poppler::trim_box));
    page.art = boxOf(p->page_rect(poppler::art_box));
    page.rotation = degrees(p->orientation());
    return page;
}

Poppler::Drawn Poppler::draw(int index, uint32_t* pixels, int width, int height, int64_t stride, double scaleX,
                             double scaleY, double offsetX, double offsetY) const {
    // The stride is in bytes: a width of 100 needs at least 400. The upper bound is there because
    // Cairo takes it as an int.
    if (width < 1 || height < 1 || stride < int64_t(width) * 4 || stride > INT32_MAX) return Drawn::failed;
    std::lock_guard<std::mutex> hold(popplerLock());
    if (!parts->drawingTried) {
        parts->drawingTried = true;
        // Static: the bytes outlive the document.
        GBytes* data = g_bytes_new_static(parts->bytes.data(), parts->bytes.size());
        GError* error = nullptr;
        parts->drawing = poppler_document_new_from_bytes(data, "", &error);
        g_bytes_unref(data);
        if (error) g_error_free(error);
    }
    if (!parts->drawing) return Drawn::failed;
    PopplerPage* page = poppler_document_get_page(parts->drawing, index);
    if (!page) return Drawn::failed;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels),
                                                                   CAIRO_FORMAT_ARGB32, width, height, int(stride));
    cairo_t* cr = cairo_create(surface);
    // An error from creating the surface carries over into the context, so this one check covers
    // both.
    cairo_status_t status = cairo_status(cr);
    if (status == CAIRO_STATUS_SUCCESS) {
        // Clipped before the scale is set, so the rectangle is in pixels.
        cairo_rectangle(cr, 0, 0, width, height);
        cairo_clip(cr);
        // Page coordinates are shifted first and scaled second: with scaleX 2 and offsetX 10, page
        // x 15 lands on pixel x 10.
        cairo_scale(cr, scaleX, scaleY);
        cairo_translate(cr, -offsetX, -offsetY);
        // Grey coverage only: no subpixel colour fringes in straight pixels.
        cairo_font_options_t* fonts = cairo_font_options_create();
        cairo_font_options_set_antialias(fonts, CAIRO_ANTIALIAS_GRAY);
        cairo_set_font_options(cr, fonts);
        cairo_font_options_destroy(fonts);
        poppler_page_render(page, cr);
        status = cairo_status(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    g_object_unref(page);
    if (status == CAIRO_STATUS_NO_MEMORY) return Drawn::noMemory;
    return status == CAIRO_STATUS_SUCCESS ? Drawn::ok : Drawn::failed;
}

} // namespace vintor::platform::Pdf
