#include "VintorEngine/Vector/Render.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Vector/Geometry.hpp"
#include "VintorEngine/Vector/GlyphDrawing.hpp"
#include "VintorEngine/Vector/Letters.hpp"
#include "VintorEngine/Vector/PathText.hpp"
#include "VintorEngine/Vector/Shapes.hpp"
#include "VintorEngine/Vector/Warp.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cairo-ft.h>
#include <cairo.h>
#include <cmath>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace vintor::Vector {

// Cairo's face of one of our fonts, made once. Cairo opens the file with a
// FreeType face of its own and locks it itself, so drawing never touches the
// shaper's faces. This lock is taken on its own, never with another held.
cairo_font_face_t* cairoFace(const platform::FontFile& font) {
    static std::mutex lock;
    static std::map<const platform::FontFile*, cairo_font_face_t*> faces;
    std::lock_guard hold(lock);
    auto found = faces.find(&font);
    if (found != faces.end()) return found->second;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(font.info().file.c_str()));
    FcPatternAddInteger(pattern, FC_INDEX, font.info().index);
    FcPatternAddBool(pattern, FC_ANTIALIAS, FcTrue);
    if (font.hasOutlines()) {
        FcPatternAddBool(pattern, FC_HINTING, FcFalse);
    } else {
        // Colour emoji are pictures only: Cairo leaves pictures out unless told,
        // and draws none when hinting is turned off.
        FcPatternAddBool(pattern, FC_EMBEDDED_BITMAP, FcTrue);
    }
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pattern);
    FcPatternDestroy(pattern);
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        face = nullptr;
    }
    faces.emplace(&font, face);
    return face;
}

void setGreyText(cairo_t* cr) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

bool setGlyphFace(cairo_t* cr, const platform::FontFile& font, const Face& face) {
    cairo_font_face_t* cface = cairoFace(font);
    if (!cface) return false;
    double s = face.size;
    cairo_set_font_face(cr, cface);
    cairo_matrix_t m;
    // Synthetic italic leans the glyphs right as they rise (y is downwards here).
    cairo_matrix_init(&m, s, 0, face.synthItalic ? -italicSlant * s : 0, s, 0, 0);
    cairo_set_font_matrix(cr, &m);
    return true;
}

namespace {

// How far from their origins the glyphs of Cairo's font may reach the clip. Cairo
// itself draws nothing of glyphs whose origins lie farther from the clip than the
// larger of the font's widest advance and its height; twice that is left as room,
// so leaving out what is farther changes no pixel and spares each band of a long
// text the lines of the others. Infinite for a font Cairo cannot measure so.
double glyphReach(cairo_t* cr) {
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    if (!(font.max_x_advance > 0) || !(font.height > 0)) return INFINITY;
    return 2 * std::max(font.max_x_advance, font.height);
}

struct ClipBox {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    explicit ClipBox(cairo_t* cr) { cairo_clip_extents(cr, &x1, &y1, &x2, &y2); }

    // Whether glyphs with their origins in [left, right] x [top, bottom] may reach it.
    bool reached(double reach, double left, double top, double right, double bottom) const {
        if (!(left <= right && top <= bottom) || !std::isfinite(reach)) return true;
        return !(right + reach < x1 || left - reach > x2 || bottom + reach < y1 || top - reach > y2);
    }
};

} // namespace

void drawRun(cairo_t* cr, const platform::Shaping::GlyphRun& run, const Face& face, double x, double baseline,
             size_t begin, size_t end) {
    end = std::min(end, run.glyphs.size());
    if (!run.font || begin >= end || !setGlyphFace(cr, *run.font, face)) return;
    const bool stroked = face.synthBold && run.font->hasOutlines();
    if (!stroked) {
        const auto from = std::ptrdiff_t(begin), to = std::ptrdiff_t(end);
        const auto xs = std::minmax_element(run.x.begin() + from, run.x.begin() + to);
        const auto ys = std::minmax_element(run.y.begin() + from, run.y.begin() + to);
        if (!ClipBox(cr).reached(glyphReach(cr), x + *xs.first, baseline + *ys.first, x + *xs.second,
                                 baseline + *ys.second))
            return;
    }
    std::vector<cairo_glyph_t> glyphs(end - begin);
    for (size_t i = 0; i < glyphs.size(); ++i)
        glyphs[i] = {run.glyphs[begin + i], x + run.x[begin + i], baseline + run.y[begin + i]};
    int count = int(std::min<size_t>(glyphs.size(), size_t(INT32_MAX)));
    if (stroked) {
        // Bold drawn as a stroke 3 % of the size wide around the filled glyphs;
        // pictures (colour emoji) have no outline to stroke and are drawn as they are.
        cairo_new_path(cr);
        cairo_glyph_path(cr, glyphs.data(), count);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 0.03 * face.size);
        cairo_stroke(cr);
    } else {
        // Pictures (colour emoji) are Cairo's to draw.
        if (run.font->hasOutlines())
            showGlyphs(cr, glyphs.data(), count);
        else
            cairo_show_glyphs(cr, glyphs.data(), count);
    }
}

