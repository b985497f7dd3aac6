// Running a filter from the window: the settings sheet's debounced previews,
// the final pass, Filter Again, Replace Color and Match Color.

#include "RecordingAction.hpp"
#include "ToolWindow.hpp"
#include "VintorEngine/Adjust/Tonal.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Shared/Adjusting/FilterRunning.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/FilterCommands.hpp"

#include <QComboBox>
#include <QLabel>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <new>
#include <stdexcept>
#include <thread>

namespace vintor::AppTests {

namespace {

// Runs filters on pictures in a window and follows them from the settings sheet to the finished
// history step. Changing a value in the panel schedules a preview that is computed on another
// thread; OK starts the final pass, which has to be waited for through BusySheet, and Cancel puts
// the source pixels back. The red test kind counts its runs in shared atomics and can be held or
// made to fail, so the tests can force late, overtaken and failed results. Later tests cover
// Filter Again, Replace Color and Match Color, partly without a window.
uint32_t filterMark(int64_t x, int64_t y) { return Px::rgb(int(x * 5 % 200), int(y * 9 % 256), int((x + y) % 256)); }

// Runs of the red kind started and finished; the first run waits while filterHold is set.
std::atomic<int> filterStarted{0};
// Atomic because the kind runs on worker threads while the test polls these from the window's
// thread.
std::atomic<int> filterFinished{0};
std::atomic<bool> filterHold{false};

// Stops at 255. The usual photo is 40 wide, so its red goes up to 39 * 5 = 195 and amounts up to
// 60 do not reach the stop.
uint32_t filterRedden(uint32_t p, int amount) {
    return Px::pack(Px::a(p), std::min(255, Px::r(p) + amount), Px::g(p), Px::b(p));
}

// Works on its own copy, so a test can go on comparing with the pixels it read before.
std::vector<uint32_t> filterReddened(std::vector<uint32_t> pixels, int amount) {
    for (uint32_t& p : pixels) p = filterRedden(p, amount);
    return pixels;
}

// Alpha is kept, so a transparent pixel stays transparent.
uint32_t filterInvert(uint32_t p) { return Px::pack(Px::a(p), 255 - Px::r(p), 255 - Px::g(p), 255 - Px::b(p)); }

// Writes to a new bitmap of the same size and leaves the input as it was.
std::shared_ptr<Bitmap32> filterMap(const Bitmap32& in, const std::function<uint32_t(uint32_t)>& f) {
    auto out = std::make_shared<Bitmap32>(in.w, in.h);
    for (int64_t y = 0; y < in.h; ++y)
        for (int64_t x = 0; x < in.w; ++x) (*out)(x, y) = f(in(x, y));
    return out;
}

// Adds its Amount to red.
const FilterKindPtr& filterRedKind() {
    // One shared object, so every test meets the same kind and its values are remembered under the
    // same id.
    static const FilterKindPtr kind = std::make_shared<const FilterKind>(
        "testred", "Test Red", "Other", std::vector<ParamSpec>{ParamSpec::make("Amount", 0, 100, 10)},
        [](const Bitmap32& in, const std::vector<double>& v, FilterContext& context) {
            // Increment and read are one atomic step, so two runs that start together still get
            // different numbers.
            const int index = ++filterStarted;
            if (index == 1)
                while (filterHold) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            else
                context.cancel->check();
            // The first run does not ask the cancel token. It therefore comes back with a full
            // result even when a newer preview has overtaken it, which is the case one of the
            // tests needs.
            const int amount = int(v.at(0));
            // Two amounts fail: one for want of memory, one plainly.
            if (amount == 99 || amount == 98) {
                // Counted before throwing, because TearDown waits until as many runs have finished
                // as have started.
                ++filterFinished;
                if (amount == 99) throw std::bad_alloc();
                throw std::runtime_error("no such setting");
            }
            auto out = filterMap(in, [amount](uint32_t p) { return filterRedden(p, amount); });
            // Says that the result is computed, not that the window has received it. A test that
            // wants to see what the window does with it has to serve events afterwards.
            ++filterFinished;
            return out;
        });
    return kind;
}

// A kind of the given menu without parameters that inverts the colours.
FilterKindPtr filterInvertKind(const std::string& menu, FilterAgain again = FilterAgain::remembered) {
    // The menu is part of the id, so kinds for different menus do not share remembered values.
    // With no parameters there is nothing to set, and runFilter starts the final pass without
    // opening a sheet.
    return std::make_shared<const FilterKind>(
        "testinvert" + menu, "Test Invert", menu, std::vector<ParamSpec>{},
        [](const Bitmap32& in, const std::vector<double>&, FilterContext&) { return filterMap(in, filterInvert); },
        nullptr, FilterMargin::reach, again);
}

// Adds the red kind's counters, the recording and an orderly end to the window fixture, whose
// controller and document the tests reach as c and held.
class FilterCommandsTest : public ToolWindowTest {
protected:
    // The counters must be at zero before a test opens a sheet, since only run number 1 can be
    // held.
    void SetUp() override {
        filterStarted = 0;
        filterFinished = 0;
        filterHold = false;
        recording.start();
    }
    // The order matters. The hold is lifted first, or a held run would never end and the waits
    // would be in vain. The sheet is cancelled next, then the workers are awaited, and only then
    // may the base class take the window away.
    void TearDown() override {
        filterHold = false;
        if (c && c->activeSheet) c->activeSheet->cancel();
        BusySheet::waitForAll();
        // Previews still running finish before the next test counts again.
        waitUntil([] { return filterStarted == filterFinished; }, 5000);
        settle();
        recording.stop();
        ToolWindowTest::TearDown();
    }
    void openPhoto(int64_t w = 40, int64_t h = 20) { openLayers({paintedLayer(w, h, filterMark)}, w, h); }
    // Reads the canvas row by row, so pixel (x, y) is at y * width + x. Pixels of the layer beyond
    // the canvas are not seen here.
    std::vector<uint32_t> pixels() { return activePixels().readRect(held->canvas())->pixels(); }
    // Serves events for ms whatever happens.
    static void idle(int ms) {
        // Used to show that something does not happen: a timer or a late result gets the whole
        // time to arrive, where waiting for a condition would return at once.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Opening the sheet is enough to schedule a first preview of the opening value, without any
    // change in the panel.
    void openRedSheet() {
        FilterMenu::runFilter(*c, filterRedKind(), RunMode::sheet);
        ASSERT_TRUE(c->activeSheet);
        ASSERT_TRUE(c->activeFilterPanel);
    }

    RecordingAction recording;
};

TEST_F(FilterCommandsTest, ABurstOfChangesRunsOnePreviewOfTheLastValues) {
    openPhoto();
    const std::vector<uint32_t> before = pixels();
    openRedSheet();
    // No events are served inside the loop, so the preview timer cannot fire between two changes.
    // The values go 5, 10 and so on to 30, and only 30 may be computed.
    for (int v = 1; v <= 6; ++v) c->activeFilterPanel->set(0, v * 5, false);
    ASSERT_TRUE(waitUntil([&] { return c->previewsShown == 1; }));
    // A second preview, or the one for the opening value, would show up in this time and raise the
    // counts.
    idle(400);
    EXPECT_EQ(filterStarted.load(), 1);
    EXPECT_EQ(c->previewsShown, 1);
    EXPECT_EQ(pixels(), filterReddened(before, 30));
}

TEST_F(FilterCommandsTest, APreviewOvertakenByANewerOneIsNeverShown) {
    openPhoto();
    const std::vector<uint32_t> before = pixels();
    // Set before the sheet opens, so that the opening preview becomes run 1 and waits.
    filterHold = true;
    openRedSheet();
    ASSERT_TRUE(waitUntil([] { return filterStarted == 1; }));
    // Starts run 2, which is not held and finishes first. From here on, run 1 is out of date.
    c->activeFilterPanel->set(0, 40, false);
    ASSERT_TRUE(waitUntil([&] { return c->previewsShown == 1; }));
    EXPECT_EQ(pixels(), filterReddened(before, 40));
    // The first preview now returns its result of the opening value, late.
    filterHold = false;
    ASSERT_TRUE(waitUntil([] { return filterFinished == 2; }));
    // Both runs have finished, but the late result may still be on its way to the window. It has
    // to be dropped when it gets there.
    idle(100);
    EXPECT_EQ(c->previewsShown, 1);
    EXPECT_EQ(pixels(), filterReddened(before, 40));
}

TEST_F(FilterCommandsTest, ASoftSelectionMixesEachPixelByItsCoverage) {
    openPhoto();
    const std::vector<uint32_t> before = pixels();
    // Feathering gives the edge at x = 20 a range of coverages between 0 and 255, where a plain
    // rectangle has only the two ends.
    held->selection = Select::feather(Select::rect(40, 20, RectI(0, 0, 20, 20)), 3);
    const int64_t start = steps();
    FilterMenu::runFilter(*c, filterInvertKind("Other"), RunMode::sheet);
    EXPECT_FALSE(c->activeSheet);
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(steps(), start + 1);
    const std::vector<uint32_t> after = pixels();
    int partly = 0;
    for (int64_t y = 0; y < 20; ++y)
        for (int64_t x = 0; x < 40; ++x) {
            const size_t i = size_t(y * 40 + x);
            const int cov = held->selection->at(x, y);
            partly += cov > 0 && cov < 255;
            // Coverage 0 keeps the old pixel, 255 takes the inverted one, and values between mix
            // the two in proportion.
            ASSERT_EQ(after[i], Px::mix(before[i], filterInvert(before[i]), cov)) << x << "," << y;
            // Ten pixels past the edge the feather of 3 no longer reaches, so the pixels must be
            // exactly the old ones, whatever the mixing does.
            if (x >= 30) {
                ASSERT_EQ(after[i], before[i]);
            }
        }
    // Makes sure that the loop met soft pixels. With a hard edge it would pass without testing the
    // mixing.
    EXPECT_GT(partly, 0);
}

TEST_F(FilterCommandsTest, AreasThatCannotRunAreRefusedWithAMessageAndNoStep) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"selection of nothing",
         [this] { held->selection = Select::rect(40, 20, RectI(0, 0, 0, 0)); },
         FilterRunning::nothingMessage},
        // Two pixels far apart: the area would hold about 600 million pixels.
        {"layer far beyond the canvas",
         [this] { activePixels().set(30000, 20000, 0xFFFF0000); },
         FilterRunning::tooLargeMessage},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        openPhoto();
        // Runs after openPhoto because it changes the picture just opened, and before the pixels
        // are read, so that its own change does not count as the filter's.
        k.prepare();
        const std::vector<uint32_t> before = pixels();
        const int64_t start = steps();
        FilterMenu::runFilter(*c, filterRedKind(), RunMode::sheet);
        EXPECT_FALSE(c->activeSheet);
        EXPECT_FALSE(c->busy);
        // Nothing was started, so the refusal is complete when runFilter returns and there is no
        // need to wait.
        EXPECT_EQ(BusySheet::running, 0);
        EXPECT_EQ(message(), k.message);
        EXPECT_EQ(steps(), start);
        EXPECT_EQ(pixels(), before);
        closeAllPictures();
    }
}

