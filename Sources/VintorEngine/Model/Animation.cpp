/*
 * Keeps a list of frames, each a map from layer id to that layer's visibility, opacity and offset,
 * and puts them onto a document's layers. The member applied holds how far each layer's planes are
 * already shifted, so showing a frame moves them only by the difference. record copies the layers'
 * state into the current frame, and show writes a frame back. prepare, finish and showPrepared do
 * the same work as show in three steps, in that order, with the plane moves made on clones
 * beforehand. The rest edits the frame list, blends new frames between two others, and reads,
 * writes and measures the JSON form.
 */
#include "VintorEngine/Model/Animation.hpp"

#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Core/Numbers.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace vintor {

std::optional<Animation::TweenWith> Animation::tweenWith(int64_t rawValue) {
    // The range is tested before the cast, so a stray number gives none and not an enumerator
    // without a name.
    if (rawValue < 0 || rawValue > 3) return std::nullopt;
    return TweenWith(rawValue);
}

namespace {

// Depth first: a group comes right before its own children, at any nesting depth.
void flatten(const std::vector<LayerPtr>& list, std::vector<LayerPtr>& out) {
    for (const auto& layer : list) {
        out.push_back(layer);
        if (auto* group = as<GroupLayer>(layer.get())) flatten(group->children, out);
    }
}

// Needs count of at least 1, because with 0 the upper bound would be -1, below the lower one,
// which std::clamp does not allow; callers rule out an empty list first. Of 3 frames, index 7
// gives 2 and -1 gives 0.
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
    // The frame must be in the list before record runs, which returns at once when there are none.
    animation->frames.push_back(std::make_shared<AnimFrame>(0.0));
    animation->record(doc);
    return animation;
}

namespace {

// Whether the frame holds a look for exactly these ids (ascending, unique).
bool looksAtExactly(const AnimFrame& frame, const std::vector<int64_t>& ids) {
    // Equal sizes keep the id iterator within its range in the loop below; both sequences ascend,
    // so one pass in step compares them.
    if (frame.looks.size() != ids.size()) return false;
    auto id = ids.begin();
    for (const auto& entry : frame.looks)
        if (entry.first != *id++) return false;
    return true;
}

} // namespace

// Every commit runs this, so frames already complete are only read: a frame
// is copied or changed only when its looks differ from what it should hold.
void Animation::record(const Document& doc) {
    if (frames.empty()) return;
    current = clampIndex(current, frames.size());

    std::map<int64_t, LayerLook> now;
    for (const auto& layer : all(doc.layers)) {
        // A layer does not carry its own offset, so it comes from applied.
        Offset offset = at(layer->id);
        now[layer->id] = LayerLook{layer->visible, layer->opacity, offset.x, offset.y};
    }
    std::vector<int64_t> ids;
    ids.reserve(now.size());
    for (const auto& entry : now) ids.push_back(entry.first);

    for (size_t i = 0; i < frames.size(); ++i) {
        const AnimFramePtr& frame = frames[i];
        if (int64_t(i) == current) {
            // The current frame takes the layers' state whole, so what was edited in the document
            // becomes part of this frame.
            if (frame->looks != now) frames[i].edit().looks = now;
            continue;
        }
        if (looksAtExactly(*frame, ids)) continue;
        // Other frames only have their set of layers brought up to date. With looks for 1 and 2
        // and layers 2 and 3 in the document, look 1 goes, look 2 stays as it was because
        // try_emplace leaves existing keys alone, and 3 gets its present look.
        auto& looks = frames[i].edit().looks;
        std::erase_if(looks, [&](const auto& e) { return !now.contains(e.first); });
        for (const auto& [id, look] : now) looks.try_emplace(id, look);
    }
    // Offsets of layers no longer in the document go too, so applied does not outgrow the layer
    // list.
    std::erase_if(applied, [&](const auto& e) { return !now.contains(e.first); });
}

// Overwrites visibility, opacity and position of the layers the frame has looks for, so changes to
// them that should last must go through record first.
void Animation::show(Document& doc, int64_t index) {
    if (frames.empty()) return;
    current = clampIndex(index, frames.size());
    apply(all(doc.layers), *frames[size_t(current)], applied);
    doc.invalidateAll();
}

