#include "VintorPicture/Shared/Actions/ActionsCore.hpp"

#include "VintorPicture/Window/PictureWindowController.hpp"

namespace vintor {

// Being built.

PictureWindowController* ActionsCenter::play(const PictureActionPtr&, PictureWindowController* on, int64_t, bool) {
    return on;
}
void ActionsCenter::playOne(const ActionStepPtr&, PictureWindowController*) {}
PictureWindowController* ActionsCenter::playStep(const ActionStepPtr&, PictureWindowController& on) { return &on; }
PictureWindowController* ActionsCenter::playMenuStep(const ActionStepPtr&, PictureWindowController& on) {
    return &on;
}
PictureWindowController* ActionsCenter::afterMenuStep(const ActionStepPtr&, PictureWindowController& on,
                                                      const std::shared_ptr<const DocState>&) {
    return &on;
}
std::optional<std::vector<double>> ActionsCenter::replayNumbers(const ActionStep&) { return std::nullopt; }
PictureWindowController* ActionsCenter::front() { return nullptr; }
void ActionsCenter::tellStopped(const std::string&, const std::string&, PictureWindowController*) {}

} // namespace vintor
