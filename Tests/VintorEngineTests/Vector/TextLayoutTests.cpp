#include "VintorEngine/Vector/Geometry.hpp"
#include "VintorEngine/Vector/Letters.hpp"
#include "VintorEngine/Vector/PathText.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorEngine/Vector/Text.hpp"
#include "VintorEngine/Vector/Warp.hpp"
#include "VintorPlatform/Shaping.hpp"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vintor {
namespace {

TextSpec sansText(const std::string& text, double size = 48) {
    TextSpec spec;
    spec.text = text;
    spec.font = "DejaVu Sans";
    spec.size = size;
    return spec;
}

std::shared_ptr<TextLayer> drawn(const TextSpec& spec) {
    auto layer = std::make_shared<TextLayer>();
    *layer->text = spec;
    Vector::render(*layer);
    return layer;
}

uint32_t alphaAt(const Tiles& t, int64_t x, int64_t y) { return t.get(x, y) >> 24; }

TEST(TextLayout, ParagraphSeparators) {
    struct Case {
        const char* text;
        size_t lines;
    };
    const Case cases[] = {
        {"one\ntwo\n", 2},           {"one\n\ntwo", 3},           {"one\r\ntwo", 2},
        {"one\xE2\x80\xA8two", 2},   {"one\rtwo\xC2\x85three", 3}, {"a\x0B" "b\x0C" "c\xE2\x80\xA9", 3},
        {"\n", 1},                   {"solo", 1},
    };
    for (const Case& c : cases) {
        Vector::TextLayout L = Vector::layout(sansText(c.text));
        EXPECT_EQ(L.lines.size(), c.lines) << c.text;
        EXPECT_DOUBLE_EQ(L.height, double(c.lines) * L.lineHeight) << c.text;
    }
    // The blank paragraph between two words stays an empty line; CR LF counts as one unit.
    auto pieces = Vector::paragraphs(u"one\r\n\r\ntwo");
    EXPECT_EQ(pieces, (std::vector<std::u16string>{u"one", u"", u"two"}));
    Vector::TextLayout L = Vector::layout(sansText("one\r\n\r\ntwo"));
    EXPECT_EQ(L.text, u"one\n\ntwo");
    EXPECT_EQ(L.lines[2].line.begin, 5u);
    EXPECT_EQ(L.lines[1].width, 0);
}

TEST(TextLayout, PointTextAlignsOnItsAnchor) {
    TextSpec spec = sansText("Short\nA much longer line   \nmid");
    spec.x = 500;
    spec.y = 40;
    for (int64_t align : {0, 1, 2}) {
        spec.align = align;
        Vector::TextLayout L = Vector::layout(spec);
        ASSERT_EQ(L.lines.size(), 3u);
        // Left: every line starts at 500; centred: is centred on it; right: ends at it.
        for (const Vector::TextLine& line : L.lines)
            EXPECT_NEAR(line.x + line.width * double(align) / 2, 500, 1e-9) << align;
        // Trailing spaces count in the block but never push a line.
        EXPECT_GT(L.lines[1].fullWidth, L.lines[1].width + 20);
        EXPECT_NEAR(L.lines[0].baseline, 40 + L.baseline, 1e-9);
        EXPECT_NEAR(L.lines[2].baseline - L.lines[1].baseline, L.lineHeight, 1e-9);
    }
}

TEST(TextLayout, NarrowBoxesWrapAtTheSizeAndKeepACharacterALine) {
    TextSpec spec = sansText("Wide words wrap \xF0\x9F\x98\x80 here");
    spec.boxWidth = 10;
    Vector::TextLayout L = Vector::layout(spec);
    EXPECT_EQ(L.width, 48);
    ASSERT_GT(L.lines.size(), 5u);
    size_t next = 0;
    for (const Vector::TextLine& line : L.lines) {
        EXPECT_EQ(line.line.begin, next);
        EXPECT_GT(line.line.end, line.line.begin);
        // The emoji's two code units never part.
        EXPECT_NE(L.text[line.line.end - 1], u'\xD83D');
        next = line.line.end;
    }
    EXPECT_EQ(next, L.text.size());

    // A wide box breaks between words, trailing spaces hanging past its edge.
    spec.boxWidth = 300;
    L = Vector::layout(spec);
    for (const Vector::TextLine& line : L.lines) {
        EXPECT_LE(line.width, 300 + 1e-6);
        EXPECT_TRUE(line.line.end == L.text.size() || L.text[line.line.end - 1] == u' ');
    }
}

// Lines cut from a left-to-right paragraph's shaping match the lines shaped
// alone; a right-to-left paragraph's lines are each ordered on their own.
TEST(TextLayout, WrappedLinesMatchLinesShapedAlone) {
    TextSpec spec = sansText("Kerning AVATAR over Wave and ffi ligatures, wrapped in a box of text");
    spec.boxWidth = 400;
    spec.font = "Liberation Serif";
    Vector::TextLayout L = Vector::layout(spec);
    ASSERT_GT(L.lines.size(), 3u);
    for (const Vector::TextLine& line : L.lines) {
        auto alone = platform::Shaping::shape(L.text, line.line.begin, line.line.end, L.font.font, L.font.size, false);
        EXPECT_NEAR(line.line.width, alone.width, 0.5);
        size_t glyphs = 0, aloneGlyphs = 0;
        double first = 1e9;
        for (const auto& run : line.line.runs) {
            glyphs += run.glyphs.size();
            for (double x : run.x) first = std::min(first, x);
        }
        for (const auto& run : alone.runs) aloneGlyphs += run.glyphs.size();
        EXPECT_EQ(glyphs, aloneGlyphs);
        EXPECT_NEAR(first, 0, 0.5);
    }

    // Hebrew words wrapped: each line's first letter stands at its right.
    spec.text = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D "
                "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D";
    spec.font = "DejaVu Sans";
    spec.boxWidth = 200;
    L = Vector::layout(spec);
    ASSERT_GT(L.lines.size(), 1u);
    for (const Vector::TextLine& line : L.lines) {
        double first = -1, rightmost = -1;
        for (const auto& run : line.line.runs)
            for (size_t i = 0; i < run.glyphs.size(); ++i) {
                rightmost = std::max(rightmost, run.x[i]);
                if (run.clusters[i] == line.line.begin) first = run.x[i];
            }
        EXPECT_GE(first, 0);
        EXPECT_DOUBLE_EQ(first, rightmost);
    }
}

TEST(TextLayout, LeadingAndBadSettings) {
    TextSpec spec = sansText("Line\nLine");
    double natural = Vector::layout(spec).lineHeight;
    EXPECT_NEAR(natural, 48 * (1901.0 + 483.0) / 2048, 1e-6);
    spec.leading = 1.0005;
    EXPECT_EQ(Vector::layout(spec).lineHeight, natural);
    spec.leading = 0;
    EXPECT_EQ(Vector::layout(spec).lineHeight, 1);
    spec.leading = 2;
    Vector::TextLayout doubled = Vector::layout(spec);
    EXPECT_NEAR(doubled.lineHeight, 2 * natural, 1e-9);
    EXPECT_NEAR(doubled.baseline, 2 * 48 * 1901.0 / 2048, 1e-6);

    // Settings that are not finite read as their neutral values.
    const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (double v : bad) {
        TextSpec b = sansText("Bad\nsettings");
        b.size = v;
        b.x = v;
        b.y = v;
        b.leading = v;
        b.boxWidth = v;
        Vector::TextLayout L = Vector::layout(b);
        EXPECT_EQ(L.origin.x, 0);
        EXPECT_EQ(L.origin.y, 0);
        EXPECT_EQ(L.font.size, 1);
        EXPECT_TRUE(std::isfinite(L.width) && std::isfinite(L.height) && L.height > 0);
        auto layer = drawn(b);
        EXPECT_FALSE(layer->pixels->bounds().isEmpty());
    }
}

TEST(TextLayout, HebrewLineStartsAtTheRight) {
    TextSpec spec = sansText("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D"); // shalom olam
    spec.tracking = 100; // has no effect on shaped scripts
    EXPECT_FALSE(Vector::perLetter(spec));
    Vector::TextLayout L = Vector::layout(spec);
    ASSERT_EQ(L.lines.size(), 1u);
    double first = -1, rightmost = -1;
    for (const auto& run : L.lines[0].line.runs)
        for (size_t i = 0; i < run.glyphs.size(); ++i) {
            rightmost = std::max(rightmost, run.x[i]);
            if (run.clusters[i] == 0) first = run.x[i];
        }
    EXPECT_GE(first, 0);
    EXPECT_DOUBLE_EQ(first, rightmost);
    EXPECT_FALSE(drawn(spec)->pixels->bounds().isEmpty());
}

TEST(TextLayout, DecorationsStopBeforeTrailingSpaces) {
    TextSpec spec = sansText("abc   ");
    spec.x = 20;
    spec.y = 20;
    spec.underline = true;
    Vector::TextLayout L = Vector::layout(spec);
    const Vector::TextLine& line = L.lines[0];
    ASSERT_GT(line.fullWidth, line.width + 30);
    auto layer = drawn(spec);
    int64_t y = int64_t(std::floor(line.baseline + L.decorations.underTop + L.decorations.underThick / 2));
    EXPECT_EQ(alphaAt(*layer->pixels, int64_t(line.x + line.width / 2), y), 255u);
    EXPECT_EQ(alphaAt(*layer->pixels, int64_t(line.x + line.width) + 2, y), 0u);
    // The bars sit below the baseline (underline) and across the letters (strike).
    EXPECT_GT(L.decorations.underTop, 0);
    EXPECT_LT(L.decorations.strikeTop, 0);
    EXPECT_GT(-L.decorations.strikeTop, L.decorations.strikeThick);

    // A line of spaces only has no bar at all.
    spec.text = "    ";
    EXPECT_TRUE(drawn(spec)->pixels->bounds().isEmpty());
}

TEST(TextLayout, DrawnTextIsStraightAlphaInOneGroup) {
    TextSpec spec = sansText("Il");
    spec.x = 10;
    spec.y = 10;
    spec.color = 0xFF3366CC;
    auto layer = drawn(spec);
    Vector::TextLayout L = Vector::layout(spec);
    // The middle of the I's stem is fully covered, in the colour itself.
    const auto& run = L.lines[0].line.runs.at(0);
    int64_t stemX = int64_t(L.lines[0].x + run.x[0] + 0.15 * 48);
    int64_t stemY = int64_t(L.lines[0].baseline - 0.3 * 48);
    EXPECT_EQ(layer->pixels->get(stemX, stemY), 0xFF3366CCu);

    // At half opacity an underline crossing the letters is no darker than the letters.
    spec.color = 0x80000000;
    spec.underline = true;
    spec.strike = true;
    layer = drawn(spec);
    uint32_t most = 0;
    RectI b = layer->pixels->bounds();
    for (int64_t y = b.y; y < b.bottom(); ++y)
        for (int64_t x = b.x; x < b.right(); ++x) most = std::max(most, alphaAt(*layer->pixels, x, y));
    EXPECT_EQ(most, 0x80u);
    EXPECT_EQ(alphaAt(*layer->pixels, stemX, stemY), 0x80u);

    spec.color = 0x00FFFFFF;
    EXPECT_TRUE(drawn(spec)->pixels->bounds().isEmpty());
}

// Characters the font lacks come from a fallback; a colour emoji stays a
// picture even in synthetic bold, which strokes outlines only.
TEST(TextLayout, FallbackGlyphsAreDrawn) {
    TextSpec spec = sansText("x\xF0\x9F\xA7\x91"); // x, then U+1F9D1
    spec.font = "DejaVu Math TeX Gyre";
    for (bool bold : {false, true}) {
        spec.bold = bold;
        Vector::TextLayout L = Vector::layout(spec);
        ASSERT_EQ(L.syntheticBold, bold);
        bool emojiFace = false;
        for (const auto& run : L.lines[0].line.runs)
            if (run.clusters.front() == 1) emojiFace = !run.font->hasOutlines();
        EXPECT_TRUE(emojiFace);
        auto layer = drawn(spec);
        RectI b = layer->pixels->bounds();
        int coloured = 0;
        for (int64_t y = b.y; y < b.bottom(); ++y)
            for (int64_t x = b.x; x < b.right(); ++x) {
                uint32_t p = layer->pixels->get(x, y);
                if ((p >> 24) > 128 && ((p >> 16 & 255) != (p & 255) || (p >> 8 & 255) != (p & 255))) ++coloured;
            }
        EXPECT_GT(coloured, 200) << bold;
    }
}

// A premultiplied word made straight: c becomes min(255, (255 c + a / 2) / a).
uint32_t straightWord(uint32_t p) {
    uint32_t a = p >> 24;
    if (a == 0) return 0;
    uint32_t out = a << 24;
    for (int shift : {16, 8, 0}) {
        uint32_t c = (p >> shift) & 255;
        out |= std::min<uint32_t>(255, (255 * c + a / 2) / a) << shift;
    }
    return out;
}

TEST(TextLayout, UnpremultiplyFormula) {
    // Rows enough for the parallel bands.
    Bitmap32 b(4, 40);
    const uint32_t premultiplied[] = {0x00123456, 0xFF123456, 0x80402010, 0x0A141E28};
    for (int64_t y = 0; y < b.h; ++y)
        for (int64_t x = 0; x < b.w; ++x) b(x, y) = premultiplied[x];
    Vector::unpremultiply(b);
    const auto expected = straightWord;
    EXPECT_EQ(expected(0x80402010), 0x80804020u);
    EXPECT_EQ(expected(0x0A141E28), 0x0AFFFFFFu);
    for (int64_t y = 0; y < b.h; ++y)
        for (int64_t x = 0; x < b.w; ++x) ASSERT_EQ(b(x, y), expected(premultiplied[x])) << x << "," << y;
}

// Premultiplied words made into tiles come out straight in rows of every length,
// with the words that change anywhere in a row (the last one, past the blocks of
// four), or none of them (black and empty words only, copied as they are).
TEST(TextLayout, RasterizedRowsOfEveryLengthTurnStraight) {
    const uint32_t kept[] = {0x00000000, 0xFF000000, 0x80000000, 0x01000000};
    const uint32_t changed[] = {0x80402010, 0x0A141E28, 0x00123456, 0xC0FFFFFF};
    const auto expected = straightWord;
    for (int64_t width : {1, 3, 4, 5, 7, 258, 301})
        for (int64_t changedAt : {int64_t(-1), int64_t(0), width / 2, width - 1}) {
            const int64_t height = 5;
            Bitmap32 picture(width, height);
            for (int64_t y = 0; y < height; ++y)
                for (int64_t x = 0; x < width; ++x)
                    picture(x, y) = x == changedAt && y != 2 ? changed[size_t(x + y) % 4] : kept[size_t(x + y) % 4];
            cairo_surface_t* source = cairo_image_surface_create_for_data(
                reinterpret_cast<unsigned char*>(picture.px), CAIRO_FORMAT_ARGB32, int(width), int(height),
                int(4 * width));
            auto tiles = Vector::rasterize({10, 20, double(width), double(height)}, [&](cairo_t* cr) {
                cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                cairo_set_source_surface(cr, source, 10, 20);
                cairo_rectangle(cr, 10, 20, double(width), double(height));
                cairo_fill(cr);
            });
            cairo_surface_destroy(source);
            for (int64_t y = 0; y < height; ++y)
                for (int64_t x = 0; x < width; ++x)
                    ASSERT_EQ(tiles->get(10 + x, 20 + y), expected(picture(x, y)))
                        << "width " << width << " changed at " << changedAt << ": " << x << "," << y;
        }
}

// Runs whose glyphs cannot reach a surface are left out before Cairo sees them:
// strips of a paragraph drawn so give the pixels of every run handed to Cairo,
// upright and turned, slanted, in lines of the text's face and in one with a run
// in a fallback face.
TEST(TextLayout, RunsOutsideTheSurfaceAreLeftOutWithoutChangingAPixel) {
    // Only the first line has a run in a fallback face.
    std::string words = "\xE0\xA4\x95 ";
    while (words.size() < 400) words += "Wave jog AVATAR quiz ";
    for (bool italic : {false, true})
        for (double angle : {0.0, 0.3}) {
            TextSpec spec = sansText(words, 30);
            spec.boxWidth = 500;
            spec.italic = italic;
            const Vector::TextLayout layout = Vector::layout(spec);
            ASSERT_GT(layout.lines.size(), 8u);
            auto strip = [&](int64_t top, bool everyRun) {
                auto bitmap = std::make_shared<Bitmap32>(600, 64);
                cairo_surface_t* surface = cairo_image_surface_create_for_data(
                    reinterpret_cast<unsigned char*>(bitmap->px), CAIRO_FORMAT_ARGB32, 600, 64, 4 * 600);
                cairo_t* cr = cairo_create(surface);
                cairo_translate(cr, 0, -double(top));
                cairo_rotate(cr, angle);
                if (everyRun) {
                    cairo_set_source_rgb(cr, 0, 0, 0);
                    Vector::setGreyText(cr);
                    for (const Vector::TextLine& line : layout.lines)
                        for (const auto& run : line.line.runs) {
                            EXPECT_TRUE(Vector::setGlyphFace(cr, *run.font, layout.font));
                            std::vector<cairo_glyph_t> glyphs;
                            for (size_t i = 0; i < run.glyphs.size(); ++i)
                                glyphs.push_back({run.glyphs[i], line.x + run.x[i], line.baseline + run.y[i]});
                            cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
                        }
                } else {
                    Vector::drawPlain(cr, layout, spec);
                }
                cairo_destroy(cr);
                cairo_surface_destroy(surface);
                return bitmap;
            };
            for (int64_t top : {-40, 0, 37, 150, 290}) {
                SCOPED_TRACE(testing::Message() << "italic " << italic << " angle " << angle << " top " << top);
                const auto all = strip(top, true);
                const auto culled = strip(top, false);
                int64_t drawn = 0;
                for (int64_t i = 0; i < all->count(); ++i) drawn += (all->px[i] >> 24) != 0;
                EXPECT_GT(drawn, 100);
                ASSERT_TRUE(std::equal(all->px, all->px + all->count(), culled->px));
            }
        }
}

TEST(TextLayout, HugeTextsAreCutAt16000) {
    TextSpec spec = sansText(std::string(260, 'M'), 100);
    Vector::TextLayout L = Vector::layout(spec);
    ASSERT_GT(L.width, 20000);
    auto layer = drawn(spec);
    RectI b = layer->pixels->bounds();
    double x0 = std::floor(L.origin.x - (0.6 * 100 + 4)) - 2;
    EXPECT_LE(b.right(), int64_t(x0) + Vector::maxRasterSide);
    EXPECT_GE(b.right(), int64_t(x0) + Vector::maxRasterSide - 200);
}

TEST(TextLayout, RasterizeRefusesBadRectangles) {
    int calls = 0;
    auto step = [&](cairo_t*) { ++calls; };
    const double inf = std::numeric_limits<double>::infinity();
    for (RectD r : {RectD::null(), RectD{0, 0, 0, 10}, RectD{0, 0, 10, -1}, RectD{std::nan(""), 0, 10, 10},
                    RectD{0, 0, inf, 10}, RectD{-inf, 0, 10, 10}})
        EXPECT_TRUE(Vector::rasterize(r, step)->bounds().isEmpty());
    EXPECT_EQ(calls, 0);
    Vector::rasterize({0, 0, 1, 1}, step);
    EXPECT_EQ(calls, 1);
}

// The drawing as one Cairo surface over the whole rectangle, un-premultiplied
// and written into a plane: what rasterize drew before it went by bands.
std::shared_ptr<Tiles> rasterizedWhole(const RectD& rect, const Vector::DrawingStep& step) {
    int64_t x0 = int64_t(std::floor(rect.x)) - 2, y0 = int64_t(std::floor(rect.y)) - 2;
    int64_t w = int64_t(std::ceil(rect.x + rect.w)) + 2 - x0, h = int64_t(std::ceil(rect.y + rect.h)) + 2 - y0;
    Bitmap32 bitmap(w, h);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(bitmap.px), CAIRO_FORMAT_ARGB32, int(w), int(h), int(4 * w));
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, -double(x0), -double(y0));
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    Vector::setGreyText(cr);
    step(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    Vector::unpremultiply(bitmap);
    auto plane = std::make_shared<Tiles>(0u);
    plane->writeRect(x0, y0, bitmap);
    return plane;
}

