#pragma once

// The menu bar every window carries, the picture windows and the start
// window alike: the desktop's menu data built into Qt menus whose items run
// through the command registry, with the live Workspace, Library, Window
// and Open Recent menus.

class QMainWindow;

namespace vintor::MenuBar {

void install(QMainWindow* window);

} // namespace vintor::MenuBar
