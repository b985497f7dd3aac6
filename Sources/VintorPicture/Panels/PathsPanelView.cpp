#include "VintorPicture/Panels/PathsPanelView.hpp"

#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Panels/RowListTab.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vintor {

namespace {

constexpr int pathBarHeight = 32;
constexpr int pathButtonPitch = 30;
// The narrowest the hint wraps to, however narrow the panel.
constexpr int pathHintMinWidth = 120;

} // namespace

PathsBackground::PathsBackground(PathsView* view) : view(view) { setAutoFillBackground(false); }

void PathsBackground::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    if (view) view->emptyClicked();
}

// The tab

PathsView::PathsView(QWidget* parent) : QWidget(parent) {
    background = new PathsBackground(this);
    list = new QVBoxLayout(background);
    list->setSpacing(1);
    list->setContentsMargins(6, 6, 6, 4);
    list->setAlignment(Qt::AlignTop);
    scroll = RowListTab::scrollArea(this, background);

    for (const PathButton& entry : PathsPanelData::buttons()) {
        QPointer<PathsView> self(this);
        const auto run = entry.run;
        bar.push_back(RowListTab::barButton(this, QString::fromStdString(entry.symbol),
                                            QString::fromStdString(entry.tip), [self, run] {
                                                if (!self) return;
                                                if (PathPanelHost* commands = self->commands())
                                                    run(*commands, *self->host);
                                            }));
    }
    place();
}

PathPanelHost* PathsView::commands() const { return host ? host->pathHost : nullptr; }

void PathsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void PathsView::place() {
    const int w = width(), h = height();
    scroll->setGeometry(0, 0, w, std::max(h - pathBarHeight, 40));
    RowListTab::placeBar(bar, w, h - pathBarHeight + 4, pathButtonPitch);
}

void PathsView::refresh() {
    ++refreshes;
    RowListTab::clear(*list);
    hint = nullptr;
    if (!host) return;
    QPointer<PathsView> self(this);
    for (const PathRow& row : PathsPanelData::rows(host->doc())) {
        auto* rowView = new PathRowView(
            QString::fromStdString(row.name), row.chosen, row.index < 0,
            [self, row] {
                if (self) self->rowClicked(row);
            },
            [self, row] {
                if (self) self->rowDoubleClicked(row);
            });
        list->addWidget(rowView);
    }
    if (list->count() > 0) return;
    QLabel* label = Theme::wholeLabel(PathsPanelData::hint, 12, Theme::dim());
    label->setWordWrap(true);
    label->setContentsMargins(6, 0, 6, 0);
    label->setMinimumWidth(pathHintMinWidth);
    list->addWidget(label);
    hint = label;
}

std::vector<PathRowView*> PathsView::rows() const {
    std::vector<PathRowView*> out;
    for (int i = 0; i < list->count(); ++i)
        if (auto* r = qobject_cast<PathRowView*>(list->itemAt(i)->widget())) out.push_back(r);
    return out;
}

void PathsView::rowClicked(const PathRow& row) {
    pressed = row;
    PathPanelHost* window = commands();
    // The work path's row is already the one shown.
    if (!window || row.index < 0) return;
    if (row.index < int64_t(host->doc().paths.size())) window->pathRowClicked(row);
}

void PathsView::rowDoubleClicked(const PathRow& clicked) {
    // The first click may have rebuilt the rows so that another one now lies
    // under the pointer; the pair belongs to the row it began on.
    const PathRow row = pressed.value_or(clicked);
    PathPanelHost* window = commands();
    if (!window) return;
    if (row.index < 0) window->saveWorkPath(std::nullopt);
    else if (row.index < int64_t(host->doc().paths.size())) window->renamePath(row.index, std::nullopt);
}

void PathsView::emptyClicked() {
    pressed.reset();
    if (PathPanelHost* window = commands()) window->hidePathFromPanel();
}

// One row

PathRowView::PathRowView(const QString& nameText, bool chosen, bool italic, std::function<void()> click,
                         std::function<void()> twice)
    : chosen(chosen), italic(italic), click(std::move(click)), twice(std::move(twice)) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(28);
    auto* stack = new QHBoxLayout(this);
    stack->setSpacing(8);
    stack->setContentsMargins(8, 5, 6, 5);

    icon = new QLabel;
    icon->setFixedSize(14, 14);
    icon->setPixmap(Theme::symbolPixmap("pencil.tip.crop.circle", 14, Theme::dim()));
    stack->addWidget(icon, 0, Qt::AlignVCenter);

    name = Theme::label(nameText, 13, Theme::text());
    if (italic) {
        QFont font = Theme::font(13);
        font.setItalic(true);
        name->setFont(font);
    }
    // A long name gives way first, ending in an ellipsis.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setMinimumWidth(0);
    stack->addWidget(name, 1, Qt::AlignVCenter);
}

void PathRowView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    if (click) click();
}

void PathRowView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    if (twice) twice();
    else if (click) click();
}

void PathRowView::paintEvent(QPaintEvent*) {
    if (chosen) RowListTab::paintChosen(*this, 6);
}

} // namespace vintor
