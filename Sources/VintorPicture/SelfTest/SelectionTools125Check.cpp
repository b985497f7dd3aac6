// The one-click selections: Object Selection, Sky and Focus Area measured on
// made-up pictures, Smooth on a hand-made selection byte by byte, then the
// Object Selection tool on a window (its key, its toolbox slot, one drag as
// one step) and the Select menu's items for the other three.

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Pixels/Raster.hpp"
#include "VintorEngine/Segment/Selecting.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Panels/Toolbox.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/ActionWindowSide.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Shared/Tools/SmartTools.hpp"
#include "VintorPicture/Shared/Tools/WandTool.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vintor::SelfTest {

namespace {

// One random sequence for all three pictures, in the order object, sky, focus.
struct OneClickDraws {
    // A fixed seed gives the same pictures on every run. Since all three share the sequence, one
    // draw more or less in an earlier picture changes the later ones as well.
    uint32_t s = 5;
    // Unsigned arithmetic wraps at 32 bits, which this sequence relies on. From 5 the first step
    // gives 1222621274.
    void step() { s = s * 1103515245u + 12345u; }
    uint32_t draw(uint32_t n) {
        step();
        // The low 8 bits are dropped because they repeat in short cycles in such a sequence. The
        // result is 0 to n - 1, so n must not be 0. The first draw(40) is 4775864 % 40, which is
        // 24.
        return (s >> 8) % n;
    }
};

bool oneClickInDisc(int64_t x, int64_t y) {
    const int64_t dx = x - 200, dy = y - 150;
    // 3599 leaves out points at exactly 60: (259, 150) gives 3481 and is inside, (260, 150) gives
    // 3600 and is not. The disc thus spans x 141 to 259 and y 91 to 209.
    return dx * dx + dy * dy <= 3599;
}

// A red disc of radius 60 about (200, 150) on grey noise.
Bitmap32 oneClickObject(OneClickDraws& draws) {
    Bitmap32 picture(400, 300);
    for (int64_t y = 0; y < 300; ++y)
        for (int64_t x = 0; x < 400; ++x) {
            if (!oneClickInDisc(x, y)) {
                // Multiplying by 0x010101 adds the same amount to all three channels. They run
                // from 100 to 139, so none carries into the next. With the first draw of 24 the
                // first pixel is grey 124.
                picture(x, y) = 0xFF646464u + draws.draw(40) * 0x010101u;
                continue;
            }
            const uint32_t r = draws.draw(20);
            // Green takes four bits of the state where they already stand, adding 0 to 15 to its
            // 32. Red runs from 190 to 209, so neither channel overflows.
            draws.step();
            picture(x, y) = 0xFFBE2028u + (r << 16) + (draws.s & 0xF00u);
        }
    return picture;
}

// Runs between rows 111 and 149, as the cast cuts the wave toward zero. The sky check uses the
// same function for its limits.
int64_t oneClickHorizon(int64_t x) { return 130 + int64_t(20.0 * std::sin(double(x) / 30.0)); }

// A blue gradient over noisy land below a wavy horizon.
Bitmap32 oneClickSky(OneClickDraws& draws) {
    Bitmap32 picture(400, 300);
    for (int64_t y = 0; y < 300; ++y)
        for (int64_t x = 0; x < 400; ++x) {
            if (y < oneClickHorizon(x)) {
                // Red falls from 150 and green from 190 on the way down, while blue stays at 245.
                // The sky takes no draws, so the sequence moves on only for land pixels.
                const uint32_t r = uint32_t(150 - y / 3), g = uint32_t(190 - y / 4);
                picture(x, y) = 0xFF000000u | (r << 16) | (g << 8) | 245u;
                continue;
            }
            // Drawn in three statements on purpose: inside one expression the order of the calls
            // would be left to the compiler, and the picture could differ.
            const uint32_t r = draws.draw(60);
            const uint32_t g = draws.draw(50);
            const uint32_t b = draws.draw(40);
            picture(x, y) = 0xFF50371Eu + (r << 16) + (g << 8) + b;
        }
    return picture;
}

// Grey noise, sharp on the left half and blurred (sigma 6) on the right.
Bitmap32 oneClickFocus(OneClickDraws& draws) {
    std::vector<float> sharp(400 * 300);
    for (float& v : sharp) v = float(draws.draw(140) + 60);
    // The whole picture is blurred before the halves are joined, so the right half has no border
    // effect of its own at column 200.
    std::vector<float> blurred = sharp;
    Raster::gaussianBlur(blurred.data(), 400, 300, 6);
    Bitmap32 picture(400, 300);
    for (int64_t y = 0; y < 300; ++y)
        for (int64_t x = 0; x < 400; ++x) {
            const float v = (x < 200 ? sharp : blurred)[size_t(y * 400 + x)];
            const uint32_t grey = uint32_t(std::clamp<int64_t>(int64_t(v), 0, 255));
            picture(x, y) = 0xFF000000u | grey * 0x010101u;
        }
    return picture;
}

// A 200 x 100 rectangle with a thin spike to the right and a pin hole inside.
SelectionPtr oneClickSmoothed() {
    // Coverage is one byte a pixel, stored row by row, 400 to a row. The spike is row 150 alone,
    // from x 300 to 339; the hole is 3 x 3 about (150, 150).
    auto sel = std::make_shared<Selection>(400, 300);
    for (int64_t y = 100; y <= 199; ++y)
        for (int64_t x = 100; x <= 299; ++x) sel->a[y * 400 + x] = 255;
    for (int64_t x = 300; x <= 339; ++x) sel->a[150 * 400 + x] = 255;
    for (int64_t y = 149; y <= 151; ++y)
        for (int64_t x = 149; x <= 151; ++x) sel->a[y * 400 + x] = 0;
    return sel;
}

// A selection made by the engine; one that throws selects nothing.
SelectionPtr oneClickRun(const std::function<SelectionPtr()>& make) {
    // An exception becomes an empty result, which oneClickShare counts as nothing selected. That
    // check then fails and the ones after it still run.
    try {
        return make();
    } catch (...) {
        return nullptr;
    }
}

// Selected pixels (coverage 128 or more) over the pixels where counts holds.
double oneClickShare(const SelectionPtr& sel, const std::function<bool(int64_t, int64_t)>& counts) {
    // Only pixels where counts holds enter the sum, so each caller picks the area it judges. No
    // selection gives 0, and so does an area without pixels, instead of a division by zero.
    int64_t all = 0, selected = 0;
    for (int64_t y = 0; y < 300; ++y)
        for (int64_t x = 0; x < 400; ++x) {
            if (!counts(x, y)) continue;
            ++all;
            if (sel && sel->at(x, y) >= 128) ++selected;
        }
    return all == 0 ? 0 : double(selected) / double(all);
}

// The nearest whole percentage, halves away from zero.
std::string oneClickPc(double fraction) { return std::to_string(std::lround(fraction * 100)) + "%"; }

double oneClickDiscShare(const SelectionPtr& sel) { return oneClickShare(sel, oneClickInDisc); }

} // namespace

