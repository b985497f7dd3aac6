#pragma once

// Waits on the widgets and windows the self-checks show or let go: bounded
// like every wait of the run (SelfTestInput's wait), ending as soon as what
// they name has happened. Main thread only.

#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"

class QObject;
class QWidget;

namespace vintor::SelfTest {

// Whether the widget is visible on a window exposed on the screen.
bool onScreen(const QWidget* widget);
// Until the widget is on the screen, at most the seconds. False on a time-out
// and for a widget that is null or deleted meanwhile (which ends the wait).
bool waitUntilShown(double seconds, QWidget* widget);
// The same for a check's picture window; false once it has gone.
bool waitUntilShown(double seconds, const CheckWindow& window);
// waitUntilShown, then the layout and repaint requests already posted handed
// over (deliverPosted), so the widget has laid itself out and drawn.
bool waitUntilDrawn(double seconds, QWidget* widget);
// waitUntilShown, and the window the active one; then deliverPosted.
bool waitUntilActive(double seconds, QWidget* window);
// Until the widget is hidden or deleted; a null widget counts as gone.
bool waitUntilHidden(double seconds, QWidget* widget);
// Until the object has been deleted, carrying out deferred deletions as the
// loop turns (the run never returns to the outer loop that would). True when
// it has gone; a null object has.
bool waitUntilDeleted(double seconds, QObject* object);
// Delivers the events already posted, and those they post in turn (a layout
// asks for a repaint), waiting for none; deferred deletions stay deferred.
void deliverPosted();
// deliverPosted, then the deferred deletions: for a step that has ended and
// left only its tidying queued.
void runPosted();

} // namespace vintor::SelfTest
