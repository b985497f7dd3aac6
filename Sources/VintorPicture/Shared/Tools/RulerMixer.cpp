/*
 * Measures a line on the canvas and turns the active layer by its slope, and paints with a brush
 * that carries colour from one stroke to the next. The ruler's pointer methods store two end
 * points together with the document and canvas size they belong to; drawing, readout and
 * straightening get the line through ends, which gives nothing once that document or size no
 * longer matches. The mixer turns its Wet, Load and Mix percentages into brush settings at each
 * press, keeps the colour left on the brush at release and hands it to the next stroke in prepare.
 * The options bar is a list made at one moment, so methods that change a shown value ask the host
 * to rebuild it.
 */
#include "VintorBase/Ascii.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"

#include "VintorEngine/Brush/Brush.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Vector/Render.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace vintor {

namespace {

// The tool table's rows of the tools of this file.
const ToolRegistration rulerMixerRows{
    {Tools::ruler, "Ruler", "ruler", "I",
     "Drag to measure a distance and an angle; drag an end to move it.  Straighten Layer makes the line level.",
     ToolSlots::eyedropper, 1, makeTool<RulerTool>},
    {Tools::mixerBrush, "Mixer Brush", "paintbrush.pointed.fill", "B",
     "Drag to paint with wet paint that mixes with the colours under it.  Alt: pick a colour",
     ToolSlots::brush, 3, makeTool<MixerBrushTool>},
};

// One decimal as "%.1f" writes it, whatever the C library's locale; a negative
// zero (a level line's angle) reads as 0.0.
std::string rulerOneDecimal(double v) {
    if (v == 0) v = 0.0;
    // Large enough for any finite double in fixed notation: the largest has 309 digits before the
    // point, which with a sign, the point and one decimal makes 312 characters.
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    // to_chars writes no terminating zero, so the string is built from the range it filled.
    return ec == std::errc() ? std::string(buf, end) : std::string("0.0");
}

// Counter-clockwise positive on screen, where y grows downwards; 0 for a line
// too short to have a direction.
double rulerAngle(ToolPoint a, ToolPoint b, double shortest) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    // The factor -180 flips the sign for the downward y axis: from (0, 0) to (10, -10), up and to
    // the right, atan2 gives -45 degrees and the result is 45. The comparison is strict, so a line
    // of no length gives 0 even when shortest is 0.
    return std::hypot(dx, dy) > shortest ? std::atan2(dy, dx) * -180 / std::numbers::pi : 0;
}

// Measured in view units, so the reach for grabbing an end stays the same on screen at every zoom.
double rulerViewDistance(const ToolHost& h, ToolPoint docPoint, ToolPoint view) {
    const ToolPoint v = h.toView(docPoint);
    return std::hypot(v.x - view.x, v.y - view.y);
}

} // namespace

// Ruler

RulerTool::RulerTool() : RulerTool(toolRow(Tools::ruler)) {}
RulerTool::RulerTool(const ToolEntry& row) : Tool(row) {}

bool RulerTool::lineHere() const {
    auto h = host.lock();
    // The expired token matters as well as the pointer: a new document may be allocated at the
    // address of a closed one, and the comparison below would then take it for the line's own.
    if (!h || !lineDoc || lineAlive.expired()) return false;
    const Document& d = h->document();
    return &d == lineDoc && lineSize == std::pair<int64_t, int64_t>{d.width(), d.height()};
}

// The points themselves are left in place when the line does not belong to the host's current
// document, so it shows again when the host returns to that document at the same size.
std::optional<std::pair<ToolPoint, ToolPoint>> RulerTool::ends() const {
    if (!a0 || !b0 || !lineHere()) return std::nullopt;
    return std::pair{*a0, *b0};
}

