/*
 * Keeps the undo history of one document as a list of whole states, each a clone of the document
 * taken when a change is committed. Undo, redo and revert pick a state and restore it into the
 * live document, which then redraws no more than the area that differs where that can be told.
 * Snapshots are a second list beside the steps; while one is shown it stands in for the current
 * step, and the next commit restarts the step list from it. Since states share pixel buffers,
 * memory is counted per buffer, and the oldest steps are dropped when the step or memory limit is
 * passed. Callers change the document first and commit afterwards.
 */
#include "VintorEngine/Model/History.hpp"

#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace vintor {

History::History(Document* doc) : doc(doc) {}

History::~History() = default;

// Calls a copy of the list, so a callback that adds or removes listeners does not disturb the
// loop.
void History::changed() {
    auto copy = onChanged;
    for (auto& callback : copy) callback();
}

// Needs at least one step. It leaves pos alone although each index shifts down by one, so callers
// must set pos again afterwards.
void History::dropOldest() { states.erase(states.begin()); }

// Reading

DocStatePtr History::current() const {
    // A shown snapshot takes precedence over the step at pos, which is kept as the place to return
    // to. Null when there is neither.
    if (shown >= 0 && shown < int64_t(snaps.size())) return snaps[size_t(shown)]->state;
    if (pos >= 0 && pos < int64_t(states.size())) return states[size_t(pos)];
    return nullptr;
}

// Step 0 is the starting state and cannot be undone, but a shown snapshot can, since undo then
// leads back to pos.
bool History::canUndo() const { return pos > 0 || shown >= 0; }

bool History::canRedo() const { return shown < 0 && pos < int64_t(states.size()) - 1; }

// A step's title names the change that led to it. With the steps Open, Brush, Crop and pos at 1,
// this gives "Brush" and redoTitle gives "Crop".
std::string History::undoTitle() const {
    if (shown >= 0) return snaps[size_t(shown)]->name;
    if (pos >= 1) return states[size_t(pos)]->title;
    return "";
}

std::string History::redoTitle() const {
    if (shown < 0 && pos + 1 < int64_t(states.size())) return states[size_t(pos + 1)]->title;
    return "";
}

// Compares states by identity, not content: undoing back to the saved step makes the picture
// unmodified again. Code that replaces a state object must therefore move saved along with it, as
// commit and amend do.
bool History::modified() const {
    DocStatePtr now = current();
    if (!now) return false;
    return !(saved && saved == now);
}

// Recording

DocStatePtr History::capture(const std::string& title) {
    // Layers and channels are cloned, so later edits of the document do not reach the step. The
    // edited channel and the picked layers are not recorded; restore fits the live values to the
    // state instead.
    const Document& d = *doc;
    auto s = std::make_shared<DocState>();
    s->title = title;
    s->width = d.width();
    s->height = d.height();
    s->dpi = d.dpi;
    s->layers.reserve(d.layers.size());
    for (const auto& layer : d.layers) s->layers.push_back(layer->clone());
    // The same object is shared, not copied; restore and the memory estimate detect a new
    // selection by comparing pointers.
    s->selection = d.selection;
    s->guides = d.guides;
    s->workPath = d.workPath();
    s->paths = d.paths;
    s->activePath = d.activePath;
    s->quickMask = d.quickMask ? d.quickMask->snapshot() : nullptr;
    // An id rather than a pointer, because restoring makes new layer objects. 0 stands for no
    // active layer.
    s->activeId = d.active ? d.active->id : 0;
    s->editMask = d.editMask;
    s->channels.reserve(d.channels.size());
    for (const auto& channel : d.channels) s->channels.push_back(channel->clone());
    s->animation = d.animation ? d.animation->share() : nullptr;
    return s;
}

// A shallow copy: the new state shares layers and planes with the old one, whose own title stays
// as it was.
DocStatePtr History::titled(const DocStatePtr& state, const std::string& title) {
    auto s = std::make_shared<DocState>(*state);
    s->title = title;
    return s;
}

