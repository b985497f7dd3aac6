/*
 * Bounded waits whose condition also holds once the widget is deleted, so that a deletion ends
 * them early. Each then delivers the posted events and tests its pointer again, which tells a
 * widget that showed from one that went.
 */
#include "VintorPicture/SelfTest/Waits6.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace vintor::SelfTest {

namespace {

bool exposed6(const QWidget& widget) {
    const QWidget* top = widget.window();
    const QWindow* handle = top ? top->windowHandle() : nullptr;
    return widget.isVisible() && handle && handle->isExposed();
}

} // namespace

bool waitWidgetShown6(QWidget* widget, double seconds) {
    const QPointer<QWidget> held(widget);
    if (!held) return false;
    const bool shown = wait(seconds, [&held] { return !held || exposed6(*held); });
    deliverPosted6();
    return shown && held;
}

bool waitWindowActive6(QWidget* window, double seconds) {
    const QPointer<QWidget> held(window);
    if (!held) return false;
    // Being exposed does not make a window active, so both are asked for; the null test must come
    // first, as the rest dereferences the pointer.
    const bool active = wait(seconds, [&held] { return !held || (exposed6(*held) && held->isActiveWindow()); });
    deliverPosted6();
    return active && held;
}

void deliverPosted6() {
    // Posted events may post more (a layout asks for a repaint); three rounds take those.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace vintor::SelfTest
