// The Select menu's commands run through the command records of a real
// window: their steps, their prompts, when they do nothing, and what they
// sample.
#include "AppTestSupport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/NumberDialog.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Panels/Toolbox.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/SelectCommands.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Tools/WandTool.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QToolButton>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Width and height differ, so a mix-up of the two changes the sizes and bounds the tests compare.
constexpr int64_t selCmdW = 64;
constexpr int64_t selCmdH = 48;

// Whether two selections cover the same pixels alike; none equals none.
bool selCmdSame(const SelectionPtr& a, const SelectionPtr& b) {
    // When at least one is missing, the two are the same only if both are; the lines after this
    // can then read through both pointers.
    if (!a || !b) return !a && !b;
    // The sizes are compared first so that the byte comparison, one byte of coverage for each
    // pixel, runs over two buffers of equal length.
    return a->w == b->w && a->h == b->h && std::memcmp(a->a, b->a, size_t(a->count())) == 0;
}

// Opens a white picture in a real window and answers number prompts from a list. A test queues its
// answers in typed, runs a command and then reads the history, the selection and the number of
// prompts.
class SelectCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // Replay and recording belong to the dialog and not to a picture, so a value left by
        // another test would answer or note a prompt here.
        NumberDialog::replay.reset();
        NumberDialog::recording.reset();
        auto picture = whitePicture(selCmdW, selCmdH);
        // The test and the picture share this layer, so painting on it changes the open document
        // at once and without a step.
        layer = as<RasterLayer>(picture->layers.front());
        c = openInWindow(std::make_unique<PictureDocument>(picture))->pictureController();
        // Every prompt types the next text and presses OK; none left cancels.
        UIAnswers::prepared<NumberDialog::Prepare>() = [this](NumberDialog::Form& form) {
            // Counts the dialogs that open, cancelled ones included, which is how the tests tell a
            // typed number from a played one.
            ++prompts;
            AppTests::answerNext(form, typed);
        };
    }
    void TearDown() override {
        // The hook holds a pointer to this fixture, so it must be gone before the fixture is
        // destroyed.
        UIAnswers::prepared<NumberDialog::Prepare>() = nullptr;
        NumberDialog::replay.reset();
        closeAllPictures();
    }

    Document& doc() const { return c->doc(); }
    int64_t steps() const { return doc().history().position(); }
    // Runs the command by its action name, as a command record does. True does not mean a step was
    // made: selecting the pixels of an empty layer returns true and leaves the history alone.
    bool run(const std::string& action) { return Commands::perform(c, CommandInfo{action, 0, {}}); }
    // This makes a step of its own, so the tests read the starting position after it.
    void select(const RectI& r) { c->setSelection(Select::rect(selCmdW, selCmdH, r), "Rectangular Marquee"); }

    UserStoreSandbox sandbox;
    std::shared_ptr<RasterLayer> layer;
    PictureWindowController* c = nullptr;
    std::vector<std::string> typed;
    int64_t prompts = 0;
};

} // namespace

TEST_F(SelectCommands, EveryCommandEndsInItsTitledStep) {
    // Black on the left half, so Color Range around black finds something.
    layer->pixels->fill(RectI(0, 0, selCmdW / 2, selCmdH), 0xFF000000u);
    // A null typed text means that the command must not ask. The quick mask stands last because it
    // leaves the picture in that mode, where the other rows would no longer start from a plain
    // selection.
    const struct {
        const char* action;
        const char* typed;
        const char* title;
    } cases[] = {
        {"selectAll:", nullptr, "Select All"},
        {"deselect:", nullptr, "Deselect"},
        {"reselect:", nullptr, "Reselect"},
        {"selectInverse:", nullptr, "Inverse"},
        {"featherSelection:", "2", "Feather"},
        {"expandSelection:", "3", "Expand"},
        {"contractSelection:", "1", "Contract"},
        {"borderSelection:", "4", "Border"},
        {"growSelection:", nullptr, "Grow"},
        {"similarSelection:", nullptr, "Similar"},
        {"colorRange:", "40", "Color Range"},
        {"selectActiveLayerPixels:", nullptr, "Select Layer Pixels"},
        {"toggleQuickMask:", nullptr, "Quick Mask"},
    };
    for (const auto& k : cases) {
        // Each row starts from a new selection, so Deselect in one row takes nothing from the
        // next, and Reselect is run while a selection is present and must still make its step.
        select(RectI(8, 8, 20, 20));
        const int64_t before = steps();
        const int64_t asked = prompts;
        typed.clear();
        // At most one answer is queued. A command that asked twice would have its second prompt
        // cancelled and would also fail the count below.
        if (k.typed) typed.push_back(k.typed);
        EXPECT_TRUE(run(k.action)) << k.action;
        EXPECT_EQ(steps(), before + 1) << k.action;
        EXPECT_EQ(doc().history().undoTitle(), k.title) << k.action;
        EXPECT_EQ(prompts - asked, k.typed ? 1 : 0) << k.action;
    }
    // The last row switched the mode on and nothing has switched it off since.
    EXPECT_TRUE(doc().quickMask);
}

