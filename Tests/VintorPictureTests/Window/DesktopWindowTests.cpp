// Picture windows by this desktop's habits: the Window menu lists the open
// pictures, F11 turns full screen on and off, Ctrl++ zooms in, Ctrl+/ opens
// the shortcut list and Escape closes it, and new windows cascade.

#include "AppTestSupport.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/ShortcutListWindow.hpp"
#include "VintorPicture/Shared/Settings/WindowLayout.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Opens a 40 by 30 picture with one layer in a window of its own. The document's ownership passes
// to openInWindow, so the returned pointer is good only while the picture stays open. All pictures
// here have the same size, which the cascade test needs.
PictureDocument* deskOpen(const std::string& name) {
    auto picture = std::make_shared<Document>(40, 30);
    auto layer = std::make_shared<RasterLayer>();
    layer->id = picture->newId();
    layer->name = "Background";
    picture->layers = {layer};
    picture->active = layer;
    picture->history().reset("New");
    auto document = std::make_unique<PictureDocument>(picture);
    document->displayName = name;
    return openInWindow(std::move(document));
}

// Searches by the action's name because an item's text can change, as the full screen item's does.
// Returns null if no item has that action.
QAction* deskAction(QMenuBar* bar, const std::string& action) {
    for (QAction* a : bar->findChildren<QAction*>())
        if (MenuBarBuilder::info(a).action == action) return a;
    return nullptr;
}

// The Window menu of the picture's window as it opens: its texts, "[x] " before a checked item.
QStringList openedWindowMenu(PictureDocument* d) {
    QMenu* menu = MenuBarBuilder::menuWithRole(d->pictureController()->window->menuBar(), "windows");
    if (!menu) return {};
    // The list is filled when the menu is about to show, so sending the signal by hand fills it
    // without putting a popup on screen.
    Q_EMIT menu->aboutToShow();
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("---") : (a->isChecked() ? "[x] " : "") + a->text());
    return out;
}

// Expects openedWindowMenu to have run, since the items are made as the menu opens. The title must
// be the item's text with any & doubled, and the action is compared too, so that another item with
// the same text is not taken for a picture.
QAction* listedItem(PictureDocument* d, const QString& title) {
    QMenu* menu = MenuBarBuilder::menuWithRole(d->pictureController()->window->menuBar(), "windows");
    for (QAction* a : menu->actions())
        if (a->text() == title && MenuBarBuilder::info(a).action == "makeKeyAndOrderFront:") return a;
    return nullptr;
}

// Qt runs a window's shortcuts only while that window is active, so key presses sent earlier would
// do nothing. A failed ASSERT leaves only this helper, which has to return void for it; the test
// itself goes on.
void makeActive(QWidget* window) {
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(waitUntil([window] { return window->isActiveWindow(); }));
}

class DesktopWindows : public ::testing::Test {
protected:
    void TearDown() override {
        // The list window is kept in a static pointer, so one left open by a failed test would
        // spoil the next test that expects none.
        if (ShortcutListWindow::shown) ShortcutListWindow::shown->close();
        // No event loop runs between tests, so deletions that were put off have to be carried out
        // by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        closeAllPictures();
    }
};

} // namespace

