// The busy sheet: its bar is there from the start, its panel is built only for
// a job still running when the panel is due, and a panel's bar shows what the
// job reported before the panel was built.
#include "AppTestSupport.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Drops the sheets that ended (they go with deleteLater).
void bsDropEnded() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace

TEST(BusySheet, AJobEndedBeforeThePanelIsDueBuildsNoPanel) {
    QWidget on;
    std::optional<int> got;
    QElapsedTimer clock;
    clock.start();
    BusySheet::run<int>("Quick", &on, false, [](CancelToken&, const BusySheet::Progress&) { return 7; },
                        [&got](std::optional<int> result, std::exception_ptr) { got = result; });
    const QPointer<BusySheet> sheet = BusySheet::current;
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->window) << "built before it was due";
    // The bar is there at once for whoever follows the progress.
    const QPointer<QProgressBar> bar = sheet->bar;
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(bar->maximum(), 1000);
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(got, 7);
    // A machine too busy to end the job in time rightly shows the panel.
    if (clock.elapsed() < 200) {
        EXPECT_FALSE(sheet && sheet->window);
    }
    bsDropEnded();
    // The bar, never in a panel, goes with its sheet.
    EXPECT_FALSE(sheet);
    EXPECT_FALSE(bar);
}

TEST(BusySheet, AJobStillRunningGetsItsPanelWithTheProgressSoFar) {
    QWidget on;
    on.resize(400, 300);
    on.show();
    auto open = std::make_shared<std::atomic<bool>>(false);
    auto reported = std::make_shared<std::atomic<bool>>(false);
    std::optional<int> got;
    BusySheet::run<int>(
        "Long", &on, false,
        [open, reported](CancelToken& cancel, const BusySheet::Progress& progress) {
            progress(0.25);
            *reported = true;
            while (!*open) {
                cancel.check();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return 3;
        },
        [&got](std::optional<int> result, std::exception_ptr) { got = result; });
    const QPointer<BusySheet> sheet = BusySheet::current;
    ASSERT_TRUE(sheet);
    const QPointer<QProgressBar> bar = sheet->bar;
    ASSERT_TRUE(bar);
    ASSERT_TRUE(waitUntil([&] { return sheet && sheet->window && sheet->window->isVisible(); }));
    // The bar that took the progress before the panel is the panel's.
    EXPECT_EQ(bar->window(), sheet->window.data());
    ASSERT_TRUE(waitUntil([&] { return *reported && bar->value() == 250; }));
    *open = true;
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(got, 3);
    bsDropEnded();
    EXPECT_FALSE(sheet);
    EXPECT_FALSE(bar);
}

TEST(BusySheet, AWindowGoneBeforeThePanelIsDueGetsNoPanel) {
    auto on = std::make_unique<QWidget>();
    auto open = std::make_shared<std::atomic<bool>>(false);
    bool ended = false;
    BusySheet::run<int>(
        "Orphan", on.get(), false,
        [open](CancelToken& cancel, const BusySheet::Progress&) {
            while (!*open) {
                cancel.check();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return 1;
        },
        [&ended](std::optional<int>, std::exception_ptr) { ended = true; });
    const QPointer<BusySheet> sheet = BusySheet::current;
    ASSERT_TRUE(sheet);
    on.reset();
    // Past the moment the panel is due: a later timer fires after it.
    QTest::qWait(600);
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->window);
    *open = true;
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_TRUE(ended);
    bsDropEnded();
}
