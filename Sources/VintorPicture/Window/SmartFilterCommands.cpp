// The smart-filter commands of the layers panel and the Layer Style dialog's
// stand-in.

#include "VintorPicture/Window/PictureWindowController.hpp"

namespace vintor {

void PictureWindowController::editSmartFilter(const LayerPtr&, int64_t) {}
void PictureWindowController::toggleSmartFilter(const LayerPtr&, int64_t) {}
void PictureWindowController::toggleSmartFilters(const LayerPtr&) {}
void PictureWindowController::deleteSmartFilter(const LayerPtr&, int64_t) {}
void PictureWindowController::openLayerStyle(std::optional<int64_t>) {}

} // namespace vintor