void addPath(cairo_t* cr, const PlatformPath& path) {
    using Op = PlatformPath::Op;
    PathPoint current, start;
    for (const PlatformPath::Element& e : path.elements) {
        switch (e.op) {
        case Op::move:
            cairo_move_to(cr, e.p1.x, e.p1.y);
            current = start = e.p1;
            break;
        case Op::line:
            cairo_line_to(cr, e.p1.x, e.p1.y);
            current = e.p1;
            break;
        case Op::quad: {
            // Cairo has no quadratic curves: the cubic that traces the same one.
            PathPoint c1{current.x + 2.0 / 3 * (e.p1.x - current.x), current.y + 2.0 / 3 * (e.p1.y - current.y)};
            PathPoint c2{e.p2.x + 2.0 / 3 * (e.p1.x - e.p2.x), e.p2.y + 2.0 / 3 * (e.p1.y - e.p2.y)};
            cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, e.p2.x, e.p2.y);
            current = e.p2;
            break;
        }
        case Op::curve:
            cairo_curve_to(cr, e.p1.x, e.p1.y, e.p2.x, e.p2.y, e.p3.x, e.p3.y);
            current = e.p3;
            break;
        case Op::close:
            cairo_close_path(cr);
            current = start;
            break;
        }
    }
}

void drawPlain(cairo_t* cr, const TextLayout& layout, const TextSpec& spec) {
    uint32_t a = spec.color >> 24;
    if (a == 0) return;
    Colour c = colour(spec.color | 0xFF000000u);
    cairo_set_source_rgb(cr, c.red, c.green, c.blue);
    setGreyText(cr);
    // Overlapping glyphs and bars are composited once at the text's opacity.
    if (a < 255) cairo_push_group(cr);
    const Decorations& d = layout.decorations;
    // Lines in the text's own face whose glyphs cannot reach the clip are passed by
    // without asking Cairo for each run (drawRun would leave them out too).
    const ClipBox clip(cr);
    const platform::FontFile* own = layout.font.font.get();
    const double reach = own && (!layout.font.synthBold || !own->hasOutlines()) && setGlyphFace(cr, *own, layout.font)
                             ? glyphReach(cr)
                             : INFINITY;
    for (const TextLine& line : layout.lines) {
        bool foreign = false;
        double top = INFINITY, bottom = -INFINITY;
        for (const auto& run : line.line.runs) {
            foreign = foreign || run.font.get() != own;
            for (double y : run.y) {
                top = std::min(top, line.baseline + y);
                bottom = std::max(bottom, line.baseline + y);
            }
        }
        if (foreign || clip.reached(reach, -INFINITY, top, INFINITY, bottom))
            for (const auto& run : line.line.runs) drawRun(cr, run, layout.font, line.x, line.baseline);
        if (!(line.width > 0)) continue;
        if (spec.underline) {
            cairo_rectangle(cr, line.x, line.baseline + d.underTop, line.width, d.underThick);
            cairo_fill(cr);
        }
        if (spec.strike) {
            cairo_rectangle(cr, line.x, line.baseline + d.strikeTop, line.width, d.strikeThick);
            cairo_fill(cr);
        }
    }
    if (a < 255) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, double(a) / 255);
    }
}

