#pragma once

// Waits on widgets and objects that the self-checks show or let go: bounded,
// ending as soon as what they wait for has happened. Main thread only.

class QObject;
class QWidget;

namespace vintor::SelfTest {

// Waits at most the seconds until the widget is shown and its window is on
// the screen (exposed), then hands over the layout and repaint requests
// already posted, so the widget has laid itself out and drawn. True when it
// was shown; false for a time-out or a widget that has gone (or was null).
bool waitUntilDrawn(double seconds, QWidget* widget);

// Waits at most the seconds until the object has been deleted, carrying out
// deferred deletions as it turns the loop (the run never returns to the
// outer loop that would). True when it has gone; a null object has.
bool waitUntilDeleted(double seconds, QObject* object);

} // namespace vintor::SelfTest
