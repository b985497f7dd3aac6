// Help > About opens a window of its own that leaves the program running:
// the name, the version with its build and the copyright, each on its own
// line, and asking again brings the same window back.

#include "AppTestSupport.hpp"
#include "VintorPicture/Dialogs/AboutBox.hpp"
#include "VintorPicture/Shared/Settings/WindowLayout.hpp"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vintor;

TEST(AboutBox, OpensWithoutBlockingAndShowsEachLineOnItsOwn) {
    // Returning at all shows it does not wait for the window to close.
    QPointer<QDialog> box = AboutBox::show();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(AboutBox::shown(), box.data());
    EXPECT_EQ(box->windowTitle().toStdString(), "About Vintorcraft Picture");

    std::vector<std::string> texts;
    for (const QLabel* label : box->findChildren<QLabel*>())
        if (!label->text().isEmpty()) texts.push_back(label->text().toStdString());
    const auto lines = AboutText::lines(VINTOR_VERSION, VINTOR_BUILD);
    EXPECT_EQ(texts, (std::vector<std::string>{lines[0], lines[1], AboutText::copyright}));

    EXPECT_EQ(AboutBox::show(), box.data()) << "one About window at a time";
    box->close();
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(box);
    EXPECT_EQ(AboutBox::shown(), nullptr);
}
