// The brush engine's extras measured on sample strokes (Scattering with Count
// and Both Axes, Color Dynamics, Texture and Dual Brush), then the Brush
// Settings sheet on a window: its button, its Window menu item and key, its
// sections, and Cancel putting the brush back.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Brush/Brush.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Dialogs/BrushSettingsSheet.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Tools/BrushSettingsData.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QAbstractButton>
#include <QAction>

#include <cmath>
#include <set>
#include <span>

namespace vintor::SelfTest {

namespace {

// The sheet check needs an open picture with a paintable layer, and this supplies one: a single
// opaque white background of 200 x 120. The measured strokes never touch it, since brushExtrasLine
// paints on tiles of its own.
std::shared_ptr<Document> brushExtrasPicture() {
    auto doc = SharedChecks::newDocument(200, 120, "Brush settings");
    auto background = SharedChecks::newLayer(*doc, "Background");
    background->pixels->fill(RectI{0, 0, 200, 120}, 0xFFFFFFFFu);
    SharedChecks::finish(*doc, {background}, background);
    return doc;
}

// The sample strokes' common brush: hard, 16 px, no smoothing or pressure.
BrushSettings brushExtrasBase() {
    // Callers copy this brush and change only the settings under test, so a line drawn with it
    // unchanged is the control for the others. Whatever isn't set here keeps the default of
    // BrushSettings, and a changed default would move the measured numbers.
    BrushSettings b;
    b.size = 16;
    b.hardness = 1;
    b.spacing = 0.25;
    b.smoothing = 0;
    b.pressureSize = false;
    return b;
}

// A level line from x 30 to 270 at y 100 on fresh transparent tiles, left unfinished.
std::shared_ptr<Bitmap32> brushExtrasLine(const BrushSettings& brush, uint32_t colour) {
    // New tiles for each call keep one measured line from adding to another.
    auto tiles = std::make_shared<Tiles>(0);
    Stroke stroke(tiles, brush, StrokeKind::paint, colour, nullptr, false);
    stroke.to(30, 100, 1);
    // Forty moves of 6 px end at 30 + 240 = 270. The area read back is 320 wide, so about 50 px
    // stay free on the right and 30 on the left for dabs that spread past the ends.
    for (int i = 1; i <= 40; ++i) stroke.to(30 + 6 * i, 100, 1);
    return tiles->readRect(RectI{0, 0, 320, 200});
}

std::span<const uint32_t> brushExtrasPixels(const Bitmap32& b) { return {b.px, size_t(b.count())}; }

// Alpha is the top byte, so one unsigned comparison tests it whatever the colour below: 0x14 is
// 20, and anything above 0x14FFFFFF has alpha 21 or more. Fainter paint is not counted.
int64_t brushExtrasPainted(const Bitmap32& b) {
    int64_t n = 0;
    for (uint32_t p : brushExtrasPixels(b)) n += p > 0x14FFFFFFu;
    return n;
}

// The stricter count: 0xC9 is 201, so only pixels of alpha 201 or more pass. The Texture check
// uses it because a pattern thins the paint, and thinned pixels must drop out of the count.
int64_t brushExtrasSolid(const Bitmap32& b) {
    int64_t n = 0;
    for (uint32_t p : brushExtrasPixels(b)) n += p >= 0xC9000000u;
    return n;
}

// The bounds of the pixels of alpha 21 or more; empty when there are none.
RectI brushExtrasReach(const Bitmap32& b) {
    // The minimums start past the far edges and the maximums at -1, so the first painted pixel
    // sets all four. An x1 still at -1 means nothing was found.
    int64_t x0 = b.w, y0 = b.h, x1 = -1, y1 = -1;
    for (int64_t y = 0; y < b.h; ++y)
        for (int64_t x = 0; x < b.w; ++x) {
            // The same alpha limit as brushExtrasPainted, so the bounds and the count speak of the
            // same pixels.
            if (b.px[size_t(y * b.w + x)] <= 0x14FFFFFFu) continue;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    // Both ends are painted pixels, hence the + 1: painted columns 10 to 12 give a width of 3.
    return x1 < 0 ? RectI{} : RectI{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Shift 16 gives red, 8 green and 0 blue.
int brushExtrasChannel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }

// Every push button under the view, depth first.
void brushExtrasButtons(QWidget* view, std::vector<QAbstractButton*>& out) {
    // A null view adds nothing, so a caller may ask before the bar exists.
    if (!view) return;
    for (QObject* child : view->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // A widget's children also include objects that aren't widgets, such as layouts and
        // actions; these are passed over.
        if (!widget) continue;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) out.push_back(button);
        // The search goes on inside buttons too. It only appends to out and doesn't look at
        // visibility, so hidden buttons are found as well.
        brushExtrasButtons(widget, out);
    }
}

void brushExtrasEngine() {
    const BrushSettings plain = brushExtrasBase();
    BrushSettings scattered = plain;
    scattered.scatter = 0.8;
    scattered.scatterCount = 4;
    // Copied from scattered, not from plain, so that only the axes differ between the two
    // scattered lines.
    BrushSettings across = scattered;
    across.scatterBothAxes = false;

    const RectI r0 = brushExtrasReach(*brushExtrasLine(plain, 0xFF000000u));
    const std::shared_ptr<Bitmap32> scatteredLine = brushExtrasLine(scattered, 0xFF000000u);
    const RectI rs = brushExtrasReach(*scatteredLine);
    const int64_t ks = brushExtrasPainted(*scatteredLine);
    const RectI r1 = brushExtrasReach(*brushExtrasLine(across, 0xFF000000u));
    const int64_t kp = brushExtrasPainted(*brushExtrasLine(plain, 0xFF000000u));
    // The line runs along x, so scatter across it shows as height. Both scattered lines must be
    // more than 10 px taller than the plain one, but with Both Axes off the left end must stay
    // within 4 px of the plain one. The painted count must also exceed the plain line's.
    check(rs.h > r0.h + 10 && kp < ks && std::abs(r1.x - r0.x) < 4 && r1.h > r0.h + 10,
          "Scattering throws the dabs off the line (Count: more at each step; Both Axes off: only across the "
          "stroke) (height " +
              std::to_string(r0.h) + " plain, " + std::to_string(rs.h) + " scattered; across only: x from " +
              std::to_string(r1.x) + " (plain " + std::to_string(r0.x) + "), height " + std::to_string(r1.h) + ")");

    BrushSettings hue = plain;
    hue.hueJitter = 1;
    // Twice the base spacing, so that dabs cover one another less and more of each one's own
    // colour stays in sight.
    hue.spacing = 0.5;
    BrushSettings foreBack = plain;
    foreBack.foreBackJitter = 1;
    // The two ends are far apart in red and blue: the stroke's colour has red 229 and blue 77,
    // this one red 32 and blue 208. With the margin of 60 below, each end counts clearly on its
    // side, while an even mix of about 130 and 142 counts as neither.
    foreBack.backColour = 0xFF2050D0u;
    foreBack.spacing = 0.5;
    std::set<int> hues;
    for (uint32_t p : brushExtrasPixels(*brushExtrasLine(hue, 0xFFE5484Du))) {
        // Thin paint is left out, so that faint edge pixels don't add hues of their own to the
        // set.
        if (p < 0xC9000000u) continue;
        const Adjustments::HSV hsv =
            Adjustments::rgbToHsv(brushExtrasChannel(p, 16), brushExtrasChannel(p, 8), brushExtrasChannel(p, 0));
        // Buckets of 30 degrees split the circle into twelve; a hue of 75 falls in bucket 2. The
        // check asks for at least five different ones.
        hues.insert(int(hsv.h / 30));
    }
    bool red = false, blue = false;
    for (uint32_t p : brushExtrasPixels(*brushExtrasLine(foreBack, 0xFFE5484Du))) {
        if (p < 0xC9000000u) continue;
        const int r = brushExtrasChannel(p, 16), b = brushExtrasChannel(p, 0);
        red = red || b + 60 < r;
        blue = blue || r + 60 < b;
    }
    check(hues.size() >= 5 && red && blue,
          "Color Dynamics: Hue Jitter makes every dab a different hue; Foreground/Background Jitter mixes towards "
          "the background colour (" +
              std::to_string(hues.size()) + " hues of 12; red dabs " + value(red) + ", blue dabs " + value(blue) +
              ")");

    Bitmap32 stripes(32, 32);
    for (int64_t y = 0; y < 32; ++y)
        for (int64_t x = 0; x < 32; ++x) stripes.px[size_t(y * 32 + x)] = x < 16 ? 0xFF000000u : 0xFFFFFFFFu;
    // The textured and untextured brushes share size 40, so the ratio of their solid pixels comes
    // from the grain alone.
    BrushSettings textured = plain;
    textured.size = 40;
    textured.grain = BrushSettingsModel::grainFrom("Stripes", stripes);
    textured.grainDepth = 1;
    BrushSettings untextured = plain;
    untextured.size = 40;
    BrushSettings dual = plain;
    dual.size = 40;
    dual.dual = BrushSettingsModel::dualGrain(8, 30);
    const int64_t jt = brushExtrasSolid(*brushExtrasLine(textured, 0xFF000000u));
    const int64_t ju = brushExtrasSolid(*brushExtrasLine(untextured, 0xFF000000u));
    const std::shared_ptr<Bitmap32> dualLine = brushExtrasLine(dual, 0xFF000000u);
    // Must match the loops below: 190 columns (60 to 249) by 20 rows (90 to 109), 3800 pixels. The
    // band lies well inside a 40 px stroke centred on y 100 and away from its ends, so gaps in it
    // come from the second brush, not from the stroke's outline.
    constexpr int64_t region = 190 * 20;
    int64_t kd = 0;
    for (int64_t y = 90; y <= 109; ++y)
        for (int64_t x = 60; x <= 249; ++x) kd += dualLine->px[size_t(y * dualLine->w + x)] > 0x14FFFFFFu;
    // Texture must leave more than a quarter and less than three quarters of the solid pixels. For
    // the dual brush, 381 to 3419 means more than 10% and less than 90% of 3800, so neither a full
    // nor an empty band passes.
    check(ju / 4 < jt && jt < 3 * ju / 4 && kd >= 381 && kd <= 3419,
          "Texture: the paint catches on the pattern; Dual Brush: it shows only through the second brush's marks "
          "(texture (black and white stripes): " +
              std::to_string(jt) + " of " + std::to_string(ju) + " painted; dual: " + std::to_string(kd) + " of " +
              std::to_string(region) + " painted)");
}

// The order matters: the brush is chosen first so that the options bar shows its button, the size
// jitter is noted before the sheet opens, and it is compared only after the sheet has gone.
void brushExtrasSheet(CheckDriver& driver, const CheckWindow& window, PictureWindowModel& c) {
    driver.selectTool(window, Tools::brush);
    // May be null. The readings below then fall back to 0 and NAN, and the check fails instead of
    // the program stopping.
    const std::shared_ptr<PaintTool> brushTool = toolOf<PaintTool>(c, Tools::brush);
    bool button = false;
    // The options bar rebuilt for the brush, its settings button among its own.
    wait(5, [&window, &button] {
        // Collected afresh at each poll, because the bar may be rebuilt in between and pointers
        // from an earlier pass could be stale.
        std::vector<QAbstractButton*> buttons;
        brushExtrasButtons(QtCheckDriver::widgets(window).optionsBar, buttons);
        // Only the start of the tooltip is compared, so text after the name, such as a key,
        // doesn't matter. Once found, the flag stays true and ends the wait.
        for (QAbstractButton* b : buttons) button = button || b->toolTip().startsWith("Brush Settings");
        return button;
    });
    const double s0 = brushTool ? brushTool->brush.sizeJitter : 0;
    QAction* item = menuItem(QtCheckDriver::widgets(window).window, {"Window", "Brush Settings"});

    QtCheckDriver::run(window, Cmd::brushSettings);
    wait(5, [] { return !BrushSettingsSheet::current.isNull(); });
    waitUntilDrawn(5, BrushSettingsSheet::current);
    // A QPointer turns null when the sheet is deleted, so the tests after closing work whether the
    // sheet is destroyed or only hidden.
    const QPointer<BrushSettingsSheet> sheet = BrushSettingsSheet::current;
    const bool shown = sheet && sheet->isVisible();
    if (sheet) {
        // Color Dynamics' page, as choosing it in the list shows it, without turning it on.
        sheet->currentPage = 5;
        // No click in the list happens here, so the page and the list are brought up to date by
        // hand, after currentPage is set.
        sheet->buildPage(5);
        sheet->refreshList();
    }
    waitUntilDrawn(5, sheet);
    if (sheet) {
        shot(sheet, "18k brush settings");
        sheet->model->b.sizeJitter = 0.9;
        // Passing false closes the sheet as Cancel does, so the jitter of 0.9 set just before must
        // not remain in the brush.
        sheet->closeSheet(false);
    }
    wait(5, [&sheet] { return !sheet || !sheet->isVisible(); });

    const double after = brushTool ? brushTool->brush.sizeJitter : NAN;
    // The jitter is compared with the value noted before opening, not with a fixed number, so the
    // check holds whatever brush was set.
    const bool putBack = brushTool && std::abs(after - s0) < 1e-9;
    // The key is read from the menu item itself; a missing item counts as a failure.
    const bool key = item && item->shortcut() == QKeySequence(Qt::Key_F5);
    check(button && shown && putBack && key,
          "Brush Settings (F5, and a button by the brush in the options bar) opens with its sections; Cancel puts "
          "the brush back (button " +
              value(button) + ", size jitter " + value(after) + ")");
}

} // namespace

void brushExtras143(CheckDriver& driver) {
    section("Brush extras and Brush Settings (" + VintorFile::appName + " 1.42)");
    const CheckWindow window = driver.show(brushExtrasPicture());
    PictureWindowModel* c = driver.model(window);
    // Without a model there is nothing to drive, so one failed check is reported and neither the
    // strokes nor the sheet is tried.
    if (!c) {
        check(false, "a picture for Brush Settings opens");
        return;
    }
    brushExtrasEngine();
    brushExtrasSheet(driver, window, *c);
    driver.selectTool(window, Tools::move);
    driver.close(window);
}

} // namespace vintor::SelfTest