void RulerTool::own() {
    auto h = host.lock();
    if (!h) {
        lineDoc = nullptr;
        lineAlive.reset();
        lineSize = {0, 0};
        return;
    }
    Document& d = h->document();
    // Written before the early return below, so the size is brought up to date on each call, even
    // when the document is already being watched.
    lineSize = {d.width(), d.height()};
    // move calls this for each pointer step. Without this return every step would add another
    // callback to the document's onResized list.
    if (lineDoc == &d && !lineAlive.expired()) return;
    lineDoc = &d;
    // The document holds the token in its resize callback, so the token lives
    // exactly as long as the document: a weak reference to it. Every command
    // that changes the canvas tells the document so, and the line goes then.
    auto token = std::make_shared<int>(0);
    lineAlive = token;
    // The callback stays with the document and may outlast the ruler, so it holds the tool weakly.
    std::weak_ptr<RulerTool> weak = weakSelf(*this);
    d.onResized.push_back([weak, token] {
        auto tool = weak.lock();
        // After the ruler has moved on to another document, lineAlive refers to a different token.
        // The callback left in the earlier document then fails this test and cannot clear the new
        // line.
        if (tool && tool->lineAlive.lock() == token) tool->canvasChanged();
    });
}

void RulerTool::canvasChanged() {
    if (!a0 && !b0) return;
    a0.reset();
    b0.reset();
    // Ends a drag in progress too: move ignores the pointer while dragging is negative, so it
    // cannot bring back an end on the changed canvas.
    dragging = -1;
    if (auto h = host.lock()) {
        // The options bar belongs to the current tool, so it is rebuilt only when that is the
        // ruler; the canvas is redrawn in either case.
        if (h->currentTool() == this) h->rebuildOptions();
        h->redrawCanvas();
    }
}

// X and Y are the first end, and W and H are signed. A line from (10, 20) to (13, 16) reads X
// 10.0, Y 20.0, W 3.0, H -4.0, A 53.1 degrees and L1 5.0.
std::vector<RulerTool::Row> RulerTool::readout() const {
    const auto line = ends();
    if (!line) return {};
    const auto [a, b] = *line;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    return {{"X:", rulerOneDecimal(a.x)},
            {"Y:", rulerOneDecimal(a.y)},
            {"W:", rulerOneDecimal(dx)},
            {"H:", rulerOneDecimal(dy)},
            {"A:", rulerOneDecimal(rulerAngle(a, b, 0.01)) + "\u00b0"},
            {"L1:", rulerOneDecimal(length)}};
}

std::optional<double> RulerTool::turn() const {
    const auto line = ends();
    if (!line) return std::nullopt;
    const auto [a, b] = *line;
    // Written as a negated comparison so that a length that is not a number is refused along with
    // one under half a pixel.
    if (!(std::hypot(b.x - a.x, b.y - a.y) >= 0.5)) return std::nullopt;
    // The loops bring the slope into the range above -45 up to and including 45, its distance from
    // the nearest level or upright direction. A nearly level line drawn from right to left at 170
    // goes to 80 and then to -10; -45 itself becomes 45.
    double angle = rulerAngle(a, b, 0);
    while (angle <= -45) angle += 90;
    while (angle > 45) angle -= 90;
    return angle;
}

std::optional<int> RulerTool::end(ToolPoint view) const {
    auto h = host.lock();
    if (!h || !lineHere()) return std::nullopt;
    // The first end is tested first, so it wins when both lie within 8 view units of the pointer.
    if (a0 && rulerViewDistance(*h, *a0, view) < 8) return 0;
    if (b0 && rulerViewDistance(*h, *b0, view) < 8) return 1;
    return std::nullopt;
}

void RulerTool::down(const PointerInfo& info) {
    const std::optional<int> grabbed = end(info.view);
    if (grabbed) {
        dragging = *grabbed;
    } else {
        // A new line starts with both ends at the press, and the drag then moves the second one. A
        // grabbed end needs no call to own, because end finds one only when the line already
        // belongs to the current document.
        a0 = info.doc;
        b0 = info.doc;
        dragging = 1;
        own();
    }
    if (auto h = host.lock()) h->redrawCanvas();
}

