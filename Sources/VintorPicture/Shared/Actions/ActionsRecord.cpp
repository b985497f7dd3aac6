/*
 * Keeps the recording state: startRecording without arguments empties the step list and raises the
 * flag, recorded appends while it is up, and stopRecording lowers it.
 */
#include "VintorPicture/Shared/Actions/ActionsCore.hpp"

namespace vintor {

// Being built.

std::function<PictureWindowModel*()> ActionsCenter::frontModel;

std::optional<ActionsCenter::Watch> ActionsCenter::willRun(std::function<std::string()>,
                                                           std::function<std::optional<std::string>()>,
                                                           std::function<PictureWindowModel*()>) {
    return std::nullopt;
}
void ActionsCenter::didRun(std::optional<Watch>) {}
void ActionsCenter::committed(const Document&, const std::string&) {}

void ActionsCenter::recorded(const std::string& kind, const std::string& title, std::map<std::string, JSON> params) {
    // While playing is set nothing is added, so a played action's steps are not recorded a second
    // time.
    if (!recording || playing) return;
    steps.push_back({kind, title, std::move(params)});
}

void ActionsCenter::startRecording() {
    steps.clear();
    recording = true;
}

void ActionsCenter::startRecording(PictureActionPtr action, PictureWindowModel*) { recordingInto = std::move(action); }

void ActionsCenter::stopRecording() {
    // The steps gathered so far stay in the list; the next startRecording without arguments clears
    // them.
    recording = false;
    recordingInto = nullptr;
}

bool ActionsCenter::excluded(const std::string&) { return false; }
std::string ActionsCenter::menuPath(const std::string& shown) { return shown; }
ActionStepPtr ActionsCenter::menuStep(const std::string& title, const std::string& path, const std::vector<double>&) {
    // The kind keeps its default "menu" and commandId stays empty, so findCommands can later fill
    // it from the path.
    auto step = std::make_shared<ActionStep>();
    step->title = title;
    step->command = path;
    return step;
}

} // namespace vintor
