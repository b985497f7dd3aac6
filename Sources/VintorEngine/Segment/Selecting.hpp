#pragma once

// The one-click selections: the object in a box, the sky, the sharp part of the
// picture, and the smoothing of a selection. Each gives a picture-sized selection
// or null when nothing was found.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Segment/Refine.hpp"

namespace vintor::Selecting {

// These throw CancelledError when cancel is set.
SelectionPtr object(const Bitmap32& picture, RectI box, const CancelToken& cancel, const Segment::Progress& progress);
SelectionPtr sky(const Bitmap32& picture, const CancelToken& cancel, const Segment::Progress& progress);
// range: the in-focus range, a percentage.
SelectionPtr focus(const Bitmap32& picture, double range, const CancelToken& cancel,
                   const Segment::Progress& progress);
// radius in pixels.
SelectionPtr smooth(const Selection& sel, double radius);

} // namespace vintor::Selecting
