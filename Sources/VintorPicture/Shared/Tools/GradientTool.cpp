/*
 * Follows a drag with two points in document pixels and paints the gradient between them on
 * release. Until then nothing in the document changes: the moves update the end point and ask for
 * a redraw, and the overlay shows the line. The release resolves the gradient from the custom one
 * or the preset, turns it grey for a mask, and commits one step. The options bar's items work
 * directly on the tool's fields, and the preset popup has to keep the custom gradient and the
 * preset index in agreement.
 */
#include "VintorPicture/Shared/Tools/GradientTool.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Tools/GradientPresets.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vintor {

namespace {

// The tool table's rows of the tools of this file.
const ToolRegistration gradientToolRows{
    {Tools::gradient, "Gradient", "square.bottomhalf.filled", "G",
     "Drag from where the gradient starts to where it ends.  Shift: straight or at 45\u00b0", ToolSlots::gradient, 0, makeTool<GradientTool>},
};

} // namespace

GradientTool::GradientTool() : GradientTool(toolRow(Tools::gradient)) {}
GradientTool::GradientTool(const ToolEntry& row) : Tool(row) {}

GradientPtr GradientTool::gradient(uint32_t fore, uint32_t back) const {
    if (custom) return custom;
    const auto& builtIn = GradientPresets::builtIn();
    const int64_t last = static_cast<int64_t>(builtIn.size()) - 1;
    // The index is clamped because it can lie outside the table: with nine built-ins, 12 picks
    // index 8 and a negative value picks index 0.
    return builtIn[static_cast<size_t>(std::clamp<int64_t>(preset, 0, last))].make(fore, back);
}

ToolPoint GradientTool::constrained(const PointerInfo& p) const {
    if (!p.shift) return snapped(p.doc);
    // Shift works from the unsnapped pointer, because snapping the end to a guide could pull the
    // line off its angle.
    const double dx = p.doc.x - start.x, dy = p.doc.y - start.y;
    const double length = std::hypot(dx, dy);
    const double step = std::numbers::pi / 4;
    // std::round takes halves away from zero.
    const double angle = std::round(std::atan2(dy, dx) / step) * step;
    return {start.x + length * std::cos(angle), start.y + length * std::sin(angle)};
}

void GradientTool::down(const PointerInfo& p) {
    if (host.expired()) return;
    // Both ends start at the same point, so the overlay has a valid line before the first move.
    start = now = snapped(p.doc);
    dragging = true;
}

void GradientTool::move(const PointerInfo& p, bool pressed) {
    if (!pressed || !dragging) return;
    now = constrained(p);
    if (auto h = host.lock()) h->redrawCanvas();
}

namespace {

// The gradient with every stop's colour turned to the grey of its
// luminance, places and alpha kept, for painting into a grey plane.
GradientPtr gradientToolGreys(const Gradient& g) {
    // A new gradient is built from the stops because the one passed in may be the tool's own
    // custom gradient, which must keep its colours.
    auto grey = std::make_shared<Gradient>(g.stops);
    for (GradientStop& s : grey->stops) s.colour = (s.colour & 0xFF000000u) | (Px::gray(Px::lum(s.colour)) & 0xFFFFFFu);
    return grey;
}

} // namespace

void GradientTool::up(const PointerInfo& p) {
    if (!dragging) return;
    // Cleared before the early returns below, so the tool is not left busy when nothing is
    // painted.
    dragging = false;
    // The end is taken again from the release itself, which may lie beyond the last reported move.
    now = constrained(p);
    auto h = host.lock();
    if (!h) return;
    // Asked for before the checks, so the drag line also disappears after a click or when there is
    // nothing to paint on.
    h->redrawCanvas();
    // A click draws nothing.
    if (std::hypot(now.x - start.x, now.y - start.y) < 1) return;
    const std::optional<PixelTarget> target = h->pixelTarget("fill");
    if (!target || !target->tiles) return;

    const uint32_t fore = h->foreground(), back = h->background();
    // For a mask the two colours are made grey first and the finished stops again, since a custom
    // gradient or a preset with fixed colours ignores the two colours it is given.
    const GradientPtr drawn = target->onMask
                                  ? gradientToolGreys(*gradient(Px::gray(Px::lum(fore)), Px::gray(Px::lum(back))))
                                  : gradient(fore, back);
    Document& d = h->document();
    // The layer's alpha lock concerns its own pixels, so it is left out when painting on the mask.
    const bool lockAlpha = !target->onMask && target->layer && target->layer->lockAlpha;
    // The opacity goes in as a whole number out of 255, so 0.2 becomes 51.
    const RectI changed = Ops::drawGradient(*target->tiles, RectI(0, 0, d.width(), d.height()), *drawn, kind, start.x,
                                            start.y, now.x, now.y, d.selection, int(roundInt(opacity * 255)),
                                            BlendMode::normal, reverse, true, lockAlpha);
    d.invalidate(changed);
    h->commit(name);
}

