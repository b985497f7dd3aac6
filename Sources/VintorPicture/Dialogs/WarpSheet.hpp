#pragma once

// Edit > Puppet Warp and Edit > Perspective Warp's sheet: the stage that shows
// a warp session's preview with its pins or plane and hands presses, drags and
// releases to the session, a column of notes and controls, Cancel and OK. The
// session does the work; the sheet only draws it and forwards events.

#include "VintorEngine/Core/Bitmap.hpp"

#include <QDialog>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPainter;
class QPushButton;
class QVBoxLayout;

namespace vintor {

class ChoiceControl;
class PerspectiveWarpSession;
class PuppetWarpSession;

class WarpStage : public QWidget {
    Q_OBJECT
public:
    explicit WarpStage(QWidget* parent = nullptr);

    using ToView = std::function<QPointF(QPointF)>;
    // The preview shown, and the image drawn from it.
    std::shared_ptr<const Bitmap32> picture;
    QImage image;
    // Draws the marks, given the picture-to-stage mapping.
    std::function<void(QPainter&, const ToView&)> overlay;
    // A press at a picture point with the modifiers held, a drag to a picture
    // point, and the release.
    std::function<void(QPointF, Qt::KeyboardModifiers)> down;
    std::function<void(QPointF)> dragged;
    std::function<void()> up;

    // Shows the preview and redraws.
    void showPicture(std::shared_ptr<const Bitmap32> preview);
    // The picture's place: as large as fits, enlarged as well as reduced,
    // centred; empty without a picture or with an empty one.
    QRectF imageRect() const;
    // Picture pixels to stage points; the origin without a picture.
    QPointF toView(QPointF p) const;
    // Stage points to picture pixels; the origin without a picture.
    QPointF toPicture(QPointF p) const;
    // A mark held while the window goes to the background is let go.
    void letGo();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool pressed = false;
};

class WarpSheet : public QDialog {
    Q_OBJECT
public:
    // The sheet laid out with its title, empty side column and buttons, sized
    // to the primary screen.
    explicit WarpSheet(const QString& title);
    ~WarpSheet() override;

    // The sheet being shown; cleared when it closes.
    static QPointer<WarpSheet> current;
    // The sheet's size on a screen whose available area is that: 85 % of
    // it, at least 900 x 640 and at most 1300 x 900.
    static QSize contentSize(QSize available);

    WarpStage* stage = nullptr;
    // The column of notes and controls.
    QWidget* sideView = nullptr;
    QVBoxLayout* side = nullptr;
    QLabel* titleLabel = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    std::function<void()> onOK;
    std::function<void()> onCancel;

    // Made by the run for a session kind.
    QLabel* countLabel = nullptr;
    QPushButton* removeAllButton = nullptr;
    ChoiceControl* modeChoice = nullptr;
    std::vector<QPushButton*> straightenButtons;

    // A wrapping note at the end of the side column.
    QLabel* note(const QString& text);
    // A view at the end of the side column.
    void addToSide(QWidget* view, Qt::Alignment alignment = Qt::AlignLeft);
    // Shows the sheet over parent as its current sheet, the stage taking the keys.
    void run(QWidget* parent);
    // OK and Cancel: the sheet ends, then its callback runs. Once only.
    void ok();
    void cancel();
    // Ends the sheet without either callback; nothing when it has ended.
    void closeQuietly();
    bool isClosed() const { return closed; }
    // The sheets of the two kinds, wired to their session and the window, are
    // the window's (Window/WarpCommands.hpp).

protected:
    void reject() override { cancel(); }
    void accept() override { ok(); }

private:
    // Hides the sheet and lets it go; false when it had ended already.
    bool end();
    bool closed = false;
};

} // namespace vintor
