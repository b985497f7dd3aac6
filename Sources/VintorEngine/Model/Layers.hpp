#pragma once

// The layer class tree: the settings every layer shares, the raster, group,
// adjustment and kept kinds, text, shape and smart-object layers, and the
// small records they own (frames, blend-if ranges, text and shape settings,
// smart-object sources and filters).

#include "VintorEngine/Pixels/Blend.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Core/JSON.hpp"

#include <array>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vintor {

class Adjustment;
class FilterKind;
class LayerEffects;
// A raster layer's rendered style; defined with the effects renderer.
struct FxResult;

class SmartObjectLayer;
class SmartSource;

using Bytes = std::vector<uint8_t>;
// Stored file bytes a layer carries only to write them back: never changed after
// reading, so copies of the layer share them.
using SharedBytes = std::shared_ptr<const Bytes>;

// Frames and blend-if ranges

// A layer's picture frame or artboard.
struct FrameSpec {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    bool ellipse = false;
    bool artboard = false;
    uint32_t back = 0;

    std::shared_ptr<FrameSpec> clone() const;
    // The frame rounded outward to whole pixels.
    RectI box() const;
    // A plane that shows the frame's inside (white) and hides the rest (black).
    std::shared_ptr<Tiles> mask(int64_t width, int64_t height) const;
};

// Blend-if ranges: four channels (grey, red, green, blue) x this layer and the
// layers below x (black low, black high, white low, white high).
struct BlendRanges {
    using Bytes32 = std::array<uint8_t, 32>;
    struct Range {
        int b0;
        int b1;
        int w0;
        int w1;
        constexpr bool operator==(const Range&) const = default;
    };

    Bytes32 v = open();

    static constexpr Bytes32 open() {
        Bytes32 o{};
        for (size_t i = 0; i < o.size(); i += 4) o[i + 2] = o[i + 3] = 255;
        return o;
    }
    static constexpr size_t index(int channel, bool under) { return size_t(channel * 2 + (under ? 1 : 0)) * 4; }

    bool isOpen() const { return v == open(); }
    Range range(int channel, bool under) const;
    // Stores one group limited to 0-255 and ordered b0 <= b1 <= w0 <= w1.
    void set(int channel, bool under, int64_t b0, int64_t b1, int64_t w0, int64_t w1);
    // Puts every group back in order, as set would.
    void tidy();
    // The weight 0-255 with which own shows over below. Allocates nothing.
    int factor(uint32_t own, uint32_t below) const;
    std::shared_ptr<BlendRanges> clone() const;
};

// Layers

// Which class of the tree a layer is. Only asked at run time, never stored.
enum class LayerKind { raster, group, adjustment, kept, text, shape, smartObject };

// The settings every layer has. Fields are plain stored values; nothing here
// notifies anybody or renders anything.
class Layer {
public:
    virtual ~Layer() = default;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // 0 until a document numbers the layer. Ids and links are only compared and
    // copied here; numbering belongs to the document.
    int64_t id = 0;
    std::string name;
    bool visible = true;
    double opacity = 1;
    BlendMode blend = BlendMode::normal;
    bool clip = false;
    bool lockAlpha = false;
    bool lockPixels = false;
    bool lockMove = false;
    bool reference = false;
    // Grey plane; the low byte is the mask value (255 shows the layer).
    std::shared_ptr<Tiles> mask;
    bool maskEnabled = true;
    std::shared_ptr<LayerEffects> effects;
    double fill = 1;
    // None means fully open.
    std::shared_ptr<BlendRanges> blendIf;
    // 0 is unlinked; layers with the same non-zero number are linked.
    int64_t link = 0;
    std::shared_ptr<FrameSpec> frame;
    // Keys of the stored layer record the reader did not interpret, as a JSON
    // object (null when there are none; pairs() is empty either way), written
    // back unchanged. Parsed values are immutable, so copies share them.
    JSON kept;
    // The same for nested records ("text", "shape", "effects", "adjust",
    // "photoshopRead"), each value a JSON object.
    std::map<std::string, JSON> keptIn;

