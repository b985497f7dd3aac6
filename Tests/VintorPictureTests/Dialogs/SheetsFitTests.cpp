// Every kind of sheet a picture window shows, opened through its command on a
// 1000 x 650 window of a desktop-sized screen (its own test run: the screen
// has room for a sheet below the window), lies inside the window, hung from
// the menu bar, with its OK and Cancel buttons inside too.

#include "ToolWindow.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/DevelopWindow.hpp"
#include "VintorPicture/Window/Commands.hpp"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vintor::AppTests {

namespace {

// Opens one sheet after another through its menu command and checks that the sheet and its two
// closing buttons lie within the window's frame. Every case gets a new picture and window, so
// nothing a sheet did carries over. The helpers find the sheet among the application's top-level
// widgets and a button by its visible text, and the test then closes the sheet through its own
// Cancel button. Teardown ends whatever a failed case left open before the base fixture cleans up.
class SheetsOnASmallWindow : public ToolWindowTest {
protected:
    void TearDown() override {
        // A failed ASSERT leaves the test before Cancel is clicked, so a develop session can still
        // be running here. It is ended without accepting it.
        if (DevelopWindow::current) DevelopWindow::current->session->finish(false);
        BusySheet::waitForAll();
        settle();
        ToolWindowTest::TearDown();
    }
};

// The sheet shown on window, if any.
QDialog* shownSheetOf(const QWidget* window) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(top))
            if (dialog->isVisible() && dialog->parentWidget() && dialog->parentWidget()->window() == window)
                return dialog;
    return nullptr;
}

QPushButton* shownButton(const QDialog& sheet, const QString& text) {
    // Searches all depths, and wants the exact text, so the Export button is found only with its
    // ellipsis character.
    for (QPushButton* button : sheet.findChildren<QPushButton*>())
        if (button->isVisible() && button->text() == text) return button;
    return nullptr;
}

std::string describe(const QRect& r) {
    return std::to_string(r.x()) + ", " + std::to_string(r.y()) + ", " + std::to_string(r.width()) + " x " +
           std::to_string(r.height());
}

} // namespace

TEST_F(SheetsOnASmallWindow, EachSheetLiesInsideItWithItsButtons) {
    // The adjustment sheets share one action and are told apart by represented. The ok text needs
    // giving only where the button is not called OK.
    struct Case {
        std::string action;
        std::string represented;
        QString title;
        QString ok = "OK";
    };
    const std::vector<Case> cases = {
        {"cameraRawFilter:", "", "Camera Raw Filter"},
        {"liquify:", "", "Liquify"},
        {"puppetWarp:", "", "Puppet Warp"},
        {"perspectiveWarp:", "", "Perspective Warp"},
        {"lensCorrection:", "", "Lens Correction"},
        {"refineEdge:", "", "Refine Edge"},
        {"layerStyle:", "", "Layer Style"},
        {"brushSettings:", "", "Brush Settings"},
        {"exportPicture:", "", "Export As", QString::fromUtf8("Export\u2026")},
        {"replaceColor:", "", "Replace Color"},
        // The tallest of the adjustment sheets.
        {"runAdjustmentMenu:", "channelmixer", "Channel Mixer"},
        {"runAdjustmentMenu:", "colorbalance", "Color Balance"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.title.toStdString());
        // Painted with varying colours, and large enough to hold the selection made below.
        openLayers({paintedLayer(400, 300, [](int64_t x, int64_t y) { return Px::rgb(int(x % 200), int(y % 200), 90); })},
                   400, 300);
        // Refine Edge works on a selection; the others take it as their area.
        held->selection = Select::rect(400, 300, RectI(40, 40, 200, 150));
        auto* window = qobject_cast<QMainWindow*>(c->window);
        ASSERT_NE(window, nullptr);
        const QRect visible = window->screen()->availableGeometry();
        window->setGeometry(QRect(visible.topLeft() + QPoint(40, 40), QSize(1000, 650)));
        settle();
        // The size must be exact, or the sheets would be judged against a window other than the
        // small one meant.
        ASSERT_EQ(window->size(), QSize(1000, 650));
        // On a low screen a sheet could be pushed up by the screen's edge and seem to fit. With
        // 400 free rows below, only the window can be what limits it.
        ASSERT_GT(visible.height(), window->frameGeometry().bottom() + 400) << "room for a sheet below the window";

        // The command returns with its sheet still open, which lets the test examine and click it.
        ASSERT_TRUE(Commands::perform(c, CommandInfo{k.action, 0, k.represented}));
        settle();
        QDialog* sheet = shownSheetOf(window);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->windowTitle(), k.title);
        const QRect inside = window->frameGeometry();
        const QRect frame = sheet->frameGeometry();
        EXPECT_TRUE(inside.contains(frame)) << "the sheet " << describe(frame) << " on the window " << describe(inside);
        // Looked up ahead of the loop because it is clicked at the end; the loop's ASSERT stops
        // the test first if it was not found.
        QPushButton* cancel = shownButton(*sheet, "Cancel");
        for (const QPushButton* button : {shownButton(*sheet, k.ok), cancel}) {
            ASSERT_NE(button, nullptr);
            // A button's own position is relative to its parent, so its corner is mapped to global
            // coordinates, which the window's frame uses too.
            EXPECT_TRUE(inside.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
                << button->text().toStdString() << " inside the window";
        }
        const QMenuBar* bar = window->menuBar();
        EXPECT_EQ(frame.top(), bar->mapToGlobal(QPoint(0, bar->height())).y()) << "hung from the menu bar";

        cancel->click();
        // Background work and pending events are let finish before looking for a sheet, so one
        // about to close is not counted as still shown.
        BusySheet::waitForAll();
        settle();
        EXPECT_EQ(shownSheetOf(window), nullptr) << "Cancel closes it";
        closeAllPictures();
    }
}

} // namespace vintor::AppTests
