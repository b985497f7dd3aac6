#pragma once

// Export As and Layers to Files (Window/PictureWindowExport.cpp). File >
// Export As… and Layers to Files… run through Commands; tests and the self
// checks call these directly.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vintor {

class PictureWindowController;
struct LayerExportChoice;

namespace ExportMenu {

// Export As: the sheet, then a save panel, then a safe write.
void exportPicture(PictureWindowController& window);
void writeExport(PictureWindowController& window, const std::vector<uint8_t>& bytes,
                 const std::filesystem::path& target);
// Flattens and writes at once, without a dialog (`export` is a C++ keyword).
void exportFile(PictureWindowController& window, const std::filesystem::path& to, const std::string& type,
                int64_t quality);
// Layers to Files; none asks first.
void exportLayers(PictureWindowController& window, const std::optional<LayerExportChoice>& choice);

} // namespace ExportMenu

} // namespace vintor
