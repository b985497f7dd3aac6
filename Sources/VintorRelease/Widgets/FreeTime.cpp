/*
 * Decides when the user may be interrupted and moves work to the main thread. whenFree asks isFree
 * and, while the answer is no, tries again on a timer; calls from other threads first pass through
 * onMain. Without an application object nothing can be queued, and the work is dropped.
 */
#include "VintorRelease/Widgets/FreeTime.hpp"

#include "VintorRelease/Widgets/ReleaseDialog.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <limits>
#include <utility>

namespace vintor::ReleaseApp {

namespace freetimeparts {

// Read for each new wait, so a change does not touch a timer already running.
double retryDelaySeconds = freeRetrySeconds;

bool onMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

int milliseconds(double seconds) {
    if (!(seconds > 0)) return 0;  // also NaN
    // Rounded up so that a short positive wait does not become 0: 0.0004 s gives 1 ms. Huge values
    // stop at the largest int.
    const double ms = std::ceil(seconds * 1000);
    if (ms >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(ms);
}

} // namespace freetimeparts

bool isFree() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !freetimeparts::onMainThread()) return false;
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) return false;
    if (QApplication::activeModalWidget()) return false;
    // A sheet: a window-modal dialog on some window.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowModality() == Qt::WindowModal) return false;
    // Non-modal release dialogs count too, so a second question waits until the first is closed.
    return ReleaseDialog::shown().empty();
}

void whenFree(std::function<void()> action, int attempt) {
    if (!action) return;
    if (!freetimeparts::onMainThread()) {
        onMain([action = std::move(action), attempt]() mutable { whenFree(std::move(action), attempt); });
        return;
    }
    if (isFree()) {
        // Runs inside this call, before whenFree returns.
        action();
        return;
    }
    // Attempts count from 0, so the last try comes after 361 waits of 5 s, 1805 s or about half an
    // hour.
    if (attempt >= freeRetries) return;
    QTimer::singleShot(freetimeparts::milliseconds(freetimeparts::retryDelaySeconds), QCoreApplication::instance(),
                       [action = std::move(action), attempt]() mutable { whenFree(std::move(action), attempt + 1); });
}

void setRetryDelayForTests(double seconds) { freetimeparts::retryDelaySeconds = seconds > 0 ? seconds : freeRetrySeconds; }

void onMain(std::function<void()> action) {
    if (!action) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // A posted call: every event loop runs it, a modal one too.
    QMetaObject::invokeMethod(app, std::move(action), Qt::QueuedConnection);
}

void after(double seconds, std::function<void()> action) {
    if (!action) return;
    const int ms = freetimeparts::milliseconds(seconds);
    // The delay starts when this runs on the main thread, so a call from another thread waits a
    // little longer.
    auto start = [ms, action = std::move(action)]() mutable {
        QTimer::singleShot(ms, QCoreApplication::instance(), std::move(action));
    };
    if (freetimeparts::onMainThread())
        start();
    else
        onMain(std::move(start));
}

} // namespace vintor::ReleaseApp
