#include "VintorEngine/SmartObjects.hpp"

#include <tuple>

namespace vintor::SmartObjects {

// Decoding arrives with the image codecs; until then no source has a picture.
std::shared_ptr<Bitmap32> decode(const SmartSource&) { return nullptr; }

// Drawing through the corners arrives with the smart-object renderer.
std::shared_ptr<Tiles> draw(const SmartObjectLayer&, const std::vector<std::shared_ptr<SmartFilter>>*,
                            const CancelToken&) {
    return nullptr;
}

void mapCorners(Layer& layer, const PointMap& map) {
    if (auto* smart = dynamic_cast<SmartObjectLayer*>(&layer)) {
        Corners& c = smart->corners;
        for (size_t i = 0; i < c.size(); i += 2) std::tie(c[i], c[i + 1]) = map(c[i], c[i + 1]);
    } else if (auto* group = dynamic_cast<GroupLayer*>(&layer)) {
        for (const auto& child : group->children)
            if (child) mapCorners(*child, map);
    }
}

Corners moved(const Corners& corners, double dx, double dy) {
    Corners c = corners;
    for (size_t i = 0; i < c.size(); i += 2) {
        c[i] += dx;
        c[i + 1] += dy;
    }
    return c;
}

} // namespace vintor::SmartObjects
