/*
 * Takes CSS from raw text to a finished Style and compares every stage with tables of expected
 * results. Selector text goes through CssSelector::read and matches, declaration text through
 * declarations, and whole sheets through StyleSheet and props, whose property map inherit then
 * lays over a parent Style. Small helpers build the nodes by hand, so no XML is parsed on the way.
 * Two larger tests set the sheet's index against a plain scan of random rules and against a
 * hundred thousand rules and elements. The number table runs a second time under a locale with a
 * decimal comma, since its results must not depend on the locale.
 */
#include "VintorEngine/Files/Svg/SvgStyle.hpp"

#include "CommaLocale.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace std::string_literals;

// Inside the reader's namespace, so its short names need no prefix and do not
// leak into the other tests compiled in the same batch.
namespace vintor::SvgReader {

// Readable failures.
void PrintTo(const CssSelector& selector, std::ostream* out) {
    *out << "{tag " << selector.tag.value_or("(none)");
    for (const std::string& name : selector.classes) *out << " ." << name;
    for (const std::string& name : selector.ids) *out << " #" << name;
    *out << "}";
}

// GoogleTest finds this overload by argument-dependent lookup, so it has to stand in the namespace
// of Style. Dashes appear as a count, 0 for a missing list as well as an empty one, so two styles
// that differ only in their dash lengths print alike.
void PrintTo(const Style& s, std::ostream* out) {
    *out << "{fill " << s.fill << ", stroke " << s.stroke << ", color " << s.color << ", opacities " << s.fillOpacity
         << " " << s.strokeOpacity << ", width " << s.strokeWidth << ", miter " << s.miterLimit << ", font "
         << s.fontFamily << " " << s.fontSize << (s.bold ? " bold" : "") << (s.italic ? " italic" : "")
         << ", offset " << s.dashOffset << ", dashes " << (s.dashes ? s.dashes->size() : 0) << ", cap " << int(s.cap)
         << ", join " << int(s.join) << ", anchor " << s.anchor << (s.evenOdd ? ", even-odd" : "")
         << (s.hidden ? ", hidden" : "") << "}";
}

namespace styleTests {

using Attributes = std::map<std::string, std::string, std::less<>>;

// The new node has no parent yet; append sets that when the node joins a tree.
NodePtr element(std::string name, Attributes attrs = {}) {
    auto node = std::make_unique<Node>();
    node->name = std::move(name);
    node->attrs = std::move(attrs);
    return node;
}

// The parent pointer is set first, because child is empty once it has been moved into the vector.
// The returned reference stays good when more children follow: the vector may move its pointers,
// but the nodes they own stay where they are.
Node& append(Node& parent, NodePtr child) {
    child->parent = &parent;
    parent.children.push_back(std::move(child));
    return *parent.children.back();
}

// Hands over the whole text in a single addStyleText call, so the order of rules in the text is
// their order in the sheet.
StyleSheet sheetOf(std::string_view text) {
    StyleSheet sheet;
    sheet.addStyleText(text);
    return sheet;
}

// The quotes tell an empty string, shown as '', from a missing one.
std::string shown(const std::optional<std::string>& text) { return text ? "'" + *text + "'" : "(none)"; }

// Returns a copy, not a reference, because callers pass the temporary map that props returns. A
// missing name gives nullopt, while a property with an empty value gives an empty string.
std::optional<std::string> entry(const PropertyMap& map, std::string_view name) {
    const auto found = map.find(name);
    return found == map.end() ? std::nullopt : std::optional<std::string>(found->second);
}

// An empty optional means that read must refuse the text as a whole, not return a selector with
// nothing in it.
struct SelectorCase {
    std::string text;
    std::optional<CssSelector> selector;
};

// White space at the ends is dropped and the rest is cut at spaces, which is why "g > rect" reads
// as rect while "g>rect" is one compound with a character that no name may hold. Classes and ids
// are collected separately, each in order: "p-1_x.c-d#e_f.g" gives the classes c-d and g around
// the id e_f. A type may not begin with a digit or an underscore here, yet a class may be a lone
// digit, and a byte that is not valid UTF-8 spoils the selector.
const std::vector<SelectorCase> selectorCases = {
    {"rect", CssSelector{"rect", {}, {}}},
    {"  .a\n", CssSelector{std::nullopt, {"a"}, {}}},
    // Only the last compound counts, whatever stands before it.
    {"g > rect", CssSelector{"rect", {}, {}}},
    {"svg g rect", CssSelector{"rect", {}, {}}},
    {"a + b", CssSelector{"b", {}, {}}},
    {"rect.a.b", CssSelector{"rect", {"a", "b"}, {}}},
    {"#a#b", CssSelector{std::nullopt, {}, {"a", "b"}}},
    {"p-1_x.c-d#e_f.g", CssSelector{"p-1_x", {"c-d", "g"}, {"e_f"}}},
    {"RECT", CssSelector{"RECT", {}, {}}},
    {".\xC3\xA9t\xC3\xA9", CssSelector{std::nullopt, {"\xC3\xA9t\xC3\xA9"}, {}}},
    // A letter and its combining accent, and another script's digit.
    {"#u\xCC\x88", CssSelector{std::nullopt, {}, {"u\xCC\x88"}}},
    {".\xD9\xA1", CssSelector{std::nullopt, {"\xD9\xA1"}, {}}},
    {"g>rect", std::nullopt},
    {"rect:hover", std::nullopt},
    {"*", std::nullopt},
    {"[x]", std::nullopt},
    {"svg|rect", std::nullopt},
    {"rect..a", std::nullopt},
    {"rect.", std::nullopt},
    {"#", std::nullopt},
    {"1rect", std::nullopt},
    {"_rect", std::nullopt},
    {"rect.a\xFF", std::nullopt},
    // Only spaces separate compounds.
    {"g\trect", std::nullopt},
    {"", std::nullopt},
    {" \n ", std::nullopt},
};

// The selector must be one that read accepts, since the test asserts that before it matches
// anything.
struct MatchCase {
    std::string selector;
    std::string name;
    Attributes attrs;
    bool matches;
};

// Every part of the selector has to hold. The id attribute is compared whole and untrimmed, so "
// x" is not x, "#a#b" cannot match any single id, and "#a#a" can. Class words may come in any
// order with extra spaces between them: " b  a " satisfies ".a.b".
const std::vector<MatchCase> matchCases = {
    {".blue", "circle", {{"class", "blue"}}, true},
    {".blue", "circle", {{"class", "a blue"}}, true},
    {".blue", "circle", {{"class", "blueish"}}, false},
    {".blue", "circle", {}, false},
    // Words are split at spaces only.
    {".blue", "circle", {{"class", "a\tblue"}}, false},
    {"g > rect", "rect", {}, true},
    {"RECT", "rect", {}, false},
    {"rect", "circle", {}, false},
    {"rect.a.b", "rect", {{"class", " b  a "}}, true},
    {"rect.a.b", "rect", {{"class", "a"}}, false},
    {"rect.a.b", "circle", {{"class", "a b"}}, false},
    {"#a#b", "rect", {{"id", "a"}}, false},
    {"#a#a", "rect", {{"id", "a"}}, true},
    {"#x", "rect", {}, false},
    {"#x", "rect", {{"id", "x"}}, true},
    {"#x", "rect", {{"id", " x"}}, false},
    {"rect#x.c", "rect", {{"id", "x"}, {"class", "c"}}, true},
    {"rect#x.c", "rect", {{"id", "x"}}, false},
};

// The map is the complete result, so an entry too many fails a case just as a missing one does.
struct DeclarationCase {
    std::string text;
    PropertyMap map;
};

// Pieces end at semicolons and split at their first colon, so "font-family: a:b" keeps "a:b" as
// its value. In the first row the empty piece and the lone "x" have no colon and give nothing.
// Names are lower-cased and values keep their case. A piece without a name is dropped, but "a:"
// stays as an empty value. Each "!important" is cut out wherever it stands, turning
// "r!importantx!important " into "rx", though only in lower case.
const std::vector<DeclarationCase> declarationCases = {
    {"Fill : Red ; stroke:blue;;x", {{"fill", "Red"}, {"stroke", "blue"}}},
    {"fill: red !important", {{"fill", "red"}}},
    {"fill: r!importantx!important ", {{"fill", "rx"}}},
    {"fill: red !IMPORTANT", {{"fill", "red !IMPORTANT"}}},
    {"fill:red;FILL:blue", {{"fill", "blue"}}},
    {": x; a:", {{"a", ""}}},
    {"font-family: a:b", {{"font-family", "a:b"}}},
    {"\tstroke-width\n:\n2 ", {{"stroke-width", "2"}}},
    {"  ; ;", {}},
    {"", {}},
};

using Rules = std::vector<std::pair<std::string, std::string>>;

// Pairs of the text before a block and the text inside it, in source order. Neither side is
// trimmed, so the spaces in the expected strings matter.
struct RulesCase {
    std::string text;
    Rules rules;
};

// A block ends at the first closing brace, and one that is never closed gives no rule. A stray
// closing brace throws away the text before it: "x } a , b{x:1}" starts its rule at " a , b". An
// opening brace with nothing before it is skipped, so "}{a{b}" still yields the rule for a.
const std::vector<RulesCase> rulesCases = {
    {"a{fill:red} } b{fill:blue", {{"a", "fill:red"}}},
    // Blocks do not nest: the at-rule swallows its first inner rule.
    {"@media print { rect { fill: red } circle { fill: blue } }",
     {{"@media print ", " rect { fill: red "}, {" circle ", " fill: blue "}}},
    {"}{a{b}", {{"a", "b"}}},
    {"x } a , b{x:1}c{", {{" a , b", "x:1"}}},
    {"a{}", {{"a", ""}}},
    {"a{b", {}},
    {"a", {}},
    {"", {}},
};

// A sheet, an element and the fill the sheet gives it (none: no fill).
struct SheetCase {
    std::string sheet;
    std::string name;
    Attributes attrs;
    std::optional<std::string> fill;
};

// In the @media rows the at-rule takes the rect rule into its own block and is then dropped for
// its unreadable selector, while circle follows as an ordinary rule and applies. An unusable
// member of a selector list drops out alone, leaving rect and .a in force. Weight is compared by
// ids, then classes, then type, so ".a.b" beats "rect.a" in either order; the order in the sheet,
// not in the class attribute, settles ties.
const std::vector<SheetCase> sheetCases = {
    {".blue { fill: #2050D0; }", "circle", {{"class", "blue"}}, "#2050D0"},
    {"rect{fill:red} /* circle{fill:blue} */", "circle", {}, std::nullopt},
    {"rect{fill:red} /* circle{fill:blue} */", "rect", {}, "red"},
    {"rect{fill:/* green */red}", "rect", {}, "red"},
    // An unclosed comment is text like any other: "/* circle" reads as circle.
    {"rect{fill:red} /* circle{fill:blue}", "circle", {}, "blue"},
    // "/*/" opens a comment without closing it.
    {"/*/ rect{fill:red} */ circle{fill:blue}", "rect", {}, std::nullopt},
    {"/*/ rect{fill:red} */ circle{fill:blue}", "circle", {}, "blue"},
    {"@media print { rect { fill: red } circle { fill: blue } }", "rect", {}, std::nullopt},
    {"@media print { rect { fill: red } circle { fill: blue } }", "circle", {}, "blue"},
    {"rect, @page, circle:hover, , .a {fill:green}", "rect", {}, "green"},
    {"rect, @page, circle:hover, , .a {fill:green}", "circle", {{"class", "a"}}, "green"},
    {"rect, @page, circle:hover, , .a {fill:green}", "circle", {}, std::nullopt},
    // An id outweighs any number of classes, a class any type; equals go by order.
    {"#x { fill: red } rect { fill: green }", "rect", {{"id", "x"}}, "red"},
    {"rect { fill: green } #x { fill: red }", "rect", {{"id", "x"}}, "red"},
    {"#x { fill: id } rect.a.b.c { fill: many }", "rect", {{"id", "x"}, {"class", "a b c"}}, "id"},
    {".a { fill: class } rect { fill: type }", "rect", {{"class", "a"}}, "class"},
    {"rect.a { fill: both } .a { fill: class }", "rect", {{"class", "a"}}, "both"},
    {"rect.a { fill: one } .a.b { fill: two }", "rect", {{"class", "a b"}}, "two"},
    {".a.b { fill: two } rect.a { fill: one }", "rect", {{"class", "a b"}}, "two"},
    {"#x.c { fill: class } rect#x { fill: type }", "rect", {{"id", "x"}, {"class", "c"}}, "class"},
    {".b { fill: b } .a { fill: a }", "rect", {{"class", "a b"}}, "a"},
    {".a { fill: a } .b { fill: b }", "rect", {{"class", "a b"}}, "b"},
    {"rect { fill: first } rect { fill: second }", "rect", {}, "second"},
    {"rect{fill:red}\nrect{stroke:blue}", "rect", {}, "red"},
};

// A parent whose every field differs from the default one, font size aside.
Style otherStyle() {
    // Font size is left alone on purpose: the relative cases need the same parent size under both
    // parents, as 2em must give 32 and 50% must give 8, both from 16.
    Style s;
    s.fill = "red";
    s.stroke = "blue";
    s.color = "green";
    s.fillOpacity = 0.5;
    s.strokeOpacity = 0.25;
    s.strokeWidth = 3;
    s.miterLimit = 7;
    s.dashOffset = 2;
    s.evenOdd = true;
    s.cap = LineCap::square;
    s.join = LineJoin::bevel;
    // A real dash list in the parent lets the cases that expect no dashes show that the list was
    // cleared.
    s.dashes = std::vector<double>{1, 2};
    s.fontFamily = "Arial";
    s.anchor = "end";
    s.bold = true;
    s.italic = true;
    s.hidden = true;
    return s;
}

// A property map and what it makes of one field, the same under either parent.
template <typename T>
struct InheritCase {
    // May name more than one property when the field depends on another, as a stroke width in em
    // does on the font size.
    PropertyMap props;
    // A pointer to member lets one template check any field of type T.
    T Style::*field;
    // Must not depend on the parent, since the same value is expected under a default parent and
    // under otherStyle.
    T value;
};

// Text that cannot be read gives the field's fallback, not the parent's value, and "inherit"
// counts as such text here: 4 for the miter limit, 1 for an opacity, 0 for a stroke width. Results
// are then held to a range: opacities lie between 0 and 1, a miter limit is at least 1, a font
// size at least 0.1. 12pt gives 16 because a point is 96/72 of a pixel. A percent sign divides an
// opacity by 100, while a stroke width of 50% reads as 50. Opacities and dash offsets take no
// unit, so "5px" gives 0.
const std::vector<InheritCase<double>> numberInheritCases = {
    {{{"font-size", "2em"}}, &Style::fontSize, 32},
    {{{"font-size", "50%"}}, &Style::fontSize, 8},
    {{{"font-size", "0"}}, &Style::fontSize, 0.1},
    {{{"font-size", "larger"}}, &Style::fontSize, 0.1},
    {{{"font-size", "inherit"}}, &Style::fontSize, 0.1},
    {{{"font-size", "12pt"}}, &Style::fontSize, 16},
    {{{"stroke-width", "-3"}}, &Style::strokeWidth, 0},
    {{{"stroke-width", "50%"}}, &Style::strokeWidth, 50},
    {{{"stroke-width", "inherit"}}, &Style::strokeWidth, 0},
    {{{"stroke-width", "2.5"}}, &Style::strokeWidth, 2.5},
    // The em of a stroke width is of the element's own new font size.
    {{{"font-size", "10"}, {"stroke-width", "2em"}}, &Style::strokeWidth, 20},
    {{{"stroke-miterlimit", "0.5"}}, &Style::miterLimit, 1},
    {{{"stroke-miterlimit", "10"}}, &Style::miterLimit, 10},
    {{{"stroke-miterlimit", "inherit"}}, &Style::miterLimit, 4},
    {{{"fill-opacity", "150%"}}, &Style::fillOpacity, 1},
    {{{"fill-opacity", "-1"}}, &Style::fillOpacity, 0},
    {{{"fill-opacity", "abc"}}, &Style::fillOpacity, 1},
    {{{"fill-opacity", "0.5"}}, &Style::fillOpacity, 0.5},
    {{{"fill-opacity", " 50 % "}}, &Style::fillOpacity, 0.5},
    {{{"fill-opacity", "50%%"}}, &Style::fillOpacity, 0.5},
    {{{"fill-opacity", "%"}}, &Style::fillOpacity, 1},
    {{{"fill-opacity", "0.5px"}}, &Style::fillOpacity, 1},
    {{{"fill-opacity", "inherit"}}, &Style::fillOpacity, 1},
    {{{"stroke-opacity", "0.125"}}, &Style::strokeOpacity, 0.125},
    {{{"stroke-opacity", "inherit"}}, &Style::strokeOpacity, 1},
    {{{"stroke-dashoffset", "-4.5"}}, &Style::dashOffset, -4.5},
    {{{"stroke-dashoffset", "5px"}}, &Style::dashOffset, 0},
    {{{"stroke-dashoffset", "inherit"}}, &Style::dashOffset, 0},
};

// A numeric weight is bold from 600 up and must be a whole number, with an optional plus sign and
// spacing around it: " 0900\t" passes, "600.5" does not. A number too long for an integer still
// counts as bold. Rows that expect false gain their force from otherStyle, whose flags are all
// true, because there the property has to switch something off.
const std::vector<InheritCase<bool>> flagInheritCases = {
    {{{"font-weight", "bold"}}, &Style::bold, true},
    {{{"font-weight", "bolder"}}, &Style::bold, true},
    {{{"font-weight", "600"}}, &Style::bold, true},
    {{{"font-weight", "+700"}}, &Style::bold, true},
    {{{"font-weight", " 0900\t"}}, &Style::bold, true},
    {{{"font-weight", "99999999999999999999"}}, &Style::bold, true},
    {{{"font-weight", "550"}}, &Style::bold, false},
    {{{"font-weight", "normal"}}, &Style::bold, false},
    {{{"font-weight", "lighter"}}, &Style::bold, false},
    {{{"font-weight", "600.5"}}, &Style::bold, false},
    {{{"font-weight", "-700"}}, &Style::bold, false},
    {{{"font-weight", "+"}}, &Style::bold, false},
    {{{"font-weight", "6 00"}}, &Style::bold, false},
    {{{"font-weight", "Bold"}}, &Style::bold, false},
    {{{"font-weight", "inherit"}}, &Style::bold, false},
    {{{"font-style", "italic"}}, &Style::italic, true},
    {{{"font-style", "oblique"}}, &Style::italic, true},
    {{{"font-style", "normal"}}, &Style::italic, false},
    {{{"font-style", "inherit"}}, &Style::italic, false},
    {{{"visibility", "hidden"}}, &Style::hidden, true},
    {{{"visibility", "collapse"}}, &Style::hidden, true},
    {{{"visibility", "visible"}}, &Style::hidden, false},
    {{{"visibility", "Hidden"}}, &Style::hidden, false},
    {{{"visibility", "inherit"}}, &Style::hidden, false},
    {{{"fill-rule", "evenodd"}}, &Style::evenOdd, true},
    {{{"fill-rule", "nonzero"}}, &Style::evenOdd, false},
    {{{"fill-rule", "inherit"}}, &Style::evenOdd, false},
};

// A font family is the first name of the list, trimmed, then stripped of quotes, then looked up
// among the generic names. That order is why "' Arial'" keeps its inner space and a quoted
// monospace still becomes Consolas. The lookup minds case, so Sans-Serif stays as written. Paint
// values are stored as they are: currentColor and url(#g) are not resolved at this stage.
const std::vector<InheritCase<std::string>> textInheritCases = {
    {{{"font-family", "'Helvetica Neue', Arial"}}, &Style::fontFamily, "Helvetica Neue"},
    {{{"font-family", "serif"}}, &Style::fontFamily, "Times New Roman"},
    {{{"font-family", " sans-serif , x"}}, &Style::fontFamily, "Segoe UI"},
    {{{"font-family", "\"monospace\""}}, &Style::fontFamily, "Consolas"},
    {{{"font-family", "Sans-Serif"}}, &Style::fontFamily, "Sans-Serif"},
    {{{"font-family", "\"'Courier'\""}}, &Style::fontFamily, "Courier"},
    {{{"font-family", "' Arial'"}}, &Style::fontFamily, " Arial"},
    {{{"font-family", ", Arial"}}, &Style::fontFamily, ""},
    {{{"font-family", "inherit"}}, &Style::fontFamily, "inherit"},
    {{{"text-anchor", "middle"}}, &Style::anchor, "middle"},
    {{{"text-anchor", "inherit"}}, &Style::anchor, "inherit"},
    {{{"fill", "url(#g)"}}, &Style::fill, "url(#g)"},
    {{{"fill", "none"}}, &Style::fill, "none"},
    {{{"stroke", "currentColor"}}, &Style::stroke, "currentColor"},
    {{{"color", "#123"}}, &Style::color, "#123"},
};

// A list without a positive length counts as no dashes, as "0 0" and "-5 -1" show. When there is
// one the list is kept unchanged, including the zero in "0 3" and the negative length in "5 -1".
const std::vector<InheritCase<std::optional<std::vector<double>>>> dashInheritCases = {
    {{{"stroke-dasharray", "0 0"}}, &Style::dashes, std::nullopt},
    {{{"stroke-dasharray", "none"}}, &Style::dashes, std::nullopt},
    {{{"stroke-dasharray", "x"}}, &Style::dashes, std::nullopt},
    {{{"stroke-dasharray", "inherit"}}, &Style::dashes, std::nullopt},
    {{{"stroke-dasharray", "-5 -1"}}, &Style::dashes, std::nullopt},
    {{{"stroke-dasharray", "5,5"}}, &Style::dashes, std::vector<double>{5, 5}},
    {{{"stroke-dasharray", "5 -1"}}, &Style::dashes, std::vector<double>{5, -1}},
    {{{"stroke-dasharray", "0 3"}}, &Style::dashes, std::vector<double>{0, 3}},
};

// Keywords must match exactly. Anything else gives butt even under otherStyle, whose own cap is
// square, so an unknown word resets the field and does not let the parent's value through.
const std::vector<InheritCase<LineCap>> capInheritCases = {
    {{{"stroke-linecap", "round"}}, &Style::cap, LineCap::round},
    {{{"stroke-linecap", "square"}}, &Style::cap, LineCap::square},
    {{{"stroke-linecap", "butt"}}, &Style::cap, LineCap::butt},
    {{{"stroke-linecap", "Round"}}, &Style::cap, LineCap::butt},
    {{{"stroke-linecap", "inherit"}}, &Style::cap, LineCap::butt},
};

// As with caps, an unknown word such as arcs falls back to the default, miter, although the second
// parent has bevel.
const std::vector<InheritCase<LineJoin>> joinInheritCases = {
    {{{"stroke-linejoin", "round"}}, &Style::join, LineJoin::round},
    {{{"stroke-linejoin", "bevel"}}, &Style::join, LineJoin::bevel},
    {{{"stroke-linejoin", "miter"}}, &Style::join, LineJoin::miter},
    {{{"stroke-linejoin", "arcs"}}, &Style::join, LineJoin::miter},
};

// Tests also pass Attributes here, so PropertyMap has to remain the same map type or one that
// Attributes converts to. Quotes around the values make stray spaces visible in a failure.
std::string describe(const PropertyMap& props) {
    std::string out;
    for (const auto& [name, value] : props) out += name + ": '" + value + "'; ";
    return out;
}

// Checks a table twice over: first the one field a case is about, then the whole style, to catch a
// rule that touches a field it should leave alone.
template <typename T>
void expectInherited(const std::vector<InheritCase<T>>& cases) {
    // The two parents differ in each field except the font size, so a rule that let the parent's
    // value through would fail under at least one of them.
    for (const Style& parent : {Style(), otherStyle()})
        for (const InheritCase<T>& c : cases) {
            const Style got = inherit(parent, c.props);
            EXPECT_EQ(got.*c.field, c.value) << describe(c.props);
            // Nothing but the named properties changes.
            Style expected = parent;
            // Builds the expected style from the parent, with the tested field as the single
            // change.
            expected.*c.field = c.value;
            // The row with font-size 10 and a stroke width of 2em changes two fields but names
            // only the width as its field. Taking the new font size from the result keeps the
            // whole comparison about the other fields.
            if (c.props.contains("font-size")) expected.fontSize = got.fontSize;
            EXPECT_EQ(got, expected) << describe(c.props);
        }
}

// Pseudo-random choices that are the same on every platform.
struct Dice {
    // A fixed seed makes every run draw the same rules and elements, so a failure can be repeated.
    std::mt19937 engine{20240611};
    // Takes a remainder because the standard fixes the numbers mt19937 produces but not how its
    // distributions use them. n must not be 0.
    size_t below(size_t n) { return size_t(engine() % n); }
};

} // namespace styleTests

using namespace styleTests;

TEST(SvgStyle, SelectorsReadTheirLastCompound) {
    for (const SelectorCase& c : selectorCases)
        EXPECT_EQ(CssSelector::read(c.text), c.selector) << "'" << c.text << "'";
}

TEST(SvgStyle, SelectorsMatchTypesClassesAndIdsExactly) {
    for (const MatchCase& c : matchCases) {
        const std::optional<CssSelector> selector = CssSelector::read(c.selector);
        // Stops the test here if the selector is refused, because the next lines dereference it.
        ASSERT_TRUE(selector) << c.selector;
        const NodePtr node = element(c.name, c.attrs);
        EXPECT_EQ(selector->matches(*node), c.matches) << c.selector << " on " << c.name << " " << describe(c.attrs);
    }
}

TEST(SvgStyle, DeclarationsReadNamesAndValues) {
    for (const DeclarationCase& c : declarationCases) EXPECT_EQ(declarations(c.text), c.map) << "'" << c.text << "'";
}

TEST(SvgStyle, RulesAreReadWithoutNesting) {
    for (const RulesCase& c : rulesCases) EXPECT_EQ(rules(c.text), c.rules) << "'" << c.text << "'";
}

// Sends each sheet the whole way, through comments, rules, selector lists and weights, and looks
// at the fill that comes out. The count at the end is 3 for a, c.d and f: an empty block still
// counts, and e vanishes into the block of @media.
TEST(SvgStyle, StyleTextGivesTheRulesOutsideComments) {
    for (const SheetCase& c : sheetCases) {
        const NodePtr node = element(c.name, c.attrs);
        EXPECT_EQ(entry(props(*node, sheetOf(c.sheet)), "fill"), c.fill)
            << "'" << c.sheet << "' on " << c.name << " " << describe(c.attrs) << ": want " << shown(c.fill);
    }
    // One entry for each usable selector of a list, sharing one block.
    EXPECT_EQ(sheetOf("a, b:hover, @x, c.d{fill:red} @media x { e{} } f{}").size(), 3u);
}

TEST(SvgStyle, TheStyleAttributeWinsOverRulesAndRulesOverAttributes) {
    struct Case {
        std::string sheet;
        Attributes attrs;
        std::string fill;
    };
    // A declaration in the style attribute displaces just the property it names, so "stroke: blue"
    // leaves the sheet's green fill in place over the red attribute. The word !important gives a
    // rule no extra rank, and even an id selector yields to the style attribute.
    const std::vector<Case> cases = {
        {"rect { fill: green }", {{"fill", "red"}, {"style", "fill: blue"}}, "blue"},
        {"rect { fill: green }", {{"fill", "red"}}, "green"},
        {"circle { fill: green }", {{"fill", " red\n"}}, "red"},
        {"rect { fill: red !important }", {{"style", "fill: blue"}}, "blue"},
        {"#x { fill: red } rect.a { fill: green }", {{"id", "x"}, {"class", "a"}, {"style", "fill: blue"}}, "blue"},
        {"rect { fill: green }", {{"fill", "red"}, {"style", "stroke: blue"}}, "green"},
        // Only the attribute named exactly "style" is a style attribute.
        {"", {{"fill", "red"}, {"STYLE", "fill: blue"}}, "red"},
    };
    for (const Case& c : cases) {
        const NodePtr node = element("rect", c.attrs);
        EXPECT_EQ(entry(props(*node, sheetOf(c.sheet)), "fill"), c.fill) << "'" << c.sheet << "' " << describe(c.attrs);
    }
}

// Keys come out in lower case, so viewBox has to be looked up as viewbox. Trimming covers the
// no-break space in front of scale(2) too, and the empty d stays as an entry.
TEST(SvgStyle, PropertiesKeepEveryAttributeLowerCasedAndTrimmed) {
    const NodePtr node = element("svg", {{"viewBox", " 0 0 10 10\n"}, {"Transform", "\xC2\xA0scale(2)"}, {"d", ""}});
    const PropertyMap got = props(*node, StyleSheet());
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    EXPECT_EQ(got, (PropertyMap{{"viewbox", "0 0 10 10"}, {"transform", "scale(2)"}, {"d", ""}}));
}

TEST(SvgStyle, ChildrenInheritEveryFieldAndInheritKeepsOnlyPaints) {
    const Style parent = otherStyle();
    EXPECT_EQ(inherit(parent, {}), parent);
    // The three paints take the parent's value for "inherit", and the unknown property x has no
    // effect.
    EXPECT_EQ(inherit(parent, {{"fill", "inherit"}, {"stroke", "inherit"}, {"color", "inherit"}, {"x", "1"}}), parent);

    // A hidden group hides a child with no visibility of its own.
    StyleSheet sheet = sheetOf(".shown { visibility: visible }");
    // Owns both children below, so it must outlive the references to them.
    NodePtr group = element("g", {{"visibility", "hidden"}, {"fill", "blue"}});
    const Node& plain = append(*group, element("rect", {{"fill", "inherit"}}));
    // From here on the name hides the helper function shown for the rest of the test.
    const Node& shown = append(*group, element("rect", {{"class", "shown"}}));
    // Styles are worked out from the top down, since each child needs its parent's finished style:
    // the plain rect gets both its hidden state and its blue fill from this one.
    const Style groupStyle = inherit(Style(), props(*group, sheet));
    const Style plainStyle = inherit(groupStyle, props(plain, sheet));
    EXPECT_TRUE(plainStyle.hidden);
    EXPECT_EQ(plainStyle.fill, "blue");
    EXPECT_FALSE(inherit(groupStyle, props(shown, sheet)).hidden);
}

// One call for each field type, as expectInherited is a template over it.
TEST(SvgStyle, EachPropertyHasItsOwnRule) {
    expectInherited(numberInheritCases);
    expectInherited(flagInheritCases);
    expectInherited(textInheritCases);
    expectInherited(dashInheritCases);
    expectInherited(capInheritCases);
    expectInherited(joinInheritCases);
}

// Fractions are what could go wrong: a reader that followed the C locale would stop at the point
// and take 2.5 for 2.
TEST(SvgStyle, NumbersReadAlikeUnderADecimalCommaLocale) {
    testlocale::CommaLocale comma;
    // Without such a locale on the machine the table would merely repeat the previous test, so the
    // run is reported as skipped.
    if (!comma.active) GTEST_SKIP() << "no locale with a decimal comma";
    expectInherited(numberInheritCases);
}

// Adds the same random rules to a sheet and to a plain list, then requires for many random
// elements that the sheet's apply gives exactly what sorting and applying the list by hand gives.
TEST(SvgStyle, TheIndexedSheetAppliesWhatAScanOfEveryRuleWould) {
    Dice dice;
    const std::vector<std::string> tags = {"rect", "circle", "g"};
    const std::vector<std::string> classes = {"a", "b", "c", "d"};
    const std::vector<std::string> ids = {"x", "y", "z"};

    StyleSheet sheet;
    std::vector<std::pair<CssSelector, std::shared_ptr<const PropertyMap>>> all;
    for (size_t i = 0; i < 400; ++i) {
        // Half of the selectors have a type, and each has up to two classes, possibly the same one
        // twice. With the id below, about one in ten (1/2 times 1/3 times 3/5) comes out empty.
        std::string text = dice.below(2) ? tags[dice.below(tags.size())] : "";
        for (size_t k = dice.below(3); k > 0; --k) text += "." + classes[dice.below(classes.size())];
        // Dividing 0 to 4 by 3 gives 0 three times and 1 twice, so two selectors in five carry an
        // id and none has more than one.
        for (size_t k = dice.below(5) / 3; k > 0; --k) text += "#" + ids[dice.below(ids.size())];
        // Now and then a selector of nothing, which selects every element.
        CssSelector selector = CssSelector::read(text).value_or(CssSelector());
        // Each rule sets the fill and one of five further properties: rule 12 sets fill to "rule
        // 12" and p2 to "12". The fill shows which rule won, and p0 to p4 show that weaker rules
        // still contribute what stronger ones leave unset.
        auto block = std::make_shared<const PropertyMap>(
            PropertyMap{{"fill", "rule " + std::to_string(i)}, {"p" + std::to_string(i % 5), std::to_string(i)}});
        // Has to come before the next line, which moves both the selector and the block away.
        sheet.add(selector, block);
        all.emplace_back(std::move(selector), std::move(block));
    }
    ASSERT_EQ(sheet.size(), all.size());

    const std::vector<std::string> names = {"rect", "circle", "g", "text", "#text"};
    // The word e occurs in no rule, and the empty and blank words make runs of spaces that the
    // class splitting must pass over.
    const std::vector<std::string> words = {"a", "b", "c", "d", "e", "", " "};
    // Only x, y and z can match a rule's id; the others test a missing, an empty, an untrimmed and
    // an unknown id.
    const std::vector<std::optional<std::string>> idValues = {std::nullopt, "x", "y", "z", "", " x", "w"};
    size_t styled = 0;
    for (size_t n = 0; n < 1500; ++n) {
        Attributes attrs;
        if (dice.below(4)) {
            std::string classText;
            for (size_t k = dice.below(4); k > 0; --k) classText += words[dice.below(words.size())] + " ";
            attrs["class"] = classText;
        }
        if (const auto& id = idValues[dice.below(idValues.size())]) attrs["id"] = *id;
        const NodePtr node = element(names[dice.below(names.size())], attrs);

        // Every matching rule, the weakest first: fewer ids, then fewer
        // classes, then no type; among equals the earlier.
        std::vector<size_t> matching;
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].first.matches(*node)) matching.push_back(i);
        // Tuples compare from left to right, so one id outweighs any number of classes. The index
        // at the end makes every weight different, which gives a fixed order although std::sort is
        // not stable.
        const auto weight = [&](size_t i) {
            const CssSelector& s = all[i].first;
            return std::tuple(s.ids.size(), s.classes.size(), s.tag.has_value(), i);
        };
        std::sort(matching.begin(), matching.end(), [&](size_t a, size_t b) { return weight(a) < weight(b); });
        // Both maps start with a fill of their own, so a matching rule has to overwrite an entry
        // that is already there.
        PropertyMap scanned{{"fill", "own"}};
        for (size_t i : matching)
            for (const auto& [name, value] : *all[i].second) scanned.insert_or_assign(name, value);
        PropertyMap indexed{{"fill", "own"}};
        sheet.apply(*node, indexed);
        EXPECT_EQ(indexed, scanned) << node->name << " " << describe(attrs);
        // Besides the fill, more than two entries means at least two of p0 to p4, hence at least
        // two different matching rules.
        if (scanned.size() > 2) ++styled;
    }
    // The cases reach many rules at once, not only none or one.
    EXPECT_GT(styled, 500u);
}

