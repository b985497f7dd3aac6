// Select > Subject, Sky, Focus Area and Smooth, Layer > Remove Background and
// the Object Selection tool on a real window: their refusals and messages,
// one titled step each, the busy flag, the numbers they take, and a stopped
// search that changes nothing.
#include "AppTestSupport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/NumberDialog.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Shared/Tools/SmartTools.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/SmartCommands.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <cstring>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// The canvas is 120 x 90, so the disc's middle at (60, 45) is also the canvas's middle and plain
// ground lies on every side of it.
constexpr int64_t smartW = 120;
constexpr int64_t smartH = 90;
constexpr uint32_t smartGround = 0xFFE1DCD2u;
constexpr uint32_t smartDisc = 0xFF28468Cu;
constexpr const char* smartQuickMask = "Press Q to leave Quick Mask first.";

// A dark disc of radius 25 round (60, 45) on a plain light ground.
void paintDisc(RasterLayer& layer) {
    // The ground goes down first over the whole canvas; filling after the loop would wipe the disc
    // out.
    layer.pixels->fill(RectI(0, 0, smartW, smartH), smartGround);
    for (int64_t y = 0; y < smartH; ++y)
        for (int64_t x = 0; x < smartW; ++x) {
            // Distances run from pixel centres, hence the 0.5. Pixel (60, 22) gives 0.5 and -22.5,
            // squares summing to 506.5, under 625 = 25 x 25, so it is disc. Pixel (60, 15) gives
            // 0.5 and -29.5, summing to 870.5, so it is ground. The tests probe both.
            const double dx = double(x) + 0.5 - 60, dy = double(y) + 0.5 - 45;
            if (dx * dx + dy * dy < 625) layer.pixels->set(x, y, smartDisc);
        }
}

// Each test gets a window holding one raster layer with the disc. Dialogs are answered by a hook
// instead of a person, and the fixture keeps the layer pointer so that tests can read and change
// the layer the document holds.
class SmartCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The playback and recording queues are static, so one left over from another test would
        // decide whether a dialog asks here. They are emptied before and after each test.
        NumberDialog::replay.reset();
        NumberDialog::recording.reset();
        auto picture = std::make_shared<Document>(smartW, smartH);
        layer = std::make_shared<RasterLayer>();
        layer->id = picture->newId();
        layer->name = "Background";
        paintDisc(*layer);
        picture->layers = {layer};
        picture->active = layer;
        picture->history().reset("Open");
        c = openInWindow(std::make_unique<PictureDocument>(picture))->pictureController();
        // Each number prompt is counted and then answered from the typed list. With that list
        // empty the prompt counts as cancelled. The hook captures this fixture, so TearDown must
        // remove it before the fixture goes.
        UIAnswers::prepared<NumberDialog::Prepare>() = [this](NumberDialog::Form& form) {
            ++prompts;
            AppTests::answerNext(form, typed);
        };
    }
    void TearDown() override {
        // Searches still under way are let end first, because they belong to the window that
        // closeAllPictures takes down at the end.
        BusySheet::waitForAll();
        UIAnswers::prepared<NumberDialog::Prepare>() = nullptr;
        NumberDialog::replay.reset();
        NumberDialog::recording.reset();
        closeAllPictures();
    }

    Document& doc() const { return c->doc(); }
    // The history position stands for the number of steps. Tests compare it with an earlier
    // reading, since their own setup also makes steps.
    int64_t steps() const { return doc().history().position(); }
    std::string message() const { return c->statusBar->message().toStdString(); }
    bool run(const std::string& action) { return Commands::perform(c, CommandInfo{action, 0, {}}); }
    // Runs the command and lets its search end.
    void runAndWait(const std::string& action) {
        // A fatal assertion in a helper returns from the helper only, so the calling test goes on
        // after a failed wait.
        run(action);
        ASSERT_TRUE(BusySheet::waitForAll());
    }
    // This is itself one undo step, so a test that counts the steps of a command reads steps()
    // after selecting.
    void select(const RectI& r) { c->setSelection(Select::rect(smartW, smartH, r), "Rectangular Marquee"); }
    // Paints the disc over with one flat colour, which leaves the searches no subject, sky or
    // sharp area. It writes to the pixels directly, without a history step, and so has to
    // invalidate the document itself.
    void plainGround() {
        layer->pixels->fill(RectI(0, 0, smartW, smartH), 0xFF205020u);
        doc().invalidateAll();
    }
    // A zero means either that the pixel is outside the selection or that there is no selection,
    // so a test that must tell them apart checks doc().selection as well.
    uint8_t coverage(int64_t x, int64_t y) const { return doc().selection ? doc().selection->at(x, y) : 0; }

    UserStoreSandbox sandbox;
    std::shared_ptr<RasterLayer> layer;
    PictureWindowController* c = nullptr;
    // Answers for coming prompts. An answer serves one prompt, so a second prompt after a single
    // entry is a cancelled one.
    std::vector<std::string> typed;
    int64_t prompts = 0;
};

