// Select > Refine Edge through a real window: its refusals, the sheet's
// delayed previews (stale ones dropped, superseded ones stopped), Preview off
// and on, OK from the cached preview or under the busy sheet, the layer-mask
// result and the stored starting values.
#include "NumberBoxLook.hpp"
#include "TestHosts.hpp"
#include "ToolWindow.hpp"
#include "VintorEngine/Pixels/LayerMasks.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Window/SelectCommands.hpp"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

constexpr int64_t refW = 64;
constexpr int64_t refH = 48;

// What the stand-in refiner was asked, in the order asked.
struct RefineCall {
    // The radius arrives in pixels and smooth as a fraction, although the sheet shows and stores
    // smooth as a percentage: a slider at 30% is logged here as 0.3.
    double radius = 0;
    double smooth = 0;
    bool sawCancel = false;
};

// Runs happen off the test's own thread, which goes on typing and pressing buttons while a run is
// held, so the log of calls needs a lock.
std::mutex refineCallsLock;
// An entry is added once a run has left its hold, not when it starts. A held run that is overtaken
// therefore lands after the newer one.
std::vector<RefineCall> refineCalls;
// Counted on entry, while the other counter goes up once the call has been logged. When the two
// are equal, no run is still held and each one has its entry in refineCalls.
std::atomic<int> refineStarted{0};
std::atomic<int> refineFinished{0};
// The first call waits while set: ignoring its token (stale) or until its
// token is cancelled (honouring it).
std::atomic<bool> refineHoldFirst{false};
std::atomic<bool> refineFirstHonoursCancel{false};