namespace {

// (255 c + a / 2) div a, capped at 255, for every alpha a and channel c.
const std::array<uint8_t, 256 * 256>& unpremultiplyTable() {
    static const auto table = [] {
        std::array<uint8_t, 256 * 256> t{};
        for (uint32_t a = 1; a < 256; ++a)
            for (uint32_t c = 0; c < 256; ++c) t[a * 256 + c] = uint8_t(std::min<uint32_t>(255, (255 * c + a / 2) / a));
        return t;
    }();
    return table;
}

using Words = uint32_t __attribute__((vector_size(16)));

// Premultiplied words to straight ones along a row. Most words of a text are
// empty, fully covered or black, which stay as they are: a row of only those is
// copied as it is looked through, in one pass, else blocks of them four at a
// time; the others go through the table, whose rows 0 and 255 give 0 and c.
void unpremultiplyRow(const uint32_t* from, uint32_t* to, int64_t n) {
    const uint8_t* table = unpremultiplyTable().data();
    auto convert = [table](uint32_t p) {
        const uint8_t* t = table + (p >> 24) * 256;
        return (p & 0xFF000000u) | uint32_t(t[(p >> 16) & 255]) << 16 | uint32_t(t[(p >> 8) & 255]) << 8 | t[p & 255];
    };
    constexpr int64_t lanes = 4;
    auto changing = [](Words p) { return Words((p >> 24) != 255) & (p & 0xFFFFFF); };
    Words changes = {};
    int64_t k = 0;
    if (from == to) {
        for (; k + lanes <= n; k += lanes) {
            Words p;
            std::memcpy(&p, from + k, sizeof p);
            changes |= changing(p);
        }
    } else {
        for (; k + lanes <= n; k += lanes) {
            Words p;
            std::memcpy(&p, from + k, sizeof p);
            changes |= changing(p);
            std::memcpy(to + k, &p, sizeof p);
        }
    }
    uint32_t anyChange = changes[0] | changes[1] | changes[2] | changes[3];
    for (; k < n; ++k) {
        anyChange |= uint32_t((from[k] >> 24) != 255) * (from[k] & 0xFFFFFF);
        to[k] = from[k];
    }
    if (!anyChange) return;
    int64_t x = 0;
    for (; x + lanes <= n; x += lanes) {
        Words p;
        std::memcpy(&p, from + x, sizeof p);
        Words block = changing(p);
        if (block[0] | block[1] | block[2] | block[3])
            for (int lane = 0; lane < lanes; ++lane) p[lane] = convert(p[lane]);
        std::memcpy(to + x, &p, sizeof p);
    }
    for (; x < n; ++x) to[x] = convert(from[x]);
}

// Whether any word of the premultiplied bitmap in columns [left, right) (at most
// a tile wide) of rows [top, bottom) has some alpha. A premultiplied word without
// alpha is 0, so each row is compared with zeros by the library's memcmp, which
// keeps a huge, nearly empty drawing cheap to scan.
bool anyAlpha(const Bitmap32& b, int64_t left, int64_t right, int64_t top, int64_t bottom) {
    static const uint32_t zeros[Tiles::size] = {};
    const size_t bytes = size_t(std::clamp<int64_t>(right - left, 0, Tiles::size)) * sizeof(uint32_t);
    for (int64_t y = top; y < bottom; ++y)
        if (std::memcmp(b.row(y) + left, zeros, bytes) != 0) return true;
    return false;
}

} // namespace

void unpremultiply(Bitmap32& bitmap) {
    parallelFor(bitmap.h, 16, [&](int64_t y) { unpremultiplyRow(bitmap.row(y), bitmap.row(y), bitmap.w); });
}