// Two missing selections are equal, a missing one and a present one are not. The sizes are
// compared before the bytes, because the byte count comes from the first selection and must hold
// for the second too.
bool sameSelection(const SelectionPtr& a, const SelectionPtr& b) {
    if (!a || !b) return !a && !b;
    return a->w == b->w && a->h == b->h && std::memcmp(a->a, b->a, size_t(a->count())) == 0;
}

} // namespace

TEST_F(SmartCommands, SelectSubjectSelectsTheDiscAsOneStepWhileTheWindowIsBusy) {
    // The old selection lies in the top left corner, clear of the disc, so (5, 5) can show whether
    // it was replaced or added to.
    select(RectI(0, 0, 10, 10));
    const int64_t before = steps();
    ASSERT_TRUE(run("selectSubject:"));
    // The command returns while its search is still running, so the busy state has to be checked
    // before waitForAll.
    EXPECT_TRUE(c->busy);
    EXPECT_FALSE(Commands::validate(c, CommandInfo{"selectAll:", 0, {}}, nullptr)) << "nothing else runs meanwhile";
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_FALSE(c->busy);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(doc().history().undoTitle(), "Select Subject");
    ASSERT_TRUE(doc().selection);
    EXPECT_EQ(coverage(60, 45), 255);
    EXPECT_EQ(coverage(5, 5), 0) << "the old selection is replaced, not added to";
    EXPECT_EQ(coverage(60, 22), 255);
    EXPECT_EQ(coverage(60, 15), 0);
    // One undo has to take the disc away and bring the corner back together, which shows that
    // replacing the selection was not split over two steps.
    c->undoStep();
    EXPECT_EQ(coverage(60, 45), 0);
    EXPECT_EQ(coverage(5, 5), 255);
}

TEST_F(SmartCommands, InQuickMaskTheWholePictureSearchesRefuseWithoutAskingOrStarting) {
    ASSERT_TRUE(run("toggleQuickMask:"));
    ASSERT_TRUE(doc().quickMask);
    for (const char* action : {"selectSubject:", "selectSky:", "focusArea:"}) {
        const int64_t before = steps();
        // Focus Area normally asks for a number, so an unchanged prompt count shows that the
        // refusal comes before the question.
        const int64_t asked = prompts;
        run(action);
        EXPECT_EQ(message(), smartQuickMask) << action;
        EXPECT_FALSE(c->busy) << action;
        EXPECT_EQ(BusySheet::running, 0) << action;
        EXPECT_EQ(prompts, asked) << action;
        EXPECT_EQ(steps(), before) << action;
        EXPECT_TRUE(doc().quickMask) << action;
        EXPECT_FALSE(doc().selection) << action;
    }
}

