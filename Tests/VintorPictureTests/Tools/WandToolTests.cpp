// The Magic Wand and the Eyedropper clicked and dragged on the canvas of a real
// window: which plane the wand reads, its tolerance, contiguity and smoothing,
// the press keys' combining modes, the feather, its one step; the colours the
// eyedropper takes on a click, with Alt and along a drag.

#include "ToolWindow.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Shared/Tools/WandTool.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QCoreApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Each layer and mask built here has this size. Coverage is indexed as y * wtW + x, so a picture
// of another size could not be compared by the helpers below.
constexpr int64_t wtW = 40, wtH = 20;
constexpr uint32_t wtRed = 0xFFFF0000u, wtBlue = 0xFF0000FFu, wtGreen = 0xFF00FF00u, wtWhite = 0xFFFFFFFFu;

// v must be 0 to 255. The multiplication copies it into red, green and blue, so 100 (0x64) gives
// 0xFF646464; a larger v would spill into the alpha bits.
uint32_t wtGrey(int v) { return 0xFF000000u | uint32_t(v) * 0x010101u; }

std::shared_ptr<RasterLayer> wtLayer(const std::function<uint32_t(int64_t, int64_t)>& colour) {
    return paintedLayer(wtW, wtH, colour);
}

// Red on the left half, blue on the right.
std::shared_ptr<RasterLayer> wtHalves() {
    return wtLayer([](int64_t x, int64_t) { return x < wtW / 2 ? wtRed : wtBlue; });
}

// The square is 6 x 6 with its right and bottom edges excluded. With left 17 and top 7 it covers
// columns 17 to 22 and rows 7 to 12, so it straddles the border of the halves at column 20.
bool wtInSquare(int64_t x, int64_t y, int64_t left, int64_t top) {
    return x >= left && x < left + 6 && y >= top && y < top + 6;
}

// Clear but for a green square across the middle of the halves below.
std::shared_ptr<RasterLayer> wtGreenSquare() {
    return wtLayer([](int64_t x, int64_t y) { return wtInSquare(x, y, 17, 7) ? wtGreen : 0u; });
}

// Builds a new selection with one byte a pixel, 0 for outside and 255 for fully selected, by
// asking the callback row by row.
SelectionPtr wtMask(const std::function<uint8_t(int64_t, int64_t)>& cover) {
    auto s = std::make_shared<Selection>(wtW, wtH);
    for (int64_t y = 0; y < wtH; ++y)
        for (int64_t x = 0; x < wtW; ++x) s->a[y * wtW + x] = cover(x, y);
    return s;
}

// The range is half open: wtColumns(0, 10) selects columns 0 to 9, and wtColumns(0, wtW) the whole
// picture.
SelectionPtr wtColumns(int64_t from, int64_t to) {
    return wtMask([=](int64_t x, int64_t) { return uint8_t(x >= from && x < to ? 255 : 0); });
}

// Every byte of the document's selection against the expected coverage (none: all 0).
::testing::AssertionResult sameCover(const SelectionPtr& got, const SelectionPtr& want) {
    for (int64_t y = 0; y < wtH; ++y)
        for (int64_t x = 0; x < wtW; ++x) {
            // A null selection and one with only zero bytes compare as equal here, so a test that
            // cares whether the selection is gone has to check the pointer as well.
            const int g = got ? got->a[y * wtW + x] : 0, w = want ? want->a[y * wtW + x] : 0;
            if (g != w)
                return ::testing::AssertionFailure()
                       << "at (" << x << ", " << y << ") coverage " << g << ", expected " << w;
        }
    return ::testing::AssertionSuccess();
}

