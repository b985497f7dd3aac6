// The File menu's picture commands: close, save, save as, save to, revert,
// export, save for web, layers to files and print.

#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/PictureWindowExport.hpp"
#include "VintorPicture/Window/Printing.hpp"

namespace vintor {

void addFileCommands(CommandRegistry& r) {
    r.add({.id = Cmd::performClose, .run = [](const CommandCall& c) { c.controller().window->close(); }});
    r.add({.id = Cmd::saveDocument, .run = [](const CommandCall& c) { c.controller().pictureDocument->save(); }});
    r.add({.id = Cmd::saveDocumentAs,
           .run = [](const CommandCall& c) { c.controller().pictureDocument->saveAs(); }});
    // Action playback's Save To; the menus have no such item.
    r.add({.id = Cmd::saveDocumentTo,
           .run = [](const CommandCall& c) { c.controller().pictureDocument->saveTo(); }});
    // Only a picture with a file and changes since has something to go back to.
    r.add({.id = Cmd::revertDocumentToSaved,
           .enabled =
               [](const CommandCall& c) {
                   const PictureDocument& d = *c.controller().pictureDocument;
                   return d.fileURL.has_value() && d.edited();
               },
           .run = [](const CommandCall& c) { c.controller().pictureDocument->revertToSaved(); }});
    r.add({.id = Cmd::exportPicture, .run = [](const CommandCall& c) { ExportMenu::exportPicture(c.controller()); }});
    r.add({.id = Cmd::saveForWeb,
           .run = [](const CommandCall& c) { ExportMenu::saveForWeb(c.controller(), std::nullopt); }});
    r.add({.id = Cmd::exportLayersToFiles,
           .run = [](const CommandCall& c) { ExportMenu::exportLayers(c.controller(), std::nullopt); }});
    r.add({.id = Cmd::printPicture, .run = [](const CommandCall& c) { Printing::printPicture(c.controller()); }});
}

} // namespace vintor
