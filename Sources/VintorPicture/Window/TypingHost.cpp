// The window's side of typing: the text view laid over the canvas.

#include "VintorPicture/Canvas/TypingView.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

namespace vintor {

std::unique_ptr<TypingBox> PictureWindowController::makeTypingBox(TypeTool& typeTool, const std::u16string& text) {
    if (!canvas) return nullptr;
    return TypingView::make(typeTool, text, *canvas);
}

} // namespace vintor
