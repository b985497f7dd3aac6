#include "VintorPicture/Shared/Tools/RulerMixer.hpp"

#include "VintorEngine/Brush/Brush.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Core/Core.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace vintor {

namespace {

// One decimal, written without the C library's locale.
std::string oneDecimal(double v) {
    const double r = std::round(v * 10) / 10;
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, r == 0 ? 0.0 : r, std::chars_format::fixed, 1);
    return ec == std::errc() ? std::string(buf, end) : std::string("0.0");
}

} // namespace

// MARK: - Ruler

RulerTool::RulerTool() : RulerTool(toolRow("ruler")) {}
RulerTool::RulerTool(const ToolEntry& row) : Tool(row) {}

std::vector<RulerTool::Row> RulerTool::readout() const {
    if (!a0 || !b0) return {};
    const ToolPoint a = *a0, b = *b0;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    // Counter-clockwise positive on screen, where y grows downwards.
    const double angle = length > 0.01 ? std::atan2(dy, dx) * -180 / std::numbers::pi : 0;
    return {{"X:", oneDecimal(a.x)},
            {"Y:", oneDecimal(a.y)},
            {"W:", oneDecimal(dx)},
            {"H:", oneDecimal(dy)},
            {"A:", oneDecimal(angle) + "\u00b0"},
            {"L1:", oneDecimal(length)}};
}

std::optional<double> RulerTool::turn() const {
    if (!a0 || !b0) return std::nullopt;
    const double dx = b0->x - a0->x, dy = b0->y - a0->y;
    if (!(std::hypot(dx, dy) >= 0.5)) return std::nullopt;
    double angle = std::atan2(dy, dx) * -180 / std::numbers::pi;
    while (angle <= -45) angle += 90;
    while (angle > 45) angle -= 90;
    return angle;
}

void RulerTool::straightenLayer() {
    auto h = host.lock();
    if (!h || !turn()) {
        if (h) h->toast("Draw a line along something that should be level first.", false);
        return;
    }
    if (!h->document().active) {
        h->toast("Choose a layer to straighten.", false);
        return;
    }
    // Turning the layer itself comes with the layer turning operation; until
    // then the line stays so nothing is lost.
}

void RulerTool::clear() {
    a0.reset();
    b0.reset();
    if (auto h = host.lock()) {
        h->rebuildOptions();
        h->redrawCanvas();
    }
}

// MARK: - Mixer brush

MixerBrushTool::MixerBrushTool() : MixerBrushTool(toolRow("mixer")) {}

MixerBrushTool::MixerBrushTool(const ToolEntry& row) : PaintTool(row, false) {
    brush.size = 40;
    brush.hardness = 0.6;
    brush.smoothing = 0.2;
}

const std::vector<MixerBrushTool::Preset>& MixerBrushTool::presets() {
    static const std::vector<Preset> list = {
        {"Dry", 0, 50, 0},
        {"Moist", 10, 50, 50},
        {"Wet", 50, 50, 50},
        {"Very Wet", 100, 50, 50},
        {"Very Wet, Heavy Mix", 100, 50, 100},
    };
    return list;
}

void MixerBrushTool::usePreset(int64_t place) {
    const auto& list = presets();
    if (place < 0 || place >= static_cast<int64_t>(list.size())) return;
    const Preset& p = list[static_cast<size_t>(place)];
    wet = p.wet;
    load = p.load;
    mix = p.mix;
    if (auto h = host.lock()) h->rebuildOptions();
}

std::optional<int64_t> MixerBrushTool::presetNow() const {
    const auto& list = presets();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].wet == wet && list[i].load == load && list[i].mix == mix) return static_cast<int64_t>(i);
    return std::nullopt;
}

void MixerBrushTool::down(const PointerInfo& info) {
    // Mix scales the pick-up: with Mix 0 nothing comes off the canvas.
    brush.wet = std::clamp(wet / 100 * (mix / 100) * 1.6, 0.0, 1.0);
    // Never negative, so the brush always refills.
    brush.refill = std::clamp(load / 100, 0.0, 1.0);
    PaintTool::down(info);
}

void MixerBrushTool::up(const PointerInfo& info) {
    if (!stroke) return;
    left = stroke->loadColour();
    PaintTool::up(info);
}

bool MixerBrushTool::special(const PointerInfo& info) {
    if (!PaintTool::special(info)) return false;
    left.reset();
    return true;
}

namespace {

// A mask, an alpha channel or the quick mask takes grey paint.
bool mixerPaintsGrey(const Document& doc) {
    if (doc.quickMask) return true;
    if (doc.editChannel >= 0 && doc.editChannel < static_cast<int64_t>(doc.channels.size())) return true;
    return doc.editMask && doc.active && doc.active->mask;
}

} // namespace

bool MixerBrushTool::prepare(Stroke& stroke, const PointerInfo&, Tiles&) {
    if (clean || !left) return true;
    uint32_t paint = *left;
    // Paint left from a layer's colours goes onto a mask as its grey.
    if (auto h = host.lock(); h && mixerPaintsGrey(h->document())) {
        const uint32_t l = static_cast<uint32_t>(Px::lum(paint));
        paint = 0xFF000000u + l * 0x10000u + l * 0x100u + l;
    }
    stroke.carry(paint);
    return true;
}

} // namespace vintor
