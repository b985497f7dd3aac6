/*
 * Lines up or blends the layers of a picture window in two stages: a dialog picks the options,
 * then a run computes under a busy sheet. Each run checks the layers, takes what it needs from
 * them, holds the window and hands the computing to a job that doesn't touch the controller. The
 * document changes only in the done handler, which first lets the window go, then applies the
 * result and commits one step. A controller can vanish during a dialog or a run, so it is watched
 * through a QPointer and checked before use.
 */
#include "VintorPicture/Window/AutoAlignCommands.hpp"

#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/PhotomergeDialogs.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/Photomerge/BlendMasks.hpp"
#include "VintorPicture/Shared/Photomerge/PhotomergeKit.hpp"
#include "VintorPicture/Shared/Photomerge/PhotomergeRun.hpp"
#include "VintorPicture/Window/AlignCommands.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/LayerStructure.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QPointer>
#include <exception>
#include <optional>
#include <utility>

namespace vintor {

namespace AutoAlign {

namespace {

// An alert on the window: the title and the error's readable text; nothing
// once the window has gone.
void failed(PictureWindowController& c, const std::string& title, std::exception_ptr error) {
    // The alert needs a window to stand on, so the controller alone isn't enough.
    if (c.window) UI::tell(title, friendly(error), {}, c.window);
}

} // namespace

void dialog(PictureWindowController& c) {
    c.finishTool();
    // Counted before asking, so the dialog never opens for a run that would be refused.
    // alignLayers counts again, since it can be called without the dialog.
    if (Photomerge::alignableLayers(c.doc()).size() < 2) {
        c.toast(Photomerge::Words::alignDialogTooFew, false);
        return;
    }
    const QPointer<PictureWindowController> self(&c);
    const std::optional<int64_t> layout = AutoAlignDialog::run(c.window, PhotomergeKit::projectionSetting());
    if (!self || !layout) return;
    // Kept before the run, so the choice is offered next time even if the run is refused, fails or
    // is stopped.
    PhotomergeKit::keepProjection(*layout);
    alignLayers(c, PhotomergeKit::projectionOf(*layout));
}

// Same course as dialog: count, ask, check that the controller is still there, keep the choice,
// run.
void blendDialog(PictureWindowController& c) {
    c.finishTool();
    if (Photomerge::alignableLayers(c.doc()).size() < 2) {
        c.toast(Photomerge::Words::blendTooFew, false);
        return;
    }
    const QPointer<PictureWindowController> self(&c);
    const std::optional<AutoBlendChoice> choice = AutoBlendDialog::run(c.window, PhotomergeKit::blendChoiceSetting());
    if (!self || !choice) return;
    PhotomergeKit::keep(*choice);
    blendLayers(c, choice->stack, choice->seamless, choice->fillTransparent);
}

// Returns as soon as the sheet is started; the layers move later, in done.
// PhotomergeKit::lastMoved tells how it went: -1 while running or when refused, 0 when it failed,
// was stopped or moved nothing, else the number of layers moved.
void alignLayers(PictureWindowController& c, Align::Projection projection) {
    using namespace Photomerge;
    c.finishTool();
    std::vector<std::shared_ptr<RasterLayer>> layers = alignableLayers(c.doc());
    PhotomergeKit::lastMoved = -1;
    if (layers.size() < 2) {
        c.toast(Words::alignTooFew, false);
        return;
    }
    // Moving touches both position and pixels, so either lock on the layers refuses the run;
    // blending below asks about pixels only.
    if (positionOrPixelsLocked(layers)) {
        c.toast(Words::alignLocked, false);
        return;
    }
    // layers, its and pics run in parallel, one entry for each layer in the same order; moveLayers
    // relies on that to match the solution to its layer. The job gets only the pictures, whose
    // shared pointers keep them alive while it runs.
    std::vector<Align::Item> its = items(layers);
    std::vector<std::shared_ptr<const Bitmap32>> pics;
    pics.reserve(its.size());
    for (const Align::Item& item : its) pics.push_back(item.pic);
    // Pairs with letGo in done, which gets this value back to restore the canvas focus. The
    // refusals above must stay ahead of it, since they return without letting go.
    const bool canvasHadFocus = c.holdForJob();
    BusySheet::Job<Align::Solved> job = [pics = std::move(pics), projection](CancelToken& cancel,
                                                                             const BusySheet::Progress& progress) {
        return Align::solve(pics, projection, cancel, progress);
    };
    const QPointer<PictureWindowController> self(&c);
    BusySheet::Done<Align::Solved> done = [self, canvasHadFocus, layers = std::move(layers), its = std::move(its)](
                                              std::optional<Align::Solved> solved, std::exception_ptr error) {
        if (!self) return;
        // Ahead of the outcome checks, so a failed or stopped run releases the window too.
        self->letGo(canvasHadFocus);
        if (!solved) {
            // No result and no error means the run was stopped, which needs no alert.
            if (error) failed(*self, Words::alignFailed, error);
            PhotomergeKit::lastMoved = 0;
            return;
        }
        const Moved moved = moveLayers(layers, its, *solved);
        Document& d = self->doc();
        d.invalidateAll();
        d.notifyLayers();
        self->reloadLayers();
        // A run that moved nothing leaves no empty step in the history; alignReport can still have
        // something to say about it.
        if (moved.moved > 0) self->commit(Words::autoAlign);
        if (const std::optional<std::string> said = alignReport(moved)) self->toast(*said, false);
        // Set last: whoever sees it leave -1 finds the move already committed.
        PhotomergeKit::lastMoved = moved.moved;
    };
    BusySheet::run<Align::Solved>(Words::liningLayersUp, c.window, false, std::move(job), std::move(done));
}

// Works in two parts: the job computes masks and gains, and done puts them on the layers. With
// fillTransparent a second sheet follows, and the commit waits for it.
void blendLayers(PictureWindowController& c, bool stack, bool seamless, bool fillTransparent) {
    using namespace Photomerge;
    c.finishTool();
    std::vector<std::shared_ptr<RasterLayer>> layers = alignableLayers(c.doc());
    if (layers.size() < 2) {
        c.toast(Words::blendTooFew, false);
        return;
    }
    if (pixelsLocked(layers)) {
        c.toast(Words::blendLocked, false);
        return;
    }
    // The filled layer goes beside the blended ones.
    if (fillTransparent && !LayerTree::roomFor(c, Words::autoBlend, 1)) return;
    // Blending takes its pictures bottom first.
    std::vector<std::shared_ptr<RasterLayer>> stacked(layers.rbegin(), layers.rend());
    // Follows stacked, not layers: with layers A, B, C from the top, stacked is C, B, A and its[0]
    // is C's. The masks and gains come back for this order, so PhotomergeKit::blended must be
    // given stacked as well.
    std::vector<Align::Item> its = items(stacked);
    const bool canvasHadFocus = c.holdForJob();
    // its is copied here because done needs it too and takes the original by move below. The
    // document's size is read now, so the job needn't reach into the document.
    BusySheet::Job<Align::Blended> job = [its, w = c.doc().width(), h = c.doc().height(), stack, seamless](
                                             CancelToken& cancel, const BusySheet::Progress&) {
        return Align::blend(its, w, h, stack, seamless, cancel);
    };
    const QPointer<PictureWindowController> self(&c);
    BusySheet::Done<Align::Blended> done = [self, canvasHadFocus, fillTransparent, layers = std::move(layers),
                                            stacked = std::move(stacked),
                                            its = std::move(its)](std::optional<Align::Blended> blended,
                                                                  std::exception_ptr error) {
        if (!self) return;
        self->letGo(canvasHadFocus);
        if (!blended) {
            if (error) failed(*self, Words::layersBlendFailed, error);
            return;
        }
        // Applied before any filling, so that the fill works on what the blended layers leave
        // see-through.
        PhotomergeKit::blended(self->doc(), stacked, its, blended->masks, blended->gains);
        // The only commit of the blend, which keeps masks and filled layer in one step.
        // fillSeeThrough calls it once whatever happened, so the blend is committed even if the
        // fill fails or is stopped. self is checked again because the window can go while the fill
        // runs.
        const auto finish = [self] {
            if (!self) return;
            Document& d = self->doc();
            d.invalidateAll();
            d.notifyLayers();
            self->reloadLayers();
            self->commit(Words::autoBlend);
        };
        if (fillTransparent) Photomerge::fillSeeThrough(self, self->sharedDoc(), layers, finish);
        else finish();
    };
    BusySheet::run<Align::Blended>(Words::blendingLayers, c.window, false, std::move(job), std::move(done));
}

} // namespace AutoAlign

// Neither command sets a condition of its own here: with too few layers the dialogs' functions
// answer with a toast.
void addAutoAlignCommands(CommandRegistry& r) {
    r.add({.id = Cmd::autoAlignDialog, .run = [](const CommandCall& c) { AutoAlign::dialog(Commands::controller(c)); }});
    r.add({.id = Cmd::autoBlendDialog, .run = [](const CommandCall& c) { AutoAlign::blendDialog(Commands::controller(c)); }});
}

} // namespace vintor
