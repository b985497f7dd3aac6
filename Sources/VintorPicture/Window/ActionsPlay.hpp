#pragma once

// The window side of playing actions (Window/ActionsPlay.cpp): what the
// shared side reaches through ActionsCenter's hooks.

namespace vintor {

class PictureWindowController;
class PictureWindowModel;

namespace ActionsPlayer {

// Gives ActionsCenter the front picture and the player; once, with the
// document controller.
void installHooks();

// The open picture window whose model this is; none for any other.
PictureWindowController* controllerOf(const PictureWindowModel* model);

} // namespace ActionsPlayer

} // namespace vintor