void History::commit(const std::string& title) {
    // Both calls must come before capture, so that the step holds the animation as just recorded
    // and the links already tidied.
    if (doc->animation) doc->animation->record(*doc);
    doc->tidyLinks();

    // Committing on top of a shown snapshot discards the old steps: the snapshot becomes step 0
    // under its own name and the new change becomes step 1.
    if (shown >= 0) {
        const SnapshotPtr& snap = snaps[size_t(shown)];
        DocStatePtr restarted = titled(snap->state, snap->name);
        // The restarted step is a new object, so without this, undoing to a snapshot that had been
        // saved would report a modified picture.
        if (saved == snap->state) saved = restarted;
        states = {restarted};
        pos = 0;
        shown = -1;
    }
    // A new change ends the redo branch. With five steps and pos at 2, steps 3 and 4 go.
    if (pos + 1 < int64_t(states.size())) states.erase(states.begin() + (pos + 1), states.end());
    states.push_back(capture(title));

    // The starting state counts as a step, so a limit of 60 allows 59 undos. A limit of zero or
    // less counts as 1, which keeps the step just added.
    int64_t limit = maxSteps <= 0 ? 1 : maxSteps;
    while (int64_t(states.size()) > limit) dropOldest();
    // Runs after the push because it compares the last two steps. pos is set after it, once no
    // more steps can be dropped from the front.
    if (memoryLimit > 0) keepWithinMemory();
    pos = int64_t(states.size()) - 1;
    changed();
}

void History::dropRedo() {
    // A shown snapshot restarts the list at the commit; its steps stay until then.
    if (shown >= 0 || pos + 1 >= int64_t(states.size())) return;
    states.erase(states.begin() + (pos + 1), states.end());
    changed();
}

// Replaces the current step by a fresh capture under the same title, without adding a step or
// dropping redo steps. Does nothing while a snapshot is shown or when there is no step.
void History::amend() {
    if (pos < 0 || pos >= int64_t(states.size()) || shown >= 0) return;
    if (doc->animation) doc->animation->record(*doc);
    DocStatePtr old = states[size_t(pos)];
    DocStatePtr fresh = capture(old->title);
    states[size_t(pos)] = fresh;
    // An amended saved step still counts as saved.
    if (saved == old) saved = fresh;
    changed();
}

void History::reset(const std::string& title) {
    states.clear();
    snaps.clear();
    // Must be cleared before the commit, which would otherwise look up a snapshot in the emptied
    // list.
    shown = -1;
    pos = -1;
    est = 0;
    commit(title);
    saved = states[size_t(pos)];
    // The commit told the listeners of a modified picture; the saved step is news too.
    changed();
}

void History::markSaved() {
    // Holds the state itself, so a saved step later dropped from the list stays alive but can no
    // longer be reached by undo.
    saved = current();
    changed();
}

// Moving

bool History::go(int64_t index) {
    if (index < 0 || index >= int64_t(states.size())) return false;
    // Going to pos is refused as no move, except while a snapshot is shown, when it brings the
    // step back. undo relies on this.
    if (index == pos && shown < 0) return false;
    // Position and shown are set before restore, so callbacks run from it already see the new
    // place in the history.
    shown = -1;
    pos = index;
    // Held here: a callback run by restore may change the steps.
    DocStatePtr state = states[size_t(index)];
    restore(state);
    changed();
    return true;
}

// From a shown snapshot this returns to the step at pos rather than the one before it. At step 0
// the index becomes -1 and go refuses it.
bool History::undo() { return shown >= 0 ? go(pos) : go(pos - 1); }

bool History::redo() { return shown >= 0 ? false : go(pos + 1); }

// Throws away uncommitted changes by restoring the current state, then puts back the user's choice
// of active layer and shown path where these still exist.
void History::revert() {
    DocStatePtr state = current();
    if (!state) return;
    Document& d = *doc;
    // Read before restore overwrites them. The layer is remembered by id because restore replaces
    // the layer objects.
    int64_t activeId = d.active ? d.active->id : 0;
    int64_t path = d.activePath;
    bool mask = d.editMask;
    restore(state);

    if (activeId != 0) {
        LayerPtr layer = d.find(activeId);
        if (layer && layer != d.active) {
            d.active = layer;
            d.editMask = mask && layer->mask;
            d.notifyLayers();
        }
    }
    if (path >= 0 && path < int64_t(d.paths.size()) && path != d.activePath) d.showPath(path);
}

// Removes the current step and all that follow it: at step 3 of 0 to 5 the document goes back to
// step 2, then 3, 4 and 5 are erased. The starting step cannot be deleted.
bool History::deleteStep() {
    if (shown >= 0 || pos <= 0) return false;
    int64_t p = pos;
    go(p - 1);
    // Checked again because callbacks run by go may have shortened the list.
    if (p < int64_t(states.size())) states.erase(states.begin() + p, states.end());
    changed();
    return true;
}

