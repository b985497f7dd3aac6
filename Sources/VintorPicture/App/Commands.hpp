#pragma once

// What every command does: when it is enabled for the front window (with its
// title and check mark where those change), and what it runs, registered
// against its constant (Cmd::flattenImage) whose title and default key
// CommandDefs holds. Window commands and application commands share the
// record; one registry of records answers menus, keys, buttons and action
// playback alike. A defined command with no record is not built yet: its
// items stay greyed.
//
// Adding a command is one row in CommandDefs and one record in the file of
// its area:
//
//     r.add({.id = Cmd::flattenImage,
//            .needs = Need::twoLayers,
//            .run = [](const CommandCall& c) {
//                auto& w = c.controller();
//                w.finishTool();
//                ... change the picture ...
//                w.commit("Flatten Image");
//            }});

#include "VintorPicture/App/MenuBarBuilder.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Commands/CommandNeeds.hpp"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace vintor {

class Document;
class PictureWindowController;

// What a command is given: the front picture window and the item's command.
struct CommandCall {
    // Never null for a window command; may be null for an application command.
    PictureWindowController* front = nullptr;
    CommandInfo item{};

    // The front window's controller; only for window commands.
    PictureWindowController& controller() const;
    Document& doc() const;
};

struct Command {
    enum class Scope {
        // Needs a picture window and runs on the front one.
        window,
        // The application delegate's: runs with or without a picture window.
        application,
    };
    using Rule = std::function<bool(const CommandCall&)>;
    using Title = std::function<std::string(const CommandCall&)>;
    using Run = std::function<void(const CommandCall&)>;

    // The command; CommandDefs holds its title and default key.
    CommandId id{};
    Scope scope = Scope::window;
    // What the front picture must hold for the item to be enabled (a window
    // command's only; an application command's needs hold with no window).
    Needs needs{};
    // When the item is enabled beyond its needs; always when empty.
    Rule enabled{};
    // The item's check mark; the item is no check item when empty.
    Rule checked{};
    // The item's title; the menu data's title stands when empty.
    Title title{};
    // What it does. Where it changes the picture it ends in one titled
    // commit(title) of the window.
    Run run{};
    // A window command that also means something with no picture open (Paste
    // makes a new picture): what it runs then. It is enabled then only with this.
    Run withoutWindow{};
};

class CommandRegistry {
public:
    // One record per defined command; a second record for a command, or a
    // record for an action CommandDefs does not define, is a fault.
    void add(Command command);
    // Null when no command answers the action.
    const Command* find(std::string_view action) const;
    const std::map<std::string, Command, std::less<>>& all() const { return commands; }

private:
    std::map<std::string, Command, std::less<>> commands;
};

// The areas' records, one registration call each.
void addAppCommands(CommandRegistry& registry);    // App/AppCommands.cpp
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
void addLiquifyCommands(CommandRegistry& registry); // Window/LiquifyCommands.cpp
void addSmartConvertCommands(CommandRegistry& registry); // Window/SmartConvertCommands.cpp
void addStyleCommands(CommandRegistry& registry); // Window/StyleCommands.cpp
void addWarpCommands(CommandRegistry& registry); // Window/WarpCommands.cpp

namespace Commands {

// Every command, registered by the calls above on first use.
const CommandRegistry& registry();

// Whether the item's command may run for this front window (null: none),
// retitling and checking the item when it is given. Disabled while the
// window runs a long job, and whenever no record answers the action; an item
// without an action is enabled.
bool validate(PictureWindowController* front, const CommandInfo& command, QAction* item);
// Validates, then runs; a disabled command only beeps. False when it did not run.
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
