#pragma once

#include <QWidget>

namespace vintor {

class PictureWindowController;

class RulerView : public QWidget {
    Q_OBJECT
public:
    explicit RulerView(bool vertical, QWidget* parent = nullptr);
    const bool vertical;
    PictureWindowController* host = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The square where the rulers meet.
class RulerCorner : public QWidget {
    Q_OBJECT
public:
    explicit RulerCorner(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vintor
