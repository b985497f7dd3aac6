#pragma once

// A turn of the event loop that waits for nothing, for the self-checks: after
// a step that has finished by the time its call returns, the events it left
// behind (a queued reload, a layout, a repaint) are handled before the check
// reads the windows. Main thread only.

namespace vintor::SelfTest {

// Handles the events already posted and those the window system has already
// delivered, once, without waiting for more; deferred deletions are left to
// flushDeletions.
void handlePostedEventsOnce();

} // namespace vintor::SelfTest
