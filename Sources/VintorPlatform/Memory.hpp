#pragma once

#include <cstddef>
#include <cstdint>

namespace vintor::platform {

// Physical memory this process may use: the machine's, or its control group's
// limit when that is lower.
uint64_t physicalMemory();

// Asks for huge pages for a large block not yet touched: its first pass then
// faults 512 times fewer pages. Only a hint: no value changes; small blocks
// are left alone.
void adviseHugePages(void* block, size_t bytes);

// Tests pin the size to check budgets; 0 restores the real size.
void setPhysicalMemoryForTesting(uint64_t bytes);

} // namespace vintor::platform
