#pragma once

// Waits on windows for the self-checks: a window shown on its screen, and the
// events a finished step left posted. Main thread only.

class QWidget;

namespace vintor::SelfTest::Waits3 {

// Whether the window is shown: visible, with its native window exposed.
bool windowShown(const QWidget* window);
// Turns the event loop until the window is shown (windowShown) or the
// seconds have passed; false when it was not, or went meanwhile.
bool waitWindowShown(QWidget* window, double seconds = 5);
// Runs the events already posted (deferred deletions among them) once,
// waiting for none: for a step that has ended and left only its tidying, a
// repaint or a layout, queued.
void runPosted();

} // namespace vintor::SelfTest::Waits3
