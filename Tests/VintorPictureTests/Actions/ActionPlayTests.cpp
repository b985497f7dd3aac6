// Playing recorded actions through real windows: each step kind, the
// messages a step that cannot be played stops with, waiting on a step's
// sheet while the panel or the user changes things, and the stop alert.

#include "RecordingAction.hpp"
#include "TestHosts.hpp"
#include "ToolWindow.hpp"
#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/DevelopWindow.hpp"
#include "VintorPicture/Dialogs/NumberDialog.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Actions/ActionPaths.hpp"
#include "VintorPicture/Shared/Actions/ActionPlayer.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Shared/Develop/DevelopSession.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Window/ActionWindowSide.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"

#include <QAction>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vintor::AppTests {

namespace {

// Since 7 and 11 share no factor with 256, each pixel of a picture up to 256 by 256 has its own
// colour, so a shifted picture shows at once. Pixel (3, 2), for example, is rgb(21, 22, 120).
// Inverting always changes a pixel, because no 8-bit value v equals 255 - v.
uint32_t playMark(int64_t x, int64_t y) { return Px::rgb(int(x * 7 % 256), int(y * 11 % 256), 120); }

// Builds a step by hand instead of recording it. Empty params leave the step's params unset, which
// is not the same as an empty JSON object. Fields without an argument here, such as on and
// commandId, keep their ActionStep defaults.
ActionStepPtr playStepOf(const std::string& kind, const std::string& title, JSON::Object params = {},
                         bool dialog = false, const std::string& command = {}) {
    auto step = std::make_shared<ActionStep>();
    step->kind = kind;
    step->title = title;
    step->command = command;
    if (!params.empty()) step->params = JSON::object(std::move(params));
    step->dialog = dialog;
    return step;
}

// The menu path goes into the step's command, with its parts divided by slashes. commandId stays
// unset, so the player has only the path to find the item by, unless a test fills the id in.
ActionStepPtr menuStepOf(const std::string& title, const std::string& path, JSON::Object params = {}) {
    return playStepOf("menu", title, std::move(params), false, path);
}

// Makes a new step on each call, so a test can tick one invert off without touching the others in
// the same action.
ActionStepPtr invertStep() { return playStepOf("adjust", "Invert", {{"kind", JSON::string("invert")}}); }

// Writes each value as a JSON real, the form the tests use for a filter's "v" and a menu step's
// "numbers".
JSON numbers(std::initializer_list<double> values) {
    JSON::Array list;
    for (double v : values) list.push_back(JSON::real(v));
    return JSON::array(std::move(list));
}

// The action shares the step objects with the caller, so a later change to a step reaches the
// action too. The name is seen only in the alert of a play that is not strict.
PictureActionPtr actionOf(std::vector<ActionStepPtr> steps, const std::string& name = "Play Test") {
    auto action = std::make_shared<PictureAction>();
    action->name = name;
    action->steps = std::move(steps);
    return action;
}

// Plays actions on a real window: c is the window's controller and held its document. The queued
// answers, dialog hooks and the player are static or shared, so what one test leaves in them would
// reach the next. SetUp and TearDown therefore both reset them.
class ActionPlayTest : public ToolWindowTest {
protected:
    void SetUp() override {
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
        // A number dialog that opens is cancelled by this hook, so a test never hangs on one.
        // Tests that expect a menu step to stop because its dialog was cancelled depend on it.
        UIAnswers::prepared<NumberDialog::Prepare>() = [](NumberDialog::Form& form) { form.cancel(); };
        ActionWindowSide::install();
    }
    // Ends what a failed test may have left open before the base class takes the windows down:
    // first the develop window, then a sheet, then background work. The number dialog hook is
    // dropped only after settle, so that a dialog opened by a late event is still cancelled.
    void TearDown() override {
        if (DevelopWindow::current) DevelopWindow::current->session->finish(false);
        // A test may have closed its picture, leaving c pointing at a window that is gone.
        // controllerOf is asked first, and c->activeSheet is read only when it still finds the
        // window.
        if (c && ActionWindowSide::controllerOf(c) && c->activeSheet) c->activeSheet->cancel();
        BusySheet::waitForAll();
        settle();
        UIAnswers::prepared<NumberDialog::Prepare>() = nullptr;
        UIAnswers::queued.clear();
        ToolWindowTest::TearDown();
    }

    // The single raster layer covers the whole canvas, so pixels() and activePixels() both see the
    // pattern of playMark.
    void openPhoto(int64_t w = 40, int64_t h = 30) { openLayers({paintedLayer(w, h, playMark)}, w, h); }
    // Reads the front layer alone, not the merged picture, and casts it without a check. The
    // document must have at least one layer and its front one must be a RasterLayer, as openPhoto
    // makes it.
    std::vector<uint32_t> pixels(const Document& d) const {
        return static_cast<const RasterLayer&>(*d.layers.front()).pixels->readRect(d.canvas())->pixels();
    }

    // The message a strict play of the one step stops with; empty when it played.
    std::string stopOf(const ActionStepPtr& step) {
        // The last argument makes the play strict, so a stop arrives as an ActionError instead of
        // an alert. Only that type is caught; another exception fails the test.
        try {
            ActionPlayer::shared().play(actionOf({step}), c, 0, true);
        } catch (const ActionError& error) {
            return error.message();
        }
        return {};
    }

    // The stop alert shown as a sheet on the window, or none.
    QMessageBox* stopSheet() const {
        // A box that was accepted can remain a child of the window until Qt deletes it, so only a
        // visible one counts as the alert now shown.
        for (QMessageBox* box : c->window->findChildren<QMessageBox*>())
            if (box->isVisible()) return box;
        return nullptr;
    }

