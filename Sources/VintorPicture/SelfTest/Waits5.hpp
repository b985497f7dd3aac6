#pragma once

// Waits on widgets for the self-checks: until one shows or until it has gone
// from view. Bounded like every wait of the run (SelfTestInput's wait); they
// end as soon as what they name has happened. Main thread only.

#include "VintorPicture/Shared/CheckDriver.hpp"

class QWidget;

namespace vintor::SelfTest::Waits5 {

// Until the widget is visible on a window that is exposed, at most the
// seconds. False when it did not show in time or was deleted meanwhile
// (which ends the wait at once).
bool shown(QWidget* widget, double seconds = 5);
// The same for the check's picture window; false once it has gone.
bool shown(const CheckWindow& window, double seconds = 5);
// Until the widget is hidden or deleted, at most the seconds. True when it
// went; a widget already gone (null) counts as gone.
bool hidden(QWidget* widget, double seconds = 5);

} // namespace vintor::SelfTest::Waits5