TEST_F(FilterCommandsTest, LayerPixelsBeyondTheCanvasAreFilteredToo) {
    auto layer = std::make_shared<RasterLayer>();
    Bitmap32 b(60, 30);
    for (int64_t y = 0; y < 30; ++y)
        for (int64_t x = 0; x < 60; ++x) b(x, y) = filterMark(x, y);
    // Covers -10 to 49 across and -5 to 24 down, which overhangs the 40 by 20 canvas on all four
    // sides.
    layer->pixels->writeRect(-10, -5, b);
    openLayers({layer}, 40, 20);
    // Read with the layer's own rectangle, since pixels() would show only the part on the canvas.
    const auto before = activePixels().readRect(RectI(-10, -5, 60, 30));
    FilterMenu::runFilter(*c, filterInvertKind("Other"), RunMode::sheet);
    ASSERT_TRUE(BusySheet::waitForAll());
    const auto after = activePixels().readRect(RectI(-10, -5, 60, 30));
    for (int64_t y = 0; y < 30; ++y)
        for (int64_t x = 0; x < 60; ++x) ASSERT_EQ((*after)(x, y), filterInvert((*before)(x, y))) << x << "," << y;
}

TEST_F(FilterCommandsTest, AnEmptyLayerIsFilteredOverTheWholeCanvas) {
    openLayers({}, 30, 10);
    auto fill = std::make_shared<const FilterKind>(
        "testfill", "Test Fill", "Other", std::vector<ParamSpec>{},
        [](const Bitmap32& in, const std::vector<double>&, FilterContext&) {
            // Ignores its input and returns opaque red. A kind that keeps alpha would leave an
            // empty layer empty, and its bounds would tell nothing about the area that was
            // filtered.
            return filterMap(in, [](uint32_t) { return 0xFFFF0000u; });
        });
    FilterMenu::runFilter(*c, fill, RunMode::sheet);
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(activePixels().bounds(), RectI(0, 0, 30, 10));
}