void RulerTool::move(const PointerInfo& info, bool pressed) {
    if (!pressed || dragging < 0) return;
    ToolPoint p = info.doc;
    // The end that stays put, which Shift uses as the pivot.
    const std::optional<ToolPoint>& other = dragging == 0 ? b0 : a0;
    if (info.shift && other) {
        // Keeps the length and puts the line on a multiple of 45 degrees.
        const double dx = p.x - other->x, dy = p.y - other->y;
        // With the pointer 10 right of and 3 below the pivot, the angle is about 16.7 degrees, or
        // 0.37 steps, and rounds to 0. The end lands level with the pivot at the full length of
        // about 10.44, not straight above the pointer at 10.
        const double length = std::hypot(dx, dy);
        const double step = std::numbers::pi / 4;
        const double theta = std::round(std::atan2(dy, dx) / step) * step;
        p = {other->x + length * std::cos(theta), other->y + length * std::sin(theta)};
    }
    (dragging == 0 ? a0 : b0) = p;
    own();
    if (auto h = host.lock()) {
        h->redrawCanvas();
        // The readout is fixed text in the options bar, so the bar is made anew at each step for
        // the numbers to follow the drag.
        h->rebuildOptions();
    }
}

void RulerTool::up(const PointerInfo& /*info*/) {
    dragging = -1;
    auto h = host.lock();
    // A click without a drag leaves no line.
    if (a0 && b0 && h) {
        const ToolPoint a = h->toView(*a0), b = h->toView(*b0);
        // Compared in view units, so the test depends on what is seen: a line of one document
        // pixel stays if the zoom makes it 2 view units or longer. Dragging one end of an old line
        // onto the other removes that line as well.
        if (std::hypot(b.x - a.x, b.y - a.y) < 2) {
            a0.reset();
            b0.reset();
        }
    }
    if (h) {
        h->rebuildOptions();
        h->redrawCanvas();
    }
}

void RulerTool::draw(ToolOverlay& overlay, const OverlayView& view) const {
    const auto line = ends();
    if (!line) return;
    const auto [a, b] = *line;
    // The segment and a cross on each end 5 view points to each side, as one
    // open path drawn like the canvas's outlines: black under white dashes.
    const double arm = 5 / (view.scale > 0 ? view.scale : 1);
    // The path is in document units, and so is arm: at scale 2 it is 2.5, which the view shows as
    // 5. A scale of 0 or less counts as 1 to avoid dividing by zero.
    std::vector<ToolPoint> path{a, b};
    for (const ToolPoint& e : {a, b}) {
        path.push_back({e.x - arm, e.y});
        path.push_back({e.x + arm, e.y});
        // Goes back to the centre between the two bars of the cross; a single path would otherwise
        // join their tips with a slanted line.
        path.push_back(e);
        path.push_back({e.x, e.y - arm});
        path.push_back({e.x, e.y + arm});
        path.push_back(e);
    }
    drawOutline(overlay, OverlayShape::Kind::line, std::move(path));
}

// One locked layer is enough, so a group is refused as a whole and not turned in part.
bool RulerTool::straightenLocked(const Layer& layer) {
    return anyInTree(layer, [](const Layer& inside) { return inside.lockMove; });
}

// Lists a layer before what it contains, at any depth. A null layer gives an empty list, so a null
// child adds nothing.
std::vector<LayerPtr> RulerTool::straightenAll(const LayerPtr& layer) {
    std::vector<LayerPtr> list;
    if (!layer) return list;
    list.push_back(layer);
    if (const auto* group = as<GroupLayer>(layer.get()))
        for (const auto& child : group->children) {
            auto inner = straightenAll(child);
            list.insert(list.end(), inner.begin(), inner.end());
        }
    return list;
}

void RulerTool::straightenLayer() {
    auto h = host.lock();
    if (!h) return;
    const std::optional<double> degrees = turn();
    if (!degrees) {
        h->toast("Draw a line along something that should be level first.", false);
        return;
    }
    Document& d = h->document();
    const LayerPtr layer = d.active;
    if (!layer) {
        h->toast("Choose a layer to straighten.", false);
        return;
    }
    if (straightenLocked(*layer)) {
        h->toast(as<GroupLayer>(layer.get()) ? "A layer in this group has its position locked."
                                                               : "This layer's position is locked.",
                 false);
        return;
    }
    // All the refusals come before this point, so a refused call leaves the layers as they were
    // and commits nothing.
    h->finishTool();
    // A line sloping clockwise on screen has a negative turn, and a negative
    // turn of the layer is anticlockwise: the slope is undone.
    DocOps::turnLayer(d, *layer, *degrees);
    // Turned text and shape settings are drawn again sharp, not left resampled.
    Vector::renderTree(*layer);
    d.invalidateAll();
    d.notifyLayers();
    h->commit("Straighten Layer");
    // The line measured the slope before the turn. If it stayed, pressing the button again would
    // turn the layer by the same angle once more.
    clear();
}

