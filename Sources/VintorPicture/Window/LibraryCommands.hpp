#pragma once

// File > Place from Library and Place Embedded (Window/LibraryCommands.cpp,
// Window/PlaceEmbedded.cpp): the submenu of the Library's overlays, filled once
// when a window's menu bar is built, and the placing of a picture file.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QMenuBar;
class QWidget;

namespace vintor {
class PictureWindowController;
class SmartSource;
}

namespace vintor::LibraryMenu {

// Fills the bar's "placeLibrary" submenu from the Library's overlay list; its
// items run "placeFromLibrary:" for window.
void install(QMenuBar* bar, QWidget* window);

// Places the Library overlay of that name, then sets its blend on the new
// layer within the placing's step; an unknown name does nothing.
void placeOverlay(PictureWindowController& window, const std::string& name);
// Adds a smart-object layer holding the source, fitted to the canvas, as one
// step "Place Embedded", and starts Free Transform on it; a picture filling
// the chosen frame is placed without the transform.
void placeSource(PictureWindowController& window, const std::shared_ptr<SmartSource>& source, const std::string& name);
// Asks for a file, then places it.
void placeEmbedded(PictureWindowController& window);
// Places the file's picture as placeSource does: centred on the canvas,
// shrunk to fit, made active, one step "Place Embedded". False after telling
// why it could not be placed.
bool placeEmbedded(PictureWindowController& window, const std::filesystem::path& file);
bool placeEmbedded(PictureWindowController& window, const std::vector<uint8_t>& data, const std::string& name);

} // namespace vintor::LibraryMenu
