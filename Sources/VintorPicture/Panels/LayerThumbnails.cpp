#include "VintorPicture/Panels/LayerThumbnails.hpp"

namespace vintor {

namespace Thumbnails {

int64_t maskStep(int64_t, int64_t) { return 1; }
Size maskSize(int64_t width, int64_t height) { return {width, height}; }
int64_t layerReduction(int64_t, int64_t) { return 1; }
Size layerSize(int64_t width, int64_t height) { return {width, height}; }
std::shared_ptr<Bitmap32> sampleMask(const Tiles&, int64_t, int64_t) { return std::make_shared<Bitmap32>(1, 1); }
std::shared_ptr<Bitmap32> renderLayer(const LayerPtr&, int64_t, int64_t) { return std::make_shared<Bitmap32>(1, 1); }
LayerPtr thumbnailClone(const Layer& layer) { return layer.clone(); }
std::string signature(const Layer&) { return {}; }
std::string shortestDecimal(double) { return "0.0"; }

} // namespace Thumbnails

LayerThumbnails::LayerThumbnails(QObject* parent) : QObject(parent) { pool.setMaxThreadCount(1); }

LayerThumbnails::~LayerThumbnails() {
    pool.clear();
    pool.waitForDone();
}

void LayerThumbnails::refresh(int64_t, int64_t, const std::vector<LayerPtr>&) {}

QImage LayerThumbnails::thumb(int64_t id) const {
    auto it = layerCache.find(id);
    return it == layerCache.end() ? QImage() : it->second.image;
}

QImage LayerThumbnails::maskThumb(int64_t id) const {
    auto it = maskCache.find(id);
    return it == maskCache.end() ? QImage() : it->second.image;
}

void LayerThumbnails::clear() {
    layerCache.clear();
    maskCache.clear();
}

bool LayerThumbnails::waitForIdle(int) { return outstanding == 0; }

void LayerThumbnails::store(int64_t, bool, const std::string&, const QImage&) {}

} // namespace vintor