TEST_F(FilterCommandsTest, CancelPutsEveryPixelBackAndAddsNoStep) {
    openPhoto();
    const std::vector<uint32_t> before = pixels();
    const int64_t start = steps();
    openRedSheet();
    c->activeFilterPanel->set(0, 60, false);
    // The preview must really have changed the picture first, otherwise the check after Cancel
    // would hold without anything being put back.
    ASSERT_TRUE(waitUntil([&] { return c->previewsShown >= 1; }));
    EXPECT_EQ(pixels(), filterReddened(before, 60));
    c->activeSheet->cancel();
    EXPECT_FALSE(c->activeSheet);
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(steps(), start);
    // A cancelled run leaves no trace: no remembered values, no history step and nothing in the
    // recording.
    EXPECT_EQ(c->filterValues.count("testred"), 0u);
    EXPECT_TRUE(recording.steps().empty());
}

TEST_F(FilterCommandsTest, AFailedPreviewSaysSoAndKeepsTheSheetOpen) {
    struct Case {
        double amount;
        std::string status;
        // The pixels left when the failure for want of memory put the source back.
        bool sourceBack;
    };
    const std::vector<Case> cases = {
        {99, "Test Red could not be applied: there is not enough memory.", true},
        {98, "This setting cannot be shown.", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.amount);
        openPhoto();
        const std::vector<uint32_t> before = pixels();
        openRedSheet();
        // A good preview comes first, so the two failures can be told apart. Running out of memory
        // puts the source back, while the plain failure leaves this preview of 40 standing.
        c->activeFilterPanel->set(0, 40, false);
        ASSERT_TRUE(waitUntil([&] { return c->previewsShown == 1; }));
        c->activeFilterPanel->set(0, k.amount, false);
        // A failed preview is counted as shown too, so waiting for 2 works for both cases.
        ASSERT_TRUE(waitUntil([&] { return c->previewsShown == 2; }));
        ASSERT_TRUE(c->activeSheet);
        EXPECT_EQ(c->activeSheet->status->text().toStdString(), k.status);
        EXPECT_EQ(pixels(), k.sourceBack ? before : filterReddened(before, 40));
        c->activeSheet->cancel();
        // Whatever the failed preview left behind, Cancel returns to the source and not to the
        // last good preview.
        EXPECT_EQ(pixels(), before);
        closeAllPictures();
    }
}

