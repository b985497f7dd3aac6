// File > Place from Library: the Library's overlay pictures, placed as
// smart-object layers (Window/PlaceEmbedded.cpp) in their blend modes.

#include "VintorPicture/Window/LibraryCommands.hpp"

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Shared/Files/LibraryFiles.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>

namespace vintor {

namespace LibraryMenu {

void install(QMenuBar* bar, QWidget* window) {
    QMenu* menu = MenuBarBuilder::menuWithRole(bar, "placeLibrary");
    if (!menu) return;
    menu->clear();
    QPointer<QWidget> target(window);
    for (const LibraryFiles::MenuLine& line : LibraryFiles::placeMenuEntries(LibraryFiles::overlays())) {
        if (line.title.empty()) {
            menu->addSeparator();
            continue;
        }
        auto* item = new QAction(QString::fromStdString(line.title).replace(QLatin1Char('&'), QLatin1String("&&")), menu);
        item->setMenuRole(QAction::NoRole);
        if (line.places) {
            item->setProperty("action", QString::fromLatin1(Cmd::placeFromLibrary.action.data(), qsizetype(Cmd::placeFromLibrary.action.size())));
            item->setProperty("represented", QString::fromStdString(line.title));
            QObject::connect(item, &QAction::triggered, item, [item, target] {
                if (target) Commands::trigger(item, target);
            });
        } else {
            // "No overlays": nothing to choose.
            item->setEnabled(false);
        }
        menu->addAction(item);
    }
}

// Placing

void placeOverlay(PictureWindowController& w, const std::string& name) {
    const std::vector<LibraryFiles::Overlay> list = LibraryFiles::overlays();
    const auto overlay =
        std::find_if(list.begin(), list.end(), [&name](const LibraryFiles::Overlay& o) { return o.name == name; });
    if (overlay == list.end()) return;
    Document& d = w.doc();
    const LayerPtr before = d.active;
    placeEmbedded(w, overlay->url);
    // The blend rides on the placing's own step, so that Undo and Redo, and
    // the Esc of the transform the placing opened, keep it with the layer.
    if (d.active && d.active != before) {
        d.active->blend = overlay->blend;
        d.history().amend();
        d.invalidateAll();
        w.layersPanel->reload();
    }
}

} // namespace LibraryMenu

// Commands

void addLibraryCommands(CommandRegistry& r) {
    // The menu item's represented name, placed as placeOverlay does.
    r.add({.id = Cmd::placeFromLibrary, .run = [](const CommandCall& c) {
               if (!c.item.represented.empty()) LibraryMenu::placeOverlay(Commands::controller(c), c.item.represented);
           }});
    r.add({.id = Cmd::placeEmbedded, .run = [](const CommandCall& c) { LibraryMenu::placeEmbedded(Commands::controller(c)); }});
}

} // namespace vintor
