/*
 * Keeps the tree of action sets, their actions and the steps in them, and carries out what the
 * actions panel asks of it. The tree is loaded on first use; panelRows flattens it into rows, and
 * a choice from a row's menu comes back through run, which first makes the row the chosen item
 * where the work depends on the selection. Playing and recording are handed to ActionPlayer and
 * ActionRecorder. Edits change the shared objects in place and finish with saveAndPost, or with
 * the start of a recording for a new action.
 */
#include "VintorPicture/Shared/Actions/ActionLibrary.hpp"

#include "VintorPicture/Shared/Actions/ActionPaths.hpp"
#include "VintorPicture/Shared/Actions/ActionPlayer.hpp"
#include "VintorPicture/Shared/Actions/ActionRecorder.hpp"
#include "VintorPicture/Shared/Actions/ActionSteps.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <algorithm>

namespace vintor {

namespace {

// panelRows copies these lists into the rows, and run carries out the choices, so a choice added
// here needs a case there and a title in rowChoiceTitle.
const std::vector<RowChoice> setMenu = {RowChoice::rename, RowChoice::remove};
const std::vector<RowChoice> actionMenu = {RowChoice::play, RowChoice::recordMore, RowChoice::rename,
                                           RowChoice::duplicate, RowChoice::remove};
const std::vector<RowChoice> stepMenu = {RowChoice::playStep, RowChoice::moveUp, RowChoice::moveDown,
                                         RowChoice::remove};

// Used wherever the tree would otherwise have no set: for a first action, and after the last set
// is deleted.
constexpr const char* defaultSetName = "My Actions";

template <typename T> std::shared_ptr<T> held(const ActionItem& item) {
    // Gives null both for an empty item and for one of another kind, which lets callers try the
    // kinds one after another.
    const auto* p = std::get_if<std::shared_ptr<T>>(&item);
    return p ? *p : nullptr;
}

template <typename T> bool holds(const std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& one) {
    // Compares pointers, not contents: two actions with the same name and steps are still two
    // different ones.
    return std::find(list.begin(), list.end(), one) != list.end();
}

std::string stepCount(size_t n) { return std::to_string(n) + (n == 1 ? " step" : " steps"); }

// A set or an action that takes parts with it is asked for first: a prepared
// answer of 1 deletes, any other keeps; without one the window's alert asks.
// With no window there is nobody to ask, so only a prepared answer deletes.
bool mayDelete(PictureWindowModel* host, const std::string& what, const std::string& name, size_t parts,
               const std::string& partsWord) {
    if (parts == 0) return true;
    const std::string message = "Delete the " + what + " \u201c" + name + "\u201d?";
    const std::string informative = "Its " + std::to_string(parts) + " " + partsWord + " go with it.";
    if (host) return host->confirm(message, informative, "Delete");
    // The prepared answer is looked up by the full question, name included, so rewording the
    // message changes what an answer has to be filed under.
    const std::optional<int64_t> prepared = UIAnswers::take(message);
    return prepared && UIAnswers::confirmFrom(*prepared);
}

ActionSetPtr emptySet(const std::string& name) {
    auto set = std::make_shared<ActionSet>();
    set->name = name;
    set->open = true;
    return set;
}

// Spaces and tabs only: a line break in a name is kept.
std::string trimmedName(const std::string& name) {
    const size_t first = name.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    // For two spaces, "Soft glow" and a tab, first is 2 and the last kept character is at 10, so
    // 10 - 2 + 1 = 9 characters remain.
    return name.substr(first, name.find_last_not_of(" \t") - first + 1);
}

} // namespace

ActionLibrary& ActionLibrary::shared() {
    // Made on the first call and never deleted, so it is still there for code that runs while the
    // program's other statics are being destroyed.
    static ActionLibrary* library = new ActionLibrary;
    return *library;
}

std::vector<ActionSetPtr>& ActionLibrary::sets() {
    // Loads once. The reference returned is the live tree, which callers change in place, and
    // findCommands has gone over it before anyone sees it.
    if (!loaded) {
        loaded = ActionStore::load();
        ActionPaths::findCommands(*loaded);
    }
    return *loaded;
}

// Turns each kind of item into its weak counterpart, so that remembering an item does not keep a
// deleted set, action or step alive. An empty item stays empty.
WeakActionItem weaken(const ActionItem& item) {
    return std::visit(
        [](const auto& held) -> WeakActionItem {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::monostate>) return std::monostate{};
            else return typename T::weak_type(held);
        },
        item);
}

