#pragma once

namespace vintor::platform {

// The number of processors this process may run on (its CPU affinity, at least 1).
int activeProcessorCount();

// Marks the upper halves of this thread's vector registers unused. Some of Qt's code
// (making a label, for one) leaves them in use, a thread started then inherits that, and
// on some Intel processors every SSE instruction after it then runs several times slower.
// Heavy work calls this where it starts on a thread; without AVX it does nothing.
void clearUpperVectorHalves();

// Tests pin the count to check how work is split; 0 or less restores the real count.
void setActiveProcessorCountForTesting(int count);

} // namespace vintor::platform