TEST_F(SmartCommands, RemoveBackgroundRefusesEveryLayerWithoutPixelsOfItsOwn) {
    const std::vector<std::pair<const char*, LayerPtr>> cases = {
        {"no active layer", nullptr},
        {"text", std::make_shared<TextLayer>()},
        {"shape", std::make_shared<ShapeLayer>()},
        {"adjustment", std::make_shared<AdjustmentLayer>(std::make_shared<Adjustment>("brightness"))},
        {"group", std::make_shared<GroupLayer>()},
    };
    for (const auto& [name, other] : cases) {
        // Added layers stay in the document for the later cases; only the active layer decides the
        // outcome. The null case adds nothing and leaves no layer active.
        if (other) doc().add(other);
        doc().active = other;
        const int64_t before = steps();
        run("removeBackground:");
        EXPECT_EQ(message(), "Choose a layer with pixels to take the background off.") << name;
        EXPECT_FALSE(c->busy) << name;
        EXPECT_EQ(BusySheet::running, 0) << name;
        EXPECT_EQ(steps(), before) << name;
        // The disc's raster layer is still in the document, and it must not be masked in place of
        // the active layer.
        EXPECT_FALSE(layer->mask) << name;
    }
}

TEST_F(SmartCommands, SearchesThatFindNothingSaySoAndKeepTheSelection) {
    plainGround();
    select(RectI(10, 10, 20, 20));
    const SelectionPtr kept = doc().selection;
    // One number is enough for the whole loop: only Focus Area takes it, and the other three
    // commands leave it in the queue.
    NumberDialog::replay = std::vector<double>{50};
    const struct {
        const char* action;
        const char* said;
    } cases[] = {
        {"selectSubject:", "No clear subject stands out in this picture. Try Quick Selection instead."},
        {"selectSky:", "No sky was found along the top of this picture."},
        {"focusArea:", "Nothing in this picture is sharper than the rest."},
        {"removeBackground:", "No clear subject stands out on this layer."},
    };
    for (const auto& k : cases) {
        const int64_t before = steps();
        runAndWait(k.action);
        EXPECT_EQ(message(), k.said) << k.action;
        EXPECT_EQ(steps(), before) << k.action;
        // Contents are compared, not pointers, so an equal copy would also pass.
        EXPECT_TRUE(sameSelection(doc().selection, kept)) << k.action;
        EXPECT_FALSE(c->busy) << k.action;
    }
    EXPECT_FALSE(layer->mask);
    EXPECT_EQ(prompts, 0) << "Focus Area took its played number";
}

TEST_F(SmartCommands, CancelOnTheBusySheetIsSilentAndChangesNothing) {
    select(RectI(10, 10, 20, 20));
    const SelectionPtr kept = doc().selection;
    const std::pair<const char*, const char*> cases[] = {{"selectSubject:", "Finding the subject"},
                                                         {"selectSky:", "Finding the sky"},
                                                         {"focusArea:", "Finding what is in focus"},
                                                         {"removeBackground:", "Taking the background off"}};
    for (const auto& [action, sheet] : cases) {
        // Refilled in every round, so Focus Area finds a number waiting and starts its search
        // without a prompt.
        NumberDialog::replay = std::vector<double>{50};
        // A marker in the status bar: if the stopped command said anything, the message would no
        // longer be "before".
        c->toast("before", false);
        const int64_t before = steps();
        ASSERT_TRUE(run(action)) << action;
        ASSERT_TRUE(BusySheet::current) << action;
        EXPECT_EQ(BusySheet::current->title, sheet);
        // Stopping only asks the search to end. The wait after it lets the search finish, and only
        // then can the message, the steps and the busy flag be judged.
        BusySheet::current->stopClicked();
        ASSERT_TRUE(BusySheet::waitForAll()) << action;
        EXPECT_EQ(message(), "before") << action;
        EXPECT_EQ(steps(), before) << action;
        EXPECT_TRUE(sameSelection(doc().selection, kept)) << action;
        EXPECT_FALSE(layer->mask) << action;
        EXPECT_FALSE(c->busy) << action;
    }
}

