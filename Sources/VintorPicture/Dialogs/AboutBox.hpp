#pragma once

// Help > About: the program's name, version, build and maker in a small
// window of its own. It does not block: the program goes on while it is
// open, and asking again brings the same window to the front.

class QDialog;

namespace vintor::AboutBox {

// Shows the About window, made on first use; gives it.
QDialog* show();
// The About window while it exists; null once closed.
QDialog* shown();

} // namespace vintor::AboutBox