std::shared_ptr<Tiles> rasterize(const RectD& rect, const DrawingStep& step) {
    auto result = std::make_shared<Tiles>(0u);
    if (rect.isNull() || !(rect.w > 0) || !(rect.h > 0)) return result;
    double minX = rect.x, minY = rect.y, maxX = rect.x + rect.w, maxY = rect.y + rect.h;
    if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY)) return result;
    int64_t x0 = floorInt(minX) - 2, y0 = floorInt(minY) - 2;
    int64_t x1 = ceilInt(maxX) + 2, y1 = ceilInt(maxY) + 2;
    int64_t w = std::clamp<int64_t>(x1 - x0, 1, maxRasterSide);
    int64_t h = std::clamp<int64_t>(y1 - y0, 1, maxRasterSide);
    // Drawn one row of tiles at a time, the rows in parallel: each band stays in the
    // cache from drawing through the tiles it is copied into, and Cairo leaves out
    // what falls outside a band cheaply. A drawing no taller than a tile is one band.
    // Tiles with nothing drawn are not made.
    std::vector<std::pair<int64_t, int64_t>> bands;
    if (h <= Tiles::size) {
        bands.emplace_back(y0, y0 + h);
    } else {
        for (int64_t top = y0; top < y0 + h;) {
            int64_t bottom = std::min(y0 + h, ((top >> Tiles::shift) + 1) << Tiles::shift);
            bands.emplace_back(top, bottom);
            top = bottom;
        }
    }
    const int64_t firstColumn = x0 >> Tiles::shift, lastColumn = (x0 + w - 1) >> Tiles::shift;
    std::vector<std::vector<TileEntry>> made(bands.size());
    // A clear bitmap for a band.
    auto bandBitmap = [&](size_t band) {
        const auto [top, bottom] = bands[band];
        return std::make_unique<Bitmap32>(w, bottom - top);
    };
    // The band's drawing into it, premultiplied; false when Cairo could not take it.
    auto drawBand = [&](size_t band, Bitmap32& bitmap) {
        const auto [top, bottom] = bands[band];
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(bitmap.px), CAIRO_FORMAT_ARGB32, int(w), int(bottom - top), int(4 * w));
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return false;
        }
        cairo_t* cr = cairo_create(surface);
        cairo_translate(cr, -double(x0), -double(top));
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
        setGreyText(cr);
        if (step) step(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
        return true;
    };
    // The band's tiles with something drawn, straight.
    auto bandTiles = [&](size_t band, const Bitmap32& bitmap) {
        const auto [top, bottom] = bands[band];
        for (int64_t ty = top >> Tiles::shift; ty <= (bottom - 1) >> Tiles::shift; ++ty) {
            const int64_t rowTop = std::max(top, ty << Tiles::shift);
            const int64_t rowBottom = std::min(bottom, (ty + 1) << Tiles::shift);
            for (int64_t tx = firstColumn; tx <= lastColumn; ++tx) {
                const int64_t left = std::max(x0, tx << Tiles::shift);
                const int64_t right = std::min(x0 + w, (tx + 1) << Tiles::shift);
                if (!Tiles::holds(tx, ty) || !anyAlpha(bitmap, left - x0, right - x0, rowTop - top, rowBottom - top))
                    continue;
                const int64_t from = left & Tiles::low, to = from + (right - left);
                const int64_t first = rowTop & Tiles::low, last = first + (rowBottom - rowTop);
                // A small drawing keeps only its own part of the tile.
                if (const RectI part(from, first, to - from, last - first); TileBuffer::keepsBoxed(part)) {
                    TilePtr tile = TileBuffer::boxed(part, 0);
                    for (int64_t y = first; y < last; ++y)
                        unpremultiplyRow(bitmap.row(rowTop - top + y - first) + (left - x0), tile->boxRow(y), right - left);
                    made[band].push_back({tx, ty, std::move(tile)});
                    continue;
                }
                // Each word of the tile is written once: the drawing's, or 0 around it.
                TilePtr tile = TileBuffer::uninitialized();
                std::fill(tile->p, tile->p + (first << Tiles::shift), 0u);
                for (int64_t y = first; y < last; ++y) {
                    uint32_t* row = tile->p + (y << Tiles::shift);
                    std::fill(row, row + from, 0u);
                    unpremultiplyRow(bitmap.row(rowTop - top + y - first) + (left - x0), row + from, right - left);
                    std::fill(row + to, row + Tiles::size, 0u);
                }
                std::fill(tile->p + (last << Tiles::shift), tile->p + Tiles::area, 0u);
                made[band].push_back({tx, ty, std::move(tile)});
            }
        }
    };
    // Each band is drawn and made into tiles by the worker that cleared its bitmap,
    // so the drawing writes into lines already in that worker's cache: bands drawn
    // on one thread and handed to others spent about as long fetching the lines
    // the others had read or cleared as drawing. Cairo composites glyphs under one
    // lock of its own; the bands take turns there but clear and convert at once.
    // The loop's jobs must not throw: running out of memory is raised once they are done.
    std::atomic<bool> outOfMemory{false};
    parallelFor(int64_t(bands.size()), 1, [&](int64_t band) {
        try {
            const auto bitmap = bandBitmap(size_t(band));
            if (drawBand(size_t(band), *bitmap)) bandTiles(size_t(band), *bitmap);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    });
    if (outOfMemory) throw std::bad_alloc();
    for (auto& row : made)
        for (TileEntry& tile : row) result->put(tile.tx, tile.ty, std::move(tile.px));
    return result;
}

void render(Layer& layer) {
    visit(
        layer, [](TextLayer& text) { render(text); }, [](ShapeLayer& shape) { renderShape(shape); }, [](Layer&) {});
}

void renderTree(Layer& layer) {
    eachInTree(layer, [](Layer& inside) { render(inside); });
}

void renderAll(const Document& doc) {
    for (const auto& entry : doc.walk(true)) render(*entry.layer);
}

void render(TextLayer& layer) {
    if (!layer.text || layer.text->text.empty()) {
        layer.pixels = std::make_shared<Tiles>(0u);
        return;
    }
    const TextSpec& spec = *layer.text;
    if (spec.onPath && spec.onPath->size() >= 4) return renderOnPath(layer);
    if (spec.warp >= 1 && spec.warp <= 15) return renderWarped(layer);
    if (perLetter(spec)) return renderSpaced(layer);

    TextLayout L = layout(spec);
    double s = finiteOr(spec.size, 1);
    double mx = 0.6 * s + 4, my = 0.4 * s + 4;
    RectD area{L.origin.x - mx, L.origin.y - my, L.width + 2 * mx, L.height + 2 * my};
    std::optional<Affine> posed = pose(spec);
    if (posed) area = boundsUnder(area, *posed);
    auto tiles = rasterize(area, [&](cairo_t* cr) {
        if (posed) {
            cairo_matrix_t m;
            cairo_matrix_init(&m, posed->a, posed->b, posed->c, posed->d, posed->tx, posed->ty);
            cairo_transform(cr, &m);
        }
        drawPlain(cr, L, spec);
    });
    // No trim needed: writing into a fresh plane makes no tile of background alone.
    layer.pixels = tiles;
}

} // namespace vintor::Vector
