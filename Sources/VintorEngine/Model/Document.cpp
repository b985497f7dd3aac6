/*
 * Keeps a picture's layer tree in order and answers questions about it, along with its alpha
 * channels, paths and painting target. Layer lists are stored bottom to top, while the walks read
 * them backwards, so walk results come top first with a group before its children. Parents are
 * looked up by searching from the root with locate(), which other queries and edits build on.
 * Inserting, removing and linking change the tree, the active layer and the editing state without
 * running callbacks; the invalidate and notify methods at the end do that when called.
 */
#include "VintorEngine/Model/Document.hpp"

#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Pixels/LayerMasks.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <unordered_set>

namespace vintor {

// Alpha channels

AlphaChannel::AlphaChannel(std::string name, std::shared_ptr<Tiles> pixels)
    : name(std::move(name)), pixels(std::move(pixels)) {}

std::shared_ptr<AlphaChannel> AlphaChannel::clone() const {
    // A channel without pixels clones to another without pixels; otherwise the clone gets a
    // snapshot, not the same plane object.
    return std::make_shared<AlphaChannel>(name, pixels ? pixels->snapshot() : nullptr);
}

std::shared_ptr<AlphaChannel> AlphaChannel::of(const SelectionPtr& selection, const std::string& name) {
    // The same grey a layer mask made from the selection shows.
    auto plane = selection ? LayerMasks::fromSelection(*selection, false) : std::make_shared<Tiles>(0xFF000000u);
    return std::make_shared<AlphaChannel>(name, plane);
}

// Creation

Document::Document(int64_t width, int64_t height, double dpi) : dpi(dpi) { setSize(width, height); }

// Defined here, where History is a complete type, because destroying the owned history needs it.
Document::~Document() = default;

int64_t Document::newId() {
    int64_t id = nextId;
    // The counter stops at the int64_t maximum, as signed overflow would be undefined.
    if (nextId < std::numeric_limits<int64_t>::max()) ++nextId;
    return id;
}

History& Document::history() {
    // Made on first use, so a document that is never asked for its history holds none.
    if (!hist) hist = std::make_unique<History>(this);
    return *hist;
}

// The layer tree

namespace {

// Drops const so that const queries and editing methods can share one helper; a layer that is not
// a group gives null.
GroupLayer* asGroup(const Layer* layer) { return as<GroupLayer>(const_cast<Layer*>(layer)); }

// Appends to out, so recursion builds one flat list. With [A, G[B, C], D] the result is D, G, C,
// B, A at depths 0, 0, 1, 1, 0. A collapsed group is itself listed even when its children are
// skipped.
void walkList(const std::vector<LayerPtr>& list, int64_t depth, bool intoCollapsed,
              std::vector<Document::WalkEntry>& out) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        out.push_back({*it, depth});
        if (auto* group = asGroup(it->get()); group && (intoCollapsed || group->expanded))
            walkList(group->children, depth + 1, intoCollapsed, out);
    }
}

// The full walk's order (top first, a group before its children), stopping at the first match.
template <class Match>
LayerPtr firstInWalk(const std::vector<LayerPtr>& list, Match& match) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (match(**it)) return *it;
        if (auto* group = asGroup(it->get()))
            if (auto found = firstInWalk(group->children, match)) return found;
    }
    return nullptr;
}

// Same order as the full walk, without building a list. The body must not add or remove layers,
// which would invalidate the iterators in use here.
template <class Body>
void eachInWalk(const std::vector<LayerPtr>& list, Body& body) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        body(*it);
        if (auto* group = asGroup(it->get())) eachInWalk(group->children, body);
    }
}

// Matches by address, not by id, and looks through the whole list before entering its groups. The
// index counts from the bottom of the parent's list, and a null parent means the top level. out is
// left untouched when nothing matches.
bool locateIn(const std::vector<LayerPtr>& list, const std::shared_ptr<GroupLayer>& parent, const Layer& layer,
              Document::Location& out) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == &layer) {
            out = {parent, int64_t(i)};
            return true;
        }
    for (const auto& element : list)
        if (auto group = as<GroupLayer>(element))
            if (locateIn(group->children, group, layer, out)) return true;
    return false;
}

} // namespace

