#pragma once

// A picture's frame animation: per frame and layer a look (visibility,
// opacity, content offset), and the offsets by which layer content is moved now.
// Frames are recorded from the layers at every history commit.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Core/JSON.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vintor {

// How one layer looks in one frame.
struct LayerLook {
    bool visible = true;
    double opacity = 1;
    int64_t dx = 0;
    int64_t dy = 0;

    bool operator==(const LayerLook&) const = default;
};

class AnimFrame {
public:
    explicit AnimFrame(double delay = 0, std::map<int64_t, LayerLook> looks = {})
        : delay(delay), looks(std::move(looks)) {}

    // Seconds on screen in playback; 0 is no delay.
    double delay;
    // By layer id.
    std::map<int64_t, LayerLook> looks;

    std::shared_ptr<AnimFrame> clone() const { return std::make_shared<AnimFrame>(delay, looks); }
};

// A frame shared copy-on-write: undo steps and the document hold the same
// frame until one side edits it, so a step costs only the frames it changed.
class AnimFramePtr {
public:
    AnimFramePtr() = default;
    AnimFramePtr(std::nullptr_t) {}
    AnimFramePtr(std::shared_ptr<AnimFrame> frame) : frame(std::move(frame)) {}

    const AnimFrame* operator->() const { return frame.get(); }
    const AnimFrame& operator*() const { return *frame; }
    const AnimFrame* get() const { return frame.get(); }
    explicit operator bool() const { return bool(frame); }
    // The frame to change, copied first when anyone else holds it.
    AnimFrame& edit() {
        if (frame.use_count() > 1) frame = frame->clone();
        return *frame;
    }

    bool operator==(const AnimFramePtr& other) const { return frame == other.frame; }
    bool operator==(std::nullptr_t) const { return !frame; }

private:
    std::shared_ptr<AnimFrame> frame;
};

class Animation;

// A frame made ready away from the document, so that showing it is a swap: copies
// of the layers looking as show() would leave them. Made on the main thread by
// Animation::prepare, finished on any thread, shown by Animation::showPrepared.
class PreparedFrame {
public:
    int64_t index = 0;
    // The copies, in the document's order; what showing the frame composes.
    std::vector<LayerPtr> layers;

    // Moves the copies' planes where the frame puts them; on any thread, once.
    void finish();

private:
    friend class Animation;
    struct Held {
        // The document's layer and the planes it held when copied.
        LayerPtr layer;
        std::shared_ptr<Tiles> pixels, depth, mask;
        // The copy's own plane objects, to be moved by (dx, dy) when moves.
        bool moves = false;
        int64_t dx = 0, dy = 0;
    };
    std::vector<Held> held;
    AnimFramePtr frame;
    std::map<int64_t, std::pair<int64_t, int64_t>> applied;
    bool finished = false;
};

class Animation {
public:
    struct Offset {
        int64_t x = 0;
        int64_t y = 0;
        bool operator==(const Offset&) const = default;
    };

    // The frame a tween goes towards from the current one.
    enum class TweenWith { next, previous, first, last };
    // None outside 0...3.
    static std::optional<TweenWith> tweenWith(int64_t rawValue);

    std::vector<AnimFramePtr> frames;
    // The frame the picture shows now.
    int64_t current = 0;
    // Playback repeats; 0 is forever.
    int64_t loops = 0;
    // By layer id: how far the layer's content is moved now; absent is (0, 0).
    std::map<int64_t, Offset> applied;

