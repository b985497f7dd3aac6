/*
 * Draws library shapes as icons, lays them out as buttons in a fixed grid and shows that grid in a
 * popup. The path text is parsed anew at each paint: the icon engine passes the size asked for to
 * ShapeLibrary::draw, which fits the outline into it. ShapePickerView makes a cell for each
 * library entry and wires its clicks to the tool. The popup sets itself as the picker's popover
 * only after the picker is built, so the click actions look it up when they run. They close the
 * popup first and then call the tool.
 */
#include "VintorPicture/Dialogs/CustomShapePicker.hpp"

#include "VintorEngine/Vector/PathData.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Tools/ShapeLibrary.hpp"
#include "VintorPicture/Shared/Tools/ShapeTool.hpp"

#include <QIconEngine>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vintor {

namespace {

// Copies the path element by element. The last point used is the end point: p2 for a quad, with p1
// as its control point, and p3 for a curve, with p1 and p2 as controls.
QPainterPath painterPath(const PlatformPath& path) {
    QPainterPath out;
    for (const PlatformPath::Element& e : path.elements) {
        switch (e.op) {
        case PlatformPath::Op::move: out.moveTo(e.p1.x, e.p1.y); break;
        case PlatformPath::Op::line: out.lineTo(e.p1.x, e.p1.y); break;
        case PlatformPath::Op::quad: out.quadTo(e.p1.x, e.p1.y, e.p2.x, e.p2.y); break;
        case PlatformPath::Op::curve: out.cubicTo(e.p1.x, e.p1.y, e.p2.x, e.p2.y, e.p3.x, e.p3.y); break;
        case PlatformPath::Op::close: out.closeSubpath(); break;
        }
    }
    return out;
}

// Paints the shape on demand, so the icon is sharp at any size and scale.
class ShapeIconEngine : public QIconEngine {
public:
    ShapeIconEngine(std::string data, QColor colour) : data(std::move(data)), colour(colour) {}

    // Mode and state are ignored, so a disabled or selected icon looks the same as a normal one.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        if (painter) ShapeLibrary::draw(*painter, rect, data, colour);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // A size of 28 by 28 at scale 2 makes 56 by 56 pixels. The pixel ratio set below, before
        // the painter starts, lets paint keep working in the 28 by 28 units.
        QPixmap pixmap((QSizeF(size) * scale).toSize());
        // A new pixmap's contents are undefined until it is filled.
        pixmap.fill(Qt::transparent);
        pixmap.setDevicePixelRatio(scale);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new ShapeIconEngine(data, colour); }

private:
    std::string data;
    QColor colour;
};

} // namespace

void ShapeLibrary::draw(QPainter& painter, const QRectF& rect, const std::string& data, const QColor& colour) {
    const std::optional<Vector::Outline> read = Vector::parsePathData(data);
    if (!read) return;
    const RectD box = read->path.box();
    // Written as a negated comparison so that NaN is refused too. One infinite or NaN member
    // spoils the sum, so a single test covers all four.
    if (box.isNull() || !(box.w > 0) || !(box.h > 0) || !std::isfinite(box.x + box.y + box.w + box.h)) return;
    // The smaller ratio keeps the proportions: a box of 200 by 100 in a 28 by 28 rect gets 0.14
    // and is drawn 28 by 14.
    const double scale = std::min(rect.width() / box.w, rect.height() / box.h);
    QPainterPath path = painterPath(read->path);
    path.setFillRule(read->rule == Vector::FillRule::winding ? Qt::WindingFill : Qt::OddEvenFill);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves the scaled box's corner to its centred place; in that example 7 units stay free above
    // and below. The translation comes before the scaling, so it is in rect's units and box.x and
    // box.y are multiplied by scale here.
    painter.translate(rect.x() + (rect.width() - box.w * scale) / 2 - box.x * scale,
                      rect.y() + (rect.height() - box.h * scale) / 2 - box.y * scale);
    painter.scale(scale, scale);
    painter.fillPath(path, colour);
    painter.restore();
}

QIcon ShapeLibrary::picture(const std::string& data, const QColor& colour) {
    // The QIcon takes ownership of the engine.
    return QIcon(new ShapeIconEngine(data, colour));
}

// Cells

ShapeCellButton::ShapeCellButton(QWidget* parent) : QPushButton(parent) { setFocusPolicy(Qt::NoFocus); }

