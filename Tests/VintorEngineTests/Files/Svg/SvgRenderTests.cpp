/*
 * Tests the SVG drawing code by rendering short hand-written drawings and reading pixels back from
 * the result. A test usually passes its elements to drawn, which wraps them in a root element and
 * calls render; the colour helpers, near and expectProbes then judge single pixels. Tests of
 * failure go through named and refusal instead, which turn a thrown ImageFileError into a value
 * whose kind and sentence can be compared. Three tests change state that outlives a call, namely a
 * global failure flag, the process's address space limit and the locale, so each keeps the change
 * inside a guard object or a child process.
 */
#include "VintorEngine/Files/Svg/SvgRender.hpp"

#include "CommaLocale.hpp"
#include "HeapUse.hpp"
#include "Sanitizers.hpp"
#include "VintorBase/Base64.hpp"
#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Open/SmartDecode.hpp"
#include "VintorEngine/Files/Svg/SvgRenderer.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vintor::SvgReader {

namespace renderTests {

// With size empty the root gets width and height equal to w and h, so one user unit is one pixel
// and coordinates in body can be read as pixel positions. A given size replaces both attributes,
// which is how tests set a viewBox. Errors from render pass straight through to the caller.
std::shared_ptr<Bitmap32> drawn(const std::string& body, int64_t w, int64_t h, const std::string& size = "",
                                RenderOptions options = {}) {
    std::string attrs = size.empty() ? " width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\""
                                     : " " + size;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"" +
                      attrs + ">" + body + "</svg>";
    return render(svg, w, h, options);
}

// Pixels are packed as 0xAARRGGBB, so 0xFF2050D0 has alpha 255, red 0x20, green 0x50 and blue
// 0xD0.
int alpha(uint32_t p) { return int(p >> 24); }
int red(uint32_t p) { return int((p >> 16) & 255); }
int green(uint32_t p) { return int((p >> 8) & 255); }
int blue(uint32_t p) { return int(p & 255); }

// Whether every channel of a and b is within tolerance.
bool near(uint32_t a, uint32_t b, int tolerance = 2) {
    // Channels are compared one by one because a difference of the packed numbers would mix them:
    // 0xFF0000FF and 0xFF000100 are neighbours as integers but differ by 255 in blue.
    for (int shift : {24, 16, 8, 0})
        if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance) return false;
    return true;
}

// Gives a complete data URI that can be put into an href as it stands, so picture tests need no
// file on disk.
std::string pngData(const Bitmap32& picture) {
    auto bytes = ImageFiles::encodeWith(picture, ImageFiles::pngType, 72, 100, 0xFFFFFFFF, nullptr);
    return "data:image/png;base64," + base64(bytes);
}

// Drawings and the pixels each must (true) or must not have covered above alpha.
struct ProbeCase {
    const char* name;
    std::string body;
    // Each probe is x, y and whether the pixel should be filled.
    std::vector<std::tuple<int, int, bool>> probes;
};

// The comparison is strict, so the threshold sets what filled means: with above at 254 only fully
// opaque pixels count, with 128 a pixel has to be more than half covered. An unfilled probe may
// still hold some alpha up to that limit.
void expectProbes(const std::vector<ProbeCase>& cases, int64_t w, int64_t h, int above) {
    for (const ProbeCase& c : cases) {
        auto b = drawn(c.body, w, h);
        for (auto [x, y, filled] : c.probes)
            EXPECT_EQ(alpha((*b)(x, y)) > above, filled) << c.name << " at " << x << "," << y;
    }
}

TEST(SvgRender, HalvesMeetSharpAtTheScaledEdge) {
    // The viewBox of 100 x 50 is scaled by 4, so the shared edge at x 50 falls exactly between
    // pixels 199 and 200. Exact colours on both sides show that neither half bleeds into the
    // other.
    auto b = drawn("<rect width=\"50\" height=\"50\" fill=\"#FF0000\"/>"
                   "<rect x=\"50\" width=\"50\" height=\"50\" fill=\"#0000FF\"/>",
                   400, 200, "viewBox=\"0 0 100 50\"");
    // Stops the test here if the width is wrong, since the pixel reads below rely on it.
    ASSERT_EQ(b->w, 400);
    for (int y : {0, 100, 199}) {
        EXPECT_EQ((*b)(199, y), 0xFFFF0000u);
        EXPECT_EQ((*b)(200, y), 0xFF0000FFu);
    }
}

TEST(SvgRender, RefusesSizesWithTheirNumbers) {
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    struct Case {
        int64_t w, h;
    };
    // Covers a zero side, a negative side and 20001 x 20000, which is 400,020,000 pixels although
    // neither side is extreme alone.
    for (Case c : {Case{0, 10}, Case{20001, 20000}, Case{10, -3}}) {
        try {
            render(svg, c.w, c.h);
            // Reached only when render returned, which would otherwise let the case pass without
            // any check.
            ADD_FAILURE() << c.w << " x " << c.h;
        } catch (const ImageFileError& e) {
            EXPECT_EQ(e.kind, ImageFileError::Case::tooBig);
            EXPECT_EQ(std::string(e.what()), "The drawing is too big to draw (" + std::to_string(c.w) + " x " +
                                                 std::to_string(c.h) + " pixels).");
        }
    }
    // A damaged file keeps its own sentence.
    EXPECT_THROW(render("<svg><g></svg>", 10, 10), ImageFileError);
}

TEST(SvgRender, StraightAlphaAndEmptyPixels) {
    auto b = drawn("<rect x=\"5\" width=\"5\" height=\"10\" fill=\"red\" fill-opacity=\"0.5\"/>", 10, 10);
    EXPECT_EQ((*b)(0, 0), 0u);
    uint32_t p = (*b)(7, 5);
    // Red stays at 255 while alpha is about 128, which shows that colours are stored straight.
    // Premultiplied storage would give a red of about 128 here.
    EXPECT_EQ(red(p), 255);
    EXPECT_EQ(green(p), 0);
    // Half of 255 is 127.5, so either rounding is accepted.
    EXPECT_NEAR(alpha(p), 128, 1);
}

TEST(SvgRender, SidesBeyondOneSurfaceAreDrawnInBands) {
    // 40,000 pixels wide: two bands, the circle crossing the seam between them.
    auto b = drawn("<rect width=\"40000\" height=\"2\" fill=\"#00FF00\"/>"
                   "<rect x=\"32760\" width=\"20\" height=\"2\" fill=\"#0000FF\"/>",
                   40000, 2);
    EXPECT_EQ((*b)(0, 0), 0xFF00FF00u);
    EXPECT_EQ((*b)(32766, 1), 0xFF0000FFu);
    EXPECT_EQ((*b)(32767, 1), 0xFF0000FFu);
    // The first column after the blue rectangle, well inside the second band, must be green again.
    // A second band drawn at a wrong offset would put blue here.
    EXPECT_EQ((*b)(32780, 0), 0xFF00FF00u);
    EXPECT_EQ((*b)(39999, 1), 0xFF00FF00u);
}

TEST(SvgRender, ViewBoxAspect) {
    struct Case {
        std::string aspect;
        // Pixels expected filled (true) or empty.
        std::vector<std::tuple<int, int, bool>> probes;
    };
    // The drawing is 200 x 100 in a 100 x 100 picture. By default it is scaled by 0.5 to 100 x 50
    // and centred, so rows 25 to 74 are filled and rows 10 and 80 stay empty. Slice keeps a scale
    // of 1 and cuts off the right half, while none scales x by 0.5 and y by 1; both fill the
    // picture.
    const std::vector<Case> cases = {
        {"", {{50, 10, false}, {50, 30, true}, {50, 70, true}, {50, 80, false}}},
        {"preserveAspectRatio=\"xMinYMin slice\"", {{1, 1, true}, {99, 99, true}}},
        {"preserveAspectRatio=\"none\"", {{1, 1, true}, {99, 99, true}, {50, 50, true}}},
    };
    for (const Case& c : cases) {
        // A 2:1 drawing, its left half red and right half blue.
        std::string size = "width=\"100\" height=\"100\" viewBox=\"0 0 200 100\" " + c.aspect;
        auto b = drawn("<rect width=\"100\" height=\"100\" fill=\"red\"/>"
                       "<rect x=\"100\" width=\"100\" height=\"100\" fill=\"blue\"/>",
                       100, 100, size);
        for (auto [x, y, filled] : c.probes) EXPECT_EQ(alpha((*b)(x, y)) == 255, filled) << c.aspect << " " << x << "," << y;
    }
    // Slice keeps the left: the visible part is the red half only.
    auto slice = drawn("<rect width=\"100\" height=\"100\" fill=\"red\"/>"
                       "<rect x=\"100\" width=\"100\" height=\"100\" fill=\"blue\"/>",
                       100, 100, "width=\"100\" height=\"100\" viewBox=\"0 0 200 100\" preserveAspectRatio=\"xMinYMin slice\"");
    // At a scale of 1 aligned to the left, the picture shows user columns 0 to 99, so even the
    // last column is red.
    EXPECT_EQ((*slice)(99, 50), 0xFFFF0000u);
    auto none = drawn("<rect width=\"100\" height=\"100\" fill=\"red\"/>"
                      "<rect x=\"100\" width=\"100\" height=\"100\" fill=\"blue\"/>",
                      100, 100, "width=\"100\" height=\"100\" viewBox=\"0 0 200 100\" preserveAspectRatio=\"none\"");
    // Squeezed to half its width, the drawing has its colour change at user x 100 land on pixel
    // 50.
    EXPECT_EQ((*none)(49, 99), 0xFFFF0000u);
    EXPECT_EQ((*none)(50, 0), 0xFF0000FFu);
}

