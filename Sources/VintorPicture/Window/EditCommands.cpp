// The Edit menu's commands: Undo and Redo, titled with the step they take,
// Clear, Cut, Copy, Copy Merged and Paste, Content-Aware Scale, Free Transform
// with the flips, turns and modes of Edit > Transform, and Define Custom Shape
// (its body in CustomShapeCommands.cpp).

#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorEngine/Retouch/SeamCarve.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/StartWindow.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/ContentAwareScaleDialog.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/Shared/Tools/HealingJob.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Window/LayerStructure.hpp"
#include "VintorPicture/Window/PictureClipboard.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/RootView.hpp"
#include "VintorPicture/Window/EditCommands.hpp"

#include <QPointer>

namespace vintor {

namespace {

// Undo and Redo wait while the active tool, or the tool holding the mouse, is busy.
bool idle(const PictureWindowController& w) {
    return !w.tool->busy() && !(w.canvas->pressTool() && w.canvas->pressTool()->busy());
}

bool canUndo(const History& history) { return history.position() > 0 || history.shownSnapshot() >= 0; }

// The window's transform tool while it is the active tool with a transform under way.
TransformTool* runningTransform(PictureWindowController& w) {
    TransformTool* transform = w.transformTool.get();
    if (!transform || w.tool != transform || !transform->active) return nullptr;
    return transform;
}

// Distort, Perspective and Warp switch a running transform, starting a free
// transform first when none is under way; when none can begin, nothing happens.
void transformMode(PictureWindowController& w, int64_t mode) {
    if (!runningTransform(w) && Commands::registry().find(Cmd::freeTransform.action))
        Commands::run(Cmd::freeTransform, w);
    TransformTool* transform = runningTransform(w);
    if (!transform) return;
    transform->setMode(mode);
    w.optionsBar->show(transform);
    w.canvas->update();
}

// Weights every pixel by the selection's coverage at its document position:
// alpha becomes coverage x alpha / 255 rounded; a pixel left clear is 0.
void weightByCoverage(Bitmap32& bitmap, const RectI& area, const Selection& selection) {
    for (int64_t y = 0; y < bitmap.h; ++y) {
        uint32_t* row = bitmap.row(y);
        for (int64_t x = 0; x < bitmap.w; ++x) {
            const uint32_t t = selection.at(area.x + x, area.y + y);
            const uint32_t p = row[x];
            const uint32_t v = t * (p >> 24) + 128;
            const uint32_t alpha = (v + (v >> 8)) >> 8;
            row[x] = alpha == 0 ? 0u : (alpha << 24) | (p & 0x00FFFFFFu);
        }
    }
}

// The grey plane Cut clears when the quick mask or an alpha channel is being
// edited; none when the target is a layer's own plane.
bool isDocumentPlane(const Document& d, const std::shared_ptr<Tiles>& plane) {
    if (d.quickMask && plane == d.quickMask) return true;
    for (const auto& channel : d.channels)
        if (channel && plane == channel->pixels) return true;
    return false;
}

// Free Transform and the Edit > Transform items need a layer with pixels,
// text, a shape or a smart object; all but the modes, which also switch a
// transform under way, need something on it.
constexpr Needs transformable = Need::raster | Need::content;

void addTransformMode(CommandRegistry& r, CommandId id, int64_t mode) {
    r.add({.id = id,
           .needs = Need::raster,
           .run = [mode](const CommandCall& c) { transformMode(Commands::controller(c), mode); }});
}

// A one-shot mirror or turn: applied at once as one step, the tool in use kept.
void addQuickTransform(CommandRegistry& r, CommandId id, double sx, double sy, double degrees) {
    r.add({.id = id, .needs = transformable, .run = [sx, sy, degrees](const CommandCall& c) {
               PictureWindowController& w = Commands::controller(c);
               w.finishTool();
               if (w.transformTool) w.transformTool->quick(sx, sy, degrees);
               w.canvas->update();
           }});
}

} // namespace

namespace EditMenu {

// Edit > Clear: the selected pixels of the painted plane, one step "Clear".
void clearPixels(PictureWindowController& w) {
    w.finishTool();
    Document& d = w.doc();
    if (!d.selection) {
        w.toast("Select an area to clear (Delete clears only what is selected).", false);
        return;
    }
    const std::optional<PixelTarget> target = w.pixelTarget("clear");
    if (!target) return;
    // A grey plane starts filled, so all of it may hold what is selected.
    const RectI area = target->onMask ? d.canvas() : target->tiles->bounds();
    const uint32_t to = target->onMask ? maskColour(w.backColour) : 0u;
    const RectI cleared = Ops::clear(*target->tiles, area, d.selection, to);
    d.invalidate(cleared);
    w.commit("Clear");
}

// What Copy (or Copy Merged) takes and where from; none after a message.
std::optional<std::pair<std::shared_ptr<Bitmap32>, RectI>> copyPixels(PictureWindowController& w, bool merged) {
    Document& d = w.doc();
    const SelectionPtr& selection = d.selection;
    RectI area;
    std::shared_ptr<Bitmap32> bitmap;
    if (merged) {
        area = selection ? selection->bounds() : d.canvas();
        if (area.isEmpty()) return std::nullopt;
        bitmap = d.flatten(area);
    } else {
        auto* raster = as<RasterLayer>(d.active.get());
        if (!raster) {
            w.toast("Choose a layer with pixels to copy from.", false);
            return std::nullopt;
        }
        area = selection ? selection->bounds() : raster->pixels->bounds();
        if (area.isEmpty()) {
            w.toast("There is nothing on this layer to copy.", false);
            return std::nullopt;
        }
        // Mask editing on a layer without a mask reads the layer's pixels.
        const std::shared_ptr<Tiles>& source = d.editMask && raster->mask ? raster->mask : raster->pixels;
        bitmap = source->readRect(area);
    }
    if (!bitmap) return std::nullopt;
    if (selection) weightByCoverage(*bitmap, area, *selection);
    return std::make_pair(std::move(bitmap), area);
}

void copyPixelsToClipboard(PictureWindowController& w, bool merged) {
    w.finishTool();
    if (auto copied = copyPixels(w, merged)) PictureClipboard::putOnClipboard(std::move(copied->first), copied->second);
}

void cutPixels(PictureWindowController& w) {
    w.finishTool();
    Document& d = w.doc();
    const LayerPtr& layer = d.active;
    const bool editingChannel = d.editChannel >= 0 && d.editChannel < int64_t(d.channels.size());
    if (!d.quickMask && !editingChannel && layer && !(d.editMask && layer->mask)) {
        const bool smart = layer->kind() == LayerKind::smartObject;
        const char* kind = layer->kind() == LayerKind::text    ? "text"
                           : layer->kind() == LayerKind::shape ? "shape"
                                                               : nullptr;
        if (smart || kind) {
            // Kept as what it is: copied, not cut into.
            auto copied = copyPixels(w, false);
            if (!copied) return;
            PictureClipboard::putOnClipboard(std::move(copied->first), copied->second);
            w.toast(smart ? std::string("Copied. A smart object is not cut into: to cut from it, turn it into pixels "
                                        "first (Layer > Rasterize).")
                          : "Copied. A " + std::string(kind) +
                                " layer is not cut into: to cut from it, turn it into pixels first "
                                "(Layer > Rasterize).",
                    false);
            return;
        }
    }
    const std::optional<PixelTarget> target = w.pixelTarget("cut from");
    if (!target) return;
    std::optional<std::pair<std::shared_ptr<Bitmap32>, RectI>> copied;
    if (isDocumentPlane(d, target->tiles)) {
        // The quick mask or an alpha channel: what is cut is that plane's grey.
        const RectI area = d.selection ? d.selection->bounds() : d.canvas();
        if (area.isEmpty()) return;
        auto grey = target->tiles->readRect(area);
        if (d.selection) weightByCoverage(*grey, area, *d.selection);
        copied = std::make_pair(std::move(grey), area);
    } else {
        copied = copyPixels(w, false);
    }
    if (!copied) return;
    const RectI area = copied->second;
    PictureClipboard::putOnClipboard(std::move(copied->first), area);
    const uint32_t to = target->onMask ? maskColour(w.backColour) : 0u;
    const RectI cleared = Ops::clear(*target->tiles, area, d.selection, to);
    d.invalidate(cleared);
    w.commit("Cut");
}

void paste(PictureWindowController& w) {
    w.finishTool();
    const std::optional<PictureClipboard::Picture> picture = PictureClipboard::clipboardPicture();
    if (!picture || !picture->bitmap) {
        w.toast("There is no picture on the clipboard.", false);
        return;
    }
    if (!LayerTree::roomToInsert(w, "Paste")) return;
    Document& d = w.doc();
    const Bitmap32& bitmap = *picture->bitmap;
    int64_t x = picture->x, y = picture->y;
    const bool fits = picture->mine && x >= 0 && y >= 0 && x + bitmap.w <= d.width() && y + bitmap.h <= d.height();
    if (!fits) {
        // Centred on what the canvas shows; it may reach past the picture's edges.
        const RectI visible = w.canvas->visibleDocRect();
        x = visible.x + (visible.w - bitmap.w) / 2;
        y = visible.y + (visible.h - bitmap.h) / 2;
    }
    auto layer = std::make_shared<RasterLayer>();
    layer->name = d.uniqueName("Layer");
    d.add(layer);
    layer->pixels->writeRect(x, y, bitmap);
    d.selection = nullptr;
    d.notifySelection();
    d.invalidate(RectI(x, y, bitmap.w, bitmap.h).intersect(d.canvas()));
    w.commit("Paste");
    w.redrawCanvas();
    w.reloadLayers();
}

namespace {

// The scaled rectangle's picture and masks go to the busy sheet's job as copies;
// the write-back lands on the main thread. Nothing happens at the same size.
void scaleContents(PictureWindowController& w, const std::shared_ptr<Tiles>& tiles, const LayerPtr& layer,
                   const RectI& rect, int64_t width, int64_t height, bool protect) {
    if (width == rect.w && height == rect.h) return;
    Document& d = w.doc();
    std::shared_ptr<const Bitmap32> picture = tiles->readRect(rect);
    // Every selected pixel is spared, a soft edge's faint ones too; the seam
    // finder itself only keeps off bytes of 128 or more.
    std::optional<std::vector<uint8_t>> spared;
    if (protect && d.selection) {
        spared.emplace(size_t(rect.w * rect.h));
        for (int64_t j = 0; j < rect.h; ++j)
            for (int64_t i = 0; i < rect.w; ++i)
                (*spared)[size_t(j * rect.w + i)] = d.selection->at(rect.x + i, rect.y + j) ? 255 : 0;
    }
    std::optional<std::vector<uint8_t>> carry;
    const std::shared_ptr<Tiles> mask = layer ? layer->mask : nullptr;
    if (mask) {
        const std::shared_ptr<Bitmap32> grey = mask->readRect(rect);
        carry.emplace(size_t(grey->count()));
        for (int64_t i = 0; i < grey->count(); ++i) (*carry)[size_t(i)] = uint8_t(grey->px[i] & 0xFFu);
    }
    // Until the outcome is in, nothing may reach the layer: the write-back
    // clears the rectangle, which would wipe a stroke made meanwhile.
    const bool canvasHadFocus = w.holdForJob();
    QPointer<PictureWindowController> self(&w);
    BusySheet::run<SeamCarve::Scaled>(
        "Content-Aware Scale", w.window, false,
        [picture, width, height, spared = std::move(spared), carry = std::move(carry)](
            CancelToken& cancel, const BusySheet::Progress& progress) {
            return SeamCarve::scale(*picture, width, height, spared ? &*spared : nullptr, carry ? &*carry : nullptr,
                                    cancel, progress);
        },
        [self, tiles, mask, rect, canvasHadFocus](std::optional<SeamCarve::Scaled> result,
                                                  std::exception_ptr error) {
            if (!self) return;
            self->letGo(canvasHadFocus);
            if (!result) {
                if (!error) return;
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& failure) {
                    self->toast(std::string("Content-Aware Scale could not be done: ") + failure.what(), false);
                } catch (...) {
                    self->toast("Content-Aware Scale could not be done: an unknown error.", false);
                }
                return;
            }
            Document& doc = self->doc();
            // Pixels that left the document meanwhile take no result.
            if (!planeInDocument(doc, tiles.get())) return;
            const Bitmap32& scaled = *result->picture;
            tiles->writeRect(rect.x, rect.y, Bitmap32(rect.w, rect.h));
            tiles->writeRect(rect.x, rect.y, scaled);
            if (mask && planeInDocument(doc, mask.get()) && result->carried) {
                Bitmap32 grey(scaled.w, scaled.h);
                for (int64_t i = 0; i < grey.count(); ++i)
                    grey.px[i] = 0xFF000000u | uint32_t((*result->carried)[size_t(i)]) * 0x010101u;
                mask->writeRect(rect.x, rect.y, grey);
            }
            doc.invalidateAll();
            self->commit("Content-Aware Scale");
        });
}

} // namespace

void contentAwareScale(PictureWindowController& w, std::optional<int64_t> width, std::optional<int64_t> height) {
    w.finishTool();
    const std::optional<PixelTarget> target = w.pixelTarget("scale");
    if (!target) return;
    if (target->onMask) {
        w.toast("Content-Aware Scale works on a layer's pixels, not on its mask.", false);
        return;
    }
    Document& d = w.doc();
    const RectI rect = target->tiles->bounds().intersect(d.canvas());
    if (rect.w <= 2 || rect.h <= 2) {
        w.toast("There is nothing on this layer to scale.", false);
        return;
    }
    const bool selected = d.selection != nullptr;
    if (width && height) {
        scaleContents(w, target->tiles, target->layer, rect, *width, *height, selected);
        return;
    }
    QPointer<PictureWindowController> self(&w);
    ContentAwareScaleDialog::run(
        rect.w, rect.h, selected,
        [self, tiles = target->tiles, layer = target->layer, rect](int64_t nw, int64_t nh, bool protect) {
            if (self) scaleContents(*self, tiles, layer, rect, nw, nh, protect);
        },
        w.window);
}

void startTransform(PictureWindowController& w, bool selectionOnly) {
    w.finishTool();
    TransformTool* transform = w.transformTool.get();
    if (!transform) return;
    Tool* before = w.tool;
    if (before == transform) before = w.moveTool.get();
    w.selectTool(transform);
    const bool began = selectionOnly ? transform->beginSelection(before) : transform->begin(before);
    if (!began) {
        w.selectTool(before);
        return;
    }
    w.optionsBar->show(transform);
    w.showHint(transform->currentHint());
    w.canvas->update();
}

} // namespace EditMenu

