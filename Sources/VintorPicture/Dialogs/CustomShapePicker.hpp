#pragma once

// The custom shape picker: a grid of the library's shapes as thumbnails, six
// a row, that chooses the Shape tool's custom shape on a click and offers an
// own shape's deletion on a right-click; shown in a popup under the options
// bar's shape button, scrolling once it would grow past 292 points.

#include <QFrame>
#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QScrollArea;

namespace vintor {

class ShapeTool;

namespace ShapeLibrary {

// Fills the shape's outline by its own rule into rect, fitted to the
// outline's box (not its control points) and centred. Draws nothing for
// data that does not read or whose box has no width or height.
void draw(QPainter& painter, const QRectF& rect, const std::string& data, const QColor& colour);
// An icon of the shape, drawn afresh at whatever size and scale it is shown.
QIcon picture(const std::string& data, const QColor& colour);

} // namespace ShapeLibrary

// One cell of the picker.
class ShapeCellButton : public QPushButton {
    Q_OBJECT
public:
    explicit ShapeCellButton(QWidget* parent = nullptr);
    // What a right-click does; without it a right-click is the button's own.
    std::function<void()> rightClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class ShapePickerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int columns = 6;
    static constexpr int cell = 44;
    static constexpr int pitch = 46;
    static constexpr int margin = 8;
    static constexpr int gridWidth = 292;
    static constexpr int thumbnail = 28;

    // The whole grid of the library as it is now, the tool's choice bordered.
    explicit ShapePickerView(const std::shared_ptr<ShapeTool>& tool, QWidget* parent = nullptr);

    // The grid's size for count shapes.
    static QSize sizeFor(size_t count);

    std::weak_ptr<ShapeTool> tool;
    // The popup showing the picker, closed by a choice; set by whoever shows it.
    QPointer<QWidget> popover;
    // The cells in grid order; a bordered cell (not flat) is the tool's choice.
    std::vector<ShapeCellButton*> buttons;
};

// The popup holding a picker in a scroller without background: as tall as
// the picker up to 292 points, widened by the scroll bar when it scrolls.
// Closes when the user clicks elsewhere and is deleted once closed.
class ShapePickerPopover : public QFrame {
    Q_OBJECT
public:
    static constexpr int maxHeight = 292;

    ShapePickerPopover(const std::shared_ptr<ShapeTool>& tool, QWidget* parent);

    ShapePickerView* picker = nullptr;
    QScrollArea* scroller = nullptr;
    // The picker is taller than the room, so the scroller scrolls.
    bool scrolls() const;
    // Shows the popup below the anchor, centred under it and kept on its screen.
    void showUnder(QWidget* anchor);
};

} // namespace vintor