void History::restore(const DocStatePtr& statePtr) {
    // Held: callbacks may drop the step this state came from.
    DocStatePtr keep = statePtr;
    const DocState& state = *keep;
    Document& d = *doc;

    bool resized = d.width() != state.width || d.height() != state.height;
    // The old layers are kept until the end, where difference compares them with the restored ones
    // to find the area to redraw.
    std::vector<LayerPtr> before = std::move(d.layers);

    d.setSize(state.width, state.height);
    d.dpi = state.dpi;
    d.layers.clear();
    d.layers.reserve(state.layers.size());
    // Cloned again, so that painting on the document leaves the stored step unchanged and it can
    // be restored many times.
    for (const auto& layer : state.layers) d.layers.push_back(layer->clone());

    bool selectionChanged = d.selection != state.selection;
    d.selection = state.selection;
    d.guides = state.guides;

    // setWorkPath writes through to the active saved path. With none active, the restored paths
    // stay exactly as stored; the real index is set afterwards.
    d.activePath = -1;
    d.paths = state.paths;
    d.setWorkPath(state.workPath);
    d.activePath = state.activePath >= 0 && state.activePath < int64_t(d.paths.size()) ? state.activePath : -1;

    d.quickMask = state.quickMask ? state.quickMask->snapshot() : nullptr;
    d.channels.clear();
    d.channels.reserve(state.channels.size());
    for (const auto& channel : state.channels) d.channels.push_back(channel->clone());
    // Not part of a state, so the live index is kept unless the channel list has become too short
    // for it.
    if (d.editChannel >= int64_t(d.channels.size())) d.editChannel = -1;
    d.animation = state.animation ? state.animation->share() : nullptr;

    d.active = d.find(state.activeId);
    // Falls back to the topmost top-level layer, as the list runs bottom first.
    if (!d.active && !d.layers.empty()) d.active = d.layers.back();
    d.editMask = state.editMask && d.active && d.active->mask;

    // Picked ids are live state too; those whose layer is not in the restored tree are dropped.
    // The walk enters collapsed groups so that their hidden children stay picked.
    if (!d.picked.empty()) {
        std::unordered_set<int64_t> ids;
        for (const auto& entry : d.walk(true)) ids.insert(entry.layer->id);
        std::erase_if(d.picked, [&](int64_t id) { return !ids.contains(id); });
    }

    // Callbacks start here, after the document is complete. An unknown difference redraws
    // everything, an empty one redraws nothing.
    if (resized) {
        d.notifyResized();
        d.invalidateAll();
    } else if (auto area = difference(before, d.layers); !area) {
        d.invalidateAll();
    } else if (area->w >= 1 && area->h >= 1) {
        d.invalidate(*area);
    }
    d.notifyLayers();
    if (selectionChanged) d.notifySelection();
}

// Where two layer lists differ

namespace {

// A missing range object means the same as fully open ranges, so the two compare equal.
bool sameRanges(const Layer& a, const Layer& b) {
    const BlendRanges* x = a.blendIf.get();
    const BlendRanges* y = b.blendIf.get();
    if (x == y) return true;
    if (!x) return y->isOpen();
    if (!y) return x->isOpen();
    return x->v == y->v;
}

// Layers with effects never count as the same, which leads to a full redraw. Masks are compared
// here just for presence; their pixels are compared in difference.
bool sameSettings(const Layer& a, const Layer& b) {
    return a.id == b.id && a.kind() == b.kind() && a.visible == b.visible && a.opacity == b.opacity &&
           a.blend == b.blend && a.clip == b.clip && a.maskEnabled == b.maskEnabled && bool(a.mask) == bool(b.mask) &&
           !a.effects && !b.effects && a.fill == b.fill && sameRanges(a, b);
}

} // namespace