void ShapeCellButton::mousePressEvent(QMouseEvent* event) {
    // Taken, so the release comes back to this button.
    if (event->button() == Qt::RightButton && rightClick) {
        event->accept();
        return;
    }
    QPushButton::mousePressEvent(event);
}

void ShapeCellButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && rightClick) {
        event->accept();
        // Releasing outside the cell drops the action, as with an ordinary button click.
        if (rect().contains(event->position().toPoint())) {
            // The popup may delete this button; the action outlives it.
            const std::function<void()> action = rightClick;
            action();
        }
        return;
    }
    QPushButton::mouseReleaseEvent(event);
}

// The grid

QSize ShapePickerView::sizeFor(size_t count) {
    // Rounds up to whole rows: 13 shapes give 18 / 6 = 3 rows and a height of 3 * 46 + 16 = 154.
    // No shapes give no rows, just the two margins.
    const size_t rows = (count + columns - 1) / columns;
    return {gridWidth, int(rows) * pitch + 2 * margin};
}

ShapePickerView::ShapePickerView(const std::shared_ptr<ShapeTool>& shapeTool, QWidget* parent)
    : QWidget(parent), tool(shapeTool) {
    const std::vector<ShapeLibrary::Entry> entries = ShapeLibrary::all();
    setFixedSize(sizeFor(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const ShapeLibrary::Entry& entry = entries[i];
        auto* button = new ShapeCellButton(this);
        // Fills row by row: entry 8 is in column 2 of row 1, at x = 8 + 92 = 100 and y = 8 + 46 =
        // 54.
        button->setGeometry(margin + pitch * int(i % columns), margin + pitch * int(i / columns), cell, cell);
        button->setIcon(ShapeLibrary::picture(entry.data, Theme::text()));
        button->setIconSize(QSize(thumbnail, thumbnail));
        // Both name and data must match, so an entry that shares the name but has another outline
        // is not marked.
        const bool chosen = shapeTool && entry.name == shapeTool->shapeName && entry.data == shapeTool->shapeData;
        button->setFlat(!chosen);
        button->setToolTip(QString::fromStdString(entry.mine ? entry.name + "  (right-click to delete)" : entry.name));

        QPointer<ShapePickerView> self(this);
        auto closePopover = [self] {
            if (self && self->popover) self->popover->close();
        };
        // The entry is copied and the tool held by shared pointer, so the choice does not depend
        // on the local list or on the popup that has just been closed.
        auto* handler = PopupHandler::attach(button, [closePopover, shapeTool, entry] {
            closePopover();
            if (shapeTool) shapeTool->chooseShape(entry.name, entry.data);
        });
        connect(button, &QPushButton::clicked, handler, &PopupHandler::fire);
        if (entry.mine)
            button->rightClick = [closePopover, shapeTool, name = entry.name] {
                closePopover();
                if (shapeTool) shapeTool->deleteShape(name);
            };
        buttons.push_back(button);
    }
}

// The popup

ShapePickerPopover::ShapePickerPopover(const std::shared_ptr<ShapeTool>& tool, QWidget* parent)
    : QFrame(parent, Qt::Popup) {
    setAttribute(Qt::WA_DeleteOnClose);
    // The chrome's dark buttons, so the chosen cell's bevel keeps its light thumbnail readable.
    setPalette(Theme::chromePalette());
    picker = new ShapePickerView(tool);
    picker->popover = this;

    scroller = new QScrollArea;
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // scrolls() reads the picker's height, so the picker must exist by now. 36 shapes make 6 rows
    // and exactly 292, which still fits; a 37th makes it 338 and brings the bar.
    scroller->setVerticalScrollBarPolicy(scrolls() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    scroller->setWidget(picker);
    // No background of its own: the dark backing shows through.
    scroller->setAutoFillBackground(false);
    scroller->viewport()->setAutoFillBackground(false);
    // Must follow setWidget, which turns this property on for the widget it is given.
    picker->setAutoFillBackground(false);
    const int bar = scrolls() ? scroller->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                               scroller->verticalScrollBar())
                              : 0;
    // The bar's width is added beside the grid, so it does not cover the last column.
    scroller->setFixedSize(picker->width() + bar, std::min(picker->height(), maxHeight));

    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(darkContainer(scroller));
    setFixedSize(scroller->size());
}

bool ShapePickerPopover::scrolls() const { return picker->height() > maxHeight; }

void ShapePickerPopover::showUnder(QWidget* anchor) { showPopupUnder(*this, anchor); }

} // namespace vintor
