/*
 * Implements copying, lookup and moving for the layer tree, along with frame masks, blend ranges
 * and the decoding of smart object sources. Each clone() builds its own type and fills in the
 * shared part through copySettings() or copyRasterTo(), then adds its own fields; pixel planes are
 * passed on as snapshots, and a smart object's source is shared. The free functions at the end
 * walk groups recursively. moveOwn() shifts one layer's own contents, and OwnPlace records the
 * position beforehand so that restore() can put it back.
 */
#include "VintorEngine/Model/Layers.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Vector.hpp"
#include "VintorEngine/Pixels/Raster.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <tuple>

namespace vintor {

// FrameSpec

std::shared_ptr<FrameSpec> FrameSpec::clone() const { return std::make_shared<FrameSpec>(*this); }

// floorInt and ceilInt saturate at +-4e15 (NaN gives 0), so the differences cannot overflow.
RectI FrameSpec::box() const {
    // Rounds outwards so that partly covered pixels count: x = 10.4 with w = 5 gives left 10 and
    // right 16, so the box is 6 wide.
    int64_t left = floorInt(x), top = floorInt(y);
    int64_t right = ceilInt(x + w), bottom = ceilInt(y + h);
    return {left, top, right - left, bottom - top};
}

// The plane starts opaque black and the frame's area is painted white, with grey at an ellipse's
// edge. A frame wholly outside the grown canvas gives the plain black plane.
std::shared_ptr<Tiles> FrameSpec::mask(int64_t width, int64_t height) const {
    auto plane = std::make_shared<Tiles>(0xFF000000u);
    // Canvas sizes stay far below this; the cap keeps the grown canvas's arithmetic in range.
    constexpr int64_t sizeCap = int64_t(1) << 40;
    width = std::clamp<int64_t>(width, 0, sizeCap);
    height = std::clamp<int64_t>(height, 0, sizeCap);
    // The canvas is grown by its longer side in every direction: 100 x 50 becomes 300 x 250
    // starting at (-100, -100). Parts of the frame beyond that are cut off, which bounds the
    // coverage buffer below.
    int64_t m = std::max(width, height);
    RectI r = box().intersect({-m, -m, width + 2 * m, height + 2 * m});
    if (r.isEmpty()) return plane;

    if (!ellipse) {
        // A rectangle fills its whole rounded box, so its edges have no partial coverage.
        plane->fill(r, 0xFFFFFFFFu);
        return plane;
    }

    // The number of corners grows with the size, between 24 and 720: a 100 x 100 ellipse gets 400.
    auto n = int64_t(std::max(24.0, std::min(720.0, 2 * (w + h))));
    // The centre is relative to r but comes from the unclipped frame, so an ellipse cut by the
    // canvas limit keeps its shape and place.
    double cx = x - double(r.x) + w / 2, cy = y - double(r.y) + h / 2;
    Raster::Polygon polygon;
    polygon.reserve(size_t(n));
    for (int64_t i = 0; i < n; ++i) {
        double t = 2 * std::numbers::pi * double(i) / double(n);
        polygon.emplace_back(cx + std::cos(t) * w / 2, cy + std::sin(t) * h / 2);
    }
    // One byte per pixel, in rows of r.w; the loop below depends on this layout.
    std::vector<uint8_t> coverage = Raster::fillPolygon(r.w, r.h, polygon, true);

    // Converted a band of tile rows at a time, so a large frame never needs a whole-frame pixel block.
    for (int64_t top = 0; top < r.h; top += Tiles::size) {
        int64_t rows = std::min(Tiles::size, r.h - top);
        Bitmap32 band(r.w, rows);
        parallelFor(rows, 16, [&](int64_t y) {
            const uint8_t* src = coverage.data() + (top + y) * r.w;
            uint32_t* dst = band.row(y);
            // Multiplying by 0x010101 repeats the coverage in red, green and blue without a carry:
            // 128 gives 0xFF808080.
            for (int64_t i = 0; i < r.w; ++i) dst[i] = 0xFF000000u + uint32_t(src[i]) * 0x010101u;
        });
        plane->writeRect(r.x, r.y + top, band);
    }
    return plane;
}

// BlendRanges

BlendRanges::Range BlendRanges::range(int channel, bool under) const {
    size_t i = index(channel, under);
    return {v[i], v[i + 1], v[i + 2], v[i + 3]};
}

// Keeps b0 <= b1 <= w0 <= w1 within 0-255. Earlier values win: b1 is raised to b0, w1 to b1, and
// w0 is fitted between them last. For example (200, 100, 50, 40) becomes 200 four times.
void BlendRanges::set(int channel, bool under, int64_t b0, int64_t b1, int64_t w0, int64_t w1) {
    int64_t nb0 = std::clamp<int64_t>(b0, 0, 255);
    int64_t nb1 = std::clamp<int64_t>(std::max(b1, nb0), 0, 255);
    int64_t nw1 = std::clamp<int64_t>(std::max(w1, nb1), 0, 255);
    int64_t nw0 = std::min(nw1, std::max(w0, nb1));
    size_t i = index(channel, under);
    v[i] = uint8_t(nb0);
    v[i + 1] = uint8_t(nb1);
    v[i + 2] = uint8_t(nw0);
    v[i + 3] = uint8_t(nw1);
}

// Applies the same order as set() to every group already stored, for values that were written to
// the array directly. b0 is the anchor and never changes.
void BlendRanges::tidy() {
    for (size_t i = 0; i < v.size(); i += 4) {
        uint8_t b1 = std::max(v[i + 1], v[i]);
        uint8_t w1 = std::max(v[i + 3], b1);
        uint8_t w0 = std::min(w1, std::max(v[i + 2], b1));
        v[i + 1] = b1;
        v[i + 2] = w0;
        v[i + 3] = w1;
    }
}

namespace {

// The group at g is (0, 0, 255, 255).
inline bool groupOpen(const uint8_t* g) { return g[0] == 0 && g[1] == 0 && g[2] == 255 && g[3] == 255; }

// 0-256: how far channel value t lies inside the group's ramps.
inline int weight(const uint8_t* g, int t) {
    int b0 = g[0], b1 = g[1], w0 = g[2], w1 = g[3];
    if (t < b0 || t > w1) return 0;
    int k = 256;
    if (t < b1) k = ((t - b0) * 256) / std::max(1, b1 - b0);
    if (t > w0) k = std::min(k, ((w1 - t) * 256) / std::max(1, w1 - w0));
    return k;
}

// Channel 0 is the luminance; 1 to 3 are red, green and blue.
inline int channelValue(uint32_t p, int channel) {
    switch (channel) {
    case 0: return Px::lum(p);
    case 1: return Px::r(p);
    case 2: return Px::g(p);
    default: return Px::b(p);
    }
}

} // namespace

// Multiplies the weights of all four channels for both pixels into one factor of 0-255, and stops
// early once it reaches 0. Open groups are skipped; they would change nothing.
int BlendRanges::factor(uint32_t own, uint32_t below) const {
    int result = 255;
    int belowAlpha = Px::a(below);
    for (int c = 0; c < 4 && result > 0; ++c) {
        const uint8_t* mine = v.data() + index(c, false);
        if (!groupOpen(mine)) result = (result * weight(mine, channelValue(own, c))) >> 8;
        const uint8_t* under = v.data() + index(c, true);
        // A fully transparent pixel below has no colour to test, so it does not hide anything.
        if (!groupOpen(under) && belowAlpha != 0) {
            int k = weight(under, channelValue(below, c));
            // A half-transparent pixel below weakens its own test in proportion to its alpha. With
            // k = 128 and alpha 51 the weight is 256 - 128 * 51 / 255 = 231, so a result of 255
            // drops to 230 rather than 127.
            if (belowAlpha == 255)
                result = (result * k) >> 8;
            else
                result = (result * (256 - ((256 - k) * belowAlpha) / 255)) >> 8;
        }
    }
    return result;
}

std::shared_ptr<BlendRanges> BlendRanges::clone() const { return std::make_shared<BlendRanges>(*this); }

// Layer

int Layer::to255(double value) {
    // NaN passes through std::clamp, and converting it to int would be undefined, so it is caught
    // first. 0.5 gives 128.
    if (std::isnan(value)) return 0;
    return int(std::nearbyint(std::clamp(value, 0.0, 1.0) * 255));
}

// The id is copied as well, so a clone put beside its original needs a new one: findById() returns
// only the first match. Mask, effects, blend ranges and frame get objects of their own, so editing
// them on one layer leaves the other alone.
void Layer::copySettings(Layer& to) const {
    to.id = id;
    to.name = name;
    to.visible = visible;
    to.opacity = opacity;
    to.blend = blend;
    to.clip = clip;
    to.lockAlpha = lockAlpha;
    to.lockPixels = lockPixels;
    to.lockMove = lockMove;
    to.reference = reference;
    to.mask = mask ? mask->snapshot() : nullptr;
    to.maskEnabled = maskEnabled;
    to.effects = effects ? effects->clone() : nullptr;
    to.fill = fill;
    to.blendIf = blendIf ? blendIf->clone() : nullptr;
    to.link = link;
    to.frame = frame ? frame->clone() : nullptr;
    to.kept = kept;
    to.keptIn = keptIn;
}

// RasterLayer

void RasterLayer::copyRasterTo(RasterLayer& to) const {
    copySettings(to);
    to.pixels = pixels->snapshot();
}

std::shared_ptr<Layer> RasterLayer::clone() const {
    auto c = std::make_shared<RasterLayer>();
    copyRasterTo(*c);
    c->depth = depth ? depth->snapshot() : nullptr;
    return c;
}

// The new layer starts with this layer's pixels, so it has something to show before the source is
// decoded.
std::shared_ptr<SmartObjectLayer> RasterLayer::toSmartObject(std::shared_ptr<SmartSource> source,
                                                             const Corners& corners) const {
    auto s = std::make_shared<SmartObjectLayer>(std::move(source));
    copyRasterTo(*s);
    s->corners = corners;
    return s;
}

// Groups, adjustments, kept layers

std::shared_ptr<Layer> GroupLayer::clone() const {
    auto c = std::make_shared<GroupLayer>();
    copySettings(*c);
    c->children.reserve(children.size());
    // Empty entries are kept, so child indices in the copy match the original.
    for (const auto& child : children) c->children.push_back(child ? child->clone() : nullptr);
    c->expanded = expanded;
    return c;
}

// Hidden children count too, since visibility is not looked at.
RectI GroupLayer::bounds() const {
    RectI r;
    for (const auto& child : children)
        if (child) r = r.unionWith(child->bounds());
    return r;
}

AdjustmentLayer::AdjustmentLayer() : adjust(std::make_shared<Adjustment>("brightness")) {}

AdjustmentLayer::AdjustmentLayer(std::shared_ptr<Adjustment> adjustment) : adjust(std::move(adjustment)) {}

std::shared_ptr<Layer> AdjustmentLayer::clone() const {
    auto c = std::make_shared<AdjustmentLayer>(adjust ? adjust->clone() : nullptr);
    copySettings(*c);
    return c;
}

std::shared_ptr<Layer> KeptLayer::clone() const {
    auto c = std::make_shared<KeptLayer>();
    copySettings(*c);
    c->type = type;
    c->entries = entries;
    return c;
}

// Text and shape layers

namespace {
// Indexed by the enum's value, so the order must match ShapeKind. shapeKindFromRaw() compares the
// names exactly, including upper and lower case.
constexpr std::array<std::string_view, 10> shapeKindNames = {
    "Rectangle", "RoundedRectangle", "Ellipse", "Line", "Polygon", "Star", "Triangle", "Arrow", "Heart", "Path",
};
} // namespace

std::string_view rawValue(ShapeKind k) { return shapeKindNames[size_t(k)]; }

std::optional<ShapeKind> shapeKindFromRaw(std::string_view raw) {
    for (ShapeKind k : shapeKindAllCases)
        if (rawValue(k) == raw) return k;
    return std::nullopt;
}

std::shared_ptr<Layer> TextLayer::clone() const {
    auto c = std::make_shared<TextLayer>();
    copyRasterTo(*c);
    c->text = text ? text->clone() : nullptr;
    c->photoshop = photoshop;
    c->photoshopRead = photoshopRead ? photoshopRead->clone() : nullptr;
    c->editNotes = editNotes;
    return c;
}

std::shared_ptr<Layer> ShapeLayer::clone() const {
    auto c = std::make_shared<ShapeLayer>();
    copyRasterTo(*c);
    c->shape = shape ? shape->clone() : nullptr;
    return c;
}

// Smart objects

Corners SmartObjects::moved(const Corners& corners, double dx, double dy) {
    // Corners are stored as x, y pairs, so even entries take dx and odd ones dy.
    Corners c = corners;
    for (size_t i = 0; i < c.size(); i += 2) {
        c[i] += dx;
        c[i + 1] += dy;
    }
    return c;
}

// The time source for the retry wait in pictureNow(); assigning another function changes the time
// it sees.
std::function<SmartSource::Clock::time_point()> SmartSource::now = [] { return Clock::now(); };

namespace {

// A version 4 UUID in lower case, 36 characters.
std::string randomUUID() {
    // One engine per thread, so no lock is needed. It is seeded once, on the thread's first call.
    thread_local std::mt19937_64 engine([] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }());
    uint8_t bytes[16];
    for (int i = 0; i < 16; i += 8) {
        uint64_t word = engine();
        for (int j = 0; j < 8; ++j) bytes[i + j] = uint8_t(word >> (8 * j));
    }
    // Sets the fixed bits of a version 4 UUID: the high half of byte 6 becomes 4, and the top two
    // bits of byte 8 become 10. So 0xAB becomes 0x4B in byte 6, and 0xFF becomes 0xBF in byte 8.
    bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += hex[bytes[i] >> 4];
        text += hex[bytes[i] & 15];
    }
    return text;
}

} // namespace