// Each test calls open() to get a window with the wand chosen, then drives it with click() or
// send(). Tests that loop over cases call shut() after each one, so that the next case starts with
// a new window and default settings; TearDown() covers the last window or a test that left early.
class WandWindow : public ToolWindowTest {
protected:
    // A window takes the wand's settings from the one closed last: each starts from the defaults.
    void open(std::vector<LayerPtr> layers) {
        openLayers(std::move(layers), wtW, wtH);
        wand = toolOf<WandTool>(Tools::wand);
        dropper = toolOf<EyedropperTool>(Tools::eyedropper);
        // A failed ASSERT leaves only this function, not the test that called it.
        ASSERT_TRUE(wand && dropper);
        // This must come before the smoothing is turned off, since it replaces the whole
        // selectOptions. With antialias off, the expected masks can be plain 0 or 255. Tests set
        // their own options after open() for the same reason.
        defaults();
        c->selectOptions.antialias = false;
        use(*wand);
    }

    // The defaults go back into the settings as the window closes, for whatever runs next.
    void shut() {
        // The settings are written through c and the wand, so this has to happen before the window
        // closes. Once c is null a second call, such as TearDown() after a loop's own shut(),
        // skips the reset.
        if (c && wand) defaults();
        closeAllPictures();
        c = nullptr;
    }

    void TearDown() override { shut(); }

    // The wand's values come from a newly made tool instead of being repeated here, so the tests
    // follow a change of its defaults.
    void defaults() {
        const WandTool fresh;
        wand->tolerance = fresh.tolerance;
        wand->contiguous = fresh.contiguous;
        wand->allLayers = fresh.allLayers;
        c->selectOptions = SelectOptions{};
    }

    void use(Tool& tool) {
        c->selectTool(&tool);
        ASSERT_EQ(c->tool, &tool);
    }

    // A mouse event on the canvas at the centre of document pixel (x, y).
    void send(QEvent::Type type, double x, double y, Qt::KeyboardModifiers mods = {}, bool held = true) {
        // Adding half a pixel aims at the middle of the pixel, so rounding in the view conversion
        // can't tip the click into a neighbour.
        const ToolPoint v = c->toView({x + 0.5, y + 0.5});
        const QPointF at(v.x, v.y);
        // Qt's convention: a move names no button of its own and only reports those held down,
        // while a release names its button but no longer lists it as held. The parameter held
        // hides the fixture's document of the same name inside this method.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease || !held ? Qt::MouseButtons() : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent event(type, at, c->canvas->mapToGlobal(at), button, buttons, mods);
        // sendEvent delivers at once and returns after the handlers have run, so the event can
        // live on the stack and the test can check the result on its next line.
        QCoreApplication::sendEvent(c->canvas, &event);
    }

    void click(double x, double y, Qt::KeyboardModifiers mods = {}) {
        send(QEvent::MouseButtonPress, x, y, mods);
        send(QEvent::MouseButtonRelease, x, y, mods);
    }

    // Commits the selection as a step of its own, so an undo after a wand click comes back to it.
    // Count steps() after this call, not before.
    void select(SelectionPtr s) {
        held->selection = std::move(s);
        held->history().commit("Select");
    }

    std::shared_ptr<WandTool> wand;
    std::shared_ptr<EyedropperTool> dropper;
};

} // namespace

// What the wand reads