TEST(TextLayout, RasterizeByBandsDrawsAsOneSurface) {
    // Text, letters and a shape across several rows and columns of tiles from an
    // origin off the tile grid, translucent and coloured so the un-premultiplying
    // and the group of each band count.
    TextSpec text = sansText("Bands of tiles drawn apart must meet without a seam, gjpqy under AVATAR.", 40);
    text.boxWidth = 700;
    text.color = 0xB0C03010;
    text.underline = true;
    const Vector::TextLayout layout = Vector::layout(text);
    TextSpec letters = text;
    letters.tracking = 80;
    letters.color = 0xFF2060A0;
    letters.x = -60;
    letters.y = 150;
    const std::shared_ptr<const Vector::SpacedText> spaced = Vector::spaced(letters);
    struct Case {
        const char* name;
        RectD rect;
        Vector::DrawingStep step;
    };
    const Case cases[] = {
        {"text", {-333.4, -77.6, 1100.2, 700.9},
         [&](cairo_t* cr) {
             cairo_translate(cr, -300, -60);
             cairo_rotate(cr, 0.2);
             Vector::drawPlain(cr, layout, text);
         }},
        {"letters", {-40.5, -30.25, 800, 560}, [&](cairo_t* cr) { Vector::drawSpaced(cr, *spaced, letters); }},
        {"shape", {-270.3, -250.8, 540, 530},
         [](cairo_t* cr) {
             cairo_set_source_rgba(cr, 0.2, 0.7, 0.4, 0.6);
             cairo_arc(cr, 0, 10, 240, 0, 2 * M_PI);
             cairo_fill_preserve(cr);
             cairo_set_source_rgba(cr, 0.9, 0.1, 0.5, 0.8);
             cairo_set_line_width(cr, 13.3);
             cairo_stroke(cr);
         }},
    };
    for (const Case& c : cases) {
        auto banded = Vector::rasterize(c.rect, c.step);
        auto whole = rasterizedWhole(c.rect, c.step);
        EXPECT_EQ(banded->bounds(), whole->bounds()) << c.name;
        EXPECT_GE(banded->count(), 4) << c.name;
        // Only tiles with something drawn are made.
        banded->forEach([&](int64_t tx, int64_t ty, const TilePtr& tile) {
            EXPECT_FALSE(tile->all(0)) << c.name << " " << tx << "," << ty;
        });
        RectI area = whole->bounds();
        int64_t worst = 0, drawn = 0;
        for (int64_t y = area.y; y < area.bottom(); ++y)
            for (int64_t x = area.x; x < area.right(); ++x) {
                uint32_t a = banded->get(x, y), b = whole->get(x, y);
                if (b >> 24) ++drawn;
                for (int shift : {24, 16, 8, 0})
                    worst = std::max<int64_t>(worst, std::abs(int64_t(a >> shift & 255) - int64_t(b >> shift & 255)));
            }
        EXPECT_LE(worst, 1) << c.name;
        EXPECT_GT(drawn, 5000) << c.name;
    }
}