SmartSource::SmartSource() : id(randomUUID()) {}

// Decodes on the first call that finds data and keeps the picture for later calls. After a failure
// it returns null until retryAfter has passed, then tries once more. The decoder must not call
// this on the same source, because the gate cannot be locked twice by one thread.
std::shared_ptr<Bitmap32> SmartSource::pictureNow() {
    // Decoding runs under the gate: other callers wait for it rather than decode the same file again.
    std::lock_guard<std::mutex> hold(gate);
    bool retry = false;
    if (!picture && failedAt) retry = now() - *failedAt > retryAfter;
    // With empty data, tried stays as it is, so data that arrives later is still decoded.
    if ((!tried || retry) && !data.empty()) {
        tried = true;
        try {
            // A decoder that returns null without throwing leaves failedAt empty, so no retry
            // follows as it does after an exception.
            picture = decoder(*this);
            failedAt.reset();
        } catch (...) {
            // The error itself is of no use to anybody: the layer keeps the pixels it has.
            picture = nullptr;
            failedAt = now();
        }
    }
    return picture;
}

std::shared_ptr<const FilterKind> SmartFilter::kind() const {
    // Filters are asked first, so an id known to both lists means the one in Filters.
    if (auto kind = Filters::get(id)) return kind;
    return Tonal::find(id);
}

