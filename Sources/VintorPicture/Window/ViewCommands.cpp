// The View menu's commands: zoom, view rotation, rulers, grid, guides, snap,
// lock guides, guides by number and selection edges.

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Canvas/Rulers.hpp"
#include "VintorPicture/Dialogs/NewGuideDialog.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/View/ViewAids.hpp"
#include "VintorPicture/Window/LayerStructure.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/RootView.hpp"
#include "VintorPicture/Window/ViewCommands.hpp"

namespace vintor {

namespace {

// Redraws the canvas and, while they show, the rulers.
void redrawAids(PictureWindowController& w) {
    // The canvas is redrawn before the rulers are asked about, because switches such as the grid
    // and guides need it even when no rulers show.
    w.canvas->update();
    if (!ViewSwitches::rulers.on()) return;
    // Each ruler is tested on its own, so a window holding just one of them still redraws that
    // one.
    if (w.topRuler) w.topRuler->update();
    if (w.leftRuler) w.leftRuler->update();
}

// A switch flipped from the menu reports its new state in the status bar.
void flip(PictureWindowController& w, const ViewSwitch& which) {
    // The flip has to come first: redrawAids reads the rulers' switch and would otherwise act on
    // the old state.
    const std::string message = which.flip();
    redrawAids(w);
    w.toast(message, false);
}

// Both handlers keep a reference to the switch, not a copy, so it must outlive the registry; the
// callers pass the static members of ViewSwitches.
void addSwitch(CommandRegistry& r, CommandId id, const ViewSwitch& which) {
    r.add({.id = id,
           .checked = [&which](const CommandCall&) { return which.on(); },
           .run = [&which](const CommandCall& c) { flip(Commands::controller(c), which); }});
}

// The turn is in degrees and relative to the present angle: from 30, a turn of -15 calls
// rotateTo(15). The sum is passed on unwrapped, so 180 added to 200 asks for 380.
void addTurn(CommandRegistry& r, CommandId id, double by) {
    r.add({.id = id, .run = [by](const CommandCall& c) {
               CanvasView& canvas = *Commands::controller(c).canvas;
               canvas.rotateTo(canvas.angle() + by);
           }});
}

} // namespace

void ViewMenu::addGuide(PictureWindowController& c, bool vertical, double at) {
    Document& d = c.doc();
    // Room is asked for one more guide before the list is touched, so a refusal leaves the
    // document as it was. A position that is NaN or infinite skips this question and goes on to
    // the next call.
    if (std::isfinite(at) && !LayerTree::roomFor(c, std::string(GuideSteps::newGuide), VintorFile::Added{.guides = 1}))
        return;
    // The qualifier picks the free function that works on the guide list, not this function of the
    // same name. An empty result ends here with no redraw and no step.
    const std::optional<GuideStep> step = vintor::addGuide(d.guides, vertical, at, d.width(), d.height());
    if (!step) return;
    // The preference is written directly instead of through flip, so showing the guides brings no
    // toast. It is set before the redraw, which can then draw the new guide.
    if (step->showGuides && !ViewSwitches::guides.on()) Prefs::set(ViewSwitches::guides.key, 1);
    c.canvas->update();
    c.commit(step->title);
}

void addViewCommands(CommandRegistry& r) {
    r.add({.id = Cmd::zoomIn, .run = [](const CommandCall& c) {
               CanvasView& canvas = *Commands::controller(c).canvas;
               canvas.setZoom(ViewMaths::stopAbove(canvas.zoom()));
           }});
    r.add({.id = Cmd::zoomOut, .run = [](const CommandCall& c) {
               CanvasView& canvas = *Commands::controller(c).canvas;
               canvas.setZoom(ViewMaths::stopBelow(canvas.zoom()));
           }});
    r.add({.id = Cmd::zoomToFit, .run = [](const CommandCall& c) { Commands::controller(c).canvas->fitToView(); }});
    // Zoom is a factor, so 1 is 100% and the 2 below is 200%.
    r.add({.id = Cmd::zoomActual, .run = [](const CommandCall& c) { Commands::controller(c).canvas->setZoom(1); }});
    r.add({.id = Cmd::zoom200, .run = [](const CommandCall& c) { Commands::controller(c).canvas->setZoom(2); }});

    r.add({.id = Cmd::resetView, .run = [](const CommandCall& c) { Commands::controller(c).canvas->rotateTo(0); }});
    addTurn(r, Cmd::rotateView15CW, 15);
    addTurn(r, Cmd::rotateView15CCW, -15);
    addTurn(r, Cmd::rotateView90CW, 90);
    addTurn(r, Cmd::rotateView90CCW, -90);
    addTurn(r, Cmd::rotateView180, 180);

    // Rulers don't go through addSwitch because switching them also needs a new layout of the root
    // view, not just a redraw.
    r.add({.id = Cmd::toggleRulers,
           .checked = [](const CommandCall&) { return ViewSwitches::rulers.on(); },
           .run =
               [](const CommandCall& c) {
                   flip(Commands::controller(c), ViewSwitches::rulers);
                   Commands::controller(c).root->setNeedsLayout();
               }});
    addSwitch(r, Cmd::toggleGrid, ViewSwitches::grid);
    addSwitch(r, Cmd::toggleGuides, ViewSwitches::guides);
    addSwitch(r, Cmd::toggleSnap, ViewSwitches::snap);
    r.add({.id = Cmd::toggleLockGuides,
           .checked = [](const CommandCall&) { return Prefs::lockGuides; },
           .run =
               [](const CommandCall& c) {
                   // The message is built from the value after the change, so it names the new
                   // state.
                   Prefs::lockGuides = !Prefs::lockGuides;
                   Commands::controller(c).toast(lockGuidesMessage(Prefs::lockGuides), false);
               }});
    r.add({.id = Cmd::newGuide, .run = [](const CommandCall& c) {
               PictureWindowController& w = Commands::controller(c);
               // The tool in use is finished before the dialog opens, so its work is not left
               // pending when the guide is committed as a step.
               w.finishTool();
               if (const std::optional<Guide> guide = NewGuideDialog::run(w.doc().height(), w.window))
                   ViewMenu::addGuide(w, guide->vertical, guide->at);
           }});
    r.add({.id = Cmd::clearGuides, .needs = Need::guide, .run = [](const CommandCall& c) {
               PictureWindowController& w = Commands::controller(c);
               w.finishTool();
               // When there is no step, nothing is redrawn or committed, so no empty entry reaches
               // the history.
               const std::optional<GuideStep> step = clearGuides(w.doc().guides);
               if (!step) return;
               w.canvas->update();
               w.commit(step->title);
           }});
    // Selection edges are hidden or shown in every window at once.
    r.add({.id = Cmd::toggleSelectionEdges,
           .checked = [](const CommandCall&) { return !CanvasView::hideAnts; },
           .run =
               [](const CommandCall&) {
                   // The flag says hidden while the menu's tick says shown, hence the negation in
                   // checked. It is static, so each document's canvas is redrawn below, passing
                   // over documents that have no window controller.
                   CanvasView::hideAnts = !CanvasView::hideAnts;
                   for (PictureDocument* d : PictureDocumentController::shared().documents())
                       if (PictureWindowController* w = d->pictureController()) w->canvas->update();
               }});
}

} // namespace vintor
