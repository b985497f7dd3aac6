#pragma once

// What a check area changes of the action centre and the actions store, put
// back however the area ends. The run's tree never reaches the user's file:
// the store gets its place back only once the tree is the one it came with.

#include "VintorPicture/Shared/Actions/ActionLibrary.hpp"
#include "VintorPicture/Shared/Actions/ActionRecorder.hpp"
#include "VintorPicture/Shared/Actions/BatchRun.hpp"

#include <filesystem>
#include <optional>
#include <vector>

namespace vintor::SelfTest {

struct KeptActions {
    std::optional<std::filesystem::path> testPath = ActionStore::testPath;
    bool unreadable = ActionStore::unreadable;
    std::vector<ActionSetPtr> sets = ActionLibrary::shared().sets();
    ActionItem chosen = ActionLibrary::shared().chosen();
    PictureActionPtr recordingInto = ActionRecorder::shared().recordingInto;

    KeptActions() = default;
    KeptActions(const KeptActions&) = delete;
    KeptActions& operator=(const KeptActions&) = delete;
    ~KeptActions() {
        ActionLibrary& library = ActionLibrary::shared();
        ActionRecorder& recorder = ActionRecorder::shared();
        recorder.stopRecording();
        Batch::afterEach = nullptr;
        library.sets() = sets;
        library.choose(chosen);
        recorder.recordingInto = recordingInto;
        ActionStore::testPath = testPath;
        ActionStore::unreadable = unreadable;
    }
};

} // namespace vintor::SelfTest