TEST_F(SmartCommands, RemoveBackgroundMasksAllButTheDiscAsOneStep) {
    // A mask already there, switched off, is replaced and switched on.
    layer->mask = std::make_shared<Tiles>(0xFF808080u);
    // The mask starts off and mask editing starts on, the opposite of what the command must leave,
    // so the later checks can't pass by default.
    layer->maskEnabled = false;
    doc().editMask = true;
    // Makes the grey, switched off mask a step of its own. Without it, the undo at the end would
    // have no such state to go back to.
    c->commit("Test mask");
    const auto before = layer->pixels->readRect(RectI(0, 0, smartW, smartH));
    const int64_t was = steps();
    ASSERT_TRUE(run("removeBackground:"));
    EXPECT_TRUE(c->busy);
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_FALSE(c->busy);
    EXPECT_EQ(steps(), was + 1);
    EXPECT_EQ(doc().history().undoTitle(), "Remove Background");
    ASSERT_TRUE(layer->mask);
    EXPECT_TRUE(layer->maskEnabled);
    EXPECT_FALSE(doc().editMask);
    // The low byte of a mask pixel is its coverage: 0xFF shows the layer and 0 hides it. The
    // disc's middle stays visible, while points near two opposite corners are hidden.
    EXPECT_EQ(layer->mask->get(60, 45) & 0xFF, 0xFFu);
    EXPECT_EQ(layer->mask->get(3, 3) & 0xFF, 0u);
    EXPECT_EQ(layer->mask->get(115, 85) & 0xFF, 0u);
    EXPECT_EQ(message(), "The background is hidden by a layer mask. Paint on the mask to fix any edge.");
    const auto after = layer->pixels->readRect(RectI(0, 0, smartW, smartH));
    EXPECT_EQ(before->pixels(), after->pixels()) << "pixels untouched";
    EXPECT_FALSE(doc().selection) << "the selection is not involved";
    c->undoStep();
    // The layer is fetched again from the document after the undo, so the check does not depend on
    // the old pointer still being the one in the picture. The low byte 0x80 is the grey set at the
    // start.
    const LayerPtr back = doc().active;
    ASSERT_TRUE(back && back->mask);
    EXPECT_EQ(back->mask->get(3, 3) & 0xFF, 0x80u);
    EXPECT_FALSE(back->maskEnabled);
}

TEST_F(SmartCommands, RemoveBackgroundsEdgeRadiusFollowsTheShorterSide) {
    // The expected numbers fit the shorter side divided by 250, but at least 4: 1500 gives 6 and
    // 3000 gives 12 in either orientation, while 800 would give 3.2 and 50 would give 0.2, so both
    // become 4.
    const struct {
        int64_t w, h;
        double radius;
    } cases[] = {{1000, 800, 4}, {4000, 3000, 12}, {3000, 4000, 12}, {100, 50, 4}, {2500, 1500, 6}};
    for (const auto& k : cases)
        EXPECT_DOUBLE_EQ(SmartMenu::backgroundEdgeRadius(k.w, k.h), k.radius) << k.w << " x " << k.h;
}

