#pragma once

// Edge refinement: a rough selection redrawn so that its edge follows the picture.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Model/Selection.hpp"

#include <cstdint>
#include <functional>

namespace vintor::Segment {

// Called with 0-1, possibly from worker threads.
using Progress = std::function<void(double)>;

// sel refined against picture; always picture-sized. radius in pixels, smooth 0-1.
// Throws CancelledError when cancel is set.
SelectionPtr refine(const Bitmap32& picture, const Selection& sel, double radius, double smooth,
                    const CancelToken& cancel);

// The same on raw planes of picture.w x picture.h bytes; writes into (zero-filled by
// the caller, distinct from mask) only where the refinement decides. dropClear leaves
// fully transparent pixels unselected.
void refineCore(const Bitmap32& picture, const uint8_t* mask, double radius, double smooth, bool dropClear,
                const CancelToken& cancel, const Progress& progress, uint8_t* into);

} // namespace vintor::Segment