// Compares the lists position by position, descending into groups. No value means the change
// cannot be bounded and everything must be redrawn; an empty rectangle means no difference was
// found. Added, removed or reordered layers give no value, through the size or id check.
std::optional<RectI> History::difference(const std::vector<LayerPtr>& old, const std::vector<LayerPtr>& now) {
    if (old.size() != now.size()) return std::nullopt;
    RectI area;
    for (size_t i = 0; i < old.size(); ++i) {
        const Layer& a = *old[i];
        const Layer& b = *now[i];
        if (!sameSettings(a, b)) return std::nullopt;
        // Their pixels come from settings that the planes do not show.
        if (a.as<AdjustmentLayer>() || a.as<TextLayer>() || a.as<ShapeLayer>()) return std::nullopt;
        // A plane's background shows wherever it has no tile, so a new background
        // changes an area the tiles cannot tell, even when they are all shared.
        if (a.mask && b.mask && a.mask->background() != b.mask->background()) return std::nullopt;
        bool masksDiffer = a.mask && b.mask && !a.mask->sameAs(*b.mask);
        const auto* ra = a.as<RasterLayer>();
        const auto* rb = b.as<RasterLayer>();
        if (ra && rb) {
            if (bool(ra->depth) != bool(rb->depth)) return std::nullopt;
            if (ra->pixels->background() != rb->pixels->background()) return std::nullopt;
            if (ra->depth && ra->depth->background() != rb->depth->background()) return std::nullopt;
        }

        if (masksDiffer) area = area.unionWith(b.mask->differenceFrom(*a.mask));
        if (ra && rb) {
            area = area.unionWith(rb->pixels->differenceFrom(*ra->pixels));
            if (ra->depth && rb->depth && !ra->depth->sameAs(*rb->depth)) {
                // A change at {10, 10, 5, 5} grows to {8, 8, 9, 9}.
                RectI depth = rb->depth->differenceFrom(*ra->depth);
                // Relief lighting reaches two pixels past a changed height.
                if (!depth.isEmpty()) area = area.unionWith({depth.x - 2, depth.y - 2, depth.w + 4, depth.h + 4});
            }
        }
        const auto* ga = a.as<GroupLayer>();
        const auto* gb = b.as<GroupLayer>();
        if (ga && gb) {
            auto inner = difference(ga->children, gb->children);
            if (!inner) return std::nullopt;
            area = area.unionWith(*inner);
        }
    }
    return area;
}

// Snapshots

SnapshotPtr History::takeSnapshot(const std::string& name) {
    // Shares the state of the current step, so uncommitted changes are not in the snapshot. The
    // document itself is captured just when there is no state yet.
    DocStatePtr state = current();
    if (!state) state = capture(name);
    auto snap = std::make_shared<Snapshot>(name, state);
    snaps.push_back(snap);
    changed();
    return snap;
}

// Leaves pos and the steps as they are, so undo can return to them until a commit restarts the
// list.
bool History::showSnapshot(int64_t index) {
    if (index < 0 || index >= int64_t(snaps.size())) return false;
    shown = index;
    DocStatePtr state = snaps[size_t(index)]->state;
    restore(state);
    changed();
    return true;
}

// Deleting the shown snapshot puts the document back to the step at pos, if there is one. Deleting
// an earlier one shifts the index: with 3 shown, deleting 1 makes it 2.
void History::deleteSnapshot(int64_t index) {
    if (index < 0 || index >= int64_t(snaps.size())) return;
    snaps.erase(snaps.begin() + index);
    if (index == shown) {
        shown = -1;
        if (pos >= 0 && pos < int64_t(states.size())) {
            DocStatePtr state = states[size_t(pos)];
            restore(state);
        }
    } else if (index < shown) {
        --shown;
    }
    changed();
}

namespace {

// Length of the white space (tab or a Unicode space separator, never a line end)
// that starts at s[i], or 0.
size_t spaceAt(const std::string& s, size_t i) {
    // Reads as 0 past the end, so a sequence cut off there matches no space.
    auto byte = [&](size_t k) { return k < s.size() ? uint8_t(s[k]) : uint8_t(0); };
    uint8_t c = byte(i);
    if (c == ' ' || c == '\t') return 1;
    if (c == 0xC2 && byte(i + 1) == 0xA0) return 2;                        // U+00A0
    if (c == 0xE1 && byte(i + 1) == 0x9A && byte(i + 2) == 0x80) return 3; // U+1680
    if (c == 0xE2 && byte(i + 1) == 0x80) {
        uint8_t d = byte(i + 2);
        if ((d >= 0x80 && d <= 0x8A) || d == 0xAF) return 3; // U+2000-200A, U+202F
    }
    if (c == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) == 0x9F) return 3; // U+205F
    if (c == 0xE3 && byte(i + 1) == 0x80 && byte(i + 2) == 0x80) return 3; // U+3000
    return 0;
}