TEST_F(SmartCommands, FocusAreaTakesItsNumberFromPlaybackClampedOrFromThePromptAndRecordsIt) {
    plainGround();
    // Played back: never asks, 150 is used as the range's top, nothing recorded.
    NumberDialog::recording = std::vector<double>{};
    NumberDialog::replay = std::vector<double>{150};
    runAndWait("focusArea:");
    EXPECT_EQ(prompts, 0);
    EXPECT_TRUE(NumberDialog::replay->empty());
    EXPECT_TRUE(NumberDialog::recording->empty());
    EXPECT_EQ(message(), "Nothing in this picture is sharper than the rest.");
    // The run above used up the queue, which is now present but empty. That leads to a prompt, and
    // with nothing typed the prompt is cancelled.
    EXPECT_EQ(SmartMenu::focusRange(*c), std::nullopt) << "an empty queue asks, and nothing typed cancels";
    NumberDialog::replay = std::vector<double>{150};
    EXPECT_EQ(SmartMenu::focusRange(*c), 100.0);
    // Playback is switched off entirely here, so the numbers below come from the prompt.
    NumberDialog::replay.reset();

    // Asked: the typed number is recorded; Cancel ends the command silently.
    typed = {"30"};
    EXPECT_EQ(SmartMenu::focusRange(*c), 30.0);
    // Exactly one entry: neither the two played back numbers nor the cancelled prompt before this
    // left anything in the list.
    ASSERT_EQ(NumberDialog::recording->size(), 1u);
    EXPECT_EQ(NumberDialog::recording->front(), 30);
    c->toast("before", false);
    // The only typed answer was used by the call above, so this prompt is cancelled and no search
    // may start.
    run("focusArea:");
    EXPECT_EQ(BusySheet::running, 0);
    EXPECT_EQ(message(), "before");
    EXPECT_FALSE(c->busy);
}

TEST_F(SmartCommands, SmoothAsksForItsRadiusAndIsOneStep) {
    // No selection: nothing at all, not even the prompt.
    const int64_t start = steps();
    run("smoothSelection:");
    // Called directly as well as through the command, so the function's own check for a missing
    // selection is tested even if the command is refused earlier.
    SmartMenu::smoothSelection(*c);
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(steps(), start);

    select(RectI(10, 10, 40, 30));
    NumberDialog::recording = std::vector<double>{};
    typed = {"5"};
    ASSERT_TRUE(run("smoothSelection:"));
    EXPECT_EQ(prompts, 1);
    // Two steps since the start: one for the rectangle and one for the smoothing.
    EXPECT_EQ(steps(), start + 2);
    EXPECT_EQ(doc().history().undoTitle(), "Smooth");
    // The rectangle covers x 10 to 49 and y 10 to 39, so this point is in its middle, about 15
    // pixels from the nearest edge and out of reach of a radius of 5.
    EXPECT_EQ(coverage(30, 25), 255);
    ASSERT_EQ(NumberDialog::recording->size(), 1u);
    EXPECT_EQ(NumberDialog::recording->front(), 5);

    // Played back without a prompt; cancelled makes no step.
    NumberDialog::replay = std::vector<double>{0.2};
    ASSERT_TRUE(run("smoothSelection:"));
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(steps(), start + 3);
    // The played number and the typed one are both spent, so this run asks, is cancelled and
    // leaves the step count alone.
    run("smoothSelection:");
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(steps(), start + 3);
}

namespace {

PointerInfo smartAt(double x, double y, bool shift = false, bool option = false) {
    PointerInfo p;
    p.doc = {x, y};
    p.shift = shift;
    p.option = option;
    return p;
}

} // namespace

class ObjectSelection : public SmartCommands {
protected:
    void SetUp() override {
        // The base fixture has to run first, because the tool is taken from the controller it
        // opens.
        SmartCommands::SetUp();
        tool = &c->toolField<ObjectSelectTool>(Tools::objectSelect);
        c->selectTool(tool);
    }
    // Press, one move half way and the release; the search is let end.
    void box(ToolPoint a, ToolPoint b, bool shift = false, bool option = false) {
        // Only the press carries the keys. The moves and the release come without them, so a tool
        // that read them later would join the selection in the wrong way.
        tool->down(smartAt(a.x, a.y, shift, option));
        tool->move(smartAt((a.x + b.x) / 2, (a.y + b.y) / 2), true);
        tool->move(smartAt(b.x, b.y), true);
        // The release starts the search and returns while it runs, so callers wait before they
        // look at the result.
        tool->up(smartAt(b.x, b.y));
    }
    ObjectSelectTool* tool = nullptr;
};

