#pragma once

// The player's window side for a test that asks what was played rather than
// what playing did: a menu step sent is handed to the test with its window
// and stops the play there, so each play tells the step it started at.
// Nothing changes or opens; the commands and the open windows are the
// installed side's, which must be there. Installed for the test's scope.

#include "VintorPicture/Shared/Actions/ActionPlayer.hpp"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vintor {

class PlayedSteps : public ActionWindows {
public:
    using Sent = std::function<void(const ActionStep&, PictureWindowModel&)>;

    // host counts as an open window besides the installed side's, and is the front one.
    PlayedSteps(PictureWindowModel* host, Sent sent) : host(host), sent(std::move(sent)), kept(ActionPlayer::windows) {
        ActionPlayer::windows = this;
    }
    ~PlayedSteps() override { ActionPlayer::windows = kept; }
    PlayedSteps(const PlayedSteps&) = delete;
    PlayedSteps& operator=(const PlayedSteps&) = delete;

    const CommandRegistry& commands() override { return kept->commands(); }
    bool isOpen(const PictureWindowModel* window) override { return window == host || kept->isOpen(window); }
    PictureWindowModel* front() override { return host; }
    std::vector<PictureWindowModel*> pictures() override { return {}; }
    std::optional<CommandInfo> menuCommand(const ActionStep&, PictureWindowModel&) override {
        return CommandInfo{"playedStep:", 0, {}};
    }
    bool menuEnabled(const ActionStep&, PictureWindowModel&) override { return true; }
    void performMenu(const ActionStep& step, PictureWindowModel& window) override {
        sent(step, window);
        throw ActionError("Sent.");
    }
    void waitForDialogs(PictureWindowModel*) override {}
    void beep() override {}
    void tellStopped(const std::string&, const std::string&, PictureWindowModel*) override {}

private:
    PictureWindowModel* host;
    Sent sent;
    ActionWindows* kept;
};

} // namespace vintor