    // Runs on the next turn of the event loop, which the player serves while it waits.
    static void soon(std::function<void()> call) { QTimer::singleShot(0, qApp, std::move(call)); }

    UserStoreSandbox sandbox;
};

} // namespace

// Plays each bad step alone and strictly on one open picture and compares the whole sentence. The
// cases can share the picture because a stopped step must leave it unchanged, which the end of the
// test checks.
TEST_F(ActionPlayTest, EachStepThatCannotBePlayedStopsWithItsSentence) {
    // NaN is false in every comparison, so a simple "less than 1" check would let it through. The
    // two size steps answer it differently: Image Size calls the size impossible, Canvas Size
    // calls it empty.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        ActionStepPtr step;
        std::string message;
    };
    // The sizes probe different limits. 1e30 is far beyond int64_t, whose largest value is about
    // 9.2e18, so it has to be refused before conversion. 25000 by 25000 fits an integer easily but
    // makes 625,000,000 pixels, more than a picture may have. An offset or anchor of 1e30 is
    // refused even though the 50 by 50 size is fine. In the look table case the title of 201
    // characters decides the message, though the table has only its size line.
    const std::vector<Case> cases = {
        {"no command", menuStepOf("Nothing", "Image/Adjustments/No Such Thing"),
         "There is no command \u201CImage > Adjustments > No Such Thing\u201D."},
        {"a submenu is no command", menuStepOf("Adjustments", "Image/Adjustments"),
         "There is no command \u201CImage > Adjustments\u201D."},
        {"changed nothing", menuStepOf("Feather", "Select/Modify/Feather"),
         "\u201CFeather\u201D changed nothing (its dialog was cancelled, or it could not be done here)."},
        {"Match Color", playStepOf("filter", "Match Color", {{"id", JSON::string("matchcolor")}}),
         "Match Color cannot be played back (its source picture may not be open): do it by hand."},
        {"unknown filter", playStepOf("filter", "Sparkle", {{"id", JSON::string("sparkle")}}),
         "The filter \u201CSparkle\u201D is not in this version."},
        {"filter without id", playStepOf("filter", "Blank"), "The filter \u201CBlank\u201D is not in this version."},
        {"unreadable look table",
         playStepOf("adjust", "Color Lookup",
                    {{"kind", JSON::string("colorlookup")}, {"cube", JSON::string("this is no table")}}),
         "The look table recorded with \u201CColor Lookup\u201D cannot be read."},
        // The table takes the step's title as its name, which a saved picture keeps to 200 characters.
        {"look table named past what a file keeps",
         playStepOf("adjust", std::string(201, 'L'),
                    {{"kind", JSON::string("colorlookup")}, {"cube", JSON::string("LUT_3D_SIZE 2")}}),
         "The look table recorded with \u201C" + std::string(201, 'L') +
             "\u201D cannot be kept: a look table's name keeps at most 200 characters."},
        {"no such adjustment", playStepOf("adjust", "Glow", {{"kind", JSON::string("glow")}}),
         "\u201CGlow\u201D is a kind of step this version cannot play."},
        {"bad size: none", playStepOf("imagesize", "Image Size"), "The recorded size is not one a picture can have."},
        {"bad size: NaN", playStepOf("imagesize", "Image Size", {{"w", JSON::real(nan)}, {"h", JSON::integer(10)}}),
         "The recorded size is not one a picture can have."},
        {"bad size: 1e30",
         playStepOf("imagesize", "Image Size", {{"w", JSON::integer(10)}, {"h", JSON::real(1e30)}}),
         "The recorded size is not one a picture can have."},
        {"bad size: 300000 square",
         playStepOf("imagesize", "Image Size", {{"w", JSON::integer(300000)}, {"h", JSON::integer(300000)}}),
         "The recorded size is not one a picture can have."},
        {"bad size: kept from 1e30",
         playStepOf("imagesize", "Image Size", {{"w", JSON::real(1e30)}, {"keep", JSON::boolean(true)}}),
         "The recorded size is not one a picture can have."},
        {"canvas over the most pixels",
         playStepOf("canvassize", "Canvas Size", {{"w", JSON::integer(25000)}, {"h", JSON::integer(25000)}}),
         "The recorded size is not one a picture can have."},
        {"canvas 1e30 wide", playStepOf("canvassize", "Canvas Size", {{"w", JSON::real(1e30)}, {"h", JSON::integer(9)}}),
         "The recorded size is not one a picture can have."},
        {"canvas far off",
         playStepOf("canvassize", "Canvas Size",
                    {{"x", JSON::real(-1e30)}, {"w", JSON::integer(50)}, {"h", JSON::integer(50)}}),
         "The recorded size is not one a picture can have."},
        {"canvas anchored far off",
         playStepOf("canvassize", "Canvas Size",
                    {{"w", JSON::integer(50)}, {"h", JSON::integer(50)}, {"ax", JSON::real(1e30)}}),
         "The recorded size is not one a picture can have."},
        {"empty canvas", playStepOf("canvassize", "Canvas Size", {{"w", JSON::integer(0)}, {"h", JSON::integer(10)}}),
         "The recorded canvas size is empty."},
        {"empty canvas: NaN", playStepOf("canvassize", "Canvas Size", {{"w", JSON::real(nan)}, {"h", JSON::integer(10)}}),
         "The recorded canvas size is empty."},
        {"unknown kind", playStepOf("paint", "Paint Stroke"),
         "\u201CPaint Stroke\u201D is a kind of step this version cannot play."},
        {"Automate", menuStepOf("Batch", "File/Automate/Batch"), "\u201CBatch\u201D cannot be played in an action."},
    };
    openPhoto();
    // With a selection, Feather gets as far as its dialog, which the hook in SetUp cancels. That
    // is what yields the "changed nothing" sentence.
    c->setSelection(Select::rect(40, 30, RectI(5, 5, 10, 10)), "Rectangular Marquee");
    // Counted after the selection is made, so a history step for the selection itself does not
    // matter.
    const int64_t stepsBefore = steps();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(stopOf(k.step), k.message);
        // The player is one shared object and these flags are set during a play. They must be
        // cleared on the way out of a throw as well, or the next case would start as if a play
        // were still running.
        EXPECT_FALSE(ActionPlayer::shared().playing);
        EXPECT_FALSE(ActionPlayer::shared().strictPlay);
        EXPECT_FALSE(NumberDialog::replay);
    }
    EXPECT_EQ(steps(), stepsBefore) << "no stopped step changed the picture";
    EXPECT_EQ(held->width(), 40);
}

