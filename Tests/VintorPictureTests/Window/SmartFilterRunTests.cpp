// A filter run on a smart object: the smart filter it adds or changes, its
// live preview of the whole object, Cancel, Last Filter, action playback's
// route and the refusals.

#include "RecordingAction.hpp"
#include "ToolWindow.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"
#include "VintorPicture/Shared/App/WorkThreads.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Shared/Actions/ActionsFile.hpp"
#include "VintorPicture/Window/FilterCommands.hpp"
#include "VintorPicture/Window/SmartFilterCommands.hpp"

#include <QElapsedTimer>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace vintor::AppTests {

namespace {

// Runs of the held kind started and finished; the first waits while smartHold is set.
std::atomic<int> smartStarted{0};
// Atomic because filters run on work threads while the test thread polls the counts.
std::atomic<int> smartFinished{0};
// While this is set, the first run keeps its work thread in a loop, so it must be cleared before
// anything waits for the threads to finish.
std::atomic<bool> smartHold{false};

// Adds its Amount to red; the first run waits while smartHold is set.
const FilterKindPtr& smartHeldKind() {
    // Static, so each call returns the same kind object and its id and pointer stay the same
    // throughout a test.
    static const FilterKindPtr kind = std::make_shared<const FilterKind>(
        "testsmartred", "Test Smart Red", "Other", std::vector<ParamSpec>{ParamSpec::make("Amount", 0, 100, 10)},
        [](const Bitmap32& in, const std::vector<double>& v, FilterContext&) {
            // The increment and the test are one atomic step, so exactly one run sees 1 and waits.
            // Later runs pass straight through even while the hold is set, which lets a newer
            // preview overtake the first.
            if (++smartStarted == 1)
                while (smartHold) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const int amount = int(v.at(0));
            auto out = std::make_shared<Bitmap32>(in.w, in.h);
            for (int64_t y = 0; y < in.h; ++y)
                for (int64_t x = 0; x < in.w; ++x) {
                    // Only red changes, and it stops at 255: red 250 with Amount 40 would be 290
                    // and becomes 255. Alpha, green and blue are kept.
                    const uint32_t p = in(x, y);
                    (*out)(x, y) = Px::pack(Px::a(p), std::min(255, Px::r(p) + amount), Px::g(p), Px::b(p));
                }
            // Raised before the function returns, so a full count does not yet mean that the
            // caller has received the bitmap.
            ++smartFinished;
            return out;
        });
    return kind;
}

// A kind of the menu without parameters that keeps its input, or fails.
FilterKindPtr smartPlainKind(const std::string& menu, bool fails, FilterAgain again = FilterAgain::remembered) {
    // The menu is part of the id, so kinds made for different menus have different ids: "Other"
    // gives "testsmartplainOther".
    return std::make_shared<const FilterKind>(
        "testsmartplain" + menu, "Test Plain", menu, std::vector<ParamSpec>{},
        [fails](const Bitmap32& in, const std::vector<double>&, FilterContext&) {
            // Stands for a filter that breaks while drawing. The flag is captured by value because
            // the kind outlives this call.
            if (fails) throw std::runtime_error("no");
            return in.clone();
        },
        nullptr, FilterMargin::reach, again);
}

FilterKindPtr gaussian() { return Filters::get("gaussian"); }

// A 16 x 12 object at (4, 2) of a 24 x 16 picture, black on the left and white
// on the right so a blur shows, over a plain layer.
class SmartFilterRun : public ToolWindowTest {
protected:
    void SetUp() override {
        // The counters outlive a test, and the hold applies to run number 1, so each test has to
        // start counting from 0.
        smartStarted = 0;
        smartFinished = 0;
        smartHold = false;
        savedDecoder = SmartSource::decoder;
        // Ignores the source it is given, so any source decodes to the same picture, with its edge
        // between x 7 and 8.
        SmartSource::decoder = [](const SmartSource&) {
            auto b = std::make_shared<Bitmap32>(16, 12);
            for (int64_t y = 0; y < 12; ++y)
                for (int64_t x = 0; x < 16; ++x) (*b)(x, y) = x < 8 ? 0xFF000000 : 0xFFFFFFFF;
            return b;
        };
        recording.start();
    }
    // The order matters. The hold is released first, or waiting for the threads would never end.
    // The sheet is cancelled before the waits, so that it asks for no more previews, and the
    // decoder is put back last.
    void TearDown() override {
        smartHold = false;
        if (c && c->activeSheet) c->activeSheet->cancel();
        BusySheet::waitForAll();
        // Previews still drawing read the decoder.
        workThreads().waitForDone();
        settle();
        recording.stop();
        ToolWindowTest::TearDown();
        SmartSource::decoder = savedDecoder;
    }

