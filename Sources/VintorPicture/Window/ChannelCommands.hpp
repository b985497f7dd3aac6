#pragma once

// The channel commands (Window/ChannelCommands.cpp), each change one titled
// step. The Channels tab's bar and rows call them; Select > Save Selection…
// and Load Selection… run through Commands.

#include "VintorEngine/Model/Selection.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vintor {

class Document;
class PictureWindowController;

namespace ChannelMenu {

// "Alpha " and the smallest number from 1 that no alpha channel is named.
std::string freeChannelName(const Document& doc);
// A black alpha channel with the free name, then edited and shown alone.
void newChannel(PictureWindowController& window);
// The edited alpha channel, else the lowest shown one; the whole picture shows again.
void deleteChannel(PictureWindowController& window);
// Without a name, asks for one; a blank name or a channel that is gone changes nothing.
void renameChannel(PictureWindowController& window, int64_t index, std::optional<std::string> name);
// Into an existing channel with the mode, else (any other index) into a new
// channel named name or the free name.
void saveSelectionToChannel(PictureWindowController& window, int64_t into, SelectMode mode,
                            std::optional<std::string> name);
// The selection a channel row id stands for, or none.
SelectionPtr channelSelection(PictureWindowController& window, int64_t row);
// The row's selection, inverted first when asked, combined with the present one.
void loadChannel(PictureWindowController& window, int64_t row, SelectMode mode, bool invert);

} // namespace ChannelMenu

} // namespace vintor