TEST_F(WandWindow, TheWandReadsTheEditedPlaneOrTheWholePictureAsAsked) {
    const auto outsideSquare = [](int64_t x, int64_t y) { return uint8_t(wtInSquare(x, y, 17, 7) ? 0 : 255); };
    // The red half without the part the green square hides, which is columns 17 to 19 of rows 7 to
    // 12: 400 - 18 = 382 pixels.
    const auto redOutsideSquare = [](int64_t x, int64_t y) {
        return uint8_t(x < wtW / 2 && !wtInSquare(x, y, 17, 7) ? 255 : 0);
    };
    const auto square = [](int64_t x, int64_t y) { return uint8_t(wtInSquare(x, y, 17, 7) ? 255 : 0); };
    struct Case {
        const char* name;
        bool allLayers;
        bool groupOnTop;
        bool editMask;
        int64_t x, y;
        std::function<uint8_t(int64_t, int64_t)> want;
    };
    // Each expected region is connected, so these cases depend on the plane that is read and not
    // on the contiguous setting.
    const Case cases[] = {
        // The clear area of the layer, not the red showing through it.
        {"clear area of the layer", false, false, false, 2, 2, outsideSquare},
        {"the layer's own square", false, false, false, 18, 8, square},
        {"all layers", true, false, false, 2, 2, redOutsideSquare},
        {"a group is no plane", false, true, false, 2, 2, redOutsideSquare},
        // The mask: white but for a black band of columns 30 and up.
        {"the edited mask", false, false, true, 2, 2, [](int64_t x, int64_t) { return uint8_t(x < 30 ? 255 : 0); }},
        {"all layers over the mask", true, false, true, 2, 2, redOutsideSquare},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto top = wtGreenSquare();
        // The mask starts white everywhere, and the fill blackens the 10 columns from 30 to 39.
        if (k.editMask) {
            top->mask = std::make_shared<Tiles>(wtWhite);
            top->mask->fill(RectI(30, 0, 10, wtH), wtGrey(0));
        }
        open({wtHalves(), top});
        // The group goes in after opening and becomes the active layer, which leaves the wand
        // without pixels of its own to read; the expected result is then that of the whole
        // picture.
        if (k.groupOnTop) held->active = held->add(std::make_shared<GroupLayer>());
        held->editMask = k.editMask;
        wand->allLayers = k.allLayers;
        // The colours in these pictures differ by far more than 10 in some channel, so the
        // region's edges are exact.
        wand->tolerance = 10;
        // Taken after the window is set up, so that the difference below counts the click alone.
        const int64_t before = steps();
        click(double(k.x), double(k.y));
        EXPECT_TRUE(sameCover(held->selection, wtMask(k.want)));
        EXPECT_EQ(steps(), before + 1);
        EXPECT_EQ(held->history().undoTitle(), "Magic Wand");
        shut();
    }
}

TEST_F(WandWindow, OnTheQuickMaskTheWandReadsTheMasksGrey) {
    open({wtLayer([](int64_t, int64_t) { return wtWhite; })});
    // Columns 0 to 9 become the white part of the quick mask. The layer is white throughout, so
    // reading the wrong plane would select all 40 columns instead of 10.
    select(wtColumns(0, 10));
    Commands::run(Cmd::toggleQuickMask, *c);
    ASSERT_TRUE(held->quickMask);
    click(3, 3);
    EXPECT_TRUE(sameCover(held->selection, wtColumns(0, 10))) << "the white of the mask, not the white layer";
    EXPECT_EQ(held->history().undoTitle(), "Magic Wand");
    EXPECT_TRUE(held->quickMask) << "the quick mask stays on";

    // The same click now reads the picture, whose single colour fills the canvas, and replaces the
    // selection.
    wand->allLayers = true;
    click(3, 3);
    EXPECT_TRUE(sameCover(held->selection, wtColumns(0, wtW))) << "all layers: the white picture";
}

// Tolerance, contiguity and smoothing

TEST_F(WandWindow, ContiguousKeepsToTheRegionUnderTheClick) {
    struct Case {
        bool contiguous;
        bool secondSquare;
    };
    // The click lands in the square at (2, 2). The equal one at (30, 10) is separated from it by
    // white and may only be selected when contiguous is off.
    for (const Case& k : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(k.contiguous ? "contiguous" : "everywhere");
        open({wtLayer([](int64_t x, int64_t y) {
            return wtInSquare(x, y, 2, 2) || wtInSquare(x, y, 30, 10) ? wtRed : wtWhite;
        })});
        wand->contiguous = k.contiguous;
        click(4, 4);
        EXPECT_TRUE(sameCover(held->selection, wtMask([&](int64_t x, int64_t y) {
            return uint8_t(wtInSquare(x, y, 2, 2) || (k.secondSquare && wtInSquare(x, y, 30, 10)) ? 255 : 0);
        })));
        shut();
    }
}

