// The channel view of a window: which channels the canvas shows and which
// ones painting changes, and the rows the Channels tab draws.

#include "VintorEngine/Render/Display.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Panels/ChannelsTab.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Window/ChannelView.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

namespace vintor {

namespace {

// Wider than this, a rectangle is taken for the whole picture.
constexpr int64_t wholeWidth = 16'777'215;

// The window's sets as the shared code takes them, written back when it is done.
struct ViewSets {
    PictureWindowController& c;
    ChannelViewState state;
    explicit ViewSets(PictureWindowController& c) : c(c), state{c.viewColours, c.viewAlphas} {}
    // The write-back happens when the scope ends, so callers close the block before they read the
    // controller's sets or call apply. Nested, the outer object would overwrite what the inner one
    // wrote.
    ~ViewSets() {
        c.viewColours = state.viewColours;
        c.viewAlphas = state.viewAlphas;
    }
};

ChannelViewState viewOf(const PictureWindowController& c) { return {c.viewColours, c.viewAlphas}; }

void refreshChannelsTab(PictureWindowController& c) {
    if (c.layersPanel && c.layersPanel->tab == 4 && c.layersPanel->channelsView) c.layersPanel->channelsView->refresh();
}

} // namespace

bool ChannelView::shortcut(PictureWindowController& w, int64_t digit) {
    // A digit without a row does nothing, yet the function still returns true.
    if (const auto row = ChannelsPanel::shortcutRow(w.doc(), digit)) ChannelView::pick(w, *row, false);
    return true;
}

void ChannelView::pick(PictureWindowController& w, int64_t row, bool add) {
    w.finishTool();
    bool picked = false;
    {
        ViewSets sets(w);
        picked = ChannelsPanel::pick(w.doc(), sets.state, row, add);
    }
    if (picked) ChannelView::apply(w);
}

void ChannelView::toggleEye(PictureWindowController& w, int64_t row) {
    {
        ViewSets sets(w);
        ChannelsPanel::toggleEye(sets.state, row);
    }
    ChannelView::apply(w);
}

void ChannelView::apply(PictureWindowController& w) {
    {
        ViewSets sets(w);
        // Done first, since it may change the sets, and everything below reads them from the
        // controller after the write-back.
        ChannelsPanel::restore(w.doc(), sets.state);
    }
    if (w.canvas) {
        if (w.canvas->display) {
            w.canvas->display->viewColours = w.viewColours;
            w.canvas->display->invalidateAll();
        }
        w.canvas->update();
    }
    w.appliedChannelView = w.channelViewKey();
    const auto shown = ChannelsPanel::lowestShownAlpha(w.doc(), viewOf(w));
    // A snapshot, not the channel itself: afterStep compares the live channel with it to find what
    // a step has painted.
    w.appliedAlpha = shown ? shown->snapshot() : nullptr;
    if (w.statusBar && w.tool) w.statusBar->setHint(QString::fromStdString(w.tool->currentHint()));
    refreshChannelsTab(w);
}

void ChannelView::afterStep(PictureWindowController& w) {
    const auto cur = ChannelsPanel::lowestShownAlpha(w.doc(), viewOf(w));
    // A changed view, or an alpha channel that has appeared or gone, needs the full apply.
    // Otherwise only the content of the shown channel can differ, and the smaller redraw below is
    // enough.
    if (!w.appliedChannelView || *w.appliedChannelView != w.channelViewKey() || (w.appliedAlpha && !cur) ||
        (!w.appliedAlpha && cur)) {
        ChannelView::apply(w);
        return;
    }
    if (w.appliedAlpha && cur && !cur->sameAs(*w.appliedAlpha)) {
        // The difference must be taken before the snapshot is renewed; afterwards the two would be
        // equal and nothing would be redrawn.
        const RectI changed = cur->differenceFrom(*w.appliedAlpha);
        w.appliedAlpha = cur->snapshot();
        if (w.canvas && w.canvas->display) {
            // A width of 16,777,216 or more redraws everything, while 16,777,215 is still treated
            // as an ordinary rectangle.
            if (changed.w > wholeWidth) {
                w.canvas->display->invalidateAll();
                w.canvas->update();
            } else {
                w.canvas->display->invalidate(changed);
                w.canvas->updateDocumentArea(changed);
            }
        }
    }
    refreshChannelsTab(w);
}

} // namespace vintor
