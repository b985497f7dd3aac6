// Finding a recorded command in the menu table, for code that has no menu
// bar of its own to search.

#include "VintorPicture/Shared/Actions/ActionsCore.hpp"
#include "VintorPicture/Shared/Commands/DesktopMenus.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"

namespace vintor {

std::optional<MenuCommandPath> ActionsCenter::menuCommand(const std::string& path) {
    // The table the windows' menu bars are built from, so both find the same command.
    for (MenuCommandPath& command : MenuSpec::commands(DesktopMenus::menuBar()))
        if (menuPath(MenuSpec::shortcutPath(command.titles)) == path) return std::move(command);
    return std::nullopt;
}

InAction ActionsCenter::inAction(const std::string& path) {
    const std::optional<MenuCommandPath> command = menuCommand(path);
    const CommandDef* def = command ? CommandDefs::find(command->item.action) : nullptr;
    return def ? def->inAction : InAction::plain;
}

} // namespace vintor