TEST_F(SelectCommands, DeselectingNothingMakesNoStep) {
    const int64_t before = steps();
    EXPECT_FALSE(run("deselect:"));
    // The same command goes by both routes, by action name and by its constant, and neither may
    // add an empty step.
    Commands::run(Cmd::deselect, *c);
    EXPECT_EQ(steps(), before);
    EXPECT_FALSE(doc().selection);
}

TEST_F(SelectCommands, ReselectBringsBackTheLastSelectionOnlyAtTheSameSize) {
    select(RectI(4, 5, 10, 11));
    // Keeps the selection alive after Deselect drops it from the document, so that the one brought
    // back can be compared pixel by pixel.
    const SelectionPtr made = doc().selection;
    ASSERT_TRUE(run("deselect:"));
    ASSERT_FALSE(doc().selection);
    ASSERT_TRUE(run("reselect:"));
    EXPECT_EQ(doc().history().undoTitle(), "Reselect");
    EXPECT_TRUE(selCmdSame(doc().selection, made));

    ASSERT_TRUE(run("deselect:"));
    // The remembered selection is 64 pixels wide and the picture is now 74, so it no longer fits
    // and Reselect has to do nothing. The step count is read after this change.
    doc().setSize(selCmdW + 10, selCmdH);
    const int64_t before = steps();
    EXPECT_FALSE(run("reselect:"));
    Commands::run(Cmd::reselect, *c);
    EXPECT_EQ(steps(), before);
    EXPECT_FALSE(doc().selection);
}

TEST_F(SelectCommands, InverseWithoutASelectionSelectsEverything) {
    ASSERT_TRUE(run("selectInverse:"));
    EXPECT_TRUE(selCmdSame(doc().selection, Select::all(selCmdW, selCmdH)));
    // Columns 0 to 9 are selected over the full height, so the inverse starts at column 10 and is
    // 64 - 10 = 54 wide.
    select(RectI(0, 0, 10, selCmdH));
    ASSERT_TRUE(run("selectInverse:"));
    EXPECT_EQ(doc().selection->bounds(), RectI(10, 0, selCmdW - 10, selCmdH));
}

TEST_F(SelectCommands, ModifyUsesItsNumberTypedOrPlayedBack) {
    // The area is large enough to survive the contraction: 5 pixels from each side leave 10 by 6.
    // It also keeps clear of the canvas edges at the start.
    const RectI area(20, 15, 20, 16);
    const SelectionPtr start = Select::rect(selCmdW, selCmdH, area);
    // A row has either a typed text or a played number. The played 900 is expected to give the
    // same result as growing by 500, the most the command applies, and the typed 2.5 keeps its
    // fraction.
    const struct {
        const char* action;
        std::optional<std::string> typed;
        std::optional<double> played;
        SelectionPtr expected;
    } cases[] = {
        {"contractSelection:", "5", {}, Select::grow(start, -5)},
        {"expandSelection:", {}, 900, Select::grow(start, 500)},
        {"expandSelection:", "2.5", {}, Select::grow(start, 2.5)},
        {"featherSelection:", "3", {}, Select::feather(start, 3)},
        {"borderSelection:", {}, 4, Select::border(start, 4)},
    };
    for (const auto& k : cases) {
        select(area);
        typed.clear();
        if (k.typed) typed.push_back(*k.typed);
        // A played number takes the place of the dialog, so the prompt count must not move for
        // these rows.
        if (k.played) NumberDialog::replay = std::vector<double>{*k.played};
        const int64_t asked = prompts;
        ASSERT_TRUE(run(k.action)) << k.action;
        EXPECT_EQ(prompts - asked, k.typed ? 1 : 0) << k.action;
        EXPECT_TRUE(selCmdSame(doc().selection, k.expected)) << k.action;
        // Cleared after each row, so that a played number cannot answer for the next row, which
        // may expect a prompt.
        NumberDialog::replay.reset();
    }
    // The two contractions differ from the start, so the comparison above can fail.
    EXPECT_FALSE(selCmdSame(cases[0].expected, start));
}

