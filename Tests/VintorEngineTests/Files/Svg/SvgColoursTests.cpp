/*
 * Runs the colour reader over a table of texts and compares the words it returns, then checks the
 * keyword table behind it. A colour is one 32-bit word with alpha in the top byte, then red, green
 * and blue; keyword entries are compared as red, green and blue alone. The first test covers
 * single forms and bad input, and the others look up entries in the keyword table or walk all of
 * it, so a new keyword is picked up by the walks.
 */
#include "VintorEngine/Files/Svg/SvgColours.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// Inside the reader's namespace, so its short names need no prefix and do not
// leak into the other tests compiled in the same batch.
namespace vintor::SvgReader {

namespace coloursTests {

// One row: the text to read, the colour that currentColor stands for, and the result expected.
struct ColourCase {
    std::string text;
    std::string current;
    // Empty means no paint, which differs from a transparent colour: none gives no value, while
    // transparent gives 0x00FFFFFF.
    std::optional<uint32_t> colour;
};

// Opaque black is also what the table expects for text that cannot be read, so such a row alone
// cannot tell a fallback from a real black.
constexpr uint32_t black = 0xFF000000;

// Fractions of a level follow the form: alpha 0.5 is 127.5 and is cut to 0x7F, while the hsl()
// channel of 127.5 becomes 0x80.
const std::vector<ColourCase> colourCases = {
    // Hexadecimal forms.
    {"#F0A", "", 0xFFFF00AA},
    {"#fff", "", 0xFFFFFFFF},
    {"#ff000080", "", 0x80FF0000},
    {"#abcd", "", 0xDDAABBCC},
    {"#30A060", "", 0xFF30A060},
    {" \t#0f0\n", "", 0xFF00FF00},
    {"#12", "", 0xFF000012},
    {"#12345", "", 0xFF012345},
    {"#", "", black},
    {"#xyz", "", black},
    {"#12345g", "", black},
    {"#+12345", "", black},
    {"#-1", "", black},
    {"#0x123", "", black},
    {"#123456789", "", black},
    // Nine digits that still fit in 32 bits.
    {"#000000001", "", 0xFF000001},
    // rgb() and rgba().
    {"rgb(48,160,96)", "", 0xFF30A060},
    {"RGB(1, 2, 3)", "", 0xFF010203},
    {"rgb(100%, 0%, 50%)", "", 0xFFFF007F},
    {"rgb(10%,0,0)", "", 0xFF190000},
    {"rgba(255,0,0,0.5)", "", 0x7FFF0000},
    {"rgb(255 0 0 / 50%)", "", 0x7FFF0000},
    {"rgba(0,0,255,50)", "", 0xFF0000FF},
    {"rgba(0,0,255,2%)", "", 0x050000FF},
    {"rgba(1,2,3,-1)", "", 0x00010203},
    {"rgb(1,2,3,0.5,junk)", "", 0x7F010203},
    {"rgb(300,-5,0)", "", 0xFFFF0000},
    {"rgb(1.9, 2.9, 3.9)", "", 0xFF010203},
    {"rgb(1\t,2,3)", "", 0xFF010203},
    {"rgb(1,2)", "", black},
    {"rgb(a,b,c)", "", black},
    {"rgb(1,2,3,x)", "", black},
    {"rgb(1px,2,3)", "", black},
    {"rgb(1,2,3", "", black},
    {"rgb)1,2,3(", "", black},
    {"rgb", "", black},
    // hsl() and hsla().
    {"hsl(120, 100%, 25%)", "", 0xFF008000},
    {"hsl(-120, 100%, 50%)", "", 0xFF0000FF},
    {"hsl(480,100%,50%)", "", 0xFF00FF00},
    {"HSL(240,100%,50%)", "", 0xFF0000FF},
    {"hsl(0deg 100% 50% / 0.5)", "", 0x7FFF0000},
    {"hsla(0,0%,0%,50)", "", 0x7F000000},
    {"hsla(0,0%,100%,0.25)", "", 0x3FFFFFFF},
    {"hsla(0,0%,100%,100%)", "", 0xFFFFFFFF},
    // A percentage stays one at 1 % and below.
    {"hsla(0,0%,100%,1%)", "", 0x02FFFFFF},
    {"hsla(0,0%,100%,0.5%)", "", 0x01FFFFFF},
    {"hsla(0,0%,100%,1)", "", 0xFFFFFFFF},
    {"hsl(0,0%,50%)", "", 0xFF808080}, // 127.5 rounds to even
    {"hsl(0,200%,150%)", "", 0xFFFFFFFF},
    {"hsl(60,100%,50%)", "", 0xFFFFFF00},
    {"hsl(300,100%,50%)", "", 0xFFFF00FF},
    {"hsl(x,y,z)", "", black},
    {"hsl(1,2)", "", black},
    {"hsl(1,2,3", "", black},
    // Keywords.
    {"Red", "", 0xFFFF0000},
    {"grey", "", 0xFF808080},
    {"gray", "", 0xFF808080},
    {"LightGoldenRodYellow", "", 0xFFFAFAD2},
    {"RebeccaPurple", "", 0xFF663399},
    {"transparent", "", 0x00FFFFFF},
    {"Transparent", "", 0x00FFFFFF},
    {"None", "", black},
    {"chucknorris", "", black},
    {"ContextColor file:///Library/ColorSync/Profiles/Display.icc 0.2 0.4 0.6", "", black},
    // No paint, and the current colour.
    {"none", "red", std::nullopt},
    {"  none ", "red", std::nullopt},
    {"", "red", std::nullopt},
    {" \u3000", "red", std::nullopt},
    {"currentColor", "blue", 0xFF0000FF},
    {" currentColor ", "#102030", 0xFF102030},
    {"currentColor", "none", std::nullopt},
    {"currentColor", "", std::nullopt},
    {"currentcolor", "blue", black},
};

// Both sides are compared as text so that a failure prints hexadecimal words, and so that no paint
// can never equal a colour.
std::string shown(const std::optional<uint32_t>& c) {
    if (!c) return "none";
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(*c));
    return text;
}

} // namespace coloursTests

