/*
 * Bounded waits that follow a widget or object through a QPointer, so a deletion while events run
 * reads as null and never leaves a dangling pointer.
 */
#include "VintorPicture/SelfTest/Waits1.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace vintor::SelfTest {

bool waitUntilDrawn(double seconds, QWidget* widget) {
    const QPointer<QWidget> kept(widget);
    // A widget gone ends the wait: it will never be shown.
    const auto shown = [&kept] {
        if (!kept || !kept->isVisible()) return false;
        const QWindow* handle = kept->window()->windowHandle();
        return handle && handle->isExposed();
    };
    const bool held = wait(seconds, [&] { return !kept || shown(); });
    if (!held || !kept) return false;
    // This turn may run code that hides or deletes the widget, so the result is taken from a fresh
    // test below and not from the wait.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return kept && shown();
}

bool waitUntilDeleted(double seconds, QObject* object) {
    const QPointer<QObject> kept(object);
    return wait(seconds, [&kept] {
        if (kept) flushDeletions();
        return kept.isNull();
    });
}

} // namespace vintor::SelfTest
