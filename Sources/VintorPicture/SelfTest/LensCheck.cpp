// The Lens Correction filter: its sliders run on small made-up pictures and
// judged by where bright marks end up, then the filter applied to a picture
// in a window through the Filter menu and its settings sheet.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"

#include <QAction>
#include <cmath>
#include <utility>
#include <vector>

namespace vintor::SelfTest {

namespace {

// Upper limit for the wait on the filter's undo step; the wait for the settings sheet has a
// shorter one of its own.
constexpr double lensWaitLimit = 20;

// Sets every pixel whose centre lies within r of (cx, cy).
void lensDot(Bitmap32& bitmap, double cx, double cy, double r, uint32_t colour) {
    // The loops reach a pixel beyond the disc on each side, so rounding the bounds loses nothing;
    // the distance test below decides.
    for (int64_t y = toInt(cy - r - 1); y <= toInt(cy + r + 1); ++y)
        for (int64_t x = toInt(cx - r - 1); x <= toInt(cx + r + 1); ++x) {
            // A dot may hang over the edge; the part outside the bitmap is skipped.
            if (x < 0 || y < 0 || x >= bitmap.w || y >= bitmap.h) continue;
            // Measured from pixel centres. For a dot at (240, 160) with radius 6, pixel (245, 160)
            // gives 30.25 + 0.25 = 30.5, within 36, while (246, 160) gives 42.5 and stays out.
            const double dx = double(x) + 0.5 - cx, dy = double(y) + 0.5 - cy;
            if (dx * dx + dy * dy <= r * r) bitmap(x, y) = colour;
        }
}

// Every test picture is 300 by 200, and the middle (150, 100) used in the measures depends on that
// size.
Bitmap32 lensGround(uint32_t colour) {
    Bitmap32 bitmap(300, 200);
    bitmap.fill(colour);
    return bitmap;
}

// The first row from the top whose pixel in the column is bright in green; -1 for none.
int64_t lensRowOf(const Bitmap32& bitmap, int64_t x) {
    if (x < 0 || x >= bitmap.w) return -1;
    for (int64_t y = 0; y < bitmap.h; ++y)
        if (Px::g(bitmap(x, y)) > 128) return y;
    return -1;
}

// The first column from the left whose pixel in the row is bright in green; -1 for none.
int64_t lensColOf(const Bitmap32& bitmap, int64_t y) {
    // The same guard for rows: the one-pixel bitmap has no row 10 or 190.
    if (y < 0 || y >= bitmap.h) return -1;
    for (int64_t x = 0; x < bitmap.w; ++x)
        if (Px::g(bitmap(x, y)) > 128) return x;
    return -1;
}

// The pixel, 0 where the bitmap does not reach.
uint32_t lensPixel(const Bitmap32& bitmap, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < bitmap.w && y < bitmap.h ? bitmap(x, y) : 0u;
}

// How far from the picture's middle (150, 100) the bright mark's centre lies in
// one channel: the value-weighted mean of the centres of the pixels above 40.
double lensSpotDistance(const Bitmap32& bitmap, bool red) {
    double sum = 0, sx = 0, sy = 0;
    for (int64_t y = 0; y < bitmap.h; ++y)
        for (int64_t x = 0; x < bitmap.w; ++x) {
            const int v = red ? Px::r(bitmap(x, y)) : Px::g(bitmap(x, y));
            // Leaves out the black ground and faint smears round the mark, which would pull the
            // mean.
            if (v <= 40) continue;
            // Brighter pixels weigh more, so the centre is found to parts of a pixel: values of
            // 200 at x 240.5 and 100 at 241.5 give about 240.83.
            sum += v;
            sx += v * (double(x) + 0.5);
            sy += v * (double(y) + 0.5);
        }
    const double dx = sum > 0 ? sx / sum - 150 : -151, dy = sum > 0 ? sy / sum - 100 : -101;
    return std::hypot(dx, dy);
}

// Ties one filter to its parameter lists: set makes a full list from the defaults and run passes
// it to the filter. The kind must not be null, which the entry function checks before building
// this.
class LensRuns {
public:
    explicit LensRuns(FilterKindPtr kind) : kind(std::move(kind)) {}