// Nothing is selected, so the menu item's validation turns Deselect down before the command is
// sent. The sentence differs from the "changed nothing" one, which is for a command that was sent
// without effect.
TEST_F(ActionPlayTest, ACommandItsValidationRefusesIsNotSent) {
    openPhoto();
    const int64_t start = steps();
    EXPECT_EQ(stopOf(menuStepOf("Deselect", "Select/Deselect")),
              "\u201CDeselect\u201D cannot be done on this picture as it is now.");
    EXPECT_EQ(steps(), start);
}

// A null window is a legal argument. A strict play throws, while the other play and playOne beep
// once each and show no alert, as there is no window to put it on.
TEST_F(ActionPlayTest, WithoutAPictureStrictThrowsAndThePanelsPlayBeeps) {
    const auto action = actionOf({invertStep()});
    try {
        ActionPlayer::shared().play(action, nullptr, 0, true);
        // Without this line a play that throws nothing would skip the catch block and the test
        // would pass.
        ADD_FAILURE() << "no error";
    } catch (const ActionError& error) {
        EXPECT_EQ(error.message(), "No picture is open.");
    }
    // The beep count runs on across tests, so only the differences from this value are checked.
    const int64_t beeps = UI::beepCount();
    EXPECT_EQ(ActionPlayer::shared().play(action, nullptr, 0, false), nullptr);
    EXPECT_EQ(UI::beepCount(), beeps + 1);
    ActionPlayer::shared().playOne(invertStep(), nullptr);
    EXPECT_EQ(UI::beepCount(), beeps + 2);
}

// The first step names an unknown filter and the second would invert, so unchanged pixels prove
// that the play ended at the first.
TEST_F(ActionPlayTest, ANotStrictStopShowsTheAlertOnTheWindowAndPlaysNoFurther) {
    openPhoto();
    const std::vector<uint32_t> before = pixels(*held);
    const auto action =
        actionOf({playStepOf("filter", "Sparkle", {{"id", JSON::string("sparkle")}}), invertStep()}, "Touch Up");
    // A play that is not strict reports the stop itself and still returns the window. It does not
    // wait for the alert to be answered, which is why the sheet can be examined after play has
    // returned.
    EXPECT_EQ(ActionPlayer::shared().play(action, c, 0, false), c);
    QMessageBox* sheet = stopSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->text().toStdString(), "The action \u201CTouch Up\u201D stopped at \u201CSparkle\u201D.");
    EXPECT_EQ(sheet->informativeText().toStdString(), "The filter \u201CSparkle\u201D is not in this version.");
    EXPECT_EQ(pixels(*held), before) << "the invert after the stop was not played";
    // Closes the first alert and lets its events run, so that the next stopSheet finds the new box
    // and not this one.
    sheet->accept();
    settle();

    // The step has no params, so there is no width or height and the canvas counts as empty.
    // playOne has no action to name, so its alert names only the step.
    ActionPlayer::shared().playOne(playStepOf("canvassize", "Canvas Size"), c);
    sheet = stopSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->text().toStdString(), "\u201CCanvas Size\u201D could not be played.");
    EXPECT_EQ(sheet->informativeText().toStdString(), "The recorded canvas size is empty.");
    EXPECT_FALSE(ActionPlayer::shared().playing);
}

// Steps 0 and 2 are on and step 1 is off. A start index counts ticked-off steps too: from 1, the
// play skips the step that is off and runs step 2, which makes one history step.
TEST_F(ActionPlayTest, TickedOffStepsAndTheStartIndexChooseWhatPlays) {
    openPhoto();
    const std::vector<uint32_t> before = pixels(*held);
    auto off = invertStep();
    off->on = false;
    const auto action = actionOf({invertStep(), off, invertStep()});
    struct Case {
        int64_t from;
        int64_t played;
    };
    // 5 and 3 lie past the last index, 2, and play nothing without an error. -4 plays from the
    // beginning, like 0. The counts add up to 0 + 0 + 1 + 1 + 2 + 2 = 6, an even number of
    // inverts.
    for (const Case k : {Case{5, 0}, Case{3, 0}, Case{2, 1}, Case{1, 1}, Case{0, 2}, Case{-4, 2}}) {
        SCOPED_TRACE(k.from);
        const int64_t start = steps();
        EXPECT_EQ(ActionPlayer::shared().play(action, c, k.from, true), c);
        EXPECT_EQ(steps() - start, k.played);
    }
    // Six inverts in all: the picture is back as it was.
    EXPECT_EQ(pixels(*held), before);
    // playOne plays a ticked-off step all the same.
    const int64_t start = steps();
    ActionPlayer::shared().playOne(off, c);
    EXPECT_EQ(steps() - start, 1);
    EXPECT_EQ(held->history().undoTitle(), "Invert");
}

