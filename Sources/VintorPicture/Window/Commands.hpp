#pragma once

// The Qt side of the command registry: menu items and keys validated and
// run against the records of Shared/Window/CommandRegistry.hpp, and the
// window areas' registration calls.

#include "VintorPicture/Shared/Window/CommandRegistry.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"

#include <cstdint>
#include <string>

class QAction;
class QMenu;
class QWidget;

namespace vintor {

class PictureWindowController;
class PictureWindowModel;

// The areas' records, one registration call each.
void addAppCommands(CommandRegistry& registry);    // Window/AppCommands.cpp
void addFileCommands(CommandRegistry& registry);   // Window/FileCommands.cpp
void addEditCommands(CommandRegistry& registry);   // Window/EditCommands.cpp
void addViewCommands(CommandRegistry& registry);   // Window/ViewCommands.cpp
void addWindowCommands(CommandRegistry& registry); // Window/WindowCommands.cpp
void addWorkspaceCommands(CommandRegistry& registry); // Window/WorkspaceCommands.cpp
void addLayerCommands(CommandRegistry& registry);  // Window/LayerCommands.cpp
void addLayerTreeCommands(CommandRegistry& registry); // Window/LayerStructure.cpp
void addSelectCommands(CommandRegistry& registry); // Window/SelectCommands.cpp
void addChannelCommands(CommandRegistry& registry); // Window/ChannelCommands.cpp
void addFillCommands(CommandRegistry& registry);   // Window/FillCommands.cpp
void addLayerMenuCommands(CommandRegistry& registry); // Window/LayerMenuCommands.cpp
void addLibraryCommands(CommandRegistry& registry); // Window/LibraryCommands.cpp
void addArtboardCommands(CommandRegistry& registry); // Window/ArtboardCommands.cpp
void addImageCommands(CommandRegistry& registry);  // Window/ImageCommands.cpp
void addLinkMaskCommands(CommandRegistry& registry); // Window/LinkMaskCommands.cpp
void addAdjustCommands(CommandRegistry& registry); // Window/AdjustCommands.cpp
void addFilterCommands(CommandRegistry& registry); // Window/FilterCommands.cpp
void addCameraRawCommands(CommandRegistry& registry); // Window/CameraRawCommand.cpp
void addAlignCommands(CommandRegistry& registry);  // Window/AlignCommands.cpp
void addAutoAlignCommands(CommandRegistry& registry); // Window/AutoAlignCommands.cpp
void addLiquifyCommands(CommandRegistry& registry); // Window/LiquifyCommands.cpp
void addSmartConvertCommands(CommandRegistry& registry); // Window/SmartConvertCommands.cpp
void addStyleCommands(CommandRegistry& registry); // Window/StyleCommands.cpp
void addWarpCommands(CommandRegistry& registry); // Window/WarpCommands.cpp

namespace Commands {

// Every command, registered by the calls above on first use.
const CommandRegistry& registry();
// The front window's controller, for window commands: every picture window
// this program shows is one.
PictureWindowController& controller(const CommandCall& call);
// The same for the window model a recorded step plays on.
PictureWindowController& controller(PictureWindowModel& window);
// The same, or null when an application command runs with no picture window.
PictureWindowController* frontController(const CommandCall& call);

// Whether the item's command may run for this front window (null: none),
// retitling and checking the item when it is given. Disabled while the
// window runs a long job, and whenever no record answers the action; an item
// without an action is enabled.
bool validate(PictureWindowController* front, const CommandInfo& command, QAction* item);
// Validates, then runs; a disabled command only beeps. False when it did not
// run. Run from an item (every menu choice and key comes here), the command
// is watched by the action recorder.
bool perform(PictureWindowController* front, const CommandInfo& command, QAction* item = nullptr);
// Action playback: runs the window's command by name as a menu item with this
// tag would, unvalidated; beeps when the window has no such command.
void run(PictureWindowController& window, const std::string& action, int64_t tag);
// Runs the window's command as its menu item would, unvalidated; beeps when
// it is not built.
void run(CommandId id, PictureWindowController& window, int64_t tag = 0);
// Validates the command for the window, then runs it; false when it did not run.
bool perform(CommandId id, PictureWindowController* window, int64_t tag = 0);

// Routes a menu item or key of this window (or of the front window when null).
void trigger(QAction* action, QWidget* window);
// Validates every item of a menu about to show.
void aboutToShow(QMenu* menu, QWidget* window);
// Everything enabled again once a menu closes, so keys always reach trigger.
void aboutToHide(QMenu* menu);

} // namespace Commands

} // namespace vintor
