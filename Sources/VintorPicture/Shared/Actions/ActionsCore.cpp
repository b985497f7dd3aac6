#include "VintorPicture/Shared/Actions/ActionsCore.hpp"

namespace vintor {

ActionsCenter& ActionsCenter::shared() {
    static ActionsCenter center;
    return center;
}

void ActionsCenter::recorded(const std::string& kind, const std::string& title, std::map<std::string, JSON> params) {
    if (!recording || playing) return;
    steps.push_back({kind, title, std::move(params)});
}

void ActionsCenter::startRecording() {
    steps.clear();
    recording = true;
}

void ActionsCenter::stopRecording() { recording = false; }

} // namespace vintor
