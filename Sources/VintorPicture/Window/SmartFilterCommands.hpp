#pragma once

// The smart filters of a smart-object layer, from the layers panel
// (Window/SmartFilterCommands.cpp): each finds the layer again by id and does
// nothing when it is no smart object or the index is out of range.

#include "VintorEngine/Model/Layers.hpp"

#include <cstdint>

namespace vintor {

class PictureWindowController;

namespace SmartFilterMenu {

// Opens the filter's settings again, or says why not in the status bar.
void editSmartFilter(PictureWindowController& window, const LayerPtr& layer, int64_t index);
// One step "Show Smart Filter" or "Hide Smart Filter".
void toggleSmartFilter(PictureWindowController& window, const LayerPtr& layer, int64_t index);
// All the layer's filters together: "Show Smart Filters" or "Hide Smart Filters".
void toggleSmartFilters(PictureWindowController& window, const LayerPtr& layer);
// One step "Delete Smart Filter".
void deleteSmartFilter(PictureWindowController& window, const LayerPtr& layer, int64_t index);

} // namespace SmartFilterMenu

} // namespace vintor
