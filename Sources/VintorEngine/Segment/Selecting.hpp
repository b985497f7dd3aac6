#pragma once

// The one-click selections: the object in a box, the sky, the sharp part of the
// picture, and the smoothing of a selection. Each gives a picture-sized selection
// or null when nothing was found.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Segment/Refine.hpp"
#include "VintorEngine/Segment/Segment.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vintor::Selecting {

// These throw CancelledError when cancel is set.
SelectionPtr object(const Bitmap32& picture, RectI box, const CancelToken& cancel, const Segment::Progress& progress);
SelectionPtr sky(const Bitmap32& picture, const CancelToken& cancel, const Segment::Progress& progress);
// range: the in-focus range, a percentage.
SelectionPtr focus(const Bitmap32& picture, double range, const CancelToken& cancel,
                   const Segment::Progress& progress);
// radius in pixels.
SelectionPtr smooth(const Selection& sel, double radius);

// One prior value (0-1) per working-image cell, row-major; none when there is nothing to cut.
using PriorMaker = std::function<std::optional<std::vector<float>>(const Segment::Small&)>;

// The object the prior hints at inside rect (cut to the picture), from a working image of
// at most side cells across. Throws CancelledError when cancel is set.
SelectionPtr fromPrior(const Bitmap32& picture, RectI rect, const PriorMaker& prior, const CancelToken& cancel,
                       const Segment::Progress& progress, int64_t side);

// The pixels of rect, which lies inside the picture.
Bitmap32 crop(const Bitmap32& picture, RectI rect);

// Where object looks for what the box holds: the box with a margin around it.
RectI objectArea(RectI box);

// The three priors: high inside the box (area is the working image's place in the
// picture), on the sky grown from the top row, on the sharp cells.
std::vector<float> objectPrior(const Segment::Small& small, RectI area, RectI box);
std::optional<std::vector<float>> skyPrior(const Segment::Small& small);
std::optional<std::vector<float>> focusPrior(const Segment::Small& small, double range);

} // namespace vintor::Selecting
