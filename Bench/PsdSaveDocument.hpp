#pragma once

// The PSD saving benchmarks' documents, built the same way by the benchmark and by its
// ImageMagick peer (which then takes the very pixels our writer writes):
//  - layered: 4000 x 3000, 20 photo-like layers, each an offset rectangle whose picture is
//    cut to an ellipse with a soft edge (opaque, partly and fully transparent pixels), in two
//    groups that each hold a nested group;
//  - flat: 10000 x 8000, one opaque photo-like layer over the whole canvas.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include "BenchPatterns.hpp"
#include "FillPlane.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vintor::bench::psdsave {

inline constexpr int64_t layeredW = 4000, layeredH = 3000;
inline constexpr uint32_t layeredCount = 20;
inline constexpr int64_t flatW = 10000, flatH = 8000;

struct Box {
    int64_t x, y, w, h;
};

// Layer k's rectangle on the canvas: sizes and offsets vary, the first covers the canvas.
inline Box layerBox(uint32_t k) {
    const int64_t w = layeredW - (k * 97) % 1600, h = layeredH - (k * 71) % 1200;
    return {(k * 131) % (layeredW - w + 1), (k * 89) % (layeredH - h + 1), w, h};
}

// Where each layer goes, bottom first: top level, Group A (Group A1 nested in it), top level
// again, Group B (Group B1 nested in it).
inline constexpr std::array<std::string_view, layeredCount> places = {
    "top", "top", "top", "A", "A", "A", "A", "A", "A1", "A1",
    "A1",  "A1",  "top", "B", "B", "B", "B", "B1", "B1", "B1"};

// The ellipse's alpha at (x, y) of a w x h box: opaque inside 5/8 of the radius (squared),
// fading to nothing at the edge; integer arithmetic only.
inline uint32_t ellipseAlpha(int64_t x, int64_t y, int64_t w, int64_t h) {
    const int64_t dx = 2 * x + 1 - w, dy = 2 * y + 1 - h;
    const int64_t t = (dx * dx * h * h + dy * dy * w * w) * 256 / (w * w * h * h);
    if (t <= 160) return 255;
    if (t >= 256) return 0;
    return uint32_t((256 - t) * 255 / 96);
}

inline std::shared_ptr<RasterLayer> photoLayer(Document& doc, const std::string& name) {
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc.newId();
    layer->name = name;
    return layer;
}

inline std::shared_ptr<GroupLayer> group(Document& doc, const std::string& name) {
    auto g = std::make_shared<GroupLayer>();
    g->id = doc.newId();
    g->name = name;
    return g;
}

inline std::unique_ptr<Document> layeredDocument() {
    auto doc = std::make_unique<Document>(layeredW, layeredH);
    const auto a = group(*doc, "Group A"), a1 = group(*doc, "Group A1");
    const auto b = group(*doc, "Group B"), b1 = group(*doc, "Group B1");
    // Each group goes in where its first layer does, so the stack reads bottom to top as k.
    auto place = [&](std::vector<LayerPtr>& into, const LayerPtr& g) {
        if (std::find(into.begin(), into.end(), g) == into.end()) into.push_back(g);
    };
    for (uint32_t k = 0; k < layeredCount; ++k) {
        const Box box = layerBox(k);
        auto layer = photoLayer(*doc, "Layer " + std::to_string(k + 1));
        const PhotoPattern photo(box.w, box.h, k);
        fillPlane(*layer->pixels, box.x, box.y, box.w, box.h, [&](int64_t y, uint32_t* out) {
            photo.row(y, 0, box.w, out);
            for (int64_t x = 0; x < box.w; ++x) {
                const uint32_t alpha = ellipseAlpha(x, y, box.w, box.h);
                out[x] = alpha == 0 ? 0u : (out[x] & 0xFFFFFFu) | alpha << 24;
            }
        });
        const std::string_view where = places[k];
        if (where == "top") {
            doc->layers.push_back(layer);
        } else if (where == "A") {
            place(doc->layers, a);
            a->children.push_back(layer);
        } else if (where == "A1") {
            place(a->children, a1);
            a1->children.push_back(layer);
        } else if (where == "B") {
            place(doc->layers, b);
            b->children.push_back(layer);
        } else {
            place(b->children, b1);
            b1->children.push_back(layer);
        }
    }
    return doc;
}

inline std::unique_ptr<Document> flatDocument() {
    auto doc = std::make_unique<Document>(flatW, flatH);
    auto layer = photoLayer(*doc, "Photo");
    const PhotoPattern photo(flatW, flatH, 0);
    fillPlane(*layer->pixels, 0, 0, flatW, flatH, [&](int64_t y, uint32_t* out) { photo.row(y, 0, flatW, out); });
    doc->layers.push_back(layer);
    return doc;
}

inline std::unique_ptr<Document> document(std::string_view which) {
    return which == "flat" ? flatDocument() : layeredDocument();
}

} // namespace vintor::bench::psdsave
