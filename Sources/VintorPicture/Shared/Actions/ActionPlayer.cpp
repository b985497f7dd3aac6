// Playing recorded actions on a picture window: each ticked step in turn, a
// menu step found again in the window's menu bar and sent as the menu would
// send it, a step with settings played by its operation's description, on its
// own or through its dialog, while the events of a step's dialog or job are
// served. What needs widgets goes through the installed ActionWindows.

#include "VintorPicture/Shared/Actions/ActionPlayer.hpp"

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/Shared/Actions/ActionNumbers.hpp"
#include "VintorPicture/Shared/Actions/ActionPaths.hpp"
#include "VintorPicture/Shared/Actions/ActionSteps.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QPointer>
#include <algorithm>

namespace vintor {

ActionWindows* ActionPlayer::windows = nullptr;

ActionPlayer& ActionPlayer::shared() {
    static ActionPlayer player;
    return player;
}

PictureWindowModel* ActionPlayer::ifOpen(PictureWindowModel* window) {
    return window && windows && windows->isOpen(window) ? window : nullptr;
}

namespace {

using PlayWindowRef = QPointer<PictureWindowModel>;

std::string playQuoted(const std::string& title) { return "\u201C" + title + "\u201D"; }

// What a step that cannot be played says, whole.
namespace PlayStop {
const char* const noPicture = "No picture is open.";
const char* const closed = "The picture was closed, so the action stops here.";

std::string noCommand(std::string path) {
    for (size_t at = path.find('/'); at != std::string::npos; at = path.find('/', at + 3)) path.replace(at, 1, " > ");
    return "There is no command " + playQuoted(path) + ".";
}
std::string notNow(const std::string& title) { return playQuoted(title) + " cannot be done on this picture as it is now."; }
std::string changedNothing(const std::string& title) {
    return playQuoted(title) + " changed nothing (its dialog was cancelled, or it could not be done here).";
}
std::string cancelled(const std::string& title) { return playQuoted(title) + " was cancelled, so the action stops here."; }
std::string notPlayable(const std::string& title) { return playQuoted(title) + " cannot be played in an action."; }
} // namespace PlayStop

ActionWindows& playWindows() {
    if (!ActionPlayer::windows) throw ActionError(PlayStop::noPicture);
    return *ActionPlayer::windows;
}

// The window to go on with, or the stop when its picture was closed meanwhile.
PictureWindowModel& playStillOpen(const PlayWindowRef& window) {
    if (!ActionPlayer::ifOpen(window.data())) throw ActionError(PlayStop::closed);
    return *window;
}

// Puts a flag back however the play ends.
class PlayRestore {
public:
    explicit PlayRestore(bool& flag) : flag(flag), saved(flag) {}
    ~PlayRestore() { flag = saved; }
    PlayRestore(const PlayRestore&) = delete;
    PlayRestore& operator=(const PlayRestore&) = delete;

private:
    bool& flag;
    bool saved;
};

// The pictures open before a menu step was sent, so that Duplicate's new one
// can be told apart; none outside a menu step.
std::optional<std::vector<PlayWindowRef>> playOpenBefore;

// The newest picture opened since the step was sent.
PictureWindowModel* playOpenedByStep() {
    if (!playOpenBefore || !ActionPlayer::windows) return nullptr;
    const std::vector<PictureWindowModel*> open = ActionPlayer::windows->pictures();
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        const bool before = std::any_of(playOpenBefore->begin(), playOpenBefore->end(),
                                        [&](const PlayWindowRef& w) { return w.data() == *it; });
        if (!before && *it) return *it;
    }
    return nullptr;
}

} // namespace

