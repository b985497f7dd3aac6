#pragma once

// The smart filters of a smart-object layer (Window/SmartFilterCommands.cpp):
// adding one when a filter runs on the object, and from the layers panel's
// lines editing, showing, hiding and deleting one. The panel's commands find
// the layer again by id and do nothing when it is no smart object or the
// index is out of range.

#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace vintor {

class PictureWindowController;

namespace SmartFilterMenu {

inline constexpr const char* cannotRedrawMessage =
    "This smart object cannot be drawn again here (a Photoshop warp, or an original this computer cannot read), "
    "so a filter needs it turned into pixels first: Layer > Rasterize.";
inline constexpr const char* selectionUnusedMessage =
    "A Smart Filter changes the whole smart object; the selection is not used.";

// Adds a smart filter of the kind to the layer, or changes editing (one of its
// filters) to new values: in the kind's settings sheet with a live preview of
// the whole object, or at once when again is set or the kind has no
// parameters; the drawing runs under the busy sheet. One step titled with the
// kind ("Edit " + title when editing), recorded for actions.
void runSmartFilter(PictureWindowController& window, const FilterKindPtr& kind,
                    const std::shared_ptr<SmartObjectLayer>& layer, const std::shared_ptr<SmartFilter>& editing,
                    bool again);
// Adds a smart filter with these values at once, as action playback does:
// one step titled with the kind; false when the object cannot be drawn again.
// Values of the wrong count for the kind are replaced by its defaults.
bool applySmartFilter(PictureWindowController& window, const FilterKindPtr& kind, const std::vector<double>& values,
                      const std::shared_ptr<SmartObjectLayer>& layer);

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
