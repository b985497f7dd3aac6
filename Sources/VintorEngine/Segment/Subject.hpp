#pragma once

// The main subject of a picture, found with no hint from the user.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Segment/Refine.hpp"

namespace vintor::Segment {

// A picture-sized soft selection of the subject, null when nothing stands out.
// Throws CancelledError when cancel is set.
SelectionPtr subject(const Bitmap32& picture, const CancelToken& cancel, const Progress& progress);

} // namespace vintor::Segment