TEST(TextLayout, OneScriptShortcutShapesAsRaqm) {
    // Texts the shortcut takes (one script, left to right, with marks, digits,
    // brackets, ligatures and a fallback face) and texts it leaves to libraqm.
    const char* const texts[] = {
        "AVATAR Type kerning, 12.5 % (quoted) [brackets] {x} \"quotes\" -- end. ",
        "office affine fjord ffl",
        "cafe\xCC\x81 n\xCC\x83o \xC3\xA9t\xC3\xA9",
        "x\xF0\x9F\xA7\x91y and \xF0\x9F\x98\x80 wide",
        "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC 42",
        "Tab\there, soft\xC2\xADhyphen",
        " leading space and 7 digits",
        "Latin \xCE\xBA\xCE\xB1\xCE\xB9 Greek",
        "abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D def",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E text",
    };
    Vector::Face face = Vector::face(sansText("x"));
    ASSERT_TRUE(face.font);
    for (const char* utf8 : texts) {
        std::u16string text = platform::Shaping::utf16(utf8);
        for (size_t begin : {size_t(0), size_t(1)}) {
            auto quick = platform::Shaping::shape(text, begin, text.size(), face.font, 37.5, false);
            auto sure = platform::Shaping::shapeThroughRaqm(text, begin, text.size(), face.font, 37.5, false);
            ASSERT_EQ(quick.runs.size(), sure.runs.size()) << utf8;
            EXPECT_EQ(quick.width, sure.width) << utf8;
            EXPECT_EQ(quick.advances, sure.advances) << utf8;
            for (size_t r = 0; r < quick.runs.size(); ++r) {
                EXPECT_EQ(quick.runs[r].font, sure.runs[r].font) << utf8;
                EXPECT_EQ(quick.runs[r].glyphs, sure.runs[r].glyphs) << utf8;
                EXPECT_EQ(quick.runs[r].x, sure.runs[r].x) << utf8;
                EXPECT_EQ(quick.runs[r].y, sure.runs[r].y) << utf8;
                EXPECT_EQ(quick.runs[r].clusters, sure.runs[r].clusters) << utf8;
            }
        }
    }
    // The fallback face counts: the emoji is a run of its own.
    std::u16string mixed = platform::Shaping::utf16(texts[3]);
    EXPECT_GE(platform::Shaping::shape(mixed, 0, mixed.size(), face.font, 20, false).runs.size(), 3u);
}

