// Edit > Content-Aware Fill through a real window: its refusals, the hole from
// the selection's coverage, the busy sheet, what is written back, the seed's
// clock, locked transparency and one step.
#include "TestHosts.hpp"
#include "ToolWindow.hpp"
#include "VintorEngine/Pixels/LayerMasks.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Retouch/Heal.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Canvas/CanvasExtras.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Shared/Tools/HealingJob.hpp"
#include "VintorPicture/Window/FillCommands.hpp"
#include "VintorPicture/Window/RootView.hpp"
#include "VintorPicture/Shared/Settings/Clocks.hpp"

#include <QMenu>
#include <QProgressBar>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <vector>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Checks the fill command by comparing pixels, messages and step counts before and after it. A
// test opens a one-layer picture, sets a selection and calls run(), which returns while an
// accepted job is still pending; BusySheet::waitForAll() then finishes it, and only after that is
// the filled layer there to read. Several tests use the gap between the two calls to look at the
// sheet, press its stop button or change pixels. The clock and the busy sheets are shared beyond a
// single test, so the fixture's teardown puts the clock back and waits for jobs still running.
constexpr int64_t cafW = 48;
constexpr int64_t cafH = 40;
constexpr uint32_t cafRed = 0xFFFF0000u;
constexpr uint32_t cafBlue = 0xFF0000FFu;

// A busy texture with no two neighbours alike, the same on every run.
uint32_t cafTexture(int64_t x, int64_t y) {
    // Unsigned arithmetic wraps by definition, so the hash has the same value on every platform.
    // At (0, 0) it stays 0 through all the steps and the pixel is plain opaque black.
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // Alpha is forced to 255, so no texture pixel can be 0, the value the locked transparency test
    // uses for clear.
    return 0xFF000000u | (h & 0x00FFFFFFu);
}

// Pixels are packed as ARGB: shift 24 is alpha, 16 red, 0 blue. The result is signed so that a
// difference such as 126 - 128 gives -2 and does not wrap round before std::abs.
int cafChannel(uint32_t p, int shift) { return int((p >> shift) & 0xFFu); }

using Clock = std::chrono::system_clock;

class ContentAwareFill : public ToolWindowTest {
protected:
    // A failed ASSERT leaves a test early, perhaps with its job still pending, so the wait has to
    // come before the base class's teardown.
    void TearDown() override {
        clocks().fillSeed = nullptr;
        BusySheet::waitForAll();
        ToolWindowTest::TearDown();
    }
    void openPicture(const std::function<uint32_t(int64_t, int64_t)>& colour) {
        openLayers({paintedLayer(cafW, cafH, colour)}, cafW, cafH);
    }
    // The selection as part of the opened state, so that Undo keeps it.
    void select(SelectionPtr selection) {
        held->selection = std::move(selection);
        held->notifySelection();
        // With the history started afresh here, steps() counts from 0 and a fill that follows must
        // bring it to exactly 1.
        held->history().reset("New");
    }
    // True does not mean that a fill has begun: the command also returns true when it only shows
    // the hint about selecting something first.
    bool run() { return Commands::perform(c, CommandInfo{"contentAwareFill:", 0, {}}); }
    // A copy of the whole canvas, row by row, that later edits don't touch. Pixel (x, y) is at y *
    // cafW + x, so (20, 14) is at 14 * 48 + 20 = 692.
    std::vector<uint32_t> pixels() { return activePixels().readRect(held->canvas())->pixels(); }
    // Runs the command with the clock at that time and gives the layer's pixels
    // afterwards, the step taken back.
    std::vector<uint32_t> filledAt(Clock::time_point when) {
        // The time is captured by value because the function stays installed after this call
        // returns, until the next call or the teardown replaces it.
        clocks().fillSeed = [when] { return when; };
        run();
        // EXPECT and not ASSERT, since ASSERT can only be used in functions that return void.
        EXPECT_TRUE(BusySheet::waitForAll());
        EXPECT_EQ(steps(), 1);
        const std::vector<uint32_t> filled = pixels();
        // Taking the step back lets the next call start from the same pixels and again find
        // exactly one step.
        c->undoStep();
        return filled;
    }
};

