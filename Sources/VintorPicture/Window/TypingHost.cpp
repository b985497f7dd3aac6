// The window's side of typing: the text view laid over the canvas.

#include "VintorPicture/Shared/Tools/TypingBox.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

namespace vintor {

// Not built yet: without a view the type tool cannot start typing.
std::unique_ptr<TypingBox> PictureWindowController::makeTypingBox(TypeTool&, const std::u16string&) { return nullptr; }

} // namespace vintor
