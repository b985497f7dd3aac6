#pragma once

// Recorded actions: sets hold actions, actions hold steps, each step a menu
// command or a command with settings of its own. ActionsCenter holds the one
// tree of the application and records, plays and edits it; ActionStore keeps
// it in "actions.json" (ActionsFile.hpp). Main thread only.

// The menu table commands the player finds.
namespace vintor {
struct MenuCommandPath;
}

#include "VintorEngine/Core/JSON.hpp"
#include "VintorPicture/Shared/Actions/ActionSteps.hpp"
#include "VintorPicture/Shared/Actions/ActionsFile.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/Commands/CommandDefs.hpp"
#include "VintorPicture/Shared/Window/CommandRegistry.hpp"
#include "VintorPicture/Shared/Window/CommitWatch.hpp"

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vintor {

class DocState;
class Document;
class PictureWindowModel;

// A set, an action or a step of the tree, compared by identity; or nothing.
using ActionItem = std::variant<std::monostate, ActionSetPtr, PictureActionPtr, ActionStepPtr>;
// The same, held weakly.
using WeakActionItem =
    std::variant<std::monostate, std::weak_ptr<ActionSet>, std::weak_ptr<PictureAction>, std::weak_ptr<ActionStep>>;
WeakActionItem weaken(const ActionItem& item);
// Nothing once the object has gone.
ActionItem lock(const WeakActionItem& item);

// The choices of an Actions panel row's menu, dispatched by these ids.
enum class RowChoice { rename, play, recordMore, duplicate, remove, playStep, moveUp, moveDown };
// The choice's title in the menu.
std::string_view rowChoiceTitle(RowChoice choice);

// One row of the Actions panel.
struct ActionRow {
    // 0 a set, 1 an action, 2 a step.
    int64_t indent = 0;
    ActionItem item;
    ActionSetPtr set;
    // A step's action, or the action itself; none on a set row.
    PictureActionPtr action;
    // A step's place in its action; 0 otherwise.
    int64_t index = 0;
    // Folded or not; none on step rows.
    std::optional<bool> open;
    std::string text;
    std::string detail;
    // A step's tick; none otherwise.
    std::optional<bool> on;
    // A step's dialog toggle; none on sets, actions and menu steps.
    std::optional<bool> dialog;
    // The row menu's choices, in order.
    std::vector<RowChoice> menu;

    // Their titles, in order.
    std::vector<std::string> menuTitles() const;
};

// The window side of playing: the menu bars, the open pictures, the events
// served while a step's dialog is up, and the command records, whose
// operations with settings play on the windows themselves. The application's
// is Window/ActionsPlay.cpp; installed once.
class ActionWindows {
public:
    virtual ~ActionWindows() = default;
    // Every command, with the operations with settings found by stored kind
    // (ActionSteps::find).
    virtual const CommandRegistry& commands() = 0;
    // Still an open picture window.
    virtual bool isOpen(const PictureWindowModel* window) = 0;
    // The front picture's window; none when no picture is open.
    virtual PictureWindowModel* front() = 0;
    // The open picture windows, oldest first.
    virtual std::vector<PictureWindowModel*> pictures() = 0;
    // The command of a menu step's item in the window's menu bar (its command's
    // item, else the item at its path); none when it has no such item, or an
    // item without a command.
    virtual std::optional<CommandInfo> menuCommand(const ActionStep& step, PictureWindowModel& window) = 0;
    // Whether that item may run on the window now (validated as its menu would).
    virtual bool menuEnabled(const ActionStep& step, PictureWindowModel& window) = 0;
    // Sends the item as its menu would.
    virtual void performMenu(const ActionStep& step, PictureWindowModel& window) = 0;
    // While the step's sheet, busy job or develop window is open, the user
    // answers it; a window closed meanwhile ends the wait.
    virtual void waitForDialogs(PictureWindowModel* window) = 0;
    // Nothing to play on.
    virtual void beep() = 0;
    // An alert of why the play stopped, on the window (none: on its own).
    virtual void tellStopped(const std::string& message, const std::string& information,
                             PictureWindowModel* window) = 0;
};

// The recorder, player and editor

class ActionsCenter : public QObject, public CommitWatch {
    Q_OBJECT
public:
    static ActionsCenter& shared();

    // The tree, loaded at the first use; assigning replaces it.
    std::vector<ActionSetPtr>& sets();

    // What a stored command path names, found once when the file is read or
    // the step recorded (Shared/Actions/ActionsMenu.cpp).
    struct StepCommand {
        // As a menu item carries it; none when no item has the path.
        std::optional<CommandInfo> command;
        // Never a step: an empty path, a path into a menu whose commands never
        // are (files, the view, windows, help, the application's), or naming a
        // command that never is (the history, reverting, settings).
        bool refused = false;
    };
    // The one mapping of a path to its command; it alone reads the menus' titles.
    static StepCommand mapPath(const std::string& path);

    // Recording (Shared/Actions/ActionsRecord.cpp)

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
    static bool excluded(const std::string& path);
    // As mapped when the step was read or recorded.
    static bool excluded(const ActionStep& step);
    // "Image > Adjustments > Brightness/Contrast…" to "Image/Adjustments/Brightness/Contrast".
    static std::string menuPath(const std::string& shown);
    // With the path's mapping when the caller has it already.
    static ActionStepPtr menuStep(const std::string& title, const std::string& path, const std::vector<double>& numbers,
                                  std::optional<StepCommand> found = std::nullopt);
    // Whether a command's dialog or job is still open: a sheet on the watched
    // window (none: no window) or any busy sheet running. Installed by the
    // application object.
    static std::function<bool(PictureWindowModel* watched)> commandOpen;

    // Playing (Shared/Actions/ActionsPlay.cpp), through the installed windows

    static ActionWindows* windows;
    bool playing = false;
    bool strictPlay = false;
    // The window the action ended on; throws only when strict.
    PictureWindowModel* play(const PictureActionPtr& action, PictureWindowModel* on, int64_t from, bool strict);
    void playOne(const ActionStepPtr& step, PictureWindowModel* on);
    PictureWindowModel* playStep(const ActionStepPtr& step, PictureWindowModel& on);
    PictureWindowModel* playMenuStep(const ActionStepPtr& step, PictureWindowModel& on);
    PictureWindowModel* afterMenuStep(const ActionStepPtr& step, PictureWindowModel& on,
                                      const std::shared_ptr<const DocState>& before);
    static std::optional<std::vector<double>> replayNumbers(const ActionStep& step);
    // The menu table's command of a command path, for code without a menu bar.
    static std::optional<MenuCommandPath> menuCommand(const std::string& path);
    // How a command path's command treats its step (by the menu table's command).
    static InAction inAction(const std::string& path);
    static InAction inAction(const ActionStep& step);
    static InAction inAction(const std::optional<CommandInfo>& command);
    // The menu table's command of a command path, as a menu item carries it.
    static std::optional<CommandInfo> commandOf(const std::string& path);
    // Gives every menu step of the tree its command, from its path.
    static void findCommands(const std::vector<ActionSetPtr>& sets);

    // Editing (Shared/Actions/ActionsEdit.cpp); host is the asking window, or none.

    ActionItem chosen() const { return lock(chosenRef); }
    void choose(const ActionItem& item) { chosenRef = weaken(item); }
    std::vector<ActionRow> panelRows();
    bool showsEmptyNote();
    PictureActionPtr selectedAction();
    // Plays what the panel has chosen, through the window side's player.
    void playChosen(PictureWindowModel* host);
    ActionSetPtr setOf(const ActionItem& item);
    // A choice of the row's menu other than Rename, which the panel asks for itself.
    void run(RowChoice choice, const ActionRow& row, PictureWindowModel* host);
    void toggleOpen(const ActionItem& item);
    bool rename(const ActionItem& item, const std::string& name);
    std::string newSetName();
    ActionSetPtr addSet(const std::string& name, PictureWindowModel* host);
    ActionSetPtr setForNewAction(PictureWindowModel* host);
    std::string newActionName(const ActionSetPtr& set);
    PictureActionPtr addAction(const std::string& name, const ActionSetPtr& set, PictureWindowModel* host);
    void duplicate(const PictureActionPtr& action, const ActionSetPtr& set);
    void moveStep(const PictureActionPtr& action, int64_t index, int64_t by);
    void deleteChosen(PictureWindowModel* host);
    // How the editing side plays (the window side installs both): play from
    // an index, not strict, and one step.
    static std::function<void(const PictureActionPtr&, int64_t from, PictureWindowModel* host)> playHook;
    static std::function<void(const ActionStepPtr&, PictureWindowModel* host)> playOneHook;

    // Brings in exported sets after the others; none when refused.
    std::optional<std::vector<ActionSetPtr>> importSets(std::string_view data);

    // Saves the whole tree and says it changed.
    void saveAndPost();

Q_SIGNALS:
    // The tree changed: every Actions panel redraws.
    void changed();

private:
    ActionsCenter() = default;
    std::optional<std::vector<ActionSetPtr>> loaded;
    WeakActionItem chosenRef;
};


} // namespace vintor
