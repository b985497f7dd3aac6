#pragma once

// The Window > Workspace submenu of every menu bar: the workspaces by name
// (the current one ticked), then Reset, New Workspace… and Delete
// Workspace…. It is filled afresh each time it opens; its items are commands
// of the registry that call the workspace store.

#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Shared/Settings/WorkspaceData.hpp"

#include <functional>

class QMenu;
class QMenuBar;
class QWidget;

namespace vintor {
class PictureWindowController;
}

namespace vintor::WorkspaceMenu {

// Shows the inspector tab top and the layers-panel tab lower (each brought
// into 0–4) without changing which panels show.
void showCardTabs(PictureWindowController& c, int64_t top, int64_t lower);
// The tabs the window shows now.
CardTabs cardTabs(const PictureWindowController& c);

// Lets the workspace store reach the open picture windows and the user.
void connectStore();

// Replaces the menu's items with the workspace items; their commands run for
// window (the menu bar's window).
void fill(QMenu* menu, QWidget* window);

// Finds the bar's Workspace submenu, fills it now and again whenever it is
// about to open.
void install(QMenuBar* bar, QWidget* window);

// New Workspace…: the name prompt with the suggested name, then the store's
// made(). It does not consult the prepared answers.
void newWorkspace();

// Called once the New Workspace prompt's field holds the suggested name and
// before it shows: tests type into the field and call ok() or cancel().
struct Prepare {
    using Hand = std::function<void(TextDialog::Form&)>;
};

} // namespace vintor::WorkspaceMenu