TEST_F(FilterCommandsTest, PreviewOffPutsThePixelsBackButKeepsTheSheetAndOKStillApplies) {
    openPhoto();
    const std::vector<uint32_t> before = pixels();
    openRedSheet();
    c->activeFilterPanel->set(0, 25, false);
    ASSERT_TRUE(waitUntil([&] { return c->previewsShown >= 1; }));
    // Only the display is switched off. The panel keeps its 25, and OK then computes the final
    // pass from the source with it.
    c->activeSheet->setPreview(false);
    ASSERT_TRUE(c->activeSheet);
    EXPECT_EQ(pixels(), before);
    c->activeSheet->ok();
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_FALSE(c->activeSheet);
    EXPECT_EQ(pixels(), filterReddened(before, 25));
}

TEST_F(FilterCommandsTest, OKAddsOneStepRecordsItAndRemembersTheValues) {
    openPhoto();
    const std::vector<uint32_t> before = pixels();
    const int64_t start = steps();
    openRedSheet();
    c->activeFilterPanel->set(0, 7, false);
    // Pressed directly after the change, without waiting for a preview: the final pass has to read
    // the value from the panel itself.
    c->activeSheet->ok();
    EXPECT_FALSE(c->activeSheet);
    // The sheet is already gone while the final pass is still to come in. The window counts as
    // busy until then, and the step, the pixels and the remembered values are checked only after
    // the wait.
    EXPECT_TRUE(c->busy);
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_FALSE(c->busy);
    EXPECT_EQ(steps(), start + 1);
    EXPECT_EQ(held->history().undoTitle(), "Test Red");
    EXPECT_EQ(pixels(), filterReddened(before, 7));
    // Kept under the kind's id, so the next sheet of the same kind can open with 7.
    EXPECT_EQ(c->filterValues["testred"], std::vector<double>{7});
    ASSERT_TRUE(c->lastFilterKind);
    EXPECT_EQ(c->lastFilterKind->id, "testred");
    const auto& recorded = recording.steps();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0]->kind, "filter");
    EXPECT_EQ(recorded[0]->title, "Test Red");
}

