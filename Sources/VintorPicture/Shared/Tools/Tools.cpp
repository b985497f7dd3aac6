#include "VintorPicture/Shared/Tools/Tools.hpp"

#include "VintorPicture/Shared/Tools/FrameTool.hpp"
#include "VintorPicture/Shared/Tools/CropTool.hpp"
#include "VintorPicture/Shared/Tools/GradientTool.hpp"
#include "VintorPicture/Shared/Tools/HealingTools.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"
#include "VintorPicture/Shared/Tools/PathTools.hpp"
#include "VintorPicture/Shared/Tools/PenTool.hpp"
#include "VintorPicture/Shared/Tools/PerspectiveCrop.hpp"
#include "VintorPicture/Shared/Tools/RetouchTools.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"
#include "VintorPicture/Shared/Tools/SelectionTools.hpp"
#include "VintorPicture/Shared/Tools/ShapeTool.hpp"
#include "VintorPicture/Shared/Tools/SmartTools.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Tools/TypingBox.hpp"

#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorPicture/Shared/Tools/ViewTools.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/View/CanvasKeys.hpp"

#include <algorithm>
#include <string>
#include <stdexcept>

namespace vintor {

std::unique_ptr<TypingBox> ToolHost::makeTypingBox(TypeTool&, const std::u16string&) { return nullptr; }

namespace {

// Toolbox slots, in the order their first tools stand in the toolbox.
enum Slot : int64_t {
    moveSlot, marqueeSlot, lassoSlot, selectSlot, cropSlot, frameSlot, eyedropperSlot, healSlot, brushSlot,
    stampSlot, historySlot, eraserSlot, gradientSlot, focusSlot, toneSlot, penSlot, typeSlot, pathSelectSlot,
    shapeSlot, handSlot, zoomSlot
};

ToolPtr makeBrush(const ToolEntry& row) { return std::make_shared<PaintTool>(row, false); }
ToolPtr makeEraser(const ToolEntry& row) { return std::make_shared<PaintTool>(row, true); }

const std::vector<ToolEntry> table = {
    {Tools::move, "Move", "arrow.up.and.down.and.arrow.left.and.right", "V",
     "Drag to move the layer (or the selected part).  Shift: straight  \u00b7  Alt: move a copy  \u00b7  arrow keys: one pixel, with Shift ten",
     moveSlot, makeTool<MoveTool>},
    {Tools::marquee, "Rectangular Marquee", "rectangle.dashed", "M",
     "Drag to select.  Shift: add  \u00b7  Alt: subtract  \u00b7  while dragging, Shift: square, Alt: from the centre  \u00b7  drag inside a selection to move it",
     marqueeSlot, makeTool<MarqueeTool>},
    {Tools::ellipse, "Elliptical Marquee", "circle.dashed", "M",
     "Drag to select.  Shift: add  \u00b7  Alt: subtract  \u00b7  while dragging, Shift: square, Alt: from the centre  \u00b7  drag inside a selection to move it",
     marqueeSlot, makeTool<MarqueeTool>},
    {Tools::lasso, "Lasso", "lasso", "L",
     "Draw round what you want selected and let go.  Shift: add  \u00b7  Alt: subtract", lassoSlot, makeTool<LassoTool>},
    {Tools::polyLasso, "Polygonal Lasso", "skew", "L",
     "Click from corner to corner; double-click or press Return to close.  Delete: take back the last corner  \u00b7  Esc: start over",
     lassoSlot, makeTool<LassoTool>},
    {Tools::objectSelect, "Object Selection", "rectangle.dashed.badge.record", "W",
     "Drag a box round an object to select it.  Shift: add to the selection  \u00b7  Alt: take away",
     selectSlot, makeTool<ObjectSelectTool>},
    {Tools::quickSelect, "Quick Selection", "scribble.variable", "W",
     "Paint over what you want selected; the selection finds its edges.  Alt: take away  \u00b7  [ and ]: brush size",
     selectSlot, makeTool<QuickSelectTool>},
    {Tools::wand, "Magic Wand", "wand.and.rays", "W",
     "Click a colour to select everything like it.  Shift: add  \u00b7  Alt: subtract", selectSlot, makeTool<WandTool>},
    {Tools::crop, "Crop", "crop", "C",
     "Drag the edges or draw a new frame, then press Return (or double-click) to crop.  Esc: start over",
     cropSlot, makeTool<CropTool>},
    {Tools::perspectiveCrop, "Perspective Crop", "perspective", "C",
     "Draw a frame (or click its four corners), drag the corners onto what should be square on, then press Return (or the tick).  Esc: start over",
     cropSlot, makeTool<PerspectiveCropTool>},
    {Tools::frame, "Frame", "photo.artframe", "K",
     "Drag to draw a frame (Shift: square or circle, Alt: from the centre).  Then File > Place Embedded puts a picture in it.",
     frameSlot, makeTool<FrameTool>},
    {Tools::eyedropper, "Eyedropper", "eyedropper", "I",
     "Click to take the colour under the pointer.  Alt-click: as the background colour", eyedropperSlot, makeTool<EyedropperTool>},
    {Tools::ruler, "Ruler", "ruler", "I",
     "Drag to measure a distance and an angle; drag an end to move it.  Straighten Layer makes the line level.",
     eyedropperSlot, makeTool<RulerTool>},
    {Tools::spotHeal, "Spot Healing Brush", "bandage", "J",
     "Paint over a spot, a scratch or a small object; let go and it disappears into what is round it.  [ and ]: size",
     healSlot, makeTool<SpotHealTool>},
    {Tools::heal, "Healing Brush", "cross.case", "J",
     "Alt-click a clean area to copy from, then paint over the flaw; when you let go it blends in.",
     healSlot, makeTool<HealTool>},
    {Tools::patch, "Patch", "square.on.square.dashed", "J",
     "Draw round the flaw, then drag the outline onto a clean area and let go.", healSlot, makeTool<PatchTool>},
    {Tools::contentMove, "Content-Aware Move", "arrow.up.and.down.and.arrow.left.and.right", "J",
     "Draw round what to move, then drag it to its new place and let go.", healSlot, makeTool<ContentMoveTool>},
    {Tools::redEye, "Red Eye", "eye", "J", "Click a red pupil.", healSlot, makeTool<RedEyeTool>},
    {Tools::brush, "Brush", "paintbrush.pointed", "B",
     "Drag to paint.  Alt-click: pick a colour  \u00b7  Shift-click: a straight line from the last stroke  \u00b7  [ and ]: size",
     brushSlot, makeBrush},
    {Tools::pencil, "Pencil", "pencil", "B",
     "Drag to draw hard-edged lines (no soft edge).  Shift-click: a straight line from the last  \u00b7  Alt: pick a colour",
     brushSlot, makeTool<PencilTool>},
    {Tools::colorReplace, "Color Replacement", "paintbrush.pointed", "B",
     "Drag over a colour to paint the foreground colour onto it (and the colours like it), keeping its light and shade.",
     brushSlot, makeTool<ColorReplaceTool>},
    {Tools::mixerBrush, "Mixer Brush", "paintbrush.pointed.fill", "B",
     "Drag to paint with wet paint that mixes with the colours under it.  Alt: pick a colour",
     brushSlot, makeTool<MixerBrushTool>},
    {Tools::stamp, "Clone Stamp", "seal", "S",
     "Alt-click where to copy from, then paint somewhere else to copy it there.", stampSlot, makeTool<StampTool>},
    {Tools::patternStamp, "Pattern Stamp", "square.grid.3x3.fill", "S",
     "Drag to paint with the pattern chosen in the options bar.", stampSlot, makeTool<PatternStampTool>},
    {Tools::historyBrush, "History Brush", "clock.arrow.circlepath", "Y",
     "Paint to bring back this layer as it was at the step chosen in the options bar.", historySlot, makeTool<HistoryBrushTool>},
    {Tools::eraser, "Eraser", "eraser", "E",
     "Drag to rub out to transparency (on a mask: to hide).  [ and ]: size  \u00b7  Shift-click: a straight line from the last stroke",
     eraserSlot, makeEraser},
    {Tools::bgEraser, "Background Eraser", "eraser.line.dashed", "E",
     "Keep the middle of the brush on the background: it rubs out that colour and leaves the edge of the subject.",
     eraserSlot, makeTool<BackgroundEraserTool>},
    {Tools::magicEraser, "Magic Eraser", "wand.and.stars.inverse", "E",
     "Click a colour to rub out everything like it, to transparency.", eraserSlot, makeTool<MagicEraserTool>},
    {Tools::gradient, "Gradient", "square.bottomhalf.filled", "G",
     "Drag from where the gradient starts to where it ends.  Shift: straight or at 45\u00b0", gradientSlot, makeTool<GradientTool>},
    {Tools::bucket, "Paint Bucket", "paintbrush.fill", "G",
     "Click to flood an area of similar colour with the foreground colour.", gradientSlot, makeTool<BucketTool>},
    {Tools::blur, "Blur", "drop", "",
     "Drag to soften: over skin, backgrounds, hard edges. Bigger brushes blur more.", focusSlot, makeTool<FocusTool>},
    {Tools::sharpen, "Sharpen", "triangle", "",
     "Drag to crisp up detail, a little more with each stroke. Easy to overdo: keep the strength low.",
     focusSlot, makeTool<FocusTool>},
    {Tools::smudge, "Smudge", "hand.point.up.left", "",
     "Drag to push the colour along, like a finger through wet paint.", focusSlot, makeTool<FocusTool>},
    {Tools::dodge, "Dodge", "sun.max", "O",
     "Drag to lighten (Dodge), darken (Burn) or wash out colour (Sponge), a little more with every stroke.",
     toneSlot, makeTool<ToneTool>},
    {Tools::burn, "Burn", "flame", "O",
     "Drag to lighten (Dodge), darken (Burn) or wash out colour (Sponge), a little more with every stroke.",
     toneSlot, makeTool<ToneTool>},
    {Tools::sponge, "Sponge", "drop.halffull", "O",
     "Drag to lighten (Dodge), darken (Burn) or wash out colour (Sponge), a little more with every stroke.",
     toneSlot, makeTool<ToneTool>},
    {Tools::pen, "Pen", "pencil.tip.crop.circle", "P",
     "Click to start a path.  Ctrl-drag: move points and handles  \u00b7  Alt-click a point: corner or curve  \u00b7  then Selection, Fill, Stroke or Shape",
     penSlot, makeTool<PenTool>},
    {Tools::curvaturePen, "Curvature Pen", "scribble.variable", "P",
     "Click to start a path that curves through the points you click.", penSlot, makeTool<CurvaturePenTool>},
    {Tools::type, "Type", "textformat", "T",
     "Click where the text should start, or click a text to edit it.", typeSlot, makeTool<TypeTool>},
    {Tools::pathSelect, "Path Selection", "cursorarrow", "A",
     "Click a path to choose it, drag to move it.  Delete: take it out", pathSelectSlot, makeTool<PathSelectTool>},
    {Tools::directSelect, "Direct Selection", "cursorarrow.rays", "A",
     "Drag an anchor point, or a handle of the chosen point, to reshape a path.", pathSelectSlot, makeTool<DirectSelectTool>},
    {Tools::shape, "Shape", "square.on.circle", "U",
     "Drag to draw the shape.  Shift: equal sides  \u00b7  Alt: from the centre", shapeSlot, makeTool<ShapeTool>},
    {Tools::hand, "Hand", "hand.raised", "H",
     "Drag to move the picture.  Hold Space with any tool to do the same  \u00b7  two fingers on a trackpad scroll it",
     handSlot, makeTool<HandTool>},
    {Tools::rotateView, "Rotate View", "rotate.right", "R",
     "Drag to turn the view (the picture itself does not change).  Shift: steps of 15\u00b0  \u00b7  Esc or double-click: upright again",
     handSlot, makeTool<RotateViewTool>},
    {Tools::zoom, "Zoom", "magnifyingglass", "Z",
     "Click to zoom in, Alt-click to zoom out, or drag right and left.  Pinch on a trackpad, or Ctrl+plus and Ctrl+minus",
     zoomSlot, makeTool<ZoomTool>},
    {Tools::transform, "Free Transform", "arrow.up.left.and.arrow.down.right", "",
     "Drag a corner to scale (Shift: any shape; Ctrl: distort), outside the frame to turn (Shift: steps of 15\u00b0), inside to move.  Return: apply  \u00b7  Esc: cancel",
     noSlot, makeTool<TransformTool>},
};

} // namespace

const std::vector<ToolEntry>& toolTable() { return table; }

const ToolEntry* findTool(ToolId tool) {
    auto it = std::find_if(table.begin(), table.end(), [&](const ToolEntry& e) { return e.tool() == tool; });
    return it == table.end() ? nullptr : &*it;
}

const ToolEntry& toolRow(ToolId tool) {
    const ToolEntry* found = findTool(tool);
    if (!found) throw std::logic_error("The tool table has no " + std::string(tool.field) + ".");
    return *found;
}

ToolSet makeToolSet() {
    ToolSet set;
    for (const ToolEntry& e : table) {
        ToolPtr made = e.make(e);
        made->madeFrom = &e;
        set.fields.emplace(e.field, made);
        if (e.inToolbox()) set.toolbox.push_back(std::move(made));
    }
    return set;
}

// Host and tool

ToolHost::ToolHost() : self(std::make_shared<char>(0), this) {}

ToolHost::~ToolHost() = default;

bool ToolHost::confirm(const std::string& question, const std::string& /*informative*/,
                       const std::string& /*okTitle*/) {
    const std::optional<int64_t> prepared = UIAnswers::take(question);
    return prepared && UIAnswers::confirmFrom(*prepared);
}

void ToolHost::findSelection(const std::string& /*title*/, SelectionJob job, SelectionDone done) {
    if (!job || !done) return;
    CancelToken cancel;
    std::optional<SelectionPtr> found;
    std::exception_ptr error;
    try {
        found = job(cancel, [](double) {});
    } catch (const CancelledError&) {
        found.reset();
    } catch (...) {
        error = std::current_exception();
    }
    done(std::move(found), error);
}

void ToolHost::runPixelJob(const std::string& /*title*/, PixelJob job, PixelDone done) {
    if (!job || !done) return;
    CancelToken cancel;
    std::shared_ptr<Bitmap32> result;
    std::exception_ptr error;
    try {
        result = job(cancel, [](double) {});
    } catch (const CancelledError&) {
        result.reset();
    } catch (...) {
        error = std::current_exception();
    }
    done(std::move(result), error);
}

Tool::Tool(const ToolEntry& row) : Tool(row.id, row.name, row.symbol, row.key, row.hint, row.group) {}

Document* Tool::doc() const {
    auto h = host.lock();
    return h ? &h->document() : nullptr;
}

std::optional<std::vector<OptionItem>> Tool::options(const std::weak_ptr<ToolHost>&) { return std::nullopt; }

ToolPoint Tool::snapped(ToolPoint point) const {
    auto h = host.lock();
    if (!h) return point;
    return {h->snapValue(point.x, true, true), h->snapValue(point.y, false, true)};
}

// Paint tool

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

PaintPlan plan(const Document& doc, bool pixelsOnly) {
    PaintPlan p;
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
    if (layerPlane && !doc.isShown(*p.layer)) p.refusal = "This layer is hidden. Show it to paint on it.";
    return p;
}

uint32_t greyOf(uint32_t colour) {
    const uint32_t l = uint32_t(Px::lum(colour));
    return 0xFF000000u + l * 0x10000u + l * 0x100u + l;
}

} // namespace

