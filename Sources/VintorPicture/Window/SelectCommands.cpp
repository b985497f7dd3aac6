// The Select menu's commands: All, Deselect, Reselect, Inverse, the Modify
// prompts, Grow and Similar, Color Range, the active layer's pixels, the
// quick mask and Refine Edge. Each ends in one titled step.

#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Segment/Refine.hpp"
#include "VintorPicture/Shared/App/WorkThreads.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/NumberDialog.hpp"
#include "VintorPicture/Dialogs/RefineEdgeSheet.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Panels/Panels.hpp"
#include "VintorPicture/Shared/Commands/ChannelsPanel.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Tools/SelectionTools.hpp"
#include "VintorPicture/Shared/Tools/WandTool.hpp"
#include "VintorPicture/Window/ChannelView.hpp"
#include "VintorPicture/Window/EditCommands.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/SelectCommands.hpp"
#include "VintorPicture/Window/SmartCommands.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace vintor {

namespace {

// A selection object can exist and still cover nothing, so null and empty both count as none.
bool hasSelection(const Document& d) { return d.selection && !d.selection->isEmpty(); }

// Reselect brings back only a selection made for the picture's present size.
bool canReselect(const PictureWindowController& w) {
    const SelectionPtr& last = w.lastSelection;
    const Document& d = w.doc();
    return last && last->w == d.width() && last->h == d.height() && !last->isEmpty();
}

// A prompt paired with the title of the step that its number leads to.
struct Modify {
    NumberDialog::Prompt prompt;
    const char* title;
};

// Feather, Expand, Contract and Border, in the order of modifySelection's how.
const Modify& modifyOf(int64_t how) {
    static const Modify table[] = {
        {{"Feather Selection", "Feather radius", "pixels", 5, 0.3, 250, "sel.feather"}, "Feather"},
        {{"Expand Selection", "Expand by", "pixels", 5, 1, 500, "sel.expand"}, "Expand"},
        {{"Contract Selection", "Contract by", "pixels", 5, 1, 500, "sel.contract"}, "Contract"},
        {{"Border Selection", "Width", "pixels", 10, 1, 500, "sel.border"}, "Border"},
    };
    // The index is not checked here: how must be 0 to 3, which modifySelection makes sure of.
    return table[how];
}

} // namespace

