/*
 * Turns pointer events into brush or eraser strokes, and is the base for tools that vary the
 * stroke. A press goes through special, which may use it up, then plan, which picks the plane or
 * gives a refusal, and then prepare; only after that is the stroke kept. Moves feed it smoothed
 * points, the release adds the exact end point, and finish commits it if it touched anything. The
 * later part adds a source point and an offset for tools that copy from elsewhere, where the
 * source must be set before fixOffset has any effect.
 */
#include "VintorPicture/Shared/Tools/PaintTool.hpp"

#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"

#include <algorithm>
#include <string>

namespace vintor {

namespace {

// Brush and eraser are one class; the flag passed here sets the defaults, the colour used and the
// kind of stroke.
ToolPtr makeBrush(const ToolEntry& row) { return std::make_shared<PaintTool>(row, false); }
ToolPtr makeEraser(const ToolEntry& row) { return std::make_shared<PaintTool>(row, true); }

// The tool table's rows of the tools of this file.
const ToolRegistration paintToolRows{
    {Tools::brush, "Brush", "paintbrush.pointed", "B",
     "Drag to paint.  Alt-click: pick a colour  \u00b7  Shift-click: a straight line from the last stroke  \u00b7  [ and ]: size",
     ToolSlots::brush, 0, makeBrush},
    {Tools::eraser, "Eraser", "eraser", "E",
     "Drag to rub out to transparency (on a mask: to hide).  [ and ]: size  \u00b7  Shift-click: a straight line from the last stroke",
     ToolSlots::eraser, 0, makeEraser},
};

} // namespace

PaintTool::PaintTool(bool erases) : PaintTool(toolRow(erases ? Tools::eraser : Tools::brush), erases) {}

PaintTool::PaintTool(const ToolEntry& row, bool erases) : Tool(row), erases(erases) {
    brush.size = erases ? 50 : 30;
    brush.hardness = erases ? 0.9 : 0.8;
    brush.preset = erases ? "Eraser" : "Soft Round";
}

namespace {

// Where a stroke goes: a mask-like plane (layer mask, alpha channel, quick
// mask) paints grey; the consulted layer decides the transparency lock.
struct PaintPlan {
    bool onMask = false;
    const Layer* layer = nullptr;
    // Why the layer takes no paint; empty when it does.
    std::string refusal;
};

// Looks at the layer's kind first and its pixel lock second, so a locked text layer is reported as
// text. An empty string means it can be painted on.
std::string refusalFor(const Layer& layer) {
    switch (layer.kind()) {
    case LayerKind::group: return "Pick a pixel layer to paint on (this one is a group).";
    case LayerKind::adjustment: return "Pick a pixel layer to paint on (this one is a adjustment layer).";
    case LayerKind::text:
    case LayerKind::shape:
        return "Text and shape layers cannot be painted on: Rasterize them first (Layer menu), or add a new layer.";
    case LayerKind::smartObject:
        return "This is a smart object. To paint on it or change its pixels, turn it into pixels first: "
               "Layer > Rasterize. Moving, scaling and its mask work as it is.";
    case LayerKind::raster:
    case LayerKind::kept: break;
    }
    if (layer.lockPixels) return "This layer's pixels are locked.";
    return {};
}

// Tries the planes in order: quick mask or alpha channel, then layer mask, then layer pixels. The
// first two work without an active layer, so layer may be null when onMask is true.
PaintPlan plan(const Document& doc, bool pixelsOnly) {
    PaintPlan p;
    // An index past the end of the channel list counts as no channel, and painting then goes to
    // the layer.
    const bool channel = doc.editChannel >= 0 && doc.editChannel < int64_t(doc.channels.size());
    p.layer = doc.active.get();
    if (doc.quickMask || channel) {
        p.onMask = true;
    } else {
        if (!p.layer) {
            p.refusal = "Add a layer to paint on.";
            return p;
        }
        if (p.layer->frame && p.layer->frame->artboard) {
            p.refusal = "This is an artboard. Choose a layer inside the artboard to work on.";
            return p;
        }
        // Mask editing counts only if the layer has a mask. When it does, refusalFor is skipped,
        // so the mask of a group, a text layer or a pixel-locked layer can still be painted.
        p.onMask = doc.editMask && p.layer->mask;
        if (!p.onMask) {
            p.refusal = refusalFor(*p.layer);
            if (!p.refusal.empty()) return p;
        }
    }
    if (p.onMask && pixelsOnly) {
        p.refusal = "This tool works on a layer's pixels, not on its mask.";
        return p;
    }
    // Channels and the quick mask need no visible layer; a layer's pixels and its mask do.
    const bool layerPlane = !doc.quickMask && !channel;
    // The layer can't be null here: without a quick mask or channel, a missing layer has already
    // returned above.
    if (layerPlane && !doc.isShown(*p.layer)) p.refusal = "This layer is hidden. Show it to paint on it.";
    return p;
}

// Repeats the luminosity in all three colour bytes at full alpha: a value of 100 gives 0xFF646464.
uint32_t greyOf(uint32_t colour) {
    const uint32_t l = uint32_t(Px::lum(colour));
    return 0xFF000000u + l * 0x10000u + l * 0x100u + l;
}

} // namespace

// The eraser clears to transparency only where transparency may change. On a mask or a layer with
// locked alpha it paints instead, with the background colour from strokeColour.
StrokeKind PaintTool::strokeKind(bool onMask) const {
    return erases && !onMask && !locked ? StrokeKind::erase : StrokeKind::paint;
}

uint32_t PaintTool::strokeColour(bool onMask) const {
    auto h = host.lock();
    if (!h) return 0xFF000000u;
    const uint32_t colour = erases ? h->background() : h->foreground();
    return onMask ? greyOf(colour) : colour;
}

// Returning true tells down that the press is used up and no stroke should start. The eraser has
// no such use for Alt.
bool PaintTool::special(const PointerInfo& info) {
    if (erases || !info.option) return false;
    if (auto h = host.lock()) h->pickColour(info.doc, false);
    return true;
}

// A press during a running stroke is ignored, so that stroke goes on unharmed.
void PaintTool::down(const PointerInfo& info) {
    auto h = host.lock();
    if (!h || stroke) return;
    Document& doc = h->document();
    if (special(info)) return;
    const PaintPlan how = plan(doc, pixelsOnly());
    if (!how.refusal.empty()) {
        h->toast(how.refusal, false);
        return;
    }
    std::shared_ptr<Tiles> target = doc.target();
    if (!target) return;
    // Must be set before the stroke is built, because strokeKind reads it. The lock concerns layer
    // pixels, so it is off for masks and channels.
    locked = how.layer && how.layer->lockAlpha && !how.onMask;
    brush.backColour = h->background();
    auto made = std::make_unique<Stroke>(target, brush, strokeKind(how.onMask), strokeColour(how.onMask),
                                         doc.selection, locked);
    // A tool can still call off the press here; the new stroke is then dropped and the member
    // stays empty, so later moves and the release do nothing.
    if (!prepare(*made, info, *target)) return;
    stroke = std::move(made);

    RectI dirty;
    // Shift-click: a straight segment from where the last stroke ended.
    if (info.shift && lastEnd) dirty = stroke->to(lastEnd->x, lastEnd->y, info.pressure);
    // Joined with the area of the straight segment, so one redraw covers both.
    dirty = dirty.unionWith(stroke->to(info.doc.x, info.doc.y, info.pressure));
    smooth = info.doc;
    lastPressure = info.pressure;
    doc.invalidate(dirty);
}

void PaintTool::move(const PointerInfo& info, bool pressed) {
    auto h = host.lock();
    if (!h || !stroke || !pressed) return;
    // Each event closes a share of the gap to the pointer: all of it at smoothing 0, 0.56 at 0.5
    // and about 0.14 at the cap of 0.98.
    const double s = brush.smoothing;
    // Smoothing trails the pointer; even at its strongest a stroke still moves.
    const double follow = s <= 0 ? 1 : 1 - 0.88 * std::min(s, 0.98);
    smooth.x += follow * (info.doc.x - smooth.x);
    smooth.y += follow * (info.doc.y - smooth.y);
    lastPressure = info.pressure;
    h->document().invalidate(stroke->to(smooth.x, smooth.y, info.pressure));
}

void PaintTool::up(const PointerInfo& info) {
    auto h = host.lock();
    // Uses the last pressure from the press or a move, so the pressure reported with the release
    // does not shape the end of the stroke.
    if (!h || !stroke) return;
    // The release point itself, so the stroke ends where the pointer let go.
    h->document().invalidate(stroke->to(info.doc.x, info.doc.y, lastPressure));
    // Kept for a later Shift-click. A stroke ended by finish alone does not set it, so the
    // straight line then starts from the last released stroke.
    lastEnd = info.doc;
    finish();
}

void PaintTool::finish() {
    if (!stroke) return;
    // The member is emptied before anything else, so a second call finds no stroke and can't
    // commit it twice. Without a host the stroke is dropped uncommitted.
    std::unique_ptr<Stroke> done = std::move(stroke);
    auto h = host.lock();
    if (!h) return;
    // A follow-stroke click has held back its one dab until now; it must be
    // placed before the stroke is judged by what it touched.
    h->document().invalidate(done->finish());
    // A stroke that touched nothing, such as one wholly off the target, adds no step to the
    // history.
    if (!done->touched().isEmpty()) h->commit(name);
}

std::vector<OptionItem> PaintTool::extraItems(const std::weak_ptr<ToolHost>&) { return {}; }

// Puts the old alpha back under the new colour: 0xFF445566 over an untouched 0x80112233 becomes
// 0x80445566. Fully transparent pixels are restored whole, hidden colour included. If the sizes
// differ, pixels past the shorter count are left alone.
void PaintTool::keepAlpha(Bitmap32& result, const Bitmap32& untouched) {
    const int64_t n = std::min(result.count(), untouched.count());
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t u = untouched.px[i];
        result.px[i] = (u >> 24) == 0 ? u : (result.px[i] & 0x00FFFFFFu) | (u & 0xFF000000u);
    }
}

