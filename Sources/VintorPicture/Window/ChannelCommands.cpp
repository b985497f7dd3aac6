// The channel commands the Channels tab calls. Until they are built each one
// beeps and changes nothing.

#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

namespace vintor {

void PictureWindowController::newChannel() { UI::beep(); }
void PictureWindowController::deleteChannel() { UI::beep(); }
void PictureWindowController::renameChannel(int64_t, std::optional<std::string>) { UI::beep(); }
void PictureWindowController::saveSelectionToChannel(int64_t, SelectMode, std::optional<std::string>) { UI::beep(); }
void PictureWindowController::loadChannel(int64_t, SelectMode, bool) { UI::beep(); }

} // namespace vintor