// For two spaces, "a b", a space and a tab, begin is 2 and end is 5, giving "a b" with its inner
// space kept. A string of white space alone gives an empty one.
std::string trimmed(const std::string& s) {
    size_t begin = 0;
    while (size_t n = spaceAt(s, begin)) begin += n;
    // From the front, remembering where the last run of white space began.
    size_t end = begin, i = begin;
    while (i < s.size()) {
        if (size_t n = spaceAt(s, i)) {
            i += n;
        } else {
            // Step over one whole UTF-8 sequence so a continuation byte is never taken as a start.
            ++i;
            while (i < s.size() && (uint8_t(s[i]) & 0xC0) == 0x80) ++i;
            end = i;
        }
    }
    return s.substr(begin, end - begin);
}

} // namespace

// A name that is blank after trimming is ignored. The snapshot object is changed in place, so
// holders of its pointer see the new name; the title of its state is unaffected.
void History::renameSnapshot(int64_t index, const std::string& name) {
    if (index < 0 || index >= int64_t(snaps.size())) return;
    std::string clean = trimmed(name);
    if (clean.empty()) return;
    snaps[size_t(index)]->name = clean;
    changed();
}

// Memory items

namespace {

// A plane of a state, named by its owner (a layer id or a channel index) and its role.
struct PlaneRef {
    int64_t owner;
    int role;
    // Borrowed from the state, which must outlive the reference.
    const Tiles* plane;
};

// The values index the counterpart array in keepWithinMemory, whose size must grow with a new
// role. The role also keeps the quick mask, owner 0, apart from channel 0.
enum Role { pixelsRole, depthRole, maskRole, quickMaskRole, channelRole };

void layerPlanes(const Layer& top, std::vector<PlaneRef>& out) {
    eachInTree(top, [&](const Layer& layer) {
        if (const auto* raster = layer.as<RasterLayer>()) {
            if (raster->pixels) out.push_back({layer.id, pixelsRole, raster->pixels.get()});
            if (raster->depth) out.push_back({layer.id, depthRole, raster->depth.get()});
        }
        if (layer.mask) out.push_back({layer.id, maskRole, layer.mask.get()});
    });
}

// Every plane of a state in the order of its memory items.
std::vector<PlaneRef> planesOf(const DocState& state) {
    std::vector<PlaneRef> out;
    for (const auto& layer : state.layers) layerPlanes(*layer, out);
    if (state.quickMask) out.push_back({0, quickMaskRole, state.quickMask.get()});
    for (size_t i = 0; i < state.channels.size(); ++i)
        if (state.channels[i]->pixels) out.push_back({int64_t(i), channelRole, state.channels[i]->pixels.get()});
    return out;
}

// An estimate from flat figures: two frames with three looks each give 64 + 2 * (64 + 48 * 3) =
// 480.
int64_t animationBytes(const Animation& animation) {
    int64_t n = 64;
    for (const auto& frame : animation.frames) n += 64 + 48 * int64_t(frame->looks.size());
    return n;
}

} // namespace

// A buffer shared by several planes is reported once for each, so callers must tell repeats apart
// by the address.
void History::each(const DocState& state, const std::function<void(const void*, int64_t)>& body) {
    for (const PlaneRef& ref : planesOf(state))
        for (const TilePtr& buffer : ref.plane->buffers()) body(buffer.get(), buffer->heldBytes());
    if (state.selection) body(state.selection.get(), state.selection->w * state.selection->h);
    if (state.animation) body(state.animation.get(), animationBytes(*state.animation));
}

// Counts the steps alone, not states held just by snapshots.
int64_t History::bytes() const {
    std::unordered_set<const void*> seen;
    int64_t total = 0;
    for (const auto& state : states)
        each(*state, [&](const void* id, int64_t size) {
            if (seen.insert(id).second) total += size;
        });
    return total;
}