void addEditCommands(CommandRegistry& r) {
    using namespace EditMenu;
    r.add({.id = Cmd::undoStep,
           // During a transform Undo only puts the picture back and ends it.
           .enabled =
               [](const CommandCall& c) {
                   return runningTransform(Commands::controller(c)) ||
                          (idle(Commands::controller(c)) && canUndo(c.doc().history()));
               },
           .title =
               [](const CommandCall& c) {
                   History& history = c.doc().history();
                   return canUndo(history) ? "Undo " + history.undoTitle() : std::string("Undo");
               },
           .run = [](const CommandCall& c) { Commands::controller(c).undoStep(); }});
    r.add({.id = Cmd::redoStep,
           .enabled = [](const CommandCall& c) { return idle(Commands::controller(c)) && c.doc().history().canRedo(); },
           .title =
               [](const CommandCall& c) {
                   History& history = c.doc().history();
                   return history.canRedo() ? "Redo " + history.redoTitle() : std::string("Redo");
               },
           .run = [](const CommandCall& c) { Commands::controller(c).redoStep(); }});
    r.add({.id = Cmd::freeTransform,
           .needs = transformable,
           .run = [](const CommandCall& c) { startTransform(Commands::controller(c), false); }});
    addQuickTransform(r, Cmd::transformFlipH, -1, 1, 0);
    addQuickTransform(r, Cmd::transformFlipV, 1, -1, 0);
    addQuickTransform(r, Cmd::transformRotate180, 1, 1, 180);
    addQuickTransform(r, Cmd::transformRotateCW, 1, 1, 90);
    addQuickTransform(r, Cmd::transformRotateCCW, 1, 1, -90);
    addTransformMode(r, Cmd::transformDistort, 1);
    addTransformMode(r, Cmd::transformPerspective, 2);
    addTransformMode(r, Cmd::transformWarp, 3);
    // With no layer at all it stays enabled and asks for one.
    r.add({.id = Cmd::contentAwareScaleMenu,
           .enabled = [](const CommandCall& c) { return !c.doc().active || CommandNeeds::met(Need::pixels, c.doc()); },
           .run = [](const CommandCall& c) { contentAwareScale(Commands::controller(c), std::nullopt, std::nullopt); }});
    r.add({.id = Cmd::clearPixels, .run = [](const CommandCall& c) { clearPixels(Commands::controller(c)); }});
    r.add({.id = Cmd::cut, .run = [](const CommandCall& c) { cutPixels(Commands::controller(c)); }});
    r.add({.id = Cmd::copy, .run = [](const CommandCall& c) { copyPixelsToClipboard(Commands::controller(c), false); }});
    r.add({.id = Cmd::copyMerged, .run = [](const CommandCall& c) { copyPixelsToClipboard(Commands::controller(c), true); }});
    r.add({.id = Cmd::defineCustomShape,
           .enabled = [](const CommandCall& c) { return hasOutlineToKeep(c.doc()); },
           .run = [](const CommandCall& c) { EditMenu::defineCustomShape(Commands::controller(c), std::nullopt); }});
    r.add({.id = Cmd::paste,
           .run = [](const CommandCall& c) { paste(Commands::controller(c)); },
           .withoutWindow = [](const CommandCall&) { StartWindow::pasteNewPicture(); }});
}
} // namespace vintor
