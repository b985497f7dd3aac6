/*
 * Gives each reader the time from its own replaceable clock, or the system's when none is set.
 */
#include "VintorPicture/Shared/Settings/Clocks.hpp"

namespace vintor {

std::chrono::system_clock::time_point Clocks::fillSeedNow() const {
    return fillSeed ? fillSeed() : std::chrono::system_clock::now();
}

std::chrono::steady_clock::time_point Clocks::recoveryNow() const {
    return recovery ? recovery() : std::chrono::steady_clock::now();
}

std::chrono::steady_clock::time_point Clocks::waitsNow() const {
    return waits ? waits() : std::chrono::steady_clock::now();
}

Clocks& clocks() {
    // Made on the first call; every caller shares it.
    static Clocks set;
    return set;
}

} // namespace vintor
