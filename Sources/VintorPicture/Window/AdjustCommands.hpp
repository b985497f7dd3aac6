#pragma once

// What the Adjustments commands share with the rest of the window
// (Window/AdjustCommands.cpp); the commands themselves run through Commands.

#include "VintorPicture/Shared/Adjusting/FilterRunning.hpp"

#include <memory>
#include <string>

namespace vintor {

class Adjustment;
class PictureWindowController;

namespace AdjustMenu {

// Runs the adjustment on the pixel target by the mode's road, one step titled
// title: from the menu in its settings sheet with a live preview (at once when
// it has no settings), the step recorded on OK; played or atOnce, applied at
// once. What stops it is told in the status bar, or thrown when played with
// the text the user would be told; a played step over nothing changes nothing.
void runAdjustment(PictureWindowController& window, const std::shared_ptr<Adjustment>& adjustment,
                   const std::string& title, RunMode mode);
// Records an adjustment step of the adjustment under title, as a finished sheet does.
void recordAdjustment(const Adjustment& adjustment, const std::string& title);

} // namespace AdjustMenu

} // namespace vintor
