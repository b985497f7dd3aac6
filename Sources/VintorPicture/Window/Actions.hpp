#pragma once

// The application object: every event is delivered through it, so an
// exception escaping a command is caught here, logged and reported instead of
// ending the program. Beside it, the action recorder's lookups in the menus.

#include <QApplication>
#include <QWidget>
#include <string>

namespace vintor {

class PictureApp : public QApplication {
    Q_OBJECT
public:
    PictureApp(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
    // The desktop's own quit (the session ending, QCoreApplication::quit)
    // takes the path of File > Quit; refused, the event is ignored.
    bool event(QEvent* event) override;
    // Ctrl+2 to Ctrl+9 with no other modifier, while a picture window is the
    // key window, pick a channel there; true when the event is used up. The
    // shortcut check is claimed too, so no menu shortcut takes the key first.
    static bool channelKey(QEvent* event, QWidget* keyWindow);
    // Logs the exception to the error log, then tells the user.
    void reportException(const std::string& name, const std::string& reason);
    // How many exceptions were caught on the window's thread.
    int64_t caught = 0;
};

// The shared application object once made.
PictureApp* app();

// The sheet shown on a window: a visible window-modal dialog of it; null for none.
QWidget* attachedSheet(QWidget* window);

// The engine's process-wide settings for this program: its name in native
// files and the native extension.
void configureEngine();

// Shows a window in front (a screen without window stacking only shows it).
void bringToFront(QWidget* window);

} // namespace vintor
