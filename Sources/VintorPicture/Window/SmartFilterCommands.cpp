// The smart-filter commands of the layers panel's smart-filter lines.

#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/SmartFilterCommands.hpp"

#include <memory>

namespace vintor {

namespace {

// The panel's row may hold an older object of the layer: finishing the tool can
// replace layer objects, so the document's own layer of that id is changed.
std::shared_ptr<SmartObjectLayer> liveSmartObject(Document& d, const LayerPtr& layer) {
    if (!layer) return nullptr;
    return as<SmartObjectLayer>(d.find(layer->id));
}

bool filterAt(const SmartObjectLayer& smart, int64_t index) {
    return index >= 0 && index < int64_t(smart.filters.size()) && smart.filters[size_t(index)] != nullptr;
}

} // namespace

void SmartFilterMenu::editSmartFilter(PictureWindowController& w, const LayerPtr& layer, int64_t index) {
    w.finishTool();
    Document& d = w.doc();
    const std::shared_ptr<SmartObjectLayer> smart = liveSmartObject(d, layer);
    if (!smart || !filterAt(*smart, index)) return;
    const FilterKindPtr kind = SmartObjects::kindOf(smart->filters[size_t(index)]->id);
    if (!kind) return;
    if (d.quickMask) {
        w.toast("Leave Quick Mask (Q) first to change a Smart Filter.", false);
        return;
    }
    w.setEditMask(smart, false);
    if (kind->params.empty()) {
        w.toast(kind->title + " has no settings to change.", false);
        return;
    }
    // Filters on smart objects do not run through a settings sheet yet.
    w.toast("Changing a smart filter's settings is not built yet: the filter keeps the settings it has.", false);
}

void SmartFilterMenu::toggleSmartFilter(PictureWindowController& w, const LayerPtr& layer, int64_t index) {
    w.finishTool();
    Document& d = w.doc();
    const std::shared_ptr<SmartObjectLayer> smart = liveSmartObject(d, layer);
    if (!smart || !filterAt(*smart, index)) return;
    SmartFilter& filter = *smart->filters[size_t(index)];
    filter.on = !filter.on;
    SmartObjects::render(*smart, d.canvas());
    w.commit(filter.on ? "Show Smart Filter" : "Hide Smart Filter");
    d.invalidateAll();
    w.layersPanel->reload();
}

void SmartFilterMenu::toggleSmartFilters(PictureWindowController& w, const LayerPtr& layer) {
    w.finishTool();
    Document& d = w.doc();
    const std::shared_ptr<SmartObjectLayer> smart = liveSmartObject(d, layer);
    if (!smart) return;
    const bool were = smart->filtersOn;
    smart->filtersOn = !were;
    SmartObjects::render(*smart, d.canvas());
    w.commit(were ? "Hide Smart Filters" : "Show Smart Filters");
    d.invalidateAll();
    w.layersPanel->reload();
}

void SmartFilterMenu::deleteSmartFilter(PictureWindowController& w, const LayerPtr& layer, int64_t index) {
    w.finishTool();
    Document& d = w.doc();
    const std::shared_ptr<SmartObjectLayer> smart = liveSmartObject(d, layer);
    if (!smart || index < 0 || index >= int64_t(smart->filters.size())) return;
    smart->filters.erase(smart->filters.begin() + index);
    SmartObjects::render(*smart, d.canvas());
    w.commit("Delete Smart Filter");
    d.invalidateAll();
    w.layersPanel->reload();
}

} // namespace vintor
