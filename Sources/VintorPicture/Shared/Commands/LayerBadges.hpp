#pragma once

// The badge line under a layer's name in the layers panel: a few short words
// on what is special about the layer, and the explanation of its frame.
//
// For the rows: the badge label shows LayerBadges::joined(layer) (empty: hide
// the label and put the name at y 11), its tool tip LayerBadges::tip(layer)
// (none: no tip).

#include "VintorEngine/Model/Layers.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vintor::LayerBadges {

// Frame or artboard, link, clipping, mask, style, kind, blend mode, opacity and
// locks, in that order; empty when nothing applies. Reads only the layer's
// own fields.
std::vector<std::string> words(const Layer& layer);

// What a frame or artboard is for; none when the layer has no frame.
std::optional<std::string> tip(const Layer& layer);

// The words as the row shows them, joined with " · ".
std::string join(const std::vector<std::string>& words);
inline std::string joined(const Layer& layer) { return join(words(layer)); }

} // namespace vintor::LayerBadges
