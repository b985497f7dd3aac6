// The ground the other shared scripts stand on: the shared logic built from
// the Shared folder, questions answered from prepared answers, settings kept,
// and the basic tools, colours, layer commands, view commands, snapping, tool
// options and the menus as data on a real picture window.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFiles.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Tools/SelectionTools.hpp"
#include "VintorPicture/Shared/Tools/ViewTools.hpp"
#include "VintorPicture/Shared/Tools/WandTool.hpp"
#include "VintorPicture/Shared/View/ViewAids.hpp"
#include "VintorPicture/Shared/View/ViewMaths.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace vintor::SharedChecks {

namespace {

// Pixels are written as 0xAARRGGBB, so baseRed has FF for alpha and FF for red. Checks compare
// whole values, alpha included.
constexpr uint32_t baseBlue = 0xFF3060C0;
constexpr uint32_t baseRed = 0xFFFF0000;
constexpr uint32_t baseWhite = 0xFFFFFFFF;
constexpr uint32_t baseBlack = 0xFF000000;

// Looks at the alpha alone, so any colour left in the other bits of a rubbed out pixel makes no
// difference.
bool baseTransparent(uint32_t pixel) { return pixel >> 24 == 0; }

// Sets a hard, full strength brush without smoothing or pen pressure, so that a pixel in the
// middle of a stroke gets the exact colour and can be compared for equality. The blend mode is
// left alone; the Brush's part sets it separately.
void baseBrush(BrushSettings& brush, double size) {
    brush.size = size;
    brush.hardness = 1;
    brush.opacity = 1;
    brush.flow = 1;
    brush.smoothing = 0;
    brush.pressureSize = false;
    brush.pressureOpacity = false;
}

} // namespace