// Tools that copy from an Alt-clicked source

SourcedPaintTool::SourcedPaintTool(const ToolEntry& row, std::string sourceSet, std::string alignedId)
    : PaintTool(row, false), sourceSet(std::move(sourceSet)), alignedId(std::move(alignedId)) {}

bool SourcedPaintTool::special(const PointerInfo& info) {
    if (!info.option) return false;
    source = info.doc;
    // A new source makes the old distance meaningless, so the next fixOffset has to measure again
    // even when aligned.
    haveOffset = false;
    if (auto h = host.lock()) {
        h->toast(sourceSet, false);
        h->redrawCanvas();
    }
    return true;
}

// Stores the distance from source to pointer. With source 10, 20 and a press at 110, 70 the offset
// is 100, 50. Aligned keeps it from stroke to stroke; otherwise each call measures anew, so
// copying starts at the source again.
void SourcedPaintTool::fixOffset(const PointerInfo& info) {
    if (!source || (aligned && haveOffset)) return;
    offset = {info.doc.x - source->x, info.doc.y - source->y};
    haveOffset = true;
}

// Gives two crossing lines in document coordinates. The cross sits on the source until an offset
// exists, then follows the pointer at that distance. Each arm is 7 divided by the scale, so it
// keeps its size on screen at any zoom.
std::vector<std::vector<ToolPoint>> SourcedPaintTool::sourceCross(const OverlayView& view) const {
    if (!source) return {};
    ToolPoint at = *source;
    if (haveOffset && view.pointer) at = {view.pointer->x - offset.x, view.pointer->y - offset.y};
    const double arm = 7 / (view.scale > 0 ? view.scale : 1);
    return {{{at.x - arm, at.y}, {at.x + arm, at.y}}, {{at.x, at.y - arm}, {at.x, at.y + arm}}};
}

std::vector<OptionItem> SourcedPaintTool::extraItems(const std::weak_ptr<ToolHost>&) {
    // The callbacks hold a weak pointer, so items that outlive the tool don't keep it alive; the
    // box then shows as ticked and changes do nothing.
    std::weak_ptr<SourcedPaintTool> weak = weakSelf(*this);
    // Turning Aligned either way lets the next stroke fix a new offset.
    return {OptionItem{alignedId, "Aligned",
                       OptionItem::Check{[weak] {
                                             auto t = weak.lock();
                                             return t ? t->aligned : true;
                                         },
                                         [weak](bool on) {
                                             if (auto t = weak.lock()) {
                                                 t->aligned = on;
                                                 t->haveOffset = false;
                                             }
                                         }},
                       "", std::nullopt, 90}};
}

// The options bar's items

std::optional<std::vector<OptionItem>> PaintTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addPaintItems(list, ToolOptions::held(*this), host);
    return list;
}

} // namespace vintor
