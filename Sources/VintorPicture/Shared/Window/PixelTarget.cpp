// Which pixel plane a command or tool may change, and why none when none.

#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

namespace vintor {

LayerPtr PictureWindowModel::quickMaskLayer() {
    // Made on the first call and shared from then on. Nothing here adds it to a document, so it
    // serves only to fill the target's layer.
    static const LayerPtr placeholder = std::make_shared<RasterLayer>();
    return placeholder;
}

std::optional<PixelTarget> PictureWindowModel::pixelTarget(const std::string& verb) {
    std::variant<PixelTarget, std::string> found = pixelPlane(doc(), verb);
    // The plane is moved out of the local result; otherwise the variant holds the message, which
    // is what the toast shows.
    if (auto* target = std::get_if<PixelTarget>(&found)) return std::move(*target);
    toast(std::get<std::string>(found), false);
    return std::nullopt;
}

std::variant<PixelTarget, std::string> PictureWindowModel::pixelPlane(const Document& d, const std::string& verb) {
    const LayerPtr stand = d.active ? d.active : quickMaskLayer();
    if (d.quickMask) return PixelTarget{d.quickMask, stand, true};
    // An index past the end, such as 2 with two channels, falls through to the layer.
    if (d.editChannel >= 0 && d.editChannel < int64_t(d.channels.size()))
        return PixelTarget{d.channels[size_t(d.editChannel)]->pixels, stand, true};
    const auto refuse = [](const std::string& message) -> std::variant<PixelTarget, std::string> { return message; };
    const LayerPtr layer = d.active;
    if (!layer) return refuse("Choose a layer to " + verb + ".");
    if (layer->frame && layer->frame->artboard)
        return refuse("This is an artboard. Choose a layer inside the artboard to work on.");
    // Comes before the kind and lock checks, so the mask of a text layer or a locked layer can be
    // changed. With editMask set but no mask present, the layer's own pixels are considered.
    if (d.editMask && layer->mask) return PixelTarget{layer->mask, layer, true};
    if (auto* raster = as<RasterLayer>(layer.get())) {
        // Text, shape and smart object layers pass the cast to RasterLayer too, so the kind must
        // be asked.
        if (raster->kind() == LayerKind::text || raster->kind() == LayerKind::shape)
            return refuse("Text and shape layers cannot be changed this way yet: Rasterize them first (Layer menu).");
        if (raster->kind() == LayerKind::smartObject)
            return refuse("This is a smart object. To paint on it or change its pixels, turn it into pixels first: "
                          "Layer > Rasterize. Moving, scaling and its mask work as it is.");
        if (raster->lockPixels) return refuse("This layer's pixels are locked.");
        return PixelTarget{raster->pixels, layer, false};
    }
    return refuse("Choose a layer with pixels to " + verb + ".");
}

std::optional<PixelTarget> PictureWindowModel::actionTarget(const Document& d) {
    // The same planes in the same order as the pixel commands, without telling why not.
    std::variant<PixelTarget, std::string> found = pixelPlane(d, {});
    // The empty verb only affects the refusal text, which is dropped here.
    if (auto* target = std::get_if<PixelTarget>(&found)) return std::move(*target);
    return std::nullopt;
}

PixelTarget PictureWindowModel::requireActionTarget(const Document& d) {
    std::optional<PixelTarget> target = actionTarget(d);
    if (!target) throw ActionError(noPixelsMessage);
    return std::move(*target);
}

} // namespace vintor