// Runs every part in order on one window, and later parts rely on earlier ones: the Eraser needs
// the red stroke, the nudge needs the move, and the layer commands count from the two layers of
// the fixture. A failed check is reported and the script goes on; only a window or fixture that
// did not open ends it early.
void base(CheckDriver& driver) {
    SelfTest::section("Shared code: the files, the services, the tools, the layers (the same checks on every edition)");

    // 1. The shared logic comes from the Shared folder.
    const std::vector<std::string> files(std::begin(sharedFiles), std::end(sharedFiles));
    // Finds the first path without "/Shared/" in it; that one alone is named in the note below.
    const auto stray = std::find_if(files.begin(), files.end(),
                                    [](const std::string& f) { return f.find("/Shared/") == std::string::npos; });
    SelfTest::check(stray == files.end(), "every shared file is compiled from the Shared folder (" +
                                              std::to_string(files.size()) + " files)");
    if (stray != files.end()) SelfTest::note("not from Shared: " + *stray);

    // 2 to 6. Questions answered from prepared answers.
    UIAnswers::asked.clear();
    // One answer for each of the four questions, in order: 1 is OK, 0 is Cancel, 2 is the third
    // button counted from 0, and the last 0 answers the plain message. The queue must therefore be
    // empty after the fourth.
    UIAnswers::queued = {1, 0, 2, 0};
    SelfTest::check(driver.confirm("Shared check one"), "UI.confirm answers OK with the answer given ahead");
    SelfTest::check(!driver.confirm("Shared check two"), "UI.confirm answers Cancel");
    SelfTest::check(driver.choose("Shared check three", {"A", "B", "C"}) == 2,
                    "UI.choose answers with the button's place");
    // The flag is tested straight after the call, so the callback has to run before tell returns.
    bool calledBack = false;
    driver.tell("Shared check four", [&calledBack] { calledBack = true; });
    SelfTest::check(calledBack && UIAnswers::queued.empty() && UIAnswers::asked.size() == 4,
                    "UI.tell calls back; all four questions were asked");
    // An answer left over after a failure would be given to a later question, so the queue is
    // emptied in any case.
    UIAnswers::queued.clear();

    // 7. Settings.
    const bool snapWas = Prefs::get("view.snap", 1) >= 0.5;
    // Writing the opposite of the current value means that neither the old setting nor the default
    // can pass the check. A value of 0.5 or more counts as on.
    Prefs::set("view.snap", snapWas ? 0 : 1);
    SelfTest::check((Prefs::get("view.snap", 1) >= 0.5) == !snapWas,
                    "Prefs keep a setting (in memory during the self-test)");
    Prefs::set("view.snap", snapWas ? 1 : 0);

    // 8, 9. The window and its two layers.
    const CheckWindow window = driver.show(layered(400, 300));
    PictureWindowModel* shown = driver.model(window);
    if (window.expired() || !shown) {
        SelfTest::check(false, "a picture opens in a window");
        return;
    }
    // The parts below read the active layer's id, so without one the script cannot go on. The
    // window is closed before leaving.
    if (shown->doc().layers.size() != 2 || !shown->doc().active) {
        SelfTest::check(false, "the picture has its two layers");
        driver.close(window);
        return;
    }
    // The square is remembered by its id and looked up for each reading, so no layer pointer has
    // to stay valid across undo and redo.
    const int64_t squareId = shown->doc().active->id;

    // Every reading goes through the window; one gone half way reads as nothing.
    const auto model = [&] { return driver.model(window); };
    // Takes positions in the picture, not in the layer. The kind is tested before the cast, which
    // is valid only for a raster layer; a missing window or layer reads as 0.
    const auto squarePixel = [&](int64_t x, int64_t y) -> uint32_t {
        PictureWindowModel* m = model();
        const LayerPtr layer = m ? square(m->doc(), squareId) : nullptr;
        if (!layer || layer->kind() != LayerKind::raster) return 0u;
        return std::static_pointer_cast<RasterLayer>(layer)->pixels->get(x, y);
    };
    const auto squareBounds = [&] {
        PictureWindowModel* m = model();
        const LayerPtr layer = m ? square(m->doc(), squareId) : nullptr;
        return layer ? layer->bounds().description() : RectI{}.description();
    };
    const auto undoTitle = [&] {
        PictureWindowModel* m = model();
        return m ? m->doc().history().undoTitle() : std::string();
    };
    // The condition is never true, so this lets the window run for the whole 0.05 before the
    // results are read.
    const auto settle = [&] { driver.spinUntil(0.05, [] { return false; }); };
    // Returns a copy of the view. With no view the zoom is 0, which the first canvas check takes
    // as not shown.
    const auto view = [&]() -> ViewState {
        PictureWindowModel* m = model();
        const ViewState* v = m ? m->canvasView() : nullptr;
        if (v) return *v;
        ViewState none;
        none.zoom = 0;
        return none;
    };

    // 10, 11, 12.
    SelfTest::check(view().zoom > 0, "the canvas shows the picture");
    {
        // Either answer will do: the key names the Brush, or the Brush is already the current
        // tool.
        PictureWindowModel* m = model();
        const Tool* picked = m ? m->toolForKey("b", false) : nullptr;
        SelfTest::check(m && (picked == m->brushTool.get() || m->tool == m->brushTool.get()), "B picks the Brush");
    }

    // 13, 14. A red brush stroke; the press reaching the Brush is 12.
    driver.selectTool(window, Tools::brush);
    if (PictureWindowModel* m = model()) {
        baseBrush(m->brushTool->brush, 20);
        m->brushTool->brush.mode = BlendMode::normal;
        m->setForeColour(baseRed);
    }
    // The stroke runs along y 30 and passes 60, 30, the pixel read below. It lies outside the
    // square, which starts at 100, 80, so the layer must also take paint beyond its earlier
    // bounds.
    driver.drag(window, {30, 30}, {90, 30}, 0);
    settle();
    {
        PictureWindowModel* m = model();
        SelfTest::check(m && m->tool == m->brushTool.get() && squarePixel(60, 30) == baseRed,
                        "a press uses the tool picked");
    }
    SelfTest::check(squarePixel(60, 30) == baseRed, "the Brush paints red on the active layer");
    SelfTest::check(undoTitle() == "Brush", "the stroke is one step, \"Brush\" (" + undoTitle() + ")");

    // 15 to 17. The Eraser, Undo and Redo.
    driver.selectTool(window, Tools::eraser);
    if (PictureWindowModel* m = model()) baseBrush(m->eraserTool->brush, 30);
    // This stroke crosses the red one at 60, 30, so that single pixel shows whether the paint is
    // there through the Eraser, Undo and Redo.
    driver.drag(window, {60, 10}, {60, 50}, 0);
    settle();
    SelfTest::check(baseTransparent(squarePixel(60, 30)), "the Eraser rubs the paint out to transparency");
    // Must take back the Eraser's stroke alone: had the Brush's stroke gone as well, the pixel
    // would not be red.
    driver.perform(window, Cmd::undoStep);
    SelfTest::check(squarePixel(60, 30) == baseRed, "Undo brings the paint back (" + SelfTest::hexLower(squarePixel(60, 30)) +
                                                        ", next to undo " + undoTitle() + ")");
    driver.perform(window, Cmd::redoStep);
    SelfTest::check(baseTransparent(squarePixel(60, 30)), "Redo rubs it out again");

    // 18 to 21. Colours.
    const auto colours = [&] {
        PictureWindowModel* m = model();
        return m ? std::make_pair(m->foreColour, m->backColour) : std::make_pair(0u, 0u);
    };
    driver.selectTool(window, Tools::eyedropper);
    // A drag that ends where it starts is a click. The point lies inside the square, which covers
    // 100 to 220 across and 80 to 170 down.
    driver.drag(window, {150, 120}, {150, 120}, 0);
    SelfTest::check(colours().first == baseBlue, "the Eyedropper takes the square's blue");
    // Black is set first, so that the white found afterwards must come from the Eyedropper and not
    // from an earlier background colour.
    if (PictureWindowModel* m = model()) m->setBackColour(baseBlack);
    // The point 10, 290 is clear of the square and of the strokes, so the white below shows there.
    // The foreground must keep its blue.
    driver.drag(window, {10, 290}, {10, 290}, KeyCombo::optionFlag);
    SelfTest::check(colours() == std::make_pair(baseBlue, baseWhite),
                    "Alt with the Eyedropper takes the white as the background colour");
    if (PictureWindowModel* m = model()) m->swapColours();
    SelfTest::check(colours() == std::make_pair(baseWhite, baseBlue), "swapping the colours");
    if (PictureWindowModel* m = model()) m->defaultColours();
    SelfTest::check(colours() == std::make_pair(baseBlack, baseWhite), "the default colours");

    // 22 to 24. Move and nudge.
    driver.selectTool(window, Tools::move);
    // The square goes from 100, 80 to 120, 90 and now ends at 240, 180. So 225, 95, which was
    // outside before, turns blue, and 105, 85, which was inside, turns transparent.
    driver.drag(window, {150, 120}, {170, 130}, 0);
    SelfTest::check(squarePixel(225, 95) == baseBlue && baseTransparent(squarePixel(105, 85)),
                    "the Move tool moves the square by 20, 10 (" + SelfTest::hexLower(squarePixel(225, 95)) + ", " +
                        SelfTest::hexLower(squarePixel(105, 85)) + ", bounds " + squareBounds() + ")");
    SelfTest::check(undoTitle() == "Move", "the move is one step (" + undoTitle() + ")");
    driver.press(window, "\xEF\x9C\x83", 124, 0); // the right arrow, U+F703
    // After the move the square's last column is 239; one pixel to the right makes it 240, so a
    // blue pixel there proves the nudge.
    SelfTest::check(squarePixel(240, 95) == baseBlue && undoTitle() == "Nudge",
                    "the right arrow nudges it a pixel (" + SelfTest::hexLower(squarePixel(240, 95)) + ", " + undoTitle() +
                        ", bounds " + squareBounds() + ")");

    // 25, 26. The Rectangular Marquee.
    const auto selection = [&]() -> SelectionPtr {
        PictureWindowModel* m = model();
        return m ? m->doc().selection : nullptr;
    };
    driver.selectTool(window, Tools::marquee);
    // The rectangle spans 20 to 120 across and 20 to 100 down, so 60, 60 must be fully selected
    // (255) and 150, 150 not at all.
    driver.drag(window, {20, 20}, {120, 100}, 0);
    {
        const SelectionPtr s = selection();
        SelfTest::check(s && s->at(60, 60) == 255 && s->at(150, 150) == 0, "the Rectangular Marquee selects");
    }
    driver.drag(window, {300, 250}, {300, 250}, 0);
    SelfTest::check(!selection(), "a click with the Marquee lets the selection go");

    // 27 to 29. New, Duplicate and Delete Layer.
    const auto layerCount = [&] {
        PictureWindowModel* m = model();
        return m ? m->doc().layers.size() : size_t(0);
    };
    const auto activeName = [&] {
        PictureWindowModel* m = model();
        return m && m->doc().active ? m->doc().active->name : std::string();
    };
    // Counted before the commands, so the three checks below compare with the same start: one
    // more, two more, then one more again.
    const size_t n = layerCount();
    driver.perform(window, Cmd::newLayer);
    SelfTest::check(layerCount() == n + 1 && activeName() == "Layer 1" && undoTitle() == "New Layer",
                    "New Layer (" + activeName() + ")");
    driver.perform(window, Cmd::duplicateLayer);
    SelfTest::check(layerCount() == n + 2 && activeName() == "Layer 1 copy", "Duplicate Layer");
    // The copy is the active layer after Duplicate Layer, so it is the one to go and "Layer 1"
    // stays.
    driver.perform(window, Cmd::deleteLayer);
    SelfTest::check(layerCount() == n + 1, "Delete Layer");

    // 30 to 36. The new layer arranged, its opacity, blend mode, visibility and name.
    LayerPtr layerOne;
    // The last entry in the list is the top layer. Its name is tested before it is taken, so that
    // the commands below do not change some other layer.
    if (PictureWindowModel* m = model(); m && !m->doc().layers.empty() && m->doc().layers.back()->name == "Layer 1")
        layerOne = m->doc().layers.back();
    if (!layerOne) {
        SelfTest::check(false, "the new layer is on top after Delete Layer");
    } else {
        // Looked up again for each use and tested for null, so a window that goes away half way
        // leads to failed checks instead of a bad pointer.
        const auto host = [&]() -> LayerPanelHost* {
            PictureWindowModel* m = model();
            return m ? m->layerHost : nullptr;
        };
        // Gives -1 when the layer or the window is gone, which cannot equal a place expected
        // below.
        const auto indexOf = [&]() -> int64_t {
            PictureWindowModel* m = model();
            if (!m) return -1;
            const auto& layers = m->doc().layers;
            const auto at = std::find(layers.begin(), layers.end(), layerOne);
            return at == layers.end() ? -1 : int64_t(at - layers.begin());
        };
        // Made active first, so that the arranging commands act on this layer whichever one Delete
        // Layer left active.
        if (LayerPanelHost* h = host()) h->activate(layerOne);
        // With three layers the new one is at place 2, goes down to 1 here and returns to 2 with
        // Bring to Front.
        driver.perform(window, Cmd::sendBackward);
        SelfTest::check(indexOf() == int64_t(layerCount()) - 2, "Send Backward moves the layer down one");
        driver.perform(window, Cmd::bringToFront);
        SelfTest::check(indexOf() == int64_t(layerCount()) - 1, "Bring to Front");
        if (LayerPanelHost* h = host()) h->setOpacity(0.5, true);
        SelfTest::check(std::abs(layerOne->opacity - 0.5) <= 1e-9 && undoTitle() == "Opacity",
                        "the layer's opacity, one step");
        if (LayerPanelHost* h = host()) h->setBlend(BlendMode::multiply);
        SelfTest::check(layerOne->blend == BlendMode::multiply && undoTitle() == "Blend Mode",
                        "the layer's blend mode");
        if (LayerPanelHost* h = host()) h->setVisible(layerOne, false);
        SelfTest::check(!layerOne->visible && undoTitle() == "Hide Layer", "hiding the layer");
        if (LayerPanelHost* h = host()) h->renameLayer(layerOne, "Renamed");
        SelfTest::check(layerOne->name == "Renamed", "renaming the layer");
    }

    // 37. Picking the square's layer again.
    {
        PictureWindowModel* m = model();
        const LayerPtr squareLayer = m ? square(m->doc(), squareId) : nullptr;
        if (squareLayer && m->layerHost) m->layerHost->activate(squareLayer);
        // The model is fetched again after the change, so the check reads the window as it is now.
        m = model();
        SelfTest::check(m && m->doc().active && m->doc().active->id == squareId, "picking a layer");
    }

    // 38 to 41. Zoom and the view's rotation.
    const auto zoomTo = [&](double zoom) {
        // Zooms about the middle of the view, so the point at the centre is the fixed one.
        if (PictureWindowModel* m = model()) {
            const ViewState v = view();
            m->setCanvasZoom(zoom, {v.boundsWidth / 2, v.boundsHeight / 2});
        }
    };
    driver.perform(window, Cmd::zoomToFit);
    const double fitted = view().zoom;
    // Takes the first stop clearly above the fitted zoom. The margin of 0.1% skips a stop that
    // equals the fitted zoom but for rounding, which would make Zoom In do nothing; 64 is used
    // when no stop is larger.
    const auto next = std::find_if(ViewMaths::stops.begin(), ViewMaths::stops.end(), [&](double s) { return s > fitted * 1.001; });
    zoomTo(next == ViewMaths::stops.end() ? 64 : *next);
    SelfTest::check(view().zoom > fitted, "Zoom In");
    zoomTo(1);
    SelfTest::check(std::abs(view().zoom - 1) <= 1e-9, "100%");
    // The angle is read anew on each turn: 0 + 15, then 15 + 15 = 30.
    for (int turn = 0; turn < 2; ++turn)
        if (PictureWindowModel* m = model()) m->rotateCanvas(view().angle + 15);
    SelfTest::check(std::abs(view().angle - 30) <= 1e-6, "Rotate View 15\u00B0 twice is 30\u00B0");
    driver.selectTool(window, Tools::rotateView);
    // Relies on the 30 degrees left by the turns above, without which an upright view would prove
    // nothing.
    driver.press(window, "\x1B", 53, 0);
    SelfTest::check(view().angle == 0, "Esc with Rotate View: upright again");

    // 42, 43. Snapping to the picture's edges.
    driver.perform(window, Cmd::zoomToFit);
    // Snapping is switched on for these two checks whatever the user's setting, and the setting is
    // put back after them.
    const double snapKept = Prefs::get("view.snap", 1);
    Prefs::set("view.snap", 1);
    {
        const ViewState v = view();
        // Turns a distance of 3 on the screen into picture units, so the value is equally near the
        // edge at whatever zoom the fit gave. With zoom 1 and backing 2 it is 3 / 0.5 = 6. The
        // floor of 0.01 prevents a division by zero, and a missing backing counts as 2.
        const double d = 3 / std::max(0.01, v.zoom / (v.backing > 0 ? v.backing : 2));
        PictureWindowModel* m = model();
        const std::vector<Guide> guides = m ? m->doc().guides : std::vector<Guide>{};
        const Snapping snapping{v, guides, ViewAidSettings::current()};
        const std::optional<double> snapped = snapping.snapValue(d, true, true);
        SelfTest::check(snapped && *snapped == 0, "snapping pulls a value near the edge onto it");
        const double width = m ? double(m->doc().width()) : 0;
        // An edge that stops short of the right side by d needs a shift of exactly +d: with a
        // width of 400 and d of 6, the edge at 394 moves by 6.
        const double edge[] = {width - d};
        SelfTest::check(std::abs(snapping.snapShift(edge, true) - d) <= 1e-9,
                        "snapping shifts a moved edge onto the picture's edge");
    }
    Prefs::set("view.snap", snapKept >= 0.5 ? 1 : 0);

    // 44. The options of ten tools.
    int described = 0;
    for (ToolId row : {Tools::brush, Tools::eraser, Tools::move, Tools::eyedropper, Tools::hand, Tools::zoom,
                       Tools::rotateView, Tools::marquee, Tools::lasso, Tools::wand}) {
        PictureWindowModel* m = model();
        const ToolPtr tool = m ? m->toolByField(row) : nullptr;
        // A tool that is not found is passed over without a check of its own; the count then stays
        // below 10 and the check after the loop fails.
        if (!tool) continue;
        const std::vector<OptionItem> items = ToolOptions::items(tool, window).value_or(std::vector<OptionItem>{});
        // A set drops repeated ids, so equal sizes prove that each option's id is different.
        std::set<std::string> ids;
        for (const OptionItem& item : items) ids.insert(item.id);
        if (items.empty() || ids.size() != items.size())
            SelfTest::check(false, "the options of the " + tool->name + " are described, each with its own name");
        else
            ++described;
    }
    SelfTest::check(described == 10, "the options of the 1.00 tools are described (Brush, Eraser, Move, Eyedropper, Hand, "
                          "Zoom, Rotate View, Marquee, Lasso, Magic Wand)");

    // 45, 46. The menus as data.
    const std::vector<MenuEntry> bar = MenuSpec::menuBar();
    std::vector<std::string> titles;
    for (const MenuEntry& menu : bar) titles.push_back(menu.title);
    // Compares the whole list, so a menu missing, added or out of order fails.
    SelfTest::check(titles == menuOrder(), "the menus as data, in Photoshop's order");
    const std::vector<MenuCommandPath> commands = MenuSpec::commands(bar);
    // The action must end in a colon. The test for an empty action comes before back(), which may
    // not be called on an empty string.
    const bool named = std::all_of(commands.begin(), commands.end(), [](const MenuCommandPath& c) {
        return !c.item.title.empty() && !c.item.action.empty() && c.item.action.back() == ':';
    });
    // An empty list would pass the naming test, so the lower limit on the count is needed as well.
    // More commands than 151 are accepted.
    SelfTest::check(commands.size() >= 151 && named,
                    std::to_string(commands.size()) + " menu commands, each with its action");

    driver.close(window);
}

} // namespace vintor::SharedChecks
