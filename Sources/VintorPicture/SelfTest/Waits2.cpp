/*
 * Waits for a widget to come into sight; its deletion ends the wait too.
 */
#include "VintorPicture/SelfTest/Waits2.hpp"

#include "VintorPicture/SelfTest/SelfTestInput.hpp"

#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace vintor::SelfTest {

bool waitUntilWidgetShown(double seconds, QWidget* widget) {
    const QPointer<QWidget> watched(widget);
    bool gone = false;
    const auto shown = [&] {
        if (!watched) {
            // True only stops the wait here; the flag turns it into false for the caller, so the
            // wait must run before the flag is read.
            gone = true;
            return true;
        }
        if (!watched->isVisible()) return false;
        const QWidget* top = watched->window();
        const QWindow* handle = top ? top->windowHandle() : nullptr;
        return handle && handle->isExposed();
    };
    return wait(seconds, shown) && !gone;
}

} // namespace vintor::SelfTest
