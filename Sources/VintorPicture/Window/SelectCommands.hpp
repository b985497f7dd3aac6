#pragma once

// What the Select menu's commands share with the rest of the window; the
// commands themselves run through Commands (Cmd::selectAll ...).

#include <memory>

namespace vintor {

class Bitmap32;
class PictureWindowController;

namespace SelectMenu {

// The picture Grow and Similar sample: the painted plane, or the composite
// while a mask is edited or nothing can be painted.
std::shared_ptr<Bitmap32> selectionImage(const PictureWindowController& window);

} // namespace SelectMenu

} // namespace vintor
