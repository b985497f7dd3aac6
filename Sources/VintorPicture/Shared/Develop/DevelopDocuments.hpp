#pragma once

// Where developing meets documents: the picture a developed camera-raw file
// opens as, the context for developing a whole source without a develop
// window, and what Camera Raw Filter decides before it opens one. No widgets.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Develop/DevelopSettings.hpp"
#include "VintorEngine/Develop/DevelopSource.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vintor {

class Document;
class Tiles;

namespace Develop {

// The longest side of the reduced copies haze is estimated on.
inline constexpr int64_t hazeSide = 1600;

// The new picture of a developed camera-raw file: the bitmap's size at 72 ppi,
// one layer "Background" holding it, named and filed as the raw file, its
// source record read from the file, and nothing to undo.
std::shared_ptr<Document> rawPicture(const std::filesystem::path& file, const Bitmap32& pixels);

// The whole source reduced to at most hazeSide on its long side; unlike a
// develop session's proxy it may be thinner than 8 pixels.
std::shared_ptr<DevelopImage> hazeCopy(const DevelopSource& src);
// What a full-size develop of src needs without a session: scale 1, the
// source's diagonal, rawness and baseline, the haze of hazeCopy, and a token
// of its own (callers that can cancel set theirs).
DevelopContext context(const DevelopSource& src);

} // namespace Develop

// What Camera Raw Filter decides before any window opens.
namespace CameraRawFilter {

inline constexpr const char* title = "Camera Raw Filter";
inline constexpr const char* maskMessage = "Camera Raw Filter works on a layer's pixels, not on its mask.";
inline constexpr const char* nothingMessage = "There is nothing here to filter.";
inline constexpr const char* tooManyPixelsMessage =
    "This area is too large for Camera Raw Filter: it holds more than 400,000,000 pixels.";
inline constexpr const char* tooMuchMemoryMessage =
    "This area is too large for Camera Raw Filter: it needs more memory than this computer can spare.";

// The largest area the filter works on.
inline constexpr int64_t maxPixels = 400'000'000;

// The area developed: the plane's content together with the canvas, so pixels
// beyond the canvas are developed too; within the selection's bounds when
// there is one.
RectI area(const Document& doc, const Tiles& target);

// The bytes the filter holds for an area before its settings are known: the
// saved pixels and a full-size develop at the starting settings.
int64_t bytesFor(const RectI& area);

// Why the area cannot be developed (more pixels than maxPixels, or more bytes
// than allowance; below 0 the allowance of one file load), or none. A layer
// with one stray pixel far off the canvas would otherwise ask for terabytes.
std::optional<std::string> refusal(const RectI& area, int64_t allowance = -1);

// Every pixel is 0 (wholly see-through black), or there are none.
bool nothingToFilter(const Bitmap32& saved);

// "Camera Raw Filter could not be applied: <the error's text>".
std::string failureText(const std::exception_ptr& error);

} // namespace CameraRawFilter

} // namespace vintor