    // Opens the picture with the object already drawn through the given filters, then resets the
    // history so that steps() starts at 0. With no argument the object has no filters, and its
    // pixels are the plain picture.
    void openSmart(std::vector<std::shared_ptr<SmartFilter>> filters = {}) {
        auto source = std::make_shared<SmartSource>();
        source->data = {1, 2, 3};
        source->width = 16;
        source->height = 12;
        smart = std::make_shared<SmartObjectLayer>(source);
        smart->name = "Object";
        // The object covers x 4 to 19 and y 2 to 13, which leaves a border of 4 and 2 pixels
        // inside the 24 x 16 canvas.
        smart->corners = SmartObjects::cornersOf(4, 2, 16, 12);
        smart->filters = std::move(filters);
        openLayers({std::make_shared<RasterLayer>(), smart}, 24, 16);
        ASSERT_TRUE(SmartObjects::render(*smart, held->canvas()));
        held->history().reset("New");
    }
    static std::shared_ptr<SmartFilter> blur(double radius) {
        auto f = std::make_shared<SmartFilter>();
        f->id = "gaussian";
        f->title = "Gaussian Blur";
        f->values = {radius};
        return f;
    }
    std::shared_ptr<SmartObjectLayer> live() const { return as<SmartObjectLayer>(held->find(smart->id)); }
    std::string undoTitle() const { return held->history().undoTitle(); }
    // The object drawn afresh with these filters.
    std::shared_ptr<Tiles> drawnWith(std::vector<std::shared_ptr<SmartFilter>> filters,
                                     const SmartObjects::FilterLookup& find = SmartObjects::kindOf) const {
        // Draws the live layer with this list in place of its own and returns new tiles, so the
        // layer stays as it is and the result can serve as the expected picture. The find argument
        // lets a test supply a kind of its own.
        return SmartObjects::draw(*live(), &filters, CancelToken::none(), held->canvas(), find);
    }
    // Pixel for pixel over both planes' bounds (sameAs asks whether tiles are shared).
    static bool samePixels(const std::shared_ptr<Tiles>& a, const std::shared_ptr<Tiles>& b) {
        // A missing plane never counts as equal, not even to another missing one, so a drawing
        // that failed cannot pass as a match.
        if (!a || !b) return false;
        // The union of both bounds is read, so a pixel that only one plane has is compared too.
        // With bounds of 0 to 10 and 5 to 15, the range read is 0 to 15.
        const RectI area = a->bounds().unionWith(b->bounds());
        return area.isEmpty() || a->readRect(area)->pixels() == b->readRect(area)->pixels();
    }
    // Presses OK and returns once the work it started is done, so the caller can check the result
    // directly. A failed ASSERT here ends only this helper.
    void okAndWait() {
        ASSERT_TRUE(c->activeSheet);
        c->activeSheet->ok();
        ASSERT_TRUE(BusySheet::waitForAll());
        settle();
    }

    std::shared_ptr<SmartObjectLayer> smart;
    SmartSource::Decoder savedDecoder;

    RecordingAction recording;
};

} // namespace