TEST_F(ActionPlayTest, AKeptImageSizeFollowsThePictureItIsPlayedOn) {
    openPhoto(200, 100);
    held->dpi = 72;
    // The width of 150.9 is cut to 150, not rounded to 151. With keep on, the height comes from
    // the picture it is played on, 100 * 150 / 200 = 75, and the recorded 200 is ignored.
    const auto step = playStepOf("imagesize", "Image Size",
                                 {{"w", JSON::real(150.9)},
                                  {"h", JSON::integer(200)},
                                  {"keep", JSON::boolean(true)},
                                  {"q", JSON::string("Nearest")},
                                  {"dpi", JSON::real(150)}});
    EXPECT_EQ(stopOf(step), "");
    EXPECT_EQ(held->width(), 150);
    EXPECT_EQ(held->height(), 75);
    EXPECT_EQ(held->dpi, 150);
    EXPECT_EQ(held->history().undoTitle(), "Image Size");

    // Without keep the recorded height stands.
    step->params = JSON::object({{"w", JSON::integer(30)}, {"h", JSON::integer(20)}});
    EXPECT_EQ(stopOf(step), "");
    EXPECT_EQ(held->width(), 30);
    EXPECT_EQ(held->height(), 20);
    EXPECT_EQ(held->dpi, 150) << "no recorded resolution keeps the picture's";
}

TEST_F(ActionPlayTest, ARecordedAnchorCentresTheOldPictureInTheNewCanvas) {
    openPhoto(100, 100);
    const uint32_t corner = playMark(0, 0);
    // With ax and ay present, the recorded x and y are ignored. The corner is worked out from the
    // sizes: (100 - 200) * 0.5 = -50 across and (100 - 150) * 0.5 = -25 down. The odd values -7
    // and -3 would show up in the result if they were used.
    const auto step = playStepOf("canvassize", "Canvas Size",
                                 {{"x", JSON::integer(-7)},
                                  {"y", JSON::integer(-3)},
                                  {"w", JSON::integer(200)},
                                  {"h", JSON::integer(150)},
                                  {"ax", JSON::real(0.5)},
                                  {"ay", JSON::real(0.5)}});
    EXPECT_EQ(stopOf(step), "");
    EXPECT_EQ(held->width(), 200);
    EXPECT_EQ(held->height(), 150);
    EXPECT_EQ(held->history().undoTitle(), "Canvas Size");
    // x = -50, y = -25: the old top-left corner now lies at (50, 25).
    EXPECT_EQ(activePixels().get(50, 25), corner);
    // The pixels just left of and just above the old corner are transparent, so the picture lies
    // exactly there and the added canvas is empty.
    EXPECT_EQ(Px::a(activePixels().get(49, 25)), 0);
    EXPECT_EQ(Px::a(activePixels().get(50, 24)), 0);

    // Without an anchor the recorded corner is used as it is.
    step->params = JSON::object(
        {{"x", JSON::integer(-10)}, {"y", JSON::integer(-20)}, {"w", JSON::integer(300)}, {"h", JSON::integer(200)}});
    EXPECT_EQ(stopOf(step), "");
    EXPECT_EQ(held->width(), 300);
    // The second step starts from the first one's result, so the corner moves from (50, 25) by 10
    // and 20 to (60, 45).
    EXPECT_EQ(activePixels().get(60, 45), corner);
}

TEST_F(ActionPlayTest, AMenuStepReplaysItsNumbersWithoutItsDialog) {
    openPhoto();
    c->setSelection(Select::rect(40, 30, RectI(10, 10, 20, 10)), "Rectangular Marquee");
    // A running total of dialogs asked for, so the test compares against its value at the start.
    const int64_t asked = NumberDialog::asked;
    EXPECT_EQ(stopOf(menuStepOf("Feather", "Select/Modify/Feather", {{"numbers", numbers({12})}})), "");
    EXPECT_EQ(NumberDialog::asked, asked) << "the recorded radius stood in for the dialog";
    EXPECT_EQ(held->history().undoTitle(), "Feather");
    // The replayed numbers are held in a static of NumberDialog. If they stayed there after the
    // step, the next dialog the user opened could be answered by them.
    EXPECT_FALSE(NumberDialog::replay);

    // With its dialog toggle on, the dialog shows (and its Cancel stops the step).
    auto shown = menuStepOf("Feather", "Select/Modify/Feather", {{"numbers", numbers({12})}});
    // The toggle outranks the recorded numbers: they are still in the step, but the dialog is
    // asked for once and the hook in SetUp cancels it.
    shown->dialog = true;
    EXPECT_NE(stopOf(shown), "");
    EXPECT_EQ(NumberDialog::asked, asked + 1);
}

TEST_F(ActionPlayTest, TheNumbersToReplay) {
    auto step = menuStepOf("Feather", "Select/Modify/Feather",
                           {{"numbers", JSON::array({JSON::integer(3), JSON::string("x"), JSON::real(2.5)})}});
    EXPECT_EQ(ActionPlayer::replayNumbers(*step), (std::vector<double>{3, 2.5}));
    step->dialog = true;
    EXPECT_FALSE(ActionPlayer::replayNumbers(*step));
    EXPECT_FALSE(ActionPlayer::replayNumbers(*menuStepOf("Invert", "Image/Adjustments/Invert")));
    EXPECT_FALSE(ActionPlayer::replayNumbers(*menuStepOf("F", "F", {{"numbers", JSON::integer(4)}})));
    // An empty array gives an empty list, which is a value and not the same as no list.
    EXPECT_EQ(ActionPlayer::replayNumbers(*menuStepOf("F", "F", {{"numbers", JSON::array({})}})),
              std::vector<double>{});
}

