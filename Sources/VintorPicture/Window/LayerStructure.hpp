#pragma once

// The layer tree's commands (Window/LayerStructure.cpp) run through Commands
// (Cmd::newLayer ...); Arrange also moves a layer by any number of places.

#include <cstdint>

namespace vintor {

class PictureWindowController;

namespace LayerTree {

// Moves the active layer step places up its list (down when negative), held
// at the ends; one step "Move Layer", or a beep when it cannot move.
void arrange(PictureWindowController& window, int64_t step);

} // namespace LayerTree

} // namespace vintor