TEST_F(SmartFilterRun, GaussianBlurAddsASmartFilterAsOneStepThatUndoes) {
    openSmart();
    const std::shared_ptr<Tiles> before = smart->pixels;
    FilterMenu::runFilter(*c, gaussian(), RunMode::sheet);
    ASSERT_TRUE(c->activeSheet) << "Gaussian Blur has settings: its sheet opens";
    ASSERT_TRUE(c->activeFilterPanel);
    c->activeFilterPanel->set(0, 3, false);
    okAndWait();

    ASSERT_EQ(live()->filters.size(), 1u);
    const SmartFilter& added = *live()->filters[0];
    EXPECT_EQ(added.id, "gaussian");
    EXPECT_EQ(added.title, "Gaussian Blur");
    EXPECT_EQ(added.values, std::vector<double>{3});
    EXPECT_TRUE(added.on);
    // The filter stores the two colours along with its values: opaque black in front and opaque
    // white behind.
    EXPECT_EQ(added.fore, 0xFF000000u);
    EXPECT_EQ(added.back, 0xFFFFFFFFu);
    EXPECT_EQ(undoTitle(), "Gaussian Blur");
    EXPECT_EQ(steps(), 1);
    // Compared with a fresh drawing from the source, so this fails if the blur was put on the
    // already drawn pixels in some other way.
    EXPECT_TRUE(samePixels(live()->pixels, drawnWith({blur(3)})));
    EXPECT_FALSE(samePixels(live()->pixels, before));
    EXPECT_EQ(c->lastFilterKind, gaussian());
    // OK stores the values under the kind's id, and the next sheet for that kind opens with them.
    EXPECT_EQ(c->filterValues["gaussian"], std::vector<double>{3});
    ASSERT_EQ(recording.steps().size(), 1u);
    const ActionStep& step = *recording.steps()[0];
    EXPECT_EQ(step.kind, "filter");
    EXPECT_EQ(step.title, "Gaussian Blur");
    ASSERT_TRUE(param(step, "id"));
    EXPECT_EQ(param(step, "id")->stringValue(), "gaussian");

    // Undo has to bring back the filter list and the drawn pixels together; redo then brings the
    // filter back with its value of 3.
    ASSERT_TRUE(held->history().undo());
    EXPECT_TRUE(live()->filters.empty());
    EXPECT_TRUE(samePixels(live()->pixels, before));
    ASSERT_TRUE(held->history().redo());
    ASSERT_EQ(live()->filters.size(), 1u);
    EXPECT_EQ(live()->filters[0]->values, std::vector<double>{3});
}

TEST_F(SmartFilterRun, EditOKChangesTheFilterInPlaceAsAnEditStep) {
    openSmart({blur(2), blur(1)});
    const std::shared_ptr<SmartFilter> first = smart->filters[0];
    // Edits the lower of two filters. The one above must keep its value and place and is drawn
    // again over the changed result, which the comparison with 5 and then 1 covers.
    SmartFilterMenu::editSmartFilter(*c, smart, 0);
    ASSERT_TRUE(c->activeFilterPanel);
    EXPECT_EQ(c->activeFilterPanel->values, std::vector<double>{2}) << "the sheet opens at the filter's values";
    c->activeFilterPanel->set(0, 5, false);
    okAndWait();

    ASSERT_EQ(live()->filters.size(), 2u) << "changed, not added";
    EXPECT_EQ(live()->filters[0]->values, std::vector<double>{5});
    EXPECT_EQ(live()->filters[1]->values, std::vector<double>{1});
    EXPECT_EQ(undoTitle(), "Edit Gaussian Blur");
    EXPECT_EQ(steps(), 1);
    EXPECT_TRUE(samePixels(live()->pixels, drawnWith({blur(5), blur(1)})));

    ASSERT_TRUE(held->history().undo());
    // Holds only if OK does not write the new value into a filter object that the earlier step
    // shares.
    EXPECT_EQ(live()->filters[0]->values, std::vector<double>{2}) << "the step before keeps the old values";
}