void GradientTool::draw(ToolOverlay& overlay, const OverlayView& view) const {
    if (!dragging) return;
    // The line as the canvas draws outlines: black under white dashes.
    drawOutline(overlay, OverlayShape::Kind::line, {start, now});
    // A white dot 8 points across on each end, whatever the zoom.
    const double r = 4 / (view.scale > 0 ? view.scale : 1);
    // The radius is divided by the zoom because the shapes are in document pixels: at scale 2 it
    // is 2 document pixels, which is 4 on screen. A scale of zero or below counts as 1 and so
    // avoids a division by zero.
    for (const ToolPoint& end : {start, now}) {
        OverlayShape dot{OverlayShape::Kind::ellipse, {{end.x - r, end.y - r}, {end.x + r, end.y + r}}};
        dot.stroke = 0;
        dot.fill = 0xFFFFFFFF;
        overlay.shapes.push_back(std::move(dot));
    }
}

// The options bar's items

namespace ToolOptions {

namespace {

void addGradientItems(std::vector<OptionItem>& list, const std::shared_ptr<GradientTool>& tool,
                      const std::weak_ptr<ToolHost>& host) {
    // The closures share ownership of the tool but hold the host weakly, so a button pressed after
    // the host has gone does nothing.
    list.push_back(item("gradient.edit", "Edit the gradient", OptionItem::Button{[tool, host] {
                            if (auto h = host.lock()) h->editGradient(*tool);
                        }}));
    list.push_back(gradientPresetItem(tool, host, GradientPresets::user()));
    std::vector<std::string> kinds;
    for (GradientKind k : gradientKindAllCases) kinds.emplace_back(rawValue(k));
    list.push_back(item("gradient.kind", "Kind",
                        OptionItem::Choice{kinds,
                                           [tool] {
                                               const auto& all = gradientKindAllCases;
                                               auto it = std::find(all.begin(), all.end(), tool->kind);
                                               // A kind that is not in the list shows as the first
                                               // entry.
                                               return it == all.end() ? int64_t(0) : int64_t(it - all.begin());
                                           },
                                           [tool](int64_t i) {
                                               if (i >= 0 && i < int64_t(gradientKindAllCases.size()))
                                                   tool->kind = gradientKindAllCases[size_t(i)];
                                           }}));
    // This getter and the one below return references, giving the controls the tool's own fields
    // and not copies.
    list.push_back(fractionSlider("gradient.opacity", "Opacity", 0.01, 80, [tool]() -> double& { return tool->opacity; }));
    list.push_back(boolCheck("gradient.reverse", "Reverse", [tool]() -> bool& { return tool->reverse; }));
}

} // namespace

OptionItem gradientPresetItem(const std::shared_ptr<GradientTool>& tool, const std::weak_ptr<ToolHost>& host,
                              const UserGradients& users) {
    const auto& builtIn = GradientPresets::builtIn();
    const int64_t builtIns = static_cast<int64_t>(builtIn.size());
    std::vector<std::string> labels;
    for (const GradientPresets::Preset& p : builtIn) labels.push_back(p.name);
    for (const auto& [name, gradient] : users) labels.push_back(name);
    // Counted before "Custom" may be added, so that entry's index falls outside the range the
    // setter accepts.
    const int64_t named = static_cast<int64_t>(labels.size());
    int64_t selected = -1;
    if (tool->custom) {
        auto it = std::find(labels.begin(), labels.end(), tool->customName);
        if (it != labels.end()) selected = it - labels.begin();
    } else if (tool->preset >= 0) {
        // A place beyond the built-ins (from stored settings or an action) draws
        // the last built-in, so it shows that one rather than a user's label.
        selected = std::min(tool->preset, builtIns - 1);
    }
    // Reached by a custom gradient whose name is not among the labels and by a negative preset;
    // the extra entry gives the popup something to show.
    if (selected < 0) {
        labels.emplace_back("Custom");
        selected = static_cast<int64_t>(labels.size()) - 1;
    }
    return item("gradient.preset", "Gradient",
                OptionItem::Popup{labels, [selected] { return selected; },
                                  [tool, host, users, builtIns, named](int64_t i) {
                                      if (i < 0 || i >= named) return; // "Custom" or outside
                                      if (i < builtIns) {
                                          tool->preset = i;
                                          // The custom gradient has to go, because gradient()
                                          // would otherwise prefer it to the preset just chosen.
                                          tool->custom = nullptr;
                                      } else {
                                          // User entries follow the built-ins: with nine of those,
                                          // index 10 is users[1]. The closure has its own copy of
                                          // the list, so indices still match the labels if the
                                          // saved gradients change meanwhile.
                                          const auto& [name, gradient] = users[static_cast<size_t>(i - builtIns)];
                                          tool->custom = gradient;
                                          tool->customName = name;
                                      }
                                      // The selected index was fixed when the popup was made, so
                                      // the bar is rebuilt to show the new choice and to drop a
                                      // "Custom" entry no longer needed.
                                      if (auto h = host.lock()) h->rebuildOptions();
                                  }});
}

} // namespace ToolOptions

std::optional<std::vector<OptionItem>> GradientTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addGradientItems(list, ToolOptions::held(*this), host);
    return list;
}

} // namespace vintor
