// The window's side of the type tool's panel and sheet.

#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Dialogs/WarpTextSheet.hpp"
#include "VintorPicture/Panels/CharacterPanel.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

namespace vintor {

void PictureWindowController::openCharacterPanel(TypeTool& typeTool, QObject* anchor) {
    if (!window) return;
    // Built afresh at every opening, so it shows the settings of now.
    if (auto* open = qobject_cast<QWidget*>(typeTool.characterPopover.data())) open->close();
    auto* popover = new CharacterPopover(std::static_pointer_cast<TypeTool>(typeTool.shared_from_this()), window);
    typeTool.characterPanel = popover->panel;
    typeTool.characterPopover = popover;
    popover->showUnder(qobject_cast<QWidget*>(anchor));
}

void PictureWindowController::runWarpText(TypeTool& typeTool, TextSpec& spec, WarpTextCalls calls) {
    if (!window) return;
    QPointer<PictureWindowController> self(this);
    // OK and Cancel end the sheet; Preview off only restores, the sheet staying the window's.
    auto ended = [self, done = std::move(calls.done)](bool ok) {
        if (self) self->activeSheet = nullptr;
        if (done) done(ok);
    };
    activeSheet = WarpTextSheet::run(spec, typeTool, window, std::move(calls.preview), std::move(calls.restore),
                                     std::move(ended));
}

} // namespace vintor
