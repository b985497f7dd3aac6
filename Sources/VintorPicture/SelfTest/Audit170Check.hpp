#pragma once

// The third audit's minors 136 to 138: a damaged actions file, Batch's
// suffix, log and return, and the frames of an animation.

#include <array>
#include <cstdint>

namespace vintor::SelfTest {

// While one lives, the calling thread's file access obeys the permission bits
// even when the run has the power to pass them by (as root has), so a file of
// mode 0 cannot be read; the power comes back when it goes. A thread without
// that power is left as it is.
class PermissionsObeyed {
public:
    PermissionsObeyed();
    ~PermissionsObeyed();
    PermissionsObeyed(const PermissionsObeyed&) = delete;
    PermissionsObeyed& operator=(const PermissionsObeyed&) = delete;

private:
    // The thread's capability sets as they were (effective, permitted,
    // inheritable, for each of the two words), when they were changed.
    std::array<uint32_t, 6> kept{};
    bool lowered = false;
};

} // namespace vintor::SelfTest
