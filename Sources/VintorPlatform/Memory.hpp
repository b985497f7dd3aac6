#pragma once

#include <cstdint>

namespace vintor::platform {

// Physical memory this process may use: the machine's, or its control group's
// limit when that is lower.
uint64_t physicalMemory();

// Tests pin the size to check budgets; 0 restores the real size.
void setPhysicalMemoryForTesting(uint64_t bytes);

} // namespace vintor::platform