int64_t Document::pixelBytes() const {
    std::unordered_set<const TileBuffer*> seen;
    int64_t total = 0;
    auto add = [&](const Tiles* plane) {
        if (plane)
            plane->forEach([&](int64_t, int64_t, const TilePtr& t) {
                // Planes can share tiles, so a tile counts only the first time its address is met.
                if (seen.insert(t.get()).second) total += t->heldBytes();
            });
    };
    for (const WalkEntry& entry : walk(true)) {
        if (const auto* raster = entry.layer->as<RasterLayer>()) {
            add(raster->pixels.get());
            add(raster->depth.get());
        }
        add(entry.layer->mask.get());
    }
    add(quickMask.get());
    for (const auto& channel : channels) add(channel->pixels.get());
    return total;
}

std::vector<Document::WalkEntry> Document::walk(bool intoCollapsed) const {
    std::vector<WalkEntry> out;
    walkList(layers, 0, intoCollapsed, out);
    return out;
}

// Returns the topmost match if an id occurs twice, and null if it does not occur.
LayerPtr Document::find(int64_t id) const {
    auto match = [id](const Layer& layer) { return layer.id == id; };
    return firstInWalk(layers, match);
}

// A layer outside the tree gives the default Location, which callers recognise by an index below
// 0.
Document::Location Document::locate(const Layer& layer) const {
    Location out;
    locateIn(layers, nullptr, layer, out);
    return out;
}

const std::vector<LayerPtr>& Document::list(const GroupLayer* group) const { return group ? group->children : layers; }

void Document::setList(GroupLayer* group, std::vector<LayerPtr> list) {
    (group ? group->children : layers) = std::move(list);
}

// A layer counts as shown only if it and every group around it are visible.
bool Document::isShown(const Layer& layer) const {
    if (!layer.visible) return false;
    for (auto parent = locate(layer).parent; parent; parent = locate(*parent).parent)
        if (!parent->visible) return false;
    return true;
}

void Document::insert(const LayerPtr& layer) {
    if (!layer) return;
    // Ids from files are kept, but one so large that counting past it could overflow is replaced.
    if (layer->id == 0 || layer->id > maxId) layer->id = newId();
    // Keeps the counter ahead of ids that came with a layer: with nextId 5, inserting id 9 moves
    // it to 10, so newId() cannot hand out 9 again.
    if (nextId <= layer->id) nextId = layer->id + 1;

    // An expanded active group takes the layer as its topmost child. Otherwise it goes directly
    // above the active layer: with [A, B, C] and B active, the result is [A, B, new, C]. With no
    // active layer in the tree it goes on top of everything.
    auto* activeGroup = asGroup(active.get());
    if (activeGroup && activeGroup->expanded) {
        activeGroup->children.push_back(layer);
    } else if (Location at = active ? locate(*active) : Location(); at.index >= 0) {
        auto& into = at.parent ? at.parent->children : layers;
        into.insert(into.begin() + at.index + 1, layer);
    } else {
        layers.push_back(layer);
    }
    active = layer;
    editMask = false;
    picked.clear();
}

// Must follow the same choice of place as insert(): one level deeper for an expanded active group,
// else the active layer's own level, else 0.
int64_t Document::insertionLevel() const {
    const int64_t level = active ? levelOf(*active) : -1;
    if (level < 0) return 0;
    const auto* group = asGroup(active.get());
    return level + (group && group->expanded ? 1 : 0);
}

int64_t Document::levelOf(const Layer& layer) const {
    for (const WalkEntry& entry : walk(true))
        if (entry.layer.get() == &layer) return entry.depth;
    return -1;
}