TEST_F(FilterCommandsTest, FilterAgainRepeatsTheLastAppliedFilterOfTheFilterMenus) {
    openPhoto();
    const std::vector<uint32_t> before = pixels();
    // Nothing has been applied yet, so there is no filter to repeat and the command reports that
    // it did not run.
    EXPECT_FALSE(Commands::perform(c, CommandInfo{"lastFilter:", 0, {}}));
    openRedSheet();
    c->activeFilterPanel->set(0, 5, false);
    c->activeSheet->ok();
    ASSERT_TRUE(BusySheet::waitForAll());
    // Cancelled values are never remembered.
    openRedSheet();
    c->activeFilterPanel->set(0, 20, false);
    c->activeSheet->cancel();
    // A one-off kind of the Adjustments menu is no filter to repeat.
    FilterMenu::runFilter(*c, filterInvertKind("Adjustments", FilterAgain::never), RunMode::sheet);
    ASSERT_TRUE(BusySheet::waitForAll());
    const int64_t start = steps();
    // Repeats the red kind with 5, at once and without a sheet. Neither the cancelled 20 nor the
    // inversion in between may take its place.
    ASSERT_TRUE(Commands::perform(c, CommandInfo{"lastFilter:", 0, {}}));
    EXPECT_FALSE(c->activeSheet);
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(steps(), start + 1);
    // Follows the three steps in order. A red of 50 becomes 55, is inverted to 200 and ends at
    // 205; with the cancelled 20 remembered it would end at 220.
    std::vector<uint32_t> expected = filterReddened(before, 5);
    for (uint32_t& p : expected) p = filterRedden(filterInvert(p), 5);
    EXPECT_EQ(pixels(), expected);
}

TEST_F(FilterCommandsTest, TheTonalKindsUnderAdjustmentsNeverBecomeTheLastFilter) {
    openPhoto();
    // An ordinary kind of the Filter menus does.
    ASSERT_TRUE(Commands::perform(c, CommandInfo{"runFilterMenu:", 0, "average"}));
    // Some kinds open a sheet and others run straight away. Accepting the sheet only if there is
    // one lets the same lines serve both.
    if (c->activeSheet) c->activeSheet->ok();
    ASSERT_TRUE(BusySheet::waitForAll());
    const FilterKindPtr average = Filters::get("average");
    ASSERT_TRUE(average);
    // Compares the pointers, so it must be the very kind that Filters hands out, not another with
    // the same id.
    ASSERT_EQ(c->lastFilterKind, average);
    struct Case {
        CommandInfo command;
        std::string title;
    };
    const std::vector<Case> cases = {
        {{"runFilterMenu:", 0, "shadowshighlights"}, "Shadows/Highlights"},
        {{"runFilterMenu:", 0, "equalize"}, "Equalize"},
        {{"runFilterMenu:", 0, "replacecolor"}, "Replace Color"},
        {{"runFilterMenu:", 0, "hdrtoning"}, "HDR Toning"},
        {{"matchColor:", 0, {}}, "Match Color"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.title);
        const int64_t start = steps();
        ASSERT_TRUE(Commands::perform(c, k.command));
        // Match Color has a command of its own, but from here on it goes the same way as the kinds
        // run by id.
        if (c->activeSheet) c->activeSheet->ok();
        ASSERT_TRUE(BusySheet::waitForAll());
        EXPECT_EQ(steps(), start + 1);
        EXPECT_EQ(held->history().undoTitle(), k.title);
        // Each of these has just added a history step, so being applied is not enough to become
        // the filter that is repeated.
        EXPECT_EQ(c->lastFilterKind, average);
    }
}