    // The defaults with the listed parameters (by index) changed.
    std::vector<double> set(const std::vector<std::pair<size_t, double>>& changes) const {
        // Starting from the defaults keeps the list at the length the filter declares. {{0, 60}}
        // changes only the first value, an empty list changes none, and an index past the end is
        // ignored.
        std::vector<double> values = Filters::defaults(*kind);
        for (const auto& [index, value] : changes)
            if (index < values.size()) values[index] = value;
        return values;
    }

    // A failed run stands as one clear pixel, which the measures read as nothing found.
    std::shared_ptr<Bitmap32> run(const Bitmap32& source, const std::vector<double>& values) const {
        // Each run gets a new context with its own cancel token, so nothing carries over from one
        // run to the next.
        FilterContext context(std::make_shared<CancelToken>(), 0xFF000000, 0xFFFFFFFF, 1, nullptr);
        // A null result and an exception take the same way out, to the one-pixel bitmap below.
        try {
            if (auto result = kind->run(source, values, context)) return result;
        } catch (...) {
        }
        return std::make_shared<Bitmap32>(1, 1);
    }

private:
    FilterKindPtr kind;
};

void lensEngineChecks(const LensRuns& lens) {
    Bitmap32 spot = lensGround(0xFF000000);
    // The mark lies 90 right of and 60 below the middle, about 108.2 px away, so a move in or out
    // shows as a change of distance.
    lensDot(spot, 240, 160, 6, 0xFFFFFFFF);
    const Bitmap32 grey = lensGround(0xFF808080);

    const double d0 = lensSpotDistance(spot, false);
    const double dPlus = lensSpotDistance(*lens.run(spot, lens.set({{0, 60}})), false);
    const double dMinus = lensSpotDistance(*lens.run(spot, lens.set({{0, -60}})), false);
    // A change of more than 3 px is needed each way: above about 111.2 for +60 and below 105.2 for
    // -60.
    check(dPlus > d0 + 3 && dMinus < d0 - 3,
          "Lens Correction: Remove Distortion above 0 draws what is near the corners outward (barrel straightened), "
          "below 0 inward (from the middle " +
              fixedDecimals(d0, 1) + " px; +60: " + fixedDecimals(dPlus, 1) + "; -60: " + fixedDecimals(dMinus, 1) +
              ")");

    // A white band on rows 18 to 21 across the full width, so both columns measured below cross
    // it.
    Bitmap32 band = lensGround(0xFF000000);
    for (int64_t y = 18; y <= 21; ++y)
        for (int64_t x = 0; x < band.w; ++x) band(x, y) = 0xFFFFFFFF;
    const auto bowed = lens.run(band, lens.set({{0, 60}}));
    const int64_t mid = lensRowOf(*bowed, 150), side = lensRowOf(*bowed, 30);
    // A smaller row is higher up. The test for side >= 0 is needed because -1, nothing found,
    // would otherwise count as above the middle.
    check(side >= 0 && side < mid,
          "a straight line near the top bows away from the middle towards the sides (as a barrel lens's bow is "
          "undone) (row " +
              decimal(mid) + " in the middle, " + decimal(side) + " near the side)");

    Bitmap32 fringe = lensGround(0xFF000000);
    // The dot is white, so red and green start with the same centre and any gap between them comes
    // from the filter. The gap may be under a pixel, hence the weighted centre and a limit of only
    // 0.3.
    lensDot(fringe, 260, 170, 8, 0xFFFFFFFF);
    const auto split = lens.run(fringe, lens.set({{1, 100}}));
    const double red = lensSpotDistance(*split, true), green = lensSpotDistance(*split, false);
    check(red > green + 0.3, "Fix Red/Cyan Fringe moves the red channel against the green about the middle (red at " +
                                 fixedDecimals(red, 2) + " px from the middle, green at " + fixedDecimals(green, 2) +
                                 ")");

    // An even grey of 128 makes each change of brightness the vignette's own.
    const auto darker = lens.run(grey, lens.set({{4, -100}}));
    const auto lighter = lens.run(grey, lens.set({{4, 100}}));
    const int darkCorner = Px::g(lensPixel(*darker, 2, 2)), lightCorner = Px::g(lensPixel(*lighter, 2, 2));
    const int darkMiddle = Px::g(lensPixel(*darker, 150, 100)), lightMiddle = Px::g(lensPixel(*lighter, 150, 100));
    // The corner must move by about 60 levels each way, from 128 to at most 69 or at least 191,
    // while the middle must stay at exactly 128.
    check(darkCorner <= 69 && lightCorner >= 191 && darkMiddle == 128 && lightMiddle == 128,
          "Vignette below 0 darkens the corners, above 0 lightens them, the middle unchanged (corner " +
              decimal(darkCorner) + " / " + decimal(lightCorner) + ", middle " + decimal(darkMiddle) + ")");

    Bitmap32 post = lensGround(0xFF000000);
    // An upright post on columns 73 to 76, centred 75 px left of the middle, so widening the top
    // pushes its upper end further left.
    for (int64_t y = 0; y < post.h; ++y)
        for (int64_t x = 73; x <= 76; ++x) post(x, y) = 0xFFFFFFFF;
    const auto leaning = lens.run(post, lens.set({{6, -50}}));
    const int64_t top = lensColOf(*leaning, 10), bottom = lensColOf(*leaning, 190);
    // Both ends must be found before they are compared, since a missing top would read as -1 and
    // look like a lean to the left.
    check(top >= 0 && bottom >= 0 && top < bottom - 5,
          "Vertical Perspective below 0 widens the top: a post left of the middle leans out at the top (x " +
              decimal(top) + " at the top, " + decimal(bottom) + " at the bottom)");

    Bitmap32 bar = lensGround(0xFF000000);
    // The level bar lies on rows 98 to 101, centred on the middle, so turning about the middle
    // lifts one half and lowers the other.
    for (int64_t y = 98; y <= 101; ++y)
        for (int64_t x = 20; x <= 279; ++x) bar(x, y) = 0xFFFFFFFF;
    const auto turned = lens.run(bar, lens.set({{8, 10}}));
    const int64_t left = lensRowOf(*turned, 60), right = lensRowOf(*turned, 240);
    // The columns are 180 px apart, so 10 degrees puts the rows about 180 * tan 10 = 32 apart;
    // more than 20 is asked for. The absolute value accepts either direction of turn.
    check(left >= 0 && right >= 0 && std::abs(left - right) > 20,
          "Angle turns the picture about its middle (10 degrees: a level bar is no longer level) (rows " +
              decimal(left) + " and " + decimal(right) + ")");

    const double scaled = lensSpotDistance(*lens.run(spot, lens.set({{9, 150}})), false);
    // At 150% the mark should lie about 162 px out, above the limit of 1.4 * 108.2 = 151. Its
    // centre lands near (285, 190), with a radius of 9, so it is still inside the picture.
    check(scaled > 1.4 * d0, "Scale 150% enlarges about the middle (" + fixedDecimals(scaled, 1) +
                                 " px from the middle, was " + fixedDecimals(d0, 1) + ")");

    // At 50% the picture covers only the middle 150 by 100, so pixel (1, 1) comes from outside it.
    // Parameter 10 picks the filling: 1 repeats the edge, 2 is black, 3 is white, and the default
    // is clear.
    const uint32_t clear = lensPixel(*lens.run(grey, lens.set({{9, 50}})), 1, 1);
    const uint32_t black = lensPixel(*lens.run(grey, lens.set({{9, 50}, {10, 2}})), 1, 1);
    const uint32_t white = lensPixel(*lens.run(grey, lens.set({{9, 50}, {10, 3}})), 1, 1);
    const uint32_t edge = lensPixel(*lens.run(grey, lens.set({{9, 50}, {10, 1}})), 1, 1);
    // Below 0x01000000 the alpha byte is 0, so clear passes whatever its colour bits. The repeated
    // edge must be the source's own grey.
    check(clear < 0x01000000 && black == 0xFF000000 && white == 0xFFFFFFFF && edge == 0xFF808080,
          "what comes from outside the picture is clear, the edge repeated, black or white (Edge) (" + SelfTest::hex8(clear) +
              ", " + SelfTest::hex8(black) + ", " + SelfTest::hex8(white) + ", " + SelfTest::hex8(edge) + ")");

    const auto untouched = lens.run(spot, lens.set({}));
    // This is a flag and not a size: 0 when the pictures are equal, 1 for any difference.
    const int64_t worst = flatEqual(*untouched, spot) ? 0 : 1;
    check(worst == 0, "at its defaults it leaves the picture exactly as it was (worst " + decimal(worst) + ")");
}

std::shared_ptr<Document> lensPicture() {
    return SharedChecks::filledPicture(300, 200, "Lens", 0xFF808080);
}

// Takes the same filter through the window: stored values, menu item, sheet, OK, then the undo
// step and the changed layer. The model pointer is used only until the window is closed.
void lensInWindow(CheckDriver& driver, const LensRuns& lens) {
    const CheckWindow window = driver.show(lensPicture());
    PictureWindowModel* c = driver.model(window);
    if (!c) {
        check(false, "a picture for Lens Correction opens");
        return;
    }
    // The values are stored before the sheet opens, as nothing is typed into it; the dark corner
    // checked at the end comes from this -100 vignette.
    c->filterValues["lenscorrection"] = lens.set({{4, -100}});
    QAction* item = menuItem(QtCheckDriver::widgets(window).window, {"Filter", "Lens Correction\u2026"});
    if (item) item->trigger();
    // The sheet must be both there and not yet closed before it is used.
    wait(5, [&window] {
        const SettingsSheet* open = QtCheckDriver::activeSheet(window);
        return open && !open->closed();
    });
    // A QPointer becomes null if the sheet is deleted, and the block is skipped if none came. The
    // picture is taken before OK closes the sheet.
    if (const QPointer<SettingsSheet> sheet = QtCheckDriver::activeSheet(window)) {
        shot(sheet, "18c lens correction");
        sheet->ok();
    }
    const History& history = c->doc().history();
    // The result may arrive after OK returns, so the step's title is awaited before the layer is
    // read. If the time runs out, the title test below fails.
    wait(lensWaitLimit, [&history] { return history.undoTitle() == "Lens Correction"; });

    const Document& doc = c->doc();
    const auto raster = doc.layers.empty() ? nullptr : as<RasterLayer>(doc.layers.front());
    const uint32_t corner = raster && raster->pixels ? raster->pixels->get(2, 2) : 0u;
    const std::string title = history.undoTitle();
    // A missing menu item also fails here, since item is tested before its shortcut is read. The
    // corner limit of 69 is the one used for the same vignette on the same grey above.
    check(item && keyTextOf(item) == "Ctrl+Shift+R" && Px::g(corner) <= 69 && title == "Lens Correction",
          "Filter > Lens Correction (Ctrl+Shift+R) opens its settings, and applies them to the layer as one step "
          "(corner " +
              SelfTest::hex8(corner) + ", step " + title + ")");

    // The stored values are removed while the model still exists, before the window closes.
    c->filterValues.erase("lenscorrection");
    driver.close(window);
}

} // namespace

// Looks the filter up once and uses it for both parts, the direct runs first and then the window.
// Without the filter it records one failed check and runs neither.
void lens136(CheckDriver& driver) {
    section("Lens Correction (" + VintorFile::appName + " 1.35)");
    const FilterKindPtr kind = Filters::get("lenscorrection");
    if (!kind) {
        check(false, "the Lens Correction filter is there");
        return;
    }
    const LensRuns lens(kind);
    lensEngineChecks(lens);
    lensInWindow(driver, lens);
}

} // namespace vintor::SelfTest
