// PDF and SVG files listed, opened and placed: Import PDF's listing and page
// text, a PDF page opened as a picture and placed as a smart object, an SVG
// opened at four times its size, Rasterize SVG Format's sizes, and an SVG
// placed, drawn again from its file, undone and done again.

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/Pdf/PdfPages.hpp"
#include "VintorEngine/Files/Svg/SvgRender.hpp"
#include "VintorEngine/Files/Svg/SvgTree.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Files/VectorFilesRun.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <algorithm>
#include <fstream>

namespace vintor::SharedChecks {

namespace {

namespace fs = std::filesystem;

// Writes a two-page PDF and a two-coloured SVG into the output folder, then lists, opens and
// places them through the driver and reports each group of results as one check. Outcomes are
// gathered in booleans that start false, so a step that throws or a window that does not open
// shows up as a failed check. The windows are reused in order: the PDF is placed into the picture
// opened from its own second page, and the SVG into the picture opened from the SVG. After each
// placing the code waits, commits the transform and waits again before it reads the layers or the
// undo title.
const std::string halves203 = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\" viewBox=\"0 0 100 50\">\n"
                              "  <rect x=\"0\" y=\"0\" width=\"50\" height=\"50\" fill=\"#E5484D\"/>\n"
                              "  <rect x=\"50\" y=\"0\" width=\"50\" height=\"50\" fill=\"#2050D0\"/>\n"
                              "</svg>";

// Keeps a report on one line. The search resumes where the last break stood; that ends because the
// text put in holds no line break.
std::string oneLine(std::string text) {
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
        text.replace(at, 1, " / ");
    return text;
}

// Reads 0, fully transparent, to the right of or below the bitmap, so a picture of the wrong size
// fails a colour comparison instead of reading outside its pixels. The coordinates passed must not
// be negative.
uint32_t vectorPixel(const Bitmap32& b, int64_t x, int64_t y) { return x < b.w && y < b.h ? b(x, y) : 0; }

// Until the placed object's transform has handed the window back to the
// earlier tool (on the next turn) and no delayed step is pending.
void waitForPlaced(CheckDriver& driver, const PictureWindowModel& model) {
    // Both conditions count: a step may still be pending after the tool has changed back. The
    // model is captured by reference, so its window has to stay open during the wait.
    driver.spinUntil(5, [&model] {
        const bool transforming = model.transformTool && model.tool == static_cast<Tool*>(model.transformTool.get());
        return model.pendingStep().empty() && !transforming;
    });
}

} // namespace

void vectorFiles203(CheckDriver& driver) {
    SelfTest::section("Shared code: PDF and SVG opened and placed (the same checks on every edition)");
    const fs::path pdf = SelfTest::out / "pages-203.pdf", svg = SelfTest::out / "halves-203.svg";
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before anything below reads it. Binary mode keeps the bytes exactly as given.
    std::ofstream(pdf, std::ios::binary) << pdf203();
    std::ofstream(svg, std::ios::binary) << halves203;
    // Stays empty if the file cannot be read. The placed layer is later compared with these bytes,
    // or expected to hold no data if there are none.
    std::optional<std::vector<uint8_t>> svgBytes;
    try {
        svgBytes = VectorFiles::readFile(svg);
    } catch (...) {
    }

    const auto& kinds = VectorFiles::kinds();
    const bool kindsRight = VectorFiles::handles(pdf) && VectorFiles::handles(svg) && !VectorFiles::handles("x.png") &&
                            kinds == std::set<std::string>{"pdf", "svg"};

    bool listedRight = false;
    std::string second, both;
    try {
        const PdfPages::Listing listing = PdfPages::listing(pdf, 24, 144, *CancelToken::none());
        // Page numbers are passed counting from 0 and shown counting from 1, so {1} gives "Page
        // 2". At 144 ppi its 2 x 1 inches make 288 x 144 pixels.
        second = VectorFiles::pageInfo(listing, {1}, 144);
        // With two pages chosen, the size shown is the first one's and a second line gives the
        // count. Pixels come from the unrounded inches: 2.78 x 300 would be 834, while 833 is
        // expected.
        both = VectorFiles::pageInfo(listing, {0, 1}, 300);
        const ParamSpec& spec = VectorFiles::resolution();
        // The starting resolution is compared with the stored preference held to 36 to 1200, so
        // this passes whatever value the user has kept there.
        listedRight = listing.sizes.size() == 2 && listing.pictures.size() == 2 && listing.total == 2 &&
                      !VectorFiles::listedNote(listing) && second == "Page 2: 2 \u00D7 1 in, 288 \u00D7 144 px" &&
                      both == "Page 1: 2.78 \u00D7 1.39 in, 833 \u00D7 417 px\n2 pages chosen: each opens as a "
                              "picture of its own." &&
                      spec.name == "Resolution" && spec.min == 36 && spec.max == 1200 && spec.defaultValue == 300 &&
                      spec.unit == "ppi" &&
                      VectorFiles::startPpi() == std::clamp(Prefs::get("pdf.ppi", 300), 36.0, 1200.0);
    } catch (...) {
        listedRight = false;
    }

    const std::vector<CheckWindow> made = driver.openPdfPages(pdf, {1}, 144);
    const CheckWindow pageWindow = made.size() == 1 ? made[0] : CheckWindow();
    PictureWindowModel* page = driver.model(pageWindow);
    std::string pageText = "none";
    bool pageOpened = false;
    if (page) {
        Document& d = page->doc();
        const auto whole = Compositor::render(d.layers, d.canvas());
        pageText = d.name + " " + std::to_string(d.width()) + " x " + std::to_string(d.height()) + " at " +
                   std::to_string(int64_t(d.dpi));
        // The name is the file's stem with the page number, counted from 1. Pixels are alpha, red,
        // green, blue from the top byte down, so a value up to 0x00FFFFFF means alpha 0 whatever
        // the colour bits. A point outside would read as 0 and pass that test too, which is why
        // the size is checked before it.
        pageOpened = d.name == "pages-203-2" && d.width() == 288 && d.height() == 144 && d.dpi == 144 &&
                     d.layers.size() == 1 && vectorPixel(*whole, 60, 70) == 0xFF0000FF && vectorPixel(*whole, 250, 70) <= 0x00FFFFFF &&
                     d.history().modified();
    }
    SelfTest::check(kindsRight && listedRight && pageOpened,
          "a PDF of two pages: listed as Import PDF lists them, and what it says under them (" + oneLine(second) +
              "; " + oneLine(both) + "); its second page opened at 144 ppi as a picture of its own, never saved (" +
              pageText + ")");

    bool pdfPlaced = false;
    if (page) {
        driver.placeFile(pageWindow, pdf);
        // Not being busy is not enough by itself, as the placing may not have begun; the smart
        // object has to be there as well.
        driver.spinUntil(30, [page] { return !page->busy && SmartObjects::all(page->doc().layers).size() == 1; });
        driver.waitForBusySheets(5);
        // Ends the transform that placing starts. The undo title is read only after the tool has
        // handed back.
        page->finishTool();
        waitForPlaced(driver, *page);
        const auto smart = SmartObjects::all(page->doc().layers);
        if (!smart.empty() && smart[0]->source) {
            SmartSource& source = *smart[0]->source;
            const auto drawn = source.pictureNow();
            // The type is four characters, padded with a space. The size expected is the canvas's,
            // 288 x 144, and the green point belongs to the first page, while the window itself
            // came from the second.
            pdfPlaced = source.fileType == "PDF " && source.width == 288 && source.height == 144 && drawn &&
                        vectorPixel(*drawn, 86, 72) == 0xFF00FF00 && page->doc().history().undoTitle() == "Place Embedded";
        }
        driver.close(pageWindow);
    }

    // Zeros stand for a size that could not be read; they never equal 100 x 50, so an exception
    // becomes a failed check.
    std::pair<int64_t, int64_t> own{0, 0};
    try {
        const auto [w, h] = SvgReader::size(std::string(halves203));
        own = {roundInt(w), roundInt(h)};
    } catch (...) {
    }
    // 16000 is allowed for one side, but two such sides together are too big. That case must carry
    // the "too big" title, while a side of 0 or 16001 is refused on its own.
    const auto tooBig = VectorFiles::svgProblem(16000, 16000);
    // The starting size is held to 1 to 16000 on each side: 40000 comes down to 16000 and 0.2 goes
    // up to 1.
    const bool svgDialogRight = own == std::make_pair(int64_t(100), int64_t(50)) &&
                                VectorFiles::svgStart(40000, 0.2) == std::make_pair(int64_t(16000), int64_t(1)) &&
                                VectorFiles::svgProblem(0, 10) && VectorFiles::svgProblem(16001, 10) && tooBig &&
                                tooBig->title == VectorFiles::svgTooBig().title &&
                                !VectorFiles::svgProblem(400, 200) &&
                                VectorFiles::svgLabels() == std::vector<std::string>{"Width", "Height"};

    CheckWindow picWindow;
    try {
        const std::vector<uint8_t> data = VectorFiles::readFile(svg);
        // The text view points into data without copying it, so data has to outlive the call. 400
        // x 200 is four times the drawing's own 100 x 50.
        const auto bitmap =
            SvgReader::render(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), 400, 200);
        picWindow = driver.showOpened(VectorFiles::picture(*bitmap, "halves-203", 72));
    } catch (...) {
        picWindow.reset();
    }
    PictureWindowModel* pic = driver.model(picWindow);
    bool svgOpened = false;
    if (pic) {
        Document& d = pic->doc();
        const auto whole = Compositor::render(d.layers, d.canvas());
        // The halves meet at x 50, which is 200 at four times the size: column 199 must be pure
        // red and column 200 pure blue. A small bitmap scaled up would blend the two there.
        svgOpened = d.name == "halves-203" && d.width() == 400 && d.history().modified() &&
                    vectorPixel(*whole, 199, 100) == 0xFFE5484D && vectorPixel(*whole, 200, 100) == 0xFF2050D0 &&
                    vectorPixel(*whole, 5, 5) == 0xFFE5484D;
    }
    SelfTest::check(svgDialogRight && svgOpened && pdfPlaced,
          "an SVG opened at four times its size is drawn sharp at that size (its halves meet with no blur); "
          "Rasterize SVG Format starts at its own size and says what cannot be drawn; the PDF placed is a smart "
          "object keeping it, its first page drawn at the canvas's size (" +
              SelfTest::list(std::vector<bool>{svgDialogRight, svgOpened, pdfPlaced}) + ")");
    if (!pic) {
        SelfTest::check(false, "a picture to place the SVG in opens");
        return;
    }

