// Layer > Smart Objects > Convert to Smart Object, also Filter > Convert for
// Smart Filters: the window's side of SmartCreate::convert.

#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/SmartCreate.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

namespace vintor {

namespace {

void convertToSmartObject(PictureWindowController& w) {
    w.finishTool();
    Document& d = w.doc();
    const SmartCreate::Converted done = SmartCreate::convert(d);
    if (!done.changed) {
        if (!done.refusal.empty()) w.toast(done.refusal, false);
        return;
    }
    d.invalidateAll();
    w.layersPanel->reload();
    w.commit(SmartCreate::convertTitle);
}

} // namespace

void addSmartConvertCommands(CommandRegistry& r) {
    // Several picked layers become one; one layer must be plain pixels with something on it.
    r.add({.id = Cmd::convertToSmartObject,
           .enabled =
               [](const CommandCall& c) {
                   return CommandNeeds::met(Need::twoPicked, c.doc()) ||
                          CommandNeeds::met(Need::plainRaster | Need::content, c.doc());
               },
           .run = [](const CommandCall& c) { convertToSmartObject(Commands::controller(c)); }});
}

} // namespace vintor
