#pragma once

// The steps of Photomerge and of Auto-Align and Auto-Blend Layers that need no
// widget: reading the files, placing the pictures through their moves,
// building the panorama, which layers qualify and moving them, the memory a
// run may hold and the words the commands say. The busy sheets, alerts and
// status-bar messages belong to the window; every step here touches only what
// it is given, so the jobs may run off the main thread.

#include "VintorEngine/Align/Align.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vintor {

class Document;
class RasterLayer;

namespace Photomerge {

// Memory

// A run past its memory: what() says why, in the words of the alert's text.
class TooBig : public std::runtime_error {
public:
    TooBig();
};

// What one run may hold of pictures at once: the allowance a native file's load
// has, charged as files are read and pictures placed, and given back as
// originals are dropped. One run's steps follow one another, never at once.
class Memory {
public:
    // Below 0, the allowance of one load on this computer.
    explicit Memory(int64_t allowance = -1);
    int64_t left() const { return remaining; }
    // Takes bytes; past the allowance takes nothing and throws TooBig.
    void charge(int64_t bytes);
    void give(int64_t bytes);

private:
    int64_t remaining;
};

int64_t bytesOf(int64_t w, int64_t h);

// Opening

struct Picture {
    // The file's last path component.
    std::string name;
    // Its flattened picture at full size.
    std::shared_ptr<Bitmap32> pict;
};

struct Opened {
    std::vector<Picture> got;
    // Names of the files that could not be read, in list order.
    std::vector<std::string> skipped;
    // Of the last file that opened.
    double dpi = 72;
};

// The opening job: each file read through the reader of every picture file and
// flattened, in list order. A file that cannot be read is skipped, never an
// error. Throws CancelledError, or TooBig once the pictures pass the memory.
Opened open(const std::vector<std::filesystem::path>& files, Memory& memory, const CancelToken& cancel,
            const std::function<void(double)>& progress = {});

// The pictures as the alignment takes them. Drop the list when the alignment
// ends, so that placing can let the originals go.
std::vector<std::shared_ptr<const Bitmap32>> bitmaps(const std::vector<Picture>& pictures);

// Placing

struct Placed {
    std::string name;
    std::shared_ptr<Bitmap32> pic;
    // The drawn bitmap's top-left corner in the reference picture's coordinates.
    int64_t x = 0;
    int64_t y = 0;
};

// The picture drawn through its move, bicubic, with no clipping.
Ops::Transformed drawThrough(const Bitmap32& picture, const Align::Move& move);

// In picture order: the reference unchanged at (0, 0), every other picture
// with a move drawn through it, those without left out. When every move
// amounts to a whole-pixel shift (Align::wholeShift), each picture is laid
// unchanged at its shift instead, so the panorama is exactly the pictures'
// union. The list keeps its names, its pictures become null: each original
// drawn or left out is let go once placed, so a run holds a picture and its
// drawn copy only one at a time. Throws TooBig.
std::vector<Placed> place(std::vector<Picture>& pictures, const Align::Solved& solved, Memory& memory);

// The panorama

// The most a panorama's canvas has on a side; pixels beyond stay in the layers.
constexpr int64_t maxSide = 30'000;

struct Panorama {
    std::shared_ptr<Document> doc;
    // Bottom first, as the placed list was.
    std::vector<std::shared_ptr<RasterLayer>> layers;
    // The placed pictures at their canvas positions: what blending takes.
    std::vector<Align::Item> canvas;
};

// The canvas as wide and tall as the placed pictures reach (at most maxSide),
// named "Untitled_Panorama" and the next number, a layer per picture named
// after its file, the first at the bottom, the last active. The layers are
// charged to the memory first: past it nothing is built, no number is used,
// and TooBig says why.
Panorama build(const std::vector<Placed>& placed, double dpi, Memory& memory);

// Auto-Align and Auto-Blend Layers

// The active and chosen layers, top first, that are plain pixel layers (not
// text, shape or smart object) with pixels.
std::vector<std::shared_ptr<RasterLayer>> alignableLayers(const Document& doc);
// Each layer's pixels within their bounds and the bounds' top-left corner, in
// the layers' order.
std::vector<Align::Item> items(const std::vector<std::shared_ptr<RasterLayer>>& layers);
// Auto-Align refuses either lock; Auto-Blend only locked pixels.
bool positionOrPixelsLocked(const std::vector<std::shared_ptr<RasterLayer>>& layers);
bool pixelsLocked(const std::vector<std::shared_ptr<RasterLayer>>& layers);

struct Moved {
    int64_t moved = 0;
    // Of the layers other than the reference, those without a move.
    int64_t stayed = 0;
};
// Redraws every layer but the reference that has a move, and its mask, through
// the move composed with the layers' canvas positions. The mask is drawn over
// its own content as well as the layer's old bounds, laid over its background.
// layers and items are parallel, in the order the alignment was given them.
Moved moveLayers(const std::vector<std::shared_ptr<RasterLayer>>& layers, const std::vector<Align::Item>& items,
                 const Align::Solved& solved);

// Words

namespace Words {

// Busy sheets.
inline constexpr const char* opening = "Opening the pictures";
inline constexpr const char* liningUp = "Lining the pictures up";
inline constexpr const char* blending = "Blending the pictures";
inline constexpr const char* filling = "Filling the see-through parts";
inline constexpr const char* liningLayersUp = "Lining the layers up";
inline constexpr const char* blendingLayers = "Blending the layers";

// History.
inline constexpr const char* photomerge = "Photomerge";
inline constexpr const char* autoAlign = "Auto-Align Layers";
inline constexpr const char* autoBlend = "Auto-Blend Layers";
inline constexpr const char* panoramaName = "Untitled_Panorama";

// Photomerge.
inline constexpr const char* openFailed = "The pictures could not be opened.";
inline constexpr const char* tooFew = "Photomerge needs two or more pictures that overlap.";
inline constexpr const char* mergeFailed = "The pictures could not be merged.";
inline constexpr const char* cannotLineUp = "Photomerge could not line these pictures up.";
// Neither their details nor a shift of one onto another lined any two up.
inline constexpr const char* noDetailsInCommon = "No details in common were found between these pictures.";
inline constexpr const char* blendFailed = "The pictures were lined up but could not be blended.";

// Auto-Align and Auto-Blend Layers.
inline constexpr const char* alignTooFew = "Pick two or more layers of pixels in the Layers panel (Ctrl-click) to "
                                           "line them up. Text, shapes and smart objects: rasterize them first.";
// The menu item's refusal, before its dialog.
inline constexpr const char* alignDialogTooFew =
    "Pick two or more layers of pixels in the Layers panel (Ctrl-click) to line them up.";
inline constexpr const char* blendTooFew =
    "Pick two or more layers of pixels in the Layers panel (Ctrl-click) to blend them.";
inline constexpr const char* alignLocked = "A layer's pixels or position are locked.";
inline constexpr const char* blendLocked = "A layer's pixels are locked.";
inline constexpr const char* alignFailed = "The layers could not be lined up.";
inline constexpr const char* layersBlendFailed = "The layers could not be blended.";
inline constexpr const char* noneLinedUp = "The layers share too little to be lined up (no corners found in common).";

} // namespace Words

// "Left out, as they could not be read: a.png, b.png."
std::string leftOutUnread(const std::vector<std::string>& names);
// "2 of the pictures shared too little with the others and were left out."
std::string leftOutUnplaced(int64_t count);
// What Auto-Align says when some layers stayed (none when every one moved):
// "Lined up 1 of 2; 1 shared too little…", or noneLinedUp when none moved.
std::optional<std::string> alignReport(const Moved& moved);

} // namespace Photomerge

} // namespace vintor