TEST_F(WandWindow, ToleranceDecidesEachGreyAndSmoothEdgesRampsPastIt) {
    // Black, with one pixel of each grey along row 10; read everywhere from a black pixel.
    const int greys[] = {0, 1, 5, 6, 8, 9, 10, 11, 40, 41, 200, 255};
    struct Case {
        int64_t tolerance;
        bool antialias;
        int grey;
        int cover;
    };
    // The smooth values fit 255 x (band + 1 - excess) / (band + 1), rounded down. Tolerance 8 has
    // a band of 2: grey 9 gives 255 x 2 / 3 = 170, grey 10 gives 85 and grey 11 gives 0. Tolerance
    // 0 has a band of 1, so grey 1 gives 255 / 2 = 127.
    const Case cases[] = {
        {0, false, 0, 255},    {0, false, 1, 0},     {5, false, 5, 255},   {5, false, 6, 0},
        {40, false, 40, 255},  {40, false, 41, 0},   {255, false, 255, 255},
        // Smooth edges: a band of tolerance / 4 (at least 1) past the tolerance.
        {8, true, 8, 255},     {8, true, 9, 170},    {8, true, 10, 85},    {8, true, 11, 0},
        {0, true, 1, 127},     {0, true, 5, 0},
    };
    open({wtLayer([&](int64_t x, int64_t y) {
        return y == 10 && x < int64_t(std::size(greys)) ? wtGrey(greys[x]) : wtGrey(0);
    })});
    wand->contiguous = false;
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "tolerance " << k.tolerance << (k.antialias ? " smooth" : "")
                                          << ", grey " << k.grey);
        // One window serves all the cases, because each click in the default mode replaces the
        // selection of the one before.
        wand->tolerance = k.tolerance;
        c->selectOptions.antialias = k.antialias;
        click(30, 3);
        // A grey's place in the list is also its column in row 10. A new case needs its grey in
        // the list: otherwise the search ends at column 12, which is black.
        const auto at = std::find(std::begin(greys), std::end(greys), k.grey) - std::begin(greys);
        ASSERT_TRUE(held->selection);
        EXPECT_EQ(int(held->selection->a[10 * wtW + at]), k.cover);
        EXPECT_EQ(int(held->selection->a[3 * wtW + 30]), 255) << "the clicked pixel";
    }
}

TEST_F(WandWindow, ToleranceZeroContiguousTakesOnlyTheConnectedExactColour) {
    // Grey 100 in columns 0..9 and 30..39, grey 101 between: the far 100s are cut off.
    open({wtLayer([](int64_t x, int64_t) { return x < 10 || x >= 30 ? wtGrey(100) : wtGrey(101); })});
    wand->tolerance = 0;
    click(2, 2);
    EXPECT_TRUE(sameCover(held->selection, wtColumns(0, 10)));
    // Grey 101 is now within reach of 100, so the middle columns join and form a bridge to the far
    // ones.
    wand->tolerance = 1;
    click(2, 2);
    EXPECT_TRUE(sameCover(held->selection, wtColumns(0, wtW)));
}

// Combining