    // Same id and settings; planes shared copy-on-write, records deep-copied.
    virtual std::shared_ptr<Layer> clone() const = 0;
    virtual LayerKind kind() const = 0;
    // Whether a layer of kind k is one of this class; each class answers for itself.
    static constexpr bool holds(LayerKind) { return true; }
    // This layer as a T when its kind is one of T's, else null. RasterLayer answers
    // for raster, text, shape and smart-object layers.
    template <class T>
    T* as() {
        return T::holds(kind()) ? static_cast<T*>(this) : nullptr;
    }
    template <class T>
    const T* as() const {
        return T::holds(kind()) ? static_cast<const T*>(this) : nullptr;
    }
    // Copies the base settings (id included) onto to; returns to.
    void copySettings(Layer& to) const;
    template <class L>
    std::shared_ptr<L> copySettings(std::shared_ptr<L> to) const {
        copySettings(static_cast<Layer&>(*to));
        return to;
    }
    // The area the layer's own content covers, in canvas pixels.
    virtual RectI bounds() const { return {}; }
    // opacity and fill as 0-255, rounded half to even; NaN gives 0.
    int opacity255() const { return to255(opacity); }
    int fill255() const { return to255(fill); }
    virtual std::string typeName() const { return "raster"; }

    static int to255(double value);

protected:
    Layer() = default;
};

using LayerPtr = std::shared_ptr<Layer>;

// clone() typed as the class of the layer it is called on.
template <class L>
std::shared_ptr<L> cloned(const L& layer) {
    return std::static_pointer_cast<L>(layer.clone());
}

using Corners = std::array<double, 8>;

namespace SmartObjects {
// The corners with dx added to every x and dy to every y.
Corners moved(const Corners& corners, double dx, double dy);
} // namespace SmartObjects

class RasterLayer : public Layer {
public:
    RasterLayer() = default;

    std::shared_ptr<Tiles> pixels = std::make_shared<Tiles>(0u);
    // Paint height of thick paint (alpha channel); plain raster layers only.
    std::shared_ptr<Tiles> depth;
    // Written by the effects renderer, possibly on worker threads: take fxLock.
    std::shared_ptr<FxResult> fxCache;
    mutable std::mutex fxLock;

    std::shared_ptr<Layer> clone() const override;
    LayerKind kind() const override { return LayerKind::raster; }
    static constexpr bool holds(LayerKind k) {
        return k == LayerKind::raster || k == LayerKind::text || k == LayerKind::shape || k == LayerKind::smartObject;
    }
    RectI bounds() const override { return pixels->bounds(); }
    // A smart object with this layer's settings and a snapshot of its pixels.
    virtual std::shared_ptr<SmartObjectLayer> toSmartObject(std::shared_ptr<SmartSource> source,
                                                            const Corners& corners) const;

protected:
    // What every subclass's clone shares: base settings and a pixel snapshot.
    void copyRasterTo(RasterLayer& to) const;
};

class GroupLayer final : public Layer {
public:
    GroupLayer() { blend = BlendMode::passThrough; }

    // Bottom to top.
    std::vector<std::shared_ptr<Layer>> children;
    bool expanded = true;

    // Clones the whole subtree.
    std::shared_ptr<Layer> clone() const override;
    LayerKind kind() const override { return LayerKind::group; }
    static constexpr bool holds(LayerKind k) { return k == LayerKind::group; }
    // Union of the children's bounds; the group's own mask, frame and style do not enter.
    RectI bounds() const override;
    std::string typeName() const override { return "group"; }
};

// The layer followed, for a group, by the tree of each child, bottom to top.
std::vector<LayerPtr> subtree(const LayerPtr& layer);
// Whether a layer anywhere in these layers' trees has its position locked.
bool anyMoveLocked(const std::vector<LayerPtr>& layers);
// The layer of this id in these layers' trees, looked for bottom first and a group
// before its children (a recorded state's layers as well as a document's); null when none.
LayerPtr findById(const std::vector<LayerPtr>& layers, int64_t id);

class AdjustmentLayer final : public Layer {
public:
    // A "brightness" adjustment with its defaults.
    AdjustmentLayer();
    // Holds the adjustment given (not copied).
    explicit AdjustmentLayer(std::shared_ptr<Adjustment> adjustment);

    std::shared_ptr<Adjustment> adjust;

    std::shared_ptr<Layer> clone() const override;
    LayerKind kind() const override { return LayerKind::adjustment; }
    static constexpr bool holds(LayerKind k) { return k == LayerKind::adjustment; }
    // Acts on the whole canvas, so it covers nothing of its own.
    RectI bounds() const override { return {}; }
    std::string typeName() const override { return "adjust"; }
};

