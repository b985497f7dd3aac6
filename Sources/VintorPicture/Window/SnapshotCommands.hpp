#pragma once

// Snapshots and the History tab's buttons (Window/SnapshotCommands.cpp). The
// settling before a history jump stays with the window's undo and redo.

#include <cstdint>
#include <optional>
#include <string>

namespace vintor {

class PictureWindowController;

namespace SnapshotMenu {

// Refused with a beep (the History list shows the state shown again) while a tool or the window is busy.
void showSnapshot(PictureWindowController& window, int64_t index);
// Without a name, asks for one.
void renameSnapshot(PictureWindowController& window, int64_t index, const std::optional<std::string>& name);
// Without a name and without asking, "Snapshot n" with the first number free.
void newSnapshot(PictureWindowController& window, bool ask, const std::optional<std::string>& name = std::nullopt);
// A picture without snapshots gets one of itself, named after it, when its window binds.
void firstSnapshot(PictureWindowController& window);
// The state shown as a new untitled picture; none when none was made.
PictureWindowController* newDocumentFromState(PictureWindowController& window);
// The snapshot shown, else the step shown and every later one.
void deleteHistoryItem(PictureWindowController& window);

} // namespace SnapshotMenu

} // namespace vintor
