// SVG text as single lines of glyph outlines, one run per text node or tspan,
// and pictures embedded as base64 data addresses; nothing outside the file
// is read.

#include "VintorBase/Ascii.hpp"
#include "VintorBase/Base64.hpp"
#include "VintorBase/UTF8.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Svg/SvgRenderer.hpp"
#include "VintorEngine/Files/Svg/SvgValues.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Vector/Fonts.hpp"
#include "VintorEngine/Vector/Outlines.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorPlatform/Shaping.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace vintor::SvgReader {

namespace {

// Takes only the first number of a list, so "10 20 30" gives 10. Sets found to false when the
// property is missing or holds no number, which lets a caller tell a written 0 from nothing at
// all.
double first(const PropertyMap& props, std::string_view key, bool& found) {
    auto it = props.find(key);
    found = false;
    if (it == props.end()) return 0;
    std::vector<double> v = numbers(std::string_view(it->second));
    if (v.empty()) return 0;
    found = true;
    return v.front();
}

double first(const PropertyMap& props, std::string_view key) {
    bool found;
    return first(props, key, found);
}

// Every run of white space as one space. White space lies wholly in the
// basic plane, so code units can be tested one by one.
std::u16string collapsed(std::string_view text) {
    // Because space starts as false, leading white space also becomes one space, and text of white
    // space alone gives a single space, not an empty string. This keeps the gap between
    // neighbouring runs.
    std::u16string out;
    bool space = false;
    for (char16_t c : utf16Of(text)) {
        bool white = isWhiteSpace(char32_t(c));
        if (!white) out.push_back(c);
        else if (!space) out.push_back(u' ');
        space = white;
    }
    return out;
}

// The padding sign '=' is left out on purpose: picture() drops it with the line breaks and then
// pads again by the letter count.
bool isBase64(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

} // namespace

// One pen passes through the children in document order: run() moves penX past what it set, so
// text after a tspan goes on where the span ended and keeps the span's y. Children other than text
// and tspan are skipped.
void Renderer::text(const Node& node, const Style& style, const PropertyMap& props) {
    double penX = first(props, "x") + first(props, "dx");
    double penY = first(props, "y") + first(props, "dy");
    for (const auto& child : node.children) {
        if (child->isText()) {
            run(child->text, style, penX, penY);
        } else if (child->name == "tspan") {
            const PropertyMap& own = propsOf(*child);
            Style spanStyle = inherit(style, own);
            bool found;
            double x = first(own, "x", found);
            // An x replaces the pen position and dx is added afterwards, so x="50" dx="5" starts
            // at 55 wherever the previous run ended.
            if (found) penX = x;
            double y = first(own, "y", found);
            if (found) penY = y;
            penX += first(own, "dx");
            penY += first(own, "dy");
            // value() flattens the span, so text nested deeper is drawn in this span's style.
            run(child->value(), spanStyle, penX, penY);
        }
    }
}

// Draws one run and advances penX. The early returns leave the pen where it was, but a run without
// a brush is still measured and takes up its room.
void Renderer::run(std::string_view text, const Style& style, double& penX, double penY) {
    std::u16string line = collapsed(text);
    if (line.empty() || style.hidden) return;
    double size = style.fontSize;
    // The brush is chosen before shaping, so its box is a guess of half the font size per code
    // unit: 10 units at size 16 give 80 by 16, standing on the baseline.
    RectD estimate{penX, penY - size, double(line.size()) * size * 0.5, size};
    std::optional<Brush> brush = paint(style.fill, style.fillOpacity, style.color, estimate);

    TextSpec spec;
    spec.font = plainFont(style.fontFamily);
    spec.size = size;
    spec.bold = style.bold;
    spec.italic = style.italic;
    Vector::Face face = Vector::face(spec);
    if (!face.font) return;
    // Faces are measured at one pixel or more; smaller text is scaled down after.
    double scale = size / face.size;
    platform::Shaping::Line shaped =
        platform::Shaping::shape(line, 0, line.size(), face.font, face.size, false);
    double width = shaped.width * scale;
    // Anchoring uses this run's own width. With the pen at 100 and a width of 40, "middle" starts
    // at 80 and "end" at 60, and the pen then moves to 120 or 100.
    double startX = style.anchor == "middle" ? penX - width / 2 : style.anchor == "end" ? penX - width : penX;

    if (brush && std::isfinite(startX) && std::isfinite(penY) && std::isfinite(width)) {
        PlatformPath glyphs;
        Vector::glyphPath(shaped, face, 0, 0, glyphs);
        // The outlines are built at the origin so that scaling cannot shift them; the move to the
        // pen position is added after the scale.
        for (PlatformPath::Element& e : glyphs.elements)
            for (PathPoint* p : {&e.p1, &e.p2, &e.p3}) *p = {startX + p->x * scale, penY + p->y * scale};
        if (!spend(glyphs.elements.size())) return;
        RectD box = glyphs.box();
        auto add = [&] { Vector::addPath(cr, glyphs); };
        paintPath(*brush, box, add, false, false);
        // A face without a real bold is thickened by stroking its outline with the fill's brush.
        // At size 100 the pen is 3 wide, adding 1.5 outside each edge. Dashes are cleared, or the
        // element's own pattern would break up the outline.
        if (face.synthBold) {
            cairo_save(cr);
            Style pen = style;
            pen.strokeWidth = size * 0.03;
            pen.dashes.reset();
            setPen(pen);
            StrokeCharge charge(allowance, strokeBytes(glyphs));
            paintPath(*brush, box, add, true, false);
            cairo_restore(cr);
        }
    }
    penX = startX + width;
}

std::optional<Renderer::Picture> Renderer::picture(const Node& node, const PropertyMap& props) {
    if (auto it = pictures.find(&node); it != pictures.end()) return it->second;
    std::optional<Picture> made;
    // Remembered either way: a picture used many times is decoded once.
    struct Keep {
        // The destructor stores the result on every way out below, so a picture that failed is
        // kept as empty and not tried again.
        Renderer& r;
        const Node& node;
        std::optional<Picture>& made;
        ~Keep() { r.pictures.emplace(&node, made); }
    } keep{*this, node, made};

    std::string link;
    if (node.xlinkHref) link = *node.xlinkHref;
    else if (auto it = props.find("href"); it != props.end()) link = it->second;
    else return std::nullopt;
    // Only the prefix is compared in lower case; the data itself must keep its case, which base64
    // depends on.
    if (asciiLower(link).rfind("data:image", 0) != 0) return std::nullopt;
    size_t at = link.find("base64,");
    if (at == std::string::npos) return std::nullopt;
    std::string_view rest = trimmed(std::string_view(link).substr(at + 7));
    std::string letters;
    letters.reserve(rest.size());
    for (char c : rest)
        if (isBase64(c)) letters.push_back(c);
    // Four letters carry three bytes. One left over holds just 6 bits, too few for a byte, so it
    // is refused; two left over get "==" and three get "=".
    if (letters.size() % 4 == 1) return std::nullopt;
    while (letters.size() % 4) letters.push_back('=');
    auto bytes = unbase64(letters);
    if (!bytes || bytes->empty()) return std::nullopt;

    // The decoded picture and its premultiplied copy both come from the allowance.
    int64_t limit = std::min<int64_t>(ImageFiles::maxPixels, allowance.remaining() / 8);
    // Eight bytes a pixel cover both copies: 8000 bytes left allow 1000 pixels, and fewer than 8
    // allow none.
    if (limit <= 0) return std::nullopt;
    std::shared_ptr<Bitmap32> bitmap;
    try {
        bitmap = ImageFiles::decode(bytes->data(), bytes->size(), "The picture", limit).bitmap;
    } catch (const ImageFileError&) {
        return std::nullopt;
    }
    // Cairo's image surfaces go no further than 32767 a side; the bound also keeps the casts to
    // int below exact.
    if (!bitmap || bitmap->w <= 0 || bitmap->h <= 0 || bitmap->w > 32767 || bitmap->h > 32767)
        return std::nullopt;
    if (!allowance.take(bitmap->count() * 4)) return std::nullopt;
    cairo_surface_t* surface = newSurface(int(bitmap->w), int(bitmap->h));
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int64_t y = 0; y < bitmap->h; ++y) {
        // The stride counts bytes and may exceed four times the width, so rows are found from the
        // byte pointer.
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        const uint32_t* from = bitmap->row(y);
        for (int64_t x = 0; x < bitmap->w; ++x) row[x] = Px::premultiply(from[x]);
    }
    // Cairo must be told of pixels written behind its back, just as the flush had to come before
    // them.
    cairo_surface_mark_dirty(surface);
    made = Picture{surface, bitmap->w, bitmap->h};
    return made;
}

