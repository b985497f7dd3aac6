/*
 * Polls Qt widgets and objects until they are shown, active, hidden or deleted, and turns the
 * event loop by hand for checks that do not return to the outer one. Each wait holds its target in
 * a QPointer, which becomes null when the object is destroyed, so its condition can still run
 * after a deletion. waitUntilDrawn builds on waitUntilShown and then drains the posted events.
 */
#include "VintorPicture/SelfTest/WidgetWaits.hpp"

#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace vintor::SelfTest {

bool onScreen(const QWidget* widget) {
    if (!widget || !widget->isVisible()) return false;
    const QWidget* top = widget->window();
    const QWindow* handle = top ? top->windowHandle() : nullptr;
    return handle && handle->isExposed();
}

bool waitUntilShown(double seconds, QWidget* widget) {
    const QPointer<QWidget> held(widget);
    // A widget deleted meanwhile will never show: the wait ends then too.
    wait(seconds, [&held] { return !held || onScreen(held.data()); });
    return onScreen(held.data());
}

bool waitUntilShown(double seconds, const CheckWindow& window) {
    return waitUntilShown(seconds, QtCheckDriver::widgets(window).window);
}

bool waitUntilDrawn(double seconds, QWidget* widget) {
    const QPointer<QWidget> held(widget);
    if (!waitUntilShown(seconds, widget)) return false;
    // Handling these events can hide or delete the widget, so its state is read once more below.
    deliverPosted();
    return onScreen(held.data());
}

bool waitUntilActive(double seconds, QWidget* window) {
    const QPointer<QWidget> held(window);
    if (!held) return false;
    const bool active = wait(seconds, [&held] { return !held || (onScreen(held.data()) && held->isActiveWindow()); });
    deliverPosted();
    // The wait also ends well when the window was deleted, so the pointer has to be tested too.
    return active && held;
}

bool waitUntilHidden(double seconds, QWidget* widget) {
    const QPointer<QWidget> held(widget);
    return wait(seconds, [&held] { return !held || !held->isVisible(); });
}

bool waitUntilDeleted(double seconds, QObject* object) {
    const QPointer<QObject> held(object);
    return wait(seconds, [&held] {
        if (held) flushDeletions();
        return held.isNull();
    });
}

void deliverPosted() {
    // Three rounds give events posted while others are handled a turn as well, and keep the loop
    // finite.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void runPosted() {
    deliverPosted();
    flushDeletions();
}

} // namespace vintor::SelfTest
