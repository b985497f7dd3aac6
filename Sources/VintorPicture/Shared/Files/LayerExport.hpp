#pragma once

// Writing layers to files of their own (Layers to Files) and the helpers of
// the older Save for Web GIF export. No widgets: the dialogs that ask for a
// LayerExportChoice or a SaveForWebChoice live with the window.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vintor {

class Document;
struct ExportLayersForm;

// What the Layers to Files dialog gives.
struct LayerExportChoice {
    // As typed; "~" allowed.
    std::string folder;
    // A folder chosen in a panel, used instead of folder when present.
    std::optional<std::filesystem::path> picked;
    std::string prefix;
    // Into LayerExport::fileTypes(); past the end is the last, below 0 the first.
    int64_t type = 0;
    bool visibleOnly = true;
    bool trim = false;
};

namespace LayerExport {

struct FileType {
    std::string name;
    std::string ext;
    std::string type;
};
// The file-type table's layer export types: PNG, JPEG, TIFF, each with its
// preferred extension.
const std::vector<FileType>& fileTypes();

struct Item {
    // A copy of the layer, visible and unclipped, to be rendered alone.
    LayerPtr solo;
    std::string name;
    // How far its switched-on effects reach beyond its pixels, plus 2; else 0.
    int64_t reach = 0;
};

// Every pixel-carrying layer, top of the stack first, each group's children
// after it (collapsed groups too); with visibleOnly only the shown ones.
std::vector<Item> items(const Document& doc, bool visibleOnly);

// Control characters and " < > | : * ? \ / become "_"; spaces and tabs are
// trimmed from both ends. May give "".
std::string safeName(const std::string& name);

// The picture's name for files made from it: the file's name, or the name
// shown when there is no file, without one extension.
std::string stem(const std::optional<std::filesystem::path>& file, const std::string& name);

// The remembered folder "exportlayers.folder" ("" when none).
std::string lastFolder();
void setLastFolder(const std::string& folder);

// The folder the dialog offers: the remembered one when it is an existing
// folder, else the picture's folder, else Pictures, else home.
std::string startFolder(const std::optional<std::filesystem::path>& file);

// When set, the dialog is not shown: the hook may fill its controls and
// gives true for Run. Tests and the self-check mode install one.
struct Answer {
    using Hand = std::function<bool(ExportLayersForm&)>;
};

// Running a choice

// Trimmed of spaces and tabs, with a leading "~" made the home folder.
std::string expandedFolder(const std::string& typed);
// Trimmed and made safe for a file name; "Layer" when nothing is left.
std::string prefixOf(const std::string& typed);
// prefix_0003_Name.ext; an empty safe name becomes "Layer".
std::string fileName(const std::string& prefix, int64_t number, const std::string& layerName, const std::string& ext);
// "Exported 3 layers to /folder."
std::string doneMessage(int64_t count, const std::string& folder);

inline constexpr const char* failedMessage = "The layers could not all be exported.";
inline constexpr const char* noFolderText = "Choose a destination folder.";

// What the background job needs, gathered on the main thread.
struct Job {
    std::vector<Item> items;
    RectI canvas;
    double dpi = 72;
    int64_t type = 0;
    bool trim = false;
    std::string prefix = "Layer";
    std::filesystem::path folder;
};

// Makes the folder and writes one file per item that has pixels; gives the
// count written. Throws the first failure (files already written stay) and
// CancelledError when cancel is set between files.
int64_t write(const Job& job, CancelToken& cancel, const std::function<void(double)>& progress);

} // namespace LayerExport

// What the Save for Web dialog gives.
struct SaveForWebChoice {
    int64_t colours = 256;
    bool dither = true;
    bool transparency = true;
    // Plays: 0 forever, 1 once, n n times.
    int64_t loops = 0;
    bool operator==(const SaveForWebChoice&) const = default;
};

namespace SaveForWeb {

struct Settings {
    int64_t colours = 256;
    bool dither = true;
    bool transparency = true;
};

// The colour counts the dialog offers, in its order.
inline constexpr std::array<int64_t, 8> colourChoices{2, 4, 8, 16, 32, 64, 128, 256};

// The dialog's formats, dither methods and row names, in their order.
inline constexpr std::array<const char*, 1> formats{"GIF"};
inline constexpr std::array<const char*, 2> ditherNames{"Diffusion", "No Dither"};
inline constexpr std::array<const char*, 4> labels{"Format", "Colors", "Dither", "Looping"};

inline constexpr const char* dialogTitle = "Save for Web (Legacy)";
inline constexpr const char* panelTitle = "Save Optimized As";
inline constexpr const char* jobTitle = "Saving the GIF";
inline constexpr const char* loopingStep = "Change Looping";

// The last settings: "web.colours", "web.dither", "web.transparency".
Settings remembered();
// The settings a run starts from: a colour count not offered becomes 256.
Settings offered(Settings settings);
// Keeps the choice's colours, dither and transparency for the next run.
void remember(const SaveForWebChoice& choice);
// The frames the GIF holds: the animation's, or 1 without one.
int64_t frameCount(const Document& doc);

// The file made from the snapshot with the choice, written safely at target
// frame by frame, off the main thread; throws the codec's ImageFileError. A
// cancel stops it before the next frame with CancelledError, leaving no file
// and no temporary file behind.
void write(const Document& snapshot, const SaveForWebChoice& choice, const std::filesystem::path& target,
           const CancelToken& cancel);
// The loop count the picture takes once its GIF is written: none without an
// animation or when it already plays so. Held to 0...65,535.
std::optional<int64_t> loopingAfter(const Document& doc, int64_t chosen);

// "Saved bounce.gif, 5 frames." for two frames or more, else "Saved still.gif.".
std::string savedMessage(const std::string& fileName, int64_t frames);
// "“bounce.gif” could not be saved."
std::string failedMessage(const std::string& fileName);

struct LoopChoices {
    std::vector<std::string> names;
    int64_t index = 0;
    // The loop count a chosen index stands for.
    std::function<int64_t(int64_t)> value;
};
// "Once", "3 Times", "Forever", and "n Times" for any other count n.
LoopChoices loopChoices(int64_t loops);

// What the GIF would look like (the shown frame, through the encoder and
// back) and its estimated size in bytes. Throws the codec's errors.
std::pair<std::shared_ptr<Bitmap32>, int64_t> preview(const Document& doc, const Settings& settings);

// "20.0 KB", "1.00 MB".
std::string size(int64_t bytes);
// "GIF  ·  about 20.0 KB  ·  640 x 480 px  ·  1 frame".
std::string info(const Document& doc, int64_t bytes);

// A copy of the size, resolution, top-level layers and animation, so later
// edits do not reach a file being written.
std::shared_ptr<Document> snapshot(const Document& doc);

// When set, Save Optimized writes here instead of asking.
extern std::optional<std::filesystem::path> saveTo;

} // namespace SaveForWeb

} // namespace vintor