TEST_F(ActionPlayTest, TitlesHoldingASlashAreFoundWhole) {
    openPhoto();
    // The path cannot simply be split at each slash, since "Brightness/Contrast" is one title. It
    // also leaves out the ellipsis that the menu text ends with.
    QAction* item = ActionMenus::item("Image/Adjustments/Brightness/Contrast", c->window);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(MenuBarBuilder::plainText(item->text()).toStdString(), "Brightness/Contrast\u2026");
    // Half of a title must not match, or a path could name the wrong item.
    EXPECT_EQ(ActionMenus::item("Image/Adjustments/Brightness", c->window), nullptr);
    // An "&" in a title is the title's own, not an access key.
    QAction* dust = ActionMenus::item("Filter/Noise/Dust & Scratches", c->window);
    ASSERT_NE(dust, nullptr);
    EXPECT_EQ(MenuBarBuilder::info(dust).represented, "dust");
    EXPECT_TRUE(ActionMenus::item("Image/Adjustments/Black & White", c->window));
    EXPECT_EQ(ActionMenus::item("Image/Adjustments/Brightness/Contrast/More", c->window), nullptr);
    // Without a window the lookup still finds the very same QAction, as the pointers are compared
    // and not the titles.
    EXPECT_EQ(ActionMenus::item("Image/Image Rotation/90\u00B0 Clockwise", nullptr),
              ActionMenus::item("Image/Image Rotation/90\u00B0 Clockwise", c->window));

    // ActionPaths answers from the path alone, with no window. It must follow the same title rules
    // as ActionMenus::item, so both are tried with the same paths and, for Feather, compared by
    // their action.
    const auto command = ActionPaths::menuCommand("Image/Adjustments/Brightness/Contrast");
    ASSERT_TRUE(command);
    EXPECT_EQ(command->item.represented, std::optional<std::string>("brightness"));
    EXPECT_FALSE(ActionPaths::menuCommand("Image/Adjustments/Brightness"));
    EXPECT_EQ(ActionPaths::menuCommand("Select/Modify/Feather")->item.action, MenuBarBuilder::info(
        ActionMenus::item("Select/Modify/Feather", c->window)).action);

    // Played, it opens its dialog; the Cancel there stops the step.
    soon([this] {
        // The play does not return while the sheet is open, so the cancel has to be queued before
        // it starts. A failed ASSERT here leaves only the lambda, which keeps the next line from
        // using a null sheet.
        ASSERT_TRUE(c->activeSheet);
        c->activeSheet->cancel();
    });
    EXPECT_EQ(stopOf(menuStepOf("Brightness/Contrast", "Image/Adjustments/Brightness/Contrast")),
              "\u201CBrightness/Contrast\u201D changed nothing (its dialog was cancelled, or it could not be done here).");
}

// Copying leaves the history as it was, yet the step must not stop with "changed nothing". The one
// new step comes from the invert, which shows that the play went on past both copies.
TEST_F(ActionPlayTest, CopyChangesNothingAndGoesOn) {
    openPhoto();
    const int64_t start = steps();
    EXPECT_EQ(ActionPlayer::shared().play(actionOf({menuStepOf("Copy", "Edit/Copy"),
                                                    menuStepOf("Copy Merged", "Edit/Copy Merged"), invertStep()}),
                                           c, 0, true),
              c);
    EXPECT_EQ(steps() - start, 1);
}

// A file in the stored form earlier versions wrote, read as the application reads it.
TEST_F(ActionPlayTest, AnActionsFileWrittenBeforeReadsItsCommandsAndPlaysTheSame) {
    // Played on 40 by 30, Duplicate moves the play to a new window. Image Size with keep then
    // gives 20 by 15, since 30 * 20 / 40 = 15, and ignores the recorded h of 1. The canvas grows
    // to 30 by 30 with its anchor at bottom left: y = (15 - 30) * 1 = -15. The last step has a
    // path that does not exist, but it is off and so stops nothing.
    const std::string stored = R"([{"Name":"Old","Open":true,"Actions":[{"Name":"Shrink","Open":false,"Steps":[
        {"Kind":"menu","Title":"Copy","Command":"Edit/Copy","Params":null,"On":true,"Dialog":false,"HasDialog":false},
        {"Kind":"menu","Title":"Duplicate","Command":"Image/Duplicate","Params":null,"On":true,"Dialog":false,"HasDialog":false},
        {"Kind":"imagesize","Title":"Image Size","Command":"","Params":{"dpi":144,"h":1,"keep":true,"q":"Nearest","w":20},
         "On":true,"Dialog":false,"HasDialog":true},
        {"Kind":"canvassize","Title":"Canvas Size","Command":"","Params":{"ax":0,"ay":1,"h":30,"w":30,"x":0,"y":0},
         "On":true,"Dialog":false,"HasDialog":true},
        {"Kind":"filter","Title":"Gaussian Blur","Command":"","Params":{"id":"gaussian","v":[2]},
         "On":true,"Dialog":false,"HasDialog":true},
        {"Kind":"menu","Title":"Gone","Command":"Image/No Such Thing","Params":null,"On":false,"Dialog":false,"HasDialog":false}
    ]}]}])";
    const std::optional<std::vector<ActionSetPtr>> read = ActionStore::sets(stored);
    ASSERT_TRUE(read && read->size() == 1 && (*read)[0]->actions.size() == 1);
    // Reading the file gives only the paths. This pass fills in commandId on each menu step whose
    // path names an item, and leaves it empty on the others.
    ActionPaths::findCommands(*read);
    const PictureActionPtr action = (*read)[0]->actions[0];
    ASSERT_EQ(action->steps.size(), 6u);
    ASSERT_TRUE(action->steps[0]->commandId);
    EXPECT_EQ(action->steps[0]->commandId->action, "copy:");
    ASSERT_TRUE(action->steps[1]->commandId);
    EXPECT_EQ(action->steps[1]->commandId->action, "duplicateImage:");
    EXPECT_FALSE(action->steps[2]->commandId) << "a step with settings names no menu item";
    EXPECT_FALSE(action->steps[5]->commandId) << "a path no item has";
    const std::optional<std::string> written = ActionStore::data(*read);
    ASSERT_TRUE(written);
    // Both texts are parsed and written again before they are compared, so spacing does not
    // matter. The match also shows that the commandId values found above add nothing to the file.
    EXPECT_EQ(JSON::from(*JSON::parse(*written)), JSON::from(*JSON::parse(stored))) << "written back in its stored form";

    openPhoto(40, 30);
    const std::vector<uint32_t> before = pixels(*held);
    // play returns the window the action ended on, which need not be the one it began on. Here it
    // is the duplicate's.
    PictureWindowController* ended = ActionWindowSide::controllerOf(ActionPlayer::shared().play(action, c, 0, true));
    ASSERT_NE(ended, nullptr);
    EXPECT_NE(ended, c) << "the steps after Duplicate go to the duplicate";
    EXPECT_EQ(pixels(*held), before);
    Document& made = ended->doc();
    EXPECT_EQ(made.width(), 30);
    EXPECT_EQ(made.height(), 30);
    EXPECT_EQ(made.dpi, 144);
    EXPECT_EQ(made.history().undoTitle(), "Gaussian Blur");
}

