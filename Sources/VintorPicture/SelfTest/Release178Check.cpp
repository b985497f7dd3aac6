// Check for Updates: the Help menu's item, the identity the release module
// was given at start-up and the Settings window's automatic-check switch;
// then the release module's own end-to-end checks of the update road, whose
// lines land in the same section.

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/SelfTest/MenuChecks.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/App/PictureRelease.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Window/PreferencesWindow.hpp"

#include "VintorRelease/Release.hpp"
#include "VintorRelease/ReleaseSettings.hpp"
#include "VintorRelease/Checks/ReleaseCheckHelpers.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <string>
#include <vector>

namespace vintor::SelfTest {

// Named, not anonymous: the unity build puts this file beside the other areas.
namespace release178Parts {

// Every button in the tree, the view itself first, parents before children.
void release178Buttons(QWidget* view, std::vector<QAbstractButton*>& out) {
    // Ends the walk at once for a null start, so a window without a view yields an empty list; the
    // recursion below passes only widgets that passed the cast.
    if (!view) return;
    if (auto* button = qobject_cast<QAbstractButton*>(view)) out.push_back(button);
    // children() also holds objects that are not widgets, such as layouts, and the cast drops
    // them.
    for (QObject* child : view->children())
        if (auto* widget = qobject_cast<QWidget*>(child)) release178Buttons(widget, out);
}

std::string release178Joined(const std::vector<std::string>& items) {
    std::string out;
    // The separator goes in front of every item but the first, so "A" and "B" give "A, B" and an
    // empty list gives an empty string.
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return out;
}

void release178Menu(CheckDriver& driver) {
    bool found = false;
    std::vector<std::string> titles;
    bool helpThere = false;
    // The callback leaves its results in the locals above. Each early return keeps found false, so
    // a lost bar, Help menu or item ends as a failed check and not as a null access.
    withMenuBar(driver, [&](QMenuBar* bar) {
        if (!bar) return;
        QMenu* help = nullptr;
        for (QAction* item : bar->actions())
            if (!help && menusPlain(item->text()) == "Help") help = item->menu();
        if (!help) return;
        helpThere = true;
        QAction* updates = nullptr;
        for (QAction* item : help->actions()) {
            const std::string title = menusPlain(item->text());
            // Separators and untitled items stay out of titles, which the check's line prints as
            // the list of what the menu held.
            if (item->isSeparator() || title.empty()) continue;
            titles.push_back(title);
            // The match is exact and includes the single ellipsis character; three dots would not
            // be found.
            if (!updates && title == "Check for Updates…") updates = item;
        }
        // The null test comes first because info() is given the item itself. Comparing the action
        // as well catches an item with the right title that is bound to another command.
        found = updates && MenuBarBuilder::info(updates).action == Cmd::checkForUpdates.action;
    });
    check(found && !ReleaseApp::fromStore(),
          "1.77: Help > Check for Updates… is in the menu (" + (helpThere ? release178Joined(titles) : "no Help menu") +
              ")");
}

void release178Identity() {
    const bool ok = ReleaseApp::name() == VintorFile::appName && ReleaseApp::version() == PictureRelease::bundleVersion &&
                    ReleaseApp::bundleID() == PictureRelease::bundleIdentifier &&
                    ReleaseApp::feedURL() == PictureRelease::feedAddress && ReleaseApp::testMode();
    check(ok, "1.77: the release parts know the app, its version and its Linux feed, and that this is a self-test (" +
                  ReleaseApp::version() + ", " + ReleaseApp::feedURL() + ")");
}

void release178Switch() {
    // Read before anything is touched: the checkbox is compared with it, and it is written back
    // once apply() has been tried.
    const bool remembered = ReleaseSettings::autoCheck();
    bool shown = false, after = remembered;
    {
        PreferencesWindow settings;
        std::vector<QAbstractButton*> buttons;
        release178Buttons(settings.window, buttons);
        QAbstractButton* box = nullptr;
        for (QAbstractButton* button : buttons)
            if (!box && button->text() == "Check for updates automatically") box = button;
        // For a child widget, isHidden() tells whether it was itself hidden, not whether its
        // window is on screen, so the box's parent can pass in a window that is not showing.
        shown = box && box->isChecked() == remembered && box->parentWidget() && !box->parentWidget()->isHidden();
        // Flips the window's field without clicking the box, then reads the stored setting back:
        // with true remembered, apply() must leave false in ReleaseSettings.
        settings.autoCheck = !remembered;
        settings.apply();
        after = ReleaseSettings::autoCheck();
        // Put back before the result is reported, so the release module's checks that follow start
        // from the setting the run began with.
        ReleaseSettings::setAutoCheck(remembered);
        settings.window->hide();
        // settings lives on the stack and dies with this block, so the static pointer must not go
        // on naming it. Another window's pointer is left alone.
        if (PreferencesWindow::shown == &settings) PreferencesWindow::shown = nullptr;
    }
    check(shown && remembered && !after,
          "1.77: Settings > Updates > \"Check for updates automatically\": on by default, applied with OK");
}

} // namespace release178Parts

void release178(CheckDriver& driver) {
    using namespace release178Parts;
    section("Check for Updates (" + VintorFile::appName + " 1.77)");
    release178Menu(driver);
    release178Identity();
    release178Switch();
    ReleaseChecks::updates([](bool passed, const std::string& line) { check(passed, line); },
                           [](QWidget* window, const std::string& name) { shot(window, name); }, out.string());
}

} // namespace vintor::SelfTest
