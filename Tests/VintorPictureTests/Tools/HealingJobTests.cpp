// The shared runner of healing jobs through a real window: the window busy and
// deaf to input while the job runs, the result written as one step only while
// its plane belongs to the document, stops and failures changing nothing.
#include "ToolWindow.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Retouch/Heal.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Tools/HealingJob.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Window/RootView.hpp"

#include <QCoreApplication>
#include <QProgressBar>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Ground and healed are both opaque and differ, so reading one pixel tells whether the result was
// written there.
constexpr uint32_t hjGround = 0xFF3060A0u;
constexpr uint32_t hjHealed = 0xFFC08040u;

// A job that holds until released (or stopped), then gives a bitmap of one colour.
struct HjGate {
    // Shared between threads, hence atomic: runHealingJob returns while the gate is still shut, so
    // the work must be polling this away from the test's thread.
    std::atomic<bool> open{false};
    // Set as the work begins, so a test can wait for a job that is really running before it reads
    // the progress or presses stop.
    std::atomic<bool> started{false};
};

// The work captures the gate and the rect by value, so it may outlive the caller's locals. Its
// bitmap has the size of the rect, not of the plane: bitmap pixel (0, 0) belongs at (rect.x,
// rect.y).
HealingJob hjJob(const std::shared_ptr<Tiles>& target, RectI rect, const std::shared_ptr<HjGate>& gate) {
    HealingJob job;
    job.step = "Test Heal";
    job.target = target;
    job.rect = rect;
    job.work = [gate, rect](const CancelToken& cancel, const std::function<void(double)>& progress) {
        gate->started = true;
        progress(0.5);
        // While the gate is shut, check() is the only way out of this loop, by throwing once the
        // job is stopped. Without it a stopped job would spin forever.
        while (!gate->open) {
            cancel.check();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        auto out = std::make_shared<Bitmap32>(rect.w, rect.h);
        out->fill(hjHealed);
        return out;
    };
    return job;
}

class HealingJobWindow : public ToolWindowTest {
protected:
    void openGround() {
        openLayers({paintedLayer(60, 40, [](int64_t, int64_t) { return hjGround; })}, 60, 40);
        settle();
        c->canvas->setZoom(1);
    }
    // Looked up through the active layer on each call, so it gives the plane the document holds
    // now, even after an undo or a swap. The active layer must be a raster layer.
    std::shared_ptr<Tiles> pixels() const { return as<RasterLayer>(held->active)->pixels; }
};

TEST_F(HealingJobWindow, ASlowJobHoldsUndoDeleteLayerAndTheCanvasUntilItsResultIsOneStep) {
    openGround();
    ToolPtr brush = c->toolByField(Tools::brush);
    ASSERT_TRUE(brush);
    c->selectTool(brush.get());
    // One committed step the job's window must not undo meanwhile.
    pixels()->set(0, 0, 0xFF000000u);
    c->commit("Dot");
    ASSERT_EQ(steps(), 1);

    auto gate = std::make_shared<HjGate>();
    // The rect covers x 10 to 29 and y 10 to 19, so (29, 19) is the last healed pixel and (30, 19)
    // the first one left alone. The dot at (0, 0) and the stroke from (45, 30) lie outside it, so
    // the result cannot hide a change to them.
    HealingJob job = hjJob(pixels(), RectI(10, 10, 20, 10), gate);
    // What else the step holds comes after the write and before the commit.
    int64_t stepsWhenWritten = -1;
    // Neither starting value can come from a finished write, so a callback that never ran fails
    // the checks at the end. The callback holds these by reference and must have run before this
    // test returns.
    uint32_t pixelWhenWritten = 0;
    job.written = [&] {
        stepsWhenWritten = steps();
        pixelWhenWritten = pixels()->get(10, 10);
    };
    runHealingJob(*c, std::move(job));
    EXPECT_TRUE(c->busy);
    EXPECT_TRUE(c->holdsInput());
    EXPECT_FALSE(Commands::perform(Cmd::undoStep, c));
    EXPECT_FALSE(Commands::perform(Cmd::deleteLayer, c));
    // The brush is chosen, so a stroke that got through would change the ground at (45, 30).
    mouse(QEvent::MouseButtonPress, {45, 30});
    mouse(QEvent::MouseMove, {50, 32});
    mouse(QEvent::MouseButtonRelease, {50, 32});
    EXPECT_EQ(held->layers.size(), 1u);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(pixels()->get(0, 0), 0xFF000000u);
    EXPECT_EQ(pixels()->get(45, 30), hjGround);
    // The job's progress reaches the sheet's bar.
    while (!gate->started) QCoreApplication::processEvents();
    ASSERT_TRUE(BusySheet::current);
    // The work reports 0.5 and the bar shows 500, so the bar counts in thousandths. The report
    // crosses threads, so events are pumped for up to 50 rounds. The shut gate keeps the sheet
    // from finishing meanwhile.
    for (int i = 0; i < 50 && BusySheet::current->bar->value() != 500; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(BusySheet::current->bar->value(), 500);
    // A job that goes on past a moment greys the window out as well.
    for (int i = 0; i < 1000 && c->root->isEnabled(); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(c->root->isEnabled());
    EXPECT_TRUE(c->holdsInput());

    gate->open = true;
    // The gate has to be open before this wait, or the work would never return.
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_FALSE(c->busy);
    EXPECT_TRUE(c->root->isEnabled());
    EXPECT_FALSE(c->holdsInput());
    EXPECT_EQ(steps(), 2);
    EXPECT_EQ(held->history().undoTitle(), "Test Heal");
    // One step, the dot, together with the healed colour places the callback after the pixels were
    // written and before the job's own commit.
    EXPECT_EQ(stepsWhenWritten, 1);
    EXPECT_EQ(pixelWhenWritten, hjHealed);
    EXPECT_EQ(pixels()->get(10, 10), hjHealed);
    EXPECT_EQ(pixels()->get(29, 19), hjHealed);
    EXPECT_EQ(pixels()->get(30, 19), hjGround);
    EXPECT_EQ(pixels()->get(0, 0), 0xFF000000u);
    // The window takes input again.
    EXPECT_TRUE(Commands::perform(Cmd::undoStep, c));
    EXPECT_EQ(pixels()->get(10, 10), hjGround);
}

// The gate is never opened here, so only the stop can end the job.
TEST_F(HealingJobWindow, AStoppedJobChangesAndShowsNothing) {
    openGround();
    const std::string before = message();
    auto gate = std::make_shared<HjGate>();
    bool undone = false;
    HealingJob job = hjJob(pixels(), RectI(0, 0, 8, 8), gate);
    job.undo = [&undone] { undone = true; };
    runHealingJob(*c, std::move(job));
    while (!gate->started) QCoreApplication::processEvents();
    ASSERT_TRUE(BusySheet::current);
    // Pressed after the work has started, so the stop has to interrupt a running job, not one
    // still waiting to begin.
    BusySheet::current->stopClicked();
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_FALSE(c->busy);
    EXPECT_TRUE(undone);
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(pixels()->get(0, 0), hjGround);
    EXPECT_EQ(message(), before);
}

TEST_F(HealingJobWindow, AFailureShowsItsSentenceAndChangesNothing) {
    openGround();
    HealingJob job;
    job.step = "Test Heal";
    job.target = pixels();
    job.rect = RectI(0, 0, 8, 8);
    // Thrown from inside the work, the error's text has to reach the message unchanged.
    job.work = [](const CancelToken&, const std::function<void(double)>&) -> std::shared_ptr<Bitmap32> {
        throw HealError("This area is too large for the memory this computer has.");
    };
    runHealingJob(*c, std::move(job));
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_FALSE(c->busy);
    EXPECT_EQ(message(), "This area is too large for the memory this computer has.");
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(pixels()->get(0, 0), hjGround);
}

TEST_F(HealingJobWindow, AResultForAPlaneThatLeftTheDocumentIsDropped) {
    openGround();
    // Holding the old plane here keeps it alive once the layer lets go of it, so its pixels can
    // still be read at the end.
    const std::shared_ptr<Tiles> old = pixels();
    auto gate = std::make_shared<HjGate>();
    bool undone = false;
    HealingJob job = hjJob(old, RectI(0, 0, 8, 8), gate);
    job.undo = [&undone] { undone = true; };
    runHealingJob(*c, std::move(job));
    // Something the window did not hold back (a script, a later feature) puts a new plane in.
    auto fresh = std::make_shared<Tiles>(0u);
    fresh->writeRect(0, 0, *old->readRect(RectI(0, 0, 60, 40)));
    // Swapped while the gate is shut, so the target is already out of the document when the result
    // arrives.
    as<RasterLayer>(held->active)->pixels = fresh;
    gate->open = true;
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(steps(), 0);
    // A dropped result does not call undo, unlike a stopped job.
    EXPECT_FALSE(undone);
    EXPECT_EQ(fresh->get(0, 0), hjGround);
    EXPECT_EQ(old->get(0, 0), hjGround);
}

TEST_F(HealingJobWindow, AJobWithItsChangesNamedWritesOnlyThem) {
    struct Case {
        const char* name;
        RectI changes;
        RectI written; // where the result lands; the rest of rect keeps the ground
    };
    const RectI rect(10, 10, 20, 10);
    // An empty rect stands for the whole job rect. Otherwise the changes are clipped to it: x 25
    // to 44 and y 5 to 12 meet x 10 to 29 and y 10 to 19 in x 25 to 29 and y 10 to 12, which is
    // (25, 10, 5, 3).
    const Case cases[] = {
        {"no changes named: the whole rect", RectI(), rect},
        {"changes inside the rect", RectI(14, 12, 5, 3), RectI(14, 12, 5, 3)},
        {"changes reaching past the rect", RectI(25, 5, 20, 8), RectI(25, 10, 5, 3)},
        {"changes the whole rect", rect, rect},
    };
    openGround();
    for (const Case& k : cases) {
        auto gate = std::make_shared<HjGate>();
        // Opened beforehand, so the work runs straight through without holding.
        gate->open = true;
        HealingJob job = hjJob(pixels(), rect, gate);
        job.changes = k.changes;
        const int64_t before = steps();
        runHealingJob(*c, std::move(job));
        ASSERT_TRUE(BusySheet::waitForAll()) << k.name;
        EXPECT_EQ(steps(), before + 1) << k.name;
        int64_t wrong = 0;
        // Each wrong pixel adds one, so a bad case gives a single failure with a count instead of
        // up to 2400 of them.
        for (int64_t y = 0; y < 40; ++y)
            for (int64_t x = 0; x < 60; ++x)
                wrong += pixels()->get(x, y) != (k.written.contains(x, y) ? hjHealed : hjGround);
        EXPECT_EQ(wrong, 0) << k.name;
        // The cases share one document, so each must put the ground back for the next.
        ASSERT_TRUE(Commands::perform(Cmd::undoStep, c)) << k.name;
        EXPECT_EQ(pixels()->get(k.written.x, k.written.y), hjGround) << k.name;
    }
}

// Planes are matched by address: the stranger is a valid plane, yet does not count, and null never
// does.
TEST(HealingJobPlanes, EveryPlaneTheDocumentHoldsCountsAndNoOther) {
    Document d(10, 10);
    auto layer = std::make_shared<RasterLayer>();
    layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    d.layers = {layer};
    d.quickMask = std::make_shared<Tiles>(0u);
    EXPECT_TRUE(planeInDocument(d, layer->pixels.get()));
    EXPECT_TRUE(planeInDocument(d, layer->mask.get()));
    EXPECT_TRUE(planeInDocument(d, d.quickMask.get()));
    Tiles stranger(0u);
    EXPECT_FALSE(planeInDocument(d, &stranger));
    EXPECT_FALSE(planeInDocument(d, nullptr));
    d.layers.clear();
    // The local pointer still owns the layer, so the plane is alive and the answer changes only
    // because the document no longer lists it.
    EXPECT_FALSE(planeInDocument(d, layer->pixels.get()));
}

} // namespace
