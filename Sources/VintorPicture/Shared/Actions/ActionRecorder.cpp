#include "VintorPicture/Shared/Actions/ActionRecorder.hpp"

#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/Shared/Actions/ActionLibrary.hpp"
#include "VintorPicture/Shared/Actions/ActionNumbers.hpp"
#include "VintorPicture/Shared/Actions/ActionPlayer.hpp"
#include "VintorPicture/Shared/Actions/StepKeys.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <new>
#include <string_view>
#include <utility>

namespace vintor {

namespace NumberDialog {
std::optional<std::vector<double>> recording;
std::optional<std::vector<double>> replay;
} // namespace NumberDialog

std::function<bool(PictureWindowModel*)> ActionRecorder::commandOpen;

ActionRecorder& ActionRecorder::shared() {
    static ActionRecorder* recorder = [] {
        auto* made = new ActionRecorder;
        PictureWindowModel::commitWatch = made;
        return made;
    }();
    return *recorder;
}

namespace {

// One title as a path holds it: every "…" gone, trimmed.
std::string cleaned(const std::string& title) { return MenuSpec::actionPath(std::vector<std::string>{title}); }

void addStep(ActionRecorder& recorder, ActionStepPtr step) {
    recorder.recordingInto->steps.push_back(std::move(step));
    ActionLibrary::shared().saveAndPost();
}

} // namespace

std::optional<ActionRecorder::Watch> ActionRecorder::willRun(std::function<std::string()> title,
                                                             std::function<std::optional<std::string>()> path,
                                                             std::function<PictureWindowModel*()> on) {
    // A step still waiting for its dialog is dropped once another command starts.
    pendingStep = nullptr;
    pendingMenu.reset();
    if (!recordingInto || ActionPlayer::shared().playing) return std::nullopt;
    std::optional<std::string> commandPath = path ? path() : std::nullopt;
    if (!commandPath) return std::nullopt;
    NumberDialog::recording.emplace();
    inCommand = true;
    PictureWindowModel* window = on ? on() : nullptr;
    Watch watch;
    watch.doc = window ? &window->doc() : nullptr;
    watch.state = window ? window->doc().history().current() : nullptr;
    watch.path = std::move(*commandPath);
    watch.title = std::move(title);
    watch.wc = window;
    return watch;
}

void ActionRecorder::didRun(std::optional<Watch> watch) {
    inCommand = false;
    ActionStepPtr pending = std::exchange(pendingStep, nullptr);
    std::vector<double> numbers = NumberDialog::recording.value_or(std::vector<double>{});
    NumberDialog::recording.reset();
    if (!watch || !recordingInto || ActionPlayer::shared().playing) return;
    // The command path mapped to its command once, for the step and its role.
    ActionPaths::StepCommand found = ActionPaths::mapPath(watch->path);
    if (found.refused) return;
    const std::string title = cleaned(watch->title ? watch->title() : std::string());

    // The picture the command ran on, while its window stands: just after a
    // modal dialog no window is active, and the front one may be another.
    PictureWindowModel* window = watch->wc.data();
    if (!window && ActionPlayer::windows) window = ActionPlayer::windows->front();
    Document* doc = window ? &window->doc() : nullptr;
    const DocStatePtr now = doc ? doc->history().current() : nullptr;
    // States are compared by identity: none on both sides has not moved, none on one side has.
    const bool moved = watch->doc && doc == watch->doc && now != watch->state;
    // Commands that change no picture of theirs, or make a new one, yet belong in an action.
    const InAction role = ActionPaths::inAction(found.command);
    const bool always = role == InAction::keepsPicture || role == InAction::opensPicture;

    if (moved || always) {
        addStep(*this, pending ? pending : menuStep(title, watch->path, numbers, std::move(found)));
        return;
    }
    if (pending) {
        // Its settings were handed in, yet no change of its picture was seen.
        if (window)
            window->toast("\u201C" + pending->title + "\u201D could not be recorded: no change to its picture was seen.",
                          false);
        return;
    }
    // The command's sheet or job is still open: its commit completes the step.
    if (watch->doc && doc == watch->doc && commandOpen && commandOpen(watch->wc.data()))
        pendingMenu = PendingMenu{doc, title, watch->path, std::move(numbers)};
}

void ActionRecorder::committed(const Document& doc, const std::string& title) {
    if (!pendingMenu || pendingMenu->doc != &doc || pendingMenu->title != title || !recordingInto ||
        ActionPlayer::shared().playing)
        return;
    const PendingMenu pending = std::move(*pendingMenu);
    pendingMenu.reset();
    addStep(*this, menuStep(pending.title, pending.path, pending.numbers));
}

void ActionRecorder::recorded(const std::string& kind, const std::string& title, std::map<std::string, JSON> params) {
    if (!recordingInto || ActionPlayer::shared().playing) return;
    auto step = std::make_shared<ActionStep>();
    step->kind = kind;
    step->title = title;
    JSON::Object members;
    members.reserve(params.size());
    for (auto& [key, value] : params) members.emplace_back(key, std::move(value));
    step->params = JSON::object(std::move(members));
    // From inside a watched command: it stands for the command's menu step.
    if (inCommand) {
        pendingStep = std::move(step);
        return;
    }
    // From a sheet that outlived its command: it replaces the command's pending menu step.
    pendingMenu.reset();
    addStep(*this, std::move(step));
}

void ActionRecorder::startRecording(PictureActionPtr action, PictureWindowModel* host) {
    if (!action) {
        if (host) host->toast("Choose an action to record into, or make a new one with +.", false);
        return;
    }
    recordingInto = action;
    action->open = true;
    if (host) host->showActionsPanel();
    ActionLibrary::shared().saveAndPost();
    if (host)
        host->toast("Recording \u201C" + action->name +
                        "\u201D: what you now do from the menus is added to it. Press \u25A0 in the Actions panel to "
                        "stop.",
                    false);
}

void ActionRecorder::stopRecording() {
    pendingMenu.reset();
    if (!recordingInto) return;
    recordingInto = nullptr;
    ActionLibrary::shared().saveAndPost();
}

ActionStepPtr ActionRecorder::menuStep(const std::string& title, const std::string& path,
                                       const std::vector<double>& numbers,
                                       std::optional<ActionPaths::StepCommand> found) {
    if (!found) found = ActionPaths::mapPath(path);
    auto step = std::make_shared<ActionStep>();
    step->kind = "menu";
    step->title = title;
    step->command = path;
    step->commandId = std::move(found->command);
    step->refused = found->refused;
    if (!numbers.empty()) {
        JSON::Array typed;
        typed.reserve(numbers.size());
        for (double n : numbers) typed.push_back(JSON::real(n));
        step->params = JSON::object({{std::string(StepKeys::numbers), JSON::array(std::move(typed))}});
    }
    return step;
}

} // namespace vintor
