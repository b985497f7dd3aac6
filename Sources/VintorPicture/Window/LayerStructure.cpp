// The layer tree's commands: New Layer, Duplicate, Delete, New Group (or
// grouping the picked layers), Arrange, and the window's moving of a layer by
// drag and drop. Each ends in one titled step.

#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Edit/Merge.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Window/LayerStructure.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace vintor {

namespace {

// Puts the layer into the list of the group (none: the top level) at index.
void insertInto(Document& d, GroupLayer* group, int64_t index, const LayerPtr& layer) {
    std::vector<LayerPtr> list = d.list(group);
    index = std::clamp<int64_t>(index, 0, int64_t(list.size()));
    list.insert(list.begin() + index, layer);
    d.setList(group, std::move(list));
}

// Takes the layer out of whatever list holds it; false when none does.
bool takeOut(Document& d, const Layer& layer) {
    const Document::Location at = d.locate(layer);
    if (at.index < 0) return false;
    std::vector<LayerPtr> list = d.list(at.parent.get());
    list.erase(list.begin() + at.index);
    d.setList(at.parent.get(), std::move(list));
    return true;
}

int64_t layerCount(const Document& d) { return int64_t(d.walk(true).size()); }

} // namespace
bool LayerTree::moveLayer(PictureWindowController& w, const LayerPtr& layer, bool above, const LayerPtr& target) {
    w.finishTool();
    Document& d = w.doc();
    if (!layer || !target) return false;
    const Document::Location from = d.locate(*layer);
    if (from.index < 0) return false;
    // The layer goes into the target's list, its own layers below it.
    const int64_t deepest = d.levelOf(*target) + VintorFile::deepestLevel({layer});
    if (!LayerTree::roomFor(w, "Move Layer", VintorFile::Added{.nesting = deepest})) return false;
    const std::vector<LayerPtr> before = d.list(from.parent.get());
    takeOut(d, *layer);
    // Once the layer is out, neither it nor anything inside it can be found.
    const Document::Location to = d.locate(*target);
    if (to.index < 0) {
        d.setList(from.parent.get(), before);
        return false;
    }
    insertInto(d, to.parent.get(), to.index + (above ? 1 : 0), layer);
    d.active = layer;
    w.commit("Move Layer");
    d.invalidateAll();
    w.layersPanel->reload();
    return true;
}

