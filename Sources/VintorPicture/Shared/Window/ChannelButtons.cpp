// The Channels tab's bar as data, so the tab and the checks share one list.

#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"

namespace vintor {

// The list is built on the first call and handed out by reference, so every caller sees the same
// buttons. The actions capture nothing: each is given its host when it runs, and only the first
// reads the window model, taking the row picked at that moment.
const std::vector<ChannelButton>& ChannelsPanelData::buttons() {
    static const std::vector<ChannelButton> list = {
        {"rectangle.dashed", "Load the channel as a selection  (Ctrl-click it)",
         [](ChannelPanelHost& h, const PictureWindowModel& c) { h.loadChannel(c.pickedRow(), SelectMode::new_, false); }},
        {"circle.square", "Save the selection as a channel",
         [](ChannelPanelHost& h, const PictureWindowModel&) { h.saveSelectionToChannel(-1, SelectMode::new_, std::nullopt); }},
        {"plus", "New channel (black: nothing selected)", [](ChannelPanelHost& h, const PictureWindowModel&) { h.newChannel(); }},
        {"trash", "Delete the alpha channel picked", [](ChannelPanelHost& h, const PictureWindowModel&) { h.deleteChannel(); }},
    };
    return list;
}

} // namespace vintor
