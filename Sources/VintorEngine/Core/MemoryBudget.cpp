/*
 * Turns physical memory into a load's allowance, first as a clamped tile count, then in bytes.
 */
#include "VintorEngine/Core/MemoryBudget.hpp"

#include "VintorEngine/Core/Tiles.hpp"

#include <algorithm>

namespace vintor::MemoryBudget {

int64_t tileAllowance(uint64_t physicalMemory) {
    uint64_t memory = std::min<uint64_t>(physicalMemory, uint64_t(INT64_MAX));
    if (memory < 0x8080000) return 256;
    // The shift by 19 counts units of 512 KiB: 8 GiB gives 16384 tiles.
    return int64_t(std::min<uint64_t>(memory >> 19, 16'777'216));
}

int64_t allowanceFor(uint64_t physicalMemory) { return tileAllowance(physicalMemory) * TileBuffer::fullBytes; }

} // namespace vintor::MemoryBudget
