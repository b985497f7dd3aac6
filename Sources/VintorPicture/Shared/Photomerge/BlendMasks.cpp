/*
 * Turns a blend's masks and gains into layer masks and corrected pixels, and fills what the layers
 * leave see-through. The first part changes the given layers in place, working each old mask into
 * the new one before replacing it. The fill runs in three steps: the layers are cloned, the clones
 * are composited and their holes filled without touching the document, and the result is then
 * inserted as a layer. The middle step returns null when there is no hole, so its result must be
 * tested before it is passed on by reference.
 */
#include "VintorPicture/Shared/Photomerge/BlendMasks.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Pixels/LayerMasks.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Retouch/Heal.hpp"

#include <algorithm>
#include <cmath>

namespace vintor {

namespace BlendMasks {

// Working out all 256 values once makes correcting a pixel three lookups. With gain 1.1, 100
// becomes 110, while 250 would become 275 and is held at 255.
std::array<uint8_t, 256> gainTable(double gain) {
    std::array<uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) table[size_t(v)] = uint8_t(Px::clamp(toInt(std::round(gain * v))));
    return table;
}

// One channel past the margin is enough. The margin is worth about half a level at the brightest
// value (0.002 x 255 = 0.51), so gains within it would change next to nothing.
bool corrects(const std::array<double, 3>& gains) {
    // A gain that is not a number is no correction anyone asked for.
    return std::any_of(gains.begin(), gains.end(), [](double g) { return std::abs(g - 1) > 0.002; });
}

std::shared_ptr<Bitmap32> corrected(const Bitmap32& picture, const std::array<double, 3>& gains) {
    const auto red = gainTable(gains[0]), green = gainTable(gains[1]), blue = gainTable(gains[2]);
    auto out = picture.clone();
    for (int64_t i = 0; i < out->count(); ++i) {
        const uint32_t p = out->px[i];
        out->px[i] = Px::pack(Px::a(p), red[size_t(Px::r(p))], green[size_t(Px::g(p))], blue[size_t(Px::b(p))]);
    }
    return out;
}

std::shared_ptr<Tiles> maskPlane(const std::vector<uint8_t>& mask, const Align::Item& item, int64_t canvasW,
                                 int64_t canvasH, const Tiles* old) {
    auto plane = std::make_shared<Tiles>(LayerMasks::grey(0));
    const int64_t w = item.pic->w;
    const RectI area = RectI(item.x, item.y, w, item.pic->h).intersect(RectI(0, 0, canvasW, canvasH));
    // A mask with fewer bytes than the picture has pixels leaves the plane wholly black, rather
    // than being read past its end.
    if (area.isEmpty() || mask.size() < size_t(w * item.pic->h)) return plane;
    // Read over the same area as the new mask, so one (x, y) serves both in the loop below.
    const std::shared_ptr<Bitmap32> before = old ? old->readRect(area) : nullptr;
    Bitmap32 grey(area.w, area.h, Bitmap32::Unfilled{});
    for (int64_t y = 0; y < area.h; ++y) {
        // Steps over the part of the picture cut off by the canvas. A picture at x = -10 gives
        // area.x = 0, so each row starts at its column 10.
        const uint8_t* row = mask.data() + (area.y - item.y + y) * w + (area.x - item.x);
        uint32_t* out = grey.row(y);
        for (int64_t x = 0; x < area.w; ++x) {
            int v = row[x];
            if (before) v = LayerMasks::maskedAlpha(v, Px::b((*before)(x, y)));
            out[x] = LayerMasks::grey(v);
        }
    }
    plane->writeRect(area.x, area.y, grey);
    return plane;
}

} // namespace BlendMasks

void PhotomergeKit::blended(Document& doc, const std::vector<std::shared_ptr<RasterLayer>>& layers,
                            const std::vector<Align::Item>& canvas, const std::vector<std::vector<uint8_t>>& masks,
                            const std::vector<std::array<double, 3>>& gains) {
    // The shortest list decides; layers past its end keep their pixels and masks.
    const size_t n = std::min({layers.size(), canvas.size(), masks.size(), gains.size()});
    for (size_t i = 0; i < n; ++i) {
        RasterLayer& layer = *layers[i];
        const Align::Item& item = canvas[i];
        if (BlendMasks::corrects(gains[i])) {
            // A new plane replaces the old one instead of being drawn into it, so nothing of the
            // old pixels remains outside the picture's rectangle.
            auto pixels = std::make_shared<Tiles>(0u);
            pixels->writeRect(item.x, item.y, *BlendMasks::corrected(*item.pic, gains[i]));
            layer.pixels = pixels;
        }
        // A disabled mask is left out of the product and is lost, as the new mask takes its place.
        // The bare pointer holds because maskPlane finishes reading before layer.mask is assigned.
        const Tiles* old = layer.mask && layer.maskEnabled ? layer.mask.get() : nullptr;
        layer.mask = BlendMasks::maskPlane(masks[i], item, doc.width(), doc.height(), old);
        layer.maskEnabled = true;
    }
}

namespace BlendMasks {

std::vector<std::shared_ptr<Layer>> copies(const std::vector<std::shared_ptr<RasterLayer>>& layers) {
    std::vector<std::shared_ptr<Layer>> out;
    out.reserve(layers.size());
    for (const auto& layer : layers) out.push_back(layer->clone());
    return out;
}

std::vector<uint8_t> holes(const Bitmap32& composite) {
    std::vector<uint8_t> out(size_t(composite.count()));
    // Alpha 254 already counts as a hole, so a soft edge is filled along with the empty parts.
    for (int64_t i = 0; i < composite.count(); ++i) out[size_t(i)] = Px::a(composite.px[i]) < 255 ? 255 : 0;
    return out;
}

bool anyHole(const std::vector<uint8_t>& holes) {
    return std::any_of(holes.begin(), holes.end(), [](uint8_t v) { return v != 0; });
}

std::shared_ptr<Bitmap32> fillSeeThrough(const std::vector<std::shared_ptr<Layer>>& copies, int64_t width,
                                         int64_t height, const CancelToken& cancel,
                                         const std::function<void(double)>& progress) {
    const auto composite = Compositor::render(copies, RectI(0, 0, width, height));
    const std::vector<uint8_t> hole = holes(*composite);
    if (!anyHole(hole)) return nullptr;
    auto filled = Heal::fill(*composite, hole, nullptr, 1, cancel, progress ? progress : [](double) {});
    // Sets only the alpha byte and leaves the colours as the fill made them.
    for (int64_t i = 0; i < filled->count(); ++i) filled->px[i] |= 0xFF000000u;
    return filled;
}

std::shared_ptr<RasterLayer> addFilled(Document& doc, const std::vector<std::shared_ptr<RasterLayer>>& layers,
                                       const Bitmap32& filled) {
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc.newId();
    layer->name = filledName;
    layer->pixels->writeRect(0, 0, filled);
    const Document::Location at =
        layers.empty() ? Document::Location{} : doc.locate(*layers.back());
    std::vector<LayerPtr> list = doc.list(at.parent.get());
    // Lists run from the bottom up, so one past the last layer is directly above it: found at
    // index 2, the new layer goes in at 3. A negative index means not found and gives the end of
    // the list.
    const size_t index = at.index < 0 ? list.size() : size_t(at.index) + 1;
    list.insert(list.begin() + std::ptrdiff_t(std::min(index, list.size())), layer);
    doc.setList(at.parent.get(), std::move(list));
    doc.active = layer;
    return layer;
}

} // namespace BlendMasks

} // namespace vintor
