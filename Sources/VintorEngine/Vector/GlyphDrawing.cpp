#include "VintorEngine/Vector/GlyphDrawing.hpp"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <pixman.h>
#include <tuple>
#include <vector>

namespace vintor::Vector {
namespace {

thread_local GlyphWay lastWay = GlyphWay::cairo;
std::atomic<bool> ownOn{true};

// A glyph as Cairo composites it: its image cut to its ink, where its origin
// lies in it, and the box of its metrics in Cairo's 24.8 fixed point, by which
// Cairo decides whether the glyphs of a run overlap.
struct GlyphInk {
    std::vector<uint8_t> bytes;  // a8 rows of width w, stride w rounded up to 4
    int w = 0, h = 0, stride = 0;
    int originX = 0, originY = 0;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // False when Cairo's own box might round otherwise, the glyph has colours, or
    // its image could not be taken: such runs are left to Cairo.
    bool usable = false;
};

// A font at one size, keyed in every thread's pixman cache by an id never reused.
struct FontInk {
    uintptr_t id = 0;
    std::map<unsigned long, GlyphInk> glyphs;
};

struct FontKey {
    cairo_font_face_t* face;
    double xx, yy;
    bool operator<(const FontKey& o) const { return std::tie(face, xx, yy) < std::tie(o.face, o.xx, o.yy); }
};

// Glyph images kept for all threads, bounded: once full, new glyphs are left to
// Cairo.
std::mutex storeLock;
std::map<FontKey, FontInk>& store() {
    static std::map<FontKey, FontInk> fonts;
    return fonts;
}
size_t storedBytes = 0;
uintptr_t lastFontId = 0;
constexpr size_t mostStoredBytes = size_t(64) << 20;
constexpr size_t mostFonts = 512;

// Cairo's conversion of a double to 24.8 fixed point: to nearest, halves to
// even, as its addition of a large constant rounds; false just beside a half
// step, where a value worked out here one bit away from Cairo's could round the
// other way.
bool toFixed(double d, int32_t& out) {
    const double v = d * 256.0;
    if (!(std::fabs(v) < double(1 << 30))) return false;
    const double part = v - std::floor(v);
    if (part != 0.5 && std::fabs(part - 0.5) < 1e-6) return false;
    out = int32_t(std::nearbyint(v));
    return true;
}

// Cairo's rounding of glyph positions, floor(d + 1/2) taken exactly; false just
// beside a half, where its arithmetic might part from this.
bool roundPosition(double d, int& out) {
    if (!(std::fabs(d) < double(1 << 22))) return false;
    const double below = std::floor(d);
    const double part = d - below;
    if (part != 0.5 && std::fabs(part - 0.5) < 1e-9) return false;
    out = int(below) + (part >= 0.5 ? 1 : 0);
    return true;
}

int ceilDiv256(int64_t v) { return int((v + 255) >> 8); }
int floorDiv256(int64_t v) { return int(v >> 8); }

// Draws the glyph alone with Cairo, white on clear, and keeps its coverage: an
// opaque source over nothing leaves exactly the glyph's own values.
GlyphInk capture(cairo_scaled_font_t* font, unsigned long index) {
    GlyphInk ink;
    cairo_glyph_t glyph{index, 0, 0};
    cairo_text_extents_t e{};
    cairo_scaled_font_glyph_extents(font, &glyph, 1, &e);
    if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) return ink;
    if (!toFixed(e.x_bearing, ink.x1) || !toFixed(e.y_bearing, ink.y1) || !toFixed(e.x_bearing + e.width, ink.x2) ||
        !toFixed(e.y_bearing + e.height, ink.y2))
        return ink;
    constexpr int margin = 8;
    const double left = std::floor(e.x_bearing) - margin, top = std::floor(e.y_bearing) - margin;
    const double right = std::ceil(e.x_bearing + e.width) + margin, bottom = std::ceil(e.y_bearing + e.height) + margin;
    if (!(right - left < 8192 && bottom - top < 8192)) return ink;
    const int w = int(right - left), h = int(bottom - top), ox = int(-left), oy = int(-top);
    const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> held(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), &cairo_surface_destroy);
    cairo_surface_t* surface = held.get();
    cairo_t* cr = cairo_create(surface);
    cairo_set_scaled_font(cr, font);
    cairo_set_source_rgb(cr, 1, 1, 1);
    glyph.x = ox;
    glyph.y = oy;
    cairo_show_glyphs(cr, &glyph, 1);
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int rowBytes = cairo_image_surface_get_stride(surface);
    int bx1 = w, by1 = h, bx2 = 0, by2 = 0;
    bool grey = drawn && data;
    for (int y = 0; grey && y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(rowBytes));
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            // A glyph image of one coverage gives white in every channel; colours
            // (pictures, coloured fonts) are Cairo's to draw.
            if (((p >> 16) & 255) != a || ((p >> 8) & 255) != a || (p & 255) != a) grey = false;
            if (a) {
                bx1 = std::min(bx1, x);
                bx2 = std::max(bx2, x + 1);
                by1 = std::min(by1, y);
                by2 = std::max(by2, y + 1);
            }
        }
    }
    const bool inside = bx1 >= bx2 || (bx1 > 0 && by1 > 0 && bx2 < w && by2 < h);
    if (grey && inside) {
        if (bx1 < bx2) {
            ink.w = bx2 - bx1;
            ink.h = by2 - by1;
            ink.stride = (ink.w + 3) & ~3;
            ink.bytes.assign(size_t(ink.stride) * size_t(ink.h), 0);
            for (int y = 0; y < ink.h; ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(by1 + y) * size_t(rowBytes));
                for (int x = 0; x < ink.w; ++x)
                    ink.bytes[size_t(y) * size_t(ink.stride) + size_t(x)] = uint8_t(row[bx1 + x] >> 24);
            }
            ink.originX = ox - bx1;
            ink.originY = oy - by1;
        }
        ink.usable = true;
    }
    return ink;
}