TEST_F(ObjectSelection, ABoxRoundTheDiscSelectsItAsOneStep) {
    tool->down(smartAt(28.4, 12.6));
    tool->move(smartAt(92.2, 78.9), true);
    // Two separate flags: the tool is busy while the box is dragged, the window while the search
    // runs. The release passes from one to the other.
    EXPECT_TRUE(tool->busy());
    ToolOverlay overlay;
    tool->draw(overlay, OverlayView(1));
    ASSERT_FALSE(overlay.shapes.empty()) << "the box is outlined while dragged";
    EXPECT_EQ(overlay.shapes.front().points.size(), 4u);
    const int64_t before = steps();
    tool->up(smartAt(92.2, 78.9));
    EXPECT_FALSE(tool->busy());
    EXPECT_TRUE(c->busy);
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_FALSE(c->busy);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(doc().history().undoTitle(), "Object Selection");
    EXPECT_EQ(coverage(60, 45), 255);
    // This point is inside the box but outside the disc, so it shows that the object was selected
    // and not the box.
    EXPECT_EQ(coverage(30, 14), 0);
    ToolOverlay after;
    tool->draw(after, OverlayView(1));
    EXPECT_TRUE(after.shapes.empty());
}

TEST_F(ObjectSelection, TheKeysAtThePressSayHowTheObjectJoinsTheSelection) {
    // Coverage in both, in the rectangle only and in the disc only.
    const struct {
        bool shift, option;
        uint8_t both, rectOnly, discOnly;
    } cases[] = {
        {false, false, 255, 0, 255}, // the options' mode: new
        {true, false, 255, 255, 255}, // add
        {false, true, 0, 255, 0},     // subtract
        {true, true, 255, 0, 0},      // intersect
    };
    // The rectangle is selected afresh each time, so no case builds on the result of the one
    // before.
    for (const auto& k : cases) {
        // The rectangle holds the disc's middle and some ground on the left.
        select(RectI(0, 30, 70, 30));
        box({28, 12}, {93, 79}, k.shift, k.option);
        ASSERT_TRUE(BusySheet::waitForAll());
        EXPECT_EQ(doc().history().undoTitle(), "Object Selection") << k.shift << k.option;
        // The rectangle spans x 0 to 69 and the disc about x 35 to 85, so x = 60 is in both, x = 5
        // in the rectangle only and x = 80 in the disc only. Subtracting therefore leaves 0, 255
        // and 0.
        EXPECT_EQ(coverage(60, 45), k.both) << k.shift << k.option;
        EXPECT_EQ(coverage(5, 45), k.rectOnly) << k.shift << k.option;
        EXPECT_EQ(coverage(80, 45), k.discOnly) << k.shift << k.option;
    }
}

TEST_F(ObjectSelection, AClickDeselectsInAnyModeButOnlySaysWhatToDoWithKeysOrNoSelection) {
    for (int64_t mode = 0; mode < 4; ++mode) {
        c->selectOptions.mode = mode;
        select(RectI(10, 10, 20, 20));
        const int64_t before = steps();
        // Press and release at one point make a box without size, which counts as a click and
        // starts no search.
        box({50, 40}, {50, 40});
        EXPECT_EQ(BusySheet::running, 0);
        EXPECT_FALSE(doc().selection) << mode;
        EXPECT_EQ(steps(), before + 1) << mode;
        EXPECT_EQ(doc().history().undoTitle(), "Deselect") << mode;
    }
    // Back to the first mode, so that in the cases below only the keys and the missing selection
    // make the difference.
    c->selectOptions.mode = 0;
    const struct {
        bool selected, shift, option;
        ToolPoint a, b;
    } cases[] = {
        {false, false, false, {50, 40}, {50, 40}},
        {true, true, false, {50, 40}, {51, 41}},
        {true, false, true, {50, 40}, {50, 40}},
        {false, false, false, {10, 10}, {13, 60}}, // 3 x 50 is a click
        {false, false, false, {-40, 10}, {2.5, 60}}, // cut to the picture it is 3 wide
    };
    for (const auto& k : cases) {
        if (k.selected) select(RectI(10, 10, 20, 20));
        else c->setSelection(nullptr, "Deselect");
        // Read after the case's own setup, like the step count, so that only the click is
        // measured.
        const SelectionPtr kept = doc().selection;
        c->toast("before", false);
        const int64_t before = steps();
        box(k.a, k.b, k.shift, k.option);
        EXPECT_EQ(BusySheet::running, 0);
        EXPECT_EQ(message(), "Drag a box round the object to select.") << k.a.x << "," << k.b.y;
        EXPECT_EQ(steps(), before);
        EXPECT_TRUE(sameSelection(doc().selection, kept));
    }
}