// Each row draws a 20 x 20 picture and reads one pixel; an expected value of 0 means that nothing
// was painted there. The rows cover style sheets, repeated ids, visibility, clip references, use,
// symbol and nested svg elements.
TEST(SvgRender, WalkRules) {
    struct Case {
        const char* name;
        std::string body;
        int x, y;
        uint32_t expected;
    };
    // Some rows come in pairs that pin a rule from both sides. A clip reference to a missing id is
    // ignored and the shape drawn, while a malformed one drops that shape but not its sibling. A
    // symbol with a viewBox of 10 reaches pixel 15 only if the use gives it a size of 20. For
    // nested svg, 2em of 5 makes 1em equal 10, so pixel 9 is red and 15 empty; applying the 2em
    // twice would make it 20 and fill both.
    const std::vector<Case> cases = {
        {"sheet class", "<style>.blue { fill: #2050D0; }</style><circle class=\"blue\" cx=\"10\" cy=\"10\" r=\"8\"/>", 10,
         10, 0xFF2050D0},
        {"rule in a comment", "<style>/* rect { fill: red } */</style><rect width=\"20\" height=\"20\"/>", 10, 10,
         0xFF000000},
        {"first of two ids", "<defs><rect id=\"a\" width=\"20\" height=\"20\" fill=\"lime\"/>"
                             "<rect id=\"a\" width=\"20\" height=\"20\" fill=\"red\"/></defs><use href=\"#a\"/>",
         10, 10, 0xFF00FF00},
        {"display none", "<g display=\"none\"><rect width=\"20\" height=\"20\"/></g>", 10, 10, 0},
        {"visibility hidden", "<g visibility=\"hidden\"><rect width=\"20\" height=\"20\"/></g>", 10, 10, 0},
        {"visible child", "<g visibility=\"hidden\"><rect visibility=\"visible\" width=\"20\" height=\"20\" fill=\"blue\"/></g>",
         10, 10, 0xFF0000FF},
        {"clip names nothing", "<rect clip-path=\"url(#none)\" width=\"20\" height=\"20\" fill=\"blue\"/>", 15, 15,
         0xFF0000FF},
        {"clip without parenthesis", "<rect clip-path=\"url(#c\" width=\"20\" height=\"20\" fill=\"blue\"/>", 15, 15, 0},
        {"sibling of a bad clip", "<rect clip-path=\"url(#c\" width=\"20\" height=\"20\"/><rect x=\"10\" width=\"10\" height=\"20\" fill=\"lime\"/>",
         15, 15, 0xFF00FF00},
        {"use of itself", "<use id=\"u\" href=\"#u\"/>", 10, 10, 0},
        {"symbol at twice its size",
         "<defs><symbol id=\"s\" viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\" fill=\"red\"/></symbol></defs>"
         "<use href=\"#s\" width=\"20\" height=\"20\"/>",
         15, 15, 0xFFFF0000},
        {"symbol at its own size",
         "<defs><symbol id=\"s\" viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\" fill=\"red\"/></symbol></defs>"
         "<use href=\"#s\"/>",
         15, 15, 0},
        {"use moved", "<defs><rect id=\"r\" width=\"5\" height=\"5\" fill=\"red\"/></defs><use xlink:href=\"#r\" x=\"10\" y=\"10\"/>",
         12, 12, 0xFFFF0000},
        {"use inherits", "<defs><rect id=\"r\" width=\"20\" height=\"20\"/></defs><use href=\"#r\" fill=\"lime\"/>", 5, 5,
         0xFF00FF00},
        {"nested svg", "<svg x=\"10\" y=\"10\" width=\"10\" height=\"10\" viewBox=\"0 0 1 1\"><rect width=\"1\" height=\"1\" fill=\"red\"/></svg>",
         15, 15, 0xFFFF0000},
        {"nested svg em once", "<g font-size=\"5\"><svg font-size=\"2em\"><rect width=\"1em\" height=\"1em\" fill=\"red\"/></svg></g>",
         15, 5, 0},
        {"nested svg em", "<g font-size=\"5\"><svg font-size=\"2em\"><rect width=\"1em\" height=\"1em\" fill=\"red\"/></svg></g>",
         9, 9, 0xFFFF0000},
    };
    for (const Case& c : cases) {
        auto b = drawn(c.body, 20, 20);
        // The colour is printed in hex so that a failing row shows its channels at once.
        EXPECT_TRUE(near((*b)(c.x, c.y), c.expected)) << c.name << ": " << std::hex << (*b)(c.x, c.y);
    }
}

TEST(SvgRender, GroupOpacityHasNoDarkerOverlap) {
    // The rectangles overlap from x 10 to 29. Opacity is applied to the finished group, so the
    // overlap at 20 must equal the single layer at 5. Applying it to each rectangle separately
    // would give about 191 in the overlap.
    auto b = drawn("<g opacity=\"0.5\"><rect width=\"30\" height=\"20\" fill=\"blue\"/>"
                   "<rect x=\"10\" width=\"30\" height=\"20\" fill=\"blue\"/></g>",
                   40, 20);
    EXPECT_NEAR(alpha((*b)(5, 10)), 128, 1);
    EXPECT_EQ((*b)(20, 10), (*b)(5, 10));
    EXPECT_EQ(blue((*b)(20, 10)), 255);
}

// Compares a clipped, half-transparent group with one half-transparent rectangle under the same
// clip. Were the clip applied both to the group's content and to its finished layer, a rim pixel
// covered by half would come out at a quarter, and the two pictures would differ along the circle.
TEST(SvgRender, AClippedGroupSoftensItsEdgeOnce) {
    // A radius of 30.5 about a whole-numbered centre leaves many partly covered pixels along the
    // rim, which are the ones this test depends on.
    const std::string clip = "<defs><clipPath id=\"c\"><circle cx=\"50\" cy=\"50\" r=\"30.5\"/></clipPath></defs>";
    auto group = drawn(clip + "<g clip-path=\"url(#c)\" opacity=\"0.5\"><rect width=\"100\" height=\"100\" fill=\"blue\"/></g>",
                       100, 100);
    auto plain = drawn(clip + "<rect clip-path=\"url(#c)\" width=\"100\" height=\"100\" fill=\"blue\" fill-opacity=\"0.5\"/>",
                       100, 100);
    int worst = 0;
    // Walks every pixel and keeps the largest alpha difference, so one wrong rim pixel is enough
    // to fail. A difference of 1 is allowed for rounding.
    for (int64_t k = 0; k < group->count(); ++k) worst = std::max(worst, std::abs(alpha(group->px[k]) - alpha(plain->px[k])));
    EXPECT_LE(worst, 1);
    EXPECT_NEAR(alpha((*group)(50, 50)), 128, 1);
}

// Too little memory for a group's layer does not refuse the drawing; the group is painted straight
// onto the picture and its opacity is lost. An outline that does not fit is refused instead, as a
// later test shows.
TEST(SvgRender, GroupsPastTheAllowanceDrawWithoutALayer) {
    RenderOptions small;
    small.allowance = 20'000;
    auto b = drawn("<g opacity=\"0.5\"><rect width=\"200\" height=\"200\" fill=\"blue\"/></g>", 200, 200, "", small);
    // The layer of 160,000 bytes does not fit: drawn without one, so opaque.
    EXPECT_EQ((*b)(100, 100), 0xFF0000FFu);
}