TEST_F(ContentAwareFill, WithNothingSelectedItOnlySaysWhatToDo) {
    openPicture(cafTexture);
    const std::vector<uint32_t> before = pixels();
    EXPECT_TRUE(run());
    EXPECT_EQ(message(), "Select what should disappear first, then Content-Aware Fill.");
    EXPECT_FALSE(c->busy);
    EXPECT_EQ(BusySheet::running, 0);
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(pixels(), before);
}

TEST_F(ContentAwareFill, OnAMaskOrWithoutPixelsItRefuses) {
    for (const bool noLayer : {false, true}) {
        SCOPED_TRACE(noLayer ? "no layer" : "mask edited");
        openPicture(cafTexture);
        select(Select::rect(cafW, cafH, RectI(10, 10, 8, 8)));
        if (noLayer) {
            held->active = nullptr;
        } else {
            held->active->mask = std::make_shared<Tiles>(LayerMasks::grey(255));
            held->editMask = true;
        }
        run();
        // After the lookup's own word, if any, the command says why.
        EXPECT_EQ(message(), "Content-Aware Fill works on a layer's pixels, not on its mask.");
        EXPECT_FALSE(c->busy);
        EXPECT_EQ(BusySheet::running, 0);
        EXPECT_EQ(steps(), 0);
        if (!noLayer) {
            EXPECT_EQ(held->active->mask->get(12, 12), LayerMasks::grey(255));
        }
        // The next round opens its own picture; c is cleared so that nothing can reach the closed
        // one through it.
        closeAllPictures();
        c = nullptr;
    }
}

TEST_F(ContentAwareFill, TheSelectionIsMadeAgainFromTheRestAsOneStep) {
    // A blue square on red: the only texture to take from is red.
    const RectI square(16, 12, 10, 10);
    // Blue fills exactly the selected square, so any blue left in it afterwards was kept or taken
    // from the hole itself.
    openPicture([&](int64_t x, int64_t y) { return square.contains(x, y) ? cafBlue : cafRed; });
    const std::vector<uint32_t> before = pixels();
    const SelectionPtr selection = Select::rect(cafW, cafH, square);
    select(selection);
    ASSERT_TRUE(run());
    EXPECT_TRUE(c->busy);
    // While the job runs every menu command waits, and the window takes no input.
    EXPECT_TRUE(c->holdsInput());
    EXPECT_FALSE(Commands::validate(c, CommandInfo{std::string(Cmd::undoStep.action), 0, {}}, nullptr));
    ASSERT_TRUE(BusySheet::current);
    EXPECT_EQ(BusySheet::current->title, "Filling");
    EXPECT_FALSE(BusySheet::current->abandon);
    std::vector<int> bar;
    // Connected before the wait, so that the values set while the job runs are caught. Qt emits
    // valueChanged only when the value differs from the last one.
    QObject::connect(BusySheet::current->bar, &QProgressBar::valueChanged, [&bar](int v) { bar.push_back(v); });
    ASSERT_TRUE(BusySheet::waitForAll());
    // The bar follows the synthesis up to its end.
    ASSERT_FALSE(bar.empty());
    // The bar counts in thousandths: a progress of 0.5 shows as 500 in the failure test below, so
    // 1000 is the end.
    EXPECT_EQ(bar.back(), 1000);
    EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
    EXPECT_FALSE(c->busy);
    EXPECT_TRUE(c->root->isEnabled());
    EXPECT_FALSE(c->holdsInput());
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(held->history().undoTitle(), "Content-Aware Fill");
    // This compares pointers, not coverage: the very same selection object must still be in place.
    EXPECT_EQ(held->selection, selection);
    for (int64_t y = square.y; y < square.bottom(); ++y)
        for (int64_t x = square.x; x < square.right(); ++x) ASSERT_EQ(activePixels().get(x, y), cafRed) << x << "," << y;
    c->undoStep();
    EXPECT_EQ(pixels(), before);
}

