#include "VintorPicture/Panels/LayerRowMenu.hpp"

#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Commands/CommandDefs.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Panels/LayerListModel.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"

#include <QAction>
#include <QMenu>

namespace vintor {

const std::array<LayerRowMenu::Entry, 17> LayerRowMenu::items = {{
    {Cmd::duplicateLayer},
    {Cmd::deleteLayer},
    {Cmd::renameLayerDialog, "Rename…"},
    {},
    {Cmd::layerStyle},
    {Cmd::clearLayerStyle},
    {},
    {Cmd::addMaskButton, "Add Mask"},
    {Cmd::deleteMask, "Delete Mask"},
    {Cmd::toggleMaskEnabled, "Enable / Disable Mask"},
    {Cmd::toggleClip, "Create / Release Clipping Mask"},
    {},
    {Cmd::selectActiveLayerPixels, "Select Pixels"},
    {Cmd::removeBackground},
    {Cmd::rasterizeLayer},
    {Cmd::mergeDown},
    {Cmd::flattenImage},
}};

std::string LayerRowMenu::Entry::title() const {
    return label ? std::string(label) : std::string(CommandDefs::of(id).title);
}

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
        if (entry.id.action.empty()) {
            menu->addSeparator();
            continue;
        }
        // The key in effect shows after a tab, as menus show keys, without becoming a shortcut.
        const std::string key = Shortcuts::shownKey(entry.id);
        QAction* item = menu->addAction(QString::fromStdString(key.empty() ? entry.title() : entry.title() + "\t" + key));
        item->setProperty("action", QString::fromUtf8(entry.id.action.data(), qsizetype(entry.id.action.size())));
        // The row menu keeps its own titles ("Enable / Disable Mask"), so no item goes to be retitled.
        item->setEnabled(host->commandHost->commandEnabled(entry.id));
        const CommandId id = entry.id;
        connect(item, &QAction::triggered, item, [target, id] {
            if (target && target->commandHost) target->commandHost->performCommand(id);
        });
    }
}

} // namespace vintor
