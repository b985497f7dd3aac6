#pragma once

// Filters and the tonal kinds on the pixel target (Window/FilterCommands.cpp);
// the Filter menu's commands run through Commands.

#include "VintorEngine/Filters/Filters.hpp"
#include "VintorPicture/Shared/Adjusting/FilterRunning.hpp"

#include <optional>
#include <vector>

namespace vintor {

class PictureWindowController;

namespace FilterMenu {

// Runs the kind on the pixel target by the mode's road, with the values given
// or, none given, those last applied with it; values of the wrong count give
// way to the kind's defaults. One step titled with the kind. A smart-object
// layer takes it as a smart filter. From the menu the sheet opens unless the
// kind has no parameters. Played, an empty area changes nothing; throws
// ActionError when there is nothing to change, and what the filter throws.
void runFilter(PictureWindowController& window, const FilterKindPtr& kind, RunMode mode,
               const std::optional<std::vector<double>>& values = std::nullopt);

// Records a filter step of the kind with these values, as a finished run does
// (the Filter menu's and a smart filter's).
void recordFilter(const FilterKind& kind, const std::vector<double>& values);

} // namespace FilterMenu

} // namespace vintor