TEST(SvgRender, UseLoopsFinish) {
    // Groups using each other twice over: without the limits, 2^64 copies.
    auto b = drawn("<g id=\"a\"><use href=\"#b\"/><use href=\"#b\"/><rect width=\"1\" height=\"1\"/></g>"
                   "<g id=\"b\"><use href=\"#a\"/><use href=\"#a\"/></g>",
                   10, 10);
    // The corner pixel comes from the rectangle in group a, so the group's own content is drawn in
    // spite of the loop around it.
    EXPECT_EQ(alpha((*b)(0, 0)), 255);
}

TEST(SvgRender, AUseThatLeadsBackIsSkippedAloneAndTheRestDraws) {
    // Alpha where each copy of a half-transparent square lays 50% more:
    // 128 for one copy, 191 for two. The opaque square after the loop shows
    // the drawing goes on past it.
    struct Case {
        const char* name;
        std::string body;
        // The alpha expected at (5, 5), where the looping element paints.
        int looped;
    };
    // One copy at 0.5 gives about 128. A second covers half of what is left: 128 + 127 / 2 is
    // about 191.
    const std::string half = "width=\"10\" height=\"10\" fill-opacity=\"0.5\"";
    const std::string after = "<rect x=\"20\" width=\"10\" height=\"10\"/>";
    // A use is skipped when it leads back to something already being drawn. In the first row a
    // draws its square, enters b, and the use of a inside b is skipped, leaving one copy. In the
    // second a enters b twice and each visit draws the square once before skipping its uses of a,
    // which makes two copies and 191.
    const std::vector<Case> cases = {
        {"two groups using each other",
         "<defs><g id=\"a\"><rect " + half + "/><use href=\"#b\"/></g><g id=\"b\"><use href=\"#a\"/></g></defs>"
         "<use href=\"#a\"/>" + after,
         128},
        {"each using the other twice",
         "<defs><g id=\"a\"><use href=\"#b\"/><use href=\"#b\"/></g>"
         "<g id=\"b\"><rect " + half + "/><use href=\"#a\"/><use href=\"#a\"/></g></defs><use href=\"#a\"/>" + after,
         191},
        {"through a use of a use",
         "<defs><g id=\"a\"><rect " + half + "/><use href=\"#u\"/></g><use id=\"u\" href=\"#v\"/>"
         "<use id=\"v\" href=\"#a\"/></defs><use href=\"#a\"/>" + after,
         128},
        {"through a symbol",
         "<defs><symbol id=\"s\" viewBox=\"0 0 10 10\"><rect " + half + "/><use href=\"#t\"/></symbol>"
         "<use id=\"t\" href=\"#s\" width=\"10\" height=\"10\"/></defs><use href=\"#s\" width=\"10\" height=\"10\"/>" +
             after,
         128},
        {"the group drawn in place uses itself through another",
         "<g id=\"a\"><rect " + half + "/><use href=\"#b\"/></g><defs><use id=\"b\" href=\"#a\"/></defs>" + after, 128},
    };
    for (const Case& c : cases) {
        auto b = drawn(c.body, 30, 10);
        EXPECT_NEAR(alpha((*b)(5, 5)), c.looped, 2) << c.name;
        EXPECT_EQ(alpha((*b)(25, 5)), 255) << c.name;
    }
    // A chain without a loop draws each of its links.
    auto chain = drawn("<defs><rect id=\"r\" " + half + "/><use id=\"u\" href=\"#r\"/></defs>"
                       "<use href=\"#u\"/><use href=\"#u\" x=\"10\"/><use href=\"#r\" x=\"10\"/>",
                       30, 10);
    EXPECT_NEAR(alpha((*chain)(5, 5)), 128, 2);
    // Two copies meet here: one through u moved by 10, and one straight from r moved by 10. Column
    // 5 gets only the first use and stays at 128.
    EXPECT_NEAR(alpha((*chain)(15, 5)), 191, 2);
}

// How render refuses a drawing: the case and the sentence; none when it draws.
struct Refused {
    ImageFileError::Case kind;
    std::string message;
};

// Draws the body and throws the picture away; only the outcome counts. Just ImageFileError is
// caught, so another type of exception leaves this function and fails the test rather than being
// taken for a refusal.
std::optional<Refused> refusal(const std::string& body, int64_t w, int64_t h, const RenderOptions& options) {
    try {
        drawn(body, w, h, "", options);
        return std::nullopt;
    } catch (const ImageFileError& e) {
        return Refused{e.kind, e.what()};
    }
}

// The name appears at the start of the refusal sentences, which lets tests compare the whole
// message.
RenderOptions named(const std::string& name, int64_t allowance = -1) {
    RenderOptions options;
    options.name = name;
    options.allowance = allowance;
    return options;
}

// Surfaces the drawing makes for itself come out failed while one lives.
struct FailingSurfaces {
    // The flag is global, so it affects every render until the destructor clears it. The
    // destructor sets it to false rather than to its earlier value, so two guards must not
    // overlap: the end of the inner one would switch failures off for the outer one too.
    FailingSurfaces() { failSurfacesForTesting = true; }
    ~FailingSurfaces() { failSurfacesForTesting = false; }
    // A copy would clear the flag when it was destroyed, while the original was still meant to
    // hold it.
    FailingSurfaces(const FailingSurfaces&) = delete;
    FailingSurfaces& operator=(const FailingSurfaces&) = delete;
};

TEST(SvgRender, ACairoFailureOnTheWayRefusesTheDrawingWithItsReason) {
    Bitmap32 picture(4, 4);
    picture.fill(0xFF00FF00);
    const std::string defs =
        "<defs><linearGradient id=\"l\"><stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/>"
        "</linearGradient><radialGradient id=\"r\"><stop offset=\"0\" stop-color=\"red\"/>"
        "<stop offset=\"1\" stop-color=\"blue\"/></radialGradient></defs>";
    // Here each body is drawn twice, once normally and once with failing surfaces.
    struct Case {
        const char* name;
        std::string body;
    };
    // Each draws its square through a surface of its own, then an opaque one.
    const std::vector<Case> cases = {
        {"a picture", "<image href=\"" + pngData(picture) + "\" width=\"10\" height=\"10\"/>"},
        {"a linear gradient", defs + "<rect width=\"10\" height=\"10\" fill=\"url(#l)\"/>"},
        {"a radial gradient", defs + "<rect width=\"10\" height=\"10\" fill=\"url(#r)\"/>"},
        {"a gradient stroke deep in groups",
         defs + "<g opacity=\"0.9\"><g><rect x=\"2\" y=\"2\" width=\"6\" height=\"6\" fill=\"none\" stroke=\"url(#l)\" "
                "stroke-width=\"4\"/></g></g>"},
    };
    // The reason is taken from Cairo itself, so the comparison follows the wording of the
    // installed library.
    const std::string said = std::string("pic.svg could not be drawn: ") +
                             cairo_status_to_string(CAIRO_STATUS_INVALID_FORMAT) + ".";
    const std::string rest = "<rect x=\"10\" width=\"10\" height=\"10\"/>";
    for (const Case& c : cases) {
        auto b = drawn(c.body + rest, 20, 10);
        // First proves that the shape paints when nothing fails, so the refusal below can be put
        // down to the flag. The limit is 200 and not 255 because the last case has a group opacity
        // of 0.9, which gives about 230. Column 2 lies inside that case's stroke, which covers
        // columns 0 to 3.
        EXPECT_GT(alpha((*b)(2, 5)), 200) << c.name;
        // Lives until the end of this pass of the loop, so the next case makes its first drawing
        // with working surfaces again.
        FailingSurfaces failing;
        const std::optional<Refused> got = refusal(c.body + rest, 20, 10, named("pic.svg"));
        // Ends the test when nothing was thrown, because the lines below dereference the value.
        ASSERT_TRUE(got) << c.name << ": drawn as if nothing had failed";
        EXPECT_EQ(got->kind, ImageFileError::Case::cannotRead) << c.name;
        EXPECT_EQ(got->message, said) << c.name;
    }
    // What makes no surface of its own draws as ever.
    FailingSurfaces failing;
    // The group's opacity does not bring the flag into play, so this drawing must succeed while
    // the guard is still alive.
    EXPECT_FALSE(refusal("<g opacity=\"0.5\">" + rest + "</g>", 20, 10, named("pic.svg")));
    // A smart object's picture is none rather than half drawn.
    SmartSource source;
    // The type is four characters long, with a space at the end.
    source.fileType = "SVG ";
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">" +
                            cases.front().body + rest + "</svg>";
    source.data.assign(svg.begin(), svg.end());
    // The guard is still in force here. For a smart object the failure comes back as an empty
    // result, not as an exception.
    EXPECT_FALSE(smart(source));
}