// The items of the newest step that the step before it does not hold, each once.
// Planes the two steps share whole are passed over, and a tile held by a single
// plane can only be in the step before at the same position, so the full search
// of the step before is needed only for tiles that several planes share.
void History::keepWithinMemory() {
    if (states.size() < 2) {
        est = bytes();
    } else {
        const DocState& newest = *states.back();
        const DocState& before = *states[states.size() - 2];
        std::vector<PlaneRef> older = planesOf(before);
        // Finds, for each role, the plane the same owner had in the step before. A new layer has
        // none, so all its tiles become candidates.
        std::unordered_map<int64_t, const Tiles*> counterpart[5];
        for (const PlaneRef& ref : older) counterpart[ref.role].try_emplace(ref.owner, ref.plane);

        struct Candidate {
            TileEntry tile;
            bool found = false;
        };
        std::vector<Candidate> candidates;
        std::unordered_set<const void*> seen;
        for (const PlaneRef& ref : planesOf(newest)) {
            auto it = counterpart[ref.role].find(ref.owner);
            const Tiles* other = it == counterpart[ref.role].end() ? nullptr : it->second;
            if (other && ref.plane->sameAs(*other)) continue;
            for (TileEntry& entry : other ? ref.plane->allNotIn(*other) : ref.plane->all())
                if (seen.insert(entry.px.get()).second) candidates.push_back({std::move(entry)});
        }

        bool searchAll = false;
        for (Candidate& c : candidates) {
            // Tries the same tile position in every older plane, which also finds tiles that moved
            // to another owner, as when a layer is duplicated.
            for (const PlaneRef& ref : older)
                if (ref.plane->stored(c.tile.tx, c.tile.ty) == c.tile.px.get()) {
                    c.found = true;
                    break;
                }
            // Held by one plane's map and by this candidate only.
            if (!c.found && c.tile.px.use_count() > 2) searchAll = true;
        }
        if (searchAll) {
            // Points into candidates, which must not grow from here on.
            std::unordered_map<const void*, Candidate*> open;
            for (Candidate& c : candidates)
                if (!c.found) open.emplace(c.tile.px.get(), &c);
            each(before, [&](const void* id, int64_t) {
                if (auto it = open.find(id); it != open.end()) it->second->found = true;
            });
        }
        for (const Candidate& c : candidates)
            if (!c.found) est += c.tile.px->heldBytes();
        if (newest.selection && newest.selection != before.selection)
            est += newest.selection->w * newest.selection->h;
        if (newest.animation && newest.animation != before.animation) est += animationBytes(*newest.animation);
    }
    // Steps dropped elsewhere do not lower est, so it may run high; trimOldest counts afresh
    // before it drops anything.
    if (est > memoryLimit) trimOldest(nullptr);
}

// Counts how many steps hold each item, then drops steps from the front; an item's size leaves the
// total when its last holder goes. Stops at keep, which may be null for no such step.
void History::trimOldest(const DocStatePtr& keep) {
    struct Entry {
        int64_t count;
        int64_t size;
    };
    std::unordered_map<const void*, Entry> table;
    int64_t total = 0;
    // Lists each item once per step, so that the counts are of steps and not of planes.
    auto itemsOf = [](const DocState& state) {
        std::unordered_map<const void*, int64_t> items;
        each(state, [&](const void* id, int64_t size) { items.try_emplace(id, size); });
        return items;
    };
    for (const auto& state : states)
        for (const auto& [id, size] : itemsOf(*state)) {
            auto [it, fresh] = table.try_emplace(id, Entry{1, size});
            if (fresh)
                total += size;
            else
                ++it->second.count;
        }

    int64_t fewest = minSteps <= 0 ? 1 : minSteps;
    while (true) {
        if (int64_t(states.size()) <= fewest) break;
        // Trims to nine tenths of the limit, leaving room for further commits before the next
        // trim. Dividing first avoids overflow with a huge limit: 1005 gives 900 + 4 = 904.
        if (memoryLimit / 10 * 9 + memoryLimit % 10 * 9 / 10 >= total) break;
        if (states.front() == keep) break;
        for (const auto& [id, size] : itemsOf(*states.front())) {
            auto it = table.find(id);
            if (--it->second.count == 0) {
                total -= it->second.size;
                table.erase(it);
            }
        }
        dropOldest();
    }
    est = total;
}

// Applies the limits to the existing steps without ever dropping the one at pos. With ten steps,
// pos at 2 and a limit of 5, two steps go, eight remain and pos becomes 0.
void History::applyLimits() {
    if (states.empty()) return;
    DocStatePtr c = pos >= 0 && pos < int64_t(states.size()) ? states[size_t(pos)] : states.back();
    size_t n = states.size();
    int64_t limit = maxSteps <= 0 ? 1 : maxSteps;
    while (int64_t(states.size()) > limit && states.front() != c) dropOldest();
    if (memoryLimit > 0 && states.size() > 1) trimOldest(c);
    // Drops at the front shift the indexes, so the current step is found again by identity.
    auto at = std::find(states.begin(), states.end(), c);
    pos = at == states.end() ? int64_t(states.size()) - 1 : int64_t(at - states.begin());
    if (states.size() != n) changed();
}

} // namespace vintor
