#pragma once

// The layer tree's commands (Window/LayerStructure.cpp) run through Commands
// (Cmd::newLayer ...); Arrange also moves a layer by any number of places.

#include "VintorEngine/Model/Layers.hpp"

#include <cstdint>
#include <string>

namespace vintor {

class PictureWindowController;

namespace VintorFile {
struct Added;
}

namespace LayerTree {

// Moves the layer above or below the target, wherever either is: one step
// "Move Layer"; false when either is gone or the target is inside the layer.
bool moveLayer(PictureWindowController& window, const LayerPtr& layer, bool above, const LayerPtr& target);

// Whether the picture may take `layers` more layers and still be saved so that
// it opens again (layers in all, and the looks its animation keeps); when not,
// the status bar says why the command `title` was not done.
bool roomFor(PictureWindowController& window, const std::string& title, int64_t layers);
// The same for anything a command adds: channels, guides, saved paths, frames or nesting.
bool roomFor(PictureWindowController& window, const std::string& title, const VintorFile::Added& added);
// The same for one layer without groups inside, placed where Document::insert puts it.
bool roomToInsert(PictureWindowController& window, const std::string& title);

// Moves the active layer step places up its list (down when negative), held
// at the ends; one step "Move Layer", or a beep when it cannot move.
void arrange(PictureWindowController& window, int64_t step);

} // namespace LayerTree

} // namespace vintor
