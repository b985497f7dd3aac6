#pragma once

// The Qt application the widget benchmarks need, made on first use so benchmarks that need
// no window system never start one; on Qt's offscreen screen unless a display is set.

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <functional>

namespace vintor::bench {

inline QApplication& application() {
    static int argc = 1;
    static char name[] = "VintorBench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: the widgets' statics may outlive it at exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs the event loop until done says so; false after 60 s. The loop sleeps until an event
// comes (processEvents with a time polls, taking a core from the work measured); the timer
// wakes it to see the deadline.
inline bool waitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    QTimer wake;
    wake.start(50);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace vintor::bench
