#pragma once

// What every command is: its title and default key beside its name. The
// area files of the window register what each command does against the same
// constant (Commands.hpp); a command listed here with nothing registered is
// not built yet and its items stay greyed.

#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"

#include <span>
#include <string>
#include <string_view>

namespace vintor {

// How a recorded action treats a command's step beyond the history it moves.
enum class InAction {
    // A step once it changed its picture.
    plain,
    // A step though its picture stays as it was; play goes on on that picture (Copy).
    keepsPicture,
    // A step though its picture stays as it was; play goes on on the picture it opened (Duplicate).
    opensPicture,
    // Runs actions itself, so never a step an action plays (Batch).
    runsActions,
    // Never a step: neither recorded nor played (the history, reverting, settings).
    never,
};

struct CommandDef {
    CommandId id;
    // The menu item's title; "{app}" stands for the program's name and
    // "{host}" for its website. Empty for a command whose items each carry
    // their own title and key (one item per tag or per adjustment or filter).
    std::string_view title{};
    // The default key as the menu data stores it (see MenuEntry::key); empty for none.
    std::string_view key{};
    MenuMods mods{};
    // False for a command no menu item carries, reached by a button or action
    // playback only. The items of submenus filled at run time count as menu items.
    bool inMenu = true;
    InAction inAction = InAction::plain;
    // For a command that is never a step: the beginnings of the item titles
    // that a stored path may name it by, its retitled item's ("Undo Brush")
    // and the names other editors give it ("Step Backward").
    std::span<const std::string_view> storedAs{};
};

namespace CommandDefs {

// Every command, in menu order.
std::span<const CommandDef> all();
// Null for an action no definition names.
const CommandDef* find(std::string_view action);
// The command's definition; a constant without one is a fault (logic_error).
const CommandDef& of(CommandId id);
// The shown title: the placeholders filled in.
std::string title(const CommandDef& def, std::string_view appName, std::string_view websiteHost);

} // namespace CommandDefs

} // namespace vintor
