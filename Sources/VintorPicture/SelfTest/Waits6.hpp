#pragma once

// Bounded waits on widgets for the checks: each ends as soon as what it names
// has happened. Main thread only.

class QWidget;

namespace vintor::SelfTest {

// Until the widget is shown and its window exposed on the screen, at most the
// seconds; then the events already posted (layout, repaint requests) are
// delivered. True when it was shown; false at once for a null widget.
bool waitWidgetShown6(QWidget* widget, double seconds = 5);
// Until the window is shown, exposed and the active window, at most the
// seconds; then the events already posted are delivered. True when it was.
bool waitWindowActive6(QWidget* window, double seconds = 5);
// Delivers the events already posted (a queued call, a layout, a repaint),
// deferred deletions aside: for a step with no event of its own to wait for.
void deliverPosted6();

} // namespace vintor::SelfTest
