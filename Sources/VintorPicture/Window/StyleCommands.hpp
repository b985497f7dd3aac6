#pragma once

// Layer > Layer Style…, Blending Options… and Clear Layer Style for a picture
// window (Window/StyleCommands.cpp).

#include <cstdint>
#include <optional>

namespace vintor {
class PictureWindowController;
}

namespace vintor::StyleMenu {

// The Layer Style dialog on the active layer, at page (-1 Blending Options,
// 0-9 an effect) or, with none, at the first page whose effect is on; an
// adjustment layer is refused in the status bar.
void openLayerStyle(PictureWindowController& window, std::optional<int64_t> page);
// Removes the active layer's style as one step; nothing without a style.
void clearLayerStyle(PictureWindowController& window);

} // namespace vintor::StyleMenu