TEST_F(DesktopWindows, TheWindowMenuListsTheOpenPicturesWithTheFrontOneChecked) {
    PictureDocument* first = deskOpen("First.png");
    // Qt reads a single & in a menu text as marking the access key, so the menu has to show this
    // title with && in it.
    PictureDocument* second = deskOpen("Second & Co.png");

    QStringList menu = openedWindowMenu(first);
    EXPECT_FALSE(menu.contains("Zoom"));
    EXPECT_FALSE(menu.contains("Bring All to Front"));
    ASSERT_GE(menu.size(), 4);
    // Compares the end of the menu alone, leaving the items above Minimize free to change.
    EXPECT_EQ(menu.mid(menu.size() - 4), (QStringList{"Minimize", "---", "[x] First.png", "Second && Co.png"}));
    // Opened again, the list is made afresh; the other window's menu checks its own picture.
    EXPECT_EQ(openedWindowMenu(first), menu);
    menu = openedWindowMenu(second);
    EXPECT_EQ(menu.mid(menu.size() - 3), (QStringList{"---", "First.png", "[x] Second && Co.png"}));

    // Choosing a picture brings its window forward, minimised or not.
    QMainWindow* secondWindow = second->pictureController()->window;
    secondWindow->showMinimized();
    ASSERT_TRUE(secondWindow->isMinimized());
    // Opened once more so the list is up to date before an item is taken from it. Items must not
    // be held across openings, because the list is made afresh.
    openedWindowMenu(first);
    QAction* item = listedItem(first, "Second && Co.png");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_FALSE(secondWindow->isMinimized());
    EXPECT_TRUE(secondWindow->isVisible());

    // A closed picture leaves the list.
    second->updateChangeCount(false);
    second->close();
    settle();
    menu = openedWindowMenu(first);
    EXPECT_EQ(menu.mid(menu.size() - 3), (QStringList{"Minimize", "---", "[x] First.png"}));
}

TEST_F(DesktopWindows, F11TurnsFullScreenOnAndOffAndTheItemSaysWhich) {
    PictureDocument* d = deskOpen("Full.png");
    PictureWindowController& c = *d->pictureController();
    QAction* item = deskAction(c.window->menuBar(), "toggleFullScreen:");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_F11));
    makeActive(c.window);

    QTest::keyClick(c.window, Qt::Key_F11);
    EXPECT_TRUE(c.window->isFullScreen());
    // The item's text is brought up to date as its menu opens, so the signal has to be sent before
    // the text is read.
    Q_EMIT qobject_cast<QMenu*>(item->parent())->aboutToShow();
    EXPECT_EQ(item->text(), "Exit Full Screen");
    QTest::keyClick(c.window, Qt::Key_F11);
    EXPECT_FALSE(c.window->isFullScreen());
    Q_EMIT qobject_cast<QMenu*>(item->parent())->aboutToShow();
    EXPECT_EQ(item->text(), "Enter Full Screen");

    // A maximised window is maximised again after full screen.
    c.window->showMaximized();
    item->trigger();
    EXPECT_TRUE(c.window->isFullScreen());
    item->trigger();
    EXPECT_FALSE(c.window->isFullScreen());
    EXPECT_TRUE(c.window->isMaximized());
}

TEST_F(DesktopWindows, CtrlPlusZoomsInAsCtrlEqualsDoesAndSoDoesTheKeypadPlus) {
    PictureDocument* d = deskOpen("Zoom.png");
    PictureWindowController& c = *d->pictureController();
    makeActive(c.window);
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    // Three ways to the same command: the = key, the + key and the keypad's +, which Qt reports
    // with a modifier of its own.
    const Press presses[] = {
        {Qt::Key_Equal, Qt::ControlModifier},
        {Qt::Key_Plus, Qt::ControlModifier},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier},
    };
    for (const Press& p : presses) {
        // Read anew for each press, since every step starts from the zoom the last one left.
        const double before = c.canvas->zoom();
        QTest::keyClick(c.window, p.key, p.mods);
        EXPECT_GT(c.canvas->zoom(), before) << QKeySequence(p.key | p.mods).toString().toStdString();
    }
    const double before = c.canvas->zoom();
    QTest::keyClick(c.window, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_LT(c.canvas->zoom(), before);
}

