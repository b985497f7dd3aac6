// The widget-free parts of opening and placing drawings: the size rules of
// Rasterize SVG Format, the texts of Import PDF, the picture made from a
// bitmap, and the placed source fitted to the canvas and drawn.

#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Files/VectorFilesRun.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPlatform/Memory.hpp"

#include "HostilePdf.hpp"

#include <QTemporaryDir>
#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <fstream>

using namespace vintor;
namespace fs = std::filesystem;

namespace {

// Pages of w x h points, each filled with one colour.
void writePdf(const fs::path& file, const std::vector<std::pair<double, double>>& pages) {
    // The surface needs a size on creation, so the first page's is used; pages must therefore not
    // be empty.
    cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), pages[0].first, pages[0].second);
    cairo_t* cr = cairo_create(surface);
    for (const auto& [w, h] : pages) {
        // Cairo takes a new page size only before anything is drawn on that page, so it is set
        // right at the start of each round.
        cairo_pdf_surface_set_size(surface, w, h);
        cairo_set_source_rgb(cr, 0, 0, 1);
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_fill(cr);
        // This ends the page; without it the next rectangle would land on the same one.
        cairo_show_page(cr);
    }
    // The context holds a reference to the surface. Releasing both lets cairo finish the PDF, so
    // the file is complete when the function returns.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// Binary mode keeps the bytes as given. The stream is a temporary, so the file is flushed and
// closed at the end of the statement and can be read straight away.
void writeText(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// The rectangle is sized in percent, so it fills the drawing whatever width and height are asked
// for.
std::string svgOf(int w, int h) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" +
           std::to_string(h) + "\"><rect width=\"100%\" height=\"100%\" fill=\"#2050D0\"/></svg>";
}

// A negative total means as many pages as there are sizes. A larger one stands for a PDF with more
// pages than were listed.
PdfPages::Listing listingOf(std::vector<PdfPages::Size> sizes, int64_t total = -1) {
    PdfPages::Listing listing;
    // The total has to be taken before the sizes are moved out on the next line.
    listing.total = total < 0 ? int64_t(sizes.size()) : total;
    listing.sizes = std::move(sizes);
    return listing;
}

const std::string checkNumbers = "Width and height must be whole numbers from 1 to 16,000.";

} // namespace