// The way back from weaken: an object that has gone in the meantime gives the empty item, just as
// if none had been remembered.
ActionItem lock(const WeakActionItem& item) {
    return std::visit(
        [](const auto& held) -> ActionItem {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::monostate>) return std::monostate{};
            else if (auto strong = held.lock()) return strong;
            else return std::monostate{};
        },
        item);
}

std::string_view rowChoiceTitle(RowChoice choice) {
    switch (choice) {
    case RowChoice::rename: return "Rename\u2026";
    case RowChoice::play: return "Play";
    case RowChoice::recordMore: return "Record more";
    case RowChoice::duplicate: return "Duplicate";
    case RowChoice::remove: return "Delete";
    case RowChoice::playStep: return "Play this step";
    case RowChoice::moveUp: return "Move Up";
    case RowChoice::moveDown: return "Move Down";
    }
    // Reached only by a value outside the enumeration; having no default case lets the compiler
    // point out a choice without a title.
    return {};
}

std::vector<std::string> ActionRow::menuTitles() const {
    std::vector<std::string> titles;
    titles.reserve(menu.size());
    for (RowChoice choice : menu) titles.emplace_back(rowChoiceTitle(choice));
    return titles;
}

// Walks the tree from top to bottom, with each parent before its children, and leaves out what is
// under a closed set or action. An open set with one open action of two steps gives four rows with
// indents 0, 1, 2 and 2; with the action closed, two rows remain.
std::vector<ActionRow> ActionLibrary::panelRows() {
    const ActionRecorder& recorder = ActionRecorder::shared();
    std::vector<ActionRow> rows;
    for (const ActionSetPtr& set : sets()) {
        ActionRow setRow;
        setRow.indent = 0;
        setRow.item = set;
        setRow.set = set;
        setRow.open = set->open;
        setRow.text = set->name;
        setRow.menu = setMenu;
        rows.push_back(std::move(setRow));
        if (!set->open) continue;
        for (const PictureActionPtr& action : set->actions) {
            ActionRow actionRow;
            actionRow.indent = 1;
            actionRow.item = action;
            actionRow.set = set;
            actionRow.action = action;
            actionRow.open = action->open;
            actionRow.text = action->name;
            if (recorder.recordingInto && recorder.recordingInto == action) actionRow.text += "  \u25CF recording";
            actionRow.detail = stepCount(action->steps.size());
            actionRow.menu = actionMenu;
            rows.push_back(std::move(actionRow));
            if (!action->open) continue;
            for (size_t i = 0; i < action->steps.size(); ++i) {
                const ActionStepPtr& step = action->steps[i];
                ActionRow stepRow;
                stepRow.indent = 2;
                stepRow.item = step;
                stepRow.set = set;
                stepRow.action = action;
                // The step's place at this moment, which run passes to moveStep; rows therefore
                // have to be built again after the tree has changed.
                stepRow.index = int64_t(i);
                stepRow.text = step->title;
                stepRow.detail = ActionSteps::detail(*step);
                stepRow.on = step->on;
                // For a step of kind "menu" the row keeps its default here, whatever the step
                // itself holds.
                if (step->kind != "menu") stepRow.dialog = step->dialog;
                stepRow.menu = stepMenu;
                rows.push_back(std::move(stepRow));
            }
        }
    }
    return rows;
}

bool ActionLibrary::showsEmptyNote() {
    // True as well when there are no sets at all, since none_of over an empty list is true.
    return std::none_of(sets().begin(), sets().end(), [](const ActionSetPtr& set) { return !set->actions.empty(); });
}

PictureActionPtr ActionLibrary::selectedAction() {
    const ActionItem item = chosen();
    if (PictureActionPtr action = held<PictureAction>(item)) return action;
    // A step is traced to its action by searching the whole tree for the same pointer. The result
    // is null for a step no longer in it, and for a chosen set.
    if (ActionStepPtr step = held<ActionStep>(item)) {
        for (const ActionSetPtr& set : sets())
            for (const PictureActionPtr& action : set->actions)
                if (holds(action->steps, step)) return action;
    }
    return nullptr;
}

void ActionLibrary::playChosen(PictureWindowModel* host) {
    // Recording ends before anything else, even when it then turns out that there is nothing to
    // play.
    ActionRecorder::shared().stopRecording();
    const PictureActionPtr action = selectedAction();
    if (!action) {
        if (host) host->toast("Choose an action to play.", false);
        return;
    }
    // A chosen action plays from the start; a chosen step plays from its own place on, so the
    // third step gives 2.
    int64_t from = 0;
    if (ActionStepPtr step = held<ActionStep>(chosen())) {
        const auto at = std::find(action->steps.begin(), action->steps.end(), step);
        if (at != action->steps.end()) from = int64_t(at - action->steps.begin());
    }
    ActionPlayer::shared().play(action, ActionPlayer::ifOpen(host), from, false);
}

