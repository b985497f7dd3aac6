#pragma once

// The record of every command, without widgets: when it is enabled for the
// front window (with its title and check mark where those change), and what
// it runs, registered against its constant (Cmd::flattenImage) whose title
// and default key CommandDefs holds. Window commands and application commands
// share the record; one registry of records answers menus, keys, buttons and
// action playback alike. A defined command with no record is not built yet:
// its items stay greyed. The Qt side (menu items, keys) is Window/Commands.hpp.
//
// Adding a command is one row in CommandDefs and one record in the file of
// its area:
//
//     r.add({.id = Cmd::flattenImage,
//            .needs = Need::twoLayers,
//            .run = [](const CommandCall& c) {
//                auto& w = c.window();
//                w.finishTool();
//                ... change the picture ...
//                w.commit("Flatten Image");
//            }});
//
// A command whose step keeps settings of its own (Image Size) carries its
// StepOperation as .step, described in the same record: its keys, how it
// plays and what the Actions panel shows; it records with step->record(...).
// Nothing else is touched to record and play it.

#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Window/CommandNeeds.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace vintor {

class Document;
class PictureWindowModel;
struct StepOperation;

// The command a menu action stands for. The actions that build makes carry it
// as the properties "action", "tag" and "represented", with "toDelegate"
// (bool: the menu data names the application delegate; the command's record
// decides where it runs) and "path" (the shortcut path,
// "Image > Adjustments > Levels").
struct CommandInfo {
    std::string action;
    // 0 when the item has none.
    int64_t tag = 0;
    // Empty when the item has none.
    std::string represented;
};

// What a command is given: the front picture window and the item's command.
struct CommandCall {
    // Never null for a window command; may be null for an application command.
    PictureWindowModel* front = nullptr;
    CommandInfo item{};

    // The front window; only for window commands. Code of the window side
    // that needs its controller asks Commands::controller (Window/Commands.hpp).
    PictureWindowModel& window() const;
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
    // The operation with settings its steps are (Shared/Window/StepOperation.hpp);
    // none for a command recorded as a menu step. Shared with the area's recorder.
    std::shared_ptr<const StepOperation> step{};
};

class CommandRegistry {
public:
    // One record per defined command; a second record for a command, or a
    // record for an action CommandDefs does not define, is a fault; so is a
    // second operation of a stored kind.
    void add(Command command);
    // Null when no command answers the action.
    const Command* find(std::string_view action) const;
    const std::map<std::string, Command, std::less<>>& all() const { return commands; }
    // The operation with settings of a stored kind; null for any other kind.
    const StepOperation* step(std::string_view kind) const;
    // Every operation with settings, by stored kind.
    const std::map<std::string_view, const StepOperation*, std::less<>>& steps() const { return operations; }

private:
    std::map<std::string, Command, std::less<>> commands;
    std::map<std::string_view, const StepOperation*, std::less<>> operations;
};

} // namespace vintor
