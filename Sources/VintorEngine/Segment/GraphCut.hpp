#pragma once

// Foreground and background of a working image, cut from a per-cell prior with two
// colour models and a minimum cut, then tidied.

#include "VintorEngine/Core/Allocation.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Segment/Refine.hpp"
#include "VintorEngine/Segment/Segment.hpp"

#include <cstdint>
#include <memory>

namespace vintor::Segment {

// The object mask of small (true = object) seeded by prior (w x h values 0-1, row-major);
// null when nothing is in front. progress gets (iteration + 1) / 5 on the calling thread.
// Throws CancelledError when cancel is set.
std::shared_ptr<SharedBuffer<bool>> grabCut(const Small& small, const SharedBuffer<float>& prior,
                                            const CancelToken& cancel, const Progress& progress);

// The threshold (0.2-0.7) splitting the prior of the n cells not transparent.
float otsu(const SharedBuffer<float>& prior, const SharedBuffer<bool>& transparent, int64_t n);

// Keeps the object's components of a w x h mask and fills its small holes, in place;
// false when what is left is not worth selecting.
bool clean(SharedBuffer<bool>& mask, const SharedBuffer<float>& prior, int64_t w, int64_t h);

} // namespace vintor::Segment
