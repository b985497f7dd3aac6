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

std::string friendly(const std::exception_ptr& error, const std::string& otherwise) {
    if (!error) return otherwise;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return otherwise;
    }
}

} // namespace vintor
