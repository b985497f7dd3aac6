#pragma once

// Artboards: groups whose frame is marked as a board, standing side by side on
// one canvas, each cut to its own rectangle. What New Artboard proposes, the
// two ways of making a board, and writing every board to a file of its own.

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Model/Document.hpp"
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

// The answers of the New Artboard dialog.
struct NewArtboardAsk {
    std::string name;
    int64_t width = 0;
    int64_t height = 0;
    // Index into Artboards::backgrounds.
    int64_t background = 0;
    bool operator==(const NewArtboardAsk&) const = default;
};

namespace Artboards {

struct Background {
    const char* title;
    uint32_t colour;
};
inline constexpr std::array<Background, 3> backgrounds{
    {{"White", 0xFFFFFFFF}, {"Black", 0xFF000000}, {"Transparent", 0x00000000}}};
inline constexpr std::array<const char*, 4> labels{"Name", "Width", "Height", "Background"};
// The canvas's outline of a board: grey-blue at 150/255.
inline constexpr uint32_t outline = 0x96A0A4AC;
// The most pixels a canvas grown for a new board may hold.
inline constexpr int64_t maxPixels = 400'000'000;
inline constexpr int64_t maxSide = 30'000;

inline constexpr const char* tooBigMessage =
    "That canvas would be too big: keep the boards under 400 million pixels in all.";
inline constexpr const char* nothingPickedMessage = "Pick layers with something on them first.";
inline constexpr const char* noBoardsMessage = "This picture has no artboards: Layer > New Artboard makes one.";
inline constexpr const char* checkMessage = "Please check the numbers.";
inline constexpr const char* rangeInformative = "Width and height must be whole numbers from 1 to 30,000.";
inline constexpr const char* failedMessage = "The artboards could not all be exported.";

// Every board, top of the layer list first, boards inside groups (collapsed too) included.
std::vector<std::shared_ptr<GroupLayer>> all(const Document& doc);

// What the dialog offers: the next name, the uppermost board's size (else the
// canvas's), White when there are boards, else Transparent when any layer has a pixel.
NewArtboardAsk asked(const Document& doc);
// "Artboard n": n starts at the number of distinct board names plus one and
// skips names in use, whatever their case.
std::string nextName(const Document& doc);
// Both texts as whole numbers from 1 to 30,000, or none.
std::optional<std::pair<int64_t, int64_t>> size(const std::string& width, const std::string& height);

// A board made, or the status-bar sentence why not (then the document is unchanged).
struct Made {
    std::shared_ptr<GroupLayer> board;
    std::string refusal;
    // The canvas was grown to hold the board.
    bool grown = false;
};
// A board 100 pixels right of the rightmost one (at x 0 when first), on top of
// the layers and active, the canvas grown to hold it. No callback, no step.
Made add(Document& doc, const std::string& name, int64_t width, int64_t height, uint32_t background);
// A white board fitted round the picked layers (boards among them stay where
// they are), put where the uppermost of them was. No callback, no step.
Made fromLayers(Document& doc);
// Whether fromLayers has something to fit a board round: a picked layer, not a
// board, with something on it.
bool canFrame(const Document& doc);

// One board to write: a visible copy, its rectangle and its name.
struct Item {
    LayerPtr solo;
    RectI box;
    std::string name;
};
std::vector<Item> items(const Document& doc);

// Each board's file name without extension: prefix_Name, an empty name giving
// "Artboard"; a name already used (ignoring case) gains " (2)", " (3)"...
std::vector<std::string> fileStems(const std::vector<Item>& items, const std::string& prefix);

// What the background job needs, gathered on the main thread.
struct Job {
    std::vector<Item> items;
    std::filesystem::path folder;
    std::string prefix;
    // Index into LayerExport::fileTypes, brought within it.
    int64_t type = 0;
    double dpi = 72;
};
// Makes the folder and writes one file per board through the safe writer;
// gives the count. Throws the first failure (files written stay) and
// CancelledError when cancel is set between files.
int64_t write(const Job& job, CancelToken& cancel, const std::function<void(double)>& progress);
// The same for a document, on the calling thread.
int64_t exportTo(const Document& doc, const std::filesystem::path& folder, const std::string& prefix, int64_t type,
                 CancelToken& cancel, const std::function<void(double)>& progress = {});

// "Exported 3 artboards to /folder."
std::string doneMessage(int64_t count, const std::string& folder);

} // namespace Artboards

} // namespace vintor