TEST(TextLayout, RenderDispatch) {
    // Empty text empties the layer, whatever it held.
    auto layer = drawn(sansText("x"));
    ASSERT_FALSE(layer->pixels->bounds().isEmpty());
    layer->text->text.clear();
    Vector::render(static_cast<Layer&>(*layer));
    EXPECT_TRUE(layer->pixels->bounds().isEmpty());

    // Three numbers are no path: drawn plainly. Four are path text, which
    // comes before a warp; warps 1 to 15 are drawn bent; warp 16 is plain.
    auto same = [](const Tiles& a, const Tiles& b) {
        RectI r = a.bounds();
        if (r != b.bounds()) return false;
        auto pa = a.readRect(r), pb = b.readRect(r);
        return std::equal(pa->px, pa->px + r.w * r.h, pb->px);
    };
    TextSpec spec = sansText("path");
    auto plain = drawn(spec);
    spec.onPath = std::vector<double>{0, 0, 100};
    EXPECT_TRUE(same(*drawn(spec)->pixels, *plain->pixels));
    spec.onPath = std::vector<double>{0, 0, 300, 0};
    spec.warp = 15;
    auto onPath = std::make_shared<TextLayer>();
    *onPath->text = spec;
    Vector::renderOnPath(*onPath);
    ASSERT_FALSE(onPath->pixels->bounds().isEmpty());
    EXPECT_TRUE(same(*drawn(spec)->pixels, *onPath->pixels));
    spec.onPath.reset();
    spec.warpBend = 50;
    auto bent = std::make_shared<TextLayer>();
    *bent->text = spec;
    Vector::renderWarped(*bent);
    ASSERT_FALSE(bent->pixels->bounds().isEmpty());
    EXPECT_FALSE(same(*bent->pixels, *plain->pixels));
    EXPECT_TRUE(same(*drawn(spec)->pixels, *bent->pixels));
    spec.warp = 16;
    EXPECT_TRUE(same(*drawn(spec)->pixels, *plain->pixels));
}

