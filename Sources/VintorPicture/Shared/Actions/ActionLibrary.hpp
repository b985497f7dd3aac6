#pragma once

// The library of recorded actions: sets hold actions, actions hold steps,
// each step a menu command or a command with settings of its own. One tree
// for the application, loaded from and saved to "actions.json"
// (ActionsFile.hpp), and edited from the Actions panel; the recorder
// (ActionRecorder.hpp) adds to it and the player (ActionPlayer.hpp) plays it.
// Main thread only.

#include "VintorPicture/Shared/Actions/ActionsFile.hpp"

#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vintor {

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

class ActionLibrary : public QObject {
    Q_OBJECT
public:
    static ActionLibrary& shared();

    // The tree, loaded at the first use; assigning replaces it.
    std::vector<ActionSetPtr>& sets();

    // Editing; host is the asking window, or none.

    ActionItem chosen() const { return lock(chosenRef); }
    void choose(const ActionItem& item) { chosenRef = weaken(item); }
    std::vector<ActionRow> panelRows();
    bool showsEmptyNote();
    PictureActionPtr selectedAction();
    // Plays what the panel has chosen on the host, from the chosen step.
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

    // Brings in exported sets after the others; none when refused.
    std::optional<std::vector<ActionSetPtr>> importSets(std::string_view data);

    // Saves the whole tree and says it changed.
    void saveAndPost();

Q_SIGNALS:
    // The tree changed: every Actions panel redraws.
    void changed();

private:
    ActionLibrary() = default;
    std::optional<std::vector<ActionSetPtr>> loaded;
    WeakActionItem chosenRef;
};

} // namespace vintor
