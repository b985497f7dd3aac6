#pragma once

// The clocks tests set to run time on their own, one per reader. Empty, each
// reads the system's clock. Main thread only.

#include <chrono>
#include <functional>

namespace vintor {

struct Clocks {
    // Content-Aware Fill's seed: runs started in the same second fill alike.
    std::function<std::chrono::system_clock::time_point()> fillSeed;
    // The pacing of recovery copies: idle time and the wait between writes.
    std::function<std::chrono::steady_clock::time_point()> recovery;
    // The limits of the self-check's waits.
    std::function<std::chrono::steady_clock::time_point()> waits;

    std::chrono::system_clock::time_point fillSeedNow() const;
    std::chrono::steady_clock::time_point recoveryNow() const;
    std::chrono::steady_clock::time_point waitsNow() const;
};

// The one set the program reads.
Clocks& clocks();

} // namespace vintor
