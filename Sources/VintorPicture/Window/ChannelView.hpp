#pragma once

// The channel view of a window (Window/ChannelView.cpp): which channels the
// canvas shows and which ones painting changes. Its state is the window model's.

#include <cstdint>

namespace vintor {

class PictureWindowController;

namespace ChannelView {

// Ctrl+digit, 2 to 9: picks the key's channel when it exists; always used up.
bool shortcut(PictureWindowController& window, int64_t digit);
// Picks the row's channel, or with add (Shift) extends or reduces a choice of colours.
void pick(PictureWindowController& window, int64_t row, bool add);
// Opens or closes the row's eye; what is edited stays.
void toggleEye(PictureWindowController& window, int64_t row);
// Brings the canvas, the status bar and the Channels tab in line with the two sets.
void apply(PictureWindowController& window);
// After a commit, undo or redo: applies the view again, or repaints what changed of the shown channel.
void afterStep(PictureWindowController& window);

} // namespace ChannelView

} // namespace vintor