ActionSetPtr ActionLibrary::setOf(const ActionItem& item) {
    // A set is handed back as it is, without checking that it is still in the tree. An action or a
    // step is searched for, so one that has been removed gives null.
    if (ActionSetPtr set = held<ActionSet>(item)) return set;
    const PictureActionPtr action = held<PictureAction>(item);
    const ActionStepPtr step = held<ActionStep>(item);
    if (!action && !step) return nullptr;
    for (const ActionSetPtr& set : sets()) {
        if (action && holds(set->actions, action)) return set;
        if (step)
            for (const PictureActionPtr& a : set->actions)
                if (holds(a->steps, step)) return set;
    }
    return nullptr;
}

// Carries out a menu choice for the row it was opened on. A choice that does not fit the kind of
// item in the row does nothing.
void ActionLibrary::run(RowChoice choice, const ActionRow& row, PictureWindowModel* host) {
    switch (choice) {
    // Nothing to do yet: the new name is needed first, and it is applied by ActionLibrary::rename.
    case RowChoice::rename: break;
    case RowChoice::play:
        // playChosen and deleteChosen work on the selection and take no item, so the row has to
        // become the chosen one first.
        choose(row.item);
        playChosen(host);
        break;
    case RowChoice::recordMore:
        if (PictureActionPtr action = held<PictureAction>(row.item))
            ActionRecorder::shared().startRecording(action, host);
        break;
    case RowChoice::duplicate:
        if (PictureActionPtr action = held<PictureAction>(row.item)) duplicate(action, row.set);
        break;
    case RowChoice::remove:
        choose(row.item);
        deleteChosen(host);
        break;
    case RowChoice::playStep:
        if (ActionStepPtr step = held<ActionStep>(row.item)) {
            choose(step);
            ActionPlayer::shared().playOne(step, ActionPlayer::ifOpen(host));
        }
        break;
    case RowChoice::moveUp:
    case RowChoice::moveDown:
        if (row.action) moveStep(row.action, row.index, choice == RowChoice::moveUp ? -1 : 1);
        break;
    }
}

void ActionLibrary::toggleOpen(const ActionItem& item) {
    if (ActionSetPtr set = held<ActionSet>(item)) set->open = !set->open;
    else if (PictureActionPtr action = held<PictureAction>(item)) action->open = !action->open;
    else return;
    saveAndPost();
}

// Returns false and leaves everything as it was for a name that is only spaces and tabs, and for a
// step, whose title cannot be changed here.
bool ActionLibrary::rename(const ActionItem& item, const std::string& name) {
    const std::string trimmed = trimmedName(name);
    if (trimmed.empty()) return false;
    if (ActionSetPtr set = held<ActionSet>(item)) set->name = trimmed;
    else if (PictureActionPtr action = held<PictureAction>(item)) action->name = trimmed;
    else return false;
    saveAndPost();
    return true;
}

// Goes by the number of sets, not by their names: with two sets it proposes "Set 3". Names need
// not be unique, as items are told apart by pointer.
std::string ActionLibrary::newSetName() { return "Set " + std::to_string(sets().size() + 1); }

ActionSetPtr ActionLibrary::addSet(const std::string& name, PictureWindowModel* host) {
    const ActionSetPtr set = emptySet(name);
    sets().push_back(set);
    // Chosen before saveAndPost, so whoever listens to changed finds the new set already selected.
    choose(set);
    saveAndPost();
    if (host) host->showActionsPanel();
    return set;
}

ActionSetPtr ActionLibrary::setForNewAction(PictureWindowModel* host) {
    // The set of the current selection comes first, then a new default set if there is none at
    // all, and otherwise the first in the list.
    if (ActionSetPtr set = setOf(chosen())) return set;
    if (sets().empty()) return addSet(defaultSetName, host);
    return sets().front();
}

std::string ActionLibrary::newActionName(const ActionSetPtr& set) {
    // A missing set counts as empty and gives "Action 1"; a set with four actions gives "Action
    // 5".
    return "Action " + std::to_string((set ? set->actions.size() : 0) + 1);
}

