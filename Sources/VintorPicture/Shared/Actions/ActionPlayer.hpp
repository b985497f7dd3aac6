#pragma once

// The actions player: an action's ticked steps played in turn on a picture
// window's model, what needs widgets done through the installed window side.
// Main thread only.

#include "VintorPicture/Shared/Actions/ActionsFile.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/Window/CommandRegistry.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vintor {

class DocState;
class PictureWindowModel;

// The window side of playing: the menu bars, the open pictures, the events
// served while a step's dialog is up, and the command records, whose
// operations with settings play on the windows themselves. The application's
// is Window/ActionWindowSide.cpp; installed once.
class ActionWindows {
public:
    virtual ~ActionWindows() = default;
    // Every command, with the operations with settings found by stored kind
    // (ActionSteps::find).
    virtual const CommandRegistry& commands() = 0;
    // Still an open picture window.
    virtual bool isOpen(const PictureWindowModel* window) = 0;
    // The front picture's window; none when no picture is open.
    virtual PictureWindowModel* front() = 0;
    // The open picture windows, oldest first.
    virtual std::vector<PictureWindowModel*> pictures() = 0;
    // The command of a menu step's item in the window's menu bar (its command's
    // item, else the item at its path); none when it has no such item, or an
    // item without a command.
    virtual std::optional<CommandInfo> menuCommand(const ActionStep& step, PictureWindowModel& window) = 0;
    // Whether that item may run on the window now (validated as its menu would).
    virtual bool menuEnabled(const ActionStep& step, PictureWindowModel& window) = 0;
    // Sends the item as its menu would.
    virtual void performMenu(const ActionStep& step, PictureWindowModel& window) = 0;
    // While the step's sheet, busy job or develop window is open, the user
    // answers it; a window closed meanwhile ends the wait.
    virtual void waitForDialogs(PictureWindowModel* window) = 0;
    // Nothing to play on.
    virtual void beep() = 0;
    // An alert of why the play stopped, on the window (none: on its own).
    virtual void tellStopped(const std::string& message, const std::string& information,
                             PictureWindowModel* window) = 0;
};

class ActionPlayer {
public:
    static ActionPlayer& shared();

    static ActionWindows* windows;
    // The window while it is an open picture window; none otherwise.
    static PictureWindowModel* ifOpen(PictureWindowModel* window);

    bool playing = false;
    bool strictPlay = false;
    // The window the action ended on; throws only when strict.
    PictureWindowModel* play(const PictureActionPtr& action, PictureWindowModel* on, int64_t from, bool strict);
    void playOne(const ActionStepPtr& step, PictureWindowModel* on);
    PictureWindowModel* playStep(const ActionStepPtr& step, PictureWindowModel& on);
    PictureWindowModel* playMenuStep(const ActionStepPtr& step, PictureWindowModel& on);
    PictureWindowModel* afterMenuStep(const ActionStepPtr& step, PictureWindowModel& on,
                                      const std::shared_ptr<const DocState>& before);
    static std::optional<std::vector<double>> replayNumbers(const ActionStep& step);

private:
    ActionPlayer() = default;
};

} // namespace vintor