TEST_F(SmartFilterRun, CancelAfterPreviewsPutsBackTheVeryTilesAndFilters) {
    openSmart({blur(2)});
    const std::shared_ptr<Tiles> before = smart->pixels;
    SmartFilterMenu::editSmartFilter(*c, smart, 0);
    ASSERT_TRUE(c->activeFilterPanel);
    for (double v : {4.0, 7.0}) {
        // Read before the value is set, so that a preview delivered quickly is still seen as a new
        // one.
        const int64_t shown = c->previewsShown;
        c->activeFilterPanel->set(0, v, false);
        ASSERT_TRUE(waitUntil([&] { return c->previewsShown > shown; }));
        EXPECT_TRUE(samePixels(live()->pixels, drawnWith({blur(v)}))) << "the whole object drawn with " << v;
    }
    EXPECT_NE(live()->pixels, before);
    EXPECT_EQ(live()->filters[0]->values, std::vector<double>{2}) << "a preview never changes the filters";
    c->activeSheet->cancel();
    settle();
    // Cancel must hand back the tiles object itself. The test holds a reference to it, so an equal
    // address cannot be chance.
    EXPECT_EQ(live()->pixels, before) << "the same tiles object, not a copy";
    ASSERT_EQ(live()->filters.size(), 1u);
    EXPECT_EQ(live()->filters[0]->values, std::vector<double>{2});
    EXPECT_EQ(steps(), 0);
    EXPECT_FALSE(c->activeSheet);
    EXPECT_TRUE(c->filterValues.empty()) << "cancelled values are not remembered";
}

TEST_F(SmartFilterRun, APreviewOvertakenByANewerOneIsNeverShown) {
    openSmart();
    // Set before the sheet opens, because the opening preview is the run that has to be held back.
    smartHold = true;
    SmartFilterMenu::runSmartFilter(*c, smartHeldKind(), smart, nullptr, RunMode::sheet);
    ASSERT_TRUE(c->activeFilterPanel);
    // The new value is set only after the opening preview has taken run number 1. Otherwise the
    // run for 40 could be the one that waits.
    ASSERT_TRUE(waitUntil([] { return smartStarted == 1; }));
    c->activeFilterPanel->set(0, 40, false);
    ASSERT_TRUE(waitUntil([&] { return c->previewsShown == 1; }));
    auto held40 = std::make_shared<SmartFilter>();
    held40->id = smartHeldKind()->id;
    held40->values = {40};
    // Answers for the test's own kind and passes other ids on to the usual lookup.
    const auto find = [](const std::string& id) {
        return id == smartHeldKind()->id ? smartHeldKind() : SmartObjects::kindOf(id);
    };
    // The expected picture is drawn with the held kind as well, so this comparison is itself a run
    // of the filter.
    EXPECT_TRUE(samePixels(live()->pixels, drawnWith({held40}, find)));
    // The first preview, of the opening value, now comes back late.
    const std::shared_ptr<Tiles> shown = live()->pixels;
    smartHold = false;
    // Three runs are expected: the held opening preview, the preview for 40 and the drawing made
    // for the comparison.
    ASSERT_TRUE(waitUntil([] { return smartFinished >= 3; }));
    // The count rises just before a run returns, so the threads are waited for and the events
    // settled before checking that the late result was dropped.
    workThreads().waitForDone();
    settle();
    EXPECT_EQ(c->previewsShown, 1);
    EXPECT_EQ(live()->pixels, shown);
    EXPECT_TRUE(live()->filters.empty());
}

