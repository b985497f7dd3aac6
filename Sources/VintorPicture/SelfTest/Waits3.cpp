/*
 * Tests whether a window is on screen, waits for that, and runs one round of queued work.
 */
#include "VintorPicture/SelfTest/Waits3.hpp"

#include "VintorPicture/SelfTest/SelfTestInput.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace vintor::SelfTest::Waits3 {

bool windowShown(const QWidget* window) {
    if (!window || !window->isVisible()) return false;
    const QWindow* native = window->windowHandle();
    return native && native->isExposed();
}

bool waitWindowShown(QWidget* window, double seconds) {
    // A window deleted during the wait reads as null here, so the condition then stays false.
    const QPointer<QWidget> watched(window);
    return wait(seconds, [&watched] { return windowShown(watched.data()); });
}

void runPosted() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    flushDeletions();
}

} // namespace vintor::SelfTest::Waits3