TEST_F(SelectCommands, CancelOrAnUnusablePlayedNumberLeavesNoTrace) {
    const char* asking[] = {"featherSelection:", "expandSelection:", "contractSelection:", "borderSelection:",
                            "colorRange:"};
    for (const char* action : asking) {
        // The first round has no answer queued, so the prompt is cancelled. The second plays a
        // number that is not a number, which cannot be brought into a range and has to end the
        // same way.
        for (const bool played : {false, true}) {
            select(RectI(2, 2, 12, 12));
            const SelectionPtr present = doc().selection;
            const int64_t before = steps();
            typed.clear();
            if (played) NumberDialog::replay = std::vector<double>{std::numeric_limits<double>::quiet_NaN()};
            run(action);
            NumberDialog::replay.reset();
            EXPECT_EQ(steps(), before) << action << " " << played;
            // This compares the pointers, not the pixels: the document must still hold the very
            // same selection, not an equal copy put in its place.
            EXPECT_EQ(doc().selection, present) << action << " " << played;
        }
    }
}

TEST_F(SelectCommands, ModifyWithoutASelectionDoesNothingAndAsksNothing) {
    for (const CommandId how : {Cmd::featherSelection, Cmd::expandSelection, Cmd::contractSelection,
                                Cmd::borderSelection}) {
        // An answer is ready, so a command that did ask would get a usable number and go on. The
        // prompt count therefore has to stay at 0 through the whole loop.
        typed = {"5"};
        Commands::run(how, *c);
        EXPECT_EQ(prompts, 0) << how.action;
        EXPECT_FALSE(doc().selection) << how.action;
    }
}

TEST_F(SelectCommands, ColorRangeTruncatesTheFuzziness) {
    // A grey ramp so that each step of fuzziness reaches further.
    Bitmap32 ramp(selCmdW, selCmdH);
    // Each column is 4 levels lighter than the one before, from 0 to 63 * 4 = 252, which still
    // fits a byte. The sampled grey 0x40 is 64, the value of column 16.
    for (int64_t y = 0; y < selCmdH; ++y)
        for (int64_t x = 0; x < selCmdW; ++x) ramp(x, y) = 0xFF000000u | uint32_t(x * 4) * 0x010101u;
    layer->pixels->writeRect(0, 0, ramp);
    c->setForeColour(0xFF404040u);
    const auto picture = doc().flatten();
    const SelectionPtr at40 = Select::colorRange(*picture, 0xFF404040u, 40);
    // Fuzziness 40 and 41 must give different selections on this ramp. Otherwise a typed 40.9
    // rounded up to 41 would pass the last check unnoticed.
    ASSERT_FALSE(selCmdSame(at40, Select::colorRange(*picture, 0xFF404040u, 41)));
    typed = {"40.9"};
    ASSERT_TRUE(run("colorRange:"));
    EXPECT_TRUE(selCmdSame(doc().selection, at40));
}

TEST_F(SelectCommands, GrowStaysConnectedAndSimilarReachesEverywhereWithinTheWandTolerance) {
    // Two squares of the same red stand apart on white, and a third is darker: its red is 0xC0, or
    // 192, which is 63 below 255. Tolerance 64 takes it in and tolerance 0 does not.
    layer->pixels->fill(RectI(4, 4, 8, 8), 0xFFFF0000u);
    layer->pixels->fill(RectI(40, 4, 8, 8), 0xFFFF0000u);
    layer->pixels->fill(RectI(40, 30, 8, 8), 0xFFC00000u);
    const struct {
        const char* action;
        int64_t tolerance;
        bool first, sameColour, nearColour;
    } cases[] = {
        {"growSelection:", 0, true, false, false},
        {"growSelection:", 64, true, false, false},
        {"similarSelection:", 0, true, true, false},
        {"similarSelection:", 64, true, true, true},
    };
    for (const auto& k : cases) {
        // Grow and Similar have no number of their own here; they take the tolerance from the wand
        // tool, so the test sets it there.
        c->toolField<WandTool>(Tools::wand).tolerance = k.tolerance;
        // The start lies inside the first red square, so the colours sampled are that red and
        // nothing else.
        select(RectI(5, 5, 2, 2));
        ASSERT_TRUE(run(k.action)) << k.action;
        const SelectionPtr s = doc().selection;
        ASSERT_TRUE(s) << k.action;
        // One point is read in each of the three squares and a last one on the white between them.
        // With Grow the second and third stay out even at tolerance 64, as white separates them
        // from the start.
        EXPECT_EQ(s->at(10, 10) == 255, k.first) << k.action << " " << k.tolerance;
        EXPECT_EQ(s->at(44, 8) == 255, k.sameColour) << k.action << " " << k.tolerance;
        EXPECT_EQ(s->at(44, 34) == 255, k.nearColour) << k.action << " " << k.tolerance;
        EXPECT_EQ(s->at(25, 25), 0) << k.action << " " << k.tolerance;
    }
}