void RulerTool::clear() {
    a0.reset();
    b0.reset();
    dragging = -1;
    if (auto h = host.lock()) {
        h->rebuildOptions();
        h->redrawCanvas();
    }
}

// Mixer brush

MixerBrushTool::MixerBrushTool() : MixerBrushTool(toolRow(Tools::mixerBrush)) {}

MixerBrushTool::MixerBrushTool(const ToolEntry& row) : PaintTool(row, false) {
    brush.size = 40;
    brush.hardness = 0.6;
    brush.smoothing = 0.2;
}

const std::vector<MixerBrushTool::Preset>& MixerBrushTool::presets() {
    // A preset's place in this list is also its row in the options bar's pop-up, where "Custom"
    // comes after the last one.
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
    // "Custom" sits at place 5, one past the five presets, so choosing it returns here and leaves
    // the sliders as they are.
    if (place < 0 || place >= static_cast<int64_t>(list.size())) return;
    const Preset& p = list[static_cast<size_t>(place)];
    wet = p.wet;
    load = p.load;
    mix = p.mix;
    if (auto h = host.lock()) h->rebuildOptions();
}

std::optional<int64_t> MixerBrushTool::presetNow() const {
    const auto& list = presets();
    // Exact comparison works because the presets and the sliders both put whole numbers into these
    // fields. Moving Wet from 50 to 51 ends the match, and moving it back finds the preset again.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].wet == wet && list[i].load == load && list[i].mix == mix) return static_cast<int64_t>(i);
    return std::nullopt;
}

void MixerBrushTool::down(const PointerInfo& info) {
    // Mix scales the pick-up: with Mix 0 nothing comes off the canvas.
    brush.wet = std::clamp(wet / 100 * (mix / 100) * 1.6, 0.0, 1.0);
    // Never negative, so the brush always refills.
    brush.refill = std::clamp(load / 100, 0.0, 1.0);
    // Comes last, so the brush already holds the new values when the base class handles the press.
    PaintTool::down(info);
}

void MixerBrushTool::up(const PointerInfo& info) {
    if (!stroke) return;
    // Read before the base class handles the release, while the stroke is known to be there.
    left = stroke->loadColour();
    PaintTool::up(info);
}

bool MixerBrushTool::special(const PointerInfo& info) {
    if (!PaintTool::special(info)) return false;
    // The base class has taken the press as a special one, such as Alt picking a colour. The
    // leftover paint is dropped, or the next stroke would start with it instead of the picked
    // colour.
    left.reset();
    return true;
}

namespace {

// A mask, an alpha channel or the quick mask takes grey paint.
bool mixerPaintsGrey(const Document& doc) {
    // The checks match the order of what can be edited instead of pixels: the quick mask, then a
    // channel whose index is in range, then the active layer's mask, if it has one.
    if (doc.quickMask) return true;
    if (doc.editChannel >= 0 && doc.editChannel < static_cast<int64_t>(doc.channels.size())) return true;
    return doc.editMask && doc.active && doc.active->mask;
}

} // namespace

bool MixerBrushTool::prepare(Stroke& stroke, const PointerInfo&, Tiles&) {
    // Having nothing to carry is no failure: the stroke goes ahead with the paint it already has.
    if (clean || !left) return true;
    uint32_t paint = *left;
    // Paint left from a layer's colours goes onto a mask as its grey.
    if (auto h = host.lock(); h && mixerPaintsGrey(h->document())) {
        // The lightness is repeated in the three colour bytes under full alpha: 0x80 becomes
        // 0xFF808080.
        const uint32_t l = static_cast<uint32_t>(Px::lum(paint));
        paint = 0xFF000000u + l * 0x10000u + l * 0x100u + l;
    }
    stroke.carry(paint);
    return true;
}

// The options bar's items