PictureWindowModel* ActionPlayer::play(const PictureActionPtr& action, PictureWindowModel* on, int64_t from,
                                       bool strict) {
    if (!on) {
        if (strict) throw ActionError(PlayStop::noPicture);
        if (windows) windows->beep();
        return nullptr;
    }
    const PlayRestore keepPlaying(playing), keepStrict(strictPlay);
    playing = true;
    strictPlay = strict;
    if (!action) return on;
    // A copy: a panel served during a wait may delete or add steps.
    const std::vector<ActionStepPtr> steps = action->steps;
    PlayWindowRef window(on);
    for (size_t i = size_t(std::max<int64_t>(from, 0)); i < steps.size(); ++i) {
        const ActionStepPtr& step = steps[i];
        if (!step || !step->on) continue;
        // The window the step was played on, or the one a cancelled dialog step returned.
        PlayWindowRef failedOn = window;
        try {
            PictureWindowModel& w = playStillOpen(window);
            w.finishTool();
            const std::shared_ptr<const DocState> before = w.doc().history().current();
            const PlayWindowRef next(playStep(step, w));
            failedOn = next;
            PictureWindowModel& n = playStillOpen(next);
            if (step->dialog && step->kind != "menu") {
                const std::shared_ptr<const DocState> after = n.doc().history().current();
                if (after && before && after == before) throw ActionError(PlayStop::cancelled(step->title));
            }
            window = next;
        } catch (...) {
            if (strict) throw;
            PictureWindowModel* shownOn = ifOpen(failedOn.data());
            playWindows().tellStopped("The action " + playQuoted(action->name) + " stopped at " +
                                          playQuoted(step->title) + ".",
                                      friendly(std::current_exception()), shownOn);
            return shownOn;
        }
    }
    return window.data();
}

void ActionPlayer::playOne(const ActionStepPtr& step, PictureWindowModel* on) {
    if (!on) {
        if (windows) windows->beep();
        return;
    }
    if (!step) return;
    const PlayRestore keepPlaying(playing);
    playing = true;
    const PlayWindowRef window(on);
    try {
        on->finishTool();
        playStep(step, *on);
    } catch (...) {
        playWindows().tellStopped(playQuoted(step->title) + " could not be played.", friendly(std::current_exception()),
                                  ifOpen(window.data()));
    }
}

PictureWindowModel* ActionPlayer::playStep(const ActionStepPtr& step, PictureWindowModel& on) {
    if (!step) throw ActionError(ActionSteps::unknownKind(""));
    const ActionStep& s = *step;
    if (s.kind == "menu") return playMenuStep(step, on);
    const StepOperation* operation = ActionSteps::find(s.kind);
    if (!operation) throw ActionError(ActionSteps::unknownKind(s.title));
    const PlayWindowRef window(&on);
    if (!s.dialog) {
        operation->apply(s, on);
    } else {
        operation->ask(s, on);
        playWindows().waitForDialogs(window.data());
    }
    return &playStillOpen(window);
}

PictureWindowModel* ActionPlayer::playMenuStep(const ActionStepPtr& step, PictureWindowModel& on) {
    const ActionStep& s = *step;
    // Closing, quitting, Batch: what an edited file may ask for, never recorded.
    if (ActionPaths::excluded(s)) throw ActionError(PlayStop::notPlayable(s.title));
    ActionWindows& shown = playWindows();
    const std::optional<CommandInfo> command = shown.menuCommand(s, on);
    if (!command) throw ActionError(PlayStop::noCommand(s.command));
    const CommandDef* def = CommandDefs::find(command->action);
    if (def && def->inAction == InAction::runsActions) throw ActionError(PlayStop::notPlayable(s.title));
    if (!shown.menuEnabled(s, on)) throw ActionError(PlayStop::notNow(s.title));
    const std::shared_ptr<const DocState> before = on.doc().history().current();
    const PlayWindowRef window(&on);
    const std::vector<PictureWindowModel*> open = shown.pictures();
    playOpenBefore.emplace(open.begin(), open.end());
    NumberDialog::replay = replayNumbers(s);
    struct EndStep {
        ~EndStep() {
            NumberDialog::replay.reset();
            playOpenBefore.reset();
        }
    } endStep;
    shown.performMenu(s, on);
    shown.waitForDialogs(window.data());
    return afterMenuStep(step, playStillOpen(window), before);
}

PictureWindowModel* ActionPlayer::afterMenuStep(const ActionStepPtr& step, PictureWindowModel& on,
                                                const std::shared_ptr<const DocState>& before) {
    const InAction role = ActionPaths::inAction(*step);
    if (role == InAction::keepsPicture) return &on;
    if (role == InAction::opensPicture) {
        PictureWindowModel* made = playOpenedByStep();
        if (!made && windows) made = windows->front();
        return made && made != &on ? made : &on;
    }
    const std::shared_ptr<const DocState> now = on.doc().history().current();
    if (now && before && now == before) throw ActionError(PlayStop::changedNothing(step->title));
    return &on;
}

std::optional<std::vector<double>> ActionPlayer::replayNumbers(const ActionStep& step) {
    if (step.dialog || !step.params) return std::nullopt;
    return JRead::doubles(JRead::field(&*step.params, StepKeys::numbers));
}

} // namespace vintor