void Animation::apply(const std::vector<LayerPtr>& flat, const AnimFrame& frame, std::map<int64_t, Offset>& applied) {
    for (const auto& layer : flat) {
        auto found = frame.looks.find(layer->id);
        // A layer the frame knows nothing of stays as it is.
        if (found == frame.looks.end()) continue;
        const LayerLook& look = found->second;
        layer->visible = look.visible;
        layer->opacity = look.opacity;

        auto entry = applied.find(layer->id);
        // No entry means the planes were never shifted, which is a present offset of zero.
        Offset present = entry == applied.end() ? Offset() : entry->second;
        if (entry != applied.end() && present == Offset{look.dx, look.dy}) continue;
        // A layer that never moved and should not move gets no entry, which keeps applied to
        // layers that have been shifted.
        if (entry == applied.end() && look.dx == 0 && look.dy == 0) continue;
        // The look holds a total offset, not a step: with 3 applied and a dx of 10 the planes move
        // by 7, and 10 is then stored as the new total.
        shift(*layer, look.dx - present.x, look.dy - present.y);
        applied[layer->id] = {look.dx, look.dy};
    }
}

namespace {

// What the compositor reads of a layer besides its planes, visibility and opacity.
bool sameComposite(const Layer& a, const Layer& b) {
    // blendIf, effects and frame are compared by presence only, and effects with none switched on
    // count as absent.
    return a.blend == b.blend && a.clip == b.clip && a.fill == b.fill && a.maskEnabled == b.maskEnabled &&
           bool(a.blendIf) == bool(b.blendIf) && bool(a.effects && a.effects->any()) == bool(b.effects && b.effects->any()) &&
           bool(a.frame) == bool(b.frame);
}

} // namespace

// Builds clones carrying the frame's looks and notes what the document held at that moment,
// changing neither the document nor the animation. Returns null when there are no frames or when a
// layer is null, is neither raster nor adjustment, or has a frame or active effects; show has no
// such limits. Since groups are refused, the top-level list is the whole list here.
std::shared_ptr<PreparedFrame> Animation::prepare(const Document& doc, int64_t index) {
    if (frames.empty()) return nullptr;
    auto out = std::make_shared<PreparedFrame>();
    out->index = clampIndex(index, frames.size());
    out->frame = frames[size_t(out->index)];
    // A copy of the offsets, because the distances worked out below hold only while applied stays
    // the same; showPrepared compares the two.
    for (const auto& [id, offset] : applied) out->applied[id] = {offset.x, offset.y};
    const AnimFrame& frame = *out->frame;
    for (const LayerPtr& layer : doc.layers) {
        if (!layer) return nullptr;
        const LayerKind kind = layer->kind();
        if ((kind != LayerKind::raster && kind != LayerKind::adjustment) || layer->frame ||
            (layer->effects && layer->effects->any()))
            return nullptr;
        LayerPtr copy = layer->clone();
        PreparedFrame::Held held;
        held.layer = layer;
        // Kept so that showPrepared can tell whether the layer's planes were replaced in the
        // meantime.
        if (const auto* raster = layer->as<RasterLayer>()) held.pixels = raster->pixels, held.depth = raster->depth;
        held.mask = layer->mask;
        // The same choices apply() makes.
        if (auto found = frame.looks.find(layer->id); found != frame.looks.end()) {
            const LayerLook& look = found->second;
            copy->visible = look.visible;
            copy->opacity = look.opacity;
            auto entry = applied.find(layer->id);
            const Offset present = entry == applied.end() ? Offset() : entry->second;
            // True in the two cases where apply skips the shift: the recorded offset already
            // matches, or there is none and the look asks for zero.
            const bool stays = entry != applied.end() ? present == Offset{look.dx, look.dy} : look.dx == 0 && look.dy == 0;
            if (!stays) {
                held.moves = true;
                // Only the distance is noted here; finish does the costly move.
                held.dx = look.dx - present.x, held.dy = look.dy - present.y;
            }
        }
        out->layers.push_back(std::move(copy));
        out->held.push_back(std::move(held));
    }
    return out;
}

// Moves the planes of the clones that need it. It must run before showPrepared, which refuses an
// unfinished frame, and a second call does nothing, so the planes are not shifted twice.
void PreparedFrame::finish() {
    if (finished) return;
    for (size_t i = 0; i < held.size(); ++i)
        if (held[i].moves)
            replacePlanes(*layers[i], [&](Tiles& plane, bool) { return plane.moved(held[i].dx, held[i].dy); });
    finished = true;
}