TEST_F(FilterCommandsTest, AFailingFinalPassPutsTheSourceBackAndSaysWhy) {
    openPhoto();
    const std::vector<uint32_t> before = pixels();
    const int64_t start = steps();
    // The return type has to be written out: a lambda that only throws would be taken to return
    // nothing and would not fit the kind's function.
    auto failing = std::make_shared<const FilterKind>(
        "testfail", "Test Fail", "Other", std::vector<ParamSpec>{},
        [](const Bitmap32&, const std::vector<double>&, FilterContext&) -> std::shared_ptr<Bitmap32> {
            throw std::bad_alloc();
        });
    FilterMenu::runFilter(*c, failing, RunMode::sheet);
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_FALSE(c->busy);
    EXPECT_EQ(message(), "Test Fail could not be applied: there is not enough memory.");
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(steps(), start);
    // The last filter is set by a pass that succeeds. A failed one must not be offered for
    // repeating.
    EXPECT_FALSE(c->lastFilterKind);
}

TEST_F(FilterCommandsTest, FilterMenuItemsRunTheKindTheirIdNames) {
    struct Case {
        std::string id;
        std::string sheetTitle;
    };
    const std::vector<Case> cases = {
        {"gaussian", "Gaussian Blur"},
        {"replacecolor", "Replace Color"},
        {"Gaussian", ""},
        {"nosuchfilter", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        openPhoto();
        const int64_t start = steps();
        // Succeeds for unknown ids too, because the action itself exists. That the id names no
        // kind shows only in the missing sheet. Ids are matched by exact case, so “Gaussian” finds
        // nothing.
        ASSERT_TRUE(Commands::perform(c, CommandInfo{"runFilterMenu:", 0, k.id}));
        if (k.sheetTitle.empty()) {
            EXPECT_FALSE(c->activeSheet);
        } else {
            ASSERT_TRUE(c->activeSheet);
            EXPECT_EQ(c->activeSheet->title.toStdString(), k.sheetTitle);
            c->activeSheet->cancel();
        }
        EXPECT_EQ(steps(), start);
        closeAllPictures();
    }
}

TEST_F(FilterCommandsTest, ReplaceColorOpensAtTheForegroundColour) {
    const FilterKindPtr& kind = Tonal::replaceColor();
    const std::vector<double> defaults = Filters::defaults(*kind);
    ASSERT_GE(defaults.size(), 2u);
    std::vector<double> remembered = defaults;
    // Has to differ from the default, or the case could not show whether the stored value was
    // used. The minimum is taken unless the default already sits there, and then the maximum.
    remembered[1] = defaults[1] == kind->params[1].min ? kind->params[1].max : kind->params[1].min;
    struct Case {
        const char* name;
        std::vector<double> stored;
        std::vector<double> restExpected;
    };
    // A stored list of the wrong length is dropped as a whole and the defaults are used. One of
    // the right length is kept, apart from its first value, the colour.
    const std::vector<Case> cases = {
        {"wrong length", {1}, defaults},
        {"remembered", remembered, remembered},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        openPhoto();
        c->setForeColour(0xFF123456);
        c->filterValues["replacecolor"] = k.stored;
        ASSERT_TRUE(Commands::perform(c, CommandInfo{"replaceColor:", 0, {}}));
        ASSERT_TRUE(c->activeFilterPanel);
        std::vector<double> expected = k.restExpected;
        // The foreground 0xFF123456 as a plain number. Parameters are doubles, which hold any
        // 32-bit colour exactly.
        expected[0] = 4279383126.0;
        EXPECT_EQ(c->activeFilterPanel->values, expected);
        c->activeSheet->cancel();
        closeAllPictures();
    }
}

TEST_F(FilterCommandsTest, MatchColorListsThisPictureAndTheOtherOpenPicturesInOrder) {
    auto background = paintedLayer(20, 10, filterMark);
    background->name = "Background";
    auto layer1 = paintedLayer(20, 10, filterMark);
    layer1->name = "Layer 1";
    openLayers({background, layer1}, 20, 10);
    // Held on to because a second picture is opened below, while the sheet belongs on this one.
    PictureWindowController* first = c;
    auto other = std::make_shared<Document>(20, 10);
    auto otherBackground = paintedLayer(20, 10, filterMark);
    otherBackground->name = "Background";
    other->layers = {otherBackground};
    other->active = otherBackground;
    other->name = "B";
    auto document = std::make_unique<PictureDocument>(other);
    document->displayName = "B";
    openInWindow(std::move(document));
    // Values that differ from the opening ones in every place, so any that was carried over would
    // show. A remembered source number would mean little anyway, since the list depends on the
    // pictures open at the time.
    first->filterValues["matchcolor"] = {3, 50, 50, 10, 1};
    ASSERT_TRUE(Commands::perform(first, CommandInfo{"matchColor:", 0, {}}));
    ASSERT_TRUE(first->activeFilterPanel);
    EXPECT_EQ(first->activeFilterPanel->values, (std::vector<double>{0, 100, 100, 0, 0}));
    auto* source = first->activeFilterPanel->findChild<QComboBox*>();
    ASSERT_TRUE(source);
    std::vector<std::string> labels;
    for (int i = 0; i < source->count(); ++i) labels.push_back(source->itemText(i).toStdString());
    // After “None” come this picture's entries, without Layer 1, then the other picture as a
    // whole, then its layers.
    EXPECT_EQ(labels, (std::vector<std::string>{"None", "This picture: Background", "B", "B: Background"}));
    first->activeSheet->cancel();
}

TEST_F(FilterCommandsTest, MatchColorSourcesAreTakenWhenTheListIsBuilt) {
    auto layer = paintedLayer(8, 8, [](int64_t, int64_t) { return 0xFF102030u; });
    layer->name = "Only";
    Document self(8, 8);
    Document other(8, 8);
    other.layers = {layer};
    // The picture being adjusted has no layers, so it adds no entries. That leaves “None”, the
    // other picture as a whole and its one layer.
    const auto sources = FilterRunning::matchSources({{&self, "A"}, {&other, "B"}}, self);
    ASSERT_EQ(sources.size(), 3u);
    // Edited after the list was made: the source still reads as it was.
    layer->pixels->fill(RectI(0, 0, 8, 8), 0xFFFFFFFF);
    // Entry 0 is “None” and has no picture to make. The other two are made only now, after the
    // edit, and must still give the old colour: the whole picture as well as the single layer.
    for (size_t i : {size_t(1), size_t(2)}) {
        auto picture = sources[i].make();
        ASSERT_TRUE(picture);
        EXPECT_EQ((*picture)(3, 3), 0xFF102030u) << sources[i].label;
    }
}

TEST_F(FilterCommandsTest, MatchColorReadsEachValueAsTheSliderItNames) {
    const auto picture = std::make_shared<Bitmap32>(6, 4);
    const auto target = std::make_shared<Bitmap32>(5, 3);
    for (int64_t y = 0; y < 4; ++y)
        for (int64_t x = 0; x < 6; ++x) (*picture)(x, y) = Px::rgb(int(200 - 30 * x), int(40 * y), 90);
    // The same pattern of colours as in the photos, on a target of another size than the source,
    // so the two can only be matched by their statistics.
    for (int64_t y = 0; y < 3; ++y)
        for (int64_t x = 0; x < 5; ++x) (*target)(x, y) = filterMark(x, y);
    const FilterKindPtr kind =
        FilterRunning::matchColorKind({{"None", nullptr}, {"Picture", [picture] { return picture; }}});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<double> values;
        bool source;
        double luminance, intensity, fade;
        bool neutralize;
    };
    // The values stand for source, luminance, intensity, fade and neutralize, in that order.
    // Source 7 is past the end and reads as the last entry. Missing values and those that are not
    // numbers fall back to 100, 100, 0 and off, so {1, 60} means luminance 60 with the rest at
    // their defaults.
    const Case cases[] = {
        {"every slider", {1, 150, 80, 20, 1}, true, 150, 80, 20, true},
        {"no source", {0, 40, 160, 0, 0}, false, 40, 160, 0, false},
        {"a source past the last", {7, 150, 80, 20, 0}, true, 150, 80, 20, false},
        {"short list", {1, 60}, true, 60, 100, 0, false},
        {"not numbers", {1, nan, nan, nan, nan}, true, 100, 100, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FilterContext context(std::make_shared<CancelToken>(), 0xFF000000u, 0xFFFFFFFFu, 1, nullptr);
        const auto got = kind->run(*target, k.values, context);
        // Calls the adjustment directly with the named values. If the kind took two of its list in
        // the wrong order, the pixels would come out different.
        const auto want = Tonal::matchColor(*target, k.source ? Tonal::statsOf(*picture) : std::nullopt, k.luminance,
                                            k.intensity, k.fade, k.neutralize, context);
        ASSERT_TRUE(got && want);
        EXPECT_EQ(got->pixels(), want->pixels());
    }
}

} // namespace

} // namespace vintor::AppTests
