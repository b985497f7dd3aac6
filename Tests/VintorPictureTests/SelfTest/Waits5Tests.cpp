// The self-checks' waits on widgets: a widget that shows, one hidden or never
// shown, and one deleted while the wait is on, which must end it at once.
#include "VintorPicture/SelfTest/Waits5.hpp"

#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"

#include <QWidget>
#include <gtest/gtest.h>

using namespace vintor;

namespace {

TEST(SelfTestWidgetWaits, AShownWidgetIsShownAndAHiddenOneIsGone) {
    QWidget widget;
    widget.resize(40, 30);
    widget.show();
    EXPECT_TRUE(SelfTest::Waits5::shown(&widget, 5));
    EXPECT_FALSE(SelfTest::Waits5::hidden(&widget, 0));
    widget.hide();
    EXPECT_TRUE(SelfTest::Waits5::hidden(&widget, 0));
    EXPECT_FALSE(SelfTest::Waits5::shown(&widget, 0));
}

TEST(SelfTestWidgetWaits, NoWidgetNeverShowsAndCountsAsGone) {
    EXPECT_FALSE(SelfTest::Waits5::shown(static_cast<QWidget*>(nullptr), 0));
    EXPECT_TRUE(SelfTest::Waits5::hidden(nullptr, 0));
}

TEST(SelfTestWidgetWaits, AWidgetDeletedWhileWaitedForEndsTheWaitAtOnce) {
    // Made but never shown: only its deletion, on the first turn of the loop,
    // can end the wait before its limit.
    auto* widget = new QWidget;
    int turns = 0;
    const auto keptTurn = SharedChecks::turnEventLoop;
    SharedChecks::turnEventLoop = [&](double) {
        if (++turns == 1) delete widget;
    };
    const bool shown = SelfTest::Waits5::shown(widget, 60);
    SharedChecks::turnEventLoop = keptTurn;
    EXPECT_FALSE(shown);
    EXPECT_EQ(turns, 1);
}

} // namespace
