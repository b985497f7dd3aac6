// Equalize, Replace Color and Match Color: the engine's runs on pictures whose
// colours are known, then the same three through the Image > Adjustments menu
// of a real window and their sheets.

#include "VintorEngine/Adjust/Tonal.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <cmath>

namespace vintor::SelfTest {

namespace {

// Packed as alpha, red, green, blue: this red is 229, 72, 77 and the blue below is 32, 80, 208,
// both opaque. They are far enough apart for Replace Color to change one and leave the other
// exactly alone.
constexpr uint32_t colourAdjRed = 0xFFE5484Du;
constexpr uint32_t colourAdjBlue = 0xFF2050D0u;
// Every wait for a step of this area gives up after this long.
constexpr double colourAdjLimit = 20;

// Any count of decimals other than 0 gives one decimal, so asking for 2 still prints 1.5 and not
// 1.50.
std::string colourAdjFixed(double value, int decimals) { return fixedDecimals(value, decimals == 0 ? 0 : 1); }

// Calls the function once for each pixel, row by row. Pixels are stored row after row, so on a
// picture 256 wide (3, 2) is number 2 * 256 + 3 = 515.
Bitmap32 colourAdjMake(int64_t w, int64_t h, const std::function<uint32_t(int64_t, int64_t)>& pixel) {
    Bitmap32 out(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) out.px[size_t(y * w + x)] = pixel(x, y);
    return out;
}

// Nothing is clamped: each value must lie in 0 to 255, or its extra bits run into the neighbouring
// channels. The fixtures below keep to that range.
uint32_t colourAdjRgb(int64_t r, int64_t g, int64_t b) {
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

Bitmap32 colourAdjRamp() {
    return colourAdjMake(256, 20, [](int64_t x, int64_t) {
        // Whole-number division makes steps of about five columns: x = 0 gives 100, x = 128 gives
        // 125 and x = 255 gives 150.
        const int64_t g = 100 + 50 * x / 255;
        return colourAdjRgb(g, g, g);
    });
}

Bitmap32 colourAdjHalves() {
    // The edge is at x = 100. The checks read x = 20 and x = 150, well inside each half.
    return colourAdjMake(200, 50, [](int64_t x, int64_t) { return x < 100 ? colourAdjRed : colourAdjBlue; });
}

Bitmap32 colourAdjCool() {
    // Red runs from 60 to 89 and green from 90 to 109, under a steady blue of 170, so blue leads
    // in every pixel.
    return colourAdjMake(120, 80, [](int64_t x, int64_t y) { return colourAdjRgb(60 + x / 4, 90 + y / 4, 0xAA); });
}

Bitmap32 colourAdjWarm() {
    // The opposite cast: red is 200 throughout, green runs from 130 to 159 and blue from 60 to 79.
    return colourAdjMake(120, 80, [](int64_t x, int64_t y) { return colourAdjRgb(0xC8, 130 + x / 4, 60 + y / 4); });
}

// A run that throws gives back the source.
std::shared_ptr<Bitmap32> colourAdjRun(const FilterKindPtr& kind, const Bitmap32& source,
                                       const std::vector<double>& values, FilterContext& context) {
    // A missing kind or an empty result also ends at the copy below, so the caller can use the
    // pointer without a test. A failure then shows as an unchanged picture: the ramp, for one,
    // would still end at 150 and miss the 255 asked for.
    try {
        if (kind) {
            if (auto result = kind->run(source, values, context)) return result;
        }
    } catch (const std::exception&) {
    }
    return source.clone();
}

// Match Color's result; none when the run throws.
std::shared_ptr<Bitmap32> colourAdjMatch(const Bitmap32& picture, const std::optional<Tonal::ColourStats>& source,
                                         double intensity, double fade, bool neutralise, FilterContext& context) {
    try {
        return Tonal::matchColor(picture, source, 100, intensity, fade, neutralise, context);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Passes a failed run on as "no statistics", so a call to colourAdjMatch can be nested directly
// inside this one.
std::optional<Tonal::ColourStats> colourAdjStats(const std::shared_ptr<Bitmap32>& picture) {
    return picture ? Tonal::statsOf(*picture) : std::nullopt;
}

// The largest difference in red, green or blue; 999 for different sizes.
int colourAdjWorst(const Bitmap32& a, const Bitmap32& b) {
    if (a.w != b.w || a.h != b.h) return 999;
    // The shifts 16, 8 and 0 pick out red, green and blue; alpha isn't compared. A shift binds
    // tighter than &, so each channel is moved down before it is masked.
    int worst = 0;
    for (int64_t i = 0; i < a.count(); ++i)
        for (int shift : {16, 8, 0})
            worst = std::max(worst, std::abs(int(a.px[size_t(i)] >> shift & 0xFF) - int(b.px[size_t(i)] >> shift & 0xFF)));
    return worst;
}

// The item of the window's Image > Adjustments submenu with this title; none
// when the menu or the item is missing.
QAction* colourAdjItem(const CheckWindow& window, const std::string& title) {
    return menuItem(QtCheckDriver::widgets(window).window, {"Image", "Adjustments", title});
}

std::string colourAdjUndo(const QPointer<PictureWindowModel>& c) {
    // The pointer empties itself when the model goes. The empty title then equals none of the step
    // names waited for, so a wait runs to its limit instead of reading a dead object.
    return c ? c->doc().history().undoTitle() : std::string();
}

// Runs the menu item as a click on it would, shoots its sheet when a name is
// given, ends the sheet with OK and waits for the step. Whether a sheet was open.
bool colourAdjMenu(const CheckWindow& window, QPointer<PictureWindowModel> c, const std::string& title,
                   const std::string& step, const std::string& picture) {
    if (!c) return false;
    // A missing item isn't reported here. The waits below run out, and the caller's check of the
    // step title fails.
    if (QAction* item = colourAdjItem(window, title)) item->trigger();
    bool sheet = false;
    // An empty picture name means that no sheet is expected, and the wait for one is skipped
    // altogether.
    if (!picture.empty()) {
        // The sheet, or the step when the item asks nothing.
        wait(5, [&] {
            const SettingsSheet* open = c ? QtCheckDriver::activeSheet(window) : nullptr;
            return (open && !open->closed()) || colourAdjUndo(c) == step;
        });
        // Looked up afresh, because the wait can end in three ways: a sheet is open, the step is
        // already made, or the time ran out. Only the first leaves something to shoot and confirm.
        const QPointer<SettingsSheet> active = c ? QtCheckDriver::activeSheet(window) : nullptr;
        sheet = active && !active->closed();
        if (sheet) {
            shot(active, picture);
            active->ok();
        }
    }
    // Goes by the title of the latest undo step alone. Two runs of the same command in a row would
    // end this wait at once on the older step, so callers must give a different command each time.
    wait(colourAdjLimit, [&] { return colourAdjUndo(c) == step; });
    return sheet;
}

std::shared_ptr<Document> colourAdjPicture() {
    auto doc = SharedChecks::newDocument(200, 50, "Colours");
    auto background = SharedChecks::newLayer(*doc, "Background");
    // The halves are 200 x 50, the same as the canvas, so no pixel is left empty.
    background->pixels->writeRect(0, 0, colourAdjHalves());
    SharedChecks::finish(*doc, {background}, background);
    return doc;
}

// Returns 0 when the model is gone or the active layer isn't a raster layer. That is fully
// transparent and so never equals one of the opaque test colours.
uint32_t colourAdjLayerPixel(const QPointer<PictureWindowModel>& c, int64_t x, int64_t y) {
    if (!c) return 0;
    auto* raster = as<RasterLayer>(c->doc().active.get());
    return raster && raster->pixels ? raster->pixels->get(x, y) : 0;
}

// The window steps; the picture is closed at the end.
void colourAdjWindow(CheckDriver& driver) {
    // Runs the three commands one after another on the same picture, each working on the result of
    // the one before. Only Replace Color's pixels are checked, so it has to come first, while the
    // halves still have their known colours.
    const CheckWindow window = driver.show(colourAdjPicture());
    QPointer<PictureWindowModel> c = driver.model(window);
    if (!c) {
        check(false, "a picture for the colour adjustments opens");
        return;
    }
    // New windows take the last foreground: it is put back at the end.
    const uint32_t keptFore = c->foreColour;
    c->setForeground(colourAdjRed);

    std::vector<double> remembered = Filters::defaults(*Tonal::replaceColor());
    // The settings are set by position: 0 is the colour to replace and 3 the saturation. A double
    // holds every 32-bit number exactly, so the packed colour survives the conversion.
    if (remembered.size() > 3) {
        remembered[0] = double(colourAdjRed);
        remembered[3] = -100;
    }
    // Has to be stored before the menu item is triggered, as the sheet is confirmed with OK
    // without any of its controls being touched.
    c->filterValues["replacecolor"] = remembered;
    colourAdjMenu(window, c, "Replace Color…", "Replace Color", "18d replace color");
    const uint32_t p = colourAdjLayerPixel(c, 20, 20);
    // Grey is judged by red and green lying at most 5 apart; the untouched red has 229 and 72, a
    // gap of 157. A pixel value of 0 would pass this as well, so the check below also asks for the
    // step and for the blue half.
    const bool grey = std::abs(int(p >> 16 & 0xFF) - int(p >> 8 & 0xFF)) <= 5;
    check(grey && colourAdjUndo(c) == "Replace Color" && colourAdjLayerPixel(c, 150, 20) == colourAdjBlue,
          "Image > Adjustments > Replace Color… (Saturation -100 on the red: grey), one step (" + SelfTest::hex8(p) +
              ", step " + colourAdjUndo(c) + ")");

    // Here the sheet itself must have been open, as no pixels are compared that could show the
    // command had worked.
    const bool matchSheet = colourAdjMenu(window, c, "Match Color…", "Match Color", "18e match color");
    check(matchSheet && colourAdjUndo(c) == "Match Color",
          "Image > Adjustments > Match Color… opens with its sources and options, one step (step " + colourAdjUndo(c) +
              ")");

    colourAdjMenu(window, c, "Equalize", "Equalize", "");
    // A lost model counts as "not last" here, but then the undo title is empty and the check fails
    // all the same.
    const bool notLast = !c || !c->lastFilterKind || c->lastFilterKind->id != "equalize";
    check(colourAdjUndo(c) == "Equalize" && notLast,
          "Image > Adjustments > Equalize runs at once, one step (and is no Last Filter) (step " + colourAdjUndo(c) +
              ")");

    // Undoes what this check left for later windows: its remembered Replace Color values and its
    // foreground. It must happen before the window closes, while the model can still be reached.
    if (c) {
        c->filterValues.erase("replacecolor");
        c->setForeground(keptFore);
    }
    driver.close(window);
}

} // namespace

void colourAdjust137(CheckDriver& driver) {
    section("Equalize, Replace Color, Match Color (" + VintorFile::appName + " 1.36)");
    FilterContext context(std::make_shared<CancelToken>(), 0xFF000000u, 0xFFFFFFFFu, 1, nullptr);

    const std::shared_ptr<Bitmap32> equalized = colourAdjRun(Tonal::equalize(), colourAdjRamp(), {}, context);
    // Each starts at the far end, so the first pixel sets both. Green alone is read because the
    // ramp has equal channels.
    int lo = 255, hi = 0;
    for (int64_t i = 0; i < equalized->count(); ++i) {
        const int g = int(equalized->px[size_t(i)] >> 8 & 0xFF);
        lo = std::min(lo, g);
        hi = std::max(hi, g);
    }
    // The darkest level may end a little above 0. It fills 6 of the 256 columns, so a mapping by
    // running share would put it near 6 * 255 / 256, about 6, which the limit of 9 allows.
    check(hi == 255 && lo < 9, "Equalize spreads a picture's levels over the whole range (a dull 100-150 ramp now " +
                                   std::to_string(lo) + "-" + std::to_string(hi) + ")");

    std::vector<double> values = Filters::defaults(*Tonal::replaceColor());
    // Position 2 is the hue. The red lies at about 358 degrees, so +120 brings it to about 118,
    // which is green: hence the check that green is the largest channel. The blue must come back
    // bit for bit.
    if (values.size() > 2) {
        values[0] = double(colourAdjRed);
        values[2] = 120;
    }
    const std::shared_ptr<Bitmap32> replaced = colourAdjRun(Tonal::replaceColor(), colourAdjHalves(), values, context);
    const uint32_t r = (*replaced)(20, 20);
    const uint32_t b = (*replaced)(150, 20);
    const int rr = int(r >> 16 & 0xFF), rg = int(r >> 8 & 0xFF), rb = int(r & 0xFF);
    check(b == colourAdjBlue && rg > rr && rg > rb,
          "Replace Color moves the colours like the chosen one (red, Hue +120: green) and leaves the others (red now " +
              SelfTest::hex8(r) + ", blue " + SelfTest::hex8(b) + ")");

    const Bitmap32 cool = colourAdjCool();
    const std::optional<Tonal::ColourStats> w = Tonal::statsOf(colourAdjWarm());
    const std::shared_ptr<Bitmap32> matched = w ? colourAdjMatch(cool, w, 100, 0, false, context) : nullptr;
    const std::optional<Tonal::ColourStats> s = colourAdjStats(matched);
    // Both sets of statistics are read without a further test below, so the function ends here
    // when either is missing.
    if (!w || !s) {
        check(false, "Match Color works out a picture's colours");
        return;
    }
    // The averages needn't agree exactly: a and b may be off by less than 6 and lightness by less
    // than 4.
    check(std::abs(s->b - w->b) < 6 && std::abs(s->a - w->a) < 6 && std::abs(s->l - w->l) < 4,
          "Match Color gives the picture the source's colours (a cool picture matched to a warm one is warm) (Lab "
          "middle " +
              colourAdjFixed(s->l, 0) + "," + colourAdjFixed(s->a, 0) + "," + colourAdjFixed(s->b, 0) + "; source " +
              colourAdjFixed(w->l, 0) + "," + colourAdjFixed(w->a, 0) + "," + colourAdjFixed(w->b, 0) + ")");

    // With no source given, the picture is worked on by itself. Neutralizing should bring its
    // average a and b to within 2 of zero, the middle of the grey axis.
    const std::optional<Tonal::ColourStats> n = colourAdjStats(colourAdjMatch(cool, std::nullopt, 100, 0, true, context));
    const std::optional<Tonal::ColourStats> i = colourAdjStats(colourAdjMatch(cool, std::nullopt, 1, 0, false, context));
    // The fade run has a source and full intensity, so getting the cool picture back can only come
    // from the fade. If the run fails, the 1 x 1 bitmap differs in size, the comparison gives 999
    // and the check fails.
    std::shared_ptr<Bitmap32> faded = colourAdjMatch(cool, w, 100, 100, false, context);
    if (!faded) faded = std::make_shared<Bitmap32>(1, 1);
    const int worst = colourAdjWorst(*faded, cool);
    // The two tests for a value come first, so neither result is read when it is missing. The
    // message below prints 99 in that case, far outside the limits.
    const bool ok = n && i && std::abs(n->a) < 2 && std::abs(n->b) < 2 && std::abs(i->a) < 1.5 &&
                    std::abs(i->b) < 1.5 && worst < 2;
    check(ok, "Neutralize takes the cast out, Color Intensity at its lowest leaves grey, Fade 100 gives the picture "
              "back (neutralized a/b " +
                  colourAdjFixed(n ? n->a : 99, 1) + "/" + colourAdjFixed(n ? n->b : 99, 1) + ", intensity 1 a/b " +
                  colourAdjFixed(i ? i->a : 99, 1) + "/" + colourAdjFixed(i ? i->b : 99, 1) + ", fade worst " +
                  std::to_string(worst) + ")");

    colourAdjWindow(driver);
}

} // namespace vintor::SelfTest