// Each thread's own pixman glyph cache: compositing moves a glyph to the front
// of its cache's list, so a cache is never shared.
struct ThreadCache {
    pixman_glyph_cache_t* cache = pixman_glyph_cache_create();
    ~ThreadCache() {
        if (cache) pixman_glyph_cache_destroy(cache);
    }
};

// Cairo's test of a glyph's box against the box of those before it.
bool rangeContains(int32_t bx1, int32_t by1, int32_t bx2, int32_t by2, int32_t left, int32_t top, int32_t right,
                   int32_t bottom) {
    if (left == right || top == bottom) return false;
    return right > bx1 && left < bx2 && bottom > by1 && top < by2;
}

// The run drawn here; false when it is left to Cairo, with nothing drawn.
bool drawOwn(cairo_t* cr, const cairo_glyph_t* glyphs, int count) {
    // Later versions place glyphs at quarter pixels, with images of their own.
    if (cairo_version() >= CAIRO_VERSION_ENCODE(1, 17, 0) || cairo_status(cr) != CAIRO_STATUS_SUCCESS) return false;
    cairo_surface_t* target = cairo_get_target(cr);
    if (cairo_get_group_target(cr) != target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32 || cairo_get_operator(cr) != CAIRO_OPERATOR_OVER)
        return false;
    double offsetX = 0, offsetY = 0, scaleX = 0, scaleY = 0;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    cairo_surface_get_device_scale(target, &scaleX, &scaleY);
    if (offsetX != 0 || offsetY != 0 || scaleX != 1 || scaleY != 1) return false;
    double red = 0, green = 0, blue = 0, alpha = 0;
    cairo_pattern_t* source = cairo_get_source(cr);
    if (cairo_pattern_get_type(source) != CAIRO_PATTERN_TYPE_SOLID ||
        cairo_pattern_get_rgba(source, &red, &green, &blue, &alpha) != CAIRO_STATUS_SUCCESS || alpha != 1)
        return false;
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    if (ctm.xx != 1 || ctm.yy != 1 || ctm.xy != 0 || ctm.yx != 0 || !std::isfinite(ctm.x0) || !std::isfinite(ctm.y0))
        return false;
    const int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
    unsigned char* data = cairo_image_surface_get_data(target);
    if (!data || width <= 0 || height <= 0) return false;
    // No clip but the surface's own edges.
    {
        cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
        const bool whole = clip->status == CAIRO_STATUS_SUCCESS && clip->num_rectangles == 1 &&
                           clip->rectangles[0].x == -ctm.x0 && clip->rectangles[0].y == -ctm.y0 &&
                           clip->rectangles[0].width == width && clip->rectangles[0].height == height;
        cairo_rectangle_list_destroy(clip);
        if (!whole) return false;
    }
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
    if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS ||
        cairo_scaled_font_get_type(font) != CAIRO_FONT_TYPE_FT)
        return false;
    cairo_matrix_t scale, fontMatrix;
    cairo_scaled_font_get_scale_matrix(font, &scale);
    cairo_scaled_font_get_font_matrix(font, &fontMatrix);
    const double maxScale = std::max(scale.xx, scale.yy);
    // Uniform only: Cairo pads by its largest scale, the font's extents here by each.
    if (scale.xy != 0 || scale.yx != 0 || !(scale.xx > 0) || scale.yy != scale.xx || !(maxScale <= 10000) ||
        fontMatrix.x0 != 0 || fontMatrix.y0 != 0)
        return false;
    {
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_scaled_font_get_font_options(font, options);
        const bool grey = cairo_font_options_get_antialias(options) == CAIRO_ANTIALIAS_GRAY;
        cairo_font_options_destroy(options);
        if (!grey) return false;
    }
    // Cairo drops glyphs placed more than ten sizes off the surface, and leaves a
    // run out whose origins lie farther than a pad from it: runs near either edge
    // are left to it.
    cairo_font_extents_t fe{};
    cairo_scaled_font_extents(font, &fe);
    const double pad = std::max(fe.max_x_advance, fe.height);
    if (!(pad > 0) || !std::isfinite(pad)) return false;
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    std::vector<pixman_glyph_t> placed(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double x = glyphs[i].x + ctm.x0, y = glyphs[i].y + ctm.y0;
        if (!(x > 1 - 9 * maxScale && x < width + 9 * maxScale - 1 && y > 1 - 9 * maxScale &&
              y < height + 9 * maxScale - 1))
            return false;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        if (!roundPosition(x, placed[size_t(i)].x) || !roundPosition(y, placed[size_t(i)].y)) return false;
    }
    const auto reaches = [&](double by) {
        return std::floor(minX - pad - by) < width && std::ceil(maxX + pad + by) > 0 &&
               std::floor(minY - pad - by) < height && std::ceil(maxY + pad + by) > 0;
    };
    if (reaches(2) != reaches(-2)) return false;
    if (!reaches(0)) {
        lastWay = GlyphWay::each;
        return true;
    }

    // The glyphs' images, taken from Cairo the first time.
    std::vector<const GlyphInk*> inks(static_cast<size_t>(count));
    uintptr_t fontId = 0;
    {
        std::lock_guard hold(storeLock);
        const FontKey key{cairo_scaled_font_get_font_face(font), scale.xx, scale.yy};
        auto found = store().find(key);
        if (found == store().end()) {
            if (store().size() >= mostFonts) return false;
            found = store().emplace(key, FontInk{++lastFontId, {}}).first;
            // Kept alive so that no other face takes its address.
            cairo_font_face_reference(key.face);
        }
        FontInk& fontInk = found->second;
        fontId = fontInk.id;
        for (int i = 0; i < count; ++i) {
            auto glyph = fontInk.glyphs.find(glyphs[i].index);
            if (glyph == fontInk.glyphs.end()) {
                if (storedBytes >= mostStoredBytes) return false;
                GlyphInk ink = capture(font, glyphs[i].index);
                storedBytes += ink.bytes.size() + sizeof(GlyphInk) + 64;
                glyph = fontInk.glyphs.emplace(glyphs[i].index, std::move(ink)).first;
            }
            if (!glyph->second.usable) return false;
            inks[size_t(i)] = &glyph->second;
        }
    }

    // Whether the run's boxes overlap, and its bounds, as Cairo works them out.
    bool overlap = false;
    int32_t bx1 = INT32_MAX, by1 = INT32_MAX, bx2 = INT32_MIN, by2 = INT32_MIN;
    for (int i = 0; i < count; ++i) {
        const GlyphInk& ink = *inks[size_t(i)];
        const int32_t x = placed[size_t(i)].x * 256, y = placed[size_t(i)].y * 256;
        const int32_t left = x + ink.x1, right = x + ink.x2, top = y + ink.y1, bottom = y + ink.y2;
        if (count > 1 && !overlap) overlap = rangeContains(bx1, by1, bx2, by2, left, top, right, bottom);
        bx1 = std::min(bx1, left);
        bx2 = std::max(bx2, right);
        by1 = std::min(by1, top);
        by2 = std::max(by2, bottom);
    }
    const int ex1 = std::max(0, floorDiv256(bx1)), ey1 = std::max(0, floorDiv256(by1));
    const int ex2 = std::min(width, ceilDiv256(bx2)), ey2 = std::min(height, ceilDiv256(by2));
    lastWay = overlap ? GlyphWay::masked : GlyphWay::each;
    if (ex1 >= ex2 || ey1 >= ey2) return true;

    static thread_local ThreadCache threadCache;
    pixman_glyph_cache_t* cache = threadCache.cache;
    if (!cache) return false;
    // Cairo's colour, through its 16-bit channels and its black and white.
    const auto toShort = [](double d) { return uint16_t(d * 65535.0 + 0.5); };
    pixman_color_t colour{toShort(red), toShort(green), toShort(blue), 0xFFFF};
    if (colour.red <= 0xFF && colour.green <= 0xFF && colour.blue <= 0xFF) colour = {0, 0, 0, 0xFFFF};
    if (colour.red >= 0xFF00 && colour.green >= 0xFF00 && colour.blue >= 0xFF00)
        colour = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

    cairo_surface_flush(target);
    pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, reinterpret_cast<uint32_t*>(data),
                                                    cairo_image_surface_get_stride(target));
    pixman_image_t* src = pixman_image_create_solid_fill(&colour);
    bool done = dest && src;
    pixman_glyph_cache_freeze(cache);
    std::vector<pixman_glyph_t> drawn;
    drawn.reserve(size_t(count));
    for (int i = 0; done && i < count; ++i) {
        const GlyphInk& ink = *inks[size_t(i)];
        if (ink.bytes.empty()) continue;
        void* const fontKey = reinterpret_cast<void*>(fontId);
        void* const glyphKey = reinterpret_cast<void*>(uintptr_t(glyphs[i].index));
        const void* entry = pixman_glyph_cache_lookup(cache, fontKey, glyphKey);
        if (!entry) {
            pixman_image_t* image = pixman_image_create_bits(
                PIXMAN_a8, ink.w, ink.h, reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(ink.bytes.data())),
                ink.stride);
            entry =
                image ? pixman_glyph_cache_insert(cache, fontKey, glyphKey, ink.originX, ink.originY, image) : nullptr;
            if (image) pixman_image_unref(image);
        }
        if (!entry) done = false;
        drawn.push_back({placed[size_t(i)].x, placed[size_t(i)].y, entry});
    }
    if (done && !drawn.empty()) {
        const int n = int(drawn.size());
        if (overlap) {
            const pixman_format_code_t mask = pixman_glyph_get_mask_format(cache, n, drawn.data());
            pixman_composite_glyphs(PIXMAN_OP_OVER, src, dest, mask, ex1, ey1, ex1, ey1, ex1, ey1, ex2 - ex1, ey2 - ey1,
                                    cache, n, drawn.data());
        } else {
            pixman_composite_glyphs_no_mask(PIXMAN_OP_OVER, src, dest, 0, 0, 0, 0, cache, n, drawn.data());
        }
    }
    pixman_glyph_cache_thaw(cache);
    if (src) pixman_image_unref(src);
    if (dest) pixman_image_unref(dest);
    cairo_surface_mark_dirty(target);
    // Nothing is drawn when an image could not be made: Cairo draws it all then.
    return done;
}

}  // namespace

void showGlyphs(cairo_t* cr, const cairo_glyph_t* glyphs, int count) {
    lastWay = GlyphWay::cairo;
    if (count > 0 && glyphs && ownOn.load(std::memory_order_relaxed) && drawOwn(cr, glyphs, count)) return;
    lastWay = GlyphWay::cairo;
    cairo_show_glyphs(cr, glyphs, count);
}

GlyphWay lastGlyphWay() { return lastWay; }

void setOwnGlyphsForTesting(bool own) { ownOn.store(own, std::memory_order_relaxed); }

}  // namespace vintor::Vector
