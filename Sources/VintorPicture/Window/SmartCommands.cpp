/*
 * Runs whole-picture searches as background jobs and turns what they find into a selection or a
 * layer mask. A command first settles the document on the calling thread, takes a picture from it,
 * and hands a job holding only that picture and plain numbers to findSelection. That method marks
 * the window busy, runs the job under the busy sheet and passes the outcome to a callback, which
 * changes the document or shows a message. Smoothing is the exception: it asks for a radius and
 * works directly on the present selection.
 */
#include "VintorPicture/Window/SmartCommands.hpp"

#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Segment/Selecting.hpp"
#include "VintorEngine/Segment/Subject.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/NumberDialog.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QPointer>
#include <algorithm>

namespace vintor {

namespace {

// What one whole-picture search says and records.
struct SmartSearch {
    // These are bare pointers, copied into a callback that can outlive the calling command, so
    // they must point to text that stays valid, such as string literals.
    const char* sheet;
    // Used twice: as the title of the recorded step and as the start of the failure message, as in
    // "Select Sky could not finish: ...".
    const char* step;
    const char* nothing;
};

// The composite of the whole picture, made before the job so it never reads the document.
std::shared_ptr<const Bitmap32> smartComposite(const Document& d) { return Compositor::render(d.layers, d.canvas()); }

// Runs the search; what it finds replaces the selection as one step.
void smartReplaceSelection(PictureWindowController& w, const SmartSearch& search, ToolHost::SelectionJob job) {
    QPointer<PictureWindowController> self(&w);
    w.findSelection(search.sheet, std::move(job),
                    [self, search](std::optional<SelectionPtr> found, std::exception_ptr error) {
                        if (!self) return;
                        // The order of these checks matters: an error is reported first, an empty
                        // optional ends without a message, and only then may the optional be
                        // dereferenced to tell a null or empty selection from a real one.
                        if (error) {
                            self->toast(std::string(search.step) + " could not finish: " + friendly(error), false);
                            return;
                        }
                        if (!found) return;
                        if (!*found || (*found)->bounds().isEmpty()) {
                            self->toast(search.nothing, false);
                            return;
                        }
                        self->setSelection(*found, search.step);
                    });
}

} // namespace

// Exactly one search outcome reaches done, either an error or an optional selection, unless the
// window is gone by then. With an empty job or callback it returns before busy is set, and done is
// not called.
void PictureWindowController::findSelection(const std::string& title, SelectionJob job, SelectionDone done) {
    if (!job || !done) return;
    busy = true;
    QPointer<PictureWindowController> self(this);
    BusySheet::run<SelectionPtr>(
        title, window, false,
        [job = std::move(job)](CancelToken& cancel, const BusySheet::Progress& progress) {
            // Jobs call progress without testing it, so an empty function is swapped for one that
            // does nothing; calling an empty std::function would throw.
            return job(cancel, progress ? progress : BusySheet::Progress([](double) {}));
        },
        [self, done = std::move(done)](std::optional<SelectionPtr> found, std::exception_ptr error) {
            if (!self) return;
            // Cleared before done runs, so the callback finds the window no longer marked busy,
            // whether the search succeeded, failed or found nothing.
            self->busy = false;
            done(std::move(found), error);
        });
}

namespace SmartMenu {

// For 4000 by 3000 pixels this gives 3000 / 250 = 12; for 800 by 600 the quotient is 2.4, so the
// floor of 4 applies. The floor holds up to a shorter side of 1000.
double backgroundEdgeRadius(int64_t width, int64_t height) {
    return std::max(4.0, double(std::min(width, height)) / 250.0);
}

std::optional<double> focusRange(PictureWindowController& w) {
    return NumberDialog::number({"Focus Area", "In-focus range", "%", 50, 0, 100, "focus.range"}, w.window);
}

// The tool is finished even when the answer is false. Callers ask this before they render the
// composite, so the picture is taken after the tool has ended.
bool readyOutsideQuickMask(PictureWindowController& w) {
    w.finishTool();
    if (!w.doc().quickMask) return true;
    w.toast("Press Q to leave Quick Mask first.", false);
    return false;
}

void selectSubject(PictureWindowController& w) {
    if (!readyOutsideQuickMask(w)) return;
    const Document& d = w.doc();
    const std::shared_ptr<const Bitmap32> picture = smartComposite(d);
    smartReplaceSelection(
        w,
        {"Finding the subject", "Select Subject",
         "No clear subject stands out in this picture. Try Quick Selection instead."},
        [picture](const CancelToken& cancel, const std::function<void(double)>& progress) {
            return Segment::subject(*picture, cancel, progress);
        });
}

void removeBackground(PictureWindowController& w) {
    w.finishTool();
    const std::shared_ptr<Document> doc = w.sharedDoc();
    const LayerPtr layer = doc->active;
    // No active layer is treated as a group, so it falls through to the same refusal as a layer
    // without pixels.
    const LayerKind kind = layer ? layer->kind() : LayerKind::group;
    const auto raster = kind == LayerKind::raster || kind == LayerKind::smartObject ? as<RasterLayer>(layer) : nullptr;
    if (!raster) {
        w.toast("Choose a layer with pixels to take the background off.", false);
        return;
    }
    // The layer's own pixels: no mask, effects or other layers.
    const std::shared_ptr<const Bitmap32> picture = raster->pixels->readRect(doc->canvas());
    const double radius = backgroundEdgeRadius(doc->width(), doc->height());
    QPointer<PictureWindowController> self(&w);
    w.findSelection(
        "Taking the background off",
        [picture, radius](const CancelToken& cancel, const std::function<void(double)>& progress) -> SelectionPtr {
            // The search fills the first 85 percent of the bar, so its halfway point shows as
            // 0.425; the rest is left for the refining, which reports no progress.
            const SelectionPtr found =
                Segment::subject(*picture, cancel, [&progress](double p) { progress(0.85 * p); });
            // Refining dereferences the selection, so a null one must leave here; the callback
            // then sees an optional holding null.
            if (!found) return nullptr;
            return Segment::refine(*picture, *found, radius, 0.3, cancel);
        },
        [self, doc, layer](std::optional<SelectionPtr> found, std::exception_ptr error) {
            if (!self) return;
            if (error) {
                self->toast("Remove Background could not finish: " + friendly(error), false);
                return;
            }
            if (!found) return;
            if (!*found || (*found)->bounds().isEmpty()) {
                self->toast("No clear subject stands out on this layer.", false);
                return;
            }
            // The mask goes to the layer that was active when the command began, kept alive by the
            // capture, even if another has become active since. It takes the place of a mask the
            // layer already had.
            layer->mask = PictureWindowController::maskFrom(**found);
            layer->maskEnabled = true;
            doc->editMask = false;
            doc->invalidateAll();
            self->commit("Remove Background");
            self->reloadLayers();
            self->toast("The background is hidden by a layer mask. Paint on the mask to fix any edge.", false);
        });
}

void selectSky(PictureWindowController& w) {
    if (!readyOutsideQuickMask(w)) return;
    const Document& d = w.doc();
    const std::shared_ptr<const Bitmap32> picture = smartComposite(d);
    smartReplaceSelection(w, {"Finding the sky", "Select Sky", "No sky was found along the top of this picture."},
                          [picture](const CancelToken& cancel, const std::function<void(double)>& progress) {
                              return Selecting::sky(*picture, cancel, progress);
                          });
}

void focusArea(PictureWindowController& w) {
    if (!readyOutsideQuickMask(w)) return;
    QPointer<PictureWindowController> self(&w);
    const std::optional<double> range = focusRange(w);
    // The window can be destroyed while the dialog is open, which would leave w dangling, so self
    // is tested before w is used again.
    if (!self || !range) return;
    const std::shared_ptr<const Bitmap32> picture = smartComposite(w.doc());
    const double v = *range;
    smartReplaceSelection(w, {"Finding what is in focus", "Focus Area", "Nothing in this picture is sharper than the rest."},
                          [picture, v](const CancelToken& cancel, const std::function<void(double)>& progress) {
                              return Selecting::focus(*picture, v, cancel, progress);
                          });
}

void smoothSelection(PictureWindowController& w) {
    // Holding the shared pointer keeps this selection alive through the dialog, and it is the one
    // smoothed afterwards.
    const SelectionPtr present = w.doc().selection;
    if (!present || present->isEmpty()) return;
    QPointer<PictureWindowController> self(&w);
    const std::optional<double> radius =
        NumberDialog::number({"Smooth Selection", "Sample radius", "px", 2, 1, 100, "select.Smooth"}, w.window);
    if (!self || !radius) return;
    w.setSelection(Selecting::smooth(*present, *radius), "Smooth");
}

} // namespace SmartMenu

} // namespace vintor