StrokeKind PaintTool::strokeKind(bool onMask) const {
    return erases && !onMask && !locked ? StrokeKind::erase : StrokeKind::paint;
}

uint32_t PaintTool::strokeColour(bool onMask) const {
    auto h = host.lock();
    if (!h) return 0xFF000000u;
    const uint32_t colour = erases ? h->background() : h->foreground();
    return onMask ? greyOf(colour) : colour;
}

bool PaintTool::special(const PointerInfo& info) {
    if (erases || !info.option) return false;
    if (auto h = host.lock()) h->pickColour(info.doc, false);
    return true;
}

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
    locked = how.layer && how.layer->lockAlpha && !how.onMask;
    brush.backColour = h->background();
    auto made = std::make_unique<Stroke>(target, brush, strokeKind(how.onMask), strokeColour(how.onMask),
                                         doc.selection, locked);
    if (!prepare(*made, info, *target)) return;
    stroke = std::move(made);

    RectI dirty;
    // Shift-click: a straight segment from where the last stroke ended.
    if (info.shift && lastEnd) dirty = stroke->to(lastEnd->x, lastEnd->y, info.pressure);
    dirty = dirty.unionWith(stroke->to(info.doc.x, info.doc.y, info.pressure));
    smooth = info.doc;
    lastPressure = info.pressure;
    doc.invalidate(dirty);
}

