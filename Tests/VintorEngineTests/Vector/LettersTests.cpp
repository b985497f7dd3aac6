#include "VintorEngine/Vector/Letters.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorEngine/Vector/Text.hpp"
#include "VintorPlatform/Shaping.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vintor {
namespace {

TextSpec letterText(const std::string& text, const std::string& font = "DejaVu Sans", double size = 40) {
    TextSpec spec;
    spec.text = text;
    spec.font = font;
    spec.size = size;
    return spec;
}

std::shared_ptr<TextLayer> drawnLetters(const TextSpec& spec) {
    auto layer = std::make_shared<TextLayer>();
    *layer->text = spec;
    Vector::render(*layer);
    return layer;
}

// The letters of a layout in order, all lines together.
std::vector<Vector::Letter> allLetters(const Vector::SpacedText& T) {
    std::vector<Vector::Letter> out;
    for (const auto& line : T.lines) out.insert(out.end(), line.chars.begin(), line.chars.end());
    return out;
}

double letterBaseline(const Vector::SpacedText& T, const Vector::SpacedLine& line, const Vector::Letter& l, double S) {
    return T.ascent / S * l.size + l.dy + line.y;
}

bool sameLetterPixels(const Tiles& a, const Tiles& b) {
    RectI ra = a.bounds(), rb = b.bounds();
    if (!(ra == rb)) return false;
    for (int64_t y = ra.y; y < ra.y + ra.h; ++y)
        for (int64_t x = ra.x; x < ra.x + ra.w; ++x)
            if (a.get(x, y) != b.get(x, y)) return false;
    return true;
}

TEST(Letters, WhichTextsAreLaidOutLetterByLetter) {
    struct Case {
        const char* what;
        void (*change)(TextSpec&);
        bool perLetter;
    };
    const Case cases[] = {
        {"nothing", [](TextSpec&) {}, false},
        {"tracking 0.4", [](TextSpec& s) { s.tracking = 0.4; }, false},
        {"tracking -0.5", [](TextSpec& s) { s.tracking = -0.5; }, false},
        {"tracking 0.6", [](TextSpec& s) { s.tracking = 0.6; }, true},
        {"tracking NaN", [](TextSpec& s) { s.tracking = std::nan(""); }, false},
        {"indent NaN", [](TextSpec& s) { s.indentFirst = std::nan(""); }, true},
        {"space after", [](TextSpec& s) { s.spaceAfter = 3; }, true},
        {"small caps", [](TextSpec& s) { s.caps = 2; }, true},
        {"no kerning", [](TextSpec& s) { s.kerning = 1; }, true},
        {"right", [](TextSpec& s) { s.align = 2; }, false},
        {"justify", [](TextSpec& s) { s.align = 3; }, true},
        {"vertical", [](TextSpec& s) { s.vertical = true; }, true},
        {"Hebrew with tracking 100",
         [](TextSpec& s) {
             s.text = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
             s.tracking = 100;
         },
         false},
    };
    for (const Case& c : cases) {
        TextSpec spec = letterText("Spaced");
        c.change(spec);
        EXPECT_EQ(Vector::perLetter(spec), c.perLetter) << c.what;
    }

    // Tracking 0.4 draws exactly the plain text; 0.6 draws it letter by letter,
    // each letter 0.6 thousandths of the size further on.
    TextSpec plain = letterText("Tracked letters");
    TextSpec small = plain, spread = plain;
    small.tracking = 0.4;
    spread.tracking = 0.6;
    EXPECT_TRUE(sameLetterPixels(*drawnLetters(plain)->pixels, *drawnLetters(small)->pixels));
    auto T = Vector::spaced(spread);
    ASSERT_EQ(T->lines.size(), 1u);
    const auto& chars = T->lines[0].chars;
    ASSERT_EQ(chars.size(), 15u);
    EXPECT_NEAR(T->advance, 0.6 / 1000 * 40, 1e-12);
    EXPECT_FALSE(drawnLetters(spread)->pixels->bounds().isEmpty());
    // With kerning on, each step is the pair's width less the next letter's.
    for (size_t i = 0; i + 1 < chars.size(); ++i) {
        double pair = T->width(chars[i].ch + chars[i + 1].ch, 40) - T->width(chars[i + 1].ch, 40);
        EXPECT_NEAR(chars[i + 1].x - chars[i].x, pair + T->advance, 1e-9) << i;
    }
}

TEST(Letters, KerningOffSetsAAndVApartByTheirOwnWidths) {
    // Liberation Serif stands for Times New Roman, whose A and V kern tightly.
    TextSpec spec = letterText("AV", "Times New Roman", 100);
    spec.tracking = 10;
    auto kerned = Vector::spaced(spec);
    spec.kerning = 1;
    auto apart = Vector::spaced(spec);
    ASSERT_EQ(kerned->lines[0].chars.size(), 2u);
    ASSERT_EQ(apart->lines[0].chars.size(), 2u);
    double kernedGap = kerned->lines[0].chars[1].x - kerned->lines[0].chars[0].x;
    double apartGap = apart->lines[0].chars[1].x - apart->lines[0].chars[0].x;
    EXPECT_NEAR(apartGap, apart->width(u"A", 100) + 1, 1e-9);
    EXPECT_LT(kernedGap, apartGap - 5);
    EXPECT_EQ(kerned->face.font->info().family, "Liberation Serif");
}

TEST(Letters, CapsMapEveryCharacterAndKeepItsIndex) {
    // Small caps: lower-case letters become capitals at 70 % on the common
    // baseline; capitals and digits keep the full size.
    TextSpec spec = letterText("Ab1x", "DejaVu Sans", 50);
    spec.caps = 2;
    auto T = Vector::spaced(spec);
    const auto& line = T->lines[0];
    ASSERT_EQ(line.chars.size(), 4u);
    const char16_t* expected[] = {u"A", u"B", u"1", u"X"};
    const double sizes[] = {50, 35, 50, 35};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(line.chars[i].ch, expected[i]) << i;
        EXPECT_NEAR(line.chars[i].size, sizes[i], 1e-12) << i;
        EXPECT_EQ(line.chars[i].at, int64_t(i));
        EXPECT_NEAR(letterBaseline(*T, line, line.chars[i], 50), line.y + T->ascent, 1e-9) << i;
    }
    // A small capital next to a full-size letter is measured alone.
    EXPECT_NEAR(line.chars[1].x - line.chars[0].x, T->width(u"A", 50), 1e-9);

