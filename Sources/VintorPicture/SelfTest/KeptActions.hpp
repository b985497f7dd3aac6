#pragma once

// What a check area changes of the action centre and the actions store, put
// back however the area ends. The run's tree never reaches the user's file:
// the store gets its place back only once the tree is the one it came with.

#include "VintorPicture/Shared/Actions/ActionsCore.hpp"
#include "VintorPicture/Shared/Actions/BatchRun.hpp"

#include <filesystem>
#include <optional>
#include <vector>

namespace vintor::SelfTest {

struct KeptActions {
    std::optional<std::filesystem::path> testPath = ActionStore::testPath;
    bool unreadable = ActionStore::unreadable;
    std::vector<ActionSetPtr> sets = ActionsCenter::shared().sets();
    ActionItem chosen = ActionsCenter::shared().chosen();
    PictureActionPtr recordingInto = ActionsCenter::shared().recordingInto;

    KeptActions() = default;
    KeptActions(const KeptActions&) = delete;
    KeptActions& operator=(const KeptActions&) = delete;
    ~KeptActions() {
        ActionsCenter& center = ActionsCenter::shared();
        center.stopRecording();
        Batch::afterEach = nullptr;
        center.sets() = sets;
        center.choose(chosen);
        center.recordingInto = recordingInto;
        ActionStore::testPath = testPath;
        ActionStore::unreadable = unreadable;
    }
};

} // namespace vintor::SelfTest
