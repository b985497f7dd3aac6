/*
 * Builds a synthetic PSD text engine block in memory, along with the plain text a reader should
 * get from it. The small writers in psdengine append to one shared byte buffer, and the caller
 * passes the nesting depth and pairs each open with a close, as nothing checks the balance. The
 * builder makes the text first, noting the length of every style run and paragraph, then writes
 * the dictionaries from those lengths. Every varying value comes from a run or paragraph index by
 * remainders, so the same arguments give the same bytes.
 */
#pragma once

// The text engine data of a long PSD type layer, laid out as Photoshop writes
// it: tab-indented dictionaries, Unicode strings as FE FF and UTF-16BE bytes in
// parentheses. 2,000 style runs over 200 paragraphs, the styles cycling through
// a font set of ten fonts (six installed here, four not), about 1 MB in all.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vintor::bench {

// The bytes and the text come from the same words, so a parse of the first can be checked against
// the second.
struct PsdEngineDataPattern {
    std::vector<uint8_t> bytes;
    // The layer's text as a type layer reads it: paragraphs split by LF, none
    // after the last.
    std::string text;
    // Also the number of entries in the style RunArray and in its RunLengthArray.
    int styleRuns = 0;
    int paragraphs = 0;
};

namespace psdengine {

inline void put(std::vector<uint8_t>& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

// A string of UTF-16 units, escaping the bytes that would end or escape it.
inline void putUnicode(std::vector<uint8_t>& out, const std::u16string& s) {
    out.push_back('(');
    out.push_back(0xFE);
    out.push_back(0xFF);
    // The high byte goes first, and each byte is tested by itself, because a reader of the string
    // sees bytes and not units. The unit for "(" becomes 00 5C 28; a unit whose high byte is 28
    // would get a backslash too.
    for (char16_t u : s)
        for (uint8_t b : {uint8_t(u >> 8), uint8_t(u & 0xFF)}) {
            if (b == '(' || b == ')' || b == '\\') out.push_back('\\');
            out.push_back(b);
        }
    out.push_back(')');
}

// Encodes each unit by itself, so it holds for text without surrogate pairs, which is true of the
// word list below. "é" (00E9) gives C3 A9 and the dash (2014) gives E2 80 94.
inline std::string utf8(std::u16string_view s) {
    std::string out;
    for (char16_t u : s) {
        if (u < 0x80) {
            out += char(u);
        } else if (u < 0x800) {
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
        } else {
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// The format must take exactly one double; a result longer than 31 characters would be cut.
inline std::string num(double v, const char* format = "%.1f") {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, v);
    return buffer;
}

inline std::string tabs(int n) { return std::string(size_t(n), '\t'); }

// A dictionary key and its value on one line.
inline void line(std::vector<uint8_t>& out, int depth, std::string_view key, std::string_view value) {
    put(out, tabs(depth));
    put(out, "/");
    put(out, key);
    put(out, " ");
    put(out, value);
    put(out, "\n");
}

// With a key, the key gets its own line and the bracket follows on the next at the same depth. An
// empty key writes the bracket alone, as array items and the outermost dictionary need.
inline void open(std::vector<uint8_t>& out, int depth, std::string_view key, std::string_view bracket) {
    put(out, tabs(depth));
    if (!key.empty()) {
        put(out, "/");
        put(out, key);
        put(out, "\n");
        put(out, tabs(depth));
    }
    put(out, bracket);
    put(out, "\n");
}

// Takes the depth given to the matching open, not that of the contents.
inline void close(std::vector<uint8_t>& out, int depth, std::string_view bracket) {
    put(out, tabs(depth));
    put(out, bracket);
    put(out, "\n");
}

// Ten PostScript names: six of the DejaVu and Liberation faces installed here,
// four that a Linux desktop lacks, so both matching paths are taken.
inline constexpr const char16_t* fontNames[10] = {
    u"DejaVuSans",         u"LiberationSerif-Bold", u"ArialMT",
    u"DejaVuSerif-Italic", u"TimesNewRomanPSMT",    u"LiberationSans-BoldItalic",
    u"MyriadPro-Regular",  u"DejaVuSansMono",       u"Futura-CondensedMedium",
    u"LiberationMono"};

// Keys at their defaults (no stretch, no strikethrough) are left out, as
// Photoshop leaves them out.
inline void styleSheetData(std::vector<uint8_t>& out, int depth, int run) {
    // An index into fontNames, whose order fontSet keeps. As 7 and 10 share no factor, ten runs in
    // a row use all ten fonts: 0, 7, 4, 1, 8, 5, 2, 9, 6, 3.
    const int font = (run * 7) % 10;
    // Sizes go from 10 to 26 in steps of 2. The remainders here and below have different periods,
    // so the properties change out of step with each other. Run 7 gets font 9, size 24.0, leading
    // 28.8 and tracking 20.
    const double size = 10 + (run % 9) * 2;
    open(out, depth, "StyleSheetData", "<<");
    line(out, depth + 1, "Font", std::to_string(font));
    line(out, depth + 1, "FontSize", num(size));
    line(out, depth + 1, "FauxBold", run % 5 == 1 ? "true" : "false");
    line(out, depth + 1, "FauxItalic", run % 6 == 2 ? "true" : "false");
    line(out, depth + 1, "AutoLeading", run % 4 == 0 ? "false" : "true");
    line(out, depth + 1, "Leading", num(size * 1.2));
    line(out, depth + 1, "Tracking", std::to_string((run % 11) * 10 - 50));
    line(out, depth + 1, "BaselineShift", num(run % 13 == 0 ? 2 : 0));
    line(out, depth + 1, "FontCaps", std::to_string(run % 17 == 0 ? 2 : 0));
    line(out, depth + 1, "Underline", run % 19 == 0 ? "true" : "false");
    open(out, depth + 1, "FillColor", "<<");
    line(out, depth + 2, "Type", "1");
    std::string values = "[ 1.0";
    // Three components from 0 to 1 follow the fixed 1.0. Run 7 gives "[ 1.0 0.500 0.500 0.000 ]".
    for (double v : {(run % 3) / 2.0, (run % 5) / 4.0, (run % 7) / 6.0}) {
        values += ' ';
        values += num(v, "%.3f");
    }
    values += " ]";
    line(out, depth + 2, "Values", values);
    close(out, depth + 1, ">>");
    close(out, depth, ">>");
}

// Paragraph 5, for example, gets justification 5, first line indent 12.0, start indent 4.0 and
// space before 1.0.
inline void paragraphProperties(std::vector<uint8_t>& out, int depth, int paragraph) {
    open(out, depth, "Properties", "<<");
    line(out, depth + 1, "Justification", std::to_string(paragraph % 7));
    line(out, depth + 1, "FirstLineIndent", num(paragraph % 3 * 6));
    line(out, depth + 1, "StartIndent", num(paragraph % 2 * 4));
    line(out, depth + 1, "EndIndent", num(0));
    line(out, depth + 1, "SpaceBefore", num(paragraph % 4));
    line(out, depth + 1, "SpaceAfter", num(2));
    line(out, depth + 1, "AutoHyphenate", "true");
    line(out, depth + 1, "WordSpacing", "[ .8 1.0 1.33 ]");
    line(out, depth + 1, "LetterSpacing", "[ 0.0 0.0 0.0 ]");
    line(out, depth + 1, "AutoLeading", num(1.2));
    close(out, depth, ">>");
}

inline void fontSet(std::vector<uint8_t>& out, int depth) {
    open(out, depth, "FontSet", "[");
    for (const char16_t* name : fontNames) {
        open(out, depth + 1, "", "<<");
        put(out, tabs(depth + 2));
        put(out, "/Name ");
        putUnicode(out, name);
        put(out, "\n");
        line(out, depth + 2, "Script", "0");
        line(out, depth + 2, "FontType", "1");
        line(out, depth + 2, "Synthetic", "0");
        close(out, depth + 1, ">>");
    }
    close(out, depth, "]");
}

// Called twice with different keys, so the block holds two equal copies of the font set.
inline void resources(std::vector<uint8_t>& out, int depth, std::string_view key) {
    open(out, depth, key, "<<");
    fontSet(out, depth + 1);
    line(out, depth + 1, "SuperscriptSize", ".583");
    line(out, depth + 1, "SuperscriptPosition", ".333");
    line(out, depth + 1, "SubscriptSize", ".583");
    line(out, depth + 1, "SubscriptPosition", ".333");
    line(out, depth + 1, "SmallCapSize", ".7");
    close(out, depth, ">>");
}

// Lengths are in UTF-16 units, not bytes, and stand in the order of the RunArray items written
// just before them.
inline void runLengths(std::vector<uint8_t>& out, int depth, const std::vector<int>& lengths) {
    std::string list = "[";
    for (int n : lengths) {
        list += ' ';
        list += std::to_string(n);
    }
    list += " ]";
    line(out, depth, "RunLengthArray", list);
}

} // namespace psdengine

// Needs at least one paragraph, since it divides by that count, and at least one style run, since
// the last character is taken off the text. For each paragraph to have text, there must be no
// fewer runs than paragraphs.
inline PsdEngineDataPattern psdEngineDataPattern(int styleRuns = 2000, int paragraphs = 200) {
    using namespace psdengine;
    // The accented words take two-byte UTF-8 sequences, the dash a three-byte one, and "(kept)"
    // makes putUnicode escape its parentheses.
    static const char16_t* const words[] = {u"layer", u"picture", u"colour", u"the",   u"of",     u"brush",
                                            u"a",     u"café",    u"and",    u"mask",  u"naïve",  u"window",
                                            u"type",  u"kerning", u"over",   u"lines", u"(kept)", u"—"};
    constexpr size_t wordCount = sizeof words / sizeof words[0];
    PsdEngineDataPattern pattern;
    pattern.styleRuns = styleRuns;
    pattern.paragraphs = paragraphs;

    // Each style run a few words, the paragraph's last run ending in the CR
    // that closes the paragraph; one run near the middle is far the longest.
    std::u16string text;
    std::vector<int> styleLengths, paragraphLengths;
    const int runsPerParagraph = styleRuns / paragraphs;
    for (int p = 0, run = 0; p < paragraphs; ++p) {
        int paragraphLength = 0;
        // The last paragraph takes whatever the division left over: 2003 runs over 200 paragraphs
        // give 10 each and 13 in the last.
        const int runsHere = p == paragraphs - 1 ? styleRuns - run : runsPerParagraph;
        for (int r = 0; r < runsHere; ++r, ++run) {
            const size_t start = text.size();
            // Two to eight words, except for 60 in run 1007 of the default 2000.
            const int wordsHere = run == styleRuns / 2 + 7 ? 60 : 2 + (run * 5) % 7;
            for (int w = 0; w < wordsHere; ++w) {
                // The step of 7 walks through all 18 words, and the added w / 3 shifts the walk so
                // that the long run doesn't simply repeat after 18 words. Run 0 becomes "layer
                // café ", 11 units long.
                text += words[(size_t(run) * 31 + size_t(w) * 7 + size_t(w) / 3) % wordCount];
                text += u' ';
            }
            // The CR replaces the trailing space rather than being added, and does so before the
            // length is taken, so it counts as part of this run and of its paragraph.
            if (r == runsHere - 1) text.back() = u'\r';
            const int length = int(text.size() - start);
            styleLengths.push_back(length);
            paragraphLength += length;
        }
        paragraphLengths.push_back(paragraphLength);
    }
    // A copy, because the engine data below still needs the text with its CRs.
    std::u16string plain = text;
    for (char16_t& u : plain)
        if (u == u'\r') u = u'\n';
    // Drops the final paragraph's LF, so the plain text is one unit shorter than the sum of either
    // list of run lengths.
    plain.pop_back();
    pattern.text = utf8(plain);

    std::vector<uint8_t>& out = pattern.bytes;
    out.reserve(1u << 20);
    put(out, "\n\n");
    open(out, 0, "", "<<");
    open(out, 1, "EngineDict", "<<");
    open(out, 2, "Editor", "<<");
    put(out, tabs(3));
    put(out, "/Text ");
    putUnicode(out, text);
    put(out, "\n");
    close(out, 2, ">>");

    open(out, 2, "ParagraphRun", "<<");
    open(out, 3, "DefaultRunData", "<<");
    open(out, 4, "ParagraphSheet", "<<");
    line(out, 5, "DefaultStyleSheet", "0");
    line(out, 5, "Properties", "<< >>");
    close(out, 4, ">>");
    close(out, 3, ">>");
    open(out, 3, "RunArray", "[");
    // One item for each entry of paragraphLengths, in the same order; a reader pairs the two by
    // position.
    for (int p = 0; p < paragraphs; ++p) {
        open(out, 4, "", "<<");
        open(out, 5, "ParagraphSheet", "<<");
        line(out, 6, "DefaultStyleSheet", "0");
        paragraphProperties(out, 6, p);
        close(out, 5, ">>");
        open(out, 5, "Adjustments", "<<");
        line(out, 6, "Axis", "[ 1.0 0.0 1.0 ]");
        line(out, 6, "XY", "[ 0.0 0.0 ]");
        close(out, 5, ">>");
        close(out, 4, ">>");
    }
    close(out, 3, "]");
    runLengths(out, 3, paragraphLengths);
    line(out, 3, "IsJoinable", "1");
    close(out, 2, ">>");

    open(out, 2, "StyleRun", "<<");
    open(out, 3, "DefaultRunData", "<<");
    open(out, 4, "StyleSheet", "<<");
    line(out, 5, "StyleSheetData", "<< >>");
    close(out, 4, ">>");
    close(out, 3, ">>");
    open(out, 3, "RunArray", "[");
    // The item's index is the same run number that chose the words above, so styles and lengths
    // stay in step.
    for (int run = 0; run < styleRuns; ++run) {
        open(out, 4, "", "<<");
        open(out, 5, "StyleSheet", "<<");
        styleSheetData(out, 6, run);
        close(out, 5, ">>");
        close(out, 4, ">>");
    }
    close(out, 3, "]");
    runLengths(out, 3, styleLengths);
    line(out, 3, "IsJoinable", "2");
    close(out, 2, ">>");

    line(out, 2, "AntiAlias", "4");
    line(out, 2, "UseFractionalGlyphWidths", "true");
    // A single fixed shape with an empty list of lines; nothing in it depends on the arguments.
    open(out, 2, "Rendered", "<<");
    line(out, 3, "Version", "1");
    open(out, 3, "Shapes", "<<");
    line(out, 4, "WritingDirection", "0");
    open(out, 4, "Children", "[");
    open(out, 5, "", "<<");
    line(out, 6, "ShapeType", "1");
    line(out, 6, "Procession", "0");
    line(out, 6, "Lines", "<< /WritingDirection 0 /Children [ ] >>");
    open(out, 6, "Cookie", "<<");
    open(out, 7, "Photoshop", "<<");
    line(out, 8, "ShapeType", "1");
    line(out, 8, "BoxBounds", "[ 0.0 0.0 1800.0 2400.0 ]");
    line(out, 8, "Base",
         "<< /ShapeType 1 /TransformPoint0 [ 1.0 0.0 ] /TransformPoint1 [ 0.0 "
         "1.0 ] /TransformPoint2 [ 0.0 0.0 ] >>");
    close(out, 7, ">>");
    close(out, 6, ">>");
    close(out, 5, ">>");
    close(out, 4, "]");
    close(out, 3, ">>");
    close(out, 2, ">>");
    close(out, 1, ">>");
    // Both dictionaries sit beside EngineDict at depth 1, inside the outermost one that is closed
    // last.
    resources(out, 1, "ResourceDict");
    resources(out, 1, "DocumentResources");
    close(out, 0, ">>");
    return pattern;
}

} // namespace vintor::bench
