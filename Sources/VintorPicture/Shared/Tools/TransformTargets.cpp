// What a free transform works on, and how it starts, applies, cancels and
// ends. The content is copied out once when it starts; every preview is drawn
// afresh from those copies, and the undo history keeps what was there before.

#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"

#include "VintorEngine/Edit/Merge.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Pixels/Apply.hpp"

#include <QTimer>

#include <numbers>

namespace vintor {

namespace {

// One bitmap of a box holds every pixel of it: a stray pixel far off the
// canvas must not make the start of a transform ask for gigabytes.
constexpr int64_t transformTargetMaxPixels = 400'000'000;

// Weights a copied pixel by the selection's coverage: alpha a becomes a·c/255
// rounded, and a pixel left clear is 0, colour and all.
void transformTargetWeigh(Bitmap32& bitmap, const RectI& box, const Selection& selection) {
    for (int64_t y = 0; y < bitmap.h; ++y) {
        uint32_t* row = bitmap.row(y);
        for (int64_t x = 0; x < bitmap.w; ++x) {
            const int alpha = Px::div255(int(selection.at(box.x + x, box.y + y)) * Px::a(row[x]));
            row[x] = alpha == 0 ? 0u : uint32_t(alpha) << 24 | (row[x] & 0x00FFFFFFu);
        }
    }
}

// The tool the window goes back to: the one taken, unless it is the transform
// tool itself or missing, when the Move tool stands in.
Tool* transformTargetBack(ToolHost& host, Tool* taken, const Tool* transform) {
    if (taken && taken != transform) return taken;
    const ToolPtr move = host.toolByField(Tools::move);
    return move ? move.get() : taken;
}

// The transformed layer is still in the document: a layer that left it takes
// no step of its own.
bool transformTargetThere(ToolHost& host, const std::weak_ptr<Layer>& layer) {
    const LayerPtr held = layer.lock();
    return held && host.document().find(held->id) == held;
}

// Leaves the transform: the copies it drew from go, and the tool to go back
// to is handed over.
Tool* transformTargetDrop(TransformTool& t) {
    t.active = false;
    t.grab = -1;
    t.source = nullptr;
    t.rest = nullptr;
    t.layer.reset();
    t.selSource = t.maskSource = t.depthSource = nullptr;
    t.maskRest = t.depthRest = nullptr;
    t.frame0 = nullptr;
    Tool* back = t.returnTo;
    t.returnTo = nullptr;
    return back;
}

} // namespace

std::shared_ptr<Bitmap32> TransformTool::selectionPicture(const Selection& selection, const RectI& box) {
    auto picture = std::make_shared<Bitmap32>(box.w, box.h);
    for (int64_t y = 0; y < box.h; ++y) {
        uint32_t* row = picture->row(y);
        for (int64_t x = 0; x < box.w; ++x) {
            const uint32_t c = selection.at(box.x + x, box.y + y);
            row[x] = c == 0 ? 0u : c << 24 | 0xFFFFFFu;
        }
    }
    return picture;
}

namespace {

// The Free mode box on the taken box, at rest, and the transform under way.
void transformStart(TransformTool& t, Tool* back, bool changed) {
    t.cx = double(t.box.x) + double(t.box.w) / 2;
    t.cy = double(t.box.y) + double(t.box.h) / 2;
    t.hw = double(t.box.w) / 2;
    t.hh = double(t.box.h) / 2;
    t.angle = 0;
    t.grab = -1;
    t.renderFailure.clear();
    t.returnTo = back;
    t.changed = changed;
    t.active = true;
    t.mode = 0;
}

} // namespace

bool TransformTool::begin(Tool* back) {
    selectionOnly = false;
    const std::shared_ptr<ToolHost> h = host.lock();
    if (!h) return false;
    Document& d = h->document();
    if (d.editChannel >= 0) {
        h->toast("An alpha channel is picked: Free Transform works on layers. Click the RGB row (Ctrl+2) or a layer "
                 "first.",
                 false);
        return false;
    }
    LayerPtr target = d.active;
    if (!target || !as<RasterLayer>(target.get())) {
        h->toast("Choose a layer with pixels, text or a shape to transform.", false);
        return false;
    }
    if (target->lockMove || target->lockPixels) {
        h->toast("This layer is locked.", false);
        return false;
    }

    const auto* text = as<TextLayer>(target.get());
    const auto* shape = as<ShapeLayer>(target.get());
    text0 = text && text->text ? text->text->clone() : nullptr;
    shape0 = shape && shape->shape ? shape->shape->clone() : nullptr;
    smart0.reset();
    selSource = maskSource = depthSource = nullptr;
    maskRest = depthRest = nullptr;
    frame0 = target->frame && !target->frame->artboard ? target->frame->clone() : nullptr;

    bool rasterised = false;
    if (const auto* smart = as<SmartObjectLayer>(target.get())) {
        const char* why = nullptr;
        if (smart->warped)
            why = "This smart object is warped in another program, so it became pixels to be transformed here.";
        else if (!smart->source || !smart->source->pictureNow())
            why = "This smart object's original cannot be read here, so it became pixels to be transformed.";
        if (why) {
            target = DocOps::rasterize(d, target);
            d.notifyLayers();
            h->reloadLayers();
            h->toast(why, false);
            rasterised = true;
        } else {
            smart0 = smart->corners;
        }
    }
    // A refusal after the smart object became pixels puts it back, so that a
    // transform that never started leaves the document as it was.
    const auto refuse = [&](const char* why) {
        if (rasterised) {
            h->revertHistory();
            h->reloadLayers();
        }
        h->toast(why, false);
        return false;
    };

    if (d.pickedLayers().size() > 1)
        h->toast("Free Transform changes the active layer only: the other picked layers stay as they are.", false);

    auto* raster = as<RasterLayer>(target.get());
    // An empty selection counts as none.
    const bool whole = text0 || shape0 || smart0 || !d.selection || d.selection->isEmpty();
    const RectI taken = whole ? raster->pixels->bounds() : d.selection->bounds();
    if (taken.isEmpty()) return refuse("There is nothing on this layer to transform.");
    if (taken.w > transformTargetMaxPixels / taken.h) return refuse("This layer is too big to transform.");

    box = taken;
    selection0 = d.selection;
    layer = target;
    if (whole) {
        source = raster->pixels->readRect(box);
        // Nothing of the layer stays outside the transformed part.
        rest = std::make_shared<Tiles>(0u);
        if (raster->mask) {
            maskSource = raster->mask->readRect(box);
            maskRest = raster->mask->snapshot();
            Ops::clear(*maskRest, box, nullptr, maskRest->background());
        }
        if (raster->depth) {
            depthSource = raster->depth->readRect(box);
            depthRest = raster->depth->snapshot();
            Ops::clear(*depthRest, box, nullptr, depthRest->background());
        }
    } else {
        // Only the selected pixels move; the mask stays where it is.
        source = raster->pixels->readRect(box);
        transformTargetWeigh(*source, box, *d.selection);
        selSource = selectionPicture(*d.selection, box);
        rest = raster->pixels->snapshot();
        Ops::clear(*rest, box, d.selection, 0u);
        if (raster->depth) {
            depthSource = raster->depth->readRect(box);
            depthRest = raster->depth->snapshot();
            Ops::clear(*depthRest, box, d.selection, depthRest->background());
        }
    }

    // The document already changed when a smart object became pixels.
    transformStart(*this, back, rasterised);
    return true;
}

bool TransformTool::beginSelection(Tool* back) {
    const std::shared_ptr<ToolHost> h = host.lock();
    if (!h) return false;
    Document& d = h->document();
    if (!d.selection || d.selection->isEmpty()) {
        h->toast("Select something first, then transform the selection.", false);
        return false;
    }
    layer.reset();
    text0 = nullptr;
    shape0 = nullptr;
    smart0.reset();
    selection0 = nullptr;
    rest = nullptr;
    selSource = maskSource = depthSource = nullptr;
    maskRest = depthRest = nullptr;
    frame0 = nullptr;
    selectionOnly = true;
    box = d.selection->bounds();
    source = selectionPicture(*d.selection, box);
    transformStart(*this, back, false);
    return true;
}

void TransformTool::apply() {
    if (!active) return;
    const std::shared_ptr<ToolHost> h = host.lock();
    if (!h) return;
    // A layer that went away meanwhile leaves nothing to keep.
    if (changed && (selectionOnly || transformTargetThere(*h, layer))) {
        render(false);
        // A result too large to make is not committed; the transform stays
        // open so the user can bring it back within reach.
        if (!renderFailure.empty()) {
            h->toast(renderFailure, false);
            return;
        }
        h->commit(selectionOnly ? "Transform Selection" : "Free Transform");
    }
    end();
}

void TransformTool::cancel() {
    if (!active) return;
    if (const std::shared_ptr<ToolHost> h = host.lock()) h->revertHistory();
    end();
}

void TransformTool::end() {
    dropPreview();
    Tool* back = transformTargetDrop(*this);
    const std::shared_ptr<ToolHost> h = host.lock();
    if (!h) return;
    h->reloadLayers();
    if (Tool* next = transformTargetBack(*h, back, this)) h->selectTool(next);
    h->redrawCanvas();
}

void TransformTool::finish() {
    if (!active) return;
    const std::shared_ptr<ToolHost> h = host.lock();
    if (h && changed && (selectionOnly || transformTargetThere(*h, layer))) {
        render(false);
        if (renderFailure.empty()) {
            h->commit(selectionOnly ? "Transform Selection" : "Free Transform");
        } else {
            // What cannot be made is not kept: the command that follows works
            // on the picture as it was.
            h->revertHistory();
            h->toast(renderFailure, false);
        }
    }
    Tool* back = transformTargetDrop(*this);
    // The switch waits for the next turn of the event loop, so it never runs
    // inside the window's own tool switch, and a switch made meanwhile wins.
    QTimer::singleShot(0, [weak = weak_from_this(), back] {
        const auto self = std::static_pointer_cast<TransformTool>(weak.lock());
        if (!self) return;
        const std::shared_ptr<ToolHost> h = self->host.lock();
        if (!h || h->currentTool() != self.get() || self->active) return;
        h->reloadLayers();
        if (Tool* next = transformTargetBack(*h, back, self.get())) h->selectTool(next);
        h->redrawCanvas();
    });
}

void TransformTool::quick(double sx, double sy, double degrees) {
    const std::shared_ptr<ToolHost> h = host.lock();
    if (!h || !begin(h->currentTool())) return;
    hw *= sx;
    hh *= sy;
    angle = degrees * std::numbers::pi / 180;
    changed = true;
    apply();
}

} // namespace vintor
