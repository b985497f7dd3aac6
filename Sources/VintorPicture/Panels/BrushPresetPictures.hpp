#pragma once

// Brush preset pictures: a short wavy stroke painted with a preset, for the
// brush preset menu. Pictures are kept by preset and width, since the menu
// asks for all of them each time it is built. Main thread only.

#include "VintorPicture/Shared/Tools/Presets.hpp"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <string>

namespace vintor::BrushPresets {

// A cache holding more pictures than this is emptied before the next new one.
inline constexpr size_t maxThumbs = 200;

// The picture's key: name, tip, the nine numbers, follow-stroke and width,
// joined by "|". The height and the mine flag are not part of it.
std::string thumbKey(const Preset& preset, int64_t w);

// A w x h picture of the preset with a device pixel ratio of 2, so it shows
// at half that size, sharp on a double-density screen; the same image (one
// cache key) for the same key again. Null for a size below one pixel or when
// no image could be made.
QImage thumb(const Preset& preset, int64_t w, int64_t h);

// The size a picture shows at: half its pixels, halves dropped.
QSize thumbShownSize(const QImage& image);

// How many pictures are kept, and forgetting them, for tests and benchmarks.
size_t thumbCount();
void clearThumbs();

} // namespace vintor::BrushPresets
