#include "VintorPicture/Panels/RowListTab.hpp"

#include "VintorPicture/Controls/Theme.hpp"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>

namespace vintor::RowListTab {

QScrollArea* scrollArea(QWidget* parent, QWidget* rows) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The rows' background is as wide as the scroll view and at least as tall.
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    rows->setAutoFillBackground(false);
    scroll->setWidget(rows);
    return scroll;
}

QToolButton* barButton(QWidget* parent, const QString& symbol, const QString& tip, std::function<void()> action) {
    QToolButton* button = Theme::iconButton(symbol, tip, std::move(action));
    button->setParent(parent);
    button->setIconSize(QSize(13, 13));
    return button;
}

void placeBar(const std::vector<QToolButton*>& bar, int width, int top, int pitch) {
    const int n = int(bar.size());
    for (int i = 0; i < n; ++i) bar[size_t(i)]->setGeometry(width - 10 - pitch * n + pitch * i, top, 26, 24);
}

void clear(QLayout& list) {
    while (QLayoutItem* item = list.takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

void paintChosen(QWidget& row, double radius) {
    QPainter painter(&row);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(row.rect()), radius, radius);
    painter.fillPath(path, Theme::line());
}

} // namespace vintor::RowListTab
