// The view aids on a real window: ruler marks and the rulers' mapping, the
// grid, guides made, dragged out of a ruler, moved, locked, dropped and
// cleared, a layer snapping onto a guide, and the View switches.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/View/ViewAids.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"

#include <cmath>

namespace vintor::SharedChecks {

// Checks the ruler arithmetic on its own first, then drives one window through rulers, grid,
// guides, snapping and the View switches. The window part is one sequence, not separate tests: the
// guide made at x 252 is the one the layer snaps to, the locked press misses, and the later drags
// move and delete, while the guide at y 40 lasts until Clear Guides. View settings are shared
// preferences, so they are saved and set to known values before the first command and put back
// before the window closes. Reordering blocks changes the guide lists and undo titles that later
// ones expect.
void viewAids(CheckDriver& driver) {
    SelfTest::section(
        "Shared code: rulers, the grid, guides and snapping (the same checks on every edition)");

    // Marks at one point a pixel.
    {
        // 0 to 300 in steps of 20 gives 16 marks, both ends included, of which every fifth is
        // numbered. Positions carry a quarter-point offset, hence 0.25 and 20.25.
        const std::vector<RulerMark> marks = RulerMarks::marks(1, 0, 1, 0, 300);
        std::vector<std::string> numbers;
        for (const RulerMark& m : marks)
            if (m.number) numbers.push_back(*m.number);
        SelfTest::check(marks.size() == 16 && numbers == std::vector<std::string>{"0", "100", "200", "300"} &&
                            marks[0].at == 0.25 && marks[1].at == 20.25 && !marks[1].number,
                        "a ruler at one point a pixel is numbered every 100 pixels, with a mark every 20 (" +
                            std::to_string(marks.size()) + " marks)");
    }
    // Spacing at four points a pixel.
    {
        // Four points a pixel puts numbers 20 x 4 = 80 points apart and marks 4 x 4 = 16 apart,
        // still five marks to a number.
        const RulerSpacing s = RulerMarks::spacing(4);
        SelfTest::check(s.major == 20 && s.minor == 4,
                        "at four points a pixel: numbered every 20, a mark every 4 ((major: " +
                            SelfTest::value(s.major) + ", minor: " + SelfTest::value(s.minor) + "))");
    }
    // Backwards.
    {
        // Pixel 0 now lies at point 300. The quarter-point offset is still added, not taken away,
        // so its mark is at 300.25.
        const std::vector<RulerMark> marks = RulerMarks::marks(1, 300, -1, 0, 300);
        SelfTest::check(marks.size() == 16 && marks[0].number == std::optional<std::string>("0") &&
                            marks[0].at == 300.25,
                        "a ruler counting backwards (a flipped view) has the same marks the other way round");
    }

    // The window.
    std::shared_ptr<Document> picture = layered(400, 300);
    const CheckWindow window = driver.show(picture);
    // Drops this function's own hold on the document; from here it is reached through the window.
    picture.reset();
    PictureWindowModel* opened = driver.model(window);
    if (!opened) {
        SelfTest::check(false, "a picture opens in a window");
        return;
    }
    // Leaves before any preference is changed, so there is nothing to put back on this path.
    if (!opened->doc().active) {
        driver.close(window);
        return;
    }
    // The id is kept instead of the layer, which is looked up again after the move.
    const int64_t squareId = opened->doc().active->id;
    // The defaults here match those used later: the grid is off and the rest on when nothing is
    // stored.
    const double keptGrid = Prefs::get("view.grid", 0), keptGuides = Prefs::get("view.guides", 1),
                 keptSnap = Prefs::get("view.snap", 1), keptRulers = Prefs::get("view.rulers", 1);
    const bool keptLock = Prefs::lockGuides;
    // The rulers are not forced to a value, so their check further down compares with the kept
    // one.
    Prefs::set("view.grid", 0);
    Prefs::set("view.guides", 1);
    Prefs::set("view.snap", 1);
    Prefs::lockGuides = false;

    // Every reading goes through the window; one gone half way reads as
    // nothing, and the checks fail without throwing.
    const auto on = [](const char* key, double fallback) { return switchOn(Prefs::get(key, fallback)); };
    const auto view = [&] { return driver.viewState(window).value_or(ViewState{}); };
    const auto toView = [&](double x, double y) { return view().toView({x, y}); };
    // Returns a copy of the list, so a result held in a local does not change with later commands.
    const auto guides = [&] {
        PictureWindowModel* m = driver.model(window);
        return m ? m->doc().guides : std::vector<Guide>{};
    };
    const auto undoTitle = [&] { return undoTitleIn(driver, window); };
    const auto undo = [&] { driver.perform(window, Cmd::undoStep); };
    // Sheets are measured in device pixels and the view in points; s turns points into pixels.
    const double s = view().backingScale();
    // Row 25 lies halfway between the grid lines at 0 and 50, so it crosses the upright lines
    // without running along a level one. It is worked out once and holds for this zoom and
    // position; its last use comes before the change to actual size.
    const int64_t gridRow = int64_t(toView(0, 25).y * s);
    const auto drawnNow = [&] {
        // The local keeps the bitmap alive while its row is examined through the plain pointer.
        const auto sheet = driver.gridSheet(window);
        return drawn(sheet.get(), gridRow);
    };

    // Rulers.
    {
        const ViewState v = view();
        const RulerAxis top = v.rulerAxis(false), side = v.rulerAxis(true);
        // The slope is picture pixels per point and zoom / s is points per picture pixel, so their
        // product is 1: at zoom 0.5 and scale 2, 4 x 0.25. The start is the picture coordinate at
        // the view's edge, so it maps back to 0.
        SelfTest::check(!top.countsY && side.countsY && std::abs(top.slope * (v.zoom / s) - 1) <= 1e-6 &&
                            std::abs(v.toView({top.start, 0}).x) <= 0.01,
                        "the top ruler counts the picture's x from the canvas's left edge, the side one its y");
    }
    // Turned.
    {
        driver.perform(window, Cmd::rotateView90CW);
        const RulerAxis top = view().rulerAxis(false);
        // The view is reset before the result is judged, since the blocks below rely on an
        // unturned one.
        driver.perform(window, Cmd::resetView);
        // Read straight from the driver: a window that is gone gives no value and fails, where
        // view() would hand back a default state.
        const std::optional<ViewState> v = driver.viewState(window);
        SelfTest::check(top.countsY && v && v->angle == 0, "turned a quarter, the top ruler counts down the picture");
    }
    // Grid.
    {
        const int64_t before = drawnNow();
        driver.perform(window, Cmd::toggleGrid);
        const int64_t after = drawnNow();
        // Lines every 50 across a width of 400 make 9 with both edges counted; the range leaves
        // room for how edges are drawn.
        SelfTest::check(before == 0 && on("view.grid", 0) && after >= 8 && after <= 12,
                        "View > Grid shows the grid: a line every 50 pixels (" + std::to_string(after) +
                            " drawn across a row, " + std::to_string(before) + " before)");
        driver.perform(window, Cmd::toggleGrid);
        SelfTest::check(!on("view.grid", 0) && drawnNow() == 0, "and hides it again");
    }
    // New Guide.
    {
        // Guides are hidden first, so finding them on afterwards proves that New Guide switched
        // them on.
        Prefs::set("view.guides", 0);
        driver.addGuide(window, true, 252);
        SelfTest::check(guides() == std::vector<Guide>{{true, 252}} && undoTitle() == "New Guide" &&
                            on("view.guides", 1),
                        "New Guide puts a guide down at x 252 as one step, and shows the guides");
        const auto sheet = driver.gridSheet(window);
        // Picture x 252 goes to view points, then to the nearest device pixel. A column or row off
        // the sheet reads as 0, which fails the colour test.
        const int64_t column = int64_t(std::round(toView(252, 0).x * s));
        const uint32_t pixel = sheet && column >= 0 && column < sheet->w && gridRow >= 0 && gridRow < sheet->h
                                   ? (*sheet)(column, gridRow)
                                   : 0u;
        // Limits instead of one exact value leave room for blending at the line: nearly opaque,
        // little red, strong green and blue.
        SelfTest::check((pixel >> 24) >= 241 && (pixel >> 16 & 0xFFu) < 96 && (pixel >> 8 & 0xFFu) >= 161 &&
                            (pixel & 0xFFu) >= 225,
                        "the guide is drawn across the picture in cyan (" + SelfTest::hexLower(pixel) + ")");
    }
    // Past the edge, and undone.
    {
        driver.addGuide(window, false, 5000);
        const std::vector<Guide> list = guides();
        // False marks a guide that runs across, placed by y. 5000 is held to the picture's height,
        // 300.
        SelfTest::check(list.size() == 2 && list[1] == Guide{false, 300},
                        "a guide asked for past the picture goes at its edge");
        undo();
        SelfTest::check(guides() == std::vector<Guide>{{true, 252}}, "Undo takes it away again");
    }
    // Out of the ruler.
    {
        driver.startGuide(window, false);
        const ViewPoint p = toView(200, 40);
        driver.moveGuide(window, p);
        // The preview is read between the move and the release, since it must be there during the
        // drag and gone once the guide is in the list. For a guide running across, y 40 counts and
        // x 200 does not.
        const std::optional<Guide> kept = driver.guidePreview(window);
        driver.endGuide(window, p);
        const std::vector<Guide> list = guides();
        SelfTest::check(kept == Guide{false, 40} && !driver.guidePreview(window) && list.size() == 2 &&
                            list[1] == Guide{false, 40} && undoTitle() == "New Guide",
                        "a guide dragged out of the top ruler shows while it moves and goes across where it is let "
                        "go, as one step");
    }
    // Snapping a layer.
    {
        // Changes the mapping from picture to view, so the points for the guide drags below are
        // worked out after it.
        driver.perform(window, Cmd::zoomActual);
        driver.selectTool(window, Tools::move);
        driver.drag(window, {150, 120}, {180, 120}, 0);
        // Gives the event loop a turn before the layer's place is read.
        turnEventLoop(0.05);
        PictureWindowModel* m = driver.model(window);
        // If the window or layer is gone the bounds stay empty, and the check fails without
        // following a null pointer.
        const LayerPtr layer = m ? square(m->doc(), squareId) : nullptr;
        const RectI bounds = layer ? layer->bounds() : RectI{};
        SelfTest::check(bounds.x == 132 && bounds.y == 80 && undoTitle() == "Move",
                        "a layer moved near a guide snaps onto it (" + bounds.description() + ")");
    }
    // Lock Guides.
    const ViewPoint q = toView(252, 200);
    {
        bool held = false;
        driver.perform(window, Cmd::toggleLockGuides);
        // The press is tried only if the lock really went on; otherwise it could pick the guide up
        // and leave a drag open. The second toggle follows either way.
        if (Prefs::lockGuides) held = !driver.pickUpGuide(window, q) && !driver.guidePreview(window);
        driver.perform(window, Cmd::toggleLockGuides);
        SelfTest::check(held, "with View > Lock Guides on, a press on a guide does not pick it up");
    }
    // Moving a guide, and dropping one.
    const ViewPoint r = toView(300, 200);
    {
        bool picked = false;
        // Index 0 is the upright guide at 252, first in the list since New Guide.
        if (!Prefs::lockGuides) picked = driver.pickUpGuide(window, q) && driver.movingGuide(window) == 0;
        driver.moveGuide(window, r);
        driver.endGuide(window, r);
        const std::vector<Guide> list = guides();
        // Moving keeps the guide's place in the list: entry 0 goes from 252 to 300, and the guide
        // at y 40 stays behind it.
        SelfTest::check(picked && !list.empty() && list[0] == Guide{true, 300} && undoTitle() == "Move Guide",
                        "with it off, the guide is picked up and moved where it is let go, as one step");
    }
    {
        const bool picked = driver.pickUpGuide(window, r);
        // x -20000 is far outside the canvas at actual size. Letting go there deletes the guide
        // instead of holding it to the edge, as New Guide does with 5000.
        const ViewPoint t = toView(-20000, 200);
        driver.moveGuide(window, t);
        driver.endGuide(window, t);
        SelfTest::check(picked && guides() == std::vector<Guide>{{false, 40}} && undoTitle() == "Delete Guide",
                        "dropped off the canvas, a guide goes");
    }
    // Switches.
    {
        driver.perform(window, Cmd::toggleSnap);
        const bool snapOff = !on("view.snap", 1);
        driver.perform(window, Cmd::toggleSnap);
        const bool snapOn = on("view.snap", 1);
        driver.perform(window, Cmd::toggleGuides);
        const bool guidesOff = !on("view.guides", 1);
        // The point lies right on the guide at y 40, so -1, no hit, can come only from the guides
        // being hidden.
        const int64_t hit = guideAt(view(), guides(), toView(100, 40), on("view.guides", 1));
        driver.perform(window, Cmd::toggleGuides);
        const bool guidesOn = on("view.guides", 1);
        driver.markForLayout(window);
        driver.perform(window, Cmd::toggleRulers);
        const bool rulersFirst = on("view.rulers", 1);
        driver.markForLayout(window);
        driver.perform(window, Cmd::toggleRulers);
        const bool rulersSecond = on("view.rulers", 1);
        // Compared with the kept setting because the rulers may have been on or off at the start:
        // the first toggle must differ from it and the second match it.
        SelfTest::check(snapOff && snapOn && guidesOff && hit == -1 && guidesOn &&
                            rulersFirst != switchOn(keptRulers) && rulersSecond == switchOn(keptRulers),
                        "View > Snap, Guides and Rulers switch off and on again");
    }
    // Clear Guides, and undone.
    {
        driver.perform(window, Cmd::clearGuides);
        SelfTest::check(guides().empty() && undoTitle() == "Clear Guides", "View > Clear Guides, as one step");
        // One Undo must bring back the guide that was left, which shows that clearing was a single
        // step.
        undo();
        SelfTest::check(guides() == std::vector<Guide>{{false, 40}}, "Undo brings them back");
    }

    driver.perform(window, Cmd::zoomToFit);
    // Stored as plain 1 or 0 by way of switchOn, so what comes back is the same on or off state,
    // not necessarily the same number. Guides and grid were changed directly as well as by
    // commands, so toggling back would not be enough.
    Prefs::set("view.grid", switchOn(keptGrid) ? 1 : 0);
    Prefs::set("view.guides", switchOn(keptGuides) ? 1 : 0);
    Prefs::set("view.snap", switchOn(keptSnap) ? 1 : 0);
    Prefs::set("view.rulers", switchOn(keptRulers) ? 1 : 0);
    Prefs::lockGuides = keptLock;
    driver.close(window);
}

} // namespace vintor::SharedChecks
