#pragma once

// The platform window of a picture; it asks its controller before it closes.

#include <QMainWindow>

namespace vintor {

class PictureWindowController;

class PictureWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit PictureWindow(PictureWindowController* controller);
    PictureWindowController* controller;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
};

} // namespace vintor