TEST_F(SelectCommands, LayerPixelsFollowTheAlpha) {
    auto top = doc().add(std::make_shared<RasterLayer>());
    // Read after the layer was added, so only the command can move it. An empty layer gives no
    // selection and no step, though the command reports that it ran.
    const int64_t before = steps();
    ASSERT_TRUE(run("selectActiveLayerPixels:"));
    EXPECT_EQ(steps(), before);
    EXPECT_FALSE(doc().selection);

    // The paint is half transparent. Its alpha, 0x80, must arrive unchanged as the coverage, while
    // its colour plays no part.
    top->pixels->fill(RectI(3, 4, 5, 6), 0x80123456u);
    ASSERT_TRUE(run("selectActiveLayerPixels:"));
    ASSERT_TRUE(doc().selection);
    EXPECT_EQ(doc().selection->bounds(), RectI(3, 4, 5, 6));
    EXPECT_EQ(doc().selection->at(4, 5), 0x80);
}

TEST_F(SelectCommands, SelectionImageReadsThePaintedPlaneOrTheComposite) {
    auto top = doc().add(std::make_shared<RasterLayer>());
    top->pixels->fill(RectI(0, 0, 4, 4), 0xFF00FF00u);
    // The image is made anew for each pixel read, so the same helper follows the changes of mode
    // made between the checks below.
    const auto pixelAt = [this](int64_t x, int64_t y) { return (*SelectMenu::selectionImage(*c))(x, y); };
    // The active layer's own pixels: clear where it is empty, not the white below.
    EXPECT_EQ(pixelAt(1, 1), 0xFF00FF00u);
    // Zero is fully clear: the white background under the layer must not show through here.
    EXPECT_EQ(pixelAt(20, 20), 0u);

    // Its mask being edited: the composite, as seen.
    top->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    // The mask is white everywhere and hides nothing, so the composite shows the green square over
    // the white background.
    doc().editMask = true;
    EXPECT_EQ(pixelAt(20, 20), 0xFFFFFFFFu);
    EXPECT_EQ(pixelAt(1, 1), 0xFF00FF00u);
    doc().editMask = false;

    // The quick mask: its grey.
    select(RectI(0, 0, 2, 2));
    Commands::run(Cmd::toggleQuickMask, *c);
    // Inside the two by two selection the mask is white and outside it is black. The layer's green
    // at (1, 1) does not come into it.
    EXPECT_EQ(pixelAt(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(pixelAt(20, 20), 0xFF000000u);
    // Leaving the mode first matters, since the group check below would otherwise read the quick
    // mask again.
    Commands::run(Cmd::toggleQuickMask, *c);

    // A group is no plane: the composite.
    doc().add(std::make_shared<GroupLayer>());
    EXPECT_EQ(pixelAt(20, 20), 0xFFFFFFFFu);
    const auto composite = doc().flatten();
    const auto image = SelectMenu::selectionImage(*c);
    // Equal counts make sure that the comparison of 4 bytes for each pixel stays inside both
    // images.
    ASSERT_EQ(image->count(), composite->count());
    EXPECT_EQ(std::memcmp(image->px, composite->px, size_t(composite->count()) * 4), 0);
}

TEST_F(SelectCommands, ItemsAreEnabledWhenTheyCanDoSomething) {
    // Each call judges a new item, so a check mark set by an earlier call cannot be mistaken for
    // this one's. The pair holds whether the command is enabled and whether it is checked.
    const auto judge = [this](const std::string& action) {
        QAction item("Item");
        const bool enabled = Commands::validate(c, CommandInfo{action, 0, {}}, &item);
        return std::make_pair(enabled, item.isChecked());
    };
    const char* needSelection[] = {"deselect:",          "featherSelection:", "expandSelection:", "contractSelection:",
                                   "borderSelection:",   "growSelection:",    "similarSelection:"};
    const char* always[] = {"selectAll:", "selectInverse:", "colorRange:", "toggleQuickMask:"};
    for (const char* action : needSelection) EXPECT_FALSE(judge(action).first) << action;
    for (const char* action : always) EXPECT_TRUE(judge(action).first) << action;
    // Nothing has been selected in this picture yet, so there is nothing to bring back.
    EXPECT_FALSE(judge("reselect:").first);
    EXPECT_TRUE(judge("selectActiveLayerPixels:").first);
    EXPECT_FALSE(judge("toggleQuickMask:").second);

    select(RectI(1, 1, 5, 5));
    for (const char* action : needSelection) EXPECT_TRUE(judge(action).first) << action;
    // Reselect is enabled as soon as a selection has been made, even while that selection is still
    // present.
    EXPECT_TRUE(judge("reselect:").first);
    Commands::run(Cmd::toggleQuickMask, *c);
    EXPECT_TRUE(judge("toggleQuickMask:").second);
    // Switches the mode off again so that the remaining checks judge a picture in its normal
    // state.
    Commands::run(Cmd::toggleQuickMask, *c);

    // Adding the group makes it the active layer, and a group has no pixels of its own to select.
    doc().add(std::make_shared<GroupLayer>());
    EXPECT_FALSE(judge("selectActiveLayerPixels:").first);
    // One more row of pixels is enough to part the picture from the remembered selection's size
    // and to switch Reselect off.
    doc().setSize(selCmdW, selCmdH + 1);
    EXPECT_FALSE(judge("reselect:").first);
}

TEST_F(SelectCommands, TheMenuItemsCarryTheirKeysAndRunTheCommands) {
    // Looks an item up by the path stored on it, not by its shown text. A path that is not in the
    // menu gives null, which the caller turns into a clear failure.
    const auto itemAt = [this](const QString& path) -> QAction* {
        for (QAction* a : c->window->menuBar()->findChildren<QAction*>())
            if (a->property("path").toString() == path) return a;
        return nullptr;
    };
    // The order carries the state: All makes the selection that Deselect drops and Reselect brings
    // back, and Feather and Inverse then have one to work on. An empty key sequence means that the
    // item must have no shortcut.
    const struct {
        const char* path;
        QKeySequence key;
        const char* title;
    } cases[] = {
        {"Select > All", QKeySequence(Qt::CTRL | Qt::Key_A), "Select All"},
        {"Select > Deselect", QKeySequence(Qt::CTRL | Qt::Key_D), "Deselect"},
        {"Select > Reselect", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), "Reselect"},
        {"Select > Modify > Feather", QKeySequence(Qt::SHIFT | Qt::Key_F6), "Feather"},
        {"Select > Inverse", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), "Inverse"},
        {"Select > Layer's Pixels", QKeySequence(), "Select Layer Pixels"},
    };
    // One answer is enough for the whole run, as Feather is the one item here that asks for a
    // number.
    typed = {"2"};
    for (const auto& k : cases) {
        QAction* item = itemAt(k.path);
        ASSERT_NE(item, nullptr) << k.path;
        EXPECT_EQ(item->shortcut(), k.key) << k.path;
        const int64_t before = steps();
        item->trigger();
        EXPECT_EQ(steps(), before + 1) << k.path;
        EXPECT_EQ(doc().history().undoTitle(), k.title) << k.path;
    }
}

