#include "VintorEngine/Render/Sampling.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"

#include <array>
#include <cstdint>
#include <memory>

namespace vintor::Sampling {

namespace {

// Where each column and row of one level tile samples.
struct Grid {
    int64_t level = 0;
    int64_t lx = 0;
    int64_t ly = 0;
    RectI span;
    std::array<int64_t, 256> x{};
    std::array<int64_t, 256> y{};
};

// The plane's samples over the span, into a new plane; none when it holds no tile there.
// Pixels of absent tiles read as `absent`, which is what the compositor takes them for.
std::shared_ptr<Tiles> sampled(const Tiles& plane, uint32_t absent, const Grid& g) {
    TilePtr out;
    const int64_t x0 = g.span.x, x1 = g.span.right();
    const TileBuffer* row[256];
    int64_t rowTy = INT64_MIN;
    for (int64_t j = g.span.y; j < g.span.bottom(); ++j) {
        const int64_t Y = g.y[size_t(j)], ty = Y >> 8, yy = Y & 255;
        if (ty != rowTy) {
            rowTy = ty;
            for (int64_t i = x0; i < x1; ++i) {
                const int64_t tx = g.x[size_t(i)] >> 8;
                row[i] = i > x0 && (g.x[size_t(i - 1)] >> 8) == tx ? row[i - 1] : plane.stored(tx, ty);
            }
        }
        for (int64_t i = x0; i < x1;) {
            const TileBuffer* t = row[i];
            int64_t end = i + 1;
            while (end < x1 && row[end] == t) ++end;
            if (t && !out) {
                out = TileBuffer::uninitialized();
                // What came before held no tile.
                for (int64_t k = g.span.y; k < j; ++k) std::fill(out->p + k * 256 + x0, out->p + k * 256 + x1, absent);
                std::fill(out->p + j * 256 + x0, out->p + j * 256 + i, absent);
            }
            if (out) {
                uint32_t* dst = out->p + j * 256;
                if (!t) {
                    std::fill(dst + i, dst + end, absent);
                } else if (t->isFull()) {
                    const int64_t first = g.x[size_t(i)] & 255, count = end - i, step = int64_t(1) << g.level;
                    const uint32_t* src = t->p + yy * 256 + first;
                    // The next sampled row lies a page or more on: it is fetched while this one is copied.
                    if (yy + step < 256) {
                        const char* next = reinterpret_cast<const char*>(src + step * 256);
                        for (int64_t at = 0; at < count * step * 4; at += 64) __builtin_prefetch(next + at);
                    }
                    if ((g.x[size_t(end - 1)] & 255) - first == (count - 1) * step) {
                        for (int64_t k = 0; k < count; ++k) dst[i + k] = src[k * step];
                    } else {
                        // The picture's edge cuts the last square.
                        for (int64_t k = i; k < end; ++k) dst[k] = t->p[yy * 256 + (g.x[size_t(k)] & 255)];
                    }
                } else {
                    for (int64_t k = i; k < end; ++k) dst[k] = t->at(g.x[size_t(k)] & 255, yy);
                }
            }
            i = end;
        }
    }
    if (!out) return nullptr;
    auto plane2 = std::make_shared<Tiles>(plane.background());
    plane2->put(g.lx, g.ly, std::move(out));
    return plane2;
}

// The settings the compositor reads; planes are left to the caller.
void settings(const Layer& from, Layer& to) {
    to.visible = from.visible;
    to.opacity = from.opacity;
    to.blend = from.blend;
    to.clip = from.clip;
    to.fill = from.fill;
    to.blendIf = from.blendIf;
    to.maskEnabled = from.maskEnabled;
}

LayerPtr proxy(const Layer& layer, const Grid& g) {
    LayerPtr out = visit(
        layer,
        [&](const GroupLayer& group) -> LayerPtr {
            auto p = std::make_shared<GroupLayer>();
            // A hidden group draws nothing, children and all.
            if (group.visible)
                for (const LayerPtr& child : group.children) p->children.push_back(proxy(*child, g));
            return p;
        },
        [&](const AdjustmentLayer& adjust) -> LayerPtr { return std::make_shared<AdjustmentLayer>(adjust.adjust); },
        [&](const RasterLayer& raster) -> LayerPtr {
            auto p = std::make_shared<RasterLayer>();
            if (raster.visible && raster.pixels)
                if (auto s = sampled(*raster.pixels, 0u, g)) p->pixels = std::move(s);
            return p;
        },
        [&](const KeptLayer&) -> LayerPtr { return std::make_shared<KeptLayer>(); });
    settings(layer, *out);
    if (layer.visible && layer.mask && layer.maskEnabled) {
        const uint32_t background = layer.mask->background();
        out->mask = sampled(*layer.mask, background, g);
        if (!out->mask) out->mask = std::make_shared<Tiles>(background);
    }
    return out;
}

} // namespace

bool pointwise(const std::vector<LayerPtr>& layers, const Impasto::Relief& relief) {
    for (const LayerPtr& layer : layers) {
        if (!layer) return false;
        // Dissolve scatters by canvas position, which a reduced tile does not keep.
        if (layer->blend == BlendMode::dissolve) return false;
        if (const auto* group = layer->as<GroupLayer>()) {
            if (!pointwise(group->children, relief)) return false;
        } else if (const auto* raster = layer->as<RasterLayer>()) {
            // Styles spread pixels over their neighbours, and so does the relief's light.
            if (raster->effects && raster->effects->any()) return false;
            if (Impasto::lit(raster->depth, relief)) return false;
        }
    }
    return true;
}

std::vector<LayerPtr> tile(const std::vector<LayerPtr>& layers, int64_t level, int64_t lx, int64_t ly,
                           int64_t width, int64_t height, const RectI& span) {
    Grid g;
    g.level = level;
    g.lx = lx;
    g.ly = ly;
    g.span = span.intersect(RectI(0, 0, 256, 256));
    for (int64_t i = 0; i < 256; ++i) {
        g.x[size_t(i)] = sampleAt(lx * 256 + i, level, width);
        g.y[size_t(i)] = sampleAt(ly * 256 + i, level, height);
    }
    std::vector<LayerPtr> out;
    out.reserve(layers.size());
    for (const LayerPtr& layer : layers) out.push_back(proxy(*layer, g));
    return out;
}

} // namespace vintor::Sampling
