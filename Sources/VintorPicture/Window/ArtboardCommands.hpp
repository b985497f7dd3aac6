#pragma once

// Layer > New Artboard… and Artboard from Layers, and File > Export >
// Artboards to Files… for a picture window (Window/ArtboardCommands.cpp).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vintor {
class GroupLayer;
class PictureWindowController;
}

namespace vintor::ArtboardMenu {

// Asks with the New Artboard dialog, then adds the board.
void newArtboardDialog(PictureWindowController& window);
// A board of that size and background colour right of the others, one step
// "New Artboard"; none when refused (the status bar says why).
std::shared_ptr<GroupLayer> newArtboard(PictureWindowController& window, const std::string& name, int64_t width,
                                        int64_t height, uint32_t background);
// The picked layers in a new white board, one step "Artboard from Layers"; none when refused.
std::shared_ptr<GroupLayer> makeArtboardFromLayers(PictureWindowController& window);
// Writes every board as PNG into folder under the busy sheet; with no folder asks for one first.
void exportArtboards(PictureWindowController& window, const std::optional<std::filesystem::path>& folder);

} // namespace vintor::ArtboardMenu