void PaintTool::move(const PointerInfo& info, bool pressed) {
    auto h = host.lock();
    if (!h || !stroke || !pressed) return;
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
    if (!h || !stroke) return;
    // The release point itself, so the stroke ends where the pointer let go.
    h->document().invalidate(stroke->to(info.doc.x, info.doc.y, lastPressure));
    lastEnd = info.doc;
    finish();
}

void PaintTool::finish() {
    if (!stroke) return;
    std::unique_ptr<Stroke> done = std::move(stroke);
    auto h = host.lock();
    if (!h) return;
    // A follow-stroke click has held back its one dab until now; it must be
    // placed before the stroke is judged by what it touched.
    h->document().invalidate(done->finish());
    if (!done->touched().isEmpty()) h->commit(name);
}

std::vector<OptionItem> PaintTool::extraItems(const std::weak_ptr<ToolHost>&) { return {}; }

void PaintTool::keepAlpha(Bitmap32& result, const Bitmap32& untouched) {
    const int64_t n = std::min(result.count(), untouched.count());
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t u = untouched.px[i];
        result.px[i] = (u >> 24) == 0 ? u : (result.px[i] & 0x00FFFFFFu) | (u & 0xFF000000u);
    }
}

// Mixer brush


} // namespace vintor

namespace vintor {

SelectMode SelectOptions::modeFor(const PointerInfo& press) const {
    if (press.shift && press.option) return SelectMode::intersect;
    if (press.shift) return SelectMode::add;
    if (press.option) return SelectMode::subtract;
    return SelectMode(std::clamp<int64_t>(mode, 0, 3));
}

void joinSelection(ToolHost& host, const SelectOptions& options, SelectionPtr shape, SelectMode mode,
                   const std::string& title) {
    if (shape && options.feather > 0) shape = Select::feather(shape, options.feather);
    host.setSelection(Select::combine(host.document().selection, shape, mode), title);
}

void drawOutline(ToolOverlay& overlay, OverlayShape::Kind kind, std::vector<ToolPoint> points) {
    OverlayShape under;
    under.kind = kind;
    under.points = std::move(points);
    under.stroke = 0xFF000000;
    OverlayShape over = under;
    over.stroke = 0xFFFFFFFF;
    over.dashed = true;
    overlay.shapes.push_back(std::move(under));
    overlay.shapes.push_back(std::move(over));
}

// Tools that copy from an Alt-clicked source

SourcedPaintTool::SourcedPaintTool(const ToolEntry& row, std::string sourceSet, std::string alignedId)
    : PaintTool(row, false), sourceSet(std::move(sourceSet)), alignedId(std::move(alignedId)) {}

bool SourcedPaintTool::special(const PointerInfo& info) {
    if (!info.option) return false;
    source = info.doc;
    haveOffset = false;
    if (auto h = host.lock()) {
        h->toast(sourceSet, false);
        h->redrawCanvas();
    }
    return true;
}

void SourcedPaintTool::fixOffset(const PointerInfo& info) {
    if (!source || (aligned && haveOffset)) return;
    offset = {info.doc.x - source->x, info.doc.y - source->y};
    haveOffset = true;
}

std::vector<std::vector<ToolPoint>> SourcedPaintTool::sourceCross(const OverlayView& view) const {
    if (!source) return {};
    ToolPoint at = *source;
    if (haveOffset && view.pointer) at = {view.pointer->x - offset.x, view.pointer->y - offset.y};
    const double arm = 7 / (view.scale > 0 ? view.scale : 1);
    return {{{at.x - arm, at.y}, {at.x + arm, at.y}}, {{at.x, at.y - arm}, {at.x, at.y + arm}}};
}

std::vector<OptionItem> SourcedPaintTool::extraItems(const std::weak_ptr<ToolHost>&) {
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

uint32_t maskColour(uint32_t colour) { return Px::gray(Px::lum(colour)); }

namespace Tools {

Tool* toolForKey(const std::vector<ToolPtr>& toolbox, const Tool* active,
                 const std::map<std::string, Tool*>& lastByKey, const std::string& key, bool next) {
    const std::string wanted = CanvasKeys::keyText(key);
    if (wanted.empty()) return nullptr;
    std::vector<Tool*> keyed;
    for (const ToolPtr& t : toolbox)
        if (t && CanvasKeys::keyText(t->key) == wanted) keyed.push_back(t.get());
    if (keyed.empty()) return nullptr;
    for (size_t i = 0; i < keyed.size(); ++i)
        if (keyed[i] == active) return next ? keyed[(i + 1) % keyed.size()] : keyed[i];
    auto last = lastByKey.find(wanted);
    if (last != lastByKey.end() && std::find(keyed.begin(), keyed.end(), last->second) != keyed.end())
        return last->second;
    return keyed.front();
}

} // namespace Tools

} // namespace vintor
