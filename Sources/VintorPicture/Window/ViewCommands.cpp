// The View menu's commands: zoom, rulers, grid, guides, snap, lock guides and
// selection edges.

#include "VintorPicture/App/Commands.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/RootView.hpp"

namespace vintor {

namespace {

void zoomTo(PictureWindowController& w, double zoom) {
    w.canvas->setZoom(zoom);
    w.updateInfo();
}

// A view switch kept in the settings, on at half or more.
struct ViewSetting {
    const char* key;
    double fallback;

    bool on() const { return Prefs::get(key, fallback) >= 0.5; }
    void flip() const { Prefs::set(key, on() ? 0 : 1); }
};

constexpr ViewSetting rulers{"view.rulers", 1};
constexpr ViewSetting grid{"view.grid", 0};
constexpr ViewSetting guides{"view.guides", 1};
constexpr ViewSetting snap{"view.snap", 1};

} // namespace

void addViewCommands(CommandRegistry& r) {
    r.add({.action = "zoomIn:",
           .run = [](const CommandCall& c) { zoomTo(c.controller(), c.controller().canvas->zoom() * 2); }});
    r.add({.action = "zoomOut:",
           .run = [](const CommandCall& c) { zoomTo(c.controller(), c.controller().canvas->zoom() / 2); }});
    r.add({.action = "zoomToFit:",
           .run =
               [](const CommandCall& c) {
                   c.controller().canvas->fitToView();
                   c.controller().updateInfo();
               }});
    r.add({.action = "zoomActual:", .run = [](const CommandCall& c) { zoomTo(c.controller(), 1); }});
    r.add({.action = "zoom200:", .run = [](const CommandCall& c) { zoomTo(c.controller(), 2); }});

    r.add({.action = "toggleRulers:",
           .checked = [](const CommandCall&) { return rulers.on(); },
           .run =
               [](const CommandCall& c) {
                   rulers.flip();
                   c.controller().root->setNeedsLayout();
               }});
    r.add({.action = "toggleGrid:",
           .checked = [](const CommandCall&) { return grid.on(); },
           .run =
               [](const CommandCall& c) {
                   grid.flip();
                   c.controller().canvas->update();
               }});
    r.add({.action = "toggleGuides:",
           .checked = [](const CommandCall&) { return guides.on(); },
           .run =
               [](const CommandCall& c) {
                   guides.flip();
                   c.controller().canvas->update();
               }});
    r.add({.action = "toggleSnap:",
           .checked = [](const CommandCall&) { return snap.on(); },
           .run = [](const CommandCall&) { snap.flip(); }});
    r.add({.action = "toggleLockGuides:",
           .checked = [](const CommandCall&) { return Prefs::lockGuides; },
           .run =
               [](const CommandCall& c) {
                   Prefs::lockGuides = !Prefs::lockGuides;
                   c.controller().toast(Prefs::lockGuides ? "Guides locked." : "Guides unlocked.", true);
               }});
    // Selection edges are hidden or shown in every window at once.
    r.add({.action = "toggleSelectionEdges:",
           .checked = [](const CommandCall&) { return !CanvasView::hideAnts; },
           .run =
               [](const CommandCall& c) {
                   CanvasView::hideAnts = !CanvasView::hideAnts;
                   c.controller().canvas->update();
               }});
}

} // namespace vintor
