#pragma once

// A zip entry as it is stored: its packed bytes and what they unpack to, so
// that it can be copied into another zip as it is, never unpacked in memory.

#include <cstdint>
#include <memory>
#include <vector>

namespace vintor {

struct PackedEntry {
    // 0 stored, 8 deflated.
    uint16_t method = 0;
    // Of the unpacked bytes.
    uint32_t crc = 0;
    // Unpacked byte count.
    uint64_t size = 0;
    std::shared_ptr<const std::vector<uint8_t>> packed;
};

} // namespace vintor
