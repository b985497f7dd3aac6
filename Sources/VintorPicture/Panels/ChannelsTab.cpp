/*
 * Shows the window's channels as a scrolling list of rows above a bar of buttons, and turns clicks
 * into calls on the window's channel host. A refresh throws the rows away and builds new ones from
 * the host's current channel data, so a row view holds only what it was built with. Mouse events
 * go from a row to the tab, where a free function decides from the row, the modifiers and the
 * click count whether to load, rename or pick. The button bar is made once, in the constructor,
 * and is only placed again on a resize.
 */
#include "VintorPicture/Panels/ChannelsTab.hpp"

#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Panels/RowListTab.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vintor {

namespace {

constexpr int channelBarHeight = 32;
constexpr int channelButtonPitch = 30;

// The symbol in a colour of its own, for the closed eye.
QIcon channelTintedIcon(const QString& symbol, const QColor& colour) {
    const QIcon base = Theme::symbolIcon(symbol, 13);
    if (base.isNull()) return base;
    QImage image = base.pixmap(QSize(13, 13), 2.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qreal ratio = image.devicePixelRatio();
    {
        QPainter painter(&image);
        // SourceIn keeps the symbol's alpha and replaces its colour, so the fill takes the
        // symbol's shape instead of covering the whole square.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
    }
    image.setDevicePixelRatio(ratio);
    return QIcon(QPixmap::fromImage(image));
}

// The row's thumbnail: holds the shared thumbnail as it is and draws it
// fitted into the box, centred, so no row rescales the picture it was given.
class ChannelThumbLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        const QPixmap shown = pixmap();
        if (shown.isNull()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(channelThumbRect(shown.deviceIndependentSize(), QSizeF(size())), shown, shown.rect());
    }
};

} // namespace