TEST_F(DesktopWindows, CtrlSlashOpensTheShortcutListAndEscapeClosesIt) {
    PictureDocument* d = deskOpen("Keys.png");
    PictureWindowController& c = *d->pictureController();
    makeActive(c.window);
    ASSERT_FALSE(ShortcutListWindow::shown);
    QTest::keyClick(c.window, Qt::Key_Slash, Qt::ControlModifier);
    ASSERT_TRUE(ShortcutListWindow::shown);
    // A guarded copy, so the test can tell that the window itself was destroyed and not merely
    // that shown was reset.
    QPointer<ShortcutListWindow> list = ShortcutListWindow::shown;
    // The list's text has one line per shortcut, the keys first and then the item's name. The line
    // break in the search makes sure the name ends there.
    EXPECT_NE(list->words.find("Ctrl+/ Keyboard Shortcuts\n"), std::string::npos);
    EXPECT_NE(list->words.find("F11 Enter Full Screen\n"), std::string::npos);
    // No listed shortcut may ask for the Meta key.
    EXPECT_EQ(list->words.find("Meta+"), std::string::npos);
    // Another key leaves it open.
    QTest::keyClick(list, Qt::Key_Escape, Qt::ShiftModifier);
    // Carries out pending deletions first; if Shift+Escape had closed the window, the check below
    // would find a null pointer instead of a window about to go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isVisible());
    QTest::keyClick(list, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(list);
    EXPECT_FALSE(ShortcutListWindow::shown);
}

TEST_F(DesktopWindows, NewWindowsCascadeFromTheLastOneStillOpen) {
    // Measures the frame, borders and title included, because those are the boxes that cascade
    // works with.
    const auto frameOf = [](PictureDocument* d) {
        const QRect f = d->pictureController()->window->frameGeometry();
        return WindowPlacement::Box{f.x(), f.y(), f.width(), f.height()};
    };
    PictureDocument* first = deskOpen("One.png");
    const QRect v = first->pictureController()->window->screen()->availableGeometry();
    const WindowPlacement::Box area{v.x(), v.y(), v.width(), v.height()};
    const WindowPlacement::Box one = frameOf(first);
    // Three windows need room for two steps beyond the first. On a smaller screen they could not
    // all be offset and still lie inside the area, so the test is skipped, not failed.
    if (one.w + 2 * WindowPlacement::cascadeStep > area.w || one.h + 2 * WindowPlacement::cascadeStep > area.h)
        GTEST_SKIP() << "the screen has no room for a cascade; VintorPictureTests.windowsOnALargeScreen runs this";
    PictureDocument* second = deskOpen("Two.png");
    PictureDocument* third = deskOpen("Three.png");
    // Measured once all three are open, so a window moved by a later one opening would show up.
    const WindowPlacement::Box two = frameOf(second), three = frameOf(third);

    // The first is centred (its frame's borders were not known yet).
    EXPECT_NEAR(one.x + one.w / 2.0, area.x + area.w / 2.0, 4);
    EXPECT_NEAR(one.y + one.h / 2.0, area.y + area.h / 2.0, 4);
    // Each window is compared with the one before it, using its own size, so the chain runs from
    // one to two to three.
    EXPECT_EQ(two, WindowPlacement::cascade(one, two.w, two.h, area));
    EXPECT_EQ(three, WindowPlacement::cascade(two, three.w, three.h, area));
    EXPECT_NE(std::make_pair(one.x, one.y), std::make_pair(two.x, two.y));
    EXPECT_NE(std::make_pair(two.x, two.y), std::make_pair(three.x, three.y));
    EXPECT_NE(std::make_pair(one.x, one.y), std::make_pair(three.x, three.y));
    for (const WindowPlacement::Box& b : {one, two, three}) {
        EXPECT_GE(b.x, area.x);
        EXPECT_GE(b.y, area.y);
        EXPECT_LE(b.x + b.w, area.x + area.w);
        EXPECT_LE(b.y + b.h, area.y + area.h);
    }

    // The third closes: the next one goes where it was, after the second.
    third->updateChangeCount(false);
    third->close();
    settle();
    // Compares size as well as place, which works because every picture here is opened at the same
    // size.
    EXPECT_EQ(frameOf(deskOpen("Four.png")), three);
}