TEST_F(ObjectSelection, BoxesCutToThePictureAndFourPixelsAlreadySearch) {
    // Edges are rounded outwards and then cut to the canvas: x from -20.5 to 30.1 becomes 0 to 31,
    // and y from 10.2 to 200 becomes 10 to 90, which is 31 x 80.
    EXPECT_EQ(ObjectSelectTool::boxOf({-20.5, 10.2}, {30.1, 200}, smartW, smartH), RectI(0, 10, 31, 80));
    // Dragged up and to the left, the corners are put in order first: x runs from 10 to 14 and y
    // from 4 to 8.
    EXPECT_EQ(ObjectSelectTool::boxOf({13.9, 8}, {10.2, 4.5}, smartW, smartH), RectI(10, 4, 4, 4));
    EXPECT_FALSE(ObjectSelectTool::isClick(RectI(10, 4, 4, 4)));
    // One side under four pixels is enough to make a click, however long the other is.
    EXPECT_TRUE(ObjectSelectTool::isClick(RectI(10, 4, 3, 50)));

    // 4 x 4 on the plain ground: a search that finds nothing.
    select(RectI(10, 10, 20, 20));
    const int64_t before = steps();
    box({2, 2}, {6, 6});
    // The busy flag tells a search that finds nothing from a click, which would not have started
    // one.
    EXPECT_TRUE(c->busy);
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(message(), "Nothing stands out in that box. Try a box that fits the object more closely.");
    EXPECT_EQ(steps(), before);

    // A box reaching past two of the picture's edges still finds the disc inside. (One
    // covering the whole picture leaves no ground to learn from and finds nothing.)
    c->setSelection(nullptr, "Deselect");
    // Cut to the canvas this box is 100 x 80 from the top left corner. The disc reaches only to
    // about x = 85 and y = 70, so it fits with ground around it.
    box({-30, -30}, {100, 80});
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(doc().history().undoTitle(), "Object Selection");
    EXPECT_EQ(coverage(60, 45), 255);
    EXPECT_EQ(coverage(2, 2), 0);
}

TEST_F(ObjectSelection, FinishDropsTheBoxAndAStoppedSearchIsSilent) {
    select(RectI(10, 10, 20, 20));
    const SelectionPtr kept = doc().selection;
    const int64_t before = steps();
    tool->down(smartAt(28, 12));
    tool->move(smartAt(93, 79), true);
    c->finishTool();
    EXPECT_FALSE(tool->busy());
    // The release still arrives after the drag was dropped, and it must not start a search with
    // the old corners.
    tool->up(smartAt(93, 79));
    EXPECT_EQ(BusySheet::running, 0);
    EXPECT_EQ(steps(), before);

    c->toast("before", false);
    // The same box again, this time released normally, so the search does start and can be stopped
    // from its sheet.
    box({28, 12}, {93, 79});
    ASSERT_TRUE(BusySheet::current);
    EXPECT_EQ(BusySheet::current->title, "Finding the object");
    BusySheet::current->stopClicked();
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(message(), "before");
    EXPECT_EQ(steps(), before);
    EXPECT_TRUE(sameSelection(doc().selection, kept));
    EXPECT_FALSE(c->busy);
}
