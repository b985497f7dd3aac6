/*
 * Moves whole layers or the selected pixels of one layer, by drag or arrow key. A press may first
 * change the active layer, then begin records the start state as either pieces and roots or lifted
 * pixels and the layer beneath them. Each later step calls place with the total offset from that
 * start, so no step builds on the one before. A drag ends through end, which commits or drops
 * unused copies; a key press runs begin, place and commit at once. Both finish with clearMove, and
 * place relies on what begin stored.
 */
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Pixels/Apply.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>

namespace vintor {

namespace {

// The tool table's rows of the tools of this file.
const ToolRegistration moveToolRows{
    {Tools::move, "Move", "arrow.up.and.down.and.arrow.left.and.right", "V",
     "Drag to move the layer (or the selected part).  Shift: straight  \u00b7  Alt: move a copy  \u00b7  arrow keys: one pixel, with Shift ten",
     ToolSlots::move, 0, makeTool<MoveTool>},
};

// Below this alpha (or mask grey) a click sees through a layer.
constexpr uint32_t pickAlpha = 20;

// A pixel layer that is neither text, shape nor smart object.
bool isPlainPixels(const LayerPtr& layer) { return layer && layer->kind() == LayerKind::raster; }

} // namespace

MoveTool::MoveTool() : MoveTool(toolRow(Tools::move)) {}
MoveTool::MoveTool(const ToolEntry& row) : Tool(row) {}

// Takes the first layer in walk order that passes every test, so a click falls through hidden,
// nearly transparent and masked-out layers to what lies under them. Groups and adjustment layers
// are skipped because they don't cast to RasterLayer.
LayerPtr MoveTool::layerAt(const Document& doc, int64_t x, int64_t y) {
    for (const auto& entry : doc.walk(true)) {
        const LayerPtr& layer = entry.layer;
        const auto* raster = layer->as<RasterLayer>();
        if (!raster || !doc.isShown(*layer) || !(layer->opacity > 0.02)) continue;
        // Pixel alpha and mask grey are tested one by one, not multiplied: alpha 19 is seen
        // through, while alpha 20 under a mask grey of 20 still counts as a hit.
        if ((raster->pixels->get(x, y) >> 24) < pickAlpha) continue;
        if (layer->mask && layer->maskEnabled && (layer->mask->get(x, y) & 0xFF) < pickAlpha) continue;
        return layer;
    }
    return nullptr;
}

// Ends a drag still in progress before starting another, since begin discards the stored start
// state. The picking below must come before begin, which reads the active and picked layers.
void MoveTool::down(const PointerInfo& info) {
    finish();
    auto h = host.lock();
    Document* d = doc();
    if (!h || !d) return;
    // An edit waiting to be recorded becomes its own step now, so dropping
    // unused copies at the release can never take it with them.
    h->flushCommit();
    // Command inverts the option for one press: with autoSelect on it keeps the current layer,
    // with autoSelect off it picks the one under the pointer.
    if (autoSelect != info.command) {
        const int64_t x = floorInt(info.doc.x), y = floorInt(info.doc.y);
        // A press inside the selection moves the selected part of the current layer.
        const bool inSelection = d->selection && d->selection->at(x, y) >= 128;
        LayerPtr hit = inSelection ? nullptr : layerAt(*d, x, y);
        if (hit && hit != d->active) {
            bool alreadyMoving = false;
            // A press on a layer that is picked, or that lies inside a picked group, leaves the
            // picks alone. Activating it here could reduce a drag of several layers to just one.
            for (const LayerPtr& picked : d->pickedLayers())
                for (const LayerPtr& inside : subtree(picked)) alreadyMoving = alreadyMoving || inside == hit;
            if (!alreadyMoving) {
                h->activate(hit);
                h->reloadLayers();
            }
        }
    }
    start = info.doc;
    moved = false;
    dragging = begin(*d, info.option);
    snapBox = {};
    if (!dragging) return;
    // The box is taken at the start position and stays fixed during the drag; move adds the offset
    // to its edges itself. Lifted pixels snap by the selection's bounds, not by the whole layer's.
    if (lifted) {
        snapBox = liftedAt;
    } else {
        for (const Piece& piece : pieces) snapBox = snapBox.unionWith(piece.layer->bounds());
    }
}

// Chooses between two ways of moving. One plain pixel layer with a selection, while its mask is
// not being edited, has its selected part lifted; otherwise whole layers are recorded in pieces
// and roots. Nothing is shifted yet, but copies of whole layers are already in the document when
// this returns true, so the caller must commit or revert them.
bool MoveTool::begin(Document& d, bool copy) {
    clearMove();
    auto h = host.lock();
    const auto refuse = [&](const char* why) {
        if (h) h->toast(why, false);
        return false;
    };
    if (!d.active) return refuse("Choose a layer to move.");
    if (d.editChannel >= 0)
        return refuse("An alpha channel is picked: the Move tool moves layers. Click the RGB row (Ctrl+2) or a layer first.");

    std::vector<LayerPtr> layers = d.pickedLayers();
    const bool whole = !(layers.size() == 1 && d.selection && isPlainPixels(d.active) && !d.editMask);
    // Linked layers join a plain move but not a copy, which duplicates just the picked layers. The
    // lock check comes after this, so one locked linked layer stops the whole move.
    if (whole && !copy) layers = d.withLinked(layers);
    if (anyMoveLocked(layers)) return refuse("A layer's position is locked.");

    // The room check counts nested layers too, and it runs before duplication so that a refusal
    // here leaves the document as it was.
    if (whole && copy) {
        // The copies sit beside their layers, so only the count can grow past a file's.
        if (h && !roomForLayers(*h, "Move Copy", int64_t(Animation::all(layers).size()))) return false;
        layers = DocOps::duplicateLayers(d, layers);
        d.editMask = false;
        copied = true;
        if (h) h->reloadLayers();
    }
    selection0 = d.selection;

    if (layers.size() <= 1 && d.selection && isPlainPixels(d.active) && !d.editMask) {
        if (d.active->lockPixels) return refuse("This layer's pixels are locked.");
        lift(d, std::static_pointer_cast<RasterLayer>(d.active), copy);
        return true;
    }
    if (layers.size() <= 1) layers = {d.active};

    // Each layer once; only the outermost of nested ones is shifted, which
    // carries everything inside it.
    std::unordered_set<const Layer*> seen;
    // Picks may come in either order. With group G holding C, picking C then G first makes C a
    // root, then G replaces it; picking G then C skips C. Either way roots ends as G alone, and C
    // is shifted once instead of twice.
    for (const LayerPtr& layer : layers) {
        if (seen.contains(layer.get())) continue;
        roots.push_back(layer);
        for (const LayerPtr& inside : subtree(layer)) {
            if (!seen.insert(inside.get()).second) {
                // An earlier root inside this one is carried by it now.
                std::erase(roots, inside);
                continue;
            }
            // Nested layers are recorded as well as roots, because shifting a root carries them
            // along and place must be able to put each one back.
            pieces.push_back({inside, OwnPlace::of(*inside)});
        }
    }
    return true;
}

// Splits the layer into the selected pixels and what stays beneath, both as separate data. The
// layer itself is not changed until place runs, so a click without a drag leaves its pixels alone.
void MoveTool::lift(Document& d, const std::shared_ptr<RasterLayer>& layer, bool copy) {
    const Selection& selection = *d.selection;
    liftedAt = selection.bounds();
    lifted = layer->pixels->readRect(liftedAt);
    for (int64_t y = 0; y < liftedAt.h; ++y)
        for (int64_t x = 0; x < liftedAt.w; ++x) {
            uint32_t& p = (*lifted)(x, y);
            // Scales the pixel's alpha by the selection's coverage, dividing by 255 with rounding
            // and without a division. Alpha 200 at coverage 128 gives t = 25600, then (25728 +
            // 100) >> 8 = 100. Soft selection edges thus stay soft in the lifted part.
            const uint32_t t = (p >> 24) * selection.at(liftedAt.x + x, liftedAt.y + y);
            const uint32_t alpha = ((t + 128) + ((t + 128) >> 8)) >> 8;
            p = alpha == 0 ? 0 : (p & 0xFFFFFFu) | (alpha << 24);
        }
    under = layer->pixels->snapshot();
    // A move cuts a hole where the pixels were; a copy keeps the source whole. The hole is cut
    // through the same selection, so partly selected pixels are split between both parts.
    if (!copy) Ops::clear(*under, liftedAt, d.selection, 0);
    liftLayer = layer;
}

// The offset is the total from the start, not a step since the last call. Calling it twice with 5,
// 0 leaves the content 5 pixels to the right, not 10.
void MoveTool::place(Document& d, int64_t dx, int64_t dy) {
    placedX = dx;
    placedY = dy;
    const LayerPtr liftedLayer = liftLayer.lock();
    if (auto* raster = liftedLayer ? liftedLayer->as<RasterLayer>() : nullptr; raster && lifted && under) {
        // A fresh snapshot each time keeps under unchanged, so the pixels drawn at the previous
        // offset vanish and whatever they covered comes back.
        raster->pixels = under->snapshot();
        Ops::apply(*raster->pixels, liftedAt.x + dx, liftedAt.y + dy, *lifted, nullptr, 255, BlendMode::normal,
                   false, false);
        // The outline is shifted from the selection saved in begin, for the same reason. If
        // nothing of it is left after the shift, the document gets no selection rather than an
        // empty one.
        SelectionPtr outline = selection0 ? Select::moved(selection0, dx, dy) : nullptr;
        d.selection = outline && !outline->isEmpty() ? outline : nullptr;
        d.notifySelection();
    } else {
        // Back to the start, then one shift of each outermost layer: placing
        // again never adds up rounding.
        for (const Piece& piece : pieces) piece.place.restore(*piece.layer);
        for (const LayerPtr& root : roots) DocOps::offset(*root, dx, dy);
    }
    d.invalidateAll();
}

void MoveTool::move(const PointerInfo& info, bool pressed) {
    if (!dragging || !pressed) return;
    auto h = host.lock();
    Document* d = doc();
    if (!h || !d) return;
    // Measured from the press point, so snapping corrections from earlier events don't build up in
    // the offset.
    double fx = info.doc.x - start.x, fy = info.doc.y - start.y;
    if (info.shift) {
        // Shift keeps the longer axis. On an exact tie the horizontal part is dropped and the drag
        // runs vertically.
        if (std::fabs(fy) < std::fabs(fx)) fy = 0;
        else fx = 0;
    }
    if (!snapBox.isEmpty()) {
        // The edge or centre nearest to something it snaps to pulls the whole box.
        const auto correction = [&](double low, double high, double offset, bool vertical) {
            std::optional<double> best;
            // Tries both edges and the centre and keeps the smallest pull. For a box from 10 to 50
            // dragged by 7 these are 17, 57 and 37; if 57 alone finds a target, at 60, the
            // correction is 3 and the offset becomes 10.
            for (double edge : {low + offset, high + offset, (low + high) / 2 + offset}) {
                // An edge already on a guide pulls with 0 and keeps the box there.
                const std::optional<double> target = h->snapTarget(edge, vertical, true);
                if (target && (!best || std::fabs(*target - edge) < std::fabs(*best))) best = *target - edge;
            }
            return best.value_or(0);
        };
        // A straight drag stays on its line.
        if (!(info.shift && fx == 0)) fx += correction(double(snapBox.x), double(snapBox.right()), fx, true);
        if (!(info.shift && fy == 0)) fy += correction(double(snapBox.y), double(snapBox.bottom()), fy, false);
    }
    // Rounded after snapping, so layers and lifted pixels move by whole pixels even when the
    // pointer or a target lies between them.
    const int64_t dx = roundInt(fx), dy = roundInt(fy);
    // Until the first real shift, a zero offset is ignored, so a click does not count as a move.
    // After that the last placed offset is compared instead, which lets a drag return to 0, 0 and
    // redraw there.
    if (moved ? dx == placedX && dy == placedY : dx == 0 && dy == 0) return;
    moved = true;
    place(*d, dx, dy);
    h->redrawCanvas();
}

void MoveTool::up(const PointerInfo& info) {
    if (!dragging) return;
    // Applies the release point first, because end commits whatever was placed last.
    move(info, true);
    end(true);
}

void MoveTool::finish() { end(false); }

// Does nothing unless a drag is active, so finish can be called at any time. An interrupted drag
// that has moved is committed just like a released one.
void MoveTool::end(bool released) {
    if (!dragging) return;
    dragging = false;
    auto h = host.lock();
    Document* d = doc();
    if (h && d) {
        if (moved) {
            // The animation is told the final offset once, before the commit, so both belong to
            // the same step. Lifted pixels change the layer's content and not its place, so they
            // are left out.
            if (d->animation && !lifted)
                for (const Piece& piece : pieces) d->animation->moved(*piece.layer, placedX, placedY);
            h->commit(copied ? "Move Copy" : "Move");
        } else if (copied) {
            // Copies were added at the press; without a move they are taken out again by going
            // back to the last recorded state. This relies on the flush in down, which recorded
            // earlier edits first.
            h->revertHistory();
            if (released) h->reloadLayers();
        }
    }
    clearMove();
}

// Drops the start state and the references to layers and pixels. The flags dragging and moved are
// not touched here; down and end manage those.
void MoveTool::clearMove() {
    copied = false;
    pieces.clear();
    roots.clear();
    lifted.reset();
    under.reset();
    liftLayer.reset();
    selection0.reset();
}

// Hidden during a drag and for adjustment layers. The inset is in document pixels: at scale 4 it
// is 0.125, half a point on screen.
void MoveTool::draw(ToolOverlay& overlay, const OverlayView& view) const {
    const Document* d = doc();
    if (dragging || !d || !d->active || d->active->kind() == LayerKind::adjustment) return;
    const RectI b = d->active->bounds();
    if (b.isEmpty()) return;
    // Half a point inside, so the 1-point line lies on the layer's edge pixels.
    const double inset = 0.5 / (view.scale > 0 ? view.scale : 1);
    const double l = double(b.x) + inset, t = double(b.y) + inset;
    const double r = double(b.right()) - inset, bottom = double(b.bottom()) - inset;
    OverlayShape box;
    box.kind = OverlayShape::Kind::polygon;
    box.points = {{l, t}, {r, t}, {r, bottom}, {l, bottom}};
    // The theme's blue at 0.3 alpha.
    box.stroke = 0x4D6F9CF2;
    box.width = 1;
    overlay.shapes.push_back(std::move(box));
}

// A true result means the key was used. Arrow keys count as used even when there is no document or
// begin refuses, while other keys, and all keys during a drag, are passed on.
bool MoveTool::keyDown(const ToolKey& key) {
    if (dragging) return false;
    const int64_t step = key.shift ? 10 : 1;
    int64_t dx = 0, dy = 0;
    switch (key.code) {
    case ToolKey::Code::left: dx = -step; break;
    case ToolKey::Code::right: dx = step; break;
    case ToolKey::Code::up: dy = -step; break;
    case ToolKey::Code::down: dy = step; break;
    default: return false;
    }
    auto h = host.lock();
    Document* d = doc();
    if (!h || !d) return true;
    if (begin(*d, false)) {
        place(*d, dx, dy);
        // The same report to the animation as at the end of a drag; it must come before commit to
        // be part of the nudge's step.
        if (d->animation && !lifted)
            for (const Piece& piece : pieces) d->animation->moved(*piece.layer, dx, dy);
        h->redrawCanvas();
        h->commit("Nudge");
    }
    clearMove();
    return true;
}

// The options bar's items

namespace ToolOptions {

namespace {

void addMoveItems(std::vector<OptionItem>& list, const std::shared_ptr<MoveTool>& tool,
                  const std::weak_ptr<ToolHost>& host) {
    // The lambda returns a reference to the tool's own field, so the checkbox reads and writes
    // autoSelect directly.
    list.push_back(boolCheck("move.auto", "Click picks the layer", [tool]() -> bool& { return tool->autoSelect; }));
    static const std::pair<const char*, const char*> aligns[] = {
        {"align.horizontal.left", "Align left edges"},   {"align.horizontal.center", "Align centres across"},
        {"align.horizontal.right", "Align right edges"}, {"align.vertical.top", "Align top edges"},
        {"align.vertical.center", "Align middles"},      {"align.vertical.bottom", "Align bottom edges"},
    };
    // The position in the table is passed to the command as its argument, so the rows can't be
    // reordered on their own: row 4, for example, must stay the one for middles.
    for (int64_t i = 0; i < 6; ++i) {
        const auto& [symbol, title] = aligns[i];
        list.push_back(commandItem(item("move.align" + std::to_string(i),
                                        std::string(title) + " with the selection (or the canvas)",
                                        OptionItem::Icon{symbol, runner(host, Cmd::alignMenu, i)}),
                                   Cmd::alignMenu));
    }
    static const std::pair<const char*, const char*> spreads[] = {
        {"distribute.horizontal.center", "Spread the picked layers evenly across"},
        {"distribute.vertical.center", "Spread the picked layers evenly down"},
    };
    for (int64_t i = 0; i < 2; ++i) {
        const auto& [symbol, title] = spreads[i];
        list.push_back(commandItem(item("move.distribute" + std::to_string(i),
                                        std::string(title) + " (pick three or more with Ctrl-click in the Layers panel)",
                                        OptionItem::Icon{symbol, runner(host, Cmd::distributeMenu, i)}),
                                   Cmd::distributeMenu));
    }
    list.push_back(keyedTip(commandItem(item("move.transform", "Transform\u2026",
                                             OptionItem::Button{runner(host, Cmd::freeTransform)}, 90,
                                             "Scale, turn and flip the layer"),
                                        Cmd::freeTransform),
                             Cmd::freeTransform));
}

} // namespace

} // namespace ToolOptions

std::optional<std::vector<OptionItem>> MoveTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addMoveItems(list, ToolOptions::held(*this), host);
    return ToolOptions::hinted(std::move(list), *this);
}

} // namespace vintor
