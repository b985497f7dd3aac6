#pragma once

// The active layer's properties from the layers panel (Window/LayerCommands.cpp),
// each change one titled step; the Layer menu's commands run through Commands.

#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Blend.hpp"

#include <string>

namespace vintor {

class PictureWindowController;

namespace LayerProps {

// The active and the picked layers, 0 to 1 in hundredths; final ends the
// drag as one step "Opacity" unless nothing changed since the last step.
void setOpacity(PictureWindowController& window, double value, bool final);
// Pass Through is for groups only.
void setBlend(PictureWindowController& window, BlendMode mode);
void setVisible(PictureWindowController& window, const LayerPtr& layer, bool visible);
void renameLayer(PictureWindowController& window, const LayerPtr& layer, const std::string& name);

} // namespace LayerProps

} // namespace vintor
