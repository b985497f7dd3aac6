/*
 * Feeds whole files, as bytes, to the SVG loader and checks the tree, the text or the error
 * sentence that comes back. Entity cases build their DOCTYPE with small helpers and go through
 * loaded, which turns an ImageFileError into a string to compare; withEntities is called directly
 * where the rewritten bytes themselves matter. Trees are compared as one line of text made by
 * shape. Later tests cover encodings, very long and very deep input, the memory allowance and the
 * size of the drawing. The size tables run under the usual locale and again under one with a
 * decimal comma.
 */
#include "VintorEngine/Files/Svg/SvgTree.hpp"

#include "VintorEngine/Files/ImageFiles.hpp"

#include "CommaLocale.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace std::string_literals;

// Inside the reader's namespace, so its short names need no prefix and do not
// leak into the other tests compiled in the same batch.
namespace vintor::SvgReader {

namespace treeTests {

const std::string endless = "The SVG file's entities refer to each other without end.";
// The table below tries both sides of this limit: twice 50,000 characters is still read, twice
// 50,001 is not.
const std::string tooBig = "The SVG file's entities are too big to read (more than 100,000 characters).";
const std::string notSvg = "This is not an SVG file.";
const std::string damaged = "The SVG file is damaged (line ";

// A file whose internal subset is `subset` and whose svg element holds `body`.
std::string withSubset(const std::string& subset, const std::string& body) {
    // The line break puts the svg element on a line after the DOCTYPE. Neither argument is
    // escaped, so callers write the markup they mean.
    return "<!DOCTYPE svg [" + subset + "]>\n<svg>" + body + "</svg>";
}

// The value goes between double quotes and so must not contain one; the case about single quotes
// writes its declaration out by hand.
std::string entity(const std::string& name, const std::string& value) {
    return "<!ENTITY " + name + " \"" + value + "\">";
}

// Entities e1 ... en, each referring to the next; the last holds "end".
std::string chain(int n) {
    // For n = 3 this declares e1 as "&e2;", e2 as "&e3;" and e3 as "end". There is no loop, so it
    // tests the depth of nesting alone.
    std::string subset;
    for (int i = 1; i <= n; ++i)
        subset += entity("e" + std::to_string(i), i < n ? "&e" + std::to_string(i + 1) + ";" : "end");
    return withSubset(subset, "&e1;");
}

// Entities l1 ... ln, each `fan` references to the one below; l0 holds `leaf`.
std::string laughs(int n, int fan, const std::string& leaf) {
    // The text grows as fan to the power n: laughs(6, 10, "lol") stands for a million copies of
    // "lol" in a file of a few hundred bytes.
    std::string subset = entity("l0", leaf);
    for (int i = 1; i <= n; ++i) {
        std::string value;
        for (int k = 0; k < fan; ++k) value += "&l" + std::to_string(i - 1) + ";";
        subset += entity("l" + std::to_string(i), value);
    }
    return withSubset(subset, "&l" + std::to_string(n) + ";");
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// The same text in UTF-16, little-endian, after its byte-order mark.
std::string utf16(const std::string& ascii) {
    // Suits ASCII alone, where the high byte of each unit is zero. The braces make a string of
    // exactly two characters, so the zero byte is kept.
    std::string out = "\xFF\xFE";
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}

// What loading gives: the root's text, or the error's sentence.
struct Loaded {
    std::string value;
    std::optional<std::string> error;
};

// Each use also checks that the error is of the kind cannotRead. Exceptions of another type pass
// through, so the allowance tests call load directly where they expect OverAllowance.
Loaded loaded(const std::string& bytes, Allowance* allowance = nullptr) {
    try {
        return {load(bytes, allowance)->value(), std::nullopt};
    } catch (const ImageFileError& e) {
        EXPECT_EQ(e.kind, ImageFileError::Case::cannotRead);
        return {"", e.what()};
    }
}

bool isDamage(const std::optional<std::string>& error) {
    // The closing ")." takes two characters, so a length more than four past the start leaves at
    // least three for the line number and the detail.
    return error && error->starts_with(damaged) && error->ends_with(").") && error->size() > damaged.size() + 4;
}

// A tree as text: name, attributes, link and children, for comparing trees.
std::string shape(const Node& node) {
    // Text stands in single quotes and children follow in brackets without a separator, so
    // <text>a<b/>c</text> becomes "text{}['a'b{}[]'c']". The function calls itself for each level,
    // which suits small trees; the deep test below walks its tree with a loop.
    if (node.isText()) return "'" + node.text + "'";
    std::string out = node.name + "{";
    for (const auto& [key, value] : node.attrs) out += key + "=" + value + ";";
    out += "}";
    if (node.xlinkHref) out += "->" + *node.xlinkHref;
    out += "[";
    for (const auto& child : node.children) {
        // Checks the links back to the parent along the way, as the text itself cannot show them.
        EXPECT_EQ(child->parent, &node);
        out += shape(*child);
    }
    return out + "]";
}

// Entity files and what they load to: a value, or an error (damage when the
// error is the bare damage sentence's start).
struct EntityCase {
    const char* title;
    std::string file;
    std::string value;
    std::optional<std::string> error = std::nullopt;
};

// In the first row "x&b;" takes in b and gives "xy". Nine nested entities pass, while ten give the
// same sentence as a true loop. 60,000 characters fit once, but twice makes 120,000, past the
// limit. Parameter entities and external ones are not expanded, so a reference to one reaches the
// parser undeclared and counts as damage. In the last row the declaration stands in a comment and
// is no declaration.
const std::vector<EntityCase> entityCases = {
    {"a value refers to another entity", withSubset(entity("a", "x&b;") + entity("b", "y"), "&a;"), "xy"},
    {"the parser's own references pass", withSubset(entity("a", "z"), "&amp;&lt;&#65;&a;"), "&<Az"},
    {"a value may hold them too", withSubset(entity("a", "&amp;&#66;"), "&a;"), "&B"},
    {"an entity that refers to itself", withSubset(entity("a", "&a;"), "&a;"), "", endless},
    {"two that refer to each other", withSubset(entity("a", "&b;") + entity("b", "&a;"), "&a;"), "", endless},
    {"a chain of nine expands", chain(9), "end"},
    {"a chain of ten", chain(10), "", endless},
    {"60,000 characters once", withSubset(entity("big", std::string(60'000, 'x')), "&big;"),
     std::string(60'000, 'x')},
    {"60,000 characters twice", withSubset(entity("big", std::string(60'000, 'x')), "&big;&big;"), "", tooBig},
    // Characters, not bytes or code points: each e with its combining accent is one.
    {"50,000 accented characters twice",
     withSubset(entity("big", repeated("e\u0301", 50'000)), "&big;&big;"), repeated("e\u0301", 100'000)},
    {"50,001 accented characters twice",
     withSubset(entity("big", repeated("e\u0301", 50'001)), "&big;&big;"), "", tooBig},
    {"the first declaration wins", withSubset(entity("a", "first") + entity("a", "second"), "&a;"), "first"},
    {"single quotes", withSubset("<!ENTITY a 'it\"s'>", "&a;"), "it\"s"},
    {"a quoted '>' in the subset", withSubset(entity("a", "x>y") + entity("b", "z"), "&a;&b;"), "x>yz"},
    {"a parameter entity stays for the parser", withSubset("<!ENTITY % a \"x\">", "&a;"), "", damaged},
    {"an external entity stays for the parser", withSubset("<!ENTITY a SYSTEM \"/etc/passwd\">", "&a;"), "",
     damaged},
    {"a public one too", withSubset("<!ENTITY a PUBLIC \"-//x//y\" \"/etc/passwd\">" + entity("b", "y"), "&b;&a;"),
     "", damaged},
    {"an undeclared entity", withSubset(entity("a", "x"), "&nbsp;"), "", damaged},
    {"a DOCTYPE without a subset is left to the parser",
     "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"/etc/passwd\"><svg><!-- <!ENTITY a \"x\"> -->y</svg>", "y"},
};

TEST(SvgTreeEntities, ExpandWithinTheirLimits) {
    for (const EntityCase& c : entityCases) {
        const Loaded got = loaded(c.file);
        // The bare start of the sentence marks a row where the parser reports the damage, so the
        // wording after it is left open. Other rows compare the whole error, and no error at all
        // when the file should load.
        if (c.error && *c.error == damaged) {
            EXPECT_TRUE(isDamage(got.error)) << c.title << ": " << got.error.value_or("loaded");
        } else {
            EXPECT_EQ(got.error, c.error) << c.title;
            EXPECT_EQ(got.value, c.value) << c.title;
        }
    }
}

// Looks at the rewritten bytes, because the result still holds "&a " without its semicolon and
// would not parse. The inputs that must come back unchanged carry the s suffix, as one of them
// holds zero bytes at which a plain literal would end.
TEST(SvgTreeEntities, LeaveWhatTheyDoNotExpandAsWritten) {
    // Marks the longest name that is expanded: 79 characters are replaced, 80 are left as written.
    const std::string name79(79, 'n'), name80(80, 'n');
    const std::string file = withSubset(entity(name79, "short") + entity(name80, "long") + entity("a", "x"),
                                        "&" + name79 + ";&" + name80 + ";&a &a;");
    const std::string out = withEntities(file);
    EXPECT_NE(out.find("<svg>short&" + name80 + ";&a x</svg>"), std::string::npos) << out;
    // Once the entities are filled in, the whole DOCTYPE is gone, so the parser has no
    // declarations left to act on.
    EXPECT_EQ(out.find("DOCTYPE"), std::string::npos);
    EXPECT_EQ(out.find("ENTITY"), std::string::npos);

    // Nothing to expand: the bytes are the file's.
    for (const std::string& same : {"<svg>&amp;</svg>"s, "<!DOCTYPE svg><svg/><!--<!ENTITY-->"s,
                                    "<!DOCTYPE svg [<!ENTITY a \"x\">"s, "\xFF\xFE<\x00!\x00"s,
                                    "\xFF\xFE<!ENTITY!"s})
        EXPECT_EQ(withEntities(same), same);
}

TEST(SvgTreeEntities, DeclaredEncodingsBecomeUTF8) {
    struct Case {
        const char* title;
        std::string declaration;
        std::string bytes;
        std::string text;
    };
    // The literal for "über" is split after \xFC because b and e are hexadecimal digits and would
    // be read as part of the escape.
    const std::vector<Case> cases = {
        {"Latin-1", "encoding=\"ISO-8859-1\"", "caf\xE9 \xE0", "caf\u00e9 \u00e0"},
        {"Latin-1 in single quotes", "encoding = 'iso-8859-1'", "\xFC" "ber", "\u00fcber"},
        {"windows-1252", "encoding=\"windows-1252\"", "\x80 \x93q\x94 \xE9", "\u20ac \u201cq\u201d \u00e9"},
        {"UTF-8 stays", "encoding=\"UTF-8\"", "caf\u00e9", "caf\u00e9"},
    };
    for (const Case& c : cases) {
        // Declaring one entity makes withEntities rewrite the file. Its value &#33; is an
        // exclamation mark, which ends every expected text.
        const std::string file = "<?xml version=\"1.0\" " + c.declaration + "?><!DOCTYPE svg [" +
                                 entity("e", "&#33;") + "]><svg>" + c.bytes + "&e;</svg>";
        const std::string out = withEntities(file);
        // The declaration has to change along with the bytes, or the parser would decode the
        // converted text a second time.
        EXPECT_TRUE(out.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << c.title << ": " << out;
        EXPECT_EQ(loaded(file).value, c.text + "!") << c.title;
    }
    // In UTF-16 the bytes never spell "<!ENTITY": the parser expands the entities itself.
    const std::string wide = utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + withSubset(entity("a", "b"), "&a;"));
    EXPECT_EQ(withEntities(wide), wide);
    EXPECT_EQ(loaded(wide).value, "b");
}

TEST(SvgTreeEntities, NothingIsFetched) {
    const std::string passwd = "/etc/passwd";
    // Without a readable file the search for its first line would prove nothing, so the test is
    // skipped.
    std::ifstream probe(passwd);
    if (!probe) GTEST_SKIP() << "no " << passwd << " to refuse";
    std::string firstLine;
    std::getline(probe, firstLine);
    const std::string dtd = "<!ENTITY x SYSTEM \"" + passwd + "\">";
    for (const std::string& file :
         {"<!DOCTYPE svg SYSTEM \"" + passwd + "\"><svg>t</svg>", withSubset(dtd, "t&x;"),
          // The parser meets the declaration itself when the file is in UTF-16.
          utf16(withSubset(dtd, "t&x;")), utf16(withSubset(dtd + entity("y", "&x;"), "t&y;"))}) {
        const Loaded got = loaded(file);
        // Either outcome will do: the file is refused as damaged, or it loads with the reference
        // left out and the text is just "t".
        if (got.error) {
            EXPECT_TRUE(isDamage(got.error)) << *got.error;
        } else {
            EXPECT_EQ(got.value, "t");
        }
        // An empty string is found in any text at position 0, so the check makes sense only when
        // there is a first line.
        if (!firstLine.empty()) {
            EXPECT_EQ(got.value.find(firstLine), std::string::npos);
        }
    }
}

// The cases put strain on different measures. Twenty to the eighth power empty entities give no
// text at all, and 200 letters with 100,000 accents each count as just 200 characters, so counting
// the characters produced would stop neither. Both must still end as too big, and within ten
// seconds.
TEST(SvgTreeEntities, HostileExpansionsStopQuickly) {
    struct Case {
        const char* title;
        std::string file;
        // True when withEntities has to give up with the size sentence, false when the parser does
        // the expanding and reports damage.
        bool oursStops;
    };
    // Each level of ten costs the budget ten times the level below.
    const std::vector<Case> cases = {
        {"laughs", laughs(6, 10, "lol"), true},
        {"one large entity many times", laughs(1, 1000, std::string(60'000, 'x')), true},
        {"empty entities", laughs(8, 20, ""), true},
        {"one character of many code points", laughs(1, 200, "a" + repeated("\u0301", 100'000)), true},
        // The parser's own guard, when the file is UTF-16 and the parser expands.
        {"laughs in UTF-16", utf16(laughs(9, 10, "lol")), false},
        {"quadratic in UTF-16", utf16(laughs(1, 2000, std::string(60'000, 'x'))), false},
    };
    for (const Case& c : cases) {
        // A steady clock cannot jump when the system time is set.
        const auto start = std::chrono::steady_clock::now();
        const Loaded got = loaded(c.file);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (c.oursStops) {
            EXPECT_EQ(got.error, tooBig) << c.title;
        } else {
            EXPECT_TRUE(isDamage(got.error)) << c.title << ": " << got.error.value_or("loaded");
        }
        EXPECT_LT(seconds, 10.0) << c.title;
    }
    // The deepest reference is met first, so nine levels of laughs end as a loop.
    EXPECT_EQ(loaded(laughs(9, 10, "lol")).error, endless);
}

TEST(SvgTreeLoad, ReportsWhatIsNotAnSvgDrawing) {
    struct Case {
        const char* title;
        std::string file;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases = {
        {"an html root", "<html><svg/></html>", notSvg},
        {"a prefixed svg root", "<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\"><svg:rect/></svg:svg>",
         std::nullopt},
        {"damage on line 3", "<svg>\n<g>\n</svg>", damaged + "3: "},
        {"an undeclared prefix is no namespace error", "<svg><a:b/></svg>", std::nullopt},
        {"nothing", "", damaged + "1: "},
        {"text only", "svg", damaged + "1: "},
        {"bytes invalid in UTF-8", "<svg>\xFF</svg>", damaged + "1: "},
        {"an unknown encoding", "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><svg/>", damaged + "1: "},
    };
    for (const Case& c : cases) {
        const Loaded got = loaded(c.file);
        if (c.error && c.error->starts_with(damaged)) {
            EXPECT_TRUE(isDamage(got.error)) << c.title;
            EXPECT_TRUE(got.error && got.error->starts_with(*c.error)) << c.title << ": " << got.error.value_or("");
        } else {
            EXPECT_EQ(got.error, c.error) << c.title;
        }
    }
    // The prefix is cut from element names, an attribute with a prefix is dropped, and the address
    // bound to the prefix, here just "s", is not checked.
    EXPECT_EQ(shape(*load("<svg:svg xmlns:svg=\"s\"><svg:rect svg:x=\"1\" y=\"2\"/></svg:svg>")),
              "svg{}[rect{y=2;}[]]");
}

TEST(SvgTreeLoad, KeepsPlainAttributesAndTheLink) {
    const NodePtr root = load("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
                              " width=\"10\"><use xlink:href=\"#a\" href=\"#b\" xml:space=\"preserve\" x=\"1\"/>"
                              "<use b:c:href=\"#c\"/><image xlink:href=\"&#x23;a&amp;b\"/></svg>");
    // The prefixed link appears after the arrow and the plain href among the attributes, so
    // neither replaces the other. The name with two colons is dropped, and the references in the
    // last link are decoded to "#a&b".
    EXPECT_EQ(shape(*root), "svg{width=10;}[use{href=#b;x=1;}->#a[]use{}[]image{}->#a&b[]]");
    const Node& use = *root->elements().front();
    // Must stop the test on failure, since the next line dereferences the pointer.
    ASSERT_NE(use.attr("href"), nullptr);
    EXPECT_EQ(*use.attr("href"), "#b");
    EXPECT_EQ(use.attr("xml:space"), nullptr);
    EXPECT_EQ(root->attr("xmlns"), nullptr);

    // Namespace addresses held in entities change nothing.
    const std::string svgNs = "http://www.w3.org/2000/svg", xlinkNs = "http://www.w3.org/1999/xlink";
    const std::string body = "<use xlink:href=\"#a\" x=\"1\">t</use></svg>";
    const NodePtr plain = load("<svg xmlns=\"" + svgNs + "\" xmlns:xlink=\"" + xlinkNs + "\">" + body);
    const NodePtr named = load("<!DOCTYPE svg [" + entity("ns_svg", svgNs) + entity("ns_xlink", xlinkNs) +
                               "]><svg xmlns=\"&ns_svg;\" xmlns:xlink=\"&ns_xlink;\">" + body);
    // The addresses in named arrive through entities, and the link is recognised all the same.
    EXPECT_EQ(shape(*named), shape(*plain));
}

TEST(SvgTreeLoad, KeepsTextThatIsMoreThanSpacing) {
    struct Case {
        std::string body;
        std::string shape;
    };
    // Text made of nothing but spacing is dropped, a no-break space included, unless a CDATA
    // section took part: even an empty one keeps the two spaces around it. Neighbouring text and
    // CDATA join into one node, and text that is kept is not trimmed.
    const std::vector<Case> cases = {
        {"<g/>  <g/>", "g{}[]g{}[]"},
        {"<text><![CDATA[  ]]></text>", "text{}['  ']"},
        {"<text> <![CDATA[]]> </text>", "text{}['  ']"},
        {"<text>a<b/>c</text>", "text{}['a'b{}[]'c']"},
        {"<text>a<![CDATA[<b>]]>&lt;c</text>", "text{}['a<b><c']"},
        {"<text>\r\n\t</text>", "text{}[]"},
        {"<text>\u00a0</text>", "text{}[]"},
        {"<text> x </text><!-- c -->", "text{}[' x ']"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shape(*load("<svg>" + c.body + "</svg>")), "svg{}[" + c.shape + "]") << c.body;

    // The value is gathered depth first in document order, so the text inside b comes between a
    // and d.
    const NodePtr root = load("<svg><text>a<b>b<c/>c</b>d</text></svg>");
    EXPECT_EQ(root->value(), "abcd");
    const Node& text = *root->elements().front();
    EXPECT_EQ(text.elements().size(), 1u);
    // The three are the text a, the element b and the text d, of which elements returns just b.
    EXPECT_EQ(text.children.size(), 3u);
    EXPECT_EQ(text.children[0]->value(), "a");
}

// With no DOCTYPE in the file, decoding is tested here apart from entity expansion.
TEST(SvgTreeLoad, ReadsWindows1252) {
    // 0x81 is one of the five bytes the code page leaves undefined.
    const NodePtr root =
        load("<?xml version=\"1.0\" encoding=\"Windows-1252\"?><svg t=\"\x80\">\x93" "a\x94\x81\xE9</svg>");
    EXPECT_EQ(*root->attr("t"), "\u20ac");
    // The undefined byte 0x81 comes through as the code point of the same number, U+0081, and is
    // not treated as damage.
    EXPECT_EQ(root->value(), "\u201c" "a\u201d\u0081\u00e9");
}

TEST(SvgTreeLoad, ReadsLargeFilesInPieces) {
    // A long token and a long text across many of the pieces the parser is fed.
    const std::string attribute(3'000'000, 'a'), text(2'000'000, 'b'), cdata(1'000'000, ' ');
    const NodePtr root = load("<svg d=\"" + attribute + "\"><t>" + text + "</t><t><![CDATA[" + cdata +
                              "]]></t><!--" + attribute + "--></svg>");
    EXPECT_EQ(*root->attr("d"), attribute);
    // The long comment leaves no child, so the two t elements are all there is.
    ASSERT_EQ(root->children.size(), 2u);
    // However many pieces the text came in, it must end up in a single node.
    EXPECT_EQ(root->children[0]->children.size(), 1u);
    EXPECT_EQ(root->children[0]->value(), text);
    EXPECT_EQ(root->children[1]->value(), cdata);
}

TEST(SvgTreeLoad, DeepTreesLoadTellTheirTextAndGo) {
    constexpr int depth = 500'000;
    const std::string file = "<svg>" + repeated("<g>", depth) + "x" + repeated("</g>", depth) + "</svg>";
    NodePtr root = load(file);
    int levels = 0;
    const Node* node = root.get();
    // Goes down with a loop, as a call for each of the 500,000 levels could exhaust the stack, and
    // stops at the innermost g, whose first child is the text.
    while (!node->children.empty() && !node->children.front()->isText()) {
        ASSERT_EQ(node->children.front()->parent, node);
        node = node->children.front().get();
        ++levels;
    }
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(root->value(), "x");
    // Frees the tree at this point, so a release that ran out of stack would fail here; node
    // points into the tree and must not be used afterwards.
    root.reset();
    // A broken deep file is freed as it fails.
    EXPECT_TRUE(isDamage(loaded("<svg>" + repeated("<g>", depth)).error));
}

TEST(SvgTreeLoad, ATreePastTheAllowanceIsRefusedWhereItEnds) {
    // A thousand pairs make 2000 children, and the unfinished tag at the end turns a complete
    // reading into damage.
    const std::string file = "<svg width=\"20\">" + repeated("<rect x=\"1\"/>text", 1000) + "</svg><broken";
    Allowance plenty(int64_t(1) << 30);
    EXPECT_THROW(load(file, &plenty), ImageFileError);

    const std::string whole = "<svg width=\"20\">" + repeated("<rect x=\"1\"/>text", 1000) + "</svg>";
    // Read after the failed load above, which may have used up part of the allowance.
    const int64_t before = plenty.remaining();
    EXPECT_EQ(load(whole, &plenty)->children.size(), 2000u);
    // Divides by the 2000 children, so the figure is the average cost of one child, with the
    // root's share spread over them.
    const int64_t perPair = (before - plenty.remaining()) / 2000;
    EXPECT_GT(perPair, int64_t(sizeof(Node)));

    // Reading stops where the allowance ends, before the damage at the file's
    // end is reached, and nothing of the tree is given.
    for (const int64_t bytes : {int64_t(0), perPair * 10, perPair * 1999}) {
        Allowance small(bytes);
        // The type of the exception shows where reading stopped: had it reached the broken tag,
        // the error would be the damage seen above with plenty of room.
        EXPECT_THROW(load(file, &small), OverAllowance) << bytes;
        EXPECT_GE(small.remaining(), 0) << bytes;
        // Less than one average child is left over, so reading went on until the next charge did
        // not fit.
        EXPECT_LT(small.remaining(), perPair) << bytes;
        // A fresh allowance is needed, as the first load has used up the other one.
        Allowance again(bytes);
        EXPECT_THROW(load(whole, &again), OverAllowance) << bytes;
    }
    // Text past the allowance stops the reading too.
    Allowance forText(4096);
    EXPECT_THROW(load("<svg><text>" + std::string(100'000, 'a') + "</text></svg>", &forText), OverAllowance);
    // A file that is no SVG says so, however little room there is.
    Allowance none(0);
    // The root's name is judged before the allowance matters, so even zero bytes give the sentence
    // about the file type.
    EXPECT_EQ(loaded("<html>" + repeated("<p/>", 10) + "</html>", &none).error, notSvg);
}

struct SizeCase {
    std::string attributes;
    double w;
    double h;
};

// Percentages count as missing, so the viewBox and then 300 by 150 step in. One side may come from
// its attribute and the other from the fallback: "2in" gives 192, at 96 pixels to the inch, beside
// 150. A number ends at a comma, so "2,5" reads as 2. Zero, negative and unreadable lengths are
// raised to 1, and a viewBox without width is ignored.
const std::vector<SizeCase> sizeCases = {
    {"", 300, 150},
    {"viewBox=\"0 0 400 200\"", 400, 200},
    {"viewBox=\"0 0 400.5 2e2\"", 400.5, 200},
    {"width=\"100%\" viewBox=\"0 0 400 200\"", 400, 200},
    {"width=\"50%\" height=\"10%\"", 300, 150},
    {"width=\"200\" height=\"100\" viewBox=\"0 0 400 200\"", 200, 100},
    {"width=\"2in\"", 192, 150},
    {"width=\"1.5in\" height=\"2,5\"", 144, 2},
    {"width=\"0\" height=\"auto\"", 1, 1},
    {"width=\"-5\" height=\"0.5\"", 1, 1},
    {"width=\"10\" viewBox=\"0 0 0 200\"", 10, 150},
};

struct ViewBoxCase {
    std::string text;
    std::optional<RectD> box;
};

// Takes exactly four numbers, separated by spaces or commas, with a positive width and height. The
// origin may be negative, as in the third row.
const std::vector<ViewBoxCase> viewBoxCases = {
    {"0 0 400 200", RectD{0, 0, 400, 200}},
    {"0,0,400,200", RectD{0, 0, 400, 200}},
    {" -1.5 2e1, 3.25 4 ", RectD{-1.5, 20, 3.25, 4}},
    {"0 0 400", std::nullopt},
    {"0 0 0 200", std::nullopt},
    {"0 0 400 -1", std::nullopt},
    {"0 0 400 200 1", std::nullopt},
    {"none", std::nullopt},
};

// The argument is added to the failure messages to tell the two runs apart. It is printed as a C
// string and must not be null.
void checkSizes(const char* setting) {
    for (const SizeCase& c : sizeCases) {
        // Qualified: for a std::string argument, lookup would also find std::size.
        const auto [w, h] = SvgReader::size("<svg " + c.attributes + "/>");
        EXPECT_EQ(w, c.w) << c.attributes << setting;
        EXPECT_EQ(h, c.h) << c.attributes << setting;
    }
    for (const ViewBoxCase& c : viewBoxCases)
        EXPECT_EQ(viewBox(*load("<svg viewBox=\"" + c.text + "\"/>")), c.box) << c.text << setting;
    EXPECT_EQ(viewBox(*load("<svg/>")), std::nullopt);
    EXPECT_THROW(SvgReader::size("<html/>"), ImageFileError);
}

TEST(SvgTreeSize, FallsBackToTheViewBoxAndThen300By150) { checkSizes(""); }

TEST(SvgTreeSize, ReadsAlikeUnderADecimalCommaLocale) {
    testlocale::CommaLocale comma;
    if (!comma.active) GTEST_SKIP() << "no decimal-comma locale on this machine";
    checkSizes(comma.active);
    // The line number is written without the locale's grouping.
    EXPECT_TRUE(loaded("<svg>" + std::string(1233, '\n') + "<g></svg>").error->starts_with(damaged + "1234: "));
}

} // namespace treeTests

} // namespace vintor::SvgReader