TEST(SvgStyle, ManyElementsMeetManyRulesThroughTheIndex) {
    // A scan of every rule for every element would make 1e10 tests here.
    constexpr size_t ruleCount = 100'000, elementCount = 100'000;
    std::string text;
    for (size_t i = 0; i < ruleCount; ++i) text += ".c" + std::to_string(i) + " { fill: #" + std::to_string(i) + " }\n";
    const StyleSheet sheet = sheetOf(text);
    ASSERT_EQ(sheet.size(), ruleCount);

    const NodePtr root = element("svg");
    root->children.reserve(elementCount);
    // Since 7 shares no factor with 100,000, i * 7 % ruleCount reaches every rule exactly once.
    // The word shape matches no rule and makes each element look up two classes.
    for (size_t i = 0; i < elementCount; ++i)
        append(*root, element("rect", {{"class", "shape c" + std::to_string(i * 7 % ruleCount)}}));
    // Counts the hits and checks once, so a broken index gives one failure and not a hundred
    // thousand.
    size_t right = 0;
    for (size_t i = 0; i < elementCount; ++i)
        if (entry(props(*root->children[i], sheet), "fill") == "#" + std::to_string(i * 7 % ruleCount)) ++right;
    EXPECT_EQ(right, elementCount);
}

TEST(SvgStyle, AStyleElementsTextIsItsWholeSubtreeAtAnyDepth) {
    // The element is freed and its text gathered without recursion.
    constexpr int depth = 500'000;
    NodePtr style = element("style");
    Node* inner = style.get();
    auto text = [](std::string characters) {
        NodePtr node = element("#text");
        node->text = std::move(characters);
        return node;
    };
    append(*inner, text("rect { fill: "));
    // Each step goes one level down, so "green" ends up below half a million nested elements while
    // the closing text goes back to the style element itself. In document order the pieces join to
    // "rect { fill: green } circle { fill: red }".
    for (int i = 0; i < depth; ++i) inner = &append(*inner, element("tspan"));
    append(*inner, text("green"));
    append(*style, text(" } circle { fill: red }"));
    const StyleSheet sheet = sheetOf(style->value());
    EXPECT_EQ(sheet.size(), 2u);
    EXPECT_EQ(entry(props(*element("rect"), sheet), "fill"), "green");
    // The style element has three children, but the two text nodes do not count as elements.
    EXPECT_EQ(style->elements().size(), 1u);
}

} // namespace vintor::SvgReader