SmartObjectLayer::SmartObjectLayer() : source(std::make_shared<SmartSource>()) {}

// A null source is replaced by a new empty one, so a layer never starts out without a source.
SmartObjectLayer::SmartObjectLayer(std::shared_ptr<SmartSource> source)
    : source(source ? std::move(source) : std::make_shared<SmartSource>()) {}

std::shared_ptr<Layer> SmartObjectLayer::clone() const {
    // Shares the source, so the copy never decodes the file again.
    auto c = std::make_shared<SmartObjectLayer>(source);
    copyRasterTo(*c);
    c->corners = corners;
    c->photoshop = photoshop;
    c->warped = warped;
    c->filters.reserve(filters.size());
    for (const auto& f : filters) c->filters.push_back(f ? f->clone() : nullptr);
    c->filtersOn = filtersOn;
    return c;
}

// Lists the layer itself first, then each child followed by everything inside it, in child order.
std::vector<LayerPtr> subtree(const LayerPtr& layer) {
    std::vector<LayerPtr> out{layer};
    if (const auto* group = layer->as<GroupLayer>())
        for (const LayerPtr& child : group->children) {
            std::vector<LayerPtr> below = subtree(child);
            out.insert(out.end(), below.begin(), below.end());
        }
    return out;
}

// One locked layer at any depth is enough, so a group counts as locked when something inside it
// is.
bool anyMoveLocked(const std::vector<LayerPtr>& layers) {
    return std::ranges::any_of(layers, [](const LayerPtr& layer) {
        return layer && anyInTree(*layer, [](const Layer& inside) { return inside.lockMove; });
    });
}

