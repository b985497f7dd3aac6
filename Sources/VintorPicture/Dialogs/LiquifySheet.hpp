#pragma once

// Filter > Liquify's sheet: the five brush tools, the Size and Pressure rows,
// Restore All, and the stage that shows the warped preview, draws the brush
// ring and turns presses, drags, holds and the bracket keys into dabs. Nothing
// reaches the document before OK.

#include "VintorPicture/Shared/Adjusting/LiquifyField.hpp"

#include <QDialog>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPushButton;
class QRadioButton;
class QTimer;

namespace vintor {

class LiquifySheet;
class ParamRow;
class PictureWindowModel;

class LiquifyStage : public QWidget {
    Q_OBJECT
public:
    explicit LiquifyStage(QWidget* parent = nullptr);

    QPointer<LiquifySheet> sheet;
    QPointer<ParamRow> sizeRow;
    // Where the ring is drawn, in the stage's own coordinates; none while the
    // pointer is outside.
    std::optional<QPointF> mouse;
    // The last brush point, in preview pixels.
    QPointF last;
    bool down = false;
    // Repeats the dab of a held press with the tools that work in place.
    QTimer* hold = nullptr;

    // The preview's place: as large as fits, centred.
    QRectF imageRect() const;
    QPointF toPreview(QPointF point) const;
    // Ends a press whose release may never come.
    void letGo();
    // The ring's radius in stage points.
    double ringRadius() const;

    // The press, drag and release of the brush, in stage coordinates.
    void press(QPointF point, bool option);
    void drag(QPointF point, bool option);
    void release();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();
};

class LiquifySheet : public QDialog {
    Q_OBJECT
public:
    // The radio buttons' titles and tool tips, one per tool.
    static const std::array<const char*, 5> tools;
    static const std::array<const char*, 5> tips;

    // The field from the saved brush settings, the window and its controls.
    explicit LiquifySheet(std::shared_ptr<const Bitmap32> bitmap);

    std::shared_ptr<LiquifyField> field;
    LiquifyStage* stage = nullptr;
    std::function<void()> onOK;
    std::function<void()> onCancel;
    std::vector<QRadioButton*> toolButtons;
    ParamRow* sizeRow = nullptr;
    ParamRow* pressureRow = nullptr;
    QPushButton* restoreButton = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

    // What OK hands over: the warped pixels, none when nothing changed, or
    // the error of a warp that failed.
    using Done = std::function<void(std::shared_ptr<Bitmap32> result, std::exception_ptr error)>;
    // A new sheet over the host's window, kept in its liquifySheet. done runs
    // after OK only; nothing opens when the host has no window.
    static void open(std::shared_ptr<const Bitmap32> bitmap, PictureWindowModel* host, Done done);

    void okClicked();
    void cancelClicked();
    // Chooses a tool as its radio button does.
    void chooseTool(int index);
    bool closed() const { return ended; }

protected:
    void reject() override { cancelClicked(); }
    void accept() override { okClicked(); }

private:
    void build(int64_t width, int64_t height);
    // Stops the stage's hold and closes the sheet; false when it was closed already.
    bool end(bool accepted);
    bool ended = false;
};

} // namespace vintor
