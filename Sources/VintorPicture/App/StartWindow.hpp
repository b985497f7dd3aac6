#pragma once

// The window shown while no picture is open; it carries the menu bar then.

#include <QMainWindow>
#include <cstdint>

namespace vintor {

class StartWindow : public QMainWindow {
    Q_OBJECT
public:
    StartWindow();

    // The start window once made.
    static StartWindow* shown;
    // Untitled pictures made so far.
    static int64_t untitled;
    // The stored background colour ("back"), made opaque; opaque white when none.
    static uint32_t savedBack();
    // On the next turn, unless a picture is open or in self-check mode.
    static void showIfNothingOpen();
    static void showNow();
    // Edit > Paste with no picture open: a new picture of the clipboard's
    // picture at its size, or a beep when the clipboard holds none.
    static void pasteNewPicture();

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace vintor