    Document& d = pic->doc();
    // Compared after Undo, to show that placing leaves no other layer behind.
    const size_t layersBefore = d.layers.size();
    if (kinds.count("png")) driver.placeVectorFile(picWindow, SelfTest::out / "x.png");
    driver.placeFile(picWindow, svg);
    driver.spinUntil(30, [pic] { return !pic->busy; });
    driver.waitForBusySheets(5);
    pic->finishTool();
    waitForPlaced(driver, *pic);
    bool svgPlaced = false, redrawn = false;
    const auto smart = SmartObjects::all(d.layers);
    if (!smart.empty() && smart[0]->source) {
        SmartObjectLayer& layer = *smart[0];
        // Read before the corners are touched, as the reference for the redrawing below.
        const auto placed = layer.pixels->readRect(d.canvas());
        const SmartSource& source = *layer.source;
        svgPlaced = source.fileType == "SVG " && (svgBytes ? source.data == *svgBytes : source.data.empty()) &&
                    source.width == 400 && source.height == 200 && vectorPixel(*placed, 199, 100) == 0xFFE5484D &&
                    vectorPixel(*placed, 200, 100) == 0xFF2050D0 && !kinds.count("png") &&
                    d.history().undoTitle() == "Place Embedded";
        const Corners kept = layer.corners;
        // 100 x 50 centred on the 400 x 200 canvas: 150 is left at either side, 75 above and
        // below.
        layer.corners = SmartObjects::cornersOf(150, 75, 100, 50);
        SmartObjects::render(layer, d.canvas());
        const RectI quarter = layer.pixels->bounds();
        layer.corners = kept;
        // With the first corners back, the pixels must equal the reference exactly. Drawing from
        // the quarter-size pixels instead of the source would have lost detail.
        SmartObjects::render(layer, d.canvas());
        const auto again = layer.pixels->readRect(d.canvas());
        // The limits allow 101 x 51, one pixel more than the quarter size each way.
        redrawn = quarter.w < 102 && quarter.h < 52 && again->w == placed->w && again->h == placed->h &&
                  again->pixels() == placed->pixels();
    }
    // A single Undo has to remove the whole placing. The layer's corners were put back above, so
    // the document is as it was placed.
    driver.undo(picWindow);
    const bool undone = SmartObjects::all(d.layers).empty() && d.layers.size() == layersBefore;
    driver.redo(picWindow);
    const bool redone = SmartObjects::all(d.layers).size() == 1;
    SelfTest::check(svgPlaced && redrawn && undone && redone,
          "the SVG placed: a smart object keeping the file itself, drawn sharp at the canvas's size, one step, undone "
          "and done again; scaled to a quarter and back it is drawn again from the file, exactly as sharp (" +
              SelfTest::list(std::vector<bool>{svgPlaced, redrawn, undone, redone}) + ")");
    driver.close(picWindow);
    // With an error code, a file that cannot be removed does not throw and end the run.
    std::error_code ignored;
    fs::remove(pdf, ignored);
    fs::remove(svg, ignored);
}

} // namespace vintor::SharedChecks