TEST_F(ContentAwareFill, ASoftEdgeFillsInPart) {
    // Fully selected in the middle, half selected in a ring two pixels wide;
    // blue wherever anything is selected, red elsewhere.
    const RectI core(18, 14, 10, 10);
    const RectI soft = core.inflate(2);
    auto selection = std::make_shared<Selection>(cafW, cafH);
    // Coverage is one byte per pixel, row by row. The core is tested first because the wider
    // rectangle contains it too; the other way round its pixels would get 128.
    for (int64_t y = 0; y < cafH; ++y)
        for (int64_t x = 0; x < cafW; ++x)
            selection->a[y * cafW + x] = core.contains(x, y) ? 255 : soft.contains(x, y) ? 128 : 0;
    openPicture([&](int64_t x, int64_t y) { return soft.contains(x, y) ? cafBlue : cafRed; });
    select(selection);
    run();
    ASSERT_TRUE(BusySheet::waitForAll());
    ASSERT_EQ(steps(), 1);
    for (int64_t y = soft.y; y < soft.bottom(); ++y)
        for (int64_t x = soft.x; x < soft.right(); ++x) {
            const uint32_t p = activePixels().get(x, y);
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            if (core.contains(x, y)) {
                ASSERT_EQ(p, cafRed);
                continue;
            }
            // Half the synthesized red over the blue that was there.
            EXPECT_EQ(p >> 24, 0xFFu);
            // A coverage of 128 out of 255 gives red 128 and leaves 255 - 128 = 127 of the blue.
            // The margin of 2 allows for rounding in the blend.
            EXPECT_LE(std::abs(cafChannel(p, 16) - 128), 2);
            EXPECT_LE(std::abs(cafChannel(p, 0) - 127), 2);
        }
    // One pixel left of the half selected ring, at (15, 12), the coverage is 0 and the red must be
    // untouched.
    EXPECT_EQ(activePixels().get(soft.x - 1, soft.y), cafRed);
}

TEST_F(ContentAwareFill, OnlyTheSelectionsBoxAndTheRingRoundItAreWritten) {
    openPicture(cafTexture);
    const RectI box(14, 10, 12, 9);
    select(Select::ellipse(cafW, cafH, box.x, box.y, box.w, box.h, true));
    // The positions below are all worked out from the box, so the ellipse has to reach each of its
    // sides.
    ASSERT_EQ(held->selection->bounds(), box);
    const std::vector<uint32_t> before = pixels();
    run();
    // Marks made after the picture was read: the ring round the box comes back
    // from the fill's result, what lies farther out keeps its mark.
    constexpr uint32_t mark = 0xFF00FF00u;
    // The box covers x 14 to 25 and y 10 to 18, and right() and bottom() are the first coordinates
    // past it. The ring is therefore at x 13 and 26 and y 9 and 19; the points beyond start one
    // pixel farther out.
    const std::vector<std::pair<int64_t, int64_t>> ring = {
        {box.x - 1, box.y + 4}, {box.right(), box.y + 4}, {box.x + 5, box.y - 1}, {box.x + 5, box.bottom()},
        {box.x - 1, box.y - 1}, {box.right(), box.bottom()}};
    const std::vector<std::pair<int64_t, int64_t>> beyond = {
        {box.x - 2, box.y + 4}, {box.right() + 1, box.y + 4}, {box.x + 5, box.y - 2}, {box.x + 5, box.bottom() + 1},
        {0, 0}, {cafW - 1, cafH - 1}};
    // Setting pixels directly records no step, so the single step counted below is the fill's own.
    for (const auto& [x, y] : ring) activePixels().set(x, y, mark);
    for (const auto& [x, y] : beyond) activePixels().set(x, y, mark);
    const std::vector<uint32_t> marked = pixels();
    ASSERT_TRUE(BusySheet::waitForAll());
    ASSERT_EQ(steps(), 1);
    // The ring has no coverage, so the result carries its pixels as they were read, and writing
    // them back wipes out the marks.
    for (const auto& [x, y] : ring) EXPECT_EQ(activePixels().get(x, y), before[size_t(y * cafW + x)]) << x << "," << y;
    for (const auto& [x, y] : beyond) EXPECT_EQ(activePixels().get(x, y), mark) << x << "," << y;
    const RectI written = box.inflate(1);
    // Compared with the marked copy and not with the first one, because the marks beyond the ring
    // have to survive.
    for (int64_t y = 0; y < cafH; ++y)
        for (int64_t x = 0; x < cafW; ++x)
            if (!written.contains(x, y)) {
                ASSERT_EQ(activePixels().get(x, y), marked[size_t(y * cafW + x)]) << x << "," << y;
            }
    // Inside the box the fill did change what was selected.
    EXPECT_NE(activePixels().get(box.x + 6, box.y + 4), before[size_t((box.y + 4) * cafW + box.x + 6)]);
}

