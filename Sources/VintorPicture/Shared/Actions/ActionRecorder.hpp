#pragma once

// The actions recorder: while an action records, each command run from the
// menus, and each operation with settings its command hands in, is added to
// it as a step. Main thread only.

#include "VintorEngine/Core/JSON.hpp"
#include "VintorPicture/Shared/Actions/ActionPaths.hpp"
#include "VintorPicture/Shared/Actions/ActionsFile.hpp"
#include "VintorPicture/Shared/Window/CommitWatch.hpp"

#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vintor {

class DocState;
class Document;
class PictureWindowModel;

class ActionRecorder : public CommitWatch {
public:
    static ActionRecorder& shared();

    PictureActionPtr recordingInto;
    bool inCommand = false;
    ActionStepPtr pendingStep;
    struct PendingMenu {
        // Compared by identity, never dereferenced.
        const Document* doc = nullptr;
        std::string title;
        std::string path;
        std::vector<double> numbers;
    };
    std::optional<PendingMenu> pendingMenu;

    // What willRun remembers of a command.
    struct Watch {
        const Document* doc = nullptr;
        std::shared_ptr<const DocState> state;
        std::string path;
        std::function<std::string()> title;
        QPointer<PictureWindowModel> wc;
    };
    // A command about to run: title, its command path (none: not watched) and
    // the window it runs on. None when nothing records.
    std::optional<Watch> willRun(std::function<std::string()> title, std::function<std::optional<std::string>()> path,
                                 std::function<PictureWindowModel*()> on);
    void didRun(std::optional<Watch> watch);
    // From every commit of a window.
    void committed(const Document& doc, const std::string& title) override;
    // A step with settings of its own, from the command that made it.
    void recorded(const std::string& kind, const std::string& title, std::map<std::string, JSON> params);
    // With no action: says how to choose one on the host, nothing else.
    void startRecording(PictureActionPtr action, PictureWindowModel* host);
    void stopRecording();
    // With the path's mapping when the caller has it already.
    static ActionStepPtr menuStep(const std::string& title, const std::string& path, const std::vector<double>& numbers,
                                  std::optional<ActionPaths::StepCommand> found = std::nullopt);
    // Whether a command's dialog or job is still open: a sheet on the watched
    // window (none: no window) or any busy sheet running. Installed by the
    // application object.
    static std::function<bool(PictureWindowModel* watched)> commandOpen;

private:
    ActionRecorder() = default;
};

} // namespace vintor