    // One frame recording the layers as they are now.
    static std::shared_ptr<Animation> start(const Document& doc);
    // The layers' present looks into the current frame; new layers into every
    // frame; looks and offsets of layers no longer in the tree dropped.
    void record(const Document& doc);
    // Makes the clamped index current, makes the layers look like it and invalidates everything.
    void show(Document& doc, int64_t index);
    static void apply(const std::vector<LayerPtr>& flat, const AnimFrame& frame, std::map<int64_t, Offset>& applied);
    // Clones of the layers looking as the clamped frame shows them, relative to
    // the offsets applied now; the given layers stay as they are.
    std::vector<LayerPtr> framed(const std::vector<LayerPtr>& layers, int64_t index) const;
    // The clamped frame made ready to be shown by showPrepared; none for a tree it
    // cannot copy that way (groups, layers other than plain raster and adjustment
    // ones, layer styles or frames).
    std::shared_ptr<PreparedFrame> prepare(const Document& doc, int64_t index);
    // As show(doc, prepared.index), taking the finished copies' moved planes instead of
    // moving them again; false, and nothing done, when the document no longer holds
    // what was copied or the frame has changed since.
    bool showPrepared(Document& doc, PreparedFrame& prepared);
    // The layers composited over (0, 0, width, height) as the clamped frame shows
    // them, relative to the offsets applied now; the layers themselves are left
    // as they are. Without frames, the layers as they are. The two renders are
    // the compositor's, defined beside it (Render/ModelRenders.cpp).
    std::shared_ptr<Bitmap32> render(const std::vector<LayerPtr>& layers, int64_t width, int64_t height,
                                     int64_t index) const;
    // The document's layers at its size.
    std::shared_ptr<Bitmap32> render(const Document& doc, int64_t index) const;
    // A small picture of the frame, about width x height, through the
    // compositor's reduced render, so memory follows the small picture.
    std::shared_ptr<Bitmap32> renderSmall(const std::vector<LayerPtr>& layers, int64_t docWidth, int64_t docHeight,
                                          int64_t index, int64_t width, int64_t height) const;

    // Frames x layers looks are kept, and never more frames than this; past
    // it, adding frames refuses and a file opens without its animation.
    static constexpr int64_t lookBudget = 5'000'000;
    // Tests pass a smaller budget through the same checks.
    static bool withinBudget(int64_t frames, int64_t layers, int64_t budget = lookBudget);
    // Whether the JSON form fits the budget over that many layers: its frames,
    // and the looks it stores, counted before anything is built.
    static bool fits(const JSON& object, int64_t layers, int64_t budget = lookBudget);

    // One frame per top-level layer, bottom to top, each showing that layer
    // alone; then shows the first.
    void fromLayers(Document& doc, double delay);
    // The frame order reversed; the shown frame stays shown and current.
    void reverse(Document& doc);
    // Inserts count in-between frames from the current frame towards the one
    // `with` names; 0 when refused. The current frame and the layers stay.
    int64_t tween(TweenWith with, int64_t count, bool position, bool opacity);
    // Moves the layer's content (planes, anchors, corners, frame) by whole pixels.
    static void shift(Layer& layer, int64_t dx, int64_t dy);
    // Notes that someone else moved the layer's content.
    void moved(const Layer& layer, int64_t dx, int64_t dy);
    // Every layer of the tree, a group directly before its children.
    static std::vector<LayerPtr> all(const std::vector<LayerPtr>& layers);
    Offset at(int64_t id) const;
    // A deep copy sharing nothing that a later edit could change.
    std::shared_ptr<Animation> clone() const;
    // A copy holding the same frames, each copied only when one side edits it.
    std::shared_ptr<Animation> share() const;
    // A copy of the current frame after it, made current.
    void duplicate();
    // Removes the current frame unless it is the only one, then shows the one before.
    // (`delete` is a C++ keyword.)
    bool remove(Document& doc);

    // The form stored under "animation" in a native document.
    JSON json() const;
    // Appends the text of json() in its compact form without building the
    // value tree, so a picture at the look budget fits the description a
    // native file may hold.
    void write(std::string& out) const;
    // The bytes write puts out for one frame (null: a frame without looks).
    static int64_t frameTextSize(const AnimFrame* frame);
    // The bytes write puts out; once the count passes most it stops and gives
    // a number above most.
    int64_t textSize(int64_t most = INT64_MAX) const;
    // What a read had to leave out: elements present but of no usable shape.
    struct Unread {
        // Frames that are not records, or whose looks are not a list: they open empty.
        int64_t frames = 0;
        // Looks of a frame that are not [id, visible, opacity, dx, dy].
        int64_t looks = 0;
        // Content offsets that are not [id, x, y], or a list of them that is not a list.
        int64_t offsets = 0;
    };
    // None when "frames" is missing, not an array or empty, or the form does
    // not fit the budget without layers; every other unusable value falls
    // back to its default, counted in unread when it is given.
    static std::shared_ptr<Animation> read(const JSON& object, Unread* unread = nullptr);
};

using AnimationPtr = std::shared_ptr<Animation>;

} // namespace vintor
