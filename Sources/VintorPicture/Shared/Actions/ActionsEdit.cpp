/*
 * Holds the two hooks through which the editing side plays, and the answers the panel's editing
 * calls give: no rows, the empty note shown, null pointers, empty names and false. None of these
 * calls reads the tree, so they neither load the actions file nor emit changed().
 */
#include "VintorPicture/Shared/Actions/ActionsCore.hpp"

namespace vintor {

// Being built.

std::function<void(const PictureActionPtr&, int64_t, PictureWindowModel*)> ActionsCenter::playHook;
// Both hooks start empty, and calling an empty std::function throws, so they must be installed or
// tested before use.
std::function<void(const ActionStepPtr&, PictureWindowModel*)> ActionsCenter::playOneHook;

std::vector<ActionRow> ActionsCenter::panelRows() { return {}; }
bool ActionsCenter::showsEmptyNote() { return true; }
PictureActionPtr ActionsCenter::selectedAction() { return nullptr; }
void ActionsCenter::playChosen(PictureWindowModel*) {}
ActionSetPtr ActionsCenter::setOf(const ActionItem&) { return nullptr; }
void ActionsCenter::run(const std::string&, const ActionRow&, PictureWindowModel*) {}
void ActionsCenter::toggleOpen(const ActionItem&) {}
bool ActionsCenter::rename(const ActionItem&, const std::string&) { return false; }
std::string ActionsCenter::newSetName() { return {}; }
// Null here and from the other set and action getters, so callers must test the result before
// using it.
ActionSetPtr ActionsCenter::addSet(const std::string&, PictureWindowModel*) { return nullptr; }
ActionSetPtr ActionsCenter::setForNewAction(PictureWindowModel*) { return nullptr; }
std::string ActionsCenter::newActionName(const ActionSetPtr&) { return {}; }
PictureActionPtr ActionsCenter::addAction(const std::string&, const ActionSetPtr&, PictureWindowModel*) {
    return nullptr;
}
void ActionsCenter::duplicate(const PictureActionPtr&, const ActionSetPtr&) {}
void ActionsCenter::moveStep(const PictureActionPtr&, int64_t, int64_t) {}
void ActionsCenter::deleteChosen(PictureWindowModel*) {}

} // namespace vintor
