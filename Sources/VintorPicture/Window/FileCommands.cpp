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
    r.add({.id = Cmd::performClose, .run = [](const CommandCall& c) { Commands::controller(c).window->close(); }});
    r.add({.id = Cmd::saveDocument, .run = [](const CommandCall& c) { Commands::controller(c).pictureDocument->save(); }});
    r.add({.id = Cmd::saveDocumentAs,
           .run = [](const CommandCall& c) { Commands::controller(c).pictureDocument->saveAs(); }});
    // Action playback's Save To; the menus have no such item.
    r.add({.id = Cmd::saveDocumentTo,
           .run = [](const CommandCall& c) { Commands::controller(c).pictureDocument->saveTo(); }});
    // Only a picture with a file and changes since has something to go back to.
    r.add({.id = Cmd::revertDocumentToSaved,
           .enabled =
               [](const CommandCall& c) {
                   const PictureDocument& d = *Commands::controller(c).pictureDocument;
                   return d.fileURL.has_value() && d.edited();
               },
           .run = [](const CommandCall& c) { Commands::controller(c).pictureDocument->revertToSaved(); }});
    r.add({.id = Cmd::exportPicture, .run = [](const CommandCall& c) { ExportMenu::exportPicture(Commands::controller(c)); }});
    r.add({.id = Cmd::saveForWeb,
           .run = [](const CommandCall& c) { ExportMenu::saveForWeb(Commands::controller(c), std::nullopt); }});
    r.add({.id = Cmd::exportLayersToFiles,
           .run = [](const CommandCall& c) { ExportMenu::exportLayers(Commands::controller(c), std::nullopt); }});
    r.add({.id = Cmd::printPicture, .run = [](const CommandCall& c) { Printing::printPicture(Commands::controller(c)); }});
}

} // namespace vintor