// Puts a prepared frame onto the document by swapping in the planes already moved. All checks come
// before the first write, so a false result leaves the document and the animation as they were and
// the caller can still use show.
bool Animation::showPrepared(Document& doc, PreparedFrame& prepared) {
    if (!prepared.finished || frames.empty() || prepared.index >= int64_t(frames.size()) ||
        !(frames[size_t(prepared.index)] == prepared.frame) || doc.layers.size() != prepared.held.size())
        return false;
    // With equal sizes, finding each present offset among the kept ones proves the two maps equal.
    if (applied.size() != prepared.applied.size()) return false;
    for (const auto& [id, offset] : applied) {
        auto kept = prepared.applied.find(id);
        if (kept == prepared.applied.end() || kept->second != std::make_pair(offset.x, offset.y)) return false;
    }
    for (size_t i = 0; i < doc.layers.size(); ++i) {
        const PreparedFrame::Held& held = prepared.held[i];
        const Layer& layer = *doc.layers[i];
        const auto* raster = layer.as<RasterLayer>();
        // An edit since prepare must stop the swap, because the clones' planes were made from the
        // old content and would undo it. Visibility and opacity are not compared, as the frame
        // sets them anyway.
        if (doc.layers[i] != held.layer || (raster ? raster->pixels : nullptr) != held.pixels ||
            (raster ? raster->depth : nullptr) != held.depth || layer.mask != held.mask ||
            !sameComposite(layer, *prepared.layers[i]))
            return false;
    }
    // From here on nothing is refused, and the writes match those of apply.
    current = prepared.index;
    const AnimFrame& frame = *prepared.frame;
    for (size_t i = 0; i < doc.layers.size(); ++i) {
        Layer& layer = *doc.layers[i];
        auto found = frame.looks.find(layer.id);
        if (found == frame.looks.end()) continue;
        const LayerLook& look = found->second;
        layer.visible = look.visible;
        layer.opacity = look.opacity;
        const PreparedFrame::Held& held = prepared.held[i];
        // Without a move the layer keeps its own planes, and applied needs no change.
        if (!held.moves) continue;
        const Layer& copy = *prepared.layers[i];
        if (auto* raster = layer.as<RasterLayer>()) {
            const auto* moved = copy.as<RasterLayer>();
            raster->pixels = moved->pixels;
            if (raster->depth) raster->depth = moved->depth;
        }
        if (layer.mask) layer.mask = copy.mask;
        // Must go with the plane swap: with a stale total, the next frame shown would shift the
        // layer by the wrong distance.
        applied[layer.id] = {look.dx, look.dy};
    }
    doc.invalidateAll();
    return true;
}

void Animation::shift(Layer& layer, int64_t dx, int64_t dy) {
    if (dx == 0 && dy == 0) return;
    moveOwn(layer, dx, dy);
}

// Only notes a move already made to the layer's planes elsewhere; it shifts nothing. The two must
// go together, since apply takes the difference from this total. The current frame's look gets the
// new offset at the next record.
void Animation::moved(const Layer& layer, int64_t dx, int64_t dy) {
    Offset& offset = applied[layer.id];
    offset.x += dx;
    offset.y += dy;
}

Animation::Offset Animation::at(int64_t id) const {
    auto it = applied.find(id);
    return it == applied.end() ? Offset() : it->second;
}

// Copies every frame, where share below copies only the list and goes on pointing to the same
// frames.
std::shared_ptr<Animation> Animation::clone() const {
    auto copy = std::make_shared<Animation>();
    copy->frames.reserve(frames.size());
    for (const auto& frame : frames) copy->frames.push_back(frame->clone());
    copy->current = current;
    copy->loops = loops;
    copy->applied = applied;
    return copy;
}

std::shared_ptr<Animation> Animation::share() const { return std::make_shared<Animation>(*this); }

void Animation::duplicate() {
    if (frames.empty()) return;
    current = clampIndex(current, frames.size());
    // The copy goes right after the current frame and becomes current: with current 1 of 3 frames
    // it lands at 2. The layers need no update, since both frames hold the same looks.
    frames.insert(frames.begin() + current + 1, frames[size_t(current)]->clone());
    ++current;
}

bool Animation::remove(Document& doc) {
    // The last frame cannot be removed, so a list with frames never becomes empty here.
    if (frames.size() < 2) return false;
    int64_t removed = clampIndex(current, frames.size());
    frames.erase(frames.begin() + removed);
    // Goes to the frame before the removed one: removing 2 shows 1, and removing 0 shows the frame
    // that has moved into its place.
    show(doc, std::max<int64_t>(removed - 1, 0));
    return true;
}