TEST_F(WandWindow, ThePressKeysChooseHowTheRegionJoinsTheSelection) {
    // The red half is columns 0..19; the selection before is columns 10..29.
    struct Case {
        const char* name;
        Qt::KeyboardModifiers keys;
        int64_t barMode;
        int64_t from, to;
    };
    // The ranges are half open. Columns 0..19 joined with 10..29 give 0..29, taking 0..19 away
    // from 10..29 leaves 20..29, and the two share 10..19. The last case sets the bar to intersect
    // and holds Shift, and the key's add must win.
    const Case cases[] = {
        {"new", Qt::NoModifier, 0, 0, 20},
        {"Shift adds", Qt::ShiftModifier, 0, 0, 30},
        {"Alt subtracts", Qt::AltModifier, 0, 20, 30},
        {"Shift+Alt intersects", Qt::ShiftModifier | Qt::AltModifier, 0, 10, 20},
        {"the bar's subtract", Qt::NoModifier, 2, 20, 30},
        {"the bar's intersect", Qt::NoModifier, 3, 10, 20},
        {"a key beats the bar", Qt::ShiftModifier, 3, 0, 30},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        open({wtHalves()});
        c->selectOptions.mode = k.barMode;
        select(wtColumns(10, 30));
        const int64_t before = steps();
        click(2, 2, k.keys);
        EXPECT_TRUE(sameCover(held->selection, wtColumns(k.from, k.to)));
        EXPECT_EQ(steps(), before + 1);
        EXPECT_EQ(held->history().undoTitle(), "Magic Wand");
        Commands::run(Cmd::undoStep, *c);
        EXPECT_TRUE(sameCover(held->selection, wtColumns(10, 30))) << "undo puts back the selection before";
        shut();
    }
}

TEST_F(WandWindow, SubtractingAColourNotSelectedStillMakesTheStep) {
    open({wtHalves()});
    // Columns 25 to 34 lie wholly in the blue half, so subtracting the red region removes nothing.
    select(wtColumns(25, 35));
    const int64_t before = steps();
    click(2, 2, Qt::AltModifier);
    EXPECT_TRUE(sameCover(held->selection, wtColumns(25, 35)));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(held->history().undoTitle(), "Magic Wand");
}

TEST_F(WandWindow, IntersectingWithNothingLikeItDeselectsAndNothingToNothingIsNoStep) {
    open({wtHalves()});
    select(wtColumns(25, 35));
    // Intersect the blue selection with the red half: nothing is left.
    click(2, 2, Qt::ShiftModifier | Qt::AltModifier);
    // An empty result must be no selection at all, not a mask of zeros, which sameCover() would
    // not tell apart.
    EXPECT_FALSE(held->selection);
    EXPECT_EQ(held->history().undoTitle(), "Magic Wand");
    const int64_t before = steps();
    click(2, 2, Qt::AltModifier);
    EXPECT_FALSE(held->selection);
    EXPECT_EQ(steps(), before) << "no selection before or after";
}

TEST_F(WandWindow, AClickOffThePictureDoesNothing) {
    open({wtHalves()});
    select(wtColumns(25, 35));
    const int64_t before = steps();
    // One point beyond each side; x = 40 and y = 20 are the first positions past the last column
    // and row. The tool is called directly with document positions, without going through canvas
    // events.
    for (const ToolPoint p : {ToolPoint{-2, 5}, ToolPoint{5, -2}, ToolPoint{double(wtW), 5}, ToolPoint{5, double(wtH)}}) {
        PointerInfo info;
        info.doc = p;
        wand->down(info);
        wand->up(info);
    }
    EXPECT_EQ(steps(), before);
    EXPECT_TRUE(sameCover(held->selection, wtColumns(25, 35)));
}

TEST_F(WandWindow, TheStoredFeatherSoftensTheRegionBeforeItJoins) {
    open({wtHalves()});
    c->selectOptions.feather = 3;
    click(2, 2);
    ASSERT_TRUE(held->selection);
    // The expected mask comes from the same feather function, so this proves that the radius is
    // applied to the hard region. The check of column 19, the last red one, shows separately that
    // the edge really is soft.
    EXPECT_TRUE(sameCover(held->selection, Select::feather(wtColumns(0, 20), 3)));
    const uint8_t edge = held->selection->a[5 * wtW + 19];
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255) << "a soft edge";

    c->selectOptions.feather = 0;
    click(2, 2);
    EXPECT_TRUE(sameCover(held->selection, wtColumns(0, 20))) << "no feather: a hard edge";
}

// The eyedropper