// Each body is tried twice: within a tight allowance, where it must be refused with the exact
// sentence, and within 64 MB, where it must draw. The second try shows that the body itself is
// acceptable and that only the allowance stood in its way.
TEST(SvgRender, ADrawingPastTheAllowanceIsRefusedWithTheSentence) {
    const auto repeated = [](const std::string& piece, int times) {
        std::string out;
        for (int k = 0; k < times; ++k) out += piece;
        return out;
    };
    struct Case {
        const char* name;
        std::string body;
        int64_t allowance;
    };
    // The trees of the first three fit their allowances, their outlines do not.
    const std::vector<Case> cases = {
        {"a path of 20,000 commands", "<path d=\"M0 0" + repeated(" L9 9", 20'000) + "\"/>", 1 << 20},
        {"a path of arcs", "<path d=\"M0 0" + repeated(" A4 4 0 1 1 9 9 A4 4 0 1 1 0 0", 2'000) + "\"/>", 512 << 10},
        {"a polygon of 20,000 points", "<polygon points=\"" + repeated("1,2 3,4 ", 10'000) + "\"/>", 1 << 20},
        {"a tree of 5,000 elements", repeated("<rect width=\"1\" height=\"1\"/>", 5'000), 256 << 10},
        {"a text of 100,000 letters", "<text>" + std::string(100'000, 'a') + "</text>", 64 << 10},
        // The tree fits, but not the copy of its properties made to draw it.
        {"an attribute of 300,000 letters", "<rect width=\"1\" height=\"1\" class=\"" + std::string(300'000, 'c') +
                                                "\"/>",
         450 << 10},
    };
    const std::string said = "art.svg could not be drawn: it needs more memory than this computer can spare.";
    for (const Case& c : cases) {
        const std::optional<Refused> got = refusal(c.body, 10, 10, named("art.svg", c.allowance));
        // Stops at a body that was drawn after all, since the checks below read the refusal.
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(got->kind, ImageFileError::Case::tooBig) << c.name;
        EXPECT_EQ(got->message, said) << c.name;
        EXPECT_FALSE(refusal(c.body, 10, 10, named("art.svg", 64 << 20))) << c.name;
    }
    // Measuring reads the tree within the allowance too.
    const std::string tree = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\">" +
                             cases[3].body + "</svg>";
    // Measuring draws nothing, so a refusal here can only come from reading the 5,000 elements
    // within 256 KB.
    try {
        measure(tree, named("art.svg", cases[3].allowance));
        ADD_FAILURE() << "measured past the allowance";
    } catch (const ImageFileError& e) {
        EXPECT_EQ(std::string(e.what()), said);
    }
    // With enough room the same text gives the width and height of its root element, which shows
    // that the refusal above was not about the text.
    EXPECT_EQ(measure(tree, named("art.svg", 64 << 20)), (std::pair<double, double>(30, 20)));
    // One outline drawn many times is charged once.
    EXPECT_FALSE(refusal("<defs>" + cases.front().body.substr(0, 6) + "id=\"p\" " + cases.front().body.substr(6) +
                             "</defs>" + repeated("<use href=\"#p\"/>", 50),
                         10, 10, named("art.svg", 4 << 20)));
}

// Pairs of rows share one path and differ only in the stroke or the allowance, so a change of
// outcome can be traced to a single cause. The filled zigzag fits into 8 MB and the stroked one
// does not; 64 MB is enough for the thin stroke but not for a wide one with round joins.
TEST(SvgRender, AStrokeIsChargedForWhatCairoBuildsToDrawIt) {
    // 20,000 segments across the picture: about 3.4 MB as an outline, many times that as Cairo's stroke.
    std::string zigzag = "M0 0";
    // Odd steps go to x 100 and even ones to x 0, while y runs from 0 to 99 and starts over, so
    // the lines are long and cross each other many times.
    for (int k = 0; k < 20'000; ++k) zigzag += k % 2 ? " L100 " + std::to_string(k % 100) : " L0 " + std::to_string(k % 100);
    // 200 segments of about 500 units dashed every two: 50,000 dashes.
    std::string dashed = "M0 0";
    // The same pattern with a width of 500, which adds up to about 100,000 units of line for the
    // dashes.
    for (int k = 0; k < 200; ++k) dashed += k % 2 ? " L0 " + std::to_string(k % 100) : " L500 " + std::to_string(k % 100);
    struct Case {
        const char* name;
        std::string body;
        int64_t allowance;
        bool drawn;
    };
    const std::vector<Case> cases = {
        {"the path filled", "<path d=\"" + zigzag + "\"/>", 8 << 20, true},
        {"the path stroked", "<path d=\"" + zigzag + "\" fill=\"none\" stroke=\"black\"/>", 8 << 20, false},
        {"the path stroked in more room", "<path d=\"" + zigzag + "\" fill=\"none\" stroke=\"black\"/>", 64 << 20,
         true},
        {"fine dashes", "<path d=\"" + dashed + "\" fill=\"none\" stroke=\"black\" stroke-dasharray=\"1 1\"/>",
         4 << 20, false},
        {"fine dashes in more room",
         "<path d=\"" + dashed + "\" fill=\"none\" stroke=\"black\" stroke-dasharray=\"1 1\"/>", 64 << 20, true},
        {"wide round joins", "<path d=\"" + zigzag + "\" fill=\"none\" stroke=\"black\" stroke-width=\"40\" "
                             "stroke-linejoin=\"round\"/>", 64 << 20, false},
    };
    const std::string said = "art.svg could not be drawn: it needs more memory than this computer can spare.";
    for (const Case& c : cases) {
        const std::optional<Refused> got = refusal(c.body, 100, 100, named("art.svg", c.allowance));
        // An empty refusal means that the body was drawn, hence the negation. This is not an
        // ASSERT because either outcome can be the right one.
        EXPECT_EQ(!got, c.drawn) << c.name;
        if (got) {
            EXPECT_EQ(got->kind, ImageFileError::Case::tooBig) << c.name;
            EXPECT_EQ(got->message, said) << c.name;
        }
    }
    // The charge is given back once the stroke is drawn: many strokes fit where each one does.
    std::string many;
    // The cut is at 20,000 characters, not segments, which leaves about 2,900 segments in each
    // path. Twenty of them make some 58,000, nearly three times the path that was refused at 8 MB,
    // so fitting into 16 MB depends on each charge being returned before the next stroke.
    for (int k = 0; k < 20; ++k) many += "<path d=\"" + zigzag.substr(0, 20'000) + "\" fill=\"none\" stroke=\"red\"/>";
    EXPECT_FALSE(refusal(many, 100, 100, named("art.svg", 16 << 20)));
}

TEST(SvgRender, AHugePathIsRefusedForLittleMoreThanItsText) {
    // Skipped where the heap cannot be measured, because the growth checked at the end would mean
    // nothing.
    if (!heapuse::heapIsMeasurable) GTEST_SKIP() << "the sanitizer's heap cannot be measured";
    // A million commands: some 56 MB as an outline, 5 MB as text.
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><path d=\"M0 0";
    for (int k = 0; k < 1'000'000; ++k) svg += " L9 9";
    svg += "\"/></svg>";
    RenderOptions options = named("long.svg", 16 << 20);
    // Stays empty if render succeeds, so a drawing that was not refused fails the comparison of
    // sentences.
    std::optional<std::string> said;
    // Measures the peak and not what remains afterwards, since memory that was taken and freed
    // again before the refusal counts too.
    const int64_t grew = heapuse::peakGrowthDuring([&] {
        try {
            render(svg, 10, 10, options);
        } catch (const ImageFileError& e) {
            said = e.what();
        }
    });
    EXPECT_EQ(said, "long.svg could not be drawn: it needs more memory than this computer can spare.");
    // The bound lies below the 56 MB of a complete outline, so building the whole outline first
    // and refusing it afterwards would fail here. It leaves room for the text and for the 16 MB
    // allowance.
    EXPECT_LT(grew, int64_t(40) << 20);
}

// The process's address space now, in bytes.
int64_t addressSpaceInUse() {
    // The first number in this file is the total size of the process in pages, which is what
    // RLIMIT_AS limits. It therefore includes address space that is reserved but not in use.
    std::ifstream statm("/proc/self/statm");
    // Remains 0 if the file cannot be read, and the function then returns 0.
    int64_t pages = 0;
    statm >> pages;
    return pages * int64_t(sysconf(_SC_PAGESIZE));
}

// Runs work with only room more bytes of address space to be had, in a child
// process started afresh, which exits 0 when work gives true; work's stderr is
// matched against what.
#define EXPECT_WITH_LITTLE_MEMORY(room, work, what)                                                             \
    do {                                                                                                      \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                                                      \
        EXPECT_EXIT(                                                                                          \
            {                                                                                                 \
                rlimit limit{};                                                                               \
                ::getrlimit(RLIMIT_AS, &limit);                                                               \
                limit.rlim_cur = rlim_t(addressSpaceInUse() + (room));                                        \
                ::setrlimit(RLIMIT_AS, &limit);                                                               \
                std::exit((work)() ? 0 : 1);                                                                  \
            },                                                                                                \
            ::testing::ExitedWithCode(0), what);                                                              \
    } while (false)

// The sentence render refuses with, written to stderr; whether it is expected.
bool refusesWith(const std::string& svg, int64_t w, int64_t h, const std::string& expected) {
    // An allowance of 1 TB keeps the drawing code's own accounting out of the way, so a refusal
    // comes from an allocation that really failed.
    RenderOptions options = named("big.svg", int64_t(1) << 40);
    try {
        render(svg, w, h, options);
        // Gives the parent process something to show when the expected sentence does not turn up
        // on stderr.
        std::fprintf(stderr, "drawn\n");
        return false;
    } catch (const ImageFileError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        // The whole sentence is compared here in the child. The parent only sees the exit code and
        // searches stderr for a part of the sentence.
        return e.what() == expected;
    }
}

// Three places can run out of memory: Cairo's layers, the picture's own bitmap and the XML parser.
// The first has a sentence of its own, and the other two share one. The limit is set in a child
// process, so the tests that follow keep their address space.
TEST(SvgRender, MemoryThatCannotBeHadRefusesTheDrawingWithASentence) {
    if (sanitizers::ownMemory) GTEST_SKIP() << "the sanitizer reserves more address space than any limit";
    // Nested translucent groups, each a layer of 16 MB: past 160 MB Cairo
    // cannot make the next one, and the drawing must not come out blank.
    std::string nested = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2000\" height=\"2000\">";
    // All 63 layers would need about 1 GB at 2000 x 2000 x 4 bytes each, so with 160 MB to spare
    // the drawing runs out after ten at the most.
    for (int k = 0; k < 63; ++k) nested += "<g opacity=\"0.99\">";
    nested += "<rect width=\"2000\" height=\"2000\"/>";
    for (int k = 0; k < 63; ++k) nested += "</g>";
    nested += "</svg>";
    // The child runs this test again from its beginning and sets the limit only on reaching this
    // statement, so the strings built before it are not held to the limit.
    EXPECT_WITH_LITTLE_MEMORY(
        int64_t(160) << 20, [&] { return refusesWith(nested, 2000, 2000, "big.svg could not be drawn: out of memory."); },
        "could not be drawn: out of memory");
    // The reader's own allocation failing: a bitmap of 256 MB with room for 64.
    const std::string plain = "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"5\" height=\"5\"/></svg>";
    // The bitmap needs 8000 x 8000 x 4 bytes, or 256 MB, so it cannot be had whatever the drawing
    // contains.
    EXPECT_WITH_LITTLE_MEMORY(
        int64_t(64) << 20,
        [&] { return refusesWith(plain, 8000, 8000, "big.svg cannot be read: there is not enough memory to open it."); },
        "cannot be read: there is not enough memory to open it");
    // The XML parser running out, on an attribute and on a text of 64 MB
    // with room for 32: no damage of the file.
    const std::string memory = "big.svg cannot be read: there is not enough memory to open it.";
    // Both texts are well formed. A message that called the file damaged would fail here, because
    // the full sentence is compared.
    for (const std::string& svg : {"<svg><rect x=\"" + std::string(64 << 20, '1') + "\"/></svg>",
                                   "<svg><text>" + std::string(64 << 20, 'a') + "</text></svg>"}) {
        EXPECT_WITH_LITTLE_MEMORY(int64_t(32) << 20, [&] { return refusesWith(svg, 10, 10, memory); },
                                  "cannot be read: there is not enough memory to open it");
    }
}

TEST(SvgRender, Shapes) {
    // Several rows rest on small calculations. The percent row takes 100% of a viewBox 400 units
    // wide, which comes to 100 pixels at a scale of 0.25. Five polyline numbers make two points
    // and the odd one is dropped, so only the line from (10, 10) to (90, 10) appears. The star's
    // middle is empty under even-odd and filled under non-zero.
    const std::vector<ProbeCase> cases = {
        {"empty rect, circle, ellipse",
         "<rect width=\"0\" height=\"40\"/><rect width=\"-5\" height=\"40\"/><circle cx=\"20\" cy=\"20\" r=\"0\"/>"
         "<ellipse cx=\"20\" cy=\"20\" rx=\"10\"/>",
         {{1, 1, false}, {20, 20, false}}},
        // rx 80 on 100 x 40: radii 50 and 20, so the corner pixel is empty and the middle filled.
        {"lone rx limited", "<rect width=\"100\" height=\"40\" rx=\"80\"/>", {{2, 2, false}, {50, 20, true}, {10, 20, true}}},
        {"rx 0 ry 10 square", "<rect width=\"100\" height=\"40\" rx=\"0\" ry=\"10\"/>", {{0, 0, true}, {99, 39, true}}},
        {"lone ry rounds", "<rect width=\"100\" height=\"40\" ry=\"10\"/>", {{0, 0, false}, {10, 10, true}}},
        {"percent width", "<svg viewBox=\"0 0 400 40\" width=\"100\" height=\"10\"><rect width=\"100%\" height=\"40\"/></svg>",
         {{99, 5, true}}},
        {"polyline of five numbers", "<polyline points=\"10 10 90 10 30\" stroke=\"black\" stroke-width=\"4\" fill=\"none\"/>",
         {{50, 10, true}, {60, 20, false}}},
        {"polyline of two numbers", "<polyline points=\"10 10\" stroke=\"black\" stroke-width=\"4\"/>", {{10, 10, false}}},
        {"polygon closed and filled", "<polygon points=\"0 0 100 0 0 40\"/>", {{10, 10, true}, {90, 35, false}}},
        {"line filled only", "<line x1=\"0\" y1=\"20\" x2=\"100\" y2=\"20\" fill=\"black\"/>", {{50, 20, false}}},
        {"line of width 0", "<line x1=\"0\" y1=\"20\" x2=\"100\" y2=\"20\" stroke=\"black\" stroke-width=\"0\"/>",
         {{50, 20, false}}},
        {"line stroked", "<line x1=\"0\" y1=\"20\" x2=\"100\" y2=\"20\" stroke=\"black\" stroke-width=\"4\"/>",
         {{50, 20, true}}},
        {"star even-odd", "<path d=\"M50 0 L79 40 L2 12 L98 12 L21 40 Z\" fill-rule=\"evenodd\"/>",
         {{50, 20, false}, {50, 5, true}}},
        {"star non-zero", "<path d=\"M50 0 L79 40 L2 12 L98 12 L21 40 Z\"/>", {{50, 20, true}}},
    };
    expectProbes(cases, 100, 40, 128);
    // r 10% of a 300 x 400 viewport: about 35.36.
    auto circle = drawn("<circle cx=\"150\" cy=\"200\" r=\"10%\"/>", 300, 400);
    EXPECT_EQ(alpha((*circle)(150 + 34, 200)), 255);
    EXPECT_EQ(alpha((*circle)(150 + 36, 200)), 0);
}

TEST(SvgRender, DashesRepeatAnOddList) {
    // The line is 4 wide around y 5, so row 5 is fully covered wherever a dash is on, and each
    // column shows the dash pattern alone.
    auto b = drawn("<line x1=\"0\" y1=\"5\" x2=\"40\" y2=\"5\" stroke=\"black\" stroke-width=\"4\" "
                   "stroke-dasharray=\"5 3 2\"/>",
                   40, 10);
    // 5 on, 3 off, 2 on, 5 off, 3 on, 2 off.
    const std::string expected = "11111000110000011100";
    std::string got;
    for (int x = 0; x < 20; ++x) got += alpha((*b)(x, 5)) > 128 ? '1' : '0';
    EXPECT_EQ(got, expected);
    // One negative length makes the whole list void, so the line is solid over its full length and
    // not dashed by the 5.
    auto negative = drawn("<line x1=\"0\" y1=\"5\" x2=\"40\" y2=\"5\" stroke=\"black\" stroke-width=\"4\" "
                          "stroke-dasharray=\"5 -1\"/>",
                          40, 10);
    for (int x = 0; x < 40; ++x) EXPECT_EQ(alpha((*negative)(x, 5)), 255) << x;
}

TEST(SvgRender, DashesFinerThanATenthOfAPixelAreSolid) {
    // The picture shows 20,000 units in 200 pixels, so a dash of a millionth of a unit is far
    // below anything visible. Drawn one by one, a single line across would need ten billion
    // dashes.
    auto b = drawn("<path d=\"M0 5 L20000 5 L0 6 L20000 6\" stroke=\"black\" stroke-width=\"4\" fill=\"none\" "
                   "stroke-dasharray=\"0.000001\"/>",
                   200, 10, "viewBox=\"0 0 20000 10\" preserveAspectRatio=\"none\"");
    // Solid, at the share of the period that is dashed: half.
    EXPECT_NEAR(alpha((*b)(100, 5)), 128, 1);
}

TEST(SvgRender, ClipPaths) {
    const std::string square = "<rect width=\"400\" height=\"300\"";
    // The probes use a limit of 254, so a filled pixel must be fully opaque. In the even-odd row
    // the squares overlap from 100 to 200 in both directions; joined into one even-odd outline
    // they would leave a hole at (150, 150), so that probe shows they are combined as a union.
    const std::vector<ProbeCase> cases = {
        {"use placed", "<defs><rect id=\"r\" width=\"100\" height=\"100\"/><clipPath id=\"c\"><use href=\"#r\" x=\"300\" y=\"100\"/>"
                       "</clipPath></defs>" + square + " clip-path=\"url(#c)\"/>",
         {{350, 150, true}, {250, 150, false}, {350, 250, false}}},
        {"text only clips nothing", "<defs><clipPath id=\"c\"><text>Hi</text></clipPath></defs>" + square +
                                        " clip-path=\"url(#c)\"/>",
         {{10, 10, true}, {390, 290, true}}},
        {"two even-odd outlines clip to their union",
         "<defs><clipPath id=\"c\"><rect width=\"200\" height=\"200\" fill-rule=\"evenodd\"/>"
         "<rect x=\"100\" y=\"100\" width=\"200\" height=\"200\" clip-rule=\"evenodd\"/></clipPath></defs>" +
             square + " clip-path=\"url(#c)\" />",
         {{150, 150, true}, {50, 50, true}, {350, 50, false}}},
        {"clip with its own transform",
         "<defs><clipPath id=\"c\" transform=\"translate(200 0)\"><rect width=\"100\" height=\"100\"/></clipPath></defs>" +
             square + " clip-path=\"url(#c)\"/>",
         {{250, 50, true}, {50, 50, false}}},
    };
    expectProbes(cases, 400, 300, 254);
}

// Pixels are sampled at their centres, so the first and last columns lie slightly inside the ramp.
// That is why the end colours are compared with a small margin rather than exactly.
TEST(SvgRender, LinearGradients) {
    auto ramp = drawn("<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"black\"/>"
                      "<stop offset=\"1\" stop-color=\"white\"/></linearGradient></defs>"
                      "<rect width=\"400\" height=\"20\" fill=\"url(#g)\"/>",
                      400, 20);
    EXPECT_LE(red((*ramp)(0, 10)), 2);
    EXPECT_GE(red((*ramp)(399, 10)), 253);
    EXPECT_NEAR(red((*ramp)(200, 10)), 128, 2);
    EXPECT_EQ(alpha((*ramp)(200, 10)), 255);

    // The rotation is applied in the unit square of the shape's box, which turns the left-to-right
    // ramp into one from top to bottom. Two pixels at opposite ends of a row must then be equal.
    auto turned = drawn("<defs><linearGradient id=\"g\" gradientTransform=\"rotate(90)\"><stop offset=\"0\" stop-color=\"black\"/>"
                        "<stop offset=\"1\" stop-color=\"white\"/></linearGradient></defs>"
                        "<rect width=\"20\" height=\"400\" fill=\"url(#g)\"/>",
                        20, 400);
    EXPECT_LE(red((*turned)(10, 0)), 2);
    EXPECT_GE(red((*turned)(10, 399)), 253);
    EXPECT_EQ(red((*turned)(0, 200)), red((*turned)(19, 200)));

    // Offsets 0.6, 0.3, 1 behave as 0.6, 0.6, 1: a hard edge at 0.6.
    auto edge = drawn("<defs><linearGradient id=\"g\"><stop offset=\"0.6\" stop-color=\"red\"/>"
                      "<stop offset=\"0.3\" stop-color=\"blue\"/><stop offset=\"1\" stop-color=\"lime\"/></linearGradient></defs>"
                      "<rect width=\"1000\" height=\"4\" fill=\"url(#g)\"/>",
                      1000, 4);
    // The edge is at 0.6 x 1000, or column 600. Everything before it keeps the first stop's
    // colour, so column 590 is exactly red, while column 602 has already moved slightly from blue
    // towards lime and needs a margin.
    EXPECT_EQ((*edge)(590, 2), 0xFFFF0000u);
    EXPECT_TRUE(near((*edge)(602, 2), 0xFF0000FFu, 4)) << std::hex << (*edge)(602, 2);

    // Repeat over a tenth of the shape: ten periods; reflect mirrors every second.
    auto spread = [&](const char* method) {
        return drawn(std::string("<defs><linearGradient id=\"g\" x2=\"0.1\" spreadMethod=\"") + method +
                         "\"><stop offset=\"0\" stop-color=\"black\"/><stop offset=\"1\" stop-color=\"white\"/>"
                         "</linearGradient></defs><rect width=\"1000\" height=\"4\" fill=\"url(#g)\"/>",
                     1000, 4);
    };
    auto repeat = spread("repeat"), reflect = spread("reflect"), pad = spread("pad");
    // A period is 100 columns. Column 101 is at 1.015 periods: repeat takes it back to 0.015,
    // nearly black, and reflect mirrors it to 0.985, nearly white. Pad stays at the last stop from
    // column 100 on.
    EXPECT_LE(red((*repeat)(101, 2)), 5);
    EXPECT_GE(red((*repeat)(98, 2)), 240);
    EXPECT_GE(red((*reflect)(101, 2)), 240);
    EXPECT_LE(red((*reflect)(199, 2)), 5);
    EXPECT_GE(red((*pad)(500, 2)), 254);
    int periods = 0;
    // Counts the places where red falls by more than 100 from one column to the next. The rise
    // within a period is gradual, so only a seam can do this, and ten periods have nine seams
    // between them.
    for (int x = 1; x < 1000; ++x) periods += red((*repeat)(x, 2)) + 100 < red((*repeat)(x - 1, 2));
    EXPECT_EQ(periods, 9);
}

TEST(SvgRender, GradientReferences) {
    struct Case {
        const char* name;
        std::string body;
        uint32_t expected;
    };
    // Both stops are red, so wherever a gradient paints with them the result is red, whatever its
    // geometry.
    const std::string stops = "<stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" stop-color=\"red\"/>";
    // An expected value of 0 means that the fill paints nothing. That is the outcome for an
    // unusable reference without a fallback colour, while a colour after the reference takes over
    // when the target is missing, is not a gradient or only links in a loop. Coinciding ends paint
    // the last stop, but a radius of 0 paints nothing.
    const std::vector<Case> cases = {
        {"bad offset", "<defs><linearGradient id=\"g\"><stop offset=\"oops\"/></linearGradient></defs>"
                       "<rect width=\"10\" height=\"10\" fill=\"url(#g)\" stroke=\"blue\"/>",
         0},
        {"fallback colour", "<rect width=\"10\" height=\"10\" fill=\"url(#none) #00FF00\"/>", 0xFF00FF00},
        {"reference alone", "<rect width=\"10\" height=\"10\" fill=\"url(#none)\"/>", 0},
        {"second reference", "<rect width=\"10\" height=\"10\" fill=\"url(#none) url(#other)\"/>", 0},
        {"stops through a link", "<defs><linearGradient id=\"a\">" + stops + "</linearGradient>"
                                 "<radialGradient id=\"b\" href=\"#a\"/></defs><rect width=\"10\" height=\"10\" fill=\"url(#b)\"/>",
         0xFFFF0000},
        {"links in a loop", "<defs><linearGradient id=\"a\" href=\"#b\"/><linearGradient id=\"b\" href=\"#a\"/></defs>"
                            "<rect width=\"10\" height=\"10\" fill=\"url(#a) blue\"/>",
         0xFF0000FF},
        {"not a gradient", "<defs><rect id=\"r\"/></defs><rect width=\"10\" height=\"10\" fill=\"url(#r) blue\"/>", 0xFF0000FF},
        {"coinciding ends", "<defs><linearGradient id=\"g\" x2=\"0\"><stop stop-color=\"blue\"/><stop offset=\"1\" stop-color=\"lime\"/>"
                            "</linearGradient></defs><rect width=\"10\" height=\"10\" fill=\"url(#g)\"/>",
         0xFF00FF00},
        {"radius 0", "<defs><radialGradient id=\"g\" r=\"0\">" + stops + "</radialGradient></defs>"
                     "<rect width=\"10\" height=\"10\" fill=\"url(#g)\"/>",
         0},
        {"currentColor stop is black", "<defs><linearGradient id=\"g\"><stop stop-color=\"currentColor\"/></linearGradient></defs>"
                                       "<rect color=\"red\" width=\"10\" height=\"10\" fill=\"url(#g)\"/>",
         0xFF000000},
    };
    for (const Case& c : cases) {
        auto b = drawn(c.body, 10, 10);
        EXPECT_TRUE(near((*b)(5, 5), c.expected)) << c.name << ": " << std::hex << (*b)(5, 5);
    }
}

TEST(SvgRender, GradientUnitsAndStrokes) {
    // In user space, x2 50% is half the painted box's width.
    auto user = drawn("<defs><linearGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" x2=\"50%\">"
                      "<stop stop-color=\"black\"/><stop offset=\"1\" stop-color=\"white\"/></linearGradient></defs>"
                      "<rect width=\"200\" height=\"10\" fill=\"url(#g)\"/>",
                      400, 10);
    EXPECT_GE(red((*user)(110, 5)), 254);
    // Column 50 is half way to the end at 100. Measured against the 400-wide drawing, 50% would
    // put the end at 200 and give a red of about 64 here.
    EXPECT_NEAR(red((*user)(50, 5)), 128, 3);

    // A gradient stroke covers only the band, over the box of the geometry.
    auto stroke = drawn("<defs><linearGradient id=\"g\"><stop stop-color=\"black\"/><stop offset=\"1\" stop-color=\"white\"/>"
                        "</linearGradient></defs><rect x=\"20\" y=\"20\" width=\"60\" height=\"60\" fill=\"none\" "
                        "stroke=\"url(#g)\" stroke-width=\"10\"/>",
                        100, 100);
    // The middle is empty because the stroke only reaches from 15 to 25 and from 75 to 85.
    EXPECT_EQ(alpha((*stroke)(50, 50)), 0);
    EXPECT_EQ(alpha((*stroke)(50, 20)), 255);
    // The ramp runs over the rectangle from 20 to 80 without the stroke's width, so column 18 lies
    // before its start and column 82 past its end, and both take the end colours. A box from 15 to
    // 85 would give a red of about 13 at column 18.
    EXPECT_LE(red((*stroke)(18, 50)), 2);
    EXPECT_GE(red((*stroke)(82, 50)), 253);

    // A radial gradient from a white centre to a black rim.
    auto radial = drawn("<defs><radialGradient id=\"g\"><stop stop-color=\"white\"/><stop offset=\"1\" stop-color=\"black\"/>"
                        "</radialGradient></defs><rect width=\"100\" height=\"100\" fill=\"url(#g)\"/>",
                        100, 100);
    EXPECT_GE(red((*radial)(50, 50)), 250);
    // The rim is 50 from the centre, so column 75 is half way. The corner at (1, 1) lies beyond
    // the rim and keeps the last colour.
    EXPECT_NEAR(red((*radial)(75, 50)), 128, 4);
    EXPECT_LE(red((*radial)(1, 1)), 2);
}

TEST(SvgRender, RampAndSpread) {
    // Each stop holds its offset, then red, green, blue and alpha. Two of them share the offset
    // 0.6 to form a hard edge.
    const std::vector<std::array<double, 5>> stops = {{0.2, 1, 0, 0, 1}, {0.6, 0, 0, 1, 0}, {0.6, 0, 1, 0, 1}};
    auto expectRamp = [&](double t, std::array<double, 4> expected) {
        auto got = rampAt(stops, t);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[size_t(k)], expected[size_t(k)], 1e-12) << t << " " << k;
    };
    // Before the first offset the first stop's colour holds, and after the last offset the last
    // one's.
    expectRamp(0.0, {1, 0, 0, 1});
    // Straight interpolation: half way from opaque red to transparent blue.
    expectRamp(0.4, {0.5, 0, 0.5, 0.5});
    // Exactly on the shared offset the earlier of the two stops is expected; the later one holds
    // beyond it.
    expectRamp(0.6, {0, 0, 1, 0});
    expectRamp(0.7, {0, 1, 0, 1});
    struct Case {
        double t;
        int spread;
        double expected;
    };
    // Spread 0 clamps t to the range from 0 to 1, 2 keeps its fractional part, so -0.25 becomes
    // 0.75, and 1 runs back and forth, so 1.25 becomes 0.75 and 2.5 becomes 0.5.
    for (Case c : {Case{1.25, 2, 0.25}, Case{-0.25, 2, 0.75}, Case{1.25, 1, 0.75}, Case{-0.25, 1, 0.25},
                   Case{2.5, 1, 0.5}, Case{1.5, 0, 1}, Case{-1, 0, 0}})
        EXPECT_DOUBLE_EQ(spreadT(c.t, c.spread), c.expected) << c.t << " " << c.spread;
}

TEST(SvgRender, TextRuns) {
    // Returns the first and last columns with any ink at all, however faint. A blank picture gives
    // 300 and -1.
    auto width = [](const std::string& body) {
        auto b = drawn(body, 300, 40);
        int right = -1, left = 300;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 300; ++x)
                if (alpha((*b)(x, y)) > 0) right = std::max(right, x), left = std::min(left, x);
        return std::make_pair(left, right);
    };
    const std::string font = " font-family=\"DejaVu Sans\" font-size=\"20\"";
    auto hello = width("<text x=\"10\" y=\"30\"" + font + ">Hello</text>");
    auto both = width("<text x=\"10\" y=\"30\"" + font + ">Hello<tspan>World</tspan></text>");
    auto world = width("<text x=\"10\" y=\"30\"" + font + "><tspan fill=\"none\">Hello</tspan>World</text>");
    auto hidden = width("<text x=\"10\" y=\"30\"" + font + ">Hello<tspan visibility=\"hidden\">Big</tspan>World</text>");
    // Fails at once if no text was drawn, because the comparisons below would then say nothing
    // about layout.
    ASSERT_GT(hello.second, 10);
    EXPECT_GT(both.second, hello.second + 40);
    // Fill none still takes room; a hidden run takes none.
    EXPECT_GT(world.first, hello.second - 10);
    // The second word must end in the same column whether or not the first is visible, which shows
    // that an unfilled run still moves the pen by its full width.
    EXPECT_EQ(world.second, both.second);
    EXPECT_EQ(hidden, both);
    // Anchored at the end, the run ends at its pen.
    auto end = width("<text x=\"200\" y=\"30\" text-anchor=\"end\"" + font + ">Hello</text>");
    // The pen stands at 200, but the ink of the last letter may stop a little short of it or pass
    // it.
    EXPECT_NEAR(end.second, 200, 3);
    // Only the first number of x counts, dx adds.
    auto shifted = width("<text x=\"10 100 200\" dx=\"5\" y=\"30\"" + font + ">Hello</text>");
    // The pen starts at 10 + 5. A shift by whole pixels leaves the shapes of the letters
    // unchanged, so the first column can be compared exactly.
    EXPECT_EQ(shifted.first, hello.first + 5);
    // Text is never stroked.
    auto stroked = width("<text x=\"10\" y=\"30\" stroke=\"red\" stroke-width=\"8\"" + font + ">Hello</text>");
    EXPECT_EQ(stroked, hello);
    auto collapsed = width("<text x=\"10\" y=\"30\"" + font + ">  Hello   World  </text>");
    auto single = width("<text x=\"10\" y=\"30\"" + font + "> Hello World </text>");
    EXPECT_EQ(collapsed, single);
}

TEST(SvgRender, EmbeddedPictures) {
    Bitmap32 picture(4, 2);
    picture.fill(0xFFFF0000);
    // The left two columns stay red and the right two become blue, so a probe shows which half of
    // the picture landed on it.
    for (int x = 2; x < 4; ++x) picture(x, 0) = picture(x, 1) = 0xFF0000FF;
    const std::string data = pngData(picture);
    struct Case {
        std::string attrs;
        int x, y;
        uint32_t expected;
    };
    // At 100 x 100 the 2:1 picture is fitted to 100 x 50 in the middle, so row 50 shows both
    // halves. Without a size it takes its own 4 x 2 pixels and column 5 is empty. The probes for a
    // width of 50% fit half of the picture's own 4 pixels, not half of the drawing's 100.
    const std::vector<Case> cases = {
        {"width=\"100\" height=\"100\"", 25, 50, 0xFFFF0000},
        {"width=\"100\" height=\"100\"", 75, 50, 0xFF0000FF},
        {"", 1, 1, 0xFFFF0000},
        {"", 5, 1, 0},
        {"width=\"50%\" height=\"2\"", 0, 1, 0xFFFF0000},
        {"width=\"50%\" height=\"2\"", 1, 1, 0xFF0000FF},
        {"width=\"50%\" height=\"2\"", 3, 1, 0},
        {"x=\"10\" y=\"10\"", 13, 11, 0xFF0000FF},
    };
    for (const Case& c : cases) {
        auto b = drawn("<image xlink:href=\"" + data + "\" " + c.attrs + "/>", 100, 100);
        EXPECT_TRUE(near((*b)(c.x, c.y), c.expected, 4)) << c.attrs << ": " << std::hex << (*b)(c.x, c.y);
    }
    // A link to a file, broken base64 and data of another type all leave the picture out without
    // an error. The rectangle after it shows that the drawing goes on.
    for (const std::string& link : {std::string("photo.png"), std::string("file:///etc/passwd"),
                                    std::string("data:image/png;base64,!!!!"), std::string("data:text/plain;base64,AAAA")}) {
        auto b = drawn("<image href=\"" + link + "\" width=\"10\" height=\"10\"/><rect x=\"20\" width=\"5\" height=\"5\"/>",
                       30, 10);
        EXPECT_EQ((*b)(5, 5), 0u) << link;
        EXPECT_EQ(alpha((*b)(22, 2)), 255) << link;
    }
}

TEST(SvgRender, PicturesPastTheAllowanceAreLeftOut) {
    Bitmap32 picture(100, 100);
    picture.fill(0xFFFF0000);
    RenderOptions small;
    // The pixels alone take 100 x 100 x 4 bytes, or 40,000, which is below this allowance. Leaving
    // the picture out therefore depends on more than its final bitmap being counted.
    small.allowance = 60'000;
    auto b = drawn("<image href=\"" + pngData(picture) + "\"/><rect x=\"50\" width=\"10\" height=\"10\"/>", 100, 100, "",
                   small);
    EXPECT_EQ((*b)(10, 10), 0u);
    EXPECT_EQ(alpha((*b)(55, 5)), 255);
}

TEST(SvgRender, HostileDrawingsFinish) {
    struct Case {
        const char* name;
        std::string svg;
    };
    // With half a million nested groups, a walk that called itself once for each level would use
    // up the stack, both in drawing and in releasing the tree.
    std::string deep = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">";
    for (int k = 0; k < 500'000; ++k) deep += "<g>";
    deep += "<rect width=\"10\" height=\"10\"/>";
    for (int k = 0; k < 500'000; ++k) deep += "</g>";
    deep += "</svg>";
    std::string many = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">";
    for (int k = 0; k < 200'001; ++k) many += "<rect width=\"1\" height=\"1\"/>";
    many += "</svg>";
    // One clip of 20,000 outlines used by 20,000 elements.
    std::string shared = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><clipPath id=\"c\">";
    for (int k = 0; k < 20'000; ++k) shared += "<rect width=\"1\" height=\"1\"/>";
    shared += "</clipPath>";
    // Building the clip anew for each element would mean 20,000 x 20,000, or 400 million outlines.
    for (int k = 0; k < 20'000; ++k) shared += "<rect clip-path=\"url(#c)\" width=\"5\" height=\"5\"/>";
    shared += "</svg>";
    // One path of 100,000 segments used 20,000 times.
    std::string reused = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><defs><path id=\"p\" d=\"M0 0";
    for (int k = 0; k < 50'000; ++k) reused += " L9 9 L0 9";
    reused += "\"/></defs>";
    // Walking the whole path for each use would come to two billion segments.
    for (int k = 0; k < 20'000; ++k) reused += "<use href=\"#p\"/>";
    reused += "</svg>";
    // The last row covers transforms without a usable result: 1e200 twice gives 1e400, beyond the
    // range of a double, and both a scale of 0 and a matrix with determinant 1 x 1 - 1 x 1 have no
    // inverse.
    const std::vector<Case> cases = {
        {"500,000 deep", deep},
        {"200,001 elements", many},
        {"one clip for many", shared},
        {"one outline for many", reused},
        {"width 1e300", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1e300\" height=\"10\"><rect width=\"1e300\" height=\"1e300\" stroke=\"red\" stroke-width=\"1e300\"/>"
                        "<circle r=\"1e300\"/><path d=\"M1e300 1e300 L-1e300 5 Z\" stroke=\"blue\"/></svg>"},
        {"transforms out of range", "<svg xmlns=\"http://www.w3.org/2000/svg\"><g transform=\"scale(1e200)\"><g transform=\"scale(1e200)\">"
                                    "<rect width=\"1\" height=\"1\"/></g></g><g transform=\"scale(0)\"><rect width=\"1\" height=\"1\"/></g>"
                                    "<rect width=\"5\" height=\"5\" transform=\"matrix(1 1 1 1 0 0)\"/></svg>"},
    };
    for (const Case& c : cases) {
        std::shared_ptr<Bitmap32> b;
        // Only finishing without an exception is checked, since what such drawings should look
        // like is not at issue here.
        EXPECT_NO_THROW(b = render(c.svg, 10, 10)) << c.name;
    }
    // The drawing after the broken transforms still draws.
    auto after = render("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><g transform=\"scale(0)\"><rect width=\"1\" height=\"1\"/></g>"
                        "<rect width=\"10\" height=\"10\" fill=\"lime\"/></svg>",
                        10, 10);
    EXPECT_EQ((*after)(5, 5), 0xFF00FF00u);
}

TEST(SvgRender, PictureClaimingAHugeSizeIsLeftOut) {
    // A PNG header claiming 20,000 x 20,000 with no pixel data.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20, 8, 6, 0, 0, 0, 0, 0, 0, 0};
    // The claimed size, 0x4E20 on both sides, would need 1.6 GB at 4 bytes a pixel, far more than
    // these 64 MB.
    RenderOptions small;
    small.allowance = 64 << 20;
    auto b = drawn("<image href=\"data:image/png;base64," + base64(png) + "\" width=\"10\" height=\"10\"/>", 10, 10, "",
                   small);
    EXPECT_EQ((*b)(5, 5), 0u);
}

TEST(SvgRender, CancelsBetweenElements) {
    CancelToken token;
    // Cancelled before drawing begins, so the outcome does not depend on timing. The options hold
    // only a pointer, so the token has to outlive the call.
    token.cancel();
    RenderOptions options;
    options.cancel = &token;
    EXPECT_THROW(drawn("<rect width=\"5\" height=\"5\"/>", 10, 10, "", options), CancelledError);
}

TEST(SvgRender, CommaLocaleDrawsTheSame) {
    const std::string body = "<rect x=\"2.5\" width=\"5.5\" height=\"10\" fill=\"rgb(50%, 20%, 10%)\" opacity=\"0.5\" "
                             "transform=\"rotate(12.5 5 5)\"/>";
    // The reference has to be drawn before the locale changes, or both pictures could be wrong in
    // the same way and still match.
    auto plain = drawn(body, 10, 10);
    // With a decimal comma, the C library's number functions stop reading 2.5 at the point and
    // give 2. The fractions in the body's attributes would make such a mistake visible.
    testlocale::CommaLocale comma;
    if (!comma.active) GTEST_SKIP() << "no locale with a decimal comma";
    auto b = drawn(body, 10, 10);
    // Every pixel is compared exactly, because the same numbers must give the same drawing.
    EXPECT_EQ(b->pixels(), plain->pixels());
}

TEST(SvgRender, SmartSourcesDrawAtTheirOwnSizeRoundedUp) {
    SmartSource source;
    source.fileType = "SVG ";
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10.2\" height=\"3\"><rect width=\"11\" height=\"3\" fill=\"red\"/></svg>";
    source.data.assign(svg.begin(), svg.end());
    auto picture = smart(source);
    ASSERT_TRUE(picture);
    // The width of 10.2 is rounded up to 11 so that no part of the drawing is cut off; the whole
    // height of 3 stays as it is.
    EXPECT_EQ(picture->w, 11);
    EXPECT_EQ(picture->h, 3);
    auto decoded = SmartObjects::decode(source);
    ASSERT_TRUE(decoded);
    // Decoding through the general smart object code must lead to the same picture as calling
    // smart directly.
    EXPECT_EQ(decoded->pixels(), picture->pixels());
    // A size set on the source takes precedence over the one in the drawing.
    source.width = 22;
    source.height = 6;
    EXPECT_EQ(smart(source)->w, 22);
    source.data = {'<', 'h', 't', 'm', 'l', '/', '>', ' ', ' '};
    // Data that is not an SVG gives an empty result, not an exception.
    EXPECT_FALSE(smart(source));
}

} // namespace renderTests

} // namespace vintor::SvgReader

