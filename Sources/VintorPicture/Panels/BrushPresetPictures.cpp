/*
 * Paints the small sample strokes shown for brush presets and keeps them in one map for the whole
 * process. A request is first looked up by its key; on a miss a real brush stroke is painted onto
 * empty tiles, read back as a bitmap and stored as an image. The map has no lock, which is why
 * everything here must stay on one thread.
 */
#include "VintorPicture/Panels/BrushPresetPictures.hpp"

#include "VintorEngine/Brush/Brush.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorPicture/Controls/Controls.hpp"

#include <charconv>
#include <cmath>
#include <memory>
#include <numbers>
#include <unordered_map>

namespace vintor::BrushPresets {

namespace {

constexpr uint32_t thumbInk = 0xFFE8EAEEu;
constexpr int thumbSamples = 61;

std::unordered_map<std::string, QImage>& thumbs() {
    static std::unordered_map<std::string, QImage> kept;
    return kept;
}

// The shortest text that reads back as the same double, whole numbers with
// ".0", never through the locale.
std::string thumbNumber(double v) {
    char text[64];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
    std::string out(text, r.ptr);
    // The letters catch exponents, inf and nan, which get no suffix: 1 becomes "1.0", while 1e+20
    // stays as it is.
    if (out.find_first_of(".eEni") == std::string::npos) out += ".0";
    return out;
}

} // namespace

std::string thumbKey(const Preset& p, int64_t w) {
    std::string key = p.name + "|" + p.tip.value_or("");
    for (double v : {p.hardness, p.spacing, p.flow, p.roundness, p.angle, p.scatter, p.sizeJitter, p.angleJitter,
                     p.opacityJitter})
        key.append("|").append(thumbNumber(v));
    key += p.followStroke ? "|true|" : "|false|";
    return key + std::to_string(w);
}

QImage thumb(const Preset& preset, int64_t w, int64_t h) {
    if (w < 1 || h < 1) return {};
    const std::string key = thumbKey(preset, w);
    auto& kept = thumbs();
    if (auto found = kept.find(key); found != kept.end()) return found->second;
    // Tested before the insert, so the map can reach 201 pictures; the next miss then empties it.
    if (kept.size() > maxThumbs) kept.clear();

    auto plane = std::make_shared<Tiles>(0);
    BrushSettings brush;
    const double H = double(h), W = double(w);
    brush.size = 0.42 * H;
    brush.opacity = 1;
    brush.pressureSize = true;
    brush.smoothing = 0;
    // Applied after the values above, so whatever the preset sets itself wins over them.
    apply(preset, brush);
    {
        Stroke stroke(plane, brush, StrokeKind::paint, thumbInk, nullptr, false);
        for (int i = 0; i < thumbSamples; ++i) {
            const double t = double(i) / double(thumbSamples - 1);
            // For 132 x 40, x runs from 14 to 118 and y swings 7.2 either side of 20, while
            // pressure rises from 0.35 at the ends to 1 in the middle. The inset of 0.35 H leaves
            // room for the brush's own radius, 0.21 H before the preset is applied.
            const double x = 0.35 * H + t * (W - 0.7 * H);
            const double y = 0.5 * H + 0.18 * H * std::sin(2 * std::numbers::pi * t);
            stroke.to(x, y, 0.35 + 0.65 * std::sin(std::numbers::pi * t));
        }
    }
    const std::shared_ptr<Bitmap32> pixels = plane->readRect(RectI{0, 0, w, h});
    QImage image = pixels ? imageOf(*pixels, false) : QImage();
    if (image.isNull()) {
        kept.erase(key);
        return {};
    }
    image.setDevicePixelRatio(2);
    kept.insert_or_assign(key, image);
    return image;
}

QSize thumbShownSize(const QImage& image) { return {image.width() / 2, image.height() / 2}; }

size_t thumbCount() { return thumbs().size(); }

void clearThumbs() { thumbs().clear(); }

} // namespace vintor::BrushPresets
