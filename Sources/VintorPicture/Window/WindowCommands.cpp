// The window's own commands: the panels, Brush Settings, minimize, zoom and
// full screen.

#include "VintorPicture/App/Commands.hpp"
#include "VintorPicture/Dialogs/BrushSettingsSheet.hpp"
#include "VintorPicture/Panels/Inspector.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/RootView.hpp"

namespace vintor {

void addWindowCommands(CommandRegistry& r) {
    r.add({.action = "toggleLayersPanel:",
           .checked = [](const CommandCall& c) { return c.controller().root->showLayers; },
           .run = [](const CommandCall& c) { c.controller().toggleLayersPanel(); }});
    r.add({.action = "toggleOptionsBar:",
           .checked = [](const CommandCall& c) { return c.controller().root->showOptions; },
           .run = [](const CommandCall& c) { c.controller().toggleOptionsBar(); }});
    r.add({.action = "toggleInspector:",
           .checked = [](const CommandCall& c) { return c.controller().root->showInspector; },
           .run = [](const CommandCall& c) { c.controller().toggleInspector(); }});
    // The tag names the panel: below 10 a tab of the layers area, from 10 on
    // a page of the inspector (tag − 10).
    r.add({.action = "showPanelFromMenu:",
           .checked =
               [](const CommandCall& c) {
                   const PictureWindowController& w = c.controller();
                   const int64_t tag = c.item.tag;
                   if (tag < 10) return w.root->showLayers && w.layersPanel->tab == tag;
                   return w.root->showLayers && w.root->showInspector && w.inspector->shown() == tag - 10;
               },
           .run = [](const CommandCall& c) { c.controller().showPanelFromMenu(c.item.tag); }});

    r.add({.action = "brushSettings:",
           .run = [](const CommandCall& c) { BrushSettingsSheet::open(c.controller()); }});

    r.add({.action = "performMiniaturize:",
           .run = [](const CommandCall& c) { c.controller().window->showMinimized(); }});
    r.add({.action = "performZoom:",
           .run =
               [](const CommandCall& c) {
                   QMainWindow* w = c.controller().window;
                   w->isMaximized() ? w->showNormal() : w->showMaximized();
               }});
    r.add({.action = "toggleFullScreen:",
           .run =
               [](const CommandCall& c) {
                   QMainWindow* w = c.controller().window;
                   w->isFullScreen() ? w->showNormal() : w->showFullScreen();
               }});
}

} // namespace vintor
