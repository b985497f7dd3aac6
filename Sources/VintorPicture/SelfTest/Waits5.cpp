// Waits on widgets for the self-checks (Waits5.hpp).

#include "VintorPicture/SelfTest/Waits5.hpp"

#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace vintor::SelfTest::Waits5 {

bool shown(QWidget* widget, double seconds) {
    const QPointer<QWidget> held(widget);
    const auto onScreen = [&held] {
        if (!held || !held->isVisible()) return false;
        const QWindow* handle = held->window()->windowHandle();
        return handle && handle->isExposed();
    };
    // A widget deleted meanwhile will never show: the wait ends then too.
    wait(seconds, [&] { return !held || onScreen(); });
    return onScreen();
}

bool shown(const CheckWindow& window, double seconds) {
    return shown(QtCheckDriver::widgets(window).window, seconds);
}

bool hidden(QWidget* widget, double seconds) {
    const QPointer<QWidget> held(widget);
    return wait(seconds, [&held] { return !held || !held->isVisible(); });
}

} // namespace vintor::SelfTest::Waits5
