#pragma once

// What the Adjustments commands share with the rest of the window
// (Window/AdjustCommands.cpp); the commands themselves run through Commands.

#include <memory>
#include <string>

namespace vintor {

class Adjustment;
class PictureWindowController;

namespace AdjustMenu {

// Applies the adjustment to the pixel target without a sheet and commits
// title; throws with the text the user would be told when it cannot.
void applyAdjustment(PictureWindowController& window, const std::shared_ptr<Adjustment>& adjustment,
                     const std::string& title);
// Records an adjustment step of the adjustment under title, as a finished sheet does.
void recordAdjustment(const Adjustment& adjustment, const std::string& title);

} // namespace AdjustMenu

} // namespace vintor