// Searches depth first: a group is tested before its contents, and its contents before the next
// sibling.
LayerPtr findById(const std::vector<LayerPtr>& layers, int64_t id) {
    for (const LayerPtr& layer : layers) {
        if (!layer) continue;
        if (layer->id == id) return layer;
        if (const auto* group = layer->as<GroupLayer>())
            if (LayerPtr inside = findById(group->children, id)) return inside;
    }
    return nullptr;
}

// Shifts planes, text or shape origin, smart object corners and frame by the same amount, so they
// stay aligned. A group's children are not moved; the caller has to visit them, for example
// through subtree().
void moveOwn(Layer& layer, int64_t dx, int64_t dy) {
    replacePlanes(layer, [&](Tiles& plane, bool) { return plane.moved(dx, dy); });
    const double x = double(dx), y = double(dy);
    visit(
        layer,
        [&](TextLayer& text) {
            text.text->x += x, text.text->y += y;
            Vector::movePath(*text.text, x, y);
        },
        [&](ShapeLayer& shape) { shape.shape->x += x, shape.shape->y += y; },
        [&](SmartObjectLayer& smart) { smart.corners = SmartObjects::moved(smart.corners, x, y); },
        [](Layer&) {});
    if (layer.frame) layer.frame->x += x, layer.frame->y += y;
}

