#pragma once

// How much memory one load or one long job may build, from the machine's
// physical memory: half of it, counted in whole tiles.

#include <cstdint>

namespace vintor::MemoryBudget {

// Half of physical memory in tiles, at least 256 and at most 16,777,216.
int64_t tileAllowance(uint64_t physicalMemory);
// The allowance of one load: tileAllowance in bytes (half of physical
// memory, at least 64 MiB).
int64_t allowanceFor(uint64_t physicalMemory);

} // namespace vintor::MemoryBudget