void Document::remove(const Layer& layer) {
    Location at = locate(layer);
    if (at.index < 0) return;
    // Held so the layer outlives its erasure while it is still being compared.
    auto& from = at.parent ? at.parent->children : layers;
    LayerPtr removed = from[size_t(at.index)];
    from.erase(from.begin() + at.index);

    // The second test catches an active layer inside a removed group. It only works after the
    // erase, when that layer can no longer be located.
    if (active && (active.get() == &layer || locate(*active).index < 0)) {
        if (!from.empty()) {
            // Picks the layer below the removed one, or the new bottom layer when the bottom one
            // went: removing index 2 activates index 1, removing index 0 activates the new index
            // 0. An emptied list falls back to its group, or to no layer at the top level.
            int64_t i = std::min(std::max(at.index - 1, int64_t(0)), int64_t(from.size()) - 1);
            active = from[size_t(i)];
        } else {
            active = at.parent;
        }
    }
    editMask = false;
}

std::string Document::uniqueName(const std::string& base) const {
    std::unordered_set<std::string> names;
    auto gather = [&](const LayerPtr& layer) { names.insert(layer->name); };
    eachInWalk(layers, gather);
    // names.size() + 1 candidates cannot all be taken.
    for (int64_t n = 1;; ++n) {
        std::string candidate = base + " " + decimal(n);
        if (!names.contains(candidate)) return candidate;
    }
}

// Needed before a copy joins the tree that holds its original, since insert() keeps usable ids and
// find() and picking go by id.
void Document::renumber(Layer& layer) {
    eachInTree(layer, [this](Layer& inside) { inside.id = newId(); });
}

RectI Document::extentOf(const Layer& layer) const {
    if (layer.kind() == LayerKind::adjustment) return canvas();
    RectI r = layer.bounds();
    // Empty bounds stay empty, as inflating them would give effects an area with no content behind
    // it.
    if (layer.effects && layer.effects->any() && !r.isEmpty()) r = r.inflate(layer.effects->reach());
    if (auto* group = asGroup(&layer))
        for (const auto& child : group->children)
            if (as<AdjustmentLayer>(child.get())) return canvas();
    return r;
}

bool Document::isLayered() const {
    // The size test also guards front() below, which must not be called on an empty list.
    if (animation || !channels.empty() || !paths.empty() || layers.size() != 1) return true;
    const Layer& only = *layers.front();
    bool plain = only.kind() == LayerKind::raster && !only.mask && !only.effects && only.opacity >= 1 &&
                 only.fill >= 1 && !only.blendIf && only.visible && only.blend == BlendMode::normal;
    return !plain;
}

// Picking and linking

std::vector<LayerPtr> Document::pickedLayers() const {
    std::vector<LayerPtr> kept;
    for (const auto& entry : walk(true))
        if (entry.layer == active || picked.contains(entry.layer->id)) kept.push_back(entry.layer);

    std::unordered_set<const Layer*> chosen;
    for (const auto& layer : kept) chosen.insert(layer.get());
    std::vector<LayerPtr> out;
    // The walk was top first, so reading it backwards returns the layers bottom to top. A layer
    // inside a chosen group is left out because the group already brings it: picking G and its
    // child C gives only G.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        bool inChosenGroup = false;
        for (auto parent = locate(**it).parent; parent && !inChosenGroup; parent = locate(*parent).parent)
            inChosenGroup = chosen.contains(parent.get());
        if (!inChosenGroup) out.push_back(*it);
    }
    return out;
}

// The given layers come first in their own order, then their link partners from the tree, top
// first and without repeats. Link 0 means unlinked and never matches.
std::vector<LayerPtr> Document::withLinked(const std::vector<LayerPtr>& given) const {
    std::unordered_set<int64_t> links;
    for (const auto& layer : given)
        if (layer->link != 0) links.insert(layer->link);
    if (links.empty()) return given;

    std::vector<LayerPtr> out = given;
    std::unordered_set<const Layer*> in;
    for (const auto& layer : given) in.insert(layer.get());
    auto add = [&](const LayerPtr& layer) {
        if (layer->link != 0 && links.contains(layer->link) && in.insert(layer.get()).second) out.push_back(layer);
    };
    eachInWalk(layers, add);
    return out;
}

