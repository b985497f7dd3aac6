#pragma once

// What a menu step's stored command path names: its command in the menu
// table, whether it may be a step at all, and how its command treats the
// step. The recorder, the player and the file's reading all ask here.

#include "VintorPicture/Shared/Actions/ActionsFile.hpp"
#include "VintorPicture/Shared/Commands/CommandDefs.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vintor {

struct MenuCommandPath;

namespace ActionPaths {

// What a stored command path names, found once when the file is read or the
// step recorded.
struct StepCommand {
    // As a menu item carries it; none when no item has the path.
    std::optional<CommandInfo> command;
    // Never a step: an empty path, a path into a menu whose commands never
    // are (files, the view, windows, help, the application's), or naming a
    // command that never is (the history, reverting, settings).
    bool refused = false;
};
// The one mapping of a path to its command; it alone reads the menus' titles.
StepCommand mapPath(const std::string& path);

bool excluded(const std::string& path);
// As mapped when the step was read or recorded.
bool excluded(const ActionStep& step);
// "Image > Adjustments > Brightness/Contrast…" to "Image/Adjustments/Brightness/Contrast".
std::string menuPath(const std::string& shown);
// The menu table's command of a command path, for code without a menu bar.
std::optional<MenuCommandPath> menuCommand(const std::string& path);
// How a command path's command treats its step (by the menu table's command).
InAction inAction(const std::string& path);
InAction inAction(const ActionStep& step);
InAction inAction(const std::optional<CommandInfo>& command);
// The menu table's command of a command path, as a menu item carries it.
std::optional<CommandInfo> commandOf(const std::string& path);
// Gives every menu step of the tree its command, from its path.
void findCommands(const std::vector<ActionSetPtr>& sets);

} // namespace ActionPaths

} // namespace vintor