void Renderer::image(const Node& node, const PropertyMap& props, const Style& style) {
    auto pic = picture(node, props);
    if (!pic) return;
    auto valueOf = [&](std::string_view key) -> std::optional<std::string_view> {
        auto it = props.find(key);
        if (it == props.end()) return std::nullopt;
        return std::string_view(it->second);
    };
    double width = length(valueOf("width"), double(pic->w), style.fontSize);
    // Written as a negated test so that NaN falls back to the picture's own size along with zero
    // and negative values.
    if (!(width > 0)) width = double(pic->w);
    double height = length(valueOf("height"), double(pic->h), style.fontSize);
    if (!(height > 0)) height = double(pic->h);
    double x = length(valueOf("x"), 0, style.fontSize), y = length(valueOf("y"), 0, style.fontSize);
    if (!std::isfinite(width) || !std::isfinite(height) || !std::isfinite(x) || !std::isfinite(y)) return;
    cairo_save(cr);
    // The current path is not part of cairo's saved state, so anything left over would be filled
    // too.
    cairo_new_path(cr);
    cairo_rectangle(cr, x, y, width, height);
    // The rectangle is already fixed in the element's coordinates; from here on one unit is one
    // picture pixel. For a picture 100 wide drawn 200 wide at x 10, pixel 50 lands at 50 * 2 + 10
    // = 110.
    if (!concat(Vector::Affine::scale(width / double(pic->w), height / double(pic->h))
                    .then(Vector::Affine::translation(x, y)))) {
        cairo_restore(cr);
        return;
    }
    cairo_set_source_surface(cr, pic->surface, 0, 0);
    // Repeats the border pixels outward, so filtering at the edges does not mix in transparency.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_fill(cr);
    cairo_restore(cr);
}

} // namespace vintor::SvgReader