// JSON form

namespace {

constexpr double maxWhole = 1'000'000;
constexpr double maxDelay = 655;
constexpr int64_t maxLoops = 65'535;

// The member of exactly this key; parsed objects hold each key once.
const JSON* member(const JSON& object, std::string_view key) {
    const JSON::Object* pairs = JRead::object(&object);
    // A value that is no object has no members, so callers can look up a key without checking the
    // type first.
    if (!pairs) return nullptr;
    for (auto it = pairs->rbegin(); it != pairs->rend(); ++it)
        if (it->first == key) return &it->second;
    return nullptr;
}

// Any finite number, held within a million and cut toward zero; anything else 0.
int64_t whole(const JSON* value) {
    std::optional<double> d = JRead::real(value);
    return d ? toInt(std::clamp(*d, -maxWhole, maxWhole)) : 0;
}

// [id, visible, opacity, dx, dy]; none for any other shape.
std::optional<std::pair<int64_t, LayerLook>> readLook(const JSON& element) {
    const JSON::Array* v = JRead::array(&element);
    if (!v || v->size() != 5) return std::nullopt;
    LayerLook look;
    // For example [3,1,1.5,2.9,0] becomes id 3, visible, opacity held to 1, dx 2 and dy 0. An
    // opacity that is no number counts as 1, so a damaged value does not hide the layer.
    look.visible = whole(&(*v)[1]) != 0;
    look.opacity = std::clamp(JRead::real(&(*v)[2]).value_or(1), 0.0, 1.0);
    look.dx = whole(&(*v)[3]);
    look.dy = whole(&(*v)[4]);
    return std::make_pair(whole(&(*v)[0]), look);
}

// Gives a frame even for an element it cannot read, so the later frames and the stored current
// index keep their places. What was dropped is counted in unread.
AnimFramePtr readFrame(const JSON& element, Animation::Unread& unread) {
    auto frame = std::make_shared<AnimFrame>();
    if (!JRead::object(&element)) {
        ++unread.frames;
        return frame;
    }
    frame->delay = std::clamp(JRead::real(member(element, "delay")).value_or(0), 0.0, maxDelay);
    const JSON* looks = member(element, "looks");
    if (const JSON::Array* list = JRead::array(looks)) {
        for (const JSON& entry : *list) {
            // When an id occurs twice, the later look wins.
            if (auto look = readLook(entry)) frame->looks[look->first] = look->second;
            else ++unread.looks;
        }
    } else if (looks) {
        // A looks member of the wrong type counts as an unread frame; a missing one is simply a
        // frame without looks.
        ++unread.frames;
    }
    return frame;
}

} // namespace

// Builds the same members in the same order as write puts out as text, so a change to the form
// belongs in both, and in read.
JSON Animation::json() const {
    JSON::Array offsets;
    offsets.reserve(applied.size());
    for (const auto& entry : applied)
        offsets.push_back(JSON::array(
            {JSON::integer(entry.first), JSON::integer(entry.second.x), JSON::integer(entry.second.y)}));

    JSON::Array frameList;
    frameList.reserve(frames.size());
    for (const auto& frame : frames) {
        JSON::Array looks;
        double delay = 0;
        // A null frame is still written, with delay 0 and no looks, so the frames after it keep
        // their index.
        if (frame) {
            delay = frame->delay;
            looks.reserve(frame->looks.size());
            for (const auto& entry : frame->looks) {
                const LayerLook& look = entry.second;
                looks.push_back(JSON::array({JSON::integer(entry.first), JSON::integer(look.visible ? 1 : 0),
                                             JSON::real(look.opacity), JSON::integer(look.dx),
                                             JSON::integer(look.dy)}));
            }
        }
        frameList.push_back(JSON::object({{"delay", JSON::real(delay)}, {"looks", JSON::array(std::move(looks))}}));
    }

    return JSON::object({
        {"loops", JSON::integer(loops)},
        {"current", JSON::integer(current)},
        {"applied", JSON::array(std::move(offsets))},
        {"frames", JSON::array(std::move(frameList))},
    });
}