namespace SelectMenu {

void selectAll(PictureWindowController& w) {
    Document& d = w.doc();
    w.setSelection(Select::all(d.width(), d.height()), "Select All");
}

// No selection is held as a null pointer, not as an empty one.
void deselect(PictureWindowController& w) { w.setSelection(nullptr, "Deselect"); }

void reselect(PictureWindowController& w) {
    if (!canReselect(w)) {
        UI::beep();
        return;
    }
    w.setSelection(w.lastSelection, "Reselect");
}

// This command does not require a selection, so the pointer may be null; the canvas size is passed
// along with it.
void selectInverse(PictureWindowController& w) {
    Document& d = w.doc();
    w.setSelection(Select::invert(d.selection, d.width(), d.height()), "Inverse");
}

// Feather 0, Expand 1, Contract 2, Border 3: asks for the number first.
void modifySelection(PictureWindowController& w, int64_t how) {
    if (how < 0 || how > 3) return;
    if (!hasSelection(w.doc())) return;
    // Holding the pointer keeps this selection alive while the prompt is up, and the result is
    // worked out from it.
    const SelectionPtr present = w.doc().selection;
    const Modify& modify = modifyOf(how);
    // The window may close while the prompt is up.
    QPointer<PictureWindowController> self(&w);
    const std::optional<double> number = NumberDialog::number(modify.prompt, w.window);
    // self is tested before w is used again, because w refers to a deleted object once the window
    // is gone. Without a number nothing changes.
    if (!self || !number) return;
    SelectionPtr result;
    switch (how) {
    case 0: result = Select::feather(present, *number); break;
    case 1: result = Select::grow(present, *number); break;
    // Contract is Expand with the sign turned: an answer of 5 grows the selection by -5.
    case 2: result = Select::grow(present, -*number); break;
    default: result = Select::border(present, *number); break;
    }
    w.setSelection(result, modify.title);
}

// Grow with contiguous, else Similar.
void growSelection(PictureWindowController& w, bool contiguous) {
    // A stroke or selection under way lands first, so the samples see it.
    w.finishTool();
    Document& d = w.doc();
    if (!hasSelection(d)) return;
    const SelectionPtr present = d.selection;
    // There is no prompt here: Grow and Similar use the tolerance set for the wand tool.
    const int64_t tolerance = w.toolField<WandTool>(Tools::wand).tolerance;
    const std::shared_ptr<Bitmap32> picture = selectionImage(w);
    w.setSelection(Select::similar(*picture, present, tolerance, contiguous), contiguous ? "Grow" : "Similar");
}

void colorRange(PictureWindowController& w) {
    w.finishTool();
    QPointer<PictureWindowController> self(&w);
    const std::optional<double> number = NumberDialog::number(
        {"Color Range", "Fuzziness (around the foreground colour)", "", 40, 1, 200, "sel.fuzz"}, w.window);
    if (!self || !number) return;
    const std::shared_ptr<Bitmap32> picture = w.doc().flatten();
    w.setSelection(Select::colorRange(*picture, w.foreColour, int64_t(std::trunc(*number))), "Color Range");
}

void selectActiveLayerPixels(PictureWindowController& w) {
    Document& d = w.doc();
    // Anything but a raster layer, including no active layer, leaves the selection as it was.
    auto* raster = as<RasterLayer>(d.active.get());
    if (!raster) return;
    w.setSelection(Select::fromAlpha(*raster->pixels, d.width(), d.height()), "Select Layer Pixels");
}

// The selection into a grey plane to paint on ("Quick Mask") and back to a
// selection ("Exit Quick Mask"), one step each.
void toggleQuickMask(PictureWindowController& w) {
    // A stroke under way must land before the mask or selection is read below, or it would be
    // missing from the result.
    w.finishTool();
    Document& d = w.doc();
    // The quick mask and an edited alpha channel would both claim the brush.
    if (d.editChannel >= 0) ChannelView::pick(w, ChannelsPanel::composite, false);
    // Noted now because the branches below change quickMask, while the step's title and the hint
    // still depend on which way the switch went.
    const bool leaving = d.quickMask != nullptr;
    if (leaving) {
        // The plane's grey is the coverage; all black or all white selects nothing.
        SelectionPtr back = Select::nullIfEmpty(Select::fromGray(*d.quickMask, d.width(), d.height()));
        // One pixel below 255 is enough to keep the selection. Full coverage turns into null,
        // which mirrors entering without a selection, where the plane starts all white.
        if (back && std::all_of(back->a, back->a + back->count(), [](uint8_t c) { return c == 255; }))
            back = nullptr;
        d.quickMask.reset();
        d.selection = std::move(back);
    } else {
        // Without a selection everything counts as selected: a white plane.
        d.quickMask =
            hasSelection(d) ? PictureWindowController::maskFrom(*d.selection) : std::make_shared<Tiles>(0xFFFFFFFFu);
        // The mask now carries the coverage. The selection and the quick mask replace each other
        // on every switch, so the two are not left set together.
        d.selection = nullptr;
    }
    // The fields were changed directly instead of through setSelection, so the notice, the redraw
    // and the step have to be made here.
    d.notifySelection();
    d.invalidateAll();
    w.commit(leaving ? "Exit Quick Mask" : "Quick Mask");
    if (!leaving)
        w.toast("Quick Mask: paint black to take away from the selection, white to add. Press Q to finish.", false);
    w.quickMaskChanged();
}

// Gives Grow and Similar the pixels they compare. They come from the plane that target() returns,
// read over the canvas rectangle so that they line up with the selection; without such a plane, or
// while the active layer's mask is being edited, they come from the whole flattened picture.
std::shared_ptr<Bitmap32> selectionImage(const PictureWindowController& w) {
    Document& d = w.doc();
    const bool maskEdited = d.editMask && d.active && d.active->mask;
    if (std::shared_ptr<Tiles> plane = d.target(); plane && !maskEdited)
        return plane->readRect(d.canvas());
    return d.flatten();
}

} // namespace SelectMenu

// Refine Edge