TEST(TextLayout, TextBoxes) {
    TextSpec spec = sansText("");
    TextSpec space = sansText(" ");
    RectD empty = Vector::textBox(spec), one = Vector::textBox(space);
    EXPECT_EQ(empty, one);
    EXPECT_NEAR(one.h, std::max(Vector::layout(space).height, 1.2 * 48), 1e-9);

    spec.text = "Box";
    RectD plain = Vector::textBox(spec);
    spec.warp = 16;
    spec.warpBend = 50;
    RectD widened = Vector::textBox(spec);
    double k = 0.5;
    EXPECT_NEAR(widened.w, plain.w * (1 + k), 1e-9);
    EXPECT_NEAR(widened.h, plain.h * (1 + 3 * k), 1e-9);

    spec.onPath = std::vector<double>{10, 20, 110, 20, 7};
    RectD path = Vector::textBox(spec);
    EXPECT_NEAR(path.x, 10 - 57.6, 1e-9);
    EXPECT_NEAR(path.y, 20 - 57.6, 1e-9);
    EXPECT_NEAR(path.w, 100 + 115.2, 1e-9);
    EXPECT_NEAR(path.h, 1 + 115.2, 1e-9);
}

TEST(TextLayout, PosedTextTurnsItsPixels) {
    TextSpec spec = sansText("Turned text");
    spec.x = 300;
    spec.y = 300;
    RectI flat = drawn(spec)->pixels->bounds();
    spec.angle = 90;
    RectI turned = drawn(spec)->pixels->bounds();
    EXPECT_GT(flat.w, 3 * flat.h);
    EXPECT_GT(turned.h, 3 * turned.w);
    // Turned clockwise about the anchor: the text runs down from it, to its left.
    EXPECT_NEAR(double(turned.y), 300, 8);
    EXPECT_LE(turned.right(), 301);
}

