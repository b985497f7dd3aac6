// The canvas's drawing of an artboard: its outline and its name above it.

#include "VintorPicture/Canvas/CanvasView.hpp"

#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Artboards.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

namespace vintor {

// Maps two opposite corners of the frame to the view and draws there, so the line width and the
// text size stay the same at every zoom. A layer without a frame draws nothing.
void CanvasView::drawArtboard(QPainter& painter, const ViewState& view, const Layer& board) {
    if (!board.frame) return;
    const FrameSpec& frame = *board.frame;
    const ViewPoint a = view.toView(ViewPoint{frame.x, frame.y});
    const ViewPoint b = view.toView(ViewPoint{frame.x + frame.w, frame.y + frame.h});
    // Normalizing puts the corners in order when a size is negative. The half-point inset centres
    // the 1-wide pen inside the edge: 10 to 110 becomes 10.5 to 109.5.
    const QRectF box = QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)).normalized().adjusted(0.5, 0.5, -0.5, -0.5);
    // A frame read from a file may hold anything.
    if (!std::isfinite(box.x()) || !std::isfinite(box.y()) || !std::isfinite(box.width()) ||
        !std::isfinite(box.height()))
        return;
    painter.save();
    constexpr uint32_t outline = Artboards::outline;
    // The colour is packed with alpha in the top byte, then red, green and blue.
    painter.setPen(QPen(QColor(int(outline >> 16 & 0xFF), int(outline >> 8 & 0xFF), int(outline & 0xFF),
                               int(outline >> 24)),
                        1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    const QFont font = Theme::font(12);
    painter.setFont(font);
    painter.setPen(Theme::dim());
    const QFontMetricsF metrics(font);
    const QString name = QString::fromStdString(board.name);
    // Leaves 3 points between name and outline: with the box at 100 and a height of 15, the text
    // runs from 82 to 97.
    const double top = box.top() - metrics.height() - 3;
    painter.drawText(QRectF(box.left(), top, metrics.horizontalAdvance(name) + 2, metrics.height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, name);
    painter.restore();
}

} // namespace vintor
