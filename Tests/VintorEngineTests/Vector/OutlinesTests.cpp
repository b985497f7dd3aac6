#include "VintorEngine/Vector/Outlines.hpp"
#include "VintorEngine/Vector/Letters.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorEngine/Vector/Text.hpp"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace vintor {
namespace {

TextSpec outlinedText(const std::string& text, const std::string& font, double size) {
    TextSpec spec;
    spec.text = text;
    spec.font = font;
    spec.size = size;
    spec.x = 20;
    spec.y = 30;
    return spec;
}

// Where an element of a path ends.
PathPoint endOf(const PlatformPath::Element& e) {
    switch (e.op) {
    case PlatformPath::Op::quad: return e.p2;
    case PlatformPath::Op::curve: return e.p3;
    default: return e.p1;
    }
}

void fillTextOutline(cairo_t* cr, const PlatformPath& path) {
    cairo_new_path(cr);
    Vector::addPath(cr, path);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
}

// How far the filled outline's coverage strays from the drawn text's. Cairo
// draws glyphs at quarter-pixel x and whole-pixel y positions, while the
// outline lies exactly, so alpha is compared in cells of 4 x 4 pixels: a glyph
// or bar out of place by a pixel or more shows, the rounding does not.
constexpr int64_t inkCell = 4;
// Glyphs rasterised by FreeType and the outline filled by Cairo differ by
// about a tenth of the ink in their antialiasing alone.
constexpr double inkCellLimit = 0.2;

struct InkDifference {
    double drawn = 0;
    double filled = 0;
    // Summed cell differences as a part of the drawn ink.
    double cells = 0;
};

InkDifference compareOutlineInk(const TextSpec& spec, double dx = 0) {
    auto layer = std::make_shared<TextLayer>();
    *layer->text = spec;
    Vector::render(*layer);
    RectI drawn = layer->pixels->bounds();
    PlatformPath outline = Vector::letters(spec);
    for (PlatformPath::Element& e : outline.elements)
        for (PathPoint* p : {&e.p1, &e.p2, &e.p3}) p->x += dx;
    RectD area{double(drawn.x) - 8, double(drawn.y) - 8, double(drawn.w) + 16, double(drawn.h) + 16};
    auto filled = Vector::rasterize(area, [&](cairo_t* cr) { fillTextOutline(cr, outline); });
    RectI both = filled->bounds();
    InkDifference d;
    int64_t x0 = std::min(both.x, drawn.x) & ~(inkCell - 1), y0 = std::min(both.y, drawn.y) & ~(inkCell - 1);
    int64_t x1 = std::max(both.x + both.w, drawn.x + drawn.w), y1 = std::max(both.y + both.h, drawn.y + drawn.h);
    double diff = 0;
    for (int64_t cy = y0; cy < y1; cy += inkCell)
        for (int64_t cx = x0; cx < x1; cx += inkCell) {
            double a = 0, b = 0;
            for (int64_t y = cy; y < cy + inkCell; ++y)
                for (int64_t x = cx; x < cx + inkCell; ++x) {
                    a += double(layer->pixels->get(x, y) >> 24);
                    b += double(filled->get(x, y) >> 24);
                }
            d.drawn += a;
            d.filled += b;
            diff += std::abs(a - b);
        }
    d.cells = d.drawn > 0 ? diff / d.drawn : 1;
    return d;
}

TEST(TextOutlines, OutlinesLieWhereTheTextIsDrawn) {
    struct Case {
        const char* what;
        TextSpec spec;
    };
    TextSpec plain = outlinedText("Outlined ink,\nunderlined", "DejaVu Sans", 40);
    plain.underline = true;
    plain.strike = true;
    // Liberation Serif has no Armenian: those glyphs come from a fallback face.
    TextSpec fallback = outlinedText("Ab \xD4\xB1\xD5\xA2 g", "Liberation Serif", 48);
    TextSpec letters = outlinedText("Small caps, spread out", "DejaVu Serif", 36);
    letters.caps = 2;
    letters.tracking = 80;
    letters.underline = true;
    letters.baselineShift = 6;
    TextSpec lettersFallback = fallback;
    lettersFallback.tracking = 200;
    lettersFallback.strike = true;
    TextSpec vertical = outlinedText("ab\ncd", "DejaVu Sans", 30);
    vertical.vertical = true;
    vertical.underline = true;
    TextSpec slanted = outlinedText("Slanted", "Noto Sans Armenian", 40);
    slanted.italic = true;
    slanted.bold = false;
    TextSpec justified = outlinedText("justify these few words over rows", "Liberation Sans", 24);
    justified.boxWidth = 180;
    justified.align = 3;
    const Case cases[] = {
        {"plain", plain},       {"fallback", fallback},         {"letters", letters},
        {"letters fallback", lettersFallback}, {"vertical", vertical}, {"synthetic italic", slanted},
        {"justified", justified},
    };
    for (const Case& c : cases) {
        InkDifference d = compareOutlineInk(c.spec);
        EXPECT_GT(d.drawn, 0) << c.what;
        EXPECT_NEAR(d.filled / d.drawn, 1, 0.025) << c.what;
        EXPECT_LT(d.cells, inkCellLimit) << c.what;
    }
    // An outline a pixel off is caught.
    for (const Case& c : cases) {
        InkDifference d = compareOutlineInk(c.spec, 1);
        EXPECT_GT(d.cells, inkCellLimit) << c.what;
    }
    // The fallback case really draws with two faces, and the italic one slants.
    Vector::TextLayout L = Vector::layout(fallback);
    ASSERT_FALSE(L.lines[0].line.runs.empty());
    bool otherFace = false;
    for (const auto& run : L.lines[0].line.runs) otherFace |= run.font != L.font.font;
    EXPECT_TRUE(otherFace);
    EXPECT_TRUE(Vector::face(slanted).synthItalic);
}

TEST(TextOutlines, BarsOfSpacesAndEmptyTexts) {
    // Plain lines of spaces have no width, so no bar; letter-laid spaces get their bars.
    TextSpec spaces = outlinedText("   ", "DejaVu Sans", 30);
    spaces.underline = true;
    EXPECT_TRUE(Vector::letters(spaces).elements.empty());
    spaces.tracking = 100;
    PlatformPath bar = Vector::letters(spaces);
    ASSERT_EQ(bar.elements.size(), 6u);
    auto T = Vector::spaced(spaces);
    const auto& chars = T->lines[0].chars;
    EXPECT_NEAR(bar.elements[0].p1.x, chars.front().x, 1e-9);
    EXPECT_NEAR(endOf(bar.elements[1]).x, chars.back().x + T->width(u" ", 30), 1e-9);

    // An underlined plain text gets one bar per line, none past trailing spaces.
    TextSpec two = outlinedText("ab   \ncd", "DejaVu Sans", 30);
    two.underline = true;
    PlatformPath withBars = Vector::letters(two);
    two.underline = false;
    PlatformPath without = Vector::letters(two);
    EXPECT_EQ(withBars.elements.size(), without.elements.size() + 12);
    Vector::TextLayout L = Vector::layout(two);
    // The letters' ink stops short of their advance, so the rightmost point is a bar's end.
    double barRight = -1;
    for (const auto& e : withBars.elements)
        if (e.op != PlatformPath::Op::close) barRight = std::max(barRight, endOf(e).x);
    EXPECT_NEAR(barRight, std::max(L.lines[0].x + L.lines[0].width, L.lines[1].x + L.lines[1].width), 1e-9);

    // Vertical text: one bar per letter.
    TextSpec vertical = outlinedText("   ", "DejaVu Sans", 30);
    vertical.vertical = true;
    vertical.underline = true;
    EXPECT_EQ(Vector::letters(vertical).elements.size(), 18u);
}

TEST(TextOutlines, GlyphEdgesKeepTheirKind) {
    // Straight edges and bars stay lines and TrueType curves stay quadratics, so
    // a warp cuts straight edges by length rather than as curves.
    TextSpec spec = outlinedText("I", "DejaVu Sans", 48);
    spec.underline = true;
    PlatformPath straight = Vector::letters(spec);
    ASSERT_FALSE(straight.elements.empty());
    for (const auto& e : straight.elements)
        EXPECT_TRUE(e.op == PlatformPath::Op::move || e.op == PlatformPath::Op::line ||
                    e.op == PlatformPath::Op::close);
    spec.text = "o";
    size_t quads = 0, cubics = 0;
    for (const auto& e : Vector::letters(spec).elements) {
        quads += e.op == PlatformPath::Op::quad;
        cubics += e.op == PlatformPath::Op::curve;
    }
    EXPECT_GT(quads, 4u);
    EXPECT_EQ(cubics, 0u);
}

} // namespace
} // namespace vintor
