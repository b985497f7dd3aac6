#pragma once

// Filters and the tonal kinds on the pixel target (Window/FilterCommands.cpp);
// the Filter menu's commands run through Commands.

#include "VintorEngine/Filters/Filters.hpp"

namespace vintor {

class PictureWindowController;

namespace FilterMenu {

// Runs the kind on the pixel target: at once with the remembered values
// when again is set or it has no parameters, else in its settings sheet
// with a live preview. One step titled with the kind. A smart-object layer
// takes its own route.
void runFilter(PictureWindowController& window, const FilterKindPtr& kind, bool again);

// A played filter step: the values applied at once to the action target (a
// smart object takes them as a smart filter), one step titled with the kind;
// an empty area changes nothing. Throws ActionError when there is nothing to
// change, and what the filter throws.
void applyFilter(PictureWindowController& window, const FilterKindPtr& kind, const std::vector<double>& values);

// Records a filter step of the kind with these values, as a finished run does
// (the Filter menu's and a smart filter's).
void recordFilter(const FilterKind& kind, const std::vector<double>& values);

} // namespace FilterMenu

} // namespace vintor