    // All caps: ß becomes SS inside one letter that keeps the index of the ß;
    // the indices after it are those of the typed text.
    spec.text = "Fu\xC3\x9F\xF0\x9F\x98\x80x";
    spec.caps = 1;
    T = Vector::spaced(spec);
    std::vector<Vector::Letter> letters = allLetters(*T);
    ASSERT_EQ(letters.size(), 5u);
    EXPECT_EQ(letters[2].ch, u"SS");
    EXPECT_EQ(letters[2].at, 2);
    EXPECT_EQ(letters[3].at, 3);
    EXPECT_EQ(letters[4].at, 5);
    EXPECT_EQ(letters[4].ch, u"X");
    EXPECT_NEAR(letters[3].x - letters[2].x, T->width(u"SS\U0001F600", 50) - T->width(u"\U0001F600", 50), 1e-9);
}

TEST(Letters, BoxTextBreaksJustifiesAndSpacesParagraphs) {
    TextSpec spec = letterText("one two three four five six seven\nlast line", "DejaVu Sans", 20);
    spec.boxWidth = 200;
    spec.x = 10;
    spec.y = 5;
    spec.tracking = 5;
    spec.align = 3;
    auto T = Vector::spaced(spec);
    ASSERT_GE(T->lines.size(), 3u);
    int spreadRows = 0;
    const auto& lines = T->lines;
    double right = 10 + 200;
    for (size_t r = 0; r < lines.size(); ++r) {
        const auto& row = lines[r];
        ASSERT_FALSE(row.chars.empty()) << r;
        const auto& last = row.chars.back();
        double rowEnd = last.x + T->width(last.ch, last.size);
        EXPECT_NEAR(row.start, 10, 1e-9) << r;
        // The first paragraph ends at its line feed, index 33.
        bool paragraphEnd = row.end == 33 || r + 1 == lines.size();
        // No row starts or ends with the space it was broken at.
        EXPECT_NE(row.chars.front().ch, u" ") << r;
        EXPECT_NE(last.ch, u" ") << r;
        if (!paragraphEnd) {
            EXPECT_NEAR(rowEnd, right, 1e-6) << r;
            ++spreadRows;
            // The break swallowed a space, which belongs to neither row.
            EXPECT_EQ(lines[r + 1].chars.front().at, row.end + 1) << r;
        } else {
            EXPECT_LT(rowEnd, right - 1) << r;
        }
    }
    EXPECT_GE(spreadRows, 1);
    // Justify all spreads the paragraphs' last rows too.
    spec.align = 4;
    auto all = Vector::spaced(spec);
    const auto& last = all->lines.back().chars.back();
    EXPECT_NEAR(last.x + all->width(last.ch, last.size), right, 1e-6);

    // A word wider than the box is broken between letters, each row still full width or less.
    spec.text = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz";
    spec.align = 3;
    auto word = Vector::spaced(spec);
    ASSERT_GE(word->lines.size(), 2u);
    EXPECT_EQ(word->lines[1].chars.front().at, word->lines[0].end);
    // A row without spaces is left as it is.
    EXPECT_NEAR(word->lines[0].start, 10, 1e-9);

    // Space before skips the first paragraph; space after follows every
    // paragraph and enlarges the box; a final line break makes an empty last row.
    TextSpec para = letterText("a\nb\n", "DejaVu Sans", 20);
    para.spaceBefore = 7;
    auto plain = Vector::spaced(para);
    para.spaceAfter = 11;
    auto spacedOut = Vector::spaced(para);
    ASSERT_EQ(plain->lines.size(), 3u);
    EXPECT_TRUE(plain->lines[2].chars.empty());
    EXPECT_NEAR(plain->lines[0].y, 0, 1e-12);
    double lh = plain->lines[1].y - 7;
    EXPECT_NEAR(plain->lines[2].y, 2 * lh + 14, 1e-9);
    EXPECT_NEAR(spacedOut->lines[1].y, lh + 11 + 7, 1e-9);
    EXPECT_NEAR(spacedOut->box.h - plain->box.h, 33, 1e-9);
}

