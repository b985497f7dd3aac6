// The model's renders: a document's and an animation frame's pictures come
// from the compositor, so they are made here, above the model.

#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Render/Compositor.hpp"

#include <algorithm>

namespace vintor {

std::shared_ptr<Bitmap32> Document::flatten(const std::optional<RectI>& rect) const {
    return Compositor::render(layers, rect.value_or(canvas()));
}

std::shared_ptr<Bitmap32> Animation::render(const std::vector<LayerPtr>& layers, int64_t width, int64_t height,
                                            int64_t index) const {
    return Compositor::render(framed(layers, index), RectI(0, 0, width, height));
}

std::shared_ptr<Bitmap32> Animation::renderSmall(const std::vector<LayerPtr>& layers, int64_t docWidth,
                                                 int64_t docHeight, int64_t index, int64_t width,
                                                 int64_t height) const {
    // The reduced render composites tile by tile and keeps only the averaged
    // blocks, so a huge canvas never exists at full size here.
    const int64_t target = std::max<int64_t>({width, height, 1});
    return Compositor::renderSmall(framed(layers, index), docWidth, docHeight, target);
}

} // namespace vintor
