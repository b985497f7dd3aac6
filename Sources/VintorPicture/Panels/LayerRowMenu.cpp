#include "VintorPicture/Panels/LayerRowMenu.hpp"

#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Panels/LayerListModel.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"

#include <QAction>
#include <QMenu>

namespace vintor {

const std::array<LayerRowMenu::Entry, 17> LayerRowMenu::items = {{
    {"Duplicate Layer", "duplicateLayer:"},
    {"Delete Layer", "deleteLayer:"},
    {"Rename…", "renameLayerDialog:"},
    {"", ""},
    {"Layer Style…", "layerStyle:"},
    {"Clear Layer Style", "clearLayerStyle:"},
    {"", ""},
    {"Add Mask", "addMaskButton:"},
    {"Delete Mask", "deleteMask:"},
    {"Enable / Disable Mask", "toggleMaskEnabled:"},
    {"Create / Release Clipping Mask", "toggleClip:"},
    {"", ""},
    {"Select Pixels", "selectActiveLayerPixels:"},
    {"Remove Background", "removeBackground:"},
    {"Rasterize", "rasterizeLayer:"},
    {"Merge Down", "mergeDown:"},
    {"Flatten Image", "flattenImage:"},
}};

LayerRowMenu::LayerRowMenu(LayersPanel* owner) : QObject(owner), panel(owner), menu(new QMenu(owner)) {}

LayerRowMenu::~LayerRowMenu() = default;

void LayerRowMenu::menuNeedsUpdate(int64_t clickedRow) {
    menu->clear();
    if (!panel || !panel->model() || !panel->model()->layerHost || !panel->model()->commandHost) return;
    PictureWindowModel* host = panel->model();

    LayerListModel* rows = panel->layerModel();
    if (clickedRow >= 0 && clickedRow < rows->rowCount()) {
        // The row may be stale: the layer is looked up again by its id after
        // the tool's work has settled.
        if (LayerPtr clicked = rows->layerAt(clickedRow)) {
            host->finishTool();
            LayerPtr live = host->doc().find(clicked->id);
            if (live && live != host->doc().active) {
                host->layerHost->activate(live);
                panel->reload();
            }
        }
    }

    QPointer<PictureWindowModel> target(host);
    for (const Entry& entry : items) {
        if (std::string(entry.action).empty()) {
            menu->addSeparator();
            continue;
        }
        QAction* item = menu->addAction(QString::fromUtf8(entry.title));
        item->setProperty("action", QString::fromUtf8(entry.action));
        const std::string action = entry.action;
        // The row menu keeps its own titles ("Enable / Disable Mask"), so no item goes to be retitled.
        item->setEnabled(host->commandHost->commandEnabled(entry.action));
        connect(item, &QAction::triggered, item, [target, action] {
            if (target && target->commandHost) target->commandHost->performCommand(action);
        });
    }
}

} // namespace vintor
