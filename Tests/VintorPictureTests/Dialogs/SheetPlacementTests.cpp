// Where sheets go on their window: the placement's rule, and an alert sheet
// on a window with a menu bar hanging from the bar's underside.

#include "VintorPicture/Dialogs/SheetPlacement.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace vintor;

namespace {

// Checks where a sheet is put and how large it may be, first as plain arithmetic on rectangles and
// then on real windows. The first test calls the placing rule directly with made-up screens, so it
// needs no window. The other two show a main window with a menu bar, open a sheet on it and
// compare frames in global coordinates. These wait until a window is exposed before measuring,
// since frame and position are not settled earlier.
TEST(SheetPlacement, CentredAcrossTheWindowUnderItsBarAndKeptOnTheScreen) {
    struct Case {
        const char* what;
        QRect content;
        int top;
        QSize frame;
        QPoint placed;
    };
    const QRect screen(0, 0, 1600, 1000);
    // The left edge is the content's left plus half the spare width: 100 + (1400 - 1316) / 2 =
    // 142, or 300 + (600 - 1000) / 2 = 100 for a sheet wider than its window. The screen then
    // limits it: 1200 - 200 = 1000 would end at 2000, so it moves back to 600. Downwards, 522 +
    // 600 = 1122 passes 1000, so the top rises to 400.
    const Case cases[] = {
        {"inside a large window", {100, 50, 1400, 900}, 72, {1316, 846}, {142, 72}},
        {"wider than its window, still centred", {300, 100, 600, 500}, 122, {1000, 700}, {100, 122}},
        {"held off the left edge", {-200, 100, 600, 500}, 122, {1000, 400}, {0, 122}},
        {"held off the right edge", {1200, 100, 600, 500}, 122, {1000, 400}, {600, 122}},
        {"raised only as far as the screen's bottom needs", {100, 500, 800, 480}, 522, {700, 600}, {150, 400}},
        {"never above the screen's top", {100, -300, 800, 480}, -278, {700, 300}, {150, 0}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(SheetPlacement::where(k.content, k.top, k.frame, screen), k.placed) << k.what;
    // A null rectangle stands for an unknown screen and must not be used as a limit: 100 + (400 -
    // 200) / 2 = 200 is kept, as is the top of 72.
    EXPECT_EQ(SheetPlacement::where({100, 50, 400, 300}, 72, {200, 100}, QRect()), QPoint(200, 72))
        << "with no screen known, only centred";
}

TEST(SheetPlacement, AnAlertSheetHangsFromTheMenuBarCentredAcrossTheWindow) {
    UIAnswers::queued.clear();
    QMainWindow window;
    window.setMenuBar(new QMenuBar);
    window.menuBar()->addMenu("File");
    window.setCentralWidget(new QWidget);
    const QRect visible = window.screen()->availableGeometry();
    // Kept clear of the screen's edges, so the position follows from the window and not from being
    // held on the screen.
    window.setGeometry(visible.left() + 60, visible.top() + 80, visible.width() - 120, visible.height() - 160);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(SheetPlacement::sheetTop(window), window.menuBar()->mapToGlobal(QPoint(0, window.menuBar()->height())).y());

    UI::tellOn("The picture is saved.", "Nothing more to do.", &window);
    // The call returns while the alert is still open, and the alert is a child of the window,
    // which is how it is found here.
    auto* sheet = window.findChild<QMessageBox*>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    const QRect frame = sheet->frameGeometry();
    EXPECT_EQ(frame.top(), SheetPlacement::sheetTop(window)) << "under the menu bar, not over it";
    // The centre of a QRect is a whole number, so odd and even widths can differ by one pixel.
    EXPECT_LE(std::abs(frame.center().x() - window.geometry().center().x()), 1)
        << "centred at the size the alert took as it showed";
    EXPECT_TRUE(window.geometry().contains(frame));
    sheet->accept();
}

// A sheet sized for the screen on a window smaller than it: what would hang
// over the window comes off, as far as the sheet's minimum lets it.
TEST(SheetPlacement, ASheetLargerThanItsWindowComesInsideDownToItsMinimum) {
    // Negative, so it cannot be mistaken for a real width or height in the table.
    constexpr int room = -1; // as far as the window's frame reaches
    struct Case {
        const char* what;
        QSize size;
        QSize minimum;
        bool fixed;
        QSize placed;
    };
    const Case cases[] = {
        {"taller and wider than the window", {900, 800}, {0, 0}, false, {room, room}},
        {"only taller", {300, 800}, {0, 0}, false, {300, room}},
        {"no narrower than its minimum", {900, 800}, {560, 100}, false, {560, room}},
        {"of a fixed size, as its controls need", {560, 200}, {560, 200}, true, {560, 200}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        QMainWindow window;
        window.setMenuBar(new QMenuBar);
        window.menuBar()->addMenu("File");
        window.setCentralWidget(new QWidget);
        const QRect visible = window.screen()->availableGeometry();
        // The window is 500 x 360: a sheet of 900 x 800 is too large both ways, a width of 300
        // fits, and a minimum of 560 cannot be brought down to 500.
        window.setGeometry(visible.left() + 40, visible.top() + 60, 500, 360);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto* sheet = new QDialog(&window);
        sheet->setMinimumSize(k.minimum);
        // A fixed size sets the minimum and the maximum together, so this sheet has nothing to
        // give.
        if (k.fixed) sheet->setFixedSize(k.size);
        sheet->resize(k.size);
        SheetPlacement::open(*sheet);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        const QRect outer = window.frameGeometry();
        const QRect frame = sheet->frameGeometry();
        const int top = SheetPlacement::sheetTop(window);
        // What the frame adds around the sheet. It is taken off below because a widget's size
        // leaves its frame out.
        const QSize margins = frame.size() - sheet->size();
        // QRect::bottom is the last row inside, hence the + 1: with a bottom of 399 and a top of
        // 50 there are 350 rows for the sheet and its frame.
        const QSize placed(k.placed.width() == room ? outer.width() - margins.width() : k.placed.width(),
                           k.placed.height() == room ? outer.bottom() + 1 - top - margins.height() : k.placed.height());
        EXPECT_EQ(sheet->size(), placed);
        EXPECT_EQ(frame.top(), top) << "still hung from the menu bar";
        EXPECT_LE(std::abs(frame.center().x() - window.geometry().center().x()), 1) << "centred across the window";
        // A sheet held at a minimum of 560 may stay wider than the window and then cannot lie
        // inside it; its top and centring are still checked above.
        if (frame.width() <= outer.width()) {
            EXPECT_TRUE(outer.contains(frame));
        }
        delete sheet;
    }
}

} // namespace
