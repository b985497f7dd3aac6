// The window's own commands: the panels, the Timeline, Brush Settings,
// minimize, full screen and the Window menu's list of open pictures.

#include "VintorPicture/Window/Actions.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Dialogs/BrushSettingsSheet.hpp"
#include "VintorPicture/Panels/Inspector.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Shared/Settings/WorkspaceData.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/RootView.hpp"
#include "VintorPicture/Window/TimelineCommands.hpp"
#include "VintorPicture/Panels/Timeline.hpp"

#include <algorithm>

namespace vintor {

namespace {

// The picture window a Window menu list item names by its tag, the picture's
// place among the open documents; null when that place holds no window now.
PictureWindowController* listedPicture(const CommandCall& c) {
    const std::vector<PictureDocument*>& pictures = PictureDocumentController::shared().documents();
    if (c.item.tag < 0 || uint64_t(c.item.tag) >= pictures.size()) return nullptr;
    return pictures[size_t(c.item.tag)]->pictureController();
}

void togglePanel(PictureWindowController& w, bool RootView::*shown) {
    w.root->*shown = !(w.root->*shown);
    w.root->setNeedsLayout();
}

// Below 10 a tab of the layers area, from 10 on a page of the inspector (tag − 10).
void showPanelFromMenu(PictureWindowController& w, int64_t tag) {
    w.root->showLayers = true;
    if (tag > 9) {
        w.root->showInspector = true;
        w.inspector->show(tag < 14 ? tag - 10 : 4);
        Workspaces::setInspectorTab(w.inspector->shown());
    } else {
        w.layersPanel->selectTab(std::clamp<int64_t>(tag, 0, 4));
        Workspaces::setLayersTab(w.layersPanel->tab);
    }
    w.root->setNeedsLayout();
}

} // namespace

void addWindowCommands(CommandRegistry& r) {
    r.add({.id = Cmd::toggleLayersPanel,
           .checked = [](const CommandCall& c) { return Commands::controller(c).root->showLayers; },
           .run = [](const CommandCall& c) { togglePanel(Commands::controller(c), &RootView::showLayers); }});
    r.add({.id = Cmd::toggleOptionsBar,
           .checked = [](const CommandCall& c) { return Commands::controller(c).root->showOptions; },
           .run = [](const CommandCall& c) { togglePanel(Commands::controller(c), &RootView::showOptions); }});
    r.add({.id = Cmd::toggleInspector,
           .checked = [](const CommandCall& c) { return Commands::controller(c).root->showInspector; },
           .run = [](const CommandCall& c) { togglePanel(Commands::controller(c), &RootView::showInspector); }});
    // The setting is every window's, so this shows or hides the Timeline in all of them.
    r.add({.id = Cmd::toggleTimeline,
           .checked = [](const CommandCall& c) { return Commands::controller(c).timeline->shown; },
           .run = [](const CommandCall& c) { TimelineCommands::toggleTimeline(Commands::controller(c)); }});
    // The tag names the panel: below 10 a tab of the layers area, from 10 on
    // a page of the inspector (tag − 10).
    r.add({.id = Cmd::showPanelFromMenu,
           .checked =
               [](const CommandCall& c) {
                   const PictureWindowController& w = Commands::controller(c);
                   const int64_t tag = c.item.tag;
                   if (tag < 10) return w.root->showLayers && w.layersPanel->tab == tag;
                   return w.root->showLayers && w.root->showInspector && w.inspector->shown() == tag - 10;
               },
           .run = [](const CommandCall& c) { showPanelFromMenu(Commands::controller(c), c.item.tag); }});

    r.add({.id = Cmd::brushSettings,
           .run = [](const CommandCall& c) { BrushSettingsSheet::open(Commands::controller(c)); }});

    r.add({.id = Cmd::performMiniaturize,
           .run = [](const CommandCall& c) { Commands::controller(c).window->showMinimized(); }});
    r.add({.id = Cmd::toggleFullScreen,
           .title =
               [](const CommandCall& c) {
                   return std::string(Commands::controller(c).window->isFullScreen() ? "Exit Full Screen" : "Enter Full Screen");
               },
           .run =
               [](const CommandCall& c) {
                   // Flipping the one state keeps a maximised window maximised after full screen.
                   QMainWindow* w = Commands::controller(c).window;
                   w->setWindowState(w->windowState() ^ Qt::WindowFullScreen);
               }});

    // The Window menu's list of open pictures.
    r.add({.id = Cmd::makeKeyAndOrderFront,
           .scope = Command::Scope::application,
           .enabled = [](const CommandCall& c) { return listedPicture(c) != nullptr; },
           .checked =
               [](const CommandCall& c) {
                   PictureWindowController* listed = listedPicture(c);
                   return listed && listed == c.front;
               },
           .run =
               [](const CommandCall& c) {
                   PictureWindowController* listed = listedPicture(c);
                   if (!listed) return;
                   QMainWindow* w = listed->window;
                   w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
                   bringToFront(w);
               }});
}

} // namespace vintor
