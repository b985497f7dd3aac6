#include "VintorEngine/Model/Animation.hpp"

#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Core/Numbers.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace vintor {

std::optional<Animation::TweenWith> Animation::tweenWith(int64_t rawValue) {
    if (rawValue < 0 || rawValue > 3) return std::nullopt;
    return TweenWith(rawValue);
}

namespace {

void flatten(const std::vector<LayerPtr>& list, std::vector<LayerPtr>& out) {
    for (const auto& layer : list) {
        out.push_back(layer);
        if (auto* group = as<GroupLayer>(layer.get())) flatten(group->children, out);
    }
}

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
        if (entry != applied.end() && present == Offset{look.dx, look.dy}) continue;
        if (entry == applied.end() && look.dx == 0 && look.dy == 0) continue;
        shift(*layer, look.dx - present.x, look.dy - present.y);
        applied[layer->id] = {look.dx, look.dy};
    }
}

std::shared_ptr<Bitmap32> Animation::render(const std::vector<LayerPtr>& layers, int64_t width, int64_t height,
                                            int64_t index) const {
    // Clones share their planes copy-on-write, so changing their looks costs
    // little and the document never sees it.
    std::vector<LayerPtr> clones;
    clones.reserve(layers.size());
    for (const auto& layer : layers)
        if (layer) clones.push_back(layer->clone());
    if (!frames.empty()) {
        if (const AnimFramePtr& frame = frames[size_t(clampIndex(index, frames.size()))]) {
            std::vector<LayerPtr> flat = all(clones);
            std::erase(flat, nullptr);
            std::map<int64_t, Offset> offsets = applied;
            apply(flat, *frame, offsets);
        }
    }
    return Compositor::render(clones, RectI(0, 0, width, height));
}

void Animation::shift(Layer& layer, int64_t dx, int64_t dy) {
    if (dx == 0 && dy == 0) return;
    moveOwn(layer, dx, dy);
}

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
    frames.insert(frames.begin() + current + 1, frames[size_t(current)]->clone());
    ++current;
}

bool Animation::remove(Document& doc) {
    if (frames.size() < 2) return false;
    int64_t removed = clampIndex(current, frames.size());
    frames.erase(frames.begin() + removed);
    show(doc, std::max<int64_t>(removed - 1, 0));
    return true;
}

// JSON form

namespace {

constexpr size_t maxStoredFrames = 10'000;
constexpr double maxWhole = 1'000'000;
constexpr double maxDelay = 655;
constexpr int64_t maxLoops = 65'535;

// The member of exactly this key; parsed objects hold each key once.
const JSON* member(const JSON& object, std::string_view key) {
    const JSON::Object* pairs = JRead::object(&object);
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
    look.visible = whole(&(*v)[1]) != 0;
    look.opacity = std::clamp(JRead::real(&(*v)[2]).value_or(1), 0.0, 1.0);
    look.dx = whole(&(*v)[3]);
    look.dy = whole(&(*v)[4]);
    return std::make_pair(whole(&(*v)[0]), look);
}

AnimFramePtr readFrame(const JSON& element) {
    auto frame = std::make_shared<AnimFrame>();
    if (!JRead::object(&element)) return frame;
    frame->delay = std::clamp(JRead::real(member(element, "delay")).value_or(0), 0.0, maxDelay);
    if (const JSON::Array* looks = JRead::array(member(element, "looks")))
        for (const JSON& entry : *looks)
            if (auto look = readLook(entry)) frame->looks[look->first] = look->second;
    return frame;
}

} // namespace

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

std::shared_ptr<Animation> Animation::read(const JSON& object) {
    const JSON::Array* frameList = JRead::array(member(object, "frames"));
    if (!frameList || frameList->empty() || frameList->size() > maxStoredFrames) return nullptr;

    auto animation = std::make_shared<Animation>();
    animation->loops = std::clamp<int64_t>(whole(member(object, "loops")), 0, maxLoops);
    if (const JSON::Array* offsets = JRead::array(member(object, "applied")))
        for (const JSON& element : *offsets) {
            const JSON::Array* v = JRead::array(&element);
            if (!v || v->size() != 3) continue;
            animation->applied[whole(&(*v)[0])] = Offset{whole(&(*v)[1]), whole(&(*v)[2])};
        }
    animation->frames.reserve(frameList->size());
    for (const JSON& element : *frameList) animation->frames.push_back(readFrame(element));
    animation->current = clampIndex(whole(member(object, "current")), animation->frames.size());
    return animation;
}

// Frames from layers, reversing, tweening and small pictures: being built.
std::shared_ptr<Bitmap32> Animation::render(const Document& doc, int64_t index) const {
    return render(doc.layers, doc.width(), doc.height(), index);
}
std::shared_ptr<Bitmap32> Animation::renderSmall(const std::vector<LayerPtr>&, int64_t, int64_t, int64_t, int64_t,
                                                 int64_t) const {
    return nullptr;
}
bool Animation::withinBudget(int64_t, int64_t) { return true; }
void Animation::fromLayers(Document&, double) {}
void Animation::reverse(Document&) {}
int64_t Animation::tween(TweenWith, int64_t, bool, bool) { return 0; }

} // namespace vintor