namespace {

// Milliseconds from the last change to its preview.
constexpr int refineEdgePreviewDelay = 150;

// What one Refine Edge sheet's handlers share, touched on the main thread only.
struct RefineEdgeRun {
    // Captured when the command starts; the sheet is modal.
    std::shared_ptr<const Bitmap32> picture;
    // Each refinement starts from this selection and not from the preview before it, so moving a
    // slider back and forth does not pile up changes.
    SelectionPtr selection;
    double width = 12;
    // Held as 0 to 100 and divided by 100 before it is used, so 30 reaches the refinement as 0.3.
    double smooth = 30;
    // 1 puts the result into the active layer's mask; other values make it the selection.
    int64_t output = 0;
    // The latest preview of the present width and smoothness.
    SelectionPtr result;
    // Each preview remembers the number it was scheduled under and is dropped once the two differ.
    int64_t generation = 0;
    // The running preview's own token.
    std::shared_ptr<CancelToken> previewToken;

    // Pending previews die and the running one is stopped.
    void supersede() {
        // The number stops what has not run yet, the timer and the posted result; the token stops
        // the work in between. A preview scheduled at 4 finds 5 here and gives up.
        ++generation;
        if (previewToken) previewToken->cancel();
        previewToken.reset();
    }
};

// A refineRunner that has been set takes the place of the engine, for previews and the final run
// alike. smooth is the fraction from 0 to 1, not the value held in run.
SelectionPtr refineEdgeWith(const RefineEdgeRun& run, double width, double smooth, const CancelToken& cancel) {
    if (SelectMenu::refineRunner) return SelectMenu::refineRunner(*run.picture, *run.selection, width, smooth, cancel);
    return Segment::refine(*run.picture, *run.selection, width, smooth, cancel);
}

// Ends the command in one step, either as the active layer's mask or as the selection. An empty or
// null result changes nothing in the picture and only shows the message.
void refineEdgeApply(PictureWindowController& w, const RefineEdgeRun& run, const SelectionPtr& result) {
    if (!result || result->isEmpty()) {
        w.toast("Nothing is left selected.", false);
        return;
    }
    Document& d = w.doc();
    const LayerPtr layer = d.active;
    // With a group active, or no layer at all, the mask choice falls through to setting the
    // selection.
    if (run.output == 1 && layer && layer->kind() != LayerKind::group) {
        w.finishTool();
        // A mask the layer already has is replaced, not combined. The selection is then cleared,
        // since its coverage now lives in the mask.
        layer->mask = PictureWindowModel::maskFrom(*result);
        layer->maskEnabled = true;
        d.selection = nullptr;
        d.editMask = false;
        d.notifySelection();
        d.invalidateAll();
        w.commit("Refine Edge");
        w.reloadLayers();
        return;
    }
    w.setSelection(result, "Refine Edge");
}

// The refinement of the present values after the pause, on the thread pool;
// shown only while it is the newest and the sheet is still the active one.
void refineEdgePreview(QPointer<PictureWindowController> self, const std::shared_ptr<RefineEdgeRun>& run,
                   const std::function<bool()>& isOpen) {
    if (!self) return;
    // This comes before the number is read, so the preview captures the new number and every
    // earlier one is out of date.
    run->supersede();
    const int64_t generation = run->generation;
    // Both values are copied because the sheet's handlers may change them on the main thread while
    // the worker runs.
    const double width = run->width;
    const double smooth = run->smooth / 100;
    // With the controller as context, the timer does not fire once the controller is deleted.
    // Changes less than 150 milliseconds apart each raise the number, so only the last of them
    // gets past the test below.
    QTimer::singleShot(refineEdgePreviewDelay, self.data(), [self, run, generation, width, smooth, isOpen] {
        if (!self || run->generation != generation) return;
        auto token = std::make_shared<CancelToken>();
        run->previewToken = token;
        // Through run the worker reads only the picture and the starting selection, which stay the
        // same after refineEdge has set them.
        workThreads().start([self, run, generation, width, smooth, isOpen, token]() mutable {
            SelectionPtr result;
            try {
                result = refineEdgeWith(*run, width, smooth, *token);
            } catch (...) {
                // A failed preview shows no ants.
            }
            token.reset();
            // Everything moves with the post, so the run is never let go on this thread.
            QMetaObject::invokeMethod(
                qApp,
                [self = std::move(self), run = std::move(run), generation, isOpen = std::move(isOpen),
                 result = std::move(result)] {
                    // Tested again on the main thread, since the window, the values or the sheet
                    // may have changed while the result was computed or waiting in the queue.
                    if (!self || run->generation != generation || !isOpen()) return;
                    run->previewToken.reset();
                    // Kept so that OK can apply it without computing it twice. After a failure it
                    // is null, and OK runs the refinement again.
                    run->result = result;
                    const Document& d = self->doc();
                    // Null would end the preview, as it does when the sheet hides it, so a failed
                    // result is shown as an empty selection of the picture's size.
                    self->setPreviewSelection(result ? result : std::make_shared<Selection>(d.width(), d.height()));
                    ++self->previewsShown;
                },
                Qt::QueuedConnection);
        });
    });
}

// OK without a ready preview: the refinement under the busy sheet.
void refineEdgeFinalRun(QPointer<PictureWindowController> self, const std::shared_ptr<RefineEdgeRun>& run) {
    // Stays set until the completion handler below clears it, whatever the outcome.
    self->busy = true;
    const double width = run->width;
    const double smooth = run->smooth / 100;
    BusySheet::run<SelectionPtr>(
        "Refining the edge", self->window, false,
        [run, width, smooth](CancelToken& cancel, const BusySheet::Progress&) {
            return refineEdgeWith(*run, width, smooth, cancel);
        },
        [self, run](std::optional<SelectionPtr> result, std::exception_ptr error) {
            if (!self) return;
            self->busy = false;
            if (result) {
                refineEdgeApply(*self, *run, *result);
                return;
            }
            // Neither a result nor an error means the run ended without an answer, so the picture
            // stays as it is and no message appears.
            if (!error) return;
            try {
                // An exception pointer can only be looked into by throwing it again.
                std::rethrow_exception(error);
            } catch (const std::exception& failure) {
                self->toast(std::string("Refine Edge could not finish: ") + failure.what(), false);
            } catch (...) {
                self->toast("Refine Edge could not finish: an unknown error.", false);
            }
        });
}

} // namespace