namespace {

// A short list of numbers: "[1,0,0.5,-2,3]".
void writeRow(std::string& out, std::initializer_list<JSON> values) {
    out += '[';
    bool first = true;
    for (const JSON& value : values) {
        if (!first) out += ',';
        first = false;
        value.write(out, 0);
    }
    out += ']';
}

void writeFrame(std::string& out, const AnimFrame* frame) {
    out += "{\"delay\":";
    JSON::real(frame ? frame->delay : 0).write(out, 0);
    out += ",\"looks\":[";
    if (frame) {
        bool first = true;
        for (const auto& [id, l] : frame->looks) {
            if (!first) out += ',';
            first = false;
            writeRow(out, {JSON::integer(id), JSON::integer(l.visible ? 1 : 0), JSON::real(l.opacity),
                           JSON::integer(l.dx), JSON::integer(l.dy)});
        }
    }
    out += "]}";
}

} // namespace

// Appends the text to out piece by piece without building a JSON tree for the whole animation,
// which may hold a look for every layer in every frame.
void Animation::write(std::string& out) const {
    out += "{\"loops\":";
    JSON::integer(loops).write(out, 0);
    out += ",\"current\":";
    JSON::integer(current).write(out, 0);
    out += ",\"applied\":[";
    bool first = true;
    for (const auto& [id, offset] : applied) {
        if (!first) out += ',';
        first = false;
        writeRow(out, {JSON::integer(id), JSON::integer(offset.x), JSON::integer(offset.y)});
    }
    out += "],\"frames\":[";
    for (size_t f = 0; f < frames.size(); ++f) {
        if (f > 0) out += ',';
        writeFrame(out, frames[f].get());
    }
    out += "]}";
}

// Measures by really writing the frame, so the size cannot drift from what write puts out.
int64_t Animation::frameTextSize(const AnimFrame* frame) {
    std::string text;
    writeFrame(text, frame);
    return int64_t(text.size());
}

// The length of the text write would give, as long as it is not above most. Counting stops once
// the size passes most, so a larger result says only that the text is too long, not how long it
// is.
int64_t Animation::textSize(int64_t most) const {
    std::string head;
    Animation bare;
    bare.loops = loops;
    bare.current = current;
    bare.applied = applied;
    // An animation without frames gives the text around them, both brackets of the frame list
    // included.
    bare.write(head);
    // Commas between the frames.
    int64_t size = int64_t(head.size()) + std::max<int64_t>(int64_t(frames.size()) - 1, 0);
    // Neighbouring frames often share one frame: its text is measured once.
    const AnimFrame* last = nullptr;
    int64_t lastSize = 0;
    for (size_t f = 0; f < frames.size() && size <= most; ++f) {
        // The test for the first frame matters when that frame is null: it would equal the initial
        // last and be counted with size 0.
        if (f == 0 || frames[f].get() != last) {
            last = frames[f].get();
            lastSize = frameTextSize(last);
        }
        size += lastSize;
    }
    return size;
}

// Tests a stored animation against the budget before any frame is built. The first test bounds
// frames times layers, and the second the looks really listed, which may be more than the layer
// count suggests. Without a frame list there is nothing to bound.
bool Animation::fits(const JSON& object, int64_t layers, int64_t budget) {
    const JSON::Array* frameList = JRead::array(member(object, "frames"));
    if (!frameList) return true;
    if (!withinBudget(int64_t(frameList->size()), layers, budget)) return false;
    int64_t stored = 0;
    for (const JSON& element : *frameList)
        if (const JSON::Array* looks = JRead::array(member(element, "looks"))) {
            stored += int64_t(looks->size());
            // Tested inside the loop, so the walk ends at the first frame that goes over.
            if (stored > budget) return false;
        }
    return true;
}

std::shared_ptr<Animation> Animation::read(const JSON& object, Unread* unread) {
    const JSON::Array* frameList = JRead::array(member(object, "frames"));
    // The layer count is not known here; withinBudget takes 0 as 1, so this bounds the number of
    // frames and of stored looks.
    if (!frameList || frameList->empty() || !fits(object, 0)) return nullptr;

    Unread ignored;
    // Lets the code below count without asking whether the caller wants the counts.
    Unread& left = unread ? *unread : ignored;
    auto animation = std::make_shared<Animation>();
    animation->loops = std::clamp<int64_t>(whole(member(object, "loops")), 0, maxLoops);
    const JSON* applied = member(object, "applied");
    if (const JSON::Array* offsets = JRead::array(applied)) {
        for (const JSON& element : *offsets) {
            const JSON::Array* v = JRead::array(&element);
            if (!v || v->size() != 3) {
                ++left.offsets;
                continue;
            }
            animation->applied[whole(&(*v)[0])] = Offset{whole(&(*v)[1]), whole(&(*v)[2])};
        }
    } else if (applied) {
        ++left.offsets;
    }
    animation->frames.reserve(frameList->size());
    for (const JSON& element : *frameList) animation->frames.push_back(readFrame(element, left));
    // Clamped only now, when the number of frames is known; the list is not empty, as clampIndex
    // requires.
    animation->current = clampIndex(whole(member(object, "current")), animation->frames.size());
    return animation;
}