// Holds the plane pointers themselves, not copies of the pixels, so saving is cheap. It only works
// if the planes are replaced, not written to, until restore() is called.
OwnPlace OwnPlace::of(const Layer& layer) {
    OwnPlace place;
    if (const auto* raster = layer.as<RasterLayer>()) {
        place.pixels = raster->pixels;
        place.depth = raster->depth;
    }
    place.mask = layer.mask;
    if (const auto* text = layer.as<TextLayer>(); text && text->text) {
        place.x = text->text->x, place.y = text->text->y;
        place.textPath = text->text->onPath;
    } else if (const auto* shape = layer.as<ShapeLayer>(); shape && shape->shape) {
        place.x = shape->shape->x, place.y = shape->shape->y;
    } else if (const auto* smart = layer.as<SmartObjectLayer>()) {
        place.corners = smart->corners;
    }
    if (layer.frame) place.frame = std::pair{layer.frame->x, layer.frame->y};
    return place;
}

// Meant for the layer that of() read, because it tests the same types in the same order. A place
// taken from a layer without pixels would clear those of a raster layer.
void OwnPlace::restore(Layer& layer) const {
    if (auto* raster = layer.as<RasterLayer>()) {
        raster->pixels = pixels;
        raster->depth = depth;
    }
    layer.mask = mask;
    if (auto* text = layer.as<TextLayer>(); text && text->text) {
        text->text->x = x, text->text->y = y;
        text->text->onPath = textPath;
    } else if (auto* shape = layer.as<ShapeLayer>(); shape && shape->shape) {
        shape->shape->x = x, shape->shape->y = y;
    } else if (auto* smart = layer.as<SmartObjectLayer>(); smart && corners) {
        smart->corners = *corners;
    }
    // Only the frame's position is put back, and only if there was a frame both then and now; its
    // size stays as it is.
    if (layer.frame && frame) std::tie(layer.frame->x, layer.frame->y) = *frame;
}

} // namespace vintor
