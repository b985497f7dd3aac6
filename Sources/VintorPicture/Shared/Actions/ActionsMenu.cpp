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

std::optional<CommandInfo> ActionsCenter::commandOf(const std::string& path) {
    const std::optional<MenuCommandPath> found = menuCommand(path);
    if (!found || found->item.action.empty()) return std::nullopt;
    return CommandInfo{found->item.action, found->item.tag.value_or(0), found->item.represented.value_or(std::string())};
}

void ActionsCenter::findCommands(const std::vector<ActionSetPtr>& sets) {
    for (const ActionSetPtr& set : sets)
        for (const PictureActionPtr& action : set ? set->actions : std::vector<PictureActionPtr>{})
            for (const ActionStepPtr& step : action ? action->steps : std::vector<ActionStepPtr>{})
                if (step && step->kind == "menu" && !step->commandId) step->commandId = commandOf(step->command);
}

namespace {
InAction roleOf(const std::optional<CommandInfo>& command) {
    const CommandDef* def = command ? CommandDefs::find(command->action) : nullptr;
    return def ? def->inAction : InAction::plain;
}
} // namespace

InAction ActionsCenter::inAction(const std::string& path) { return roleOf(commandOf(path)); }

InAction ActionsCenter::inAction(const ActionStep& step) {
    return roleOf(step.commandId ? step.commandId : commandOf(step.command));
}

} // namespace vintor
