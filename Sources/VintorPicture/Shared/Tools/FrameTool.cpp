/*
 * Turns a drag into a raster layer that carries a frame. The press adds the layer to the document
 * straight away, moves rewrite the numbers of its spec, and the release either gives it a mask and
 * commits it or reverts the history. The member making holds the layer for just that stretch,
 * which is how the tool knows it is busy and how finish() knows there is something to drop. The
 * outline walk is static and reads the document alone, so it works without a drag or a tool.
 */
#include "VintorPicture/Shared/Tools/FrameTool.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"

#include <algorithm>
#include <cmath>

namespace vintor {

namespace {

// The tool table's rows of the tools of this file.
const ToolRegistration frameToolRows{
    {Tools::frame, "Frame", "photo.artframe", "K",
     "Drag to draw a frame (Shift: square or circle, Alt: from the centre).  Then File > Place Embedded puts a picture in it.",
     ToolSlots::frame, 0, makeTool<FrameTool>},
};

// Frame outlines: 1 point of mid grey at two thirds.
constexpr uint32_t frameStroke = 0xAA808080;

void addFrameShape(ToolOverlay& overlay, OverlayShape::Kind kind, std::vector<ToolPoint> points) {
    OverlayShape shape;
    shape.kind = kind;
    shape.points = std::move(points);
    shape.stroke = frameStroke;
    shape.width = 1;
    overlay.shapes.push_back(std::move(shape));
}

// A raster layer that has no pixels yet waits for a picture; a smart object never does.
bool frameIsEmpty(const Layer& layer) {
    // Layers of other kinds and raster layers without a tile plane also count as not empty, so
    // they get no cross.
    if (layer.kind() == LayerKind::smartObject) return false;
    const auto* raster = as<RasterLayer>(&layer);
    if (!raster || !raster->pixels) return false;
    const RectI covered = raster->pixels->tileBounds();
    return covered.w <= 0 || covered.h <= 0;
}

} // namespace

FrameTool::FrameTool() : FrameTool(toolRow(Tools::frame)) {}
FrameTool::FrameTool(const ToolEntry& row) : Tool(row) {}

void FrameTool::down(const PointerInfo& info) {
    // A drag still open is reverted before a new layer is added; otherwise its unfinished layer
    // would stay behind and end up in the next step.
    finish();
    auto h = host.lock();
    if (!h) return;
    // An option edit still waiting for its step is recorded now, or the revert
    // that drops a frame too small to keep would take the edit with it.
    h->flushCommit();
    if (!roomToInsert(*h, "Frame")) return;
    Document& doc = h->document();

    // Clearing lastEnd keeps a drag that begins with Space held from shifting by the distance to
    // the previous drag's last point.
    start = snapped(info.doc);
    lastEnd.reset();
    // The layer shares this spec, so move() changes the frame in place through making->frame.
    auto spec = std::make_shared<FrameSpec>();
    spec->x = start.x;
    spec->y = start.y;
    spec->ellipse = ellipse;
    auto layer = std::make_shared<RasterLayer>();
    layer->name = doc.uniqueName("Frame");
    layer->frame = spec;
    // The layer is in the document but not committed, so until up() a history revert is enough to
    // remove it.
    making = doc.add(layer);
}

void FrameTool::move(const PointerInfo& info, bool pressed) {
    auto h = host.lock();
    if (!h || !pressed || !making || !making->frame) return;
    const ToolPoint p = snapped(info.doc);
    // With Space held the frame follows the pointer instead of growing.
    if (h->spaceHeld() && lastEnd) {
        // Moving the start by the pointer's own step leaves the difference between them unchanged,
        // and with it the size. From start (10, 10) and last point (50, 40), a move to (60, 45)
        // puts the start at (20, 15), and the drag still measures 40 by 30.
        start.x += p.x - lastEnd->x;
        start.y += p.y - lastEnd->y;
    }
    // Recorded with or without Space, so that pressing Space in the middle of a drag carries on
    // from the latest point without a jump.
    lastEnd = p;

    double dx = p.x - start.x;
    double dy = p.y - start.y;
    if (info.shift) {
        // The longer side sets both, and each keeps its own direction: (-30, 12) becomes (-30,
        // 30). A difference of zero counts as positive.
        const double s = std::max(std::fabs(dx), std::fabs(dy));
        dx = dx < 0 ? -s : s;
        dy = dy < 0 ? -s : s;
    }
    FrameSpec& frame = *making->frame;
    if (info.option) {
        // The start is the centre here, so the drag gives half of each side: start.x 100 and dx
        // -20 make x 80 and w 40.
        frame.x = start.x - std::fabs(dx);
        frame.y = start.y - std::fabs(dy);
        frame.w = 2 * std::fabs(dx);
        frame.h = 2 * std::fabs(dy);
    } else {
        // Taking the smaller edge keeps width and height from going negative when dragging left or
        // up: start.x 100 and dx -30 make x 70 and w 30.
        frame.x = std::min(start.x + dx, start.x);
        frame.y = std::min(start.y + dy, start.y);
        frame.w = std::fabs(dx);
        frame.h = std::fabs(dy);
    }
    frame.x = std::round(frame.x);
    frame.y = std::round(frame.y);
    frame.w = std::round(frame.w);
    frame.h = std::round(frame.h);
    h->redrawCanvas();
}

void FrameTool::up(const PointerInfo&) {
    auto h = host.lock();
    if (!h || !making || !making->frame) return;
    // The member is emptied before the history is touched, so a finish() reached from the calls
    // below does nothing, while the local pointer keeps the layer alive to the end.
    const std::shared_ptr<RasterLayer> layer = std::move(making);
    making = nullptr;
    const FrameSpec& frame = *layer->frame;
    // The sides were rounded in move(), so a width of 1.4 arrives as 1 and is dropped, while 1.5
    // arrives as 2 and is kept. One short side is enough to drop the frame.
    if (frame.w < 2 || frame.h < 2) {
        h->revertHistory();
        h->reloadLayers();
        h->redrawCanvas();
        return;
    }
    Document& doc = h->document();
    // The mask is built once, from the final shape; during the drag the overlay alone shows the
    // frame.
    layer->mask = frame.mask(doc.width(), doc.height());
    doc.invalidate(frame.box());
    doc.notifyLayers();
    h->commit("Frame");
}

void FrameTool::finish() {
    if (!making) return;
    // Emptied even when the host has gone, so busy() does not stay true.
    making = nullptr;
    auto h = host.lock();
    if (!h) return;
    h->revertHistory();
    h->reloadLayers();
}

void FrameTool::draw(ToolOverlay& overlay, const OverlayView&) const {
    const Document* document = doc();
    if (!document) return;
    frameShapes(*document, true, overlay);
    if (!making || !making->frame) return;
    const FrameSpec& f = *making->frame;
    if (!(f.w > 0 && f.h > 0)) return;
    // The shape comes from the spec, not from the tool's option, which may have changed since the
    // press. An ellipse is given by two opposite corners of its box.
    if (f.ellipse)
        drawOutline(overlay, OverlayShape::Kind::ellipse, {{f.x, f.y}, {f.x + f.w, f.y + f.h}});
    else
        drawOutline(overlay, OverlayShape::Kind::polygon,
                    {{f.x, f.y}, {f.x + f.w, f.y}, {f.x + f.w, f.y + f.h}, {f.x, f.y + f.h}});
}

void FrameTool::frameShapes(const Document& document, bool outlines, ToolOverlay& overlay) {
    for (const Document::WalkEntry& entry : document.walk(true)) {
        const Layer& layer = *entry.layer;
        if (!layer.frame) continue;
        // Frames under one pixel in either direction are skipped, and the negated test also
        // catches a size that is NaN.
        const FrameSpec& f = *layer.frame;
        // Artboards have their own drawing.
        if (f.artboard || !(f.w >= 1 && f.h >= 1) || !document.isShown(layer)) continue;
        const bool empty = frameIsEmpty(layer);
        if (!outlines && !empty) continue;
        const ToolPoint tl{f.x, f.y}, tr{f.x + f.w, f.y}, br{f.x + f.w, f.y + f.h}, bl{f.x, f.y + f.h};
        if (f.ellipse)
            addFrameShape(overlay, OverlayShape::Kind::ellipse, {tl, br});
        else
            addFrameShape(overlay, OverlayShape::Kind::polygon, {tl, tr, br, bl});
        // The cross joins the corners of the box for an ellipse too, so there its ends lie outside
        // the curve.
        if (empty) {
            addFrameShape(overlay, OverlayShape::Kind::line, {tl, br});
            addFrameShape(overlay, OverlayShape::Kind::line, {tr, bl});
        }
    }
}

bool FrameTool::isFrameTool(const Tool* tool) { return tool && tool->is(Tools::frame); }

// The options bar's items

namespace ToolOptions {

namespace {

void addFrameItems(std::vector<OptionItem>& list, const std::shared_ptr<FrameTool>& tool,
                   const std::weak_ptr<ToolHost>& host) {
    list.push_back(item("frame.shape", "Rectangular frame, Elliptical frame",
                        OptionItem::SymbolChoice{{"rectangle", "circle"},
                                                 {"Rectangular frame", "Elliptical frame"},
                                                 [tool] { return tool->ellipse ? int64_t(1) : int64_t(0); },
                                                 [tool](int64_t i) {
                                                     // Another index leaves the shape as it is. A change
                                                     // reaches the next press, since down() copies the
                                                     // option into the new spec.
                                                     if (i == 0 || i == 1) tool->ellipse = i == 1;
                                                 }}));
    list.push_back(commandItem(item("frame.place", "Place a Picture in the Frame\u2026", OptionItem::Button{[host] {
                                        auto h = host.lock();
                                        if (!h) return;
                                        // A frame being drawn is settled before the picture is placed.
                                        h->finishTool();
                                        h->runCommand(Cmd::placeEmbedded, 0);
                                    }},
                                    90, "File > Place Embedded: the picture fills the frame chosen in the Layers panel"),
                               Cmd::placeEmbedded));
}

} // namespace

} // namespace ToolOptions

std::optional<std::vector<OptionItem>> FrameTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addFrameItems(list, ToolOptions::held(*this), host);
    return ToolOptions::hinted(std::move(list), *this);
}

} // namespace vintor