// Selects the columns 0 ..< radius: each width has its own answer. Radius 77
// leaves nothing selected and radius 66 fails.
SelectionPtr refineStandIn(const Bitmap32& picture, const Selection&, double radius, double smooth,
                           const CancelToken& cancel) {
    // Counts from 1. Setting refineStarted back to 0 makes the next run the first again, which
    // lets a test choose the run that the hold applies to.
    const int index = ++refineStarted;
    bool sawCancel = false;
    if (index == 1) {
        QElapsedTimer clock;
        clock.start();
        // The ten second limit ends the wait even if a failed test never clears the flag, so a
        // worker cannot hang the whole run.
        while (refineHoldFirst && clock.elapsed() < 10000) {
            if (refineFirstHonoursCancel && cancel.isCancelled()) {
                sawCancel = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Looks once more after the hold, so the log also shows a cancel that reached a run which was
    // never held or which ignored its token.
    sawCancel = sawCancel || cancel.isCancelled();
    {
        std::lock_guard<std::mutex> hold(refineCallsLock);
        refineCalls.push_back({radius, smooth, sawCancel});
    }
    // Counted before any of the throws below, so that cancelled and failing runs count as finished
    // too. The answer has not been returned yet at this point, so a test must still give it time
    // to arrive.
    ++refineFinished;
    if (sawCancel && refineFirstHonoursCancel) throw CancelledError();
    // A held first run that ignores its token answers even when told to stop.
    if (index != 1 || refineFirstHonoursCancel) cancel.check();
    if (radius == 66) throw std::runtime_error("the band is too wide.");
    if (radius == 77) return std::make_shared<Selection>(picture.w, picture.h);
    // Radius 12 selects columns 0 to 11. The cast drops a fraction, so 40.4 would give the same
    // columns as 40, and a test about rounding has to look at the logged radius as well.
    return Select::rect(picture.w, picture.h, RectI(0, 0, int64_t(radius), picture.h));
}

// Hands out a copy made under the lock, so a test can index it while a worker may still be adding
// entries.
std::vector<RefineCall> refineCallsMade() {
    std::lock_guard<std::mutex> hold(refineCallsLock);
    return refineCalls;
}

// Two missing selections count as equal, one missing does not. The sizes are compared first, which
// keeps memcmp inside both buffers at one byte per pixel.
bool refineSame(const SelectionPtr& a, const SelectionPtr& b) {
    if (!a || !b) return !a && !b;
    return a->w == b->w && a->h == b->h && std::memcmp(a->a, b->a, size_t(a->count())) == 0;
}

// Builds the answer that the test refiner gives for this radius on the test picture. The size has
// to match the one used in openSelected, or refineSame fails on the dimensions alone.
SelectionPtr refineColumns(int64_t radius) { return Select::rect(refW, refH, RectI(0, 0, radius, refH)); }

// Puts refineStandIn in place of the real refiner for each test, so the timing and the result of a
// run are under the test's control. The hook and the counters are global, so SetUp resets them and
// TearDown must not leave a run going.
class RefineEdgeCommand : public ToolWindowTest {
protected:
    void SetUp() override {
        refineStarted = 0;
        refineFinished = 0;
        refineHoldFirst = false;
        refineFirstHonoursCancel = false;
        refineCalls.clear();
        SelectMenu::refineRunner = refineStandIn;
    }
    void TearDown() override {
        // The order matters. The hold is released first, since a held run could otherwise outlast
        // the five second wait below. Then the sheet is cancelled and the runs are waited for, and
        // only after that is the hook cleared.
        refineHoldFirst = false;
        // c is null after the tests that close their windows in a loop.
        if (c && c->activeSheet) c->activeSheet->cancel();
        BusySheet::waitForAll();
        waitUntil([] { return refineStarted == refineFinished; }, 5000);
        settle();
        SelectMenu::refineRunner = nullptr;
        ToolWindowTest::TearDown();
    }

    // An opaque picture with the rectangle (10, 10, 20, 20) selected, no step yet.
    void openSelected() {
        // With 64 x 48 pixels the channels reach at most 189 and 235, so no colour value
        // overflows.
        openLayers({paintedLayer(refW, refH, [](int64_t x, int64_t y) { return Px::rgb(int(x * 3), int(y * 5), 90); })},
                   refW, refH);
        original = Select::rect(refW, refH, RectI(10, 10, 20, 20));
        held->selection = original;
        // Resetting after the selection is set makes it part of the starting state: steps() begins
        // at 0 and an undo comes back to this selection.
        held->history().reset("New");
    }
    bool run() { return Commands::perform(c, CommandInfo{"refineEdge:", 0, {}}); }
    // Opens the sheet; false when it did not open.
    bool openSheet() {
        run();
        sheet = c->activeSheet;
        return sheet && !sheet->closed();
    }
    SliderField* slider(const char* title) const {
        for (SliderField* field : sheet->findChildren<SliderField*>())
            if (field->label->text() == title) return field;
        return nullptr;
    }
    // Choice 0 gives a selection and choice 1 a layer mask.
    ChoiceControl* result() const { return sheet->findChild<ChoiceControl*>(); }
    // Waits for the exact number of previews, so one preview too many fails as well as one too
    // few. The count belongs to the controller and starts again with each new window.
    bool waitShown(int64_t count) {
        return waitUntil([&] { return c->previewsShown == count; }, 5000);
    }
    // Keeps the event loop turning for the whole time, for tests that expect nothing to happen. A
    // plain sleep would hold back timers and finished answers, and such a test would pass without
    // proving anything.
    static void idle(int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // A reference to the canvas's own pointer, so each call reads the present state. Null means
    // that no preview is shown.
    const SelectionPtr& preview() const { return c->canvas->previewSelection; }
    std::optional<double> stored(const char* key) const { return UserDefaults::standard().number(key); }

    UserStoreSandbox sandbox;
    SelectionPtr original;
    QPointer<SettingsSheet> sheet;
};

TEST_F(RefineEdgeCommand, RefusesWithoutASelectionOrInQuickMask) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* message;
    };
    const Case cases[] = {
        {"no selection", [this] { held->selection = nullptr; },
         "Select something first, then refine its edge."},
        {"quick mask", [this] { Commands::perform(c, CommandInfo{"toggleQuickMask:", 0, {}}); },
         "Press Q to leave Quick Mask first."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        openSelected();
        k.arrange();
        // Taken after the arranging, so that only what the refused command does is measured.
        const int64_t before = steps();
        run();
        EXPECT_EQ(message(), k.message);
        EXPECT_FALSE(c->activeSheet);
        EXPECT_EQ(steps(), before);
        // Long enough for a delayed preview to have started, had the refusal left one waiting.
        idle(250);
        EXPECT_EQ(refineStarted.load(), 0);
        closeAllPictures();
        // The controller went with its window, and TearDown tests c before using it.
        c = nullptr;
    }
}

TEST_F(RefineEdgeCommand, OpensWithAPreviewOfTheDefaultsAndCancelLeavesEverything) {
    openSelected();
    const std::string hint = message();
    ASSERT_TRUE(openSheet());
    EXPECT_EQ(sheet->title, "Refine Edge");
    ASSERT_TRUE(slider("Edge width") && slider("Smooth") && result());
    EXPECT_EQ(slider("Edge width")->value->text(), "12 px");
    EXPECT_EQ(slider("Smooth")->value->text(), "30%");
    for (const char* title : {"Edge width", "Smooth"}) EXPECT_TRUE(drawnAsBox(*slider(title)->value)) << title;
    ASSERT_TRUE(waitShown(1));
    ASSERT_EQ(refineCallsMade().size(), 1u);
    EXPECT_EQ(refineCallsMade()[0].radius, 12);
    EXPECT_DOUBLE_EQ(refineCallsMade()[0].smooth, 0.3);
    EXPECT_TRUE(refineSame(preview(), refineColumns(12)));

    sheet->cancel();
    EXPECT_FALSE(preview());
    EXPECT_FALSE(c->activeSheet);
    EXPECT_EQ(steps(), 0);
    EXPECT_TRUE(refineSame(held->selection, original));
    // Only OK stores the values, so a cancelled sheet leaves no starting values behind.
    EXPECT_FALSE(stored("refine.radius"));
    EXPECT_FALSE(stored("refine.smooth"));
    EXPECT_EQ(message(), hint);
}

TEST_F(RefineEdgeCommand, AStaleResultIsDroppedAndOnlyTheNewestShown) {
    openSelected();
    // Set before the sheet opens, because opening it is what asks for the first preview.
    refineHoldFirst = true;
    ASSERT_TRUE(openSheet());
    // The first run has to be under way before the new width is typed. Otherwise the change could
    // replace a request that was still waiting, and there would be no stale answer to drop.
    ASSERT_TRUE(waitUntil([] { return refineStarted == 1; }, 5000));
    slider("Edge width")->typed("40");
    ASSERT_TRUE(waitShown(1));
    EXPECT_TRUE(refineSame(preview(), refineColumns(40)));
    // The first run, told to stop, answers anyway: its answer must not land.
    refineHoldFirst = false;
    ASSERT_TRUE(waitUntil([] { return refineFinished == 2; }, 5000));
    // A run counts as finished just before it returns, so its answer gets time to reach the window
    // before the count is checked.
    idle(200);
    EXPECT_EQ(c->previewsShown, 1);
    EXPECT_TRUE(refineSame(preview(), refineColumns(40)));
    sheet->ok();
    EXPECT_TRUE(refineSame(held->selection, refineColumns(40)));
}

TEST_F(RefineEdgeCommand, ASupersededPreviewIsCancelledThroughItsOwnToken) {
    openSelected();
    refineHoldFirst = true;
    refineFirstHonoursCancel = true;
    ASSERT_TRUE(openSheet());
    ASSERT_TRUE(waitUntil([] { return refineStarted == 1; }, 5000));
    slider("Edge width")->typed("40");
    // The first run stops as soon as the newer request is made, long before its hold would end.
    ASSERT_TRUE(waitUntil([] { return refineFinished >= 1; }, 3000));
    ASSERT_TRUE(waitShown(1));
    const std::vector<RefineCall> calls = refineCallsMade();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].radius, 12);
    EXPECT_TRUE(calls[0].sawCancel);
    EXPECT_EQ(calls[1].radius, 40);
    EXPECT_FALSE(calls[1].sawCancel);
    EXPECT_TRUE(refineSame(preview(), refineColumns(40)));
}

TEST_F(RefineEdgeCommand, PreviewOffClearsTheAntsAndPreviewOnShowsThemAgain) {
    openSelected();
    ASSERT_TRUE(openSheet());
    ASSERT_TRUE(waitShown(1));
    sheet->setPreview(false);
    EXPECT_FALSE(preview());
    EXPECT_EQ(c->activeSheet, sheet);
    EXPECT_FALSE(sheet->closed());
    slider("Edge width")->typed("25");
    idle(300);
    // With Preview off a new width starts no run: the count still stands at the one from opening.
    EXPECT_EQ(refineStarted.load(), 1);
    sheet->setPreview(true);
    ASSERT_TRUE(waitShown(2));
    EXPECT_TRUE(refineSame(preview(), refineColumns(25)));
    sheet->ok();
    // OK takes the preview for 25 that is already there, so no third run starts.
    EXPECT_EQ(refineStarted.load(), 2);
    EXPECT_TRUE(refineSame(held->selection, refineColumns(25)));
}

TEST_F(RefineEdgeCommand, OkAppliesTheCachedPreviewWithoutRecomputingAsOneStep) {
    openSelected();
    ASSERT_TRUE(openSheet());
    ASSERT_TRUE(waitShown(1));
    // Changing only the result keeps the preview.
    result()->choose(1);
    result()->choose(0);
    sheet->ok();
    // Checked with no wait in between: a cached result is applied inside ok() and no busy sheet
    // comes up.
    EXPECT_FALSE(c->busy);
    EXPECT_EQ(refineStarted.load(), 1);
    EXPECT_FALSE(preview());
    EXPECT_FALSE(c->activeSheet);
    EXPECT_TRUE(refineSame(held->selection, refineColumns(12)));
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(held->history().undoTitle(), "Refine Edge");
    EXPECT_EQ(stored("refine.radius"), 12.0);
    // Stored as the percentage on the slider, not as the 0.3 handed to the refiner.
    EXPECT_EQ(stored("refine.smooth"), 30.0);
    c->undoStep();
    EXPECT_TRUE(refineSame(held->selection, original));
}

TEST_F(RefineEdgeCommand, OkBeforeThePreviewRunsUnderTheBusySheetWithWholeValues) {
    openSelected();
    ASSERT_TRUE(openSheet());
    ASSERT_TRUE(waitShown(1));
    // A drag between two whole numbers takes the nearest one.
    SliderField* width = slider("Edge width");
    // The slider position runs from 0 to 1 over widths 1 to 150, so this position stands for 40.4,
    // which becomes 40. In the same way 0.556 below is 55.6%, which becomes 56 and reaches the
    // refiner as 0.56.
    width->slider->setPosition((40.4 - 1) / 149);
    width->moved();
    SliderField* smooth = slider("Smooth");
    smooth->slider->setPosition(0.556);
    smooth->moved();
    // Pressed without returning to the event loop, so the only preview at hand is the one for
    // width 12. It does not fit the new values, and the final run has to compute.
    sheet->ok();
    EXPECT_TRUE(c->busy);
    ASSERT_TRUE(BusySheet::current);
    EXPECT_EQ(BusySheet::current->title, "Refining the edge");
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_FALSE(c->busy);
    const std::vector<RefineCall> calls = refineCallsMade();
    // One run for the opening preview and one for OK. The preview that the slider changes asked
    // for never ran.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].radius, 40);
    EXPECT_DOUBLE_EQ(calls[1].smooth, 0.56);
    EXPECT_TRUE(refineSame(held->selection, refineColumns(40)));
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(held->history().undoTitle(), "Refine Edge");
    EXPECT_EQ(stored("refine.radius"), 40.0);
    EXPECT_EQ(stored("refine.smooth"), 56.0);
    // No preview lands after the sheet closed.
    idle(250);
    EXPECT_FALSE(preview());
}

TEST_F(RefineEdgeCommand, FinalRunOutcomes) {
    struct Case {
        const char* width;
        bool stop;
        // Null means that the status message must stay as it was before the sheet opened.
        const char* message;
    };
    const Case cases[] = {
        {"77", false, "Nothing is left selected."},
        {"66", false, "Refine Edge could not finish: the band is too wide."},
        {"30", true, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.width);
        openSelected();
        const std::string hint = message();
        refineStarted = 0;
        refineFinished = 0;
        refineCalls.clear();
        ASSERT_TRUE(openSheet());
        ASSERT_TRUE(waitShown(1));
        // With the stop case the final run is the second call, held until the user stops it.
        refineStarted = 0;
        // The hold applies only to run number 1, so the counters go back to 0 once the opening
        // preview is done. The final run then becomes number 1 and can be held.
        refineFinished = 0;
        refineHoldFirst = k.stop;
        refineFirstHonoursCancel = k.stop;
        slider("Edge width")->typed(k.width);
        sheet->ok();
        if (k.stop) {
            ASSERT_TRUE(BusySheet::current);
            // Cancels the token of the held run, which then ends with CancelledError. That outcome
            // is silent, unlike the failure at width 66, whose text is added to the message.
            BusySheet::current->stopClicked();
        }
        ASSERT_TRUE(BusySheet::waitForAll());
        refineHoldFirst = false;
        EXPECT_FALSE(c->busy);
        EXPECT_EQ(message(), k.message ? k.message : hint);
        EXPECT_EQ(steps(), 0);
        EXPECT_TRUE(refineSame(held->selection, original));
        closeAllPictures();
        c = nullptr;
    }
}

TEST_F(RefineEdgeCommand, LayerMaskResultReplacesTheMaskAndDropsTheSelection) {
    openSelected();
    auto layer = held->active;
    layer->mask = std::make_shared<Tiles>(LayerMasks::grey(128));
    // Makes the grey mask part of the starting state, so the undo at the end has to bring back
    // 128.
    held->history().reset("New");
    ASSERT_TRUE(openSheet());
    ASSERT_TRUE(waitShown(1));
    result()->choose(1);
    sheet->ok();
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(held->history().undoTitle(), "Refine Edge");
    EXPECT_FALSE(held->selection);
    ASSERT_TRUE(held->active->mask);
    EXPECT_TRUE(held->active->maskEnabled);
    EXPECT_FALSE(held->editMask);
    // Column 5 lies left of the original rectangle but inside the refined columns 0 to 11, so
    // white here shows that the mask came from the refined result. Column 30 is outside and turns
    // black.
    EXPECT_EQ(held->active->mask->get(5, 20), LayerMasks::grey(255));
    EXPECT_EQ(held->active->mask->get(30, 20), LayerMasks::grey(0));
    c->undoStep();
    EXPECT_TRUE(refineSame(held->selection, original));
    ASSERT_TRUE(held->active->mask);
    EXPECT_EQ(held->active->mask->get(5, 20), LayerMasks::grey(128));
}

TEST_F(RefineEdgeCommand, LayerMaskResultWithAGroupActiveFallsBackToASelection) {
    openSelected();
    auto group = std::make_shared<GroupLayer>();
    // The group is put straight into the layer list, so it has to be given an id from the document
    // by hand.
    group->id = held->newId();
    held->layers.push_back(group);
    held->active = group;
    held->history().reset("New");
    ASSERT_TRUE(openSheet());
    ASSERT_TRUE(waitShown(1));
    result()->choose(1);
    sheet->ok();
    EXPECT_EQ(steps(), 1);
    EXPECT_FALSE(group->mask);
    EXPECT_TRUE(refineSame(held->selection, refineColumns(12)));
}

TEST_F(RefineEdgeCommand, StoredValuesAreHeldToTheSlidersRanges) {
    struct Case {
        JSON radius;
        JSON smooth;
        double wantRadius;
        double wantSmooth;
    };
    // Finite numbers are held to 1 to 150 and 0 to 100. NaN, infinity and text give the default
    // instead, so an infinite smooth becomes 30 and not 100. Each value is judged alone: "wide"
    // falls back to 12 while the 70 beside it is kept.
    const Case cases[] = {
        {JSON::real(500), JSON::real(-3), 150, 0},
        {JSON::real(0.2), JSON::real(250), 1, 100},
        {JSON::real(std::nan("")), JSON::real(HUGE_VAL), 12, 30},
        {JSON::real(40), JSON::real(55), 40, 55},
        {JSON::string("wide"), JSON::integer(70), 12, 70},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.wantRadius);
        UserDefaults::standard().set("refine.radius", k.radius);
        UserDefaults::standard().set("refine.smooth", k.smooth);
        EXPECT_EQ(SelectMenu::refineStartValues(), std::make_pair(k.wantRadius, k.wantSmooth));
    }
    // The sheet and its first preview start from them.
    UserDefaults::standard().set("refine.radius", JSON::real(900));
    UserDefaults::standard().set("refine.smooth", JSON::real(-40));
    openSelected();
    ASSERT_TRUE(openSheet());
    EXPECT_EQ(slider("Edge width")->current(), 150);
    EXPECT_EQ(slider("Smooth")->current(), 0);
    ASSERT_TRUE(waitShown(1));
    EXPECT_EQ(refineCallsMade().at(0).radius, 150);
    EXPECT_EQ(refineCallsMade().at(0).smooth, 0);
}

} // namespace