// The command found when the file was read plays even where its item's path is another now.
TEST_F(ActionPlayTest, AMenuStepIsFoundByItsCommandWhenItsPathIsGone) {
    openPhoto();
    // The path is wrong on purpose and commandId is unset, so the first play can only fail. The
    // same step plays once the id is filled in, which shows that the id is enough without a valid
    // path.
    const ActionStepPtr moved = menuStepOf("Duplicate", "Image/Somewhere Else/Duplicate");
    EXPECT_EQ(stopOf(moved), "There is no command \u201CImage > Somewhere Else > Duplicate\u201D.");
    moved->commandId = ActionPaths::commandOf("Image/Duplicate");
    ASSERT_TRUE(moved->commandId);
    // Duplicate adds no step to the original's history, so its effect is measured by the number of
    // open documents.
    const size_t open = PictureDocumentController::shared().documents().size();
    EXPECT_EQ(stopOf(moved), "");
    EXPECT_EQ(PictureDocumentController::shared().documents().size(), open + 1);
}

TEST_F(ActionPlayTest, AfterDuplicateTheStepsChangeTheDuplicate) {
    openPhoto();
    const std::vector<uint32_t> before = pixels(*held);
    PictureWindowController* original = c;
    // The invert must land on the window that Duplicate brought up. If the player held on to c for
    // the whole action, it would change the original instead.
    PictureWindowController* ended = ActionWindowSide::controllerOf(
        ActionPlayer::shared().play(actionOf({menuStepOf("Duplicate", "Image/Duplicate"), invertStep()}), c, 0, true));
    ASSERT_NE(ended, nullptr);
    EXPECT_NE(ended, original);
    EXPECT_EQ(PictureDocumentController::shared().documents().size(), 2u);
    EXPECT_EQ(pixels(*held), before) << "the original is as it was";
    EXPECT_NE(pixels(ended->doc()), before);
    EXPECT_EQ(ended->doc().history().undoTitle(), "Invert");
}

TEST_F(ActionPlayTest, AFilterStepWithItsDialogOpensWithTheRecordedValues) {
    openPhoto();
    // With the dialog toggle on, the recorded radius of 2.5 is not applied straight away but fills
    // the filter's sheet, where the user may still change it.
    const auto blur = playStepOf("filter", "Gaussian Blur",
                                 {{"id", JSON::string("gaussian")}, {"v", numbers({2.5})}}, true);
    std::vector<double> opened;
    // Capturing the local by reference is sound because play serves this call while it waits, and
    // returns only after the sheet has closed.
    soon([this, &opened] {
        ASSERT_TRUE(c->activeFilterPanel);
        opened = c->activeFilterPanel->values;
        c->activeSheet->ok();
    });
    const int64_t start = steps();
    EXPECT_EQ(ActionPlayer::shared().play(actionOf({blur, invertStep()}), c, 0, true), c);
    EXPECT_EQ(opened, std::vector<double>{2.5});
    EXPECT_EQ(steps() - start, 2) << "OK went on with the next step";

    // Cancel stops the action there.
    soon([this] { c->activeSheet->cancel(); });
    const std::vector<uint32_t> before = pixels(*held);
    // The second play shows the other way out of the sheet. Cancel stops the action at the blur,
    // so neither the blur nor the invert after it reaches the pixels.
    EXPECT_EQ(ActionPlayer::shared().play(actionOf({blur, invertStep()}, "Soften"), c, 0, false), c);
    QMessageBox* sheet = stopSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->text().toStdString(), "The action \u201CSoften\u201D stopped at \u201CGaussian Blur\u201D.");
    EXPECT_EQ(sheet->informativeText().toStdString(), "\u201CGaussian Blur\u201D was cancelled, so the action stops here.");
    EXPECT_EQ(pixels(*held), before);
}