namespace LayerTree {

bool roomFor(PictureWindowController& w, const std::string& title, int64_t layers) {
    return roomFor(w, title, VintorFile::Added{.layers = layers});
}

bool roomFor(PictureWindowController& w, const std::string& title, const VintorFile::Added& added) {
    const std::optional<std::string> refused = VintorFile::refusal(title, w.doc(), added);
    if (!refused) return true;
    w.toast(*refused, false);
    return false;
}

bool roomToInsert(PictureWindowController& w, const std::string& title) {
    // Inside an expanded active group the layer sits a level below it.
    return roomFor(w, title, VintorFile::Added{.layers = 1, .nesting = w.doc().insertionLevel()});
}

void newLayer(PictureWindowController& w) {
    w.finishTool();
    if (!roomToInsert(w, "New Layer")) return;
    Document& d = w.doc();
    auto layer = std::make_shared<RasterLayer>();
    layer->name = d.uniqueName("Layer");
    d.add(layer);
    w.commit("New Layer");
    w.layersPanel->reload();
}

void duplicateLayer(PictureWindowController& w) {
    w.finishTool();
    Document& d = w.doc();
    if (!d.active) return;
    const std::vector<LayerPtr> targets = d.pickedLayers();
    if (targets.empty()) return;
    const std::string title = targets.size() > 1 ? "Duplicate Layers" : "Duplicate Layer";
    if (!roomFor(w, title, int64_t(Animation::all(targets).size()))) return;
    if (DocOps::duplicateLayers(d, targets).empty()) return;
    w.commit(title);
    d.invalidateAll();
    w.layersPanel->reload();
}

void deleteLayer(PictureWindowController& w) {
    w.finishTool();
    Document& d = w.doc();
    if (!d.active) return;
    const std::vector<LayerPtr> targets = d.pickedLayers();
    std::unordered_set<const Layer*> doomed;
    for (const LayerPtr& layer : targets) doomed.insert(layer.get());
    const bool everyTopLayer =
        std::all_of(d.layers.begin(), d.layers.end(), [&](const LayerPtr& l) { return doomed.contains(l.get()); });
    if (layerCount(d) < 2 || everyTopLayer) {
        UI::beep();
        w.toast("A picture keeps at least one layer.", false);
        return;
    }
    const LayerPtr active = d.active;
    for (const LayerPtr& layer : targets)
        if (layer != active) d.remove(*layer);
    // Gone already when it lay inside a removed group; then nothing happens.
    d.remove(*active);
    d.picked.clear();
    w.commit(targets.size() > 1 ? "Delete Layers" : "Delete Layer");
    d.invalidateAll();
    w.layersPanel->reload();
}

void newGroup(PictureWindowController& w) {
    w.finishTool();
    Document& d = w.doc();
    const std::vector<LayerPtr> targets = d.pickedLayers();
    // Grouped layers sit one level below the group, which takes the place of the top one.
    const bool grouping = targets.size() > 1;
    const int64_t deepest = grouping ? d.levelOf(*targets.back()) + 1 + VintorFile::deepestLevel(targets) : 0;
    if (!roomFor(w, grouping ? "Group Layers" : "New Group", VintorFile::Added{.layers = 1, .nesting = deepest}))
        return;
    auto group = std::make_shared<GroupLayer>();
    group->name = d.uniqueName("Group");
    if (targets.size() > 1) {
        group->id = d.newId();
        DocOps::replaceLayer(d, *targets.back(), group);
        for (size_t i = 0; i + 1 < targets.size(); ++i) takeOut(d, *targets[i]);
        group->children = targets;
        d.active = group;
        d.picked.clear();
        d.editMask = false;
        w.commit("Group Layers");
        d.invalidateAll();
        w.layersPanel->reload();
        return;
    }
    if (const LayerPtr active = d.active; active && d.locate(*active).index >= 0) {
        // Beside the active layer, also when that is a group: nothing moves into the new group.
        group->id = d.newId();
        const Document::Location at = d.locate(*active);
        insertInto(d, at.parent.get(), at.index + 1, group);
        d.active = group;
        d.editMask = false;
    } else {
        d.add(group);
    }
    w.commit("New Group");
    w.layersPanel->reload();
}

void arrange(PictureWindowController& w, int64_t step) {
    w.finishTool();
    Document& d = w.doc();
    const LayerPtr layer = d.active;
    if (!layer) return;
    const Document::Location at = d.locate(*layer);
    if (at.index < 0) return;
    std::vector<LayerPtr> list = d.list(at.parent.get());
    const int64_t i = at.index, last = int64_t(list.size()) - 1;
    // Compared before adding, so no step can overflow.
    const int64_t t = step > last - i ? last : step < -i ? 0 : i + step;
    if (t == i) {
        UI::beep();
        return;
    }
    list.erase(list.begin() + i);
    list.insert(list.begin() + t, layer);
    d.setList(at.parent.get(), std::move(list));
    w.commit("Move Layer");
    d.invalidateAll();
    w.layersPanel->reload();
}

} // namespace LayerTree

void addLayerTreeCommands(CommandRegistry& r) {
    using namespace LayerTree;
    r.add({.id = Cmd::newLayer, .run = [](const CommandCall& c) { newLayer(Commands::controller(c)); }});
    r.add({.id = Cmd::duplicateLayer,
           .needs = Need::layer,
           .run = [](const CommandCall& c) { duplicateLayer(Commands::controller(c)); }});
    // The last layer stays: a picture keeps at least one.
    r.add({.id = Cmd::deleteLayer,
           .needs = Need::layer | Need::twoLayers | Need::unpickedTop,
           .run = [](const CommandCall& c) { deleteLayer(Commands::controller(c)); }});
    r.add({.id = Cmd::newGroup, .run = [](const CommandCall& c) { newGroup(Commands::controller(c)); }});
    // A layer at the end of its list has nowhere to go that way.
    const std::pair<CommandId, int64_t> arranges[] = {{Cmd::bringForward, 1},
                                                      {Cmd::sendBackward, -1},
                                                      {Cmd::bringToFront, 1'048'576},
                                                      {Cmd::sendToBack, -1'048'576}};
    for (const auto& [id, step] : arranges)
        r.add({.id = id,
               .needs = step > 0 ? Need::notTop : Need::notBottom,
               .run = [s = step](const CommandCall& c) { arrange(Commands::controller(c), s); }});
}

} // namespace vintor