using namespace coloursTests;

TEST(SvgColours, EachFormReadsToItsColour) {
    // EXPECT rather than ASSERT lets the remaining rows run after one fails, and the message
    // quotes both inputs.
    for (const ColourCase& c : colourCases)
        EXPECT_EQ(shown(colour(c.text, c.current)), shown(c.colour)) << "'" << c.text << "' with '" << c.current << "'";
}

TEST(SvgColours, TheKeywordTableHoldsTheSvgKeywords) {
    const auto& map = named();
    EXPECT_EQ(map.size(), 147u);
    const struct {
        const char* name;
        uint32_t rgb;
    } published[] = {{"aliceblue", 0xF0F8FF}, {"yellowgreen", 0x9ACD32}, {"cornflowerblue", 0x6495ED},
                     {"darkslategrey", 0x2F4F4F}, {"green", 0x008000},  {"lime", 0x00FF00},
                     {"navajowhite", 0xFFDEAD},  {"black", 0x000000}};
    for (const auto& p : published) {
        const auto found = map.find(p.name);
        ASSERT_NE(found, map.end()) << p.name;
        EXPECT_EQ(found->second, p.rgb) << p.name;
    }
    // These two read as colours in the table above although the map lacks them, so the reader has
    // to handle them outside it.
    EXPECT_EQ(map.count("rebeccapurple"), 0u);
    EXPECT_EQ(map.count("transparent"), 0u);
}

TEST(SvgColours, EveryKeywordReadsOpaqueInAnyCase) {
    for (const auto& [name, rgb] : named()) {
        std::string upper(name);
        // Only ASCII letters move, by the fixed distance of 32 from a to A, so the locale plays no
        // part.
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = char(c - 32);
        for (char c : name) EXPECT_TRUE(c >= 'a' && c <= 'z') << name;
        // The map gives no alpha, so the opaque byte is added before comparing.
        EXPECT_EQ(colour(name, ""), rgb | 0xFF000000) << name;
        EXPECT_EQ(colour(upper, ""), rgb | 0xFF000000) << upper;
    }
}

TEST(SvgColours, BothSpellingsOfGreyAreTheSame) {
    for (const auto& [name, rgb] : named()) {
        const std::string text(name);
        const size_t at = text.find("gray");
        if (at == std::string::npos) continue;
        // Swaps the four letters in place: darkslategray has them at 9, giving darkslate, grey and
        // an empty rest.
        const std::string other = text.substr(0, at) + "grey" + text.substr(at + 4);
        const auto found = named().find(other);
        ASSERT_NE(found, named().end()) << other;
        EXPECT_EQ(found->second, rgb) << other;
    }
}

} // namespace vintor::SvgReader