TEST_F(ActionPlayTest, StepsDeletedDuringAWaitStillPlayAsTheyWereWhenThePlayBegan) {
    openPhoto();
    const auto blur = playStepOf("filter", "Gaussian Blur", {{"id", JSON::string("gaussian")}}, true);
    const auto action = actionOf({blur, invertStep(), invertStep()});
    soon([this, action, blur] {
        // Changes the action while the player waits on its first step, as deleting steps in the
        // panel would. The play still runs the blur and both inverts, 3 history steps, because it
        // works from the list as it stood at the start. Walking the live list would end after the
        // blur.
        action->steps.clear();
        action->steps.push_back(blur);
        c->activeSheet->ok();
    });
    const int64_t start = steps();
    EXPECT_EQ(ActionPlayer::shared().play(action, c, 0, true), c);
    EXPECT_EQ(steps() - start, 3);
    EXPECT_EQ(action->steps.size(), 1u);
}

TEST_F(ActionPlayTest, APictureClosedDuringAWaitStopsTheAction) {
    const auto blur = playStepOf("filter", "Gaussian Blur", {{"id", JSON::string("gaussian")}}, true);
    // Queues the closing so that it happens while play waits on the blur's sheet. The outer lambda
    // only schedules it, so it must be called before each play.
    auto closeDuringSheet = [this] {
        soon([this] {
            ASSERT_TRUE(c->activeSheet);
            // Comes before close so that no question about unsaved changes is asked. The check at
            // the end of the test expects the stop alert to be the only question.
            c->pictureDocument->updateChangeCount(false);
            c->pictureDocument->close();
        });
    };
    openPhoto();
    closeDuringSheet();
    try {
        ActionPlayer::shared().play(actionOf({blur, invertStep()}), c, 0, true);
        ADD_FAILURE() << "no error";
    } catch (const ActionError& error) {
        EXPECT_EQ(error.message(), "The picture was closed, so the action stops here.");
    }
    EXPECT_FALSE(ActionPlayer::shared().playing);

    // Not strict, the alert goes to the application.
    openPhoto();
    closeDuringSheet();
    // The alert has no window left to be a sheet on, so it is asked for the whole application and
    // takes this queued answer. Without one there would be nobody to dismiss it.
    UIAnswers::queued.push_back(0);
    // The picture is gone, so there is no window to return. The caller gets null and must not go
    // on using the one it passed in.
    EXPECT_EQ(ActionPlayer::shared().play(actionOf({blur, invertStep()}, "Gone"), c, 0, false), nullptr);
    EXPECT_EQ(UIAnswers::asked, std::vector<std::string>{"The action \u201CGone\u201D stopped at \u201CGaussian Blur\u201D."});
}

TEST_F(ActionPlayTest, AnAdjustStepAppliesItsRecordedValues) {
    openPhoto();
    // These params are only a start. The full list of values is built from the defaults below and
    // put in with one value changed.
    const auto levels = playStepOf("adjust", "Levels", {{"kind", JSON::string("levels")}});
    JSON::Array v;
    for (double x : Adjustments::levelsDefault()) v.push_back(JSON::real(x));
    v[1] = JSON::real(128); // white in: everything doubles in brightness
    levels->params = JSON::object({{"kind", JSON::string("levels")}, {"v", JSON::array(v)}});
    EXPECT_EQ(stopOf(levels), "");
    EXPECT_EQ(held->history().undoTitle(), "Levels");
    // The expected pixel comes from the engine's own adjustment, so the test checks that the step
    // passes its values on and not the arithmetic of Levels. With white at 128 the factor is 255 /
    // 128, so rgb(21, 22, 120) becomes about (42, 44, 239).
    Adjustment reference("levels");
    reference.v[1] = 128;
    // Called after v is written directly and before apply, so that the adjustment takes up the new
    // value.
    reference.changed();
    EXPECT_EQ(activePixels().get(3, 2), reference.apply(playMark(3, 2)));
    EXPECT_NE(activePixels().get(3, 2), playMark(3, 2));
}

TEST_F(ActionPlayTest, ACameraRawStepWithItsDialogWaitsForTheDevelopWindow) {
    openPhoto();
    const auto raw = playStepOf("cameraraw", "Camera Raw Filter", {}, true);
    soon([] {
        ASSERT_TRUE(DevelopWindow::current);
        // A real change is needed here, because default settings would leave the pixels alone and
        // the comparison below would fail.
        DevelopWindow::current->session->set("Exposure", 1);
        DevelopWindow::current->session->finish(true);
    });
    const std::vector<uint32_t> before = pixels(*held);
    EXPECT_EQ(stopOf(raw), "");
    // The window must be gone by the time play returns, or the next step would start with it still
    // open.
    EXPECT_FALSE(DevelopWindow::current);
    EXPECT_EQ(held->history().undoTitle(), "Camera Raw Filter");
    EXPECT_NE(pixels(*held), before);

    soon([] {
        ASSERT_TRUE(DevelopWindow::current);
        // Finishing with false is the window's Cancel. It stops the step with the same sentence as
        // a cancelled filter sheet.
        DevelopWindow::current->session->finish(false);
    });
    EXPECT_EQ(stopOf(raw), "\u201CCamera Raw Filter\u201D was cancelled, so the action stops here.");
}

TEST_F(ActionPlayTest, TheEditingSidesPlayingPlaysOnTheHostsWindow) {
    openPhoto();
    ASSERT_TRUE(ActionPlayer::windows);
    // The player's view of the front window must be the same object that the document controller
    // reports, so both sides speak of one picture.
    EXPECT_EQ(ActionPlayer::windows->front(), static_cast<PictureWindowModel*>(PictureDocumentController::shared().frontPicture()));
    EXPECT_EQ(ActionPlayer::windows->front(), c);
    EXPECT_EQ(ActionWindowSide::controllerOf(c), c);
    const int64_t start = steps();
    // Starting at index 1 leaves out the first of the two inverts, so a single history step is
    // added.
    ActionPlayer::shared().play(actionOf({invertStep(), invertStep()}), ActionPlayer::ifOpen(c), 1, false);
    EXPECT_EQ(steps() - start, 1);
    ActionPlayer::shared().playOne(invertStep(), ActionPlayer::ifOpen(c));
    EXPECT_EQ(steps() - start, 2);
}