// The smaller of the two ratios wins, so the whole image fits: 80 x 30 in a 40 x 30 box scales by
// 0.5 to 40 x 15 and sits 7.5 down. Images smaller than the box are enlarged. An empty image or
// box gives an empty rectangle, which also keeps the divisions away from zero.
QRectF channelThumbRect(QSizeF image, QSizeF box) {
    if (image.isEmpty() || box.isEmpty()) return {};
    const double scale = std::min(box.width() / image.width(), box.height() / image.height());
    const QSizeF fitted = image * scale;
    return {QPointF((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2), fitted};
}

// Control is tested first, so a Control double-click on an alpha row loads it and doesn't rename
// it. Shift and Alt choose the selection mode only together with Control; without it Shift means
// adding to the pick and Alt has no effect. A double-click on a row that isn't an alpha row falls
// through to a plain pick.
ChannelClick channelClick(int64_t row, Qt::KeyboardModifiers modifiers, int clickCount) {
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool alt = modifiers & Qt::AltModifier;
    if (modifiers & Qt::ControlModifier) {
        const SelectMode mode = shift && alt ? SelectMode::intersect
                                : shift      ? SelectMode::add
                                : alt        ? SelectMode::subtract
                                             : SelectMode::new_;
        return {ChannelClick::Kind::load, mode, false};
    }
    if (clickCount >= 2 && ChannelsPanel::isAlphaRow(row)) return {ChannelClick::Kind::rename, SelectMode::new_, false};
    return {ChannelClick::Kind::pick, SelectMode::new_, shift};
}

// The tab

ChannelsView::ChannelsView(QWidget* parent) : QWidget(parent) {
    rowsView = new QWidget;
    list = new QVBoxLayout(rowsView);
    list->setSpacing(1);
    list->setContentsMargins(6, 6, 6, 8);
    list->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    scroll = RowListTab::scrollArea(this, rowsView);

    for (const ChannelButton& entry : ChannelsPanelData::buttons()) {
        QPointer<ChannelsView> self(this);
        // Copied out of the entry, so the button's closure owns its action and doesn't refer to
        // the list being looped over.
        const auto run = entry.run;
        bar.push_back(RowListTab::barButton(this, QString::fromStdString(entry.symbol),
                                            QString::fromStdString(entry.tip), [self, run] {
                                                if (self && self->host && self->host->channelHost)
                                                    run(*self->host->channelHost, *self->host);
                                            }));
    }
    place();
}

void ChannelsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void ChannelsView::place() {
    const int w = width(), h = height();
    // At a height of 200 the list gets 168 and the bar starts at 172. The list never gets less
    // than 40, however low the panel is.
    scroll->setGeometry(0, 0, w, std::max(h - channelBarHeight, 40));
    RowListTab::placeBar(bar, w, h - 28, channelButtonPitch);
}

void ChannelsView::refresh() {
    ++refreshes;
    // Cleared before the host is checked, so a tab without a host shows no rows instead of stale
    // ones.
    RowListTab::clear(*list);
    if (!host) return;
    // The 12 is the layout's left and right margins of 6 each: a viewport 240 wide gives rows of
    // 228. Changing those margins means changing this too.
    const int rowWidth = std::max(0, scroll->viewport()->width() - 12);
    for (const ChannelRow& r : host->channelRows()) {
        const QImage image = r.thumb ? imageOf(*r.thumb, true) : QImage();
        auto* rowView = new ChannelRowView(r.row, QString::fromStdString(r.name), QString::fromStdString(r.keys), image,
                                           r.shown, r.chosen, this);
        rowView->setFixedWidth(rowWidth);
        list->addWidget(rowView);
    }
}

// Read from the layout each time, so the result follows the order shown; items that aren't channel
// rows are skipped.
std::vector<ChannelRowView*> ChannelsView::rowViews() const {
    std::vector<ChannelRowView*> out;
    for (int i = 0; i < list->count(); ++i)
        if (auto* r = qobject_cast<ChannelRowView*>(list->itemAt(i)->widget())) out.push_back(r);
    return out;
}

std::vector<int64_t> ChannelsView::rowIds() const {
    std::vector<int64_t> out;
    for (ChannelRowView* r : rowViews()) out.push_back(r->row);
    return out;
}

void ChannelsView::rowClicked(int64_t row, Qt::KeyboardModifiers modifiers, int clickCount) {
    if (!host || !host->channelHost) return;
    ChannelPanelHost& window = *host->channelHost;
    const ChannelClick click = channelClick(row, modifiers, clickCount);
    switch (click.kind) {
    case ChannelClick::Kind::load: window.loadChannel(row, click.mode, false); break;
    // Alpha rows are numbered from alphaBase, and the window is given the offset from it: row
    // alphaBase + 2 is passed on as 2.
    case ChannelClick::Kind::rename: window.renameChannel(row - ChannelsPanel::alphaBase, std::nullopt); break;
    case ChannelClick::Kind::pick: window.pickChannel(row, click.add); break;
    }
}

void ChannelsView::eyeClicked(int64_t row) {
    if (host && host->channelHost) host->channelHost->toggleChannelEye(row);
}

// One row

ChannelRowView::ChannelRowView(int64_t row, const QString& nameText, const QString& keyText, const QImage& thumb,
                               bool shown, bool on, ChannelsView* view)
    : row(row), view(view), on(on) {
    setCursor(Qt::PointingHandCursor);
    auto* stack = new QHBoxLayout(this);
    stack->setSpacing(6);
    stack->setContentsMargins(2, 3, 8, 3);

    QPointer<ChannelsView> tab(view);
    eye = Theme::iconButton(shown ? "eye" : "eye.slash", shown ? "Hide this channel" : "Show this channel",
                            [tab, row] {
                                if (tab) tab->eyeClicked(row);
                            });
    eye->setIconSize(QSize(13, 13));
    if (!shown) {
        QColor closed = Theme::dim();
        closed.setAlphaF(0.4f);
        eye->setIcon(channelTintedIcon("eye.slash", closed));
    }
    eye->setFixedWidth(24);
    stack->addWidget(eye, 0, Qt::AlignVCenter);

    thumbnail = new ChannelThumbLabel;
    thumbnail->setFixedSize(40, 30);
    Theme::fill(thumbnail, Theme::pasteboard());
    // Without a thumbnail no pixmap is set, and the label's paint event returns early.
    if (!thumb.isNull()) thumbnail->setPixmap(QPixmap::fromImage(thumb));
    stack->addWidget(thumbnail, 0, Qt::AlignVCenter);

    name = Theme::label(nameText, 12.5, Theme::text());
    // The name gives way first on a narrow row.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setMinimumWidth(0);
    stack->addWidget(name, 1, Qt::AlignVCenter);

    keys = Theme::label(keyText, 11, Theme::dim());
    keys->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    stack->addWidget(keys, 0, Qt::AlignVCenter);
}

// Other buttons go to the base class, which ignores the press so that Qt offers it to the parent
// widget.
void ChannelRowView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    if (view) view->rowClicked(row, event->modifiers(), 1);
}

// Qt sends an ordinary press before this event, so a double-click on an alpha row without Control
// has already picked the row when the rename starts.
void ChannelRowView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    if (view) view->rowClicked(row, event->modifiers(), 2);
}

// A parent paints before its children, so the chosen mark lies beneath the eye, thumbnail and
// labels.
void ChannelRowView::paintEvent(QPaintEvent*) {
    if (on) RowListTab::paintChosen(*this, 7);
}

} // namespace vintor
