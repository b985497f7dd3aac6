// The Pencil, Color Replacement and the Pattern Stamp with real drags on a
// window's canvas: hard edges and Auto Erase, a new colour kept at the old
// lightness, the pattern with and without Aligned, and the toolbox buttons the
// tools share. The judgements are the shared scripts'.

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/SelfTest/PaintToolCheckParts.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"
#include "VintorPicture/Shared/Tools/PatternLibrary.hpp"
#include "VintorPicture/Shared/Tools/RetouchTools.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"

#include <algorithm>

namespace vintor::SelfTest {

namespace {

// The active layer's pixels, looked up afresh; null once the window or layer is gone.
Tiles* toolCheckPixels(const QPointer<PictureWindowModel>& c) {
    auto* raster = c ? as<RasterLayer>(c->doc().active.get()) : nullptr;
    return raster ? raster->pixels.get() : nullptr;
}

// Gives 0 when there are no pixels to read, so the checks below can fail with a value instead of
// touching a null pointer.
uint32_t toolCheckPixel(const QPointer<PictureWindowModel>& c, int64_t x, int64_t y) {
    const Tiles* pixels = toolCheckPixels(c);
    return pixels ? pixels->get(x, y) : 0u;
}

} // namespace

// The parts share one canvas and build on each other: Auto Erase starts on the Pencil's line, and
// Color Replacement needs the two regions filled before it. The pointer is tested again between
// steps because a QPointer turns null if the model is destroyed.
void moreTools140(CheckDriver& driver) {
    section("The Pencil, Color Replacement, the Pattern Stamp (" + VintorFile::appName + " 1.39)");
    auto doc = SharedChecks::whitePicture(240, 120);
    doc->name = "Tools";
    const CheckWindow window = driver.show(std::move(doc));
    QPointer<PictureWindowModel> c = driver.model(window);
    if (!c) {
        check(false, "a picture for the new tools opens");
        return;
    }
    // Kept because the strokes below set colours of their own. Both are put back before the window
    // closes.
    const uint32_t keptFore = c->foreColour;
    const uint32_t keptBack = c->backColour;

    // The Pencil.
    toolCheckSelect(c, Tools::pencil);
    const auto pencil = toolOf<PencilTool>(*c, Tools::pencil);
    if (pencil) {
        // Full opacity matters here: a translucent stroke would leave in-between pixels that have
        // nothing to do with soft edges.
        pencil->brush.size = 7;
        pencil->brush.opacity = 1.0;
    }
    c->setForeground(toolCheckBlack);
    c->setBackground(toolCheckWhite);
    toolCheckDrag(c, window, {20, 20}, {90, 55}, 24);
    // The area read, 120 by 80 from the corner, holds the whole stroke: it ends at (90, 55) and a
    // size of 7 adds about 4 pixels around it.
    const Tiles* pixels = toolCheckPixels(c);
    // With no raster layer a single pixel holding 0 is read.
    const std::shared_ptr<Bitmap32> read =
        pixels ? pixels->readRect({0, 0, 120, 80}) : std::make_shared<Bitmap32>(1, 1, std::vector<uint32_t>{0u});
    const SharedChecks::PencilCounts counts = SharedChecks::pencilCounts(*read);
    check(SharedChecks::pencilHard(counts, toolCheckUndo(c)),
          "the Pencil draws hard-edged: every pixel black or white, none between (no soft edge), one step (" +
              std::to_string(counts.black) + " black, " + std::to_string(counts.between) + " in between, step " +
              toolCheckUndo(c) + ")");

    if (pencil) pencil->autoErase = true;
    // The point lies on the line just drawn: from (20, 20) to (90, 55) it falls 35 over 70, so at
    // x = 55 it is at 20 + 17.5 = 37.5. Auto Erase depends on the stroke starting on the
    // foreground colour.
    toolCheckDrag(c, window, {55, 37}, {56, 37}, 2);
    const uint32_t erased = toolCheckPixel(c, 55, 37);
    check(erased == toolCheckWhite,
          "Auto Erase: starting on the foreground colour, the Pencil draws the background colour (" +
              SelfTest::hex8(erased) + ")");
    if (pencil) pencil->autoErase = false;

    // Two colour regions, one step.
    if (Tiles* regions = toolCheckPixels(c)) {
        // Red takes columns 130 to 184 and blue 185 to 239, the right edge of the 240 wide
        // picture. The Pencil's stroke ends left of both.
        regions->fill({130, 0, 55, 120}, toolCheckRed);
        regions->fill({185, 0, 55, 120}, toolCheckBlue);
    }
    if (c) {
        // The fills go straight into the tiles, past the tools, so the document has to be told
        // that it changed before the step is committed.
        c->doc().invalidateAll();
        c->commit("Fill");
    }

    // Color Replacement.
    toolCheckSelect(c, Tools::colorReplace);
    if (const auto replace = c ? toolOf<ColorReplaceTool>(*c, Tools::colorReplace) : nullptr) {
        // Size 40 reaches 20 pixels from the path. The drag ends at x = 210, so the probe at 215
        // lies under the brush, and blue there means the colour was spared, not missed.
        replace->brush.size = 40;
        replace->brush.hardness = 1.0;
        replace->brush.opacity = 1.0;
        replace->mode = 2;
        replace->once = true;
        replace->tolerance = 30;
    }
    if (c) c->setForeground(0xFF30A060u);
    toolCheckDrag(c, window, {150, 60}, {210, 60}, 24);
    // One probe at the start of the stroke in the red, one past its end in the blue.
    const uint32_t r = toolCheckPixel(c, 150, 60);
    const uint32_t b = toolCheckPixel(c, 215, 60);
    check(SharedChecks::colourReplaced(r, b, toolCheckUndo(c)),
          "Color Replacement paints green over the red it started on, keeping its lightness; the blue (not like it) "
          "stays (red now " +
              SelfTest::hex8(r) + " (lightness " + std::to_string(Px::lum(r)) + " was " +
              std::to_string(Px::lum(toolCheckRed)) + "), blue " + SelfTest::hex8(b) + ")");

    // The Pattern Stamp: the first pattern of the list, tiled from the corner.
    toolCheckSelect(c, Tools::patternStamp);
    const std::vector<PatternLibrary::Pattern> patterns = PatternLibrary::all();
    const std::string name = patterns.empty() ? std::string() : patterns.front().name;
    // The list always holds the built-in fills; a blank pixel stands in without one.
    const std::shared_ptr<const Bitmap32> pattern = patterns.empty() || !patterns.front().pattern
                                                        ? std::make_shared<const Bitmap32>(1, 1)
                                                        : patterns.front().pattern;
    const auto stamp = c ? toolOf<PatternStampTool>(*c, Tools::patternStamp) : nullptr;
    if (stamp) {
        stamp->patternName = name;
        stamp->aligned = true;
        stamp->brush.size = 30;
        stamp->brush.hardness = 1.0;
        stamp->brush.opacity = 1.0;
    }
    // A short stroke of size 30 near (40, 90) stays on the white paper, clear of the Pencil's line
    // above and of the red from x = 130.
    toolCheckDrag(c, window, {40, 90}, {41, 90}, 2);
    const bool painted =
        SharedChecks::patternPainted(*pattern, [&](int64_t x, int64_t y) { return toolCheckPixel(c, x, y); });
    // At least 1, so that the remainders below never divide by zero. With a 16 by 16 pattern, (40,
    // 90) falls on the pattern's pixel (8, 10).
    const int64_t pw = std::max<int64_t>(pattern->w, 1), ph = std::max<int64_t>(pattern->h, 1);
    check(painted && toolCheckUndo(c) == "Pattern Stamp",
          "the Pattern Stamp paints the pattern (\u201C" + name +
              "\u201D), lined up from the canvas corner (Aligned), one step (" +
              SelfTest::hex8(toolCheckPixel(c, 40, 90)) + " where the pattern has " +
              SelfTest::hex8((*pattern)(40 % pw, 90 % ph)) + ")");

    if (stamp) stamp->aligned = false;
    // Starts far enough from the first dab for the two not to overlap: that one reaches to about x
    // = 56, this one begins near 78.
    toolCheckDrag(c, window, {93, 95}, {94, 95}, 2);
    const uint32_t corner = (*pattern)(0, 0);
    const uint32_t fresh = toolCheckPixel(c, 93, 95);
    // Equality is asked for only when the pattern's corner is opaque. A corner with alpha below
    // 255 mixes with the paper, so the check then passes without comparing.
    check(Px::a(corner) < 255 || fresh == corner,
          "not Aligned, it starts afresh where the stroke begins (" + SelfTest::hex8(fresh) + ", pattern's corner " +
              SelfTest::hex8(corner) + ")");
    // Put back to aligned, so the unaligned setting does not outlast its check.
    if (stamp) stamp->aligned = true;

    // The buttons: the Clone Stamp's is the one S chooses.
    const std::vector<std::string> brushes = c ? toolCheckButton(*c, Tools::brush) : std::vector<std::string>();
    const std::vector<std::string> stamps = c ? toolCheckButton(*c, Tools::stamp) : std::vector<std::string>();
    // All three tools must be found on their buttons. If the window is gone the lists are empty
    // and the check fails.
    check(toolCheckHas(brushes, Tools::pencil) && toolCheckHas(brushes, Tools::colorReplace) &&
              toolCheckHas(stamps, Tools::patternStamp),
          "the Pencil and Color Replacement share the Brush's button (B), the Pattern Stamp the Clone Stamp's (S) (" +
              toolCheckJoined(brushes) + " / " + toolCheckJoined(stamps) + ")");

    // Chosen again so that the picture taken below shows this tool and its options.
    toolCheckSelect(c, Tools::patternStamp);
    // The tool is chosen at once: only the bar's posted layout and repaints are left.
    deliverPosted();
    if (c) shot(QtCheckDriver::widgets(window).window, "18h pattern stamp");

    if (c) {
        // Restores the colours saved at the start, ahead of switching to the Move tool and
        // closing.
        c->setForeground(keptFore);
        c->setBackground(keptBack);
    }
    toolCheckSelect(c, Tools::move);
    driver.close(window);
}

} // namespace vintor::SelfTest
