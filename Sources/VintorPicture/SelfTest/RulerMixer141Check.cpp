// The Ruler and the Mixer Brush with real drags on a window's canvas: a line
// measured through the Ruler's own pointer handling, its readout and turn,
// Straighten Layer; Dry and Very Wet strokes and Clean off; and the toolbox
// buttons the tools share. The judgements are the shared scripts'.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/SelfTest/PaintToolCheckParts.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Tools/WandTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vintor::SelfTest {

namespace {

std::string toolCheckFixed(double value) { return fixedDecimals(value, 2); }

// 240 x 140: "Background" red left, blue right, under "Line" (active), a black
// line five pixels tall from (20, 80) up to (120, 60).
std::shared_ptr<Document> toolCheckRulerPicture() {
    auto doc = SharedChecks::newDocument(240, 140, "Ruler and mixer");
    auto background = SharedChecks::newLayer(*doc, "Background");
    background->pixels->fill({0, 0, 120, 140}, toolCheckRed);
    background->pixels->fill({120, 0, 120, 140}, toolCheckBlue);
    auto line = SharedChecks::newLayer(*doc, "Line");
    for (int64_t x = 20; x <= 120; ++x) {
        // Falls one row in five columns: x 20 gives y 80, x 70 gives 70 and x 120 gives 60. These
        // are the points the Ruler is later dragged through, so the measured line and the drawn
        // one agree.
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
uint32_t toolCheckBackground(const QPointer<PictureWindowModel>& c, int64_t x, int64_t y) {
    // Follows the layer afresh on each call, as a step may have put a new one in the document. No
    // colour painted here is 0, so a missing layer cannot pass for a pixel.
    const LayerPtr layer = c ? toolCheckBackgroundOf(c->doc()) : nullptr;
    auto* raster = layer ? as<RasterLayer>(layer.get()) : nullptr;
    return raster && raster->pixels ? raster->pixels->get(x, y) : 0u;
}

// Looks for a part of a word, so a number is found with its unit or label attached.
bool toolCheckShows(const std::vector<std::string>& words, const std::string& part) {
    return std::any_of(words.begin(), words.end(), [&](const std::string& w) { return w.find(part) != std::string::npos; });
}

} // namespace

void rulerMixer141(CheckDriver& driver) {
    section("The Ruler and the Mixer Brush (" + VintorFile::appName + " 1.40)");
    const CheckWindow window = driver.show(toolCheckRulerPicture());
    // A QPointer turns null when the model is destroyed. The waits let events run, so the steps
    // below test it again before using it.
    QPointer<PictureWindowModel> c = driver.model(window);
    if (!c) {
        check(false, "a picture for the Ruler opens");
        return;
    }
    // The mixer part paints in white; the colour found here is put back at the end.
    const uint32_t keptFore = c->foreColour;

    // Measure through the Ruler's own pointer handling.
    toolCheckSelect(c, Tools::ruler);
    const auto ruler = toolOf<RulerTool>(*c, Tools::ruler);
    const auto pointer = [&](ToolPoint at) { return toolPointer(window, at); };
    // Read after the Ruler is chosen, since changing tools can change the bar by itself. From here
    // on, a difference means the readout.
    const std::vector<std::string> wordsBefore = driver.optionsBarWords(window);
    if (ruler) {
        // Follows the drawn line from end to end by way of its middle.
        ruler->down(pointer({20, 80}));
        ruler->move(pointer({70, 70}), true);
        ruler->move(pointer({120, 60}), true);
        ruler->up(pointer({120, 60}));
    }
    // The options bar shows the readout anew once the line is measured.
    wait(5, [&] { return driver.optionsBarWords(window) != wordsBefore; });
    const std::vector<std::string> words = driver.optionsBarWords(window);
    // The ends count only while the line lies on this picture.
    double angle = 0, length = 0;
    if (ruler && ruler->lineHere() && ruler->a0 && ruler->b0) {
        const ToolPoint a = *ruler->a0, b = *ruler->b0;
        // The ends differ by 100 across and 20 up, so the length is the root of 10400, about
        // 101.98. Because y runs down, the slope of -20 over 100 gives -11.31°, and the minus sign
        // turns it into a rise. A line without length has no direction and keeps angle 0.
        length = std::hypot(b.x - a.x, b.y - a.y);
        if (length > 0.01) angle = -std::atan2(b.y - a.y, b.x - a.x) * 180 / std::numbers::pi;
    }
    // The readout has one decimal, so 101.98 is looked for as 102.0. Without a line here both
    // values stay 0 and the check fails.
    check(std::abs(angle - 11.31) < 0.05 && std::abs(length - 101.98) < 0.05 && toolCheckShows(words, "11.3") &&
              toolCheckShows(words, "102.0"),
          "the Ruler measures a line: its angle (11.3\u00b0, above the level positive) and length (102) in the options "
          "bar (A " +
              toolCheckFixed(angle) + ", L1 " + toolCheckFixed(length) + ")");

    // The turn has the same size and sign as the measured angle, since the line rises to the right
    // by just that much.
    const std::optional<double> turn = ruler ? ruler->turn() : std::nullopt;
    check(turn && std::abs(*turn - 11.31) < 0.05,
          "Image Rotation > Arbitrary would start at the turn that makes the line level (" +
              toolCheckFixed(turn.value_or(0)) + ")");
    if (c) shot(QtCheckDriver::widgets(window).window, "18i ruler");

    // The current history state marks the moment before; once it is another one, the step has been
    // made.
    const DocStatePtr beforeStraighten = c ? c->doc().history().current() : nullptr;
    if (ruler) ruler->straightenLayer();
    wait(5, [c, beforeStraighten] { return !c || c->doc().history().current() != beforeStraighten; });
    // The drawn line passes row 75 at x 45 and row 65 at x 95. After the turn the two rows must
    // agree. With the model gone both are -1.
    const int64_t r45 = c ? SharedChecks::lineRow(c->doc(), 45) : -1;
    const int64_t r95 = c ? SharedChecks::lineRow(c->doc(), 95) : -1;
    check(SharedChecks::rulerRowsLevel(r45, r95) && toolCheckUndo(c) == "Straighten Layer" &&
              toolCheckBackground(c, 10, 10) == toolCheckRed,
          "Straighten Layer turns the layer so the measured line is level, one step; the other layers stay (rows " +
              std::to_string(r45) + " and " + std::to_string(r95) + ", step " + toolCheckUndo(c) + ")");

    // The Mixer Brush on the Background.
    if (c) c->doc().active = toolCheckBackgroundOf(c->doc());
    toolCheckSelect(c, Tools::mixerBrush);
    const auto mixer = c ? toolOf<MixerBrushTool>(*c, Tools::mixerBrush) : nullptr;
    if (mixer) {
        // The plain settings come first and the preset after them, so the preset has the last
        // word. Preset 0 is the Dry one here and preset 3 the Very Wet one.
        SharedChecks::plainMixerBrush(*mixer);
        mixer->usePreset(0);
    }
    if (c) c->setForeground(toolCheckWhite);
    // Stays in the red half. Dry paint mixes with nothing, so the pixel read at x 70 must be
    // exactly the white foreground. The three strokes run on rows 110, 20 and 60, each on a row of
    // its own.
    toolCheckDrag(c, window, {30, 110}, {100, 110}, 24);
    const uint32_t d = toolCheckBackground(c, 70, 110);
    if (mixer) mixer->usePreset(3);
    // Crosses the border between red and blue at x 120. The pixel at x 60 shows what was picked
    // up, and the one at x 190, 70 past the border, what was carried.
    toolCheckDrag(c, window, {30, 20}, {200, 20}, 40);
    const uint32_t w = toolCheckBackground(c, 60, 20);
    const uint32_t carried = toolCheckBackground(c, 190, 20);
    // The shift is done before the mask, so this takes the red channel of the pixel in the blue
    // half.
    check(d == toolCheckWhite && SharedChecks::mixerPickedUp(w) && (carried >> 16 & 0xFF) >= 73 &&
              toolCheckUndo(c) == "Mixer Brush",
          "the Mixer Brush, Dry: plain paint; Very Wet: white picks up the red under it and carries it into the blue "
          "(dry " +
              SelfTest::hex8(d) + ", wet over red " + SelfTest::hex8(w) + ", carried into the blue " +
              SelfTest::hex8(carried) + ")");

    if (mixer) {
        // Turned off after the wet stroke, so the colour that stroke ended with is still on the
        // brush when the next begins.
        mixer->clean = false;
        mixer->usePreset(0);
    }
    // Only one pixel long, so that the stroke's first colour is what gets read. White would mean
    // the brush was cleaned, and red that nothing was painted.
    toolCheckDrag(c, window, {30, 60}, {31, 60}, 2);
    const uint32_t kept = toolCheckBackground(c, 30, 60);
    check(kept != toolCheckWhite && kept != toolCheckRed,
          "with Clean off, the next stroke starts with the colour the last one ended with (not the clean foreground) "
          "(" +
              SelfTest::hex8(kept) + ")");
    // Set back on, as the tool may be used again after this check.
    if (mixer) mixer->clean = true;

    // The buttons: the Eyedropper's is the one I chooses.
    const std::vector<std::string> brushes = c ? toolCheckButton(*c, Tools::brush) : std::vector<std::string>();
    const std::vector<std::string> droppers = c ? toolCheckButton(*c, Tools::eyedropper) : std::vector<std::string>();
    check(toolCheckHas(brushes, Tools::mixerBrush) && toolCheckHas(droppers, Tools::ruler),
          "the Mixer Brush shares the Brush's button (B), the Ruler the Eyedropper's (I) (" +
              toolCheckJoined(brushes) + " / " + toolCheckJoined(droppers) + ")");

    // Puts back what the strokes needed changed before the window goes.
    if (c) c->setForeground(keptFore);
    toolCheckSelect(c, Tools::move);
    driver.close(window);
}

} // namespace vintor::SelfTest