PictureActionPtr ActionLibrary::addAction(const std::string& name, const ActionSetPtr& set, PictureWindowModel* host) {
    // A set that has left the tree would hold an action nobody can see or save.
    const ActionSetPtr into = set && holds(sets(), set) ? set : setForNewAction(host);
    auto action = std::make_shared<PictureAction>();
    action->name = name;
    action->open = true;
    into->actions.push_back(action);
    // Opened so that the new action gets a row in the panel; panelRows skips what is in a closed
    // set.
    into->open = true;
    choose(action);
    // Starting to record saves the tree and says it changed.
    ActionRecorder::shared().startRecording(action, host);
    return action;
}

void ActionLibrary::duplicate(const PictureActionPtr& action, const ActionSetPtr& set) {
    if (!action || !set) return;
    const auto at = std::find(set->actions.begin(), set->actions.end(), action);
    // Not in that set: the copy would belong nowhere, so nothing is made or saved.
    if (at == set->actions.end()) return;
    auto copy = std::make_shared<PictureAction>();
    copy->name = action->name + " copy";
    copy->open = false;
    // Each step is cloned, not shared, because the tree is edited in place and a change to the
    // copy would otherwise show in the original.
    for (const ActionStepPtr& step : action->steps) copy->steps.push_back(step->clone());
    // Right behind the original; for the last action at + 1 is the end of the list, which insert
    // accepts.
    set->actions.insert(at + 1, copy);
    saveAndPost();
}

void ActionLibrary::moveStep(const PictureActionPtr& action, int64_t index, int64_t by) {
    if (!action) return;
    const int64_t count = int64_t(action->steps.size());
    const int64_t target = index + by;
    // Moving the first step up or the last one down changes nothing and saves nothing: with three
    // steps, index 2 and by 1 give target 3, which is out of range.
    if (index < 0 || index >= count || target < 0 || target >= count) return;
    // Exchanges two steps, which equals a move only between neighbours; run passes just -1 and 1.
    std::swap(action->steps[size_t(index)], action->steps[size_t(target)]);
    saveAndPost();
}

// Deletes whatever is chosen. A step goes without a question, while an action or set with parts is
// asked about first, and a refusal leaves tree, selection and recording untouched. The local
// pointers keep the object alive until the function ends, even after it has been taken out of the
// tree.
void ActionLibrary::deleteChosen(PictureWindowModel* host) {
    ActionRecorder& recorder = ActionRecorder::shared();
    const ActionItem item = chosen();
    if (ActionStepPtr step = held<ActionStep>(item)) {
        for (const ActionSetPtr& set : sets())
            for (const PictureActionPtr& action : set->actions) std::erase(action->steps, step);
        choose(std::monostate{});
        saveAndPost();
    } else if (PictureActionPtr action = held<PictureAction>(item)) {
        if (!mayDelete(host, "action", action->name, action->steps.size(), "steps")) return;
        // Recording into it ends silently.
        if (recorder.recordingInto == action) {
            recorder.recordingInto = nullptr;
            recorder.pendingMenu.reset();
        }
        for (const ActionSetPtr& set : sets()) std::erase(set->actions, action);
        choose(std::monostate{});
        saveAndPost();
    } else if (ActionSetPtr set = held<ActionSet>(item)) {
        if (!mayDelete(host, "set", set->name, set->actions.size(), "actions")) return;
        // Deleting a set takes its actions with it, so a recording into any one of them has to end
        // too.
        if (recorder.recordingInto && holds(set->actions, recorder.recordingInto)) {
            recorder.recordingInto = nullptr;
            recorder.pendingMenu.reset();
        }
        std::erase(sets(), set);
        // The tree always keeps a set to record into.
        if (sets().empty()) sets().push_back(emptySet(defaultSetName));
        choose(std::monostate{});
        saveAndPost();
    } else if (host) {
        host->toast("Choose a set, an action or a step to delete.", false);
    }
}

std::optional<std::vector<ActionSetPtr>> ActionLibrary::importSets(std::string_view data) {
    std::optional<std::vector<ActionSetPtr>> read = ActionStore::sets(data);
    // Unreadable data and data without a single set both end here, before the library is touched.
    if (!read || read->empty()) return std::nullopt;
    ActionPaths::findCommands(*read);
    std::vector<ActionSetPtr>& all = sets();
    // Appended behind the existing sets, without merging equal names. The returned list points to
    // the same objects as the tree, so changing one of them changes the library.
    all.insert(all.end(), read->begin(), read->end());
    saveAndPost();
    return read;
}

void ActionLibrary::saveAndPost() {
    // Saved before the signal goes out, so listeners to changed run when the save call has already
    // been made.
    ActionStore::save(sets());
    Q_EMIT changed();
}

} // namespace vintor
