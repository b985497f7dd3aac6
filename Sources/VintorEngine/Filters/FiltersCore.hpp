#pragma once

// The filters' shared pixel machinery. For now the parallel loop every filter
// pass (and the tonal adjustments) runs its rows through.

#include "VintorEngine/Filters/Filters.hpp"

#include <cstdint>
#include <functional>

namespace vintor::Filters {

// Calls body(i) once for every i in 0..<count on the concurrent loop, one
// iteration per index, until the context's token is cancelled. Throws
// CancelledError when the token is set before the loop or after it. With
// end > start and a progress callback, reports start + d (end - start) / count
// after every 32nd finished iteration d, possibly out of order and from any
// worker. An exception thrown by body is caught in its iteration, the
// iterations not yet started are skipped, and the first one is rethrown
// after the loop (cancellation wins over it).
void par(FilterContext& context, int64_t count, double start, double end, const std::function<void(int64_t)>& body);

} // namespace vintor::Filters
