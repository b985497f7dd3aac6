#pragma once

// Filter > Camera Raw Filter: the develop window as a sheet on the pixels of
// the layer being edited, and on OK the full-size develop as one step.

#include "VintorEngine/Filters/Filters.hpp"

#include <string>

namespace vintor {

class DevelopSettings;
class PictureWindowController;

namespace FilterMenu {

// Opens the develop window on the pixel target's area, or says why not.
void cameraRawFilter(PictureWindowController& window);

// What Filter > Last Filter holds after Camera Raw Filter: a kind titled as
// the command, with no settings of its own; runFilter hands it to developAgain.
const FilterKindPtr& cameraRawAgain();
// Filter > Last Filter after Camera Raw Filter: the window's last develop
// settings over the pixel target's area, as OK in the develop window does but
// without opening it; the command's refusals; a beep without settings.
void developAgain(PictureWindowController& window);

// A played camera-raw step: the settings developed at once over the layer's
// pixels (the selection's bounds), one step "Camera Raw Filter"; nothing for
// default settings or an empty area. Throws ActionError on a mask or channel
// or without a layer of pixels, and what the develop throws.
void applyDevelop(PictureWindowController& window, const DevelopSettings& settings);

// Records a camera-raw step of the settings under title, as a finished develop does.
void recordDevelop(const DevelopSettings& settings, const std::string& title);

} // namespace FilterMenu

} // namespace vintor
