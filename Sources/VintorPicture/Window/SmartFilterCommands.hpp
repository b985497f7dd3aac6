#pragma once

// The smart filters of a smart-object layer (Window/SmartFilterCommands.cpp):
// adding one when a filter runs on the object, and from the layers panel's
// lines editing, showing, hiding and deleting one. The panel's commands find
// the layer again by id and do nothing when it is no smart object or the
// index is out of range.

#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Adjusting/FilterRunning.hpp"

#include <cstdint>
#include <memory>
#include <optional>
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
// filters) to new values, by the mode's road: from the menu in the kind's
// settings sheet with a live preview of the whole object, or at once (atOnce,
// or a kind without parameters), the drawing under the busy sheet and the step
// recorded for actions; played, drawn at once with the values given. The values
// are editing's, else those given, else those last applied; of the wrong count,
// the kind's defaults. One step titled with the kind ("Edit " + title when
// editing). False when the object cannot be drawn again (told from the menu).
bool runSmartFilter(PictureWindowController& window, const FilterKindPtr& kind,
                    const std::shared_ptr<SmartObjectLayer>& layer, const std::shared_ptr<SmartFilter>& editing,
                    RunMode mode, const std::optional<std::vector<double>>& values = std::nullopt);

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
