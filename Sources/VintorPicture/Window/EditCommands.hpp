#pragma once

// What the Edit menu's commands share with the rest of the window; the
// commands themselves run through Commands (Cmd::copy ...).

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/RectI.hpp"

#include <memory>
#include <optional>
#include <utility>

namespace vintor {

class PictureWindowController;

namespace EditMenu {

// What Copy (or Copy Merged) takes and where from; none after a message.
std::optional<std::pair<std::shared_ptr<Bitmap32>, RectI>> copyPixels(PictureWindowController& window, bool merged);

} // namespace EditMenu

} // namespace vintor