// The quick mask

namespace {

// Whether every pixel of the canvas holds the grey of the selection's coverage.
bool quickPlaneShows(const Tiles& plane, const Selection& s) {
    // The multiplication copies the coverage byte into red, green and blue: 0x40 becomes
    // 0xFF404040. The first pixel that differs ends the search, and nothing outside the
    // selection's size is looked at.
    for (int64_t y = 0; y < s.h; ++y)
        for (int64_t x = 0; x < s.w; ++x)
            if (plane.get(x, y) != (0xFF000000u | uint32_t(s.at(x, y)) * 0x010101u)) return false;
    return true;
}

} // namespace

TEST_F(SelectCommands, QuickMaskWithoutASelectionStartsWhiteAndLeavesNoSelection) {
    const auto pressQ = [this] {
        // The key goes straight to the canvas and not through a menu item, so this also covers the
        // canvas's own handling of Q.
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Q, {}, "q");
        QCoreApplication::sendEvent(c->canvas, &event);
    };
    const int64_t before = steps();
    pressQ();
    ASSERT_TRUE(doc().quickMask);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(doc().history().undoTitle(), "Quick Mask");
    // Two opposite corners and a point inside stand for the whole plane.
    for (const auto& [x, y] : {std::pair<int64_t, int64_t>{0, 0}, {selCmdW - 1, selCmdH - 1}, {30, 20}})
        EXPECT_EQ(doc().quickMask->get(x, y), 0xFFFFFFFFu) << x << "," << y;
    EXPECT_EQ(c->statusBar->message().toStdString(),
              "Quick Mask: paint black to take away from the selection, white to add. Press Q to finish.");
    EXPECT_TRUE(c->toolbox->quickMaskButton()->isChecked());

    // The plane is still white all over. Full coverage counts as no selection, so leaving gives
    // back the state before the first press, yet as a second step with a title of its own.
    pressQ();
    EXPECT_FALSE(doc().quickMask);
    EXPECT_FALSE(doc().selection);
    EXPECT_EQ(steps(), before + 2);
    EXPECT_EQ(doc().history().undoTitle(), "Exit Quick Mask");
    EXPECT_FALSE(c->toolbox->quickMaskButton()->isChecked());
}

