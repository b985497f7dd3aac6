#pragma once

// The Qt application the widget benchmarks need, made on first use so benchmarks that need
// no window system never start one; on Qt's offscreen screen unless a display is set.

#include <QApplication>

#include <cstdlib>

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

} // namespace vintor::bench
