#pragma once

// Edit > Auto-Align Layers and Auto-Blend Layers on a window: the dialogs with
// the kept choices, and the runs under a busy sheet. The menu items refuse with
// fewer than two alignable layers, else ask; each run is one step, nothing when
// stopped. The steps themselves are Shared/Photomerge's.

#include "VintorEngine/Align/Align.hpp"

namespace vintor {

class PictureWindowController;

namespace AutoAlign {

// The menu items: the dialog, then the run on OK.
void dialog(PictureWindowController& c);
void blendDialog(PictureWindowController& c);

// Lines the alignable layers up by the projection, as one step.
void alignLayers(PictureWindowController& c, Align::Projection projection);
// Blends the alignable layers (stacked, or as a panorama), as one step; with
// fillTransparent the see-through parts are filled as well (Photomerge::fillSeeThrough).
void blendLayers(PictureWindowController& c, bool stack, bool seamless, bool fillTransparent);

} // namespace AutoAlign

} // namespace vintor
