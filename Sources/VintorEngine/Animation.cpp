/*
 * Keeps a look for each layer in each frame (visibility, opacity and a whole-pixel offset) and
 * switches a document between frames by changing its layers in place. Offsets are baked into the
 * layers, so applied remembers how far each layer is displaced now, and showing a frame moves it
 * by the difference only. Edits flow from the document into the current frame through record, and
 * back out through show. Call record before show, or the next frame's looks overwrite unrecorded
 * changes to visibility and opacity.
 */
#include "VintorEngine/Animation.hpp"

#include "VintorEngine/Layers.hpp"
#include "VintorEngine/SmartObjects.hpp"
#include "VintorEngine/Vector.hpp"

#include <algorithm>
#include <unordered_set>

namespace vintor {

std::optional<Animation::TweenWith> Animation::tweenWith(int64_t rawValue) {
    if (rawValue < 0 || rawValue > 3) return std::nullopt;
    return TweenWith(rawValue);
}

namespace {

// Lists a group before its children, so groups get looks of their own as well as the layers inside
// them.
void flatten(const std::vector<LayerPtr>& list, std::vector<LayerPtr>& out) {
    for (const auto& layer : list) {
        out.push_back(layer);
        if (auto* group = dynamic_cast<GroupLayer*>(layer.get())) flatten(group->children, out);
    }
}

// Needs a count of at least 1: with 0 the upper bound would be -1, below the lower one, which
// std::clamp does not allow. Callers check the number of frames first.
int64_t clampIndex(int64_t index, size_t count) {
    return std::clamp<int64_t>(index, 0, int64_t(count) - 1);
}

} // namespace

std::vector<LayerPtr> Animation::all(const std::vector<LayerPtr>& layers) {
    std::vector<LayerPtr> out;
    flatten(layers, out);
    return out;
}

std::shared_ptr<Animation> Animation::start(const Document& doc) {
    auto animation = std::make_shared<Animation>();
    animation->frames.push_back(std::make_shared<AnimFrame>(0.0));
    animation->record(doc);
    return animation;
}

void Animation::record(const Document& doc) {
    if (frames.empty()) return;
    current = clampIndex(current, frames.size());
    AnimFrame& now = *frames[size_t(current)];

    std::vector<LayerPtr> layers = all(doc.layers);
    std::unordered_set<int64_t> ids;
    for (const auto& layer : layers) {
        ids.insert(layer->id);
        Offset offset = at(layer->id);
        LayerLook look{layer->visible, layer->opacity, offset.x, offset.y};
        now.looks[layer->id] = look;
        // try_emplace leaves existing looks alone, so only a layer new to a frame takes its
        // present look there.
        for (const auto& frame : frames) frame->looks.try_emplace(layer->id, look);
    }
    for (const auto& frame : frames) std::erase_if(frame->looks, [&](const auto& e) { return !ids.contains(e.first); });
    std::erase_if(applied, [&](const auto& e) { return !ids.contains(e.first); });
}

void Animation::show(Document& doc, int64_t index) {
    if (frames.empty()) return;
    current = clampIndex(index, frames.size());
    apply(all(doc.layers), *frames[size_t(current)], applied);
    doc.invalidateAll();
}

void Animation::apply(const std::vector<LayerPtr>& flat, const AnimFrame& frame, std::map<int64_t, Offset>& applied) {
    for (const auto& layer : flat) {
        auto found = frame.looks.find(layer->id);
        if (found == frame.looks.end()) continue;
        const LayerLook& look = found->second;
        layer->visible = look.visible;
        layer->opacity = look.opacity;

        auto entry = applied.find(layer->id);
        Offset present = entry == applied.end() ? Offset() : entry->second;
        // A layer with no entry counts as undisplaced. Otherwise only the difference is moved:
        // with 10 applied and 25 wanted, the shift is 15.
        if (entry != applied.end() && present == Offset{look.dx, look.dy}) continue;
        if (entry == applied.end() && look.dx == 0 && look.dy == 0) continue;
        shift(*layer, look.dx - present.x, look.dy - present.y);
        applied[layer->id] = {look.dx, look.dy};
    }
}

// Whatever holds a position has to move together here: pixels, depth, mask, text, shape, corners
// and frame. One left out would drift from the rest at each switch.
void Animation::shift(Layer& layer, int64_t dx, int64_t dy) {
    if (dx == 0 && dy == 0) return;
    if (auto* raster = dynamic_cast<RasterLayer*>(&layer)) {
        raster->pixels = raster->pixels->moved(dx, dy);
        if (raster->depth) raster->depth = raster->depth->moved(dx, dy);
    }
    if (layer.mask) layer.mask = layer.mask->moved(dx, dy);
    if (auto* text = dynamic_cast<TextLayer*>(&layer)) {
        text->text->x += double(dx);
        text->text->y += double(dy);
        Vector::movePath(*text->text, double(dx), double(dy));
    }
    if (auto* shape = dynamic_cast<ShapeLayer*>(&layer)) {
        shape->shape->x += double(dx);
        shape->shape->y += double(dy);
    }
    if (auto* smart = dynamic_cast<SmartObjectLayer*>(&layer))
        smart->corners = SmartObjects::moved(smart->corners, double(dx), double(dy));
    if (layer.frame) {
        layer.frame->x += double(dx);
        layer.frame->y += double(dy);
    }
}

// Only books the displacement and leaves the layer's content where it is.
void Animation::moved(const Layer& layer, int64_t dx, int64_t dy) {
    Offset& offset = applied[layer.id];
    offset.x += dx;
    offset.y += dy;
}

Animation::Offset Animation::at(int64_t id) const {
    auto it = applied.find(id);
    return it == applied.end() ? Offset() : it->second;
}

std::shared_ptr<Animation> Animation::clone() const {
    auto copy = std::make_shared<Animation>();
    copy->frames.reserve(frames.size());
    for (const auto& frame : frames) copy->frames.push_back(frame->clone());
    copy->current = current;
    copy->loops = loops;
    copy->applied = applied;
    return copy;
}

void Animation::duplicate() {
    if (frames.empty()) return;
    current = clampIndex(current, frames.size());
    // The copy goes right after the current frame and becomes current. Both look the same, so the
    // document needs no update.
    frames.insert(frames.begin() + current + 1, frames[size_t(current)]->clone());
    ++current;
}

bool Animation::remove(Document& doc) {
    if (frames.size() < 2) return false;
    int64_t removed = clampIndex(current, frames.size());
    frames.erase(frames.begin() + removed);
    // Shows the frame before the removed one: removing index 2 shows 1, and removing index 0 shows
    // the new first frame.
    show(doc, std::max<int64_t>(removed - 1, 0));
    return true;
}

} // namespace vintor
