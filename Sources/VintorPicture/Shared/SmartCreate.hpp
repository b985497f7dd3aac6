#pragma once

// Making smart objects from what a document already holds (Convert to Smart
// Object), and the source kinds File > Place Embedded records. Logic only:
// the window finishes the tool before, and reloads and commits after.

#include "VintorEngine/Core/Bitmap.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vintor {

class Document;
class SmartSource;

namespace SmartCreate {

inline constexpr const char* convertTitle = "Convert to Smart Object";
inline constexpr const char* notPixels =
    "Choose a layer of pixels to make a smart object of (text and shapes: Layer > Rasterize first).";
inline constexpr const char* alreadySmart = "This layer is a smart object already.";
inline constexpr const char* layerEmpty = "This layer is empty: there is nothing to keep as a smart object.";
inline constexpr const char* layerNotKept = "This layer could not be kept as a smart object.";
inline constexpr const char* notSideBySide =
    "Pick layers side by side (all in one group, or in none) to make one smart object of them.";
inline constexpr const char* layersEmpty = "These layers are empty: there is nothing to keep as a smart object.";
inline constexpr const char* layersNotKept = "These layers could not be kept as a smart object.";

// The four-character kind a source records for a lower-cased file extension.
std::string fileType(const std::string& ext);

// The source File > Place Embedded makes of a file name, its lower-cased
// extension and a reader of its bytes, checked to decode. A native document
// or a camera raw file is refused before its bytes are read (a raw file
// decoded by content would give its embedded preview, not the photograph).
// Throws with the sentence the user reads.
std::shared_ptr<SmartSource> placedSource(const std::string& name, const std::string& ext,
                                          const std::function<std::vector<uint8_t>()>& read);

// PNG bytes of the bitmap as a source keeps them (72 dpi, white matte); throws when it cannot.
using PngEncoder = std::function<std::vector<uint8_t>(const Bitmap32&)>;
std::vector<uint8_t> encodePng(const Bitmap32& bitmap);

struct Converted {
    // The document changed: the caller commits convertTitle.
    bool changed = false;
    // Said in the status bar when nothing changed; empty for a silent no-change.
    std::string refusal;
};

// The picked layers (several: their composite) or the active pixel layer
// become one smart-object layer whose source is a PNG of what they showed.
Converted convert(Document& d, const PngEncoder& encode = encodePng);

} // namespace SmartCreate

} // namespace vintor
