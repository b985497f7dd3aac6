#include "AppTestSupport.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"

#include <QDialog>
#include <QProgressBar>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace vintor;

// The panel is made only once the job outlasts its delay; what the job said of its
// progress before that is on the bar when it shows.
TEST(BusySheetPanel, IsMadeWhenItShowsWithTheProgressSaidBefore) {
    std::atomic<bool> said{false}, release{false};
    int calls = 0;
    BusySheet::run<int>("Working", nullptr, false, [&](CancelToken&, const BusySheet::Progress& p) {
        p(0.25);
        said = true;
        while (!release) std::this_thread::yield();
        return 1;
    }, [&](std::optional<int> r, std::exception_ptr) { calls += r == 1 ? 1 : 100; });
    const QPointer<BusySheet> sheet = BusySheet::current;
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->window) << "nothing is made for a run that may end at once";
    ASSERT_TRUE(waitUntil([&] { return said.load() && sheet->progress == 250; }));
    ASSERT_TRUE(waitUntil([&] { return sheet->window && sheet->window->isVisible(); }));
    ASSERT_TRUE(sheet->bar);
    EXPECT_EQ(sheet->bar->value(), 250);
    release = true;
    ASSERT_TRUE(BusySheet::waitForAll());
    settle();
    EXPECT_EQ(calls, 1);
}
