// The self-checks' waits on widgets and objects: each ends when what it waits
// for has happened, says whether it did, and a widget or object deleted while
// it waits ends it at once rather than leaving it to a dangling pointer.
#include "VintorPicture/SelfTest/WidgetWaits.hpp"

#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vintor;

namespace {

TEST(SelfTestWidgetWaits, AShownWidgetIsShownAndAHiddenOneIsGone) {
    QWidget widget;
    widget.resize(40, 30);
    widget.show();
    EXPECT_TRUE(SelfTest::waitUntilShown(5, &widget));
    EXPECT_FALSE(SelfTest::waitUntilHidden(0, &widget));
    widget.hide();
    EXPECT_TRUE(SelfTest::waitUntilHidden(0, &widget));
    EXPECT_FALSE(SelfTest::waitUntilShown(0, &widget));
}

TEST(SelfTestWidgetWaits, NoWidgetNeverShowsAndCountsAsGone) {
    EXPECT_FALSE(SelfTest::waitUntilShown(0, static_cast<QWidget*>(nullptr)));
    EXPECT_TRUE(SelfTest::waitUntilHidden(0, nullptr));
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
    const bool shown = SelfTest::waitUntilShown(60, widget);
    SharedChecks::turnEventLoop = keptTurn;
    EXPECT_FALSE(shown);
    EXPECT_EQ(turns, 1);
}

TEST(SelfTestWidgetWaits, DrawnHoldsForAShownWidgetAndNotForAHiddenOrNullOne) {
    QWidget shown;
    shown.resize(40, 30);
    shown.show();
    EXPECT_TRUE(SelfTest::waitUntilDrawn(5, &shown));

    QWidget hidden;
    hidden.resize(40, 30);
    EXPECT_FALSE(SelfTest::waitUntilDrawn(0.05, &hidden));
    EXPECT_FALSE(SelfTest::waitUntilDrawn(0.05, nullptr));
}

TEST(SelfTestWidgetWaits, DrawnHoldsForAWidgetShownWhileItWaits) {
    QWidget later;
    later.resize(40, 30);
    QTimer::singleShot(20, &later, [&later] { later.show(); });
    EXPECT_TRUE(SelfTest::waitUntilDrawn(5, &later));
    EXPECT_TRUE(later.isVisible());
}

TEST(SelfTestWidgetWaits, DrawnEndsForAWidgetDeletedWhileItWaits) {
    auto* going = new QWidget;
    QPointer<QWidget> kept(going);
    QTimer::singleShot(20, [going] { delete going; });
    EXPECT_FALSE(SelfTest::waitUntilDrawn(5, going));
    EXPECT_TRUE(kept.isNull());
}

TEST(SelfTestWidgetWaits, DeletedCarriesOutADeferredDeletionAndHoldsForNone) {
    auto* going = new QObject;
    QPointer<QObject> kept(going);
    going->deleteLater();
    EXPECT_TRUE(SelfTest::waitUntilDeleted(5, going));
    EXPECT_TRUE(kept.isNull());
    EXPECT_TRUE(SelfTest::waitUntilDeleted(0, nullptr));

    QObject staying;
    EXPECT_FALSE(SelfTest::waitUntilDeleted(0.05, &staying));
}

} // namespace