TEST_F(WandWindow, TheEyedropperTakesTheForegroundOrWithAltTheBackground) {
    // Columns of 8: red, half-clear red, clear, blue under a clear top layer.
    const auto colour = [](int64_t x, int64_t) -> uint32_t {
        // Integer division groups the columns: 0 to 7, 8 to 15, 16 to 23, and everything from 24
        // on falls to the default.
        switch (x / 8) {
        case 0: return wtRed;
        case 1: return 0x80FF0000u;
        case 2: return 0u;
        default: return wtBlue;
        }
    };
    struct Case {
        const char* name;
        double x;
        bool alt;
        uint32_t fore, back;
    };
    // Both colours are checked in each case, so the one not taken must still have its starting
    // value: black for the foreground, white for the background.
    const Case cases[] = {
        {"click", 2, false, wtRed, wtWhite},
        {"Alt-click", 2, true, 0xFF000000u, wtRed},
        // Over white: 255 in red, 255 x 127 / 255 in green and blue.
        {"half-clear red is flattened", 10, false, 0xFF7F7F7Fu | wtRed, wtWhite},
        {"a clear pixel takes nothing", 18, false, 0xFF000000u, wtWhite},
        {"the layers below show through", 30, false, wtBlue, wtWhite},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        open({wtLayer(colour), std::make_shared<RasterLayer>()});
        // open() chooses the wand, so the eyedropper has to be picked after it.
        use(*dropper);
        const int64_t before = steps();
        click(k.x, 5, k.alt ? Qt::AltModifier : Qt::NoModifier);
        const uint32_t fore = c->foreColour, back = c->backColour;
        // The flattening may round either way.
        for (int shift : {0, 8, 16, 24}) {
            // Compared channel by channel, because a difference of 1 in a higher channel would be
            // a huge one between the whole numbers.
            EXPECT_LE(std::abs(int((fore >> shift) & 255) - int((k.fore >> shift) & 255)), 1) << std::hex << fore;
            EXPECT_LE(std::abs(int((back >> shift) & 255) - int((k.back >> shift) & 255)), 1) << std::hex << back;
        }
        EXPECT_EQ(steps(), before) << "no history step";
        shut();
    }
}

TEST_F(WandWindow, DraggingTheEyedropperKeepsTakingColoursUntilTheButtonIsUp) {
    // Columns of 10: red, green, blue, grey 50.
    const uint32_t columns[] = {wtRed, wtGreen, wtBlue, wtGrey(50)};
    struct Case {
        const char* name;
        Qt::KeyboardModifiers keys;
    };
    for (const Case& k : {Case{"plain", Qt::NoModifier}, Case{"Alt", Qt::AltModifier}}) {
        SCOPED_TRACE(k.name);
        open({wtLayer([&](int64_t x, int64_t) { return columns[x / 10]; })});
        use(*dropper);
        const bool back = k.keys & Qt::AltModifier;
        // A function and not a stored value, so that each check reads the colour as it is after
        // the latest event.
        const auto taken = [&] { return back ? c->backColour : c->foreColour; };
        // Remembered before the press, to show that the whole drag leaves it alone.
        const uint32_t other = back ? c->foreColour : c->backColour;
        send(QEvent::MouseButtonPress, 2, 5, k.keys);
        EXPECT_EQ(taken(), wtRed);
        send(QEvent::MouseMove, 12, 5, k.keys);
        EXPECT_EQ(taken(), wtGreen);
        send(QEvent::MouseMove, 24, 6, k.keys);
        EXPECT_EQ(taken(), wtBlue);
        send(QEvent::MouseButtonRelease, 24, 6, k.keys);
        // Column 35 is grey 50, a colour not met before, so taking it by mistake would show.
        send(QEvent::MouseMove, 35, 6, k.keys, false);
        EXPECT_EQ(taken(), wtBlue) << "moving with the button up takes nothing";
        EXPECT_EQ(back ? c->foreColour : c->backColour, other) << "the other colour stays";
        shut();
    }
}