namespace SelectMenu {

// While this is empty, the engine's own refinement runs. Previews call it on a pool thread, so
// whatever is set here must not touch widgets.
std::function<SelectionPtr(const Bitmap32&, const Selection&, double, double, const CancelToken&)> refineRunner;

// The width and smoothness the sheet opens with, taken from the last accepted run. A stored width
// of 200 is brought down to 150 and a smoothness of 41.6 is rounded to 42.
std::pair<double, double> refineStartValues() {
    const UserDefaults& defaults = UserDefaults::standard();
    const auto held = [&defaults](const char* key, double fallback, double low, double high) {
        const std::optional<double> stored = defaults.number(key);
        // The finite test must come before the clamp, which would let a NaN through.
        if (!stored || !std::isfinite(*stored)) return fallback;
        return std::round(std::clamp(*stored, low, high));
    };
    return {held("refine.radius", 12, 1, 150), held("refine.smooth", 30, 0, 100)};
}

// Flattens the picture once and opens the sheet with handlers that share one run. The run lives as
// long as a handler, a waiting timer or a worker still holds it, so a late preview never meets
// freed state.
void refineEdge(PictureWindowController& w) {
    if (!SmartMenu::readyOutsideQuickMask(w)) return;
    Document& d = w.doc();
    if (!hasSelection(d)) {
        w.toast("Select something first, then refine its edge.", false);
        return;
    }
    auto run = std::make_shared<RefineEdgeRun>();
    run->picture = d.flatten();
    run->selection = d.selection;
    std::tie(run->width, run->smooth) = refineStartValues();
    QPointer<PictureWindowController> self(&w);
    RefineEdgeSheet::Handlers handlers;
    handlers.setWidth = [run](double v) {
        run->width = std::round(v);
        // The preview no longer fits the new value. With it cleared, OK computes a new result
        // instead of applying the old one.
        run->result = nullptr;
    };
    handlers.setSmooth = [run](double v) {
        run->smooth = std::round(v);
        run->result = nullptr;
    };
    // The target does not affect the refinement, so a finished preview stays usable.
    handlers.setOutput = [run](int64_t index) { run->output = index; };
    handlers.preview = [self, run](std::function<bool()> isOpen) { refineEdgePreview(self, run, isOpen); };
    // Raising the number first keeps a preview still on its way from bringing the ants back after
    // they are cleared.
    handlers.hide = [self, run] {
        run->supersede();
        if (self) self->setPreviewSelection(nullptr);
    };
    // Both OK and Cancel stop the previews and clear the ants. Only OK stores the values, so a
    // cancelled sheet leaves the next start values alone, and only OK goes on to apply a ready
    // preview or start the final run.
    handlers.done = [self, run](bool ok) {
        run->supersede();
        if (!self) return;
        self->setPreviewSelection(nullptr);
        if (!ok) return;
        UserDefaults& defaults = UserDefaults::standard();
        defaults.set("refine.radius", JSON::real(run->width));
        defaults.set("refine.smooth", JSON::real(run->smooth));
        if (run->result) refineEdgeApply(*self, *run, run->result);
        else refineEdgeFinalRun(self, run);
    };
    RefineEdgeSheet::run(run->width, run->smooth, &w, std::move(handlers));
}

} // namespace SelectMenu