std::shared_ptr<Bitmap32> Animation::render(const Document& doc, int64_t index) const {
    return render(doc.layers, doc.width(), doc.height(), index);
}

std::vector<LayerPtr> Animation::framed(const std::vector<LayerPtr>& layers, int64_t index) const {
    // Clones share their planes copy-on-write, so changing their looks costs
    // little and the document never sees it.
    std::vector<LayerPtr> clones;
    clones.reserve(layers.size());
    for (const auto& layer : layers)
        if (layer) clones.push_back(layer->clone());
    if (frames.empty()) return clones;
    if (const AnimFramePtr& frame = frames[size_t(clampIndex(index, frames.size()))]) {
        std::vector<LayerPtr> flat = Animation::all(clones);
        // Groups may hold null children, and apply dereferences each layer it is given.
        std::erase(flat, nullptr);
        // The clones' planes stand where the document's do, so apply must start from the same
        // offsets. It works on a copy, because the document's own layers do not move.
        std::map<int64_t, Animation::Offset> offsets = applied;
        Animation::apply(flat, *frame, offsets);
    }
    return clones;
}

bool Animation::withinBudget(int64_t frames, int64_t layers, int64_t budget) {
    if (frames <= 0) return true;
    // Dividing avoids the overflow that frames times layers could cause and gives the same answer.
    // With a budget of 100 and 7 layers the limit is 14: 14 frames need 98 looks, and 15 would
    // need 105.
    return frames <= budget / std::max<int64_t>(layers, 1);
}

// Replaces all frames by one for each top-level layer, in list order, in which that layer is the
// only top-level one shown. Opacity and offset are taken as they are now, so the layers do not
// move. At the end the first frame is shown, which changes visibility in the document.
void Animation::fromLayers(Document& doc, double delay) {
    const std::vector<LayerPtr> flat = all(doc.layers);
    const std::unordered_set<const Layer*> topLevel = [&] {
        std::unordered_set<const Layer*> set;
        for (const auto& layer : doc.layers) set.insert(layer.get());
        return set;
    }();
    frames.clear();
    frames.reserve(std::max<size_t>(doc.layers.size(), 1));
    for (const auto& top : doc.layers) {
        auto frame = std::make_shared<AnimFrame>(delay);
        // Layers inside groups keep their own visibility: only their group's frame shows them.
        for (const auto& layer : flat) {
            const bool shown = topLevel.contains(layer.get()) ? layer == top : layer->visible;
            const Offset offset = at(layer->id);
            frame->looks[layer->id] = LayerLook{shown, layer->opacity, offset.x, offset.y};
        }
        frames.push_back(std::move(frame));
    }
    // A document without layers still gets one frame, because show does nothing with an empty
    // list.
    if (frames.empty()) frames.push_back(std::make_shared<AnimFrame>(delay));
    show(doc, 0);
}

void Animation::reverse(Document& doc) {
    if (frames.empty()) return;
    // Held by pointer so that the frame on show can be found again after the reversal: with A, B,
    // C and A current, the list becomes C, B, A and current 2.
    const AnimFramePtr shown = frames[size_t(clampIndex(current, frames.size()))];
    std::reverse(frames.begin(), frames.end());
    const auto found = std::find(frames.begin(), frames.end(), shown);
    show(doc, found == frames.end() ? 0 : int64_t(found - frames.begin()));
}