TEST(Letters, OnlyLineFeedsBreakAndSpacesAtBreaksAreDropped) {
    // A lone CR and U+2028 are letters here; CR LF is one line feed.
    TextSpec spec = letterText("a\rb\xE2\x80\xA8" "c\r\nd", "DejaVu Sans", 20);
    spec.tracking = 10;
    auto T = Vector::spaced(spec);
    ASSERT_EQ(T->lines.size(), 2u);
    EXPECT_EQ(T->lines[0].chars.size(), 5u);
    EXPECT_EQ(T->lines[0].end, 5);
    EXPECT_EQ(T->lines[1].chars.front().at, 6);

    // A row beginning with a space followed by a word too wide for the box:
    // the space is broken at and dropped, leaving the row empty.
    spec.text = "ab\n wwwwwwwwwwwwwwwwwwww";
    spec.boxWidth = 60;
    T = Vector::spaced(spec);
    ASSERT_GE(T->lines.size(), 3u);
    EXPECT_EQ(T->lines[0].chars.size(), 2u);
    EXPECT_TRUE(T->lines[1].chars.empty());
    EXPECT_EQ(T->lines[1].end, 3);
    EXPECT_EQ(T->lines[2].chars.front().at, 4);
}

TEST(Letters, BaselineShiftRaisesLettersAndGrowsTheBox) {
    TextSpec spec = letterText("Up", "DejaVu Sans", 30);
    spec.tracking = 10;
    auto flat = Vector::spaced(spec);
    spec.baselineShift = 20;
    auto raised = Vector::spaced(spec);
    spec.baselineShift = -20;
    auto lowered = Vector::spaced(spec);
    const auto& f = flat->lines[0];
    const auto& r = raised->lines[0];
    EXPECT_NEAR(letterBaseline(*raised, r, r.chars[1], 30), letterBaseline(*flat, f, f.chars[1], 30) - 20, 1e-9);
    EXPECT_NEAR(raised->box.y, flat->box.y - 20, 1e-9);
    EXPECT_NEAR(raised->box.h, flat->box.h + 20, 1e-9);
    EXPECT_NEAR(lowered->box.y, flat->box.y, 1e-9);
    EXPECT_NEAR(lowered->box.h, flat->box.h + 20, 1e-9);
}

TEST(Letters, VerticalColumnsRunRightToLeft) {
    TextSpec spec = letterText("ab\ncde", "DejaVu Sans", 30);
    spec.vertical = true;
    spec.boxWidth = 100;
    spec.x = 50;
    spec.y = 10;
    spec.tracking = 100;
    auto T = Vector::spaced(spec);
    ASSERT_EQ(T->lines.size(), 2u);
    double lineHeight = T->lines[0].start - T->lines[1].start;
    EXPECT_GT(lineHeight, 30);
    EXPECT_NEAR(T->lines[0].start, 150 - lineHeight / 2, 1e-9);
    EXPECT_EQ(T->lines[0].end, 2);
    EXPECT_EQ(T->lines[1].end, 6);
    for (const auto& column : T->lines)
        for (size_t i = 0; i < column.chars.size(); ++i) {
            const auto& l = column.chars[i];
            // Centred on the column by its own width, one size plus tracking apart.
            EXPECT_NEAR(l.x + T->width(l.ch, l.size) / 2, column.start, 1e-9);
            EXPECT_NEAR(l.dy, double(i) * 33, 1e-9);
            EXPECT_NEAR(column.y, 10, 1e-12);
        }
    // Two columns fit in the box, which keeps its left edge.
    EXPECT_NEAR(T->box.x, std::min(150 - 2 * lineHeight, 50.0), 1e-9);
    EXPECT_NEAR(T->box.w, 150 - T->box.x, 1e-9);
    EXPECT_NEAR(T->box.h, 3 * 33, 1e-9);
    // The text box the type tool frames is the letter layout's.
    RectD box = Vector::textBox(spec);
    EXPECT_EQ(box, T->box);
    EXPECT_FALSE(drawnLetters(spec)->pixels->bounds().isEmpty());
}

