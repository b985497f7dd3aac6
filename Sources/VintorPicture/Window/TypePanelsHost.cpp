// The window's side of the type tool's panel and sheet.

#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

namespace vintor {

// Not built yet: neither opens.
void PictureWindowController::openCharacterPanel(TypeTool&, QObject*) {}

void PictureWindowController::runWarpText(TypeTool&, TextSpec&, WarpTextCalls) {}

} // namespace vintor