TEST(VectorFilesKinds, GoByTheLowerCasedExtension) {
    // The text after the last dot decides, in either case: "a.b.pdf" is a pdf, while "svg" without
    // a dot and "noext." have no kind.
    const struct {
        const char* name;
        const char* kind;
    } cases[] = {{"logo.svg", "svg"}, {"Logo.SVG", "svg"}, {"Report.PDF", "pdf"}, {"a.b.pdf", "pdf"},
                 {"x.png", ""},       {"svg", ""},         {"noext.", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(VectorFiles::kindOf(c.name), c.kind) << c.name;
        EXPECT_EQ(VectorFiles::handles(c.name), std::string(c.kind) != "") << c.name;
    }
    EXPECT_EQ(VectorFiles::kinds(), (std::set<std::string>{"pdf", "svg"}));
    // They open through their own route, never as pictures.
    EXPECT_FALSE(ImageFiles::canOpen("logo.svg"));
    EXPECT_FALSE(ImageFiles::canOpen("report.pdf"));
    // The stem loses just the last extension, so inner dots stay in the name.
    EXPECT_EQ(VectorFiles::stem("a.b.svg"), "a.b");
    EXPECT_EQ(VectorFiles::aboutFile("a.svg", " could not be opened."), "\u201Ca.svg\u201D could not be opened.");
}

TEST(VectorFilesSvgSize, TheProblemOfEachSize) {
    using P = std::optional<VectorFiles::Problem>;
    // A missing number, as from a field that could not be read, gets the same message as one out
    // of range.
    const P numbers = VectorFiles::Problem{"", checkNumbers};
    const P tooBig = VectorFiles::Problem{"That size is too big to draw.", "At most 250 million pixels in all: make it smaller."};
    // Each side is checked against 1 to 16,000 before the area, so 16001 x 1 is a number problem
    // although it is small. The area limit itself is allowed: 15625 x 16000 is exactly
    // 250,000,000, and one more column makes 250,016,000.
    const struct {
        std::optional<int64_t> w, h;
        P problem;
    } cases[] = {{std::nullopt, 10, numbers}, {10, std::nullopt, numbers}, {0, 10, numbers},   {16001, 1, numbers},
                 {-5, 10, numbers},           {10, 10, std::nullopt},      {400, 200, std::nullopt},
                 {15625, 16000, std::nullopt}, {15626, 16000, tooBig},     {16000, 16000, tooBig}};
    for (const auto& c : cases)
        EXPECT_EQ(VectorFiles::svgProblem(c.w, c.h), c.problem) << c.w.value_or(-1) << " x " << c.h.value_or(-1);
    EXPECT_EQ(VectorFiles::svgTooBig(), *tooBig);
    EXPECT_EQ(VectorFiles::svgLabels(), (std::vector<std::string>{"Width", "Height"}));
}

TEST(VectorFilesSvgSize, OnlyWholeNumbersAreRead) {
    // Spaces around the number and one leading sign are accepted; a decimal point, an exponent or
    // a space inside is not. Zero and negative numbers are read as they stand, since svgProblem is
    // what refuses them. A number too large for 64 bits gives nullopt and does not wrap round.
    const struct {
        const char* text;
        std::optional<int64_t> value;
    } cases[] = {{" 800 ", 800},           {"+800", 800},          {"800", 800},          {"-5", -5},
                 {"0", 0},                 {"800.0", std::nullopt}, {"8e2", std::nullopt}, {"", std::nullopt},
                 {"  ", std::nullopt},     {"+-5", std::nullopt},   {"8 00", std::nullopt}, {"abc", std::nullopt},
                 {"99999999999999999999", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(VectorFiles::wholeNumber(c.text), c.value) << "'" << c.text << "'";
}

TEST(VectorFilesSvgSize, TheFieldsStartAtTheDrawingsOwnSizeWithinTheLimits) {
    // Halves go to the even neighbour: 400.5 gives 400 and 199.5 gives 200. Each side is then held
    // within 1 to 16,000 on its own, so 20000 x 10000 starts at 16000 x 10000 and loses its
    // proportions. The area is not limited here: 16000 x 16000 comes through, and svgProblem
    // refuses it.
    const struct {
        double w, h;
        int64_t sw, sh;
    } cases[] = {{400.5, 199.5, 400, 200}, {0.3, 50, 1, 50}, {20000, 10000, 16000, 10000}, {40000, 0.2, 16000, 1},
                 {16000, 16000, 16000, 16000}};
    for (const auto& c : cases)
        EXPECT_EQ(VectorFiles::svgStart(c.w, c.h), std::make_pair(c.sw, c.sh)) << c.w << " x " << c.h;
}

TEST(VectorFilesPdfDialog, TheTypedResolution) {
    // A comma counts as a decimal point, and the result is a whole number: "150,5" becomes 151.
    // Finite values are pulled into 36 to 1200, but text that is no number, and infinity, keep the
    // current value. Unlike wholeNumber, this accepts an exponent.
    const struct {
        const char* text;
        double current, ppi;
    } cases[] = {{"150,5", 300, 151}, {" 144 ", 300, 144}, {"5000", 300, 1200}, {"10", 300, 36},
                 {"abc", 250, 250},   {"", 250, 250},      {"1.5e2", 300, 150}, {"inf", 300, 300}};
    for (const auto& c : cases) EXPECT_EQ(VectorFiles::readPpi(c.text, c.current), c.ppi) << c.text;
    const ParamSpec& spec = VectorFiles::resolution();
    EXPECT_EQ(spec.name, "Resolution");
    EXPECT_EQ(spec.min, 36);
    EXPECT_EQ(spec.max, 1200);
    EXPECT_EQ(spec.defaultValue, 300);
    EXPECT_EQ(spec.unit, "ppi");
}

TEST(VectorFilesPdfDialog, ItStartsAtTheStoredResolutionWithinItsRange) {
    // The test overwrites a real setting, so its value is kept first; -1 marks that none was
    // stored.
    const double kept = Prefs::get("pdf.ppi", -1);
    // A stored value may lie outside the dialog's range, so it is limited when read: 5000 starts
    // at 1200 and 1 at 36.
    for (const auto& [stored, start] : std::vector<std::pair<double, double>>{{144, 144}, {5000, 1200}, {1, 36}}) {
        Prefs::set("pdf.ppi", stored);
        EXPECT_EQ(VectorFiles::startPpi(), start) << stored;
    }
    // With nothing stored before, the dialog's default of 300 is written.
    Prefs::set("pdf.ppi", kept < 0 ? 300 : kept);
}

TEST(VectorFilesPdfDialog, ThePageText) {
    // Sizes are in points, 72 to the inch: 200 points are 2.78 in, and at 300 ppi 200 * 300 / 72 =
    // 833 pixels.
    const auto two = listingOf({{200, 100}, {144, 72}});
    // Page indices count from 0 and the text from 1. With several pages chosen the first is
    // described and a second line gives their number; with none chosen, page 1 is described. The
    // last case is 100 in wide: 300 ppi would need 30,000 pixels, so it is held to 20,000, and the
    // text names the 200 ppi this comes to.
    const struct {
        PdfPages::Listing listing;
        std::vector<int> pages;
        double ppi;
        std::string text;
    } cases[] = {
        {two, {0, 1}, 300,
         "Page 1: 2.78 \u00D7 1.39 in, 833 \u00D7 417 px\n2 pages chosen: each opens as a picture of its own."},
        {two, {1}, 144, "Page 2: 2 \u00D7 1 in, 288 \u00D7 144 px"},
        {two, {}, 72, "Page 1: 2.78 \u00D7 1.39 in, 200 \u00D7 100 px"},
        {listingOf({{7200, 7200}}), {0}, 300,
         "Page 1: 100 \u00D7 100 in, 20000 \u00D7 20000 px (at 200 ppi: the most it can be)"},
    };
    for (const auto& c : cases) EXPECT_EQ(VectorFiles::pageInfo(c.listing, c.pages, c.ppi), c.text);
}

TEST(VectorFilesPdfDialog, NumbersAndTheNoteOnPagesNotListed) {
    // Two decimals at most, with trailing zeros dropped after the point but not before it: 10
    // stays "10", and 0.004 rounds to a plain "0".
    const struct {
        double x;
        const char* text;
    } inches[] = {{2, "2"}, {2.5, "2.5"}, {2.7777, "2.78"}, {10, "10"}, {0.004, "0"}};
    for (const auto& c : inches) EXPECT_EQ(VectorFiles::inches(c.x), c.text) << c.x;
    EXPECT_EQ(VectorFiles::count(2001), "2,001");
    EXPECT_EQ(VectorFiles::count(999), "999");
    EXPECT_EQ(VectorFiles::count(1234567), "1,234,567");
    // The note appears when the total exceeds the sizes listed, here by one page; a full listing
    // gives nullopt.
    EXPECT_EQ(VectorFiles::listedNote(listingOf(std::vector<PdfPages::Size>(2000, {10, 10}), 2001)),
              "This PDF has 2,001 pages: the first 2,000 are listed.");
    EXPECT_EQ(VectorFiles::listedNote(listingOf({{10, 10}, {10, 10}})), std::nullopt);
}

TEST(VectorFilesPicture, OneLayerAndOneOpenStepNeverSaved) {
    Bitmap32 bitmap(40, 20);
    bitmap.fill(0xFF2050D0);
    const auto doc = VectorFiles::picture(bitmap, "logo", 144);
    EXPECT_EQ(doc->width(), 40);
    EXPECT_EQ(doc->height(), 20);
    EXPECT_EQ(doc->dpi, 144);
    EXPECT_EQ(doc->name, "logo");
    // An ASSERT, because layers[0] is read below.
    ASSERT_EQ(doc->layers.size(), 1u);
    EXPECT_EQ(doc->layers[0]->name, "Layer 1");
    EXPECT_EQ(doc->active, doc->layers[0]);
    EXPECT_EQ(doc->history().stateList().size(), 1u);
    EXPECT_EQ(doc->history().stateList()[0]->title, "Open");
    // The picture counts as modified although its one step is the opening: it has no saved file of
    // its own yet.
    EXPECT_TRUE(doc->history().modified());
    const auto* layer = as<RasterLayer>(doc->layers[0].get());
    ASSERT_TRUE(layer);
    // The last pixel of the bitmap is read, which shows that the copy reaches the far corner.
    EXPECT_EQ(layer->pixels->readRect(RectI(0, 0, 40, 20))->operator()(39, 19), 0xFF2050D0u);
}

// The test framework builds a new fixture for each test, so each has its own folder. The same file
// names can be used again without clashing, and QTemporaryDir removes the folder at the end.
class VectorFilesSource : public ::testing::Test {
protected:
    fs::path path(const std::string& name) const { return fs::path(folder.path().toStdString()) / name; }
    QTemporaryDir folder;
};

TEST_F(VectorFilesSource, SpansTheCanvasOneWayAndFitsTheOther) {
    // The scale is the smaller of the two ratios, and it enlarges as well as shrinks: 100 x 50
    // grows by 10 to 1000 x 500, and 4000 x 1000 shrinks by 4 to 1000 x 250.
    const struct {
        int w, h;
        int64_t sw, sh;
    } cases[] = {{100, 50, 1000, 500}, {4000, 1000, 1000, 250}, {1000, 400, 1000, 400}};
    for (const auto& c : cases) {
        writeText(path("d.svg"), svgOf(c.w, c.h));
        const auto source = VectorFiles::source(path("d.svg"), 1000, 1000, 72);
        // The type is four characters long, so three-letter kinds end in a space.
        EXPECT_EQ(source->fileType, "SVG ");
        EXPECT_EQ(source->fileName, "d.svg");
        // The source carries the file's own bytes, not pixels, so it can be drawn from them later.
        EXPECT_EQ(source->data, VectorFiles::readFile(path("d.svg")));
        EXPECT_EQ(std::make_pair(source->width, source->height), std::make_pair(c.sw, c.sh)) << c.w << " x " << c.h;
    }
}

TEST_F(VectorFilesSource, ALetterPageAt300PpiFitsA3000By2000Canvas) {
    writePdf(path("Letter.PDF"), {{612, 792}});
    // The height is the tighter side: 2000 / 792 = 2.525, and 612 times that is 1545.45, so 1545.
    // The upper-case extension is recognised here too.
    const auto source = VectorFiles::source(path("Letter.PDF"), 3000, 2000, 300);
    EXPECT_EQ(source->fileType, "PDF ");
    EXPECT_EQ(std::make_pair(source->width, source->height), std::make_pair(int64_t(1545), int64_t(2000)));
    VectorFiles::draw(*source, *CancelToken::none());
    // draw takes the source by reference; the fitted size must still stand afterwards.
    EXPECT_EQ(std::make_pair(source->width, source->height), std::make_pair(int64_t(1545), int64_t(2000)));
}

TEST_F(VectorFilesSource, AFileThatCannotBeMadeASourceSaysWhy) {
    writeText(path("broken.svg"), "<svg width=");
    // Both files fail while the source is being made, before anything is drawn.
    EXPECT_ANY_THROW(VectorFiles::source(path("broken.svg"), 100, 100, 72));
    EXPECT_ANY_THROW(VectorFiles::source(path("missing.pdf"), 100, 100, 72));
}

// A drawing too big for the renderer is refused in the renderer's own words,
// not as a damaged file.
TEST_F(VectorFilesSource, ADrawingTooBigForTheRendererSaysSo) {
    // The canvas asks for 200 times the drawing's size, 25000 x 20000 pixels. Making the source
    // does not refuse this; the limit is met in draw.
    writeText(path("wide.svg"), svgOf(125, 100));
    const auto source = VectorFiles::source(path("wide.svg"), 25000, 20000, 72);
    ASSERT_EQ(source->width * source->height, int64_t(500'000'000));
    try {
        VectorFiles::draw(*source, *CancelToken::none());
        // FAIL records the failure and returns from the test. It throws nothing, so the handler
        // below does not see it.
        FAIL() << "a drawing of more than 400,000,000 pixels is refused";
    } catch (const ImageFileError& error) {
        EXPECT_EQ(error.kind, ImageFileError::Case::tooBig);
        // This is the general message for damaged files; a sound drawing that is merely too big
        // must not get it.
        EXPECT_NE(std::string(error.what()), "It could not be drawn, or the file is damaged.");
    }
}

// A drawing past the load's allowance is refused naming the file, when it is
// measured (its tree) and when it is drawn (its outline).
TEST_F(VectorFilesSource, ADrawingPastTheMemoryAllowanceIsRefusedNamingTheFile) {
    // The smallest allowance: 64 MiB.
    struct Pin {
        Pin() { platform::setPhysicalMemoryForTesting(1); }
        ~Pin() { platform::setPhysicalMemoryForTesting(0); }
    } pin;
    const std::string said = " could not be drawn: it needs more memory than this computer can spare.";
    const std::string open = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">";
    std::string tree = open;
    // The text is a mere 2.4 MB, but each empty group becomes a node of the tree. It is the parsed
    // tree that passes the allowance, and source has to parse the drawing to learn its size.
    for (int k = 0; k < 600'000; ++k) tree += "<g/>";
    writeText(path("tree.svg"), tree + "</svg>");
    try {
        VectorFiles::source(path("tree.svg"), 100, 100, 72);
        ADD_FAILURE() << "a tree past the allowance is measured";
    } catch (const ImageFileError& error) {
        EXPECT_EQ(std::string(error.what()), "tree.svg" + said);
    }
    // Two million commands: 10 MB of text, some 200 MB as an outline.
    std::string outline = open + "<path d=\"M0 0";
    // All the commands sit in one path element, so the tree stays small and the outline is what
    // grows.
    for (int k = 0; k < 2'000'000; ++k) outline += " L9 9";
    writeText(path("outline.svg"), outline + "\"/></svg>");
    // Outside the try on purpose: measuring this file must succeed, and an exception here fails
    // the test.
    const auto source = VectorFiles::source(path("outline.svg"), 100, 100, 72);
    try {
        VectorFiles::draw(*source, *CancelToken::none());
        ADD_FAILURE() << "an outline past the allowance is drawn";
    } catch (const ImageFileError& error) {
        EXPECT_EQ(error.kind, ImageFileError::Case::tooBig);
        EXPECT_EQ(std::string(error.what()), "outline.svg" + said);
    }
}

// A placed PDF whose page needs more memory than the editor allows says so,
// and the editor goes on.
TEST_F(VectorFilesSource, APlacedPageBeyondTheMemoryAllowedSaysSo) {
    writeText(path("deep.pdf"), testfiles::deepSavesPdf());
    // The source is made before the memory is lowered, so the refusal has to come from draw.
    const auto source = VectorFiles::source(path("deep.pdf"), 400, 200, 72);
    // One load of a 1 GiB computer may take 512 MiB.
    platform::setPhysicalMemoryForTesting(uint64_t(1) << 30);
    // It stays empty if nothing is thrown, and the comparison at the end then fails.
    std::string said;
    try {
        VectorFiles::draw(*source, *CancelToken::none());
    } catch (const ImageFileError& error) {
        said = error.what();
    }
    // Reset before the check, so the lowered memory does not last beyond the drawing.
    platform::setPhysicalMemoryForTesting(0);
    EXPECT_EQ(said, "deep.pdf cannot be read: this page needs more memory than the editor allows.");
}

// Stop reaches the drawing of a placed SVG through its token.
TEST_F(VectorFilesSource, AStoppedDrawingEndsAtTheToken) {
    writeText(path("d.svg"), svgOf(100, 50));
    const auto source = VectorFiles::source(path("d.svg"), 200, 200, 72);
    // The token is cancelled before drawing begins, so the test does not depend on timing: draw
    // must look at the token and end with CancelledError.
    CancelToken stopped;
    stopped.cancel();
    EXPECT_THROW(VectorFiles::draw(*source, stopped), CancelledError);
    // The same source is drawn again with a token that is not cancelled: a stopped drawing leaves
    // it usable and its size as fitted, 100 x 50 doubled to 200 x 100.
    VectorFiles::draw(*source, *CancelToken::none());
    EXPECT_EQ(std::make_pair(source->width, source->height), std::make_pair(int64_t(200), int64_t(100)));
}
