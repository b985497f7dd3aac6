// Two painting-tool areas with real drags on a window's canvas. The Pencil,
// Color Replacement and the Pattern Stamp: hard edges and Auto Erase, a new
// colour kept at the old lightness, the pattern with and without Aligned. The
// Ruler and the Mixer Brush: a line measured through the Ruler's own pointer
// handling, its readout and turn, Straighten Layer; Dry and Very Wet strokes
// and Clean off. Both: the toolbox buttons the tools share. The judgements
// are the shared scripts'.

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/App/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"
#include "VintorPicture/Shared/Tools/PatternLibrary.hpp"
#include "VintorPicture/Shared/Tools/RetouchTools.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Shared/App/SelfTestValues.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace vintor::SelfTest {

namespace {

// Colours are 0xAARRGGBB. The red channel is 229 (0xE5) in toolCheckRed but only 32 (0x20) in
// toolCheckBlue, which lets the Mixer Brush check recognise red carried into the blue half.
constexpr uint32_t toolCheckWhite = 0xFFFFFFFFu;
constexpr uint32_t toolCheckBlack = 0xFF000000u;
constexpr uint32_t toolCheckRed = 0xFFE5484Du;
constexpr uint32_t toolCheckBlue = 0xFF2050D0u;

// The active layer's pixels, looked up afresh; null once the window or layer is gone.
Tiles* toolCheckPixels(const QPointer<PictureWindowController>& c) {
    auto* raster = c ? as<RasterLayer>(c->doc().active.get()) : nullptr;
    return raster ? raster->pixels.get() : nullptr;
}

// Returns 0 when there are no pixels to read, the same value as a fully transparent pixel, so a
// lost window fails a comparison with an opaque colour instead of crashing.
uint32_t toolCheckPixel(const QPointer<PictureWindowController>& c, int64_t x, int64_t y) {
    const Tiles* pixels = toolCheckPixels(c);
    return pixels ? pixels->get(x, y) : 0u;
}

std::string toolCheckUndo(const QPointer<PictureWindowController>& c) {
    return c ? c->doc().history().undoTitle() : std::string();
}

void toolCheckDrag(const QPointer<PictureWindowController>& c, QPointF from, QPointF to, int64_t steps) {
    if (!c) return;
    drag(*c, from, to, 1, steps);
    spin(0.05);
}

// A field that names no tool leaves the current tool selected.
void toolCheckSelect(const QPointer<PictureWindowController>& c, const std::string& field) {
    if (!c) return;
    if (const ToolPtr tool = c->toolByField(field)) c->selectTool(tool.get());
}

// The ids, in toolbox order, of the tools sharing the button of the tool in the field.
std::vector<std::string> toolCheckButton(const PictureWindowController& c, const std::string& field) {
    // The tool asked for is in the list itself, as it shares its own group. An unknown field gives
    // an empty list, in which toolCheckHas finds nothing.
    std::vector<std::string> ids;
    const ToolPtr owner = c.toolByField(field);
    if (!owner) return ids;
    for (const ToolPtr& tool : c.tools())
        if (tool && tool->group == owner->group) ids.push_back(tool->id);
    return ids;
}

std::string toolCheckJoined(const std::vector<std::string>& ids) {
    std::string out;
    for (const std::string& id : ids) out += (out.empty() ? "" : ",") + id;
    return out;
}

bool toolCheckHas(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// For messages only: 101.9804 becomes "101.98", while the checks compare the unrounded values.
std::string toolCheckFixed(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// 240 x 140: "Background" red left, blue right, under "Line" (active), a black
// line five pixels tall from (20, 80) up to (120, 60).
std::shared_ptr<Document> toolCheckRulerPicture() {
    auto doc = SharedChecks::newDocument(240, 140, "Ruler and mixer");
    auto background = SharedChecks::newLayer(*doc, "Background");
    background->pixels->fill({0, 0, 120, 140}, toolCheckRed);
    background->pixels->fill({120, 0, 120, 140}, toolCheckBlue);
    auto line = SharedChecks::newLayer(*doc, "Line");
    for (int64_t x = 20; x <= 120; ++x) {
        // The line climbs one row every five columns: y is 80 at x = 20, 75 at 45, 65 at 95 and 60
        // at 120. The angle, the length and the row checks of the Ruler all follow from this
        // slope.
        const auto y = static_cast<int64_t>(std::round(80 - double(x - 20) / 5));
        for (int64_t dy = -2; dy <= 2; ++dy) line->pixels->set(x, y + dy, 0xFF000000u);
    }
    SharedChecks::finish(*doc, {background, line}, line);
    return doc;
}

LayerPtr toolCheckBackgroundOf(const Document& doc) {
    for (const LayerPtr& layer : doc.layers)
        if (layer && layer->name == "Background") return layer;
    return nullptr;
}

// The Background's pixel, 0 without it.
uint32_t toolCheckBackground(const QPointer<PictureWindowController>& c, int64_t x, int64_t y) {
    // Finds the layer by name and not through the active one, so it can show that the Background
    // stayed as it was while another layer was edited.
    const LayerPtr layer = c ? toolCheckBackgroundOf(c->doc()) : nullptr;
    auto* raster = layer ? as<RasterLayer>(layer.get()) : nullptr;
    return raster && raster->pixels ? raster->pixels->get(x, y) : 0u;
}

// A part of a word is enough, so "11.3" is found even when the bar adds a unit or a label to the
// number.
bool toolCheckShows(const std::vector<std::string>& words, const std::string& part) {
    return std::any_of(words.begin(), words.end(), [&](const std::string& w) { return w.find(part) != std::string::npos; });
}

} // namespace

// One picture serves all three tools, and the steps build on each other: Auto Erase starts on the
// Pencil's line, and Color Replacement works on the two regions filled after it. The pointer to
// the controller is tested again along the way, since the window may close while events run.
void moreTools140(CheckDriver& driver) {
    section("The Pencil, Color Replacement, the Pattern Stamp (" + VintorFile::appName + " 1.39)");
    auto doc = SharedChecks::whitePicture(240, 120);
    doc->name = "Tools";
    const CheckWindow window = driver.show(std::move(doc));
    QPointer<PictureWindowController> c = QtCheckDriver::controller(window);
    if (!c) {
        check(false, "a picture for the new tools opens");
        return;
    }
    // The colours are changed several times below, so both are kept here and put back before the
    // window closes.
    const uint32_t keptFore = c->foreColour;
    const uint32_t keptBack = c->backColour;

    // The Pencil.
    toolCheckSelect(c, "pencilTool");
    const auto pencil = toolOf<PencilTool>(*c, "pencilTool");
    // With full opacity, black on white can leave an in-between colour only through a soft edge,
    // which is what the pixel count looks for.
    if (pencil) {
        pencil->brush.size = 7;
        pencil->brush.opacity = 1.0;
    }
    c->setForeground(toolCheckBlack);
    c->setBackground(toolCheckWhite);
    toolCheckDrag(c, {20, 20}, {90, 55}, 24);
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
    // The first stroke ran from (20, 20) to (90, 55) and so is at y = 37.5 where x is 55. This
    // short drag therefore starts on a pixel that is already the foreground colour, the condition
    // Auto Erase depends on.
    toolCheckDrag(c, {55, 37}, {56, 37}, 2);
    const uint32_t erased = toolCheckPixel(c, 55, 37);
    check(erased == toolCheckWhite,
          "Auto Erase: starting on the foreground colour, the Pencil draws the background colour (" +
              SelfTest::hex8(erased) + ")");
    if (pencil) pencil->autoErase = false;

    // Two colour regions, one step.
    if (Tiles* regions = toolCheckPixels(c)) {
        // The regions start at x = 130, to the right of the Pencil's strokes, and meet at x = 185,
        // so the next drag, from 150 to 210, crosses from red into blue.
        regions->fill({130, 0, 55, 120}, toolCheckRed);
        regions->fill({185, 0, 55, 120}, toolCheckBlue);
    }
    if (c) {
        // The pixels were written directly into the tiles, so the change is announced and
        // committed by hand. This keeps the fill apart from the stroke whose undo title is checked
        // next.
        c->doc().invalidateAll();
        c->commit("Fill");
    }

    // Color Replacement.
    toolCheckSelect(c, "colorReplaceTool");
    if (const auto replace = c ? toolOf<ColorReplaceTool>(*c, "colorReplaceTool") : nullptr) {
        // A size of 40 reaches 20 pixels past the end of the drag at x = 210. The blue pixel read
        // at 215 is thus under the brush, and it can stay blue only because its colour is not like
        // the red.
        replace->brush.size = 40;
        replace->brush.hardness = 1.0;
        replace->brush.opacity = 1.0;
        replace->mode = 2;
        replace->once = true;
        replace->tolerance = 30;
    }
    if (c) c->setForeground(0xFF30A060u);
    toolCheckDrag(c, {150, 60}, {210, 60}, 24);
    const uint32_t r = toolCheckPixel(c, 150, 60);
    const uint32_t b = toolCheckPixel(c, 215, 60);
    check(SharedChecks::colourReplaced(r, b, toolCheckUndo(c)),
          "Color Replacement paints green over the red it started on, keeping its lightness; the blue (not like it) "
          "stays (red now " +
              SelfTest::hex8(r) + " (lightness " + std::to_string(Px::lum(r)) + " was " +
              std::to_string(Px::lum(toolCheckRed)) + "), blue " + SelfTest::hex8(b) + ")");

    // The Pattern Stamp: the first pattern of the list, tiled from the corner.
    toolCheckSelect(c, "patternStampTool");
    const std::vector<PatternLibrary::Pattern> patterns = PatternLibrary::all();
    const std::string name = patterns.empty() ? std::string() : patterns.front().name;
    // The list always holds the built-in fills; a blank pixel stands in without one.
    const std::shared_ptr<const Bitmap32> pattern = patterns.empty() || !patterns.front().pattern
                                                        ? std::make_shared<const Bitmap32>(1, 1)
                                                        : patterns.front().pattern;
    const auto stamp = c ? toolOf<PatternStampTool>(*c, "patternStampTool") : nullptr;
    if (stamp) {
        stamp->patternName = name;
        stamp->aligned = true;
        stamp->brush.size = 30;
        stamp->brush.hardness = 1.0;
        stamp->brush.opacity = 1.0;
    }
    // The stamp covers about x 25 to 55 here and 78 to 109 in the second stroke, so the two do not
    // overlap, nor do they touch the Pencil's line or the filled regions.
    toolCheckDrag(c, {40, 90}, {41, 90}, 2);
    const bool painted =
        SharedChecks::patternPainted(*pattern, [&](int64_t x, int64_t y) { return toolCheckPixel(c, x, y); });
    // At least 1, so that an empty pattern cannot cause a remainder by zero below. In a 16 by 16
    // pattern the canvas pixel (40, 90) would match the cell (8, 10).
    const int64_t pw = std::max<int64_t>(pattern->w, 1), ph = std::max<int64_t>(pattern->h, 1);
    check(painted && toolCheckUndo(c) == "Pattern Stamp",
          "the Pattern Stamp paints the pattern (\u201C" + name +
              "\u201D), lined up from the canvas corner (Aligned), one step (" +
              SelfTest::hex8(toolCheckPixel(c, 40, 90)) + " where the pattern has " +
              SelfTest::hex8((*pattern)(40 % pw, 90 % ph)) + ")");

    if (stamp) stamp->aligned = false;
    toolCheckDrag(c, {93, 95}, {94, 95}, 2);
    // Without Aligned the tiling begins at the start of the stroke, so the pixel at (93, 95) has
    // to match the pattern's cell (0, 0).
    const uint32_t corner = (*pattern)(0, 0);
    const uint32_t fresh = toolCheckPixel(c, 93, 95);
    // A corner with an alpha below 255 would mix with the canvas under it, so the exact colour is
    // demanded only when the corner is opaque.
    check(Px::a(corner) < 255 || fresh == corner,
          "not Aligned, it starts afresh where the stroke begins (" + SelfTest::hex8(fresh) + ", pattern's corner " +
              SelfTest::hex8(corner) + ")");
    if (stamp) stamp->aligned = true;

    // The buttons: the Clone Stamp's is the one S chooses.
    const std::vector<std::string> brushes = c ? toolCheckButton(*c, "brushTool") : std::vector<std::string>();
    const std::vector<std::string> stamps = c ? toolCheckButton(*c, "stampTool") : std::vector<std::string>();
    check(toolCheckHas(brushes, "pencil") && toolCheckHas(brushes, "colorreplace") &&
              toolCheckHas(stamps, "patternstamp"),
          "the Pencil and Color Replacement share the Brush's button (B), the Pattern Stamp the Clone Stamp's (S) (" +
              toolCheckJoined(brushes) + " / " + toolCheckJoined(stamps) + ")");

    toolCheckSelect(c, "patternStampTool");
    spin(0.1);
    if (c) shot(c->window, "18h pattern stamp");

    if (c) {
        c->setForeground(keptFore);
        c->setBackground(keptBack);
    }
    toolCheckSelect(c, "moveTool");
    driver.close(window);
}

// The order matters: turn and straightenLayer need the line measured first, the Mixer Brush needs
// the Background made active, and the stroke with Clean off needs the paint left by the one before
// it.
void rulerMixer141(CheckDriver& driver) {
    section("The Ruler and the Mixer Brush (" + VintorFile::appName + " 1.40)");
    const CheckWindow window = driver.show(toolCheckRulerPicture());
    QPointer<PictureWindowController> c = QtCheckDriver::controller(window);
    if (!c) {
        check(false, "a picture for the Ruler opens");
        return;
    }
    const uint32_t keptFore = c->foreColour;

    // Measure through the Ruler's own pointer handling.
    toolCheckSelect(c, "rulerTool");
    const auto ruler = toolOf<RulerTool>(*c, "rulerTool");
    const auto pointer = [&](ToolPoint at) { return toolPointer(c, at); };
    if (ruler) {
        // The ends are those of the black line in the picture, and (70, 70) is its midpoint.
        // Calling the tool directly gives it these exact points.
        ruler->down(pointer({20, 80}));
        ruler->move(pointer({70, 70}), true);
        ruler->move(pointer({120, 60}), true);
        ruler->up(pointer({120, 60}));
    }
    spin(0.05);
    // Read only after events have run, so that the bar has had a chance to take up the new
    // measurement.
    const std::vector<std::string> words = driver.optionsBarWords(window);
    // The ends count only while the line lies on this picture.
    double angle = 0, length = 0;
    if (ruler && ruler->lineHere() && ruler->a0 && ruler->b0) {
        const ToolPoint a = *ruler->a0, b = *ruler->b0;
        length = std::hypot(b.x - a.x, b.y - a.y);
        // y grows downwards, so the rise from (20, 80) to (120, 60) is -20 and the minus sign
        // turns it into +11.31 degrees. A line of almost no length has no direction and keeps the
        // angle 0.
        if (length > 0.01) angle = -std::atan2(b.y - a.y, b.x - a.x) * 180 / std::numbers::pi;
    }
    // Across 100 and up 20 gives a length of 101.98, the root of 10400. The bar is searched for
    // the values rounded to one decimal, 11.3 and 102.0, and both numbers start at 0, so a missing
    // line fails.
    check(std::abs(angle - 11.31) < 0.05 && std::abs(length - 101.98) < 0.05 && toolCheckShows(words, "11.3") &&
              toolCheckShows(words, "102.0"),
          "the Ruler measures a line: its angle (11.3\u00b0, above the level positive) and length (102) in the options "
          "bar (A " +
              toolCheckFixed(angle) + ", L1 " + toolCheckFixed(length) + ")");

    const std::optional<double> turn = ruler ? ruler->turn() : std::nullopt;
    check(turn && std::abs(*turn - 11.31) < 0.05,
          "Image Rotation > Arbitrary would start at the turn that makes the line level (" +
              toolCheckFixed(turn.value_or(0)) + ")");
    if (c) shot(c->window, "18i ruler");

    // The picture was built with "Line" active, so that is the layer being turned; the Background
    // must not be made active before this.
    if (ruler) ruler->straightenLayer();
    spin(0.1);
    // Both columns lie 25 pixels from the middle of the line at x = 70. Their rows were 75 and 65
    // before the turn, so level rows show that it took effect. A lost window gives -1.
    const int64_t r45 = c ? SharedChecks::lineRow(c->doc(), 45) : -1;
    const int64_t r95 = c ? SharedChecks::lineRow(c->doc(), 95) : -1;
    check(SharedChecks::rulerRowsLevel(r45, r95) && toolCheckUndo(c) == "Straighten Layer" &&
              toolCheckBackground(c, 10, 10) == toolCheckRed,
          "Straighten Layer turns the layer so the measured line is level, one step; the other layers stay (rows " +
              std::to_string(r45) + " and " + std::to_string(r95) + ", step " + toolCheckUndo(c) + ")");

    // The Mixer Brush on the Background.
    if (c) c->doc().active = toolCheckBackgroundOf(c->doc());
    toolCheckSelect(c, "mixerBrushTool");
    const auto mixer = c ? toolOf<MixerBrushTool>(*c, "mixerBrushTool") : nullptr;
    // The brush is set fully so that the result does not depend on earlier settings. Preset 0 is
    // the one checked as Dry, preset 3 as Very Wet.
    if (mixer) {
        mixer->brush.size = 24;
        mixer->brush.hardness = 1.0;
        mixer->brush.opacity = 1.0;
        mixer->brush.smoothing = 0;
        mixer->clean = true;
        mixer->usePreset(0);
    }
    if (c) c->setForeground(toolCheckWhite);
    // The three Mixer Brush strokes run at y = 110, 20 and 60 with a radius of 12, so their rows
    // do not overlap and each one meets untouched Background.
    toolCheckDrag(c, {30, 110}, {100, 110}, 24);
    const uint32_t d = toolCheckBackground(c, 70, 110);
    if (mixer) mixer->usePreset(3);
    toolCheckDrag(c, {30, 20}, {200, 20}, 40);
    // The first sample is over the red half, the second 70 pixels beyond the border at x = 120,
    // where red can only have come along with the brush.
    const uint32_t w = toolCheckBackground(c, 60, 20);
    const uint32_t carried = toolCheckBackground(c, 190, 20);
    // The shift and mask take out the red channel. The blue half has only 32 there, so 73 or more
    // cannot be its own colour and shows paint carried across.
    check(d == toolCheckWhite && SharedChecks::mixerPickedUp(w) && (carried >> 16 & 0xFF) >= 73 &&
              toolCheckUndo(c) == "Mixer Brush",
          "the Mixer Brush, Dry: plain paint; Very Wet: white picks up the red under it and carries it into the blue "
          "(dry " +
              SelfTest::hex8(d) + ", wet over red " + SelfTest::hex8(w) + ", carried into the blue " +
              SelfTest::hex8(carried) + ")");

    // Only Clean changes the outcome here: the brush keeps what it held at the end of the wet
    // stroke instead of starting with the white foreground.
    if (mixer) {
        mixer->clean = false;
        mixer->usePreset(0);
    }
    // The drag is one pixel long, so the sample at its start shows the colour the brush began
    // with. White would mean a fresh load of the foreground, and plain red would mean that nothing
    // was painted.
    toolCheckDrag(c, {30, 60}, {31, 60}, 2);
    const uint32_t kept = toolCheckBackground(c, 30, 60);
    check(kept != toolCheckWhite && kept != toolCheckRed,
          "with Clean off, the next stroke starts with the colour the last one ended with (not the clean foreground) "
          "(" +
              SelfTest::hex8(kept) + ")");
    // The setting belongs to the tool and not to the stroke, so it is put back for whatever uses
    // the tool next.
    if (mixer) mixer->clean = true;

    // The buttons: the Eyedropper's is the one I chooses.
    const std::vector<std::string> brushes = c ? toolCheckButton(*c, "brushTool") : std::vector<std::string>();
    const std::vector<std::string> droppers = c ? toolCheckButton(*c, "eyedropperTool") : std::vector<std::string>();
    check(toolCheckHas(brushes, "mixer") && toolCheckHas(droppers, "ruler"),
          "the Mixer Brush shares the Brush's button (B), the Ruler the Eyedropper's (I) (" +
              toolCheckJoined(brushes) + " / " + toolCheckJoined(droppers) + ")");

    if (c) c->setForeground(keptFore);
    toolCheckSelect(c, "moveTool");
    driver.close(window);
}

} // namespace vintor::SelfTest