TEST(Letters, BadSettingsFallBackToNeutralValues) {
    const double nan = std::nan(""), inf = INFINITY;
    TextSpec spec = letterText("Bad settings\nline two", "DejaVu Sans", nan);
    spec.tracking = inf;
    spec.indentLeft = nan;
    spec.indentFirst = 1e300;
    spec.spaceBefore = -inf;
    spec.baselineShift = nan;
    spec.leading = nan;
    spec.x = inf;
    spec.y = nan;
    spec.boxWidth = nan;
    spec.caps = -7;
    spec.align = 99;
    auto T = Vector::spaced(spec);
    EXPECT_TRUE(std::isfinite(T->box.x) && std::isfinite(T->box.y) && std::isfinite(T->box.w) &&
                std::isfinite(T->box.h));
    for (const auto& line : T->lines)
        for (const auto& l : line.chars) EXPECT_TRUE(std::isfinite(l.x) && std::isfinite(l.dy));
    EXPECT_EQ(T->advance, 0);
    EXPECT_EQ(T->face.size, 1);
    RectI drawn = drawnLetters(spec)->pixels->bounds();
    EXPECT_LE(drawn.w, Vector::maxRasterSide);
}

TEST(Letters, TheCacheEmptiesWhenItIsFull) {
    TextSpec spec = letterText("cache", "DejaVu Sans", 12);
    spec.tracking = 50;
    int n = 0;
    auto fresh = [&] {
        spec.x = 1000 + ++n;
        Vector::spaced(spec);
    };
    // Fill until the cache was just emptied and holds one layout.
    int tries = 0;
    do fresh();
    while (Vector::spacedCacheSize() != 1 && ++tries < 300);
    ASSERT_EQ(Vector::spacedCacheSize(), 1u);
    TextSpec kept = spec;
    auto first = Vector::spaced(kept);
    EXPECT_EQ(Vector::spaced(kept), first);
    for (int i = 0; i < 200; ++i) fresh();
    EXPECT_EQ(Vector::spacedCacheSize(), 201u);
    EXPECT_EQ(Vector::spaced(kept), first);
    // The next new layout empties the cache first.
    fresh();
    EXPECT_EQ(Vector::spacedCacheSize(), 1u);
    EXPECT_NE(Vector::spaced(kept), first);
    // Colour and decorations are not part of the key.
    TextSpec recoloured = kept;
    recoloured.color = 0x80FF0000;
    recoloured.underline = true;
    EXPECT_EQ(Vector::layoutKey(recoloured), Vector::layoutKey(kept));
    recoloured.caps = 1;
    EXPECT_NE(Vector::layoutKey(recoloured), Vector::layoutKey(kept));
}

TEST(Letters, TwoThreadsShareOneLayout) {
    TextSpec spec = letterText("Two threads, one layout", "DejaVu Sans", 24);
    spec.tracking = 30;
    spec.underline = true;
    auto T = Vector::spacedNow(spec);
    std::vector<std::u16string> warm, cold;
    for (char16_t a = u'a'; a <= u'z'; ++a)
        for (char16_t b = u'a'; b <= u'z'; ++b) (b % 2 ? warm : cold).push_back(std::u16string{a, b});
    auto widthsOf = [&](const std::vector<std::u16string>& words) {
        std::vector<double> out;
        for (const auto& w : words)
            out.push_back(platform::Shaping::shape(w, 0, w.size(), T->face.font, 24, false).width);
        return out;
    };
    std::vector<double> warmWidths = widthsOf(warm), coldWidths = widthsOf(cold);
    for (const auto& w : warm) T->width(w, 24);
    // One thread measures new strings while the other keeps reading measured
    // ones from the same cache; then both draw the same settings.
    std::atomic<int> ready = 0;
    std::atomic<bool> measuring = true;
    std::atomic<int> wrong = 0;
    std::shared_ptr<TextLayer> layers[2];
    auto writer = [&] {
        ++ready;
        while (ready < 2) {}
        for (size_t i = 0; i < cold.size(); ++i)
            if (T->width(cold[i], 24) != coldWidths[i]) ++wrong;
        measuring = false;
        layers[0] = drawnLetters(spec);
    };
    auto reader = [&] {
        ++ready;
        while (ready < 2) {}
        while (measuring)
            for (size_t i = 0; i < warm.size(); ++i)
                if (T->width(warm[i], 24) != warmWidths[i]) ++wrong;
        layers[1] = drawnLetters(spec);
    };
    std::thread one(writer), two(reader);
    one.join();
    two.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(sameLetterPixels(*layers[0]->pixels, *layers[1]->pixels));
}

} // namespace
} // namespace vintor