// Ties each command to its function and says when it is available. Most of the functions here test
// their own conditions again, so they do not rely on these entries alone.
void addSelectCommands(CommandRegistry& r) {
    using namespace SelectMenu;
    r.add({.id = Cmd::selectAll, .run = [](const CommandCall& c) { selectAll(Commands::controller(c)); }});
    r.add({.id = Cmd::deselect,
           .needs = Need::selection,
           .run = [](const CommandCall& c) { deselect(Commands::controller(c)); }});
    // The same test as in reselect, so the command is off whenever running it would only beep.
    r.add({.id = Cmd::reselect,
           .enabled = [](const CommandCall& c) { return canReselect(Commands::controller(c)); },
           .run = [](const CommandCall& c) { reselect(Commands::controller(c)); }});
    r.add({.id = Cmd::selectInverse, .run = [](const CommandCall& c) { selectInverse(Commands::controller(c)); }});
    // The order must match the table in modifyOf, since the position becomes how:
    // contractSelection is third and runs as 2.
    const CommandId modifies[] = {Cmd::featherSelection, Cmd::expandSelection, Cmd::contractSelection,
                                  Cmd::borderSelection};
    // how is captured by value, so each command keeps its own number after the loop has moved on.
    for (int64_t how = 0; how < 4; ++how)
        r.add({.id = modifies[how],
               .needs = Need::selection,
               .run = [how](const CommandCall& c) { modifySelection(Commands::controller(c), how); }});
    r.add({.id = Cmd::growSelection,
           .needs = Need::selection,
           .run = [](const CommandCall& c) { growSelection(Commands::controller(c), true); }});
    r.add({.id = Cmd::similarSelection,
           .needs = Need::selection,
           .run = [](const CommandCall& c) { growSelection(Commands::controller(c), false); }});
    r.add({.id = Cmd::colorRange, .run = [](const CommandCall& c) { colorRange(Commands::controller(c)); }});
    r.add({.id = Cmd::refineEdge, .run = [](const CommandCall& c) { refineEdge(Commands::controller(c)); }});
    // Enabled by the same raster test that the function makes before it reads the pixels.
    r.add({.id = Cmd::selectActiveLayerPixels,
           .enabled = [](const CommandCall& c) { return as<RasterLayer>(c.doc().active.get()) != nullptr; },
           .run = [](const CommandCall& c) { selectActiveLayerPixels(Commands::controller(c)); }});
    // The check mark follows the mask itself, so it is right however the mask was set or removed.
    r.add({.id = Cmd::toggleQuickMask,
           .checked = [](const CommandCall& c) { return c.doc().quickMask != nullptr; },
           .run = [](const CommandCall& c) { toggleQuickMask(Commands::controller(c)); }});
    r.add({.id = Cmd::selectSubject, .run = [](const CommandCall& c) { SmartMenu::selectSubject(Commands::controller(c)); }});
    r.add({.id = Cmd::selectSky, .run = [](const CommandCall& c) { SmartMenu::selectSky(Commands::controller(c)); }});
    r.add({.id = Cmd::focusArea, .run = [](const CommandCall& c) { SmartMenu::focusArea(Commands::controller(c)); }});
    r.add({.id = Cmd::transformSelection,
           .needs = Need::selection,
           .run = [](const CommandCall& c) { EditMenu::startTransform(Commands::controller(c), true); }});
    r.add({.id = Cmd::smoothSelection,
           .needs = Need::selection,
           .run = [](const CommandCall& c) { SmartMenu::smoothSelection(Commands::controller(c)); }});
}

} // namespace vintor