TEST_F(SmartFilterRun, LastFilterAddsAnotherWithTheLastValuesWithoutASheet) {
    openSmart();
    c->filterValues["gaussian"] = {2};
    FilterMenu::runFilter(*c, gaussian(), RunMode::sheet);
    EXPECT_EQ(c->activeFilterPanel->values, std::vector<double>{2}) << "the sheet opens at the remembered values";
    c->activeFilterPanel->set(0, 4, false);
    okAndWait();
    // Last Filter takes the 4 confirmed with OK, not the 2 remembered before, and puts a second
    // filter on top without changing the first.
    ASSERT_TRUE(Commands::perform(c, CommandInfo{"lastFilter:", 0, {}}));
    EXPECT_FALSE(c->activeSheet);
    ASSERT_TRUE(BusySheet::waitForAll());
    settle();
    ASSERT_EQ(live()->filters.size(), 2u);
    EXPECT_EQ(live()->filters[1]->values, std::vector<double>{4});
    EXPECT_EQ(undoTitle(), "Gaussian Blur");
    EXPECT_EQ(steps(), 2);
}

TEST_F(SmartFilterRun, RememberedValuesOfTheWrongCountOpenAtTheDefaults) {
    openSmart({blur(2)});
    // Gaussian Blur takes one value. Neither the filter's two nor the remembered three fit, so
    // both the edit and a new run open at the defaults and do not use the part that would fit.
    live()->filters[0]->values = {2, 9};
    c->filterValues["gaussian"] = {1, 2, 3};
    SmartFilterMenu::editSmartFilter(*c, smart, 0);
    ASSERT_TRUE(c->activeFilterPanel);
    EXPECT_EQ(c->activeFilterPanel->values, Filters::defaults(*gaussian()));
    c->activeSheet->cancel();
    FilterMenu::runFilter(*c, gaussian(), RunMode::sheet);
    ASSERT_TRUE(c->activeFilterPanel);
    EXPECT_EQ(c->activeFilterPanel->values, Filters::defaults(*gaussian()));
}

TEST_F(SmartFilterRun, PlayedValuesOfTheWrongCountAreReplacedByTheDefaults) {
    openSmart();
    const std::vector<double> defaults = Filters::defaults(*gaussian());
    // One list is too short and one too long. Either is replaced as a whole: the 3 at the front of
    // the long list is not kept.
    for (const std::vector<double>& played : {std::vector<double>{}, std::vector<double>{3, 50, 7}}) {
        SCOPED_TRACE(played.size());
        const int64_t start = steps();
        // Playback is finished when the call returns, so the result is checked without waiting for
        // a busy sheet.
        ASSERT_TRUE(SmartFilterMenu::runSmartFilter(*c, gaussian(), live(), nullptr, RunMode::played, played));
        EXPECT_EQ(live()->filters.back()->values, defaults) << "what is stored is what is drawn";
        EXPECT_EQ(undoTitle(), "Gaussian Blur");
        EXPECT_EQ(steps(), start + 1);
    }
    ASSERT_TRUE(
        SmartFilterMenu::runSmartFilter(*c, gaussian(), live(), nullptr, RunMode::played, std::vector<double>{3}));
    EXPECT_EQ(live()->filters.back()->values, std::vector<double>{3});
    // The two rounds each left a filter with the default value, and the last call added one with
    // 3, so three blurs are stacked in that order.
    EXPECT_TRUE(samePixels(live()->pixels, drawnWith({blur(defaults[0]), blur(defaults[0]), blur(3)})));
    EXPECT_TRUE(recording.steps().empty()) << "playback records nothing";
    EXPECT_TRUE(c->filterValues.empty());
}

TEST_F(SmartFilterRun, WithASelectionTheWholeObjectIsFilteredAndTheSelectionStays) {
    openSmart();
    // The selection meets the object only at x 4 to 7 and y 2 to 7. A blur limited to it would
    // differ from the fully filtered drawing below.
    held->selection = Select::rect(24, 16, RectI(0, 0, 8, 8));
    // No sheet opens in this mode, so the remembered value is the one used.
    c->filterValues["gaussian"] = {3};
    FilterMenu::runFilter(*c, gaussian(), RunMode::atOnce);
    EXPECT_EQ(message(), SmartFilterMenu::selectionUnusedMessage);
    ASSERT_TRUE(BusySheet::waitForAll());
    settle();
    ASSERT_EQ(live()->filters.size(), 1u);
    EXPECT_TRUE(samePixels(live()->pixels, drawnWith({blur(3)})));
    EXPECT_TRUE(held->selection) << "the selection is left alone";
}

