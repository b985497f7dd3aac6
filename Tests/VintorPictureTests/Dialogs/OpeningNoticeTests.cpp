#include "VintorPicture/Dialogs/OpeningNotice.hpp"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace vintor;

namespace {

// Runs the event loop until done() holds, looking every few milliseconds;
// gives up after limitMs so a fault fails instead of hanging.
bool runUntil(const std::function<bool()>& done, int limitMs = 2000) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    poll.start(5);
    loop.exec();
    return done();
}

// The scheduled step holds the notice; once it has run, the test's pointer
// is the only owner left.
bool stepHasRun(const std::shared_ptr<OpeningNotice>& notice) { return notice.use_count() == 1; }

} // namespace

TEST(OpeningNotice, ClosedBeforeTheDelayIsNeverShown) {
    const int64_t before = OpeningNotice::shownCount;
    auto notice = OpeningNotice::make("Harbour.vcpic");
    notice->showSoon(0.02);
    EXPECT_GT(notice.use_count(), 1);
    notice->close();
    EXPECT_TRUE(notice->done);
    ASSERT_TRUE(runUntil([&] { return stepHasRun(notice); }));
    EXPECT_EQ(notice->panel, nullptr);
    EXPECT_EQ(OpeningNotice::shownCount, before);
}

TEST(OpeningNotice, SlowOpenShowsOnceThenCloseRemovesIt) {
    const int64_t before = OpeningNotice::shownCount;
    auto notice = OpeningNotice::make("Harbour.vcpic");
    notice->showSoon(0.02);
    EXPECT_EQ(notice->panel, nullptr);
    ASSERT_TRUE(runUntil([&] { return stepHasRun(notice); }));
    ASSERT_NE(notice->panel, nullptr);
    EXPECT_EQ(OpeningNotice::shownCount, before + 1);
    EXPECT_TRUE(notice->panel->isVisible());
    EXPECT_EQ(notice->panel->windowTitle(), "Opening");
    EXPECT_TRUE(notice->panel->testAttribute(Qt::WA_ShowWithoutActivating));
    bool labelled = false;
    for (QLabel* label : notice->panel->findChildren<QLabel*>())
        labelled |= label->text() == QString::fromUtf8("Opening \u201CHarbour.vcpic\u201D\u2026");
    EXPECT_TRUE(labelled);

    // Asking again does not make a second window.
    notice->show();
    EXPECT_EQ(OpeningNotice::shownCount, before + 1);

    QPointer<QWidget> panel = notice->panel.get();
    notice->close();
    EXPECT_EQ(notice->panel, nullptr);
    EXPECT_TRUE(panel.isNull());
    notice->close(); // twice is harmless
    EXPECT_EQ(OpeningNotice::shownCount, before + 1);
}

TEST(OpeningNotice, StepKeepsTheNoticeAliveAfterTheCallerLetsGo) {
    const int64_t before = OpeningNotice::shownCount;
    std::weak_ptr<OpeningNotice> watch;
    {
        auto notice = OpeningNotice::make("Late.png");
        notice->showSoon(0.01);
        watch = notice;
    }
    EXPECT_FALSE(watch.expired());
    // Shown by the step, then released with it; the panel goes with the notice.
    ASSERT_TRUE(runUntil([&] { return watch.expired(); }));
    EXPECT_EQ(OpeningNotice::shownCount, before + 1);
}
