// Finding a recorded command in the menu table, for code that has no menu
// bar of its own to search.

#include "VintorPicture/Shared/Actions/ActionPaths.hpp"

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/Shared/Commands/DesktopMenus.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"

#include <string_view>

namespace vintor {

namespace {

// The titles of a stored path, empty ones left out.
std::vector<std::string_view> pathParts(std::string_view path) {
    std::vector<std::string_view> parts;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// A top menu of the menu data whose commands never become steps; a path may
// name a command it no longer has.
bool outOfActionsMenu(std::string_view top) {
    MenuOptions options;
    options.appName = VintorFile::appName;
    // The top menus' titles only: no adjustment or filter items needed.
    options.catalogue = MenuCatalogue{};
    for (const MenuEntry& menu : MenuSpec::menuBar(options))
        if (menu.outOfActions && MenuSpec::actionPath(std::vector<std::string>{menu.title}) == top) return true;
    return false;
}

// An item title that names a command that is never a step, by any of its
// stored names: "Undo Brush" is Undo retitled.
bool namesNeverStep(std::string_view item) {
    for (const CommandDef& def : CommandDefs::all())
        if (def.inAction == InAction::never)
            for (std::string_view name : def.storedAs)
                if (item.starts_with(name)) return true;
    return false;
}

} // namespace

namespace ActionPaths {

StepCommand mapPath(const std::string& path) {
    StepCommand found;
    const std::vector<std::string_view> parts = pathParts(path);
    // A path that names nothing names no command a step could play.
    if (parts.empty()) {
        found.refused = true;
        return found;
    }
    found.command = commandOf(path);
    found.refused =
        outOfActionsMenu(parts.front()) || namesNeverStep(parts.back()) || inAction(found.command) == InAction::never;
    return found;
}

bool excluded(const std::string& path) { return mapPath(path).refused; }

bool excluded(const ActionStep& step) {
    return step.refused ? *step.refused : excluded(step.command);
}

std::string menuPath(const std::string& shown) { return MenuSpec::actionPath(std::string_view(shown)); }

std::optional<MenuCommandPath> menuCommand(const std::string& path) {
    // The table the windows' menu bars are built from, so both find the same command.
    for (MenuCommandPath& command : MenuSpec::commands(DesktopMenus::menuBar()))
        if (menuPath(MenuSpec::shortcutPath(command.titles)) == path) return std::move(command);
    return std::nullopt;
}

std::optional<CommandInfo> commandOf(const std::string& path) {
    const std::optional<MenuCommandPath> found = menuCommand(path);
    if (!found || found->item.action.empty()) return std::nullopt;
    return CommandInfo{found->item.action, found->item.tag.value_or(0), found->item.represented.value_or(std::string())};
}

void findCommands(const std::vector<ActionSetPtr>& sets) {
    for (const ActionSetPtr& set : sets)
        for (const PictureActionPtr& action : set ? set->actions : std::vector<PictureActionPtr>{})
            for (const ActionStepPtr& step : action ? action->steps : std::vector<ActionStepPtr>{})
                if (step && step->kind == "menu" && !step->refused) {
                    StepCommand found = mapPath(step->command);
                    if (!step->commandId) step->commandId = std::move(found.command);
                    step->refused = found.refused;
                }
}

InAction inAction(const std::optional<CommandInfo>& command) {
    const CommandDef* def = command ? CommandDefs::find(command->action) : nullptr;
    return def ? def->inAction : InAction::plain;
}

InAction inAction(const std::string& path) { return inAction(commandOf(path)); }

InAction inAction(const ActionStep& step) {
    return inAction(step.commandId ? step.commandId : commandOf(step.command));
}

} // namespace ActionPaths

} // namespace vintor
