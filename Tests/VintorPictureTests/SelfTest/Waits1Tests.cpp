// The self-checks' waits on widgets and objects: each ends when what it waits
// for has happened, says whether it did, and a widget or object gone while it
// waits ends it rather than leaving it to a dangling pointer.
#include "VintorPicture/SelfTest/Waits1.hpp"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vintor;

TEST(SelfTestWaits1, DrawnHoldsForAShownWidgetAndNotForAHiddenOrNullOne) {
    QWidget shown;
    shown.resize(40, 30);
    shown.show();
    EXPECT_TRUE(SelfTest::waitUntilDrawn(5, &shown));

    QWidget hidden;
    hidden.resize(40, 30);
    EXPECT_FALSE(SelfTest::waitUntilDrawn(0.05, &hidden));
    EXPECT_FALSE(SelfTest::waitUntilDrawn(0.05, nullptr));
}

TEST(SelfTestWaits1, DrawnHoldsForAWidgetShownWhileItWaits) {
    QWidget later;
    later.resize(40, 30);
    QTimer::singleShot(20, &later, [&later] { later.show(); });
    EXPECT_TRUE(SelfTest::waitUntilDrawn(5, &later));
    EXPECT_TRUE(later.isVisible());
}

TEST(SelfTestWaits1, DrawnEndsForAWidgetDeletedWhileItWaits) {
    auto* going = new QWidget;
    QPointer<QWidget> kept(going);
    QTimer::singleShot(20, [going] { delete going; });
    EXPECT_FALSE(SelfTest::waitUntilDrawn(5, going));
    EXPECT_TRUE(kept.isNull());
}

TEST(SelfTestWaits1, DeletedCarriesOutADeferredDeletionAndHoldsForNone) {
    auto* going = new QObject;
    QPointer<QObject> kept(going);
    going->deleteLater();
    EXPECT_TRUE(SelfTest::waitUntilDeleted(5, going));
    EXPECT_TRUE(kept.isNull());
    EXPECT_TRUE(SelfTest::waitUntilDeleted(0, nullptr));

    QObject staying;
    EXPECT_FALSE(SelfTest::waitUntilDeleted(0.05, &staying));
}
