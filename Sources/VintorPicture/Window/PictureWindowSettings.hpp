#pragma once

// The tool settings a window keeps between runs, and the brush keys. Nothing
// is kept in self-check mode.

#include <cstdint>

namespace vintor {

class PictureWindowController;

namespace WindowSettings {

// The layers panel's tab kept from the last run.
int64_t layersTab();
// The colours, the brushes and the selection tools' options kept from the last run.
void load(PictureWindowController& c);
void save(PictureWindowController& c);

// The brush keys, on the eraser while the pen's eraser end is down on the brush.
void changeBrushSize(PictureWindowController& c, bool bigger);
void changeBrushHardness(PictureWindowController& c, bool harder);
// The opacity, or the mixer brush's wetness, from 0 to 1.
void setBrushOpacity(PictureWindowController& c, double value);

} // namespace WindowSettings

} // namespace vintor