// A layer of a kind the engine does not edit, kept to be written back.
class KeptLayer final : public Layer {
public:
    KeptLayer() = default;

    // The stored record's type, written back as it was.
    std::string type = "unknown";
    // Its own zip entries by folder ("px", "depth", "lut"), never interpreted; they
    // follow the layer when its id changes.
    std::map<std::string, SharedBytes> entries;

    std::shared_ptr<Layer> clone() const override;
    LayerKind kind() const override { return LayerKind::kept; }
    static constexpr bool holds(LayerKind k) { return k == LayerKind::kept; }
    RectI bounds() const override { return {}; }
    std::string typeName() const override { return type; }
};

// Text and shape layers

struct TextSpec {
    std::string text;
    std::string font = "Segoe UI";
    double size = 48;
    uint32_t color = 0xFF000000;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    // 0 left, 1 centre, 2 right, 3 justified (last line left), 4 justified all.
    int64_t align = 0;
    double x = 0;
    double y = 0;
    double leading = 1;
    double tracking = 0;
    // 0: point text; above 0: the width lines wrap in.
    double boxWidth = 0;
    double angle = 0;
    bool mirror = false;
    double baselineShift = 0;
    // 0 normal, 1 all caps, 2 small caps.
    int64_t caps = 0;
    // 0 the font's kerning pairs, 1 none.
    int64_t kerning = 0;
    double indentLeft = 0;
    double indentRight = 0;
    double indentFirst = 0;
    double spaceBefore = 0;
    double spaceAfter = 0;
    // 0 none, 1-15 the warp styles (textWarpNames).
    int64_t warp = 0;
    double warpBend = 0;
    double warpH = 0;
    double warpV = 0;
    bool warpVertical = false;
    // Flat x, y pairs of the polyline the text runs along.
    std::optional<std::vector<double>> onPath;
    double pathStart = 0;
    bool vertical = false;

    std::shared_ptr<TextSpec> clone() const { return std::make_shared<TextSpec>(*this); }
};

// Names of the warp styles by their number.
constexpr std::array<std::string_view, 16> textWarpNames = {
    "None", "Arc",         "Arc Lower",   "Arc Upper", "Arch", "Bulge", "Shell Lower", "Shell Upper",
    "Flag", "Wave",        "Fish",        "Rise",      "Fisheye", "Inflate", "Squeeze", "Twist",
};

enum class ShapeKind { rectangle, roundedRectangle, ellipse, line, polygon, star, triangle, arrow, heart, path };

constexpr std::array<ShapeKind, 10> shapeKindAllCases = {
    ShapeKind::rectangle, ShapeKind::roundedRectangle, ShapeKind::ellipse, ShapeKind::line,
    ShapeKind::polygon,   ShapeKind::star,             ShapeKind::triangle, ShapeKind::arrow,
    ShapeKind::heart,     ShapeKind::path,
};

// The name documents store, e.g. "RoundedRectangle".
std::string_view rawValue(ShapeKind k);
// Exact, case-sensitive match of a stored name; none otherwise.
std::optional<ShapeKind> shapeKindFromRaw(std::string_view raw);

struct ShapeSpec {
    ShapeKind kind = ShapeKind::rectangle;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    double radius = 16;
    int64_t sides = 5;
    double inset = 0.5;
    bool hasFill = true;
    bool hasStroke = false;
    uint32_t fill = 0xFF000000;
    uint32_t stroke = 0xFF000000;
    double strokeWidth = 4;
    double angle = 0;
    // Path text of a path shape.
    std::optional<std::string> pathData;
    bool mirror = false;

    std::shared_ptr<ShapeSpec> clone() const { return std::make_shared<ShapeSpec>(*this); }
};

class TextLayer final : public RasterLayer {
public:
    TextLayer() = default;

    std::shared_ptr<TextSpec> text = std::make_shared<TextSpec>();
    // Type-layer data of a layer read from a PSD file, as read.
    SharedBytes photoshop;
    // The settings as the PSD reader first made them from photoshop.
    std::shared_ptr<TextSpec> photoshopRead;
    // What of the stored type layer the settings do not express.
    std::optional<std::vector<std::string>> editNotes;

