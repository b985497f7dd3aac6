/*
 * Turns layers into one smart-object layer that holds a PNG of their pixels, and builds a source
 * from a file to be placed. convert chooses between a path for the active layer and one for
 * several picked layers. Both make their checks and encode before they write to the document's
 * layer list, so a refusal leaves the layers as they were. A failing encoder becomes a refusal
 * sentence, whereas placedSource throws its sentences.
 */
#include "VintorPicture/Shared/SmartCreate.hpp"

#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/RawFiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"

#include <algorithm>
#include <stdexcept>

namespace vintor::SmartCreate {

namespace {

std::shared_ptr<SmartSource> keptSource(const std::string& layerName, std::vector<uint8_t> png, const RectI& r) {
    auto source = std::make_shared<SmartSource>();
    source->fileName = layerName + ".png";
    // Padded with a space to four characters, the same kind fileType gives for "png".
    source->fileType = "png ";
    source->data = std::move(png);
    source->width = r.w;
    source->height = r.h;
    return source;
}

// The same rectangle gives the source its width and height, so the picture sits where the pixels
// were, at their size.
Corners keptCorners(const RectI& r) {
    return SmartObjects::cornersOf(double(r.x), double(r.y), double(r.w), double(r.h));
}

Converted convertOne(Document& d, const PngEncoder& encode) {
    // A shared pointer of its own keeps the old layer alive, and with it the raster pointer below,
    // once the list no longer holds it.
    const LayerPtr old = d.active;
    if (!old) return {false, notPixels};
    // Tested before the raster check, which would refuse a smart object too, but with the wrong
    // sentence.
    if (old->kind() == LayerKind::smartObject) return {false, alreadySmart};
    const auto* raster = as<RasterLayer>(old.get());
    if (!raster || old->kind() != LayerKind::raster) return {false, notPixels};
    const RectI r = raster->pixels->bounds();
    if (r.w < 1 || r.h < 1) return {false, layerEmpty};
    std::vector<uint8_t> png;
    try {
        png = encode(*raster->pixels->readRect(r));
    } catch (...) {
        return {false, layerNotKept};
    }
    const auto layer = raster->toSmartObject(keptSource(old->name, std::move(png), r), keptCorners(r));
    const Document::Location at = d.locate(*old);
    if (at.index < 0) return {};
    // A working copy: the document sees the swap only through setList.
    std::vector<LayerPtr> list = d.list(at.parent.get());
    list[size_t(at.index)] = layer;
    d.setList(at.parent.get(), std::move(list));
    d.active = layer;
    d.editMask = false;
    return {true, {}};
}

Converted convertSeveral(Document& d, const std::vector<LayerPtr>& layers, const PngEncoder& encode) {
    // Needs at least one layer; convert comes here only with two or more.
    const std::shared_ptr<GroupLayer> parent = d.locate(*layers.front()).parent;
    for (const LayerPtr& layer : layers)
        if (d.locate(*layer).parent != parent) return {false, notSideBySide};
    std::vector<LayerPtr> list = d.list(parent.get());
    const auto position = [&list](const LayerPtr& layer) {
        const auto it = std::find(list.begin(), list.end(), layer);
        return it == list.end() ? std::ptrdiff_t(0) : it - list.begin();
    };
    // The picked order need not be the stacking order, so the layers are sorted by their place in
    // the list. The last one then gives the new layer its name and its slot.
    std::vector<LayerPtr> sorted = layers;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&position](const LayerPtr& a, const LayerPtr& b) { return position(a) < position(b); });
    RectI r = RectI::empty();
    for (const LayerPtr& layer : sorted) r = r.unionWith(d.extentOf(*layer));
    if (r.w < 1 || r.h < 1) return {false, layersEmpty};
    Compositor::Layers copies;
    copies.reserve(sorted.size());
    // Only the picked layers are rendered, so an unpicked one lying between them does not show in
    // the composite.
    for (const LayerPtr& layer : sorted) copies.push_back(layer->clone());
    const std::shared_ptr<Bitmap32> composite = Compositor::render(copies, r);
    const LayerPtr& top = sorted.back();
    std::vector<uint8_t> png;
    try {
        png = encode(*composite);
    } catch (...) {
        // Said as the one-layer path says it, not ended in silence.
        return {false, layersNotKept};
    }
    auto layer = std::make_shared<SmartObjectLayer>(keptSource(top->name, std::move(png), r));
    layer->id = d.newId();
    layer->name = top->name;
    layer->corners = keptCorners(r);
    layer->pixels->writeRect(r.x, r.y, *composite);
    // The slot is filled before the others are erased, since erasing would invalidate the
    // iterator. From A, B, C, D with B and D picked, the new layer takes D's place and B goes,
    // leaving A, C and the new layer.
    const auto slot = std::find(list.begin(), list.end(), top);
    if (slot == list.end()) return {};
    *slot = layer;
    for (size_t i = 0; i + 1 < sorted.size(); ++i)
        list.erase(std::remove(list.begin(), list.end(), sorted[i]), list.end());
    d.setList(parent.get(), std::move(list));
    d.active = layer;
    // The picked layers are no longer in the list, so the selection must not go on naming them.
    d.picked.clear();
    d.editMask = false;
    return {true, {}};
}

} // namespace

std::string fileType(const std::string& ext) {
    if (ext == "psd" || ext == "psb") return "8BPS";
    if (ext == "jpg" || ext == "jpeg") return "JPEG";
    // Shorter extensions are padded with spaces and longer ones cut to four characters. The
    // comparisons above expect lower case.
    std::string type = ext;
    type.resize(4, ' ');
    return type;
}

std::shared_ptr<SmartSource> placedSource(const std::string& name, const std::string& ext,
                                          const std::function<std::vector<uint8_t>()>& read) {
    if (VintorFile::isOwn(ext) || RawFiles::isRaw(name))
        throw std::runtime_error("Camera raw files and " + VintorFile::appName +
                                 " files cannot be placed; open them, then copy and paste.");
    auto source = std::make_shared<SmartSource>();
    source->data = read();
    source->fileName = name;
    source->fileType = fileType(ext);
    // Decoding now proves the bytes are a picture and gives its real size. The data must be in the
    // source before this call.
    const std::shared_ptr<Bitmap32> picture = source->pictureNow();
    if (!picture)
        throw std::runtime_error("It is not a kind of picture " + VintorFile::appName +
                                 " can place, or the file is damaged.");
    source->width = picture->w;
    source->height = picture->h;
    return source;
}

std::vector<uint8_t> encodePng(const Bitmap32& bitmap) {
    return ImageFiles::encode(bitmap, std::string(FileTypes::png), 72, 90, 0xFFFFFFFF, nullptr);
}

Converted convert(Document& d, const PngEncoder& encode) {
    const std::vector<LayerPtr> picked = d.pickedLayers();
    // With one layer picked or none, convertOne works on the active layer and does not look at the
    // picked list.
    if (picked.size() > 1) return convertSeveral(d, picked, encode);
    return convertOne(d, encode);
}

} // namespace vintor::SmartCreate