std::vector<LayerPtr> Document::linkedTo(const LayerPtr& layer) const {
    if (layer->link == 0) return {layer};
    std::vector<LayerPtr> out;
    auto add = [&](const LayerPtr& l) {
        if (l->link == layer->link) out.push_back(l);
    };
    eachInWalk(layers, add);
    return out;
}

int64_t Document::newLink() const {
    // At least 0, so that a tree of negative link numbers still gets a non-zero new one.
    int64_t largest = 0;
    std::unordered_set<int64_t> used;
    auto gather = [&](const LayerPtr& layer) {
        largest = std::max(largest, layer->link);
        used.insert(layer->link);
    };
    eachInWalk(layers, gather);
    if (largest < std::numeric_limits<int64_t>::max()) return largest + 1;
    // A link number from a file at the top of the range: take the lowest free one instead of wrapping.
    int64_t n = 1;
    while (used.contains(n)) ++n;
    return n;
}

// Counts first and clears second, since a link is only known to be single after the whole tree is
// seen: links 4, 4, 7 become 4, 4, 0.
void Document::tidyLinks() {
    std::unordered_map<int64_t, int64_t> holders;
    auto count = [&](const LayerPtr& layer) { ++holders[layer->link]; };
    eachInWalk(layers, count);
    auto clear = [&](const LayerPtr& layer) {
        if (holders[layer->link] < 2) layer->link = 0;
    };
    eachInWalk(layers, clear);
}

// Paths

void Document::setWorkPath(std::optional<PathData> path) {
    work = std::move(path);
    writeThrough();
}

// Copies the work path into the saved path being shown. Clearing the work path only detaches it
// and leaves the saved one as it was.
void Document::writeThrough() {
    if (activePath < 0 || activePath >= int64_t(paths.size())) return;
    if (!work)
        activePath = -1;
    else
        paths[size_t(activePath)].data = *work;
}

void Document::showPath(int64_t index) {
    if (index < 0 || index >= int64_t(paths.size())) {
        hidePath();
        return;
    }
    // Set before setWorkPath(), which writes through to activePath; in the other order the path
    // shown before would be overwritten with this one.
    activePath = index;
    setWorkPath(paths[size_t(index)].data);
}

void Document::hidePath() {
    activePath = -1;
    work.reset();
}

// Painting target and callbacks

std::shared_ptr<Tiles> Document::target() const {
    // The first that applies wins: quick mask, chosen channel, the active layer's mask, then its
    // raster pixels. A channel index out of range falls through, as does mask editing on a layer
    // without a mask. Null means there is nothing to paint on.
    if (quickMask) return quickMask;
    if (editChannel >= 0 && editChannel < int64_t(channels.size())) return channels[size_t(editChannel)]->pixels;
    if (!active) return nullptr;
    if (editMask && active->mask) return active->mask;
    if (auto* raster = as<RasterLayer>(active.get())) return raster->pixels;
    return nullptr;
}

namespace {
// Called from a copy, so a callback that adds callbacks cannot invalidate the one running.
template <class List, class... Args>
void callAll(const List& list, const Args&... args) {
    List copy = list;
    for (auto& callback : copy) callback(args...);
}
} // namespace

void Document::invalidate(const RectI& rect) {
    if (rect.w > 0 && rect.h > 0) callAll(onInvalidated, rect);
}

void Document::invalidateAll() { callAll(onInvalidated, wholePicture); }
void Document::notifyLayers() { callAll(onLayersChanged); }
void Document::notifySelection() { callAll(onSelectionChanged); }
void Document::notifyResized() { callAll(onResized); }

} // namespace vintor
