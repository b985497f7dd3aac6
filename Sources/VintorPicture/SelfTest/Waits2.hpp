#pragma once

// A bounded wait on a widget coming into sight, for the checks that show a
// window, a sheet or a panel and then read or drive it. Main thread only.

class QWidget;

namespace vintor::SelfTest {

// Turns the event loop (in the run's bounded slices) until the widget is
// visible and its window is exposed on the screen, or the seconds have passed.
// True when it showed; false at once for no widget and as soon as it is deleted.
bool waitUntilWidgetShown(double seconds, QWidget* widget);

} // namespace vintor::SelfTest