    std::shared_ptr<Layer> clone() const override;
    LayerKind kind() const override { return LayerKind::text; }
    static constexpr bool holds(LayerKind k) { return k == LayerKind::text; }
    std::string typeName() const override { return "text"; }
};

class ShapeLayer final : public RasterLayer {
public:
    ShapeLayer() = default;

    std::shared_ptr<ShapeSpec> shape = std::make_shared<ShapeSpec>();

    std::shared_ptr<Layer> clone() const override;
    LayerKind kind() const override { return LayerKind::shape; }
    static constexpr bool holds(LayerKind k) { return k == LayerKind::shape; }
    std::string typeName() const override { return "shape"; }
};

// Smart objects

// An embedded file shared by every layer placed from it, decoded at most once.
class SmartSource final {
public:
    // May throw; a throwing decoder is asked again 30 seconds after its failure.
    using Decoder = std::function<std::shared_ptr<Bitmap32>(const SmartSource&)>;
    using Clock = std::chrono::steady_clock;

    // The process-wide decoder; starts as SmartObjects::decode, set beside the
    // file readers (Files/Open/SmartDecode.cpp). Replace it before any source is
    // decoded: it affects only sources not yet decoded.
    static Decoder decoder;
    // The time the retry rule reads; replaceable for the same reasons.
    static std::function<Clock::time_point()> now;

    SmartSource();
    SmartSource(const SmartSource&) = delete;
    SmartSource& operator=(const SmartSource&) = delete;

    // A random UUID in lower case unless a reader sets another.
    std::string id;
    std::string fileName;
    // "PDF " and "SVG " pick those decoders.
    std::string fileType;
    Bytes data;
    // Size PDF and SVG sources are rendered to; 0 their own.
    int64_t width = 0;
    int64_t height = 0;
    int64_t page = 1;
    int64_t crop = -1;
    std::optional<Bytes> photoshopHead;
    std::optional<Bytes> photoshopTail;

    // The decoded picture, decoding it first if that is due; the same object on
    // every call once decoded. Callers must not change it. Any thread.
    std::shared_ptr<Bitmap32> pictureNow();
    bool canRedraw() { return pictureNow() != nullptr; }

    static constexpr std::chrono::seconds retryAfter{30};

private:
    std::shared_ptr<Bitmap32> picture;
    bool tried = false;
    std::optional<Clock::time_point> failedAt;
    std::mutex gate;
};

struct SmartFilter {
    // The filter kind it runs (a registered filter or a tonal filter).
    std::string id;
    std::string title;
    std::vector<double> values;
    bool on = true;
    uint32_t fore = 0xFF000000;
    uint32_t back = 0xFFFFFFFF;

    std::shared_ptr<SmartFilter> clone() const { return std::make_shared<SmartFilter>(*this); }
    // The registered filter of this id, else the tonal filter, else none.
    std::shared_ptr<const FilterKind> kind() const;
};

class SmartObjectLayer final : public RasterLayer {
public:
    // A placed-layer block of a PSD file ("SoLd", "SoLE", "PlLd"), as read.
    struct PhotoshopBlock {
        std::string key;
        SharedBytes data;
    };

    // A new source of its own.
    SmartObjectLayer();
    // Placed from source (null: a new one).
    explicit SmartObjectLayer(std::shared_ptr<SmartSource> source);

    // Shared with every copy of the layer.
    std::shared_ptr<SmartSource> source;
    // Top-left, top-right, bottom-right, bottom-left corner points as x, y pairs.
    Corners corners{};
    std::vector<PhotoshopBlock> photoshop;
    // Placed through a warp the renderer does not redo: its pixels stay as they are.
    bool warped = false;
    // Applied in list order.
    std::vector<std::shared_ptr<SmartFilter>> filters;
    bool filtersOn = true;

    std::shared_ptr<Layer> clone() const override;
    LayerKind kind() const override { return LayerKind::smartObject; }
    static constexpr bool holds(LayerKind k) { return k == LayerKind::smartObject; }
    bool canRedraw() const { return !warped && source->pictureNow() != nullptr; }
    std::array<std::pair<double, double>, 4> quad() const {
        return {{{corners[0], corners[1]}, {corners[2], corners[3]}, {corners[4], corners[5]}, {corners[6], corners[7]}}};
    }
};

// Asking a layer's kind

// T with L's constness.
template <class T, class L>
using LayerLike = std::conditional_t<std::is_const_v<L>, const T, T>;

