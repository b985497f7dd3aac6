#pragma once

// Export As, Layers to Files and Save for Web (Window/PictureWindowExport.cpp).
// File > Export As…, Layers to Files… and Save for Web (Legacy)… run through
// Commands; tests and the self checks call these directly.

#include "VintorEngine/Core/Cancel.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

class QWidget;

namespace vintor {

class ExportSheet;
class PictureWindowController;
struct LayerExportChoice;
struct SaveForWebChoice;

namespace ExportMenu {

// A window's Export As.
struct Exporting {
    // The open sheet.
    QPointer<ExportSheet> sheet;
    // When set, Export As writes here instead of asking.
    std::optional<std::filesystem::path> to;
};
Exporting& exporting(PictureWindowController& window);

// Export As: the sheet, then a save panel, then a safe write.
void exportPicture(PictureWindowController& window);
void writeExport(PictureWindowController& window, const std::vector<uint8_t>& bytes,
                 const std::filesystem::path& target);
// Flattens and writes at once, without a dialog (`export` is a C++ keyword).
void exportFile(PictureWindowController& window, const std::filesystem::path& to, const std::string& type,
                int64_t quality);
// Layers to Files; none asks first.
void exportLayers(PictureWindowController& window, const std::optional<LayerExportChoice>& choice);

// Save for Web: the dialog (skipped when a choice is given), the save panel
// (skipped when SaveForWeb::saveTo is set), then the GIF encoded from a
// snapshot under the busy sheet, written safely, and the picture's looping
// changed to the chosen one as one step.
void saveForWeb(PictureWindowController& window, const std::optional<SaveForWebChoice>& choice);

// How Save for Web runs its writing: work off the main thread, writing the
// file and looking at the token between frames, then done on it with true
// once written, an error, or neither when stopped. Empty means the busy
// sheet; tests put a synchronous double here.
using GifWork = std::function<bool(CancelToken&)>;
using GifDone = std::function<void(std::optional<bool>, std::exception_ptr)>;
extern std::function<void(const std::string& title, QWidget* over, GifWork work, GifDone done)> gifJob;

} // namespace ExportMenu

} // namespace vintor
