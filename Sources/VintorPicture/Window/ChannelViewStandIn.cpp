// The least of the channel view the channel commands need, until the channel
// view itself lands: picking a channel and keeping the shown sets valid.

#include "VintorPicture/Window/PictureWindowController.hpp"

namespace vintor {

void PictureWindowController::pickChannel(int64_t row, bool add) {
    finishTool();
    Document& d = doc();
    if (row >= 10 && row <= 99) {
        const int64_t n = row - 10;
        if (n >= int64_t(d.channels.size())) return;
        d.editChannel = n;
        viewColours = 0;
        viewAlphas = {n};
    } else if (row >= 0 && row <= 2) {
        const int64_t bit = int64_t(1) << row;
        int64_t mask = bit;
        if (add && d.editChannel < 0 && d.colourChannels != 7 && d.colourChannels != bit) mask = d.colourChannels ^ bit;
        d.colourChannels = viewColours = mask;
        d.editChannel = -1;
        viewAlphas.clear();
    } else {
        d.editChannel = -1;
        d.colourChannels = 7;
        viewColours = 7;
        viewAlphas.clear();
    }
    applyChannelView();
}

void PictureWindowController::applyChannelView() {
    Document& d = doc();
    const int64_t count = int64_t(d.channels.size());
    std::erase_if(viewAlphas, [count](int64_t n) { return n >= count; });
    if (d.editChannel >= count) d.editChannel = -1;
    if (viewColours == 0 && viewAlphas.empty()) viewColours = 7;
    redrawCanvas();
}

} // namespace vintor