TEST_F(ActionPlayTest, ACameraRawStepDevelopsItsRecordedSettings) {
    openPhoto();
    const std::vector<uint32_t> before = pixels(*held);
    const int64_t start = steps();
    // Default settings change nothing, and that is no failure.
    EXPECT_EQ(stopOf(playStepOf("cameraraw", "Camera Raw Filter", {{"s", JSON::string("not settings")}})), "");
    EXPECT_EQ(steps(), start);
    EXPECT_EQ(stopOf(playStepOf("cameraraw", "Camera Raw Filter",
                                {{"s", JSON::object({{"Exposure", JSON::real(1)}})}})),
              "");
    EXPECT_EQ(steps(), start + 1);
    EXPECT_EQ(held->history().undoTitle(), "Camera Raw Filter");
    EXPECT_NE(pixels(*held), before);
}

TEST_F(ActionPlayTest, AFilterStepWithTheWrongNumberOfValuesTakesTheDefaults) {
    // Each call opens a new picture with the same pattern and closes it afterwards, so the results
    // differ only by the values the step was given.
    const auto played = [this](JSON values) {
        openPhoto();
        EXPECT_EQ(stopOf(playStepOf("filter", "Gaussian Blur",
                                    {{"id", JSON::string("gaussian")}, {"v", std::move(values)}})),
                  "");
        EXPECT_EQ(held->history().undoTitle(), "Gaussian Blur");
        std::vector<uint32_t> result = pixels(*held);
        closeAllPictures();
        return result;
    };
    // Gaussian Blur takes one value, so a list of two and a string are both unusable and give the
    // default blur. The last check uses the right count with another radius, which proves that
    // good values are not ignored as well.
    const double radius = Filters::defaults(*Filters::get("gaussian")).at(0);
    const std::vector<uint32_t> defaults = played(numbers({radius}));
    EXPECT_EQ(played(numbers({1, 2})), defaults);
    EXPECT_EQ(played(JSON::string("none")), defaults);
    EXPECT_NE(played(numbers({radius + 3})), defaults);
}

// The items exist in the menus, so the lookup finds them, but they may not run from an action.
// Close would take away the window being played on, and Undo would take back history that the play
// is adding to.
TEST_F(ActionPlayTest, ClosingAndTheOtherUnrecordedCommandsAreRefused) {
    openPhoto();
    struct Case {
        const char* title;
        const char* path;
    };
    for (const Case k : {Case{"Close", "File/Close"}, Case{"Batch", "File/Automate/Batch"},
                         Case{"Undo", "Edit/Undo"}, Case{"Zoom In", "View/Zoom In"}}) {
        SCOPED_TRACE(k.path);
        EXPECT_EQ(stopOf(menuStepOf(k.title, k.path)), "\u201C" + std::string(k.title) + "\u201D cannot be played in an action.");
    }
    // The picture is still open after all four steps, so the refusal of Close came before the
    // command was sent.
    EXPECT_EQ(PictureDocumentController::shared().documents().size(), 1u);
    EXPECT_TRUE(ActionWindowSide::controllerOf(c));
}

TEST_F(ActionPlayTest, WhatAPlayDoesIsNotRecorded) {
    openPhoto();
    c->setSelection(Select::rect(40, 30, RectI(10, 10, 20, 10)), "Rectangular Marquee");
    RecordingAction recording;
    // Starts after the selection is made, so that only what the plays do could be recorded.
    recording.start();
    const int64_t start = steps();
    ActionPlayer::shared().play(
        actionOf({menuStepOf("Feather", "Select/Modify/Feather", {{"numbers", numbers({3})}}), invertStep()}), c, 0,
        true);
    // Goes through the real menu command and not an adjust step, the same route as a user's click,
    // which would be recorded. The play adds two history steps and this one a third.
    ActionPlayer::shared().playOne(menuStepOf("Invert", "Image/Adjustments/Invert"), c);
    recording.stop();
    EXPECT_EQ(steps() - start, 3);
    EXPECT_TRUE(recording.steps().empty());
}

TEST_F(ActionPlayTest, HugeSizesReadFromTheActionsFileAreRefused) {
    openPhoto();
    auto set = std::make_shared<ActionSet>();
    // The sizes are written to the stored text and read back before they are played, so values far
    // outside the integer range must survive the file and be refused only when the step is played.
    set->actions.push_back(actionOf(
        {playStepOf("imagesize", "Image Size", {{"w", JSON::real(1e30)}, {"h", JSON::real(-1e30)}}),
         playStepOf("canvassize", "Canvas Size", {{"w", JSON::real(1e30)}, {"h", JSON::integer(10)}})}));
    const std::optional<std::string> text = ActionStore::data({set});
    ASSERT_TRUE(text);
    const auto read = ActionStore::sets(*text);
    // Checks the sizes before front() is used below, since front() on an empty vector is
    // undefined.
    ASSERT_TRUE(read && read->size() == 1 && read->front()->actions.size() == 1);
    for (const ActionStepPtr& step : read->front()->actions.front()->steps) {
        SCOPED_TRACE(step->kind);
        EXPECT_EQ(stopOf(step), "The recorded size is not one a picture can have.");
    }
    EXPECT_EQ(held->width(), 40);
}

} // namespace vintor::AppTests