TEST_F(ContentAwareFill, TheRingStopsAtTheCanvasEdge) {
    openPicture(cafTexture);
    // The selection touches the top left corner, so a ring of one pixel round it would begin at
    // (-1, -1).
    select(Select::rect(cafW, cafH, RectI(0, 0, 8, 6)));
    run();
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(steps(), 1);
    // Paint written at -1 would make the layer's bounds larger than the canvas.
    EXPECT_EQ(activePixels().bounds(), held->canvas());
}

TEST_F(ContentAwareFill, TheSeedIsTheSecondTheFillStarted) {
    const Clock::time_point second(std::chrono::seconds(1'700'000'000));
    EXPECT_EQ(FillMenu::fillSeed(second), 1'700'000'000);
    // The fraction is cut off, not rounded: 999 milliseconds still belong to the second that has
    // begun.
    EXPECT_EQ(FillMenu::fillSeed(second + std::chrono::milliseconds(999)), 1'700'000'000);
    // Kept to 31 bits.
    EXPECT_EQ(FillMenu::fillSeed(Clock::time_point(std::chrono::seconds(0x80000000LL + 5))), 5);
    // The largest 31-bit value passes unchanged, while 0x80000000 + 5 above loses its top bit and
    // gives 5.
    EXPECT_EQ(FillMenu::fillSeed(Clock::time_point(std::chrono::seconds(0x7FFFFFFFLL))), 0x7FFFFFFF);

    openPicture(cafTexture);
    select(Select::rect(cafW, cafH, RectI(16, 12, 12, 12)));
    const std::vector<uint32_t> before = pixels();
    // Starts at 0.1 and 0.9 seconds share a second, and 1.1 falls into the next.
    const std::vector<uint32_t> early = filledAt(second + std::chrono::milliseconds(100));
    // The undo must have restored the picture exactly, or the runs would differ by their starting
    // pixels and not by their seed.
    EXPECT_EQ(pixels(), before);
    const std::vector<uint32_t> late = filledAt(second + std::chrono::milliseconds(900));
    const std::vector<uint32_t> next = filledAt(second + std::chrono::milliseconds(1100));
    EXPECT_NE(early, before);
    EXPECT_EQ(early, late) << "two runs within one second fill alike";
    EXPECT_NE(early, next) << "a run in the next second takes another seed";
}

TEST_F(ContentAwareFill, ALayerThatLocksItsTransparencyKeepsIt) {
    // Opaque texture with a clear hole through the middle of the selection.
    const RectI selected(12, 10, 16, 14);
    const RectI clear(16, 14, 8, 6);
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "locked" : "unlocked");
        openPicture([&](int64_t x, int64_t y) { return clear.contains(x, y) ? 0u : cafTexture(x, y); });
        held->active->lockAlpha = locked;
        select(Select::rect(cafW, cafH, selected));
        const std::vector<uint32_t> before = pixels();
        run();
        ASSERT_TRUE(BusySheet::waitForAll());
        ASSERT_EQ(steps(), 1);
        int64_t opaqueChanged = 0, clearPainted = 0;
        for (int64_t y = selected.y; y < selected.bottom(); ++y)
            for (int64_t x = selected.x; x < selected.right(); ++x) {
                const uint32_t was = before[size_t(y * cafW + x)];
                const uint32_t now = activePixels().get(x, y);
                if (clear.contains(x, y)) {
                    // Compared with 0 as a whole, so colour left behind under zero alpha counts as
                    // paint too.
                    if (now != 0) ++clearPainted;
                    continue;
                }
                if (locked) {
                    EXPECT_EQ(now >> 24, was >> 24) << x << "," << y;
                }
                if (now != was) ++opaqueChanged;
            }
        // A fill that did nothing would pass all the locked checks, so some selected texture must
        // have changed in both rounds.
        EXPECT_GT(opaqueChanged, 0);
        // Only an unlocked layer gets paint where it was clear.
        if (locked) {
            EXPECT_EQ(clearPainted, 0);
        } else {
            EXPECT_GT(clearPainted, 0);
        }
        closeAllPictures();
        c = nullptr;
    }
}

TEST_F(ContentAwareFill, CancelInTheBusySheetChangesNothing) {
    openPicture(cafTexture);
    select(Select::rect(cafW, cafH, RectI(10, 10, 20, 16)));
    // Read after the picture is open and selected: the message standing then must still stand
    // after the cancel.
    const std::string hint = message();
    const std::vector<uint32_t> before = pixels();
    run();
    ASSERT_TRUE(BusySheet::current);
    BusySheet::current->stopClicked();
    // A cancelled job still has to wind up, and waitForAll() returns true for it as well. Only
    // after that is the window expected to be free again.
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_FALSE(c->busy);
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(message(), hint);
}

TEST_F(ContentAwareFill, TheCanvasRightClickMenuRunsIt) {
    const RectI square(16, 12, 10, 10);
    openPicture([&](int64_t x, int64_t y) { return square.contains(x, y) ? cafBlue : cafRed; });
    select(Select::rect(cafW, cafH, square));
    QWidget parent;
    QMenu* menu = QuickMenu::build(c, &parent);
    QAction* item = nullptr;
    // The entry is found by the command stored in its data, so its visible text can be checked
    // separately.
    for (QAction* a : menu->actions())
        if (a->data().toString() == "contentAwareFill:") item = a;
    ASSERT_TRUE(item);
    // Qt puts a shortcut after a tab in an action's text; only the part before it is compared.
    EXPECT_EQ(item->text().section('\t', 0, 0), "Content-Aware Fill");
    // Triggering a disabled action does nothing, so this has to hold before the trigger.
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(held->history().undoTitle(), "Content-Aware Fill");
    EXPECT_EQ(activePixels().get(20, 16), cafRed);
    delete menu;
}

TEST_F(ContentAwareFill, AResultForPixelsThatLeftTheDocumentIsDropped) {
    openPicture(cafTexture);
    select(Select::rect(cafW, cafH, RectI(10, 10, 12, 12)));
    run();
    // Something that does not wait for the window (a script) puts other pixels in.
    auto fresh = std::make_shared<Tiles>(0u);
    fresh->fill(held->canvas(), cafRed);
    // This replaces the Tiles object itself. The marks in the ring test were written into the
    // object the fill had started on, and there the result did arrive.
    std::static_pointer_cast<RasterLayer>(held->active)->pixels = fresh;
    ASSERT_TRUE(BusySheet::waitForAll());
    // Even with its result dropped, the job must release the window.
    EXPECT_FALSE(c->busy);
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(fresh->readRect(held->canvas())->pixels(), std::vector<uint32_t>(size_t(cafW * cafH), cafRed));
}

// A job that fails says so after the command's own words, and its bar moves with it.
TEST_F(ContentAwareFill, AFailureIsToldAfterTheCommandsWords) {
    openPicture(cafTexture);
    const std::vector<uint32_t> before = pixels();
    // The job is put together by hand, without the command or a selection, so that its work is
    // certain to fail.
    HealingJob job;
    job.title = "Filling";
    job.step = "Content-Aware Fill";
    job.target = std::static_pointer_cast<RasterLayer>(held->active)->pixels;
    job.rect = RectI(0, 0, 4, 4);
    job.failurePrefix = "Content-Aware Fill could not finish: ";
    job.work = [](const CancelToken&, const std::function<void(double)>& progress) -> std::shared_ptr<Bitmap32> {
        // Progress is reported before the throw, so the bar has one value to show.
        progress(0.5);
        throw HealError("This area is too large for the memory this computer has.");
    };
    runHealingJob(*c, std::move(job));
    ASSERT_TRUE(BusySheet::current);
    // A QPointer becomes null by itself if the bar is deleted along with its sheet.
    QPointer<QProgressBar> bar = BusySheet::current->bar;
    std::vector<int> values;
    QObject::connect(bar, &QProgressBar::valueChanged, [&values](int v) { values.push_back(v); });
    ASSERT_TRUE(BusySheet::waitForAll());
    // 0.5 of the bar's 1000 is 500, and nothing follows: a failed job doesn't run its bar to the
    // end.
    EXPECT_EQ(values, std::vector<int>{500});
    // The prefix and the error's own text are joined as they are, so the prefix has to bring its
    // colon and space.
    EXPECT_EQ(message(), "Content-Aware Fill could not finish: This area is too large for the memory this computer has.");
    EXPECT_FALSE(c->busy);
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(pixels(), before);
}

} // namespace
