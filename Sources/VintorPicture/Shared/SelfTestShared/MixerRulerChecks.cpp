// The Mixer Brush and the Ruler on a real window: the mixes painting plain or
// picking up the colour under the brush, the paint kept with Clean off, a mix
// of one's own; measuring a line, grabbing and moving its ends, a new line,
// Straighten Layer and Clear.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"

#include <cmath>
#include <numbers>

namespace vintor::SharedChecks {

namespace {

// The red and blue lie under the strokes and the white is the paint. They are far enough apart for
// one pixel to tell plain paint from paint that took up colour.
constexpr uint32_t mixerRulerRed = 0xFFE5484Du;
constexpr uint32_t mixerRulerBlue = 0xFF2050D0u;
constexpr uint32_t mixerRulerWhite = 0xFFFFFFFFu;

// 240 x 140: "Background" red on the left half and blue on the right, under
// "Line", a black line four pixels thick from (20, 80) up to (120, 60).
std::shared_ptr<Document> mixerRulerPicture() {
    auto doc = std::make_shared<Document>(240, 140, 72.0);
    doc->name = "Ruler and mixer 200";
    auto background = newLayer(*doc, "Background");
    background->pixels->fill({0, 0, 120, 140}, mixerRulerRed);
    background->pixels->fill({120, 0, 120, 140}, mixerRulerBlue);
    auto line = newLayer(*doc, "Line");
    for (int64_t x = 20; x <= 120; ++x) {
        // The line rises one pixel for every five across: y is 80 at x 20, 70 at x 70 and 60 at x
        // 120. The inner loop sets two rows above that centre, the centre and one row below, so at
        // x 20 it fills rows 78 to 81.
        const auto y = static_cast<int64_t>(std::round(80 - 0.2 * double(x - 20)));
        for (int64_t dy = -2; dy <= 1; ++dy) line->pixels->set(x, y + dy, 0xFF000000u);
    }
    doc->layers = {background, line};
    // Background is made active so the brush strokes land on it and not on the line's layer. The
    // history is reset last, after all the drawing, so the finished picture is its starting state.
    doc->active = background;
    doc->history().reset("New");
    return doc;
}

// The first top-level layer with the name, when it is a raster layer.
const RasterLayer* mixerRulerRaster(const Document& doc, const std::string& name) {
    // Stops at the first layer with the name even if it isn't a raster layer. The result is then
    // null, and a later layer of the same name isn't tried.
    for (const LayerPtr& layer : doc.layers)
        if (layer && layer->name == name) return as<RasterLayer>(layer.get());
    return nullptr;
}

// Background's pixel; 0 without a Background raster layer.
uint32_t mixerRulerPixel(const Document& doc, int64_t x, int64_t y) {
    const RasterLayer* background = mixerRulerRaster(doc, "Background");
    return background && background->pixels ? background->pixels->get(x, y) : 0u;
}

bool mixerRulerNear(double a, double b, double within) { return std::abs(a - b) <= within; }

} // namespace

bool mixerPickedUp(uint32_t pixel) {
    // White paint fails because its green is 255, above 234. The plain red passes with green 72
    // and red 229, as does a mix of the two with enough red in it, while the plain blue fails
    // because its green, 80, is above its red, 32.
    const uint32_t red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF;
    return green <= 234 && green < red;
}

bool mixerIsPreset(double wet, double load, double mix) {
    // Compares the doubles exactly, so even a tiny change to one of the three values makes it a
    // mix of one's own.
    for (const MixerBrushTool::Preset& p : MixerBrushTool::presets())
        if (p.wet == wet && p.load == load && p.mix == mix) return true;
    return false;
}

void plainMixerBrush(MixerBrushTool& mixer) {
    // A hard, opaque brush without smoothing lays down its full colour along the middle of a
    // stroke, which lets the checks compare pixels exactly.
    mixer.brush.size = 24;
    mixer.brush.hardness = 1.0;
    mixer.brush.opacity = 1.0;
    mixer.brush.smoothing = 0;
    mixer.clean = true;
}

bool rulerMeasured(const std::optional<ToolPoint>& a, const std::optional<ToolPoint>& b, std::optional<double> turn,
                   const std::vector<std::string>& labels, const std::string& angleValue) {
    if (!a || !b || !turn) return false;
    const double dx = b->x - a->x, dy = b->y - a->y;
    const double length = std::hypot(dx, dy);
    // The sign is turned because y grows downwards in a picture. From (20, 80) to (120, 60), dx is
    // 100 and dy is -20, so the length is the root of 10400, about 101.98, and the angle is about
    // 11.31 degrees upwards.
    const double angle = -std::atan2(dy, dx) * 180 / std::numbers::pi;
    const std::vector<std::string> wanted = {"X:", "Y:", "W:", "H:", "A:", "L1:"};
    return length >= 0.01 && mixerRulerNear(angle, 11.31, 0.1) && mixerRulerNear(length, 101.98, 0.1) &&
           mixerRulerNear(*turn, 11.31, 0.1) && labels == wanted && angleValue.starts_with("11.3");
}

// Before straightening, the line's top rows are 73 at x 45 and 63 at x 95, ten apart, so a
// tolerance of two can't pass the slanted line. The first test rejects the -1 that means no line
// was found.
bool rulerRowsLevel(int64_t r45, int64_t r95) { return r45 >= 0 && std::abs(r45 - r95) <= 2; }

int64_t lineRow(const Document& doc, int64_t x) {
    const RasterLayer* line = mixerRulerRaster(doc, "Line");
    if (!line || !line->pixels) return -1;
    // Searches from the top for the first pixel with more than half opacity. Alpha is the highest
    // byte, so comparing the whole value with 0x81000000 tests alpha alone, and the faint edge
    // pixels that turning can leave are passed over.
    for (int64_t y = 0; y < doc.height(); ++y)
        if (line->pixels->get(x, y) >= 0x81000000u) return y;
    return -1;
}

// Checks the Mixer Brush first, on Background, and then the Ruler on the line's layer. Results are
// gathered in flags that start out false, so a missing tool ends in failed checks and not in a
// null pointer being used.
void mixerRuler(CheckDriver& driver) {
    SelfTest::section("Shared code: the Mixer Brush and the Ruler (the same checks on every edition)");
    std::shared_ptr<Document> picture = mixerRulerPicture();
    const CheckWindow window = driver.show(picture);
    picture.reset();
    if (window.expired()) {
        SelfTest::check(false, "a picture for the Mixer Brush opens");
        return;
    }

    // The tools belong to the window; a window gone half way leaves them null
    // and every measure below fails without throwing.
    std::shared_ptr<MixerBrushTool> mixer;
    std::shared_ptr<RulerTool> ruler;
    uint32_t keptForeground = 0;
    if (auto host = window.lock()) {
        // Remembered because the brush checks need white paint; the colour is put back just before
        // the window closes.
        keptForeground = host->foreground();
        mixer = toolOf<MixerBrushTool>(*host, Tools::mixerBrush);
        ruler = toolOf<RulerTool>(*host, Tools::ruler);
    }
    // Locks the window for each reading and lets go at once, so the test never keeps a closing
    // window alive.
    const auto pixel = [&](int64_t x, int64_t y) {
        auto host = window.lock();
        return host ? mixerRulerPixel(host->document(), x, y) : 0u;
    };
    const auto row = [&](int64_t x) {
        auto host = window.lock();
        return host ? lineRow(host->document(), x) : int64_t(-1);
    };
    const auto undoTitle = [&] {
        auto host = window.lock();
        return host ? host->document().history().undoTitle() : std::string();
    };
    const auto drag = [&](ToolPoint from, ToolPoint to) { driver.drag(window, from, to, 0); };

    // The Mixer Brush.
    driver.selectTool(window, Tools::mixerBrush);
    if (mixer) {
        plainMixerBrush(*mixer);
        // Starts the brush with nothing kept from earlier strokes, so that the first stroke's
        // colour comes from the foreground alone.
        mixer->left.reset();
    }
    // White works as paint because neither half of Background has it: a pixel that is still pure
    // white has taken up nothing.
    if (auto host = window.lock()) host->setForeground(mixerRulerWhite);

    bool dryRight = false, veryWetRight = false, ownMixRight = false;
    uint32_t p2 = 0, p3 = 0;
    if (mixer) {
        mixer->usePreset(0);
        dryRight = mixer->presetNow() == 0 && mixer->wet == 0;
        // The brush is 24 wide and the three strokes run along y 110, 20 and 60, so they cover
        // separate bands and none of them meets paint left by another. This one stays on the red
        // half and must leave pure white in its middle.
        drag({30, 110}, {100, 110});
        const bool dryPlain = pixel(70, 110) == mixerRulerWhite;

        mixer->usePreset(3);
        // Runs from the red half across x 120 into the blue. The pixel is read at x 60, where only
        // red lay below, while the stroke itself ends over blue.
        drag({30, 20}, {200, 20});
        p2 = pixel(60, 20);
        veryWetRight = dryPlain && mixerPickedUp(p2) && undoTitle() == "Mixer Brush" && mixer->presetNow() == 3;

        // Clean goes off only once the Very Wet stroke has ended. Dry paint takes up nothing by
        // itself, so a pixel in the next short stroke that isn't white shows colour carried over.
        mixer->clean = false;
        mixer->usePreset(0);
        drag({30, 60}, {31, 60});
        p3 = pixel(30, 60);

        mixer->clean = true;
        mixer->left.reset();
        // A wetness of 33 has to match none of the presets, whatever the other two values are. A
        // preset is chosen again afterwards so the tool isn't left on this mix.
        mixer->wet = 33;
        ownMixRight = !mixerIsPreset(33, mixer->load, mixer->mix);
        mixer->usePreset(2);
    }
    // The carried colour must differ from the white paint and also from the red under this stroke.
    const bool carried = p3 != mixerRulerWhite && p3 != mixerRulerRed;
    SelfTest::check(dryRight && veryWetRight && carried && ownMixRight,
                    "the Mixer Brush: Dry is plain paint; Very Wet picks up the red under it; with Clean off the next "
                    "stroke starts with the colour the last ended with; Clean lets it go; a mix of one's own is no "
                    "preset (" +
                        SelfTest::list(std::vector<bool>{dryRight, veryWetRight, true, ownMixRight}) + ", " +
                        SelfTest::hex8(p2) + ", " + SelfTest::hex8(p3) + ")");

    // The Ruler's ends count only while its line lies on this picture.
    const auto endA = [&]() -> std::optional<ToolPoint> {
        return ruler && ruler->lineHere() ? ruler->a0 : std::nullopt;
    };
    const auto endB = [&]() -> std::optional<ToolPoint> {
        return ruler && ruler->lineHere() ? ruler->b0 : std::nullopt;
    };
    // Gives the point back unchanged when the window has gone, so the arithmetic that follows
    // still has numbers to work with and the flags decide the result.
    const auto toView = [&](ToolPoint p) {
        auto host = window.lock();
        return host ? host->toView(p) : p;
    };
    const auto toDoc = [&](ToolPoint p) {
        auto host = window.lock();
        return host ? host->toDoc(p) : p;
    };

    driver.selectTool(window, Tools::ruler);
    bool cleared = false, measured = false, pressing = false, moving = false, newLine = false;
    if (ruler) {
        // A cleared ruler must have no readout and no turn, which also makes sure that the line
        // measured next is the one drawn here.
        ruler->clear();
        cleared = ruler->readout().empty() && !ruler->turn();
        // Follows the middle of the black line from end to end, which gives the values
        // rulerMeasured expects.
        drag({20, 80}, {120, 60});
        std::vector<std::string> labels;
        std::string angleValue;
        const std::vector<RulerTool::Row> rows = ruler->readout();
        for (const RulerTool::Row& r : rows) labels.push_back(r.label);
        // The fifth row is the angle, in the order X, Y, W, H, A, L1. The size is tested first, so
        // a shorter readout leaves the text empty and the check fails.
        if (rows.size() > 4) angleValue = rows[4].value;
        measured = rulerMeasured(endA(), endB(), ruler->turn(), labels, angleValue);

        const ToolPoint v = toView({120, 60});
        // The reach is measured in view points and not in picture pixels, so the offsets are added
        // after toView and hold at every zoom. Six points away is within the reach of eight and
        // gives end 1; ten points away finds no end.
        pressing = ruler->end({v.x + 6, v.y}) == 1 && !ruler->end({v.x + 10, v.y});
        const ToolPoint d = toDoc({v.x + 6, v.y});
        // Pressed slightly off the end, the drag must still bring that end to the drop point (120,
        // 40), while the other one stays at (20, 80).
        drag(d, {120, 40});
        const std::optional<ToolPoint> a = endA(), b = endB();
        moving = a && b && mixerRulerNear(b->x, 120, 0.6) && mixerRulerNear(b->y, 40, 0.6) &&
                 mixerRulerNear(a->x, 20, 0.6) && mixerRulerNear(a->y, 80, 0.6);

        const ToolPoint w = toView({120, 40});
        // Fourteen view points is beyond the reach, so the press must start a new line at that
        // very point. Had it caught the old end, the first end would still read x 20.
        const ToolPoint e = toDoc({w.x + 14, w.y});
        drag(e, {e.x + 30, e.y});
        const std::optional<ToolPoint> na = endA(), nb = endB();
        // The drag is 30 long in picture coordinates, so the new line's length is checked in the
        // same units, with a little room for rounding.
        newLine = na && mixerRulerNear(na->x, e.x, 0.6) && nb &&
                  mixerRulerNear(std::hypot(nb->x - na->x, nb->y - na->y), 30, 1.0);
    }
    SelfTest::check(cleared && measured && pressing && moving && newLine,
                    std::string("the Ruler measures a line (11.3\u00b0, 102 long; the window's rulerTurn its turn to "
                                "level; the readout X, Y, W, H, A, L1); a press within ") +
                        "8" + " points of an end moves that end, one further off draws a new line (" +
                        SelfTest::list(std::vector<bool>{cleared, measured, pressing, moving, newLine}) + ")");

    // Straighten Layer on the line's own layer, then undone.
    bool level = false, clearedAgain = false;
    int64_t r45 = -1, r95 = -1;
    if (auto host = window.lock()) {
        Document& doc = host->document();
        // Cleared before the search, so if no layer is called "Line" none is active, and
        // Background can't be turned in its place.
        doc.active = nullptr;
        for (const LayerPtr& layer : doc.layers)
            if (layer && layer->name == "Line") {
                doc.active = layer;
                break;
            }
    }
    if (ruler) {
        drag({20, 80}, {120, 60});
        ruler->straightenLayer();
        r45 = row(45);
        r95 = row(95);
        // The rows are read straight after the command and before the undo. Together the flags ask
        // for a level line, the command's own name as the undo title, and a ruler left without
        // line or turn.
        level = rulerRowsLevel(r45, r95) && undoTitle() == "Straighten Layer" && !endA() && !ruler->turn();

        // Takes the turn back first, then draws a fresh line, because straightening had already
        // removed the last one and Clear would have had nothing to take away.
        driver.perform(window, Cmd::undoStep);
        drag({20, 80}, {120, 60});
        ruler->clear();
        clearedAgain = !endA() && !endB() && ruler->readout().empty();
    }
    SelfTest::check(level && clearedAgain,
                    "Straighten Layer turns the layer so the line is level, one step, and the line goes; Clear takes "
                    "it away (" +
                        SelfTest::list(std::vector<bool>{level, clearedAgain}) + ", rows " + std::to_string(r45) +
                        " and " + std::to_string(r95) + ")");

    // The window gets back its foreground colour and the Move tool before it closes, so the brush
    // and ruler set-up isn't left in force.
    if (auto host = window.lock()) host->setForeground(keptForeground);
    driver.selectTool(window, Tools::move);
    driver.close(window);
}

} // namespace vintor::SharedChecks