TEST_F(SmartFilterRun, AnObjectThatCannotBeDrawnAgainIsRefused) {
    struct Case {
        const char* what;
        std::function<void(SmartObjectLayer&)> spoil;
    };
    const Case cases[] = {
        {"warped", [](SmartObjectLayer& s) { s.warped = true; }},
        {"unreadable source", [](SmartObjectLayer& s) { s.source = std::make_shared<SmartSource>(); }},
    };
    // The object is spoiled only after openSmart(), whose own drawing has to succeed. Each round
    // closes its picture, so the next starts with a new one and no steps.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        openSmart();
        k.spoil(*live());
        // Only a source without bytes fails to decode. The warped object keeps its bytes, so its
        // refusal comes from the warp alone.
        SmartSource::decoder = [](const SmartSource& s) {
            return s.data.empty() ? nullptr : std::make_shared<Bitmap32>(16, 12);
        };
        FilterMenu::runFilter(*c, gaussian(), RunMode::sheet);
        EXPECT_EQ(message(), SmartFilterMenu::cannotRedrawMessage);
        EXPECT_FALSE(c->activeSheet);
        // Playback is refused too and reports it by returning false, so a caller can tell that the
        // step was not carried out.
        EXPECT_FALSE(
            SmartFilterMenu::runSmartFilter(*c, gaussian(), live(), nullptr, RunMode::played, std::vector<double>{3}));
        EXPECT_TRUE(live()->filters.empty());
        EXPECT_EQ(steps(), 0);
        closeAllPictures();
    }
}

TEST_F(SmartFilterRun, AnAdjustmentsKindIsAddedButNeverBecomesTheLastFilter) {
    openSmart();
    // Set beforehand so that the check can tell a last filter left alone from one that was never
    // set.
    c->lastFilterKind = gaussian();
    SmartFilterMenu::runSmartFilter(*c, smartPlainKind("Adjustments", false, FilterAgain::never), live(), nullptr,
                                    RunMode::sheet);
    EXPECT_FALSE(c->activeSheet) << "no parameters: no sheet";
    ASSERT_TRUE(BusySheet::waitForAll());
    settle();
    ASSERT_EQ(live()->filters.size(), 1u);
    EXPECT_EQ(undoTitle(), "Test Plain");
    EXPECT_EQ(c->lastFilterKind, gaussian());

    // This kind uses the default, remembered, and does become the last filter, though it has no
    // parameters either.
    SmartFilterMenu::runSmartFilter(*c, smartPlainKind("Other", false), live(), nullptr, RunMode::sheet);
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(c->lastFilterKind->id, "testsmartplainOther");
}

TEST_F(SmartFilterRun, AFailedDrawingSaysSoAndPutsThePixelsBack) {
    openSmart();
    const std::shared_ptr<Tiles> before = smart->pixels;
    SmartFilterMenu::runSmartFilter(*c, smartPlainKind("Other", true), live(), nullptr, RunMode::sheet);
    ASSERT_TRUE(BusySheet::waitForAll());
    settle();
    EXPECT_EQ(message(), "Test Plain could not be applied: the smart object could not be drawn with its filters.");
    // The very same tiles object must be back, not merely equal pixels, and no filter or step may
    // remain from the failed run.
    EXPECT_EQ(live()->pixels, before);
    EXPECT_TRUE(live()->filters.empty());
    EXPECT_EQ(steps(), 0);
    // The failure path has to clear the busy flag as well as report the message.
    EXPECT_FALSE(c->busy);
}

} // namespace vintor::AppTests
