#pragma once

// Filter > Camera Raw Filter: the develop window as a sheet on the pixels of
// the layer being edited, and on OK the full-size develop as one step.

namespace vintor {

class PictureWindowController;

namespace FilterMenu {

// Opens the develop window on the pixel target's area, or says why not.
void cameraRawFilter(PictureWindowController& window);

} // namespace FilterMenu

} // namespace vintor