// A letter-by-letter text painted a line per call where the lines' ink keeps apart,
// and culled to each band, gives the tiles of one call for all its glyphs: lines
// apart and lines that overlap (tight leading), translucent, two sizes with
// underlines, vertical columns, bold and turned.
TEST(TextLayout, SpacedLinesPaintedApartMatchOneCall) {
    std::string words;
    while (words.size() < 900) words += "Wave jog quiz PLAYFUL Ægir fjord glyph ";
    struct Case {
        const char* name;
        double leading = 1;
        uint32_t colour = 0xFF203040u;
        int64_t caps = 0;
        bool underline = false;
        bool vertical = false;
        bool bold = false;
        double angle = 0;
    };
    const Case cases[] = {
        {"apart"},
        {"tight", 0.45},
        {"translucent", 1, 0x80C02010u},
        {"small caps underlined", 1.2, 0xFF000000u, 2, true},
        {"vertical", 1, 0xFF203040u, 0, false, true},
        {"bold", 1, 0xFF203040u, 0, false, false, true},
        {"turned", 1, 0xFF203040u, 0, false, false, false, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextSpec spec = sansText(c.vertical ? words.substr(0, 300) : words, 40);
        spec.boxWidth = c.vertical ? 0 : 700;
        spec.tracking = 50;
        spec.leading = c.leading;
        spec.color = c.colour;
        spec.caps = c.caps;
        spec.underline = c.underline;
        spec.vertical = c.vertical;
        spec.bold = c.bold;
        spec.angle = c.angle;
        ASSERT_TRUE(Vector::perLetter(spec));
        Vector::setLinesApartForTesting(false);
        const auto together = drawn(spec);
        Vector::setLinesApartForTesting(true);
        const auto apart = drawn(spec);
        const RectI area = together->pixels->bounds();
        ASSERT_GT(area.h, 2 * Tiles::size);
        EXPECT_EQ(apart->pixels->tileBounds(), together->pixels->tileBounds());
        EXPECT_EQ(apart->pixels->readRect(area)->pixels(), together->pixels->readRect(area)->pixels());
    }
}

} // namespace
} // namespace vintor
