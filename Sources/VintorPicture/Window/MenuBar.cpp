/*
 * Builds the bar once for a window, routes its item and menu signals to Commands, lets four
 * installers fill in the live menus, then hands the bar to the window.
 */
#include "VintorPicture/Window/MenuBar.hpp"

#include "VintorPicture/Shared/Commands/DesktopMenus.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/LibraryCommands.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Window/RecentMenu.hpp"
#include "VintorPicture/Window/WindowListMenu.hpp"
#include "VintorPicture/Window/WorkspaceCommands.hpp"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace vintor::MenuBar {

void install(QMainWindow* window) {
    QMenuBar* bar = MenuBarBuilder::build(
        DesktopMenus::menuBar(), window, [window](QAction* action) { Commands::trigger(action, window); },
        [window](QMenu* m) { Commands::aboutToShow(m, window); });
    for (QMenu* m : bar->findChildren<QMenu*>())
        QObject::connect(m, &QMenu::aboutToHide, m, [m] { Commands::aboutToHide(m); });
    // The installers come after build because they work on its finished bar: LibraryMenu, for one,
    // looks up its submenu by role and gives up when there is none.
    WorkspaceMenu::install(bar, window);
    LibraryMenu::install(bar, window);
    WindowListMenu::install(bar, window);
    RecentMenu::install(bar);
    window->setMenuBar(bar);
}

} // namespace vintor::MenuBar
