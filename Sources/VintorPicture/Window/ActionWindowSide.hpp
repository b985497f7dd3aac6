#pragma once

// The window side of recording and playing actions: the windows the player
// reaches through ActionPlayer::windows, and the lookups of command paths in
// the windows' menu bars.

#include "VintorPicture/Shared/Actions/ActionRecorder.hpp"

#include <optional>
#include <string>

class QAction;
class QWidget;

namespace vintor {

class PictureWindowController;
class PictureWindowModel;

namespace ActionMenus {

// The item of a command path in the window's menu bar (none: the front
// picture's, else the active window's); paths are compared whole
// (Window/ActionWindowSide.cpp).
QAction* item(const std::string& path, QWidget* window = nullptr);
// A menu item's command path in a window's menu bar, none for an item of any
// other menu; an item that belongs to no menu stands for the command's item
// in the menu data (Window/Actions.cpp).
std::optional<std::string> path(const QAction* item, const CommandInfo& command);
// The recorder's willRun for a menu item that runs command on the window.
std::optional<ActionRecorder::Watch> willRun(QAction* item, const CommandInfo& command, PictureWindowModel* on);

} // namespace ActionMenus

namespace ActionWindowSide {

// Gives the player the application's windows; once, with the document
// controller.
void install();

// The open picture window whose model this is; none for any other.
PictureWindowController* controllerOf(const PictureWindowModel* model);

} // namespace ActionWindowSide

} // namespace vintor