namespace {

// Below 2 to the power 52, about 4.5e15, a double can still hold a half, so the rounding below
// stays meaningful, and the result fits int64_t with ease.
constexpr double maxTweenOffset = 4e15;

// Nearest whole number, halves to the even neighbour, whatever the rounding mode.
int64_t roundHalfEven(double value) {
    if (std::isnan(value)) return 0;
    value = std::clamp(value, -maxTweenOffset, maxTweenOffset);
    const double down = std::floor(value), rest = value - down;
    double r = down;
    // Adding 1 for a half only when the lower number is odd gives 2.5 as 2, 3.5 as 4 and -1.5 as
    // -2.
    if (rest > 0.5 || (rest == 0.5 && std::fmod(down, 2.0) != 0)) r = down + 1;
    return int64_t(r);
}

LayerLook between(const LayerLook& a, const LayerLook& b, double t, bool position, bool opacity) {
    const double u = 1 - t;
    // Starts from a, so whatever is not blended keeps the value of the starting frame.
    LayerLook look = a;
    if (opacity) {
        if (a.visible == b.visible) {
            look.opacity = a.opacity * u + b.opacity * t;
        } else {
            // The hidden side counts as fully transparent, so the layer fades in or out.
            look.visible = true;
            // From visible at opacity 1 to hidden, t = 0.25 gives 1 * 0.75 + 0 * 0.25 = 0.75.
            look.opacity = (a.visible ? a.opacity : 0) * u + (b.visible ? b.opacity : 0) * t;
        }
    }
    // NaN fails the comparison and becomes 0 like a negative value. This runs even when opacity is
    // not blended.
    look.opacity = look.opacity > 0 ? std::min(look.opacity, 1.0) : 0;
    if (position) {
        // From 0 to 10 at t = 1/3 this is about 3.33 and gives 3, as offsets are whole pixels.
        look.dx = roundHalfEven(double(b.dx) * t + double(a.dx) * u);
        look.dy = roundHalfEven(double(b.dy) * t + double(a.dy) * u);
    }
    return look;
}

} // namespace

// Inserts count frames blended between the current frame and the one named by with, and returns
// how many were added. The result is 0, with nothing changed, when count is below 1, there are
// fewer than two frames, or there is no frame on that side.
int64_t Animation::tween(TweenWith with, int64_t count, bool position, bool opacity) {
    const int64_t n = int64_t(frames.size());
    if (count < 1 || n < 2) return 0;
    const int64_t c = clampIndex(current, frames.size());
    int64_t from = 0, to = 0, at = 0;
    switch (with) {
    case TweenWith::next:
        if (c >= n - 1) return 0;
        // In each case at is from + 1, so the new frames follow the frame they start from. With
        // last they go at the very end, leading from the last frame back to the current one.
        from = c, to = c + 1, at = c + 1;
        break;
    case TweenWith::previous:
        if (c < 1) return 0;
        from = c - 1, to = c, at = c;
        break;
    case TweenWith::first:
        if (c < 1) return 0;
        from = c, to = 0, at = c + 1;
        break;
    case TweenWith::last:
        if (c >= n - 1) return 0;
        from = n - 1, to = c, at = n;
        break;
    }
    const AnimFrame& a = *frames[size_t(from)];
    const AnimFrame& b = *frames[size_t(to)];
    // Collects the ids of both frames, so a layer with a look in only one of them is not lost.
    std::map<int64_t, std::pair<const LayerLook*, const LayerLook*>> ends;
    for (const auto& [id, look] : a.looks) ends[id].first = &look;
    for (const auto& [id, look] : b.looks) ends[id].second = &look;

    std::vector<AnimFramePtr> made;
    made.reserve(size_t(count));
    for (int64_t k = 1; k <= count; ++k) {
        // Dividing by count + 1 leaves out both ends, which exist already: 3 new frames get t =
        // 0.25, 0.5 and 0.75.
        const double t = double(k) / double(count + 1);
        auto frame = std::make_shared<AnimFrame>(a.delay);
        for (const auto& [id, pair] : ends) {
            // A side without a look takes the other side's, so that layer stands still.
            const LayerLook& la = pair.first ? *pair.first : *pair.second;
            const LayerLook& lb = pair.second ? *pair.second : la;
            // ends is walked in ascending id order, so each look belongs at the end and the hint
            // is right.
            frame->looks.emplace_hint(frame->looks.end(), id, between(la, lb, t, position, opacity));
        }
        made.push_back(std::move(frame));
    }
    frames.insert(frames.begin() + at, made.begin(), made.end());
    current = c;
    // Keeps current on the same frame, so the document needs no redraw. With previous, current 2
    // and count 3, the frames go in at 2 and current becomes 5; in the other cases they go in
    // after it.
    if (current >= at) current += count;
    return count;
}

} // namespace vintor
