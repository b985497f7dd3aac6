#pragma once

// What the healing and seam-carving tests share: the sentence a call refuses
// with, and a memory size pinned for the length of a scope.

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Retouch/Heal.hpp"
#include "VintorPlatform/Memory.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace vintor::testheal {

// The HealError's sentence, "cancelled" for a cancellation, "" when the call goes through.
inline std::string refusal(const std::function<void()>& call) {
    try {
        call();
    } catch (const HealError& e) {
        return e.what();
    } catch (const CancelledError&) {
        return "cancelled";
    }
    return "";
}

// This computer's memory as the engine sees it, until the end of the scope.
struct MemoryPin {
    explicit MemoryPin(uint64_t bytes) { platform::setPhysicalMemoryForTesting(bytes); }
    ~MemoryPin() { platform::setPhysicalMemoryForTesting(0); }
    MemoryPin(const MemoryPin&) = delete;
    MemoryPin& operator=(const MemoryPin&) = delete;
};

} // namespace vintor::testheal