TEST_F(SelectCommands, LeavingTheQuickMaskSelectsWhatThePlaneShows) {
    // A plane of one coverage throughout, all black or all white, leaves no selection, whether it
    // was so from the start or painted so. A single pixel that differs is enough to make one.
    const struct {
        const char* what;
        uint32_t everywhere;
        RectI painted;
        uint32_t grey;
        bool selects;
    } cases[] = {
        {"all black", 0xFF000000u, RectI(), 0, false},
        {"all white", 0xFFFFFFFFu, RectI(), 0, false},
        {"painted white to the edges", 0xFF000000u, RectI(0, 0, selCmdW, selCmdH), 0xFFFFFFFFu, false},
        {"painted black all over", 0xFFFFFFFFu, RectI(0, 0, selCmdW, selCmdH), 0xFF000000u, false},
        {"white but one black pixel", 0xFFFFFFFFu, RectI(5, 6, 1, 1), 0xFF000000u, true},
        {"black but one grey square", 0xFF000000u, RectI(10, 12, 4, 3), 0xFF404040u, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        select(RectI(2, 2, 4, 4));
        // Taken before the mode is entered, since entering clears the document's selection.
        const SelectionPtr remembered = c->lastSelection;
        Commands::run(Cmd::toggleQuickMask, *c);
        ASSERT_TRUE(doc().quickMask);
        // The plane is filled directly, in place of brush strokes and without steps, and an empty
        // painted area leaves it in one colour.
        doc().quickMask->fill(RectI(0, 0, selCmdW, selCmdH), k.everywhere);
        if (!k.painted.isEmpty()) doc().quickMask->fill(k.painted, k.grey);
        Commands::run(Cmd::toggleQuickMask, *c);
        EXPECT_EQ(doc().history().undoTitle(), "Exit Quick Mask");
        EXPECT_FALSE(doc().quickMask);
        EXPECT_EQ(doc().selection != nullptr, k.selects);
        if (const SelectionPtr& s = doc().selection) {
            // The lowest byte of the grey is the coverage expected back: the square of 0xFF404040
            // must give 64 at its corner, and (0, 0), outside both painted areas, must give the
            // surrounding 0 or 255.
            EXPECT_EQ(s->at(k.painted.x, k.painted.y), k.grey & 255u);
            EXPECT_EQ(s->at(0, 0), k.everywhere & 255u);
        }
        EXPECT_EQ(c->lastSelection, remembered) << "leaving keeps the selection Reselect brings back";
    }
}

TEST_F(SelectCommands, ASoftSelectionComesBackFromTheQuickMaskExactly) {
    const SelectionPtr soft = Select::feather(Select::ellipse(selCmdW, selCmdH, 10, 8, 30, 24, true), 4);
    ASSERT_LT(soft->bounds().w, selCmdW) << "the fixture leaves black around its bounds";
    // Partly covered pixels must exist here; with only 0 and 255 the test could not tell an exact
    // return from one that rounds to black and white.
    ASSERT_TRUE(std::any_of(soft->a, soft->a + soft->count(), [](uint8_t v) { return v > 0 && v < 255; }));
    c->setSelection(soft, "Feather");
    Commands::run(Cmd::toggleQuickMask, *c);
    ASSERT_TRUE(doc().quickMask);
    EXPECT_FALSE(doc().selection);
    EXPECT_TRUE(quickPlaneShows(*doc().quickMask, *soft));
    // Save Selection makes the same grey.
    EXPECT_TRUE(quickPlaneShows(*AlphaChannel::of(soft, "Alpha 1")->pixels, *soft));
    Commands::run(Cmd::toggleQuickMask, *c);
    EXPECT_TRUE(selCmdSame(doc().selection, soft));
}

TEST_F(SelectCommands, UndoAfterLeavingReturnsToThePaintedQuickMask) {
    select(RectI(4, 4, 10, 10));
    Commands::run(Cmd::toggleQuickMask, *c);
    ASSERT_TRUE(doc().quickMask);
    // Painted white beside the selection, one step of its own.
    doc().quickMask->fill(RectI(30, 20, 6, 6), 0xFFFFFFFFu);
    // The stroke is committed by itself, so that one undo from the step that left the mode lands
    // on the painted plane and not on the plane before the stroke.
    c->commit("Brush");
    Commands::run(Cmd::toggleQuickMask, *c);
    ASSERT_TRUE(doc().selection);
    // The selection covers 4 to 13 both ways and the paint reaches 35 across and 25 down. Together
    // they span 36 - 4 = 32 by 26 - 4 = 22.
    EXPECT_EQ(doc().selection->bounds(), RectI(4, 4, 32, 22));

    c->undoStep();
    ASSERT_TRUE(doc().quickMask);
    EXPECT_FALSE(doc().selection);
    // One point in the stroke, one in the first selection and one in neither show that undo
    // restores the plane with the paint and not a plane made again from the old selection.
    EXPECT_EQ(doc().quickMask->get(32, 22), 0xFFFFFFFFu);
    EXPECT_EQ(doc().quickMask->get(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(doc().quickMask->get(20, 2), 0xFF000000u);
    EXPECT_TRUE(c->toolbox->quickMaskButton()->isChecked());
    EXPECT_EQ(doc().history().undoTitle(), "Brush");

    // Redo has to restore both sides of the change at once: the plane goes and the selection made
    // from it returns, with the button following.
    c->redoStep();
    EXPECT_FALSE(doc().quickMask);
    ASSERT_TRUE(doc().selection);
    EXPECT_EQ(doc().selection->bounds(), RectI(4, 4, 32, 22));
    EXPECT_FALSE(c->toolbox->quickMaskButton()->isChecked());
}

TEST(QuickMaskPlane, MaskFromIsBlackOutsideTheSelectionsBounds) {
    // Wider and taller than a tile, the selection in the far corner.
    constexpr int64_t w = 700, h = 520;
    // Coverage starts at 0 and rises by one for each column, from 100 at x = 600 to 189 at x =
    // 689, so a plane shifted sideways by a pixel would not match.
    std::vector<uint8_t> bytes(size_t(w * h), 0);
    for (int64_t y = 500; y < 510; ++y)
        for (int64_t x = 600; x < 690; ++x) bytes[size_t(y * w + x)] = uint8_t(x - 500);
    const Selection s(w, h, bytes.data());
    const std::shared_ptr<Tiles> plane = PictureWindowController::maskFrom(s);
    // Black is the plane's background and so holds wherever nothing is stored. That is why the two
    // points beyond the canvas, on either side, read black as well.
    EXPECT_EQ(plane->background(), 0xFF000000u);
    EXPECT_TRUE(quickPlaneShows(*plane, s));
    EXPECT_EQ(plane->get(w + 40, h + 40), 0xFF000000u);
    EXPECT_EQ(plane->get(-5, -5), 0xFF000000u);
    // With an empty selection the background alone gives the right picture, so the plane must not
    // store a single tile.
    EXPECT_EQ(PictureWindowController::maskFrom(Selection(w, h))->count(), 0) << "nothing selected, nothing stored";
}
