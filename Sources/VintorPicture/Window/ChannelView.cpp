// The channel view of a window: which channels the canvas shows and which
// ones painting changes, and the rows the Channels tab draws.

#include "VintorEngine/Render/Display.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Panels/ChannelsTab.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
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

bool PictureWindowController::channelShortcut(int64_t digit) {
    if (const auto row = ChannelsPanel::shortcutRow(doc(), digit)) pickChannel(*row, false);
    return true;
}

void PictureWindowController::pickChannel(int64_t row, bool add) {
    finishTool();
    bool picked = false;
    {
        ViewSets sets(*this);
        picked = ChannelsPanel::pick(doc(), sets.state, row, add);
    }
    if (picked) applyChannelView();
}

void PictureWindowController::toggleChannelEye(int64_t row) {
    {
        ViewSets sets(*this);
        ChannelsPanel::toggleEye(sets.state, row);
    }
    applyChannelView();
}

void PictureWindowController::applyChannelView() {
    {
        ViewSets sets(*this);
        ChannelsPanel::restore(doc(), sets.state);
    }
    if (canvas) {
        if (canvas->display) {
            canvas->display->viewColours = viewColours;
            canvas->display->invalidateAll();
        }
        canvas->update();
    }
    appliedChannelView = channelViewKey();
    const auto shown = ChannelsPanel::lowestShownAlpha(doc(), viewOf(*this));
    appliedAlpha = shown ? shown->snapshot() : nullptr;
    if (statusBar && tool) statusBar->setHint(QString::fromStdString(tool->hint));
    refreshChannelsTab(*this);
}

void PictureWindowController::channelViewAfterStep() {
    const auto cur = ChannelsPanel::lowestShownAlpha(doc(), viewOf(*this));
    if (!appliedChannelView || *appliedChannelView != channelViewKey() || (appliedAlpha && !cur) ||
        (!appliedAlpha && cur)) {
        applyChannelView();
        return;
    }
    if (appliedAlpha && cur && !cur->sameAs(*appliedAlpha)) {
        const RectI changed = cur->differenceFrom(*appliedAlpha);
        appliedAlpha = cur->snapshot();
        if (canvas && canvas->display) {
            if (changed.w > wholeWidth) {
                canvas->display->invalidateAll();
                canvas->update();
            } else {
                canvas->display->invalidate(changed);
                canvas->setNeedsDisplay(canvas->toView(changed).adjusted(-2, -2, 2, 2));
            }
        }
    }
    refreshChannelsTab(*this);
}

} // namespace vintor
