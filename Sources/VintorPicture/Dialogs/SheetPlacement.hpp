#pragma once

// Where a sheet goes on its window. A window here carries its own menu bar,
// so a sheet hangs from the underside of that bar, centred across the
// window, rather than centred on the window and over the bar as a plain
// window-modal dialog would be.

#include <QPoint>
#include <QRect>
#include <QSize>

class QDialog;
class QWidget;

namespace vintor::SheetPlacement {

// The top-left corner of a sheet's frame of the given size: centred across
// the window's content, its top at sheetTop, moved only as far as it must
// be to stay on the screen's visible area.
QPoint where(const QRect& content, int sheetTop, const QSize& frame, const QRect& visible);

// Where on the screen a sheet of window hangs from: the underside of its
// menu bar, or the top of its content when it shows none.
int sheetTop(const QWidget& window);

// Places sheet on its parent's window by where() every time it is shown, and
// keeps it inside that window: what its frame would hang over the window's
// sides or bottom comes off its size, down to its minimum (a sheet sized for
// the screen fits a small window). A sheet without a parent stays where Qt
// puts it.
void keep(QDialog& sheet);

// Opens sheet as a sheet of its parent's window: window-modal, placed by
// keep(), without waiting for the answer.
void open(QDialog& sheet);

} // namespace vintor::SheetPlacement
