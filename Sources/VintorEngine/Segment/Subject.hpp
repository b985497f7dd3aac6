#pragma once

// The main subject of a picture, found with no hint from the user.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Segment/Refine.hpp"
#include "VintorEngine/Segment/SegmentGraph.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vintor::Segment {

// A picture-sized soft selection of the subject, null when nothing stands out.
// Throws CancelledError when cancel is set.
SelectionPtr subject(const Bitmap32& picture, const CancelToken& cancel, const Progress& progress);

// Whether the working image shows enough visible, varied content to be worth cutting.
bool varied(const Small& small);

// The superpixel count wanted for a working image of the given cell count.
int64_t subjectRegions(int64_t cells);

// Per region of graph (over a w x h working image), how salient it is, 0-1; none when
// nothing stands out. Throws CancelledError when cancel is set.
std::optional<std::vector<float>> saliency(const Graph& graph, int64_t w, int64_t h, const CancelToken& cancel);

// A sw x sh mask scaled bilinearly to W x H coverage bytes.
// Throws CancelledError when cancel is set.
std::shared_ptr<SharedBuffer<uint8_t>> upsample(const SharedBuffer<bool>& mask, int64_t sw, int64_t sh, int64_t W,
                                                int64_t H, const CancelToken& cancel);

} // namespace vintor::Segment
