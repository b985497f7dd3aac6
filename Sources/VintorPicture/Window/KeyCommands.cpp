// The quick mask, which the canvas's Q key and the toolbox's button run.

#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Panels/Panels.hpp"
#include "VintorPicture/Shared/Commands/ChannelsPanel.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

namespace vintor {

void PictureWindowController::toggleQuickMask() {
    finishTool();
    Document& d = doc();
    // The quick mask and an edited alpha channel would both claim the brush.
    if (d.editChannel >= 0) pickChannel(ChannelsPanel::composite, false);
    if (d.quickMask) {
        // Back to a selection: the mask's grey is the coverage.
        SelectionPtr back = Select::fromGray(*d.quickMask, d.width(), d.height());
        d.quickMask.reset();
        d.selection = back && !back->isEmpty() ? back : nullptr;
    } else {
        // The selection painted as grey: white selected, black not.
        auto mask = std::make_shared<Tiles>(0xFF000000u);
        if (const SelectionPtr& s = d.selection) {
            const RectI b = s->bounds();
            if (!b.isEmpty()) {
                Bitmap32 grey(b.w, b.h);
                for (int64_t y = 0; y < b.h; ++y)
                    for (int64_t x = 0; x < b.w; ++x) grey(x, y) = 0xFF000000u | s->at(b.x + x, b.y + y) * 0x010101u;
                mask->writeRect(b.x, b.y, grey);
            }
        }
        d.quickMask = std::move(mask);
        d.selection = nullptr;
    }
    d.notifySelection();
    d.invalidateAll();
    commit("Quick Mask");
    toolbox->setQuickMask(d.quickMask != nullptr);
}

} // namespace vintor