// The layer as a T when its kind is one of T's, else null; shares ownership with layer.
template <class T, class L>
    requires std::derived_from<std::remove_const_t<L>, Layer>
std::shared_ptr<LayerLike<T, L>> as(const std::shared_ptr<L>& layer) {
    auto* typed = layer ? layer->template as<T>() : nullptr;
    return typed ? std::shared_ptr<LayerLike<T, L>>(layer, typed) : nullptr;
}

// The same for a plain pointer, which may be null.
template <class T, class L>
    requires std::derived_from<std::remove_const_t<L>, Layer>
LayerLike<T, L>* as(L* layer) {
    return layer ? layer->template as<T>() : nullptr;
}

template <class... F>
struct LayerOverloads : F... {
    using F::operator()...;
};

// Calls the overload for the layer's own class: one taking a base (RasterLayer&,
// Layer&) serves the kinds no closer overload takes. A generic (auto&) overload
// would take every kind before such a base, so use Layer& for "all the rest".
// The switch names every kind, so a new kind fails the build here until handled.
template <class L, class... F>
    requires std::same_as<std::remove_const_t<L>, Layer>
decltype(auto) visit(L& layer, F&&... overloads) {
    LayerOverloads<std::decay_t<F>...> call{std::forward<F>(overloads)...};
    switch (layer.kind()) {
    case LayerKind::raster: return call(static_cast<LayerLike<RasterLayer, L>&>(layer));
    case LayerKind::group: return call(static_cast<LayerLike<GroupLayer, L>&>(layer));
    case LayerKind::adjustment: return call(static_cast<LayerLike<AdjustmentLayer, L>&>(layer));
    case LayerKind::kept: return call(static_cast<LayerLike<KeptLayer, L>&>(layer));
    case LayerKind::text: return call(static_cast<LayerLike<TextLayer, L>&>(layer));
    case LayerKind::shape: return call(static_cast<LayerLike<ShapeLayer, L>&>(layer));
    case LayerKind::smartObject: return call(static_cast<LayerLike<SmartObjectLayer, L>&>(layer));
    }
    std::abort();
}

// Calls f on the layer, then, for a group, on each child's tree bottom to top: the
// order of subtree().
template <class L, class F>
    requires std::same_as<std::remove_const_t<L>, Layer>
void eachInTree(L& layer, F&& f) {
    f(layer);
    if (auto* group = layer.template as<GroupLayer>())
        for (const LayerPtr& child : group->children)
            if (child) eachInTree(*child, f);
}

// Whether test holds for the layer or any layer of its tree, asked in the same order and
// no further than the first that holds.
template <class F>
bool anyInTree(const Layer& layer, F&& test) {
    if (test(layer)) return true;
    if (const auto* group = layer.as<GroupLayer>())
        for (const LayerPtr& child : group->children)
            if (child && anyInTree(*child, test)) return true;
    return false;
}

// What a layer carries itself (a group's children are not its own)

// Hands each pixel plane of the layer to replace(plane, flattens) and keeps the plane it
// gives: the pixels and depth of the kinds with pixels, then the mask (flattens true).
template <class F>
void replacePlanes(Layer& layer, F&& replace) {
    if (auto* raster = layer.as<RasterLayer>()) {
        raster->pixels = replace(*raster->pixels, false);
        if (raster->depth) raster->depth = replace(*raster->depth, false);
    }
    if (layer.mask) layer.mask = replace(*layer.mask, true);
}

// Moves the layer's planes, text, shape, smart-object corners and frame by whole pixels.
// Every plane is replaced, even for a move of nothing.
void moveOwn(Layer& layer, int64_t dx, int64_t dy);

// What moveOwn changes of one layer, taken before a move so that putting it back and
// moving again never adds up rounding.
struct OwnPlace {
    std::shared_ptr<Tiles> pixels;
    std::shared_ptr<Tiles> depth;
    std::shared_ptr<Tiles> mask;
    // The text or shape position; 0 for other layers.
    double x = 0;
    double y = 0;
    std::optional<std::vector<double>> textPath;
    std::optional<Corners> corners;
    std::optional<std::pair<double, double>> frame;

    static OwnPlace of(const Layer& layer);
    // Puts back what was taken; the layer's other settings stay as they are.
    void restore(Layer& layer) const;
};

} // namespace vintor