void selectionTools125(CheckDriver& driver) {
    section("Object Selection, Sky, Focus Area, Smooth (" + VintorFile::appName + " 1.24)");
    const CancelToken& never = *CancelToken::none();
    OneClickDraws draws;
    const Bitmap32 objectPicture = oneClickObject(draws);
    const Bitmap32 skyPicture = oneClickSky(draws);
    const Bitmap32 focusPicture = oneClickFocus(draws);

    const SelectionPtr object =
        oneClickRun([&] { return Selecting::object(objectPicture, RectI(120, 70, 160, 160), never, {}); });
    const double inObject = oneClickDiscShare(object);
    // The rest of the same box, 120 to 279 by 70 to 229, without the disc. What lies outside the
    // box is not measured.
    const double ground = oneClickShare(object, [](int64_t x, int64_t y) {
        return x >= 120 && x <= 279 && y >= 70 && y <= 229 && !oneClickInDisc(x, y);
    });
    check(inObject > 0.85 && ground < 0.1,
          "Object Selection: a box round an object selects the object, not the ground round it in the box (object " +
              oneClickPc(inObject) + ", ground in the box " + oneClickPc(ground) + ")");

    const SelectionPtr sky = oneClickRun([&] { return Selecting::sky(skyPicture, never, {}); });
    // Rows within 3 of the horizon count neither as sky nor as land, so a slightly soft or shifted
    // edge does no harm.
    const double skyShare = oneClickShare(sky, [](int64_t x, int64_t y) { return y < oneClickHorizon(x) - 3; });
    const double land = oneClickShare(sky, [](int64_t x, int64_t y) { return y > oneClickHorizon(x) + 3; });
    check(skyShare > 0.85 && land < 0.05, "Select > Sky selects the sky down to the horizon and not the land (sky " +
                                              oneClickPc(skyShare) + ", land " + oneClickPc(land) + ")");

    const SelectionPtr focus = oneClickRun([&] { return Selecting::focus(focusPicture, 50, never, {}); });
    // Columns 180 to 220 are left out on either side of the border at 200, where whatever is
    // measured over a neighbourhood takes in both halves.
    const double sharp = oneClickShare(focus, [](int64_t x, int64_t) { return x <= 179; });
    const double blurred = oneClickShare(focus, [](int64_t x, int64_t) { return x >= 221; });
    check(sharp > 0.6 && blurred < 0.2,
          "Select > Focus Area selects what is sharp and not what is blurred (sharp " + oneClickPc(sharp) + ", blurred " +
              oneClickPc(blurred) + ")");

    const SelectionPtr hand = oneClickSmoothed();
    const SelectionPtr smooth = oneClickRun([&] { return Selecting::smooth(*hand, 5); });
    // Probes the spike, the middle of the hole, the top-left corner and the solid inside, in that
    // order. The last one guards against a result that simply took everything off.
    check(smooth && smooth->at(320, 150) == 0 && smooth->at(150, 150) == 255 && smooth->at(100, 100) == 0 &&
              smooth->at(200, 150) == 255,
          "Select > Modify > Smooth takes off a thin spike, fills a pin hole and rounds the corners");

    auto doc = SharedChecks::newDocument(400, 300, "Objects");
    auto background = SharedChecks::newLayer(*doc, "Background");
    background->pixels->writeRect(0, 0, objectPicture);
    SharedChecks::finish(*doc, {background}, background);
    const CheckWindow window = driver.show(doc);
    PictureWindowModel* c = driver.model(window);
    if (!c) {
        check(false, "a picture for Object Selection opens");
        return;
    }

    const Tool* objectTool = c->toolByField(Tools::objectSelect).get();
    // W is tried before the tool is chosen outright, so that keyed shows what the key alone
    // picked.
    if (Tool* keyTool = c->toolForKey("w", false)) c->selectTool(keyTool);
    const bool keyed = objectTool && c->tool == objectTool;
    bool grouped = false;
    if (const ToolboxView* toolbox = QtCheckDriver::widgets(window).toolbox) {
        const Tool* quick = c->toolByField(Tools::quickSelect).get();
        const Tool* wand = c->toolByField(Tools::wand).get();
        for (const std::vector<ToolPtr>& slot : toolbox->toolSlots()) {
            const auto holds = [&slot](const Tool* tool) {
                return std::any_of(slot.begin(), slot.end(), [tool](const ToolPtr& t) { return t.get() == tool; });
            };
            // All three must be in the same slot, since sharing a button is what is being tested.
            if (objectTool && holds(objectTool) && holds(quick) && holds(wand)) grouped = true;
        }
    }
    // Chosen again directly, so the drag is still tried with the right tool if the key picked
    // another.
    if (ToolPtr chosen = c->toolByField(Tools::objectSelect)) c->selectTool(chosen.get());
    const DocStatePtr beforeDrag = c->doc().history().current();
    // From (120, 70) to (280, 230) is the same 160 x 160 box the engine was given above, on the
    // same picture, so the same share of the disc is expected.
    drag(window, {120, 70}, {280, 230}, 1, 8);
    // The selection is found under the busy sheet; its step ends the wait.
    wait(30, [&driver, &window, beforeDrag] {
        // The model is asked for anew on each turn, and a window that has gone ends the wait. A
        // new history state alone is not enough: the busy sheet must have closed too, before the
        // window is used again.
        const PictureWindowModel* now = driver.model(window);
        return !now || (now->doc().history().current() != beforeDrag && BusySheet::running == 0);
    });

    // Fetched again because events ran during the wait; what follows copes with null.
    c = driver.model(window);
    const double dragged = c ? oneClickDiscShare(c->doc().selection) : 0;
    const std::string step = c ? c->doc().history().undoTitle() : std::string();
    QWidget* shown = QtCheckDriver::widgets(window).window;
    // Only asks whether the items are there; none of them is run.
    const bool menus = ActionMenus::item("Select/Sky", shown) && ActionMenus::item("Select/Focus Area", shown) &&
                       ActionMenus::item("Select/Modify/Smooth", shown);
    shot(shown, "13a object selection");
    check(keyed && grouped && dragged > 0.85 && step == "Object Selection" && menus,
          "the Object Selection tool (W, with Quick Selection and the Magic Wand) selects what a box is dragged "
          "round, as one step; Sky, Focus Area and Smooth are in the Select menu (object " +
              oneClickPc(dragged) + ", step " + step + ", menus " + (menus ? "true" : "false") + ")");

    if (c && c->moveTool) c->selectTool(c->moveTool.get());
    driver.close(window);
    flushDeletions();
}

} // namespace vintor::SelfTest
