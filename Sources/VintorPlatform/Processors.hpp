#pragma once

namespace vintor::platform {

// The number of processors this process may run on (its CPU affinity, at least 1).
int activeProcessorCount();

// Tests pin the count to check how work is split; 0 or less restores the real count.
void setActiveProcessorCountForTesting(int count);

} // namespace vintor::platform
