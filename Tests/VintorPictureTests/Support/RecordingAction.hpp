#pragma once

// An action of a test's own that records while the test runs, and the
// members of its steps' settings.

#include "VintorEngine/Core/JSON.hpp"
#include "VintorPicture/Shared/Actions/ActionRecorder.hpp"

#include <memory>
#include <string_view>
#include <vector>

namespace vintor::AppTests {

// Records into a fresh action, outside the tree, from start() until stop().
struct RecordingAction {
    PictureActionPtr action = std::make_shared<PictureAction>();

    void start() { ActionRecorder::shared().startRecording(action, nullptr); }
    void stop() { ActionRecorder::shared().stopRecording(); }
    std::vector<ActionStepPtr>& steps() const { return action->steps; }
};

// The member of a step's settings under exactly that key; null when there is none.
inline const JSON* param(const ActionStep& step, std::string_view key) {
    if (!step.params) return nullptr;
    const JSON::Object* members = JRead::object(&*step.params);
    if (!members) return nullptr;
    for (const auto& [name, value] : *members)
        if (name == key) return &value;
    return nullptr;
}

} // namespace vintor::AppTests