namespace ToolOptions {

namespace {

void addMixerItems(std::vector<OptionItem>& list, const std::shared_ptr<MixerBrushTool>& tool,
                   const std::weak_ptr<ToolHost>& host) {
    list.push_back(presetsItem(tool));
    list.push_back(sizeItem(tool, host));
    std::vector<std::string> labels;
    for (const MixerBrushTool::Preset& p : MixerBrushTool::presets()) labels.emplace_back(p.name);
    labels.emplace_back("Custom");
    list.push_back(item("mixer.preset", "Mix",
                        OptionItem::Popup{labels,
                                          [tool] {
                                              // "Custom", the last entry, when no preset matches.
                                              return tool->presetNow().value_or(
                                                  static_cast<int64_t>(MixerBrushTool::presets().size()));
                                          },
                                          // Custom and places outside the presets do nothing.
                                          [tool](int64_t place) { tool->usePreset(place); }},
                        90, "Useful mixes of Wet, Load and Mix"));
    // A pointer to member names the value each slider edits, so one loop can build all three.
    struct Row {
        const char* title;
        const char* tip;
        double MixerBrushTool::*field;
    };
    static const Row rows[] = {
        {"Wet", "How much paint the brush picks up from the canvas", &MixerBrushTool::wet},
        {"Load", "How fast fresh paint comes back onto the brush", &MixerBrushTool::load},
        {"Mix", "How much of the canvas's paint goes into the paint on the brush", &MixerBrushTool::mix},
    };
    for (const Row& row : rows) {
        std::string id = "mixer." + asciiLower(row.title);
        // Copied out of the row so that both callbacks hold the member pointer itself.
        const auto field = row.field;
        // The setter stores whole numbers, which lets presetNow recognise a preset that was set by
        // hand.
        list.push_back(item(std::move(id), row.title,
                            OptionItem::Slider{0, 100, false, roundedPercent, [tool, field] { return (*tool).*field; },
                                               [tool, field](double v) {
                                                   (*tool).*field = static_cast<double>(wholeValue(v));
                                               }},
                            56, row.tip));
    }
    list.push_back(item("mixer.clean", "Clean",
                        OptionItem::Check{[tool] { return tool->clean; },
                                          [tool](bool v) {
                                              tool->clean = v;
                                              // A clean brush carries nothing into the next stroke.
                                              if (v) tool->left.reset();
                                          }},
                        90,
                        "Clean the brush after each stroke (off: the next stroke starts with the colour the last "
                        "ended with)"));
}

// The readout is the line's as the list is made; the ruler rebuilds the bar as it changes.
void addRulerItems(std::vector<OptionItem>& list, const std::shared_ptr<RulerTool>& tool) {
    const auto rows = tool->readout();
    for (size_t i = 0; i < rows.size(); ++i) {
        // The index makes each id unique: label0 and value0 for X up to label5 and value5 for the
        // length.
        list.push_back(item("ruler.label" + std::to_string(i), rows[i].label, OptionItem::Label{}));
        list.push_back(item("ruler.value" + std::to_string(i), rows[i].value, OptionItem::Label{}));
    }
    // The hint stands in for the numbers only. The buttons below are added in either case, and
    // straightenLayer answers with a toast when there is no line.
    if (rows.empty()) list.push_back(item("ruler.none", "Drag on the picture to measure.", OptionItem::Label{}));
    std::weak_ptr<RulerTool> weak = tool;
    list.push_back(item("ruler.straighten", "Straighten Layer", OptionItem::Button{[weak] {
                            if (auto t = weak.lock()) t->straightenLayer();
                        }},
                        90, "Turn the active layer so the line is level (or upright)"));
    list.push_back(item("ruler.clear", "Clear", OptionItem::Button{[weak] {
                            if (auto t = weak.lock()) t->clear();
                        }},
                        90, "Take the measuring line away"));
}

} // namespace

} // namespace ToolOptions

// The list comes wholly from addMixerItems and does not pass through addPaintItems, so a paint
// setting wanted in this bar has to be added there.
std::optional<std::vector<OptionItem>> MixerBrushTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addMixerItems(list, ToolOptions::held(*this), host);
    return list;
}

// Takes a fresh readout each time it is called, which is why move, up and clear ask the host to
// rebuild the options bar.
std::optional<std::vector<OptionItem>> RulerTool::options(const std::weak_ptr<ToolHost>&) {
    std::vector<OptionItem> list;
    ToolOptions::addRulerItems(list, ToolOptions::held(*this));
    return list;
}

} // namespace vintor
